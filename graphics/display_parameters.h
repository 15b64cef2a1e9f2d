// TDisplayParameters, the tone, gamma and mirror processing a graphic object asks of the
// pictures it loads; 32 bytes in dumps, in the order of its fields.
#pragma once

#include <cstddef>
#include <cstdint>

class BoundedReader;
class BoundedWriter;

struct TDisplayParameters {
  static constexpr std::size_t kDumpBytes = 32;

  std::uint8_t tone_on = 0;
  std::uint8_t gamma_on = 0;
  std::uint8_t mirror_horizontally = 0;
  std::uint8_t mirror_vertically = 0;
  // 0xRRGGBB each.
  std::int32_t tone_low = 0;
  std::int32_t tone_middle = 0;
  std::int32_t tone_high = 0;
  float tone_noise = 0.0f;
  float gamma_red = 0.0f;
  float gamma_green = 0.0f;
  float gamma_blue = 0.0f;

  void Write(BoundedWriter& out) const;
  // Nothing is kept when the reader fails.
  static TDisplayParameters Read(BoundedReader& in);
  bool operator==(const TDisplayParameters&) const = default;
};
