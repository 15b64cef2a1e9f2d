// The built-in transitions: their lengths and types, the ticks each type lasts and shows at
// once, the cues each draws, the mask animations' slots, and the two wait modes on real
// ticks (blocking or behind the script, cut, broken off).
#include "game/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/picture_fixture.h"
#include "game/scene_drawing.h"
#include "game/script_run_fixture.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "graphics/slot_effects.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kRed = 0xFF0000, kBlue = 0x0000FF;

using game_test::SolidPicture;

// A grey palette mask: brightness rising left to right.
std::vector<uint8_t> MaskFrame(int width, int height) {
  tools::SgPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto grey = static_cast<uint8_t>(x * 255 / (width - 1));
      picture.bgra.insert(picture.bgra.end(), {grey, grey, grey, 255});
    }
  }
  return *tools::WriteSgFile(2, false, picture);
}

struct ImageCue {
  int slot = 0;
  int x = 0, y = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
  float opacity = 1.0f;
  bool operator==(const ImageCue&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ImageCue& c) {
  return out << "{slot " << c.slot << " at " << c.x << "," << c.y << " from " << c.sourceX << ","
             << c.sourceY << " " << c.width << "x" << c.height << " " << c.opacity << "}";
}

// The two captures, red the old picture and blue the new, on a compositor whose list the
// tests read.
class TransitionTicks : public ::testing::Test {
 protected:
  TransitionTicks() {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    gGameState.Reset();
    gInterpreter.Reset();
    gCaptureState.Reset();
    renderer.Initialize(kWidth, kHeight, 1024, 1024, 0, {}, 1.0f, false);
    renderer.ForceCpuFlags(0);
    PaintSlot(CaptureSlot(1), kRed);
    PaintSlot(CaptureSlot(0), kBlue);
    // The rule steps write into a screen-sized picture, as the game data's load leaves it.
    PaintSlot(kRuleResultSlot, 0);
    gCaptureState.NewPictureCaptured = true;
  }
  ~TransitionTicks() override {
    gCaptureState.Reset();
    gGameState.Reset();
    gInterpreter.Reset();
    ResetFileSystem();
  }
  void PaintSlot(int slot, int colour) { game_test::PaintSlot(renderer, slot, colour); }
  // One tick of the type at counter c, on a fresh list; true when it was the last.
  bool TickAt(int32_t type, int32_t& c, uint8_t& presentNow) {
    gInterpreter.TransitionType = type;
    renderer.BeginCues(true);
    presentNow = 0;
    return DrawTransitionTick(renderer, sound, c, presentNow);
  }
  // Every tick of the type from 0: the present-now byte of each.
  std::vector<int> Run(int32_t type, int32_t length, int limit = 1000) {
    gTransitionLength = length;
    std::vector<int> shown;
    int32_t c = 0;
    for (int tick = 0; tick < limit; ++tick) {
      uint8_t presentNow = 0;
      const bool last = TickAt(type, c, presentNow);
      shown.push_back(presentNow);
      if (last) break;
    }
    return shown;
  }
  std::vector<ImageCue> Images() const {
    std::vector<ImageCue> found;
    for (const TCue& cue : renderer.BuildingCues()) {
      if (cue.kind != CueImage) continue;
      found.push_back({cue.slot_or_layer, cue.x, cue.y, cue.source_x, cue.source_y, cue.width,
                       cue.height, cue.opacity});
    }
    return found;
  }
  std::vector<std::pair<int, int>> Wipes() const {
    std::vector<std::pair<int, int>> found;
    for (const TCue& cue : renderer.BuildingCues()) {
      if (cue.kind == CueWipe) found.emplace_back(cue.wipe_pattern, cue.wipe_progress);
    }
    return found;
  }
  void Draw(int32_t type, int32_t c) {
    uint8_t presentNow = 0;
    TickAt(type, c, presentNow);
  }
  ImageCue Whole(int slot) const { return {slot, 0, 0, 0, 0, 0, 0, 1.0f}; }

