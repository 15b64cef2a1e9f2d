// Writes pictures of the wipes, the dissolve, the rule-mask dissolve and the mosaic at a few
// steps as PNG files into effect_pictures/ of the working folder (the build tree), to be looked
// at; each is also checked for having changed from the step before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/compositor.h"
#include "graphics/image.h"
#include "graphics/png.h"
#include "platform/headless/box_fonts.h"
#include "tools/sg_writer.h"

namespace {

constexpr int W = 320, H = 240;
constexpr int kOld = 4, kNew = 5, kCut = 6, kMask = 7, kShot = 8;

class EffectPictures : public testing::Test {
 protected:
  void SetUp() override {
    o.Initialize(W, H, 16, 64, 1, {}, 1.0f, false);
    Scene(kOld, 0xc03020, 0xf0d040);
    Scene(kNew, 0x2040c0, 0x40f0a0);
    // A rule mask: a radial ramp of greys.
    tools::SgPicture mask{W, H, {}};
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const int dx = x - W / 2, dy = y - H / 2;
        const auto g = static_cast<std::uint8_t>(std::min(255, (dx * dx + dy * dy) / 90));
        mask.bgra.insert(mask.bgra.end(), {g, g, g, 255});
      }
    }
    o.LoadSlot(kMask, *tools::WriteSgFile(2, false, mask));
    // The rule mask writes into a plain picture of the screen's size.
    o.CaptureScreen(kCut, false);
    std::filesystem::create_directories(kFolder);
  }

  // A capture of a backdrop with stripes and a square, in two colours.
  void Scene(int slot, int backdrop, int shapes) {
    o.BeginCues(true);
    o.AddFill(0, 0, W, H, backdrop, 1.0f, BlendNormal);
    for (int x = 0; x < W; x += 40) o.AddFill(x, 0, 12, H, shapes, 0.6f, BlendNormal);
    o.AddFill(W / 3, H / 3, W / 3, H / 3, shapes, 1.0f, BlendNormal);
    o.ComposeNow();
    o.CaptureScreen(slot, false);
  }

  // The screen as a PNG file; returns the screen's bytes.
  std::vector<std::uint8_t> Save(const std::string& name) {
    o.CaptureScreen(kShot, false);
    TImage image;
    EXPECT_TRUE(o.ExportSlot(kShot, image));
    std::vector<std::uint8_t> png(PngFileBound(W, H, 3));
    png.resize(WritePngFile(image, png, 3));
    EXPECT_FALSE(png.empty());
    std::ofstream(kFolder + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const auto pixels = o.LockBackBuffer();
    return {pixels.begin(), pixels.end()};
  }

  void Compose(const std::function<void()>& cues) {
    o.BeginCues(true);
    cues();
    o.Compose(nullptr, {});
  }

  const std::string kFolder = "effect_pictures";
  TOstrel o;
};

TEST_F(EffectPictures, WipesAndDissolve) {
  const int shown[] = {4, 10, 20};
  for (int pattern = 1; pattern <= 9; ++pattern) {
    std::vector<std::uint8_t> last;
    for (int step = 0; step <= 20; ++step) {
      Compose([&] {
        o.AddImage(0, 0, kOld, 1.0f, BlendNormal, 0);
        o.AddWipe(kNew, pattern, step);
      });
      if (std::find(std::begin(shown), std::end(shown), step) == std::end(shown)) continue;
      const auto now = Save("wipe" + std::to_string(pattern) + "_step" + std::to_string(step));
      EXPECT_NE(now, last) << pattern << " " << step;
      last = now;
    }
  }
}

TEST_F(EffectPictures, RuleMaskDissolve) {
  std::vector<std::uint8_t> last;
  for (int low : {-64, 40, 120, 220}) {
    ASSERT_TRUE(o.RuleTransition(kCut, kNew, kMask, low, low + 64));
    Compose([&] {
      o.AddImage(0, 0, kOld, 1.0f, BlendNormal, 0);
      o.AddImage(0, 0, kCut, 1.0f, BlendNormal, low);
    });
    const auto now = Save("rule_low" + std::to_string(low + 64));
    EXPECT_NE(now, last);
    last = now;
  }
}

TEST_F(EffectPictures, Mosaic) {
  std::vector<std::uint8_t> last;
  for (int c = 0; c < 22; ++c) {
    if (c < 11) {
      o.Mosaic(kOld, kOld, c, 1);
    } else {
      o.Mosaic(kOld, kNew, 0, 22 - c);
    }
    Compose([&] { o.AddImagePart(0, 0, kOld, 0, 0, W, H + c, 1.0f, BlendNormal, 0); });
    if (c % 4 != 1) continue;
    const auto now = Save("mosaic_tick" + std::to_string(c));
    EXPECT_NE(now, last) << c;
    last = now;
  }
}

}  // namespace
