// The PNG writer: its files open in our reader and in libpng, with the bound it promises.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "graphics/image.h"
#include "graphics/libpng_reference_fixture.h"
#include "graphics/png.h"
#include "tools/png_fixture_writer.h"

namespace {

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would overflow
// a signed int.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
         (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// The buffer is made as large as the bound and then cut to the size WritePng returns. A failed
// write returns 0, so callers see it as an empty file.
std::vector<uint8_t> Write(const TImage& image, bool keep_alpha) {
  std::vector<uint8_t> out(image.GetPngSizeBound(keep_alpha));
  out.resize(image.WritePng(out, keep_alpha));
  return out;
}

TImage NoiseImage(int32_t width, int32_t height, bool with_alpha, uint32_t seed) {
  TImage image;
  EXPECT_TRUE(image.Create(width, height));
  std::mt19937 random(seed);
  uint8_t* p = image.GetPixelData();
  for (size_t i = 0; i < image.Bytes().size(); ++i) {
    // Every fourth byte is alpha. With with_alpha false it is 255 and takes no draw from the
    // generator, so the colours differ from those of the same seed with alpha.
    p[i] = (i % 4 == 3 && !with_alpha) ? 255 : static_cast<uint8_t>(random());
  }
  return image;
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  uint32_t crc;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& file) {
  std::vector<Chunk> chunks;
  // Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data: 4 each for
  // length, type and CRC.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = BigEndian32(file, at);
    Chunk chunk{std::string(file.begin() + at + 4, file.begin() + at + 8),
                {file.begin() + at + 8, file.begin() + at + 8 + length},
                BigEndian32(file, at + 8 + length)};
    chunks.push_back(chunk);
    at += 12 + length;
  }
  return chunks;
}

TEST(PngWriter, OneOpaquePixelIsAnRgbFileOfFourRawBytes) {
  TImage image;
  ASSERT_TRUE(image.Create(1, 1, 0x30201000u | 255));  // B 0x30, G 0x20, R 0x10
  const auto file = Write(image, true);
  // Worked by hand: signature, then IHDR 1 x 1, depth 8, colour type 2, with its CRC.
  const std::vector<uint8_t> head = {137, 80,  78,  71,  13,  10, 26, 10,   0,    0,    0,
                                     13,  'I', 'H', 'D', 'R', 0,  0,  0,    1,    0,    0,
                                     0,   1,   8,   2,   0,   0,  0,  0x90, 0x77, 0x53, 0xDE};
  ASSERT_GE(file.size(), head.size());
  // The signature's 8 bytes and an IHDR chunk of 12 + 13 make 33.
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 33), head);
  const auto chunks = Chunks(file);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1].type, "IDAT");
  // Four bytes are expected, and the spare room lets a longer result show in raw_size.
  std::vector<uint8_t> raw(16);
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
  raw.resize(raw_size);
  // A filter byte of 0, then R, G, B: the reverse of the order in memory. The pixel is opaque, so
  // alpha is left out although the caller asked to keep it.
  EXPECT_EQ(raw, (std::vector<uint8_t>{0, 0x10, 0x20, 0x30}));
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());
  EXPECT_EQ(chunks[2].crc, 0xAE426082u);
}

TEST(PngWriter, EveryChunkCarriesTheCrcOfItsTypeAndData) {
  const auto file = Write(NoiseImage(9, 4, true, 1), true);
  const auto chunks = Chunks(file);
  ASSERT_EQ(chunks.size(), 3u);
  for (const Chunk& chunk : chunks) {
    EXPECT_EQ(chunk.crc, tools::PngChunkCrc(chunk.type, chunk.data)) << chunk.type;
  }
  // Byte 9 of the IHDR data is the colour type, after 4 bytes of width, 4 of height and 1 of
  // depth.
  EXPECT_EQ(chunks[0].data[9], 6) << "alpha is kept as RGBA";
}

TEST(PngWriter, RoundTripsThroughOurReaderAndLibpng) {
  struct Case {
    int32_t width, height;
    bool alpha;
  } cases[] = {{1, 1, false},  {1, 7, true},   {7, 1, false},    {17, 5, true},
               {17, 5, false}, {64, 48, true}, {158, 118, false}};
  for (const Case& c : cases) {
    for (bool keep_alpha : {false, true}) {
      const TImage image = NoiseImage(c.width, c.height, c.alpha, 77);
      const auto file = Write(image, keep_alpha);
      ASSERT_FALSE(file.empty());
      std::vector<uint8_t> want(image.Bytes().begin(), image.Bytes().end());
      if (!keep_alpha) {
        // Only alpha changes when it is not kept; the colours must come back as they were, not
        // blended with anything.
        for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
      }
      TImage back;
      ASSERT_TRUE(back.LoadPng(file)) << c.width << "x" << c.height;
      EXPECT_EQ(std::vector<uint8_t>(back.Bytes().begin(), back.Bytes().end()), want);
      const auto reference = test::DecodeWithLibpng(file);
      ASSERT_TRUE(reference.has_value()) << c.width << "x" << c.height;
      // RGBA needs both the caller's wish and a pixel that is not opaque; otherwise the writer
      // chooses RGB.
      EXPECT_EQ(reference->color_type, keep_alpha && c.alpha ? 6 : 2);
      EXPECT_EQ(reference->bgra, want) << c.width << "x" << c.height;
    }
  }
}

TEST(PngWriter, BoundHoldsForIncompressibleImagesAndTooSmallRoomFails) {
  for (int32_t side : {1, 2, 3, 16, 100}) {
    // Noise does not compress, so the stream comes out larger than the raw rows and the bound has
    // to cover that overhead. The smallest sides matter most, as there the fixed parts outweigh
    // the pixels.
    const TImage image = NoiseImage(side, side, true, static_cast<uint32_t>(side));
    std::vector<uint8_t> out(image.GetPngSizeBound(true));
    const size_t size = image.WritePng(out, true);
    ASSERT_GT(size, 0u) << side;
    EXPECT_LE(size, out.size());
    EXPECT_TRUE(test::DecodeWithLibpng({out.data(), size}).has_value());
    // With one byte less than the file needs, the writer must fail, not cut the file short.
    std::vector<uint8_t> tight(size - 1);
    EXPECT_EQ(image.WritePng(tight, true), 0u) << side;
  }
}

TEST(PngWriter, EmptyImageWritesNothing) {
  TImage image;
  // An empty image has a bound of 0, and writing it returns the same 0 as a failure, even with
  // ample room.
  EXPECT_EQ(image.GetPngSizeBound(true), 0u);
  std::vector<uint8_t> out(256);
  EXPECT_EQ(image.WritePng(out, true), 0u);
}

}  // namespace
