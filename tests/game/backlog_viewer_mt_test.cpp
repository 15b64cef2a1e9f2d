// The backlog viewer on a loaded module: the page's geometry and scroll bar, the held
// arrow, page keys and wheel, the entries of every kind of record, the voice replay on the
// other channel and the gestures that close the log.
#include "game/backlog_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/play_stage_fixture.h"
#include "game/read_messages.h"
#include "game/text_fixture.h"
#include "game/text_instructions.h"
#include "game/voices.h"
#include "script/game_state.h"

namespace {

using game_test::PlayStage;
using game_test::Sjis;
using game_test::Utf8;

constexpr char kEntries[] = R"(
  Jump target=idle
  Message id=1 text="一行目"
  VoiceMessage id=2 speaker="ミオ" text="やあ" voice="a_mio01"
  VoiceMessage id=3 speaker=".ナレ" text="静かだ" voice="x01"
  MessageLinks id=4 text="ここかそこへ" link=0,2,idle link=3,2,idle
  Select id=5 choice="はい",idle choice="いいえ",idle
  VoiceMessage id=6 speaker="ケン" text="おう" voice="nothing"
  VoiceMessage id=9 speaker="" text="無名" voice="x01"
short:
  .raw 01 00 08 00 08 00 00 00
idle:
  Wait seconds=1000
  Jump target=idle
)";

TEST(BacklogGeometry, ColumnThumbDragAndWheel) {
  EXPECT_EQ(BacklogLeft(36), 190);
  EXPECT_EQ(BacklogLeft(kDefaultBacklogWidth), 190);
  struct ThumbCase {
    int64_t scroll, lines, length, position;
  };
  for (const ThumbCase& c :
       {ThumbCase{0, 10, 700, 0}, ThumbCase{0, 48, 350, 350}, ThumbCase{-24, 48, 350, 0},
        ThumbCase{-12, 48, 350, 175}, ThumbCase{0, 1000, 17, 683}, ThumbCase{-976, 1000, 17, 0},
        ThumbCase{0, int64_t{1} << 32, 1, 699}}) {
    const TBacklogThumb thumb = BacklogThumb(c.scroll, c.lines);
    EXPECT_EQ(thumb.Length, c.length) << c.lines << " " << c.scroll;
    EXPECT_EQ(thumb.Position, c.position) << c.lines << " " << c.scroll;
  }
  EXPECT_EQ(BacklogDragScroll(350, 48), 0);
  EXPECT_EQ(BacklogDragScroll(175, 48), -12);
  EXPECT_EQ(BacklogDragScroll(0, 48), -24);
  EXPECT_EQ(BacklogDragScroll(-5000, 48), -24);
  EXPECT_EQ(BacklogDragScroll(int64_t{1} << 40, 1000), 0);
  struct WheelCase {
    int32_t scroll;
    float notches;
    int64_t lines;
    int32_t result;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const WheelCase& c :
       {WheelCase{0, 3, 1000, -3}, WheelCase{0, 500, 1000, -100}, WheelCase{-50, -10, 1000, -40},
        WheelCase{-5, -10, 1000, 0}, WheelCase{0, 3, 10, 0}, WheelCase{0, 30, 40, -16},
        WheelCase{0, inf, 1000, -100}, WheelCase{-300, -inf, 1000, -200},
        WheelCase{0, 100, 1000, -100}, WheelCase{-7, std::nanf(""), 1000, -7}}) {
    EXPECT_EQ(BacklogWheelScroll(c.scroll, c.notches, c.lines), c.result) << c.notches;
  }
}

struct BacklogViewer : ::testing::Test, PlayStage {
  BacklogViewer() {
    EXPECT_TRUE(Load(kEntries, [](tools::AssemblyResult& a) {
      a.parts.messages.resize(10, 0);
      a.parts.messages[8] = a.labels.at("short");
    }));
    Tick();
    Sounds();
  }
  void Add(uint32_t message, uint32_t sub, uint32_t lines, uint32_t module = 1) {
    gBacklog.AddEntry(module, message, sub, lines + 1);
  }
  std::vector<std::string> Open() {
    settings.LogMode = 1;
    return Texts(Frame());
  }
  // A backlog of n one-line messages (2n lines).
  void Lines(int n) {
    for (int i = 0; i < n; ++i) Add(1, 0, 1);
  }
};

