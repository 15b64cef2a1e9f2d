// The program's spine: start-up in its fixed order, the game runs with their frame loop,
// and the ordered shut-down that every way out goes through.
#include "shell/program.h"

#include <ostream>

#include "foundation/archive.h"
#include "foundation/errors.h"
#include "foundation/file_access.h"
#include "foundation/held_value.h"
#include "foundation/library/cp932.h"
#include "foundation/locks.h"
#include "foundation/program_paths.h"
#include "game/game_host.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/save_files.h"
#include "game/voice_characters.h"
#include "graphics/image.h"
#include "platform/cd/track_folder_cd.h"
#include "platform/clock.h"
#include "platform/face_names.h"
#include "platform/fonts.h"
#include "platform/shell.h"
#include "resources/system_sounds.h"
#include "resources/user_glyph.h"
#include "screens/system_screens.h"
#include "shell/display_mode.h"
#include "shell/menu_text.h"
#include "shell/screen_capture.h"

namespace {

constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 960;
constexpr int kImageSlots = 1024;
constexpr int kCueCapacity = 256;
constexpr int kStreamChannels = 11;
constexpr int kSoundBanks = 9;
constexpr int kSystemSoundBank = 0;
constexpr uint32_t kSoundTimerMilliseconds = 50;
constexpr std::string_view kFallbackFace = "MS Gothic";

// FontDecoration 1 is the shadow, 2 the frame, anything else none.
int FontDecorationCode(const TSettings& settings) {
  return settings.FontDecoration == 1 || settings.FontDecoration == 2 ? settings.FontDecoration : 0;
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

bool IsListed(const TOstrel::TFontNameList& list, std::string_view name) {
  for (const std::string& face : list.names) {
    if (face == name) return true;
  }
  return false;
}

// A face the font service stands in for although no installed face has the name: the
// Windows Gothic faces and the default face.
bool IsStandInFace(std::string_view cp932Name) {
  const std::optional<std::string> utf8 = duzaz::Cp932ToUtf8(cp932Name);
  return utf8 && platform::WindowsGothicPitch(*utf8).has_value();
}

// The script archive, when there is a file of that name, is asked about while it cannot be
// read as a missing game file is (the file-error dialog: OK tries again, End ends the
// program). With no file the loose modules of "misc/script" may stand for it. False when
// the player ended the program or no one can be asked.
bool ScriptArchiveReadable() {
  if (!OpenFileForRead(kScriptArchive, false).IsValid()) return true;
  try {
    // Left open: the game data reads the modules from it and closes it then.
    return OpenArchive(kScriptArchive, true);
  } catch (const TFileError&) {
    return false;
  }
}

}  // namespace

TProgram::TProgram(TProgramServices& services)
    : services_(services),
      frameLoop_(services.clock, services.shell, Settings),
      window_{services.shell, Input, Ostrel, Settings, *this},
      controls_{services.shell,
                services.clock,
                Settings,
                Input,
                Ostrel,
                GameCommands(),
                [this] { frameLoop_.RequestInputReset(); },
                [this] { ResynchroniseHeldInput(window_); }},
      movies_{services.shell, Settings, services.movies,
              TMovieDriverHooks{[this](bool now) { controls_.Cursors().AutoHideCursor(now); },
                                [this](bool force) { controls_.RestoreCursor(force); },
                                [this] { frameLoop_.StopCatchUp(); }}} {}

TGameCommands TProgram::GameCommands() {
  TGameCommands game;
  // A save refused or not written, and a load that does not read back, are handled by the
  // save files themselves; the captions are read again either way.
  game.saveSlot = [this](int slot) { SaveGame(Ostrel, slot, 0, false); };
  game.loadSlot = [this](int slot) { LoadGame(Ostrel, Sound, Settings, slot); };
  game.quickSave = [this] { QuickSave(Ostrel); };
  game.quickLoad = [this](int index) { LoadQuickSave(Ostrel, Sound, Settings, index); };
  game.slotCaption = [](int base, int index, bool& hasData) {
    uint8_t present = 0;
    std::string caption = GetSlotCaption(base, index, &present, true, true, nullptr);
    hasData = present != 0;
    return caption;
  };
  game.restart = [this] { RequestRestart(); };
  game.fontsChanged = [this] { ApplyFonts(); };
  // Saving needs a save point (there is none before the first message) as well as the
  // game's permission.
  game.canSave = [] { return CanSave(); };
  game.movieRunning = [this] { return MoviePlaying(); };
  game.capture = [this] { CaptureWindow(Ostrel, services_.shell.ClientSize()); };
  return game;
}

void TProgram::ApplyFonts() {
  BuildFontParameters();
  for (int layer = 0; layer < static_cast<int>(fontParameters_.size()); ++layer) {
    Ostrel.SetFont(layer, fontParameters_[static_cast<size_t>(layer)]);
  }
}

TProgram::~TProgram() {
  // A run that did not come to its end leaves no sudden end behind that would call it.
  if (!saidExit_) services_.shell.SetSuddenEnd({});
  if (&GameHost() == &host_) ResetGameHost();
  SetInstructionClock(nullptr);
  // The sound manager closes the CD device it was given before the device goes.
  Sound.Shutdown();
}

void TProgram::Step(std::string_view name) {
  if (services_.stepDone) services_.stepDone(name);
}

void TProgram::Say(std::string_view text) { services_.errors << "yomite: " << text << '\n'; }

TProgramExit TProgram::Run(std::string_view commandLine) {
  TProgramExit exit = ExitDone;
  try {
    if (StartUp(commandLine, exit)) exit = RunGames();
  } catch (const TFileError&) {
    // The player ended the program in the file-error dialog; the quit is already posted
    // and the dialogs know over which file.
    exit = ExitDone;
  } catch (const Error& error) {
    Say(duzaz::Cp932ToUtf8(error.GetMessage()).value_or("an error ended the game"));
    exit = ExitFailed;
  } catch (const TBrantisError::TBrantisCriticalError&) {
    // Nothing above the program catches it: it ends here, in order, with its own status.
    Say("the sound device failed");
    exit = ExitSoundFailure;
  }
  exitReached_ = exit;
  ShutDown();
  exit = SayHowItEnded(exit);
  // Past here a display that goes away ends the process with what was said.
  services_.shell.SetSuddenEnd([exit] { return static_cast<int>(exit); });
  return exit;
}

TProgramExit TProgram::SayHowItEnded(TProgramExit exit) {
  if (saidExit_) return *saidExit_;
  const std::optional<TDialogs::TForcedEnd>& forced = controls_.Dialogs().ForcedEnd();
  const bool displayLost = services_.shell.DisplayLost();
  std::string line = startUpFailure_;
  std::vector<std::string> unwritten;
  if (forced) {
    const bool write = forced->kind == TFileErrorKind::Write;
    if (exit == ExitDone) exit = write ? ExitEndedOnWrite : ExitEndedOnRead;
    const std::string quoted = Quoted(LenientUtf8(forced->name));
    const char* ended = !forced->bySignal ? "ended in the file-error dialog"
                        : displayLost     ? "ended as its display went away"
                                          : "ended by a termination signal";
    // The file is named once: a start-up line may have named it already.
    if (line.find(quoted) != std::string::npos) {
      line += std::string("; ") + ended;
    } else {
      line += std::string(line.empty() ? "" : ": ") + ended + " over " + quoted +
              ", which cannot be " + (write ? "written" : "read");
    }
    // The writes given up after the end first (a save it cut short); the exit's own two
    // follow with what they hold.
    for (const std::string& name : forced->droppedWrites) {
      if (name != kGlobalSavePath && name != kSettingsFile) {
        unwritten.push_back(Quoted(LenientUtf8(name)));
      }
    }
  } else if (displayLost) {
    if (exit == ExitDone) exit = ExitDisplayLost;
    line += std::string(line.empty() ? "" : ": ") + "ended as its display went away";
  }
  // (Without a forced end the file is still owed only where a break of the display cut its
  // write off.)
  if (globalSavePending_ && (forced || displayLost))
    unwritten.push_back(Quoted(kGlobalSavePath) + " (read marks and unlocks)");
  if (settingsDropped_) unwritten.push_back(Quoted(kSettingsFile) + " (settings)");
  // Files held in their place are not written whatever the end: the player hears of what
  // this run could not keep.
  if (globalSaveHeld_) {
    unwritten.push_back(Quoted(kGlobalSavePath) +
                        " (read marks and unlocks), which is damaged and could not be kept aside");
  }
  if (settingsStore_ == TSettingsStore::DamagedFileHeld) {
    unwritten.push_back(Quoted(kSettingsFile) +
                        " (settings), which is damaged (too large) and could not be kept aside");
  } else if (settingsStore_ == TSettingsStore::WouldBeTooLarge) {
    unwritten.push_back(Quoted(kSettingsFile) + " (settings), which would grow too large");
  }
  for (size_t i = 0; i < unwritten.size(); ++i) {
    if (i == 0) line += line.empty() ? "not written: " : "; not written: ";
    line += (i == 0 ? "" : ", ") + unwritten[i];
  }
  if (!line.empty()) Say(line);
  saidExit_ = exit;
  return exit;
}

bool TProgram::StartUp(std::string_view commandLine, TProgramExit& exit) {
  InstallGameHost(host_);
  options_ = ParseCommandLine(commandLine, Settings);
  for (const std::string& extra : options_.ExtraOptions) ApplyExtraOption(extra);
  SetConfirmQuestion(
      [this](std::string_view text) { return controls_.Dialogs().ConfirmYesNo(text); });
  if (options_.Trace) {
    GameObjects.ScriptSystem.SetMessageSink([this](TScriptMessageKind, std::string_view text) {
      services_.errors << duzaz::Cp932ToUtf8(text).value_or(std::string(text)) << '\n';
    });
  }
  SetInstructionClock(&services_.clock);
  services_.shell.SetSuddenEnd([this] { return EndSuddenly(); });
  Step("command line");
  client_ = controls_.StartUp();
  frameLoop_.MarkFrameStart();
  services_.shell.SetCaption(kProgramCaption);
  services_.shell.SetClientSize(client_);
  Step("window");
  ChooseFontFace();
  BuildFontParameters();
  InitialiseCompositor();
  Step("compositor");
  controls_.BuildMenus(kGameVoiceCharacters, fontNames_);
  StartSound();
  Step("sound");
  services_.shell.StartTimer(kSoundTimerMilliseconds);
  services_.shell.Show();
  EnterFullScreenAtStart();
  Step("full screen");
  if (!PrepareSaveFolder()) {
    exit = ExitNoSaveFolder;
    return false;
  }
  Step("save folder");
  // The settings were read as the program was built, before any dialog could be shown: what
  // went wrong with them is told now, before the game takes any input.
  controls_.Dialogs().ShowSettingsTrouble(Settings.Trouble(), Settings.TroubleFile());
  // What start-up fitted to the screen is not the player's choice: a run that could not read
  // the settings stores only what changes from here.
  Settings.KeepStartValues();
  if (!ScriptArchiveReadable()) {
    startUpFailure_ =
        "\"misc/script.pk\" cannot be read: it is empty, cut short or not a script archive";
    exit = ExitNoGameData;
    return false;
  }
  if (!InitGameData(Ostrel, Sound, Settings,
                    options_.StartName.empty() ? nullptr : options_.StartName.c_str(),
                    options_.CdMusic, options_.AnyCdDrive)) {
    startUpFailure_ = "the game data could not be loaded";
    exit = ExitNoGameData;
    return false;
  }
  Step("game data");
  return true;
}

void TProgram::ChooseFontFace() {
  fontNames_ = {};
  TOstrel::EnumFontFaces(services_.fonts, fontNames_);
  const std::string current = std::string(Settings.FontName.Narrow());
  // Only a face that nothing can stand for falls back; the stored Gothic keeps its width.
  if (!IsListed(fontNames_, current) && !IsStandInFace(current)) {
    Settings.SetFontName(kFallbackFace);
    Settings.SetFontWidth(0);
  }
}

void TProgram::BuildFontParameters() {
  fontParameters_.clear();
  for (int layer = 0; layer < SystemFontCount(); ++layer) {
    const int size = SystemFontSize(layer);
    TOstrel::TFontParameter parameter;
    parameter.width = size;
    parameter.height = size;
    parameter.weight = 4 * Settings.FontWidth + 1;
    parameter.face = std::string(Settings.FontName.Narrow());
    parameter.decoration = FontDecorationCode(Settings);
    fontParameters_.push_back(parameter);
  }
}

void TProgram::InitialiseCompositor() {
  Ostrel.SetFontService(&services_.fonts);
  Ostrel.Initialize(kDesignWidth, kDesignHeight, kImageSlots, kCueCapacity,
                    static_cast<int>(fontParameters_.size()), fontParameters_, 1.0f,
                    Settings.UseDirectDraw != 0, &services_.shell);
  const TImage glyph = MakeUserGlyphPicture();
  for (int layer = 0; layer < static_cast<int>(fontParameters_.size()); ++layer) {
    Ostrel.AddUserGlyph(layer, kUserGlyphCharacter, glyph);
  }
  Ostrel.SetWindowSize(client_.width, client_.height);
  dirtyRows_.assign(static_cast<size_t>(Ostrel.GetTileRows()), platform::Rect{});
}

void TProgram::StartSound() {
  const platform::SoundFormat primary{2, 44100, 16};
  // The disc of "-M" is a folder of track files; the end of a play comes back as a window
  // event, handed to the sound manager between ticks.
  cdAudio_ = std::make_unique<platform::TrackFolderCdAudio>(
      services_.soundDevice, [](char digit) { return RemovableMediumFolder(digit); },
      [&shell = services_.shell](const platform::ShellEvent& event) { shell.Post(event); });
  Sound.Start(services_.soundDevice, cdAudio_.get(), kStreamChannels, kSoundBanks,
              Settings.UseOverlappedRead == 0, primary, Settings.SoundBuffer, true);
  soundStarted_ = true;
  Sound.LoadBank(kSystemSoundBank, SystemSoundsContainer());
}

void TProgram::EnterFullScreenAtStart() {
  if (ShouldStartFullScreen(Settings, services_.shell.ScreenSize(), client_, options_.Windowed)) {
    controls_.Mode().EnterFullScreen();
  }
}

bool TProgram::PrepareSaveFolder() {
  try {
    RemoveAbandonedTemporaries(GetSaveDataFolder(), [](std::string_view file) {
      return IsSaveFileName(file) || file == kSettingsFileName;
    });
    FinishQuickSaveRotation();
    saveFolderPrepared_ = true;
    return true;
  } catch (const UnableToCreateDirectory&) {
    services_.shell.RunDialog(platform::DialogRequest{platform::kDialogInstallError, {}}, {});
    Say("the save folder \"savedata\" cannot be created");
    return false;
  }
}

TProgramExit TProgram::RunGames() {
  do {
    restartRequest_ = false;
    ++gameRuns_;
    const bool started = StartGameSession(Ostrel, Sound, Settings, options_.Trace);
    bool ended = false;
    if (started) {
      // The new run has turned auto mode, skipping and the log off: the marks follow.
      controls_.Menu().SyncAllMenuMarks();
      Step("game run");
      globalSavePending_ = true;
      std::string damagedKeptAs;
      LoadGlobalSave(Ostrel, Sound, Settings, &damagedKeptAs);
      globalSaveHeld_ = DamagedGlobalSaveHeld();
      if (!damagedKeptAs.empty()) {
        controls_.Dialogs().ShowDamagedFile(damagedKeptAs);
      } else if (globalSaveHeld_) {
        controls_.Dialogs().ShowDamagedFileLeftInPlace(kGlobalSavePath);
      }
      frameLoop_.Run(*this);
      ended = !WriteGlobalSaveAtEnd();
    }
    EndGameSession(Ostrel, Sound, Settings);
    if (!started) {
      Say("module \"start\" cannot be read from \"misc/script.pk\" or \"misc/script\"");
      return ExitNoStartModule;
    }
    if (ended) break;
  } while (restartRequest_);
  return ExitDone;
}

bool TProgram::WriteGlobalSaveAtEnd() {
  const THeldValue underWay(writingGlobalSave_, true);
  try {
    WriteGlobalSave();
    globalSavePending_ = false;
    return true;
  } catch (const TFileError&) {
    // The player ended the program in the file-error dialog: the quit is posted and the
    // game run still ends in order.
    return false;
  }
}

void TProgram::StoreSettings() {
  // Stored here, while the file-error dialog can still reach the player; this is the exit's
  // one write of the file, and the record's own end writes nothing after it.
  if (!saveFolderPrepared_ || settingsWrite_ != TExitWrite::NotBegun) return;
  settingsWrite_ = TExitWrite::UnderWay;
  try {
    settingsStore_ = Settings.Store();
    settingsDropped_ = settingsStore_ == TSettingsStore::GivenUp;
  } catch (const TFileError&) {
    // The player ended the program in the file-error dialog; the old file stays.
    settingsDropped_ = true;
  }
  settingsWrite_ = TExitWrite::Done;
}

TProgramExit TProgram::EndSuddenly() {
  // A break in the middle of a question of the file-error dialog ends it as a termination
  // signal does: over that file, whose read or write is not made.
  controls_.Dialogs().EndQuestionBySignal();
  if (globalSavePending_ && !writingGlobalSave_) WriteGlobalSaveAtEnd();
  if (settingsWrite_ == TExitWrite::UnderWay) {
    settingsDropped_ = true;
  } else {
    StoreSettings();
  }
  return SayHowItEnded(exitReached_);
}

void TProgram::ShutDown() {
  StoreSettings();
  services_.shell.StopTimer();
  movies_.StopMovie();
  movies_.Reset();
  SetInstructionClock(nullptr);
  if (soundStarted_) Sound.Shutdown();
  soundStarted_ = false;
  cdAudio_.reset();
  controls_.ShutDown();
  Ostrel.Destroy();
  fontNames_ = {};
  dirtyRows_.clear();
  ShutdownFileSystem();
  ResetConfirmQuestion();
  ResetGameHost();
  Step("shut-down");
}

void TProgram::BeforePass() { controls_.BeforePass(); }

// A command that fails ends here, between ticks, never inside the toolkit's dispatch.
TWindowOutcome TProgram::HandleEvent(const platform::ShellEvent& event) {
  try {
    return MainWindowProc(window_, event);
  } catch (const TFileError&) {
    // The player chose to end the program: the quit is queued already.
  } catch (const Error& error) {
    Say(duzaz::Cp932ToUtf8(error.GetMessage()).value_or("a command failed"));
  }
  return TWindowOutcome::Continue;
}

bool TProgram::RunTick(TTickFlags& flags) {
  Ostrel.BeginCues(true);
  return RunGameTick(Input, Ostrel, Sound, Settings, &flags.SavesWritten, &flags.Quit,
                     &flags.MoviePlaying, &flags.NoWait) != 0;
}

void TProgram::TickFailed(std::string_view message) {
  // The game stays frozen on its last frame; the player can still restart or quit.
  Say(duzaz::Cp932ToUtf8(message).value_or(std::string(message)));
}

void TProgram::ComposeFrame() {
  movies_.FrameStep();
  const int n = Ostrel.Compose(&updateRect_, dirtyRows_);
  Ostrel.ScaleToWindow(&updateRect_, dirtyRows_);
  const int32_t offset = MenuOffset();
  for (int i = n - 1; i >= 0; --i) {
    const platform::Rect& row = dirtyRows_[static_cast<size_t>(i)];
    if (row.top < row.bottom && row.left < row.right) {
      services_.shell.Invalidate(row.Offset(0, -offset));
    }
  }
}

void TProgram::PaintFrame() { PaintInvalidated(window_); }

void TProgram::AfterFrame(const TSettings& before, bool savesWritten) {
  controls_.AfterFrame(before, savesWritten);
  if (services_.afterFrame && !services_.afterFrame(*this)) {
    services_.shell.Post(platform::ShellEvent::Simple(platform::EventKind::Quit));
  }
}

int RunProgram(TProgramServices& services, const std::vector<std::string>& arguments) {
  TMutex instance;
  if (!instance.Create(false, services.instanceName)) {
    services.errors << "yomite: another copy is already running\n";
    return ExitAnotherCopy;
  }
  TProgramExit exit = ExitDone;
  {
    TProgram program(services);
    exit = program.Run(JoinArguments(arguments));
  }
  instance.Close();
  return exit;
}
