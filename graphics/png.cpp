// The PNG reader and writer of free-standing images.
#include "graphics/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "graphics/image.h"

namespace {

constexpr std::array<uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr int kWriteLevel = 9;
// How much inflated data the reader stages before unfiltering it.
constexpr size_t kStagingBytes = 64 * 1024;
// Signature, IHDR (8 + 13 + 4), the IDAT chunk's frame (8 + 4) and IEND (12).
constexpr size_t kFrameBytes = 8 + 25 + 12 + 12;
// Comes to 41: the signature, the whole IHDR chunk, then the length and type fields of IDAT.
// Subtracting 8 gives 33, where the IDAT chunk itself starts.
constexpr size_t kImageDataOffset = 8 + 25 + 8;

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void WriteBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

bool IsType(std::span<const uint8_t> type, const char (&name)[5]) {
  return std::memcmp(type.data(), name, 4) == 0;
}

// Bytes per pixel at bit depth 8. The default serves palette images, whose samples are one index
// byte each; TakeHeader rejects other colour types before it asks.
int ChannelsOf(int32_t color_type) {
  switch (color_type) {
    case 2:
      return 3;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Undoes one row's filter; `up` is the previous decoded row, or null above the first.
void Unfilter(uint8_t filter, std::span<uint8_t> row, const uint8_t* up, int bpp) {
  const size_t n = row.size();
  const size_t step = static_cast<size_t>(bpp);
  // The row is decoded in place from left to right, so the bytes read here are already restored.
  // Neighbours outside the image count as 0.
  auto left = [&](size_t i) -> uint8_t { return i >= step ? row[i - step] : 0; };
  auto above = [&](size_t i) -> uint8_t { return up != nullptr ? up[i] : 0; };
  auto upper_left = [&](size_t i) -> uint8_t {
    return up != nullptr && i >= step ? up[i - step] : 0;
  };
  switch (filter) {
    case 1:
      // The first pixel has nothing to its left and stays as stored. Sums wrap modulo 256, as the
      // filter requires: 250 + 10 gives 4.
      for (size_t i = step; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
      break;
    case 2:
      if (up != nullptr) {
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
      }
      break;
    case 3:
      for (size_t i = 0; i < n; ++i) {
        // The sum is formed as an int, so it keeps its ninth bit before halving: 200 and 100
        // average to 150.
        row[i] = static_cast<uint8_t>(row[i] + ((left(i) + above(i)) >> 1));
      }
      break;
    case 4:
      for (size_t i = 0; i < n; ++i) {
        row[i] = static_cast<uint8_t>(row[i] + Paeth(left(i), above(i), upper_left(i)));
      }
      break;
    default:
      // 0, and the types PNG does not define, leave the bytes as they are.
      break;
  }
}

}  // namespace

TCrc32::TCrc32() = default;

// zlib's routine computes this same checksum, several bytes at a step; it keeps the value
// complemented between calls.
uint32_t TCrc32::Update(std::span<const uint8_t> bytes) {
  // A fresh object holds all ones, so this turns into 0, the value zlib expects at the start of a
  // checksum.
  uLong crc = value_ ^ 0xFFFFFFFFu;
  while (!bytes.empty()) {
    // zlib takes a uInt length, so a longer span goes through in pieces; the running value makes
    // the result the same.
    const size_t step = std::min<size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, bytes.data(), static_cast<uInt>(step));
    bytes = bytes.subspan(step);
  }
  value_ = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  return static_cast<uint32_t>(crc);
}

uint8_t Paeth(uint8_t left, uint8_t up, uint8_t upper_left) {
  // With left 10, up 20 and upper_left 15, p is 15 and the distances are 5, 5 and 0, so 15 is
  // returned. On a tie left wins over up, and up over upper_left; changing that order would decode
  // differently from what encoders assumed.
  const int p = int{left} + int{up} - int{upper_left};
  const int pa = std::abs(p - int{left});
  const int pb = std::abs(p - int{up});
  const int pc = std::abs(p - int{upper_left});
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upper_left;
}

// The zlib inflate stream of one decode; ended whenever the decode ends.
class TPngReader::Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    // inflateEnd may run only on a stream that inflateInit set up, hence the flag.
    if (ready_) inflateEnd(&stream_);
  }

  bool Start() {
    ready_ = inflateInit(&stream_) == Z_OK;
    return ready_;
  }

