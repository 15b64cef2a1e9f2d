// Dumps of graphic objects: the layout byte by byte, round trips (a move saved as done, the
// variant name kept), and hostile dumps that must be refused without changing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "graphics/graphic_component.h"
#include "graphics/graphic_fixture.h"
#include "graphics/graphic_object.h"
#include "graphics/object_pool.h"
#include "tools/little_endian.h"

namespace {

using duzaz::TString;
using graphic_test::Animation;
using graphic_test::EntryRead;
using graphic_test::Layer;
using graphic_test::SolidPicture;
using tools::AppendU32;
using tools::FsgxFileWriter;

// A name is written as its bytes and one NUL, with no length in front, so "a.pk" takes 5 bytes,
// "walk.sg" 8 and "B" 2. The tests that reach into a dump by offset rest on these sizes.
void AppendName(std::vector<std::uint8_t>& out, std::string_view name) {
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

// The colours and floats all differ, so a dump that swaps two of them does not match. The floats
// are exact in binary, which lets the tests compare them with ==.
TDisplayParameters SomeParameters() {
  TDisplayParameters p;
  p.tone_on = 1;
  p.mirror_vertically = 1;
  p.tone_low = 0x010203;
  p.tone_middle = 0x405060;
  p.tone_high = 0x7F8F9F;
  p.tone_noise = 0.25f;
  p.gamma_red = 1.0f;
  p.gamma_green = 2.0f;
  p.gamma_blue = -0.5f;
  return p;
}

// The dump of the object the fixture builds, laid out from the dump's table.
std::vector<std::uint8_t> ExpectedDump() {
  std::vector<std::uint8_t> d;
  AppendName(d, "a.pk");
  AppendName(d, "walk.sg");
  AppendName(d, "B");
  // The two flags SomeParameters sets are the outer bytes; the two it leaves alone stay 0. With
  // three colours and four floats after them, the parameters take 4 + 12 + 16 = 32 bytes.
  d.insert(d.end(), {1, 0, 0, 1});
  AppendU32(d, 0x010203);
  AppendU32(d, 0x405060);
  AppendU32(d, 0x7F8F9F);
  for (float f : {0.25f, 1.0f, 2.0f, -0.5f}) AppendU32(d, std::bit_cast<std::uint32_t>(f));
  AppendU32(d, 1);                                // frame
  AppendU32(d, 300);                              // x: the target of the running move
  AppendU32(d, static_cast<std::uint32_t>(-40));  // y
  AppendU32(d, 300);                              // base x
  AppendU32(d, static_cast<std::uint32_t>(-40));  // base y
  d.push_back(0);                                 // queue empty
  AppendName(d, "a");                             // queued as given; upper-cased when selected
  d.push_back(1);                                 // loaded
  AppendU32(d, std::bit_cast<std::uint32_t>(0.25f));
  AppendU32(d, 7);  // z order
  return d;
}

class GraphicDump : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the entries have already reset the pool and
  // installed their reader when the compositor is set up.
  GraphicDump() {
    graphic_test::InitCompositor(o);
    graphic_test::AddWalkAnimation(entries);
  }

  // walk.sg in sequence "B" at frame 1, moving from (0, 0) to (300, -40), "a" queued.
  void Build(TAnimatedGraphic& g) {
    // "B" has two frames, so the three ticks take the frame from 0 to 1, back to 0 and to 1 again.
    // The move of length 10 has had only two ticks and is still running. "a" is queued after the
    // last tick, so it is still waiting when the object is dumped.
    const TDisplayParameters params = SomeParameters();
    g.LoadFile(o, TString("a.pk"), TString("walk"), &params, nullptr);
    g.SelectSequence("b");
    g.Tick();
    g.MoveTo(300, -40, 10);
    g.Tick();
    g.Tick();
    g.QueueSequence("a");
    g.SetAlpha(0.25f);
    g.SetZOrder(7);
  }

  static std::vector<std::uint8_t> DumpOf(const TSavableObject& g) {
    // The buffer is exactly DumpSize long, so each dump taken here also checks that Dump fills all
    // of what DumpSize promised.
    std::vector<std::uint8_t> out(g.DumpSize());
    EXPECT_EQ(g.Dump(out), out.size());
    return out;
  }

  graphic_test::RecordingEntries entries;
  TOstrel o;
};

TEST_F(GraphicDump, LaysTheObjectOutFieldByField) {
  TAnimatedGraphic g;
  Build(g);
  EXPECT_EQ(g.GetFrame(), 1);
  EXPECT_TRUE(g.IsMoving());
  const auto expected = ExpectedDump();
  EXPECT_EQ(g.DumpSize(), expected.size());
  EXPECT_EQ(DumpOf(g), expected);
  // One byte too few: Dump must return 0 and leave the whole buffer at its 0xEE filler, not write
  // the fields that would have fitted.
  std::vector<std::uint8_t> small(expected.size() - 1, 0xEE);
  EXPECT_EQ(g.Dump(small), 0u);
  EXPECT_EQ(small, std::vector<std::uint8_t>(expected.size() - 1, 0xEE));
}

TEST_F(GraphicDump, AnEmptyObjectDumpsTheSmallestDump) {
  TAnimatedGraphic g;
  EXPECT_EQ(g.DumpSize(), kMinGraphicDumpBytes);
  const auto d = DumpOf(g);
  // The full dump above has 79 bytes, 13 of them characters of its four names. Without those, 66
  // remain: four lone NULs, 32 bytes of parameters, five integers, two flag bytes, the alpha and
  // the z order.
  EXPECT_EQ(d.size(), 66u);
  EXPECT_EQ(TAnimatedGraphic::MeasureDump(d), 66u);
}

TEST_F(GraphicDump, RestoreShowsTheMoveDoneAndTheSavedState) {
  TAnimatedGraphic g;
  Build(g);
  const auto dump = DumpOf(g);
  // Drops the reads Build caused, so that the front entry checked below is the first one Restore
  // makes.
  entries.ForgetReads();
  TAnimatedGraphic r;
  // A z order unlike the saved one shows that the 7 checked below comes from the dump.
  r.SetZOrder(99);
  ASSERT_EQ(r.Restore(&o, nullptr, nullptr, dump), dump.size());
  EXPECT_EQ(entries.Reads().front(), (EntryRead{"a.pk", "walk.sg", true}));
  EXPECT_EQ(r.Name().NarrowView(), "walk.sg");
  EXPECT_EQ(r.SequenceName().NarrowView(), "B");
  EXPECT_EQ(r.GetFrame(), 1);
  // The dump holds only the target of the move and nothing of its progress, so the restored object
  // stands at (300, -40) at once.
  EXPECT_FALSE(r.IsMoving());
  EXPECT_EQ(r.X(), 300);
  EXPECT_EQ(r.Y(), -40);
  EXPECT_EQ(r.BaseX(), 300);
  EXPECT_FALSE(r.QueueEmpty());
  EXPECT_EQ(r.QueuedSequence().NarrowView(), "a");
  EXPECT_EQ(r.Alpha(), 0.25f);
  EXPECT_EQ(r.GetZOrder(), 7);
  EXPECT_EQ(r.DisplayParameters(), SomeParameters());
  // Restored, it dumps as it was saved.
  EXPECT_EQ(DumpOf(r), dump);
}

TEST_F(GraphicDump, AnEmptyNameReleasesTheObject) {
  TAnimatedGraphic empty;
  empty.SetPosition(3, 4);
  empty.MoveTo(3, 4, 0);
  const auto dump = DumpOf(empty);
  TAnimatedGraphic g;
  Build(g);
  // Restoring over a loaded object must give its slots back even though the dump names nothing to
  // load in their place; the slot count of 0 below checks that.
  ASSERT_EQ(g.Restore(&o, nullptr, nullptr, dump), dump.size());
  EXPECT_TRUE(g.Name().IsEmpty());
  EXPECT_FALSE(g.IsLoaded());
  EXPECT_EQ(g.X(), 3);
  EXPECT_EQ(g.Y(), 4);
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

TEST_F(GraphicDump, ASavedVariantNameLoadsAgainWhateverCGModeSays) {
  entries.Add("a.pk", "bg01waki.sg", SolidPicture(4, 4, 0x00FF00));
  TSettings cg_on(false);
  cg_on.CGMode = 1;
  TAnimatedGraphic shown;
  shown.LoadFile(o, TString("a.pk"), TString("bg01"), nullptr, &cg_on);
  ASSERT_EQ(shown.Name().NarrowView(), "bg01waki.sg");
  const auto dump = DumpOf(shown);
  TSettings cg_off(false);
  for (TSettings* settings : {&cg_off, &cg_on}) {
    entries.ForgetReads();
    TAnimatedGraphic r;
    ASSERT_EQ(r.Restore(&o, nullptr, settings, dump), dump.size());
    EXPECT_TRUE(r.IsLoaded());
    EXPECT_EQ(r.Name().NarrowView(), "bg01waki.sg");
    // With CGMode 1 the saved name is itself first tried with the suffix, as "bg01waki.sgwaki",
    // which is absent; then come "bg01waki.sg" and its mask, 3 reads in all. Otherwise the first
    // of these is left out.
    EXPECT_EQ(entries.Reads().size(), settings->CGMode == 1 ? 3u : 2u);
  }
}

// The check a load makes before it changes anything: the picture a loaded object names is
// looked up without the prompt; a dump naming none, or a refused dump, names nothing.
TEST_F(GraphicDump, AMissingPictureIsNamedWithoutAPrompt) {
  TAnimatedGraphic g;
  Build(g);
  const auto dump = DumpOf(g);
  entries.ForgetReads();
  EXPECT_EQ(TAnimatedGraphic::MissingPicture(dump, nullptr), std::nullopt);
  auto elsewhere = dump;
  const std::string_view walk = "walk.sg";
  const auto at = std::search(elsewhere.begin(), elsewhere.end(), walk.begin(), walk.end());
  ASSERT_NE(at, elsewhere.end());
  // One letter is overwritten in place, giving "wxlk.sg". The length stays the same, so every
  // later field keeps its offset and the dump is still well formed.
  at[1] = 'x';
  EXPECT_EQ(TAnimatedGraphic::MissingPicture(elsewhere, nullptr), "wxlk.sg");
  for (const EntryRead& read : entries.Reads()) EXPECT_FALSE(read.prompt) << read.entry;
  TAnimatedGraphic empty;
  EXPECT_EQ(TAnimatedGraphic::MissingPicture(DumpOf(empty), nullptr), std::nullopt);
  // Ten bytes hold "a.pk" with its NUL and then "wxlk." without one, so the dump is refused before
  // any picture name can be taken from it.
  EXPECT_EQ(TAnimatedGraphic::MissingPicture(std::span(elsewhere).first(10), nullptr),
            std::nullopt);

  // The scene names the first of its objects whose picture is missing.
  TGraphicComponent scene;
  scene.Resize(1, 4, 0, 2, 0);
  scene.GetSprite(2).LoadFile(o, TString("a.pk"), TString("walk"), nullptr, nullptr);
  auto sceneDump = DumpOf(scene);
  EXPECT_EQ(TGraphicComponent::MissingPicture(sceneDump, nullptr), std::nullopt);
  const auto sceneAt = std::search(sceneDump.begin(), sceneDump.end(), walk.begin(), walk.end());
  ASSERT_NE(sceneAt, sceneDump.end());
  sceneAt[1] = 'x';
  EXPECT_EQ(TGraphicComponent::MissingPicture(sceneDump, nullptr), "wxlk.sg");
  // The look-up works on the dump's bytes alone; the live sprite keeps the name it had.
  EXPECT_EQ(scene.GetSprite(2).Name().NarrowView(), "walk.sg");
}

TEST_F(GraphicDump, AFramePastTheSequenceCountsAsZero) {
  TAnimatedGraphic g;
  Build(g);
  // The names take 5 + 8 + 2 bytes and the parameters 32, which puts the frame at offset 47.
  // Sequence "B" has only the frames 0 and 1, so 99 lies past its end.
  auto dump = DumpOf(g);
  // The frame field follows the three names and the parameters.
  tools::SetU32(dump, 5 + 8 + 2 + 32, 99);
  TAnimatedGraphic r;
  ASSERT_EQ(r.Restore(&o, nullptr, nullptr, dump), dump.size());
  EXPECT_EQ(r.GetFrame(), 0);
  r.SetAlpha(1.0f);
  o.BeginCues(true);
  EXPECT_TRUE(r.Draw(o, 0, 0, 1.0f, nullptr, false));
  ASSERT_EQ(graphic_test::ImageCues(o).size(), 1u);
  // 140 centres the 40-wide picture on the 320-wide screen, 300 is the restored position, and 10
  // is the layer's x in frame 0 of "B". Frame 1 would give 11, so the cue shows which frame was
  // drawn.
  EXPECT_EQ(graphic_test::ImageCues(o)[0].x, 140 + 300 + 10);
  r.Tick();
  EXPECT_EQ(r.GetFrame(), 1);
  // The top bit alone is the lowest negative number when read as signed, so a check against the
  // upper end only would let it through.
  tools::SetU32(dump, 5 + 8 + 2 + 32, 0x80000000);
  ASSERT_EQ(r.Restore(&o, nullptr, nullptr, dump), dump.size());
  EXPECT_EQ(r.GetFrame(), 0);
}

// Dumps that must change nothing: every cut, a missing NUL, names that leave the program's
// folders, no compositor.
TEST_F(GraphicDump, HostileDumpsAreRefusedWhole) {
  TAnimatedGraphic g;
  Build(g);
  const auto dump = DumpOf(g);
  std::vector<std::vector<std::uint8_t>> hostile;
  // Cuts of every length from 0 to one byte short of the whole, so a cut falls inside each field
  // and on each boundary.
  for (std::size_t n = 0; n < dump.size(); ++n)
    hostile.emplace_back(dump.begin(), dump.begin() + static_cast<long>(n));
  // Longer than the smallest dump, so its size alone does not rule it out; what it lacks is a NUL
  // to end the first name.
  hostile.emplace_back(200, 'a');
  for (std::string_view archive : {"../a.pk", "/etc/a.pk", "a.pk"}) {
    for (std::string_view name : {"x.sg", "..\\x.sg", "C:/x.sg"}) {
      if (archive == "a.pk" && name == "x.sg") continue;
      std::vector<std::uint8_t> d;
      AppendName(d, archive);
      AppendName(d, name);
      // Everything after the first two names, from offset 13 on, comes from a good dump, so only
      // the names can be the reason for the refusal.
      d.insert(d.end(), dump.begin() + 5 + 8, dump.end());
      hostile.push_back(d);
    }
  }
  TAnimatedGraphic target;
  // The target is loaded and in the middle of a move, so a field written before the refusal would
  // show in its dump, and a move cut short would show in IsMoving.
  Build(target);
  const auto before = DumpOf(target);
  const int slots = ObjectSlotsInUse();
  entries.ForgetReads();
  for (const auto& d : hostile) {
    EXPECT_EQ(target.Restore(&o, nullptr, nullptr, d), 0u) << d.size();
    EXPECT_EQ(TAnimatedGraphic::MeasureDump(d), std::nullopt) << d.size();
  }
  EXPECT_EQ(target.Restore(nullptr, nullptr, nullptr, dump), 0u);
  EXPECT_EQ(DumpOf(target), before);
  EXPECT_TRUE(target.IsMoving());
  EXPECT_EQ(ObjectSlotsInUse(), slots);
  // Refusal must come before any archive access: no entry is asked for, not even by the good dump
  // given without a compositor.
  EXPECT_TRUE(entries.Reads().empty());
}

TEST_F(GraphicDump, ASinglePictureSavesNothing) {
  TSingleGraphic single;
  single.LoadMemory(o, SolidPicture(4, 4, 0), nullptr);
  EXPECT_EQ(single.DumpSize(), 0u);
  // Filler bytes make a stray write by Dump visible, and they then serve as a dump that Restore
  // must turn down.
  std::vector<std::uint8_t> out(8, 0xEE);
  EXPECT_EQ(single.Dump(out), 0u);
  EXPECT_EQ(single.Restore(&o, nullptr, nullptr, out), 0u);
  EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0xEE));
}

}  // namespace

namespace {

TEST_F(GraphicDump, ANameThatIsNotShiftJisKeepsItsExtensionAcrossSaves) {
  // 0xE9 needs a trail byte of 0x40 or more: the name does not convert, but its "." stands.
  const std::string name = "x.\xE9&";
  entries.Add("a.pk", name, SolidPicture(4, 4, 0));
  TAnimatedGraphic g;
  g.LoadFile(o, TString("a.pk"), TString(std::string_view(name)), nullptr, nullptr);
  ASSERT_TRUE(g.IsLoaded());
  auto dump = DumpOf(g);
  // Each round's object must dump exactly the bytes it was restored from. If the extension were
  // not recognised, ".sg" would be appended and the name would grow with every save.
  for (int round = 0; round < 2; ++round) {
    TAnimatedGraphic r;
    ASSERT_EQ(r.Restore(&o, nullptr, nullptr, dump), dump.size());
    EXPECT_EQ(r.Name().NarrowView(), name);
    EXPECT_EQ(DumpOf(r), dump);
  }
}

}  // namespace
