// The game run between the shell and the script engine: loading the game data, starting,
// ticking and ending a game, loading saved games, and the run-wide resets.
#include "game/game_run.h"

#include <algorithm>

#include "foundation/archive.h"
#include "foundation/errors.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "game/backlog_viewer.h"
#include "game/choice_menu.h"
#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/interpreter.h"
#include "game/message_window.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_point.h"
#include "game/scene_drawing.h"
#include "game/transitions.h"
#include "game/voice_characters.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "script/module_catalogue.h"
#include "sound/cd_track_list.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

// Carries a game from loading its data to its end. LoadGameData opens the sound channels, reads
// the script modules and sizes the message lists from them; StartGameSession clears the run's
// state and starts the first module; RunGameTick then advances the interpreter, and EndGameSession
// stops the sound and ends the session. A saved game comes in through LoadSaved, which on success
// runs ResumeAfterLoad, then ResetPresentation, then ResetPlayState. These steps work on shared
// globals and on the objects behind Game(), so a new run-wide flag needs a place in both the start
// path and the load path.
TGameData gGameData;

namespace {

constexpr int kVoiceChannels[] = {0, 1};
// Voice has channels 0 and 1, music 2 and the environment 3 to 6, so the spare ones run from 7 to
// 10. The ranges must stay apart when a count changes.
constexpr int kSpareChannelFirst = 7;
constexpr int kSpareChannelCount = 4;
constexpr uint32_t kStreamRate = 44100;
constexpr uint32_t kLevelRate = 30;
constexpr int kSegments = 4;
constexpr int kReads = 8;
constexpr int kStartCaptureSlot = 6;
constexpr int kSystemSoundBank = 0;
constexpr int kEffectBank = 1;
constexpr int kLeaveSound = 2;
constexpr int kGameVariables = 256;

void OpenStreamChannels(TSoundManager& sound) {
  for (const int channel : kVoiceChannels) {
    sound.OpenChannel(channel, kStreamRate, 1, kLevelRate, kSegments, kReads);
  }
}

void OpenSpareChannels(TSoundManager& sound) {
  for (int i = 0; i < kSpareChannelCount; ++i) {
    sound.OpenChannel(kSpareChannelFirst + i, kStreamRate, 2, kLevelRate, kSegments, kReads);
  }
}

// The smallest width (at least `width`, at most 32) whose range holds `value`.
uint32_t GrowWidth(uint32_t width, uint64_t value) {
  while (width < TBitElementList::kMaxWidth && value >= (uint64_t{1} << width)) ++width;
  // A value fits when it is below 1 << width: width 8 still holds 255 and becomes 9 for 256. The
  // shift is done in 64 bits because a width of 32 would be undefined on a 32-bit value.
  return width;
}

// The leading :: in the body is needed: inside this namespace the plain name finds this function
// first, and it would call itself.
void FormatMessageLists(const TMessageFormat& format) {
  ::FormatMessageLists({format.IdWidth, format.MessageWidth, format.Capacity, format.ChoiceMarks});
}

// The marks the module's choice instructions can leave: one per choice shown. The code is
// walked from its start; an instruction that does not fit ends the walk, as it ends a run.
uint64_t ChoiceMarksOf(const TScriptFile& module) {
  uint64_t marks = 0;
  int64_t at = 0;
  while (const auto instruction = module.InstructionAt(at)) {
    if (IsChoiceOpcode(instruction->Opcode())) marks += ChoiceOperandsOf(*instruction).Count;
    // Instructions vary in length, so the next one is found only by adding this one's own length.
    at += instruction->Length();
  }
  return marks;
}

// For a fresh start only. A load goes through ResetPresentation, which sets the wait mode and the
// auto-save countdown to other values and leaves the pending link alone.
void ClearRunFlags(TOstrel& renderer) {
  ClearZapping();
  gWaitMode = WaitNone;
  gCaptureToggle = 0;
  ClearCaptureSurfaces(renderer);
  ReleaseMaskFrames(renderer);
  gTransitionStep = 0;
  gSceneCaptured = 0;
  gForcedAuto = 0;
  gNoSave = 0;
  gScriptFlags = 0;
  gAutoSaveCountdown = 0;
  // -1 stands for no link, as in the results of TFramedText's link lookups.
  gPendingLinkTarget = -1;
  gPendingLinkIndex = -1;
}

bool LoadSaved(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int file) {
  // File numbers count from 1 and LoadSlot's from 0, so file 1 is slot 0 there. A failed load
  // returns before the resets of ResumeAfterLoad.
  if (!LoadSlot(renderer, sound, settings, file - 1)) return false;
  ResumeAfterLoad(renderer, sound, settings);
  return true;
}

// The frame pictures of the window layouts, each distinct one in its own slot from 240.
void LoadWindowLayoutImages(TOstrel& renderer) {
  gLayoutMaxLines = 0;
  std::vector<TWindowLayout*> rows;
  std::vector<std::string_view> pictures;
  for (int i = 0; TWindowLayout* row = GetWindowLayout(i); ++i) {
    // Both lists get an entry for each row, with or without a picture, so that slots[i] below
    // belongs to rows[i].
    rows.push_back(row);
    pictures.emplace_back(row->FrameImage != nullptr ? row->FrameImage : "");
    if (row->FrameImage != nullptr) gLayoutMaxLines = std::max(gLayoutMaxLines, row->Lines);
  }
  const std::vector<int> slots = AssignLayoutSlots(
      pictures, [&](int slot, std::string_view picture) { LoadSgImage(renderer, slot, picture); });
  for (size_t i = 0; i < rows.size(); ++i) {
    // A negative slot means none was assigned; the row then keeps the Surface it had.
    if (slots[i] >= 0) rows[i]->Surface = slots[i];
  }
}

// The scene as the scroll-mode input sees it.
class TSceneScroll final : public TScrollScene {
 public:
  // Passes the TScrollScene calls on to the real scene, so the input code depends only on that
  // interface. It holds a reference, so the scene must outlive it.
  explicit TSceneScroll(TGraphicComponent& scene) : scene_(scene) {}
  void SetScrollMode(bool on) override { scene_.SetScrollMode(on); }
  void BeginDrag(int32_t x, int32_t y) override { scene_.BeginDrag(x, y); }
  void EndDrag() override { scene_.EndDrag(); }
  bool IsDragging() const override { return scene_.IsDragging(); }
  void DragTo(int32_t x, int32_t y) override { scene_.DragTo(x, y); }
  void ScrollWheel(int32_t notches) override { scene_.ScrollWheel(notches); }

