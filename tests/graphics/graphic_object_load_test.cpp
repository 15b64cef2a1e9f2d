// Loading graphic objects: what each kind of file builds, the names read (variant, extension,
// mask overlay) with their prompt flags, and damaged or cyclic files that must end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "graphics/graphic_fixture.h"
#include "graphics/graphic_object.h"
#include "graphics/object_pool.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

using duzaz::TString;
using graphic_test::Animation;
using graphic_test::EntryRead;
using graphic_test::ImageCue;
using graphic_test::ImageCues;
using graphic_test::Layer;
using graphic_test::SolidPicture;
using tools::FsgxFileWriter;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

// A 40 x 30 picture drawn at (0, 0) on the 320 x 240 screen sits at (140, 105).
constexpr int kCentreX = 140, kCentreY = 105;

class GraphicLoad : public ::testing::Test {
 protected:
  // The entries, declared first, reset the pool beforehand, so slot numbers in each test start
  // from an empty pool.
  GraphicLoad() { graphic_test::InitCompositor(o); }

  void LoadTop(TAnimatedGraphic& g, const TSettings* settings = nullptr) {
    g.LoadFile(o, TString("a.pk"), TString("top.sg"), nullptr, settings);
  }
  // The image cues the object's Draw appends to a fresh list.
  std::vector<ImageCue> Drawn(const TAnimatedGraphic& g, bool* result = nullptr) {
    // A fresh list keeps cues of earlier draws out. The result is handed back apart from the cues,
    // because Draw can append cues and still return false.
    o.BeginCues(true);
    const bool drawn = g.Draw(o, 0, 0, 1.0f, nullptr, false);
    if (result) *result = drawn;
    return ImageCues(o);
  }

  graphic_test::RecordingEntries entries;
  TOstrel o;
};

// One file and what the object loaded from it must show. The frame count is 1 even without a
// sequence, and the slots include the object's own, so a file that builds nothing still counts 1.
struct BuildCase {
  const char* what;
  std::vector<std::uint8_t> top;
  int sequences;
  int frame_count;
  bool still;
  bool drawn;
  std::vector<ImageCue> cues;
  int slots_in_use;
};

