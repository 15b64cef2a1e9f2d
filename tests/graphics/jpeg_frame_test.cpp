// JPEG frames: the plumbing around libjpeg, checked against the same library's own decode.
#include "graphics/jpeg_frame.h"

#include <gtest/gtest.h>

#include "graphics/image_slot.h"
#include "graphics/sg_fixture.h"
#include "tools/jpeg_reference.h"
#include "tools/sg_writer.h"

namespace {

std::vector<std::uint8_t> ReferenceBgrt(const std::vector<std::uint8_t>& jpeg) {
  return tools::DecodeJpegWithLibrary(jpeg);
}

// The full size and the frame size are set to the same numbers, so the frame fills its picture.
// The casts keep 16 bits, so a width or height has to stay at or below 65535.
tools::SgJpegFields JpegFields(int width, int height, std::uint32_t seed) {
  tools::SgJpegFields f;
  f.full_width = f.width = static_cast<std::uint16_t>(width);
  f.full_height = f.height = static_cast<std::uint16_t>(height);
  f.seed = seed;
  return f;
}

TEST(JpegFrame, DecodesLikeTheLibraryItself) {
  // 17 x 3 and 1 x 1 end inside an 8 x 8 JPEG block, so the decoder has to drop the padding; 64 x
  // 48 fills its blocks exactly.
  for (auto [w, h] : {std::pair{1, 1}, {17, 3}, {64, 48}}) {
    const auto jpeg = tools::EncodeJpeg(sg_test::PatternPicture(w, h, false));
    // The 0x77 filling shows up in the comparison if DecodeJpeg leaves a byte of a pixel
    // unwritten, the fourth one included.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0x77);
    ASSERT_TRUE(DecodeJpeg(w, h, pixels, jpeg));
    EXPECT_EQ(pixels, ReferenceBgrt(jpeg));
  }
}

TEST(JpegFrame, ScrambledFramesLoadBesidePixelFrames) {
  const auto picture = sg_test::PatternPicture(40, 24, false);
  const auto jpeg = tools::EncodeJpeg(picture);
  tools::SgFileWriter writer;
  writer.AddJpegFrame(JpegFields(40, 24, 0xC0FFEE11u), jpeg);
  tools::SgRgbFields rgb;
  rgb.full_width = rgb.width = 40;
  rgb.full_height = rgb.height = 24;
  writer.AddRgbFrame(rgb, *tools::EncodeSgPayload(0, false, picture));
  TImageSlot slot;
  slot.LoadSg(sg_test::PlainContext(), writer.Finish());
  ASSERT_EQ(slot.FrameCount(), 2);
  const TFrame& frame = slot.GetFrame(0);
  EXPECT_EQ(frame.storage, StoragePlain);
  EXPECT_FALSE(frame.has_alpha);
  EXPECT_TRUE(frame.coverage.empty());
  EXPECT_EQ(frame.data, ReferenceBgrt(jpeg));
  EXPECT_EQ(slot.GetFrame(1).data, sg_test::ExpectedBgrt(picture, false));
}

TEST(JpegFrame, ADamagedOrMisfitStreamLeavesAnOpaqueBlackFrameInPlace) {
  const auto jpeg = tools::EncodeJpeg(sg_test::PatternPicture(16, 8, false));
  auto damaged = jpeg;
  damaged.resize(40);  // header cut short: the library gives up
  std::vector<std::uint8_t> garbage(100, 0x42);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
    int width, height;
  };
  // "other size" is a sound 16 x 8 stream in a frame declared 16 x 9. The expected picture follows
  // the declared size: 16 x 9 x 4 = 576 zero bytes.
  for (const Case& c : {Case{"damaged", damaged, 16, 8}, Case{"garbage", garbage, 16, 8},
                        Case{"other size", jpeg, 16, 9}, Case{"empty", {}, 16, 8}}) {
    SCOPED_TRACE(c.name);
    tools::SgFileWriter writer;
    writer.AddJpegFrame(JpegFields(c.width, c.height, 7), c.stream);
    // A good frame follows each bad one, so the test also proves that a failed decode neither ends
    // the load nor shifts the frames behind it.
    writer.AddJpegFrame(JpegFields(16, 8, 9), jpeg);
    TImageSlot slot;
    slot.LoadSg(sg_test::PlainContext(), writer.Finish());
    ASSERT_EQ(slot.FrameCount(), 2);
    EXPECT_EQ(slot.GetFrame(0).data,
              std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height * 4, 0));
    EXPECT_EQ(slot.GetFrame(1).data, ReferenceBgrt(jpeg));
  }
}

}  // namespace