 private:
  TGraphicComponent& scene_;
};

bool IsInside(const TInputState& input) {
  // The upper bounds are exclusive: X runs from 0 to 1279 and Y from 0 to 959.
  return input.X >= 0 && input.X < 1280 && input.Y >= 0 && input.Y < 960;
}

}  // namespace

// Finds the field widths that hold the largest module id and message count, and totals the
// messages and choice marks over the modules. The totals are kept in 64 bits and cut to 32 only at
// the end.
TMessageFormat MeasureMessageFormat(std::span<const TScriptFile> modules,
                                    const TScriptSystem& messages) {
  TMessageFormat format;
  uint64_t total = 0;
  uint64_t choiceMarks = 0;
  for (const TScriptFile& module : modules) {
    // A zero id is reported and counted, but the module is still measured with the rest.
    if (module.UniqueId() == 0) {
      messages.Error("UNIQUE:0 は使わないでください");
      ++format.ZeroIds;
    }
    format.IdWidth = GrowWidth(format.IdWidth, module.UniqueId());
    format.MessageWidth = GrowWidth(format.MessageWidth, module.MessageCount());
    total += module.MessageCount();
    choiceMarks += ChoiceMarksOf(module);
  }
  // The capacity is at least 1 even when no module has a message, while the choice marks may be 0.
  format.Capacity = static_cast<uint32_t>(std::clamp<uint64_t>(total, 1, UINT32_MAX));
  format.ChoiceMarks = static_cast<uint32_t>(std::min<uint64_t>(choiceMarks, UINT32_MAX));
  return format;
}

bool InitGameData(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                  const char* /*startName*/, bool cdMode, bool anyDrive) {
  try {
    LoadGameData(renderer, sound, settings);
  } catch (const TFileError&) {
    // Only a file error becomes false; other exceptions pass through to the caller. The CD mode is
    // not set after a failure.
    return false;
  }
  SetCdAudioMode(cdMode, anyDrive);
  return true;
}

void LoadGameData(TOstrel& renderer, TSoundManager& sound, TSettings& /*settings*/) {
  gTickCount = 0;
  ResetVoiceStream();
  SetVoiceCharacters(kGameVoiceCharacters);
  OpenStreamChannels(sound);
  // One music object on channel 2, four environment objects on channels 3 to 6.
  gMusicComponent.Setup(sound, 2, kMusicObjects, kStreamRate, 2, 3, kEnvironmentObjects,
                        kStreamRate, 2, kLevelRate);
  OpenSpareChannels(sound);
  TGameObjects& game = Game();
  gGameData.ScriptModules =
      LoadModuleCatalogue(game.ScriptSystem, kScriptArchive, kScriptFolder, kModuleExtension);
  // The order matters here: the format is measured from the modules just loaded, and the message
  // lists are laid out from that format.
  gGameData.Format = MeasureMessageFormat(gGameData.ScriptModules, game.ScriptSystem);
  FormatMessageLists(gGameData.Format);
  LoadGamePictures(renderer);
  // Set last, so an exception in an earlier step leaves it unchanged.
  gGameData.Loaded = true;
}

