/*
 * Checks which messages are marked as read, what the backlog keeps and when skipping is allowed.
 * The tests work on the game's global lists, gReadMessages and gBacklog, which FormatMessageLists
 * gives their field widths and capacity. A key is made of the top module's unique id, a message
 * number and a sub-index. The later tests dump the lists, or build a dump by hand, and restore it
 * through the record classes to check conversion between formats and the refusal of bad totals.
 */
#include "game/read_messages.h"

#include <gtest/gtest.h>

#include "game/save_fixture.h"
#include "game/text_fixture.h"
#include "script/game_state.h"
#include "tools/save_writer.h"

namespace {

using game_test::kStartUniqueId;
using game_test::SaveStage;

class ReadMessagesTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so the errors gathered in the stage belong to
  // that test.
  SaveStage stage;
};

TEST_F(ReadMessagesTest, ScriptFlagsDecideWhatIsRecordedAndWhatCountsAsRead) {
  struct Case {
    int32_t flags;
    bool marked, readBefore, backlogged;
  };
  // The flags work as separate bits: 3 joins the reading of 1 with the silence of 2.
  const Case cases[] = {
      {0, true, false, true},
      {1, true, true, true},     // every message counts as read; the set is still written
      {2, false, false, false},  // neither marks nor backlog
      {3, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Formatting again empties the lists; otherwise message 7, marked by the first case, would
    // still be found in the third.
    FormatMessageLists({12, 16, 16});
    gScriptFlags = c.flags;
    EXPECT_EQ(IsMessageRead(7, 0), c.readBefore);
    MarkMessageRead(7, 0);
    AddBacklogEntry(7, 0, 2);
    gScriptFlags = 0;
    // The set is asked directly, because IsMessageRead answers true under flag 1 whether or not a
    // mark is there.
    EXPECT_EQ(gReadMessages.Contains(kStartUniqueId, 7u, 0u), c.marked);
    EXPECT_EQ(gBacklog.Count(), c.backlogged ? 1 : 0);
    if (c.backlogged) {
      uint32_t id = 0, message = 0, sub = 0, total = 0;
      ASSERT_TRUE(gBacklog.Get(0, &id, &message, &sub, &total));
      EXPECT_EQ(id, kStartUniqueId);
      EXPECT_EQ(message, 7u);
      EXPECT_EQ(total, 3u);  // the lines and one more
    }
  }
}

TEST_F(ReadMessagesTest, MarksAreKeyedByTheTopModuleAndKeptSorted) {
  MarkMessageRead(30, 1);
  MarkMessageRead(2, 0);
  MarkMessageRead(30, 1);  // already there: not added twice
  EXPECT_EQ(gReadMessages.Count(), 2);
  EXPECT_TRUE(IsMessageRead(30, 1));
  EXPECT_FALSE(IsMessageRead(30, 0));
  uint32_t id = 0, message = 0, sub = 0;
  // Message 2 was marked after 30 yet comes first, which shows the order is by key.
  ASSERT_TRUE(gReadMessages.Get(0, &id, &message, &sub));
  EXPECT_EQ(message, 2u);
  // The new top module has another unique id, so the same message number gives a key that is not
  // in the set.
  ASSERT_TRUE(stage.system.PushModule("other", false));
  EXPECT_FALSE(IsMessageRead(30, 1));
}

TEST_F(ReadMessagesTest, AFullSetDropsTheMarkAndSaysSo) {
  FormatMessageLists({12, 16, 3});
  // With room for three, messages 0, 1 and 2 stay and 3 is dropped. The set refuses the newcomer,
  // where the backlog gives up its oldest entry.
  for (uint32_t m = 0; m < 4; ++m) MarkMessageRead(m, 0);
  EXPECT_EQ(gReadMessages.Count(), 3);
  EXPECT_FALSE(IsMessageRead(3, 0));
  EXPECT_TRUE(IsMessageRead(2, 0));
  ASSERT_EQ(stage.errors.size(), 1u);
  EXPECT_EQ(stage.errors[0], game_test::Sjis("メッセージ既読状態バッファがあふれました"));
}

TEST_F(ReadMessagesTest, KeysWiderThanTheirFieldsAreNeitherRecordedNorRead) {
  // Message 0 is marked first, so a wide key wrongly cut down to 0 would show up as read below.
  MarkMessageRead(0, 0);
  // 1 << 16 would be masked onto message 0; sub-index 16 onto sub-index 0.
  EXPECT_FALSE(IsMessageRead(1u << 16, 0));
  EXPECT_FALSE(IsMessageRead(0, 16));
  MarkMessageRead(1u << 16, 0);
  AddBacklogEntry(1u << 16, 0, 1);
  EXPECT_EQ(gReadMessages.Count(), 1);
  EXPECT_EQ(gBacklog.Count(), 0);
}

TEST_F(ReadMessagesTest, ARingOfThreeKeepsTheNewestEntriesAndTheirTotals) {
  FormatMessageLists({12, 16, 3});
  for (uint32_t m = 1; m <= 4; ++m) AddBacklogEntry(m, 0, m);  // 2, 3, 4, 5 lines
  ASSERT_EQ(gBacklog.Count(), 3);
  EXPECT_EQ(gBacklog.EvictedTotal(), 2u);
  // The running total counts evicted entries too: 2 + 3 + 4 + 5 = 14.
  EXPECT_EQ(gBacklog.RunningTotal(), 14u);
  uint32_t id = 0, message = 0, sub = 0, total = 0;
  ASSERT_TRUE(gBacklog.Get(gBacklog.Head(), &id, &message, &sub, &total));
  EXPECT_EQ(message, 2u);  // the oldest left
  // An entry's total is the sum up to and including itself, with the evicted lines: 2 + 3 = 5.
  EXPECT_EQ(total, 5u);
}

TEST_F(ReadMessagesTest, SkippingFollowsTheModeTheSpeedAndTheNewestWindow) {
  struct Case {
    uint8_t skip;
    int32_t mode, speed;
    int window;  // -1 none, 0 unread, 1 read
    bool skipping, noWait;
  };
  // With Skip on, mode 0 stops at an unread newest window, while modes 1 and 2 pass over it. Speed
  // 0 adds noWait, but not when skipping is off: {1, 0, 0, 0} gets neither.
  const Case cases[] = {
      {0, 1, 0, -1, false, false}, {1, 0, 1, -1, true, false}, {1, 0, 1, 1, true, false},
      {1, 0, 0, 0, false, false},  {1, 1, 1, 0, true, false},  {1, 2, 1, 0, true, false},
      {1, 0, 0, 1, true, true},    {1, 2, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.skip) << c.mode << c.speed << c.window);
    // Windows of the case before would otherwise decide this one, and -1 needs an empty list.
    gAllText.DeleteAll();
    // An older window that was read lies under the newest one.
    if (c.window >= 0) gAllText.InsertNewest(game_test::WindowStage::Window("い", "", true));
    if (c.window >= 0)
      gAllText.InsertNewest(game_test::WindowStage::Window("あ", "", c.window == 1));
    stage.stage.settings.Skip = c.skip;
    stage.stage.settings.SkipMode = c.mode;
    stage.stage.settings.SkipSpeed = c.speed;
    uint8_t noWait = 0;
    EXPECT_EQ(IsSkipping(stage.stage.settings, &noWait), c.skipping);
    EXPECT_EQ(noWait, c.noWait ? 1 : 0);
  }
}

