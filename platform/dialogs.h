// The shell's modal dialogs: what a layout holds, what a caller asks for and what it gets back.
// The layouts themselves are the program's resources, handed to the shell at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace platform {

enum DialogId : int {
  kDialogAbout = 103,
  kDialogExit = 105,
  kDialogFileError = 106,
  kDialogRestart = 108,
  kDialogConfirm = 112,
  kDialogInstallError = 113,
  kDialogDamagedFile = 114,
};

// Control ids with a meaning of their own.
inline constexpr int kControlOk = 1;            // "OK" and "はい": answers 1; Enter
inline constexpr int kControlCancel = 2;        // "いいえ": answers 0; Esc and the close box too
inline constexpr int kControlForceQuit = 1002;  // "強制的に終了" of the file-error dialog: 0
inline constexpr int kControlFileName = 1000;   // static that receives the file name
inline constexpr int kControlMessage = 116;     // static that receives the caller's text
// The static with the words of the file-error dialog (for a missing file, a file that cannot
// be read, a failed write) and of the damaged-file notice.
inline constexpr int kControlFileErrorText = 1001;
// The About statics that receive the program's line and the libraries' notices.
inline constexpr int kControlAboutProgram = 1010;
inline constexpr int kControlAboutLibraries = 1011;

enum class ControlKind : uint8_t { Button, Text };

// Positions are in dialog units (a quarter of the average character width across, an
// eighth of the character height down), as the layouts were drawn.
struct DialogControl {
  int id = -1;  // -1: a static nobody addresses
  ControlKind kind = ControlKind::Text;
  std::string_view text;
  Rect box;  // left, top, right, bottom in dialog units
  bool isDefault = false;
};

struct DialogTemplate {
  int id = 0;
  std::string_view title;
  Size size;  // dialog units
  std::span<const DialogControl> controls;
};

// The layout of a dialog id among `layouts`; null for an id none of them has.
const DialogTemplate* FindDialogTemplate(std::span<const DialogTemplate> layouts, int id);

// The answer a button gives, or nullopt for a control that does not end the dialog.
std::optional<int> AnswerForControl(int controlId);

// The answer when the dialog is dismissed without a button (Esc, the close box, a quit).
inline constexpr int kDismissAnswer = 0;

struct DialogRequest {
  int id = 0;
  // Texts put into controls before the dialog shows (the confirmation text, the file name).
  std::vector<std::pair<int, std::string>> controlTexts;
};

// The shell's say in a running dialog. All are optional; all run on the window's thread.
struct DialogHooks {
  // Where the dialog's frame goes (its top-left), given the dialog's frame size, the game
  // window's frame and the screen it is on, all in the screen's device pixels (those of the
  // client's size).
  std::function<Point(Size dialogFrame, Rect ownerFrame, Rect ownerScreen)> place;
  // Once the dialog is placed and shown, with the screen rectangle of control 1 (empty when
  // the dialog has none); the focus is already on it.
  std::function<void(Rect firstButton)> opened;
  // Called over and over while the dialog waits for an answer (the pointer glide steps here).
  std::function<void()> idle;
};

}  // namespace platform
