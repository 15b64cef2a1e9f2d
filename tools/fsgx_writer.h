// Writer of "fSGX" animation files: external and embedded components, named sequences of
// frames, foreign chunks, and deliberate damage for tests of the reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One 12-byte layer of a frame.
struct FsgxLayerFields {
  std::uint16_t object = 0;
  std::uint16_t cell = 0;
  std::int16_t x = 0, y = 0;
  float alpha = 1.0f;
};
using FsgxFrameFields = std::vector<FsgxLayerFields>;

// What in a chunk to falsify; unset fields are written as the layout says.
struct FsgxChunkDamage {
  std::optional<std::uint32_t> chunk_size = std::nullopt;
  // cOBJ: the data offset; cSEQ: the frame data offset.
  std::optional<std::uint32_t> data_offset = std::nullopt;
  // cSEQ only.
  std::optional<std::uint32_t> name_offset = std::nullopt;
  std::optional<std::uint32_t> frame_count = std::nullopt;
  // Replaces the layer count of the first frame.
  std::optional<std::uint32_t> first_layer_count = std::nullopt;
  // The name is written without its NUL (and ends the chunk).
  bool drop_nul = false;
};

class FsgxFileWriter {
 public:
  // A cOBJ whose data is a NUL-ended entry name of the same archive.
  void AddExternal(std::uint16_t number, std::string_view entry, FsgxChunkDamage damage = {});
  // A cOBJ whose data is a whole image file ("fSG " or "fSGX").
  void AddEmbedded(std::uint16_t number, std::span<const std::uint8_t> file,
                   FsgxChunkDamage damage = {});
  // A cSEQ; no name writes name offset 0 (the empty name).
  void AddSequence(std::uint32_t id, std::optional<std::string_view> name,
                   const std::vector<FsgxFrameFields>& frames, FsgxChunkDamage damage = {});
  // A chunk of another tag (4 letters) with the payload after its head.
  void AddChunk(const std::string& tag, std::span<const std::uint8_t> payload,
                std::optional<std::uint32_t> chunk_size = std::nullopt);
  // Raw bytes after the chunks so far (not a chunk).
  void AddBytes(std::span<const std::uint8_t> bytes);

  // The file; total overrides the size the header states.
  std::vector<std::uint8_t> Finish(std::optional<std::uint32_t> total = std::nullopt) const;

 private:
  void AddObjectChunk(std::uint16_t number, bool external, std::span<const std::uint8_t> data,
                      const FsgxChunkDamage& damage);
  std::vector<std::uint8_t> body_;
};

}  // namespace tools
