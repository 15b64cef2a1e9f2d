// Message windows: choosing the layout row, link spans, the cues one window draws, text
// decoration and alignment, link clicks and the frame buttons (their clicks
// and the voice replay on real stream channels are in the threaded tests).
#include "game/message_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/text_fixture.h"
#include "game/window_fixture.h"
#include "script/game_state.h"

namespace {

using game_test::BuiltCues;
using game_test::Cells;
using game_test::Sjis;
using game_test::WindowStage;

// Writes each cell low byte first and ends with a zero cell: 0x1234 becomes 34 12 00 00. No cells
// at all still give the two closing zero bytes.
std::vector<uint8_t> CellBytes(const std::vector<uint16_t>& cells) {
  std::vector<uint8_t> bytes;
  for (uint16_t c : cells) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(MessageWindow, ChoosingTheLayoutRow) {
  WindowStage stage;
  const TWindowLayout& row = *GetWindowLayout(0);
  EXPECT_EQ(GetWindowLayout(1), nullptr);
  EXPECT_EQ(GetWindowLayout(-1), nullptr);
  // Exactly one full line of the layout, which is 26 cells wide and three lines high.
  const std::string twentySix = "あいうえおかきくけこさしすせそたちつてとなにぬねのは";
  struct Case {
    const char* what;
    int tmp240, tmp243;
    std::string text;
    bool fits;
  } cases[] = {
      {"variant 5 matches the row of any variant", 0, 5, "あいう", true},
      {"kind 1 matches no row", 1, 0, "あいう", false},
      {"one line", 0, 0, "あ", true},
      {"three full lines", 0, 0, twentySix + twentySix + twentySix, true},
      {"four lines", 0, 0, twentySix + twentySix + twentySix + "あ", false},
      {"27 cells with the hanging mark", 0, 0, twentySix + "。", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> locals(256, 0.0f);
    // The fraction tells truncation from rounding: 0.75 must select kind 0 and 1.75 kind 1, where
    // rounding would give 1 and 2.
    locals[240] = static_cast<float>(c.tmp240) + 0.75f;  // truncated
    locals[243] = static_cast<float>(c.tmp243);
    const std::vector<uint8_t> bytes = CellBytes(Cells(c.text));
    const TTextCells text(bytes);
    EXPECT_EQ(MessageFitsLayout(row, stage.settings, locals, text), c.fits);
    // Fitting and choosing differ: when no row fits, the choice still falls back to row 0, so a
    // message always gets a window here.
    EXPECT_EQ(ChooseMessageLayout(stage.settings, locals, text), 0);  // row 0 all the same
  }
  // Locals too short for the selectors read as 0.
  const std::vector<uint8_t> bytes = CellBytes(Cells("あ"));
  EXPECT_TRUE(MessageFitsLayout(row, stage.settings, {}, TTextCells(bytes)));
}

TEST(MessageWindow, ClearingKeepsTheWindowsWhileTmp246IsSet) {
  WindowStage stage;
  gAllText.InsertNewest(WindowStage::Window("あ", "名"));
  std::vector<float> locals(256, 0.0f);
  locals[246] = 1.0f;
  ClearMessageWindows(locals);
  EXPECT_EQ(gAllText.Count(), 1);
  // Half is not enough to count as set: the value acts as 0 and the windows go.
  locals[246] = 0.5f;
  ClearMessageWindows(locals);
  EXPECT_EQ(gAllText.Count(), 0);
}

TEST(MessageWindow, LinkIndexCountsOverTheLaidOutLines) {
  WindowStage stage;
  auto window =
      WindowStage::Window("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほま", "");
  ASSERT_EQ(window->LineLength(0), 26);
  ASSERT_EQ(window->LineLength(1), 5);
  window->AddLink(2, 3, 70);
  window->AddLink(29, 1, 71);
  window->AddLink(29, 2, 72);  // the first span wins
  EXPECT_EQ(window->LinkIndexAt(3, 1), 1);
  EXPECT_EQ(window->LinkTargetAt(3, 1), 71);
  EXPECT_EQ(window->LinkIndexAt(4, 1), 2);
  EXPECT_EQ(window->LinkIndexAt(2, 0), 0);
  EXPECT_EQ(window->LinkIndexAt(5, 0), -1);
  EXPECT_EQ(window->LinkIndexAt(5, 1), -1);  // past the line's length
  EXPECT_EQ(window->LinkIndexAt(-1, 0), -1);
  EXPECT_EQ(window->LinkIndexAt(0, -1), -1);
  EXPECT_EQ(window->LinkIndexAt(0, 2), -1);  // past the line count
  EXPECT_EQ(window->LinkTargetAt(0, 2), -1);
}

// The parts of a cue that the tests compare, with the text copied out so that whole lists can be
// checked with one ==.
struct CueSummary {
  int kind, x, y, slot;
  std::string text;
  int colour;
  friend bool operator==(const CueSummary&, const CueSummary&) = default;
};

// Lets a failed comparison print readable cues. The text is held in Shift-JIS, so it is turned
// into UTF-8 first.
std::ostream& operator<<(std::ostream& out, const CueSummary& c) {
  return out << "{kind " << c.kind << " at " << c.x << "," << c.y << " slot " << c.slot << " \""
             << game_test::Utf8(c.text) << "\" colour " << std::hex << c.colour << std::dec << "}";
}

std::vector<CueSummary> Summaries(const TOstrel& renderer) {
  std::vector<CueSummary> out;
  for (const TCue& cue : BuiltCues(renderer)) {
    // Only kinds from CueText on have a text to read; for images the summary keeps an empty one.
    out.push_back({cue.kind, cue.x, cue.y, cue.slot_or_layer,
                   cue.kind >= CueText ? std::string(cue.Text()) : "", cue.colour});
  }
  return out;
}

TEST(MessageWindow, OneWindowsCuesInOrder) {
  WindowStage stage;
  auto& window = gAllText.InsertNewest(WindowStage::Window("あいうえお\\nかき", "太郎"));
  // The link covers characters 2 and 3 and splits the first line into three runs, since a run has
  // one colour. At 26 pixels a cell they start at 320, 320 + 2 * 26 = 372 and 320 + 4 * 26 = 424.
  // The opening bracket hangs one cell to the left of the text, at 294.
  window.AddLink(2, 2, 9);
  gTickCount = 61;  // icon frame 30 mod 30 = 0
  TInputState input;
  DrawMessageWindows(stage.renderer, stage.settings, input, true, true, nullptr);
  const int colour = stage.settings.TextColorNewText & 0xFFFFFF;
  const std::vector<CueSummary> expected = {
      {CueImage, 0, 0, 240, "", 0xffffff},
      {CueImage, 0, 0, 45, "", 0xffffff},
      {CueText, 320, 832, 0, Sjis("あい"), colour},
      {CueText, 372, 832, 0, Sjis("うえ"), 0x40FFFF},
      {CueText, 424, 832, 0, Sjis("お"), colour},
      {CueText, 320, 868, 0, Sjis("かき"), colour},
      {CueText, 120, 832, 0, Sjis("【太郎】"), colour},
      {CueText, 294, 832, 0, Sjis("「"), colour},
      {CueImage, 0, 0, 43, "", 0xffffff},
      {CueImage, 1128, 648, 44, "", 0xffffff},
  };
  EXPECT_EQ(Summaries(stage.renderer), expected);
  const auto cues = BuiltCues(stage.renderer);
  EXPECT_FLOAT_EQ(cues[0].opacity, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(cues[1].opacity, 1.0f);
  EXPECT_EQ(cues.back().source_x, 0);
  EXPECT_EQ(cues.back().width, 32);
  EXPECT_EQ(stage.cursors, (std::vector<std::string>{"arrow"}));

  // Read before: the normal colour and no new-text mark; the icon moves on with the ticks.
  stage.renderer.BeginCues(false);
  window.AlreadyRead = 1;
  gTickCount = 59;
  stage.settings.FrameOpacity = 1;
  DrawMessageWindows(stage.renderer, stage.settings, input, true, true, nullptr);
  const auto read = BuiltCues(stage.renderer);
  // One cue fewer than before: the new-text mark of slot 43 is gone, while the click-wait icon is
  // still last.
  ASSERT_EQ(read.size(), expected.size() - 1);
  EXPECT_FLOAT_EQ(read[0].opacity, 128.0f / 255.0f * 0.5f);
  EXPECT_EQ(read[2].colour, stage.settings.TextColorNormal & 0xFFFFFF);
  EXPECT_EQ(read.back().slot_or_layer, 44);
  // Two ticks show one icon frame: 59 / 2 = 29, the last of the 30 frames, each 32 pixels wide.
  EXPECT_EQ(read.back().source_x, 29 * 32);

  // Forced auto: no frame picture, no mark, no icon; the overlay and the text stay.
  stage.renderer.BeginCues(false);
  window.AlreadyRead = 0;
  gForcedAuto = 1;
  DrawMessageWindows(stage.renderer, stage.settings, input, true, true, nullptr);
  const auto forced = Summaries(stage.renderer);
  // Of the ten cues the frame picture, the mark and the icon drop out, which leaves the overlay
  // and six texts. The overlay moves up to the front.
  ASSERT_EQ(forced.size(), 7u);
  EXPECT_EQ(forced[0].slot, 45);
  EXPECT_EQ(forced.back().text, Sjis("「"));

  // Without text only the frame.
  stage.renderer.BeginCues(false);
  gForcedAuto = 0;
  // The frame picture and the overlay are left. The mark and the icon go with the text, although
  // the window is unread and the icon was asked for.
  DrawMessageWindows(stage.renderer, stage.settings, input, false, true, nullptr);
  EXPECT_EQ(BuiltCues(stage.renderer).size(), 2u);
}

TEST(MessageWindow, NameAndBracket) {
  WindowStage stage;
  TInputState input;
  struct Case {
    const char* text;
    const char* name;
    // The expected texts in drawing order: the message, then the name in its brackets, then the
    // opening bracket.
    std::vector<std::string> texts;
  } cases[] = {
      {"あ", ".", {Sjis("あ"), Sjis("「")}},  // the name "." alone is hidden
      {"あ", "..", {Sjis("あ"), Sjis("【..】"), Sjis("「")}},
      {"\\nあ",
       "名",
       {Sjis("あ"), Sjis("【名】"), Sjis("「")}},  // a break at column 0 makes no line
      {"", "名", {}},                              // an empty first line: no name, no bracket
      {"あ", "", {Sjis("あ")}},                    // no name line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage.renderer.BeginCues(false);
    auto window = WindowStage::Window(c.text, c.name);
    DrawMessageWindows(stage.renderer, stage.settings, input, true, false, window.get());
    std::vector<std::string> texts;
    for (const TCue& cue : BuiltCues(stage.renderer)) {
      if (cue.kind == CueText) texts.push_back(cue.Text());
    }
    EXPECT_EQ(texts, c.texts);
  }
  // Only what is revealed shows: the bracket waits for the first character.
  stage.renderer.BeginCues(false);
  auto window = WindowStage::Window("あい", "名");
  // Nothing revealed also holds back the name, not just the message and its bracket.
  window->Reveal(0);
  DrawMessageWindows(stage.renderer, stage.settings, input, true, false, window.get());
  EXPECT_EQ(BuiltCues(stage.renderer).size(), 3u);  // frame, overlay, mark
}

TEST(MessageWindow, FontDecorations) {
  WindowStage stage;
  // Decoration 1 puts a black copy 2 pixels right and down, 2 puts a black outline 1 pixel left
  // and up, and 3 draws nothing at all. In the first two the coloured text comes second, so that
  // it lies on top.
  struct Case {
    int decoration, layer;
    std::vector<int> kinds;
    std::vector<int> xs;
  } cases[] = {
      {0, 0, {CueText}, {100}},
      {1, 0, {CueText, CueText}, {102, 100}},
      {2, 1, {CueTextOutline, CueText}, {99, 100}},
      {2, 0, {CueText}, {100}},  // a layer without outline: the text alone
      {3, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decoration);
    stage.renderer.BeginCues(false);
    stage.settings.FontDecoration = c.decoration;
    DrawTextRun(stage.renderer, stage.settings, 100, 50, c.layer, "ab", 26, 36, 0x123456);
    std::vector<int> kinds, xs;
    for (const TCue& cue : BuiltCues(stage.renderer)) {
      kinds.push_back(cue.kind);
      xs.push_back(cue.x);
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(xs, c.xs);
    const auto cues = BuiltCues(stage.renderer);
    // Only the decorated cases have two cues; for the others the kinds and positions above are the
    // whole check.
    if (cues.size() == 2) {
      EXPECT_EQ(cues[0].colour, 0x000000);  // the black one first
      EXPECT_EQ(cues[1].colour, 0x123456);
      EXPECT_EQ(cues[0].y, c.decoration == 1 ? 52 : 49);
    }
  }
}

TEST(MessageWindow, AlignmentCentresLinesAndTheBlock) {
  WindowStage stage;
  const std::string twenty = "あいうえおかきくけこさしすせそたちつてと";
  // Alignment 1 centres the lines across, 2 centres the block downwards, and 3 does both. Twenty
  // cells leave 6 * 26 = 156 pixels free, so the line moves by 78. One line of three leaves 2 * 36
  // = 72, so the block moves by 36. With the hanging mark the line is one cell too wide and moves
  // left by 13.
  struct Case {
    std::string text;
    int alignment;
    int dx, dy;
  } cases[] = {
      {twenty, 1, 78, 0},
      {twenty + "な", 1, 65, 0},
      {twenty + "なにぬねのは。", 1, -13, 0},  // 27 cells with the hanging mark
      {"あ", 2, 0, 36},                        // one line of three
      {twenty, 3, 78, 36},
      {twenty, 0, 0, 0},
  };
  TInputState input;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    stage.renderer.BeginCues(false);
    auto window = WindowStage::Window(c.text, "", true, c.alignment);
    DrawMessageWindows(stage.renderer, stage.settings, input, true, false, window.get());
    const auto cues = BuiltCues(stage.renderer);
    // The frame picture and the overlay come first, so the first line of text is cue 2.
    ASSERT_GE(cues.size(), 3u);
    EXPECT_EQ(cues[2].x, 320 + c.dx);
    EXPECT_EQ(cues[2].y, 832 + c.dy);
  }
}

TEST(MessageWindow, FramePositionsAndRowsOutsideTheTable) {
  WindowStage stage;
  TInputState input;
  GetWindowLayout(0)->FramePositions[0] = {10, 20};
  GetWindowLayout(0)->FramePositions[8] = {30, 40};
  auto window = WindowStage::Window("あ", "");
  // Positions 0 to 8 are looked up in the row's table; 9 and -1 lie outside it and fall back to
  // entry 0, at x 10.
  for (const auto& [position, x] : {std::pair{8, 30}, {9, 10}, {-1, 10}, {0, 10}}) {
    stage.renderer.BeginCues(false);
    window->FramePosition = position;
    DrawMessageWindows(stage.renderer, stage.settings, input, true, false, window.get());
    EXPECT_EQ(BuiltCues(stage.renderer)[0].x, x) << position;
  }
  stage.renderer.BeginCues(false);
  window->LayoutRow = 1;
  DrawMessageWindows(stage.renderer, stage.settings, input, true, false, window.get());
  window->LayoutRow = -1;
  DrawMessageWindows(stage.renderer, stage.settings, input, true, false, window.get());
  // Unlike a frame position, a layout row outside the table has no fallback: the window is not
  // drawn at all.
  EXPECT_TRUE(BuiltCues(stage.renderer).empty());
}

TEST(MessageWindow, AClickOnALinkSetsThePendingLinkAndConsumesThePress) {
  WindowStage stage;
  auto& window = gAllText.InsertNewest(WindowStage::Window("あいうえお", ""));
  window.AddLink(0, 1, 5);
  window.AddLink(3, 2, 77);
  TInputState input;
  // Layer 0 cells are 28 x 28: the hit test shifts by (26 - 28) / 2 = -1 and (36 - 28) / 2 = 4.
  input.X = 320 + 3 * 26 + 1;  // column 3
  input.Y = 832 - 4;
  DrawMessageWindows(stage.renderer, stage.settings, input, true, false, nullptr);
  EXPECT_EQ(stage.cursors, (std::vector<std::string>{"pointer 2"}));
  EXPECT_EQ(gPendingLinkTarget, -1);

  input.PressButton(ButtonLeft, SourceMouse);
  DrawMessageWindows(stage.renderer, stage.settings, input, true, false, nullptr);
  EXPECT_EQ(gPendingLinkTarget, 77);
  EXPECT_EQ(gPendingLinkIndex, 1);
  // The click is used up, but the button still counts as held, so only the press is hidden from
  // later handlers.
  EXPECT_EQ(input.Buttons[ButtonLeft].Clicked, 0);  // no other handler sees the press
  EXPECT_EQ(input.Buttons[ButtonLeft].Held, 1);
  // Each draw over the link asks for the pointer. The click then sets the arrow again, which is
  // why the second draw adds two entries.
  EXPECT_EQ(stage.cursors, (std::vector<std::string>{"pointer 2", "pointer 2", "arrow"}));

  // Just outside the span and the line.
  gGameState.Reset();
  for (const auto& [x, y] : {std::pair{320 + 3 * 26, 828},
                             {320 + 5 * 26 + 1, 828},
                             {320 + 3 * 26 + 1, 828 + 36},
                             {320 + 3 * 26 + 1, 827}}) {
    gPendingLinkTarget = -1;
    input.PressButton(ButtonLeft, SourceMouse);
    input.X = x;
    input.Y = y;
    DrawMessageWindows(stage.renderer, stage.settings, input, true, false, nullptr);
    EXPECT_EQ(gPendingLinkTarget, -1) << x << "," << y;
  }
}

TEST(MessageWindow, DumpSizesAndRoundTrips) {
  WindowStage stage;
  TFramedText window;
  ASSERT_TRUE(window.Setup(26, 3, 0, 0, 0, 0, false, 0));
  EXPECT_EQ(window.DumpSize(), 257u);
  window.AddLink(1, 2, 3);
  EXPECT_EQ(window.DumpSize(), 269u);

  // Known bytes after the two texts: row, position, alignment, layer, read, count, link,
  // reserved.
  window.Setup(1, 1, 0, 4, 3, 1, true, 0);
  window.SetBytes("a");
  window.Layout(stage.settings);
  // Values with four different bytes, and a negative start, show the byte order: the target is
  // written as 04 03 02 01 and -1 as four bytes of FF.
  window.AddLink(-1, 2, 0x01020304);
  std::vector<uint8_t> out(window.DumpSize());
  ASSERT_EQ(window.Dump(out), 12u + 12u + 12u + 25u);
  const std::vector<uint8_t> tail = {0, 0, 0, 0, 4, 0, 0, 0, 3,    0,    0,    0,    1,
                                     0, 0, 0, 1, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2,
                                     0, 0, 0, 4, 3, 2, 1, 0, 0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 24, out.end()), tail);

  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    gAllText.DeleteAll();
    for (int i = 0; i < count; ++i) {
      auto& w = gAllText.InsertNewest(WindowStage::Window(i == 1 ? "あいうえお" : "か", "名"));
      w.AddLink(i, 1, 40 + i);
      // Hides the text before the dump, so that the check below can tell a restored window from
      // one that kept its reveal state.
      w.Reveal(0);
    }
    std::vector<uint8_t> dump(gAllText.DumpSize());
    ASSERT_EQ(gAllText.Dump(dump), dump.size());
    TAllText back;
    ASSERT_EQ(back.Restore(&stage.renderer, &stage.sound, &stage.settings, dump), dump.size());
    ASSERT_EQ(back.Count(), count);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(back.At(i)->Links, gAllText.At(i)->Links);
      EXPECT_EQ(back.At(i)->LineLength(0), gAllText.At(i)->LineLength(0));
      // The newest window stands at index 0, so the one inserted as i = 1 is found at count - 2.
      // With three windows that is the middle one; with one window no index matches.
      EXPECT_EQ(back.At(i)->LineText(0), Sjis(i == count - 2 ? "あいうえお" : "か"))
          << "restored windows show their whole text";
      EXPECT_EQ(back.At(i)->NameLine.LineText(0), Sjis("名"));
    }
    std::vector<uint8_t> again(back.DumpSize());
    ASSERT_EQ(back.Dump(again), again.size());
    // The original windows are unrevealed and the restored ones fully shown, yet their dumps
    // agree: how far a text is revealed is not saved.
    EXPECT_EQ(again, dump);
  }
}

// Overwrites four bytes in place, low byte first, as the dump stores them: 1000 becomes E8 03 00
// 00. The caller must leave room for all four.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(MessageWindow, ARefusedRestoreChangesNothing) {
  WindowStage stage;
  gAllText.InsertNewest(WindowStage::Window("か", "名"));
  gAllText.InsertNewest(WindowStage::Window("あ", "名"));
  std::vector<uint8_t> good(gAllText.DumpSize());
  ASSERT_EQ(gAllText.Dump(good), good.size());
  const size_t first = 4;                                 // window 0 starts here
  // Skips the message text (170), the name line (62), four 4-byte fields and the one-byte read
  // flag. This holds only for windows 26 cells wide with three lines.
  const size_t linkCount = first + 170 + 62 + 4 * 4 + 1;  // its u32 link count
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut short", {good.begin(), good.end() - 1}});
  // Window 0 fills bytes 4 to 260, so byte 200 cuts it inside its name line, after a complete
  // message text.
  cases.push_back({"cut in a window", {good.begin(), good.begin() + 200}});
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = good;
    PutI32(bytes, at, value);
    return bytes;
  };
  cases.push_back({"window count past the bytes", patched(0, 1000)});
  cases.push_back({"negative window count", patched(0, -1)});
  // The count promises one window more than the bytes hold. Two windows read well before the third
  // fails, and even these must not reach the live list.
  cases.push_back({"three windows of two", patched(0, 3)});
  cases.push_back({"link count past the bytes", patched(linkCount, 0x10000000)});
  cases.push_back({"width -1", patched(first, -1)});
  cases.push_back({"width 1 << 20", patched(first, 1 << 20)});
  cases.push_back({"name lines 256 past the bytes", patched(first + 170 + 4, 256)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restoring is all or nothing: 0 means refused, and the dump taken afterwards must equal the
    // one from before. A restore that replaced windows while still reading would fail here.
    EXPECT_EQ(gAllText.Restore(&stage.renderer, &stage.sound, &stage.settings, c.bytes), 0u);
    ASSERT_EQ(gAllText.Count(), 2);
    std::vector<uint8_t> now(gAllText.DumpSize());
    gAllText.Dump(now);
    EXPECT_EQ(now, good);
  }
  // A window alone refuses the same way.
  TFramedText window;
  window.Setup(4, 1, 0, 0, 0, 0, false, 0);
  // The first 100 bytes of a window whose message text alone takes 170.
  const std::vector<uint8_t> cut(good.begin() + first, good.begin() + first + 100);
  EXPECT_EQ(window.Restore(nullptr, nullptr, nullptr, cut), 0u);
  EXPECT_EQ(window.Width(), 4);
}

