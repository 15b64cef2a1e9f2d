// TDialogs: the shell's side of every modal dialog (placement over the game window, the glide
// of the pointer onto the first button) and the questions the game and the file layer ask.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/program_paths.h"
#include "platform/shell.h"

struct TSettings;
enum class TSettingsFileTrouble : uint8_t;

class TDialogs {
 public:
  static constexpr std::uint32_t kGlideMilliseconds = 300;

  // Gives the shell the program's dialog layouts. `clientSize` is the game window's client
  // size from the resolution table; `afterDialog` runs once each dialog is over (held input
  // is re-synchronised there).
  TDialogs(platform::Shell& shell, platform::Clock& clock, const TSettings& settings,
           std::function<platform::Size()> clientSize, std::function<void()> afterDialog = {});
  ~TDialogs();
  TDialogs(const TDialogs&) = delete;
  TDialogs& operator=(const TDialogs&) = delete;

  // Makes the file layer's errors come to ReportFileError.
  void Install();
  void Uninstall();

  // Placement, the glide's start and its steps, for any dialog the shell runs.
  platform::DialogHooks Hooks();
  // Runs a dialog with those hooks; nullopt when it cannot be shown.
  std::optional<int> Run(const platform::DialogRequest& request);

  // The yes/no question of dialog 112 with the caller's text (CP932); true at once when the
  // player turned confirmations off; "no" when the dialog cannot be shown.
  bool ConfirmYesNo(std::string_view text);
  // Dialog 108; "no" when it cannot be shown.
  bool ConfirmRestart();
  void ShowAbout();
  // Dialog 106 with the name (CP932) and the words for what failed (a file missing or
  // unreadable, or a write): true to try again. Giving up ("強制的に終了", Esc, a dialog that
  // cannot be shown) posts the quit and throws TFileError. Once the player has ended the
  // program so, the writes on its way out are not asked about again: each gives up at once
  // the same way, and is kept among the forced end's writes not made. After a termination
  // signal nothing is asked: the first failure ends the program as giving up does.
  bool ReportFileError(std::string_view name, TFileErrorKind kind);

  // Dialog 114: a damaged file was kept under that name (CP932) and the game goes on.
  void ShowDamagedFile(std::string_view keptName);
  // Dialog 114 for the settings file when it was read at start: kept aside under that name,
  // there but not readable (named as itself, in the file-error dialog's words for that), or
  // too large and held in its place. The game goes on with the defaults in each case.
  void ShowSettingsTrouble(TSettingsFileTrouble trouble, std::string_view name);
  // Dialog 114 with its words for a damaged file that could not be kept aside: it stays
  // under its own name (CP932), written over by nothing, and the game goes on.
  void ShowDamagedFileLeftInPlace(std::string_view name);

  // The file the player ended the program over in that dialog, or that a termination
  // signal ended it over without asking.
  struct TForcedEnd {
    std::string name;  // CP932, as the file layer gave it
    TFileErrorKind kind = TFileErrorKind::Read;
    bool bySignal = false;
    // The writes given up at once after it, in order, each once (CP932).
    std::vector<std::string> droppedWrites;
  };
  // Set once the player has ended the program in the file-error dialog.
  const std::optional<TForcedEnd>& ForcedEnd() const { return forcedEnd_; }
  // The display went away while the file-error dialog was asking, and the process ends
  // before the dialog can: the question ends as a termination signal ends it, over its file.
  // Nothing when no question is open.
  void EndQuestionBySignal();

  // Where a dialog's frame goes: centred over the client's size from the window frame's
  // top-left; centred on the window's screen in full screen. All in one unit, the screen's
  // device pixels, as the client's size is.
  platform::Point Place(platform::Size dialogFrame, platform::Rect ownerFrame,
                        platform::Rect ownerScreen) const;
  void StartGlide(platform::Rect firstButton);
  // One step of the glide: fast at first, slowing down near the button, no last step.
  void GlideCursorTick();
  bool IsGliding() const { return glideActive_; }

 private:
  // Dialog 114 with words of its own in place of the global file's (CP932 name).
  void ShowDamagedFileWords(std::string_view words, std::string_view name);

  platform::Shell& shell_;
  platform::Clock& clock_;
  const TSettings& settings_;
  std::function<platform::Size()> clientSize_;
  std::function<void()> afterDialog_;
  bool glideActive_ = false;
  platform::Point glideStart_;
  platform::Point glideTarget_;
  std::uint32_t glideEnd_ = 0;
  bool installed_ = false;
  std::optional<TForcedEnd> forcedEnd_;
  // The file the file-error dialog asks about while it is open.
  struct TQuestion {
    std::string name;  // CP932
    TFileErrorKind kind = TFileErrorKind::Read;
  };
  std::optional<TQuestion> asking_;
};
