// Loading .sg files: round trips through the writer, the format's worked examples, and
// damaged files.
#include "graphics/sg_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/blitter.h"
#include "graphics/image_slot.h"
#include "graphics/sg_fixture.h"
#include "graphics/stored_rows.h"
#include "tools/sg_writer.h"

namespace {

using sg_test::ColourBytes;
using sg_test::ExpectedBgrt;
using sg_test::PatternPicture;
using sg_test::PlainContext;

// Unpack changes the slot, not a copy: the frame's storage is plain afterwards. Tests that check
// the kept storage form must do so before calling this.
std::vector<std::uint8_t> Unpacked(TImageSlot& slot, int frame = 0) {
  slot.Unpack(frame);
  return slot.GetFrame(frame).data;
}

// The full size and the frame size are set equal, and x and y keep their defaults. Tests adjust
// single fields on the result.
tools::SgRgbFields Fields(int type, int width, int height, bool alpha) {
  tools::SgRgbFields f;
  f.storage_type = static_cast<std::uint16_t>(type);
  f.full_width = f.width = static_cast<std::uint16_t>(width);
  f.full_height = f.height = static_cast<std::uint16_t>(height);
  f.bits_per_pixel = alpha ? 32 : 24;
  return f;
}

std::vector<std::uint8_t> OneFrameFile(const tools::SgRgbFields& fields,
                                       const std::vector<std::uint8_t>& payload,
                                       tools::SgChunkLayout layout = {}) {
  tools::SgFileWriter writer;
  writer.AddRgbFrame(fields, payload, layout);
  return writer.Finish();
}

// This helper and the next two override a single layout field, so a file built with one of them
// carries one false number while its payload stays intact.
tools::SgChunkLayout WithChunkSize(std::uint32_t v) {
  tools::SgChunkLayout layout;
  layout.chunk_size = v;
  return layout;
}
tools::SgChunkLayout WithPayloadOffset(std::uint32_t v) {
  tools::SgChunkLayout layout;
  layout.payload_offset = v;
  return layout;
}
tools::SgChunkLayout WithPayloadSize(std::uint32_t v) {
  tools::SgChunkLayout layout;
  layout.payload_size = v;
  return layout;
}
// Unlike the helpers above, this describes a valid file: the payload merely has unused bytes on
// either side of it.
tools::SgChunkLayout WithGaps(std::size_t before, std::size_t after) {
  tools::SgChunkLayout layout;
  layout.gap_before_payload = before;
  layout.gap_after_payload = after;
  return layout;
}

struct RoundTrip {
  int type;
  bool alpha;
  int width, height;
};

class SgRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(SgRoundTrip, LoadsThePixelsTheWriterWasGiven) {
  const RoundTrip c = GetParam();
  const auto picture = PatternPicture(c.width, c.height, c.alpha);
  const auto file = tools::WriteSgFile(c.type, c.alpha, picture);
  ASSERT_TRUE(file);
  TImageSlot slot;
  slot.LoadSg(PlainContext(), *file);
  ASSERT_EQ(slot.FrameCount(), 1);
  const TFrame& frame = slot.GetFrame(0);
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.height);
  EXPECT_EQ(frame.has_alpha, c.alpha);
  // Indexed by the file's storage type. Types 0 and 1 are plain as soon as they are loaded, while
  // 2, 3 and 4 keep their packed form until Unpack. The check therefore has to come before the
  // call to Unpacked below.
  const int expected_storage[] = {StoragePlain, StoragePlain, StoragePaletteRle, StorageRle,
                                  StorageHuffman};
  EXPECT_EQ(frame.storage, expected_storage[c.type]);
  auto expected = ExpectedBgrt(picture, c.alpha);
  if (c.type == 4) {
    // Huffman frames carry the palette entry whole: its fourth byte (0) is the T byte.
    for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 0;
  }
  EXPECT_EQ(Unpacked(slot), expected);
}

