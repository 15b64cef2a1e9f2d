// The "fSGX" animation file: numbered component pictures ("cOBJ") and named sequences of
// frames ("cSEQ") whose layers place those pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Longest entry or sequence name a chunk may hold (bytes, the NUL not counted).
inline constexpr std::size_t kFsgxMaxNameBytes = 1024;

// One layer of a frame, as the file stores it (12 bytes).
struct FsgxLayer {
  std::uint16_t object = 0;  // 1-based; 0 = empty layer
  std::uint16_t cell = 0;    // the frame of that object to draw
  std::int16_t x = 0, y = 0;
  float alpha = 1.0f;
};
inline constexpr std::size_t kFsgxLayerBytes = 12;

struct FsgxFrame {
  std::vector<FsgxLayer> layers;
};

struct FsgxSequence {
  std::uint32_t id = 0;  // from the file; never used for lookup
  std::string name;      // ASCII letters upper-cased
  std::vector<FsgxFrame> frames;
};

// One "cOBJ" chunk with a non-zero object number.
struct FsgxComponent {
  std::uint16_t number = 0;
  bool external = false;
  // External: the entry name in the animation's own archive.
  std::string_view name;
  // Embedded: the image file from the data offset to the end of the chunk.
  std::span<const std::uint8_t> embedded;
  // The data offset or the name's NUL lies outside the chunk: nothing to load.
  bool damaged = false;
};

struct FsgxContents {
  // Highest object number of the "cOBJ" chunks, and the number of "cSEQ" chunks.
  int object_count = 0;
  int sequence_count = 0;
  // In file order; both empty when either count is 0 (the file builds nothing).
  std::vector<FsgxComponent> components;
  // In file order; a sequence whose name or frames do not fit its chunk is left out.
  std::vector<FsgxSequence> sequences;
};

bool HasFsgxMagic(std::span<const std::uint8_t> file);
bool HasSgMagic(std::span<const std::uint8_t> file);

// The chunks of an "fSGX" file; nothing when the magic is another. The walk covers the
// smaller of the header's total and the bytes given and ends at the first chunk that is
// shorter than its 8-byte head or reaches past that end; chunks of other tags, and "cOBJ"
// below 16 or "cSEQ" below 24 bytes, are skipped. Every count is checked against the bytes
// it needs before anything is allocated.
std::optional<FsgxContents> ReadFsgxFile(std::span<const std::uint8_t> file);