  // Inflates from `in` into `out`; returns zlib's result and how much of each was used.
  int Run(std::span<const uint8_t>& in, std::span<uint8_t> out, size_t& produced) {
    // zlib declares its input pointer without const, but inflate only reads through it.
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in =
        static_cast<uInt>(std::min<size_t>(in.size(), std::numeric_limits<uInt>::max()));
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    // The drop in avail_in is the number of bytes consumed. `in` is advanced by it, so the caller
    // can loop until its span is empty.
    const uInt in_before = stream_.avail_in;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    in = in.subspan(in_before - stream_.avail_in);
    produced = out.size() - stream_.avail_out;
    return result;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

TPngReader::TPngReader() = default;
TPngReader::~TPngReader() = default;

// Runs before each decode and again after a failed one, so the accessors then report an empty
// image rather than a partial one.
void TPngReader::Reset() {
  width_ = height_ = 0;
  color_type_ = 0;
  channels_ = 0;
  palette_.fill(TPaletteEntry{});
  palette_count_ = 0;
  row_bytes_ = 0;
  pixels_.reset();
  staging_.reset();
  staging_capacity_ = staged_ = 0;
  current_row_ = 0;
  seen_header_ = seen_image_data_ = false;
  inflater_.reset();
}

std::span<const uint8_t> TPngReader::Row(int32_t y) const {
  if (pixels_ == nullptr || y < 0 || y >= height_) return {};
  const size_t stride = static_cast<size_t>(row_bytes_);
  return {pixels_.get() + stride * static_cast<size_t>(y), stride};
}

bool TPngReader::Decode(std::span<const uint8_t> data) {
  Reset();
  if (data.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), data.begin())) {
    return false;
  }
  size_t offset = kSignature.size();
  Step step = Step::kContinue;
  while (step == Step::kContinue) {
    // The subtraction cannot wrap: offset starts at 8 in a file of at least 8 bytes and moves only
    // past chunks found to fit. 12 bytes are the length, type and CRC fields around a chunk's
    // body.
    if (data.size() - offset < 12) {
      step = Step::kFail;  // no end chunk, or a chunk frame cut short
      break;
    }
    const uint64_t length = ReadBigEndian32(&data[offset]);
    // Comparing against the room left avoids adding to a length read from the file. With 30 bytes
    // left, a body may have at most 18.
    if (length > data.size() - offset - 12) {
      step = Step::kFail;
      break;
    }
    const auto type = data.subspan(offset + 4, 4);
    const auto body = data.subspan(offset + 8, static_cast<size_t>(length));
    const uint32_t stored_crc = ReadBigEndian32(&data[offset + 8 + length]);
    // Advances before the checksum test, so that the `continue` below moves on to the next chunk
    // instead of reading the same one forever.
    offset += 12 + static_cast<size_t>(length);
    TCrc32 crc;
    // The CRC covers the type and the body but not the length field.
    crc.Update(type);
    if (crc.Update(body) != stored_crc) {
      continue;  // a damaged chunk is passed over, whatever it held
    }
    step = TakeChunk(type, body);
  }
  // A file that ends before its last row has no picture to give.
  const bool complete = step == Step::kEnd && seen_header_ && current_row_ == height_;
  inflater_.reset();
  if (!complete) {
    Reset();
  }
  return complete;
}

TPngReader::Step TPngReader::TakeChunk(std::span<const uint8_t> type,
                                       std::span<const uint8_t> body) {
  // IEND stops the loop in Decode, so bytes after it are never looked at. Chunk types not named
  // here are skipped without failing the file.
  if (IsType(type, "IEND")) return Step::kEnd;
  if (IsType(type, "IHDR")) return TakeHeader(body);
  if (IsType(type, "IDAT")) return TakeImageData(body);
  if (IsType(type, "PLTE")) TakePalette(body);
  if (IsType(type, "tRNS")) TakeTransparency(body);
  return Step::kContinue;
}

TPngReader::Step TPngReader::TakeHeader(std::span<const uint8_t> body) {
  // A second header would replace the buffers and sizes in the middle of a decode, so it fails, as
  // does one that follows image data.
  if (seen_header_ || seen_image_data_ || body.size() != 13) return Step::kFail;
  seen_header_ = true;
  const uint32_t width = ReadBigEndian32(&body[0]);
  const uint32_t height = ReadBigEndian32(&body[4]);
  const uint8_t bit_depth = body[8];
  color_type_ = body[9];
  const uint8_t compression = body[10], filter = body[11], interlace = body[12];
  // The limit also keeps later arithmetic in range: 8192 RGBA pixels make a 32768-byte row, and
  // the whole picture at most 268435456 bytes.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return Step::kFail;
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  const bool accepted_type = color_type_ == 2 || color_type_ == 3 || color_type_ == 6;
  if (bit_depth != 8 || !accepted_type || compression != 0 || filter != 0 || interlace != 0) {
    return Step::kFail;
  }
  channels_ = ChannelsOf(color_type_);
  const uint64_t row_bytes = uint64_t{width} * static_cast<uint64_t>(channels_);
  row_bytes_ = static_cast<int32_t>(row_bytes);
  pixels_.reset(new (std::nothrow) uint8_t[row_bytes * height]);
  // Staging holds whole rows, no more than the image has. An RGBA image 100 wide needs 401 bytes a
  // row with the filter byte, so 163 rows fit in 65536 bytes, or fewer if the image is shorter.
  const size_t rows_staged = std::clamp<size_t>(kStagingBytes / RowTotal(), 1, height);
  staging_capacity_ = RowTotal() * rows_staged;
  staging_.reset(new (std::nothrow) uint8_t[staging_capacity_]);
  inflater_ = std::make_unique<Inflater>();
  if (pixels_ == nullptr || staging_ == nullptr || !inflater_->Start()) return Step::kFail;
  return Step::kContinue;
}

