// The bounded two-pass chunk walk of "fSGX" files.
#include "graphics/fsgx_file.h"

#include <algorithm>

#include "foundation/bounded_reader.h"
#include "foundation/chunk_tag.h"
#include "foundation/library/string.h"

namespace {

// The tag and the size, four bytes apiece. A chunk's stored size counts this head too, and the
// file's own head (magic and total) is just as long.
constexpr std::size_t kChunkHead = 8;
// The head, two 16-bit fields and the 32-bit data offset: 8 + 2 + 2 + 4.
constexpr std::size_t kObjectChunkBytes = 16;
// The head and four 32-bit fields: 8 + 4 x 4.
constexpr std::size_t kSequenceChunkBytes = 24;

bool HasMagic(std::span<const std::uint8_t> file, const char (&magic)[5]) {
  BoundedReader reader(file);
  return reader.U32() == ChunkTag(magic) && reader.Ok();
}

struct Chunk {
  std::uint32_t tag = 0;
  std::span<const std::uint8_t> bytes;  // head included
};

// Calls visit(chunk) for each whole chunk after the file head, in file order.
template <typename Visit>
void WalkChunks(std::span<const std::uint8_t> file, Visit visit) {
  BoundedReader head(file);
  head.Skip(4);
  const std::uint64_t total = head.U32();
  if (!head.Ok()) return;
  BoundedReader walk(
      file.first(static_cast<std::size_t>(std::min<std::uint64_t>(total, file.size()))));
  walk.Skip(kChunkHead);
  while (walk.Remaining() >= kChunkHead) {
    // Peeking through a second reader leaves the walk at the chunk's start, so Bytes(size) takes
    // the head together with the body.
    BoundedReader peek(walk.Rest());
    Chunk chunk;
    chunk.tag = peek.U32();
    const std::uint32_t size = peek.U32();
    // A size of 0 would keep the walk on the same spot without end, and the upper test is what
    // allows Bytes to be dereferenced unchecked.
    if (size < kChunkHead || size > walk.Remaining()) return;
    chunk.bytes = *walk.Bytes(size);
    visit(chunk);
  }
}

// A reader over the chunk from `offset` on; failed when the offset lies past the chunk.
BoundedReader At(std::span<const std::uint8_t> chunk, std::uint32_t offset) {
  BoundedReader reader(chunk);
  reader.Skip(offset);
  return reader;
}

// Offsets count from the chunk's start, head included. The name and the embedded image are views
// into the file's bytes, so those bytes must outlive the component.
FsgxComponent ReadComponent(const Chunk& chunk) {
  BoundedReader reader(chunk.bytes);
  reader.Skip(kChunkHead);
  FsgxComponent component;
  component.number = reader.U16();
  component.external = reader.U16() != 0;
  BoundedReader data = At(chunk.bytes, reader.U32());
  if (component.external) {
    const auto name = data.Name(kFsgxMaxNameBytes);
    component.name = name.value_or(std::string_view{});
    component.damaged = !name;
  } else {
    component.damaged = !data.Ok();
    component.embedded = data.Rest();
  }
  return component;
}

// Frames differ in length, so the shared reader is left where the next frame begins.
std::optional<FsgxFrame> ReadFrame(BoundedReader& frames) {
  const std::uint32_t count = frames.U32();
  // Dividing cannot overflow, whatever count the file claims: with 30 bytes left, 2 layers pass
  // and 3 are refused.
  if (!frames.Ok() || count > frames.Remaining() / kFsgxLayerBytes) return std::nullopt;
  FsgxFrame frame;
  frame.layers.resize(count);
  for (FsgxLayer& layer : frame.layers) {
    layer.object = frames.U16();
    layer.cell = frames.U16();
    layer.x = frames.I16();
    layer.y = frames.I16();
    layer.alpha = frames.F32();
  }
  return frame;
}

std::optional<FsgxSequence> ReadSequence(const Chunk& chunk) {
  BoundedReader reader(chunk.bytes);
  reader.Skip(kChunkHead);
  FsgxSequence sequence;
  sequence.id = reader.U32();
  const std::uint32_t name_offset = reader.U32();
  const std::uint32_t frame_count = reader.U32();
  const std::uint32_t frames_offset = reader.U32();
  // Offset 0 marks an unnamed sequence. Its name stays empty, and SelectSequence("") can still
  // find it.
  if (name_offset != 0) {
    BoundedReader name_at = At(chunk.bytes, name_offset);
    const auto name = name_at.Name(kFsgxMaxNameBytes);
    if (!name) return std::nullopt;
    sequence.name = duzaz::UpperCaseNarrow(*name);
  }
  BoundedReader frames = At(chunk.bytes, frames_offset);
  // Each frame takes at least its layer count.
  if (!frames.Ok() || frame_count > frames.Remaining() / 4) return std::nullopt;
  sequence.frames.reserve(frame_count);
  for (std::uint32_t i = 0; i < frame_count; ++i) {
    auto frame = ReadFrame(frames);
    if (!frame) return std::nullopt;
    sequence.frames.push_back(std::move(*frame));
  }
  return sequence;
}

bool IsObjectChunk(const Chunk& chunk) {
  return chunk.tag == ChunkTag("cOBJ") && chunk.bytes.size() >= kObjectChunkBytes;
}
bool IsSequenceChunk(const Chunk& chunk) {
  return chunk.tag == ChunkTag("cSEQ") && chunk.bytes.size() >= kSequenceChunkBytes;
}
std::uint16_t ObjectNumber(const Chunk& chunk) {
  BoundedReader reader(chunk.bytes);
  reader.Skip(kChunkHead);
  return reader.U16();
}

}  // namespace

bool HasFsgxMagic(std::span<const std::uint8_t> file) { return HasMagic(file, "fSGX"); }
bool HasSgMagic(std::span<const std::uint8_t> file) { return HasMagic(file, "fSG "); }

std::optional<FsgxContents> ReadFsgxFile(std::span<const std::uint8_t> file) {
  if (!HasFsgxMagic(file)) return std::nullopt;
  FsgxContents contents;
  WalkChunks(file, [&](const Chunk& chunk) {
    if (IsObjectChunk(chunk)) {
      // The highest number, not a tally: chunks 1, 2 and 7 give 7.
      contents.object_count = std::max<int>(contents.object_count, ObjectNumber(chunk));
    } else if (IsSequenceChunk(chunk)) {
      ++contents.sequence_count;
    }
  });
  if (contents.object_count == 0 || contents.sequence_count == 0) return contents;
  WalkChunks(file, [&](const Chunk& chunk) {
    // Layers use 0 for no object, so a component with that number could not be placed.
    if (IsObjectChunk(chunk) && ObjectNumber(chunk) != 0) {
      contents.components.push_back(ReadComponent(chunk));
    } else if (IsSequenceChunk(chunk)) {
      // sequence_count has already counted a sequence refused here, so it can exceed
      // sequences.size().
      if (auto sequence = ReadSequence(chunk)) contents.sequences.push_back(std::move(*sequence));
    }
  });
  return contents;
}
