// The scene, sound and system instructions on real ticks: background and sprite batches and
// their transitions, the filter block, pans, masks, the viewport, effects, movies, screen
// captures, sound-effect banks and the extras' unlock calls.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/library/cp932.h"
#include "game/builtin_handlers.h"
#include "game/game_host.h"
#include "game/instruction_operands.h"
#include "game/picture_fixture.h"
#include "game/script_run_fixture.h"
#include "game/system_instructions.h"
#include "game/wait_modes.h"
#include "graphics/graphic_object.h"
#include "script/game_state.h"
#include "sound/music_component.h"
#include "tools/fsgx_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

using game_test::ScriptRunFixture;

using game_test::SolidPicture;

// An animation whose one layer lies far right of the screen.
std::vector<uint8_t> OffScreenAnimation() {
  // The layer stands at x 5000 on a screen 1280 wide and shows external picture 1, so the change
  // loads normally but has nothing visible to fade.
  tools::FsgxFileWriter writer;
  writer.AddExternal(1, "p.sg");
  writer.AddSequence(0, "a", {tools::FsgxFrameFields{tools::FsgxLayerFields{1, 0, 5000, 0, 1.0f}}});
  return writer.Finish();
}

// The transitions started, recorded and cut; every picture read served from memory.
std::vector<int32_t> gTransitions;
// Takes the place of the transition's start. It notes the type, moves straight to the wait queued
// behind the transition and asks for another pass, so a script can go through several transitions
// in one Tick.
void RecordTransition(TTick& tick) {
  gTransitions.push_back(gInterpreter.TransitionType);
  gWaitMode = gInterpreter.NextWaitMode;
  tick.again = true;
}

// The extras' marks and switches recorded through the fixture as the game's host.
struct SceneRun : ::testing::Test, ScriptRunFixture, TGameHost {
  // The list of transitions is global and is emptied for each test. The wait handler has to be in
  // place before a script runs, since it is what records the types and cuts the transitions short.
  SceneRun() {
    gTransitions.clear();
    SetWaitHandler(WaitTransitionStart, RecordTransition);
    entries[{"misc/chr.pk", "a.sg"}] = SolidPicture(40, 30, 0x0000FF);
    entries[{"misc/chr.pk", "p.sg"}] = SolidPicture(40, 30, 0x0000FF);
    entries[{"misc/chr.pk", "far.sg"}] = OffScreenAnimation();
    entries[{"misc/bg.pk", "room.sg"}] = SolidPicture(1280, 960, 0x00FF00);
    // Each read is logged as "archive:entry" before the lookup, so a test can check the order of
    // reads even for entries that are missing. Pictures are keyed by archive and entry together.
    SetGraphicEntryReader([this](std::string_view archive, std::string_view entry, bool) {
      reads.emplace_back(std::string(archive) + ":" + std::string(entry));
      const auto found = entries.find({std::string(archive), std::string(entry)});
      return found == entries.end() ? std::nullopt : std::optional<TFileBuffer>(found->second);
    });
    InstallGameHost(*this);
  }
  // The game host points at this object, so it is reset before the object goes.
  ~SceneRun() override {
    ResetGraphicObjects();
    ResetGameHost();
  }
  void MarkCgSeen(std::string_view name) override { marks.push_back("cg " + std::string(name)); }
  void MarkMusicHeard(std::string_view name) override {
    marks.push_back("music " + std::string(name));
  }
  // The flag stands in for the game's unlock state: the unlock and lock calls set it and this
  // query reads it back.
  bool AreAllExtrasUnlocked() override { return unlocked; }
  void UnlockAllExtras() override { unlocked = true; }
  void LockAllExtras() override { unlocked = false; }
  // Appends a loop that waits and jumps to itself, so the script never runs past the end of its
  // code however many ticks a test takes.
  bool Run(const std::string& body) {
    return StartScript(body + "\nstop:\n  Wait seconds=0\n  Jump target=stop\n");
  }
  // The name is empty when the slot holds no picture, which is how the tests see a released
  // sprite.
  std::string SpriteName(int slot) {
    return std::string(objects.Scene.GetSprite(slot).Name().Narrow());
  }

  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> entries;
  std::vector<std::string> reads;
  std::vector<std::string> marks;
  bool unlocked = false;
};

