// The transition effects on slots: the rule-mask dissolve and the mosaic.
#include <gtest/gtest.h>

#include "graphics/compositor.h"
#include "graphics/sg_fixture.h"
#include "graphics/slot_effects.h"
#include "graphics/slot_effects_fixture.h"
#include "tools/sg_writer.h"

namespace {

using namespace effects_test;

std::vector<std::uint8_t> GreyPalette(std::initializer_list<std::array<int, 3>> entries) {
  // A full palette of 256 entries with 4 bytes each, blue first; entries beyond the given ones
  // stay black.
  std::vector<std::uint8_t> p(1024, 0);
  std::size_t i = 0;
  for (const auto& e : entries) {
    p[i * 4] = static_cast<std::uint8_t>(e[0]);
    p[i * 4 + 1] = static_cast<std::uint8_t>(e[1]);
    p[i * 4 + 2] = static_cast<std::uint8_t>(e[2]);
    ++i;
  }
  return p;
}

TEST(RuleRamp, ByLuminanceBetweenLowAndHigh) {
  // Luminances 100, 99, 101, 50, 150, 10 (blue 70 alone), 255.
  const auto palette = GreyPalette({{100, 100, 100},
                                    {99, 99, 99},
                                    {101, 101, 101},
                                    {50, 50, 50},
                                    {150, 150, 150},
                                    {70, 0, 0},
                                    {255, 255, 255}});
  // With low equal to high there is no span to divide by, and the ramp becomes a step: luminance
  // up to and including 100 gives 0, anything above gives 255.
  const auto equal = BuildRuleRamp(palette, 100, 100);
  EXPECT_EQ(equal[0], 0);
  EXPECT_EQ(equal[1], 0);
  EXPECT_EQ(equal[2], 255);
  const auto window = BuildRuleRamp(palette, 50, 150);
  EXPECT_EQ(window[3], 0);
  EXPECT_EQ(window[4], 255);
  // (100 - 50) * 255 / 100.
  EXPECT_EQ(window[0], 127);
  EXPECT_EQ(window[5], 0);
  EXPECT_EQ(BuildRuleRamp(palette, 0, 255)[6], 255);
  // Luminance 10 halfway between 0 and 20: 10 * 255 / 20 = 127.5, cut to 127.
  EXPECT_EQ(BuildRuleRamp(palette, 0, 20)[5], 127);
}

int WhiteLeftBlackRight(int x, int) { return x < 2 ? 255 : 0; }
// Spreads greys below, inside and above the window of 40 to 200, so that both clamped ends and the
// slope between them are met.
int Greys(int x, int y) { return (x * 37 + y * 91) % 256; }

struct RuleScene {
  TImageSlot mask, destination, source;

  explicit RuleScene(bool mask_alpha, int (*pick)(int, int) = WhiteLeftBlackRight, int w = 4,
                     int h = 3) {
    mask.LoadSg(sg_test::PlainContext(), PaletteMaskFile(w, h, pick, mask_alpha));
    // Destination and source differ in each channel, so a leftover destination pixel cannot pass
    // for a source pixel.
    LoadPixels(destination, w, h, Uniform(w, h, 0, 0, 200, 0), false);
    LoadPixels(source, w, h, Uniform(w, h, 180, 90, 30, 0), false);
  }
};

TEST(RuleMask, WhiteShowsTheSourceAndBlackIsTransparent) {
  for (bool mask_alpha : {false, true}) {
    RuleScene s(mask_alpha);
    ASSERT_EQ(s.mask.GetFrame(0).storage, StoragePaletteRle);
    // The slot called on is the mask; the result goes into the first argument. The new destination
    // is the source scaled by the mask value, with T as the rest to 255, and nothing of the old
    // destination colour is blended in.
    EXPECT_TRUE(s.mask.ApplyRuleMask(s.destination, s.source, 0, 255));
    EXPECT_TRUE(s.destination.HasAlpha());
    EXPECT_TRUE(s.destination.Changed());
    EXPECT_EQ(s.destination.GetFrame(0).coverage, Pixels{BlockMixed});
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(PixelOf(s.destination, 1, y), (Pixels{180, 90, 30, 0})) << mask_alpha;
      EXPECT_EQ(PixelOf(s.destination, 2, y), (Pixels{0, 0, 0, 255})) << mask_alpha;
    }
  }
}

