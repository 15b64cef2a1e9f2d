// The save/load screen on slot files from the writer and on saves of a running game: page
// tabs and slot buttons, the page read into alternating banks, the texts and thumbnails of
// used slots, saving (asking before an overwrite), loading (after asking), damaged files,
// the wheel and the right button.
#include "screens/save_load_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_host.h"
#include "game/save_files.h"
#include "graphics/image.h"
#include "screens/screen_fixture.h"
#include "screens/system_screens.h"
#include "tools/png_fixture_writer.h"

namespace {

using screens_test::ScreenRun;
using screens_test::SlotFile;
using screens_test::ThumbnailPng;

// The defaulted comparison needs all four numbers to match, so one EXPECT_EQ checks a whole hit or
// destination area.
struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};

Rect HitOf(const TButton& b) { return {b.HitX, b.HitY, b.HitW, b.HitH}; }
Rect DstOf(const TButton& b) { return {b.DstX, b.DstY, b.DstW, b.DstH}; }

// The index runs down the left column and then down the right one: x is 108 + 552 * (k / 5) and y
// is 148 + 152 * (k % 5). Slot 9 therefore lands at 660, 756.
TEST(SlotButtons, PlacedAtTheirAnchorsWithTheirImages) {
  const struct {
    int k;
    Rect rect;
  } cases[] = {{0, {108, 148, 528, 134}},
               {4, {108, 756, 528, 134}},
               {5, {660, 148, 528, 134}},
               {9, {660, 756, 528, 134}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    for (const TButton* slotTemplate : {&SaveSlotTemplate(), &LoadSlotTemplate()}) {
      const TButton b = PlaceSlotButton(*slotTemplate, c.k);
      // One bit per button, so a hover mask can be compared with it directly: slot 1 has Id 2 and
      // slot 9 has Id 512.
      EXPECT_EQ(b.Id, 1u << c.k);
      EXPECT_EQ(HitOf(b), c.rect);
      EXPECT_EQ(DstOf(b), c.rect);
      const TButtonImage images[] = {b.ImageNormal, b.ImageRollover, b.ImageDown, b.ImageDisabled};
      // In the order of the images above: normal, rollover, down, disabled. The disabled frame
      // shares slot 65 with the normal one, so an empty slot on the load screen looks like one at
      // rest.
      const int slots[] = {65, 66, 66, 65};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(images[i].Slot, slots[i]);
        EXPECT_EQ(images[i].X, c.rect.x);
        EXPECT_EQ(images[i].Y, c.rect.y);
      }
      EXPECT_EQ(b.PressSound, 1);
      EXPECT_EQ(b.RolloverSound, -1);
      EXPECT_EQ(b.ClickOnRelease, 1);
    }
  }
  // The two templates differ here. Saving has no enable test, because an empty slot is a valid
  // target; loading is tied to IsSlotUsed, because there is nothing to read from an empty one.
  EXPECT_EQ(SaveSlotTemplate().OnClick, &SaveSlotClick);
  EXPECT_EQ(SaveSlotTemplate().IsEnabled, nullptr);
  EXPECT_EQ(LoadSlotTemplate().OnClick, &LoadSlotClick);
  EXPECT_EQ(LoadSlotTemplate().IsEnabled, &IsSlotUsed);
  // An image without a slot keeps its source as it is.
  TButton partial = SaveSlotTemplate();
  // Position 5 is in the second column, where the normal image's X becomes 660. A placement that
  // ignored the missing slot would overwrite the -5 as well.
  partial.ImageDisabled = {-1, -5, -6};
  const TButton placed = PlaceSlotButton(partial, 5);
  EXPECT_EQ(placed.ImageDisabled.X, -5);
  EXPECT_EQ(placed.ImageDisabled.Y, -6);
  EXPECT_EQ(placed.ImageNormal.X, 660);
}

