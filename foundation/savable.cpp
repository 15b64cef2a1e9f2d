/*
 * Turns held bytes and strings into dumps and back. Both restores parse through a bounded reader
 * and assign only once the parse has succeeded, so refused input leaves the old value.
 */
#include "foundation/savable.h"

#include <limits>

#include "foundation/bounded_reader.h"

void TDumpedObject::Take(const TSavableObject& object) {
  std::vector<uint8_t> bytes(object.DumpSize());
  // Any other count means the dump failed, so nothing is held rather than a partly filled buffer.
  if (object.Dump(bytes) != bytes.size()) bytes.clear();
  bytes_ = std::move(bytes);
}

// Ten held bytes dump as 14; an empty holder still takes 4, distinct from the 0 that signals
// failure.
size_t TDumpedObject::DumpSize() const { return 4 + bytes_.size(); }

size_t TDumpedObject::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize() || bytes_.size() > std::numeric_limits<uint32_t>::max()) {
    return 0;
  }
  BoundedWriter writer(out);
  writer.U32(static_cast<uint32_t>(bytes_.size()));
  writer.Bytes(bytes_);
  return writer.Position();
}

size_t TDumpedObject::Restore(TOstrel*, TSoundManager*, TSettings*, std::span<const uint8_t> in) {
  BoundedReader reader(in);
  const uint32_t size = reader.U32();
  const auto body = reader.Bytes(size);
  if (!body) {
    return 0;
  }
  bytes_.assign(body->begin(), body->end());
  return reader.Position();
}

// The NUL makes even empty text 1 byte, never the failure value 0.
size_t TSavableString::DumpSize() const { return NarrowView().size() + 1; }

size_t TSavableString::Dump(std::span<uint8_t> out) const {
  BoundedWriter writer(out);
  writer.Name(NarrowView());
  return writer.Ok() ? writer.Position() : 0;
}

size_t TSavableString::Restore(TOstrel*, TSoundManager*, TSettings*, std::span<const uint8_t> in) {
  BoundedReader reader(in);
  const auto text = reader.Name(kMaxBytes);
  if (!text) return 0;
  AssignNarrow(*text);
  return reader.Position();
}
