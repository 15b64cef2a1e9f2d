// The head of WAV track files, and the track files a disc folder holds.
#include "platform/cd/wav_track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/temp_folder.h"
#include "platform/cd/track_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of `v`, low byte first, as RIFF files store numbers. Higher bits are
// dropped, so a caller may pass any 32-bit value: 0x12345 is written as 45 23.
void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the four bytes come out in little-endian order: 44100 (0xAC44) gives 44 AC 00
// 00.
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// `size` lets a test write a size field that disagrees with the body; without it the field holds
// the true length. The pad byte after an odd body is not counted in that field, so a 3-byte body
// declares 3 but takes 8 + 3 + 1 = 12 bytes.
void Chunk(Bytes& out, const char* tag, const Bytes& body, std::optional<uint32_t> size = {}) {
  out.insert(out.end(), tag, tag + 4);
  Put32(out, size.value_or(static_cast<uint32_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

// The defaults agree with each other: 2 channels of 16 bits make a 4-byte block, and 44100 * 4 =
// 176400 bytes a second. The tests fill this by position, so the order of the fields must stay.
struct Fmt {
  uint32_t tag = 1, channels = 2, rate = 44100, bytesPerSecond = 176400, blockAlign = 4, bits = 16;
};
// The body is 16 bytes, which makes the whole chunk 24 with its tag and size; the offsets expected
// below count on that.
Bytes FmtBody(const Fmt& f) {
  Bytes body;
  Put16(body, f.tag);
  Put16(body, f.channels);
  Put32(body, f.rate);
  Put32(body, f.bytesPerSecond);
  Put16(body, f.blockAlign);
  Put16(body, f.bits);
  return body;
}
// Joins the chunks in the order given behind a 12-byte RIFF head whose own size field stays 0.
// `dataSize` replaces the declared size of the "data" chunk alone.
Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks,
           std::optional<uint32_t> dataSize = {}) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [tag, body] : chunks) {
    // The tag is compared as a string_view because comparing two `const char*` would compare
    // addresses.
    Chunk(out, tag, body, std::string_view(tag) == "data" ? dataSize : std::nullopt);
  }
  return out;
}

TEST(WavHead, FindsTheSamplesOfAPlainFile) {
  const Bytes file = Riff({{"fmt ", FmtBody({})}, {"data", Bytes(40, 7)}});
  const auto layout = platform::ParseWavHead(file, file.size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->format, (platform::SoundFormat{2, 44100, 16}));
  // 12 bytes of RIFF head, 24 of format chunk and 8 of data tag and size.
  EXPECT_EQ(layout->dataOffset, 44u);
  EXPECT_EQ(layout->dataBytes, 40u);
}

TEST(WavHead, PassesOtherChunksWithTheirPadding) {
  const Bytes file = Riff({{"JUNK", Bytes(3, 1)},
                           {"fmt ", FmtBody({1, 1, 22050, 44100, 2, 16})},
                           {"LIST", Bytes(5, 2)},
                           {"data", Bytes(10, 7)}});
  const auto layout = platform::ParseWavHead(file, file.size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->format, (platform::SoundFormat{1, 22050, 16}));
  // In file order: RIFF head 12, JUNK 8 + 3 + 1 pad = 12, format 24, LIST 8 + 5 + 1 pad = 14, then
  // the data chunk's own 8. A parser that forgot the padding would look for the next tag one byte
  // early.
  EXPECT_EQ(layout->dataOffset, 12u + 12 + 24 + 14 + 8);
  EXPECT_EQ(layout->dataBytes, 10u);
}

