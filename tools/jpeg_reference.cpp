// The library's own JPEG decode, for comparisons.
#include "tools/jpeg_reference.h"

#include <cstdio>

#include <jpeglib.h>

namespace tools {

// The default error manager ends the process on a fatal error, so such a stream gives no return
// value.
std::vector<std::uint8_t> DecodeJpegWithLibrary(std::span<const std::uint8_t> jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // These settings belong between reading the header, which fills in defaults, and the start,
  // which puts them to use and settles the output size.
  info.out_color_space = JCS_RGB;
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&info);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(info.output_width) * info.output_height *
                                3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(info.output_scanline) * info.output_width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::vector<std::uint8_t> out;
  out.reserve(rgb.size() / 3 * 4);
  // Red 10, green 20, blue 30 comes out as 30, 20, 10, 0.
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 0});
  return out;
}

}  // namespace tools