  TempFolder folder;
  TGameObjects objects;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
};

TEST(TransitionTypes, OutsideTheTableIsTheCrossfade) {
  struct Row {
    int32_t type, effective;
  };
  for (const Row row : {Row{0, 2}, Row{1, 1}, Row{2, 2}, Row{17, 17}, Row{30, 30}, Row{31, 2},
                        Row{40, 2}, Row{-1, 2}, Row{0x7FFF, 0x7FFF}, Row{0x7FFE, 2}}) {
    EXPECT_EQ(EffectiveTransitionType(row.type), row.effective) << row.type;
  }
  for (const int32_t type : {2, 27, 28, 29, 30, 0x7FFF}) EXPECT_TRUE(IsBackgroundKind(type));
  for (const int32_t type : {1, 3, 11, 16, 26, 31}) EXPECT_FALSE(IsBackgroundKind(type));
}

TEST(TransitionLengths, SecondsRoundUpToTicksAndNoneIsThirty) {
  struct Row {
    float seconds;
    int32_t ticks;
  };
  for (const Row row : {Row{0.5f, 15}, Row{0.0f, 30}, Row{-1.0f, 30}, Row{1.0f, 30}, Row{0.1f, 3},
                        Row{0.01f, 1}, Row{2.0f, 60}, Row{1e20f, INT_MAX}, Row{NAN, 30}}) {
    EXPECT_EQ(TransitionLengthFor(row.seconds), row.ticks) << row.seconds;
  }
}

TEST_F(TransitionTicks, EachTypeLastsItsTicksAndShowsAtOnceAsItSays) {
  struct Row {
    int32_t type, length, ticks;
  };
  const Row rows[] = {
      {2, 15, 16},      {2, 30, 31},  {27, 30, 31},  {28, 30, 31},  {29, 30, 31}, {30, 30, 31},
      {0x7FFF, 30, 31}, {3, 30, 76},  {4, 30, 76},   {5, 30, 96},   {6, 30, 96},  {7, 30, 128},
      {8, 30, 128},     {9, 30, 168}, {10, 30, 168}, {11, 30, 241}, {12, 30, 64}, {13, 30, 64},
      {14, 30, 84},     {15, 30, 84}, {16, 30, 33},  {17, 30, 33},  {18, 30, 22}, {19, 30, 32},
      {20, 30, 32},     {21, 30, 31}, {22, 30, 31},  {23, 30, 31},  {24, 30, 31}, {25, 30, 31},
      {26, 30, 31},     {40, 30, 31},
  };
  for (const Row& row : rows) {
    PaintSlot(CaptureSlot(1), kRed);
    const std::vector<int> shown = Run(row.type, row.length);
    ASSERT_EQ(static_cast<int>(shown.size()), row.ticks) << row.type;
    const int32_t effective = EffectiveTransitionType(row.type);
    // c of each tick (the double-speed wipes count by two).
    const int step = effective >= 12 && effective <= 15 ? 2 : 1;
    const int32_t length = effective == 11 ? 240 : row.length;
    for (int i = 0; i < row.ticks; ++i) {
      const int c = i * step;
      const bool last = i + 1 == row.ticks;
      int expected = 1;
      if (IsBackgroundKind(effective) || effective == 11) {
        expected = c == 0 || c == length;
      } else if (effective == 19 || effective == 20) {
        expected = c == 0 || last;
      } else if (effective >= 21 && effective <= 26) {
        expected = c == 0 || c % 3 == 1 || last;
      }
      EXPECT_EQ(shown[i], expected) << "type " << row.type << " tick " << i;
    }
  }
}

TEST_F(TransitionTicks, WipesDrawTheOldPictureAndTheNewOneThroughTheirPattern) {
  Draw(3, 20);
  EXPECT_EQ(Images(), std::vector<ImageCue>{Whole(CaptureSlot(1))});
  EXPECT_EQ(Wipes(), (std::vector<std::pair<int, int>>{{1, 4}}));
  Draw(10, 3);
  EXPECT_EQ(Wipes(), (std::vector<std::pair<int, int>>{{8, -5}}));
  // Two cues a tick, and the counter grows by two.
  gInterpreter.TransitionType = 13;
  int32_t c = 10;
  uint8_t presentNow = 0;
  renderer.BeginCues(true);
  DrawTransitionTick(renderer, sound, c, presentNow);
  EXPECT_EQ(c, 12);
  EXPECT_EQ(Wipes(), (std::vector<std::pair<int, int>>{{6, 2}, {6, 3}}));
  Draw(16, 7);
  EXPECT_EQ(Wipes(), (std::vector<std::pair<int, int>>{{9, 7}}));
  for (const TCue& cue : renderer.BuildingCues()) {
    if (cue.kind == CueWipe) {
      EXPECT_EQ(cue.slot_or_layer, CaptureSlot(0));
    }
  }
}

TEST_F(TransitionTicks, TheSweepUncoversTheWholeFrameBehindASoftEdge) {
  const int fresh = CaptureSlot(0);
  Draw(17, 0);
  EXPECT_EQ(Images(), std::vector<ImageCue>{Whole(CaptureSlot(1))});

  // c = 5: w = 5 x (1280 + 40) / 32 - 40 = 166: five columns, 6 pixels more, then the edge,
  // all 960 rows high.
  Draw(17, 5);
  std::vector<ImageCue> expected = {Whole(CaptureSlot(1))};
  for (int x = 0; x < 160; x += 32) expected.push_back({fresh, x, 0, x, 0, 32, 960, 1.0f});
  expected.push_back({fresh, 160, 0, 160, 0, 6, 960, 1.0f});
  for (int k = 0; k < 40; ++k) {
    expected.push_back({fresh, 166 + k, 0, 166 + k, 0, 1, 960, 1.0f - k / 40.0f});
  }
  EXPECT_EQ(Images(), expected);

  // The frame as composed: the new picture left of w, the edge, the old picture right of it.
  const auto pixel = [this](int x, int y) {
    const auto pixels = renderer.LockBackBuffer();
    const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
    return pixels[at] | pixels[at + 1] << 8 | pixels[at + 2] << 16;
  };
  // The middle, c = 16: w = 620, the edge from 620 to 659.
  Draw(17, 16);
  renderer.Compose(nullptr, {});
  for (int y = 0; y < kHeight; y += 7) {
    ASSERT_EQ(pixel(0, y), kBlue) << y;
    ASSERT_EQ(pixel(619, y), kBlue) << y;
    ASSERT_NE(pixel(640, y), kBlue) << y;
    ASSERT_NE(pixel(640, y), kRed) << y;
    ASSERT_EQ(pixel(660, y), kRed) << y;
    ASSERT_EQ(pixel(1279, y), kRed) << y;
  }

  // The last tick: 40 whole columns to 1280; the edge lies right of the frame, and the new
  // picture shows everywhere.
  Draw(17, 32);
  const std::vector<ImageCue> images = Images();
  ASSERT_EQ(images.size(), 1u + 40);
  EXPECT_EQ(images[1], (ImageCue{fresh, 0, 0, 0, 0, 32, 960, 1.0f}));
  EXPECT_EQ(images.back(), (ImageCue{fresh, 1248, 0, 1248, 0, 32, 960, 1.0f}));
  renderer.Compose(nullptr, {});
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(pixel(x, y), kBlue) << x << "," << y;
  }
}

