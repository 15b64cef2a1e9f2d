// Each tick's scene drawing (blinks, lip sync, a transition behind the script) and the
// transition captures: slot bookkeeping, the cues each transition step lists, and the pixels
// a soft wipe composes.
#include "game/scene_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/picture_fixture.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kRed = 0xFF0000, kBlue = 0x0000FF;

using game_test::CharacterAnimation;
using game_test::SolidPicture;

// The area and redraw stamp of a refresh cue, comparable as a whole against an expected row.
struct CueRect {
  int x = 0, y = 0, width = 0, height = 0, stamp = 0;
  bool operator==(const CueRect&) const = default;
};

// Runs the drawing code with a real renderer but pictures served from memory. The capture state,
// transition step and interpreter are globals, so they are reset on both sides of each test.
class SceneDrawing : public ::testing::Test {
 protected:
  SceneDrawing() {
    gGameState.Reset();
    gInterpreter.Reset();
    gCaptureState.Reset();
    ResetGraphicObjects();
    // Pictures are found by entry name alone and the archive is ignored; an unknown name reads as
    // a missing entry.
    SetGraphicEntryReader(
        [this](std::string_view, std::string_view entry, bool) -> std::optional<TFileBuffer> {
          const auto found = entries.find(std::string(entry));
          if (found == entries.end()) return std::nullopt;
          return found->second;
        });
    entries["p.sg"] = SolidPicture(8, 8, 0x00FF00);
    entries["face.sg"] = CharacterAnimation();
    renderer.Initialize(kWidth, kHeight, 1024, 1024, 0, {}, 1.0f, false);
    renderer.ForceCpuFlags(0);
  }
  ~SceneDrawing() override {
    ResetGraphicObjects();
    gCaptureState.Reset();
    gGameState.Reset();
    gInterpreter.Reset();
  }

  void LoadCharacters(int count) { game_test::LoadCharacters(renderer, objects.Scene, count); }
  std::string SequenceOf(int sprite) { return game_test::SequenceOf(objects.Scene, sprite); }
  void PaintSlot(int slot, int colour) { game_test::PaintSlot(renderer, slot, colour); }
  // Red stands for the old picture, slot index 1, and blue for the new one, index 0. The colours
  // show which capture a pixel came from.
  void PaintCaptures() {
    PaintSlot(CaptureSlot(1), kRed);
    PaintSlot(CaptureSlot(0), kBlue);
  }
  int CapturedWidth(int slot) { return renderer.Slot(slot)->GetFrame(0).width; }
  // 0xRRGGBB of a full-screen capture.
  uint32_t SlotPixel(int slot, int x, int y) {
    // Pixels are four bytes each, blue first. A released or smaller frame gives 0xFFFFFFFF, which
    // no 24-bit colour can equal, so the comparison fails instead of reading past the data.
    const TFrame& frame = renderer.Slot(slot)->GetFrame(0);
    const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
    if (frame.data.size() < at + 4) return 0xFFFFFFFFu;
    return frame.data[at] | frame.data[at + 1] << 8 | frame.data[at + 2] << 16;
  }
  // The slot of the scene's first picture.
  int FirstImageSlot() {
    // Draws the scene into an empty cue list and reads the slot its first cue names, or -1 when
    // nothing was drawn. The list is begun again afterwards, so the trial drawing leaves no cues
    // behind.
    renderer.BeginCues(false);
    bool present = false;
    objects.Scene.Draw(renderer, 0, 0, &present, false);
    const auto cues = renderer.BuildingCues();
    const int slot = cues.empty() ? -1 : cues[0].slot_or_layer;
    renderer.BeginCues(true);
    return slot;
  }
  std::vector<CueRect> Refreshes() const {
    std::vector<CueRect> found;
    for (const TCue& cue : renderer.BuildingCues()) {
      if (cue.kind == CueRefresh) {
        found.push_back({cue.x, cue.y, cue.width, cue.height, cue.redraw_stamp});
      }
    }
    return found;
  }
  // Slot and opacity in drawing order: the first is the lowest picture, the last lies on top. The
  // transition tests look for the old picture at the back of this list.
  std::vector<std::pair<int, float>> Images() const {
    std::vector<std::pair<int, float>> found;
    for (const TCue& cue : renderer.BuildingCues()) {
      if (cue.kind == CueImage) found.emplace_back(cue.slot_or_layer, cue.opacity);
    }
    return found;
  }
  // Reads the composed frame, so ComposeNow has to run first. The fourth byte of the pixel is left
  // out.
  uint32_t PixelAt(int x, int y) {
    const auto pixels = renderer.LockBackBuffer();
    const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
    return pixels[at] | pixels[at + 1] << 8 | pixels[at + 2] << 16;
  }
  // Draws one chosen step into a new cue list. It passes progress and total directly, so
  // gTransitionStep and gTransitionLength play no part.
  void Step(int32_t type, int32_t progress, int32_t total) {
    gInterpreter.TransitionType = type;
    renderer.BeginCues(true);
    uint8_t presentNow = 0;
    DrawTransition(renderer, sound, progress, total, 0.5f, &presentNow, false);
  }