TEST(RuleMask, AlphaNibblesAreIgnored) {
  RuleScene with(true, Greys, 9, 5), without(false, Greys, 9, 5);
  EXPECT_TRUE(with.mask.ApplyRuleMask(with.destination, with.source, 40, 200));
  EXPECT_TRUE(without.mask.ApplyRuleMask(without.destination, without.source, 40, 200));
  // The two masks differ only in their alpha bits, so any difference here means that alpha leaked
  // into the palette index.
  EXPECT_EQ(with.destination.GetFrame(0).data, without.destination.GetFrame(0).data);
  // A middle grey: k = (g - 40) * 255 / 160 on each channel of the source.
  const int g = Greys(4, 2), k = (g - 40) * 255 / 160;
  EXPECT_EQ(
      PixelOf(with.destination, 4, 2),
      (Pixels{static_cast<std::uint8_t>(180 * k / 255), static_cast<std::uint8_t>(90 * k / 255),
              static_cast<std::uint8_t>(30 * k / 255), static_cast<std::uint8_t>(255 - k)}));
}

TEST(RuleMask, WalksOnlyTheAreaAllThreeHold) {
  RuleScene s(false);
  // First a destination smaller than the 4 x 3 mask and source, then a larger one. The small case
  // must stay inside the 3 x 2 pixels.
  LoadPixels(s.destination, 3, 2, Uniform(3, 2, 0, 0, 200, 0), false);
  EXPECT_TRUE(s.mask.ApplyRuleMask(s.destination, s.source, 0, 255));
  EXPECT_EQ(PixelOf(s.destination, 1, 1), (Pixels{180, 90, 30, 0}));
  EXPECT_EQ(PixelOf(s.destination, 2, 1), (Pixels{0, 0, 0, 255}));
  // Loaded afresh, so that the 200 in red is there again. Column 4 and row 3 are the first ones
  // past the mask and must keep it.
  LoadPixels(s.destination, 8, 8, Uniform(8, 8, 0, 0, 200, 0), false);
  EXPECT_TRUE(s.mask.ApplyRuleMask(s.destination, s.source, 0, 255));
  EXPECT_EQ(PixelOf(s.destination, 4, 0), (Pixels{0, 0, 200, 0}));
  EXPECT_EQ(PixelOf(s.destination, 0, 3), (Pixels{0, 0, 200, 0}));
}

TEST(RuleMask, RefusesFramesOfTheWrongKindAndChangesNothing) {
  RuleScene s(false);
  TImageSlot plain_mask, kept, empty;
  LoadPixels(plain_mask, 4, 3, Uniform(4, 3, 255, 255, 255, 0), false);
  kept.LoadSg(sg_test::PlainContext(),
              *tools::WriteSgFile(3, false, sg_test::PatternPicture(4, 3, false)));
  // One snapshot serves for the four calls that write to this destination, as each of them has to
  // refuse before it touches a pixel, the alpha flag or the changed flag.
  const Pixels before = s.destination.GetFrame(0).data;
  EXPECT_FALSE(plain_mask.ApplyRuleMask(s.destination, s.source, 0, 255));
  EXPECT_FALSE(s.mask.ApplyRuleMask(kept, s.source, 0, 255));
  EXPECT_FALSE(s.mask.ApplyRuleMask(s.destination, kept, 0, 255));
  EXPECT_FALSE(s.mask.ApplyRuleMask(s.destination, empty, 0, 255));
  EXPECT_FALSE(empty.ApplyRuleMask(s.destination, s.source, 0, 255));
  EXPECT_EQ(s.destination.GetFrame(0).data, before);
  EXPECT_FALSE(s.destination.HasAlpha());
  EXPECT_FALSE(s.destination.Changed());
}

TEST(RuleTransition, ForwardsToTheMaskSlotAndReportsRefusals) {
  TOstrel o;
  // Sixteen slots, so 16 is the first index out of range below. The 8 x 4 screen is larger than
  // the 4 x 3 mask.
  o.Initialize(8, 4, 16, 16, 1, {}, 1.0f, false);
  o.LoadSlot(9, PaletteMaskFile(4, 3, WhiteLeftBlackRight, false));
  o.CaptureScreen(4, false);
  o.CaptureScreen(5, false);
  EXPECT_FALSE(o.RuleTransition(6, 5, 9, 0, 255));  // slot 6 is empty
  EXPECT_FALSE(o.RuleTransition(4, 5, 16, 0, 255));
  // The arguments are destination, source, mask. Here source and mask are exchanged: slot 9 is
  // palette-packed and cannot be the source, and slot 5 is plain and cannot be the mask.
  EXPECT_FALSE(o.RuleTransition(4, 9, 5, 0, 255));
  EXPECT_TRUE(o.RuleTransition(4, 5, 9, 0, 255));
  EXPECT_EQ(PixelOf(*o.Slot(4), 3, 0), (Pixels{0, 0, 0, 255}));
}

