// The "fSGX" chunk walk: a file written byte by byte from the format's tables, and a table of
// damaged files that must end the walk or leave parts out without reading past the chunk.
#include "graphics/fsgx_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/graphic_fixture.h"
#include "graphics/graphic_object.h"
#include "tools/fsgx_writer.h"
#include "tools/little_endian.h"

namespace {

using tools::AppendU16;
using tools::AppendU32;

// Appends exactly the view's bytes and no terminator, so a caller that needs a NUL must pass a
// view that already takes it in.
void AppendText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// One layer record is 12 bytes: four 16-bit fields, then the 32 bits of the float. The signed
// places are cast to unsigned and keep their bit pattern, so y = -20 is written as 0xFFEC.
void AppendLayer(std::vector<std::uint8_t>& out, std::uint16_t object, std::uint16_t cell,
                 std::int16_t x, std::int16_t y, float alpha) {
  AppendU16(out, object);
  AppendU16(out, cell);
  AppendU16(out, static_cast<std::uint16_t>(x));
  AppendU16(out, static_cast<std::uint16_t>(y));
  AppendU32(out, std::bit_cast<std::uint32_t>(alpha));
}

// fSGX head (8), cOBJ 1 external "b.sg" (16 + 5 = 21), a foreign chunk (12), cSEQ id 7
// "walk" with two frames (24 + 5 + 4 + 12 + 4 + 24 = 73): 114 bytes.
std::vector<std::uint8_t> HandWrittenFile() {
  std::vector<std::uint8_t> f;
  AppendText(f, "fSGX");
  // The total takes in this 8-byte head as well: 8 + 21 + 12 + 73 = 114.
  AppendU32(f, 114);
  AppendText(f, "cOBJ");
  AppendU32(f, 21);
  AppendU16(f, 1);   // object number
  AppendU16(f, 1);   // external
  AppendU32(f, 16);  // the name follows the fields
  // The length 5 takes in the literal's own NUL; a view of four bytes would leave the chunk one
  // byte short of its stated 21.
  AppendText(f, std::string_view("b.sg", 5));
  AppendText(f, "cFOO");
  // A chunk's size counts its own tag and size field, so 12 leaves four bytes of payload for the
  // reader to step over.
  AppendU32(f, 12);
  AppendU32(f, 0xDEADBEEF);
  AppendText(f, "cSEQ");
  AppendU32(f, 73);
  AppendU32(f, 7);   // id
  // Offsets count from the chunk's tag: six 4-byte fields put the name at 24, and its five bytes
  // put the frame data at 29.
  AppendU32(f, 24);  // name offset
  AppendU32(f, 2);   // frames
  AppendU32(f, 29);  // frame data offset
  AppendText(f, std::string_view("walk", 5));
  // A frame is a layer count followed by that many 12-byte layers, so frame 1 is found by walking
  // past frame 0.
  AppendU32(f, 1);
  AppendLayer(f, 1, 0, 10, -20, 1.0f);
  AppendU32(f, 2);
  AppendLayer(f, 1, 0, -5, 3, 1.0f);
  AppendLayer(f, 0, 3, 0, 0, 0.5f);
  return f;
}

TEST(FsgxFile, ReadsAFileWrittenFromTheFormatsTables) {
  const auto file = HandWrittenFile();
  ASSERT_EQ(file.size(), 114u);
  const auto contents = ReadFsgxFile(file);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->object_count, 1);
  EXPECT_EQ(contents->sequence_count, 1);
  ASSERT_EQ(contents->components.size(), 1u);
  EXPECT_EQ(contents->components[0].number, 1);
  EXPECT_TRUE(contents->components[0].external);
  EXPECT_EQ(contents->components[0].name, "b.sg");
  EXPECT_FALSE(contents->components[0].damaged);
  ASSERT_EQ(contents->sequences.size(), 1u);
  const FsgxSequence& walk = contents->sequences[0];
  EXPECT_EQ(walk.id, 7u);
  // The reader gives the name in upper case though the file holds "walk".
  EXPECT_EQ(walk.name, "WALK");
  ASSERT_EQ(walk.frames.size(), 2u);
  ASSERT_EQ(walk.frames[0].layers.size(), 1u);
  EXPECT_EQ(walk.frames[0].layers[0].x, 10);
  EXPECT_EQ(walk.frames[0].layers[0].y, -20);
  ASSERT_EQ(walk.frames[1].layers.size(), 2u);
  EXPECT_EQ(walk.frames[1].layers[0].x, -5);
  EXPECT_EQ(walk.frames[1].layers[1].object, 0);
  EXPECT_EQ(walk.frames[1].layers[1].cell, 3);
  EXPECT_EQ(walk.frames[1].layers[1].alpha, 0.5f);
}