TEST(PageTabs, FiveTabsDrawnFromTheirOwnRectangles) {
  // The tabs touch without gaps although their widths differ: 376 + 116 = 492, 492 + 108 = 600,
  // and so on up to 814 + 114 = 928. Changing one width means moving the tabs after it.
  const Rect rects[] = {{376, 890, 116, 70},
                        {492, 890, 108, 70},
                        {600, 890, 108, 70},
                        {708, 890, 106, 70},
                        {814, 890, 114, 70}};
  const auto tabs = PageTabTemplates();
  for (size_t i = 0; i < tabs.size(); ++i) {
    const TButton& b = tabs[i];
    EXPECT_EQ(b.Id, 1u << i);
    EXPECT_EQ(HitOf(b), rects[i]);
    EXPECT_EQ(DstOf(b), rects[i]);
    EXPECT_EQ(b.ImageNormal.Slot, 58);
    EXPECT_EQ(b.ImageRollover.Slot, 59);
    EXPECT_EQ(b.ImageDown.Slot, 60);
    // A tab has no disabled picture. The tab of the current page is marked through IsChecked
    // instead.
    EXPECT_EQ(b.ImageDisabled.Slot, -1);
    EXPECT_EQ(b.ImageDown.X, rects[i].x);
    EXPECT_EQ(b.ImageDown.Y, 890);
    EXPECT_EQ(b.PressSound, 3);
    EXPECT_EQ(b.ClickOnRelease, 1);
    EXPECT_EQ(b.OnClick, &SelectPageTab);
    EXPECT_EQ(b.IsChecked, &IsPageTabShown);
  }
}

// The anchor is the top left corner of the thumbnail, not of the frame, which starts 363 further
// left and 7 higher: 471 - 363 = 108 and 155 - 7 = 148. Rows are 152 apart, so the fifth stands at
// 155 + 4 * 152 = 763.
TEST(SlotPositions, TwoColumnsOfFive) {
  EXPECT_EQ(gSlotPositions[0].X, 471);
  EXPECT_EQ(gSlotPositions[0].Y, 155);
  EXPECT_EQ(gSlotPositions[4].Y, 763);
  EXPECT_EQ(gSlotPositions[5].X, 1023);
  EXPECT_EQ(gSlotPositions[9].Y, 763);
}

