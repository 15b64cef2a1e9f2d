// Runs an assembled module through every transition type on the headless compositor and
// writes the screen at each type's middle tick as a PNG file into transition_pictures/ beside
// the test program (in the build tree), to be looked at. Each picture is checked for showing
// what the type says of its middle: both scenes, or one of them where the type draws so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "composed_png.h"
#include "game/script_run_fixture.h"
#include "game/transitions.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kResultSlot = 6;

using Shade = std::array<uint8_t, 3>;  // B, G, R

tools::SgPicture Picture(int width, int height, const std::function<Shade(int, int)>& shade) {
  tools::SgPicture picture{width, height, {}};
  picture.bgra.resize(static_cast<size_t>(width) * height * 4);
  uint8_t* out = picture.bgra.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, out += 4) {
      const Shade s = shade(x, y);
      out[0] = s[0];
      out[1] = s[1];
      out[2] = s[2];
      out[3] = 255;
    }
  }
  return picture;
}

// The old scene: warm diagonal stripes; the new one: a cool chequer with a pale disc.
Shade OldScene(int x, int y) {
  return ((x + y) / 80) % 2 == 0 ? Shade{40, 60, 220} : Shade{60, 200, 250};
}
Shade NewScene(int x, int y) {
  const int dx = x - 640, dy = y - 480;
  if (dx * dx + dy * dy < 200 * 200) return {250, 240, 200};
  return ((x / 160) + (y / 160)) % 2 == 0 ? Shade{180, 90, 20} : Shade{120, 160, 30};
}

// Mask frame i of an animation: white inside a shape that grows with i.
std::vector<uint8_t> MaskFrame(int type, int frame) {
  const double t = (frame + 1) / 30.0;
  const auto shade = [type, t](int x, int y) -> Shade {
    const double u = x / 1280.0, v = y / 960.0;
    double d = 0;
    switch (type) {
      case 21:
        d = std::max(std::abs(u - 0.5), std::abs(v - 0.5)) * 2;
        break;  // a square
      case 22:
        d = 1 - u;
        break;  // from the right
      case 23:
        d = u;
        break;  // from the left
      case 24:
        d = v + std::abs(u - 0.5);
        break;  // a triangle
      case 25:
        d = std::hypot(u - 0.5, v - 0.5) * 1.5;
        break;  // a disc
      default:
        d = std::abs(u - v) + std::abs(u + v - 1) / 2;
        break;  // a crest
    }
    const auto g = static_cast<uint8_t>(std::clamp((t * 1.3 - d) * 8, 0.0, 1.0) * 255);
    return {g, g, g};
  };
  return *tools::WriteSgFile(2, false, Picture(kWidth, kHeight, shade));
}

constexpr int kMiddleMaskFrame = 15;
const char* const kMaskNames[] = {"yashichi", "windl", "windr", "triangle", "ston", "crest"};

struct TransitionPictures : ::testing::Test, game_test::ScriptRunFixture {
  TransitionPictures() {
    folder.Write(
        "misc/bg.pk",
        tools::WritePk(
            {{"old.sg", *tools::WriteSgFile(0, false, Picture(kWidth, kHeight, OldScene))},
             {"new.sg", *tools::WriteSgFile(0, false, Picture(kWidth, kHeight, NewScene))}})
            .bytes);
    // A rule mask for the masked background: a radial ramp of greys.
    const auto radial = [](int x, int y) -> Shade {
      const auto g = static_cast<uint8_t>(std::min(255.0, std::hypot(x - 640, y - 480) / 3.2));
      return Shade{g, g, g};
    };
    folder.Write("misc/grp.pk",
                 tools::WritePk({{"trans/radial.sg",
                                  *tools::WriteSgFile(2, false, Picture(kWidth, kHeight, radial))}})
                     .bytes);
    // Only the frame the middle tick shows: the others are missing, and their ticks show
    // the old picture.
    std::vector<tools::PkEntry> masks;
    for (int type = 21; type <= 26; ++type) {
      char name[32];
      std::snprintf(name, sizeof name, "%s_%05d.sg", kMaskNames[type - 21], kMiddleMaskFrame);
      masks.push_back({name, MaskFrame(type, kMiddleMaskFrame)});
    }
    folder.Write(kMaskArchive, tools::WritePk(masks).bytes);
    out = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "transition_pictures";
    std::filesystem::create_directories(out);
  }

