// The sample game as the generator makes it: the same bytes every time, every name its
// scripts use present in the archive the program reads it from, and the folder laid out
// as the program expects.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "demo/demo_tables.h"
#include "demo_scripts_fixture.h"
#include "foundation/archive.h"
#include "foundation/file_access.h"
#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game/game_run.h"
#include "game/system_instructions.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "platform/av/av_movie.h"
#include "platform/headless/virtual_clock.h"
#include "screens/cg_mode.h"
#include "screens/save_load_screen.h"

namespace fs = std::filesystem;

namespace {

int RunGenerator(const fs::path& folder) {
  const std::string command = std::string("'") + YOMITE_DEMO_GENERATOR + "' '" +
                              YOMITE_DEMO_SCRIPTS + "' '" + folder.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

struct DemoGameTest : ::testing::Test {
  DemoGameTest() {
    ResetFileSystem();
    SetProgramFolder(YOMITE_DEMO_GAME);
    SetFileErrorHandler({});
  }
  ~DemoGameTest() override { ResetFileSystem(); }
};

// The second run goes into a folder that already holds a player's save: it stays.
TEST_F(DemoGameTest, TwoRunsOfTheGeneratorGiveTheSameBytesAndKeepTheSaves) {
  TempFolder first, second;
  second.Write("savedata/SAVEDATA.001", std::string("a player's save"));
  // The two runs go side by side.
  auto firstRun = std::async(std::launch::async, [&] { return RunGenerator(first.Path()); });
  const int secondStatus = RunGenerator(second.Path());
  ASSERT_EQ(firstRun.get(), 0);
  ASSERT_EQ(secondStatus, 0);
  EXPECT_EQ(second.Read("savedata/SAVEDATA.001"), "a player's save");
  fs::remove(second.Path() / "savedata/SAVEDATA.001");
  const auto a = FolderFiles(first.Path()), b = FolderFiles(second.Path());
  ASSERT_GT(a.size(), 10u);
  ASSERT_TRUE(a.count("movie/" + std::string(demo::kMovieName))) << "no movie";
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    ASSERT_TRUE(b.count(path)) << path;
    EXPECT_TRUE(b.at(path) == bytes) << path << " differs between the two runs";
  }
}

TEST_F(DemoGameTest, EveryModuleAssembles) {
  const auto& modules = demo_test::DemoModules();
  for (const char* name : {"start", "scenario", "side", "hsc01", "hsc02", "hsc03"}) {
    ASSERT_TRUE(modules.count(name)) << name;
    EXPECT_TRUE(modules.at(name).ok()) << name << ": " << modules.at(name).error;
  }
}

TEST_F(DemoGameTest, EveryNameTheScriptsUseIsInItsArchive) {
  const auto names = demo_test::UsedNames();
  size_t files = 0;
  for (const demo_test::UsedName& used : names) {
    if (used.archive.empty()) continue;
    ++files;
    const auto entry = duzaz::Utf8ToCp932(used.entry);
    ASSERT_TRUE(entry.has_value()) << used.entry;
    EXPECT_TRUE(FindArchiveEntry(used.archive, *entry, false).has_value())
        << used.module << ": " << used.mnemonic << " uses " << used.archive << ":" << used.entry;
  }
  EXPECT_GT(files, 60u);
}

TEST_F(DemoGameTest, TheFolderHoldsWhatTheProgramOpens) {
  // The archives, the CD list of medium 3 and its tracks.
  for (const char* archive :
       {"misc/script.pk", "misc/grp.pk", "misc/bg.pk", "misc/chr.pk", "misc/eff.pk", "misc/se.pk",
        "sound/music.pk", "sound/env.pk", "voice/voice.pk", "wipemask.pk"}) {
    EXPECT_TRUE(OpenArchive(archive, false)) << archive;
  }
  EXPECT_TRUE(fs::exists(fs::path(YOMITE_DEMO_GAME) / "cd3/CDDALIST"));
  EXPECT_TRUE(fs::exists(fs::path(YOMITE_DEMO_GAME) / "cd3/track02.wav"));
  // The fifteen system images, the window frame, the choice plates and the title's pictures.
  for (const char* picture : {"system/frame_button_normal",
                              "system/frame_button_rollover",
                              "system/frame_button_down",
                              "system/frame_newtext",
                              "system/frame_click",
                              "system/backlog_base",
                              "system/backlog_bar",
                              "system/backlog_button",
                              "system/save_base",
                              "system/load_base",
                              "system/saveload_button_normal",
                              "system/saveload_button_rollover",
                              "system/saveload_button_down",
                              "system/saveload_slot_frame_normal",
                              "system/saveload_slot_frame_rollover",
                              "system/frame_base",
                              "system/select_base",
                              "system/select_highlight",
                              "system/select_preselect",
                              "title/title_base",
                              "title/title_button_normal",
                              "title/title_button_rollover",
                              "title/cgmode_base",
                              "title/cgmode_button_normal",
                              "title/cgmode_button_rollover",
                              "title/scenemode_base",
                              "title/scenemode_button_normal",
                              "title/scenemode_button_rollover",
                              "title/thumb_01"}) {
    EXPECT_TRUE(FindArchiveEntry("misc/grp.pk", std::string(picture) + ".sg", false)) << picture;
  }
  // Thirty frames of each mask animation, the title music and the music of the extras.
  for (std::string_view kind : demo::kMaskAnimations) {
    for (int f = 0; f < demo::kMaskFrames; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "%s_%05d.sg", std::string(kind).c_str(), f);
      EXPECT_TRUE(FindArchiveEntry("wipemask.pk", name, false)) << name;
    }
  }
  for (int n = 0; n <= 7; ++n) {
    EXPECT_TRUE(FindArchiveEntry("sound/music.pk", "bgm0" + std::to_string(n) + ".px", false)) << n;
  }
  // Module names: the story's, and the scenes the scene mode replays.
  for (std::string_view scene : demo::kSceneModules) {
    EXPECT_TRUE(FindArchiveEntry("misc/script.pk", std::string(scene) + ".ocb", false)) << scene;
  }
}