TEST_F(TransitionTicks, TheSplitAndTheSlideMoveTheOldPictureOff) {
  const int old = CaptureSlot(1);
  struct Row {
    int32_t type, c;
    std::vector<ImageCue> parts;
  };
  const Row rows[] = {
      {19, 0, {{old, 0, 0, 0, 0, 640, 960, 1.0f}, {old, 640, 0, 640, 0, 640, 960, 1.0f}}},
      {19, 16, {{old, 0, 0, 320, 0, 320, 960, 1.0f}, {old, 960, 0, 640, 0, 320, 960, 1.0f}}},
      {19, 31, {{old, 0, 0, 620, 0, 20, 960, 1.0f}, {old, 1260, 0, 640, 0, 20, 960, 1.0f}}},
      {20, 0, {{old, 0, 0, 0, 0, 1280, 960, 1.0f}}},
      {20, 16, {{old, 0, 0, 0, 480, 1280, 480, 1.0f}}},
      {20, 31, {{old, 0, 0, 0, 930, 1280, 30, 1.0f}}},
  };
  for (const Row& row : rows) {
    Draw(row.type, row.c);
    std::vector<ImageCue> expected = {Whole(CaptureSlot(0))};
    expected.insert(expected.end(), row.parts.begin(), row.parts.end());
    EXPECT_EQ(Images(), expected) << row.type << " " << row.c;
  }
}

