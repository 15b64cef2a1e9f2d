// The extras' unlock tables and flags: base names, CG and music marks, the all-or-nothing
// switches, and bank words that hold anything a save file or a script can put there.
#include "screens/extras.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the extras' tables and flag functions on plain arrays, without a game or a host. Banks
// holds six zeroed banks. Tests pass single banks to the mark and query functions, or a View of
// all six to the switches, and then read the arrays directly. A picture flag is one bit in a float
// word of its group, while a scene or music track has a whole float that counts as unlocked when
// it is not zero.
struct Banks {
  std::array<float, 256> glo{}, sta{}, cgv{}, hsc{}, mus{}, mov{};
  // The switches write through this view into the arrays above, so the Banks object must outlive
  // it.
  TExtrasBanks View() { return {glo, sta, cgv, hsc, mus, mov}; }
};

TEST(ExtrasTables, HoldEveryGroupSceneAndTrack) {
  // These totals add up to the 201 names expected below.
  const std::array<size_t, 17> totals = {10, 11, 9,  18, 16, 7, 12, 18, 11,
                                         12, 12, 15, 9,  6,  5, 10, 20};
  // The words are not consecutive: 3, 5 and 8, for example, belong to no group, so a group's
  // number does not give its word.
  const std::array<int, 17> firstVars = {0,  1,  2,  4,  6,  7,  9,  10, 12,
                                         14, 15, 17, 18, 20, 21, 22, 24};
  size_t names = 0;
  for (int g = 0; g < kCgGroupCount; ++g) {
    const TCgGroup& group = GetCgGroup(g);
    EXPECT_EQ(group.Names.size(), totals[static_cast<size_t>(g)]) << g;
    EXPECT_EQ(group.FirstVar, firstVars[static_cast<size_t>(g)]) << g;
    names += group.Names.size();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "CG%02d-", g + 1);
    for (const std::string_view name : group.Names) {
      EXPECT_EQ(name.substr(0, 5), prefix);
      // This number is skipped in the second group, so CG02-04 sits at position 2. The flag bit
      // follows the position in the list, not the number in the name.
      EXPECT_NE(name, "CG02-03");
    }
  }
  EXPECT_EQ(names, 201u);
  EXPECT_EQ(GetCgGroup(1).Names[2], "CG02-04");
  EXPECT_EQ(GetCgGroup(16).Names[19], "CG17-20");
  EXPECT_EQ(ExtrasEntryCount(), 17);
  EXPECT_EQ(GetScene(0).Key, "hsc01");
  EXPECT_EQ(GetScene(0).FlagVar, 1);
  EXPECT_EQ(GetScene(16).Key, "hsc17");
  EXPECT_EQ(GetScene(16).FlagVar, 17);
  // Scene 12 still shows thumbnail 13, but scene 13 jumps to 17 and scenes 14 to 16 then show the
  // thumbnails of their own index.
  const std::array<std::string_view, 4> shifted = {"title/thumb_17", "title/thumb_14",
                                                   "title/thumb_15", "title/thumb_16"};
  for (int k = 13; k <= 16; ++k) EXPECT_EQ(GetScene(k).Image, shifted[static_cast<size_t>(k - 13)]);
  EXPECT_EQ(GetScene(12).Image, "title/thumb_13");
  EXPECT_EQ(gMusicTracks[6].Key, "bgm07");
  EXPECT_EQ(gMusicTracks[6].FlagVar, 7);
  // An index out of range gives an empty entry, for groups and scenes alike.
  EXPECT_EQ(GetCgGroup(17).Names.size(), 0u);
  EXPECT_TRUE(GetScene(-1).Key.empty());
}

TEST(ExtrasNames, BaseNameTakesTheLastSegmentWithoutItsExtension) {
  struct Case {
    std::string_view name;
    bool lower;
    std::string_view base;
  };
  // The cut is made at the last slash and then at the last dot after it. In the archive form the
  // dot of bg.pk is that last dot, so the picture's name is lost and only bg remains.
  const Case cases[] = {
      {"a/b.c", false, "b"},       {"a.b/c", false, "c"},
      {"x.y.z", false, "x.y"},     {"a/.b", false, ""},
      {"BGM03.px", true, "bgm03"}, {"misc/bg.pk:CG04-03", false, "bg"},
      {"plain", false, "plain"},   {"Sound/BGM03.PX", false, "BGM03"},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseName(c.name, c.lower), c.base) << c.name;
}

