// Dialog layouts for the shell's own tests: a question, a file error with its name, a
// confirmation with the caller's text and a one-button note (the program keeps its own).
#pragma once

#include "platform/dialogs.h"

namespace platform_test {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;

inline constexpr DialogControl kQuestion[] = {
    {platform::kControlOk, ControlKind::Button, "はい", {33, 36, 83, 50}, true},
    {-1, ControlKind::Text, "よろしいですか？", {7, 7, 180, 29}, false},
    {platform::kControlCancel, ControlKind::Button, "いいえ", {102, 36, 152, 50}, false},
};
inline constexpr DialogControl kFileError[] = {
    {platform::kControlOk, ControlKind::Button, "OK", {16, 64, 88, 78}, true},
    {-1, ControlKind::Text, "ファイルがありません", {7, 7, 180, 38}, false},
    {platform::kControlFileName, ControlKind::Text, "", {7, 41, 180, 57}, false},
    {platform::kControlForceQuit, ControlKind::Button, "終了", {99, 64, 172, 78}, false},
};
inline constexpr DialogControl kConfirm[] = {
    {platform::kControlMessage, ControlKind::Text, "", {7, 7, 180, 37}, false},
    {platform::kControlOk, ControlKind::Button, "はい", {33, 37, 83, 51}, true},
    {platform::kControlCancel, ControlKind::Button, "いいえ", {102, 37, 152, 51}, false},
};
inline constexpr DialogControl kNote[] = {
    {platform::kControlOk, ControlKind::Button, "OK", {50, 30, 100, 44}, true},
};

inline constexpr DialogTemplate kDialogLayouts[] = {
    {platform::kDialogAbout, "About", {150, 50}, kNote},
    {platform::kDialogExit, "Exit", {187, 57}, kQuestion},
    {platform::kDialogFileError, "ファイルエラー", {187, 85}, kFileError},
    {platform::kDialogRestart, "Restart", {187, 57}, kQuestion},
    {platform::kDialogConfirm, "確認", {187, 57}, kConfirm},
};

}  // namespace platform_test