// Pixel (x, y) of a test picture: distinct channels, all multiples of 4 plus a rest.
Pixels Picture(int w, int h, int seed) {
  Pixels p;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p.insert(p.end(), {static_cast<std::uint8_t>((x * 29 + y * 7 + seed) % 256),
                         static_cast<std::uint8_t>((x * 3 + y * 53 + seed * 5) % 256),
                         static_cast<std::uint8_t>((x * 101 + y * 13 + seed * 11) % 256), 0});
    }
  }
  return p;
}

// The mosaic as the rule states it, pixel by pixel over copies of the frames.
void ReferenceMosaic(Pixels& dst, int dw, int dh, const Pixels& src_in, int sw, int sh, bool same,
                     int first, int count) {
  auto at = [](Pixels& p, int w, int x, int y) {
    return &p[(static_cast<std::size_t>(y) * w + x) * 4];
  };
  for (int l = first; l < first + count; ++l) {
    // At level l a cell is d pixels wide and its four samples lie s apart: for l = 1, s is 2 and d
    // is 4.
    const long long s = 1LL << l, d = 2 * s;
    const Pixels& src = same ? dst : src_in;
    // The copy keeps samples from seeing pixels written in the same level. With one slot it holds
    // the result of the level before, so levels build on each other; with two slots each level
    // samples the untouched source again.
    Pixels copy = src;
    // A cell counts when its far sample, at r * d + s, is inside the source and the cell is whole
    // in the target. With sh = 3 and s = 1 that is (3 + 1 - 1) / 2 = 1 row: row 2 would need a
    // sample from row 3, which does not exist.
    const long long rows = std::min((sh + s - 1) / d, static_cast<long long>(dh) / d);
    const long long cols = std::min((sw + s - 1) / d, static_cast<long long>(dw) / d);
    for (long long r = 0; r < rows; ++r) {
      for (long long c = 0; c < cols; ++c) {
        const int x = static_cast<int>(c * d), y = static_cast<int>(r * d), o = static_cast<int>(s);
        std::uint8_t* out = at(dst, dw, x, y);
        for (int ch = 0; ch < 3; ++ch) {
          // Each sample is divided by 4 before the sum, so the total is at most 4 * 63 = 252 and
          // fits the byte. Dividing after the sum would give other values: four times 255 gives
          // 252 here, not 255.
          out[ch] = static_cast<std::uint8_t>(
              (at(copy, sw, x, y)[ch] >> 2) + (at(copy, sw, x + o, y)[ch] >> 2) +
              (at(copy, sw, x, y + o)[ch] >> 2) + (at(copy, sw, x + o, y + o)[ch] >> 2));
        }
        out[3] = 0;
      }
    }
  }
  // After the last level the cells are 2 ^ (first + count) wide, and each pixel takes the one at
  // its cell's corner. Cut cells at the right and lower edge are filled as well, from whatever
  // their corner held.
  const long long s = 1LL << (first + count);
  const Pixels before = dst;
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      const int cx = static_cast<int>(x / s * s), cy = static_cast<int>(y / s * s);
      std::copy_n(&before[(static_cast<std::size_t>(cy) * dw + cx) * 4], 4, at(dst, dw, x, y));
    }
  }
}

TEST(Mosaic, OneLevelOnFourByFour) {
  TImageSlot slot;
  const Pixels p = Picture(4, 4, 1);
  LoadPixels(slot, 4, 4, p, false);
  slot.Mosaic(slot, 0, 1);
  // Adds up each 2 x 2 block directly rather than through ReferenceMosaic, as a check independent
  // of it.
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 2; ++bx) {
      Pixels sum = {0, 0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        int total = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx)
            total += p[((static_cast<std::size_t>(by * 2 + dy)) * 4 + bx * 2 + dx) * 4 + c] / 4;
        }
        sum[c] = static_cast<std::uint8_t>(total);
      }
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(PixelOf(slot, bx * 2 + dx, by * 2 + dy), sum);
      }
    }
  }
  EXPECT_TRUE(slot.Changed());
}