TEST(MessageWindow, ClickWaitIconAndNewTextMark) {
  WindowStage stage;
  // The frame is tick / 2 mod 30 and its picture starts at frame * 32: tick 2 shows frame 1 at 32,
  // and tick 60 is back at frame 0.
  for (const auto& [tick, x] : {std::pair{0, 0}, {1, 0}, {2, 32}, {59, 29 * 32}, {60, 0}}) {
    stage.renderer.BeginCues(false);
    DrawClickWaitIcon(stage.renderer, tick);
    ASSERT_EQ(BuiltCues(stage.renderer).size(), 1u);
    EXPECT_EQ(BuiltCues(stage.renderer)[0].source_x, x) << tick;
  }
  stage.renderer.BeginCues(false);
  // The flag says whether the text was read before, and only unread text gets the mark.
  DrawNewTextMark(stage.renderer, true);
  EXPECT_TRUE(BuiltCues(stage.renderer).empty());
  DrawNewTextMark(stage.renderer, false);
  EXPECT_EQ(BuiltCues(stage.renderer)[0].slot_or_layer, 43);
}

TEST(MessageWindow, TextButtons) {
  WindowStage stage;
  TInputState input;
  input.X = 100 + 51;  // "abcd" is 4 bytes x 26 / 2 = 52 wide
  input.Y = 210;
  uint8_t hover = 0;
  // Mode 0 only tests the mouse and draws nothing. It can set the hover byte but does not clear
  // it, so the caller has to zero it before a new test.
  DrawTextButton(stage.renderer, stage.settings, input, true, hover, 0, 100, 200, 0, "abcd", 26,
                 36);
  EXPECT_EQ(hover, 1);
  input.X = 152;
  DrawTextButton(stage.renderer, stage.settings, input, true, hover, 0, 100, 200, 0, "abcd", 26,
                 36);
  EXPECT_EQ(hover, 1);  // a set hover byte stays set
  hover = 0;
  DrawTextButton(stage.renderer, stage.settings, input, true, hover, 0, 100, 200, 0, "abcd", 26,
                 36);
  EXPECT_EQ(hover, 0);
  EXPECT_TRUE(BuiltCues(stage.renderer).empty());
  std::vector<int> colours;
  // Mode 1 draws: one colour under the mouse, one without it, and a third when disabled, whatever
  // the hover byte says. The later call with mode 2 adds no cue, so three colours remain.
  for (const auto& [enabled, h] : {std::pair{true, 1}, {true, 0}, {false, 1}}) {
    uint8_t hv = static_cast<uint8_t>(h);
    DrawTextButton(stage.renderer, stage.settings, input, enabled, hv, 1, 100, 200, 0, "ab", 26,
                   36);
  }
  DrawTextButton(stage.renderer, stage.settings, input, true, hover, 2, 100, 200, 0, "ab", 26, 36);
  for (const TCue& cue : BuiltCues(stage.renderer)) colours.push_back(cue.colour);
  EXPECT_EQ(colours, (std::vector<int>{0xFF8040, 0xFFFFC0, 0xFFFFFF}));
}

