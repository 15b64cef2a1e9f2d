// The CG gallery: the groups' counts and thumbnails from the bank, the grid's veils and
// counters, the viewer's load and cross-fades, the variant pictures and the way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras_fixture.h"
#include "screens/cg_mode.h"
#include "screens/extras.h"
#include "screens/title_screen.h"

namespace {

using screens_test::ExtrasFixture;

// Drives the gallery one machine run at a time and reads back what that run left: the cues drawn,
// the pixels in the slots, the sounds and the global state in gCgMode and gExtras. Groups count
// from 0 but picture names from 1, so group 0 holds CG01 and group 4 holds CG05.
struct CgMode : ExtrasFixture {
  CgMode() {
    // Group 0: 3 of 10; group 3: all 18; group 4: picture 1.
    Cgv(0) = 7.0f;
    // One bit for each picture: 7 is bits 0 to 2, three pictures, and 262143 is 2^18 - 1, all
    // eighteen. A float holds both exactly. The index is not the group number: 4 belongs to group
    // 3 and 6 to group 4.
    Cgv(4) = 262143.0f;
    Cgv(6) = 1.0f;
    // Group 3 is unlocked but has no pictures here, so a test that opens it in the viewer must add
    // them.
    WriteArchive("misc/bg.pk", {{"CG01-01.sg", Picture(0x800000)},
                                {"CG01-02.sg", Picture(0x008000)},
                                {"CG01-03.sg", Picture(0x000080)},
                                {"CG05-01.sg", Picture(0x808000)}});
  }
  // One flat colour for each picture, so a single pixel tells which one is loaded.
  static std::vector<uint8_t> Picture(uint32_t rgb) {
    return screens_test::SgFile(screens_test::Solid(64, 48, rgb));
  }
  void Open() {
    gExtras.State = ExtrasCgModeOpen;
    RunMachine();
  }
  // Press and release each get their own run, as a thumbnail or button answers to the release. The
  // cues left afterwards are those of the release's run.
  void Click(int x, int y) {
    MoveTo(x, y);
    PressLeft();
    RunMachine();
    ReleaseLeft();
    RunMachine();
  }
  // Matches the top left corner exactly and returns copies, which stay good after the next run.
  std::vector<TCue> FillsAt(int x, int y) const {
    std::vector<TCue> out;
    for (const TCue& cue : Cues()) {
      if (cue.kind == CueFill && cue.x == x && cue.y == y) out.push_back(cue);
    }
    return out;
  }
  // The cues are kept in texts_ so the returned pointer outlives the call, but the next call
  // refills them: read one result before asking for another. Null when no text starts at that
  // point.
  const TCue* TextAt(int x, int y) {
    texts_ = TextCues();
    for (const TCue& cue : texts_) {
      if (cue.x == x && cue.y == y) return &cue;
    }
    return nullptr;
  }
  std::vector<TCue> texts_;
};

TEST_F(CgMode, ThePageCountsEveryGroupAndLoadsThumbnailsOfUnlockedOnes) {
  Open();
  const int totals[] = {10, 11, 9, 18, 16, 7, 12, 18, 11, 12, 12, 15, 9, 6, 5, 10, 20};
  for (int k = 0; k < 17; ++k) {
    const TCgGroupState& group = gCgMode.Groups[static_cast<size_t>(k)];
    // Locked groups are listed too, with their totals; they only lack a thumbnail.
    EXPECT_EQ(group.Shown, 1) << k;
    EXPECT_EQ(group.Total, totals[k]) << k;
    const bool withThumbnail = k == 0 || k == 3 || k == 4;
    EXPECT_EQ(renderer.Slot(kFirstCgThumbnailSlot + k)->HasFrames(), withThumbnail) << k;
  }
  EXPECT_EQ(gCgMode.Groups[0].Unlocked, 3);
  EXPECT_EQ(gCgMode.Groups[0].Names, (std::vector<std::string>{"CG01-01", "CG01-02", "CG01-03"}));
  EXPECT_EQ(gCgMode.Groups[3].Unlocked, 18);
  EXPECT_EQ(gCgMode.Groups[3].Names.front(), "CG04-01");
  EXPECT_EQ(gCgMode.Groups[3].Names.back(), "CG04-18");
  EXPECT_EQ(gCgMode.Groups[1].Unlocked, 0);
  // The thumbnail colours count from 1, so group 3 has colour 4.
  EXPECT_TRUE(screens_test::Near(SlotPixel(kFirstCgThumbnailSlot + 3, 100, 100),
                                 screens_test::ThumbnailColour(4)));
  EXPECT_EQ(gCgMode.Phase, CgGrid);
  EXPECT_EQ(gExtras.State, ExtrasCgMode);
}

TEST_F(CgMode, TheGridVeilsUnhoveredGroupsAndCountsInTwoColours) {
  // Placed before opening, so that no thumbnail is under the pointer in the first run.
  MoveTo(5, 5);
  Open();
  // Group 0, 3 of 10: veiled, "/10" ending at x + 231, "3" before it, shadows first.
  EXPECT_EQ(SlotCues(kFirstCgThumbnailSlot).size(), 1u);
  ASSERT_EQ(FillsAt(34, 131).size(), 1u);
  EXPECT_EQ(FillsAt(34, 131)[0].opacity, 0.5f);
  EXPECT_EQ(FillsAt(34, 131)[0].width, 235);
  EXPECT_EQ(FillsAt(34, 131)[0].height, 176);
  // Each character is 10 wide: "/10" starts at 34 + 231 - 30 = 235, and the "3" one character
  // earlier at 225.
  const TCue* total = TextAt(235, 283);
  ASSERT_NE(total, nullptr);
  EXPECT_STREQ(total->Text(), "/10");
  EXPECT_EQ(total->colour, 0xffffff);
  EXPECT_EQ(total->pitch, 20);
  EXPECT_EQ(total->slot_or_layer, 3);
  const TCue* unlocked = TextAt(225, 283);
  ASSERT_NE(unlocked, nullptr);
  EXPECT_STREQ(unlocked->Text(), "3");
  EXPECT_EQ(unlocked->colour, 0xff8080);
  // The shadow is the same text in black, one pixel right and down.
  ASSERT_NE(TextAt(236, 284), nullptr);
  EXPECT_EQ(TextAt(236, 284)->colour, 0x000000);
  const std::vector<TCue> texts = TextCues();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0].x, 236);  // the shadow before the text
  EXPECT_EQ(texts[1].x, 235);
  // Group 1, locked: no picture, no veil, "0" of 11 in the partial colour.
  EXPECT_TRUE(SlotCues(kFirstCgThumbnailSlot + 1).empty());
  EXPECT_TRUE(FillsAt(275, 131).empty());
  ASSERT_NE(TextAt(275 + 231 - 30 - 10, 283), nullptr);
  EXPECT_STREQ(TextAt(275 + 231 - 30 - 10, 283)->Text(), "0");
  EXPECT_EQ(TextAt(275 + 231 - 30 - 10, 283)->colour, 0xff8080);
  // Group 3, complete: "18" of 18 in yellow.
  ASSERT_NE(TextAt(938, 283), nullptr);
  // Two digits before "/18": 757 + 231 - 30 - 20 = 938.
  EXPECT_STREQ(TextAt(938, 283)->Text(), "18");
  EXPECT_EQ(TextAt(938, 283)->colour, 0xffff40);
  // Four texts for each of the 17 groups, locked ones included: the count and the total, each with
  // its shadow.
  EXPECT_EQ(TextCues().size(), 17u * 4u);
  // The hovered group is unveiled.
  MoveTo(100, 200);
  RunMachine();
  EXPECT_TRUE(FillsAt(34, 131).empty());
  // Group 3 starts at 34 + 3 * 241 = 757; a complete group is veiled like the others when the
  // pointer is elsewhere.
  EXPECT_EQ(FillsAt(757, 131).size(), 1u);
}