void LoadGamePictures(TOstrel& renderer) {
  GameHost().LoadSystemImages(renderer);
  LoadWindowLayoutImages(renderer);
  renderer.CaptureScreen(kStartCaptureSlot, false);
}

bool StartGameSession(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                      bool traceFlag) {
  TGameObjects& game = Game();
  // Makes the first RunGameTick take its copy of the settings afresh.
  gTickState = 0;
  game.ScriptSystem.Clear();
  gScriptTrace = traceFlag ? 1 : 0;
  StopGameSound(sound, settings);
  game.Variables.Clear();
  gGameData.SessionLive = true;
  gBacklog.Clear();
  gAllText.DeleteAll();
  if (!game.ScriptSystem.Start(0, kScriptArchive, kScriptFolder, kModuleExtension, kFirstModule,
                               kModuleCapacity, kModuleLocalsBytes, gScriptTrace != 0)) {
    // On failure the steps below, from the run flags to the snapshot buffer, are not run.
    return false;
  }
  ClearRunFlags(renderer);
  gInterpreter.Reset();
  ResetPlayState(settings);
  StopGameSound(sound, settings);
  game.Scene.Resize(1, 32, 0, 4, 8);
  AllocSnapshotBuffer();
  return true;
}

uint8_t RunGameTick(TInputState& input, TOstrel& renderer, TSoundManager& sound,
                    TSettings& settings, uint8_t* savesWritten, uint8_t* quit,
                    uint8_t* moviePlaying, uint8_t* noWait) {
  *quit = 0;
  // The drawn number is dropped: the call moves the generator on once per tick, so its state also
  // depends on how many ticks have passed.
  NextRandom();
  TGameObjects& game = Game();
  if (gTickState == 0) {
    // The first tick has no earlier settings to compare with, so it starts from a copy of the
    // current ones.
    game.PreviousSettings.CopyFrom(settings);
    gTickState = 1;
  }
  const uint8_t result = RunInterpreterTick(game.PreviousInput, input, renderer, sound, settings,
                                            savesWritten, quit, moviePlaying, noWait);
  gTickCount += 1;
  // Copied only after the interpreter has run, which needs the previous tick's input beside the
  // new one. The copy includes whatever the tick changed in the input.
  game.PreviousInput = input;
  return result;
}

void EndGameSession(TOstrel& /*renderer*/, TSoundManager& sound, TSettings& settings) {
  StopGameSound(sound, settings);
  Game().ScriptSystem.Clear();
  FreeGameData();
}

// Ends the session but keeps the loaded script modules, the message format and the Loaded flag.
void FreeGameData() {
  gGameData.SessionLive = false;
  FreeSnapshotBuffer();
  GameHost().StopMovie();
}

bool LoadGame(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int slot) {
  return LoadSaved(renderer, sound, settings, SlotFile(slot));
}

bool LoadQuickSave(TOstrel& renderer, TSoundManager& sound, TSettings& settings, int index) {
  return LoadSaved(renderer, sound, settings, QuickSaveFile(index));
}

void ResumeAfterLoad(TOstrel& renderer, TSoundManager& sound, TSettings& settings) {
  ResetPresentation(renderer, sound, settings);
  TakeSavePoint();
  // IsSavingAllowed refuses while one of these three is nonzero, so saving would otherwise stay
  // blocked by flags of the game that was left.
  gForcedAuto = 0;
  gNoSave = 0;
  gScriptFlags = 0;
}

// Drops the effects, voice, captures and transition of the game that was running, and leaves the
// interpreter in the resume wait with the auto-save countdown at 2.
void ResetPresentation(TOstrel& renderer, TSoundManager& sound, TSettings& settings) {
  sound.StopBank(kEffectBank);
  StopVoice(sound, false);
  ClearCaptureSurfaces(renderer);
  ReleaseMaskFrames(renderer);
  gTransitionStep = 0;
  gTransitionLength = 30;
  gSceneCaptured = 0;
  gWaitMode = WaitResume;
  gAutoSaveCountdown = 2;
  ResetPlayState(settings);
}

// Shared by a start, a load and a variable reset. It shows the text window and turns auto, skip,
// log and system menu off in the caller's settings, so those modes do not carry over. Clearing
// TitleSequence also lifts one of the conditions that block saving.
void ResetPlayState(TSettings& settings) {
  gInterpreter.TitleSequence = 0;
  gInterpreter.FlashColour = 0;
  gInterpreter.QuakeDirection = 0;
  settings.TextWindow = 1;
  settings.AutoMode = 0;
  settings.Skip = 0;
  settings.LogMode = 0;
  settings.SystemMenu = 0;
  ResetBacklogViewer();
  GameHost().ResetSystemScreens(settings);
  gInterpreter.ClearRequests();
}

