// The display check before Qt starts: what the player asked for, whether the X11 platform
// has a server that answers, and the player itself ending with one line when none does.
#include "platform/qt/display_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/program.h"

namespace {

using platform::qt::DisplayRequest;
using platform::qt::MissingDisplay;
using platform::qt::ReadDisplayRequest;

// A display number no X server of this machine serves.
constexpr const char* kNoServer = ":64999";

TEST(DisplayCheck, TheArgumentsNameThePlatformAndTheDisplayOverTheEnvironment) {
  const struct {
    std::vector<std::string> arguments;
    const char* platformVariable;
    const char* displayVariable;
    DisplayRequest expected;
  } cases[] = {
      {{}, "xcb", ":1", {"xcb", ":1"}},
      {{}, nullptr, nullptr, {"", ""}},
      {{"-W", "-platform", "offscreen"}, "xcb", ":1", {"offscreen", ":1"}},
      {{"--platform", "wayland"}, "xcb", nullptr, {"wayland", ""}},
      {{"-display", ":5", "-F"}, "xcb", ":1", {"xcb", ":5"}},
      {{"--display", ":6"}, "xcb", nullptr, {"xcb", ":6"}},
      {{"-platform"}, "xcb", ":1", {"xcb", ":1"}},  // no value: the environment stands
  };
  for (const auto& c : cases) {
    const DisplayRequest request =
        ReadDisplayRequest(c.arguments, c.platformVariable, c.displayVariable);
    EXPECT_EQ(request.platforms, c.expected.platforms) << c.arguments.size();
    EXPECT_EQ(request.x11Display, c.expected.x11Display) << c.arguments.size();
  }
}

TEST(DisplayCheck, X11AloneNeedsAServerThatAnswersAndOtherPlatformsAreLeftToQt) {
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
      {{"wayland;xcb", ""}, false, ""},
      {{"", ""}, false, ""},  // Qt's own choice
  };
  for (const auto& c : cases) {
    const std::string why = MissingDisplay(c.request);
    EXPECT_EQ(!why.empty(), c.missing) << c.request.platforms << " " << c.request.x11Display;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;  // one line
  }
}

#ifdef YOMITE_PLAYER
struct PlayerRun {
  int status = -1;
  std::string output;
};

// The player started with `environment` in front of it, standard error captured.
PlayerRun RunPlayer(const std::string& environment) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              environment + " '" + YOMITE_PLAYER + "' -W 2>&1";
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
  for (const std::string& environment : {std::string(), std::string("DISPLAY=") + kNoServer}) {
    const PlayerRun run = RunPlayer(environment);
    EXPECT_EQ(run.status, ExitNoDisplay) << environment << ": " << run.output;
    ASSERT_FALSE(run.output.empty()) << environment;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_EQ(run.output.rfind("yomite: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("display"), std::string::npos) << run.output;
  }
}
#endif

}  // namespace
