// The per-frame slot effects: mirror, tone map with spots, per-channel gamma.
#include <gtest/gtest.h>

#include <random>

#include "graphics/compositor.h"
#include "graphics/sg_fixture.h"
#include "graphics/slot_effects.h"
#include "graphics/slot_effects_fixture.h"
#include "tools/sg_writer.h"

namespace {

using namespace effects_test;

// Pixel i of a 3 x 2 picture has blue i and green 10 * i.
Pixels Asymmetric() {
  Pixels p;
  for (std::uint8_t i = 0; i < 6; ++i)
    p.insert(p.end(), {i, static_cast<std::uint8_t>(10 * i), 0, 0});
  return p;
}

std::vector<int> Blues(const TImageSlot& slot) {
  std::vector<int> b;
  const TFrame& f = slot.GetFrame(0);
  for (std::size_t i = 0; i < f.data.size(); i += 4) b.push_back(f.data[i]);
  return b;
}

// The 3 x 2 picture has the blues 0 1 2 over 3 4 5, so each of the four flag pairs gives a
// different order and a mix-up of the two directions shows. The offset (7, 4) is not zero, so that
// a mirror which moved the frame would be noticed too.
TEST(Mirror, ReversesRowsAndColumnsAndKeepsTheOffset) {
  struct Case {
    bool h, v;
    std::vector<int> blues;
  };
  const Case cases[] = {{true, false, {2, 1, 0, 5, 4, 3}},
                        {false, true, {3, 4, 5, 0, 1, 2}},
                        {true, true, {5, 4, 3, 2, 1, 0}},
                        {false, false, {0, 1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    TImageSlot slot;
    LoadPixels(slot, 3, 2, Asymmetric(), true, 7, 4);
    slot.Mirror(c.h, c.v);
    EXPECT_EQ(Blues(slot), c.blues) << c.h << c.v;
    // Green moved with blue: the whole pixel travels.
    EXPECT_EQ(PixelOf(slot, 0, 0)[1], c.blues[0] * 10);
    EXPECT_EQ(slot.GetFrame(0).x, 7);
    EXPECT_EQ(slot.GetFrame(0).y, 4);
    // With neither flag set there is nothing to do, and the slot must not report a change.
    EXPECT_EQ(slot.Changed(), c.h || c.v);
  }
}

TEST(Mirror, UnpacksKeptFramesAndMarksCoverageMixed) {
  TImageSlot slot;
  tools::SgPicture p = sg_test::PatternPicture(20, 18, true);
  slot.LoadSg(sg_test::PlainContext(), *tools::WriteSgFile(3, true, p));
  ASSERT_EQ(slot.GetFrame(0).storage, StorageRle);
  slot.Mirror(true, false);
  const TFrame& f = slot.GetFrame(0);
  EXPECT_EQ(f.storage, StoragePlain);
  const Pixels expected = sg_test::ExpectedBgrt(p, true);
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Source column of the mirrored pixel: with a width of 20, target column 0 reads column 19
      // of the same row.
      const auto at = (static_cast<std::size_t>(y) * 20 + (19 - x)) * 4;
      ASSERT_EQ(PixelOf(slot, x, y), Pixels(expected.begin() + at, expected.begin() + at + 4));
    }
  }
  for (std::uint8_t c : f.coverage) EXPECT_EQ(c, BlockMixed);
}

TEST(Effects, LeaveAFrameThatStaysKeptAlone) {
  TImageSlot slot;
  const tools::SgPicture p = sg_test::PatternPicture(8, 4, false, 16);
  slot.LoadSg(sg_test::PlainContext(), *tools::WriteSgFile(4, false, p));
  // A Huffman-coded frame with alpha cannot be unpacked.
  slot.MutableFrame(0).has_alpha = true;
  slot.ClearChanged();
  // Taken as a copy, because the three effects below work on the frame's own buffer. All three
  // must leave data, storage and the changed flag as they are.
  const std::vector<std::uint8_t> before = slot.GetFrame(0).data;
  slot.Mirror(true, true);
  slot.ApplyTone(0, 0x808080, 0xffffff, 0.0f);
  slot.ApplyGamma(-1, -1, -1);
  EXPECT_EQ(slot.GetFrame(0).data, before);
  EXPECT_EQ(slot.GetFrame(0).storage, StorageHuffman);
  EXPECT_FALSE(slot.Changed());
}

// Low sits at entry 0 and middle at entry 128, with 128 steps in each half. Entry 255 is therefore
// one step short of high: 128 + 127 * 127 / 128 = 254 when cut to a whole number.
TEST(ToneGradient, RunsFromLowThroughMiddleAndStopsShortOfHigh) {
  const ToneGradient grey = BuildToneGradient(0x000000, 0x808080, 0xffffff);
  const std::pair<int, int> entries[] = {{0, 0}, {127, 127}, {128, 128}, {255, 254}};
  for (auto [j, v] : entries) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(grey[j][c], v) << j;
    EXPECT_EQ(grey[j][3], 0);
  }
  // Channels apart: blue 0x30 -> 0x40 -> 0x50, green 0x20 -> 0x60 -> 0xa0, red 0x10 -> 0x80 ->
  // 0xf0.
  const ToneGradient g = BuildToneGradient(0x102030, 0x806040, 0xf0a050);
  EXPECT_EQ(g[64][0], 0x30 + 8);
  EXPECT_EQ(g[64][1], 0x20 + 32);
  EXPECT_EQ(g[64][2], 0x10 + 56);
  EXPECT_EQ(g[192][2], 0x80 + 56);
  EXPECT_EQ(g[128][1], 0x60);
}

