// The PNG reader: checksums, filters, split image data, palettes, and refused or damaged
// files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "graphics/image.h"
#include "graphics/png.h"
#include "tools/png_fixture_writer.h"

namespace {

using tools::PngFileBuilder;
using tools::PngFilter;
using tools::PngFixture;
using tools::PngHeader;

// mt19937 gives the same sequence for a seed on every platform, so a failing case can be repeated.
// Each byte is the low 8 bits of one draw.
std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Views the characters without copying them or counting the terminating zero.
std::span<const uint8_t> Text(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// The B, G, R, A pixels an RGB or RGBA sample list should decode to.
std::vector<uint8_t> ExpectedBgra(const std::vector<uint8_t>& samples, int channels) {
  std::vector<uint8_t> bgra;
  // The list has to hold whole pixels, as each step reads all of its channels. RGB samples 1, 2, 3
  // become 3, 2, 1, 255.
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(channels)) {
    bgra.insert(bgra.end(), {samples[i + 2], samples[i + 1], samples[i],
                             channels == 4 ? samples[i + 3] : uint8_t{255}});
  }
  return bgra;
}

// A refused file is recorded as a failure but does not stop the test; the caller then compares
// whatever the image holds.
std::vector<uint8_t> Decoded(const std::vector<uint8_t>& file) {
  TImage image;
  EXPECT_TRUE(image.LoadPng(file));
  const auto bytes = image.Bytes();
  return {bytes.begin(), bytes.end()};
}

PngFixture RgbaNoise(uint32_t width, uint32_t height, uint32_t seed) {
  PngFixture fixture;
  fixture.header = {.width = width, .height = height, .color_type = 6};
  fixture.samples = Noise(size_t{width} * height * 4, seed);
  return fixture;
}

// 0xAE426082 is the CRC that ends every PNG file, and 0xCBF43926 is the usual check value for the
// nine digits. The split update must give the same value as one call, because a chunk's CRC runs
// on over its type and then its data.
TEST(PngChecksum, KnownValues) {
  EXPECT_EQ(TCrc32().Update(Text("IEND")), 0xAE426082u);
  EXPECT_EQ(TCrc32().Update(Text("123456789")), 0xCBF43926u);
  TCrc32 split;
  split.Update(Text("1234"));
  EXPECT_EQ(split.Update(Text("56789")), 0xCBF43926u);
  EXPECT_EQ(TCrc32().Update({}), 0u);
}

// The predictor starts from a + b - c and takes whichever of the three is nearest, with ties going
// to a, then b. For 10, 20, 30 the start is 0 and the distances are 10, 20 and 30, so a wins. For
// 50, 100, 200 it is -50, which would go wrong in unsigned bytes. For 255, 0, 128 it is 127,
// nearest to c.
TEST(PngPaeth, PicksTheNearestNeighbour) {
  struct Case {
    uint8_t a, b, c, want;
  } cases[] = {{0, 0, 0, 0},      {10, 20, 10, 20},   {20, 10, 10, 20}, {10, 20, 30, 10},
               {100, 50, 0, 100}, {50, 100, 200, 50}, {1, 2, 1, 2},     {255, 0, 128, 128},
               {3, 3, 255, 3},    {200, 10, 100, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(Paeth(c.a, c.b, c.c), c.want) << int(c.a) << " " << int(c.b) << " " << int(c.c);
  }
}

// Palette rows filtered by hand: palette entry i is grey i, so pixels show the indices.
TEST(PngReader, UnfiltersHandWorkedRows) {
  // A palette pixel is one byte, so the left neighbour is one byte back. In the average case the
  // filtered row is 1, 1, 1 under 1, 2, 3: the first byte adds (0 + 1) / 2 = 0, the second (1 + 2)
  // / 2 = 1 and the third (2 + 3) / 2 = 2, giving 1, 2, 3. An undefined filter type is taken as no
  // filter.
  struct Case {
    const char* name;
    std::vector<uint8_t> second_row_filtered;  // filter byte and 3 bytes; first row is 1, 2, 3
    std::vector<uint8_t> want;
  } cases[] = {
      {"none", {0, 7, 8, 9}, {7, 8, 9}},  {"sub", {1, 1, 1, 1}, {1, 2, 3}},
      {"up", {2, 0, 1, 2}, {1, 3, 5}},    {"average", {3, 1, 1, 1}, {1, 2, 3}},
      {"paeth", {4, 1, 1, 1}, {2, 3, 4}}, {"undefined type", {9, 5, 6, 7}, {5, 6, 7}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> raw = {1, 1, 1, 1};  // Sub: 1, 2, 3
    raw.insert(raw.end(), c.second_row_filtered.begin(), c.second_row_filtered.end());
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i)
      palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    const auto file = PngFileBuilder()
                          .Signature()
                          .Header({.width = 3, .height = 2, .color_type = 3})
                          .Chunk("PLTE", palette)
                          .ImageData(tools::ZlibCompress(raw))
                          .End()
                          .Build();
    TImage image;
    ASSERT_TRUE(image.LoadPng(file)) << c.name;
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image.GetPixelData()[x * 4], x + 1) << c.name;
      // The second row starts at byte 12, after 3 pixels of 4 bytes. Looking at blue is enough,
      // since the palette is grey.
      EXPECT_EQ(image.GetPixelData()[12 + x * 4], c.want[static_cast<size_t>(x)]) << c.name;
    }
  }
}