// The old picture's transparency byte at (x, y) after a soft-wipe step.
TEST_F(TransitionTicks, SoftWipesCutOnlyTheirBandAndTheSideThatIsNew) {
  const auto t = [this](int x, int y) {
    const TFrame& frame = renderer.Slot(CaptureSlot(1))->GetFrame(0);
    return frame.data[(static_cast<size_t>(y) * kWidth + x) * 4 + 3];
  };
  const auto step = [this](int32_t type, int32_t p, int32_t n) {
    PaintSlot(CaptureSlot(1), kRed);
    gInterpreter.TransitionType = type;
    renderer.BeginCues(true);
    uint8_t presentNow = 0;
    DrawTransitionStep(renderer, sound, p, n, &presentNow, false);
  };
  // Down at 0 of 30: the 32 rows of the band fade in, nothing below is touched.
  step(27, 0, 30);
  EXPECT_EQ(t(100, 0), 255);
  EXPECT_GT(t(100, 30), 0);
  EXPECT_EQ(t(100, 31), 0);
  for (int y = 32; y < kHeight; y += 7) ASSERT_EQ(t(100, y), 0) << y;
  // Up at 0 of 30: rows 928 to 959 only.
  step(28, 0, 30);
  for (int y = 0; y < 928; y += 7) ASSERT_EQ(t(100, y), 0) << y;
  EXPECT_EQ(t(100, 928), 0);
  EXPECT_GT(t(100, 929), 0);
  EXPECT_EQ(t(100, 959), 255);
  // Left at 10 of 30: x = 426, a band of 43 columns from 811 whose middle follows gamma 0.5.
  step(30, 10, 30);
  EXPECT_EQ(t(810, 500), 0);
  EXPECT_EQ(t(811, 500), 0);
  EXPECT_EQ(t(832, 500), OpacityToTransparency(0.5f, 0.5f));
  EXPECT_LT(t(832, 500), 128);
  EXPECT_EQ(t(854, 500), 255);
  EXPECT_EQ(t(1279, 500), 255);
  // Right at 10 of 30: its band from 426, gamma 2.0.
  step(29, 10, 30);
  EXPECT_EQ(t(425, 500), 255);
  EXPECT_EQ(t(447, 500), OpacityToTransparency(0.5f, 2.0f));
  EXPECT_GT(t(447, 500), 128);
  EXPECT_EQ(t(469, 500), 0);
}

// A picture whose columns rise in steps of 4 in one channel (every 64 columns), loaded
// plain: blocks up to 32 wide each average to their own level.
void LoadColumns(TOstrel& renderer, int slot, int channel) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[(static_cast<size_t>(y) * kWidth + x) * 4 + channel] = static_cast<uint8_t>(4 * x);
    }
  }
  renderer.Slot(slot)->LoadFromPixels(renderer.BlitContext(), kWidth, kHeight, pixels, false);
}

// The width of the run of equal pixels that starts the slot's first row.
int FirstBlockWidth(const TOstrel& renderer, int slot, int channel) {
  const TFrame& frame = const_cast<TOstrel&>(renderer).Slot(slot)->GetFrame(0);
  const uint8_t first = frame.data[channel];
  int x = 1;
  while (x < frame.width && frame.data[static_cast<size_t>(x) * 4 + channel] == first) ++x;
  return x;
}

TEST_F(TransitionTicks, TheMosaicCoarsensTheOldPictureThenRefinesTheNewOne) {
  const int old = CaptureSlot(1);
  LoadColumns(renderer, old, 0);
  LoadColumns(renderer, CaptureSlot(0), 2);
  for (int32_t c = 0; c < 22; ++c) {
    Draw(18, c);
    const std::vector<ImageCue> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], (ImageCue{old, 0, 0, 0, 0, 1280, 960 + c, 1.0f})) << c;
    // Blocks of 2, 4, ... 32 on the old picture, then 32 down to 2 on the new one.
    if (c <= 4) {
      EXPECT_EQ(FirstBlockWidth(renderer, old, 0), 2 << c) << c;
    }
    if (c >= 17) {
      EXPECT_EQ(FirstBlockWidth(renderer, old, 2), 1 << (22 - c)) << c;
      EXPECT_EQ(renderer.Slot(old)->GetFrame(0).data[4 * 300], 0) << "blue at tick " << c;
    }
  }
}

