/*
 * Checks the headless display: pixel packing, blit clipping, surfaces and their loss, and the
 * window state the shell records. In the blit tests a surface is filled with a byte pattern,
 * blitted through the primary, and then read back from Screen to compare raw pixel values.
 * Surfaces depend on the display mode, so a format has to be set before the primary is created,
 * and a lost surface has to be restored before it can be used again.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_shell.h"

namespace {

using platform::BlitResult;
using platform::PixelFormat;
using platform::Rect;

// PackPixel takes its channels as blue, green, red. Formats with fewer than 8 bits a channel keep
// the high bits and drop the low ones.
TEST(PixelPacking, FollowsTheMasksOfEachFormat) {
  struct Case {
    PixelFormat format;
    uint32_t expected;
  };
  // blue 0x12, green 0x34, red 0x56, worked out by hand.
  const Case cases[] = {
      {platform::kFormatXrgb32, 0x563412},
      {platform::kFormatBgr24, 0x563412},
      {platform::kFormatRgb24, 0x123456},
      {platform::kFormatRgb565, (0x56u >> 3 << 11) | (0x34u >> 2 << 5) | (0x12u >> 3)},
      {platform::kFormatRgb555, (0x56u >> 3 << 10) | (0x34u >> 3 << 5) | (0x12u >> 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::PackPixel(c.format, 0x12, 0x34, 0x56), c.expected) << c.format.bitsPerPixel;
  }
  // Red 0x56 >> 3 = 10 gives 0x5000, green 0x34 >> 2 = 13 gives 0x1a0 and blue 0x12 >> 3 = 2,
  // together 0x51a2.
  EXPECT_EQ(platform::PackPixel(platform::kFormatRgb565, 0x12, 0x34, 0x56), 0x51a2u);
}

TEST(BlitClipping, CutsTheSameEdgesOfBothRectangles) {
  Rect dst{-5, 10, 20, 70};
  Rect src{100, 200, 125, 260};
  // The left edge loses 5 columns, so the source moves from 100 to 105. The bottom loses 70 - 48 =
  // 22 rows, so the source ends at 260 - 22 = 238. Both rectangles keep equal sizes.
  ASSERT_TRUE(platform::ClipBlitPair(dst, src, {0, 0, 64, 48}));
  EXPECT_EQ(dst, (Rect{0, 10, 20, 48}));
  EXPECT_EQ(src, (Rect{105, 200, 125, 238}));
  Rect away{70, 0, 80, 10};
  Rect other{0, 0, 10, 10};
  // The destination starts at column 70, past the 64 of the bounds, so nothing is left to copy and
  // the answer is false.
  EXPECT_FALSE(platform::ClipBlitPair(away, other, {0, 0, 64, 48}));
}

class Display : public ::testing::Test {
 protected:
  platform::VirtualClock clock;
  // The client is only 64 x 48, so a 20 x 20 blit from a 32 x 32 surface can be placed across its
  // edge.
  platform::HeadlessShell shell{clock, {64, 48}};

  // Fills a surface with bytes i * 7 + seed, modulo 256. As 7 is odd, the values repeat only after
  // 256 bytes, so a blit shifted by a pixel or a few rows shows up.
  std::unique_ptr<platform::Surface> Filled(PixelFormat format, uint8_t seed) {
    auto surface = shell.GetDisplay().CreateSurface({32, 32}, format);
    auto pixels = surface->Pixels();
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + seed);
    return surface;
  }
  // Joins the bytes of one pixel, lowest address in the lowest bits, to give the form
  // Screen().Pixel reports. It works for 2, 3 and 4 bytes a pixel; x and y must lie inside the
  // surface.
  static uint32_t RawPixel(const platform::Surface& s, int32_t x, int32_t y) {
    uint32_t v = 0;
    const size_t bpp = s.Format().BytesPerPixel();
    for (size_t i = 0; i < bpp; ++i)
      v |= uint32_t{s.Pixels()[static_cast<size_t>(y) * s.Pitch() + x * bpp + i]} << (8 * i);
    return v;
  }
};

TEST_F(Display, BlitsCopyTheSurfacesBytesInEachFormat) {
  for (const PixelFormat format : {platform::kFormatXrgb32, platform::kFormatBgr24,
                                   platform::kFormatRgb24, platform::kFormatRgb565}) {
    // Set before the primary is created, because changing the format loses the surfaces that
    // exist.
    shell.SetDisplayFormat(format);
    auto primary = shell.GetDisplay().CreatePrimary();
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->Format(), format);
    const auto surface = Filled(format, 3);
    EXPECT_EQ(surface->Pitch(), 32u * format.BytesPerPixel());
    // Forgets the rows painted by the previous format's round, so PaintedRows lists this blit
    // alone.
    shell.Screen().ForgetPaints();
    ASSERT_EQ(primary->Blit({10, 5, 20, 9}, *surface, {2, 3, 12, 7}), BlitResult::Done);
    // The destination starts at (10, 5) and the source at (2, 3), so the offset is 8 columns and 2
    // rows. Right and bottom are exclusive: (19, 8) is the last pixel copied and (20, 8) stays 0.
    EXPECT_EQ(shell.Screen().Pixel(10, 5), RawPixel(*surface, 2, 3));
    EXPECT_EQ(shell.Screen().Pixel(19, 8), RawPixel(*surface, 11, 6));
    EXPECT_EQ(shell.Screen().Pixel(20, 8), 0u);
    EXPECT_EQ(shell.Screen().PaintedRows(), (std::vector<int32_t>{5, 6, 7, 8}));
  }
}

TEST_F(Display, ABlitPastTheClientIsClippedAndBadRequestsAreRefused) {
  auto primary = shell.GetDisplay().CreatePrimary();
  const auto surface = Filled(platform::kFormatXrgb32, 1);
  // The destination is cut from 20 x 20 to 14 x 8 at the client's corner (64, 48). Its last pixel
  // (63, 47) comes from source (63 - 50, 47 - 40) = (13, 7).
  ASSERT_EQ(primary->Blit({50, 40, 70, 60}, *surface, {0, 0, 20, 20}), BlitResult::Done);
  EXPECT_EQ(shell.Screen().Pixel(63, 47), RawPixel(*surface, 13, 7));
  EXPECT_EQ(shell.Screen().PaintedRows(), (std::vector<int32_t>{40, 41, 42, 43, 44, 45, 46, 47}));

  // Refused because a blit does not stretch: the source is 11 columns wide and the destination 10.
  EXPECT_EQ(primary->Blit({0, 0, 10, 10}, *surface, {0, 0, 11, 10}), BlitResult::Invalid);
  // The source would end at column 35 of a surface 32 wide. Only the destination is clipped; a
  // source outside its surface is refused.
  EXPECT_EQ(primary->Blit({0, 0, 10, 10}, *surface, {25, 0, 35, 10}), BlitResult::Invalid);
  const auto other = Filled(platform::kFormatRgb565, 0);
  // A blit does not convert either, so a surface in another format than the primary's is refused.
  EXPECT_EQ(primary->Blit({0, 0, 10, 10}, *other, {0, 0, 10, 10}), BlitResult::Invalid);
}

TEST_F(Display, LostSurfacesRefuseBlitsUntilRestored) {
  auto primary = shell.GetDisplay().CreatePrimary();
  auto surface = Filled(platform::kFormatXrgb32, 1);
  shell.LoseSurfaces();
  EXPECT_TRUE(primary->IsLost());
  EXPECT_TRUE(surface->IsLost());
  EXPECT_EQ(primary->Blit({0, 0, 4, 4}, *surface, {0, 0, 4, 4}), BlitResult::SurfaceLost);
  EXPECT_TRUE(primary->Restore());
  // Both ends of a blit must be usable. Restoring the primary alone is not enough while the source
  // is still lost.
  EXPECT_EQ(primary->Blit({0, 0, 4, 4}, *surface, {0, 0, 4, 4}), BlitResult::SurfaceLost);
  EXPECT_TRUE(surface->Restore());
  EXPECT_EQ(primary->Blit({0, 0, 4, 4}, *surface, {0, 0, 4, 4}), BlitResult::Done);

  // A format change is a mode change: surfaces are lost and the primary reports the new format.
  shell.SetDisplayFormat(platform::kFormatRgb555);
  EXPECT_TRUE(primary->IsLost());
  EXPECT_EQ(primary->Format(), platform::kFormatRgb555);
}

TEST_F(Display, CanOfferNoSurfacesAndCountsVerticalBlankWaits) {
  shell.GetDisplay().WaitForVerticalBlank();
  shell.GetDisplay().WaitForVerticalBlank();
  EXPECT_EQ(shell.VerticalBlankWaits(), 2u);
  shell.SetSurfacesAvailable(false);
  // With surfaces unavailable both creators return null, so callers have to check. The screen size
  // is still answered.
  EXPECT_EQ(shell.GetDisplay().CreatePrimary(), nullptr);
  EXPECT_EQ(shell.GetDisplay().CreateSurface({4, 4}, platform::kFormatXrgb32), nullptr);
  EXPECT_EQ(shell.GetDisplay().ScreenSize(), (platform::Size{1920, 1080}));
}

TEST(HeadlessShellState, RecordsWindowCursorFullScreenAndFolders) {
  platform::VirtualClock clock;
  platform::HeadlessShell shell(clock, {800, 600});
  shell.SetCaption("ゲーム");
  shell.Show();
  shell.SetClientSize({1024, 768});
  shell.SetCursor(platform::CursorShape::Busy);
  shell.WarpPointer({10, 20});
  shell.ShowMenuOverlay(true);
  EXPECT_FALSE(shell.IsMenuOverlayShown());  // only in full screen
  shell.SetFullScreen(true);
  shell.ShowMenuOverlay(true);
  shell.InhibitScreenSaver(true);
  EXPECT_TRUE(shell.OpenFolder("/home/player/savedata"));

  EXPECT_EQ(shell.Caption(), "ゲーム");
  EXPECT_TRUE(shell.IsShown());
  EXPECT_EQ(shell.ClientSize(), (platform::Size{1024, 768}));
  EXPECT_EQ(shell.Screen().GetSize(), (platform::Size{1024, 768}));
  EXPECT_EQ(shell.FrameRect().left, 100);  // the top-left corner stays
  // The frame is the client width plus a border on each side.
  EXPECT_EQ(shell.FrameRect().Width(), 1024 + 2 * platform::HeadlessShell::kBorder);
  EXPECT_EQ(shell.Cursor(), platform::CursorShape::Busy);
  EXPECT_EQ(shell.PointerPosition(), (platform::Point{10, 20}));
  EXPECT_TRUE(shell.IsMenuOverlayShown());
  // While the overlay is shown in full screen, the reveal offset is the full height of the menu
  // bar.
  EXPECT_EQ(shell.MenuRevealOffset(), shell.MenuBarHeight());
  EXPECT_TRUE(shell.IsScreenSaverInhibited());
  EXPECT_EQ(shell.OpenedFolders(), std::vector<std::string>{"/home/player/savedata"});
  // Leaving full screen hides the overlay by itself, with no ShowMenuOverlay(false).
  shell.SetFullScreen(false);
  EXPECT_FALSE(shell.IsMenuOverlayShown());
}

}  // namespace
