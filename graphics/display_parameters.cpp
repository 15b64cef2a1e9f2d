/*
 * Writes and reads the display parameters as four flag bytes followed by seven four-byte values.
 * Write and Read visit the fields in the same order and must change together, or dumps that embed
 * the parameters would be misread.
 */
#include "graphics/display_parameters.h"

#include "foundation/bounded_reader.h"

void TDisplayParameters::Write(BoundedWriter& out) const {
  out.U8(tone_on);
  out.U8(gamma_on);
  out.U8(mirror_horizontally);
  out.U8(mirror_vertically);
  out.I32(tone_low);
  out.I32(tone_middle);
  out.I32(tone_high);
  out.F32(tone_noise);
  out.F32(gamma_red);
  out.F32(gamma_green);
  out.F32(gamma_blue);
}

TDisplayParameters TDisplayParameters::Read(BoundedReader& in) {
  TDisplayParameters p;
  p.tone_on = in.U8();
  p.gamma_on = in.U8();
  p.mirror_horizontally = in.U8();
  p.mirror_vertically = in.U8();
  p.tone_low = in.I32();
  p.tone_middle = in.I32();
  p.tone_high = in.I32();
  p.tone_noise = in.F32();
  p.gamma_red = in.F32();
  p.gamma_green = in.F32();
  p.gamma_blue = in.F32();
  return in.Ok() ? p : TDisplayParameters{};
}