// Frames smaller than the screen: the rule step cuts the area they cover.
constexpr int kMaskWidth = 64, kMaskHeight = 48;

struct MaskSlots : TransitionTicks {
  // The archive of mask frames, frame `missing` left out.
  void WriteMasks(const std::string& name, int missing = -1) {
    std::vector<tools::PkEntry> entries;
    for (int i = 0; i < kMaskFrameCount; ++i) {
      if (i == missing) continue;
      char entry[32];
      std::snprintf(entry, sizeof entry, "%s_%05d.sg", name.c_str(), i);
      entries.push_back({entry, MaskFrame(kMaskWidth, kMaskHeight)});
    }
    folder.Write(kMaskArchive, tools::WritePk(entries).bytes);
  }
  int SlotWidth(int slot) const {
    int width = 0, height = 0;
    renderer.GetSlotSize(slot, width, height);
    return width;
  }
};

TEST_F(MaskSlots, AMaskAnimationCutsTheNewPictureByEachFrameAndLeavesOtherSlotsAlone) {
  WriteMasks("yashichi");
  renderer.LoadSlot(kRuleMaskSlot, SolidPicture(16, 8, 0));
  renderer.LoadSlot(240, SolidPicture(24, 8, 0));
  renderer.LoadSlot(256, SolidPicture(32, 8, 0));
  gInterpreter.TransitionType = 21;
  int32_t c = 0;
  for (int tick = 0; tick < 30; ++tick) {
    uint8_t presentNow = 0;
    renderer.BeginCues(true);
    ASSERT_FALSE(DrawTransitionTick(renderer, sound, c, presentNow)) << tick;
    EXPECT_EQ(SlotWidth(kFirstMaskFrameSlot + tick), kMaskWidth) << tick;
    const std::vector<ImageCue> images = Images();
    ASSERT_EQ(images.size(), 2u) << tick;
    EXPECT_EQ(images[0], Whole(CaptureSlot(1)));
    EXPECT_EQ(images[1].slot, kRuleResultSlot);
    EXPECT_EQ(renderer.BuildingCues().back().redraw_stamp, tick);
  }
  uint8_t presentNow = 0;
  renderer.BeginCues(true);
  EXPECT_TRUE(DrawTransitionTick(renderer, sound, c, presentNow));
  EXPECT_EQ(Images(), std::vector<ImageCue>{Whole(CaptureSlot(0))});
  for (int i = 0; i < kMaskFrameCount; ++i) EXPECT_EQ(SlotWidth(kFirstMaskFrameSlot + i), 0) << i;
  EXPECT_EQ(SlotWidth(kRuleMaskSlot), 16);
  EXPECT_EQ(SlotWidth(240), 24);
  EXPECT_EQ(SlotWidth(256), 32);
}

TEST_F(MaskSlots, AMissingFrameShowsTheOldPictureForItsTick) {
  WriteMasks("crest", 7);
  gInterpreter.TransitionType = 26;
  int32_t c = 0;
  for (int tick = 0; tick <= 7; ++tick) {
    uint8_t presentNow = 0;
    renderer.BeginCues(true);
    DrawTransitionTick(renderer, sound, c, presentNow);
  }
  EXPECT_EQ(Images(), std::vector<ImageCue>{Whole(CaptureSlot(1))});
  EXPECT_EQ(SlotWidth(kFirstMaskFrameSlot + 7), 0);
  EXPECT_EQ(SlotWidth(kFirstMaskFrameSlot + 8), kMaskWidth);
}

// --- the two wait modes on real ticks

using game_test::ScriptRunFixture;