TEST_F(CgMode, TheViewerCrossFadesThroughTheUnlockedPicturesAndFadesBackToTheGrid) {
  Open();
  // Empties the list, so the next check sees the click's sound alone.
  TakeSystemSounds();
  Click(100, 200);
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{1}));
  EXPECT_EQ(gCgMode.Phase, CgViewerShow);
  EXPECT_EQ(SlotPixel(kCgPictureSlot, 10, 10), 0x800000u);
  // The frozen grid, opaque, ends the click's tick.
  ASSERT_EQ(Cues().size(), 2u);
  EXPECT_EQ(SlotCues(kCgFrozenSlot).at(0).opacity, 1.0f);
  EXPECT_TRUE(screens_test::Near(SlotPixel(kCgFrozenSlot, 5, 900), 0x283828u));
  RunMachine();
  EXPECT_EQ(SlotCues(kCgPictureSlot).size(), 1u);
  // The fade takes 15 runs; run c draws the old image at 1 - c / 15, so this first one leaves
  // 14/15 over the new picture.
  EXPECT_FLOAT_EQ(SlotCues(kCgFrozenSlot).at(0).opacity, 1.0f - 1.0f / 15.0f);
  RunMachine();
  EXPECT_FLOAT_EQ(SlotCues(kCgFrozenSlot).at(0).opacity, 1.0f - 2.0f / 15.0f);
  PressLeft();  // only ends the fade
  RunMachine();
  EXPECT_FLOAT_EQ(SlotCues(kCgFrozenSlot).at(0).opacity, 1.0f - 3.0f / 15.0f);
  // The press moves the counter to its end, but this run has still drawn its own step; the frozen
  // image is missing only from the next run.
  EXPECT_EQ(gCgMode.FadeCounter, 15);
  EXPECT_EQ(gCgMode.ViewerIndex, 0);
  ReleaseLeft();
  RunMachine();
  EXPECT_TRUE(SlotCues(kCgFrozenSlot).empty());
  EXPECT_TRUE(TakeSystemSounds().empty());
  // Unlike the grid, the viewer acts on the press, without waiting for the release.
  PressLeft();  // the next picture
  RunMachine();
  ReleaseLeft();
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{3}));
  EXPECT_EQ(gCgMode.ViewerIndex, 1);
  EXPECT_EQ(SlotPixel(kCgPictureSlot, 10, 10), 0x008000u);
  // The outgoing picture moves to the frozen slot and fades out over the new one.
  EXPECT_EQ(SlotPixel(kCgFrozenSlot, 10, 10), 0x800000u);
  // The fade must run out first, or the next press would be spent on ending it.
  for (int c = 1; c <= 15; ++c) RunMachine();
  PressLeft();
  RunMachine();
  ReleaseLeft();
  EXPECT_EQ(SlotPixel(kCgPictureSlot, 10, 10), 0x000080u);
  for (int c = 1; c <= 15; ++c) RunMachine();
  PressLeft();  // after the last picture: back to the grid
  RunMachine();
  ReleaseLeft();
  // One for the step to the third picture and one for the return: leaving past the last picture
  // sounds like a step, not like the back sound, 2.
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{3, 3}));
  EXPECT_EQ(gCgMode.Phase, CgGrid);
  EXPECT_TRUE(gCgMode.ReturnFade);
  EXPECT_EQ(SlotPixel(kCgFrozenSlot, 10, 10), 0x000080u);
  // Over group 0's thumbnail, for the press and release at the end.
  MoveTo(100, 200);
  for (int c = 1; c <= 3; ++c) {
    RunMachine();
    ASSERT_EQ(SlotCues(kCgFrozenSlot).size(), 1u) << c;
    EXPECT_FLOAT_EQ(SlotCues(kCgFrozenSlot)[0].opacity, 1.0f - static_cast<float>(c) / 15.0f);
  }
  PressLeft();  // ends the fade; the tick takes no click
  RunMachine();
  EXPECT_FLOAT_EQ(SlotCues(kCgFrozenSlot).at(0).opacity, 1.0f - 4.0f / 15.0f);
  EXPECT_FALSE(gCgMode.ReturnFade);
  EXPECT_EQ(gCgMode.Phase, CgGrid);
  EXPECT_TRUE(TakeSystemSounds().empty());
  ReleaseLeft();  // the press was on a thumbnail: its release clicks it
  RunMachine();
  EXPECT_EQ(gCgMode.Phase, CgViewerShow);
  // The group opens again at its first picture, not at the one last seen.
  EXPECT_EQ(gCgMode.ViewerIndex, 0);
}