TEST(FsgxFile, AHandWrittenAnimationLoadsAnimatesAndDraws) {
  graphic_test::RecordingEntries entries;
  entries.Add("a.pk", "anim.sg", HandWrittenFile());
  entries.Add("a.pk", "b.sg", graphic_test::SolidPicture(40, 30, 0x00FF00));
  TOstrel o;
  graphic_test::InitCompositor(o);
  TAnimatedGraphic g;
  g.LoadFile(o, duzaz::TString("a.pk"), duzaz::TString("anim"), nullptr, nullptr);
  // Spelled unlike both the file's "walk" and the reader's "WALK", so the lookup must not depend
  // on case.
  g.SelectSequence("Walk");
  ASSERT_EQ(g.GetFrameCount(), 2);
  std::vector<std::vector<graphic_test::ImageCue>> drawn;
  std::vector<bool> whole;
  // Drawing comes before the tick, so the three passes show frames 0, 1 and 0 again; the third
  // pins that the sequence wraps.
  for (int tick = 0; tick < 3; ++tick) {
    o.BeginCues(true);
    whole.push_back(g.Draw(o, 0, 0, 1.0f, nullptr, false));
    drawn.push_back(graphic_test::ImageCues(o));
    g.Tick();
  }
  // The picture is 40 x 30, centred at (140, 105) on the 320 x 240 screen; frame 1's second
  // layer is empty, so that frame is not drawn whole.
  using graphic_test::ImageCue;
  // A layer's place is added to the centred corner: 140 + 10 = 150 and 105 - 20 = 85 for frame 0,
  // 140 - 5 = 135 and 105 + 3 = 108 for frame 1.
  EXPECT_EQ(drawn, (std::vector<std::vector<ImageCue>>{
                       {{512, 150, 85, 1.0f}}, {{512, 135, 108, 1.0f}}, {{512, 150, 85, 1.0f}}}));
  EXPECT_EQ(whole, (std::vector<bool>{true, false, true}));
  // Three ticks later frame 1 is drawn.
  o.BeginCues(true);
  g.Draw(o, 0, 0, 1.0f, nullptr, false);
  o.ComposeNow();
  // The picture at (135, 108) covers x 135 to 174 and y 108 to 137, so two opposite corners are
  // green and the pixels one column outside them stay black.
  EXPECT_EQ(graphic_test::PixelAt(o, 135, 108), 0x0000FF00u);
  EXPECT_EQ(graphic_test::PixelAt(o, 174, 137), 0x0000FF00u);
  EXPECT_EQ(graphic_test::PixelAt(o, 134, 108), 0u);
  EXPECT_EQ(graphic_test::PixelAt(o, 175, 137), 0u);
}

// Another magic, too few bytes for one, or no bytes at all give an empty result. That differs from
// contents with nothing in them, which a damaged file with the right magic gives.
TEST(FsgxFile, OtherMagicsAreNotAnimations) {
  EXPECT_FALSE(ReadFsgxFile(std::vector<std::uint8_t>{'f', 'S', 'G', ' ', 8, 0, 0, 0}));
  EXPECT_FALSE(ReadFsgxFile(std::vector<std::uint8_t>{'f', 'S', 'G'}));
  EXPECT_FALSE(ReadFsgxFile({}));
}

TEST(FsgxFile, EmbeddedDataRunsFromItsOffsetToTheChunkEnd) {
  tools::FsgxFileWriter w;
  const std::vector<std::uint8_t> inner = {'f', 'S', 'G', ' ', 1, 2, 3};
  w.AddEmbedded(2, inner);
  w.AddSequence(0, std::nullopt, {{tools::FsgxLayerFields{2}}});
  const auto file = w.Finish();
  const auto contents = ReadFsgxFile(file);
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->components.size(), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(contents->components[0].embedded.begin(),
                                      contents->components[0].embedded.end()),
            inner);
  // The object count is the highest object number, not the number of components: one component
  // numbered 2 gives 2.
  EXPECT_EQ(contents->object_count, 2);
  ASSERT_EQ(contents->sequences.size(), 1u);
  EXPECT_EQ(contents->sequences[0].name, "");
}

// One damaged file and what the walk must make of it. Counting and building are separate: a cSEQ
// chunk can be counted without its sequence being read, and objects can be counted while no
// component is listed.
struct DamageCase {
  const char* what;
  std::vector<std::uint8_t> file;
  int objects;     // object count
  int sequences;   // cSEQ chunks counted
  int components;  // components listed
  int damaged;     // of them, damaged
  int read;        // sequences read
};