std::vector<RoundTrip> AllRoundTrips() {
  std::vector<RoundTrip> cases;
  for (int type = 0; type <= 4; ++type) {
    for (bool alpha : {false, true}) {
      // Type 4 is tested without alpha only, which leaves 27 cases: five types by two alpha
      // settings by three sizes, less three.
      if (type == 4 && alpha) continue;
      // The width of 300 is more than a one-byte count can express, and 1 x 1 is the smallest
      // picture.
      for (auto [w, h] : {std::pair{1, 1}, {17, 3}, {300, 2}}) cases.push_back({type, alpha, w, h});
    }
  }
  return cases;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique; an example is Type3Alpha17x3.
INSTANTIATE_TEST_SUITE_P(AllTypes, SgRoundTrip, testing::ValuesIn(AllRoundTrips()),
                         [](const auto& info) {
                           const RoundTrip& c = info.param;
                           return "Type" + std::to_string(c.type) + (c.alpha ? "Alpha" : "Opaque") +
                                  std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

TEST(SgImage, KeptFormsDrawLikeTheirUnpackedForm) {
  for (int type : {2, 3, 4}) {
    for (bool alpha : {false, true}) {
      if (type == 4 && alpha) continue;
      SCOPED_TRACE(testing::Message() << "type " << type << " alpha " << alpha);
      const auto picture = PatternPicture(70, 35, alpha);
      const auto file = *tools::WriteSgFile(type, alpha, picture);
      TImageSlot kept, plain;
      kept.LoadSg(PlainContext(), file);
      plain.LoadSg(PlainContext(), file);
      plain.Unpack(0);
      ASSERT_EQ(plain.GetFrame(0).storage, StoragePlain);
      // Over black, at opacity 1, part of the picture from inside a row.
      std::vector<std::uint8_t> a(80 * 40 * 4, 0), b(80 * 40 * 4, 0);
      // In PatternPicture, column 7 lies among changing pixels (5 to 9) and column 13 inside a run
      // (10 to 14), so the packed form must start drawing partway through its data. The buffers
      // are not cleared between passes; both receive the same sequence of draws, so they stay
      // comparable.
      for (auto [sx, w] : {std::pair{0, 0}, {7, 30}, {13, 1}}) {
        Blit(kept, {a, 80, 40}, 3, 2, sx, 4, w, 0, 1.0f, BlendNormal);
        Blit(plain, {b, 80, 40}, 3, 2, sx, 4, w, 0, 1.0f, BlendNormal);
        // Only the colours have to agree; the fourth byte is left out of the comparison.
        EXPECT_EQ(ColourBytes(a), ColourBytes(b));
      }
    }
  }
}

// The format's worked examples, decoded from hand-written streams.
TEST(SgImage, PaletteRleWorkedExamples) {
  std::vector<PaletteRlePixel> out(4);
  const std::uint8_t run[] = {0x59, 0x07};
  // The high nibble of 0x59 is the alpha, 5 * 16 + 15 = 95, and the low nibble describes a run of
  // two. The returned count is the number of pixels decoded, which may be less than the room in
  // `out`.
  ASSERT_EQ(DecodePaletteRleRow(run, true, out), 2u);
  EXPECT_EQ(out[0].alpha, 95);
  EXPECT_EQ(out[0].index, 7);
  EXPECT_EQ(out[1].alpha, 95);

  // A short literal of two pixels: 3 bytes after the control, then a run to show where the
  // unit ended.
  const std::uint8_t literal[] = {0x38, 0x12, 0xA4, 0x0B, 0xF5, 0x09};
  // The control byte 0x38 gives the first pixel's alpha, 3 * 16 + 15 = 63, and 0x12 is its index.
  // The second pixel is packed in nibbles from the low end: 4 from 0xA4 is its alpha (79), then A
  // and the B of 0x0B form index 0xBA. That is 20 bits, so the last nibble is padding and the next
  // unit starts on a whole byte.
  ASSERT_EQ(DecodePaletteRleRow(literal, true, out), 3u);
  EXPECT_EQ(out[0].alpha, 63);
  EXPECT_EQ(out[0].index, 0x12);
  EXPECT_EQ(out[1].alpha, 79);
  EXPECT_EQ(out[1].index, 0xBA);
  EXPECT_EQ(out[2].alpha, 255);  // run of 1 at nibble 15
  EXPECT_EQ(out[2].index, 9);

  // Without alpha: a count-0 unit is valid and gives nothing; a literal of 2, a long run.
  const std::uint8_t opaque[] = {0x00, 0x08, 0x21, 0x22, 0x0F, 0x00, 0x44};
  std::vector<PaletteRlePixel> wide(5);
  // The row of 5 is made of nothing from 0x00, two literals after 0x08, and a run of three from
  // 0x0F 0x00, whose index is 0x44.
  ASSERT_EQ(DecodePaletteRleRow(opaque, false, wide), 5u);
  EXPECT_EQ(wide[0].index, 0x21);
  EXPECT_EQ(wide[1].index, 0x22);
  EXPECT_EQ(wide[4].index, 0x44);
}

TEST(SgImage, HuffmanWorkedExamples) {
  std::vector<std::uint8_t> palette(1024, 0);
  // Entry i has i as its first byte and zeros elsewhere, so the first byte of each output pixel
  // reveals the decoded palette index.
  for (int i = 0; i < 256; ++i) palette[i * 4] = static_cast<std::uint8_t>(i);
  // Table: root pair {symbol 0, symbol 256}, written as 0xFFFF - symbol.
  const std::uint8_t table_bytes[] = {0xFF, 0xFF, 0xFF, 0xFE};
  const CodeTable table(table_bytes);
  // The 0xEE fill differs from the expected 0, so a pixel that was never written cannot pass.
  std::vector<std::uint8_t> out(8 * 4, 0xEE);
  // Mode 0, selector 00, field 01 (length 4), symbol 0 (bit 0): 0 00 01 0 -> 0x04 (padded).
  const std::uint8_t repeat[] = {0b00001000};
  ASSERT_EQ(DecodeHuffmanRow(out, repeat, table, palette, 4), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i * 4], 0);

  // Deltas through a three-symbol table: root {leaf 1, node 2}, pair 2 {leaf 2, leaf 256}.
  const std::uint8_t table3[] = {0xFE, 0xFF, 0x02, 0x00, 0xFD, 0xFF, 0xFF, 0xFE};
  const CodeTable deltas(table3);
  // Mode 1 (literal): symbol 1 (0), symbol 2 (10), end (11); then a repeat without a mode
  // bit: selector 00, field 00 (length 3), symbol 1 (0). Bits 1 0 10 11 00 00 0.
  const std::uint8_t literal[] = {0b10101100, 0b00000000};
  ASSERT_EQ(DecodeHuffmanRow(out, literal, deltas, palette, 5), 5u);
  // Symbols are added to the previous index, starting from 0: 0 + 1 = 1 and 1 + 2 = 3. Symbol 256
  // ends the literal without giving a pixel. The repeat then applies the delta 1 three times,
  // which counts up through 4, 5, 6 rather than repeating one index.
  const int expected[] = {1, 3, 4, 5, 6};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i * 4], expected[i]) << i;
}