  std::map<std::string, std::vector<uint8_t>> entries;
  TGameObjects objects;
  TOstrel renderer;
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
};

TEST_F(SceneDrawing, CaptureSlotsFollowTheToggle) {
  struct Row {
    int toggle, which, slot;
  };
  // The slot is 4 plus the exclusive or of toggle and index. Flipping the toggle therefore swaps
  // the old and new picture without copying pixels.
  for (const Row row : {Row{0, 0, 4}, Row{0, 1, 5}, Row{1, 0, 5}, Row{1, 1, 4}}) {
    gCaptureToggle = row.toggle;
    EXPECT_EQ(CaptureSlot(row.which), row.slot) << row.toggle << " " << row.which;
  }
}

TEST_F(SceneDrawing, ACaptureHoldsTheOldPictureInSlotOneAndIsNotTakenTwice) {
  // A step left over from an earlier transition; the capture must set it back to 0.
  gTransitionStep = 5;
  CaptureScene(renderer, false);
  EXPECT_EQ(gCaptureToggle, 1);
  EXPECT_EQ(gSceneCaptured, 1);
  EXPECT_EQ(gTransitionStep, 0);
  EXPECT_EQ(CaptureSlot(1), 4);
  EXPECT_EQ(CapturedWidth(4), kWidth);
  // The list starts again black, for the caller to draw the frame anew.
  ASSERT_EQ(renderer.BuildingCues().size(), 1u);
  EXPECT_EQ(renderer.BuildingCues()[0].kind, CueFill);

  // The scene still counts as captured, so an unforced call changes neither toggle nor step. The
  // forced call after it flips the toggle back to 0 and clears the step.
  gTransitionStep = 3;
  CaptureScene(renderer, false);
  EXPECT_EQ(gCaptureToggle, 1);
  EXPECT_EQ(gTransitionStep, 3);
  CaptureScene(renderer, true);
  EXPECT_EQ(gCaptureToggle, 0);
  EXPECT_EQ(gTransitionStep, 0);
}

TEST_F(SceneDrawing, TheRecaptureFillsTheNewPictureSlotAndClearingReleasesBoth) {
  CaptureScene(renderer, false);
  // Fills the other slot without flipping the toggle, so the old picture in slot 4 stays in place
  // and the new one goes to slot 5.
  RecaptureScene(renderer);
  EXPECT_EQ(gCaptureToggle, 1);
  EXPECT_EQ(CapturedWidth(CaptureSlot(0)), kWidth);
  ClearCaptureSurfaces(renderer);
  for (const int slot : {4, 5}) EXPECT_EQ(CapturedWidth(slot), 0) << slot;
}