TEST(Tone, WithoutAlphaTakesTheEntryOfTheLuminance) {
  TImageSlot slot;
  Pixels p = Uniform(3, 1, 255, 255, 255, 9);
  // Blue 70, green 0, red 0: luminance 10; blue 0, green 0, red 140: 40.
  p[4] = 70, p[5] = 0, p[6] = 0;
  p[8] = 0, p[9] = 0, p[10] = 140;
  LoadPixels(slot, 3, 1, p, false);
  slot.ApplyTone(0x000000, 0x808080, 0xffffff, 0.0f);
  // White has luminance 255 and gets the last entry, 254. The T of 9 given above is already 0 from
  // loading without alpha.
  EXPECT_EQ(PixelOf(slot, 0, 0), (Pixels{254, 254, 254, 0}));
  EXPECT_EQ(PixelOf(slot, 1, 0), (Pixels{10, 10, 10, 0}));
  EXPECT_EQ(PixelOf(slot, 2, 0), (Pixels{40, 40, 40, 0}));
  EXPECT_TRUE(slot.Changed());
}

TEST(Tone, WithAlphaWorksOnTheStraightColourAndKeepsT) {
  TImageSlot slot;
  // White at half coverage (premultiplied 127), a clear pixel with stray colour, an opaque grey.
  Pixels p = {127, 127, 127, 128, 10, 20, 30, 255, 100, 100, 100, 0};
  LoadPixels(slot, 3, 1, p, true);
  slot.ApplyTone(0x000000, 0x808080, 0xffffff, 0.0f);
  // Entry 255 is 254, scaled back by 127 / 255: floor(254 * 127 / 255) = 126.
  EXPECT_EQ(PixelOf(slot, 0, 0), (Pixels{126, 126, 126, 128}));
  // T runs against opacity: 255 is clear and 0 is opaque. A clear pixel has no coverage to divide
  // by, so its stray 10, 20, 30 must end as 0 rather than be toned.
  EXPECT_EQ(PixelOf(slot, 1, 0), (Pixels{0, 0, 0, 255}));
  EXPECT_EQ(PixelOf(slot, 2, 0), (Pixels{100, 100, 100, 0}));
}

TEST(ToneNoise, FieldIsSeededPerFrame) {
  std::vector<std::uint16_t> field(4);
  FillNoiseField(1.0f, field);
  // state 0xEF5FB38F, 0x20633C6A, 0x1574E8B1, 0xDECD4614: v = state >> 16.
  EXPECT_EQ(field, (std::vector<std::uint16_t>{3829, 518, 343, 3564}));
  // The same four states are drawn again, which shows that each call starts from the same seed. At
  // 0.5 the values 61279 and 57037 lie above half of 65536 and give 0, while 8291 and 5492 are
  // divided by 8 instead of 16, giving 1036 and 686.
  FillNoiseField(0.5f, field);
  EXPECT_EQ(field, (std::vector<std::uint16_t>{0, 1036, 686, 0}));
  for (float none : {0.0f, -0.5f, std::nanf("")}) {
    FillNoiseField(none, field);
    EXPECT_EQ(field, (std::vector<std::uint16_t>(4, 0)));
  }
}

