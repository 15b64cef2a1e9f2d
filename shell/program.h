// TProgram: the process-wide objects of the player in their order, and the entry that
// starts the program, repeats game runs and shuts it down, on whatever services it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/input_state.h"
#include "foundation/settings.h"
#include "game/game_objects.h"
#include "graphics/compositor.h"
#include "shell/command_line.h"
#include "shell/frame_loop.h"
#include "shell/movie_driver.h"
#include "shell/shell_controls.h"
#include "shell/shell_host.h"
#include "shell/window_procedure.h"
#include "sound/sound_manager.h"

namespace platform {
class CdAudio;
class Clock;
class FontService;
class Shell;
class SoundDevice;
}  // namespace platform

class TProgram;

// The caption of the window and the name of the one running copy.
inline constexpr std::string_view kProgramCaption = "Yomite";
inline constexpr std::string_view kInstanceName = "yomite";

// The services the program runs on: the real ones in main, headless ones in tests.
struct TProgramServices {
  platform::Clock& clock;
  platform::Shell& shell;
  platform::FontService& fonts;
  // Null: no audio output, the sound layer's silent mode.
  platform::SoundDevice* soundDevice = nullptr;
  // Where the program says why it cannot run, and where "-T" sends script traces.
  std::ostream& errors;
  // After every frame (tests: inject input, read the screen and the mixer); false ends the
  // run as a closed window does.
  std::function<bool(TProgram&)> afterFrame;
  // After each start-up and shut-down step, by name (tests record the order).
  std::function<void(std::string_view step)> stepDone;
  // The name of the one running copy (tests running side by side take their own).
  std::string instanceName{kInstanceName};
  // Makes the engine of each script movie; empty: movies cannot play (nothing shows).
  platform::MovieEngineFactory movies = nullptr;
};

// Why the program ended.
enum TProgramExit : int {
  ExitDone = 0,
  ExitFailed = 1,         // an Error ended a game run
  ExitAnotherCopy = 2,    // another copy holds the instance lock
  ExitNoSaveFolder = 3,   // the save folder cannot be created
  ExitNoGameData = 4,     // the game data did not load
  ExitNoStartModule = 5,  // module "start" cannot be read
  ExitSoundFailure = 6,   // the sound device failed past recovery
  ExitNoDisplay = 7,      // no display or platform to open the window on (said before it opens)
  // The player ended the program in the file-error dialog once it had started: over a
  // file that could not be found or read, or over one that could not be written. At
  // start-up the same end is ExitNoGameData.
  ExitEndedOnRead = 8,
  ExitEndedOnWrite = 9,
  // The window's display went away during play; the exit's writes were all made (one that
  // failed ends as ExitEndedOnRead or ExitEndedOnWrite, as after a termination signal).
  ExitDisplayLost = 10,
};

class TProgram : private TFrameWork, private TWindowHooks {
 public:
  // The program folder is fixed before this: the settings read "menu.inf" as they are built.
  explicit TProgram(TProgramServices& services);
  ~TProgram() override;
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Start-up, the game runs, shut-down; the exit status.
  TProgramExit Run(std::string_view commandLine);

  // The process-wide objects, in construction order (destroyed in reverse). The objects
  // of the game (script system, previous input and settings, read messages, backlog,
  // variable area) come first, then the settings record, the compositor, the sound
  // manager and the live input.
  TGameObjects GameObjects;
  TSettings Settings;
  TOstrel Ostrel;
  TSoundManager Sound;
  TInputState Input;

  // A new game run is wanted: the frame loop ends and the next run starts from "start".
  void RequestRestart() { restartRequest_ = true; }
  const TCommandLineOptions& Options() const { return options_; }
  TFrameLoop& FrameLoop() { return frameLoop_; }
  platform::Shell& Shell() { return services_.shell; }
  int GameRuns() const { return gameRuns_; }
  const std::vector<TOstrel::TFontParameter>& FontParameters() const { return fontParameters_; }
  const TOstrel::TFontNameList& FontNames() const { return fontNames_; }

 private:
  // Start-up steps; false ends the program with the given exit.
  bool StartUp(std::string_view commandLine, TProgramExit& exit);
  void ChooseFontFace();
  void BuildFontParameters();
  void InitialiseCompositor();
  void StartSound();
  void EnterFullScreenAtStart();
  // The save folder made when missing, and the temporaries that writes cut short left in
  // it removed: the instance lock is held, so no other copy is writing there.
  bool PrepareSaveFolder();
  TProgramExit RunGames();
  // False when the player ended the program in the file-error dialog meanwhile.
  bool WriteGlobalSaveAtEnd();
  // "menu.inf" written at shut-down once the save folder was there at start.
  void StoreSettings();
  // The end when the display goes away while the toolkit works, which then ends the process,
  // at any moment until the process ends: the exit's writes not begun yet, made now (one
  // that the break cut off is given up, not begun again), and the exit's line said unless it
  // was; the exit status.
  TProgramExit EndSuddenly();
  // After shut-down: the exit for an end in the file-error dialog or by a termination signal
  // over a file, and its one line on standard error naming the file and the exit's writes
  // left unwritten, with the files held in their place. Said once: a later call answers the
  // status said then.
  TProgramExit SayHowItEnded(TProgramExit exit);
  void ShutDown();
  void Step(std::string_view name);
  void Say(std::string_view text);