// The capture of a picture change after the last transition's recapture: the slot already
// holds the scene, so it is kept while nothing the scene draws from has changed, and taken
// anew after any change of the cues, of a slot they name, or of the capture slot itself.
TEST_F(SceneDrawing, ACaptureKeepsTheRecapturedSceneOnlyWhileNothingItShowsHasChanged) {
  constexpr uint32_t kGreen = 0x00FF00, kMagenta = 0xFF00FF;
  struct Row {
    const char* change;
    std::function<void()> apply;
    bool kept;
    // The old picture at the top left (10, 10) and at the bottom right (1270, 950).
    uint32_t topLeft, bottomRight;
  };
  const auto background = [this]() -> TAnimatedGraphic& { return objects.Scene.GetBackground(0); };
  // Two points are sampled because some changes touch only part of the picture. Moving the
  // background by 100 uncovers (10, 10), which turns black, but still covers (1270, 950). The
  // cleared 64 by 48 area likewise holds only the first point.
  const Row rows[] = {
      {"nothing", [] {}, true, kGreen, kGreen},
      {"another frame composed",
       [this] {
         // The magenta frame goes to the back buffer only. The scene's own cues and slots are
         // unchanged, so the capture may be kept.
         renderer.BeginCues(true);
         renderer.AddFill(0, 0, kWidth, kHeight, kMagenta, 1.0f, 0);
         renderer.ComposeNow();
       },
       true, kGreen, kGreen},
      {"the background moved", [&] { background().SetPosition(100, 0); }, false, 0, kGreen},
      {"its slot made clear in place",
       [this] { renderer.SetSlotOpacity(FirstImageSlot(), 0, 0, 64, 48, 0.0f); }, false, 0, kGreen},
      {"the background reloaded",
       [&] { background().LoadMemory(renderer, SolidPicture(kWidth, kHeight, kMagenta), nullptr); },
       false, kMagenta, kMagenta},
      {"a sprite loaded",
       [this] {
         objects.Scene.GetSprite(0).LoadMemory(renderer, SolidPicture(kWidth, kHeight, kMagenta),
                                               nullptr);
       },
       false, kMagenta, kMagenta},
      {"the capture slot painted over", [this] { PaintSlot(CaptureSlot(0), kRed); }, false, kGreen,
       kGreen},
      {"the captures released", [this] { ClearCaptureSurfaces(renderer); }, false, kGreen, kGreen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    gCaptureState.Reset();
    gCaptureToggle = 0;
    gSceneCaptured = 0;
    // Later rows expect green, so the magenta sprite an earlier row loaded must be gone by here.
    objects.Scene.Resize(1, 2, 0, 4, 8);
    background().LoadMemory(renderer, SolidPicture(kWidth, kHeight, kGreen), nullptr);
    CaptureScene(renderer, false);
    RecaptureScene(renderer);
    // Without this the second unforced capture would count as already taken and return early.
    gSceneCaptured = 0;
    // The first capture sets the toggle to 1, so the recapture fills slot 5. The second capture
    // flips it to 0, where the old picture is again slot 5; an equal serial there means the pixels
    // were not taken anew.
    const uint64_t recaptured = renderer.Slot(CaptureSlot(0))->ContentSerial();
    row.apply();
    CaptureScene(renderer, false);
    EXPECT_EQ(renderer.Slot(CaptureSlot(1))->ContentSerial() == recaptured, row.kept);
    EXPECT_EQ(SlotPixel(CaptureSlot(1), 10, 10), row.topLeft);
    EXPECT_EQ(SlotPixel(CaptureSlot(1), 1270, 950), row.bottomRight);
    // The list starts again black either way.
    ASSERT_EQ(renderer.BuildingCues().size(), 1u);
    EXPECT_EQ(renderer.BuildingCues()[0].kind, CueFill);
  }
}

TEST_F(SceneDrawing, ABackgroundTransitionDrawsStepsOneToLengthLessOneThenTheScene) {
  PaintCaptures();
  gInterpreter.TransitionType = 2;
  gTransitionStep = 1;
  gTransitionLength = 30;
  std::vector<float> opacities;
  // Thirty ticks give 29 blended frames, and the tick without the old picture on top adds nothing
  // to the list.
  for (int tick = 0; tick < 30; ++tick) {
    renderer.BeginCues(true);
    uint8_t presentNow = 0;
    DrawScene(renderer, sound, &presentNow, false);
    const auto images = Images();
    if (!images.empty() && images.back().first == CaptureSlot(1)) {
      opacities.push_back(images.back().second);
    }
  }
  ASSERT_EQ(opacities.size(), 29u);
  for (int p = 1; p <= 29; ++p) {
    // The old picture fades by a square root, fast at first: about 0.82 is left at step 1 and
    // about 0.02 at step 29.
    EXPECT_FLOAT_EQ(opacities[p - 1], 1.0f - std::sqrt(p / 30.0f)) << p;
  }
  EXPECT_EQ(gTransitionStep, 0);

  // A length of 1 leaves no step between the start and the end, so the first drawing already
  // finishes the transition.
  gTransitionStep = 1;
  gTransitionLength = 1;
  uint8_t presentNow = 0;
  DrawScene(renderer, sound, &presentNow, false);
  EXPECT_EQ(gTransitionStep, 0);
}

TEST_F(SceneDrawing, TheCrossfadeAtAQuarterDrawsTheOldPictureAtHalf) {
  PaintCaptures();
  // Step 10 of 40 is a quarter, and 1 - sqrt(0.25) is 0.5.
  Step(11, 10, 40);
  ASSERT_FALSE(Images().empty());
  EXPECT_EQ(Images().back().first, CaptureSlot(1));
  EXPECT_FLOAT_EQ(Images().back().second, 0.5f);
}

TEST_F(SceneDrawing, TheNewPictureIsTheCaptureOnlyWhileItStandsCaptured) {
  // Only the old picture has been captured here, so the new one must come from the live scene and
  // not from slot index 0.
  CaptureScene(renderer, false);
  Step(2, 1, 30);
  for (const auto& image : Images()) EXPECT_NE(image.first, CaptureSlot(0));
  RecaptureScene(renderer);
  Step(2, 1, 30);
  // After the recapture there are two pictures: the new capture at full opacity and the old one
  // over it.
  ASSERT_EQ(Images().size(), 2u);
  EXPECT_EQ(Images()[0], std::make_pair(CaptureSlot(0), 1.0f));
}

// A capture taken while a sprite moved shows it one step short of where it comes to rest:
// once the scene is still, the live scene stands for it until it is taken again.
TEST_F(SceneDrawing, ACaptureTakenWhileSomethingMovedIsNotTheNewPictureAtRest) {
  LoadCharacters(1);
  CaptureScene(renderer, false);
  // The move takes one tick, so the recapture sees the sprite before it arrives and the tick after
  // it brings the sprite to rest.
  objects.Scene.GetSprite(0).MoveTo(100, 0, 1);
  RecaptureScene(renderer);
  objects.Scene.Tick();
  ASSERT_TRUE(objects.Scene.AllStill());
  Step(2, 1, 30);
  // Guards the loop below, which would pass without checking anything if no picture were listed.
  ASSERT_FALSE(Images().empty());
  for (const auto& image : Images()) EXPECT_NE(image.first, CaptureSlot(0));
  RecaptureScene(renderer);
  Step(2, 1, 30);
  ASSERT_FALSE(Images().empty());
  EXPECT_EQ(Images()[0], std::make_pair(CaptureSlot(0), 1.0f));
}

TEST_F(SceneDrawing, SoftWipesRefreshTheBandTheyMove) {
  struct Row {
    int32_t type, progress, total;
    CueRect refresh;
  };
  PaintCaptures();
  // Over 30 steps of 960 rows the band is 32 high. Over 1280 columns it is 42.67 rounded up to 43,
  // and step 15 has already passed 640. For 6 of 7 upwards, 822 rows are done and the band is 138,
  // together the full 960. The stamp is the progress.
  const Row rows[] = {
      {27, 0, 30, {0, 0, 1280, 32, 0}},
      {28, 0, 30, {0, 928, 1280, 32, 0}},
      {29, 15, 30, {0, 0, 640 + 43, 960, 15}},
      {30, 15, 30, {1280 - 43 - 640, 0, 640 + 43, 960, 15}},
      {28, 6, 7, {0, 0, 1280, 822 + 138, 6}},
  };
  for (const Row& row : rows) {
    Step(row.type, row.progress, row.total);
    ASSERT_EQ(Refreshes().size(), 1u) << row.type;
    EXPECT_EQ(Refreshes()[0], row.refresh) << row.type << " " << row.progress;
    EXPECT_EQ(Images().back(), std::make_pair(CaptureSlot(1), 1.0f)) << row.type;
  }
}

TEST_F(SceneDrawing, TheRuleWindowMovesFromDarkToBright) {
  struct Row {
    int32_t progress;
    int low, high;
  };
  // High stays 68 above low until 255 caps it: 12 gives 80, while 191 would give 259 and stops at
  // 255. At the last step both ends are 255.
  for (const Row row : {Row{0, 0, 68}, Row{1, 12, 80}, Row{15, 191, 255}, Row{30, 255, 255}}) {
    const TRuleWindow window = RuleWindow(row.progress, 30);
    EXPECT_EQ(window.low, row.low) << row.progress;
    EXPECT_EQ(window.high, row.high) << row.progress;
  }
}

TEST_F(SceneDrawing, TheRuleMaskWithoutAMaskDrawsTheCrossfade) {
  PaintCaptures();
  // No mask has been loaded, so there is no refresh area, and the old picture has the crossfade's
  // opacity, 0.5 at 10 of 40.
  Step(kRuleMaskTransition, 10, 40);
  EXPECT_TRUE(Refreshes().empty());
  EXPECT_EQ(Images().back(), std::make_pair(CaptureSlot(1), 0.5f));
}

TEST_F(SceneDrawing, ASoftWipeDownHalfwayShowsNewAboveARampAndOldBelow) {
  PaintCaptures();
  // The captures are painted and not taken, so the flag is set by hand; without it the live scene
  // would stand for the blue picture.
  gCaptureState.NewPictureCaptured = true;
  Step(27, 15, 30);
  renderer.ComposeNow();
  // At 15 of 30 the band starts at row 480 and is 32 rows high. Rows up to 480 are pure blue, row
  // 496 is a mixture, and from 512 on it is pure red.
  EXPECT_EQ(PixelAt(100, 0), 0xFFu);
  EXPECT_EQ(PixelAt(100, 479), 0xFFu);
  EXPECT_EQ(PixelAt(100, 480), 0xFFu);
  const uint32_t ramp = PixelAt(100, 496);
  EXPECT_GT(ramp >> 16, 0u);
  EXPECT_GT(ramp & 0xFF, 0u);
  EXPECT_EQ(PixelAt(100, 512), 0xFF0000u);
  EXPECT_EQ(PixelAt(1279, 959), 0xFF0000u);
}

}  // namespace
