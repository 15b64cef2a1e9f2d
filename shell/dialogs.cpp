// The shell's dialogs: where they open, the pointer glide, and the questions asked through them.
#include "shell/dialogs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "foundation/errors.h"
#include "foundation/held_value.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "resources/about_text.h"
#include "resources/dialog_layouts.h"
#include "shell/menu_text.h"

// Runs the program's modal dialogs through Run, which lends the shell the placement and glide
// hooks and calls afterDialog_ when the dialog returns. File errors arrive through the installed
// handler and end in a retry or a TFileError. Once forcedEnd_ is set, later file errors throw
// without a dialog. The glide is only state set by StartGlide; each GlideCursorTick call moves the
// pointer by the clock.
TDialogs::TDialogs(platform::Shell& shell, platform::Clock& clock, const TSettings& settings,
                   std::function<platform::Size()> clientSize, std::function<void()> afterDialog)
    : shell_(shell),
      clock_(clock),
      settings_(settings),
      clientSize_(std::move(clientSize)),
      afterDialog_(std::move(afterDialog)) {
  shell_.SetDialogLayouts(resources::DialogLayouts());
}

TDialogs::~TDialogs() { Uninstall(); }

void TDialogs::Install() {
  SetFileErrorHandler(
      [this](std::string_view name, TFileErrorKind kind) { return ReportFileError(name, kind); });
  installed_ = true;
}

void TDialogs::Uninstall() {
  // The handler captures this, so it is removed before the object goes, but only if this object
  // installed it.
  if (!installed_) return;
  SetFileErrorHandler({});
  installed_ = false;
}

platform::DialogHooks TDialogs::Hooks() {
  platform::DialogHooks hooks;
  hooks.place = [this](platform::Size frame, platform::Rect owner, platform::Rect screen) {
    return Place(frame, owner, screen);
  };
  hooks.opened = [this](platform::Rect button) { StartGlide(button); };
  hooks.idle = [this] { GlideCursorTick(); };
  return hooks;
}

std::optional<int> TDialogs::Run(const platform::DialogRequest& request) {
  // The glide, once started, goes on in the frame loop's passes.
  const std::optional<int> answer = shell_.RunDialog(request, Hooks());
  // Runs for a nullopt answer too, so callers need not tell a dialog that failed to show from one
  // that closed.
  if (afterDialog_) afterDialog_();
  return answer;
}

bool TDialogs::ConfirmYesNo(std::string_view text) {
  // Returns before Run, so afterDialog_ is not called in this case.
  if (settings_.NoConfirmDialog) return true;
  const platform::DialogRequest request{platform::kDialogConfirm,
                                        {{platform::kControlMessage, LenientUtf8(text)}}};
  return Run(request).value_or(0) != 0;
}

bool TDialogs::ConfirmRestart() {
  return Run(platform::DialogRequest{platform::kDialogRestart, {}}).value_or(0) != 0;
}

void TDialogs::ShowAbout() {
  Run(platform::DialogRequest{
      platform::kDialogAbout,
      {{platform::kControlAboutProgram, std::string(resources::AboutProgramLine())},
       {platform::kControlAboutLibraries, std::string(resources::AboutLibrariesText())}}});
}

bool TDialogs::ReportFileError(std::string_view name, TFileErrorKind kind) {
  if (forcedEnd_) {
    std::vector<std::string>& dropped = forcedEnd_->droppedWrites;
    // Read failures throw as well but leave no entry. Failed writes to a, b and a again leave a,
    // b.
    if (kind == TFileErrorKind::Write &&
        std::find(dropped.begin(), dropped.end(), name) == dropped.end()) {
      dropped.emplace_back(name);
    }
    throw TFileError();
  }
  platform::DialogRequest request{platform::kDialogFileError,
                                  {{platform::kControlFileName, LenientUtf8(name)}}};
  // A file that is not there keeps the layout's own words.
  if (kind != TFileErrorKind::Read) {
    // Write gets the write words; a kind that is neither Read nor Write gets the read-error words.
    request.controlTexts.emplace_back(platform::kControlFileErrorText,
                                      kind == TFileErrorKind::Write
                                          ? resources::FileWriteErrorText()
                                          : resources::FileReadErrorText());
  }
  std::optional<int> answer;
  {
    // asking_ holds the question while Run blocks, which is how EndQuestionBySignal, called in the
    // meantime, learns the file's name and kind.
    const THeldValue<std::optional<TQuestion>> asking(asking_, TQuestion{std::string(name), kind});
    answer = Run(request);
  }
  if (answer.value_or(0) != 0) return true;
  // (A break of the display in the middle of the question has ended it so already.)
  if (!forcedEnd_) {
    // Recorded before the throw, so that writes failing on the way out take the early branch
    // above. TerminationRequested tells a dialog closed by a signal from one the player answered.
    // The list of dropped writes starts empty, as this file is kept in name.
    forcedEnd_ = TForcedEnd{std::string(name), kind, shell_.TerminationRequested(), {}};
  }
  shell_.Post(platform::ShellEvent::Simple(platform::EventKind::Quit));
  throw TFileError();
}

