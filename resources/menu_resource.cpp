// Menu 101 and accelerator table 106 as stored: every popup, separator, id and caption.
#include "resources/menu_resource.h"

#include <array>

namespace resources {
namespace {

using platform::Accelerator;
using platform::Key;
using platform::LetterKey;

// Holds the menu bar as constant tables and turns such a table into live menu entries. Small
// builders make command, popup and separator items; a popup item only points at another array, so
// the tables are written leaves first and the bar last. MainMenu hands out the bar, and BuildMenu
// walks a table into the platform's model, calling itself for each popup. The accelerators carry
// ids that menu lines also carry, so a key and its line raise the same command.
constexpr MenuItem C(std::uint32_t id, std::string_view text, bool greyed = false) {
  return {MenuItemKind::Command, id, text, greyed, {}};
}
// Keeps a view of the lines, not a copy, so the array passed in must outlive the item. The arrays
// here have static storage, which meets that.
constexpr MenuItem P(std::string_view text, std::span<const MenuItem> items) {
  return {MenuItemKind::Popup, 0, text, false, items};
}
constexpr MenuItem S() { return {MenuItemKind::Separator, 0, {}, false, {}}; }

// --- "ファイル(&F)"
constexpr std::array kQuickLoad{
    C(40141, "01"), C(40142, "02"), C(40143, "03"), C(40144, "04"), C(40145, "05"),
    C(40146, "06"), C(40147, "07"), C(40148, "08"), C(40149, "09"), C(40150, "10"),
};
// The shortcut after "\t" is part of the caption; the key itself is bound in kAccelerators. A
// changed shortcut has to be changed in both places.
constexpr std::array kFile{
    C(40129, "タイトル画面に戻る(&R)"),
    S(),
    C(42200, "セーブ(&S)"),
    C(42400, "ロード(&L)"),
    S(),
    C(40033, "クイックセーブ(&Q)\tCtrl+S"),
    P("クイックロード(&U)", kQuickLoad),
    S(),
    C(40194, "画面キャプチャ(&C)\tCtrl+C"),
    C(43006, "セーブデータフォルダを開く(&E)"),
    S(),
    C(40001, "終了(&X)"),
};

// --- "設定/ゲーム(&E)" > "画面(&G)"
constexpr std::array kResolution{
    C(40139, "&1280x960"),
    C(40140, "102&4x768"),
    C(40138, "&800x600"),
    C(40137, "&640x480"),
};
constexpr std::array kScreen{
    C(40004, "フルスクリーン(&F)\tAlt+Enter"),
    P("解像度(&R)", kResolution),
    S(),
    C(40130, "トランジションを行なわない(&W)"),
    C(40132, "特殊効果を使わない(&E)"),
    C(40196, "OL トランジションの終了を待つ"),
    C(40195, "最終転送にDirectDrawを使う(&D) <変更後再起動が必要>"),
};

// --- "文字(&T)"
constexpr std::array kMessageSpeed{
    C(40010, "ウェイト無し(&N)"),
    C(40011, "速い(&F)"),
    C(40012, "普通(&M)"),
    C(40013, "遅い(&L)"),
};
// The same four captions as kMessageSpeed under ids of their own, since the two speeds are chosen
// separately.
constexpr std::array kPageSpeed{
    C(42058, "ウェイト無し(&N)"),
    C(42059, "速い(&F)"),
    C(42060, "普通(&M)"),
    C(42061, "遅い(&L)"),
};
constexpr std::array kFontWidth{C(40190, "通常(&N)"), C(40191, "太め(&B)")};
constexpr std::array kFontDecoration{C(40241, "無し(&N)"), C(40242, "影(&S)"), C(40243, "枠(&F)")};
constexpr std::array kText{
    P("メッセージ速度(&S)", kMessageSpeed), P("オートモード改ページ速度(&P)", kPageSpeed),
    C(40188, "フォント指定(&F)"),           P("フォント幅(&W)", kFontWidth),
    P("フォント装飾(&D)", kFontDecoration),
};

// --- "サウンド(&S)"; the volume items run from the quietest "(&1)" to the loudest "(&5)"
constexpr std::array kOnOff{
    C(40229, "全体(&A)"),
    C(40005, "音楽(&M)"),
    C(40007, "効果音(&E)"),
    C(40006, "ボイス(&V)"),
};
// These ids fall while the lines rise: "(&1)" is 40234 and "(&5)" is 40230. In the three popups
// below the ids rise with the lines, so the third music line is 40104 + 2 = 40106, but the third
// line here is 40234 - 2 = 40232.
constexpr std::array kAllVolume{C(40234, "(&1)"), C(40233, "(&2)"), C(40232, "(&3)"),
                                C(40231, "(&4)"), C(40230, "(&5)")};
constexpr std::array kMusicVolume{C(40104, "(&1)"), C(40105, "(&2)"), C(40106, "(&3)"),
                                  C(40107, "(&4)"), C(40108, "(&5)")};
// The effect ids follow the voice ids (40109 to 40113), although kVolume lists effects before
// voices.
constexpr std::array kEffectVolume{C(40114, "(&1)"), C(40115, "(&2)"), C(40116, "(&3)"),
                                   C(40117, "(&4)"), C(40118, "(&5)")};
constexpr std::array kVoiceVolume{C(40109, "(&1)"), C(40110, "(&2)"), C(40111, "(&3)"),
                                  C(40112, "(&4)"), C(40113, "(&5)")};
constexpr std::array kVolume{
    P("全体", kAllVolume),
    P("音楽(&M)", kMusicVolume),
    P("効果音(&E)", kEffectVolume),
    P("ボイス(&V)", kVoiceVolume),
};
// The last line is a note that the choice counts from the next start. It is stored as a greyed
// command, so it can be read but not picked.
constexpr std::array kSoundBuffer{
    C(40133, "1 倍 (推奨)"),
    C(40134, "2 倍 (標準)"),
    C(40135, "4 倍"),
    C(40193, "次回起動時有効", true),
};
constexpr std::array kSound{
    P("オン/オフ(&E)", kOnOff),
    P("音量(&O)", kVolume),
    P("サウンドバッファ(&B)", kSoundBuffer),
    C(40192, "ボイスを止めない(&V)"),
};

// --- the rest of "設定/ゲーム(&E)"
constexpr std::array kSkipMode{C(40197, "既読自動(&T)", true), C(40068, "全て(&A)"),
                               C(40067, "未読で止める(&R)")};
constexpr std::array kSkipSpeed{C(40212, "ウェイト無し(&N)"), C(40057, "最速(&F)"),
                                C(40058, "普通(&N)")};
constexpr std::array kLeftClick{C(40237, "ログモードをキャンセルする"),
                                C(40228, "手放しモードをキャンセルする")};
// Some of these actions are also direct commands in kSettings under other ids: skipping is 40061
// here and 40071 there. The two ids must stay apart, as this one assigns the action to the right
// button.
constexpr std::array kRightClick{
    C(40065, "テキスト枠消去(&W)"),       C(40061, "スキップ(&S)"),
    C(40062, "ログモード(&G)"),           C(40063, "クイックセーブ(&V)"),
    C(40064, "最新をクイックロード(&L)"), C(40210, "ボイスリプレイ(&O)"),
};
constexpr std::array kMiddleClick{C(40214, "ボイスリプレイ(&O)"), C(40215, "ログモード(&L)")};
constexpr std::array kWheelDown{C(40207, "何もしない(&N)"), C(40208, "次のテキストへ(&S)"),
                                C(40209, "ログモード(&L)")};
constexpr std::array kSettings{
    P("画面(&G)", kScreen),
    P("文字(&T)", kText),
    P("サウンド(&S)", kSound),
    C(42057, "キャラクターボイス"),
    C(42402, "サブサウンド"),
    S(),
    P("スキップモード(&D)", kSkipMode),
    P("スキップスピード(&P)", kSkipSpeed),
    P("左クリック設定", kLeftClick),
    P("右クリック割り当て(&R)", kRightClick),
    P("中クリック割り当て(&M)", kMiddleClick),
    P("ホイール↓割り当て(&H)", kWheelDown),
    C(40074, "オートカーソル"),
    C(40075, "Ctrlキーでスキップ"),
    S(),
    C(40069, "テキスト枠消去(&W)\tCtrl+W"),
    C(40071, "スキップ(&K)\tCtrl+Q"),
    C(40072, "ログモード(&L)\tCtrl+E"),
    S(),
    C(42062, "確認ダイアログを出さない(&N)"),
    S(),
    C(40070, "手放しモード(&A)\tCtrl+A"),
    C(43007, "CGモード選択"),
};

constexpr std::array kHelp{C(40008, "このアプリケーションについて(&A)")};

// The order here is the order on the bar, because BuildMenu appends from first to last.
constexpr std::array kBar{
    P("ファイル(&F)", kFile),
    P("設定/ゲーム(&E)", kSettings),
    P("ヘルプ(&H)", kHelp),
};

constexpr Accelerator Ctrl(char letter, std::uint32_t command) {
  return {{LetterKey(letter), platform::kCtrl}, command};
}
// Ctrl+L raises 40141, the "01" line of kQuickLoad, whose caption does not mention the key.
constexpr std::array kAccelerators{
    Ctrl('A', 40070), Ctrl('C', 40194),
    Ctrl('E', 40072), Ctrl('L', 40141),
    Ctrl('Q', 40071), Ctrl('S', 40033),
    Ctrl('W', 40069), Accelerator{{Key::Enter, platform::kAlt}, 40004},
};

}  // namespace

std::span<const MenuItem> MainMenu() { return kBar; }

// Each popup level is one nested call: bar, settings, sound, volume and a single volume popup make
// five. Lines are only appended, so a second call on the same menu adds them again, and an empty
// span adds nothing.
void BuildMenu(platform::MenuModel& model, platform::MenuModel::Handle menu,
               std::span<const MenuItem> items) {
  using platform::MenuModel;
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItemKind::Command:
        model.InsertCommand(menu, MenuModel::kAppend, item.command, item.text);
        // The insert takes no greyed flag, and greying goes by command id, so the line must
        // already be in the model. Of the stored lines this concerns 40193 and 40197.
        if (item.greyed) model.SetEnabled(item.command, false);
        break;
      case MenuItemKind::Popup: {
        // Attached first, so that its greyed items are found by id.
        const MenuModel::Handle popup = model.NewPopup();
        model.InsertPopup(menu, MenuModel::kAppend, popup, item.text);
        BuildMenu(model, popup, item.items);
        break;
      }
      case MenuItemKind::Separator:
        model.InsertSeparator(menu, MenuModel::kAppend);
        break;
    }
  }
}

std::span<const platform::Accelerator> MainAccelerators() { return kAccelerators; }

}  // namespace resources
