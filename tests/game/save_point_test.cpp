/*
 * Checks the objects that keep game state as bytes: single dumps, the push stack, the zapping
 * table and the save point. The tests dump live objects, change them, restore, and compare the
 * dumps byte for byte. Restores return the number of bytes they used, and 0 means refused with the
 * object left as it was. The state under test is global, so each test gets a new SaveStage, which
 * resets it.
 */
#include "game/save_point.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_fixture.h"
#include "game/text_fixture.h"
#include "sound/music_component.h"

namespace {

using game_test::SaveStage;
using game_test::WindowStage;

// The buffer is sized by DumpSize and Dump must fill exactly that many bytes, so every use of this
// helper also checks that the two agree.
std::vector<uint8_t> DumpOf(const TSavableObject& object) {
  std::vector<uint8_t> bytes(object.DumpSize());
  EXPECT_EQ(object.Dump(bytes), bytes.size());
  return bytes;
}

class SavePointTest : public ::testing::Test {
 protected:
  // Gathers the live objects a zapping entry dumps and restores. Set reads from them and
  // RestoreEntry writes back into them.
  TZappingObjects Objects() { return {stage.system, gAllText, gMusicComponent, stage.scene}; }
  // Replaces all windows with n new ones. Only the second has the longer text and a link, so any n
  // of 2 or more covers both kinds of window.
  void ShowWindows(int n) {
    gAllText.DeleteAll();
    for (int i = 0; i < n; ++i) {
      auto& window = gAllText.InsertNewest(WindowStage::Window(i == 1 ? "あいうえお" : "か", "名"));
      if (i == 1) window.AddLink(1, 3, 0x40);
    }
  }
  SaveStage stage;
};

TEST_F(SavePointTest, ADumpedObjectOfNoBytesIsFourBytes) {
  TDumpedObject empty;
  EXPECT_EQ(DumpOf(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
  TDumpedObject held(std::vector<uint8_t>{1, 2});
  // Only the four length bytes are used. The trailing 0xEE must stay unread, because in a larger
  // dump it would belong to the next object.
  const std::vector<uint8_t> zero = {0, 0, 0, 0, 0xEE};
  EXPECT_EQ(held.Restore(nullptr, nullptr, nullptr, zero), 4u);
  EXPECT_TRUE(held.Data().empty());
  held.Take(TSavableString("ab"));
  // The length 3 counts the two letters and the closing zero byte.
  EXPECT_EQ(DumpOf(held), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 0}));
  held.Release();
  EXPECT_EQ(held.DumpSize(), 4u);
}

TEST_F(SavePointTest, PushedSpritesComeBackInReverseOrderEachToItsOwnState) {
  // Z orders 10, 11 and 12 tell the three sprites apart; they are overwritten with 99 below, so
  // only a real restore brings them back.
  for (int i = 0; i < 3; ++i) stage.scene.GetSprite(i).SetZOrder(10 + i);
  const auto before = DumpOf(gPushStack);
  for (int i = 0; i < 3; ++i) gPushStack.Push(stage.scene.GetSprite(i));
  ASSERT_EQ(gPushStack.Count(), 3);
  // i32 count, then the newest dump first.
  const auto stack = DumpOf(gPushStack);
  EXPECT_EQ(stack[0], 3);
  EXPECT_EQ(gPushStack.At(0)->Data().size(), DumpOf(stage.scene.GetSprite(2)).size());
  for (int i = 0; i < 3; ++i) stage.scene.GetSprite(i).SetZOrder(99);
  // Sprite 2 was pushed last and so comes off first; walking down from 2 pairs each sprite with
  // its own dump.
  for (int i = 2; i >= 0; --i) {
    EXPECT_TRUE(gPushStack.RestoreTop(&stage.stage.renderer, &stage.stage.sound,
                                      &stage.stage.settings, stage.scene.GetSprite(i)));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stage.scene.GetSprite(i).GetZOrder(), 10 + i);
  EXPECT_EQ(DumpOf(gPushStack), before);
  // With the stack empty a further pop reports failure and leaves the sprite's order at 10.
  EXPECT_FALSE(gPushStack.RestoreTop(&stage.stage.renderer, &stage.stage.sound,
                                     &stage.stage.settings, stage.scene.GetSprite(0)));
  EXPECT_EQ(stage.scene.GetSprite(0).GetZOrder(), 10);
}

TEST_F(SavePointTest, APopIntoAnotherKindOfObjectIsDroppedAndChangesNothing) {
  ShowWindows(2);
  const auto windows = DumpOf(gAllText);
  gPushStack.Push(TSavableString("not windows"));
  gPushStack.Push(stage.scene.GetSprite(0));
  // The sprite dump lies on top and does not fit the windows. The refused dump is still taken off
  // the stack, so the count falls from 2 to 1.
  EXPECT_FALSE(
      gPushStack.RestoreTop(&stage.stage.renderer, nullptr, &stage.stage.settings, gAllText));
  EXPECT_EQ(DumpOf(gAllText), windows);
  EXPECT_EQ(gPushStack.Count(), 1);
  // A string dump is one name: windows read it as a count and refuse.
  EXPECT_FALSE(
      gPushStack.RestoreTop(&stage.stage.renderer, nullptr, &stage.stage.settings, gAllText));
  EXPECT_EQ(DumpOf(gAllText), windows);
  EXPECT_EQ(gPushStack.Count(), 0);
}

TEST_F(SavePointTest, ZappingDumpLayoutAndEntryRestores) {
  ShowWindows(1);
  gAllZapping.Resize(2);
  gAllZapping.Entry(0).Set(7, Objects());
  const auto dump = DumpOf(gAllZapping);
  // An entry is its i32 number followed by four dumps, each behind an i32 length: five times four
  // bytes plus the dumps themselves.
  const size_t first = 4 + DumpOf(stage.system).size() + 4 + DumpOf(gAllText).size() + 4 +
                       DumpOf(gMusicComponent).size() + 4 + DumpOf(stage.scene).size() + 4;
  // The table is the i32 count, the filled entry, an empty entry of 20 bytes (its number and four
  // zero lengths) and the i32 current index.
  EXPECT_EQ(dump.size(), 4 + first + (4 + 16) + 4);
  EXPECT_EQ(dump[0], 2);
  EXPECT_EQ(dump[4], 7);
  // The last 24 bytes are the empty second entry and the current index 0.
  EXPECT_EQ(std::vector<uint8_t>(dump.end() - 24, dump.end()), std::vector<uint8_t>(24, 0));
  EXPECT_EQ(&gAllZapping.Entry(2), &gAllZapping.Entry(5));  // the fallback

  const auto windows = DumpOf(gAllText);
  ShowWindows(3);
  // Index 2 is one past a table of two, so the restore is refused and the three windows stay.
  EXPECT_FALSE(gAllZapping.RestoreEntry(2, &stage.stage.renderer, &stage.stage.sound,
                                        &stage.stage.settings, Objects()));
  EXPECT_EQ(gAllZapping.Current(), 0);
  EXPECT_EQ(gAllText.Count(), 3);
  ASSERT_TRUE(gAllZapping.RestoreEntry(0, &stage.stage.renderer, &stage.stage.sound,
                                       &stage.stage.settings, Objects()));
  EXPECT_EQ(DumpOf(gAllText), windows);
}

TEST_F(SavePointTest, AZappingEntryWhoseSceneIsRefusedRestoresNoneOfTheFour) {
  ShowWindows(1);
  gAllZapping.Resize(1);
  gAllZapping.Entry(0).Set(1, Objects());
  // The scene is the last of the four dumps. Cutting one byte off it shows whether the other three
  // are restored before the scene has been checked.
  auto& scene = gAllZapping.Entry(0).Dumps[3];
  auto damaged = std::vector<uint8_t>(scene.Data().begin(), scene.Data().end() - 1);
  scene = TDumpedObject(damaged);
  // The live windows and script stack are made to differ from the entry, so a partial restore
  // would show in the dumps.
  ShowWindows(3);
  ASSERT_TRUE(stage.system.PushModule("other", false));
  const auto windows = DumpOf(gAllText);
  const auto system = DumpOf(stage.system);
  EXPECT_FALSE(gAllZapping.RestoreEntry(0, &stage.stage.renderer, &stage.stage.sound,
                                        &stage.stage.settings, Objects()));
  EXPECT_EQ(DumpOf(gAllText), windows);
  EXPECT_EQ(DumpOf(stage.system), system);
}

TEST_F(SavePointTest, ZappingRestoresCheckCountsCurrentAndTheWindows) {
  ShowWindows(1);
  gAllZapping.Resize(2);
  gAllZapping.Entry(1).Set(3, Objects());
  const auto good = DumpOf(gAllZapping);
  // Copies the good dump and overwrites four bytes, low byte first, at the given offset.
  auto with = [&](size_t at, uint32_t value) {
    auto bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  };
  // Offset of the window count: table count 4, empty first entry 20, second entry's number 4,
  // system length 4, the system dump, then the windows' length 4.
  const size_t windowsAt = 4 + 20 + 4 + 4 + DumpOf(stage.system).size() + 4;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t used;
  };
  // For a table of two the current index may be 0 to 2, where 2 means none; 3 and -1 are refused.
  // The counts must be refused before they are used as sizes.
  const Case cases[] = {
      {"current 2 (none)", with(good.size() - 4, 2), good.size()},
      {"current 3", with(good.size() - 4, 3), 0},
      {"current -1", with(good.size() - 4, 0xFFFFFFFF), 0},
      {"count past the bytes", with(0, 100000), 0},
      {"negative count", with(0, 0x80000000), 0},
      {"2^31 windows", with(windowsAt, 0x7FFFFFFF), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAllZapping scratch;
    EXPECT_EQ(scratch.Restore(nullptr, nullptr, nullptr, c.bytes), c.used);
    EXPECT_EQ(gAllZapping.Restore(nullptr, nullptr, nullptr, c.bytes), c.used);
    if (c.used == 0) {
      EXPECT_EQ(DumpOf(gAllZapping), good);
    }
    // An accepted case changes the current index, so the good table is put back before the next
    // one.
    gAllZapping.Restore(nullptr, nullptr, nullptr, good);
  }
}

TEST_F(SavePointTest, TheSavePointHoldsTheWindowsAndTheZappingEntryLagsOneBehind) {
  gAllZapping.Resize(1);
  ShowWindows(1);
  TakeSavePoint();
  const auto firstSnapshot = std::vector<uint8_t>(SnapshotBody().begin(), SnapshotBody().end());
  EXPECT_EQ(gSavePointText.Data().size(), DumpOf(gAllText).size());
  EXPECT_EQ(SaveCaption(), game_test::Sjis("はじまり"));
  const auto entryAfterFirst = DumpOf(gAllZapping);
  // A second, different set of windows makes the entry taken now differ from the one taken before.
  ShowWindows(2);
  TakeSavePoint();
  // The snapshot's sZAP is the table as the first save point left it.
  const std::string_view body(reinterpret_cast<const char*>(SnapshotBody().data()),
                              SnapshotBody().size());
  const std::string_view zapping(reinterpret_cast<const char*>(entryAfterFirst.data()),
                                 entryAfterFirst.size());
  // The first entry is found in the second snapshot while the live table has moved on, so
  // TakeSavePoint writes the snapshot before it refreshes the entry.
  EXPECT_NE(body.find(zapping), std::string_view::npos);
  EXPECT_NE(DumpOf(gAllZapping), entryAfterFirst);
  EXPECT_EQ(std::vector<uint8_t>(gSavePointText.Data().begin(), gSavePointText.Data().end()),
            DumpOf(gAllText));
  PushSavePointText();
  ASSERT_EQ(gPushStack.Count(), 1);
  gAllText.DeleteAll();
  // The stack entry is a dump of a dumped object. Popping it into another one takes off the outer
  // length and leaves the plain window dump.
  TDumpedObject text;
  ASSERT_TRUE(gPushStack.RestoreTop(nullptr, nullptr, nullptr, text));
  EXPECT_EQ(gAllText.Restore(&stage.stage.renderer, nullptr, &stage.stage.settings, text.Data()),
            text.Data().size());
  EXPECT_EQ(gAllText.Count(), 2);
  EXPECT_FALSE(firstSnapshot.empty());
}

// Every savable object in the forms a game takes: the dump is as long as its size, a restore
// consumes it all and dumps the same bytes again, and no shorter prefix restores.
TEST_F(SavePointTest, EverySavableObjectRoundTripsAndRefusesEveryTruncation) {
  struct Case {
    const char* what;
    std::function<void()> build;
    TSavableObject* object;
  };
  TBacklogRecord backlog;
  TReadMessagesRecord marks;
  const auto fillLists = [] {
    for (uint32_t m = 0; m < 16; ++m) {
      MarkMessageRead(m, m % 3);
      AddBacklogEntry(m, 0, m % 5);
    }
  };
  const Case cases[] = {
      {"empty backlog", [] {}, &backlog},
      {"full backlog", fillLists, &backlog},
      {"empty read set", [] {}, &marks},
      {"full read set", fillLists, &marks},
      {"no window", [this] { ShowWindows(0); }, &gAllText},
      {"one window", [this] { ShowWindows(1); }, &gAllText},
      {"three windows, a link", [this] { ShowWindows(3); }, &gAllText},
      {"depth 1", [] {}, &stage.system},
      {"depth 4",
       [this] {
         for (int i = 0; i < 3; ++i) stage.system.PushModule("other", false);
       },
       &stage.system},
      {"scene released", [] {}, &stage.scene},
      {"scene with sprites", [this] { stage.scene.GetSprite(3).SetZOrder(4); }, &stage.scene},
      {"silent music", [] {}, &gMusicComponent},
      {"zapping 0", [] { gAllZapping.Clear(); }, &gAllZapping},
      {"zapping 2",
       [this] {
         ShowWindows(1);
         gAllZapping.Resize(2);
         gAllZapping.Entry(0).Set(4, Objects());
       },
       &gAllZapping},
      {"empty push stack", [] {}, &gPushStack},
      {"a link entry",
       [this] {
         ShowWindows(3);
         TakeSavePoint();
         PushSavePointText();
       },
       &gPushStack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The message lists start empty for each case, which "empty read set" needs because the case
    // before it filled them. Windows, script stack and zapping table carry over from case to case.
    FormatMessageLists({12, 16, 16});
    c.build();
    const auto dump = DumpOf(*c.object);
    ASSERT_EQ(c.object->DumpSize(), dump.size());
    EXPECT_EQ(
        c.object->Restore(&stage.stage.renderer, &stage.stage.sound, &stage.stage.settings, dump),
        dump.size());
    EXPECT_EQ(DumpOf(*c.object), dump);
    // Starts at n = 0, so empty input must be refused too.
    for (size_t n = 0; n < dump.size(); ++n) {
      const std::vector<uint8_t> cut(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(n));
      ASSERT_EQ(
          c.object->Restore(&stage.stage.renderer, &stage.stage.sound, &stage.stage.settings, cut),
          0u)
          << n;
    }
    // None of the refused restores may have changed the object on the way.
    EXPECT_EQ(DumpOf(*c.object), dump);
  }
}

}  // namespace