// The local picture and inner animation can be captured by reference because Animation runs each
// callback before it returns; only finished bytes are stored in the cases.
std::vector<BuildCase> BuildCases() {
  const auto picture = SolidPicture(40, 30, kRed);
  const auto inner = Animation([](FsgxFileWriter& w) {
    w.AddExternal(1, "p.sg");
    w.AddSequence(0, std::nullopt, {Layer(1, 0, 3, 4)});
  });
  return {
      {"plain picture", picture, 1, 1, true, true, {{512, kCentreX, kCentreY, 1.0f}}, 2},
      {"no cSEQ",
       Animation([](FsgxFileWriter& w) { w.AddExternal(1, "p.sg"); }),
       0,
       1,
       true,
       false,
       {},
       1},
      {"no cOBJ",
       Animation([](FsgxFileWriter& w) { w.AddSequence(0, "a", {Layer(1)}); }),
       0,
       1,
       true,
       false,
       {},
       1},
      // Component, then its picture, then the object itself take the pool's slots.
      {"external",
       Animation([](FsgxFileWriter& w) {
         // The layer's offset adds to the centred place: 140 + 5 = 145 and 105 + 6 = 111. The cue
         // names slot 512, the first of the pool, which holds the picture.
         w.AddExternal(1, "p.sg");
         w.AddSequence(0, "", {Layer(1, 0, 5, 6)});
       }),
       1,
       1,
       true,
       true,
       {{512, kCentreX + 5, kCentreY + 6, 1.0f}},
       3},
      {"embedded",
       Animation([&](FsgxFileWriter& w) {
         // The cue names slot 513, the component's capture, not the picture in 512. It covers the
         // screen from (0, 0), so the layer's offset does not show in the cue, while the 0.5 does.
         w.AddEmbedded(1, picture);
         w.AddSequence(0, "", {Layer(1, 0, -5, 6, 0.5f)});
       }),
       // A layer's alpha is the component's group opacity: its capture is what is drawn.
       1,
       1,
       true,
       true,
       {{513, 0, 0, 0.5f}},
       3},
      // The embedded animation's external resolves in the parent's archive.
      {"nested",
       Animation([&](FsgxFileWriter& w) {
         // Offsets of both levels add up: 10 + 3 = 13 across and 20 + 4 = 24 down. The first two
         // frames are alike, so the cue is the same after the one tick the test gives this case.
         // The four slots are the picture, the inner component, the outer component and the
         // object.
         w.AddEmbedded(1, inner);
         w.AddSequence(0, "", {Layer(1, 0, 10, 20), Layer(1, 0, 10, 20), Layer(1)});
       }),
       1,
       3,
       false,
       true,
       {{512, kCentreX + 13, kCentreY + 24, 1.0f}},
       4},
      {"replaced cOBJ: the first is released",
       Animation([](FsgxFileWriter& w) {
         // Both entries carry the id 1, and the later one wins. "q.sg" is 60 wide, so it is
         // centred at (320 - 60) / 2 = 130, ten left of the usual 140. It sits in slot 512 and the
         // total is still 3, which shows that the first picture's slots were given back.
         w.AddExternal(1, "p.sg");
         w.AddExternal(1, "q.sg");
         w.AddSequence(0, "", {Layer(1)});
       }),
       1,
       1,
       true,
       true,
       {{512, kCentreX - 10, kCentreY, 1.0f}},
       3},
      {"the empty-name sequence is selected",
       Animation([](FsgxFileWriter& w) {
         // The x offsets tell the sequences apart: 2 comes from the one with the empty name,
         // though "a" stands before it in the file.
         w.AddExternal(1, "p.sg");
         w.AddSequence(0, "a", {Layer(1, 0, 1)});
         w.AddSequence(1, "", {Layer(1, 0, 2)});
       }),
       2,
       1,
       true,
       true,
       {{512, kCentreX + 2, kCentreY, 1.0f}},
       3},
      {"without one the first stays current",
       Animation([](FsgxFileWriter& w) {
         // No sequence has the empty name here, so the offset must be 1, from the first in the
         // file.
         w.AddExternal(1, "p.sg");
         w.AddSequence(0, "a", {Layer(1, 0, 1)});
         w.AddSequence(1, "b", {Layer(1, 0, 2)});
       }),
       2,
       1,
       true,
       true,
       {{512, kCentreX + 1, kCentreY, 1.0f}},
       3},
      {"a layer naming a missing object",
       Animation([](FsgxFileWriter& w) {
         // Three layers name the objects 2, 0 and 1, of which only 1 exists. The missing ones do
         // not stop the layer after them, so the picture's cue is there, yet Draw reports false.
         w.AddExternal(1, "p.sg");
         w.AddSequence(0, "", {tools::FsgxFrameFields{{2}, {0}, {1}}});
       }),
       1,
       1,
       true,
       false,
       {{512, kCentreX, kCentreY, 1.0f}},
       3},
      {"unrecognised magic",
       std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0, 0, 0, 0},
       0,
       1,
       true,
       false,
       {},
       1},
  };
}

TEST_F(GraphicLoad, EachKindOfFileBuildsWhatItDescribes) {
  for (const BuildCase& c : BuildCases()) {
    SCOPED_TRACE(c.what);
    // Each case puts its own file under the same name. The pool is emptied at the end of every
    // case, so the expected slot numbers hold whatever ran before.
    entries.Add("a.pk", "top.sg", c.top);
    entries.Add("a.pk", "p.sg", SolidPicture(40, 30, kRed));
    entries.Add("a.pk", "q.sg", SolidPicture(60, 30, kBlue));
    {
      TAnimatedGraphic g;
      LoadTop(g);
      EXPECT_TRUE(g.IsLoaded());
      EXPECT_EQ(g.Name().NarrowView(), "top.sg");
      EXPECT_EQ(static_cast<int>(g.Sequences().size()), c.sequences);
      // Only the three-frame case is ticked, so the others are measured just as loading left them.
      if (c.frame_count == 3) g.Tick();
      EXPECT_EQ(g.GetFrameCount(), c.frame_count);
      EXPECT_EQ(g.IsStill(), c.still);
      bool drawn = false;
      EXPECT_EQ(Drawn(g, &drawn), c.cues);
      EXPECT_EQ(drawn, c.drawn);
      EXPECT_EQ(ObjectSlotsInUse(), c.slots_in_use);
      // Files inside files must keep to the parent's archive, so the check covers nested reads
      // too.
      for (const EntryRead& read : entries.Reads()) EXPECT_EQ(read.archive, "a.pk");
      g.Release(o);
      EXPECT_EQ(ObjectSlotsInUse(), 0);
    }
    entries.ForgetReads();
  }
}