// Fills a fresh writer through the callback. A given total replaces the file size in the head,
// which lets a case state a size that does not fit the bytes.
std::vector<std::uint8_t> Build(const std::function<void(tools::FsgxFileWriter&)>& add,
                                std::optional<std::uint32_t> total = std::nullopt) {
  tools::FsgxFileWriter w;
  add(w);
  return w.Finish(total);
}

// The layer draws object 1, the number most cases give to their external component.
const tools::FsgxFrameFields kOneLayer = {tools::FsgxLayerFields{1}};

std::vector<DamageCase> DamageCases() {
  using tools::FsgxChunkDamage;
  using W = tools::FsgxFileWriter;
  auto good = [](W& w) {
    w.AddExternal(1, "a.sg");
    w.AddSequence(1, "s", {kOneLayer});
  };
  std::vector<DamageCase> cases;
  cases.push_back({"whole", Build(good), 1, 1, 1, 0, 1});
  {
    // The head still states the old total, so the last chunk runs one byte past the data. With no
    // sequence counted the component is not listed either, though its number still gives an object
    // count of 1.
    auto f = Build(good);
    f.resize(f.size() - 1);  // the total now lies past the bytes: the sequence is cut off
    cases.push_back({"total past the bytes", f, 1, 0, 0, 0, 0});
  }
  // A total of 29 ends right behind the 21-byte cOBJ chunk, so the sequence is present in the
  // bytes but outside the walk.
  cases.push_back({"total before the sequence", Build(good, 8 + 21), 1, 0, 0, 0, 0});
  cases.push_back({"total below the head", Build(good, 3), 0, 0, 0, 0, 0});
  cases.push_back({"chunk size 0 ends the walk", Build([](W& w) {
                     // A size of 0 would keep the walk on the same chunk for ever, so it has to
                     // stop; the good chunks behind it are not reached.
                     w.AddChunk("cFOO", {}, 0);
                     w.AddExternal(1, "a.sg");
                     w.AddSequence(1, "s", {kOneLayer});
                   }),
                   0, 0, 0, 0, 0});
  cases.push_back({"chunk size 7 ends the walk", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     // 7 is the largest size that cannot hold a chunk's own 8-byte head. What was
                     // counted before it stays counted.
                     w.AddChunk("cFOO", {}, 7);
                     w.AddSequence(1, "s", {kOneLayer});
                   }),
                   1, 0, 0, 0, 0});
  cases.push_back({"chunk past the end", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     w.AddSequence(1, "s", {kOneLayer}, FsgxChunkDamage{.chunk_size = 4096});
                   }),
                   1, 0, 0, 0, 0});
  cases.push_back({"short cOBJ skipped", Build([](W& w) {
                     // Four bytes of payload make a 12-byte chunk, too short for the 16 bytes of
                     // cOBJ fields. Its size is still valid for stepping on, so the next object,
                     // number 2, is found.
                     w.AddChunk("cOBJ", std::vector<std::uint8_t>{1, 0, 1, 0});
                     w.AddExternal(2, "a.sg");
                     w.AddSequence(1, "s", {kOneLayer});
                   }),
                   2, 1, 1, 0, 1});
  cases.push_back({"short cSEQ skipped", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     // This chunk is 8 + 12 = 20 bytes, short of the 24 that the cSEQ fields take,
                     // so it is not even counted as a sequence.
                     w.AddChunk("cSEQ", std::vector<std::uint8_t>(12, 0));
                   }),
                   1, 0, 0, 0, 0});
  cases.push_back({"object number 0 ignored", Build([](W& w) {
                     w.AddExternal(0, "a.sg");
                     w.AddExternal(3, "a.sg");
                     w.AddSequence(1, "s", {kOneLayer});
                   }),
                   3, 1, 1, 0, 1});
  cases.push_back({"name without its NUL", Build([](W& w) {
                     // A component with a bad name stays in the list, marked as damaged, and does
                     // not keep the sequence from being read.
                     w.AddExternal(1, "a.sg", FsgxChunkDamage{.drop_nul = true});
                     w.AddSequence(1, "s", {kOneLayer});
                   }),
                   1, 1, 1, 1, 1});
  cases.push_back({"data offset past the chunk", Build([](W& w) {
                     // Close to the top of 32 bits, this offset would wrap round if added to a
                     // position in 32-bit arithmetic. The embedded chunk below tests the near
                     // edge: it is 16 + 1 = 17 bytes long, so 18 lies just past its end.
                     w.AddExternal(1, "a.sg", FsgxChunkDamage{.data_offset = 0xFFFFFFF0});
                     w.AddEmbedded(2, std::vector<std::uint8_t>{1},
                                   FsgxChunkDamage{.data_offset = 18});
                     w.AddSequence(1, "s", {kOneLayer});
                   }),
                   2, 1, 2, 2, 1});
  cases.push_back({"sequence name without its NUL", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     // Unlike a damaged component, a damaged sequence is left out altogether; it
                     // shows up in the chunk count alone.
                     w.AddSequence(1, "s", {kOneLayer}, FsgxChunkDamage{.drop_nul = true});
                   }),
                   1, 1, 1, 0, 0});
  cases.push_back({"sequence name offset past the chunk", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     w.AddSequence(1, "s", {kOneLayer}, FsgxChunkDamage{.name_offset = 1000});
                   }),
                   1, 1, 1, 0, 0});
  cases.push_back({"frame count past the bytes", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     // The first count is far beyond what the bytes could hold, the second is too
                     // large by a single frame. Both sequences are counted and neither is read.
                     w.AddSequence(1, "s", {kOneLayer}, FsgxChunkDamage{.frame_count = 0xFFFFFFFF});
                     w.AddSequence(2, "t", {kOneLayer}, FsgxChunkDamage{.frame_count = 2});
                   }),
                   1, 2, 1, 0, 0});
  cases.push_back({"layer count past the bytes", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     // 0x40000000 layers of 12 bytes come to 0x300000000, which is 0 in 32 bits,
                     // so a size check done in 32 bits would let it pass. The third sequence is
                     // sound and must still be read after the two bad ones.
                     w.AddSequence(1, "s", {kOneLayer},
                                   FsgxChunkDamage{.first_layer_count = 0x40000000});
                     w.AddSequence(2, "t", {kOneLayer}, FsgxChunkDamage{.first_layer_count = 2});
                     w.AddSequence(3, "u", {kOneLayer});
                   }),
                   1, 3, 1, 0, 1});
  cases.push_back({"frame data offset past the chunk", Build([](W& w) {
                     w.AddExternal(1, "a.sg");
                     w.AddSequence(1, "s", {kOneLayer}, FsgxChunkDamage{.data_offset = 0x7FFFFFFF});
                   }),
                   1, 1, 1, 0, 0});
  cases.push_back(
      {"no cSEQ builds nothing", Build([](W& w) { w.AddExternal(4, "a.sg"); }), 4, 0, 0, 0, 0});
  // The sequence is counted but not read, as there is no object its layers could draw.
  cases.push_back({"no cOBJ builds nothing",
                   Build([](W& w) { w.AddSequence(1, "s", {kOneLayer}); }), 0, 1, 0, 0, 0});
  return cases;
}