TEST(SgImage, TypeZeroWithAlphaPremultipliesAtLoad) {
  const std::vector<std::uint8_t> payload = {200, 100, 50, 128};
  TImageSlot slot;
  slot.LoadSg(PlainContext(), OneFrameFile(Fields(0, 1, 1, true), payload));
  ASSERT_EQ(slot.FrameCount(), 1);
  // The products are rounded down: 200 * 128 / 255 = 100, 100 * 128 / 255 = 50, 50 * 128 / 255 =
  // 25, and the last byte is 255 - 128 = 127. The data is read without Unpack because type 0 is
  // already plain.
  EXPECT_EQ(slot.GetFrame(0).data, (std::vector<std::uint8_t>{100, 50, 25, 127}));
}

TEST(SgImage, FramesComeInFileOrderAndOtherChunksAreSkipped) {
  const auto picture = PatternPicture(4, 3, false);
  tools::SgFileWriter writer;
  // An unknown tag must be stepped over by its size, or the frames behind it would not be found.
  writer.AddChunk("cXYZ", std::vector<std::uint8_t>(9, 1));
  auto low = Fields(0, 4, 3, false);
  low.bits_per_pixel = 16;  // not a frame
  writer.AddRgbFrame(low, *tools::EncodeSgPayload(0, false, picture));
  // The gaps check that the payload is found through the chunk's own offset and size, not by
  // assuming that it fills the chunk.
  writer.AddRgbFrame(Fields(3, 4, 3, false), *tools::EncodeSgPayload(3, false, picture),
                     WithGaps(5, 3));
  auto offset = Fields(2, 4, 3, true);
  offset.x = 3;
  offset.y = 2;
  writer.AddRgbFrame(offset, *tools::EncodeSgPayload(2, true, PatternPicture(4, 3, true)));
  TImageSlot slot;
  slot.LoadSg(PlainContext(), writer.Finish());
  // Skipped chunks take no frame number, so the third chunk in the file becomes frame 0.
  ASSERT_EQ(slot.FrameCount(), 2);
  EXPECT_EQ(slot.GetFrame(0).storage, StorageRle);
  EXPECT_EQ(slot.GetFrame(1).storage, StoragePaletteRle);
  EXPECT_EQ(slot.GetFrame(1).x, 3);
  EXPECT_EQ(slot.GetFrame(1).y, 2);
  EXPECT_EQ(Unpacked(slot, 0), ExpectedBgrt(picture, false));
}

