/*
 * Builds an animation file in memory as a run of tagged chunks, with chosen fields falsified on
 * request. Each Add call appends to `body_`, so chunks stand in call order, and Finish puts the
 * file head before a copy of it. A chunk's size is written as 0 and set once its contents are in
 * place. Damage replaces stated numbers and leaves the bytes they describe alone, except for a
 * dropped NUL, which also moves a sequence's name to the end.
 */
#include "tools/fsgx_writer.h"

#include <bit>

#include "tools/little_endian.h"

namespace tools {
namespace {

// Chunk heads: u32 tag, u32 size with the head. cOBJ fields end at 16, cSEQ fields at 24.
constexpr std::uint32_t kObjectFieldsEnd = 16;
constexpr std::uint32_t kSequenceFieldsEnd = 24;

// Reads exactly four characters, so the tag must have at least four.
void AppendTag(std::vector<std::uint8_t>& out, std::string_view tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

std::vector<std::uint8_t> NameBytes(std::string_view name, bool with_nul) {
  std::vector<std::uint8_t> bytes(name.begin(), name.end());
  if (with_nul) bytes.push_back(0);
  return bytes;
}

// `layer_count` replaces only the number stated; every layer given is still written. Two layers
// take 4 + 2 * 12 = 28 bytes.
void AppendFrame(std::vector<std::uint8_t>& out, const FsgxFrameFields& layers,
                 std::optional<std::uint32_t> layer_count) {
  AppendU32(out, layer_count.value_or(static_cast<std::uint32_t>(layers.size())));
  for (const FsgxLayerFields& layer : layers) {
    AppendU16(out, layer.object);
    AppendU16(out, layer.cell);
    AppendU16(out, static_cast<std::uint16_t>(layer.x));
    AppendU16(out, static_cast<std::uint16_t>(layer.y));
    AppendU32(out, std::bit_cast<std::uint32_t>(layer.alpha));
  }
}

}  // namespace

// Offset and size count from the chunk's own start: five data bytes at offset 16 give a size of
// 21.
void FsgxFileWriter::AddObjectChunk(std::uint16_t number, bool external,
                                    std::span<const std::uint8_t> data,
                                    const FsgxChunkDamage& damage) {
  const std::size_t start = body_.size();
  AppendTag(body_, "cOBJ");
  AppendU32(body_, 0);
  AppendU16(body_, number);
  AppendU16(body_, external ? 1 : 0);
  AppendU32(body_, damage.data_offset.value_or(kObjectFieldsEnd));
  body_.insert(body_.end(), data.begin(), data.end());
  SetU32(body_, start + 4,
         damage.chunk_size.value_or(static_cast<std::uint32_t>(body_.size() - start)));
}

void FsgxFileWriter::AddExternal(std::uint16_t number, std::string_view entry,
                                 FsgxChunkDamage damage) {
  AddObjectChunk(number, true, NameBytes(entry, !damage.drop_nul), damage);
}

// Of the damage, only the chunk size and the data offset apply here.
void FsgxFileWriter::AddEmbedded(std::uint16_t number, std::span<const std::uint8_t> file,
                                 FsgxChunkDamage damage) {
  AddObjectChunk(number, false, file, damage);
}

void FsgxFileWriter::AddSequence(std::uint32_t id, std::optional<std::string_view> name,
                                 const std::vector<FsgxFrameFields>& frames,
                                 FsgxChunkDamage damage) {
  const std::vector<std::uint8_t> name_bytes =
      name ? NameBytes(*name, !damage.drop_nul) : std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> frame_bytes;
  for (std::size_t i = 0; i < frames.size(); ++i)
    AppendFrame(frame_bytes, frames[i], i == 0 ? damage.first_layer_count : std::nullopt);
  // The name goes first, or last when it lacks its NUL so that it runs to the chunk's end.
  const bool name_last = damage.drop_nul;
  // With the name "ab" and one frame of one layer (16 bytes), the name is at 24 and the frames at
  // 27. Without the NUL the frames are at 24 and the name at 40, so the chunk ends at 42.
  const auto name_at =
      static_cast<std::uint32_t>(kSequenceFieldsEnd + (name_last ? frame_bytes.size() : 0));
  const auto frames_at =
      static_cast<std::uint32_t>(kSequenceFieldsEnd + (name_last ? 0 : name_bytes.size()));
  const std::size_t start = body_.size();
  AppendTag(body_, "cSEQ");
  AppendU32(body_, 0);
  AppendU32(body_, id);
  // Unless overridden, an absent name writes 0, while an empty one still gets the offset of its
  // place.
  AppendU32(body_, damage.name_offset.value_or(name ? name_at : 0));
  AppendU32(body_, damage.frame_count.value_or(static_cast<std::uint32_t>(frames.size())));
  AppendU32(body_, damage.data_offset.value_or(frames_at));
  const auto& first = name_last ? frame_bytes : name_bytes;
  const auto& second = name_last ? name_bytes : frame_bytes;
  body_.insert(body_.end(), first.begin(), first.end());
  body_.insert(body_.end(), second.begin(), second.end());
  SetU32(body_, start + 4,
         damage.chunk_size.value_or(static_cast<std::uint32_t>(body_.size() - start)));
}

void FsgxFileWriter::AddChunk(const std::string& tag, std::span<const std::uint8_t> payload,
                              std::optional<std::uint32_t> chunk_size) {
  const std::size_t start = body_.size();
  AppendTag(body_, tag);
  AppendU32(body_, 0);
  body_.insert(body_.end(), payload.begin(), payload.end());
  SetU32(body_, start + 4, chunk_size.value_or(static_cast<std::uint32_t>(body_.size() - start)));
}

void FsgxFileWriter::AddBytes(std::span<const std::uint8_t> bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
}

// Leaves `body_` untouched, so one writer can give several files with different totals. The true
// total counts the 8 bytes of the head and any raw bytes from AddBytes.
std::vector<std::uint8_t> FsgxFileWriter::Finish(std::optional<std::uint32_t> total) const {
  std::vector<std::uint8_t> file;
  AppendTag(file, "fSGX");
  AppendU32(file, total.value_or(static_cast<std::uint32_t>(8 + body_.size())));
  file.insert(file.end(), body_.begin(), body_.end());
  return file;
}

}  // namespace tools