TEST_F(CgMode, ARightPressInTheViewerGoesBackToTheGridWithTheBackSound) {
  Open();
  Click(100, 200);
  TakeSystemSounds();
  PressRight();  // during the fade: ends it only
  RunMachine();
  EXPECT_EQ(gCgMode.Phase, CgViewerShow);
  EXPECT_TRUE(TakeSystemSounds().empty());
  // The first right press was used up by the fade; this second one leaves.
  PressRight();
  RunMachine();
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{2}));
  EXPECT_EQ(gCgMode.Phase, CgGrid);
  EXPECT_TRUE(gCgMode.ReturnFade);
  // Left from the first picture, so that is the image that fades out over the grid.
  EXPECT_EQ(SlotPixel(kCgFrozenSlot, 10, 10), 0x800000u);
  for (int c = 0; c < 15; ++c) RunMachine();
  EXPECT_FALSE(gCgMode.ReturnFade);
  EXPECT_EQ(gExtras.State, ExtrasCgMode);
}

TEST_F(CgMode, AClickWhereTheBackButtonOverlapsThumbnailFourOpensGroupFour) {
  Open();
  // Thumbnail 4 spans x from 998 to 1233 and y from 131 to 307, so the point is inside it as well
  // as on the button, and the thumbnail wins.
  Click(1100, 140);
  EXPECT_EQ(gExtras.State, ExtrasCgMode);
  EXPECT_EQ(gCgMode.Phase, CgViewerShow);
  EXPECT_EQ(gCgMode.ViewerGroup, 4);
  EXPECT_EQ(SlotPixel(kCgPictureSlot, 10, 10), 0x808000u);
}