// The colour of a slot's first pixel (B, G, R), or 0 when the slot is empty.
uint32_t SlotColour(TOstrel& renderer, int slot) {
  TImage image;
  if (!renderer.ExportSlot(slot, image) || image.GetWidth() == 0) return 0;
  const uint8_t* p = image.GetPixelData();
  // ThumbnailPng(10, 20, 30) reads back as 10 + (20 << 8) + (30 << 16), which is 0x1e140a. A black
  // first pixel would give 0 like an empty slot, so the thumbnails in these tests use other
  // colours.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// Bank 0 starts at image slot 67 and bank 1 at 77. Files 1 and 11 are the first entries of pages 0
// and 1, so both are seen through gSlotInfo[0], and the colour tells which bank was filled.
TEST(LoadSlotPage, PagesWrapBanksAlternateAndTheShownPageIsNotReadAgain) {
  ScreenRun run;
  run.WriteSlot(1, SlotFile("ひとつめ", ThumbnailPng(10, 20, 30)));
  run.WriteSlot(11, SlotFile("じゅういち", ThumbnailPng(40, 50, 60)));
  LoadSlotPage(run.renderer, 0, true);
  EXPECT_EQ(gSlotPage, 0);
  EXPECT_EQ(gThumbnailBank, 1);
  EXPECT_EQ(SlotColour(run.renderer, 77), 0x1e140au);
  LoadSlotPage(run.renderer, 1, false);
  EXPECT_EQ(gThumbnailBank, 0);
  EXPECT_EQ(SlotColour(run.renderer, 67), 0x3c3228u);
  // The page that was shown keeps its pictures in the other bank.
  EXPECT_EQ(SlotColour(run.renderer, 77), 0x1e140au);
  // The page shown, not forced: no file is read, nothing flips.
  std::filesystem::remove(run.folder.Path() / SlotFilePath(11));
  // File 11 is gone by now, so Used staying 1 proves that the entries come from the earlier read.
  LoadSlotPage(run.renderer, 1, false);
  EXPECT_EQ(gThumbnailBank, 0);
  EXPECT_EQ(gSlotInfo[0].Used, 1);
  LoadSlotPage(run.renderer, 6, false);  // 6 mod 5 is the page shown
  EXPECT_EQ(gSlotInfo[0].Used, 1);
  // Forced, it reads again.
  LoadSlotPage(run.renderer, 1, true);
  // A forced read flips the bank even for the page already shown. With file 11 missing, slot 77
  // loses the picture that page 0 had left there, while bank 0 still holds the earlier one of page
  // 1.
  EXPECT_EQ(gThumbnailBank, 1);
  EXPECT_EQ(gSlotInfo[0].Used, 0);
  EXPECT_EQ(SlotColour(run.renderer, 77), 0u);  // no thumbnail: its slot emptied
  EXPECT_EQ(SlotColour(run.renderer, 67), 0x3c3228u);
  // Going back from the first page must wrap to 4. The plain % operator would give -1 here, which
  // is no valid page.
  LoadSlotPage(run.renderer, -1, false);
  EXPECT_EQ(gSlotPage, 4);
  LoadSlotPage(run.renderer, 5, false);
  EXPECT_EQ(gSlotPage, 0);
  EXPECT_EQ(gSlotInfo[0].Used, 1);
}

// A screen over a game that shows its first message, with plain pictures in the system
// image slots.
struct SaveLoadScreen : ::testing::Test {
  // A fatal failure in here makes the test framework skip the test body, so the tests can rely on
  // a running game that shows its first message.
  void SetUp() override {
    ASSERT_TRUE(run.StartAtFirstMessage());
    TImage picture;
    // The picture is as large as the screen because the buttons take their sources at their own
    // screen positions. A smaller one would not cover the slot frames at the lower right.
    picture.Create(1280, 960, 0xff405060u);
    for (int slot : {56, 57, 58, 59, 60, 65, 66}) run.renderer.LoadSlotFromImage(slot, picture);
  }
  // The command is a toggle, so this expects a closed screen. The sounds so far are dropped, which
  // lets a test compare just those that follow.
  void Open(bool save) {
    run.ChooseScreenCommand(save);
    ASSERT_TRUE(GameHost().IsSystemScreenOpen());
    run.TakeSounds();
  }
  void ClickSlot(int k) {
    // For slot 0 this clicks at 371, 175, inside the frame (108 to 635, 148 to 281) and left of
    // the thumbnail.
    const TSlotPosition p = gSlotPositions[static_cast<size_t>(k)];
    run.Click(p.X - 100, p.Y + 20);
  }
  // An even step of 108 hits the uneven tabs too: pages 0 to 4 give x = 400, 508, 616, 724 and
  // 832, and the last tab covers 814 to 927.
  void ClickTab(int page) { run.Click(400 + 108 * page, 920); }

  // The text cues inside slot k's frame, relative to its anchor.
  struct SlotText {
    int dx, dy, layer, colour, pitch, step;
    std::string text;
    std::string Describe() const {
      char head[64];
      std::snprintf(head, sizeof head, "%d,%d L%d %06x %d/%d ", dx, dy, layer, colour, pitch, step);
      return head + text;
    }
  };
  std::vector<SlotText> SlotTextCues(int k) const {
    const TSlotPosition p = gSlotPositions[static_cast<size_t>(k)];
    std::vector<SlotText> texts;
    for (const TCue& cue : run.renderer.BuildingCues()) {
      // The bounds are the slot's frame relative to its anchor, 363 + 165 = 528 wide and 7 + 127 =
      // 134 high. The right and lower edges are exclusive, so a cue cannot count for two slots.
      if (cue.kind != CueText || cue.x < p.X - 363 || cue.x >= p.X + 165 || cue.y < p.Y - 7 ||
          cue.y >= p.Y + 127) {
        continue;
      }
      // Cues keep their drawing order, so comparing the list also checks that a shadow comes
      // before its text.
      texts.push_back({cue.x - p.X, cue.y - p.Y, cue.slot_or_layer, cue.colour, cue.pitch,
                       cue.line_step, screens_test::Utf8(cue.Text())});
    }
    return texts;
  }
  std::vector<std::string> SlotTexts(int k) const {
    std::vector<std::string> described;
    for (const SlotText& text : SlotTextCues(k)) described.push_back(text.Describe());
    return described;
  }
  bool DrawsImage(int slot, int x, int y) const {
    for (const TCue& cue : run.renderer.BuildingCues()) {
      if (cue.kind == CueImage && cue.slot_or_layer == slot && cue.x == x && cue.y == y) {
        return true;
      }
    }
    return false;
  }

  // The framework builds a new fixture for each test, so the ScreenRun constructor resets the
  // shared screen state before the next test starts.
  ScreenRun run;
};

TEST_F(SaveLoadScreen, OneUsedSlotsCues) {
  // The file has to exist before the screen opens, because opening reads the page.
  run.WriteSlot(1, SlotFile("春の日 二人で", ThumbnailPng(1, 2, 3)));
  Open(true);
  EXPECT_TRUE(DrawsImage(56, 0, 0));
  EXPECT_TRUE(DrawsImage(ThumbnailSlot(0), 471, 155));
  // Each text is drawn twice: black one pixel to the right and below, then white over it. The
  // caption's blank divides it into a 24 pixel line on layer 4 and a 16 pixel line on layer 5.
  const std::vector<std::string> expected = {
      "-329,9 L4 000000 24/24 ０１",
      "-330,8 L4 ffffff 24/24 ０１",
      "-229,12 L3 000000 20/20 2024/03/08 21:09:07",
      "-230,11 L3 ffffff 20/20 2024/03/08 21:09:07",
      "-329,55 L4 000000 24/24 春の日",
      "-330,54 L4 ffffff 24/24 春の日",
      "-329,87 L5 000000 16/16 二人で",
      "-330,86 L5 ffffff 16/16 二人で",
  };
  EXPECT_EQ(SlotTexts(0), expected);
  EXPECT_TRUE(SlotTexts(1).empty());
  EXPECT_FALSE(DrawsImage(ThumbnailSlot(1), 471, 307));
}

// The part before the first blank goes to the upper line and the rest to the lower one, later
// blanks included: "A B C" gives "A" and "B C". A caption without a blank goes whole to the lower
// line.
TEST_F(SaveLoadScreen, CaptionsSplitAtTheFirstSeparatorAndTheFirstBlank) {
  const struct {
    const char* caption;
    std::vector<std::string> lines;  // the white caption lines: "L<layer> text"
  } cases[] = {
      {"A B C", {"L4 A", "L5 B C"}},     {"ABC", {"L5 ABC"}},    {"", {}},
      {"前 - 後", {"L4 前", "L5 - 後"}}, {" lead", {"L5 lead"}},  // an empty first line is not
                                                                  // drawn
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    run.WriteSlot(static_cast<int>(i) + 1, SlotFile(cases[i].caption));
  Open(true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].caption);
    std::vector<std::string> lines;
    for (const SlotText& text : SlotTextCues(static_cast<int>(i))) {
      // White alone skips the shadows, and the two heights skip the number (8) and the date (11),
      // which leaves the caption lines.
      if (text.colour == 0xffffff && (text.dy == 54 || text.dy == 86)) {
        lines.push_back("L" + std::to_string(text.layer) + " " + text.text);
      }
    }
    EXPECT_EQ(lines, cases[i].lines);
    EXPECT_EQ(gSlotInfo[i].Date.NarrowView(), "2024/03/08 21:09:07");
  }
  // The split is made for drawing; the slot entry keeps the whole caption in CP932.
  EXPECT_EQ(gSlotInfo[3].Caption.NarrowView(), screens_test::Sjis("前 - 後"));
}

