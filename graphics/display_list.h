// The cue record of the compositor's display lists: one thing to draw, compared field by
// field with the cue at the same place in the list of the frame before.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum CueKind : int {
  CueImage = 0,
  CueFill = 1,
  CueWipe = 2,
  CueText = 3,
  CueTextOutline = 4,
  CueRefresh = 5,
};

// Bytes of text a cue keeps, the NUL included.
inline constexpr int kCueTextBytes = 256;

// Positions and sizes are logical pixels after scaling, held in 32 bits since script
// positions can go past 16 bits.
struct TCue {
  int kind = CueImage;
  int blend = 0;
  std::int32_t x = 0, y = 0;
  std::int32_t source_x = 0, source_y = 0;
  // 0 for an image cue: up to the frame's edge; for a text cue: still to be measured.
  std::int32_t width = 0, height = 0;
  int slot_or_layer = 0;
  int colour = 0xffffff;
  float opacity = 1.0f;
  int wipe_pattern = 0;
  std::int32_t wipe_progress = 0;
  std::array<char, kCueTextBytes> text{};
  // Byte length of the text given to the builder, before the cut to 255.
  std::int32_t text_length = 0;
  std::int32_t pitch = 0;
  std::int32_t line_step = 0;
  std::int32_t redraw_stamp = 0;

  void Reset() { *this = TCue{}; }
  // Keeps the first 255 bytes and records the full length.
  void SetText(std::string_view bytes);
  const char* Text() const { return text.data(); }
  bool Equals(const TCue& other) const;
};