void ResetGameVariables(TSettings& settings) {
  ResetPlayState(settings);
  TGameObjects& game = Game();
  // Zeroes only the first 256 floats; a game start clears the whole area through Variables.Clear.
  // fill_n does not check the range, so the area must hold at least that many.
  std::fill_n(game.Variables.Floats().begin(), kGameVariables, 0.0f);
  gBacklog.Clear();
}

bool IsSavingAllowed() {
  return gForcedAuto == 0 && gNoSave == 0 && gScriptFlags == 0 && gInterpreter.TitleSequence == 0 &&
         !GameHost().IsSystemScreenOpen();
}

bool IsMessageOpcode(uint16_t opcode) {
  switch (static_cast<TScriptOpcode>(opcode)) {
    case TScriptOpcode::OpMessage:
    case TScriptOpcode::OpVoiceMessage:
    case TScriptOpcode::OpMessageLinks:
    case TScriptOpcode::OpVoiceMessageLinks:
      return true;
    default:
      return false;
  }
}

void StopGameSound(TSoundManager& sound, TSettings& settings) {
  StopVoiceStreams(sound);
  gMusicComponent.StopAll(sound, settings);
  sound.StopAllBanks();
}

// Touches channels 0 and 1 only; music and the sound banks are stopped separately in
// StopGameSound.
void StopVoiceStreams(TSoundManager& sound) {
  for (const int channel : kVoiceChannels) sound.StopStream(channel);
}

bool LoadSgImage(TOstrel& renderer, int slot, std::string_view name, bool prompt) {
  std::string archive(kPictureArchive);
  std::string entry(name);
  NormaliseArchiveName(archive, entry, "sg");
  const std::optional<TFileBuffer> data = ReadArchiveEntry(archive, entry, prompt);
  // A missing entry returns before LoadSlot is called, so the slot is not touched.
  if (!data) return false;
  return renderer.LoadSlot(slot, *data);
}

// A name that already has an extension keeps it: "a.wav" stays as it is, while "a" with extension
// "ogg" and folder "bgm" gives "bgm/a.ogg". An empty folder adds no slash.
std::string MakeFilePath(std::string_view folder, std::string_view name,
                         std::string_view extension) {
  std::string out(name);
  const size_t dot = out.rfind('.');
  if (dot == std::string::npos || dot + 1 == out.size()) {
    out += '.';
    out += extension;
  }
  if (!folder.empty()) out = std::string(folder) + "/" + out;
  return out;
}

void HandleScrollModeInput(TOstrel& /*renderer*/, TSoundManager& sound, const TInputState& input,
                           TScrollScene& scene) {
  const bool inside = IsInside(input);
  // Leaving comes first and ends the call, so a drag or wheel turn in the same tick is ignored.
  if (input.Buttons[ButtonRight].Clicked || input.Buttons[ButtonX1].Clicked) {
    sound.PlayBankSound(kSystemSoundBank, kLeaveSound, 1.0f);
    scene.SetScrollMode(false);
    GameHost().SetArrowCursor();
    return;
  }
  const bool leftHeld = input.Buttons[ButtonLeft].Held != 0;
  const bool middleHeld = input.Buttons[ButtonMiddle].Held != 0;
  // A button starts a drag only while the other is not held, so pressing the second one in the
  // middle of a drag does not move its starting point.
  if ((input.Buttons[ButtonLeft].Clicked && !middleHeld) ||
      (input.Buttons[ButtonMiddle].Clicked && !leftHeld)) {
    scene.BeginDrag(input.X, input.Y);
  }
  if (!leftHeld && !middleHeld) {
    // Runs on every tick with neither button held, not just on the one after a release.
    scene.EndDrag();
    if (inside) {
      GameHost().SetPointerCursor(0);
    } else {
      GameHost().SetArrowCursor();
    }
  } else if (scene.IsDragging()) {
    // The pointer is not tested against the window here, so a drag goes on when it leaves the
    // picture.
    GameHost().SetPointerCursor(1);
    scene.DragTo(input.X, input.Y);
  } else if (inside) {
    // A button is held but no drag is running: the cursor changes and the scene stays where it is.
    GameHost().SetPointerCursor(1);
  } else {
    GameHost().SetArrowCursor();
  }
  // Handled apart from the buttons, so the wheel also works during a drag.
  const int32_t notches = SaturateToInt(input.Wheel);
  if (notches != 0) scene.ScrollWheel(notches);
}

void HandleScrollModeInput(TOstrel& renderer, TSoundManager& sound, const TInputState& input,
                           TGraphicComponent& scene) {
  // The adapter lives just for this call; the cast names the overload above that does the work.
  TSceneScroll scroll(scene);
  HandleScrollModeInput(renderer, sound, input, static_cast<TScrollScene&>(scroll));
}