TEST(ExtrasMarks, ACgNameSetsTheBitOfItsListPosition) {
  struct Case {
    std::string_view picture;
    int word;  // -1: nothing set
    float value;
  };
  // Position 2 gives 2^2 = 4 and position 19 gives 2^19 = 524288. Case matters for pictures, and
  // the archive form reduces to bg, which matches no name.
  const Case cases[] = {
      {"CG04-03", 4, 4.0f},
      {"bg/CG04-03.sg", 4, 4.0f},
      {"cg04-03", -1, 0},
      {"CG02-03", -1, 0},
      {"CG02-04", 1, 4.0f},
      {"CG17-20", 24, 524288.0f},
      {"misc/bg.pk:CG04-03", -1, 0},
  };
  for (const Case& c : cases) {
    Banks banks;
    MarkCgSeen(banks.cgv, c.picture);
    for (size_t w = 0; w < banks.cgv.size(); ++w) {
      // All words are compared, so a mark that lands in a wrong group fails too.
      const float expected = static_cast<int>(w) == c.word ? c.value : 0.0f;
      EXPECT_EQ(banks.cgv[w], expected) << c.picture << " word " << w;
    }
  }
}

TEST(ExtrasMarks, AMarkKeepsTheOtherBitsOfItsWord) {
  Banks banks;
  banks.cgv[4] = 1.0f;
  MarkCgSeen(banks.cgv, "CG04-03");
  // Marking twice must not count twice: the word goes from 1 to 5 and stays there, where plain
  // addition would give 9.
  MarkCgSeen(banks.cgv, "CG04-03");
  EXPECT_EQ(banks.cgv[4], 5.0f);
  EXPECT_TRUE(IsCgUnlocked(banks.cgv, GetCgGroup(3), 2));
  EXPECT_EQ(UnlockedCgCount(banks.cgv, GetCgGroup(3)), 2);
}

TEST(ExtrasMarks, MusicIsMarkedByItsBaseNameInAnyCase) {
  for (const std::string_view name : {"bgm03", "Sound/BGM03.PX", "bGm03.ogg"}) {
    Banks banks;
    MarkMusicHeard(banks.mus, name);
    EXPECT_EQ(banks.mus[3], 1.0f) << name;
    float sum = 0;
    for (const float f : banks.mus) sum += f;
    // With word 3 already known to be 1, a sum of 1 shows that no other flag was set.
    EXPECT_EQ(sum, 1.0f) << name;
  }
  // Tracks run from 1 to 7 with two digits, so 0, 8 and the one-digit form match nothing.
  for (const std::string_view name : {"bgm00", "bgm08", "bgm3"}) {
    Banks banks;
    MarkMusicHeard(banks.mus, name);
    for (const float f : banks.mus) EXPECT_EQ(f, 0.0f) << name;
  }
}