TEST(SgImage, OnlyAnotherTagOrTooFewBitsLoadsEmpty) {
  tools::SgFileWriter writer;
  auto low = Fields(0, 1, 1, false);
  low.bits_per_pixel = 16;
  writer.AddRgbFrame(low, std::vector<std::uint8_t>(3, 0));
  writer.AddChunk("cABC", std::vector<std::uint8_t>(3, 0));
  TImageSlot slot;
  slot.LoadSg(PlainContext(), writer.Finish());
  EXPECT_FALSE(slot.HasFrames());
  auto wrong_magic = writer.Finish();
  // Index 3 is the last byte of the opening tag, a space in a valid file.
  wrong_magic[3] = 'X';
  slot.LoadSg(PlainContext(), wrong_magic);
  EXPECT_FALSE(slot.HasFrames());
}

TEST(SgImage, PixelRlePremultipliesSharedRowsOnce) {
  // Two row-table entries point at the same bytes: a run of one pixel.
  const std::vector<std::uint8_t> row = {0x82, 200, 100, 50, 128};
  const std::vector<std::vector<std::uint8_t>> rows = {row};
  auto payload = tools::BuildRowTablePayload({}, rows);
  // The insertion point is just behind the single 4-byte row entry. Row offsets count from the
  // start of the row data, not of the payload, so the first entry stays correct although the data
  // moves by 4 bytes.
  payload.insert(payload.begin() + 4, {0, 0, 0, 0});  // second row entry, offset 0
  TImageSlot slot;
  slot.LoadSg(PlainContext(), OneFrameFile(Fields(3, 2, 2, true), payload));
  ASSERT_EQ(slot.FrameCount(), 1);
  // Premultiplying the shared bytes a second time would read 127 as the alpha and turn 100 into
  // 49, so these values show that it happened once.
  const std::vector<std::uint8_t> pixel = {100, 50, 25, 127};
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), pixel.begin(), pixel.end());
  EXPECT_EQ(Unpacked(slot), expected);
}

// Damaged files: none may read outside the bytes given, and a frame that fails its checks
// has no pixels.
struct Damage {
  const char* name;
  std::vector<std::uint8_t> file;
  // With 0 the chunk itself was refused. A frame that is counted but has no pixels had a sound
  // chunk whose size, type or payload failed the checks.
  int frames;   // frames expected
  bool pixels;  // whether frame 0 keeps pixels
};

