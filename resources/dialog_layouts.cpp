// The six dialog layouts with their texts, as the player sees them.
#include "resources/dialog_layouts.h"

#include <array>

namespace resources {
namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;
using platform::kControlAboutLibraries;
using platform::kControlAboutProgram;
using platform::kControlCancel;
using platform::kControlFileErrorText;
using platform::kControlFileName;
using platform::kControlForceQuit;
using platform::kControlMessage;
using platform::kControlOk;
using platform::kDialogAbout;
using platform::kDialogConfirm;
using platform::kDialogDamagedFile;
using platform::kDialogExit;
using platform::kDialogFileError;
using platform::kDialogInstallError;
using platform::kDialogRestart;
using platform::Rect;

constexpr Rect Box(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }

constexpr DialogControl Button(int id, std::string_view text, Rect box, bool isDefault) {
  return {id, ControlKind::Button, text, box, isDefault};
}

constexpr DialogControl Text(int id, std::string_view text, Rect box) {
  return {id, ControlKind::Text, text, box, false};
}

// Taller than the stored layout: the notices of every library the program is built on fit.
constexpr std::array kAboutControls{
    Button(kControlOk, "OK", Box(99, 129, 50, 14), true),
    Text(kControlAboutProgram, "Yomite", Box(7, 7, 233, 11)),
    Text(kControlAboutLibraries, "", Box(7, 24, 233, 100)),
};

constexpr std::array kExitControls{
    Button(kControlOk, "はい", Box(33, 36, 50, 14), true),
    Text(-1, "プログラムを終了します。\nよろしいですか？", Box(7, 7, 173, 22)),
    Button(kControlCancel, "いいえ", Box(102, 36, 50, 14), true),
};

constexpr std::array kFileErrorControls{
    Button(kControlOk, "OK", Box(16, 64, 72, 14), true),
    Text(kControlFileErrorText,
         "ファイルが見つかりません。\nインストールが成功していないか CD-ROM "
         "が挿入されていない可能性があります。",
         Box(7, 7, 173, 31)),
    Text(kControlFileName, "", Box(7, 41, 173, 16)),
    Button(kControlForceQuit, "強制的に終了", Box(99, 64, 73, 14), false),
};

constexpr std::array kRestartControls{
    Button(kControlOk, "はい", Box(33, 36, 50, 14), true),
    Text(-1, "最初に戻ります。\nよろしいですか？", Box(7, 7, 173, 22)),
    Button(kControlCancel, "いいえ", Box(102, 36, 50, 14), true),
};

constexpr std::array kConfirmControls{
    Text(kControlMessage, "", Box(7, 7, 173, 30)),
    Button(kControlOk, "はい", Box(33, 37, 50, 14), true),
    Button(kControlCancel, "いいえ", Box(102, 37, 50, 14), true),
};

constexpr std::array kInstallErrorControls{
    Text(kControlMessage, "正しくインストールされていません", Box(7, 7, 173, 15)),
    Button(kControlOk, "強制的に終了", Box(65, 30, 50, 14), true),
};

// The file-error dialog's frame for a file that was there but did not read: the player is
// told what goes back to its start and where the file was kept, and the game goes on. The
// words are those for the global file; the settings file has its own.
constexpr std::array kDamagedFileControls{
    Button(kControlOk, "OK", Box(57, 64, 72, 14), true),
    Text(kControlFileErrorText,
         "セーブデータが壊れていたため、既読の記録と CG やシーンの解放は初めからになります。"
         "壊れたファイルは次の名前で残しました。",
         Box(7, 7, 173, 31)),
    Text(kControlFileName, "", Box(7, 41, 173, 16)),
};

constexpr std::array kLayouts{
    DialogTemplate{kDialogAbout, "About this application", {247, 150}, kAboutControls},
    DialogTemplate{kDialogExit, "Exit", {187, 57}, kExitControls},
    DialogTemplate{kDialogFileError, "ファイルエラー", {187, 85}, kFileErrorControls},
    DialogTemplate{kDialogRestart, "Restart", {187, 57}, kRestartControls},
    DialogTemplate{kDialogConfirm, "確認", {187, 57}, kConfirmControls},
    DialogTemplate{kDialogInstallError, "インストールエラー", {180, 50}, kInstallErrorControls},
    DialogTemplate{kDialogDamagedFile, "ファイルエラー", {187, 85}, kDamagedFileControls},
};

}  // namespace

std::span<const platform::DialogTemplate> DialogLayouts() { return kLayouts; }

std::string_view FileReadErrorText() {
  return "ファイルを読み込めません。\nファイルが壊れていないか、読み取りの許可があるかを確かめて"
         "ください。";
}

std::string_view SettingsKeptAsideText() {
  return "設定ファイルが壊れていたため、設定は初めの値に戻ります。"
         "壊れたファイルは次の名前で残しました。";
}

std::string_view FileWriteErrorText() {
  // Two lines, like the missing-file words, so they fit the same static.
  return "ファイルに書き込めません。\nディスクの空き容量と、フォルダへの書き込みの許可を確かめて"
         "ください。";
}

std::string_view SettingsLeftInPlaceText() {
  return "設定ファイルが大きすぎて壊れていますが、別の名前で残せないためそのまま残します。"
         "設定は初めの値になり、保存されません。";
}

std::string_view DamagedFileLeftInPlaceText() {
  return "壊れたセーブデータを別の名前で残せず、そのまま残しました。既読と CG "
         "やシーンの解放は初めからになり、今回の分も保存されません。";
}

}  // namespace resources
