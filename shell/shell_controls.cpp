// The shell's parts wired to each other: the menu's commands reach the dialogs and the window
// mode; the window mode's changes reach the marks.
#include "shell/shell_controls.h"

#include <utility>

#include "foundation/errors.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "platform/shell.h"
#include "shell/window_procedure.h"

// The members are built in declaration order, dialogs_ before mode_ and mode_ before menu_, so the
// lambdas capture this and name members that do not exist yet. They may run only once construction
// is finished.
TShellControls::TShellControls(platform::Shell& shell, platform::Clock& clock, TSettings& settings,
                               const TInputState& input, TOstrel& compositor, TGameCommands game,
                               std::function<void()> resetInput, std::function<void()> afterDialog)
    : shell_(shell),
      settings_(settings),
      game_(std::move(game)),
      dialogs_(
          shell, clock, settings, [this] { return mode_.ClientSize(); }, std::move(afterDialog)),
      cursors_(shell, clock, settings, input, std::move(resetInput)),
      mode_(shell, settings, compositor, [this] { menu_.SyncAllMenuMarks(); }),
      menu_(shell, settings, *this) {}

TShellControls::~TShellControls() { ShutDown(); }

platform::Size TShellControls::StartUp() {
  cursors_.Install();
  dialogs_.Install();
  cursors_.SetArrowCursor();
  // Besides returning the size, this stores it in mode_, where the size callback given to dialogs_
  // reads it.
  return mode_.FitResolutionToDesktop();
}

void TShellControls::BuildMenus(std::span<const TVoiceCharacter> voices,
                                const TFontNameList& fonts) {
  menu_.Build(voices, fonts);
}

void TShellControls::ShutDown() {
  // LeaveFullScreen, unlike ToggleFullScreen, does not write FullScreenMode, so shutting down
  // keeps the player's setting. Called again, as from the destructor, it returns at once.
  mode_.LeaveFullScreen();
  cursors_.Uninstall();
  dialogs_.Uninstall();
}

void TShellControls::BeforePass() {
  menu_.UpdateMenuState();
  dialogs_.GlideCursorTick();
}

void TShellControls::AfterFrame(const TSettings& before, bool savesWritten) {
  if (settings_.Differs(before)) {
    // A menu command has already switched the mode by the time its change of FullScreenMode is
    // seen here, so the setting is also held against the real state. With 0 turned to 1 and full
    // screen already on, another toggle would leave it again.
    if (settings_.FullScreenMode != before.FullScreenMode &&
        (settings_.FullScreenMode != 0) != mode_.IsFullScreen()) {
      mode_.ToggleFullScreen();
    }
    menu_.SyncAllMenuMarks();
  }
  if (savesWritten) {
    menu_.UpdateSlotMenuCaptions();
    menu_.UpdateQuickLoadCaptions();
  }
}

void TShellControls::SaveSlot(int index) {
  // Calling an empty std::function throws, so each command tests its member first.
  if (game_.saveSlot) game_.saveSlot(index);
}

void TShellControls::LoadSlot(int index) {
  if (game_.loadSlot) game_.loadSlot(index);
}

void TShellControls::QuickSave() {
  if (game_.quickSave) game_.quickSave();
}

void TShellControls::QuickLoad(int index) {
  if (game_.quickLoad) game_.quickLoad(index);
}

void TShellControls::RequestRestart() {
  if (game_.restart) game_.restart();
}

void TShellControls::Capture() {
  if (game_.capture) game_.capture();
}

void TShellControls::OpenSaveFolder() {
  try {
    shell_.OpenFolder(GetSaveDataFolder());
  } catch (const UnableToCreateDirectory&) {
    // Nothing to open: the folder is neither there nor can it be made.
  }
}

void TShellControls::RequestClose() { PostCloseRequest(shell_); }

void TShellControls::FontsChanged() {
  if (game_.fontsChanged) game_.fontsChanged();
}

bool TShellControls::CanSave() const { return game_.canSave && game_.canSave(); }

bool TShellControls::MovieRunning() const { return game_.movieRunning && game_.movieRunning(); }

std::string TShellControls::SlotCaption(int base, int index, bool& hasData) {
  // Cleared first, so a missing slotCaption gives "no data" along with the empty caption.
  hasData = false;
  return game_.slotCaption ? game_.slotCaption(base, index, hasData) : std::string();
}
