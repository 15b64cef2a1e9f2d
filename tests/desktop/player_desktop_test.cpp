// The assembled player as users run it (Qt on X11, FreeType, SDL2, libav) on the sample game,
// on a virtual X screen with a window manager, driven by real X input and watched from
// outside: the screen's pixels, the window's place, the files it writes, its exit status and
// its script trace. One start shows everything, in the order a player might try it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "desktop/desktop_fixture.h"
#include "foundation/temp_folder.h"

namespace {

constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 960;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr std::string_view kCaption = "Yomite";
// The trace line of every game run's first module.
constexpr std::string_view kFirstModuleLine = "最初のファイルとして \"start\"";
// The start of the line that says which way the picture reaches the screen, and its ways.
constexpr std::string_view kWayLine = "yomite: the picture reaches the screen ";
constexpr std::string_view kDirectWay = "by direct puts to its X window";
constexpr std::string_view kToolkitForTheVisual =
    "through the toolkit's painting (the X window's visual does not take the picture's pixels "
    "as they are)";
constexpr std::string_view kWiderWindowWay =
    "through the toolkit's painting (the window wider than the picture)";
constexpr std::string_view kFullScreenWay =
    "through the toolkit's painting (full screen, the picture scaled)";
constexpr std::string_view kFullScreenState = "_NET_WM_STATE_FULLSCREEN";
// The Wayland compositor's socket, in the test's own runtime folder.
constexpr std::string_view kCompositorSocket = "wayland-yomite-test";
// The colour of a nested compositor's background, 0xRRGGBB.
constexpr std::uint32_t kNestedBackground = 0x20a040;

// Areas of the picture, in the design frame.
constexpr ScreenBox kTitleButtons{560, 330, 160, 180};
// A part of the title's picture without text (which follows the chosen face).
constexpr ScreenBox kTitlePicture{60, 650, 200, 100};
// Where the bar's menus drop over the title.
constexpr ScreenBox kUnderMenus{0, 0, 640, 400};
// The message window's text, clear of its name box, its buttons and the wait mark.
constexpr ScreenBox kMessageText{320, 800, 680, 100};

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A key's value in "menu.inf" ("Key=value" lines); empty when the key is not there.
std::string Setting(const std::string& file, std::string_view key) {
  std::istringstream lines(file);
  const std::string prefix = std::string(key) + "=";
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

bool OfOneColour(const ScreenPixels& pixels) {
  return std::all_of(pixels.begin(), pixels.end(),
                     [&pixels](std::uint32_t p) { return p == pixels.front(); });
}

bool AllBlack(const ScreenPixels& pixels) {
  return !pixels.empty() && OfOneColour(pixels) && pixels.front() == 0;
}

bool Inside(const ScreenBox& inner, const ScreenBox& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// A Wayland compositor's output in a window of an X screen, in logical pixels at its scale.
struct NestedOutput {
  std::string display;
  int width = 0;
  int height = 0;
  int scale = 1;
};

// A copy of the sample game in a fresh folder, with an opener of folders that notes what it
// was asked to open, as a desktop's file manager would show it.
class PlayerOnADesktop : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(YOMITE_DEMO_GAME, Game(), std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(Game() / "savedata");
    folder_.Write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + Opened().string() + "\"\n");
    std::filesystem::permissions(folder_.Path() / "bin/xdg-open",
                                 std::filesystem::perms::owner_all);
    std::filesystem::create_directories(Runtime());
    std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
  }

  std::filesystem::path Game() const { return folder_.Path() / "game"; }
  std::filesystem::path Runtime() const { return folder_.Path() / "runtime"; }
  std::filesystem::path Opened() const { return folder_.Path() / "opened.txt"; }
  std::filesystem::path Output() const { return folder_.Path() / "player.txt"; }
  std::string PlayerOutput() const { return ReadText(Output()); }
  std::string StoredSettings() const { return ReadText(Game() / "savedata/menu.inf"); }
  // The ways the player said the picture reaches the screen ("-T"), in the order said.
  std::vector<std::string> WaysSaid() const {
    std::istringstream lines(PlayerOutput());
    std::vector<std::string> ways;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(kWayLine, 0) == 0) ways.push_back(line.substr(kWayLine.size()));
    }
    return ways;
  }
  bool SaidWayOnce(std::string_view way) const {
    return WaysSaid() == std::vector<std::string>{std::string(way)};
  }

  // The player's window once it has appeared; empty when the player ended first.
  std::optional<xcb_window_t> WaitForWindow(const VirtualDesktop& desktop, ChildProcess& player) {
    std::optional<xcb_window_t> id;
    WaitUntil([&] { return (id = desktop.FindWindow(kCaption)).has_value() || player.Status(); });
    return id;
  }

  // The player in the game folder, its output in player.txt; `environment` goes over the
  // test's own (which CTest gives the platform and the sound driver).
  // `launcher` is a command that runs it ("bash", "-c", "... exec \"$@\"", "bash"), none
  // when empty.
  std::unique_ptr<ChildProcess> StartPlayer(std::vector<std::string> environment,
                                            std::vector<std::string> launcher = {}) const {
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + (folder_.Path() / "bin").string() + ":" + (path ? path : ""));
    environment.push_back("XDG_RUNTIME_DIR=" + Runtime().string());
    launcher.insert(launcher.end(), {YOMITE_PLAYER, "-W", "-T"});
    return std::make_unique<ChildProcess>(launcher, environment, Game().string(),
                                          Output().string());
  }

  // weston on a socket of its own, answering: its headless backend, or one nested in a window
  // of the X screen `nested` names, which gives it a real keyboard and pointer; empty, and
  // `whyNot` said, where none runs here.
  std::unique_ptr<ChildProcess> StartCompositor(std::string& whyNot,
                                                const NestedOutput* nested = nullptr) const {
    const std::filesystem::path log = folder_.Path() / "weston.log";
    std::filesystem::remove(Runtime() / kCompositorSocket);
    std::vector<std::string> arguments{"weston", "--socket=" + std::string(kCompositorSocket),
                                       "--idle-time=0"};
    std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + Runtime().string()};
    if (nested) {
      // A background of one colour and no panel: what is not of that colour is the player's.
      const std::filesystem::path settings = folder_.Path() / "weston.ini";
      std::ofstream(settings) << "[shell]\nbackground-image="
                              << (folder_.Path() / "none.png").string() << "\nbackground-color=0xff"
                              << std::hex << kNestedBackground << "\npanel-position=none\n";
      arguments.insert(
          arguments.end(),
          {"--backend=x11-backend.so", "--config=" + settings.string(),
           "--width=" + std::to_string(nested->width), "--height=" + std::to_string(nested->height),
           "--scale=" + std::to_string(nested->scale)});
      environment.push_back("DISPLAY=" + nested->display);
    } else {
      arguments.emplace_back("--backend=headless-backend.so");
    }
    auto compositor =
        std::make_unique<ChildProcess>(arguments, environment, folder_.Native(), log.string());
    if (!compositor->Started() || !WaitUntil([&] {
          return std::filesystem::exists(Runtime() / kCompositorSocket) ||
                 compositor->Status().has_value();
        }) ||
        compositor->Status()) {
      whyNot = ReadText(log);
      return nullptr;
    }
    return compositor;
  }
  // The player on that compositor, and on no X server.
  std::unique_ptr<ChildProcess> StartWaylandPlayer() const {
    // Qt's Wayland plugins leave memory at exit that no symbol names once they are unloaded:
    // these starts look for no leaks (the X11 ones do).
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    return StartPlayer(
        {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + std::string(kCompositorSocket), "DISPLAY=",
         "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"});
  }
  // Once the game's first module runs; false when the player ended first.
  bool WaitForTheGame(ChildProcess& player) const {
    return WaitUntil([&] {
             return Count(PlayerOutput(), kFirstModuleLine) == 1 || player.Status().has_value();
           }) &&
           !player.Status();
  }

  // The player's end once its display went away: status 10 and the one line saying so; at a
  // logout, where the signal's end came first, status 0 and nothing said.
  void ExpectEndedAsItsDisplayWentAway(ChildProcess& player, bool atALogout) const {
    const std::optional<int> status = player.WaitForExit();
    const std::string output = PlayerOutput();
    if (atALogout && status == 0) {
      EXPECT_EQ(Count(output, "yomite: "), Count(output, kWayLine)) << output;
      return;
    }
    EXPECT_EQ(status, 10) << output;
    EXPECT_NE(output.find("yomite: ended as its display went away\n"), std::string::npos) << output;
    EXPECT_EQ(Count(output, "yomite: "), Count(output, kWayLine) + 1) << output;
  }

  // A virtual desktop of `setup` with the player started on it (`environment` over the
  // display's) and its window shown: no desktop, and `whyNot` said, where no X server can be
  // started here; no window where the player ended first.
  struct ShownPlayer {
    std::unique_ptr<VirtualDesktop> desktop;
    std::unique_ptr<ChildProcess> player;
    std::optional<xcb_window_t> window;
    std::string whyNot;
  };
  ShownPlayer ShowPlayer(const DesktopSetup& setup, std::vector<std::string> environment = {}) {
    ShownPlayer shown;
    shown.desktop = VirtualDesktop::Start(folder_.Native(), shown.whyNot, setup);
    if (!shown.desktop) return shown;
    environment.push_back("DISPLAY=" + shown.desktop->Display());
    shown.player = StartPlayer(environment);
    shown.window = WaitForWindow(*shown.desktop, *shown.player);
    return shown;
  }

  TempFolder folder_;
};