TEST_F(SceneRun, SpritesAroundMusicAreOneTransitionAndABackgroundStartsAnother) {
  ASSERT_TRUE(Run(R"(
  Sprite slot=0 transition=3 picture="a"
  BgmPlay name="song"
  Sprite slot=1 transition=4 picture="a"
  Background picture="room" transition=5
)"));
  Tick();
  // The two sprites share one transition of the later sprite's type, 4, and the music between them
  // does not split the batch. The background then starts its own with 5.
  EXPECT_EQ(gTransitions, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(marks, (std::vector<std::string>{"music song", "cg room"}));
  EXPECT_EQ(SpriteName(0), "");  // the background released the sprites
}

TEST_F(SceneRun, KeepSpritesKeepsThemAndBackgroundDropsThem) {
  ASSERT_TRUE(Run(R"(
  Sprite slot=0 transition=1 picture="a"
  BackgroundKeepSprites picture="room" transition=2
)"));
  // Both instructions run in this tick, and the batch takes the type of the later one, 2 and not
  // 1.
  Tick();
  // The sprite joins the background's batch: one transition, the sprite kept.
  EXPECT_EQ(gTransitions, (std::vector<int32_t>{2}));
  EXPECT_EQ(SpriteName(0), "a.sg");
}

TEST_F(SceneRun, AnOffScreenSpriteChangeRunsNoTransitionAndTheScriptGoesOn) {
  ASSERT_TRUE(Run(R"(
  SpriteChange slot=2 picture="far" transition=1
  SetConst variable=TMP[10] op== value=7
)"));
  Tick();
  EXPECT_TRUE(gTransitions.empty());
  // The variable shows that the script went on past the sprite change in the same tick. The
  // capture flag is 0 again, so a later change can take its own capture.
  EXPECT_EQ(objects.ScriptSystem.Locals()[10], 7.0f);
  EXPECT_EQ(gSceneCaptured, 0);
}

// The filtered loads: the sprite, the background at a position and the pan each load their
// picture with the block's filter, where the instruction puts it, and start its transition.
TEST_F(SceneRun, FilteredSpritesBackgroundsAndPansLoadWithTheirFilter) {
  // Each row gives the object to look at, where it must stand and the transition type. The pan has
  // to stay last, because the checks after the loop read the wait it leaves behind.
  const struct {
    std::string line;
    bool sprite;
    std::pair<int, int> at;
    int32_t transition;
  } cases[] = {
      {"SpriteFilter slot=3 transition=2 picture=\"a\" gammaGreen=2", true, {0, 0}, 2},
      {"BackgroundFilterAt picture=\"room\" gammaGreen=2 transition=4 x=-30 y=20",
       false,
       {-30, 20},
       4},
      {"BackgroundPanFilter picture=\"room\" startX=-10 startY=-5 endX=7 endY=3 delay=1 "
       "duration=1 gammaGreen=2 transition=5",
       false,
       {-10, -5},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // All rows share one fixture, so the types recorded by the previous row are dropped here.
    gTransitions.clear();
    ASSERT_TRUE(Run("  " + c.line + "\n"));
    Tick();
    const TAnimatedGraphic& object =
        c.sprite ? objects.Scene.GetSprite(3) : objects.Scene.GetBackground(0);
    EXPECT_EQ(object.Name().NarrowView(), c.sprite ? "a.sg" : "room.sg");
    // Naming a single gamma operand is enough to switch gamma on.
    EXPECT_TRUE(object.DisplayParameters().gamma_on);
    EXPECT_EQ(object.DisplayParameters().gamma_green, 2.0f);
    EXPECT_EQ(std::make_pair(object.X(), object.Y()), c.at);
    EXPECT_EQ(gTransitions, (std::vector<int32_t>{c.transition}));
  }
  // The pan waits its delay, then runs to its end.
  EXPECT_EQ(gWaitMode, WaitPanDelay);
  EXPECT_EQ(std::make_pair(gWaitParameters.PanEndX, gWaitParameters.PanEndY), std::make_pair(7, 3));
}

// A sprite change that shows a sprite or takes one away starts its transition.
TEST_F(SceneRun, ASpriteChangeShowsOrRemovesASpriteThroughItsTransition) {
  ASSERT_TRUE(Run(R"(
  SpriteChange slot=4 picture="a" transition=6
  Wait seconds=0.1
  SpriteChange slot=4 transition=7
)"));
  // The first tick stops at the wait, so only the change that shows the sprite has run.
  Tick();
  EXPECT_EQ(gTransitions, (std::vector<int32_t>{6}));
  EXPECT_EQ(SpriteName(4), "a.sg");
  // The wait of 0.1 seconds is 3 ticks at 30 a second. Four ticks pass it and reach the second
  // change, which names no picture and so empties the slot.
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(gTransitions, (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(SpriteName(4), "");
}

// The ClearSprites operands to try, which of slots 29 to 31 they must empty, and how many
// transitions they must start.
struct ClearCase {
  std::string operands;
  std::vector<int> released;
  size_t transitions;
};

TEST_F(SceneRun, ClearSpritesCountsAndVisibility) {
  // Without a count everything from the first slot on is cleared, so 30 takes 31 with it and
  // leaves 29. A count of 2 from 29 takes 29 and 30 and leaves 31.
  const ClearCase cases[] = {
      {"first=30", {30, 31}, 1},
      {"first=30 transition=2", {}, 0},  // count -1 with a transition: nothing released
      {"first=29 count=2", {29, 30}, 1},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.operands);
    gTransitions.clear();
    // The sprites are loaded by the script itself and the wait keeps the clearing out of the first
    // tick, so loading and clearing can be told apart.
    ASSERT_TRUE(
        Run("  Sprite slot=29 transition=0 picture=\"a\"\n"
            "  Sprite slot=30 transition=0 picture=\"a\"\n"
            "  Sprite slot=31 transition=0 picture=\"a\"\n"
            "  Wait seconds=0.1\n"
            "  ClearSprites " +
            c.operands));
    Tick();
    // Drops the transitions the three sprites started, leaving only what ClearSprites does to be
    // counted.
    gTransitions.clear();
    for (int i = 0; i < 4; ++i) Tick();
    for (int slot = 29; slot <= 31; ++slot) {
      const bool released =
          std::find(c.released.begin(), c.released.end(), slot) != c.released.end();
      // Slots that should survive are checked as well, so clearing too much fails just like
      // clearing too little.
      EXPECT_EQ(SpriteName(slot).empty(), released) << slot;
    }
    EXPECT_EQ(gTransitions.size(), c.transitions);
  }
}

TEST_F(SceneRun, ClearingSpritesNoneOfWhichWasVisibleRunsNoTransition) {
  // No sprite has been loaded, so slots 0 to 2 are empty and the requested transition would have
  // nothing to change.
  ASSERT_TRUE(Run("  ClearSprites first=0 count=3 transition=1\n"));
  Tick();
  EXPECT_TRUE(gTransitions.empty());
}

TEST_F(SceneRun, ViewportMoveInsideSetsTheBoundsAtOnce) {
  // The scroll position (0, 0) already lies inside the new bounds. They apply in the first tick,
  // and the two seconds asked for are not used.
  ASSERT_TRUE(Run("  ViewportMove x0=-10 y0=-10 x1=100 y1=50 seconds=2\n"));
  Tick();
  int x0, y0, x1, y1;
  objects.Scene.GetScrollBounds(x0, y0, x1, y1);
  EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{-10, -10, 100, 50}));
  EXPECT_NE(gWaitMode, WaitViewport);
}

TEST_F(SceneRun, ViewportMoveOutsideAnimatesTowardsTheNearestEdge) {
  // From (0, 0) the nearest point of the new bounds is (100, -10): x rises to the left edge, y
  // falls to the bottom one. One second is 30 ticks.
  ASSERT_TRUE(Run("  ViewportMove x0=100 y0=-20 x1=200 y1=-10 seconds=1\n"));
  Tick();
  EXPECT_EQ(gWaitMode, WaitViewport);
  EXPECT_EQ(gWaitParameters.ViewportTargetX, 100);
  EXPECT_EQ(gWaitParameters.ViewportTargetY, -10);
  EXPECT_EQ(gWaitParameters.ViewportTicks, 30);
}

// Bounds far apart in the i32 range: the way between them is wider than an i32 holds, and
// the scroll still eases along it, a quarter of it left at the first of two ticks.
TEST_F(SceneRun, AViewportMoveAcrossTheWholeRangeEasesWithoutOverflow) {
  // The way from 2139095039 to -8421505 is 2147516544, just over the largest i32, 2147483647. The
  // first move takes no time and only puts the scroll at the far end; 0.07 seconds then make two
  // ticks.
  ASSERT_TRUE(Run(R"(
  ViewportMove x0=0 y0=2139095039 x1=0 y1=2139095039 seconds=0
  ViewportMove x0=0 y0=-8421505 x1=0 y1=-8421505 seconds=0.07
)"));
  std::vector<int> ys;
  // Stops as soon as the viewport wait is over, and after three ticks at most, so a scroll that
  // does not end fails the test instead of hanging it.
  for (int i = 0; i < 3 && (i == 0 || gWaitMode == WaitViewport); ++i) {
    Tick();
    int x = 0, y = 0;
    objects.Scene.GetScroll(x, y);
    EXPECT_EQ(x, 0);
    ys.push_back(y);
  }
  // One of two ticks leaves half the time, and half squared is the quarter of the way still to go:
  // -8421505 + 536879136 = 528457631. The second tick lands exactly on the target.
  EXPECT_EQ(ys, (std::vector<int>{-8421505 + 2147516544 / 4, -8421505}));
  EXPECT_NE(gWaitMode, WaitViewport);
}

TEST_F(SceneRun, EffectsWhileSkippingOrWithNoEffectOnlyStoreTheirParameters) {
  for (const bool skipping : {true, false}) {
    SCOPED_TRACE(skipping);
    // Each pass uses one reason alone: first skipping with effects allowed, then effects switched
    // off without skipping.
    settings.NoEffect = skipping ? 0 : 1;
    ASSERT_TRUE(Run("  Flash colour=0x123456\n  Quake direction=1\n  Title\n"));
    // Skip mode on for every text (the new game starts it off), at a speed that keeps the
    // tick's waits.
    settings.Skip = skipping ? 1 : 0;
    settings.SkipMode = 1;
    settings.SkipSpeed = 1;
    Tick();
    // The operands are stored even though the effect does not run, so a later reader of the
    // interpreter still finds them.
    EXPECT_EQ(gInterpreter.FlashColour, 0x123456);
    EXPECT_EQ(gInterpreter.QuakeDirection, 1);
    EXPECT_NE(gWaitMode, WaitFlash);
    EXPECT_NE(gWaitMode, WaitQuake);
  }
}

TEST_F(SceneRun, FlashEntersItsWaitWhenEffectsAreOn) {
  ASSERT_TRUE(Run("  Flash\n"));
  Tick();
  // Without a colour operand the flash is white.
  EXPECT_EQ(gInterpreter.FlashColour, 0xFFFFFF);
  EXPECT_EQ(gWaitMode, WaitFlash);
}

TEST_F(SceneRun, APanStoresItsTicksAndWaitsForTheDelayAfterTheTransition) {
  ASSERT_TRUE(
      Run("  BackgroundPan picture=\"room\" startX=10 startY=20 endX=-30 endY=40 delay=0.5 "
          "duration=2 transition=6\n"));
  Tick();
  EXPECT_EQ(gTransitions, (std::vector<int32_t>{6}));
  // 15 ticks of delay, the first of them run in this tick after the cut.
  EXPECT_EQ(gWaitParameters.PanDelay, 14);
  // Two seconds are 60 ticks. They stay whole, because the duration only starts to count once the
  // delay is over.
  EXPECT_EQ(gWaitParameters.PanDuration, 60);
  EXPECT_EQ(gWaitParameters.PanEndX, -30);
  // The recorder moved on to the wait queued behind the transition, so the pan begins with its
  // delay and not at once.
  EXPECT_EQ(gWaitMode, WaitPanDelay);
}

TEST_F(SceneRun, AMaskedBackgroundLoadsItsRuleMaskIntoSlot232WithType7FFF) {
  // The mask comes from an archive on disk, since the picture map has no entry for it. The operand
  // "wipe" becomes "trans/wipe.sg" in misc/grp.pk.
  folder.Write("misc/grp.pk", tools::WritePk({{"trans/wipe.sg", SolidPicture(8, 6, 0)}}).bytes);
  ASSERT_TRUE(Run("  BackgroundMask picture=\"room\" mask=\"wipe\"\n"));
  Tick();
  EXPECT_EQ(gTransitions, (std::vector<int32_t>{0x7FFF}));
  EXPECT_EQ(reads.front(), "misc/bg.pk:room.sg");
  int width = 0, height = 0;
  renderer.GetSlotSize(232, width, height);
  // The 8 by 6 size is unlike that of any other picture here, so it shows that slot 232 holds the
  // mask.
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 6);
}

TEST_F(SceneRun, CgAndMusicMarksAreSuppressedByTheirFlagBits) {
  // 12 sets two bits, 4 and 8; together they keep both the music mark and the picture mark from
  // being made.
  ASSERT_TRUE(
      Run("  ScriptFlags flags=12\n  BgmPlay name=\"song\"\n  Background picture=\"room\"\n"));
  Tick();
  EXPECT_TRUE(marks.empty());
}

TEST_F(SceneRun, MusicPlaysAtSeventyOneHundredthsOfItsVolume) {
  // Sets the component up with a music object for this test, so that there is a volume to read.
  gMusicComponent.Setup(sound, 2, 1, 44100, 2, 3, 4, 44100, 2, 30);
  ASSERT_TRUE(Run("  BgmPlay name=\"a\"\n  Wait seconds=1\n"));
  Tick();
  EXPECT_FLOAT_EQ(gMusicComponent.MusicObject(0).Volume(), 0.71f);
  ASSERT_TRUE(Run("  BgmPlay name=\"a\" volume=0.5\n  Wait seconds=1\n"));
  Tick();
  // The factor applies on top of the script's own volume: 0.5 times 0.71 is 0.355.
  EXPECT_FLOAT_EQ(gMusicComponent.MusicObject(0).Volume(), 0.355f);
  // Playback is stopped before the component is set up again without the objects used here.
  gMusicComponent.StopAll(sound, settings);
  gMusicComponent.Setup(sound, 2, 0, 44100, 2, 3, 0, 44100, 2, 30);
}

TEST_F(SceneRun, UnlockAllThenTestSetsTmp255) {
  ASSERT_TRUE(Run("  UnlockAll\n  TestAllUnlocked\n  Wait seconds=1\n"));
  Tick();
  EXPECT_EQ(objects.ScriptSystem.Locals()[255], 1.0f);
  // The flag is still set from the first script, so the 0 below can only come from LockAll.
  ASSERT_TRUE(Run("  LockAll\n  TestAllUnlocked\n  Wait seconds=1\n"));
  Tick();
  EXPECT_EQ(objects.ScriptSystem.Locals()[255], 0.0f);
}

TEST_F(SceneRun, MovieNamesAndThePathsTheyPlay) {
  const std::string root = folder.Native() + "/";
  // A name with no extension gets ".mj", and one leading slash makes no difference. A slash
  // further in means the name is joined directly to "movie", so "ed/b" gives "movieed/b.mj".
  EXPECT_EQ(MoviePath("op"), root + "movie/op.mj");
  EXPECT_EQ(MoviePath("/op"), root + "movie/op.mj");
  EXPECT_EQ(MoviePath("ed/b"), root + "movieed/b.mj");
  EXPECT_EQ(MoviePath("x.mpg"), root + "movie/x.mpg");
  // Joined the same way this is "moviea/../../b", which climbs above the program folder, so the
  // result is empty.
  EXPECT_EQ(MoviePath("a/../../b"), "");
}

TEST_F(SceneRun, NumberedCapturesTakeTheFirstFreeNumber) {
  // Numbers 0 and 1 are taken by one-byte files, so the capture must go on to 2. The size check at
  // the end shows that it did not overwrite the first.
  folder.Write("capt0000.bmp", std::vector<uint8_t>{1});
  folder.Write("capt0001.bmp", std::vector<uint8_t>{1});
  ASSERT_TRUE(Run("  Background picture=\"room\"\n  Screenshot\n  Wait seconds=1\n"));
  Tick();
  const std::filesystem::path written = folder.Path() / "capt0002.bmp";
  ASSERT_TRUE(std::filesystem::exists(written));
  std::ifstream in(written, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 54u);
  // Reads a little-endian 32-bit field of the bitmap header. In a BMP file the pixel offset is at
  // 10, the width at 18, the height at 22 and the bits per pixel at 28; the two headers take 54
  // bytes.
  auto u32 = [&](size_t at) {
    return uint32_t{bytes[at]} | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           uint32_t{bytes[at + 3]} << 24;
  };
  EXPECT_EQ(u32(18), 1280u);
  EXPECT_EQ(u32(22), 960u);
  EXPECT_EQ(bytes[28], 24);
  // The first pixel of the bottom row: the green background.
  const size_t pixels = u32(10);
  // Pixels are stored blue, green, red, so pure green reads 0, 255, 0.
  EXPECT_EQ(bytes[pixels + 0], 0);
  EXPECT_EQ(bytes[pixels + 1], 255);
  EXPECT_EQ(bytes[pixels + 2], 0);
  EXPECT_EQ(std::filesystem::file_size(folder.Path() / "capt0000.bmp"), 1u);
}

// Script text is CP932, while this source is UTF-8. The text given must have a CP932 form, since
// value() throws on an empty result.
std::string Cp932(std::string_view utf8) { return duzaz::Utf8ToCp932(utf8).value(); }

TEST_F(SceneRun, ACaptureNameLeadingElsewhereWritesNothing) {
  // Names that climb out, go into a subfolder or name a drive are refused, with either kind of
  // slash.
  for (const char* name : {"../x", "a/b", "c:d", "..", "e\\f"}) {
    EXPECT_FALSE(WriteScreenCapture(renderer, std::string(name))) << name;
  }
  // Walked as Shift-JIS characters: a trail byte 0x5C (表 is 0x95 0x5C) is no separator, a
  // real separator after a character still is, and a character cut short is no name.
  const std::string refused[] = {"",
                                 "/shot",
                                 "\\shot",
                                 "shot/",
                                 Cp932("表/x"),
                                 Cp932("表\\x"),
                                 Cp932("表..x"),
                                 Cp932("表紙").substr(0, 3),
                                 "\x95",
                                 std::string("a\0b", 3),
                                 "\x95/",
                                 "\x95\x2E\x2E"};
  for (const std::string& name : refused) {
    EXPECT_FALSE(WriteScreenCapture(renderer, name)) << duzaz::Cp932ToUtf8(name).value_or(name);
  }
  // ソ also has the trail byte 0x5C, and the half-width ｱｲ are single bytes above 0x7F that must
  // not be taken for lead bytes.
  const struct {
    std::string name;
    const char* file;
  } written[] = {{"shot", "shot.bmp"},
                 {Cp932("表紙"), "表紙.bmp"},
                 {Cp932("ソフト"), "ソフト.bmp"},
                 {Cp932("ｱｲ"), "ｱｲ.bmp"},
                 {Cp932("まえ"), "まえ.bmp"}};
  for (const auto& w : written) {
    // The returned name keeps the script's CP932 bytes, while the file on disk is looked for under
    // its UTF-8 name.
    EXPECT_EQ(WriteScreenCapture(renderer, w.name), w.name + ".bmp") << w.file;
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / std::filesystem::u8path(w.file))) << w.file;
  }
}

TEST_F(SceneRun, ACaptureThatWritesNothingSaysSo) {
  // The first name leads into a subfolder and is refused; the second shows that the script goes on
  // and that a capture that works gives no message.
  ASSERT_TRUE(Run("  Screenshot file=\"a/b\"\n  Screenshot file=\"ok\"\n"));
  Tick();
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "ok.bmp"));
  std::vector<std::string> said;
  for (const std::string& message : messages) {
    // Messages are CP932 as well. One that does not convert is searched as it stands, so it is not
    // lost from the count.
    const std::string text = duzaz::Cp932ToUtf8(message).value_or(message);
    if (text.find(".bmp") != std::string::npos) said.push_back(text);
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("a/b.bmp"), std::string::npos) << said[0];
}

// Files of this process may grow to `bytes` only while it lives: a write past the limit is
// cut short (EFBIG) as on a full disk, instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process, so it is ignored before the limit is
    // lowered.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit changes. The hard limit stays as it was, which lets the destructor raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back first and the signal second, so no write can meet the low limit while
    // the signal would end the process.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST_F(SceneRun, ACaptureCutShortLeavesNoFile) {
  folder.Write("capt0000.bmp", std::vector<uint8_t>{1});
  {
    // A 1280 by 960 picture at 3 bytes a pixel needs 3686400 bytes, so both the numbered and the
    // named capture are cut off early. The limit covers the whole process and is therefore kept to
    // this block.
    const FileSizeLimit limit(4096);
    EXPECT_FALSE(WriteScreenCapture(renderer, std::nullopt));
    EXPECT_FALSE(WriteScreenCapture(renderer, std::string("shot")));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "capt0001.bmp"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "shot.bmp"));
  EXPECT_EQ(std::filesystem::file_size(folder.Path() / "capt0000.bmp"), 1u);
  // Without the limit the same number is free again and takes the whole picture.
  EXPECT_EQ(WriteScreenCapture(renderer, std::nullopt), "capt0001.bmp");
  EXPECT_GT(std::filesystem::file_size(folder.Path() / "capt0001.bmp"), 4096u);
}