TEST(WavHead, ADataChunkPastTheFileIsCutToWholeFrames) {
  // The chunk declares 1000 bytes but 42 are there; whole 4-byte frames leave 40.
  const Bytes file = Riff({{"fmt ", FmtBody({})}, {"data", Bytes(42, 7)}}, 1000);
  const auto layout = platform::ParseWavHead(file, file.size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->dataBytes, 40u);
  // The second argument is the length of the whole file, which may exceed the bytes handed over.
  // Here 1003 bytes follow the head, so the declared 1000 is the limit and the 3 extra are not
  // sound.
  const auto longer = platform::ParseWavHead(file, 44 + 1000 + 3);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->dataBytes, 1000u);
  // A length of 20 lies before the data offset of 44, so the bytes present must come out as 0, not
  // as an unsigned difference that wraps.
  const auto cut = platform::ParseWavHead(file, 20);  // the head is all there is
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->dataBytes, 0u);
}

// A data chunk whose file ends early: a little missing is cut off, more than a second of
// sound (176400 bytes at 44100 Hz stereo) refuses the track.
TEST(WavHead, AFileCutFarShorterThanItsDataSizeIsRefused) {
  constexpr uint32_t kSecond = 176400;
  const struct {
    uint32_t declared;
    // Counts the bytes after the 44-byte head, not the whole file.
    uint64_t present;
    std::optional<uint64_t> played;
  } cases[] = {
      {40'000'000, 56, std::nullopt},                // the file cut to 100 bytes
      {40'000'000, 20'000'000, std::nullopt},        // half of it
      {kSecond * 4, kSecond * 3 - 4, std::nullopt},  // a second and a frame missing
      {kSecond * 4, kSecond * 3, kSecond * 3},       // one second missing
      {1000, 997, 996},                              // the last frame cut short
      {1000, 1000, 1000},
      {platform::kWavSizeUnknown, 4003, 4000},  // a streaming writer's size
  };
  // With an empty data chunk the head is exactly 44 bytes and its last four, 40 to 43, are the
  // data size that each case overwrites.
  const Bytes head = Riff({{"fmt ", FmtBody({})}, {"data", {}}});
  for (const auto& c : cases) {
    Bytes file = head;
    file[40] = static_cast<uint8_t>(c.declared);
    file[41] = static_cast<uint8_t>(c.declared >> 8);
    file[42] = static_cast<uint8_t>(c.declared >> 16);
    file[43] = static_cast<uint8_t>(c.declared >> 24);
    // Only the claimed length grows; the buffer stays at 44 bytes, so the 20,000,000-byte case
    // needs no such memory.
    const auto layout = platform::ParseWavHead(file, 44 + c.present);
    // This must stop the test on a mismatch, since `*c.played` below is read only on the strength
    // of `layout` having a value.
    ASSERT_EQ(layout.has_value(), c.played.has_value()) << c.declared << " " << c.present;
    if (layout) {
      EXPECT_EQ(layout->dataBytes, *c.played) << c.declared << " " << c.present;
    }
  }
}

TEST(WavHead, RefusesWhatIsNot16BitPcm) {
  // The derived fields still fit in the rows that test another rule, so the refusal cannot come
  // from them: three channels carry 3 * 2 = 6 bytes a block and 6 * 44100 = 264600 a second. Keep
  // this when adding a row.
  const std::vector<Fmt> refused = {
      {3, 2, 44100, 352800, 8, 32},  // floating point
      {1, 2, 44100, 88200, 2, 8},    // 8-bit
      {1, 3, 44100, 264600, 6, 16},  // three channels
      {1, 2, 50, 200, 4, 16},        // a rate the mixer refuses
      {1, 2, 44100, 176400, 2, 16},  // block size that does not fit
      {1, 2, 44100, 1, 4, 16},       // bytes a second that do not fit
      {0xFFFE, 2, 44100, 176400, 4, 16},
  };
  for (const Fmt& f : refused) {
    const Bytes file = Riff({{"fmt ", FmtBody(f)}, {"data", Bytes(8, 0)}});
    EXPECT_FALSE(platform::ParseWavHead(file, file.size())) << f.tag << " " << f.channels;
  }
}