// The player's window on the virtual desktop, and the design frame's areas on the screen.
class PlayerWindow {
 public:
  PlayerWindow(VirtualDesktop& desktop, xcb_window_t window) : desktop_(desktop), window_(window) {}

  xcb_window_t Id() const { return window_; }
  ScreenBox Client() const { return desktop_.ClientBox(window_); }
  ScreenBox Frame() const { return desktop_.FrameBox(window_); }
  bool CoversTheScreen() const { return Client() == desktop_.Screen(); }
  // The window manager's full screen: its state, and the window over the whole screen.
  bool FullScreen() const {
    return CoversTheScreen() && desktop_.HasState(window_, kFullScreenState);
  }
  bool Windowed(const ScreenBox& placed) const {
    return Client() == placed && !desktop_.HasState(window_, kFullScreenState);
  }
  // The picture's own X window (the widest inside the window; the bar is the other).
  ScreenBox Picture() const {
    ScreenBox widest;
    for (const ScreenBox& box : desktop_.ChildBoxes(window_)) {
      if (box.width * box.height > widest.width * widest.height) widest = box;
    }
    return widest;
  }

  // A design area on the screen, in the window (the picture lies below the menu bar).
  ScreenBox OnScreen(const ScreenBox& design) const {
    const ScreenBox client = Client();
    return {client.x + design.x, client.y + client.height - kDesignHeight + design.y, design.width,
            design.height};
  }
  ScreenPixels Capture(const ScreenBox& design) const { return desktop_.Capture(OnScreen(design)); }

  // The area once it has stayed the same for `quiet`; empty when it never settles.
  ScreenPixels Settled(const ScreenBox& design, std::chrono::milliseconds quiet = 1s) const {
    return desktop_.Settled(OnScreen(design), quiet);
  }
  // The area once it has changed from `before` and settled again.
  ScreenPixels SettledChange(const ScreenBox& design, const ScreenPixels& before) const {
    if (!WaitUntil([&] { return Capture(design) != before; })) return {};
    return Settled(design);
  }

  bool Click(int x, int y, int button = 1) const {
    const ScreenBox at = OnScreen({x, y, 0, 0});
    return desktop_.MovePointer(at.x, at.y) && desktop_.Xdotool({"click", std::to_string(button)});
  }

  // Walks the menu bar by its mnemonics: `path` opens one menu after the other ("alt+e",
  // then a letter for each submenu), and `command` runs the item and closes them all.
  bool RunMenuCommand(const std::vector<std::string>& path, const std::string& command) const {
    if (!desktop_.Activate(window_)) return false;
    int level = 0;
    for (const std::string& key : path) {
      ++level;
      if (!desktop_.Xdotool({"key", key}) ||
          !WaitUntil([&] { return desktop_.OpenPopups() == level; }))
        return false;
    }
    return desktop_.Xdotool({"key", command}) &&
           WaitUntil([&] { return desktop_.OpenPopups() == 0; });
  }

  // A dialog of the player opened, answered with `key` and gone.
  bool AnswerDialog(std::string_view title, const std::string& key) const {
    std::optional<xcb_window_t> dialog;
    if (!WaitUntil([&] { return (dialog = desktop_.FindWindow(title)).has_value(); })) return false;
    return desktop_.Activate(*dialog) && desktop_.Xdotool({"key", key}) &&
           WaitUntil([&] { return !desktop_.FindWindow(title); }) && desktop_.PointerAtRest();
  }

 private:
  VirtualDesktop& desktop_;
  xcb_window_t window_;
};

// A failure leaves the screen as it was in the build tree, in a picture of this name.
struct PictureOnFailure {
  const VirtualDesktop& desktop;
  std::string name;
  ~PictureOnFailure() {
    if (testing::Test::HasFailure())
      desktop.SavePicture(YOMITE_TEST_OUTPUT "/player_desktop_" + name + "_failure.ppm");
  }
};

// The whole play at each depth of the screen, and the way the picture takes there: the X
// window takes it as it is at 24 bits, the toolkit converts it at 16.
struct ScreenDepth {
  int depth;
  std::string_view way;
};
void PrintTo(const ScreenDepth& screen, std::ostream* out) { *out << screen.depth << " bits"; }

class PlayerAtADepth : public PlayerOnADesktop, public testing::WithParamInterface<ScreenDepth> {};

INSTANTIATE_TEST_SUITE_P(Depths, PlayerAtADepth,
                         testing::Values(ScreenDepth{24, kDirectWay},
                                         ScreenDepth{16, kToolkitForTheVisual}),
                         [](const testing::TestParamInfo<ScreenDepth>& info) {
                           return std::to_string(info.param.depth) + "Bits";
                         });

