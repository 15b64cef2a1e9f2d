// The whole program plays the sample game on the headless services: from the title into the
// story, messages advanced by click, the backlog with a voice replayed from it, auto mode
// and skipping, the slow crossfade halfway, the flash and the colour fade, a save from the
// menu; then in a second process the CG gallery, a scene replayed from the scene mode and
// back, a load that shows the same message, picture and music, the story skipped from there
// to its ending movie and back to the title (which refuses saving, as at start), and the end
// through the Exit dialog. At chosen frames it checks what is painted and what is heard.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "demo/demo_tables.h"
#include "demo_scripts_fixture.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/voices.h"
#include "graphics/object_pool.h"
#include "playthrough_fixture.h"
#include "screens/extras.h"
#include "screens/scene_mode.h"
#include "script/game_state.h"
#include "shell/menu_commands.h"
#include "shell/movie_driver.h"
#include "tools/module_assembler.h"
#include "tools/pk_writer.h"

namespace {

using demo_test::ColourDistance;
using demo_test::Level;
using demo_test::Pitch;
using demo_test::Playthrough;

constexpr int kWaitTextComplete = 7;
// Points of the design frame: the window's panel left of the name plate, the first
// character cell of the text and of the speaker's name, the frame buttons.
constexpr int kPanelX = 20, kPanelY = 900;
constexpr int kTextX = 330, kTextY = 846;
constexpr int kNameX = 130, kNameY = 846;
// The title: its picture's top-left corner, its first two buttons; the first of two choices.
constexpr uint32_t kTitleTop = 0x203060;
constexpr int kStartX = 636, kStartY = 376, kContinueX = 636, kContinueY = 433;
constexpr int kFirstPlateY = 448;
// The CG gallery: its picture's top-left corner, its third title button, the first thumbnail.
constexpr uint32_t kGalleryTop = 0x403060;
constexpr int kGalleryX = 636, kGalleryY = 491, kThumbnailX = 40, kThumbnailY = 136;
// The scene mode: its picture's top-left corner and the title's fourth button.
constexpr uint32_t kSceneModeTop = 0x306040;
constexpr int kSceneModeX = 636, kSceneModeY = 549;
// The tick of the scene mode's 15-tick return fade under test (the first is tick 1).
constexpr int kReturnFadeTick = 8;
// The save screen: its picture's top row, the first slot's frame and thumbnail.
constexpr uint32_t kSaveBaseTop = 0x604028;
constexpr int kSlotX = 300, kSlotY = 215, kThumbX = 480, kThumbY = 165;
// The backlog page: rows 30 pixels apart from y 122, the text column at x 190 for 36
// characters (a glyph's box at 200). Over the narration its bottom rows hold, from the
// bottom, the narration's two lines, Aoi's second line (two lines and her name) and her
// first, each record one row apart. Entries whose voice can be replayed are drawn in a
// colour of their own, and lit while the pointer is over them.
constexpr int kLogGlyphX = 200;
constexpr int LogRowY(int row) { return 122 + 30 * row; }
constexpr int kNarrationRows[] = {22, 23};
constexpr int kAoiNameRow = 14;
constexpr int kAoiLineRows[] = {15, 16};
constexpr uint32_t kPlainEntry = 0xFFFFFF, kVoicedEntry = 0xFFFFC0, kHoveredEntry = 0xFF8040;
// Her first line's voice lasts 1.25 s: heard through its first second, silent from 1.4 s on.
constexpr int kReplayHeard = 30, kReplayEnded = 42;
// The slow crossfade's tick that shows the pictures half and half; a blend of two pictures
// at an opacity of 127/255 or 128/256 whose two products are each rounded down lies within
// two steps of their exact mean.
constexpr int kHalfwayTick = 60;
constexpr int kBlendRounding = 2;
// The flash's tick under test (the first is tick 1).
constexpr int kFlashTick = 9;
constexpr int kAutoX = 1185, kAutoY = 839, kSkipX = 1185, kSkipY = 869;

// The code offset just after the instruction at the label: the program counter while that
// instruction's message is shown.
int32_t AfterLabel(const std::string& module, const std::string& label) {
  const tools::AssemblyResult& assembled = demo_test::DemoModules().at(module);
  const uint32_t at = assembled.labels.at(label);
  const auto& code = assembled.parts.code;
  return static_cast<int32_t>(at + (code[at + 2] | code[at + 3] << 8));
}

int32_t LabelAt(const std::string& module, const std::string& label) {
  return static_cast<int32_t>(demo_test::DemoModules().at(module).labels.at(label));
}

bool Showing(const std::string& module, const std::string& label) {
  const TScriptFile* top = Game().ScriptSystem.Top();
  return top != nullptr && top->Name() == module && top->Pc() == AfterLabel(module, label) &&
         gWaitMode == kWaitTextComplete;
}

bool Bright(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) > 200;
}

uint32_t Marker(std::string_view background) {
  for (const demo::BackgroundSpec& bg : demo::kBackgrounds) {
    if (bg.name == background) return bg.marker;
  }
  return 0;
}

// Each channel of a weighted by `weight`, of b by the rest.
uint32_t Mix(uint32_t a, uint32_t b, double weight) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = ((a >> shift) & 0xFF) * weight + ((b >> shift) & 0xFF) * (1.0 - weight);
    out |= static_cast<uint32_t>(std::lround(v)) << shift;
  }
  return out;
}
uint32_t Midway(uint32_t a, uint32_t b) { return Mix(a, b, 0.5); }