// A file's number is page * 10 + index + 1, here 10 + 2 + 1 = 13. The same rule has to hold for
// showing, saving and loading.
TEST_F(SaveLoadScreen, IndexTwoOfPageOneIsTheThirteenthSlotFile) {
  run.WriteSlot(13, SlotFile("十三番", ThumbnailPng(9, 9, 9)));
  Open(true);
  ClickTab(1);
  EXPECT_EQ(gSlotPage, 1);
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{3}));
  ASSERT_EQ(gSlotInfo[2].Used, 1);
  EXPECT_EQ(gSlotInfo[2].Number.NarrowView(), "\x82\x50\x82\x52");
  // Entry 0 is the shadow of the number and entry 1 the white text. at() throws when the slot drew
  // nothing, where an index would read past the end.
  EXPECT_EQ(SlotTexts(2).at(1), "-330,8 L4 ffffff 24/24 １３");
  // Saved into: the thirteenth file, after the question.
  const std::vector<uint8_t> before = run.ReadSlot(13);
  ClickSlot(2);
  EXPECT_EQ(run.questions, (std::vector<std::string>{"上書きしますか？"}));
  EXPECT_NE(run.ReadSlot(13), before);
  // The selected slot counts from zero across the pages, one less than the file number.
  EXPECT_EQ(gSelectedSlot, 12);
  // Five pages of ten files. A save that lost the page offset would turn up here as file 3.
  for (int file = 1; file <= 50; ++file) {
    if (file != 13) {
      EXPECT_FALSE(run.SlotExists(file)) << file;
    }
  }
  // Loaded from: the same file.
  run.ChooseScreenCommand(true);  // closes it
  run.Click(20, 20);              // the message goes on
  // The game must be past the saved message before the load. Otherwise the first message at the
  // end would appear even if nothing had been restored.
  ASSERT_TRUE(run.TickUntilShown("つぎのことば"));
  Open(false);
  EXPECT_EQ(gSlotPage, 1);  // the page is kept between openings
  // The list still holds the overwrite question from the save above.
  run.questions.clear();
  ClickSlot(2);
  EXPECT_EQ(run.questions, (std::vector<std::string>{"ロードしますか？"}));
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  EXPECT_TRUE(run.TickUntilShown("はじめのことば", 5));
}