TEST_P(PlayerAtADepth, PlaysUnderAWindowManagerWithRealInput) {
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop =
      VirtualDesktop::Start(folder_.Native(), whyNot, {.depth = GetParam().depth});
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  ASSERT_TRUE(desktop->WindowManagerRuns())
      << "openbox did not start: " << ReadText(folder_.Path() / "openbox.log");
  const PictureOnFailure pictureOnFailure{*desktop, std::to_string(GetParam().depth)};

  const std::unique_ptr<ChildProcess> player = StartPlayer({"DISPLAY=" + desktop->Display()});
  ASSERT_TRUE(player->Started());
  const std::optional<xcb_window_t> id = WaitForWindow(*desktop, *player);
  ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
  const PlayerWindow window(*desktop, *id);
  // Shown at its size: the design frame below the menu bar.
  ASSERT_TRUE(WaitUntil([&] {
    const ScreenBox client = window.Client();
    return client.width == kDesignWidth && client.height > kDesignHeight;
  })) << window.Client().width
      << " x " << window.Client().height;
  ASSERT_TRUE(desktop->Activate(window.Id()));

  // The title, once it has faded in.
  ScreenPixels title;
  ASSERT_TRUE(WaitUntil([&] {
    title = window.Settled(kTitleButtons);
    return !title.empty() && !OfOneColour(title);
  }));
  const ScreenPixels titlePicture = window.Settled(kTitlePicture);
  const ScreenPixels underMenus = window.Settled(kUnderMenus);
  ASSERT_FALSE(underMenus.empty());
  EXPECT_TRUE(SaidWayOnce(GetParam().way)) << PlayerOutput();

  // Settings through the bar: the message speed "ウェイト無し" and the skip mode "全て".
  ASSERT_TRUE(window.RunMenuCommand({"alt+e", "t", "s"}, "n"));
  ASSERT_TRUE(window.RunMenuCommand({"alt+e", "d"}, "a"));
  // The picture the menus lay over is whole again once they are closed.
  EXPECT_TRUE(WaitUntil([&] { return window.Capture(kUnderMenus) == underMenus; }));
  // The About dialog, and the save folder shown by the desktop's opener.
  ASSERT_TRUE(window.RunMenuCommand({"alt+h"}, "a"));
  ASSERT_TRUE(window.AnswerDialog("About this application", "Return"));
  ASSERT_TRUE(window.RunMenuCommand({"alt+f"}, "e"));
  ASSERT_TRUE(WaitUntil([&] { return ReadText(Opened()).find("savedata") != std::string::npos; }))
      << ReadText(Opened());

  // The story's first message, then a click to the next.
  const ScreenPixels titleText = window.Capture(kMessageText);
  ASSERT_TRUE(window.Click(636, 376));
  const ScreenPixels first = window.SettledChange(kMessageText, titleText);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(window.Click(640, 400));
  const ScreenPixels second = window.SettledChange(kMessageText, first);
  ASSERT_FALSE(second.empty());
  ASSERT_NE(second, first);

  // The wheel opens the backlog; a right click closes it on the same message.
  ASSERT_TRUE(window.Click(640, 400, 4));
  const ScreenPixels backlog = window.SettledChange(kMessageText, second);
  ASSERT_FALSE(backlog.empty());
  ASSERT_TRUE(window.Click(640, 400, 3));
  ASSERT_TRUE(WaitUntil([&] { return window.Capture(kMessageText) == second; }));

  // A face chosen in フォント指定 (its first, not the one the player started with) redraws
  // the message in it.
  ASSERT_TRUE(window.RunMenuCommand({"alt+e", "t", "f"}, "Return"));
  const ScreenPixels redrawn = window.SettledChange(kMessageText, second);
  ASSERT_FALSE(redrawn.empty());

  // The resolution items size the window's client.
  const int bar = window.Client().height - kDesignHeight;
  for (const auto& [key, width, height] :
       {std::tuple{"8", 800, 600}, {"4", 1024, 768}, {"1", 1280, 960}}) {
    ASSERT_TRUE(window.RunMenuCommand({"alt+e", "g", "r"}, key));
    EXPECT_TRUE(WaitUntil([&] {
      return window.Client().width == width && window.Client().height == height + bar;
    })) << key
        << ": " << window.Client().width << " x " << window.Client().height;
  }
  ASSERT_TRUE(desktop->MovePointer(960, 540));
  ASSERT_FALSE(window.Settled(kMessageText).empty());

  // Full screen by Alt+Enter: the bar shows while the pointer is at the screen's top edge and
  // for Alt+F, which opens its first menu.
  const ScreenBox placed = window.Client();
  const ScreenBox placedFrame = window.Frame();
  ASSERT_TRUE(desktop->Activate(window.Id()));
  ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
  ASSERT_TRUE(WaitUntil([&] { return window.FullScreen(); }))
      << window.Client().width << " x " << window.Client().height << ", "
      << (desktop->HasState(window.Id(), kFullScreenState) ? "" : "not ") << "in the state";
  const ScreenBox topRows{0, 0, kScreenWidth, bar};
  const ScreenPixels hidden = desktop->Settled(topRows);
  ASSERT_FALSE(hidden.empty());
  ASSERT_TRUE(desktop->MovePointer(960, 0));
  EXPECT_TRUE(WaitUntil([&] { return desktop->Capture(topRows) != hidden; })) << "no bar";
  ASSERT_TRUE(desktop->MovePointer(960, 540));
  EXPECT_TRUE(WaitUntil([&] { return desktop->Capture(topRows) == hidden; })) << "the bar stays";
  ASSERT_TRUE(desktop->Xdotool({"key", "alt+f"}));
  EXPECT_TRUE(WaitUntil([&] { return desktop->OpenPopups() == 1; })) << "no menu";
  // The bar's first item lies at the screen's left edge, and its menu below it.
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<ScreenBox> menus = desktop->Popups();
    return menus.size() == 1 && menus[0].x < kScreenWidth / 8 && menus[0].y >= bar / 2;
  })) << "not the first menu";
  EXPECT_TRUE(WaitUntil([&] { return desktop->Capture(topRows) != hidden; })) << "no bar";
  ASSERT_TRUE(desktop->Xdotool({"key", "Escape"}));
  EXPECT_TRUE(WaitUntil([&] { return desktop->OpenPopups() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return desktop->Capture(topRows) == hidden; })) << "the bar stays";

  // Another program taking the focus ends full screen until the player has it again.
  const xcb_window_t other = desktop->ShowOtherWindow();
  EXPECT_TRUE(WaitUntil([&] { return window.Windowed(placed); }));
  ASSERT_TRUE(desktop->Activate(window.Id()));
  EXPECT_TRUE(WaitUntil([&] { return window.FullScreen(); }));
  desktop->CloseOtherWindow(other);

  // Alt+Enter brings the window back where it was, frame and client, every time.
  for (int trip = 0; trip < 10; ++trip) {
    if (trip > 0) {
      ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
      ASSERT_TRUE(WaitUntil([&] { return window.FullScreen(); })) << trip;
    }
    ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
    ASSERT_TRUE(WaitUntil([&] { return window.Windowed(placed); }))
        << trip << ": at " << window.Client().x << ", " << window.Client().y << " (was " << placed.x
        << ", " << placed.y << ")";
    // (The manager may give back the frame's extents a moment after the client's place.)
    EXPECT_TRUE(WaitUntil([&] { return window.Frame() == placedFrame; }, 5s))
        << trip << ": the frame at " << window.Frame().x << ", " << window.Frame().y << ", "
        << window.Frame().width << " x " << window.Frame().height;
  }

  // Restart, asked first, runs the game again from its title.
  ASSERT_TRUE(window.RunMenuCommand({"alt+f"}, "r"));
  ASSERT_TRUE(window.AnswerDialog("Restart", "Return"));
  EXPECT_TRUE(WaitUntil([&] { return Count(PlayerOutput(), kFirstModuleLine) == 2; }))
      << PlayerOutput();
  ASSERT_TRUE(WaitUntil([&] { return window.Capture(kTitlePicture) == titlePicture; }));

  // Ctrl held skips (every text, as chosen above); let go, the skipping stops.
  const ScreenPixels againTitle = window.Settled(kMessageText);
  ASSERT_TRUE(window.Click(636, 376));
  ScreenPixels shown = window.SettledChange(kMessageText, againTitle);
  ASSERT_FALSE(shown.empty());
  ASSERT_TRUE(desktop->Xdotool({"keydown", "Control_L"}));
  int changes = 0;
  EXPECT_TRUE(WaitUntil([&] {
    ScreenPixels now = window.Capture(kMessageText);
    if (now != shown) ++changes;
    shown = std::move(now);
    return changes >= 3;
  })) << changes
      << " changes";
  ASSERT_TRUE(desktop->Xdotool({"keyup", "Control_L"}));
  // (A transition begun before may still end.)
  shown = window.Settled(kMessageText, 2s);
  ASSERT_FALSE(shown.empty());
  EXPECT_FALSE(WaitUntil([&] { return window.Capture(kMessageText) != shown; }, 2s))
      << "skipping went on";

  // Exit in the menu asks first (and "いいえ" goes on playing); the close box asks too, and
  // "はい" ends the program with the settings stored.
  ASSERT_TRUE(window.RunMenuCommand({"alt+f"}, "x"));
  ASSERT_TRUE(window.AnswerDialog("Exit", "Escape"));
  EXPECT_FALSE(player->Status());
  // openbox's close box: the right end of the frame's title bar.
  const ScreenBox frame = window.Frame();
  ASSERT_TRUE(desktop->MovePointer(frame.x + frame.width - 12, frame.y + 10));
  ASSERT_TRUE(desktop->Xdotool({"click", "1"}));
  ASSERT_TRUE(window.AnswerDialog("Exit", "Return"));
  EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
  const std::string settings = StoredSettings();
  EXPECT_EQ(Setting(settings, "FontSpeed"), "0x00000000") << settings;
  EXPECT_EQ(Setting(settings, "SkipMode"), "0x00000001") << settings;
  EXPECT_EQ(Setting(settings, "ScreenResolution"), "0x00000000") << settings;
  EXPECT_EQ(Setting(settings, "FullScreenMode"), "0x00000000") << settings;
  EXPECT_NE(Setting(settings, "FontName"), "") << settings;
  EXPECT_NE(Setting(settings, "FontName"), "MS Gothic") << settings;
}

