// The menu bar's command table: one row per setting command, with the group whose check marks
// it sets, and the handlers of the other commands.
#include "shell/menu_commands.h"

#include <algorithm>
#include <array>

#include "foundation/settings.h"
#include "game/voices.h"
#include "graphics/text_layer.h"
#include "platform/shell.h"
#include "resources/menu_resource.h"
#include "shell/menu_text.h"

namespace {

using platform::MenuModel;

// The kind decides which fields of a Row are read: RunRow switches on it to carry out the command,
// SyncRow to refresh the mark. A new kind needs a case in both.
enum class RowKind : std::uint8_t {
  Value,       // a setter with a value; marked when the field equals it
  Flag,        // a toggle; marked when the flag is set
  LeftClick,   // a bit of LeftClick
  Voice,       // a bit of CVList
  Resolution,  // a window size; marked when ScreenResolution equals it, always enabled
  FullScreen,  // marked from the display state, not from FullScreenMode
  Skip,
  CtrlSkip,
  Request,  // the save or the load screen; no mark
};

// This id and the next lie one below the first slot ids, 42201 and 42401, so the stored
// placeholder items never share an id with the slots that BuildSlotPages puts in their place.
constexpr std::uint32_t kSaveItemsCommand = 42200;
constexpr std::uint32_t kLoadItemsCommand = 42400;
constexpr std::uint32_t kVoicesCommand = 42057;
// This equals kCommandLoadSlot + 1, the id of load slot 2, so the stored item must be gone before
// the load slots are inserted.
constexpr std::uint32_t kSubSoundCommand = 42402;
constexpr std::uint32_t kCgModeCommand = 43007;
constexpr std::uint32_t kFontsCommand = 40188;
constexpr std::uint32_t kTextWindowCommand = 40069;
// The table numbers its groups from 0 upwards, so -1 cannot collide with one of them. The fonts
// have no rows because their number is known only at run time.
constexpr int kFontGroup = -1;

}  // namespace

// A Value row needs set and field, a Flag row toggle and flag; the other kinds leave all four
// null. RunRow and SyncRow use these pointers without a test, so the kind and the filled members
// must agree.
struct TMenuBar::Row {
  std::uint32_t id = 0;
  int group = 0;
  RowKind kind = RowKind::Value;
  std::int32_t value = 0;  // the value, or the bit
  void (TSettings::*set)(std::int32_t) = nullptr;
  std::int32_t TSettings::*field = nullptr;
  bool (TSettings::*toggle)() = nullptr;
  std::uint8_t TSettings::*flag = nullptr;
  bool inverted = false;  // marked while the flag is clear
  bool fonts = false;     // the text layers take the font again
};

namespace {

using Row = TMenuBar::Row;

// The command rows, one group of marks after the other.
class RowTable {
 public:
  const std::vector<Row>& Rows() const { return rows_; }

  // A radio group: ids[k] stores values[k].
  RowTable& Values(void (TSettings::*set)(std::int32_t), std::int32_t TSettings::*field,
                   std::initializer_list<std::uint32_t> ids,
                   std::initializer_list<std::int32_t> values, bool fonts = false) {
    // The values are walked in step with the ids and without a bounds check, so both lists must
    // have the same length.
    auto value = values.begin();
    for (const std::uint32_t id : ids) {
      Row row{id, group_, RowKind::Value, *value++};
      row.set = set;
      row.field = field;
      row.fonts = fonts;
      rows_.push_back(row);
    }
    return Next();
  }
  // The volumes: "(&1)" is the quietest step 4, "(&5)" the loudest 0.
  RowTable& Volume(void (TSettings::*set)(std::int32_t), std::int32_t TSettings::*field,
                   std::initializer_list<std::uint32_t> ids) {
    // The fixed list pairs by position and needs exactly five ids: for the music volume, 40104
    // stores 4 and 40108 stores 0.
    return Values(set, field, ids, {4, 3, 2, 1, 0});
  }
  // Each flag gets a group of its own, so running it refreshes one mark only.
  RowTable& Flag(std::uint32_t id, bool (TSettings::*toggle)(), std::uint8_t TSettings::*flag,
                 bool inverted = false) {
    Row row{id, group_, RowKind::Flag};
    row.toggle = toggle;
    row.flag = flag;
    row.inverted = inverted;
    rows_.push_back(row);
    return Next();
  }
  // For kinds that reach the settings or the host through named calls. The member pointers stay
  // null, and value carries what the call needs: a bit, a voice item, a size index, or 0 and 1 for
  // save and load.
  RowTable& Special(RowKind kind, std::initializer_list<std::uint32_t> ids,
                    std::initializer_list<std::int32_t> values) {
    auto value = values.begin();
    for (const std::uint32_t id : ids) rows_.push_back(Row{id, group_, kind, *value++});
    return Next();
  }