  // The frame loop's work.
  void BeforePass() override;
  TWindowOutcome HandleEvent(const platform::ShellEvent& event) override;
  void ResetInputEvents() override { Input.BeginFrame(); }
  bool RunTick(TTickFlags& flags) override;
  void EndTick() override { Input.BeginFrame(); }
  void TickFailed(std::string_view message) override;
  void ComposeFrame() override;
  void PaintFrame() override;
  void AfterFrame(const TSettings& before, bool savesWritten) override;
  bool RestartRequested() const override { return restartRequest_; }
  bool MoviePlaying() const override { return movies_.IsMoviePlaying(); }

  // The window's hooks: the sound timer here, the rest the shell's controls.
  void UpdateSound(float seconds) override { Sound.Update(seconds); }
  void OnCdNotify(std::uint32_t code, std::uint32_t deviceId) override {
    Sound.OnMciNotify(code, deviceId);
  }
  void RunCommand(std::uint32_t id) override { controls_.RunCommand(id); }
  void ToggleSkipCommand() override { controls_.ToggleSkipCommand(); }
  void RestoreCursor(bool force) override { controls_.RestoreCursor(force); }
  bool IsFullScreenSwitching() const override { return controls_.IsFullScreenSwitching(); }
  void TrackFullScreenMenu(int x, int y) override { controls_.TrackFullScreenMenu(x, y); }
  void LeaveFullScreenOnDeactivate() override { controls_.LeaveFullScreenOnDeactivate(); }
  void ReenterFullScreenOnActivate() override { controls_.ReenterFullScreenOnActivate(); }
  void FollowShellFullScreen() override { controls_.FollowShellFullScreen(); }
  std::int32_t MenuOffset() const override { return controls_.MenuOffset(); }
  platform::DialogHooks ExitDialogHooks() override { return controls_.ExitDialogHooks(); }
  void OnMovieNotify(std::uint32_t, std::uint32_t) override { movies_.MovieNotify(); }
  bool PaintMovie(std::span<const platform::Rect> rectangles) override {
    return movies_.PaintMovie(rectangles);
  }
  void MovieActivated() override { movies_.MovieActivated(); }

  // What the menu asks of the game.
  TGameCommands GameCommands();
  // FontName, FontWidth or FontDecoration changed: every layer takes its font again.
  void ApplyFonts();

  TProgramServices& services_;
  TCommandLineOptions options_;
  TFrameLoop frameLoop_;
  TWindowContext window_;
  TShellControls controls_;
  TMovieDriver movies_;
  // What the game asks of the screens and the shell, installed while the program runs.
  TShellHost host_{services_.shell, controls_, movies_};
  // The CD device the sound manager drives; built with the sound, released after it.
  std::unique_ptr<platform::CdAudio> cdAudio_;
  std::vector<TOstrel::TFontParameter> fontParameters_;
  TOstrel::TFontNameList fontNames_;
  std::vector<platform::Rect> dirtyRows_;
  platform::Rect updateRect_{};
  platform::Size client_{1280, 960};
  bool restartRequest_ = false;
  bool soundStarted_ = false;
  bool saveFolderPrepared_ = false;
  // Why start-up ended, said after shut-down (empty: it did not end there).
  std::string startUpFailure_;
  // The exit's writes that did not happen: the global file of a game run that ended
  // without writing it, and "menu.inf".
  bool globalSavePending_ = false;
  bool settingsDropped_ = false;
  // How far the exit's writes have come: a break of the display may come in the middle of
  // one, in its file-error dialog. (The global file is written at the end of every game run.)
  enum class TExitWrite : std::uint8_t { NotBegun, UnderWay, Done };
  bool writingGlobalSave_ = false;
  TExitWrite settingsWrite_ = TExitWrite::NotBegun;
  // The exit as far as it has come, and the status its line was said with.
  TProgramExit exitReached_ = ExitDone;
  std::optional<TProgramExit> saidExit_;
  // Left as they were by the exit, not through any failure of its own: a damaged global
  // file held in its place, and a settings file the store would not write over.
  bool globalSaveHeld_ = false;
  TSettingsStore settingsStore_ = TSettingsStore::Stored;
  int gameRuns_ = 0;
};

// The whole program on the given services: takes the instance lock, builds the program
// object and runs it. The program folder must be fixed already.
int RunProgram(TProgramServices& services, const std::vector<std::string>& arguments);