// The movie is a loose file where the movie instruction looks, under its own extension (a
// bare name would get ".mj", which plays nothing), with the picture and sound of the table.
TEST_F(DemoGameTest, TheScenariosMovieIsALooseFileWithPictureAndSound) {
  size_t movies = 0;
  for (const demo_test::UsedName& used : demo_test::UsedNames()) {
    if (used.mnemonic != "Movie") continue;
    ++movies;
    EXPECT_EQ(used.entry, demo::kMovieName);
    const std::string path = MoviePath(used.entry);
    ASSERT_FALSE(path.empty()) << used.entry;
    EXPECT_EQ(fs::path(path), fs::path(YOMITE_DEMO_GAME) / "movie" / demo::kMovieName);
    platform::VirtualClock clock;
    platform::AvMovieEngine engine(clock, nullptr);
    ASSERT_EQ(engine.Open(path), platform::MovieOpen::Ok);
    EXPECT_TRUE(engine.Streams().video);
    EXPECT_TRUE(engine.Streams().audio);
    EXPECT_EQ(engine.Streams().picture, (platform::Size{demo::kMovieWidth, demo::kMovieHeight}));
    EXPECT_NEAR(engine.Streams().milliseconds, demo::kMovieSeconds * 1000, 100);
  }
  EXPECT_EQ(movies, 1u);
}

TEST_F(DemoGameTest, VoiceNamesCarryTheirSpeakersKeyAndMouthSequence) {
  std::set<std::string> speakers;
  for (const demo_test::UsedName& used : demo_test::UsedNames()) {
    if (used.archive != "voice/voice.pk") continue;
    const auto key =
        std::find_if(demo::kSpeakers.begin(), demo::kSpeakers.end(),
                     [&](const demo::SpeakerSpec& s) { return used.entry.find(s.key) == 0; });
    ASSERT_NE(key, demo::kSpeakers.end()) << used.entry;
    speakers.insert(std::string(key->key));
  }
  EXPECT_EQ(speakers.size(), demo::kSpeakers.size());
}

// The screens' rectangles as the program places its buttons and thumbnails.
platform::Rect DrawRect(const TButton& b) {
  return {b.DstX, b.DstY, b.DstX + b.DstW, b.DstY + b.DstH};
}

std::vector<platform::Rect> ThumbnailRects() {
  std::vector<platform::Rect> rects;
  for (const TGridPosition& p : gCgPositions) {
    rects.push_back({p.X, p.Y, p.X + kGridThumbnailWidth, p.Y + kGridThumbnailHeight});
  }
  return rects;
}

std::vector<platform::Rect> SlotRects() {
  std::vector<platform::Rect> rects;
  for (int k = 0; k < kSlotsPerPage; ++k)
    rects.push_back(DrawRect(PlaceSlotButton(SaveSlotTemplate(), k)));
  return rects;
}

std::vector<platform::Rect> PageTabRects() {
  std::vector<platform::Rect> rects;
  for (const TButton& tab : PageTabTemplates()) rects.push_back(DrawRect(tab));
  return rects;
}

bool InAny(const std::vector<platform::Rect>& rects, platform::Point p) {
  return std::any_of(rects.begin(), rects.end(),
                     [p](const platform::Rect& r) { return r.Contains(p); });
}