void TDialogs::EndQuestionBySignal() {
  // The first forced end is kept; a later call does not replace its file.
  if (!asking_ || forcedEnd_) return;
  forcedEnd_ = TForcedEnd{asking_->name, asking_->kind, true, {}};
}

void TDialogs::ShowDamagedFile(std::string_view keptName) {
  Run(platform::DialogRequest{platform::kDialogDamagedFile,
                              {{platform::kControlFileName, LenientUtf8(keptName)}}});
}

void TDialogs::ShowSettingsTrouble(TSettingsFileTrouble trouble, std::string_view name) {
  // None opens no dialog; the other cases differ only in the words put over the layout's text.
  switch (trouble) {
    case TSettingsFileTrouble::None:
      return;
    case TSettingsFileTrouble::Unreadable:
      return ShowDamagedFileWords(resources::FileReadErrorText(), name);
    case TSettingsFileTrouble::KeptAside:
      return ShowDamagedFileWords(resources::SettingsKeptAsideText(), name);
    case TSettingsFileTrouble::LeftInPlace:
      return ShowDamagedFileWords(resources::SettingsLeftInPlaceText(), name);
  }
}

void TDialogs::ShowDamagedFileLeftInPlace(std::string_view name) {
  ShowDamagedFileWords(resources::DamagedFileLeftInPlaceText(), name);
}

void TDialogs::ShowDamagedFileWords(std::string_view words, std::string_view name) {
  Run(platform::DialogRequest{platform::kDialogDamagedFile,
                              {{platform::kControlFileErrorText, std::string(words)},
                               {platform::kControlFileName, LenientUtf8(name)}}});
}

platform::Point TDialogs::Place(platform::Size frame, platform::Rect owner,
                                platform::Rect screen) const {
  if (shell_.IsFullScreen()) {
    // A 400 x 200 frame on a 1920 x 1080 screen at 0, 0 opens at 760, 440.
    return {screen.left + (screen.Width() - frame.width) / 2,
            screen.top + (screen.Height() - frame.height) / 2};
  }
  const platform::Size client = clientSize_ ? clientSize_() : shell_.ClientSize();
  // Only the owner's top-left corner is used, with the client's size. An owner at 100, 50 with a
  // 1280 x 960 client puts a 400 x 200 frame at 540, 430. A frame wider than the client starts
  // left of the owner.
  return {owner.left + (client.width - frame.width) / 2,
          owner.top + (client.height - frame.height) / 2};
}

void TDialogs::StartGlide(platform::Rect button) {
  // Where the platform moves the pointer for no program, it stays where the player has it.
  if (button.Width() <= 0 || button.Height() <= 0 || !shell_.CanWarpPointer()) return;
  glideTarget_ = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  glideStart_ = shell_.PointerPosition();
  glideEnd_ = clock_.Milliseconds() + kGlideMilliseconds;
  glideActive_ = true;
}

void TDialogs::GlideCursorTick() {
  if (!glideActive_) return;
  // The signed view of the unsigned difference stays right when the clock wraps: an end of 10 read
  // 20 ms earlier, just before the wrap, still gives 20.
  const auto remaining = static_cast<std::int32_t>(glideEnd_ - clock_.Milliseconds());
  if (remaining <= 0) {
    glideActive_ = false;
    return;
  }
  const double t = remaining / static_cast<double>(kGlideMilliseconds);
  // f is the weight of the start position, falling from 1 to 0. From 100 to 400 with 150 ms left,
  // t is 0.5 and f is 0.25, giving 400 - 300 * 0.25 = 325.
  const double f = t * t;
  const auto along = [f](std::int32_t target, std::int32_t start) {
    return static_cast<std::int32_t>(std::trunc(target + (start - target) * f));
  };
  // Computed from the saved start, not from where the pointer is now, so a movement by the player
  // during the glide is overwritten at the next step.
  shell_.WarpPointer({along(glideTarget_.x, glideStart_.x), along(glideTarget_.y, glideStart_.y)});
}