TEST_F(BacklogViewer, EveryKindOfRecordOnItsRows) {
  Add(1, 0, 1);  // a message: rows 16
  Add(2, 0, 2);  // voiced: name row 18, text row 19
  Add(4, 2, 1);  // the second link: row 21
  Add(5, 1, 1);  // the second choice: row 23
  const std::vector<std::string> expected = {
      "165,812 ★",  "190,812 いいえ", "165,752 ●",  "190,752 そこ", "190,692 やあ」",
      "165,692 「", "165,662 【",     "240,662 】", "190,662 ミオ", "190,602 一行目"};
  EXPECT_EQ(Open(), expected);
}

TEST_F(BacklogViewer, ColoursFollowTheVoiceAndThePointer) {
  Add(1, 0, 1);
  Add(2, 0, 2);
  Add(6, 0, 2);  // a voice file that is not there: plain
  settings.LogMode = 1;
  auto colourOf = [](const std::vector<TCue>& cues, const std::string& text) {
    for (const TCue& cue : cues) {
      if (cue.kind == CueText && Utf8(cue.Text()) == text) return cue.colour;
    }
    return -1;
  };
  std::vector<TCue> cues = Frame();
  EXPECT_EQ(colourOf(cues, "一行目"), 0xFFFFFF);
  EXPECT_EQ(colourOf(cues, "やあ」"), 0xFFFFC0);
  EXPECT_EQ(colourOf(cues, "ミオ"), 0xFFFFC0);
  EXPECT_EQ(colourOf(cues, "おう」"), 0xFFFFFF);
  // Over any text of the record (here its name), every text of it lights up.
  input.X = 195;
  input.Y = 695;
  cues = Frame();
  EXPECT_EQ(colourOf(cues, "やあ」"), 0xFF8040);
  EXPECT_EQ(colourOf(cues, "ミオ"), 0xFF8040);
  // The speaker's voice switched off: a plain line.
  settings.CVList = 0x2;
  cues = Frame();
  EXPECT_EQ(colourOf(cues, "やあ」"), 0xFFFFFF);
}

TEST_F(BacklogViewer, HiddenNamesChoicesUnknownAndDamagedRecords) {
  struct Case {
    uint32_t message, sub;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {3, 0, {"190,812 静かだ」", "165,812 「"}},  // the name row stays empty
      {9, 0, {"190,812 無名」", "165,812 「"}},    // and so it does without a name
      {5, 0, {"165,812 ★", "190,812 はい"}},
      {5, 2, {"165,812 ★", "190,812 キャンセル"}},
      {5, 3, {}},  // past the cancel line
      {4, 1, {"165,812 ●", "190,812 ここ"}},
      {4, 3, {}},   // a link the instruction does not have
      {7, 0, {}},   // an id without an instruction: the Jump at offset 0
      {8, 0, {}},   // a message whose text operand lies past the instruction
      {40, 0, {}},  // an id past the table
  };
  for (const Case& c : cases) {
    gBacklog.Clear();
    ResetBacklogViewer();
    Add(c.message, c.sub, 1);
    EXPECT_EQ(Open(), c.texts) << c.message << " " << c.sub;
  }
}

TEST_F(BacklogViewer, ALinkStartingPastItsTextIsEmpty) {
  ASSERT_TRUE(Load(R"(
  Jump target=idle
  MessageLinks id=1 text="短い" link=9,2,idle
idle:
  Wait seconds=1000
  Jump target=idle
)"));
  Tick();
  Add(1, 1, 1);
  EXPECT_EQ(Open(), std::vector<std::string>{});
}

// The log opened (from the menu or its button) with nothing recorded closes at once: no
// page, and the script waits on.
TEST_F(BacklogViewer, OpenedWithNothingRecordedItClosesAtOnce) {
  ASSERT_EQ(gBacklog.Count(), 0);
  EXPECT_EQ(Open(), std::vector<std::string>{});
  EXPECT_EQ(settings.LogMode, 0);
  EXPECT_EQ(gWaitMode, WaitTimer);
}

TEST_F(BacklogViewer, AModuleNoLongerLoadedEndsThePage) {
  Add(1, 0, 1);
  Add(1, 0, 1, 77);  // no module has UNIQUE id 77
  Add(5, 0, 1);
  EXPECT_EQ(Open(), (std::vector<std::string>{"165,812 ★", "190,812 はい"}));
}

TEST_F(BacklogViewer, TenLinesStayAtTheBottomWithAFullThumb) {
  Lines(5);
  settings.LogMode = 1;
  for (float wheel : {5.0f, -3.0f, 0.0f}) {
    input.Wheel = wheel;
    const std::vector<TCue> cues = Frame();
    EXPECT_EQ(gBacklogViewer.Scroll, 0);
    std::vector<std::string> texts = Texts(cues);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts.front(), "190,812 一行目");
    EXPECT_EQ(texts.back(), "190,572 一行目");
    bool body = false, end = false;
    for (const TCue& cue : cues) {
      if (cue.kind != CueImage || cue.slot_or_layer != kBacklogThumbSlot) continue;
      body |= cue.x == 1212 && cue.y == 142 && cue.height == 724 && cue.source_y == 142;
      end |= cue.y == 866 && cue.height == 24 && cue.source_y == 866;
    }
    EXPECT_TRUE(body && end);
  }
}