TEST(FsgxFile, DamageEndsTheWalkOrLeavesPartsOut) {
  for (const DamageCase& c : DamageCases()) {
    // A copy of exactly the file's bytes, so that AddressSanitizer sees any read past them.
    const std::vector<std::uint8_t> bytes = c.file;
    const auto contents = ReadFsgxFile(bytes);
    ASSERT_TRUE(contents) << c.what;
    EXPECT_EQ(contents->object_count, c.objects) << c.what;
    EXPECT_EQ(contents->sequence_count, c.sequences) << c.what;
    EXPECT_EQ(static_cast<int>(contents->components.size()), c.components) << c.what;
    int damaged = 0;
    // The flag adds as 0 or 1, which makes the sum the number of damaged components.
    for (const FsgxComponent& component : contents->components) damaged += component.damaged;
    EXPECT_EQ(damaged, c.damaged) << c.what;
    EXPECT_EQ(static_cast<int>(contents->sequences.size()), c.read) << c.what;
  }
}

// The cSEQ chunk is the last one and runs to the final byte, so any cut, even of one byte, loses
// the sequence. From four bytes on the magic is whole and contents are returned all the same.
TEST(FsgxFile, EveryCutOfAFileStaysInsideIt) {
  const auto file = HandWrittenFile();
  for (std::size_t n = 0; n <= file.size(); ++n) {
    // Each cut gets a buffer of its own length, so a read beyond it leaves the allocation instead
    // of landing in the rest of the file.
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    const auto contents = ReadFsgxFile(cut);
    if (n < 4) {
      EXPECT_FALSE(contents) << n;
      continue;
    }
    ASSERT_TRUE(contents) << n;
    EXPECT_EQ(contents->sequences.size(), n == file.size() ? 1u : 0u) << n;
  }
}

}  // namespace
