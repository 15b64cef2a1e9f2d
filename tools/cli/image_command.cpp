// `yomite-data image`: converts PNG files through the product's own reader and writers.
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"

namespace tools::cli {

namespace {

// Converts one PNG file to PNG or BMP. The suffix of the output name picks the writer; the input
// is then read whole, decoded, encoded into a buffer and written out. Wrong words or another
// suffix give the usage text and status 2, while a step that fails names the path it concerns and
// gives 1.
int ImageUsage() {
  std::fputs("usage: yomite-data image convert IN.png OUT.png|OUT.bmp\n", stderr);
  return 2;
}

int Refuse(const std::string& what, std::string_view path) {
  std::fprintf(stderr, "yomite-data image: %s: %.*s\n", what.c_str(), static_cast<int>(path.size()),
               path.data());
  return 1;
}

int Convert(std::string_view in_path, std::string_view out_path) {
  const bool to_png = out_path.ends_with(".png");
  // The suffix is matched exactly, so "out.PNG" gets the usage text, before any file is read.
  if (!to_png && !out_path.ends_with(".bmp")) return ImageUsage();
  const auto data = ReadWhole(in_path);
  if (!data) return Refuse("cannot read", in_path);
  TImage image;
  if (!image.LoadPng(*data)) return Refuse("not a PNG file this program reads", in_path);
  // PNG keeps alpha when the picture has any; BMP is always 24-bit.
  std::vector<uint8_t> out(to_png ? image.GetPngSizeBound(true) : image.GetBmpSize(false));
  const size_t size = to_png ? image.WritePng(out, true) : image.WriteBmp(out, false);
  if (size == 0) return Refuse("cannot encode", out_path);
  // The buffer was allocated at the size the image asked for, which may exceed what the writer
  // used; cutting it to the returned count keeps the unused tail out of the file.
  out.resize(size);
  if (!WriteWhole(out_path, out)) return Refuse("cannot write", out_path);
  return 0;
}

}  // namespace

int ImageCommand(Args args) {
  if (args.size() != 3 || args[0] != "convert") return ImageUsage();
  return Convert(args[1], args[2]);
}

}  // namespace tools::cli