TEST(SoundBanks, OperandsReachOnlyTheEffectBanks) {
  struct Case {
    uint32_t index;
    std::optional<int> bank;
  };
  // The operand counts from 0 and the bank is one more, so with 9 banks 0 to 7 reach 1 to 8 and
  // bank 0 stays out of reach. 0xFFFFFFFF would wrap to bank 0 if 1 were added before the check,
  // and 0x7FFFFFFF would overflow an int.
  for (const Case c : {Case{0, 1}, Case{7, 8}, Case{8, std::nullopt},
                       Case{0xFFFFFFFFu, std::nullopt}, Case{0x7FFFFFFFu, std::nullopt}}) {
    EXPECT_EQ(EffectBankOf(9, c.index), c.bank) << c.index;
  }
}

TEST_F(SceneRun, SoundEffectsMissingOrSwitchedOffPlayNothingAndAskNothing) {
  int prompts = 0;
  // Counts each time a missing file would be put to the player, and answers false.
  SetFileErrorHandler([&prompts](std::string_view, TFileErrorKind) {
    ++prompts;
    return false;
  });
  // Effects are switched on, so the silence comes from the missing files.
  settings.SoundEffectEnable = 1;
  ASSERT_TRUE(Run("  Sound name=\"none\"\n  SoundOn bank=0 name=\"none.px\"\n  Wait seconds=1\n"));
  Tick();
  EXPECT_EQ(prompts, 0);
  // Bank operand 0 means bank 1, as the bank table above shows.
  EXPECT_FALSE(sound.IsBankPlaying(1));
  // The handler refers to the local counter, so it is removed while that counter still exists.
  SetFileErrorHandler({});
}