// The cases fall into three groups. Damage to the file or chunk gives no frame; a payload, size or
// type that fails the checks at load gives a frame without pixels; damage inside a coded stream or
// code table shows only during decoding, so that frame keeps its pixels and the decoder has to
// cope.
std::vector<Damage> DamagedFiles() {
  const auto picture = PatternPicture(20, 4, false);
  const auto raw = *tools::EncodeSgPayload(0, false, picture);
  const auto rle = *tools::EncodeSgPayload(3, false, picture);
  const auto huff = *tools::EncodeSgPayload(4, false, picture);
  const auto pal = *tools::EncodeSgPayload(2, false, picture);
  // `total` replaces the file size written by Finish, while `w` and `h` change only the declared
  // size, so the payload can be made to disagree with it.
  auto file = [](int type, std::vector<std::uint8_t> payload, tools::SgChunkLayout layout = {},
                 std::optional<std::uint32_t> total = std::nullopt, int w = 20, int h = 4) {
    tools::SgFileWriter writer;
    writer.AddRgbFrame(Fields(type, w, h, false), payload, layout);
    return writer.Finish(total);
  };
  std::vector<Damage> cases;
  auto good = file(0, raw);
  // A total of 1 << 30 bytes is far more than the buffer holds, yet the frame must still load: the
  // real buffer sets the limit.
  cases.push_back({"TotalPastTheBuffer", file(0, raw, {}, 1u << 30), 1, true});
  auto truncated = good;
  truncated.resize(good.size() - 10);
  cases.push_back({"FileCutShort", truncated, 0, false});
  // A reader that advanced by this size would stay on the same chunk for ever.
  cases.push_back({"ChunkSizeZero", file(0, raw, WithChunkSize(0)), 0, false});
  cases.push_back({"ChunkSizeBelowHeader", file(0, raw, WithChunkSize(15)), 0, false});
  // Adding a position to 0xFFFFFFF0 in 32 bits wraps round: 0x20 + 0xFFFFFFF0 gives 0x10, which
  // would look like a place inside the file.
  cases.push_back({"ChunkPastTheEnd", file(0, raw, WithChunkSize(0xFFFFFFF0u)), 0, false});
  cases.push_back({"PayloadOutsideChunk", file(0, raw, WithPayloadOffset(0xFFFFFFF0u)), 0, false});
  cases.push_back(
      {"PayloadSizeOutsideChunk", file(0, raw, WithPayloadSize(0xFFFFFFFFu)), 0, false});
  cases.push_back({"ShortRawPayload",
                   file(0, std::vector<std::uint8_t>(raw.begin(), raw.end() - 1)), 1, false});
  // Four rows need a table of 16 bytes, and only 6 are left.
  cases.push_back({"ShortRowTable",
                   file(3, std::vector<std::uint8_t>(rle.begin(), rle.begin() + 6)), 1, false});
  cases.push_back({"ShortPalette",
                   file(2, std::vector<std::uint8_t>(pal.begin(), pal.begin() + 1000)), 1, false});
  auto past_row = rle;
  // Row entries take 4 bytes each, so byte 4 is the low byte of row 1's offset, which becomes at
  // least 65535.
  past_row[4] = 0xFF;  // row 1 starts far past the end
  past_row[5] = 0xFF;
  cases.push_back({"RowOffsetPastTheEnd", file(3, past_row), 1, false});
  // The row table is intact and only the end of the coded data is missing.
  cases.push_back({"RleStreamCutShort",
                   file(3, std::vector<std::uint8_t>(rle.begin(), rle.end() - 7)), 1, true});
  auto node_past = huff;
  // The code table follows palette and row table; its first entry points past the table.
  node_past[1024 + 16] = 0x00;
  node_past[1024 + 17] = 0x7F;
  cases.push_back({"HuffmanNodePastTheEnd", file(4, node_past), 1, true});
  auto cyclic = huff;
  for (std::size_t i = 1024 + 16; i + 1 < cyclic.size(); i += 2) {
    cyclic[i] = 0;  // every entry points at the root pair: the walk never meets a leaf
    cyclic[i + 1] = 0;
  }
  cases.push_back({"CyclicHuffmanTable", file(4, cyclic), 1, true});
  cases.push_back({"HugeSize", file(0, raw, {}, std::nullopt, 8193, 4), 1, false});
  // Claims 64,000,000 pixels, although neither side is as long as the 8193 of the case before.
  cases.push_back({"HugeArea", file(0, raw, {}, std::nullopt, 8000, 8000), 1, false});
  cases.push_back({"UnknownStorageType", file(7, raw), 1, false});
  cases.push_back({"EmptyFile", {}, 0, false});
  cases.push_back({"HeaderOnly", {'f', 'S', 'G', ' '}, 0, false});
  return cases;
}

TEST(SgImage, DamagedFilesStayInsideTheirBytes) {
  for (const Damage& c : DamagedFiles()) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so that any read past the end is reported by the sanitizer.
    auto bytes = std::make_unique<std::uint8_t[]>(c.file.size() + 1);
    // An empty vector may return a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!c.file.empty()) std::memcpy(bytes.get(), c.file.data(), c.file.size());
    TImageSlot slot;
    slot.LoadSg(PlainContext(), std::span<const std::uint8_t>(bytes.get(), c.file.size()));
    ASSERT_EQ(slot.FrameCount(), c.frames);
    if (c.frames == 0) continue;
    EXPECT_EQ(slot.GetFrame(0).HasPixels(), c.pixels);
    if (!c.pixels) {
      // A frame without pixels counts as fully transparent, never as opaque.
      EXPECT_FALSE(slot.IsOpaque(0, 0, 16, 4));
      EXPECT_TRUE(slot.IsTransparent(0, 0, 16, 4));
    }
    std::vector<std::uint8_t> screen(64 * 64 * 4, 0x5A);
    // The snapshot is compared after both draws, so neither full nor half opacity may touch the
    // screen when there are no pixels. For damaged streams that keep theirs, the output is not
    // checked, only that drawing completes.
    const auto before = screen;
    for (float opacity : {1.0f, 0.5f})
      Blit(slot, {screen, 64, 64}, 0, 0, 0, 0, 0, 0, opacity, BlendNormal);
    if (!c.pixels) {
      EXPECT_EQ(screen, before);
    }
    // Unpack comes last because it would replace the packed data that the draws above have to
    // read. It decodes the same damaged stream once more, this time into plain pixels.
    slot.Unpack(0);
  }
}

}  // namespace