TEST_F(BacklogViewer, AHeldUpArrowStepsRestsAndRepeats) {
  Lines(24);  // A = 48
  settings.LogMode = 1;
  input.PressKey(KeyUp);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -1);
  for (int i = 0; i < 13; ++i) {
    Frame();
    EXPECT_EQ(gBacklogViewer.Scroll, -1) << i;
  }
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -2);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -3);
  input.ReleaseKey(KeyUp);
  input.PressKey(KeyDown);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -2);
  input.ReleaseKey(KeyDown);
  // The mouse on the up arrow works the same way.
  input.X = 1220;
  input.Y = 120;
  input.PressButton(ButtonLeft, SourceMouse);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -3);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -3);
  EXPECT_EQ(settings.LogMode, 1);
}

TEST_F(BacklogViewer, PageKeysTrackAndTheOldestLine) {
  Lines(24);  // A = 48: S from -24 to 0
  settings.LogMode = 1;
  input.PressKey(KeyPageUp);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -24);
  input.ReleaseKey(KeyPageUp);
  input.BeginFrame();
  input.PressKey(KeyPageUp);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -24);  // the oldest line on the top row
  input.ReleaseKey(KeyPageUp);
  const std::vector<std::string> texts = Texts(Frame());
  // The oldest record's empty row is the top row.
  EXPECT_EQ(texts.back(), "190,152 一行目");
  input.PressKey(KeyPageDown);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, 0);
  input.ReleaseKey(KeyPageDown);
  // A click in the track above the thumb pages back.
  input.X = 1220;
  input.Y = 200;
  input.PressButton(ButtonLeft, SourceMouse);
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -24);
}

TEST_F(BacklogViewer, DraggingTheThumb) {
  Lines(24);  // A = 48, thumb 350 long at 142 + 350
  settings.LogMode = 1;
  input.X = 1220;
  input.Y = 600;
  input.PressButton(ButtonLeft, SourceMouse);
  Frame();
  EXPECT_EQ(gBacklogViewer.Dragging, 1);
  input.Y = 425;  // 175 up: half the travel
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -12);
  input.Y = 0;
  Frame();
  EXPECT_EQ(gBacklogViewer.Scroll, -24);
  input.ReleaseButton(ButtonLeft);
  Frame();
  EXPECT_EQ(gBacklogViewer.Dragging, 0);
}

TEST_F(BacklogViewer, ReplayOnTheOtherChannelAndClose) {
  Add(1, 0, 1);
  Add(2, 0, 2);
  settings.LogMode = 1;
  Frame();
  gVoiceState.Stream = 0;
  input.X = 200;
  input.Y = 815;
  input.ClickButton(ButtonLeft, SourceMouse);
  Frame();
  // Channel 0 faded, the line's voice from the patch archive opened on channel 1.
  EXPECT_FLOAT_EQ(VoiceFadeOut(0), 0.3f);
  EXPECT_EQ(VoiceOpened(1), "patch a_mio01");
  EXPECT_EQ(gVoiceState.BacklogReady, 1);
  EXPECT_TRUE(gVoiceState.LipSyncName.empty());
  // A right click that replays (RightClick 5) is used up: the log stays open.
  settings.RightClick = 5;
  input.ClickButton(ButtonRight, SourceMouse);
  Frame();
  EXPECT_FLOAT_EQ(VoiceFadeOut(1), 0.3f);
  EXPECT_EQ(VoiceOpened(0), "patch a_mio01");
  EXPECT_EQ(settings.LogMode, 1);
  // Away from the lines, the right click closes the log: sound 2 and the voice stops.
  Sounds();
  input.X = 600;
  input.Y = 300;
  input.ClickButton(ButtonRight, SourceMouse);
  Frame();
  EXPECT_EQ(settings.LogMode, 0);
  EXPECT_EQ(gBacklogViewer.Started, 0);
  EXPECT_EQ(Sounds(), std::vector<int>{2});
  // Channel 0 fades and nothing opens again.
  EXPECT_FLOAT_EQ(VoiceFadeOut(0), 0.3f);
  EXPECT_FLOAT_EQ(VoiceFadeOut(1), 0.3f);
}