struct FilterCase {
  std::string operands;
  TDisplayParameters expected;
};

TEST(FilterBlock, DefaultsAndSwitches) {
  // The neutral filter: tones of black, middle grey and white, gamma 1 and every switch off. The
  // other expectations copy it and change only what their operands touch.
  TDisplayParameters none;
  none.tone_low = 0;
  none.tone_middle = 0x808080;
  none.tone_high = 0xFFFFFF;
  none.gamma_red = none.gamma_green = none.gamma_blue = 1.0f;
  TDisplayParameters toned = none;
  toned.tone_on = 1;
  toned.tone_noise = 0.25f;
  TDisplayParameters gamma = none;
  gamma.gamma_on = 1;
  gamma.gamma_green = 2.0f;
  TDisplayParameters mirrored = none;
  mirrored.mirror_vertically = 1;
  mirrored.tone_on = 1;
  mirrored.tone_high = 0x102030;
  // Noise or a light colour alone switches the tone on, and one gamma value switches gamma on
  // while the other two stay 1. Mirror value 2 sets the vertical mirror.
  const FilterCase cases[] = {
      {"", none},
      {"noise=0.25", toned},
      {"gammaGreen=2", gamma},
      {"light=0x102030 mirror=2", mirrored},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.operands);
    // Only assembles the instruction and reads its operands; no script runs, so the test needs no
    // fixture.
    const tools::AssemblyResult assembled =
        tools::AssembleModule("  BackgroundFilter picture=\"p\" " + c.operands + "\n");
    ASSERT_TRUE(assembled.ok()) << assembled.error;
    const std::vector<uint8_t>& code = assembled.parts.code;
    EXPECT_EQ(FilterBlockParameters(TScriptInstruction(code), 8), c.expected);
  }
}

}  // namespace
