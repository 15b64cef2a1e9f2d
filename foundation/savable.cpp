#include "foundation/savable.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "foundation/bounded_reader.h"

namespace savable {

void PutU32(std::span<uint8_t> out, size_t at, uint32_t value) {
  assert(at + 4 <= out.size());
  for (size_t i = 0; i < 4; ++i) {
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t GetU32(std::span<const uint8_t> in, size_t at) {
  assert(at + 4 <= in.size());
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  }
  return value;
}

}  // namespace savable

void TDumpedObject::Take(const TSavableObject& object) {
  std::vector<uint8_t> bytes(object.DumpSize());
  if (object.Dump(bytes) != bytes.size()) bytes.clear();
  bytes_ = std::move(bytes);
}

size_t TDumpedObject::DumpSize() const { return 4 + bytes_.size(); }

size_t TDumpedObject::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize() || bytes_.size() > std::numeric_limits<uint32_t>::max()) {
    return 0;
  }
  savable::PutU32(out, 0, static_cast<uint32_t>(bytes_.size()));
  std::copy(bytes_.begin(), bytes_.end(), out.begin() + 4);
  return DumpSize();
}

size_t TDumpedObject::Restore(TOstrel*, TSoundManager*, TSettings*, std::span<const uint8_t> in) {
  if (in.size() < 4) {
    return 0;
  }
  const uint64_t size = savable::GetU32(in, 0);
  if (size > in.size() - 4) {
    return 0;
  }
  const auto body = in.subspan(4, static_cast<size_t>(size));
  bytes_.assign(body.begin(), body.end());
  return 4 + body.size();
}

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