struct TransitionRun : ::testing::Test, ScriptRunFixture {
  TransitionRun() {
    entries["room.sg"] = SolidPicture(64, 48, 0x00FF00);
    entries["hall.sg"] = SolidPicture(64, 48, 0xFF00FF);
    entries["a.sg"] = SolidPicture(40, 30, 0x0000FF);
    entries["g.sg"] = SolidPicture(40, 30, 0x00FF00);
    SetGraphicEntryReader([this](std::string_view, std::string_view entry, bool) {
      const auto found = entries.find(std::string(entry));
      return found == entries.end() ? std::nullopt : std::optional<TFileBuffer>(found->second);
    });
  }
  ~TransitionRun() override { ResetGraphicObjects(); }
  bool Run(const std::string& body) {
    if (!StartScript(body + "\nstop:\n  Wait seconds=0\n  Jump target=stop\n")) return false;
    return true;
  }
  float& Variable(int index) { return objects.Variables.Floats()[static_cast<size_t>(index)]; }
  // Skip mode on for every text, at a speed that keeps the tick's waits.
  void SkipEverything() {
    settings.Skip = 1;
    settings.SkipMode = 1;
    settings.SkipSpeed = 1;
  }
  uint32_t PixelAt(int x, int y) {
    const auto pixels = renderer.LockBackBuffer();
    const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
    return pixels[at] | pixels[at + 1] << 8 | pixels[at + 2] << 16;
  }
  // Whether the composed row holds the slot's row (a full-screen capture).
  bool RowShows(int y, int slot) {
    const auto pixels = renderer.LockBackBuffer();
    const TFrame& frame = renderer.Slot(slot)->GetFrame(0);
    for (size_t x = 0; x < kWidth; ++x) {
      const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
      if (std::memcmp(&pixels[at], &frame.data[at], 3) != 0) return false;
    }
    return true;
  }
  int TransitionTicksRun() {
    return TicksUntil([] { return gWaitMode != WaitTransition; });
  }

  std::map<std::string, std::vector<uint8_t>> entries;
};

TEST_F(TransitionRun, ABlockingCrossfadeOfHalfASecondDrawsSixteenTicks) {
  ASSERT_TRUE(
      Run("  Background picture=\"room\" transition=2\n"
          "  Background picture=\"hall\" transition=2\n"));
  Variable(kStillTransitionSeconds) = 0.5f;
  EXPECT_EQ(TransitionTicksRun(), 16);
  EXPECT_EQ(gTransitionLength, 15);
  EXPECT_EQ(gTransitionStep, 0);
}

TEST_F(TransitionRun, TypeSevenBlocksTheScriptForItsTicks) {
  ASSERT_TRUE(Run("  Background picture=\"room\" transition=7\n"));
  EXPECT_EQ(TransitionTicksRun(), 128);
  EXPECT_EQ(gWaitMode, WaitNone);
}

TEST_F(TransitionRun, TheStartCutsRunsBehindOrBlocks) {
  struct Row {
    std::string script;
    int32_t type;
    uint8_t noWipe, olSync;
    float blockVariable;
    bool skipping;
    int32_t modeAfterFirstTick;
    int32_t step;
    uint8_t shown;
  };
  const std::string background = "  Background picture=\"room\" transition=";
  const std::string wait = "\n  Wait seconds=0\n";
  const Row rows[] = {
      // Behind the script: the step has been drawn once by the timer wait.
      {background + "2" + wait, 2, 0, 0, 0, false, WaitTimer, 2, 1},
      {background + "27" + wait, 27, 0, 0, 0, false, WaitTimer, 2, 1},
      {background + "40" + wait, 2, 0, 0, 0, false, WaitTimer, 2, 1},
      // Blocking: OLSync, the game's switch, or another picture change next.
      {background + "2" + wait, 2, 0, 1, 0, false, WaitTransition, 0, 1},
      {background + "2" + wait, 2, 0, 0, 1, false, WaitTransition, 0, 1},
      {background + "2\n" + background + "2" + wait, 2, 0, 0, 0, false, WaitTransition, 0, 1},
      {background + "0x7FFF\n  TransitionContinue" + wait, 0x7FFF, 0, 0, 0, false, WaitTransition,
       0, 1},
      {background + "7" + wait, 7, 0, 0, 0, false, WaitTransition, 0, 1},
      // Cuts: type 1, no wipes, and skipping (which shows nothing at once).
      {background + "1" + wait, 1, 0, 0, 0, false, WaitTimer, 0, 1},
      {background + "7" + wait, 7, 1, 0, 0, false, WaitTimer, 0, 1},
      {background + "7" + wait, 7, 0, 0, 0, true, WaitNone, 0, 0},
      {"  BackgroundPan picture=\"room\" startX=0 startY=0 endX=10 endY=0 delay=1 duration=1 "
       "transition=7\n",
       7, 1, 0, 0, false, WaitPanDelay, 0, 1},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(Run(row.script)) << row.script;
    settings.NoWipe = row.noWipe;
    settings.OLSync = row.olSync;
    Variable(kBlockingTransitions) = row.blockVariable;
    if (row.skipping) SkipEverything();
    const uint8_t shown = Tick();
    EXPECT_EQ(gWaitMode, row.modeAfterFirstTick) << row.script;
    EXPECT_EQ(gInterpreter.TransitionType, row.type) << row.script;
    EXPECT_EQ(gTransitionStep, row.step) << row.script;
    EXPECT_EQ(shown, row.shown) << row.script;
    settings.Skip = 0;
  }
}