TEST(PngReader, EveryFilterTypeAndMixedRowsDecodeTheSamples) {
  const std::vector<std::vector<PngFilter>> plans = {
      {PngFilter::kNone},
      {PngFilter::kSub},
      {PngFilter::kUp},
      {PngFilter::kAverage},
      {PngFilter::kPaeth},
      {PngFilter::kPaeth, PngFilter::kNone, PngFilter::kAverage, PngFilter::kSub, PngFilter::kUp}};
  // The two colour types put the left neighbour 3 and 4 bytes back, which Sub, Average and Paeth
  // all depend on.
  for (uint8_t color_type : {uint8_t{2}, uint8_t{6}}) {
    for (const auto& plan : plans) {
      PngFixture fixture;
      const int channels = color_type == 6 ? 4 : 3;
      fixture.header = {.width = 13, .height = 9, .color_type = color_type};
      fixture.samples = Noise(13 * 9 * static_cast<size_t>(channels), 7);
      fixture.filters = plan;
      EXPECT_EQ(Decoded(tools::WritePngFixture(fixture)), ExpectedBgra(fixture.samples, channels))
          << "type " << int(color_type) << " first filter " << int(plan[0]);
    }
  }
}

// The bytes of all IDAT chunks form one zlib stream, so the places where it is cut must not
// matter. The uncut file is first checked against the samples; otherwise all the others could
// agree on a wrong picture.
TEST(PngReader, ImageDataSplitAtEveryOffsetDecodesAlike) {
  PngFixture fixture = RgbaNoise(5, 4, 11);
  fixture.filters = {PngFilter::kSub, PngFilter::kPaeth};
  const auto whole = Decoded(tools::WritePngFixture(fixture));
  ASSERT_EQ(whole, ExpectedBgra(fixture.samples, 4));
  // Only the length of this stream is used, to know how far the cuts go. The 20 is the row size, 5
  // pixels of 4 bytes.
  const auto stream =
      tools::ZlibCompress(tools::PngFilterRows(fixture.samples, 20, 4, fixture.filters));
  // Both ends are included: a cut at 0 or at stream.size() leaves nothing on one side.
  for (size_t split = 0; split <= stream.size(); ++split) {
    fixture.idat_splits = {split};
    EXPECT_EQ(Decoded(tools::WritePngFixture(fixture)), whole) << "split at " << split;
  }
  fixture.idat_splits.clear();
  // Cutting at 1 to size - 1 puts even the two bytes of the zlib header and the four of its
  // closing checksum in separate chunks.
  for (size_t split = 1; split < stream.size(); ++split) fixture.idat_splits.push_back(split);
  EXPECT_EQ(Decoded(tools::WritePngFixture(fixture)), whole) << "one byte a chunk";
}

TEST(PngReader, ShortTransparencyLeavesLaterEntriesOpaque) {
  PngFixture fixture;
  fixture.header = {.width = 4, .height = 1, .color_type = 3};
  fixture.samples = {0, 1, 2, 3};
  fixture.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  // Entries 0 and 1 take alpha 0 and 128; entries 2 and 3 have no value here and get 255. The
  // fully transparent pixel keeps its colour 30, 20, 10, so nothing is multiplied by alpha.
  fixture.transparency = {0, 128};
  const std::vector<uint8_t> want = {30, 20, 10, 0,   60,  50,  40,  128,
                                     90, 80, 70, 255, 120, 110, 100, 255};
  EXPECT_EQ(Decoded(tools::WritePngFixture(fixture)), want);
}