TEST(Mosaic, CountZeroOnlyFillsFromCorners) {
  TImageSlot slot;
  const Pixels p = Picture(5, 3, 2);
  LoadPixels(slot, 5, 3, p, false);
  slot.Mosaic(slot, 1, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Level 1 with no averaging still means cells of 2 pixels: x = 3 reads column 2, and x = 4
      // is the corner of a cut cell and keeps its own value.
      const auto at = (static_cast<std::size_t>(y / 2 * 2) * 5 + x / 2 * 2) * 4;
      EXPECT_EQ(PixelOf(slot, x, y), Pixels(p.begin() + at, p.begin() + at + 4)) << x << "," << y;
    }
  }
}

TEST(Mosaic, EdgesOfFiveByThreeAgainstTheReference) {
  // With count 2 the second level has cells of 4, and 3 / 4 = 0 whole rows fit the target, so it
  // averages nothing. The fill still uses cells of 4, taking the corners at columns 0 and 4.
  for (int count : {1, 2}) {
    TImageSlot slot;
    Pixels p = Picture(5, 3, 3);
    LoadPixels(slot, 5, 3, p, false);
    slot.Mosaic(slot, 0, count);
    ReferenceMosaic(p, 5, 3, p, 5, 3, true, 0, count);
    EXPECT_EQ(slot.GetFrame(0).data, p) << count;
  }
}

TEST(Mosaic, TwoSlotsSampleTheUnchangedSource) {
  TImageSlot dst, src;
  Pixels d = Picture(12, 10, 4);
  const Pixels s = Picture(9, 11, 5);
  LoadPixels(dst, 12, 10, d, false);
  LoadPixels(src, 9, 11, s, false);
  // Neither size contains the other, so both limits of the cell count are in play. At level 0 the
  // source allows 9 / 2 = 4 columns of cells, so target column 8 is never sampled; it keeps its
  // old pixel, which the fill then spreads over columns 8 to 11.
  dst.Mosaic(src, 0, 3);
  ReferenceMosaic(d, 12, 10, s, 9, 11, false, 0, 3);
  EXPECT_EQ(dst.GetFrame(0).data, d);
  EXPECT_EQ(src.GetFrame(0).data, s);
  EXPECT_FALSE(src.Changed());
}

TEST(Mosaic, TheMosaicTransitionsSequence) {
  TImageSlot old_slot, new_slot;
  Pixels old_pixels = Picture(48, 40, 6);
  const Pixels new_pixels = Picture(48, 40, 7);
  LoadPixels(old_slot, 48, 40, old_pixels, false);
  LoadPixels(new_slot, 48, 40, new_pixels, false);
  for (int c = 0; c < 22; ++c) {
    // The first 11 ticks coarsen the old picture in place, one level a tick. From tick 5 on the
    // cells are 64 wide or more, so the whole 48 x 40 frame has one colour. The later ticks sample
    // the new picture with 11 down to 1 levels, ending in cells of 2 pixels.
    if (c < 11) {
      old_slot.Mosaic(old_slot, c, 1);
      ReferenceMosaic(old_pixels, 48, 40, old_pixels, 48, 40, true, c, 1);
    } else {
      old_slot.Mosaic(new_slot, 0, 22 - c);
      ReferenceMosaic(old_pixels, 48, 40, new_pixels, 48, 40, false, 0, 22 - c);
    }
    // Both sides carry their result into the next tick, so one difference would spoil the later
    // ones; the assertion stops at the first.
    ASSERT_EQ(old_slot.GetFrame(0).data, old_pixels) << "tick " << c;
  }
}

TEST(Mosaic, NeedsBothFirstFramesPlainAndSurvivesHugeLevels) {
  TImageSlot dst, kept;
  LoadPixels(dst, 6, 6, Picture(6, 6, 8), false);
  kept.LoadSg(sg_test::PlainContext(),
              *tools::WriteSgFile(3, false, sg_test::PatternPicture(6, 6, false)));
  const Pixels before = dst.GetFrame(0).data;
  dst.Mosaic(kept, 0, 2);
  // The packed frame is now the target; it must stay packed and not be unpacked for the effect.
  kept.Mosaic(dst, 0, 2);
  EXPECT_EQ(dst.GetFrame(0).data, before);
  EXPECT_EQ(kept.GetFrame(0).storage, StorageRle);
  // The expected result is written by hand, as the reference shifts by first + count, which is
  // undefined in C++ from 64 on.
  dst.Mosaic(dst, 40, 2000000000);
  // One block of the whole frame, filled from its corner.
  EXPECT_EQ(dst.GetFrame(0).data, Uniform(6, 6, before[0], before[1], before[2], 0));
  // A negative first level: what is tested is that the call returns, and its result is not
  // checked.
  dst.Mosaic(dst, -5, 3);
}

}  // namespace