TEST_F(BacklogViewer, ClosingGestures) {
  Add(1, 0, 1);
  struct Case {
    const char* what;
    TInputButton button;
    int32_t middle, leftClick;
    int x;
    uint8_t open;
  };
  for (const Case& c : {Case{"extra button", ButtonX1, 0, 0, 600, 0},
                        Case{"middle with MiddleClick 1", ButtonMiddle, 1, 0, 600, 0},
                        Case{"middle with MiddleClick 0", ButtonMiddle, 0, 0, 600, 1},
                        Case{"click outside with LeftClick bit 1", ButtonLeft, 0, 2, 600, 0},
                        Case{"click outside without the bit", ButtonLeft, 0, 1, 600, 1},
                        Case{"click in the track with the bit", ButtonLeft, 0, 2, 1220, 1}}) {
    settings.MiddleClick = c.middle;
    settings.LeftClick = c.leftClick;
    settings.LogMode = 1;
    input.X = c.x;
    input.Y = 500;
    input.ClickButton(c.button, SourceMouse);
    Frame();
    input.ReleaseButton(c.button);
    EXPECT_EQ(settings.LogMode, c.open) << c.what;
  }
}

TEST_F(BacklogViewer, AFullPageOfVoicedLinesDropsNoCue) {
  for (int i = 0; i < 40; ++i) Add(2, 0, 2);
  settings.LogMode = 1;
  input.X = 200;
  input.Y = 815;
  const std::vector<std::string> texts = Texts(Frame());
  EXPECT_EQ(texts.size(), 40u);  // eight records of five texts
  EXPECT_EQ(renderer.GetCounters().dropped_cues, 0u);
  // The kept page draws the same the next tick.
  EXPECT_EQ(Texts(Frame()), texts);
}

TEST_F(BacklogViewer, ANewMessageBringsThePageBackToTheNewestLine) {
  gBacklogViewer.Scroll = -7;
  ScrollBacklogToNewest();
  EXPECT_EQ(gBacklogViewer.Scroll, 0);
}

TEST_F(BacklogViewer, TotalsGivingNoLinesCloseTheLog) {
  Add(1, 0, 1);
  // A restored ring whose totals say it holds nothing.
  gBacklog.Clear();
  settings.LogMode = 1;
  Frame();
  EXPECT_EQ(settings.LogMode, 0);
}

// Twelve one-line messages, then a voiced line whose closing bracket, appended for the
// page, takes the full line's last character down with it onto a line of its own.
std::string BracketWrapStory() {
  std::string source;
  for (int i = 1; i <= 12; ++i) source += "  Message text=\"第" + std::to_string(i) + "話\"\n";
  std::string full;
  for (int i = 0; i < kDefaultBacklogWidth; ++i) full += "あ";
  source += "  VoiceMessage speaker=\"ミオ\" text=\"" + full + "。\" voice=\"a_mio01\"\n";
  return source + "idle:\n  Wait seconds=1000\n  Jump target=idle\n";
}

struct VoicedBacklog : ::testing::Test, PlayStage {};