// Operands of the scenario's instruction at the label.
uint32_t OperandU32(const std::string& label, size_t at) {
  const auto& code = demo_test::DemoModules().at("scenario").parts.code;
  const size_t i = LabelAt("scenario", label) + at;
  return code[i] | code[i + 1] << 8 | code[i + 2] << 16 | static_cast<uint32_t>(code[i + 3]) << 24;
}
float OperandF32(const std::string& label, size_t at) {
  return std::bit_cast<float>(OperandU32(label, at));
}

// Each channel of the colour at half its value.
uint32_t Halved(uint32_t rgb) { return (rgb >> 1) & 0x7F7F7F; }

// The save folder's files are found without regard to case, as the data names them.
bool SaveFileExists(const TempFolder& folder, std::string name) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "savedata")) {
    if (lower(entry.path().filename().string()) == lower(name)) return true;
  }
  return false;
}

// Every file of the save folder, by name, with its bytes.
std::map<std::string, std::string> SaveFolderFiles(const TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "savedata")) {
    const std::string name = entry.path().filename().string();
    files[name] = folder.Read("savedata/" + name);
  }
  return files;
}

// Nothing went missing on the way: no cue dropped from a full list, no slot out of range,
// no slot refused by the object pool, no component of an animation left out.
void ExpectNothingLost(TProgram& program) {
  EXPECT_EQ(program.Ostrel.GetCounters().dropped_cues, 0u);
  EXPECT_EQ(program.Ostrel.GetCounters().slots_out_of_range, 0u);
  EXPECT_EQ(GraphicObjectCounters().pool_exhausted, 0u);
  EXPECT_EQ(GraphicObjectCounters().objects_dropped, 0u);
}

// What earlier steps saw, for the steps that compare with it; it outlives the runs.
struct Seen {
  uint32_t slotBefore = 0;
  uint32_t crossfadeOld = 0, crossfadeHalf = 0;
  std::array<uint32_t, 7> beforeFlash{};
  uint32_t replayLast = 0, returnFirst = 0, returnFading = 0;
};

// A counter of frames for steps that wait a while.
struct Frames {
  int n = 0;
  bool Past(int frames) { return ++n > frames; }
};

struct PlaythroughTest : ::testing::Test {
  PlaythroughTest() {
    demo_test::CopyDemoGame(folder.Path());
    // Skipping goes through text not yet read, so it carries the story past what is
    // not under test.
    folder.Write("savedata/menu.inf", std::string("SkipMode=1\n"));
  }
  TempFolder folder;
};

// The backlog over the narration: the wheel opens it, the voiced line's entry shows in the
// colour of a line whose voice can be heard again, a click on it replays that voice, a right
// click closes the page and the story goes on.
void Backlog(Playthrough& play) {
  play.Then(
      "the wheel turned away opens the backlog over the dimmed scene",
      [&, f = Frames(), marker = 0u](TProgram& program) mutable {
        if (f.n == 0) {
          marker = play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8);
          play.Wheel(1, 640, 400);
        }
        if (program.Settings.LogMode == 0 || !f.Past(10)) return false;
        // A black veil at half opacity over the scene, the page's frame over that.
        EXPECT_LE(
            ColourDistance(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8), Halved(marker)), 1);
        EXPECT_TRUE(Showing("scenario", "narration")) << "the story went on under the log";
        for (const int row : kAoiLineRows) {
          EXPECT_EQ(play.Pixel(kLogGlyphX, LogRowY(row) + 12), kVoicedEntry) << row;
        }
        EXPECT_EQ(play.Pixel(kLogGlyphX, LogRowY(kAoiNameRow) + 12), kVoicedEntry);
        for (const int row : kNarrationRows) {
          EXPECT_EQ(play.Pixel(kLogGlyphX, LogRowY(row) + 12), kPlainEntry) << row;
        }
        play.MoveTo(kLogGlyphX + 100, LogRowY(kAoiLineRows[0]) + 15);
        return true;
      });
  play.Then("the pointer over the voiced entry lights all its lines",
            [&, f = Frames()](TProgram&) mutable {
              if (!f.Past(3)) return false;
              for (const int row : {kAoiNameRow, kAoiLineRows[0], kAoiLineRows[1]}) {
                EXPECT_EQ(play.Pixel(kLogGlyphX, LogRowY(row) + 12), kHoveredEntry) << row;
              }
              EXPECT_EQ(play.Pixel(kLogGlyphX, LogRowY(kNarrationRows[0]) + 12), kPlainEntry);
              play.TakeSound();
              play.Click(kLogGlyphX + 100, LogRowY(kAoiLineRows[0]) + 15);
              return true;
            });
  play.Then(
      "a click on it replays her first line's voice, which ends after its length",
      [&, f = Frames()](TProgram& program) mutable {
        ++f.n;
        if (f.n == kReplayHeard) {
          const auto sound = play.TakeSound();
          EXPECT_GT(demo_test::ToneLevel(sound, demo::kSpeakers[0].voiceTone), 1000) << "no voice";
          EXPECT_GT(demo_test::ToneLevel(sound, demo::kMusicTones[1]), 300) << "the music stopped";
          EXPECT_EQ(program.Settings.LogMode, 1) << "the click closed the log";
        }
        if (f.n == kReplayEnded) play.TakeSound();
        if (f.n < kReplayEnded + 5) return false;
        // Her second line lasts a quarter of a second longer: its voice would still sound.
        EXPECT_LT(demo_test::ToneLevel(play.TakeSound(), demo::kSpeakers[0].voiceTone), 100)
            << "the voice goes on past the first line's length";
        play.RightClick(640, 400);
        return true;
      },
      120);
  play.Then("a right click closes the backlog on the same message", [&, f = Frames()](
                                                                        TProgram& program) mutable {
    if (program.Settings.LogMode != 0 || !f.Past(5)) return false;
    EXPECT_LE(ColourDistance(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8), Marker("bg01")),
              12);
    EXPECT_TRUE(Showing("scenario", "narration"));
    return true;
  });
}