TEST_F(TransitionRun, ContinuingABackgroundTransitionBlocksToItsEndAndStopsIt) {
  ASSERT_TRUE(
      Run("  Background picture=\"room\" transition=2\n"
          "  WaitNoClick seconds=0.1\n"
          "  TransitionContinue\n"));
  Tick();
  ASSERT_EQ(gWaitMode, WaitTimerNoClick);
  // The timer's three ticks and its end step the transition behind the script.
  const int ticks = TicksUntil([] { return gWaitMode == WaitTransition; });
  ASSERT_GT(ticks, 0);
  const int32_t from = gInterpreter.WaitCounter;
  EXPECT_GT(from, 1);
  // Its first blocking tick ran in that tick: steps from - 1 to 30 in all.
  EXPECT_EQ(TransitionTicksRun(), 31 - from);
  EXPECT_EQ(gTransitionStep, 0);
}

TEST_F(TransitionRun, TheLengthWhileASpriteMovesComesFromTheMovingSeconds) {
  ASSERT_TRUE(
      Run("  Sprite slot=0 transition=1 picture=\"a\"\n"
          "  SpriteMove slot=0 x=300 y=0 seconds=2\n"
          "  Sprite slot=1 transition=2 picture=\"a\"\n"));
  Variable(kStillTransitionSeconds) = 0.5f;
  Variable(kMovingTransitionSeconds) = 0.2f;
  settings.OLSync = 1;
  Tick();
  EXPECT_EQ(gWaitMode, WaitTransition);
  EXPECT_EQ(gTransitionLength, 6);
  EXPECT_EQ(TransitionTicksRun(), 6);
}

TEST_F(TransitionRun, AClickRightClickWheelOrSkippingEndsIt) {
  enum class Press { Left, Right, Wheel, Skip };
  for (const Press press : {Press::Left, Press::Right, Press::Wheel, Press::Skip}) {
    ASSERT_TRUE(Run("  Background picture=\"room\" transition=9\n"));
    Tick();
    Tick();
    ASSERT_EQ(gWaitMode, WaitTransition);
    EXPECT_EQ(gInterpreter.BlockInputActions, 1);
    switch (press) {
      case Press::Left:
        input.Buttons[ButtonLeft].Clicked = 1;
        break;
      case Press::Right:
        input.Buttons[ButtonRight].Clicked = 1;
        break;
      case Press::Wheel:
        input.Wheel = -1;
        break;
      case Press::Skip:
        SkipEverything();
        break;
    }
    EXPECT_EQ(Tick(), 1) << static_cast<int>(press);
    EXPECT_EQ(gWaitMode, WaitNone) << static_cast<int>(press);
    settings.Skip = 0;
    input = TInputState{};
  }
}