std::vector<uint8_t> DumpOf(const TSavableObject& object) {
  std::vector<uint8_t> bytes(object.DumpSize());
  object.Dump(bytes);
  return bytes;
}

TEST_F(ReadMessagesTest, RestoredListsOfAnotherFormatAreRebuiltInTheGamesFormat) {
  for (uint32_t m = 1; m <= 4; ++m) {
    MarkMessageRead(m, 0);
    AddBacklogEntry(m, 0, m);
  }
  // The largest key for 16 and 4 bits; it fits now but not in the 15-bit message field set below.
  MarkMessageRead(0xFFFF, 15);
  const auto marks = DumpOf(gReadMessages);
  const auto backlog = DumpOf(gBacklog);

  FormatMessageLists({13, 15, 3});  // 0xFFFF no longer fits; three entries kept
  TReadMessagesRecord marksRecord;
  TBacklogRecord backlogRecord;
  ASSERT_EQ(marksRecord.Restore(nullptr, nullptr, nullptr, marks), marks.size());
  ASSERT_EQ(backlogRecord.Restore(nullptr, nullptr, nullptr, backlog), backlog.size());
  EXPECT_EQ(gReadMessages.FieldWidth(0), 13u);
  EXPECT_EQ(gReadMessages.Capacity(), 3);
  EXPECT_EQ(gReadMessages.Count(), 3);
  EXPECT_TRUE(IsMessageRead(1, 0));
  EXPECT_TRUE(IsMessageRead(3, 0));
  // Marks come back in key order, so 1, 2 and 3 fill the set.
  EXPECT_FALSE(IsMessageRead(4, 0));  // the set was full
  EXPECT_EQ(gBacklog.Capacity(), 3);
  EXPECT_EQ(gBacklog.Count(), 3);
  // Re-added oldest first with their line counts 2, 3, 4 and 5: the first falls out.
  EXPECT_EQ(gBacklog.RunningTotal(), 14u);
  EXPECT_EQ(gBacklog.EvictedTotal(), 2u);
  // The oldest entry left ends at 2 + 3 = 5, so a search for that total finds the head.
  EXPECT_EQ(gBacklog.FindByTotal(5), gBacklog.Head());
}