// Full screen by Alt+Enter during play, there and back and there again: the window manager's
// full screen where one runs, over its panel too (icewm's taskbar along the screen's bottom,
// where the picture's bars must show instead); without one, and where the manager lists no
// full-screen state, the window covers the screen.
TEST_F(PlayerOnADesktop, FullScreenIsTheWindowManagersAndComesBackToItsPlace) {
  const struct {
    std::string name;
    DesktopSetup setup;
    bool panel;
  } cases[] = {{"icewm", {.manager = "icewm"}, true},
               {"unmanaged", {.manager = ""}, false},
               {"no-full-screen", {.manager = "", .checkWithoutFullScreen = true}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whyNot;
    const std::unique_ptr<VirtualDesktop> desktop =
        VirtualDesktop::Start(folder_.Native(), whyNot, c.setup);
    if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
    ASSERT_EQ(desktop->WindowManagerRuns(), !c.setup.manager.empty())
        << ReadText(folder_.Path() / (c.setup.manager + ".log"));
    const PictureOnFailure pictureOnFailure{*desktop, c.name};
    const std::unique_ptr<ChildProcess> player = StartPlayer({"DISPLAY=" + desktop->Display()});
    const std::optional<xcb_window_t> id = WaitForWindow(*desktop, *player);
    ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
    const PlayerWindow window(*desktop, *id);
    ASSERT_TRUE(WaitUntil([&] { return window.Client().width == kDesignWidth; }));
    if (!c.setup.manager.empty()) {
      ASSERT_TRUE(desktop->Activate(window.Id()));
    }

    // The story's first message.
    const ScreenPixels title = window.Settled(kMessageText);
    ASSERT_FALSE(title.empty());
    ASSERT_TRUE(window.Click(636, 376));
    ASSERT_FALSE(window.SettledChange(kMessageText, title).empty());
    const ScreenBox placed = window.Client();
    // The bottom rows: at the left, in the picture's bar; across, in the picture.
    const ScreenBox bottomLeft{0, kScreenHeight - 26, 200, 26};
    const ScreenBox bottom{0, kScreenHeight - 26, kScreenWidth, 26};
    const ScreenPixels panel = desktop->Capture(bottom);
    for (int trip = 0; trip < 2; ++trip) {
      ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
      if (c.setup.manager.empty()) {
        ASSERT_TRUE(WaitUntil([&] { return window.CoversTheScreen(); })) << trip;
      } else {
        ASSERT_TRUE(WaitUntil([&] { return window.FullScreen(); }))
            << trip << ": " << (desktop->HasState(window.Id(), kFullScreenState) ? "" : "not ")
            << "in the state";
      }
      if (c.panel) {
        EXPECT_TRUE(WaitUntil([&] {
          return AllBlack(desktop->Capture(bottomLeft)) && desktop->Capture(bottom) != panel;
        })) << trip
            << ": the panel lies over the picture";
      }
      ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
      ASSERT_TRUE(WaitUntil([&] {
        return c.setup.manager.empty() ? window.Client() == placed : window.Windowed(placed);
      })) << trip
          << ": at " << window.Client().x << ", " << window.Client().y;
    }
    player->Signal(SIGTERM);
    EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
  }
}

// Without a window manager nothing gives the window the keyboard: it takes it when it shows
// and again when a dialog closes, so the shortcuts work before any click (a click would also
// reach the game).
TEST_F(PlayerOnADesktop, WithoutAWindowManagerTheWindowTakesTheKeyboard) {
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop =
      VirtualDesktop::Start(folder_.Native(), whyNot, {.manager = ""});
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  const PictureOnFailure pictureOnFailure{*desktop, "keyboard"};
  const std::unique_ptr<ChildProcess> player = StartPlayer({"DISPLAY=" + desktop->Display()});
  const std::optional<xcb_window_t> id = WaitForWindow(*desktop, *player);
  ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
  const PlayerWindow window(*desktop, *id);
  ASSERT_TRUE(WaitUntil([&] { return window.Client().width == kDesignWidth; }));
  ASSERT_FALSE(window.Settled(kMessageText).empty());
  const ScreenBox placed = window.Client();
  // The pointer rests over the picture, where the keys would go without a focus of their own.
  const ScreenBox middle = window.OnScreen({640, 480, 0, 0});
  ASSERT_TRUE(desktop->MovePointer(middle.x, middle.y));

  const auto fullScreenThereAndBack = [&] {
    EXPECT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
    EXPECT_TRUE(WaitUntil([&] { return window.CoversTheScreen(); })) << "no full screen";
    EXPECT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
    EXPECT_TRUE(WaitUntil([&] { return window.Client() == placed; })) << "not back";
  };
  {
    SCOPED_TRACE("before any click");
    fullScreenThereAndBack();
  }
  // ファイル › 終了 asks; Esc answers "いいえ" and the game goes on.
  ASSERT_TRUE(desktop->Xdotool({"key", "alt+f"}));
  ASSERT_TRUE(WaitUntil([&] { return desktop->OpenPopups() == 1; }));
  ASSERT_TRUE(desktop->Xdotool({"key", "x"}));
  ASSERT_TRUE(WaitUntil([&] { return desktop->FindWindow("Exit").has_value(); }));
  ASSERT_TRUE(desktop->PointerAtRest());
  ASSERT_TRUE(desktop->Xdotool({"key", "Escape"}));
  ASSERT_TRUE(WaitUntil([&] { return !desktop->FindWindow("Exit"); }));
  {
    SCOPED_TRACE("after the dialog");
    fullScreenThereAndBack();
  }
  EXPECT_FALSE(player->Status());
  player->Signal(SIGTERM);
  EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
}

// Where the window covers the screen itself (no manager, or one that lists no full-screen
// state), it comes back from full screen to the very pixel it was moved to, at scales whose
// logical pixels do not fall on it.
TEST_F(PlayerOnADesktop, WhereTheWindowCoversTheScreenItselfItComesBackToTheWindowsPixel) {
  const struct {
    std::string name;
    DesktopSetup setup;
    std::string scale;
  } cases[] = {
      {"unmanaged_1.5", {.width = 3000, .height = 2200, .manager = ""}, "1.5"},
      {"unmanaged_2", {.width = 3000, .height = 2200, .manager = ""}, "2"},
      {"no-full-screen_1.5",
       {.width = 3000, .height = 2200, .manager = "", .checkWithoutFullScreen = true},
       "1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [desktop, player, id, whyNot] =
        ShowPlayer(c.setup, {"QT_SCREEN_SCALE_FACTORS=" + c.scale});
    if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
    const PictureOnFailure pictureOnFailure{*desktop, "moved_" + c.name};
    ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
    const PlayerWindow window(*desktop, *id);
    ASSERT_FALSE(window.Settled(kMessageText).empty());
    ASSERT_TRUE(desktop->Xdotool({"windowmove", "--sync", std::to_string(*id), "301", "203"}));
    ASSERT_TRUE(WaitUntil([&] { return window.Client().x == 301 && window.Client().y == 203; }));
    const ScreenBox placed = window.Client();
    for (int trip = 0; trip < 2; ++trip) {
      ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
      // Exactly the screen's device pixels, though its logical size falls between them.
      ASSERT_TRUE(WaitUntil([&] { return window.CoversTheScreen(); }))
          << trip << ": " << window.Client().x << ", " << window.Client().y << ", "
          << window.Client().width << " x " << window.Client().height;
      ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
      EXPECT_TRUE(WaitUntil([&] { return window.Client() == placed; }, 10s))
          << trip << ": at " << window.Client().x << ", " << window.Client().y;
    }
    player->Signal(SIGTERM);
    EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
  }
}

// A dialog opens where the program places it, in the screen's device pixels at every scale:
// its frame centred over the client's size from the window frame's corner, and in full screen
// on the screen (the manager's frame, which the dialog's is like, counted in both).
TEST_F(PlayerOnADesktop, ADialogIsCentredInDevicePixelsAtEveryScale) {
  const struct {
    std::string name;
    DesktopSetup setup;
    std::string scale;
  } cases[] = {
      {"unmanaged_2", {.width = 2560, .height = 1600, .manager = ""}, "2"},
      {"openbox_2", {.width = 2560, .height = 1600}, "2"},
      {"unmanaged_1.5", {.width = 2560, .height = 1600, .manager = ""}, "1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [desktop, player, id, whyNot] =
        ShowPlayer(c.setup, {"QT_SCREEN_SCALE_FACTORS=" + c.scale});
    if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
    const PictureOnFailure pictureOnFailure{*desktop, "centred_" + c.name};
    ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
    const PlayerWindow window(*desktop, *id);
    ASSERT_TRUE(WaitUntil([&] { return window.Client().width == kDesignWidth; }));
    ASSERT_FALSE(window.Settled(kMessageText).empty());
    // (Without a manager the window takes the keyboard itself.)
    const auto focused = [&] { return c.setup.manager.empty() || desktop->Activate(window.Id()); };
    // Exit through the bar: its frame's corner `over`'s corner and half of what `size` leaves
    // beside it (a pixel either way where the scale rounds).
    const auto exitCentred = [&](const ScreenBox& over, int width, int height) {
      if (!focused() || !desktop->Xdotool({"key", "alt+f"}) ||
          !WaitUntil([&] { return desktop->OpenPopups() == 1; }) || !desktop->Xdotool({"key", "x"}))
        return testing::AssertionFailure() << "no menu";
      std::optional<xcb_window_t> dialog;
      if (!WaitUntil([&] { return (dialog = desktop->FindWindow("Exit")).has_value(); }) ||
          !desktop->PointerAtRest())
        return testing::AssertionFailure() << "no dialog";
      ScreenBox frame;
      const bool centred = WaitUntil(
          [&] {
            frame = desktop->FrameBox(*dialog);
            return std::abs(frame.x - (over.x + (width - frame.width) / 2)) <= 1 &&
                   std::abs(frame.y - (over.y + (height - frame.height) / 2)) <= 1;
          },
          5s);
      if (!desktop->Xdotool({"key", "Escape"}) ||
          !WaitUntil([&] { return !desktop->FindWindow("Exit"); }))
        return testing::AssertionFailure() << "not answered";
      if (centred) return testing::AssertionSuccess();
      return testing::AssertionFailure()
             << "the frame at " << frame.x << ", " << frame.y << ", " << frame.width << " x "
             << frame.height << " over " << over.x << ", " << over.y << ", " << width << " x "
             << height;
    };
    EXPECT_TRUE(exitCentred(window.Frame(), kDesignWidth, kDesignHeight)) << "in the window";
    ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
    ASSERT_TRUE(WaitUntil([&] { return window.CoversTheScreen(); }));
    const ScreenBox screen = desktop->Screen();
    EXPECT_TRUE(exitCentred(screen, screen.width, screen.height)) << "in full screen";
    player->Signal(SIGTERM);
    EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
  }
}

// Wherever the window is, a dialog opens on the screen, clear of the manager's panels: under
// managers that frame it once it shows, over a window dragged almost off the screen, its frame
// whole; larger than the screen, its default button whole.
TEST_F(PlayerOnADesktop, ADialogOpensOnTheScreenWhereverItsWindowIs) {
  const struct {
    std::string name;
    DesktopSetup setup;
    std::optional<std::pair<int, int>> moveTo;
    std::vector<std::string> environment;
    // Through the manager's close (as its close box), or the bar's menu and its item.
    std::vector<std::string> keys;
    std::string title;
    bool wholeFrame;
  } cases[] = {
      {"jwm_top_left", {.manager = "jwm"}, {{-1100, -850}}, {}, {"alt+F4"}, "Exit", true},
      {"fluxbox_top_left", {.manager = "fluxbox"}, {{-1100, -850}}, {}, {"alt+F4"}, "Exit", true},
      {"openbox_top_left", {}, {{-1100, -850}}, {}, {"alt+F4"}, "Exit", true},
      {"jwm_bottom_right",
       {.manager = "jwm"},
       {{kScreenWidth - 180, kScreenHeight - 150}},
       {},
       {"alt+F4"},
       "Exit",
       true},
      {"unmanaged_larger_than_the_screen",
       {.width = 640, .height = 480, .manager = ""},
       std::nullopt,
       {"QT_FONT_DPI=200", "QT_ENABLE_HIGHDPI_SCALING=0"},
       {"alt+h", "a"},
       "About this application",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Output());
    const auto [desktop, player, id, whyNot] = ShowPlayer(c.setup, c.environment);
    if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
    ASSERT_EQ(desktop->WindowManagerRuns(), !c.setup.manager.empty())
        << ReadText(folder_.Path() / (c.setup.manager + ".log"));
    const PictureOnFailure pictureOnFailure{*desktop, "on_screen_" + c.name};
    ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
    const PlayerWindow window(*desktop, *id);
    ASSERT_TRUE(WaitUntil([&] { return Count(PlayerOutput(), kFirstModuleLine) == 1; }));
    if (c.moveTo) {
      const auto [x, y] = *c.moveTo;
      ASSERT_TRUE(desktop->Xdotool(
          {"windowmove", "--sync", std::to_string(*id), std::to_string(x), std::to_string(y)}));
      // (Some managers put the frame there, some the client.)
      ASSERT_TRUE(WaitUntil([&] {
        const ScreenBox frame = window.Frame();
        const ScreenBox client = window.Client();
        return (frame.x == x && frame.y == y) || (client.x == x && client.y == y);
      })) << window.Frame().x
          << ", " << window.Frame().y;
    }
    // The keys again where no dialog came of them: a loaded machine's manager may lose a key
    // that it grabs (Alt+F4) while it is busy with the move.
    std::optional<xcb_window_t> dialog;
    const auto opened = [&] { return (dialog = desktop->FindWindow(c.title)).has_value(); };
    for (int attempt = 0; attempt < 3 && !opened(); ++attempt) {
      // (Without a manager the window takes the keyboard itself, once its first pass of the
      // toolkit after the start has shown it.)
      ASSERT_TRUE(c.setup.manager.empty()
                      ? WaitUntil([&] { return desktop->HasKeyboard(window.Id()); })
                      : desktop->Activate(window.Id()));
      for (size_t key = 0; key < c.keys.size(); ++key) {
        ASSERT_TRUE(desktop->Xdotool({"key", c.keys[key]}));
        if (key + 1 < c.keys.size()) {
          ASSERT_TRUE(
              WaitUntil([&] { return desktop->OpenPopups() == static_cast<int>(key) + 1; }));
        }
      }
      WaitUntil(opened, 10s);
    }
    ASSERT_TRUE(dialog) << "no dialog came of the keys";
    ASSERT_TRUE(desktop->PointerAtRest());
    const ScreenBox area = desktop->WorkArea();
    const auto mustShow = [&] {
      if (c.wholeFrame) return desktop->FrameBox(*dialog);
      // About's "OK": 99, 129, 50 x 14 of its 247 x 150 dialog units.
      const ScreenBox client = desktop->ClientBox(*dialog);
      return ScreenBox{client.x + client.width * 99 / 247, client.y + client.height * 129 / 150,
                       client.width * 50 / 247, client.height * 14 / 150};
    };
    // (A manager may frame the dialog a moment after the pointer has come to rest.)
    EXPECT_TRUE(WaitUntil([&] { return Inside(mustShow(), area); }, 5s))
        << mustShow().x << ", " << mustShow().y << ", " << mustShow().width << " x "
        << mustShow().height << " in " << area.x << ", " << area.y << ", " << area.width << " x "
        << area.height;
    ASSERT_TRUE(desktop->Xdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return !desktop->FindWindow(c.title); }));
    player->Signal(SIGTERM);
    EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
  }
}

// A large interface font widens the menu bar past a small picture: what lies beside the
// picture is black after every change of size and of full screen, and "-T" says the way the
// picture reaches the screen each time it changes, and only then.
TEST_F(PlayerOnADesktop, BesideANarrowPictureAllIsBlackAndEachChangeOfWayIsSaid) {
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop = VirtualDesktop::Start(folder_.Native(), whyNot);
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  ASSERT_TRUE(desktop->WindowManagerRuns());
  const PictureOnFailure pictureOnFailure{*desktop, "strip"};
  // Started at 1024 x 768, as stored from before.
  folder_.Write("game/savedata/menu.inf", "ScreenResolution=0x00000001\n");
  const std::unique_ptr<ChildProcess> player = StartPlayer(
      {"DISPLAY=" + desktop->Display(), "QT_FONT_DPI=200", "QT_ENABLE_HIGHDPI_SCALING=0"});
  const std::optional<xcb_window_t> id = WaitForWindow(*desktop, *player);
  ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
  const PlayerWindow window(*desktop, *id);
  ASSERT_TRUE(desktop->Activate(window.Id()));
  ASSERT_TRUE(WaitUntil([&] { return window.Picture().height == 768; }));
  ASSERT_FALSE(window.Settled(kMessageText).empty());
  // The columns of the picture's X window right of a picture `width` wide, all black.
  const auto besideIsBlack = [&](int width) {
    return WaitUntil(
        [&] {
          const ScreenBox picture = window.Picture();
          return picture.width > width &&
                 AllBlack(desktop->Capture(
                     {picture.x + width, picture.y, picture.width - width, picture.height}));
        },
        10s);
  };
  ASSERT_TRUE(window.RunMenuCommand({"alt+e", "g", "r"}, "6"));
  ASSERT_TRUE(WaitUntil([&] { return window.Picture().height == 480; }));
  ASSERT_GT(window.Picture().width, 640) << "the bar is no wider than the picture";
  EXPECT_TRUE(besideIsBlack(640)) << "after the change of size";
  ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
  ASSERT_TRUE(WaitUntil([&] { return window.FullScreen(); }));
  ASSERT_TRUE(desktop->Xdotool({"key", "alt+Return"}));
  ASSERT_TRUE(WaitUntil([&] { return window.Picture().height == 480; }));
  EXPECT_TRUE(besideIsBlack(640)) << "after full screen";
  EXPECT_TRUE(WaitUntil([&] { return WaysSaid().size() >= 4; }, 10s));
  EXPECT_EQ(WaysSaid(),
            (std::vector<std::string>{std::string(kDirectWay), std::string(kWiderWindowWay),
                                      std::string(kFullScreenWay), std::string(kWiderWindowWay)}))
      << PlayerOutput();
  player->Signal(SIGTERM);
  EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
}

// At a fractional scale (1.5 device pixels a logical pixel) every resolution shows the whole
// picture: its X window inside the window and no smaller than the picture, the picture's last
// column and row on the screen following the scene (the title, then the story), and what lies
// beside the picture black.
TEST_F(PlayerOnADesktop, AtAFractionalScaleTheWholePictureIsShown) {
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop =
      VirtualDesktop::Start(folder_.Native(), whyNot, {.width = 3000, .height = 2200});
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  ASSERT_TRUE(desktop->WindowManagerRuns());
  const PictureOnFailure pictureOnFailure{*desktop, "scaled"};
  const std::unique_ptr<ChildProcess> player =
      StartPlayer({"DISPLAY=" + desktop->Display(), "QT_SCREEN_SCALE_FACTORS=1.5"});
  const std::optional<xcb_window_t> id = WaitForWindow(*desktop, *player);
  ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
  const PlayerWindow window(*desktop, *id);
  ASSERT_TRUE(desktop->Activate(window.Id()));
  // The edges of a picture of `width` x `height` at the picture's X window's corner: its last
  // column and row, and the columns and rows beside it.
  struct Edges {
    ScreenPixels last;
    ScreenPixels beside;
  };
  const auto edges = [&](int width, int height) {
    const ScreenBox picture = window.Picture();
    Edges e;
    for (const ScreenBox& box : {ScreenBox{picture.x + width - 1, picture.y, 1, height},
                                 ScreenBox{picture.x, picture.y + height - 1, width, 1}}) {
      const ScreenPixels pixels = desktop->Capture(box);
      e.last.insert(e.last.end(), pixels.begin(), pixels.end());
    }
    for (const ScreenBox& box :
         {ScreenBox{picture.x + width, picture.y, picture.width - width, picture.height},
          ScreenBox{picture.x, picture.y + height, width, picture.height - height}}) {
      if (box.width <= 0 || box.height <= 0) continue;
      const ScreenPixels pixels = desktop->Capture(box);
      e.beside.insert(e.beside.end(), pixels.begin(), pixels.end());
    }
    return e;
  };
  // The title, once it has faded in.
  ASSERT_TRUE(WaitUntil([&] {
    const ScreenBox picture = window.Picture();
    const ScreenPixels buttons =
        desktop->Settled({picture.x + kTitleButtons.x, picture.y + kTitleButtons.y,
                          kTitleButtons.width, kTitleButtons.height});
    return !buttons.empty() && !OfOneColour(buttons);
  }));
  EXPECT_TRUE(SaidWayOnce("through the toolkit's painting (a device pixel ratio of 1.5)"))
      << PlayerOutput();
  for (const auto& [key, width, height] :
       {std::tuple{"1", 1280, 960}, {"4", 1024, 768}, {"6", 640, 480}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ASSERT_TRUE(window.RunMenuCommand({"alt+e", "g", "r"}, key));
    // (Resized: a few rows beside the picture at most; a wider bar may widen the window.)
    ASSERT_TRUE(WaitUntil([&] {
      const ScreenBox picture = window.Picture();
      return picture.width >= width && picture.height < height + 4;
    })) << window.Picture().width
        << " x " << window.Picture().height;
    const ScreenBox picture = window.Picture();
    EXPECT_TRUE(Inside(picture, window.Client()))
        << picture.x << ", " << picture.y << ", " << picture.width << " x " << picture.height;
    EXPECT_GE(picture.height, height);
    EXPECT_GE(picture.width, width);
    // The title, then the story's first message.
    const ScreenBox titleButtons{picture.x + kTitleButtons.x * width / kDesignWidth,
                                 picture.y + kTitleButtons.y * height / kDesignHeight,
                                 kTitleButtons.width * width / kDesignWidth,
                                 kTitleButtons.height * height / kDesignHeight};
    const ScreenPixels buttons = desktop->Settled(titleButtons);
    ASSERT_FALSE(buttons.empty());
    const Edges onTitle = edges(width, height);
    ASSERT_TRUE(desktop->MovePointer(picture.x + 636 * width / kDesignWidth,
                                     picture.y + 376 * height / kDesignHeight));
    ASSERT_TRUE(desktop->Xdotool({"click", "1"}));
    ASSERT_TRUE(WaitUntil([&] { return desktop->Capture(titleButtons) != buttons; }));
    ASSERT_FALSE(desktop->Settled(titleButtons).empty());
    Edges inStory;
    EXPECT_TRUE(WaitUntil([&] {
      inStory = edges(width, height);
      return inStory.last != onTitle.last || (AllBlack(inStory.last) && AllBlack(onTitle.last));
    })) << "the picture's last column and row stay as they were";
    for (const Edges& e : {onTitle, inStory}) {
      EXPECT_TRUE(e.beside.empty() || AllBlack(e.beside)) << "beside the picture";
    }
    // Back to the title for the next.
    ASSERT_TRUE(window.RunMenuCommand({"alt+f"}, "r"));
    ASSERT_TRUE(window.AnswerDialog("Restart", "Return"));
  }
  player->Signal(SIGTERM);
  EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
}

// A screen of 8 bits a pixel cannot show the window: the player says so in one line, only
// what is wrong there, and ends as it does without a display.
TEST_F(PlayerOnADesktop, AScreenOfTooFewColoursIsSaidInOneLine) {
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop =
      VirtualDesktop::Start(folder_.Native(), whyNot, {.depth = 8, .manager = ""});
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  const std::unique_ptr<ChildProcess> player = StartPlayer({"DISPLAY=" + desktop->Display()});
  EXPECT_EQ(player->WaitForExit(), 7) << PlayerOutput();
  const std::string output = PlayerOutput();
  EXPECT_NE(output.find("colour depth of 8 bits; the player needs 15 bits or more\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("display to open"), std::string::npos) << output;
  EXPECT_EQ(output.find("xvfb-run"), std::string::npos) << output;
  EXPECT_EQ(Count(output, "\n"), 1) << output;
}

// Where a headless Wayland compositor (weston's) runs, the player plays on it natively and a
// termination signal ends it as a closed window does.
TEST_F(PlayerOnADesktop, PlaysOnAHeadlessWaylandCompositor) {
  std::string whyNot;
  const std::unique_ptr<ChildProcess> compositor = StartCompositor(whyNot);
  if (!compositor) GTEST_SKIP() << "no headless Wayland compositor runs here: " << whyNot;
  const std::unique_ptr<ChildProcess> player = StartWaylandPlayer();
  ASSERT_TRUE(WaitForTheGame(*player)) << PlayerOutput();
  player->Signal(SIGTERM);
  EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
  EXPECT_FALSE(StoredSettings().empty());
}

// A Wayland compositor that goes away (a crash takes its clients with it) does not lose the
// run either: the exit's writes are made, and the one line says the display went away. A
// first run, and a later one over the settings an earlier run left (which its exit reads
// again first); at a logout the compositor is killed as the signal comes.
TEST_F(PlayerOnADesktop, WhenTheWaylandCompositorGoesAwayTheExitsWritesAreMade) {
  constexpr int kAtALogout = 0;
  const struct {
    const char* what;
    bool laterRun;  // over the settings the case before left
    int signal;     // to the compositor, or kAtALogout
  } cases[] = {
      {"a first run, the compositor killed", false, SIGKILL},
      {"a first run, the compositor ended", false, SIGTERM},
      {"a later run, the compositor killed", true, SIGKILL},
      {"a later run at a logout", true, kAtALogout},
  };
  const std::filesystem::path saves = Game() / "savedata";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.laterRun) {
      ASSERT_TRUE(std::filesystem::exists(saves / "menu.inf"));
      // What is there after the end is this run's own.
      std::filesystem::remove(saves / "savedata.g");
    } else {
      std::filesystem::remove_all(saves);
    }
    std::filesystem::remove(Output());
    std::string whyNot;
    const std::unique_ptr<ChildProcess> compositor = StartCompositor(whyNot);
    if (!compositor) GTEST_SKIP() << "no headless Wayland compositor runs here: " << whyNot;
    const std::unique_ptr<ChildProcess> player = StartWaylandPlayer();
    ASSERT_TRUE(WaitForTheGame(*player)) << PlayerOutput();
    if (c.signal == kAtALogout) {
      player->Signal(SIGTERM);
      compositor->Signal(SIGKILL);
    } else {
      compositor->Signal(c.signal);
    }
    ExpectEndedAsItsDisplayWentAway(*player, c.signal == kAtALogout);
    EXPECT_FALSE(StoredSettings().empty());
    EXPECT_TRUE(std::filesystem::exists(saves / "savedata.g"));
  }
}

// The bounds of what is not of `colour` (0xRRGGBB) in the pixels of an area `width` wide: the
// rows and columns with more than `least` such pixels (the pointer's picture has fewer),
// relative to the area; empty when there is none.
ScreenBox BoundsNotOf(const ScreenPixels& pixels, int width, std::uint32_t colour, int least) {
  const int height = width > 0 ? static_cast<int>(pixels.size()) / width : 0;
  std::vector<int> rows(static_cast<size_t>(height));
  std::vector<int> columns(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[static_cast<size_t>(y * width + x)] == colour) continue;
      ++rows[static_cast<size_t>(y)];
      ++columns[static_cast<size_t>(x)];
    }
  }
  const auto first = [least](const std::vector<int>& counts) {
    return static_cast<int>(
        std::find_if(counts.begin(), counts.end(), [least](int n) { return n > least; }) -
        counts.begin());
  };
  const auto last = [least](const std::vector<int>& counts) {
    return static_cast<int>(counts.rend() - std::find_if(counts.rbegin(), counts.rend(),
                                                         [least](int n) { return n > least; }));
  };
  const int top = first(rows);
  if (top == height) return {};
  const int left = first(columns);
  return {left, top, last(columns) - left, last(rows) - top};
}

