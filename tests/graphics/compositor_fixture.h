// Scenes for the compositor tests: a small compositor with known pictures in its slots, a
// composition drawn cue by cue over the whole frame to compare with, and poisoned buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "graphics/compositor.h"

namespace compositor_test {

// Slots of every scene.
enum SceneSlot : int {
  kOpaqueSlot = 1,    // 96 x 80, no alpha, plain
  kBandsSlot = 2,     // 128 x 96, alpha in bands of 32 columns: clear, opaque, 143, opaque
  kBandsRleSlot = 3,  // the bands picture in palette RLE
  kNoPixelsSlot = 4,  // a frame that keeps no pixels
};

// The .sg file each scene slot is loaded from.
std::vector<std::uint8_t> SceneSlotFile(int slot);

using CueList = std::function<void(TOstrel&)>;

// A compositor of width x height (7 layers of 24-pixel cells, 64 slots, 256 cues) with the
// scene's slots loaded.
// The texts the scenes draw; InitScene prepares them in layers 0 to 2.
inline constexpr std::string_view kSceneTexts[] = {"ab\x82\xa0\ncd", "xyz"};

void InitScene(TOstrel& o, int width, int height, std::uint16_t cpu_flags = 0);

// BeginCues(true), the list, then Compose with one row rectangle per tile row.
struct Composed {
  platform::Rect bounding;
  std::vector<platform::Rect> rows;
  int returned = 0;
};
Composed BuildAndCompose(TOstrel& o, const CueList& list);

// The frame the list gives when every cue is drawn over the whole screen in order, in a
// buffer that starts black; a wipe cue draws every step from 0 to its own, line by line.
std::vector<std::uint8_t> DrawnFromScratch(TOstrel& o, std::span<const TCue> cues);
// One step of a wipe pattern drawn line by line (and block by block) as the rules state it.
void DrawWipeStep(TOstrel& o, TImageSlot& slot, std::span<std::uint8_t> frame, int pattern,
                  int step);

inline constexpr std::uint8_t kPoison = 0xcd;
void Poison(TOstrel& o);
// One byte per pixel: 1 when the pixel no longer holds the poison.
std::vector<std::uint8_t> RepaintedMask(TOstrel& o);
// The mask of the union of the rectangles, cut to width x height.
std::vector<std::uint8_t> MaskOf(int width, int height,
                                 std::initializer_list<platform::Rect> rects);
// The rectangle of whole tiles that covers r.
platform::Rect TilesOf(const platform::Rect& r);

}  // namespace compositor_test
