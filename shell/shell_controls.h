// TShellControls: the menu bar, the dialogs, the cursor and the window mode of the game window
// together, as the program's start-up, frame loop and window hooks call them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "shell/cursors.h"
#include "shell/dialogs.h"
#include "shell/menu_commands.h"
#include "shell/window_mode.h"

struct TSettings;
struct TInputState;
struct TFontNameList;
struct TVoiceCharacter;
class TOstrel;

// What the menu asks of the game. Empty members do nothing (or answer "no").
struct TGameCommands {
  std::function<void(int slot)> saveSlot;
  std::function<void(int slot)> loadSlot;
  std::function<void()> quickSave;
  std::function<void(int index)> quickLoad;
  std::function<void()> restart;
  std::function<void()> capture;
  // Every text layer takes FontName, FontWidth and FontDecoration again.
  std::function<void()> fontsChanged;
  std::function<bool()> canSave;
  std::function<bool()> movieRunning;
  // CP932 caption of slot file index + 1 (base 0) or quick file index + 101 (base 100).
  std::function<std::string(int base, int index, bool& hasData)> slotCaption;
};

class TShellControls final : private TMenuHost {
 public:
  TShellControls(platform::Shell& shell, platform::Clock& clock, TSettings& settings,
                 const TInputState& input, TOstrel& compositor, TGameCommands game,
                 std::function<void()> resetInput, std::function<void()> afterDialog);
  ~TShellControls() override;

  // Start-up, before the window shows: the cursor, file-error and close-request hooks, the
  // fitted size.
  platform::Size StartUp();
  // Once the fonts are known: the menus.
  void BuildMenus(std::span<const TVoiceCharacter> voices, const TFontNameList& fonts);
  void ShutDown();

  // Every pass of the frame loop: the items that follow the game state, the pointer glide.
  void BeforePass();
  // After a frame: full screen and marks when its ticks changed the settings, captions when
  // they wrote a save.
  void AfterFrame(const TSettings& before, bool savesWritten);

  // The window hooks.
  void RunCommand(std::uint32_t id) { menu_.RunCommand(id); }
  void ToggleSkipCommand() { menu_.ToggleSkipCommand(); }
  void RestoreCursor(bool force) { cursors_.RestoreCursor(force); }
  bool IsFullScreenSwitching() const { return mode_.IsSwitching(); }
  void TrackFullScreenMenu(int x, int y) { mode_.TrackFullScreenMenu(x, y); }
  void LeaveFullScreenOnDeactivate() { mode_.LeaveFullScreenOnDeactivate(); }
  void ReenterFullScreenOnActivate() { mode_.ReenterFullScreenOnActivate(); }
  void FollowShellFullScreen() { mode_.FollowShellFullScreen(); }
  std::int32_t MenuOffset() const { return mode_.MenuOffset(); }
  platform::DialogHooks ExitDialogHooks() { return dialogs_.Hooks(); }

  TMenuBar& Menu() { return menu_; }
  TDialogs& Dialogs() { return dialogs_; }
  TCursors& Cursors() { return cursors_; }
  TWindowMode& Mode() { return mode_; }

 private:
  // TMenuHost
  void SaveSlot(int index) override;
  void LoadSlot(int index) override;
  void QuickSave() override;
  void QuickLoad(int index) override;
  bool ConfirmRestart() override { return dialogs_.ConfirmRestart(); }
  void RequestRestart() override;
  void Capture() override;
  void OpenSaveFolder() override;
  void ShowAbout() override { dialogs_.ShowAbout(); }
  void RequestClose() override;
  void ToggleFullScreen() override { mode_.ToggleFullScreen(); }
  void ChangeResolution(int index) override { mode_.ChangeResolution(index); }
  bool IsFullScreen() const override { return mode_.IsFullScreen(); }
  void FontsChanged() override;
  bool CanSave() const override;
  bool MovieRunning() const override;
  std::string SlotCaption(int base, int index, bool& hasData) override;

  platform::Shell& shell_;
  TSettings& settings_;
  TGameCommands game_;
  TDialogs dialogs_;
  TCursors cursors_;
  TWindowMode mode_;
  TMenuBar menu_;
};