// On a Wayland compositor (weston's, nested in a window of a virtual X screen, which gives it a
// real keyboard and pointer) full screen is the compositor's own, by Alt+Enter and by the menu
// command: the picture letterboxed over the whole output, and back the window as it was, at its
// size and painted. A dialog opened in full screen keeps it and says nothing on standard error
// (the pointer is not glided where the compositor does not let it move), and the exit stores
// the mode the window is in. At output scales 1 and 2.
TEST_F(PlayerOnADesktop, OnAWaylandCompositorFullScreenIsTheCompositorsBothWays) {
  constexpr std::uint32_t kBlack = 0;
  for (const int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    std::filesystem::remove_all(Game() / "savedata");
    std::filesystem::remove(Output());
    std::string whyNot;
    // The output in device pixels, and the X screen around its window.
    const ScreenBox output{0, 0, 1400 * scale, 1100 * scale};
    const std::unique_ptr<VirtualDesktop> desktop = VirtualDesktop::Start(
        folder_.Native(), whyNot,
        {.width = output.width + 64, .height = output.height + 64, .manager = ""});
    if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
    const NestedOutput nested{desktop->Display(), 1400, 1100, scale};
    const std::unique_ptr<ChildProcess> compositor = StartCompositor(whyNot, &nested);
    std::optional<xcb_window_t> outputWindow;
    if (!compositor || !WaitUntil([&] {
          return (outputWindow = desktop->FindWindow("Weston Compositor - screen0")).has_value() ||
                 compositor->Status().has_value();
        }) ||
        !outputWindow)
      GTEST_SKIP() << "no nested Wayland compositor runs here: " << whyNot
                   << ReadText(folder_.Path() / "weston.log");
    ASSERT_EQ(desktop->ClientBox(*outputWindow), output);
    ASSERT_TRUE(desktop->Xdotool({"windowfocus", "--sync", std::to_string(*outputWindow)}));
    const std::unique_ptr<ChildProcess> player = StartWaylandPlayer();
    const PictureOnFailure pictureOnFailure{*desktop, "wayland_" + std::to_string(scale)};
    ASSERT_TRUE(WaitForTheGame(*player)) << PlayerOutput();

    // What of the output is not the background is the window: its frame, its bar and its
    // picture, at one picture pixel per device pixel.
    const int least = 40 * scale;
    const auto windowBox = [&] {
      return BoundsNotOf(desktop->Capture(output), output.width, kNestedBackground, least);
    };
    ScreenBox placed;
    ASSERT_TRUE(WaitUntil([&] {
      placed = windowBox();
      return placed.width > kDesignWidth && placed.height > kDesignHeight;
    })) << placed.width
        << " x " << placed.height;
    ASSERT_FALSE(desktop->Settled(output).empty());
    placed = windowBox();
    // A part of the picture clear of the frame, the bar and the title's buttons.
    const auto pictureBox = [](const ScreenBox& window) {
      return ScreenBox{window.x + 40, window.y + window.height - 300, 400, 260};
    };
    const ScreenPixels picture = desktop->Capture(pictureBox(placed));
    ASSERT_FALSE(OfOneColour(picture));
    // The letterboxed picture over the whole output, its bands black.
    const int shownHeight = output.width * kDesignHeight / kDesignWidth;
    const ScreenBox letterboxed{0, (output.height - shownHeight) / 2, output.width, shownHeight};
    const auto fullScreen = [&] {
      const ScreenBox shown = BoundsNotOf(desktop->Capture(output), output.width, kBlack, least);
      return std::abs(shown.x - letterboxed.x) <= 1 && std::abs(shown.y - letterboxed.y) <= 1 &&
             std::abs(shown.width - letterboxed.width) <= 1 &&
             std::abs(shown.height - letterboxed.height) <= 1;
    };
    const auto windowedAsBefore = [&] {
      const ScreenBox now = windowBox();
      return now.width == placed.width && now.height == placed.height &&
             desktop->Capture(pictureBox(now)) == picture;
    };
    // What the player shows is seen only on the output: each key waits for what it opens.
    const auto pressAndSeeAChange = [&](const std::vector<std::string>& keys) {
      const ScreenPixels before = desktop->Capture(output);
      return desktop->PressChord(keys) &&
             WaitUntil([&] { return desktop->Capture(output) != before; });
    };
    const auto runFullScreenItem = [&] {
      return pressAndSeeAChange({"alt", "e"}) && pressAndSeeAChange({"g"}) &&
             pressAndSeeAChange({"f"});
    };
    for (int trip = 0; trip < 4; ++trip) {
      // Alt+Enter twice, then the item of 設定/ゲーム › 画面 twice.
      const bool byMenu = trip >= 2;
      ASSERT_TRUE(byMenu ? runFullScreenItem() : desktop->PressChord({"alt", "Return"})) << trip;
      ASSERT_TRUE(WaitUntil(fullScreen)) << trip;
      ASSERT_TRUE(byMenu ? runFullScreenItem() : desktop->PressChord({"alt", "Return"})) << trip;
      ASSERT_TRUE(WaitUntil(windowedAsBefore))
          << trip << ": " << windowBox().width << " x " << windowBox().height;
    }

    // The Exit dialog over full screen (ファイル › 終了), answered by Esc ("いいえ").
    ASSERT_TRUE(desktop->PressChord({"alt", "Return"}));
    ASSERT_TRUE(WaitUntil(fullScreen));
    const ScreenPixels covered = desktop->Settled(output);
    ASSERT_FALSE(covered.empty());
    const std::string saidBefore = PlayerOutput();
    ASSERT_TRUE(pressAndSeeAChange({"alt", "f"}));
    ASSERT_TRUE(pressAndSeeAChange({"x"}));
    // The menu and its bar are gone (the compositor's pointer rests in the top left corner,
    // where it starts: nothing here moves it), and the dialog shows over the picture.
    const ScreenBox topBand{64 * scale, 0, output.width - 64 * scale, letterboxed.y / 2};
    ASSERT_TRUE(WaitUntil([&] {
      const ScreenPixels shown = desktop->Settled(output, 500ms);
      return !shown.empty() && shown != covered && AllBlack(desktop->Capture(topBand));
    })) << "no dialog over the picture";
    ASSERT_TRUE(fullScreen());
    ASSERT_TRUE(desktop->PressChord({"Escape"}));
    EXPECT_TRUE(WaitUntil([&] { return desktop->Capture(output) == covered; }))
        << "full screen did not stay";
    EXPECT_EQ(PlayerOutput(), saidBefore);

    player->Signal(SIGTERM);
    EXPECT_EQ(player->WaitForExit(), 0) << PlayerOutput();
    EXPECT_EQ(Setting(StoredSettings(), "FullScreenMode"), "0x00000001");
  }
}