TEST_F(GraphicLoad, NComponentsTakeOnePlusTwoNPoolSlots) {
  for (int n = 0; n <= 5; ++n) {
    entries.Add("a.pk", "p.sg", SolidPicture(8, 8, kRed));
    entries.Add("a.pk", "top.sg", Animation([n](FsgxFileWriter& w) {
                  for (int i = 1; i <= n; ++i) w.AddExternal(static_cast<std::uint16_t>(i), "p.sg");
                  w.AddSequence(0, "", {Layer(1)});
                }));
    TAnimatedGraphic g;
    LoadTop(g);
    // Each component takes one slot for itself and one for its picture, and the object takes one
    // more: 1 for no components, 11 for five. Naming the same "p.sg" each time does not share
    // slots.
    EXPECT_EQ(ObjectSlotsInUse(), 1 + 2 * n) << n;
    g.Release(o);
  }
}

TEST_F(GraphicLoad, AnAnimationThatNamesItselfEndsAtTheNestingLimit) {
  entries.Add("a.pk", "top.sg", Animation([](FsgxFileWriter& w) {
                w.AddExternal(1, "top.sg");
                w.AddSequence(0, "", {Layer(1)});
              }));
  TAnimatedGraphic g;
  LoadTop(g);
  // The object and 8 nested copies each read the file and look for its mask.
  EXPECT_EQ(entries.Reads().size(), 2u * (kMaxGraphicNesting + 1));
  // The copy that would go one level too deep is dropped before it reads anything, so it counts
  // here but not among the reads or slots. No level holds a picture, so each of the nine objects
  // uses one slot and nothing is drawn.
  EXPECT_EQ(GraphicObjectCounters().objects_dropped, 1u);
  EXPECT_EQ(ObjectSlotsInUse(), kMaxGraphicNesting + 1);
  bool drawn = true;
  EXPECT_TRUE(Drawn(g, &drawn).empty());
  EXPECT_FALSE(drawn);
  g.Release(o);
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

TEST_F(GraphicLoad, ManyComponentsAtOneNestedFileStopAtTheObjectCap) {
  entries.Add("a.pk", "top.sg", Animation([](FsgxFileWriter& w) {
                // Ten references per level multiply: the nesting limit alone would still allow 10
                // objects, then 100, then 1000 and so on through eight levels. The cap on objects
                // per load is what ends this quickly.
                for (std::uint16_t i = 1; i <= 10; ++i) w.AddExternal(i, "top.sg");
                w.AddSequence(0, "", {Layer(1), Layer(2)});
              }));
  TAnimatedGraphic g;
  LoadTop(g);
  // Each created object read its file and its mask once; the cap ends the rest.
  EXPECT_EQ(entries.Reads().size(), 2u * (kMaxObjectsPerLoad + 1));
  EXPECT_GT(GraphicObjectCounters().objects_dropped, 0u);
  // The load also uses up the pool: every slot is taken and one request for another finds none.
  // That is counted, and the load still ends in an object whose Release gives all slots back.
  EXPECT_EQ(GraphicObjectCounters().pool_exhausted, 1u);
  EXPECT_EQ(ObjectSlotsInUse(), kObjectSlotCount);
  g.Release(o);
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

// Lengths, counts and offsets that the data cannot back must end neither in a hang nor in an
// access past the file. The object must still take a draw, a tick and a release, and leave no slot
// behind.
TEST_F(GraphicLoad, DamagedFilesLoadWhatFitsAndNothingElse) {
  const std::vector<std::vector<std::uint8_t>> files = {
      Animation([](FsgxFileWriter& w) {
        // The external's name has no NUL to end it, so it must not be read on into the bytes that
        // follow.
        w.AddExternal(1, "p.sg", {.drop_nul = true});
        w.AddSequence(0, "", {Layer(1)});
      }),
      Animation([](FsgxFileWriter& w) {
        // The embedded file is an animation's magic followed by the largest 32-bit length, with no
        // data behind it. The frame count of the sequence is just as large.
        w.AddEmbedded(1, std::vector<std::uint8_t>{'f', 'S', 'G', 'X', 0xFF, 0xFF, 0xFF, 0xFF});
        w.AddSequence(0, "", {Layer(1)}, {.frame_count = 0xFFFFFFFF});
      }),
      Animation([](FsgxFileWriter& w) {
        w.AddEmbedded(1, SolidPicture(4, 4, kRed), {.data_offset = 0x10000});
        // 0x7FFFFFFF is still positive as a signed number, so a test for negative counts would not
        // catch it; it has to be held against the bytes present.
        w.AddSequence(0, "", {Layer(1)}, {.first_layer_count = 0x7FFFFFFF});
      }),
  };
  for (const auto& file : files) {
    entries.Add("a.pk", "top.sg", file);
    TAnimatedGraphic g;
    LoadTop(g);
    EXPECT_TRUE(Drawn(g).empty());
    g.Tick();
    g.Release(o);
    EXPECT_EQ(ObjectSlotsInUse(), 0);
  }
}

// The names read for each name form, with the variant asked for or not and present or not.
struct NameCase {
  // The reads are compared in order and with their prompt flags. The variant flag picks the
  // settings a case runs under, and the loaded name is the one the object must report afterwards.
  const char* name;
  bool variant;
  bool variant_present;
  std::vector<EntryRead> reads;  // mask look-ups included
  const char* loaded;
};

// The variant is asked for first and without a prompt, since its absence is normal; the plain name
// follows with one, and the mask is looked up for whichever was found. In "bg01.waki" the suffix
// lands behind the dot and so forms an extension, which is why no ".sg" follows, while the plain
// "bg01." becomes "bg01..sg".
std::vector<NameCase> NameCases() {
  return {
      {"bg01",
       false,
       false,
       {{"a.pk", "bg01.sg", true}, {"a.pk", "mask/bg01.sg", false}},
       "bg01.sg"},
      {"bg01",
       false,
       true,
       {{"a.pk", "bg01.sg", true}, {"a.pk", "mask/bg01.sg", false}},
       "bg01.sg"},
      {"bg01",
       true,
       true,
       {{"a.pk", "bg01waki.sg", false}, {"a.pk", "mask/bg01waki.sg", false}},
       "bg01waki.sg"},
      {"bg01",
       true,
       false,
       {{"a.pk", "bg01waki.sg", false}, {"a.pk", "bg01.sg", true}, {"a.pk", "mask/bg01.sg", false}},
       "bg01.sg"},
      {"bg01.sg",
       false,
       false,
       {{"a.pk", "bg01.sg", true}, {"a.pk", "mask/bg01.sg", false}},
       "bg01.sg"},
      // A name with an extension gets the suffix after it.
      {"bg01.sg",
       true,
       true,
       {{"a.pk", "bg01.sgwaki", false}, {"a.pk", "mask/bg01.sgwaki", false}},
       "bg01.sgwaki"},
      {"bg01.sg",
       true,
       false,
       {{"a.pk", "bg01.sgwaki", false}, {"a.pk", "bg01.sg", true}, {"a.pk", "mask/bg01.sg", false}},
       "bg01.sg"},
      // A trailing "." counts as no extension.
      {"bg01.",
       false,
       false,
       {{"a.pk", "bg01..sg", true}, {"a.pk", "mask/bg01..sg", false}},
       "bg01..sg"},
      {"bg01.",
       true,
       true,
       {{"a.pk", "bg01.waki", false}, {"a.pk", "mask/bg01.waki", false}},
       "bg01.waki"},
      {"bg01.",
       true,
       false,
       {{"a.pk", "bg01.waki", false}, {"a.pk", "bg01..sg", true}, {"a.pk", "mask/bg01..sg", false}},
       "bg01..sg"},
  };
}

TEST_F(GraphicLoad, NamesFollowTheVariantAndExtensionRules) {
  TSettings cg_on(false), cg_off(false);
  cg_on.CGMode = 1;
  cg_off.CGMode = 0;
  struct Settings {
    const TSettings* settings;
    bool asks_variant;
  };
  // Missing settings and CGMode 0 must behave alike, so each case without a variant runs under
  // both, and each case with one runs only under CGMode 1.
  const Settings settings[] = {{nullptr, false}, {&cg_off, false}, {&cg_on, true}};
  for (const NameCase& c : NameCases()) {
    for (const Settings& s : settings) {
      if (s.asks_variant != c.variant) continue;
      SCOPED_TRACE(std::string(c.name) + (c.variant_present ? " present" : " absent"));
      // A new recorder for each run takes over as the reader and starts with an empty archive, so
      // no variant or read of an earlier run is left. The object is declared after it and is
      // destroyed first.
      graphic_test::RecordingEntries names;
      for (const char* plain : {"bg01.sg", "bg01..sg"})
        names.Add("a.pk", plain, SolidPicture(4, 4, kRed));
      if (c.variant_present) {
        // All three spellings of the variant are present at once, so a wrongly formed name would
        // load something and be caught by the list of reads.
        for (const char* variant : {"bg01waki.sg", "bg01.sgwaki", "bg01.waki"})
          names.Add("a.pk", variant, SolidPicture(4, 4, kBlue));
      }
      TAnimatedGraphic g;
      g.LoadFile(o, TString("a.pk"), TString(c.name), nullptr, s.settings);
      EXPECT_EQ(names.Reads(), c.reads);
      EXPECT_EQ(g.Name().NarrowView(), c.loaded);
      EXPECT_EQ(g.Archive().NarrowView(), "a.pk");
      EXPECT_TRUE(g.IsLoaded());
      g.Release(o);
    }
  }
}

TEST_F(GraphicLoad, AMissingPictureKeepsItsNamesAndLoadsNothing) {
  TAnimatedGraphic g;
  g.LoadFile(o, TString("a.pk"), TString("gone"), nullptr, nullptr);
  // One read only: when the picture itself is not found, no mask is looked up for it. The name is
  // kept with the extension already added.
  EXPECT_EQ(entries.Reads(), (std::vector<EntryRead>{{"a.pk", "gone.sg", true}}));
  EXPECT_EQ(g.Name().NarrowView(), "gone.sg");
  EXPECT_FALSE(g.IsLoaded());
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

TEST_F(GraphicLoad, ASinglePictureAppendsTheExtensionOnlyWithoutAnyDot) {
  TSettings cg_on(false);
  cg_on.CGMode = 1;
  struct Case {
    const char* name;
    const TSettings* settings;
    std::vector<EntryRead> reads;
  };
  // Unlike an animated object, a single picture takes "bg01." as it stands and does not turn it
  // into "bg01..sg". No mask is asked for either.
  const Case cases[] = {
      {"bg01", nullptr, {{"a.pk", "bg01.sg", true}}},
      {"bg01.", nullptr, {{"a.pk", "bg01.", true}}},
      {"bg01", &cg_on, {{"a.pk", "bg01waki.sg", false}, {"a.pk", "bg01.sg", true}}},
      {"bg01.", &cg_on, {{"a.pk", "bg01.waki", false}, {"a.pk", "bg01.", true}}},
  };
  for (const Case& c : cases) {
    graphic_test::RecordingEntries names;
    names.Add("a.pk", "bg01.sg", SolidPicture(6, 4, kRed));
    TSingleGraphic single;
    single.LoadFile(o, TString("a.pk"), TString(c.name), nullptr, c.settings);
    EXPECT_EQ(names.Reads(), c.reads) << c.name;
    // Only "bg01.sg" exists, so the name with the trailing dot finds nothing and the width stays
    // 0.
    EXPECT_EQ(single.GetWidth(), std::string_view(c.name) == "bg01" ? 6 : 0) << c.name;
    single.Release(o);
  }
}

TEST_F(GraphicLoad, TheMaskOverlayComesFromTheMaskFolderBesideThePicture) {
  // The name keeps its "\" for its own read; the overlay's name has "/" throughout. The
  // overlay's external resolves in the object's archive.
  entries.Add("a.pk", "ev\\ev01.sg", SolidPicture(40, 30, kRed));
  // The mask folder goes between the folder and the file name: "ev/" and "ev01.sg" give
  // "ev/mask/ev01.sg". The external "m.sg" has no folder, so its own mask is looked for at
  // "mask/m.sg".
  entries.Add("a.pk", "ev/mask/ev01.sg", Animation([](FsgxFileWriter& w) {
                w.AddExternal(1, "m.sg");
                w.AddSequence(0, "", {Layer(1, 0, 7, 0)});
              }));
  entries.Add("a.pk", "m.sg", SolidPicture(40, 30, kBlue));
  TAnimatedGraphic g;
  g.LoadFile(o, TString("a.pk"), TString("ev\\ev01.sg"), nullptr, nullptr);
  EXPECT_EQ(entries.Reads(), (std::vector<EntryRead>{{"a.pk", "ev\\ev01.sg", true},
                                                     {"a.pk", "ev/mask/ev01.sg", false},
                                                     {"a.pk", "m.sg", true},
                                                     {"a.pk", "mask/m.sg", false}}));
  ASSERT_NE(g.MaskOverlay(), nullptr);
  EXPECT_TRUE(g.MaskOverlay()->Name().IsEmpty());
  g.SetPosition(100, 0);
  o.BeginCues(true);
  EXPECT_TRUE(g.Draw(o, 1, 2, 1.0f, nullptr, false));
  // The caller's (1, 2) adds to the object's (100, 0) and the centre: x is 140 + 100 + 1 = 241 and
  // y is 105 + 2 = 107.
  EXPECT_EQ(ImageCues(o), (std::vector<ImageCue>{{512, kCentreX + 101, kCentreY + 2, 1.0f}}));
  // With masks the overlay follows at the caller's position, not the object's.
  o.BeginCues(true);
  EXPECT_TRUE(g.Draw(o, 1, 2, 1.0f, nullptr, true));
  const auto cues = ImageCues(o);
  ASSERT_EQ(cues.size(), 2u);
  // The object's 100 is left out here: 140 + 1 from the caller + 7 from the overlay's layer = 148.
  // The object's picture and capture hold slots 512 and 513, so the overlay's picture is in 514.
  // Its cue comes second, so it is drawn over the picture.
  EXPECT_EQ(cues[1], (ImageCue{514, kCentreX + 8, kCentreY + 2, 1.0f}));
  g.Release(o);
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

TEST_F(GraphicLoad, TheFallbackObjectRefusesLoads) {
  entries.Add("a.pk", "top.sg", SolidPicture(4, 4, kRed));
  TAnimatedGraphic fallback;
  // From here on both ways of loading must do nothing. The refusal comes before the archive is
  // asked or a slot is taken, as the checks below show.
  fallback.RefuseLoads();
  LoadTop(fallback);
  fallback.LoadMemory(o, SolidPicture(4, 4, kRed), nullptr);
  EXPECT_FALSE(fallback.IsLoaded());
  EXPECT_TRUE(entries.Reads().empty());
  EXPECT_EQ(ObjectSlotsInUse(), 0);
}

TEST_F(GraphicLoad, LoadMemoryReleasesFirstAndCopiesTheParameters) {
  TDisplayParameters params;
  params.gamma_on = 1;
  params.gamma_red = 1.5f;
  TAnimatedGraphic g;
  g.LoadMemory(o, SolidPicture(4, 4, kRed), &params);
  EXPECT_EQ(g.DisplayParameters(), params);
  EXPECT_EQ(ObjectSlotsInUse(), 2);
  g.LoadMemory(o, SolidPicture(4, 4, kRed), nullptr);
  // Release zeroed the parameters; a load without any keeps them so.
  EXPECT_EQ(g.DisplayParameters(), TDisplayParameters{});
  // Still two slots, the picture's and the object's own; a load that did not release first would
  // hold more.
  EXPECT_EQ(ObjectSlotsInUse(), 2);
}

}  // namespace

namespace {

// The slot's first frame as B, G, R, T bytes.
std::vector<std::uint8_t> SlotPixels(TOstrel& o, int slot) {
  // The pixels are returned as a copy, so a result stays as it was when the slot is loaded again.
  // The slot must already hold a picture.
  const TFrame& frame = o.Slot(slot)->GetFrame(0);
  return frame.data;
}

TEST_F(GraphicLoad, ASinglePictureTakesToneThenGammaThenMirror) {
  tools::SgPicture ramp{8, 2, {}};
  for (int i = 0; i < 16; ++i) {
    // Blue rises from 0 to 240 while green falls from 255 to 15. The channels therefore react
    // differently to tone and gamma, and each row differs from its mirror image.
    const auto v = static_cast<std::uint8_t>(i * 16);
    ramp.bgra.insert(ramp.bgra.end(), {v, static_cast<std::uint8_t>(255 - v), 40, 255});
  }
  const auto file = *tools::WriteSgFile(0, false, ramp);
  TDisplayParameters params;
  params.tone_on = 1;
  params.tone_low = 0x102030;
  params.tone_middle = 0x808040;
  params.tone_high = 0xF0E0FF;
  params.gamma_on = 1;
  params.gamma_red = 2.0f;
  params.gamma_green = 0.5f;
  params.gamma_blue = 1.5f;
  params.mirror_horizontally = 1;
  TSingleGraphic single;
  single.LoadMemory(o, file, &params);
  ASSERT_GE(single.ImageSlot(), 512);
  // The same steps by hand in slot 10, in that order and in another.
  auto by_hand = [&](bool gamma_first) {
    // The steps change the slot in place, so each run starts by loading the file again. Slot 10
    // lies below the pool, which begins at 512, and so cannot collide with the object's slots.
    o.LoadSlot(10, file);
    if (gamma_first) o.GammaSlot(10, 2.0f, 0.5f, 1.5f);
    // The noise of 0 matches the parameters, which leave it unset, and keeps both results
    // repeatable.
    o.ToneSlot(10, 0x102030, 0x808040, 0xF0E0FF, 0.0f);
    if (!gamma_first) o.GammaSlot(10, 2.0f, 0.5f, 1.5f);
    o.MirrorSlot(10, true, false);
    return SlotPixels(o, 10);
  };
  const auto picture = SlotPixels(o, single.ImageSlot());
  EXPECT_EQ(picture, by_hand(false));
  // This shows that the order matters for these values; without it, the match above could hold for
  // either order.
  EXPECT_NE(picture, by_hand(true));
  // Without parameters the picture is as loaded.
  single.LoadMemory(o, file, nullptr);
  o.LoadSlot(10, file);
  o.Slot(10)->Unpack(0);
  // The slot is asked for again because the second load released the first picture and need not
  // have got the same one. Both frames are unpacked before their bytes are compared, as no tone,
  // gamma or mirror step has run on them.
  o.Slot(single.ImageSlot())->Unpack(0);
  EXPECT_EQ(SlotPixels(o, single.ImageSlot()), SlotPixels(o, 10));
}

}  // namespace

namespace {

// Through the file layer itself: the archive entry read by default, and the prompt that goes
// to the file-error handler only for the plain name.
TEST(GraphicArchive, EntriesComeFromTheArchiveAndOnlyThePlainNamePrompts) {
  // No recorder is installed in this test, so after the reset the objects use their default reader
  // and go through the file layer to the archive on disk.
  ResetGraphicObjects();
  ResetFileSystem();
  TempFolder folder;
  SetProgramFolder(folder.Native());
  folder.Write("misc/chr.pk",
               tools::WritePk({{"ev/ev01.sg", SolidPicture(40, 30, 0x00FF00)}}).bytes);
  std::vector<std::string> prompts;
  SetFileErrorHandler([&prompts](std::string_view name, TFileErrorKind) {
    prompts.emplace_back(name);
    return false;
  });
  TOstrel o;
  graphic_test::InitCompositor(o);
  TSettings cg_on(false);
  cg_on.CGMode = 1;
  TAnimatedGraphic g;
  g.LoadFile(o, TString("misc/chr.pk"), TString("ev/ev01"), nullptr, &cg_on);
  EXPECT_TRUE(g.IsLoaded());
  EXPECT_EQ(g.Name().NarrowView(), "ev/ev01.sg");
  // With CGMode 1 the variant "ev/ev01waki.sg" was tried and is not in the archive, nor is a mask,
  // yet neither absence reaches the handler.
  EXPECT_TRUE(prompts.empty());
  g.LoadFile(o, TString("misc/chr.pk"), TString("ev/gone"), nullptr, &cg_on);
  EXPECT_FALSE(g.IsLoaded());
  // Both "ev/gonewaki.sg" and "ev/gone.sg" are missing, but only the plain name is reported, and
  // only once. The failed load also leaves the earlier picture unloaded.
  EXPECT_EQ(prompts, std::vector<std::string>{"ev/gone.sg"});
  g.Release(o);
  // The handler refers to the local list of prompts, so it is taken out before that list goes out
  // of scope.
  SetFileErrorHandler(nullptr);
  ResetFileSystem();
  ResetGraphicObjects();
}

}  // namespace