// Skipping on until the story has passed the message at the label, then off again.
void SkipPast(Playthrough& play, const std::string& label, int frames) {
  play.Then(
      "skipping carries the story to the message at \"" + label + "\"",
      [&play, label](TProgram& program) {
        (void)play;
        if (program.Settings.Skip == 0) program.Settings.ToggleSkip();
        const TScriptFile* top = Game().ScriptSystem.Top();
        if (top == nullptr || top->Name() != "scenario" ||
            top->Pc() < AfterLabel("scenario", label)) {
          return false;
        }
        program.Settings.ToggleSkip();
        return true;
      },
      frames);
}

// Clicks on each whole message until the wait mode comes (`waiting` is told of each frame
// before it); from the first frame in that mode on, `during` is asked with the frame's number
// in the mode (0 for the first) until it answers true.
std::function<bool(TProgram&)> ClickUntil(
    Playthrough& play, int32_t mode, std::function<bool(int)> during,
    std::function<void()> waiting = [] {}) {
  return [&play, mode, during, waiting, f = Frames(), in = -1](TProgram&) mutable {
    ++f.n;
    if (in < 0 && gWaitMode == mode) in = 0;
    if (in >= 0) return during(in++);
    waiting();
    if (f.n % 20 == 0 && gWaitMode == kWaitTextComplete) play.Click(640, 400);
    return false;
  };
}

uint32_t MarkerPixel(const Playthrough& play) {
  return play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8);
}

// The slow crossfade, from the soft wipe's message: its old picture drawn over the new one
// at 1 - (c / 240) ^ 0.5 in tick c, so tick 60 shows the two pictures half and half.
void SlowCrossfade(Playthrough& play, Seen& seen) {
  uint32_t& old = seen.crossfadeOld;
  uint32_t& half = seen.crossfadeHalf;
  play.Then(
      "a click after the soft wipe's message starts the slow crossfade; its tick 60 of "
      "240 shows the old and the new picture half and half",
      ClickUntil(play, WaitTransition,
                 [&](int frame) {
                   if (frame == 0) {
                     EXPECT_EQ(gInterpreter.TransitionType, 11);
                     EXPECT_EQ(gInterpreter.WaitCounter, 1) << "not the first tick";
                     old = MarkerPixel(play);
                     EXPECT_LE(ColourDistance(old, Marker("bg04")), 12) << std::hex << old;
                   }
                   if (frame < kHalfwayTick) return false;
                   EXPECT_EQ(gWaitMode, WaitTransition);
                   EXPECT_EQ(gInterpreter.WaitCounter, kHalfwayTick + 1);
                   half = MarkerPixel(play);
                   play.Click(640, 400);
                   return true;
                 }),
      400);
  play.Then("a click ends it on the new picture", [&, f = Frames()](TProgram&) mutable {
    if (!Showing("scenario", "slowCrossfade") || !f.Past(5)) return false;
    const uint32_t now = MarkerPixel(play);
    EXPECT_LE(ColourDistance(now, Marker("bg01")), 12) << std::hex << now;
    EXPECT_LE(ColourDistance(half, Midway(old, now)), kBlendRounding)
        << std::hex << "old " << old << ", halfway " << half << ", new " << now;
    return true;
  });
}

// The two flashes: a flash of the scenario's colour over the whole frame, fading from 63/64
// by 1/64 a tick, then a colour fade over the whole frame, held at full.
struct FlashPoint {
  int x, y;
};
constexpr FlashPoint kFlashPoints[] = {
    {demo::kMarkerX + 8, demo::kMarkerY + 8},
    {0, 0},
    {800, 300},
    {400, 600},
    {1000, 300},
    {1279, 760},
    {1279, 0},
};