void TPngReader::TakePalette(std::span<const uint8_t> body) {
  // Trailing bytes that do not fill a triple are dropped, so a 10-byte body gives 3 entries. Every
  // entry set here is opaque, which means transparency must arrive after the palette to last.
  palette_count_ = static_cast<int32_t>(std::min<size_t>(body.size() / 3, palette_.size()));
  for (int32_t i = 0; i < palette_count_; ++i) {
    const size_t at = static_cast<size_t>(i) * 3;
    palette_[static_cast<size_t>(i)] = {body[at], body[at + 1], body[at + 2], 255};
  }
}

void TPngReader::TakeTransparency(std::span<const uint8_t> body) {
  // Palette entries beyond the list keep alpha 255. Before any palette has arrived the count is 0
  // and the chunk has no effect.
  const size_t count = std::min(static_cast<size_t>(palette_count_), body.size());
  for (size_t i = 0; i < count; ++i) {
    palette_[i].a = body[i];
  }
}

TPngReader::Step TPngReader::TakeImageData(std::span<const uint8_t> body) {
  // All IDAT chunks carry one continuous zlib stream that may be split anywhere, even inside a
  // row. The inflater and the staged bytes therefore persist from one call to the next.
  seen_image_data_ = true;
  if (!seen_header_ || inflater_ == nullptr) return Step::kFail;
  while (current_row_ < height_ && !body.empty()) {
    const size_t rows_left = static_cast<size_t>(height_ - current_row_);
    // Never asks for more than the missing rows. It is at least 1, because TakeStagedRows leaves
    // less than one row staged while the staging area holds at least one.
    const size_t wanted = std::min(staging_capacity_, rows_left * RowTotal()) - staged_;
    size_t produced = 0;
    const int result = inflater_->Run(body, {staging_.get() + staged_, wanted}, produced);
    staged_ += produced;
    TakeStagedRows();
    if (result != Z_OK) {
      // The stream ended or broke: only acceptable once every row has arrived.
      return current_row_ == height_ ? Step::kContinue : Step::kFail;
    }
  }
  return Step::kContinue;
}

void TPngReader::TakeStagedRows() {
  size_t at = 0;
  for (; staged_ - at >= RowTotal(); at += RowTotal()) {
    FinishRow(staging_.get() + at);
  }
  // Moves the start of an unfinished row to the front, where the next inflated bytes are appended
  // to it. With 401-byte rows and 1000 bytes staged, two rows are finished and 198 bytes move.
  std::memmove(staging_.get(), staging_.get() + at, staged_ - at);
  staged_ -= at;
}

void TPngReader::FinishRow(const uint8_t* filtered) {
  const size_t stride = static_cast<size_t>(row_bytes_);
  uint8_t* row = pixels_.get() + stride * static_cast<size_t>(current_row_);
  // The row above is already decoded in pixels_, so rows must be finished strictly from top to
  // bottom.
  const uint8_t* up = current_row_ > 0 ? row - stride : nullptr;
  std::memcpy(row, filtered + 1, stride);
  // Filters work on distances of whole pixels, which at 8 bits a sample equals the channel count.
  Unfilter(filtered[0], {row, stride}, up, channels_);
  ++current_row_;
}

size_t PngFileBound(int32_t width, int32_t height, int channels) {
  // The 64-bit product below cannot overflow: even the largest int32_t sides with 4 channels stay
  // under 2^64.
  if (width < 1 || height < 1 || (channels != 3 && channels != 4)) return 0;
  const uint64_t raw =
      (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint64_t>(channels) + 1) *
      static_cast<uint64_t>(height);
  if (raw > std::numeric_limits<uInt>::max()) return 0;
  const uint64_t bound = compressBound(static_cast<uLong>(raw));
  if (bound > 0x7FFFFFFFu) return 0;  // a chunk length must fit in 31 bits
  return static_cast<size_t>(bound) + kFrameBytes;
}