TEST(ToneNoise, OneSmoothingPassByHand) {
  constexpr std::uint16_t K = 4000;
  // The target starts at 77 to prove that the pass overwrites old content and does not add to it.
  std::vector<std::uint16_t> from(9, 0), to(9, 77);
  from[4] = K;
  SmoothNoiseField(from, to, 3, 3);
  // The centre gives shares to all eight neighbours, but the walk sets each cell afresh when it
  // arrives there. The cells to the right and below are reached after the centre, so their shares
  // are replaced by a quarter of their own 0; the shares above and to the left stay.
  const std::vector<std::uint16_t> expected = {K >> 4, K >> 3, K >> 4, K >> 3, K >> 2, 0, 0, 0, 0};
  EXPECT_EQ(to, expected);
}

// The pass as a walk that scatters into the target, written out literally.
std::vector<std::uint16_t> ScatterPass(const std::vector<std::uint16_t>& from, int w, int h) {
  std::vector<std::uint16_t> to(from.size(), 0);
  auto add = [&](int r, int c, unsigned v) {
    // Shares that would fall outside the field are dropped, not wrapped to the other side.
    if (r < 0 || r >= h || c < 0 || c >= w) return;
    // The sum fits 16 bits: a cell ends with at most a quarter of its own value plus 1/8, 1/16,
    // 1/8 and 1/16 of its later neighbours, 5/8 of 65535 in total.
    to[static_cast<std::size_t>(r * w + c)] = static_cast<std::uint16_t>(to[r * w + c] + v);
  };
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const unsigned k = from[static_cast<std::size_t>(r * w + c)];
      add(r - 1, c - 1, k >> 4);
      add(r - 1, c + 1, k >> 4);
      add(r - 1, c, k >> 3);
      add(r, c - 1, k >> 3);
      // An assignment, not a sum: it discards what earlier cells scattered here, so only this cell
      // and those visited after it count. Turning it into an addition, or changing the order of
      // the walk, gives another result.
      to[static_cast<std::size_t>(r * w + c)] = static_cast<std::uint16_t>(k >> 2);
      add(r, c + 1, k >> 3);
      add(r + 1, c, k >> 3);
      add(r + 1, c - 1, k >> 4);
      add(r + 1, c + 1, k >> 4);
    }
  }
  return to;
}

TEST(ToneNoise, SmoothingEqualsTheScatteringWalk) {
  std::mt19937 rng(5);
  const int w = 17, h = 11;
  std::vector<std::uint16_t> field(static_cast<std::size_t>(w * h));
  // Values over the full 16 bits, and a field of 17 x 11, bring out lost high bits and a swapped
  // width and height. The fixed seed repeats the same field on every run.
  for (auto& v : field) v = static_cast<std::uint16_t>(rng() % 65536);
  std::vector<std::uint16_t> to(field.size());
  SmoothNoiseField(field, to, w, h);
  EXPECT_EQ(to, ScatterPass(field, w, h));
}

TEST(Tone, NoiseGivesTheSameSpotsOnTwoCopiesAndLightensOnly) {
  const Pixels grey = Uniform(40, 30, 60, 60, 60, 0);
  TImageSlot a, b, plain;
  LoadPixels(a, 40, 30, grey, false);
  LoadPixels(b, 40, 30, grey, false);
  LoadPixels(plain, 40, 30, grey, false);
  a.ApplyTone(0x000000, 0x808080, 0xffffff, 0.3f);
  b.ApplyTone(0x000000, 0x808080, 0xffffff, 0.3f);
  plain.ApplyTone(0x000000, 0x808080, 0xffffff, 0.0f);
  // Equal data on two slots shows that the noise depends on no state carried over from the call
  // before.
  EXPECT_EQ(a.GetFrame(0).data, b.GetFrame(0).data);
  int lighter = 0;
  for (std::size_t i = 0; i < grey.size(); i += 4) {
    // The gradient rises, so a pixel moved up by noise gets a lighter entry. Blue alone is
    // compared, as the picture and the gradient are both grey.
    ASSERT_GE(a.GetFrame(0).data[i], plain.GetFrame(0).data[i]);
    lighter += a.GetFrame(0).data[i] > plain.GetFrame(0).data[i];
  }
  EXPECT_GT(lighter, 50);
  // Negative and NaN noise give no spots.
  for (float none : {-1.0f, std::nanf("")}) {
    TImageSlot c;
    LoadPixels(c, 40, 30, grey, false);
    c.ApplyTone(0x000000, 0x808080, 0xffffff, none);
    EXPECT_EQ(c.GetFrame(0).data, plain.GetFrame(0).data);
  }
}

