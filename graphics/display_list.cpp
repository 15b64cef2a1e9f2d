// Cue records: the text cut and the comparison that decides what composition redraws.
#include "graphics/display_list.h"

#include <algorithm>
#include <cstring>

void TCue::SetText(std::string_view bytes) {
  text_length = static_cast<std::int32_t>(
      std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(INT32_MAX)));
  const std::size_t kept = std::min<std::size_t>(bytes.size(), kCueTextBytes - 1);
  text.fill(0);
  // An empty view may hold no pointer at all.
  if (kept > 0) std::memcpy(text.data(), bytes.data(), kept);
}

bool TCue::Equals(const TCue& o) const {
  // The texts only count when a text was given; two cues whose texts differ only past the
  // kept 255 bytes are equal.
  const bool same_text = text_length == 0 || text == o.text;
  return kind == o.kind && blend == o.blend && x == o.x && y == o.y && source_x == o.source_x &&
         source_y == o.source_y && width == o.width && height == o.height &&
         slot_or_layer == o.slot_or_layer && colour == o.colour && opacity == o.opacity &&
         wipe_pattern == o.wipe_pattern && wipe_progress == o.wipe_progress &&
         text_length == o.text_length && same_text && pitch == o.pitch &&
         line_step == o.line_step && redraw_stamp == o.redraw_stamp;
}