namespace {

// Appends one chunk at `at`: length, type, data already in place, CRC; returns its end.
size_t CloseChunk(std::span<uint8_t> out, size_t at, const char (&type)[5], size_t length) {
  // The body must already lie at at + 8, since the checksum reads it from there. The 13-byte IHDR
  // placed at 8 ends at 8 + 12 + 13 = 33.
  WriteBigEndian32(&out[at], static_cast<uint32_t>(length));
  std::memcpy(&out[at + 4], type, 4);
  TCrc32 crc;
  WriteBigEndian32(&out[at + 8 + length], crc.Update(out.subspan(at + 4, length + 4)));
  return at + 12 + length;
}

// The deflate stream of one written file, at the capture level.
class Deflater {
 public:
  Deflater() { ready_ = deflateInit(&stream_, kWriteLevel) == Z_OK; }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  bool Ready() const { return ready_; }
  // Set once per file; zlib then moves next_out forward itself, so successive rows land one after
  // another.
  void SetOutput(std::span<uint8_t> out) {
    stream_.next_out = out.data();
    stream_.avail_out =
        static_cast<uInt>(std::min<size_t>(out.size(), std::numeric_limits<uInt>::max()));
  }
  int Feed(std::span<const uint8_t> in, bool last) {
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(in.size());
    int result = Z_OK;
    // The last row keeps calling with Z_FINISH even after its input is used up, because zlib may
    // still hold compressed data. The loop ends at Z_STREAM_END, on an error, or when the output
    // is full.
    while (result == Z_OK && (stream_.avail_in > 0 || last) && stream_.avail_out > 0) {
      result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
    }
    // Input left over with the output full becomes Z_BUF_ERROR, which stops the row loop in
    // WritePngFile.
    return stream_.avail_in == 0 || result != Z_OK ? result : Z_BUF_ERROR;
  }
  size_t Produced() const { return stream_.total_out; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// One raw row: filter byte 0, then R, G, B (and A) of each pixel.
void RawRow(const TImage& image, int32_t y, int channels, std::span<uint8_t> raw) {
  // Filter type 0 stores the samples unchanged, so no row depends on the one above.
  raw[0] = 0;
  const size_t width = static_cast<size_t>(image.GetWidth());
  // Source rows are packed at 4 bytes a pixel in B, G, R, A order, so red and blue trade places
  // below.
  const uint8_t* bgra = image.GetPixelData() + width * 4 * static_cast<size_t>(y);
  uint8_t* to = raw.data() + 1;
  for (size_t x = 0; x < width; ++x, bgra += 4, to += channels) {
    to[0] = bgra[2];
    to[1] = bgra[1];
    to[2] = bgra[0];
    if (channels == 4) to[3] = bgra[3];
  }
}

}  // namespace

size_t WritePngFile(const TImage& image, std::span<uint8_t> out, int channels) {
  const int32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  const size_t bound = PngFileBound(width, height, channels);
  // The bound serves here only to refuse impossible sizes. A buffer smaller than it is accepted
  // and succeeds if the compressed data happen to fit.
  if (bound == 0 || image.GetPixelData() == nullptr || out.size() < kFrameBytes) return 0;
  Deflater deflater;
  if (!deflater.Ready()) return 0;
  std::memcpy(out.data(), kSignature.data(), kSignature.size());
  uint8_t* header = &out[kSignature.size() + 8];
  WriteBigEndian32(header, static_cast<uint32_t>(width));
  WriteBigEndian32(header + 4, static_cast<uint32_t>(height));
  // Bit depth 8, the colour type, then 0 for compression, filter method and interlace, the same
  // form that TakeHeader accepts.
  const uint8_t rest[] = {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0};
  std::memcpy(header + 8, rest, sizeof rest);
  // Called after the 13 bytes are filled in, as its CRC covers them.
  CloseChunk(out, kSignature.size(), "IHDR", 13);

  // The IDAT data may fill everything up to the room its CRC and IEND need.
  deflater.SetOutput(out.subspan(kImageDataOffset, out.size() - kFrameBytes));
  std::unique_ptr<uint8_t[]> raw(
      new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(channels) + 1]);
  if (raw == nullptr) return 0;
  const std::span<uint8_t> row(raw.get(),
                               static_cast<size_t>(width) * static_cast<size_t>(channels) + 1);
  int result = Z_OK;
  for (int32_t y = 0; y < height && result == Z_OK; ++y) {
    RawRow(image, y, channels, row);
    result = deflater.Feed(row, y + 1 == height);
  }
  // Anything short of the stream's end means the file would be cut off.
  if (result != Z_STREAM_END) return 0;
  const size_t compressed = deflater.Produced();
  // The IDAT length is known only now, so its header is written behind the data, into the 8 bytes
  // kept free before them.
  const size_t end = CloseChunk(out, kImageDataOffset - 8, "IDAT", compressed);
  // IEND has no body, and the offset just past it is the file size.
  return CloseChunk(out, end, "IEND", 0);
}
