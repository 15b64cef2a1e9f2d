// The display check before Qt starts: what the player asked for, whether the X11 platform
// has a server that answers, and the player itself ending with one line when none does.
#include "platform/qt/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/temp_folder.h"
#include "shell/program.h"

namespace {

using platform::qt::CheckDisplay;
using platform::qt::DefaultPlatforms;
using platform::qt::DisplayEnvironment;
using platform::qt::DisplayRequest;
using platform::qt::ReadDisplayRequest;
using platform::qt::ScaleFactorProblem;

// A display number no X server of this machine serves, and a socket no compositor has.
constexpr const char* kNoServer = ":64999";
constexpr const char* kNoCompositor = "/nonexistent/wayland-socket";

TEST(DisplayCheck, TheArgumentsNameThePlatformAndTheDisplayOverTheEnvironment) {
  const struct {
    std::vector<std::string> arguments;
    DisplayEnvironment environment;
    DisplayRequest expected;
  } cases[] = {
      {{}, {"xcb", ":1"}, {"xcb", ":1"}},
      {{}, {}, {"", ""}},
      {{"-W", "-platform", "offscreen"}, {"xcb", ":1"}, {"offscreen", ":1"}},
      {{"--platform", "wayland"}, {"xcb", nullptr}, {"wayland", ""}},
      {{"-display", ":5", "-F"}, {"xcb", ":1"}, {"xcb", ":5"}},
      {{"--display", ":6"}, {"xcb", nullptr}, {"xcb", ":6"}},
      {{"-platform"}, {"xcb", ":1"}, {"xcb", ":1"}},  // no value: the environment stands
      // The compositor's socket: named by WAYLAND_DISPLAY ("wayland-0" when it is not set)
      // in XDG_RUNTIME_DIR, or by its own path.
      {{},
       {"wayland", nullptr, "wayland-1", "/run/user/7"},
       {"wayland", "", "/run/user/7/wayland-1"}},
      {{}, {"wayland", nullptr, nullptr, "/run/user/7"}, {"wayland", "", "/run/user/7/wayland-0"}},
      {{}, {"wayland", nullptr, "/tmp/w/socket", nullptr}, {"wayland", "", "/tmp/w/socket"}},
      {{}, {"wayland", nullptr, "wayland-1", nullptr}, {"wayland", "", ""}},
  };
  for (const auto& c : cases) {
    const DisplayRequest request = ReadDisplayRequest(c.arguments, c.environment);
    EXPECT_EQ(request.platforms, c.expected.platforms) << c.arguments.size();
    EXPECT_EQ(request.x11Display, c.expected.x11Display) << c.arguments.size();
    EXPECT_EQ(request.waylandSocket, c.expected.waylandSocket) << c.expected.waylandSocket;
  }
}

// The player's own choice when the player made none: Wayland first in a Wayland session,
// with X11 (XWayland there) behind it; X11 elsewhere.
TEST(DisplayCheck, AWaylandSessionIsPlayedNativelyWithX11BehindIt) {
  EXPECT_EQ(DefaultPlatforms({nullptr, ":0", "wayland-0", "/run/user/7"}), "wayland;xcb");
  EXPECT_EQ(DefaultPlatforms({nullptr, ":0", nullptr, "/run/user/7", "wayland"}), "wayland;xcb");
  EXPECT_EQ(DefaultPlatforms({nullptr, ":0", nullptr, "/run/user/7", "x11"}), "xcb");
  EXPECT_EQ(DefaultPlatforms({nullptr, ":0"}), "xcb");
}

TEST(DisplayCheck, X11AndWaylandNeedWhatTheyOpenAndOtherPlatformsAreLeftToQt) {
  const std::vector<std::string> someNames{"xcb", "offscreen", "minimal"};
  const struct {
    DisplayRequest request;
    bool missing;
    const char* says;
  } cases[] = {
      {{"xcb", ""}, true, "DISPLAY is not set"},
      {{"xcb:nomitshm", ""}, true, "DISPLAY is not set"},
      {{"xcb", kNoServer}, true, kNoServer},
      {{"xcb;xcb", kNoServer}, true, kNoServer},
      {{"offscreen", ""}, false, ""},
      {{"", ""}, false, ""},  // Qt's own choice
      // Wayland: Qt's plugin for it, and a compositor that answers at its socket.
      {{"wayland", "", ""}, true, "XDG_RUNTIME_DIR"},
      {{"wayland", "", kNoCompositor}, true, kNoCompositor},
      {{"wayland-egl", "", kNoCompositor}, true, kNoCompositor},
      {{"wayland", "", kNoCompositor, someNames}, true, "qt6-wayland"},
      // A platform Qt has no plugin of is told as it is, whatever its case.
      {{"garbage", "", "", someNames}, true, "no platform plugin named \"garbage\""},
      {{"garbage;offscreen", "", "", someNames}, false, ""},
      {{"OffScreen", "", "", someNames}, false, ""},
      {{"garbage;xcb", kNoServer, "", someNames}, true, "\"garbage\" (it has: xcb, offscreen"},
      // With both, one that can start is enough; with neither, both reasons show.
      {{"wayland;xcb", "", kNoCompositor}, true, "DISPLAY is not set"},
      {{"wayland;xcb", kNoServer, kNoCompositor}, true, kNoCompositor},
      {{"wayland;offscreen", "", kNoCompositor}, false, ""},
  };
  for (const auto& c : cases) {
    const std::string why = CheckDisplay(c.request).problem;
    EXPECT_EQ(!why.empty(), c.missing) << c.request.platforms << " " << c.request.x11Display;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;  // one line
  }
}

// A compositor's socket that answers, and plugin folders with and without Qt's Wayland
// plugin.
TEST(DisplayCheck, AnAnsweringCompositorAndAnInstalledPluginLetWaylandStart) {
  const TempFolder folder;
  const std::string socketPath = folder.Native() + "/wayland-test";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  EXPECT_EQ(CheckDisplay({"wayland", "", socketPath}).problem, "");
  EXPECT_EQ(CheckDisplay({"wayland;xcb", kNoServer, socketPath}).problem, "");
  close(listening);
}

// The plugins' names come from their own descriptions: a file that only looks like a plugin
// names none, and the toolkit's own folders hold the platforms the tests run on.
TEST(DisplayCheck, ThePlatformPluginsAreNamedAsTheyDescribeThemselves) {
  const TempFolder folder;
  folder.Write("platforms/libqxcb.so", std::string("not a plugin"));
  const std::vector<std::string> fakes{folder.Native() + "/platforms", "/nonexistent"};
  EXPECT_TRUE(platform::qt::PlatformPluginNames(fakes).empty());
  const std::vector<std::string> names =
      platform::qt::PlatformPluginNames(platform::qt::PlatformPluginFolders());
  for (const char* name : {"xcb", "offscreen"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// Every factor must be a positive number, as the toolkit cannot draw at any other.
TEST(DisplayCheck, AScaleFactorThatIsNotAPositiveNumberIsTold) {
  const struct {
    const char* scale;
    const char* screens;
    const char* says;  // empty: usable
  } cases[] = {
      {nullptr, nullptr, ""},
      {"2", "1.5", ""},
      {"", "", ""},
      {" 1.25 ", "HDMI-1=2;1.75;", ""},
      {"-1", nullptr, "QT_SCALE_FACTOR \"-1\" is not a positive number"},
      {"0", nullptr, "\"0\" is not"},
      {"abc", nullptr, "\"abc\" is not"},
      {"inf", nullptr, "\"inf\" is not"},
      {"nan", nullptr, "\"nan\" is not"},
      {"2x", nullptr, "\"2x\" is not"},
      {nullptr, "2;-1", "QT_SCREEN_SCALE_FACTORS \"2;-1\" holds \"-1\""},
      {nullptr, "VGA-1=0", "holds \"0\""},
  };
  for (const auto& c : cases) {
    const std::string why = ScaleFactorProblem(c.scale, c.screens);
    EXPECT_EQ(why.empty(), *c.says == '\0') << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

#ifdef YOMITE_PLAYER
struct PlayerRun {
  int status = -1;
  std::string output;
};

// The player started with `environment` in front of it and `arguments` after "-W", standard
// error captured; one that has not ended in a minute is ended (status 124).
PlayerRun RunPlayer(const std::string& environment, const std::string& arguments = "") {
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " + environment +
      " timeout -s KILL 60 '" + YOMITE_PLAYER + "' -W " + arguments + " 2>&1";
  PlayerRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(DisplayCheck, ThePlayerWithoutADisplaySaysSoInOneLineAndEnds) {
  for (const std::string& environment :
       {std::string(), std::string("DISPLAY=") + kNoServer,
        std::string("QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=") + kNoCompositor,
        std::string("QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=/nonexistent"),
        std::string("QT_QPA_PLATFORM='wayland;xcb' WAYLAND_DISPLAY=") + kNoCompositor}) {
    const PlayerRun run = RunPlayer(environment);
    EXPECT_EQ(run.status, ExitNoDisplay) << environment << ": " << run.output;
    ASSERT_FALSE(run.output.empty()) << environment;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_EQ(run.output.rfind("yomite: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("display"), std::string::npos) << run.output;
  }
}

// Whatever platform or scale the toolkit is given, a platform that cannot start or open the
// window is told in the player's one line, never by a signal: one Qt has no plugin of (named
// by the environment or by "-platform"), one that gives no screen, one whose plugin fails as
// it starts, and a scale factor the toolkit cannot draw at.
TEST(DisplayCheck, APlatformThatCannotStartIsSaidInOneLine) {
  const struct {
    std::string environment;
    std::string arguments;
    std::string says;
  } cases[] = {
      {"QT_QPA_PLATFORM=garbage", "", "no platform plugin named \"garbage\""},
      {"QT_QPA_PLATFORM=offscreen", "-platform garbage", "no platform plugin named \"garbage\""},
      {"QT_QPA_PLATFORM=linuxfb:fb=/nonexistent/fb0", "", "gives no screen to open the window on"},
      {"QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=-1", "", "QT_SCALE_FACTOR \"-1\""},
      {"QT_QPA_PLATFORM=offscreen QT_SCREEN_SCALE_FACTORS=0", "", "QT_SCREEN_SCALE_FACTORS"},
      // Without a device to draw on, the EGL platforms' plugins end the toolkit as it starts.
      {"QT_QPA_PLATFORM=minimalegl", "", "the toolkit cannot start on the platform"},
  };
  for (const auto& c : cases) {
    const PlayerRun run = RunPlayer(c.environment, c.arguments);
    EXPECT_EQ(run.status, ExitNoDisplay) << c.environment << ": " << run.output;
    EXPECT_EQ(run.output.rfind("yomite: ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}
#endif

}  // namespace
