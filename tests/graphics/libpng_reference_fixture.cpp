// libpng decode for the tests: its low-level interface, with no gamma or colour handling.
#include "graphics/libpng_reference_fixture.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace test {

namespace {

// The position never passes data.size(), because ReadFromMemory checks before it advances. That
// keeps the unsigned subtraction there from wrapping.
struct MemoryReader {
  std::span<const uint8_t> data;
  size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->data.size() - reader->at < length) {
    // png_error does not return: it jumps back to the setjmp in Decode, so the copy below runs
    // only when enough bytes are left.
    png_error(png, "read past the end");
  }
  std::memcpy(out, reader->data.data() + reader->at, length);
  reader->at += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// All locals that must survive longjmp live in the caller.
bool Decode(png_structp png, png_infop info, ReferencePicture& picture,
            std::vector<png_bytep>& rows) {
  // The first pass gets 0 here; any later libpng error comes back with a nonzero value and ends
  // the decode.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  picture.color_type = png_get_color_type(png, info);
  const bool palette = picture.color_type == PNG_COLOR_TYPE_PALETTE;
  const bool palette_alpha = palette && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (palette) png_set_palette_to_rgb(png);
  if (palette_alpha) png_set_tRNS_to_alpha(png);
  // RGB and palettes without tRNS get an opaque fourth byte. A tRNS chunk in a truecolour file is
  // ignored, so its pixels are opaque too.
  if ((picture.color_type & PNG_COLOR_MASK_ALPHA) == 0 && !palette_alpha) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  // Applies the transformations to the info, so that the row size below is that of the output and
  // not of the file. Forms that do not come to 4 bytes a pixel, such as 8-bit grey with its
  // filler, are then turned away.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{picture.width} * 4) return false;
  picture.bgra.assign(size_t{picture.width} * picture.height * 4, 0);
  rows.resize(picture.height);
  for (uint32_t y = 0; y < picture.height; ++y) {
    // The rows point into bgra, so it must not be resized from here on.
    rows[y] = picture.bgra.data() + size_t{y} * picture.width * 4;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<ReferencePicture> DecodeWithLibpng(std::span<const uint8_t> file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{file};
  png_set_read_fn(png, &reader, ReadFromMemory);
  ReferencePicture picture;
  std::vector<png_bytep> rows;
  const bool ok = info != nullptr && Decode(png, info, picture, rows);
  // Success and failure both pass here, since libpng's jump lands inside Decode and not in this
  // function.
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (!ok) return std::nullopt;
  return picture;
}

}  // namespace test