// A termination signal ends the player whatever its files at the exit are, with no dialog
// waiting: a folder in the place of "menu.inf" (told at start, then read again at the exit),
// the same with the exit's file-error dialog open when the signal comes, and a damaged global
// file held in its place (left byte for byte). The one line names what was not written.
TEST_F(PlayerOnADesktop, ATerminationSignalEndsThePlayerWhateverItsFilesAre) {
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop = VirtualDesktop::Start(folder_.Native(), whyNot);
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  const PictureOnFailure pictureOnFailure{*desktop, "signal"};
  const std::filesystem::path saves = Game() / "savedata";
  const std::string menuLine =
      "yomite: ended by a termination signal over \"savedata/menu.inf\", which cannot be read; "
      "not written: \"savedata/menu.inf\" (settings)\n";
  const auto menuInfAsItWas = [&] {
    return std::filesystem::is_directory(saves / "menu.inf/theirs") &&
           std::distance(std::filesystem::directory_iterator(saves / "menu.inf"),
                         std::filesystem::directory_iterator()) == 1;
  };
  const struct {
    const char* what;
    std::function<void()> place;
    bool exitDialogOpen;
    int status;
    std::string line;
    // The player's file that must be as it was before the start.
    std::function<bool()> asItWas;
    bool startNotice = true;
    std::vector<std::string> launcher = {};
  } cases[] = {
      {"a folder in the place of menu.inf",
       [&] { std::filesystem::create_directories(saves / "menu.inf/theirs"); }, false, 8, menuLine,
       menuInfAsItWas},
      {"the same, with the exit's dialog open",
       [&] { std::filesystem::create_directories(saves / "menu.inf/theirs"); }, true, 8, menuLine,
       menuInfAsItWas},
      {"a damaged global file that cannot be kept aside",
       [&] {
         std::filesystem::create_directories(saves);
         for (int n = 0; n < 1000; ++n) {
           std::ofstream(saves / ("savedata.g" + (n == 0 ? "" : "." + std::to_string(n)) + ".bad"))
               << "taken";
         }
         std::ofstream(saves / "savedata.g") << "damaged unlocks";
       },
       false, 0,
       "yomite: not written: \"savedata/savedata.g\" (read marks and unlocks), which is damaged "
       "and could not be kept aside\n",
       [&] { return ReadText(saves / "savedata.g") == "damaged unlocks"; }},
      // 1 KiB (bash counts the limit in KiB): room for the player's output, which goes to a
      // file, and not for the global save of a first run.
      {"a file-size limit that the global save passes",
       [] {},
       false,
       9,
       "yomite: ended by a termination signal over \"savedata/savedata.g\", which cannot be "
       "written; not written: \"savedata/savedata.g\" (read marks and unlocks), "
       "\"savedata/menu.inf\" (settings)\n",
       [&] {
         std::error_code none;
         for (const auto& entry : std::filesystem::directory_iterator(saves, none)) {
           if (entry.path().filename() == "savedata.g" || entry.path().extension() == ".tmp")
             return false;
         }
         return true;
       },
       false,
       {"bash", "-c", "ulimit -f 1 && exec \"$@\"", "bash"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(saves);
    std::filesystem::remove(Output());
    c.place();
    const std::unique_ptr<ChildProcess> player =
        StartPlayer({"DISPLAY=" + desktop->Display()}, c.launcher);
    const std::optional<xcb_window_t> id = WaitForWindow(*desktop, *player);
    ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
    const PlayerWindow window(*desktop, *id);
    // The start's notice, answered.
    if (c.startNotice) {
      ASSERT_TRUE(window.AnswerDialog("ファイルエラー", "Return")) << PlayerOutput();
    }
    ASSERT_TRUE(WaitUntil([&] { return Count(PlayerOutput(), kFirstModuleLine) == 1; }));
    if (c.exitDialogOpen) {
      ASSERT_TRUE(window.RunMenuCommand({"alt+f"}, "x"));
      ASSERT_TRUE(window.AnswerDialog("Exit", "Return"));
      ASSERT_TRUE(WaitUntil([&] { return desktop->FindWindow("ファイルエラー").has_value(); }));
    }
    player->Signal(SIGTERM);
    EXPECT_EQ(player->WaitForExit(), c.status) << PlayerOutput();
    const std::string output = PlayerOutput();
    EXPECT_NE(output.find(c.line), std::string::npos) << output;
    EXPECT_EQ(Count(output, "yomite: "), Count(output, kWayLine) + 1) << output;
    EXPECT_TRUE(c.asItWas());
  }
}

// An X server that goes away under the player (a session's end, a crash of the server) does
// not lose the run: the exit's writes are made as after a termination signal, and the one line
// says the display went away. A run turns auto mode on by its key and keeps it: a first run,
// and a later one over the folder an earlier run left (whose exit reads "menu.inf" again
// first), also when the Exit dialog was open. At a logout the server can go at any moment of
// the exit: here it stops answering as the signal comes, and is killed while the exit goes on;
// the end is then the signal's or the display's.
TEST_F(PlayerOnADesktop, WhenTheXServerGoesAwayTheExitsWritesAreMade) {
  constexpr int kAtALogout = 0;
  const struct {
    const char* what;
    bool laterRun;
    int signal;  // to the server, or kAtALogout
    bool exitDialogOpen;
  } cases[] = {
      {"a first run, the server ended", false, SIGTERM, false},
      {"a first run, the server killed", false, SIGKILL, false},
      {"a first run, the server ended over the Exit dialog", false, SIGTERM, true},
      {"a later run, the server killed", true, SIGKILL, false},
      {"a later run, the server ended over the Exit dialog", true, SIGTERM, true},
      {"a later run at a logout", true, kAtALogout, false},
      {"a later run at a logout over the Exit dialog", true, kAtALogout, true},
  };
  const std::filesystem::path saves = Game() / "savedata";
  const std::filesystem::path earlier = folder_.Path() / "earlier-savedata";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(saves);
    std::filesystem::remove(Output());
    if (c.laterRun) {
      ASSERT_TRUE(std::filesystem::exists(earlier / "menu.inf"));
      std::filesystem::copy(earlier, saves, std::filesystem::copy_options::recursive);
    }
    const auto [desktop, player, id, whyNot] = ShowPlayer({});
    if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
    ASSERT_TRUE(id) << "the window did not appear: " << PlayerOutput();
    const PlayerWindow window(*desktop, *id);
    ASSERT_TRUE(WaitUntil([&] { return Count(PlayerOutput(), kFirstModuleLine) == 1; }));
    ASSERT_TRUE(desktop->Activate(*id));
    ASSERT_TRUE(desktop->Xdotool({"key", "ctrl+a"}));
    // The Exit dialog opens from a command the player takes after the key's: once it shows,
    // auto mode is on.
    ASSERT_TRUE(window.RunMenuCommand({"alt+f"}, "x"));
    ASSERT_TRUE(WaitUntil([&] { return desktop->FindWindow("Exit").has_value(); }));
    if (!c.exitDialogOpen) {
      ASSERT_TRUE(window.AnswerDialog("Exit", "Escape"));
    }
    if (c.signal == kAtALogout) {
      desktop->StopServer();
      player->Signal(SIGTERM);
      std::this_thread::sleep_for(1s);
      desktop->EndServer(SIGKILL);
    } else {
      desktop->EndServer(c.signal);
    }
    ExpectEndedAsItsDisplayWentAway(*player, c.signal == kAtALogout);
    EXPECT_EQ(Setting(StoredSettings(), "AutoMode"), "0x00000001") << StoredSettings();
    EXPECT_TRUE(std::filesystem::exists(saves / "savedata.g"));
    // The later runs start over the folder the first run's exit left, as a run without the
    // key would have left it: their own key changes the file's value.
    if (!c.laterRun && !std::filesystem::exists(earlier)) {
      std::filesystem::copy(saves, earlier, std::filesystem::copy_options::recursive);
      std::string settings = StoredSettings();
      const std::string on = "AutoMode=0x00000001";
      ASSERT_NE(settings.find(on), std::string::npos) << settings;
      settings.replace(settings.find(on), on.size(), "AutoMode=0x00000000");
      std::ofstream(earlier / "menu.inf", std::ios::binary | std::ios::trunc) << settings;
    }
  }
}

}  // namespace