TEST_F(SaveLoadScreen, SavingIntoAnEmptySlotAsksNothingAndStaysOpen) {
  Open(true);
  ClickSlot(3);
  EXPECT_TRUE(run.questions.empty());
  EXPECT_TRUE(run.SlotExists(4));
  EXPECT_EQ(run.savesWritten, 1);
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(gSaveLoadMode, SaveLoadSave);
  EXPECT_EQ(gSlotInfo[3].Used, 1);  // the page read again
  EXPECT_TRUE(gSlotInfo[3].HasThumbnail);
  // The date comes from the fixture's clock, which ScreenRun installs as the save clock, so the
  // result does not depend on the real time.
  EXPECT_EQ(gSlotInfo[3].Date.NarrowView(), "2026/12/18 16:05:09");
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{1}));
  // The frame after shows it.
  run.Tick();
  EXPECT_EQ(SlotTexts(3).at(1), "-330,8 L4 ffffff 24/24 ０４");
  EXPECT_TRUE(DrawsImage(ThumbnailSlot(3), 471, 155 + 3 * 152));
}

TEST_F(SaveLoadScreen, SavingIntoAUsedSlotAsksFirst) {
  run.WriteSlot(5, SlotFile("前の記録", ThumbnailPng(1, 1, 1)));
  const std::vector<uint8_t> before = run.ReadSlot(5);
  Open(true);
  run.answer = false;
  ClickSlot(4);
  EXPECT_EQ(run.questions, (std::vector<std::string>{"上書きしますか？"}));
  // Comparing the bytes, and not just the date shown, proves that a refused question leaves the
  // file untouched.
  EXPECT_EQ(run.ReadSlot(5), before);
  EXPECT_EQ(run.savesWritten, 0);
  run.answer = true;
  ClickSlot(4);
  EXPECT_EQ(run.questions.size(), 2u);
  EXPECT_NE(run.ReadSlot(5), before);
  EXPECT_EQ(run.savesWritten, 1);
  EXPECT_EQ(gSlotInfo[4].Date.NarrowView(), "2026/12/18 16:05:09");
  // With confirmations off nothing is asked.
  run.settings.NoConfirmDialog = 1;
  // The save before this one carries second 9. Without moving the clock, a third save that wrote
  // nothing would show the same date and go unnoticed.
  run.clock.time.second = 30;
  ClickSlot(4);
  EXPECT_EQ(run.questions.size(), 2u);
  EXPECT_EQ(gSlotInfo[4].Date.NarrowView(), "2026/12/18 16:05:30");
}