void Flashes(Playthrough& play, Seen& seen) {
  static_assert(std::size(kFlashPoints) == std::tuple_size_v<decltype(seen.beforeFlash)>);
  auto& before = seen.beforeFlash;
  play.Then("clicks lead to the message before the flash", [&, f = Frames()](TProgram&) mutable {
    if (Showing("scenario", "viewport")) {
      for (size_t i = 0; i < before.size(); ++i)
        before[i] = play.Pixel(kFlashPoints[i].x, kFlashPoints[i].y);
      play.Click(640, 400);
      return true;
    }
    if (++f.n % 20 == 0 && gWaitMode == kWaitTextComplete) play.Click(640, 400);
    return false;
  });
  play.Then("in its ninth tick the flash lies over the whole frame at 1 - 9/64",
            ClickUntil(play, WaitFlash,
                       [&](int frame) {
                         if (frame < kFlashTick - 1) return false;
                         EXPECT_EQ(gInterpreter.WaitCounter, kFlashTick) << "not the flash's tick";
                         const uint32_t colour = OperandU32("flash", 4);
                         const double opacity = 1.0 - kFlashTick / 64.0;
                         for (size_t i = 0; i < before.size(); ++i) {
                           const FlashPoint& p = kFlashPoints[i];
                           const uint32_t expected = Mix(colour, before[i], opacity);
                           EXPECT_LE(ColourDistance(play.Pixel(p.x, p.y), expected), kBlendRounding)
                               << p.x << ", " << p.y << ": " << std::hex << play.Pixel(p.x, p.y)
                               << " for " << expected;
                         }
                         return true;
                       }),
            600);
  play.Then("after its fade in, the colour fade holds its colour over the whole frame",
            ClickUntil(play, WaitFlashInOut,
                       [&](int frame) {
                         const int fadeIn =
                             static_cast<int>(std::lround(OperandF32("flashInOut", 4) * 30));
                         const int hold =
                             static_cast<int>(std::lround(OperandF32("flashInOut", 8) * 30));
                         if (frame < fadeIn + hold / 2) return false;
                         const uint32_t colour = OperandU32("flashInOut", 16);
                         for (const FlashPoint& p : kFlashPoints) {
                           EXPECT_EQ(play.Pixel(p.x, p.y), colour)
                               << p.x << ", " << p.y << ": " << std::hex << play.Pixel(p.x, p.y);
                         }
                         return true;
                       }),
            600);
}

