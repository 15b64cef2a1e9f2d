// JPEG decoding from memory with an error manager that never prints and never exits.
#include "graphics/jpeg_frame.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "foundation/scrambler.h"
#include "graphics/blend_kernels.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr library;
  std::jmp_buf leave;
};

// Leaves the decode: control returns to the setjmp in DecodeWithLibrary.
void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->leave, 1);
}
void JpegOutputMessage(j_common_ptr) {}
void JpegFormatMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }

const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void JpegNoOp(j_decompress_ptr) {}
boolean JpegFillInputBuffer(j_decompress_ptr info) {
  // Past the end of the data: a fake end-of-image marker ends the stream.
  info->src->next_input_byte = kFakeEndOfImage;
  info->src->bytes_in_buffer = sizeof kFakeEndOfImage;
  return TRUE;
}
void JpegSkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  const auto n = static_cast<std::size_t>(count);
  if (n >= src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
  } else {
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
  }
}

// Where the decoded rows go, top to bottom; each row is width * 4 bytes.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The place the next row is decoded into.
  virtual std::uint8_t* NextRow() = 0;
  // The row NextRow gave holds its pixels now.
  virtual void Keep() = 0;
};

// Rows straight into a picture of the full size, T bytes cleared while the row is fresh.
class PictureRows final : public RowSink {
 public:
  PictureRows(std::uint8_t* pixels, int width) : pixels_(pixels), width_(width) {}
  std::uint8_t* NextRow() override { return pixels_ + next_ * Stride(); }
  void Keep() override {
    blend::CopyClearingT(NextRow(), NextRow(), static_cast<std::size_t>(width_));
    ++next_;
  }

 private:
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 4; }
  std::uint8_t* pixels_;
  int width_;
  std::size_t next_ = 0;
};

// Rows decoded into one row of scratch and appended to the picture: its bytes are written once,
// with nothing filled before them.
class AppendedRows final : public RowSink {
 public:
  AppendedRows(std::vector<std::uint8_t>& out, int width)
      : out_(out), row_(static_cast<std::size_t>(width) * 4), width_(width) {}
  std::uint8_t* NextRow() override { return row_.data(); }
  void Keep() override {
    blend::CopyClearingT(row_.data(), row_.data(), static_cast<std::size_t>(width_));
    out_.insert(out_.end(), row_.begin(), row_.end());
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> row_;
  int width_;
};

// Holds only C structures: the longjmp out of the library skips no destructor (the sink
// lives in the caller's frame, outside the jump).
bool DecodeWithLibrary(int width, int height, RowSink& rows, const std::uint8_t* data,
                       std::size_t size) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  jpeg_source_mgr source;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = JpegErrorExit;
  errors.library.output_message = JpegOutputMessage;
  errors.library.format_message = JpegFormatMessage;
  source.next_input_byte = data;
  source.bytes_in_buffer = size;
  source.init_source = JpegNoOp;
  source.fill_input_buffer = JpegFillInputBuffer;
  source.skip_input_data = JpegSkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = JpegNoOp;
  if (setjmp(errors.leave) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.src = &source;
  jpeg_read_header(&info, TRUE);
  // Straight into 32-bit rows: the colour conversion is the RGB one, only the byte order and
  // the fourth byte differ, and the sink writes the T bytes.
  info.out_color_space = JCS_EXT_BGRX;
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&info);
  if (info.output_width != static_cast<JDIMENSION>(width) ||
      info.output_height != static_cast<JDIMENSION>(height) || info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows.NextRow();
    if (jpeg_read_scanlines(&info, &row, 1) == 1) rows.Keep();
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool DecodeJpeg(int width, int height, std::span<std::uint8_t> pixels,
                std::span<const std::uint8_t> data) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (pixels.size() < bytes) return false;
  PictureRows rows(pixels.data(), width);
  if (!DecodeWithLibrary(width, height, rows, data.data(), data.size())) {
    std::fill_n(pixels.begin(), bytes, 0);
    return false;
  }
  return true;
}

bool DecodeScrambledJpeg(int width, int height, std::vector<std::uint8_t>& pixels,
                         std::span<const std::uint8_t> payload, std::uint32_t seed) {
  pixels.clear();
  if (width <= 0 || height <= 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::uint8_t> scratch(payload.begin(), payload.end());
  DescrambleWords(scratch, seed);
  pixels.reserve(bytes);
  AppendedRows rows(pixels, width);
  if (!DecodeWithLibrary(width, height, rows, scratch.data(), scratch.size())) {
    pixels.assign(bytes, 0);
    return false;
  }
  return true;
}