TEST(Tone, NoiseKeepsClearPixelsClear) {
  TImageSlot slot;
  LoadPixels(slot, 8, 8, Uniform(8, 8, 5, 5, 5, 255), true);
  // Full noise on clear pixels: if the noise were written without regard to coverage, colour would
  // appear under T 255.
  slot.ApplyTone(0x000000, 0x808080, 0xffffff, 1.0f);
  EXPECT_EQ(slot.GetFrame(0).data, Uniform(8, 8, 0, 0, 0, 255));
}

TEST(GammaTable, IdentityInversionAndZero) {
  const auto one = BuildGammaTable(1.0f), minus = BuildGammaTable(-1.0f),
             zero = BuildGammaTable(0.0f), none = BuildGammaTable(std::nanf("")),
             two = BuildGammaTable(2.0f);
  // A negative gamma reads the table of its absolute value from the other end, so -1 gives 255 -
  // i. Zero gives 255 even for input 0, since anything to the power of 0 counts as 1, and NaN acts
  // as 1.
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(one[i], i);
    ASSERT_EQ(minus[i], 255 - i);
    ASSERT_EQ(zero[i], 255);
    ASSERT_EQ(none[i], i);
  }
  // (128 / 255)^2 * 255 = 64.25.
  EXPECT_EQ(two[128], 64);
  EXPECT_EQ(BuildGammaTable(-2.0f)[255 - 128], 64);
}

TEST(Gamma, PerChannelOnOpaqueAndPremultipliedPixels) {
  TImageSlot slot;
  Pixels p = {10, 20, 30, 0, 64, 64, 64, 128, 0, 0, 0, 255};
  LoadPixels(slot, 3, 1, p, true);
  // The arguments come as red, green, blue, the reverse of the byte order in the pixel: the -1 in
  // last place inverts the first byte.
  slot.ApplyGamma(1.0f, 0.0f, -1.0f);
  // Blue inverted, green to 255, red unchanged.
  EXPECT_EQ(PixelOf(slot, 0, 0), (Pixels{245, 255, 30, 0}));
  // Straight 128 (64 * 255 / 127), then premultiplied again by 127 / 255: blue 127 -> 63,
  // green 255 -> 127, red 128 -> 63.
  EXPECT_EQ(PixelOf(slot, 1, 0), (Pixels{63, 127, 63, 128}));
  // T is never changed; a clear pixel goes through the tables as it stands.
  EXPECT_EQ(PixelOf(slot, 2, 0), (Pixels{255, 255, 0, 255}));
}

TEST(Gamma, MinusOneInvertsAPictureWithoutAlphaAndOneLeavesIt) {
  const tools::SgPicture p = sg_test::PatternPicture(12, 7, false);
  TImageSlot slot;
  slot.LoadSg(sg_test::PlainContext(), *tools::WriteSgFile(2, false, p));
  const Pixels original = sg_test::ExpectedBgrt(p, false);
  slot.ApplyGamma(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(slot.GetFrame(0).data, original);
  slot.ApplyGamma(-1.0f, -1.0f, -1.0f);
  for (std::size_t i = 0; i < original.size(); ++i) {
    // Each fourth byte is T and must survive the inversion; the three colour bytes become 255
    // minus their value.
    ASSERT_EQ(slot.GetFrame(0).data[i], i % 4 == 3 ? original[i] : 255 - original[i]) << i;
  }
}

TEST(EffectForwards, IgnoreSlotsOutOfRange) {
  TOstrel o;
  o.Initialize(64, 32, 8, 16, 1, {}, 1.0f, false);
  o.MirrorSlot(8, true, true);
  o.ToneSlot(-1, 0, 0, 0, 0.0f);
  o.GammaSlot(9, 1, 1, 1);
  // Slots 8, -1 and 9 each add one to the counter, which covers both ends of the range and the
  // first index past it.
  EXPECT_EQ(o.GetCounters().slots_out_of_range, 3u);
  o.CaptureScreen(2, false);
  o.GammaSlot(2, -1.0f, -1.0f, -1.0f);
  // The back buffer starts black: inverted it is white.
  EXPECT_EQ(PixelOf(*o.Slot(2), 5, 5), (Pixels{255, 255, 255, 0}));
  o.MirrorSlot(2, true, false);
  o.ToneSlot(2, 0x000000, 0x808080, 0xffffff, 0.0f);
  // The white picture takes entry 255 of the gradient, which is 254 and not 255.
  EXPECT_EQ(PixelOf(*o.Slot(2), 5, 5), (Pixels{254, 254, 254, 0}));
}

}  // namespace
