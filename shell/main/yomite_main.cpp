// main: the player on the real services (the Qt window, SDL2 audio or silence, FreeType
// and fontconfig, the system clock), in the game folder.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/program_paths.h"
#include "platform/av/av_movie.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/fonts/freetype_fonts.h"
#include "platform/qt/display_check.h"
#include "platform/qt/display_connection.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/toolkit_start.h"
#include "platform/sdl/sdl_sound_output.h"
#include "shell/command_line.h"
#include "shell/program.h"

namespace {

// Termination signals end the program in order, with each of the exit's writes tried once
// and no dialog waiting for an answer (a logout must not wait on the player): every thread
// blocks them, and one thread takes them and asks the shell to end. SIGUSR1 only stops
// that thread at the end.
class TerminationWatcher {
 public:
  static sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&set, signal);
    return set;
  }
  static void BlockInThisThread() {
    const sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }

  explicit TerminationWatcher(platform::Shell& shell)
      : thread_([&shell] {
          const sigset_t set = Signals();
          for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == SIGUSR1) return;
            shell.RequestTermination();
          }
        }) {}
  ~TerminationWatcher() {
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  TerminationWatcher::BlockInThisThread();
  platform::FailWritesPastTheFileSizeLimit();
  platform::qt::DisplayEnvironment environment{
      std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
      std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_SESSION_TYPE")};
  // Unless the player chose a platform: Wayland in a Wayland session, else X11.
  if (environment.platform == nullptr || *environment.platform == '\0') {
    setenv("QT_QPA_PLATFORM", platform::qt::DefaultPlatforms(environment).c_str(), 1);
    environment.platform = std::getenv("QT_QPA_PLATFORM");
  }
  // Qt ends the process when its platform has no display: the player says why first.
  platform::qt::DisplayRequest request = platform::qt::ReadDisplayRequest(
      std::vector<std::string>(argv + 1, argv + argc), environment);
  // Where no plugin is found at all, Qt may know of others (built into it): it is left to tell.
  if (std::vector<std::string> plugins =
          platform::qt::PlatformPluginNames(platform::qt::PlatformPluginFolders());
      !plugins.empty())
    request.plugins = std::move(plugins);
  platform::qt::DisplayCheck check{platform::qt::ScaleFactorProblem(
      std::getenv("QT_SCALE_FACTOR"), std::getenv("QT_SCREEN_SCALE_FACTORS"))};
  if (check.problem.empty()) check = platform::qt::CheckDisplay(request);
  if (!check.problem.empty()) {
    std::cerr << "yomite: " << check.problem << '\n';
    return ExitNoDisplay;
  }
  SetProgramFolder(LocateProgramFolder());
  // Past the program's end (its shell, and the shell's own watch, gone while the toolkit
  // tears down), a display that goes away ends the process with the status the program
  // ended with, its line said already, instead of the toolkit's failure. It outlives the
  // application object.
  int endStatus = ExitDisplayLost;
  const platform::qt::DisplayBreakWatch lastWatch([&endStatus] { _exit(endStatus); });
  QApplication::setApplicationName(
      QString::fromUtf8(kInstanceName.data(), static_cast<int>(kInstanceName.size())));
  const std::unique_ptr<QApplication> application =
      platform::qt::StartToolkit(argc, argv, request.platforms, ExitNoDisplay);
  // The toolkit holds its own connection to the X server now.
  check.x11.Release();
  // Qt has taken its own options out of the arguments; the rest are the player's.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    platform::SystemClock clock;
    platform::qt::QtShell shell(clock, {1280, 960});
    // With "-T" the player's report says which way the picture reaches the screen.
    if (HasSwitch(JoinArguments(arguments), 'T'))
      shell.SetWayReport([](std::string_view line) { std::cerr << "yomite: " << line << '\n'; });
    const TerminationWatcher watcher(shell);
    platform::FreetypeFontService fonts;
    const std::unique_ptr<platform::SdlSoundOutput> output = platform::SdlSoundOutput::Open();
    platform::SoundDevice* device = output ? &output->Device() : nullptr;
    TProgramServices services{clock, shell, fonts, device, std::cerr, {}, {}};
    services.movies = platform::AvMovieEngines(clock, device);
    endStatus = RunProgram(services, arguments);
    platform::qt::EndHeldBreaks(endStatus);
    return endStatus;
  } catch (const std::exception& error) {
    std::cerr << "yomite: " << error.what() << '\n';
    endStatus = 1;
    platform::qt::EndHeldBreaks(endStatus);
    return endStatus;
  }
}