TEST_F(CgMode, ALockedGroupIgnoresClicksAndTheBackButtonOrARightPressLeave) {
  Open();
  TakeSystemSounds();
  Click(300, 200);  // group 1, locked
  EXPECT_EQ(gCgMode.Phase, CgGrid);
  EXPECT_EQ(gExtras.State, ExtrasCgMode);
  EXPECT_TRUE(TakeSystemSounds().empty());
  // Above y = 131, where the thumbnails start, so only the button can take it.
  Click(1200, 100);  // the back button alone
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{1}));
  Open();
  MoveTo(5, 5);
  PressRight();
  RunMachine();
  EXPECT_EQ(gExtras.State, ExtrasTitle);
  // The list was not emptied after the second opening, so this also shows that opening makes no
  // sound.
  EXPECT_EQ(TakeSystemSounds(), (std::vector<int>{2}));
}

// Group 0 keeps its three unlocked pictures from the base, but the archive now has a variant for
// the first only and nothing at all for the third.
struct CgVariants : CgMode {
  CgVariants() {
    settings.CGMode = 1;
    WriteArchive("misc/bg.pk", {{"CG01-01waki.sg", Picture(0x400040)},
                                {"CG01-01.sg", Picture(0x800000)},
                                {"CG01-02.sg", Picture(0x008000)}});
  }
  // Waits out the 15 runs of the fade, so that the press steps on instead of ending it.
  void Next() {
    for (int c = 0; c < 15; ++c) RunMachine();
    PressLeft();
    RunMachine();
    ReleaseLeft();
  }
};

TEST_F(CgVariants, TheVariantComesFirstWithoutAPromptAndAMissingPictureAsksOnce) {
  Open();
  Click(100, 200);
  // The plain CG01-01 is in the archive too; its 0x800000 here would mean the variant was passed
  // over.
  EXPECT_EQ(SlotPixel(kCgPictureSlot, 10, 10), 0x400040u);
  EXPECT_TRUE(prompts.empty());
  Next();  // no variant: the plain picture, no prompt
  EXPECT_EQ(SlotPixel(kCgPictureSlot, 10, 10), 0x008000u);
  EXPECT_TRUE(prompts.empty());
  Next();  // neither: one prompt
  EXPECT_EQ(prompts.size(), 1u);
  // The missing picture does not close the viewer.
  EXPECT_EQ(gCgMode.Phase, CgViewerShow);
}

}  // namespace