struct FrameCase {
  uint8_t logMode, forced;
  bool enabled[4];  // buttons 1, 2, 4, 8
};

TEST(MessageWindow, FrameButtonPredicates) {
  WindowStage stage;
  // The backlog button only opens the log: with the log already open (the tick a gesture
  // opened it in) a click of it changes nothing, whatever the backlog holds.
  const FrameCase cases[] = {
      {0, 0, {true, true, true, true}},
      {1, 0, {false, false, true, true}},
      {0, 1, {false, false, false, true}},
      {1, 1, {false, false, false, true}},
  };
  TInputState input;
  TButtonList& list = GetFrameButtons();
  ASSERT_EQ(list.Items.size(), 4u);
  for (const FrameCase& c : cases) {
    // The braces turn the bytes into ints; streamed as uint8_t they would print as characters.
    SCOPED_TRACE(testing::Message() << int{c.logMode} << int{c.forced});
    stage.settings.LogMode = c.logMode;
    gForcedAuto = c.forced;
    for (size_t i = 0; i < 4; ++i) {
      const TButton& b = list.Items[i];
      const bool enabled =
          !b.IsEnabled || b.IsEnabled(stage.renderer, stage.sound, stage.settings, b.Id, input);
      EXPECT_EQ(enabled, c.enabled[i]) << b.Id;
    }
  }
  // Pressed looks: auto and skip while on, sound while off, the backlog never.
  stage.settings.AutoMode = 1;
  stage.settings.Skip = 0;
  stage.settings.SoundEnable = 0;
  const bool pressed[] = {true, false, false, true};
  for (size_t i = 0; i < 4; ++i) {
    const TButton& b = list.Items[i];
    // Without an IsChecked a button never looks pressed. The sound button works the other way
    // round from auto and skip: it looks pressed while SoundEnable is 0.
    EXPECT_EQ(b.IsChecked && b.IsChecked(stage.renderer, stage.sound, stage.settings, b.Id, input),
              pressed[i])
        << b.Id;
    EXPECT_EQ(b.HitX, 1164);
    EXPECT_EQ(b.ImageDown.Slot, 42);
    // The pressed picture is taken from the same height at which the button is drawn, so moving a
    // button means moving its part of the picture too.
    EXPECT_EQ(b.ImageDown.Y, b.DstY);
  }
  EXPECT_EQ(list.Items[3].HitH, 31);
}

TEST(MessageWindow, APressLeftFromATickWithoutWindowsDoesNotClickLater) {
  WindowStage stage;
  TInputState input;
  input.X = 1170;
  input.Y = 830;
  input.PressButton(ButtonLeft, SourceMouse);
  HandleMessageWindowInput(stage.renderer, stage.sound, stage.settings, input, nullptr);
  // Each tick's poll checks the list: a tick without windows leaves it stale, so the
  // release tick's update starts afresh.
  GameHost().PollSaveLoadRequests(stage.renderer, stage.sound, stage.settings);
  // The first poll belongs to the tick of the press and the second to a tick in which no window
  // handled input. Only the second finds the list untouched, so with a single poll the release
  // would still complete the click.
  GameHost().PollSaveLoadRequests(stage.renderer, stage.sound, stage.settings);
  input.BeginFrame();
  input.ReleaseButton(ButtonLeft);
  HandleMessageWindowInput(stage.renderer, stage.sound, stage.settings, input, nullptr);
  EXPECT_EQ(stage.settings.AutoMode, 0);
}

}  // namespace