TEST(SaveLoadScreenRefusal, AForcedSaveWithoutASavePointWritesNothing) {
  ScreenRun run;
  ASSERT_TRUE(run.Start());
  // The screen opens in the first tick, before the script reached a message.
  run.ChooseScreenCommand(true);
  ASSERT_TRUE(GameHost().IsSystemScreenOpen());
  run.TakeSounds();
  run.Click(200, 170);
  EXPECT_FALSE(run.SlotExists(1));
  EXPECT_EQ(run.savesWritten, 0);
  // Sound 1 is the button's press sound and 2 the refusal. The click does reach the save handler,
  // which then writes nothing and leaves the screen open.
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
}

TEST_F(SaveLoadScreen, TheLoadScreensEmptySlotsNeitherHoverNorClick) {
  Open(false);
  const TSlotPosition p = gSlotPositions[1];
  run.input.X = p.X - 100;
  run.input.Y = p.Y + 20;
  run.Tick();
  // The pointer rests on slot 1 without a press, so an enabled button would set bit 1 here, as the
  // save screen does below with a mask of 2.
  EXPECT_EQ(gSlotButtons.HoverMask, 0u);
  EXPECT_TRUE(DrawsImage(65, 108, 300));  // the disabled look: the normal frame
  EXPECT_FALSE(DrawsImage(66, 108, 300));
  ClickSlot(1);
  EXPECT_TRUE(run.questions.empty());
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{}));
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  // On the save screen the same slot takes the pointer.
  run.ChooseScreenCommand(false);  // closes it
  Open(true);
  run.input.X = p.X - 100;
  run.input.Y = p.Y + 20;
  run.Tick();
  EXPECT_EQ(gSlotButtons.HoverMask, 2u);
  EXPECT_TRUE(DrawsImage(66, 108, 300));
}

TEST_F(SaveLoadScreen, ALoadThatFailsKeepsTheScreenOpen) {
  // SlotFile writes a readable header and thumbnail but a body with a single made-up record. The
  // slot therefore counts as used and asks its question, and the failure comes with the load
  // itself.
  run.WriteSlot(1, SlotFile("こわれた本体", ThumbnailPng(1, 1, 1)));
  Open(false);
  ClickSlot(0);
  EXPECT_EQ(run.questions, (std::vector<std::string>{"ロードしますか？"}));
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{1, 2}));
  // "No" loads nothing and keeps it open, quietly.
  run.answer = false;
  ClickSlot(0);
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{1}));
}

TEST_F(SaveLoadScreen, DamagedHeadersShowNoThumbnail) {
  const std::vector<uint8_t> png = ThumbnailPng(7, 7, 7);
  tools::SlotFileParts huge;
  huge.caption = tools::CaptionBytes("huge");
  huge.thumbnail = png;
  // The largest 32-bit length: adding an offset to it in 32 bits wraps to a small number, so a
  // bounds check done that way would accept it.
  huge.thumbnailLength = 0xFFFFFFFFu;
  huge.body = {1, 2, 3, 4};
  tools::SlotFileParts past = huge;
  past.thumbnailLength = static_cast<uint32_t>(png.size() + 200);
  tools::PngHeader header;
  header.width = header.height = 4000;
  const std::vector<uint8_t> big = tools::PngFileBuilder().Signature().Header(header).End().Build();
  std::vector<uint8_t> cut = SlotFile("cut", png);
  cut.resize(100 + png.size() / 2);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    // A file whose thumbnail length does not fit, or that is cut short, counts as unused. Where
    // just the picture is bad the slot stays used, so its record can still be loaded.
    uint8_t used;
  } cases[] = {
      {"n = 0xFFFFFFFF", tools::WriteSlotFile(huge), 0},
      {"n past the end", tools::WriteSlotFile(past), 0},
      {"a 4000 x 4000 PNG", SlotFile("big", big), 1},
      {"a PNG of another size", SlotFile("other", ThumbnailPng(7, 7, 7, 160, 120)), 1},
      {"a damaged PNG", SlotFile("bad", std::vector<uint8_t>(png.begin(), png.end() - 30)), 1},
      {"a cut file", cut, 0},
  };
  // Every thumbnail slot holds a picture first: none may show through.
  TImage stale;
  stale.Create(158, 118, 0xff00ff00u);
  // Slots 67 to 86 are both banks of ten, so the stale picture is there whichever bank the opening
  // reads into.
  for (int slot = 67; slot <= 86; ++slot) run.renderer.LoadSlotFromImage(slot, stale);
  for (size_t i = 0; i < std::size(cases); ++i)
    run.WriteSlot(static_cast<int>(i) + 1, cases[i].file);
  Open(true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const int k = static_cast<int>(i);
    EXPECT_EQ(gSlotInfo[i].Used, cases[i].used);
    EXPECT_FALSE(gSlotInfo[i].HasThumbnail);
    EXPECT_EQ(SlotColour(run.renderer, ThumbnailSlot(k)), 0u);
    EXPECT_FALSE(DrawsImage(ThumbnailSlot(k), gSlotPositions[i].X, gSlotPositions[i].Y));
  }
}

