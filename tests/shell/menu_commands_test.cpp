/*
 * Runs command ids through a menu bar on a headless shell and checks both ends: what a command
 * stores in the settings or asks of the host, and what text, mark and enabling the menu then
 * shows. SetUp builds the bar from a short font list and voice table, and the tests read items
 * back by id. The host is a recorder whose log and switches the tests share with the bar. Values
 * changed behind the bar's back need SyncAllMenuMarks for marks or UpdateMenuState for enabling
 * before the menu is read. Keyboard shortcuts are checked against that same enabling.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "game/voices.h"
#include "graphics/text_layer.h"
#include "platform/headless/headless_shell.h"
#include "shell/menu_commands.h"
#include "shell/menu_text.h"

namespace {

using platform::MenuEntry;
using platform::MenuEntryKind;
using platform::MenuModel;

struct RecordingHost : TMenuHost {
  void SaveSlot(int i) override { calls.push_back("save " + std::to_string(i)); }
  void LoadSlot(int i) override { calls.push_back("load " + std::to_string(i)); }
  void QuickSave() override { calls.push_back("quick save"); }
  void QuickLoad(int i) override { calls.push_back("quick load " + std::to_string(i)); }
  bool ConfirmRestart() override {
    calls.push_back("ask restart");
    return restartAnswer;
  }
  void RequestRestart() override { calls.push_back("restart"); }
  void Capture() override { calls.push_back("capture"); }
  void OpenSaveFolder() override { calls.push_back("folder"); }
  void ShowAbout() override { calls.push_back("about"); }
  void RequestClose() override { calls.push_back("close"); }
  void ToggleFullScreen() override {
    fullScreen = !fullScreen;
    calls.push_back("full screen");
  }
  void ChangeResolution(int i) override { calls.push_back("resolution " + std::to_string(i)); }
  bool IsFullScreen() const override { return fullScreen; }
  void FontsChanged() override { calls.push_back("fonts"); }
  bool CanSave() const override { return canSave; }
  bool MovieRunning() const override { return movie; }
  // Captions are keyed by file number: the save slots start at 0 and the quick saves at 100, so
  // captions[100] belongs to the first quick load item. A file not in the map reports no data,
  // which keeps its load item greyed. A read is counted whether or not the file is found.
  std::string SlotCaption(int base, int index, bool& hasData) override {
    ++captionReads;
    const auto found = captions.find(base + index);
    hasData = found != captions.end();
    return hasData ? found->second : "--/--";
  }

  std::vector<std::string> calls;
  bool restartAnswer = true;
  bool fullScreen = false;
  bool canSave = true;
  bool movie = false;
  int captionReads = 0;
  std::map<int, std::string> captions;
};

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts.names = {"MS Gothic", "\x82\x6c\x82\x72 \x96\xbe\x92\xa9"};  // "ＭＳ 明朝"
    // voices and fonts are declared below bar, so they can be used only here, once the whole
    // fixture exists. The host allows saving, but no UpdateMenuState has run yet, so the save
    // items are still greyed when a test begins.
    bar.Build(voices, fonts);
  }
  // An id without an item counts as unchecked, so where absence matters the tests ask Find
  // instead.
  bool Checked(std::uint32_t id) const {
    const MenuEntry* e = shell.Menu().Find(id);
    return e && e->checked;
  }
  bool Enabled(std::uint32_t id) const {
    const MenuEntry* e = shell.Menu().Find(id);
    return e && e->enabled;
  }
  std::string Text(std::uint32_t id) const {
    const MenuEntry* e = shell.Menu().Find(id);
    return e ? e->text : "(none)";
  }

  platform::VirtualClock clock;
  platform::HeadlessShell shell{clock};
  TSettings settings{false};
  RecordingHost host;
  TMenuBar bar{shell, settings, host};
  std::vector<TVoiceCharacter> voices{
      {"\x8d\xb2\x93\xa1", "sato", 0}, {"B&C", "bc", 1}, {"third", "third", 2}};  // "佐藤"
  TFontNameList fonts;
};

// Radio groups as the menu shows them: ids[k] stores values[k] into the field.
struct RadioCase {
  const char* name;
  std::int32_t TSettings::*field;
  std::vector<std::uint32_t> ids;
  std::vector<std::int32_t> values;
};

const std::vector<RadioCase>& RadioCases() {
  using S = TSettings;
  // ids and values run in step. The overall volume goes from 40234 for 4 down to 40230 for 0,
  // while the other three volumes have 4 at their lowest id and 0 at their highest.
  static const std::vector<RadioCase> cases{
      {"FontSpeed", &S::FontSpeed, {40010, 40011, 40012, 40013}, {0, 1, 2, 3}},
      {"TextPageSpeed", &S::TextPageSpeed, {42058, 42059, 42060, 42061}, {0, 1, 2, 3}},
      {"FontWidth", &S::FontWidth, {40190, 40191}, {0, 1}},
      {"FontDecoration", &S::FontDecoration, {40241, 40242, 40243}, {0, 1, 2}},
      {"SoundVolume", &S::SoundVolume, {40234, 40233, 40232, 40231, 40230}, {4, 3, 2, 1, 0}},
      {"MusicVolume", &S::MusicVolume, {40104, 40105, 40106, 40107, 40108}, {4, 3, 2, 1, 0}},
      {"EffectVolume", &S::EffectVolume, {40114, 40115, 40116, 40117, 40118}, {4, 3, 2, 1, 0}},
      {"VoiceVolume", &S::VoiceVolume, {40109, 40110, 40111, 40112, 40113}, {4, 3, 2, 1, 0}},
      {"SoundBuffer", &S::SoundBuffer, {40133, 40134, 40135}, {0, 1, 2}},
      {"SkipMode", &S::SkipMode, {40197, 40068, 40067}, {0, 1, 2}},
      {"SkipSpeed", &S::SkipSpeed, {40212, 40057, 40058}, {0, 1, 2}},
      {"RightClick",
       &S::RightClick,
       {40065, 40061, 40062, 40063, 40064, 40210},
       {0, 1, 2, 3, 4, 5}},
      {"MiddleClick", &S::MiddleClick, {40214, 40215}, {0, 1}},
      {"WheelDown", &S::WheelDown, {40207, 40208, 40209}, {0, 1, 2}},
      {"CGMode", &S::CGMode, {43008, 43009}, {0, 1}},
  };
  return cases;
}

// Each group is walked in order, so from the second item on the old mark has to move. RunCommand
// does not look at enabling: 40197 is greyed from the start, yet choosing it still stores 0.
TEST_F(MenuBarTest, EveryRadioItemStoresItsValueAndMarksOnlyItself) {
  for (const RadioCase& c : RadioCases()) {
    for (size_t k = 0; k < c.ids.size(); ++k) {
      bar.RunCommand(c.ids[k]);
      EXPECT_EQ(settings.*c.field, c.values[k]) << c.name << " " << c.ids[k];
      for (size_t j = 0; j < c.ids.size(); ++j) {
        EXPECT_EQ(Checked(c.ids[j]), j == k) << c.name << " item " << c.ids[j];
      }
    }
  }
}

TEST_F(MenuBarTest, LoudestOverallVolumeMarksOnlyItsItem) {
  bar.RunCommand(40230);
  EXPECT_EQ(settings.SoundVolume, 0);
  for (std::uint32_t id = 40230; id <= 40234; ++id) EXPECT_EQ(Checked(id), id == 40230) << id;
  // The other volumes keep their own marks.
  EXPECT_TRUE(Checked(40108 - static_cast<std::uint32_t>(settings.MusicVolume)));
}

struct FlagCase {
  std::uint32_t id;
  std::uint8_t TSettings::*flag;
  // True where the mark stands for a cleared flag: with TextWindow at 0 item 40069 is marked, and
  // at 1 it is not.
  bool inverted;
};

TEST_F(MenuBarTest, EveryToggleFlipsItsFlagAndFollowsItWithItsMark) {
  using S = TSettings;
  const FlagCase cases[] = {
      {40130, &S::NoWipe, false},
      {40132, &S::NoEffect, false},
      {40196, &S::OLSync, false},
      {40195, &S::UseDirectDraw, false},
      {40229, &S::SoundEnable, false},
      {40005, &S::MusicEnable, false},
      {40007, &S::SoundEffectEnable, false},
      {40006, &S::VoiceEnable, false},
      {40192, &S::NoVoiceStop, false},
      {40074, &S::AutoCursor, false},
      {40075, &S::CtrlSkip, false},
      {40069, &S::TextWindow, true},
      {40071, &S::Skip, false},
      {40072, &S::LogMode, false},
      {42062, &S::NoConfirmDialog, false},
      {40070, &S::AutoMode, false},
  };
  for (const FlagCase& c : cases) {
    // Two rounds take the flag there and back, so the test does not depend on its default. The old
    // value is read anew each round because one toggle can change another flag: turning CtrlSkip
    // off also clears Skip.
    for (int round = 0; round < 2; ++round) {
      const std::uint8_t before = settings.*c.flag;
      bar.RunCommand(c.id);
      EXPECT_NE(settings.*c.flag, before) << c.id;
      EXPECT_EQ(Checked(c.id), (settings.*c.flag != 0) != c.inverted) << c.id;
    }
  }
}

TEST_F(MenuBarTest, BitItemsFlipTheirBitOnly) {
  // Starting from 0 lets the whole field be compared: 40237 sets bit 1, giving 2, and 40228 adds
  // bit 0, giving 3.
  settings.LeftClick = 0;
  settings.CVList = 0;
  bar.RunCommand(40237);
  EXPECT_EQ(settings.LeftClick, 2);
  EXPECT_TRUE(Checked(40237));
  EXPECT_FALSE(Checked(40228));
  bar.RunCommand(40228);
  EXPECT_EQ(settings.LeftClick, 3);
  EXPECT_TRUE(Checked(40228));
  // This is the item of the second voice row, whose bit in the fixture's table is 1, so the field
  // becomes 1 << 1 = 2.
  bar.RunCommand(40221);
  EXPECT_EQ(settings.CVList, 2);
  EXPECT_TRUE(Checked(40221));
  EXPECT_FALSE(Checked(40220));
}

// Each voice item switches the bit its row of the table names; a row without a name has no
// item.
TEST_F(MenuBarTest, VoiceItemsFollowTheirRowsBits) {
  // The bits differ from the row numbers so the two cannot be mixed up: the id is 40220 plus the
  // row, while the bit is the one the row names. The third row has a name but gets no item, since
  // only the first two rows can have one.
  const TVoiceCharacter rows[] = {{nullptr, "", 4}, {"B", "b", 6}, {"C", "c", 7}};
  platform::HeadlessShell other{clock};
  TMenuBar otherBar(other, settings, host);
  otherBar.Build(rows, fonts);
  EXPECT_EQ(other.Menu().Find(40220), nullptr);
  ASSERT_NE(other.Menu().Find(40221), nullptr);
  EXPECT_EQ(other.Menu().Find(40221)->text, "B");
  EXPECT_EQ(other.Menu().Find(40222), nullptr);
  // With every bit set, a cleared one stands out. The first 40221 clears bit 6, 40220 clears bit
  // 4, and the second 40221 sets bit 6 again, which leaves bit 4 the only one clear.
  settings.CVList = -1;
  otherBar.RunCommand(40221);
  EXPECT_EQ(settings.CVList, ~(1 << 6));
  EXPECT_FALSE(other.Menu().Find(40221)->checked);
  otherBar.RunCommand(40220);  // no item, yet its row's bit
  EXPECT_EQ(settings.CVList, ~(1 << 6) & ~(1 << 4));
  otherBar.RunCommand(40221);
  EXPECT_EQ(settings.CVList, ~(1 << 4));
  EXPECT_TRUE(other.Menu().Find(40221)->checked);
}

TEST_F(MenuBarTest, CtrlSkipTurnedOffWhileSkippingStopsTheSkip) {
  settings.CtrlSkip = 1;
  settings.Skip = 1;
  // The flags were written directly, so the marks have to be brought in line before they are
  // checked.
  bar.SyncAllMenuMarks();
  ASSERT_TRUE(Checked(40075));
  ASSERT_TRUE(Checked(40071));
  bar.RunCommand(40075);
  EXPECT_EQ(settings.CtrlSkip, 0);
  EXPECT_EQ(settings.Skip, 0);
  EXPECT_FALSE(Checked(40075));
  EXPECT_FALSE(Checked(40071));
}

TEST_F(MenuBarTest, FullScreenMarkFollowsTheDisplayNotTheSetting) {
  // The host still reports a window, so the stored 1 earns no mark. The command flips the host's
  // answer, and the mark follows that.
  settings.FullScreenMode = 1;
  bar.SyncAllMenuMarks();
  EXPECT_FALSE(Checked(40004));
  bar.RunCommand(40004);
  EXPECT_TRUE(host.fullScreen);
  EXPECT_TRUE(Checked(40004));
  bar.RunCommand(40004);
  EXPECT_FALSE(Checked(40004));
}

TEST_F(MenuBarTest, ResolutionItemsChangeTheSizeAndStayEnabled) {
  // Listed by resolution index, which is not the order of the ids: index 0 is 40139 and index 3 is
  // 40137.
  const std::uint32_t ids[] = {40139, 40140, 40138, 40137};
  for (int i = 0; i < 4; ++i) {
    host.calls.clear();
    // The recording host only logs the request, so the index is stored before the command runs;
    // the marks are taken from the settings.
    settings.SetScreenResolution(i);  // as the display change stores it
    bar.RunCommand(ids[i]);
    EXPECT_EQ(host.calls, std::vector<std::string>{"resolution " + std::to_string(i)});
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(Checked(ids[j]), j == i);
      EXPECT_TRUE(Enabled(ids[j]));
    }
  }
}

TEST_F(MenuBarTest, GreyedSkipItemStillShowsItsMark) {
  EXPECT_FALSE(Enabled(40197));
  EXPECT_FALSE(Enabled(40193));
  settings.SkipMode = 0;
  bar.SyncAllMenuMarks();
  EXPECT_TRUE(Checked(40197));
}

TEST_F(MenuBarTest, FontItemsSelectByNameAndStopAtTheCount) {
  EXPECT_EQ(Text(kCommandFont + 1), "ＭＳ 明朝");
  bar.RunCommand(kCommandFont + 1);
  // The setting keeps the list's own Shift-JIS bytes, while the menu shows the same name in UTF-8,
  // so each is compared in its own form.
  EXPECT_EQ(settings.FontName.NarrowView(), fonts.names[1]);
  EXPECT_TRUE(Checked(kCommandFont + 1));
  EXPECT_FALSE(Checked(kCommandFont));
  EXPECT_EQ(host.calls, std::vector<std::string>{"fonts"});
  host.calls.clear();
  bar.RunCommand(kCommandFont + 2);  // one past the count
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(settings.FontName.NarrowView(), fonts.names[1]);
}

TEST_F(MenuBarTest, DispatchEdges) {
  // The slot ranges are tried at their first and last ids: 42201 is slot 0 and 42250 slot 49.
  // 42251 and 12345 belong to no command and ask nothing of the host. The save items are still
  // greyed at this point, yet RunCommand passes them on, so a caller that must respect greying has
  // to check it first.
  const std::pair<std::uint32_t, std::vector<std::string>> cases[] = {
      {42201, {"save 0"}},
      {42250, {"save 49"}},
      {42251, {}},
      {42401, {"load 0"}},
      {42450, {"load 49"}},
      {40141, {"quick load 0"}},
      {40150, {"quick load 9"}},
      {40033, {"quick save"}},
      {40194, {"capture"}},
      {43006, {"folder"}},
      {40001, {"close"}},
      {40008, {"about"}},
      {40129, {"ask restart", "restart"}},
      {12345, {}},
  };
  for (const auto& [id, expected] : cases) {
    host.calls.clear();
    bar.RunCommand(id);
    EXPECT_EQ(host.calls, expected) << id;
  }
}

TEST_F(MenuBarTest, RestartAsksUnlessTurnedOffAndNeedsAYes) {
  host.restartAnswer = false;
  bar.RunCommand(40129);
  EXPECT_EQ(host.calls, std::vector<std::string>{"ask restart"});
  host.calls.clear();
  // With the question turned off the host's answer is not asked for: it is still no, and the
  // restart goes out all the same.
  settings.NoConfirmDialog = 1;
  bar.RunCommand(40129);
  EXPECT_EQ(host.calls, std::vector<std::string>{"restart"});
}

TEST_F(MenuBarTest, ScreenRequestsToggleWithoutMarks) {
  bar.RunCommand(40035);
  EXPECT_EQ(settings.SaveScreenRequest, 1);
  // The two requests exclude each other: raising the one for loading clears the one for saving,
  // with no second command.
  bar.RunCommand(40036);
  EXPECT_EQ(settings.LoadScreenRequest, 1);
  EXPECT_EQ(settings.SaveScreenRequest, 0);
  EXPECT_FALSE(Checked(40035));
  EXPECT_FALSE(Checked(40036));
}

std::vector<std::string> EntryTexts(const MenuModel& menu, MenuModel::Handle handle) {
  std::vector<std::string> texts;
  for (const MenuEntry& e : menu.Entries(handle)) texts.push_back(e.text);
  return texts;
}

// Looks at one level only and matches the whole label, mnemonic included, so the file menu is
// found as "ファイル(&F)" and not without its "(&F)". Gives null when no popup on that level has the
// label.
const MenuEntry* PopupNamed(const MenuModel& menu, MenuModel::Handle in, std::string_view text) {
  for (const MenuEntry& e : menu.Entries(in)) {
    if (e.kind == MenuEntryKind::Popup && e.text == text) return &e;
  }
  return nullptr;
}

TEST_F(MenuBarTest, TreeAfterStartUp) {
  const MenuModel& menu = shell.Menu();
  EXPECT_EQ(EntryTexts(menu, MenuModel::kBar),
            (std::vector<std::string>{"ファイル(&F)", "設定/ゲーム(&E)", "ヘルプ(&H)",
                                      "セーブ画面の表示", "ロード画面の表示"}));
  // "サブサウンド" went before the load pages took its id for slot 2.
  EXPECT_EQ(Text(42402), "2");
  // Command 40194 still works through RunCommand and its shortcut; it just has no item in the
  // tree.
  EXPECT_EQ(menu.Find(40194), nullptr);
  EXPECT_EQ(menu.Find(42200), nullptr);
  const MenuEntry* file = PopupNamed(menu, MenuModel::kBar, "ファイル(&F)");
  ASSERT_NE(file, nullptr);
  for (const char* root : {"セーブ", "ロード"}) {
    const MenuEntry* r = PopupNamed(menu, file->popup, root);
    ASSERT_NE(r, nullptr) << root;
    EXPECT_EQ(EntryTexts(menu, r->popup),
              (std::vector<std::string>{"ページ1", "ページ2", "ページ3", "ページ4", "ページ5"}));
    // Five pages of ten make the 50 slots, 42201 to 42250 for saving and 42401 to 42450 for
    // loading. Until captions are read, an item shows its slot number counted from 1.
    for (const MenuEntry& page : menu.Entries(r->popup)) {
      EXPECT_EQ(menu.Entries(page.popup).size(), 10u);
    }
  }
  EXPECT_EQ(Text(42210), "10");
  EXPECT_EQ(Text(42450), "50");
  // Two voices, whatever the table holds; names as stored, "&" kept literal.
  EXPECT_EQ(Text(40220), "佐藤");
  // A single "&" in a Windows menu marks the next letter as the mnemonic and is not shown itself,
  // hence the doubling.
  EXPECT_EQ(Text(40221), "B&&C");
  EXPECT_EQ(menu.Find(40222), nullptr);
  EXPECT_EQ(Text(43008), "ノーマル");
  EXPECT_EQ(Text(43009), "マニアック");
  EXPECT_EQ(Text(40141), "01");
  EXPECT_EQ(shell.Accelerators().size(), 8u);
}

TEST_F(MenuBarTest, EnablingFollowsSavingMoviesAndRequests) {
  // Saving off and a movie running match the state the menu was built in, so the first update has
  // nothing to change.
  host.canSave = false;
  host.movie = true;
  host.captions[0] = "caption";
  host.captions[100] = "quick";
  // Built before the game has a save point (the first title): every save item is greyed.
  for (const std::uint32_t id : {42201u, 42250u, 40033u, 40035u}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  bar.UpdateMenuState();
  // Nothing changed from the start state (both false): the save items stay greyed.
  EXPECT_FALSE(Enabled(40033));
  EXPECT_FALSE(Enabled(40035));
  host.canSave = true;
  host.movie = false;
  // Now saving and loading both become possible. The end of the movie is not enough for a load
  // item: its slot must also have data, so 42401 opens and 42402 does not.
  bar.UpdateMenuState();
  EXPECT_TRUE(Enabled(42201));
  EXPECT_TRUE(Enabled(40033));
  EXPECT_TRUE(Enabled(42401));   // slot 1 has data
  EXPECT_FALSE(Enabled(42402));  // slot 2 has none
  EXPECT_TRUE(Enabled(40141));
  EXPECT_FALSE(Enabled(40142));
  EXPECT_TRUE(Enabled(40035));
  EXPECT_TRUE(Enabled(40036));
  // The shortcut stands behind a tab, which puts it in the menu's right-hand column. Reading a
  // caption replaces the item's text, so the shortcut has to be added again each time.
  EXPECT_EQ(Text(40141), "quick\tCtrl+L");
  EXPECT_EQ(Text(42401), "caption");

  // A movie holds back the load items only; the save items go by CanSave alone, so 42201 stays
  // enabled.
  host.movie = true;
  bar.UpdateMenuState();
  EXPECT_FALSE(Enabled(42401));
  EXPECT_FALSE(Enabled(40141));
  EXPECT_FALSE(Enabled(40036));
  EXPECT_TRUE(Enabled(42201));
  host.movie = false;
  bar.UpdateMenuState();
  EXPECT_TRUE(Enabled(42401));

  // While the save screen is requested its item stays enabled even with saving off, so the same
  // item can still take the request back. The load screen's item is greyed meanwhile.
  settings.ToggleSaveScreenRequest();
  host.canSave = false;
  bar.UpdateMenuState();
  EXPECT_TRUE(Enabled(40035));
  EXPECT_FALSE(Enabled(40036));
  EXPECT_FALSE(Enabled(42201));
  EXPECT_FALSE(Enabled(40033));
}

TEST_F(MenuBarTest, BarRedrawnOnlyWhenAnItemChanged) {
  bar.UpdateMenuState();
  // Taken after one update, because that first one opens items the build left greyed and may
  // redraw the bar for them.
  const std::uint64_t first = shell.MenuBarRefreshes();
  bar.UpdateMenuState();
  bar.UpdateMenuState();
  EXPECT_EQ(shell.MenuBarRefreshes(), first);
  bar.RunCommand(40130);
  bar.UpdateMenuState();
  EXPECT_EQ(shell.MenuBarRefreshes(), first + 1);
}

TEST_F(MenuBarTest, CaptionsReadEachSlotOnceAndSurviveDamagedText) {
  host.captions[0] = "01 \x82\xa0";  // "あ"
  host.captions[1] = "cut \x82";     // a lead byte without its trail
  host.captions[2] = "A&B\tC";       // an ampersand and a control character
  // Set back so that only the two calls below are counted: 50 slots and 10 quick saves make 60.
  // The save and the load item of a slot share one read.
  host.captionReads = 0;
  bar.UpdateSlotMenuCaptions();
  bar.UpdateQuickLoadCaptions();
  EXPECT_EQ(host.captionReads, 60);
  EXPECT_EQ(Text(42201), "01 あ");
  EXPECT_EQ(Text(42202), "cut \xEF\xBF\xBD");
  // The tab has to become a space, since in a menu text it would push the rest into the shortcut
  // column.
  EXPECT_EQ(Text(42203), "A&&B C");
  EXPECT_EQ(Text(42204), "--/--");
}

TEST(MenuText, LenientConversionKeepsWhatCanBeRead) {
  // A lead byte takes the next byte only if that can be a trail byte: in "\x82\x0a" the line feed
  // cannot, so the lead becomes U+FFFD and the line feed a space. "\xff" and "a" are separate
  // literals because the hex escape would otherwise swallow the "a". The last input gives its
  // length, as it would end at the zero byte without it.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\x82\xa0\x82\xa2", "あい"},
      {"\x82", "\xEF\xBF\xBD"},
      {"\x82\x0a"
       "x",
       "\xEF\xBF\xBD x"},
      {"\xff"
       "a",
       "\xEF\xBF\xBD"
       "a"},
      {std::string("a\0b", 3), "a b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LenientUtf8(in), out);
  EXPECT_EQ(MenuCaptionText("&&"), "&&&&");
}

}  // namespace

namespace {

// Empties the queue and keeps only the commands, so each call answers for the keys pressed since
// the one before; other events are dropped.
std::vector<std::uint32_t> PostedCommands(platform::Shell& shell) {
  std::vector<std::uint32_t> ids;
  while (const auto e = shell.Poll()) {
    if (e->kind == platform::EventKind::Command) ids.push_back(e->command);
  }
  return ids;
}

TEST_F(MenuBarTest, TheRealAcceleratorsFollowTheItemsState) {
  using platform::kAlt;
  using platform::kCtrl;
  using platform::LetterKey;
  // Ctrl+L goes out only while item 40141 is enabled, and that takes a first quick save with data.
  host.captions[100] = "quick";
  // Until the frame loop's first pass finds saving allowed, the quick save is dead.
  shell.PressKey(LetterKey('S'), kCtrl);
  EXPECT_EQ(PostedCommands(shell), std::vector<std::uint32_t>{});
  bar.UpdateMenuState();  // saving allowed, no movie
  shell.PressKey(LetterKey('L'), kCtrl);
  shell.PressKey(LetterKey('S'), kCtrl);
  shell.PressKey(LetterKey('C'), kCtrl);
  shell.PressKey(platform::Key::Enter, kAlt);
  EXPECT_EQ(PostedCommands(shell), (std::vector<std::uint32_t>{40141, 40033, 40194, 40004}));
  // In a movie the quick load is greyed, and with saving off the quick save; the capture,
  // whose item is gone, still goes out.
  host.movie = true;
  host.canSave = false;
  // The shortcuts go by the enabling the menu last received, so the two switches have no effect on
  // them until this update.
  bar.UpdateMenuState();
  shell.PressKey(LetterKey('L'), kCtrl);
  shell.PressKey(LetterKey('S'), kCtrl);
  shell.PressKey(LetterKey('C'), kCtrl);
  EXPECT_EQ(PostedCommands(shell), std::vector<std::uint32_t>{40194});
  // Ctrl+L loads the newest quick save, file 101.
  host.calls.clear();
  bar.RunCommand(40141);
  EXPECT_EQ(host.calls, std::vector<std::string>{"quick load 0"});
}

}  // namespace