void FirstProcess(Playthrough& play, const TempFolder& folder_, double& musicLevel, Seen& seen) {
  uint32_t& slotBefore = seen.slotBefore;
  play.Then("the title screen fades in with its music", [&, f = Frames()](TProgram&) mutable {
    if (gWaitMode != WaitTitle) return false;
    if (f.n == 40) play.TakeSound();
    if (!f.Past(70)) return false;
    EXPECT_LE(ColourDistance(play.Pixel(4, 4), kTitleTop), 16) << std::hex << play.Pixel(4, 4);
    EXPECT_NEAR(Pitch(play.TakeSound()), demo::kMusicTones[0], 6) << "bgm00 is not what plays";
    play.MoveTo(kStartX, kStartY);
    return true;
  });
  play.Then("its first button starts the story", [&, f = Frames()](TProgram&) mutable {
    if (f.n++ == 5) play.Click(kStartX, kStartY);
    return Showing("scenario", "welcome");
  });
  play.Then("the first message, its window and its music", [&, f = Frames()](TProgram&) mutable {
    if (f.n == 0) play.TakeSound();
    if (!f.Past(45)) return false;
    EXPECT_LE(ColourDistance(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8), Marker("bg01")),
              12);
    // The panel of the window frame darkens the sky and hills behind it.
    const uint32_t panel = play.Pixel(kPanelX, kPanelY);
    EXPECT_LT((panel >> 16) & 0xFF, 0x70) << std::hex << panel;
    EXPECT_TRUE(Bright(play.Pixel(kTextX, kTextY))) << "no glyph box at the text's start";
    EXPECT_FALSE(Bright(play.Pixel(kNameX, kNameY))) << "a name on a message without a speaker";
    const auto sound = play.TakeSound();
    EXPECT_NEAR(Pitch(sound), demo::kMusicTones[1], 6) << "bgm01 is not what plays";
    musicLevel = Level(sound);
    EXPECT_GT(musicLevel, 300);
    play.Click(640, 400);
    return true;
  });
  play.Then("a click brings Aoi's voiced line", [&](TProgram&) {
    const TScriptFile* top = Game().ScriptSystem.Top();
    if (top == nullptr || top->Pc() != AfterLabel("scenario", "aoiGreets")) return false;
    play.TakeSound();
    return true;
  });
  play.Then("her voice sounds over the music while her line appears", [&, f = Frames()](
                                                                          TProgram&) mutable {
    if (!f.Past(20)) return false;
    const auto sound = play.TakeSound();
    EXPECT_EQ(gVoiceState.Name, "aoi_0001.px");
    EXPECT_GT(demo_test::ToneLevel(sound, demo::kSpeakers[0].voiceTone), 1000) << "no voice";
    EXPECT_GT(demo_test::ToneLevel(sound, demo::kMusicTones[1]), 300) << "the music stopped";
    return true;
  });
  play.Then(
      "her line shows whole with her name; her voice has ended",
      [&, f = Frames()](TProgram&) mutable {
        if (gWaitMode != kWaitTextComplete) return false;
        // What sounded before the whole line stood is not counted.
        if (f.n == 0) play.TakeSound();
        if (!f.Past(45)) return false;
        EXPECT_TRUE(Bright(play.Pixel(kNameX, kNameY))) << "no speaker's name";
        const auto sound = play.TakeSound();
        EXPECT_LT(demo_test::ToneLevel(sound, demo::kSpeakers[0].voiceTone), 100)
            << "the voice goes on";
        EXPECT_GT(demo_test::ToneLevel(sound, demo::kMusicTones[1]), 300) << "the music stopped";
        play.Click(640, 400);
        return true;
      },
      600);
  play.Then(
      "clicks lead to the narration",
      [&, f = Frames()](TProgram&) mutable {
        if (Showing("scenario", "narration")) return true;
        if (++f.n % 20 == 0 && gWaitMode == kWaitTextComplete) play.Click(640, 400);
        return false;
      },
      900);
  Backlog(play);
  play.Then(
      "auto mode, switched on by the frame's button, turns two pages by itself",
      [&, f = Frames(), pages = 0, pc = 0](TProgram&) mutable {
        if (f.n++ == 0) play.Click(kAutoX, kAutoY);
        const int now = Game().ScriptSystem.Top()->Pc();
        if (gWaitMode == kWaitTextComplete && now != pc) {
          pc = now;
          ++pages;
        }
        return pages >= 3;
      },
      1800);
  play.Then("auto mode off by its button; skipping carries the story through the transitions",
            [&, f = Frames()](TProgram& program) mutable {
              if (f.n++ == 0) {
                EXPECT_EQ(program.Settings.AutoMode, 1);
                play.Click(kAutoX, kAutoY);
                return false;
              }
              if (f.n < 15) return false;
              EXPECT_EQ(program.Settings.AutoMode, 0);
              return true;
            });
  SkipPast(play, "softWipe", 600);
  SlowCrossfade(play, seen);
  SkipPast(play, "pan", 900);
  Flashes(play, seen);
  play.Then(
      "skipping carries the story to the first CG",
      [&, f = Frames()](TProgram& program) mutable {
        if (f.n++ == 0) {
          program.Settings.ToggleSkip();
          return false;
        }
        const TScriptFile* top = Game().ScriptSystem.Top();
        if (top != nullptr && top->Name() == "scenario" &&
            top->Pc() >= LabelAt("scenario", "memory")) {
          if (program.Settings.Skip != 0) program.Settings.ToggleSkip();
          return true;
        }
        // Skipping ends before a choice; the first choice is taken (the pointer over its
        // plate first), and clicks take the story on from there.
        if (gWaitMode == WaitSelect) {
          if (f.n % 10 == 0) play.MoveTo(640, kFirstPlateY);
          if (f.n % 10 == 5) play.Click(640, kFirstPlateY);
        } else if (f.n % 10 == 0 && program.Settings.Skip == 0 && gWaitMode == kWaitTextComplete &&
                   !Showing("scenario", "firstCg")) {
          play.Click(640, 400);
        }
        if (Showing("scenario", "firstCg")) return true;
        return false;
      },
      3000);
  play.Then(
      "the skip stops at the CG's message",
      [&](TProgram& program) {
        return program.Settings.Skip == 0 && Showing("scenario", "firstCg");
      },
      300);
  play.Then("the save screen opens from the menu bar", [&,
                                                        f = Frames()](TProgram& program) mutable {
    if (f.n++ == 0) {
      ExpectNothingLost(program);
      EXPECT_LE(ColourDistance(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8), demo::kCgMarker),
                12);
      play.Command(kCommandSaveScreen);
      return false;
    }
    if (!GameHost().IsSystemScreenOpen() || f.n < 20) return false;
    // The screen's own picture, opaque over the scene.
    EXPECT_LE(ColourDistance(play.Pixel(640, 4), kSaveBaseTop), 16)
        << std::hex << play.Pixel(640, 4);
    play.MoveTo(kSlotX, kSlotY);
    return true;
  });
  play.Then(
      "a click on the first slot saves into it",
      [&, f = Frames()](TProgram&) mutable {
        if (f.n++ == 5) {
          slotBefore = play.Pixel(kSlotX, kSlotY);
          play.Click(kSlotX, kSlotY);
        }
        return f.n > 5 && SaveFileExists(folder_, "SAVEDATA.001");
      },
      300);
  play.Then(
      "the slot shows its thumbnail; a right click closes the screen",
      [&, f = Frames()](TProgram&) mutable {
        if (f.n++ == 10) {
          // The thumbnail covers the slot's anchor: the story's CG, no longer the screen's frame.
          EXPECT_GT(ColourDistance(play.Pixel(kThumbX, kThumbY), slotBefore), 24);
          play.RightClick(640, 480);
        }
        return f.n > 10 && !GameHost().IsSystemScreenOpen();
      },
      300);
  play.Then(
      "clicks lead on to the second CG and the memory it unlocks",
      [&, f = Frames()](TProgram&) mutable {
        const TScriptFile* top = Game().ScriptSystem.Top();
        if (top != nullptr && top->Name() == "hsc01") {
          EXPECT_NE(GameExtrasBanks().Hsc[1], 0.0f) << "the first scene is still locked";
          return true;
        }
        if (++f.n % 20 == 0 && gWaitMode == kWaitTextComplete) play.Click(640, 400);
        return false;
      },
      600);
  play.Then(
      "the window closed through the Exit dialog",
      [&, f = Frames()](TProgram&) mutable {
        if (f.n++ == 0) {
          play.shell.ScriptDialogAnswer({1, 0});
          play.shell.Post(platform::ShellEvent::Simple(platform::EventKind::CloseRequest));
        }
        return false;
      },
      60);
}

// The movie's picture as the screen shows it, 640 x 360 letterboxed into the 1280 x 960
// client: rows 120 to 839, black bars above and below.
constexpr int kMovieTop = 120, kMovieBottom = 840;

// The card colour of the movie at this point of the screen, or nothing.
std::optional<uint32_t> MovieCard(const Playthrough& play, int x, int y) {
  for (const uint32_t card : demo::kMovieColours) {
    if (ColourDistance(play.Pixel(x, y), card) <= 24) return card;
  }
  return std::nullopt;
}