TEST_F(ReadMessagesTest, ASetStoredWithRoomForTheMessagesAloneLoadsWithRoomForTheChoices) {
  // As a global file written before the choices had room: capacity 3, the three messages.
  const uint32_t widths[] = {12, 16, 4};
  const std::vector<std::vector<uint32_t>> marks = {
      {kStartUniqueId, 0, 0}, {kStartUniqueId, 1, 0}, {kStartUniqueId, 2, 0}};
  const std::vector<uint8_t> stored = tools::BitListDump(3, widths, marks, {});
  FormatMessageLists({12, 16, 3, 2});  // three messages and a choice of two
  TReadMessagesRecord record;
  ASSERT_EQ(record.Restore(nullptr, nullptr, nullptr, stored), stored.size());
  // The marks get 3 + 2 = 5 places, while choices take no room in the backlog.
  EXPECT_EQ(gReadMessages.Capacity(), 5);
  EXPECT_EQ(gBacklog.Capacity(), 3);
  for (uint32_t m = 0; m < 3; ++m) EXPECT_TRUE(IsMessageRead(m, 0)) << m;
  // Sub-index 0 is the message itself, so its choices start at 1.
  MarkMessageRead(1, 1);  // the two choices of the menu that is message 1
  MarkMessageRead(1, 2);
  EXPECT_EQ(gReadMessages.Count(), 5);
  EXPECT_TRUE(stage.errors.empty());
}

TEST_F(ReadMessagesTest, BacklogTotalsThatDoNotRiseAreRefused) {
  AddBacklogEntry(1, 0, 1);
  AddBacklogEntry(2, 0, 1);
  auto dump = DumpOf(gBacklog);
  const auto before = dump;
  // The dump ends with Head, EvictedTotal and RunningTotal.
  struct Case {
    size_t at;
    uint32_t value;
  };
  // The two entries have totals 2 and 4, nothing is evicted and the running total is 4. A running
  // total of 3 lies below the last entry's, 5 does not match it, and an evicted total of 2 leaves
  // the first entry's total no rise.
  const Case cases[] = {{dump.size() - 4, 3}, {dump.size() - 4, 5}, {dump.size() - 8, 2}};
  for (const Case& c : cases) {
    dump = before;
    for (int i = 0; i < 4; ++i) dump[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_EQ(CheckBacklogDump(dump), 0u);
    TBacklogRecord record;
    EXPECT_EQ(record.Restore(nullptr, nullptr, nullptr, dump), 0u);
    // A refused restore leaves the list as it was, byte for byte.
    EXPECT_EQ(DumpOf(gBacklog), before);
  }
  // The unaltered dump passes, so the refusals above come from the one changed field.
  EXPECT_EQ(CheckBacklogDump(before), before.size());
}

}  // namespace