TEST(PngReader, IndicesPastThePaletteAreOpaqueBlack) {
  PngFixture fixture;
  fixture.header = {.width = 3, .height = 1, .color_type = 3};
  // Index 1 has an alpha of 8 in the transparency list but no palette entry. It must come out with
  // 255, so the palette's length decides and not the list's.
  fixture.samples = {0, 1, 255};
  fixture.palette = {{1, 2, 3}};
  fixture.transparency = {7, 8, 9};  // longer than the palette: the rest is ignored
  const std::vector<uint8_t> want = {3, 2, 1, 7, 0, 0, 0, 255, 0, 0, 0, 255};
  EXPECT_EQ(Decoded(tools::WritePngFixture(fixture)), want);
}

TEST(PngReader, DamagedAncillaryChunkIsPassedOver) {
  const PngFixture fixture = RgbaNoise(3, 3, 5);
  const auto stream =
      tools::ZlibCompress(tools::PngFilterRows(fixture.samples, 12, 4, fixture.filters));
  const uint8_t text[] = {'a', 0, 'b'};
  // The tEXt chunk carries a made-up CRC. Its lower-case first letter marks it as ancillary, so
  // the reader goes on past it, whereas IHDR and IDAT with a bad CRC are refused in the next test.
  // The sBIT chunk is intact but has no effect on the pixels.
  const auto file = PngFileBuilder()
                        .Signature()
                        .Header(fixture.header)
                        .ChunkWithCrc("tEXt", text, 0x12345678)
                        .Chunk("sBIT", std::vector<uint8_t>{8, 8, 8, 8})
                        .ImageData(stream)
                        .End()
                        .Build();
  EXPECT_EQ(Decoded(file), ExpectedBgra(fixture.samples, 4));
}