TEST_F(SaveLoadScreen, TheWheelTurnsPagesPerWholeNotchAndWraps) {
  Open(true);
  // Negative turns go to later pages. Fractions add up across ticks: two of -0.5 make one page,
  // while 0.25 and -0.25 cancel out. A turn of -2 moves two pages, from 1 to 3, with a single
  // sound.
  const struct {
    float wheel;
    int page;
    std::vector<int> sounds;
  } steps[] = {
      {-1, 1, {3}},    {1, 0, {3}},    {1, 4, {3}}, {-1, 0, {3}},    {-0.5f, 0, {}},
      {-0.5f, 1, {3}}, {0.25f, 1, {}}, {0, 1, {}},  {-0.25f, 1, {}}, {-2, 3, {3}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.wheel);
    run.input.AddWheel(step.wheel);
    run.Tick();
    EXPECT_EQ(gSlotPage, step.page);
    EXPECT_EQ(run.TakeSounds(), step.sounds);
  }
}

TEST_F(SaveLoadScreen, TheShownPagesTabReadsNothing) {
  Open(true);
  const int bank = gThumbnailBank;
  ClickTab(0);
  // An unchanged bank shows that nothing was read, since a read flips it. The tab still gives its
  // press sound.
  EXPECT_EQ(gThumbnailBank, bank);
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{3}));
  ClickTab(3);
  EXPECT_EQ(gSlotPage, 3);
  EXPECT_NE(gThumbnailBank, bank);
}

TEST_F(SaveLoadScreen, AnIdleScreenDrawsTheSameCuesEveryTick) {
  run.WriteSlot(1, SlotFile("同じ 絵", ThumbnailPng(3, 3, 3)));
  Open(true);
  run.input.X = 300;
  run.input.Y = 200;
  run.Tick();
  // Copied, because the next tick builds its own cues and the comparison needs those of this one.
  const std::vector<TCue> first(run.renderer.BuildingCues().begin(),
                                run.renderer.BuildingCues().end());
  run.Tick();
  const auto second = run.renderer.BuildingCues();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i].Equals(second[i])) << i;
}

TEST_F(SaveLoadScreen, ARightPressClosesWithSoundTwo) {
  Open(false);
  run.input.ClickButton(ButtonRight, SourceMouse);
  run.Tick();
  EXPECT_FALSE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(run.settings.LoadScreenRequest, 0);
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{2}));
}

TEST_F(SaveLoadScreen, TheTitlesLoadScreenLeavesTheRequestsAlone) {
  // Opened directly and not through a settings request, so the request stays 0 both while the
  // screen is open and after it closes.
  OpenSaveLoadScreen(run.renderer, false);
  run.Tick();
  EXPECT_TRUE(GameHost().IsSystemScreenOpen());
  EXPECT_EQ(gSaveLoadMode, SaveLoadLoad);
  EXPECT_EQ(run.settings.LoadScreenRequest, 0);
  run.input.ClickButton(ButtonRight, SourceMouse);
  run.Tick();
  run.TakeSounds();
  run.Tick();
  EXPECT_EQ(run.TakeSounds(), (std::vector<int>{}));  // no request fell
}

}  // namespace