struct ScreenPictures : DemoGameTest {
  ScreenPictures() { renderer.Initialize(1280, 960, 4, 16, 0, {}, 1.0f, false, nullptr); }
  // The picture of "misc/grp.pk" as the screens load it, B, G, R, A, from the screen's
  // top-left corner; it ends where its last shown pixel does.
  TImage Load(const std::string& name) {
    TImage image;
    EXPECT_TRUE(LoadSgImage(renderer, 0, "misc/grp.pk:" + name, false)) << name;
    EXPECT_TRUE(renderer.ExportSlot(0, image)) << name;
    EXPECT_GT(image.GetWidth(), 0) << name;
    EXPECT_LE(image.GetWidth(), 1280) << name;
    EXPECT_LE(image.GetHeight(), 960) << name;
    return image;
  }
  TOstrel renderer;
};

const uint8_t* PixelAt(const TImage& image, int x, int y) {
  return image.GetPixelData() +
         (static_cast<size_t>(y) * static_cast<size_t>(image.GetWidth()) + static_cast<size_t>(x)) *
             4;
}

// Every shown pixel of a button's looks lies inside its own rectangle and outside those of
// the other things on its screen, so no look reaches over a thumbnail, a slot or a tab.
TEST_F(ScreenPictures, EveryButtonLookLiesInsideItsOwnRectangle) {
  const std::vector<platform::Rect> back = {DrawRect(ExtrasBackButton(1))};
  const struct {
    const char* picture;
    std::vector<platform::Rect> own;
    std::vector<platform::Rect> others;
  } cases[] = {
      {"title/cgmode_button_normal", back, ThumbnailRects()},
      {"title/cgmode_button_rollover", back, ThumbnailRects()},
      {"title/scenemode_button_normal", back, ThumbnailRects()},
      {"title/scenemode_button_rollover", back, ThumbnailRects()},
      {"system/saveload_slot_frame_normal", SlotRects(), PageTabRects()},
      {"system/saveload_slot_frame_rollover", SlotRects(), PageTabRects()},
      {"system/saveload_button_normal", PageTabRects(), SlotRects()},
      {"system/saveload_button_rollover", PageTabRects(), SlotRects()},
      {"system/saveload_button_down", PageTabRects(), SlotRects()},
  };
  for (const auto& c : cases) {
    const TImage image = Load(c.picture);
    int outside = 0, over = 0, shown = 0;
    platform::Point first{-1, -1};
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) {
        if (PixelAt(image, x, y)[3] == 0) continue;
        ++shown;
        const bool stray = !InAny(c.own, {x, y}) || InAny(c.others, {x, y});
        if (stray && first.x < 0) first = {x, y};
        outside += InAny(c.own, {x, y}) ? 0 : 1;
        over += InAny(c.others, {x, y}) ? 1 : 0;
      }
    }
    EXPECT_GT(shown, 0) << c.picture;
    EXPECT_EQ(outside, 0) << c.picture << ": outside its rectangle, first at " << first.x << ", "
                          << first.y;
    EXPECT_EQ(over, 0) << c.picture << ": over another's rectangle, first at " << first.x << ", "
                       << first.y;
  }
}

// Inside each slot's rectangle the save and load screens' base pictures show that slot's
// dimmed backdrop and nothing else: every row is darker than the same row beside the slots,
// so the page bar's line lies below the bottom row, not across it.
TEST_F(ScreenPictures, TheSlotsOfTheSaveAndLoadBasesHoldOnlyTheirBackdrop) {
  // The left margin, beside every slot; the rows' edges are left out for the JPEG frame's
  // softened edges. A slot's backdrop is its row half dimmed; 0.6 and 8 allow for the JPEG
  // frame's error.
  constexpr int kBesideX = 40, kEdge = 3;
  for (const char* picture : {"system/save_base", "system/load_base"}) {
    const TImage image = Load(picture);
    ASSERT_EQ(image.GetWidth(), 1280) << picture;
    ASSERT_EQ(image.GetHeight(), 960) << picture;
    int bright = 0;
    std::string first;
    for (const platform::Rect& r : SlotRects()) {
      for (int y = r.top + kEdge; y < r.bottom - kEdge; ++y) {
        const uint8_t* beside = PixelAt(image, kBesideX, y);
        for (const int x : {r.left + 20, (r.left + r.right) / 2, r.right - 20}) {
          const uint8_t* in = PixelAt(image, x, y);
          for (int channel = 0; channel < 3; ++channel) {
            if (in[channel] <= beside[channel] * 0.6 + 8) continue;
            if (bright++ == 0) first = std::to_string(x) + ", " + std::to_string(y);
          }
        }
      }
    }
    EXPECT_EQ(bright, 0) << picture << ": undimmed inside a slot, first at " << first;
  }
}

}  // namespace