TEST_F(TransitionRun, AWipeOverAMovingSpriteShowsTheNewSceneWhereverTheBandHasPassed) {
  entries["red.sg"] = SolidPicture(kWidth, kHeight, kRed);
  entries["blue.sg"] = SolidPicture(kWidth, kHeight, kBlue);
  ASSERT_TRUE(
      Run("  Background picture=\"red\" transition=1\n"
          "  Sprite slot=0 transition=1 picture=\"g\"\n"
          "  SpriteMove slot=0 x=600 y=0 seconds=3\n"
          "  BackgroundKeepSprites picture=\"blue\" transition=3\n"));
  for (int c = 0; c < 76; ++c) {
    renderer.BeginCues(true);
    Tick();
    renderer.Compose(nullptr, {});
    ASSERT_TRUE(c == 75 || gWaitMode == WaitTransition) << c;
    ASSERT_FALSE(objects.Scene.AllStill()) << c;
    // The band of step c - 16 starts at row 16 (c - 16): every row before it shows the new
    // scene as captured in this tick, with the sprite where it is now; the rows the band has
    // not reached show the old picture.
    const int passed = std::clamp(16 * (c - 16), 0, kHeight);
    const int untouched = std::clamp(16 * (c - 16) + 256, 0, kHeight);
    for (int y = 0; y < kHeight; y += 3) {
      if (y >= passed && y < untouched) continue;
      const int slot = y < passed ? CaptureSlot(0) : CaptureSlot(1);
      ASSERT_TRUE(RowShows(y, slot)) << "tick " << c << " row " << y;
    }
  }
  EXPECT_EQ(gWaitMode, WaitNone);
}

// The new picture is the scene at rest: a sprite whose move ends in the transition's first
// tick shows at its target wherever the new picture shows, never one step short of it.
TEST_F(TransitionRun, ASpriteThatCameToRestShowsAtItsTargetInEveryTickOfTheNewPicture) {
  entries["red.sg"] = SolidPicture(kWidth, kHeight, kRed);
  entries["blue.sg"] = SolidPicture(kWidth, kHeight, kBlue);
  struct Row {
    int32_t type;
    std::string move;  // the move, and what runs before the picture changes
  };
  // From the middle of the frame up to its top: a move of one tick in the tick of the
  // change, or of three ticks begun two ticks before it.
  const std::string oneTick = "  SpriteMove slot=0 x=0 y=-450 seconds=0.04\n";
  const std::string threeTicksBefore =
      "  SpriteMove slot=0 x=0 y=-450 seconds=0.1\n  Wait seconds=0.04\n";
  const Row rows[] = {
      {3, oneTick},          {11, oneTick},          {19, oneTick},
      {3, threeTicksBefore}, {11, threeTicksBefore}, {19, threeTicksBefore},
  };
  // Inside the sprite (40 x 30, drawn about the middle of the frame) where it stood and at
  // its target.
  constexpr int kX = 640, kStoodY = 480, kTargetY = 30;
  for (const Row& row : rows) {
    ASSERT_TRUE(Run(
        "  Background picture=\"red\" transition=1\n"
        "  Sprite slot=0 transition=1 picture=\"g\"\n" +
        row.move +
        "  BackgroundKeepSprites picture=\"blue\" transition=" + std::to_string(row.type) + "\n"));
    settings.OLSync = 1;
    int ticks = 0;
    bool started = false;
    for (; ticks < 400 && (!started || gWaitMode == WaitTransition); ++ticks) {
      renderer.BeginCues(true);
      Tick();
      renderer.Compose(nullptr, {});
      started = started || gWaitMode == WaitTransition;
      // The old picture has red there, the new one the sprite: blue would be the new
      // picture without the sprite, as it was before the move ended.
      if (PixelAt(kX, kTargetY) & 0xFF) {
        ADD_FAILURE() << "type " << row.type << " tick " << ticks << "\n" << row.move;
        break;
      }
    }
    ASSERT_TRUE(started) << row.type;
    EXPECT_EQ(PixelAt(kX, kTargetY), 0x00FF00u) << row.type << "\n" << row.move;
    EXPECT_EQ(PixelAt(kX, kStoodY), static_cast<uint32_t>(kBlue)) << row.type << "\n" << row.move;
  }
}

}  // namespace