// Files that must be refused, each leaving the image as it was.
TEST(PngReader, RefusesOtherFormsAndDamage) {
  const PngFixture good = RgbaNoise(4, 3, 9);
  const auto rows = tools::PngFilterRows(good.samples, 16, 4, good.filters);
  const auto stream = tools::ZlibCompress(rows);
  const auto good_file = tools::WritePngFixture(good);
  // Returns the builder by value, so every case adds chunks to its own one.
  auto header = [](PngHeader h) { return PngFileBuilder().Signature().Header(h); };
  // Builds a file whose chunks are otherwise in order, so that only the header's fields can be the
  // reason for refusing it. For 4 x 3 RGBA the data is (16 + 1) x 3 = 51 zero bytes.
  auto with_header = [&](PngHeader h) {
    // Zero rows, enough for small sizes; the large ones are refused before their data.
    const size_t bytes =
        (std::min<size_t>(tools::PngRowBytes(h), 256) + 1) * std::min<uint32_t>(h.height, 64);
    return header(h).ImageData(tools::ZlibCompress(std::vector<uint8_t>(bytes))).End().Build();
  };
  // This stream is complete, with its checksum, but holds one byte less than the rows need. The
  // next one loses 6 bytes: the 4 of the checksum and 2 of the compressed data.
  std::vector<uint8_t> short_rows(rows.begin(), rows.end() - 1);
  std::vector<uint8_t> cut_stream(stream.begin(), stream.end() - 6);
  std::vector<uint8_t> bad_stream = stream;
  bad_stream[0] = 0x00;  // not a zlib header

  struct Case {
    std::string name;
    std::vector<uint8_t> file;
  };
  // Several cases aim at one check each. The chunk length 0x7FFFFFF0 is within PNG's own limit, so
  // it has to be compared with the bytes left. Byte 60 falls inside the IDAT data, which starts at
  // 41. A width of 8193 needs only 24579 sample bytes in its row, so it is refused for the width
  // itself. The product 2^30 x 2^30 comes to 0 in 32 bits and would pass a check made in that
  // size.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"signature only", PngFileBuilder().Signature().Build()},
      {"wrong signature",
       [&] {
         auto f = good_file;
         f[1] = 'Q';
         return f;
       }()},
      {"no IEND", header(good.header).ImageData(stream).Build()},
      {"file cut inside IDAT", {good_file.begin(), good_file.begin() + 60}},
      {"chunk length past the end",
       header(good.header)
           .Bytes(std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T'})
           .Build()},
      {"IDAT before IHDR",
       PngFileBuilder().Signature().ImageData(stream).Header(good.header).End().Build()},
      {"second IHDR", header(good.header).Header(good.header).ImageData(stream).End().Build()},
      {"IHDR after IDAT", header(good.header).ImageData(stream).Header(good.header).End().Build()},
      {"IHDR with a bad CRC", PngFileBuilder()
                                  .Signature()
                                  .ChunkWithCrc("IHDR", tools::PngHeaderData(good.header), 1)
                                  .ImageData(stream)
                                  .End()
                                  .Build()},
      {"IDAT with a bad CRC", header(good.header).ChunkWithCrc("IDAT", stream, 0).End().Build()},
      {"IHDR too short", PngFileBuilder()
                             .Signature()
                             .Chunk("IHDR", std::vector<uint8_t>(12))
                             .ImageData(stream)
                             .End()
                             .Build()},
      {"width 0", with_header({.width = 0, .height = 3, .color_type = 6})},
      {"height 0", with_header({.width = 4, .height = 0, .color_type = 6})},
      {"width 2^31-1", with_header({.width = 0x7FFFFFFF, .height = 1, .color_type = 6})},
      {"height 2^31-1", with_header({.width = 1, .height = 0x7FFFFFFF, .color_type = 6})},
      {"width 8193", with_header({.width = 8193, .height = 1, .color_type = 2})},
      {"overflowing product",
       with_header({.width = 0x40000000, .height = 0x40000000, .color_type = 6})},
      {"depth 4 palette", with_header({.width = 4, .height = 3, .bit_depth = 4, .color_type = 3})},
      {"16-bit RGB", with_header({.width = 4, .height = 3, .bit_depth = 16, .color_type = 2})},
      {"grey", with_header({.width = 4, .height = 3, .color_type = 0})},
      {"grey with alpha", with_header({.width = 4, .height = 3, .color_type = 4})},
      {"colour type 7", with_header({.width = 4, .height = 3, .color_type = 7})},
      {"interlaced", with_header({.width = 4, .height = 3, .color_type = 6, .interlace = 1})},
      {"compression 1", with_header({.width = 4, .height = 3, .color_type = 6, .compression = 1})},
      {"filter method 1", with_header({.width = 4, .height = 3, .color_type = 6, .filter = 1})},
      {"no IDAT", header(good.header).End().Build()},
      {"stream ends a byte early",
       header(good.header).ImageData(tools::ZlibCompress(short_rows)).End().Build()},
      {"stream cut short", header(good.header).ImageData(cut_stream).End().Build()},
      {"not a zlib stream", header(good.header).ImageData(bad_stream).End().Build()},
  };
  for (const Case& c : cases) {
    TImage image;
    // The image starts with a picture of its own, so a refused load that clears, resizes or partly
    // fills it is noticed.
    ASSERT_TRUE(image.Create(2, 2, 0x11223344));
    // A copy and not a view, as a load may replace the buffer that a view points to.
    const std::vector<uint8_t> before(image.Bytes().begin(), image.Bytes().end());
    EXPECT_FALSE(image.LoadPng(c.file)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(image.Bytes().begin(), image.Bytes().end()), before) << c.name;
    // The reader is also asked directly, so the refusal is shown to come from decoding and not
    // only from TImage.
    EXPECT_FALSE(TPngReader().Decode(c.file)) << c.name;
  }
}

TEST(PngReader, ExtraImageDataAfterTheLastRowIsIgnored) {
  const PngFixture fixture = RgbaNoise(2, 2, 3);
  auto rows = tools::PngFilterRows(fixture.samples, 8, 4, fixture.filters);
  // The rows take 2 x (8 + 1) = 18 bytes and 20 more follow. Too much data is accepted, unlike
  // data that is a byte short.
  rows.insert(rows.end(), 20, 0xEE);
  const auto file = PngFileBuilder()
                        .Signature()
                        .Header(fixture.header)
                        .ImageData(tools::ZlibCompress(rows))
                        .End()
                        .Build();
  EXPECT_EQ(Decoded(file), ExpectedBgra(fixture.samples, 4));
}

}  // namespace