// From the loaded message, skipping carries the story to its end, where the ending movie
// plays whole (skipping does not cut a movie short): its tone heard by its pitch, its cards
// seen in the letterboxed rectangle; once it ends, the game goes on to the title.
void EndingMovie(Playthrough& play, const TempFolder& folder) {
  play.Then(
      "skipping carries the story to the ending movie",
      [](TProgram& program) {
        if (program.Settings.Skip == 0) program.Settings.ToggleSkip();
        return gWaitMode == WaitMovie;
      },
      3000);
  play.Then(
      "the movie plays with its tone, letterboxed, and ends by itself",
      [&, f = Frames(), listening = false, heard = false, looked = 0, offCard = 0, unboxed = 0,
       cards = std::set<uint32_t>()](TProgram& program) mutable {
        ++f.n;
        if (gWaitMode != WaitMovie) {
          // Two seconds at thirty frames a second: the movie was not cut short.
          EXPECT_GE(f.n, 55) << "the movie ended early";
          EXPECT_TRUE(heard) << "the movie's sound never reached its middle";
          EXPECT_GT(looked, 30);
          EXPECT_EQ(offCard, 0) << "frames whose picture showed none of the cards";
          EXPECT_EQ(unboxed, 0) << "frames without the black bars or the full width";
          EXPECT_GE(cards.size(), 3u) << "the pictures did not move on";
          ExpectNothingLost(program);
          return true;
        }
        const platform::AvMovieEngine* movie = play.Movie();
        const int64_t shown = movie == nullptr ? -1 : movie->ShownMilliseconds();
        // Once its first pictures have shown and the frame step has painted one, the screen
        // holds the movie. (The engine's thread may show a picture after this frame's paint:
        // its clock runs on, the screen gets it in the next frame.)
        const auto card = MovieCard(play, 640, 480);
        if (shown < 100 || (looked == 0 && !card)) return false;
        ++looked;
        if (card) cards.insert(*card);
        if (!card) ++offCard;
        if (play.Pixel(640, kMovieTop - 60) != 0 || play.Pixel(640, kMovieBottom + 60) != 0 ||
            !MovieCard(play, 8, kMovieTop + 8) || !MovieCard(play, 1271, kMovieBottom - 8)) {
          ++unboxed;
        }
        // The middle of the sound, away from the coder's edges.
        if (!listening && shown >= 200) {
          play.TakeSound();
          listening = true;
        } else if (listening && !heard && shown >= 1000) {
          const auto sound = play.TakeSound();
          EXPECT_NEAR(Pitch(sound), demo::kMovieTone, 6) << "the movie's tone is not what plays";
          // At the movie volume of the settings (hundredths of a decibel).
          const double volume = std::pow(10.0, MovieVolumeOf(program.Settings) / 2000.0);
          EXPECT_NEAR(demo_test::ToneLevel(sound, demo::kMovieTone),
                      demo::kMovieToneAmplitude * volume, 0.1 * demo::kMovieToneAmplitude);
          heard = true;
        }
        return false;
      },
      300);
  play.Then(
      "the game goes on to the title, the movie's tone gone",
      [&, f = Frames()](TProgram& program) mutable {
        if (gWaitMode != WaitTitle) return false;
        if (f.n == 0) play.TakeSound();
        if (!f.Past(70)) return false;
        EXPECT_EQ(play.Movie(), nullptr) << "the engine outlived its movie";
        EXPECT_LE(ColourDistance(play.Pixel(4, 4), kTitleTop), 16) << std::hex << play.Pixel(4, 4);
        EXPECT_LT(demo_test::ToneLevel(play.TakeSound(), demo::kMovieTone), 100)
            << "the movie's tone goes on";
        if (program.Settings.Skip != 0) program.Settings.ToggleSkip();
        return true;
      },
      900);
  play.Then(
      "the title refuses saving as at start: the save items are greyed and Ctrl+S (the quick "
      "save) writes nothing",
      [&, f = Frames(), before = std::map<std::string, std::string>()](TProgram&) mutable {
        if (f.n++ == 0) {
          for (const uint32_t id : {kCommandSaveScreen, kCommandQuickSave, kCommandSaveSlot}) {
            const platform::MenuEntry* item = play.shell.Menu().Find(id);
            EXPECT_TRUE(item != nullptr && !item->enabled) << "item " << id << " is enabled";
          }
          before = SaveFolderFiles(folder);
          play.shell.PressKey(platform::LetterKey('S'), platform::kCtrl);
          return false;
        }
        if (f.n < 10) return false;
        EXPECT_TRUE(SaveFolderFiles(folder) == before) << "Ctrl+S saved on the title";
        play.shell.ScriptDialogAnswer({1, 0});
        play.shell.Post(platform::ShellEvent::Simple(platform::EventKind::CloseRequest));
        return true;
      },
      60);
}

// The first thumbnail of a grid of the extras stands out of the empty cell beside it.
void ExpectFirstThumbnail(const Playthrough& play) {
  EXPECT_GT(ColourDistance(play.Pixel(kThumbnailX, kThumbnailY),
                           play.Pixel(kThumbnailX + 241, kThumbnailY)),
            40)
      << "no thumbnail in the first cell";
}