TEST(WavHead, RefusesDamagedHeads) {
  const Bytes good = Riff({{"fmt ", FmtBody({})}, {"data", Bytes(8, 0)}});
  Bytes notRiff = good;
  notRiff[0] = 'X';
  Bytes notWave = good;
  notWave[11] = 'X';
  const Bytes noFormat = Riff({{"data", Bytes(8, 0)}});
  const Bytes shortFormat = Riff({{"fmt ", Bytes(10, 0)}, {"data", Bytes(8, 0)}});
  const Bytes noData = Riff({{"fmt ", FmtBody({})}});
  Bytes hugeChunk = Riff({{"fmt ", FmtBody({})}});
  // The chunk starts at 36, so its body starts at 44. Adding the declared 0xFFFFFFF0 in 32 bits
  // would wrap to 28, back inside the file, and a parser could walk in circles.
  Chunk(hugeChunk, "LIST", Bytes(4, 0), 0xFFFFFFF0u);
  // The format body runs from byte 20 to 35, so 30 bytes end in the middle of it.
  const Bytes cut(good.begin(), good.begin() + 30);
  // The element type is spelled out because the list mixes `Bytes*` and `const Bytes*`, from which
  // none can be deduced.
  for (const Bytes* file : std::initializer_list<const Bytes*>{
           &notRiff, &notWave, &noFormat, &shortFormat, &noData, &hugeChunk, &cut}) {
    EXPECT_FALSE(platform::ParseWavHead(*file, file->size()));
  }
  EXPECT_FALSE(platform::ParseWavHead({}, 0));
}

TEST(WavHead, TheDataMustBeginInTheHead) {
  // The junk body alone is as long as the head limit, which pushes the format and data chunks past
  // it. The whole file is still handed over, so the refusal comes from the limit and not from
  // absent bytes.
  const Bytes file = Riff(
      {{"JUNK", Bytes(platform::kWavHeadBytes, 0)}, {"fmt ", FmtBody({})}, {"data", Bytes(8, 0)}});
  EXPECT_FALSE(platform::ParseWavHead(file, file.size()));
}

TEST(DiscFolder, TrackFileNames) {
  struct Case {
    const char* name;
    std::optional<int> number;
  };
  // A name counts only as a whole: "track", exactly two digits other than 00, and .ogg or .wav, in
  // upper or lower case.
  for (const Case& c : {Case{"track02.ogg", 2}, Case{"TRACK03.WAV", 3}, Case{"Track99.Ogg", 99},
                        Case{"track00.ogg", std::nullopt}, Case{"track2.ogg", std::nullopt},
                        Case{"track002.ogg", std::nullopt}, Case{"track02.mp3", std::nullopt},
                        Case{"track0a.wav", std::nullopt}, Case{"trak02.ogg", std::nullopt},
                        Case{"track02.ogg.bak", std::nullopt}}) {
    EXPECT_EQ(platform::TrackNumberOfFileName(c.name), c.number) << c.name;
  }
}

TEST(DiscFolder, TheCountIsTheHighestTrackWithAFile) {
  TempFolder folder;
  folder.Write("track02.ogg", "x");
  folder.Write("TRACK05.wav", "x");
  folder.Write("notes.txt", "x");
  std::filesystem::create_directories(folder.Path() / "track09.ogg");  // a folder is no track
  const auto disc = platform::ListDiscTracks(folder.Native());
  ASSERT_TRUE(disc);
  // Two track files exist, yet the count is 5, as it follows the highest number. `paths` is
  // indexed by track number, and a track without a file keeps an empty path.
  EXPECT_EQ(disc->count, 5);
  EXPECT_TRUE(disc->paths[1].empty());
  EXPECT_EQ(disc->paths[2], folder.Native() + "/track02.ogg");
  EXPECT_EQ(disc->paths[5], folder.Native() + "/TRACK05.wav");
  EXPECT_TRUE(disc->paths[9].empty());
  // A folder that cannot be found gives no value at all, unlike a folder that is there.
  EXPECT_FALSE(platform::ListDiscTracks(folder.Native() + "/missing"));
}

}  // namespace