  void Save(const std::string& name) {
    test_support::WriteComposedPng(renderer, (out / (name + ".png")).string());
  }
  // Parts of the screen that show exactly the old or the new scene, in thousandths.
  std::pair<int, int> Shares() {
    const auto pixels = renderer.LockBackBuffer();
    int old = 0, fresh = 0, all = 0;
    for (int y = 0; y < kHeight; y += 3) {
      for (int x = 0; x < kWidth; x += 5, ++all) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        const Shade shown{p[0], p[1], p[2]};
        old += shown == OldScene(x, y);
        fresh += shown == NewScene(x, y);
      }
    }
    return {old * 1000 / all, fresh * 1000 / all};
  }
  // One tick as the frame loop runs it. Only the first frame of a transition (which every
  // type shows at once, and where the dissolve draws its order) and the one looked at are
  // composed: what a wipe composes at a step equals all its steps composed in turn.
  void Frame(bool compose) {
    renderer.BeginCues(true);
    Tick();
    if (compose) renderer.Compose(nullptr, {});
  }

  std::filesystem::path out;
};

std::string Two(int32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// What the middle of a type shows.
enum class Middle : uint8_t {
  NewOnly,   // the cut
  Both,      // parts of each scene: wipes, sweep, split, slide, masks
  Blend,     // neither: the crossfades mix them
  Partly,    // some of the new, the rest mixed: the rule mask's window has passed the middle
  OneColour  // the mosaic at its coarsest
};

Middle MiddleOf(int32_t type) {
  if (type == 1) return Middle::NewOnly;
  if (type == 18) return Middle::OneColour;
  if (type == 2 || type == 11 || type == 40) return Middle::Blend;
  if (type == 0x7FFF) return Middle::Partly;
  return Middle::Both;
}

// Ticks of each type at scale 1 with the 30-tick length.
int TicksOf(int32_t type) {
  constexpr int kTicks[] = {0,  1,  31, 76, 76, 96, 96, 128, 128, 168, 168, 241, 64, 64, 84, 84,
                            33, 33, 22, 32, 32, 31, 31, 31,  31,  31,  31,  31,  31, 31, 31};
  return type >= 1 && type <= 30 ? kTicks[type] : 31;
}

TEST_F(TransitionPictures, EveryTypeAtItsMiddle) {
  std::vector<int32_t> types;
  for (int32_t type = 1; type <= 30; ++type) types.push_back(type);
  types.push_back(0x7FFF);
  types.push_back(40);
  for (const int32_t type : types) {
    const std::string change =
        type == 0x7FFF ? "  BackgroundMask picture=\"new\" mask=\"radial\"\n"
                       : "  Background picture=\"new\" transition=" + std::to_string(type) + "\n";
    ASSERT_TRUE(StartScript("  Background picture=\"old\" transition=1\n  Wait seconds=0.1\n" +
                            change + "stop:\n  Wait seconds=0\n  Jump target=stop\n"));
    // The rule steps write into a screen-sized picture, as the game data's load leaves it.
    renderer.CaptureScreen(kResultSlot, false);
    settings.OLSync = 1;
    // The old scene for the timer's ticks; the next tick is the transition's first.
    Frame(false);
    while (gWaitMode == WaitTimer) Frame(false);
    const int middle = type == 1 ? 1 : TicksOf(type) / 2 + 1;
    for (int tick = 1; tick <= middle; ++tick) Frame(tick == 1 || tick == middle);
    Save(type == 0x7FFF ? std::string("type_rule_mask") : "type_" + Two(type));
    const auto [old, fresh] = Shares();
    switch (MiddleOf(type)) {
      case Middle::NewOnly:
        EXPECT_EQ(fresh, 1000) << type;
        break;
      case Middle::Both:
        EXPECT_GT(old, 30) << type;
        EXPECT_GT(fresh, 30) << type;
        break;
      case Middle::Blend:
        EXPECT_LT(old, 30) << type;
        EXPECT_LT(fresh, 30) << type;
        break;
      case Middle::Partly:
        EXPECT_GT(fresh, 300) << type;
        EXPECT_LT(fresh, 970) << type;
        break;
      case Middle::OneColour: {
        const auto pixels = renderer.LockBackBuffer();
        EXPECT_EQ(std::memcmp(&pixels[0], &pixels[pixels.size() - 4], 3), 0) << type;
        break;
      }
    }
    // The sweep's middle (w = 620) runs over every row: the new scene left of its soft
    // edge, the old one right of it, down to the frame's last row.
    if (type == 17) {
      const auto pixels = renderer.LockBackBuffer();
      const auto shows = [&](int x, int y, Shade (*scene)(int, int)) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        return Shade{p[0], p[1], p[2]} == scene(x, y);
      };
      for (int y = 0; y < kHeight; y += 40) {
        EXPECT_TRUE(shows(300, y, NewScene)) << y;
        EXPECT_TRUE(shows(1000, y, OldScene)) << y;
      }
    }
    // A click ends what is left.
    input.Buttons[ButtonLeft].Clicked = 1;
    Frame(false);
    input = TInputState{};
  }
}

}  // namespace