// A title button that opens a grid of the extras (its picture's top-left corner `top`),
// then the pointer over the first thumbnail.
std::function<bool(TProgram&)> OpenGrid(Playthrough& play, int x, int y, uint32_t top) {
  return [&play, x, y, top, f = Frames()](TProgram&) mutable {
    if (f.n++ == 5) play.Click(x, y);
    if (f.n < 10 || ColourDistance(play.Pixel(4, 4), top) > 16) return false;
    if (f.n < 60) return false;
    ExpectFirstThumbnail(play);
    play.MoveTo(kThumbnailX + 60, kThumbnailY + 60);
    return true;
  };
}

// From the title into the scene mode, the first scene replayed to its end, the grid back
// over the replay's last picture with the title's music, and back to the title.
void SceneReplay(Playthrough& play, Seen& seen) {
  uint32_t& last = seen.replayLast;
  uint32_t& first = seen.returnFirst;
  uint32_t& fading = seen.returnFading;
  play.Then("the title's fourth button opens the scene mode with the first scene's thumbnail",
            OpenGrid(play, kSceneModeX, kSceneModeY, kSceneModeTop));
  play.Then(
      "a click on it replays the scene: its picture, its voiced line and its music",
      [&, f = Frames(), whole = 0](TProgram&) mutable {
        if (f.n++ == 5) play.Click(kThumbnailX + 60, kThumbnailY + 60);
        const TScriptFile* top = Game().ScriptSystem.Top();
        if (top == nullptr || top->Name() != "hsc01" || gWaitMode != kWaitTextComplete) {
          return false;
        }
        // Her voice, of the music's pitch, has ended 45 frames after her line stands whole.
        if (whole++ == 45) play.TakeSound();
        if (whole < 60) return false;
        EXPECT_EQ(gInterpreter.TitleSequence, 1);
        EXPECT_LE(ColourDistance(MarkerPixel(play), Marker("bg02")), 12)
            << std::hex << MarkerPixel(play);
        EXPECT_NEAR(Pitch(play.TakeSound()), demo::kMusicTones[5], 6) << "bgm05 is not what plays";
        return true;
      },
      600);
  play.Then(
      "clicks take the replay to its end; the scene mode's grid fades in over the replay's "
      "last picture in 15 ticks, with the title's music",
      ClickUntil(
          play, WaitTitle,
          [&](int frame) {
            // The first frame back is the fade's first tick.
            if (frame == 0) {
              EXPECT_EQ(gInterpreter.TitleSequence, 0);
              first = MarkerPixel(play);
            }
            if (frame == kReturnFadeTick - 1) fading = MarkerPixel(play);
            if (frame == 20) play.TakeSound();
            if (frame < 50) return false;
            const uint32_t grid = MarkerPixel(play);
            EXPECT_LE(ColourDistance(play.Pixel(4, 4), kSceneModeTop), 16);
            ExpectFirstThumbnail(play);
            EXPECT_LE(ColourDistance(last, demo::kCgMarker), 12) << std::hex << last;
            EXPECT_LE(ColourDistance(first, Mix(last, grid, 1.0 - 1 / 15.0)), kBlendRounding)
                << std::hex << "last " << last << ", first " << first << ", grid " << grid;
            const double shown = 1.0 - kReturnFadeTick / 15.0;
            EXPECT_LE(ColourDistance(fading, Mix(last, grid, shown)), kBlendRounding)
                << std::hex << "last " << last << ", fading " << fading << ", grid " << grid;
            const auto sound = play.TakeSound();
            EXPECT_NEAR(Pitch(sound), demo::kMusicTones[0], 6) << "bgm00 is not what plays";
            EXPECT_LT(demo_test::ToneLevel(sound, demo::kMusicTones[5]), 100)
                << "the replay's music goes on";
            return true;
          },
          [&] {
            const TScriptFile* top = Game().ScriptSystem.Top();
            if (top != nullptr && top->Name() == "hsc01") last = MarkerPixel(play);
          }),
      900);
  play.Then(
      "a right click goes back to the title",
      [&, f = Frames()](TProgram&) mutable {
        if (f.n++ == 0) play.RightClick(640, 480);
        if (gWaitMode != WaitTitle || ColourDistance(play.Pixel(4, 4), kTitleTop) > 16 ||
            f.n < 60) {
          return false;
        }
        play.MoveTo(kContinueX, kContinueY);
        return true;
      },
      300);
}