TEST(ExtrasSwitches, UnlockAllSetsEveryFlagAndLeavesTheRestAlone) {
  Banks banks;
  banks.cgv[3] = 7.0f;  // a word no group uses
  banks.cgv[25] = 9.0f;
  // Flags count from 1, so 0 and 18 lie just outside the 17 scenes and must keep their values.
  // Music has the same edge at 8.
  banks.hsc[0] = 5.0f;
  banks.hsc[18] = 5.0f;
  banks.mus[8] = 5.0f;
  banks.mov[1] = 3.0f;
  EXPECT_FALSE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
  UnlockAllExtras(banks.View());
  EXPECT_EQ(banks.cgv[0], 1023.0f);
  EXPECT_EQ(banks.cgv[1], 2047.0f);
  EXPECT_EQ(banks.cgv[4], 262143.0f);
  EXPECT_EQ(banks.cgv[24], 1048575.0f);
  EXPECT_EQ(banks.cgv[3], 7.0f);
  EXPECT_EQ(banks.cgv[25], 9.0f);
  for (int k = 1; k <= 17; ++k) EXPECT_EQ(banks.hsc[static_cast<size_t>(k)], 1.0f) << k;
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(banks.mus[static_cast<size_t>(k)], 1.0f) << k;
  EXPECT_EQ(banks.hsc[0], 5.0f);
  EXPECT_EQ(banks.hsc[18], 5.0f);
  EXPECT_EQ(banks.mus[8], 5.0f);
  EXPECT_EQ(banks.mov[1], 3.0f);
  EXPECT_TRUE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));

  banks.hsc[9] = 0.0f;
  EXPECT_FALSE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
  banks.hsc[9] = std::numeric_limits<float>::quiet_NaN();  // not 0: unlocked
  EXPECT_TRUE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
  banks.mus[7] = 0.0f;
  EXPECT_FALSE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
  banks.mus[7] = 1.0f;
  // This group has seven pictures, so position 6 is its last bit, and clearing it takes the word
  // from 127 to 63.
  SetCgFlag(banks.cgv, GetCgGroup(5), 6, false);
  EXPECT_FALSE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));

  LockAllExtras(banks.View());
  for (const TCgGroup& group : gCgGroups) {
    EXPECT_EQ(banks.cgv[static_cast<size_t>(group.FirstVar)], 0.0f) << group.FirstVar;
  }
  EXPECT_EQ(banks.cgv[3], 7.0f);
  for (int k = 1; k <= 17; ++k) EXPECT_EQ(banks.hsc[static_cast<size_t>(k)], 0.0f) << k;
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(banks.mus[static_cast<size_t>(k)], 0.0f) << k;
  EXPECT_EQ(banks.mov[1], 3.0f);
  EXPECT_FALSE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
}

TEST(ExtrasFlagWords, AnyFloatReadsAsAWordOfTwentyBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float stored;
    uint32_t word;
  };
  // Fractions are cut off, and negative values and NaN read as 0. Infinity and 1e10 read as all 20
  // bits set, while 1048576 is 2^20, just above the kept bits, and so reads as 0.
  const Case cases[] = {
      {0.0f, 0},      {5.0f, 5},        {5.9f, 5},       {-1.0f, 0},      {nan, 0},    {-inf, 0},
      {inf, 0xFFFFF}, {1e10f, 0xFFFFF}, {1048576.0f, 0}, {1048577.0f, 1}, {-1e10f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCgFlagWord(c.stored), c.word) << c.stored;
}

TEST(ExtrasFlagWords, SwitchesOverDamagedWordsWriteIntegersBack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float stored : {nan, -1.0f, 1e10f}) {
    Banks banks;
    banks.cgv.fill(stored);
    banks.hsc.fill(stored);
    banks.mus.fill(stored);
    MarkCgSeen(banks.cgv, "CG01-02");
    // NaN and -1 read as 0, so only bit 1 is set, giving 2. The large value already has all 20
    // bits, and the mark writes them back as an integer.
    EXPECT_EQ(banks.cgv[0], stored == 1e10f ? 1048575.0f : 2.0f) << stored;
    UnlockAllExtras(banks.View());
    // Unlocking only adds bits, so the large value keeps those above the group's ten, while the
    // others end at 2^10 - 1 = 1023.
    EXPECT_EQ(banks.cgv[0], stored == 1e10f ? 1048575.0f : 1023.0f) << stored;
    EXPECT_EQ(banks.cgv[24], 1048575.0f) << stored;
    EXPECT_TRUE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
    LockAllExtras(banks.View());
    EXPECT_EQ(banks.cgv[24], 0.0f) << stored;
    // Locking clears only the group's own ten bits: 1048575 - 1023 = 1047552.
    EXPECT_EQ(banks.cgv[0], stored == 1e10f ? 1047552.0f : 0.0f) << stored;
    EXPECT_FALSE(AreAllExtrasUnlocked(banks.cgv, banks.hsc, banks.mus));
  }
}

}  // namespace