TEST_F(VoicedBacklog, AClosingBracketOnALineOfItsOwnIsCountedAndThePageStepsOneRowALine) {
  settings.FontSpeed = 0;
  ASSERT_TRUE(Load(BracketWrapStory()));
  Frame();
  for (int i = 1; i <= 12; ++i) {
    input.ClickButton(ButtonLeft, SourceMouse);
    Frame();
    Frame();
  }
  ASSERT_EQ(gBacklog.Count(), 13);
  // The voiced record: its two lines as drawn, the name row and the empty row.
  EXPECT_EQ(gBacklog.RunningTotal(), 12u * 2u + 4u);
  settings.LogMode = 1;
  for (int back = 0; back <= 4; ++back) {
    SCOPED_TRACE(back);
    if (back > 0) {
      input.Wheel = 1.0f;  // one line back, drawn from the next tick on
      Frame();
    }
    const std::vector<std::string> page = Texts(Frame());
    ASSERT_EQ(gBacklogViewer.Scroll, -back);
    // The message before it sits one empty row above the name, one row lower a line back.
    const auto shown = std::find_if(page.begin(), page.end(), [](const std::string& text) {
      return text.ends_with(" 第12話");
    });
    ASSERT_NE(shown, page.end());
    EXPECT_EQ(*shown, "190," + std::to_string(692 + 30 * back) + " 第12話");
    if (back == 0) {
      EXPECT_EQ(page.front(), "190,812 あ。」");
    }
  }
}

// The log asked for before anything was recorded does not open: no page, no sound, and the
// script goes on. Then a link message and a voiced one, each with its second link clicked:
// the page shows each link's record under its message, and each message again as it came
// back from the link.
TEST_F(VoicedBacklog, LinkMessagesOnThePageAndAnEmptyLogThatDoesNotOpen) {
  settings.FontSpeed = 0;
  ASSERT_TRUE(Load(R"(
  Wait seconds=0
  MessageLinks id=1 text="ここかそこへ" link=0,2,aside link=3,2,aside
  VoiceMessageLinks id=2 speaker="ミオ" text="あれかこれか" voice="a_mio01" link=0,2,aside link=3,2,aside
idle:
  Wait seconds=1000
  Jump target=idle
aside:
  ReturnFromSystem
)"));
  Frame();
  input.Wheel = 1.0f;
  Frame();
  const std::vector<TCue> empty = Frame();
  EXPECT_EQ(settings.LogMode, 0);
  EXPECT_TRUE(Texts(empty).empty());
  EXPECT_TRUE(std::none_of(empty.begin(), empty.end(), [](const TCue& cue) {
    return cue.kind == CueFill && cue.opacity == 0.5f;
  }));
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(gWaitMode, WaitTimer);

  // Clicks the message's second link, where its run is drawn, and lets the call return.
  const auto clickLink = [this](const std::string& link) {
    const std::vector<std::string> texts = Texts(Frame());
    const auto run = std::find_if(texts.begin(), texts.end(), [&](const std::string& text) {
      return text.ends_with(" " + link);
    });
    ASSERT_NE(run, texts.end()) << link;
    input.X = std::stoi(*run) + 5;
    input.Y = std::stoi(run->substr(run->find(',') + 1)) + 5;
    PressAndRelease();
    Frame();
    input.X = input.Y = 0;
  };
  input.ClickButton(ButtonLeft, SourceMouse);
  Frame();
  clickLink("そこ");
  input.ClickButton(ButtonLeft, SourceMouse);
  Frame();
  clickLink("これ");
  ASSERT_EQ(gBacklog.Count(), 6);

  input.Wheel = 1.0f;
  Frame();
  const std::vector<TCue> page = Frame();
  // Newest first, from the bottom row (y 812) up, an empty row between records.
  const std::vector<std::string> expected = {"190,812 あれかこれか」",
                                             "165,812 「",
                                             "165,782 【",
                                             "240,782 】",
                                             "190,782 ミオ",
                                             "165,722 ●",
                                             "190,722 これ",
                                             "190,662 あれかこれか」",
                                             "165,662 「",
                                             "165,632 【",
                                             "240,632 】",
                                             "190,632 ミオ",
                                             "190,572 ここかそこへ",
                                             "165,512 ●",
                                             "190,512 そこ",
                                             "190,452 ここかそこへ"};
  EXPECT_EQ(Texts(page), expected);
  // The voiced message can be replayed; its link and the plain message cannot.
  std::vector<uint32_t> colours;
  for (const TCue& cue : page) {
    if (cue.kind == CueText) colours.push_back(cue.colour);
  }
  ASSERT_EQ(colours.size(), expected.size());
  EXPECT_EQ(colours[0], 0xFFFFC0u);
  EXPECT_EQ(colours[6], 0xFFFFFFu);
  EXPECT_EQ(colours[14], 0xFFFFFFu);
}

}  // namespace