 private:
  // Closes the current group. Rows added by one call share a number, and the next call starts a
  // new one.
  RowTable& Next() {
    ++group_;
    return *this;
  }
  std::vector<Row> rows_;
  int group_ = 0;
};

// The order of the calls only sets the group numbers, which other code takes from the rows, so
// groups can be moved freely. Inside a group the pairing is by position, not by id: for SkipMode,
// 40197 stores 0, 40068 stores 1 and 40067 stores 2.
std::vector<Row> MakeRows() {
  using S = TSettings;
  RowTable t;
  t.Special(RowKind::FullScreen, {kCommandFullScreen}, {0})
      .Special(RowKind::Resolution, {40139, 40140, 40138, 40137}, {0, 1, 2, 3})
      .Flag(40130, &S::ToggleNoWipe, &S::NoWipe)
      .Flag(40132, &S::ToggleNoEffect, &S::NoEffect)
      .Flag(40196, &S::ToggleOLSync, &S::OLSync)
      .Flag(40195, &S::ToggleUseDirectDraw, &S::UseDirectDraw)
      .Values(&S::SetFontSpeed, &S::FontSpeed, {40010, 40011, 40012, 40013}, {0, 1, 2, 3})
      .Values(&S::SetTextPageSpeed, &S::TextPageSpeed, {42058, 42059, 42060, 42061}, {0, 1, 2, 3})
      .Values(&S::SetFontWidth, &S::FontWidth, {40190, 40191}, {0, 1}, true)
      .Values(&S::SetFontDecoration, &S::FontDecoration, {40241, 40242, 40243}, {0, 1, 2}, true)
      .Flag(40229, &S::ToggleSoundEnable, &S::SoundEnable)
      .Flag(40005, &S::ToggleMusicEnable, &S::MusicEnable)
      .Flag(40007, &S::ToggleSoundEffectEnable, &S::SoundEffectEnable)
      .Flag(40006, &S::ToggleVoiceEnable, &S::VoiceEnable)
      .Volume(&S::SetSoundVolume, &S::SoundVolume, {40234, 40233, 40232, 40231, 40230})
      .Volume(&S::SetMusicVolume, &S::MusicVolume, {40104, 40105, 40106, 40107, 40108})
      .Volume(&S::SetEffectVolume, &S::EffectVolume, {40114, 40115, 40116, 40117, 40118})
      .Volume(&S::SetVoiceVolume, &S::VoiceVolume, {40109, 40110, 40111, 40112, 40113})
      .Values(&S::SetSoundBuffer, &S::SoundBuffer, {40133, 40134, 40135}, {0, 1, 2})
      .Flag(40192, &S::ToggleNoVoiceStop, &S::NoVoiceStop)
      .Special(RowKind::Voice, {kCommandVoice, kCommandVoice + 1}, {0, 1})
      .Values(&S::SetSkipMode, &S::SkipMode, {40197, 40068, 40067}, {0, 1, 2})
      .Values(&S::SetSkipSpeed, &S::SkipSpeed, {40212, 40057, 40058}, {0, 1, 2})
      .Special(RowKind::LeftClick, {40237, 40228}, {1, 0})
      .Values(&S::SetRightClick, &S::RightClick, {40065, 40061, 40062, 40063, 40064, 40210},
              {0, 1, 2, 3, 4, 5})
      .Values(&S::SetMiddleClick, &S::MiddleClick, {40214, 40215}, {0, 1})
      .Values(&S::SetWheelDown, &S::WheelDown, {40207, 40208, 40209}, {0, 1, 2})
      .Flag(40074, &S::ToggleAutoCursor, &S::AutoCursor)
      .Special(RowKind::CtrlSkip, {40075}, {0})
      .Flag(kTextWindowCommand, &S::ToggleTextWindow, &S::TextWindow, true)
      .Special(RowKind::Skip, {40071}, {0})
      .Flag(40072, &S::ToggleLogMode, &S::LogMode)
      .Flag(42062, &S::ToggleNoConfirmDialog, &S::NoConfirmDialog)
      .Flag(40070, &S::ToggleAutoMode, &S::AutoMode)
      .Values(&S::SetCGMode, &S::CGMode, {43008, 43009}, {0, 1})
      .Special(RowKind::Request, {kCommandSaveScreen, kCommandLoadScreen}, {0, 1});
  return t.Rows();
}

const std::vector<Row>& Rows() {
  // Built on the first call and never changed afterwards, so the pointers and references that
  // FindRow and RowOfKind hand out stay valid.
  static const std::vector<Row> rows = MakeRows();
  return rows;
}

// Null means the id belongs to no row, and RunCommand then passes it on to RunHandler.
const Row* FindRow(std::uint32_t id) {
  for (const Row& row : Rows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The result of the search is dereferenced without a test for the end, so the table must hold a
// row of this kind. It yields the first such row, which is enough for Skip, CtrlSkip and
// FullScreen with their single rows.
const Row& RowOfKind(RowKind kind) {
  return *std::find_if(Rows().begin(), Rows().end(),
                       [kind](const Row& row) { return row.kind == kind; });
}

// The range is half open: 42201 with a count of 50 accepts 42201 to 42250. A count of 0 accepts
// nothing.
bool InRange(std::uint32_t id, std::uint32_t first, int count) {
  return id >= first && id < first + static_cast<std::uint32_t>(count);
}

}  // namespace

// Only references are kept, so the shell, the settings and the host must outlive the menu bar.
TMenuBar::TMenuBar(platform::Shell& shell, TSettings& settings, TMenuHost& host)
    : shell_(shell), settings_(settings), host_(host) {}

// The stored menu comes first, because the later steps replace or remove its items by id. The
// voices precede the marks, since SyncRow needs voiceBits_ to find each voice's bit.
void TMenuBar::Build(std::span<const TVoiceCharacter> voices, const TFontNameList& fonts) {
  MenuModel& menu = shell_.Menu();
  resources::BuildMenu(menu, MenuModel::kBar, resources::MainMenu());
  shell_.SetAccelerators(
      {resources::MainAccelerators().begin(), resources::MainAccelerators().end()});
  BuildVoices(voices);
  // Must come before BuildSlotPages: load slot 2 takes the same id, and a later removal by that id
  // could not tell the two apart.
  menu.Remove(kSubSoundCommand);
  BuildSlotPages();
  menu.InsertCommand(MenuModel::kBar, MenuModel::kAppend, kCommandSaveScreen, "セーブ画面の表示");
  menu.InsertCommand(MenuModel::kBar, MenuModel::kAppend, kCommandLoadScreen, "ロード画面の表示");
  // The capture keeps its accelerator: a command without an item still goes out.
  menu.Remove(kCommandCapture);
  BuildCgModes();
  SyncAllMenuMarks();
  BuildFonts(fonts);
  // On a first Build the font list was still empty when SyncAllMenuMarks ran, so the font marks
  // need this pass of their own.
  SyncGroup(kFontGroup);
  // Saving waits for the game's first save point: the save items start greyed (the title
  // shown at start has none), and UpdateMenuState enables them once saving is allowed.
  saveAllowed_ = loadAllowed_ = false;
  EnableSaveMenuItems();
}

void TMenuBar::BuildVoices(std::span<const TVoiceCharacter> voices) {
  MenuModel& menu = shell_.Menu();
  const MenuModel::Handle popup = menu.NewPopup();
  const size_t count = std::min<size_t>(voices.size(), kVoiceItems);
  // Item i falls back to bit i, which also drops the bits of an earlier Build.
  voiceBits_ = {0, 1};
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const TVoiceCharacter& row = voices[i];
    // A row without a name stands for no one; a bit outside CVList keeps the item's own.
    if (row.Bit >= 0 && row.Bit < 32) voiceBits_[i] = row.Bit;
    if (row.DisplayName == nullptr) continue;
    // The position counts only the items inserted, while the id follows the table row. If row 0
    // has no name, row 1 stands at position 0 but keeps the id 40221, so it still finds its own
    // voiceBits_ entry.
    menu.InsertCommand(popup, at++, kCommandVoice + static_cast<std::uint32_t>(i),
                       MenuCaptionText(row.DisplayName));
  }
  menu.ReplaceWithPopup(kVoicesCommand, popup, "キャラクターボイス");
}

// Lays out 50 save and 50 load slots as five pages of ten. For i = 37 the page index is 3,
// captioned with 4, the position is 7, the text "38", and the ids are 42238 and 42438. The plain
// numbers stand until UpdateSlotMenuCaptions sets the real captions.
void TMenuBar::BuildSlotPages() {
  MenuModel& menu = shell_.Menu();
  const MenuModel::Handle saveRoot = menu.NewPopup();
  const MenuModel::Handle loadRoot = menu.NewPopup();
  MenuModel::Handle savePage = 0;
  MenuModel::Handle loadPage = 0;
  for (int i = 0; i < kSlotItems; ++i) {
    const size_t page = static_cast<size_t>(i / 10);
    // Every tenth slot opens a new pair of pages; the nine after it go into the same pair.
    if (i % 10 == 0) {
      const std::string caption = "ページ" + std::to_string(page + 1);
      savePage = menu.NewPopup();
      loadPage = menu.NewPopup();
      menu.InsertPopup(saveRoot, page, savePage, caption);
      menu.InsertPopup(loadRoot, page, loadPage, caption);
    }
    const std::string number = std::to_string(i + 1);
    const size_t at = static_cast<size_t>(i % 10);
    menu.InsertCommand(savePage, at, kCommandSaveSlot + static_cast<std::uint32_t>(i), number);
    menu.InsertCommand(loadPage, at, kCommandLoadSlot + static_cast<std::uint32_t>(i), number);
  }
  menu.ReplaceWithPopup(kSaveItemsCommand, saveRoot, "セーブ");
  menu.ReplaceWithPopup(kLoadItemsCommand, loadRoot, "ロード");
}

void TMenuBar::BuildCgModes() {
  MenuModel& menu = shell_.Menu();
  const MenuModel::Handle popup = menu.NewPopup();
  // These two ids must match the SetCGMode rows of the table, through which the items are run and
  // marked.
  menu.InsertCommand(popup, 0, 43008, "ノーマル");
  menu.InsertCommand(popup, 1, 43009, "マニアック");
  menu.ReplaceWithPopup(kCgModeCommand, popup, "CGモード選択");
}

void TMenuBar::BuildFonts(const TFontNameList& fonts) {
  MenuModel& menu = shell_.Menu();
  const MenuModel::Handle popup = menu.NewPopup();
  const size_t count = std::min<size_t>(fonts.names.size(), kMaxFontItems);
  // The index in fontNames_ is also the offset from kCommandFont, so the list is cut to the same
  // count as the items. The names stay as given, because SyncGroup compares them with the setting;
  // only the caption is converted.
  fontNames_.assign(fonts.names.begin(), fonts.names.begin() + static_cast<std::ptrdiff_t>(count));
  for (size_t i = 0; i < count; ++i) {
    menu.InsertCommand(popup, i, kCommandFont + static_cast<std::uint32_t>(i),
                       MenuCaptionText(fontNames_[i]));
  }
  menu.ReplaceWithPopup(kFontsCommand, popup, "フォント指定(&F)");
}

// The numbered ranges are tried first, then the table, then the remaining handlers. An id that
// none of them knows does nothing.
void TMenuBar::RunCommand(std::uint32_t id) {
  if (InRange(id, kCommandSaveSlot, kSlotItems)) {
    host_.SaveSlot(static_cast<int>(id - kCommandSaveSlot));
    UpdateSlotMenuCaptions();
    return;
  }
  if (InRange(id, kCommandLoadSlot, kSlotItems)) {
    host_.LoadSlot(static_cast<int>(id - kCommandLoadSlot));
    // Besides the captions this refreshes every check mark, so settings that a load may have
    // changed show correctly.
    UpdateSlotMenuCaptions();
    return;
  }
  if (InRange(id, kCommandQuickLoad, kQuickLoadItems)) {
    host_.QuickLoad(static_cast<int>(id - kCommandQuickLoad));
    UpdateSlotMenuCaptions();
    return;
  }
  // The range ends at the fonts actually listed, so the index given to SelectFontCommand is always
  // within fontNames_.
  if (InRange(id, kCommandFont, static_cast<int>(fontNames_.size()))) {
    SelectFontCommand(static_cast<int>(id - kCommandFont));
    return;
  }
  if (const Row* row = FindRow(id)) {
    RunRow(*row);
    return;
  }
  RunHandler(id);
}

bool TMenuBar::RunHandler(std::uint32_t id) {
  switch (id) {
    case kCommandRestart:
      // With NoConfirmDialog set, the host is not asked at all and the restart is requested at
      // once.
      if (settings_.NoConfirmDialog || host_.ConfirmRestart()) host_.RequestRestart();
      return true;
    case kCommandQuickSave:
      host_.QuickSave();
      UpdateQuickLoadCaptions();
      return true;
    case kCommandCapture:
      host_.Capture();
      return true;
    case kCommandOpenSaveFolder:
      host_.OpenSaveFolder();
      return true;
    case kCommandExit:
      host_.RequestClose();
      return true;
    case kCommandAbout:
      host_.ShowAbout();
      return true;
    default:
      return false;
  }
}

// Cases that break go on to refresh their group's marks. Those that return have either done so in
// their own command or, like Request, have no mark.
void TMenuBar::RunRow(const Row& row) {
  switch (row.kind) {
    case RowKind::Value:
      (settings_.*row.set)(row.value);
      // The setter has already run, so the host finds the new width or decoration when it renews
      // the fonts.
      if (row.fonts) host_.FontsChanged();
      break;
    case RowKind::Flag:
      (settings_.*row.toggle)();
      break;
    case RowKind::LeftClick:
      settings_.ToggleLeftClickOption(row.value);
      break;
    case RowKind::Voice:
      settings_.ToggleCharacterVoice(VoiceBit(row.value));
      break;
    case RowKind::Resolution:
      // The host gets the size index 0 to 3. The mark is then read back from ScreenResolution, not
      // from the index asked for.
      host_.ChangeResolution(row.value);
      break;
    case RowKind::FullScreen:
      host_.ToggleFullScreen();
      break;
    case RowKind::Skip:
      ToggleSkipCommand();
      return;
    case RowKind::CtrlSkip:
      ToggleCtrlSkipCommand();
      return;
    case RowKind::Request:
      // Value 0 is the save screen, 1 the load screen. The enabling of both items follows in
      // UpdateMenuState, which notices the changed request.
      if (row.value == 0) {
        settings_.ToggleSaveScreenRequest();
      } else {
        settings_.ToggleLoadScreenRequest();
      }
      return;
  }
  SyncGroup(row.group);
}

void TMenuBar::SelectFontCommand(int index) {
  settings_.SetFontName(fontNames_[static_cast<size_t>(index)]);
  SyncGroup(kFontGroup);
  host_.FontsChanged();
}

void TMenuBar::ToggleSkipCommand() {
  settings_.ToggleSkip();
  SyncGroup(RowOfKind(RowKind::Skip).group);
}

void TMenuBar::ToggleCtrlSkipCommand() {
  settings_.ToggleCtrlSkip();
  SyncGroup(RowOfKind(RowKind::CtrlSkip).group);
  // Switching CtrlSkip off also ends a skip that is still on, through the command so that its mark
  // follows. Switching CtrlSkip on leaves Skip as it is.
  if (!settings_.CtrlSkip && settings_.Skip) ToggleSkipCommand();
}

// Only reads the settings and the host and writes the result to the menu, so it can be repeated at
// any time.
void TMenuBar::SyncRow(const Row& row) {
  MenuModel& menu = shell_.Menu();
  switch (row.kind) {
    case RowKind::Value:
      menu.SetChecked(row.id, settings_.*row.field == row.value);
      break;
    case RowKind::Flag:
    case RowKind::Skip:
    case RowKind::CtrlSkip: {
      // Skip and CtrlSkip rows have a null flag pointer, so their fields are named here and
      // row.flag is followed for Flag rows alone.
      const std::uint8_t flag = row.kind == RowKind::Skip       ? settings_.Skip
                                : row.kind == RowKind::CtrlSkip ? settings_.CtrlSkip
                                                                : settings_.*row.flag;
      // An inverted row reverses the test. For the text window, a flag of 0 gives false != true,
      // so the item is marked; a flag of 1 gives true != true, so it is not.
      menu.SetChecked(row.id, (flag != 0) != row.inverted);
      break;
    }
    case RowKind::LeftClick:
      menu.SetChecked(row.id, settings_.HasLeftClickOption(row.value));
      break;
    case RowKind::Voice:
      menu.SetChecked(row.id, settings_.IsCharacterVoiceOn(VoiceBit(row.value)));
      break;
    case RowKind::Resolution:
      // Every size fits the design width, so each stays choosable.
      menu.SetChecked(row.id, settings_.ScreenResolution == row.value);
      menu.SetEnabled(row.id, true);
      break;
    case RowKind::FullScreen:
      menu.SetChecked(row.id, host_.IsFullScreen());
      break;
    case RowKind::Request:
      break;
  }
}

// Every item of the group is written, not just the chosen one, which clears the old mark of a
// radio group. If the current font is not among the listed names, no font is marked.
void TMenuBar::SyncGroup(int group) {
  if (group == kFontGroup) {
    const std::string_view current = settings_.FontName.NarrowView();
    for (size_t i = 0; i < fontNames_.size(); ++i) {
      shell_.Menu().SetChecked(kCommandFont + static_cast<std::uint32_t>(i),
                               fontNames_[i] == current);
    }
    return;
  }
  for (const Row& row : Rows()) {
    if (row.group == group) SyncRow(row);
  }
}

void TMenuBar::SyncAllMenuMarks() {
  for (const Row& row : Rows()) SyncRow(row);
  SyncGroup(kFontGroup);
}

void TMenuBar::SyncFullScreenMark() { SyncRow(RowOfKind(RowKind::FullScreen)); }

void TMenuBar::EnableSaveMenuItems() {
  MenuModel& menu = shell_.Menu();
  for (int i = 0; i < kSlotItems; ++i) {
    menu.SetEnabled(kCommandSaveSlot + static_cast<std::uint32_t>(i), saveAllowed_);
  }
  menu.SetEnabled(kCommandQuickSave, saveAllowed_);
  // While its own request is set the item stays enabled, so the same command can withdraw it.
  // Otherwise saving must be allowed and no load screen requested.
  menu.SetEnabled(kCommandSaveScreen, settings_.SaveScreenRequest != 0 ||
                                          (saveAllowed_ && settings_.LoadScreenRequest == 0));
}

void TMenuBar::EnableLoadMenuItems() {
  // A pending save request greys this item, whereas its own request does not. The load slots also
  // depend on whether their files hold data, so their enabling is left to the caption updates.
  shell_.Menu().SetEnabled(kCommandLoadScreen, loadAllowed_ && settings_.SaveScreenRequest == 0);
  UpdateSlotMenuCaptions();
  UpdateQuickLoadCaptions();
}

// Compares the game state with what was last applied and touches the items only on a change,
// because the caption updates ask the host for all 60 files.
void TMenuBar::UpdateMenuState() {
  const bool canSave = host_.CanSave();
  if (canSave != saveAllowed_) {
    saveAllowed_ = canSave;
    EnableSaveMenuItems();
  }
  const bool canLoad = !host_.MovieRunning();
  if (canLoad != loadAllowed_) {
    loadAllowed_ = canLoad;
    EnableLoadMenuItems();
  }
  const bool saveRequest = settings_.SaveScreenRequest != 0;
  const bool loadRequest = settings_.LoadScreenRequest != 0;
  if (saveRequest != lastSaveRequest_ || loadRequest != lastLoadRequest_) {
    lastSaveRequest_ = saveRequest;
    lastLoadRequest_ = loadRequest;
    // Each request affects the enabling of both screen items, so a change in either one refreshes
    // both sides.
    EnableSaveMenuItems();
    EnableLoadMenuItems();
  }
  if (shell_.Menu().Revision() != shownRevision_) {
    shell_.RefreshMenuBar();
    // The revision is read again after the redraw, so a change made during the redraw itself does
    // not cause another one.
    shownRevision_ = shell_.Menu().Revision();
  }
}

void TMenuBar::UpdateSlotMenuCaptions() {
  MenuModel& menu = shell_.Menu();
  for (int i = 0; i < kSlotItems; ++i) {
    bool hasData = false;
    const std::string text = MenuCaptionText(host_.SlotCaption(0, i, hasData));
    const std::uint32_t save = kCommandSaveSlot + static_cast<std::uint32_t>(i);
    const std::uint32_t load = kCommandLoadSlot + static_cast<std::uint32_t>(i);
    menu.SetText(save, text);
    // An empty slot can be saved to, so only the load item also asks for data.
    menu.SetEnabled(save, saveAllowed_);
    menu.SetText(load, text);
    menu.SetEnabled(load, loadAllowed_ && hasData);
  }
  SyncAllMenuMarks();
}

void TMenuBar::UpdateQuickLoadCaptions() {
  MenuModel& menu = shell_.Menu();
  for (int i = 0; i < kQuickLoadItems; ++i) {
    bool hasData = false;
    // Base 100 selects the quick files: i = 0 is file 101.
    std::string text = MenuCaptionText(host_.SlotCaption(100, i, hasData));
    // SetText replaces the whole text, so the shortcut is added on each update. It must follow the
    // conversion, which would turn the tab into a space.
    if (i == 0) text += "\tCtrl+L";
    const std::uint32_t id = kCommandQuickLoad + static_cast<std::uint32_t>(i);
    menu.SetText(id, text);
    menu.SetEnabled(id, loadAllowed_ && hasData);
  }
}
