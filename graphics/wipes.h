// Wipe cues: the lines or blocks each step of a wipe pattern reveals, the block order of the
// dissolve and its own generator, and the drawing of those pieces from an image slot.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "graphics/blitter.h"
#include "graphics/image_slot.h"
#include "platform/geometry.h"

// Lines drawn of each strip of a band (bit j: line j of the strip), trailing strip first:
// patterns 1-4 sweep 16 strips of 16 lines, patterns 5-8 8 strips of 8.
inline constexpr std::array<std::uint16_t, 16> kWideBandMasks = {
    0xFFFF, 0xFFF7, 0xDFF7, 0xDEF7, 0xDEB7, 0xD6B7, 0xD6B6, 0x56B6,
    0x56B2, 0x54B2, 0x5492, 0x5092, 0x1092, 0x1082, 0x1080, 0x0080};
inline constexpr std::array<std::uint8_t, 8> kNarrowBandMasks = {0xFF, 0x7F, 0x77, 0x57,
                                                                 0x55, 0x15, 0x11, 0x01};

inline constexpr int kDissolvePattern = 9;
inline constexpr int kDissolveStages = 32;

constexpr bool IsWipePattern(int pattern) { return pattern >= 1 && pattern <= 9; }

// The dissolve's own 15-bit generator, kept apart from the game's random numbers so that a
// dissolve never shifts them.
class DissolveRandom {
 public:
  explicit DissolveRandom(std::uint32_t seed = 1) : state_(seed) {}
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

// Values 0 ... 32767 for the dissolve order (anything else is cut into that range).
using DissolveSource = std::function<int()>;

// A new shuffled order of the 64 blocks: always a permutation, whatever the source returns.
void BuildDissolveOrder(std::array<int, 64>& order, const DissolveSource& next);

// Steps first to last of a wipe; first = kEveryStep means every step up to last.
inline constexpr int kEveryStep = INT_MIN;
struct WipeSteps {
  int pattern = 0;
  int first = 0;
  int last = 0;
};

// One rectangle of the slot's picture, drawn at the same place on the screen.
struct WipePiece {
  platform::Rect rect;
  float opacity = 1.0f;
};

// What the steps draw on a width x height screen, in drawing order. What all steps up to a
// step drew equals drawing every step in turn when the picture is opaque.
std::vector<WipePiece> WipePieces(const WipeSteps& steps, int width, int height,
                                  const std::array<int, 64>& order);
// The areas the steps report, cut to the screen: the band of patterns 1-8 (with what lies
// behind it when several steps are drawn), each block of the dissolve.
std::vector<platform::Rect> WipeReports(const WipeSteps& steps, int width, int height,
                                        const std::array<int, 64>& order);
// Draws the pieces cut to clip from the slot's first frame, the source position being the
// destination position, in BlendNormal.
void DrawWipePieces(TImageSlot& slot, BlitTarget target, std::span<const WipePiece> pieces,
                    const platform::Rect& clip);