void SecondProcess(Playthrough& play, const TempFolder& folder, Seen& seen) {
  play.Then("a new run shows the title", [&, f = Frames()](TProgram&) mutable {
    if (gWaitMode != WaitTitle || !f.Past(40)) return false;
    play.MoveTo(kGalleryX, kGalleryY);
    return true;
  });
  play.Then("the title's third button opens the CG gallery with the seen group's thumbnail",
            OpenGrid(play, kGalleryX, kGalleryY, kGalleryTop));
  play.Then(
      "a click on the thumbnail shows the first CG",
      [&, f = Frames()](TProgram&) mutable {
        if (f.n++ == 5) play.Click(kThumbnailX + 60, kThumbnailY + 60);
        return f.n > 5 && ColourDistance(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8),
                                         demo::kCgMarker) <= 12;
      },
      300);
  play.Then(
      "right clicks go back to the grid and to the title",
      [&, f = Frames()](TProgram&) mutable {
        ++f.n;
        if (f.n % 40 == 20 && gWaitMode == WaitTitle &&
            ColourDistance(play.Pixel(4, 4), kTitleTop) > 16) {
          play.RightClick(640, 480);
        }
        if (gWaitMode == WaitTitle && ColourDistance(play.Pixel(4, 4), kTitleTop) <= 16 &&
            f.n > 60) {
          play.MoveTo(kSceneModeX, kSceneModeY);
          return true;
        }
        return false;
      },
      600);
  SceneReplay(play, seen);
  play.Then("the title's second button opens the load screen",
            [&, f = Frames()](TProgram&) mutable {
              if (f.n++ == 5) play.Click(kContinueX, kContinueY);
              if (f.n < 25 || !GameHost().IsSystemScreenOpen()) return false;
              play.MoveTo(kSlotX, kSlotY);
              return true;
            });
  play.Then(
      "a click on the first slot, confirmed, loads it",
      [&, f = Frames()](TProgram&) mutable {
        if (f.n++ == 5) {
          play.shell.ScriptDialogAnswer({1, 0});
          play.Click(kSlotX, kSlotY);
        }
        return f.n > 5 && !GameHost().IsSystemScreenOpen() && Showing("scenario", "firstCg");
      },
      300);
  play.Then("the saved message shows with its CG and its music", [&, f = Frames()](
                                                                     TProgram& program) mutable {
    if (f.n == 0) play.TakeSound();
    if (!f.Past(40)) return false;
    EXPECT_LE(ColourDistance(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8), demo::kCgMarker),
              12);
    EXPECT_TRUE(Bright(play.Pixel(kTextX, kTextY)));
    EXPECT_NEAR(Pitch(play.TakeSound()), demo::kMusicTones[3], 6) << "bgm03 is not what plays";
    ExpectNothingLost(program);
    return true;
  });
  EndingMovie(play, folder);
  play.Then(
      "the Exit dialog ends it", [](TProgram&) { return false; }, 60);
}

// A start module that shows a message, then loops without a wait: each tick ends at the
// instruction budget, and each still shows the background, the message window with its text
// and its frame buttons as they were while the message waited.
TEST_F(PlaythroughTest, ALoopWithoutAWaitShowsTheSceneAndTheWindow) {
  const tools::AssemblyResult start = tools::AssembleModule(R"(
start:
  Background picture="bg01" transition=1
  Message text="ループ"
loop:
  SetConst variable=GLO[1] op=+= value=1
  Jump target=loop
)");
  ASSERT_TRUE(start.ok()) << start.error;
  folder.Write("misc/script.pk",
               tools::WritePk({{"start.ocb", tools::WriteModule(start.parts).bytes}}).bytes);
  constexpr int kButtonX = 1185, kButtonY = 839;  // the first frame button's middle
  Playthrough play(folder.Path());
  uint32_t scene = 0, button = 0;
  play.Then("the message waits for its click", [&](TProgram&) {
    if (gWaitMode != kWaitTextComplete) return false;
    scene = play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8);
    button = play.Pixel(kButtonX, kButtonY);
    play.Click(640, 400);
    return true;
  });
  play.Then("the loop's ticks show the same scene and window",
            [&, f = Frames()](TProgram&) mutable {
              if (gInterpreter.BudgetStops < 20 || !f.Past(20)) return false;
              EXPECT_NE(scene, 0u);
              EXPECT_EQ(play.Pixel(demo::kMarkerX + 8, demo::kMarkerY + 8), scene);
              EXPECT_EQ(play.Pixel(kButtonX, kButtonY), button);
              EXPECT_TRUE(Bright(play.Pixel(kTextX, kTextY)));
              return true;
            });
  play.Then(
      "the Exit dialog ends it",
      [&](TProgram&) {
        play.shell.ScriptDialogAnswer({1, 0});
        play.shell.Post(platform::ShellEvent::Simple(platform::EventKind::CloseRequest));
        return true;
      },
      60);
  EXPECT_EQ(play.Run(), ExitDone);
  EXPECT_EQ(play.Failure(), "");
}

TEST_F(PlaythroughTest, PlaysSavesAndLoadsInASecondProcess) {
  double musicLevel = 0;
  Seen seen;
  {
    Playthrough play(folder.Path());
    FirstProcess(play, folder, musicLevel, seen);
    EXPECT_EQ(play.Run(), ExitDone);
    EXPECT_EQ(play.Failure(), "");
    EXPECT_EQ(play.errors.str(), "");
    for (const auto& dialog : play.shell.ShownDialogs()) {
      EXPECT_NE(dialog.id, platform::kDialogFileError) << "a file of the game is missing";
    }
  }
  EXPECT_TRUE(SaveFileExists(folder, "menu.inf"));
  EXPECT_TRUE(SaveFileExists(folder, "SAVEDATA.G"));
  ASSERT_TRUE(SaveFileExists(folder, "SAVEDATA.001"));

  // The load runs in a process of its own, as a player's next session would.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child starts with the parent's results: only its own parts count.
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int inherited = result.total_part_count();
    Playthrough play(folder.Path(), "yomite-demo-load-" + std::to_string(getpid()));
    SecondProcess(play, folder, seen);
    const int exit = play.Run();
    bool ok = exit == ExitDone && play.Failure().empty();
    for (int i = inherited; i < result.total_part_count(); ++i)
      ok = ok && !result.GetTestPartResult(i).failed();
    if (!ok) fprintf(stderr, "second process: exit %d, %s\n", exit, play.Failure().c_str());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the loading process failed";
}

}  // namespace
