// `yomite-data image`: converts PNG files through the product's own reader and writers.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tools/cli/commands.h"

namespace tools::cli {

namespace {

int ImageUsage() {
  std::fputs("usage: yomite-data image convert IN.png OUT.png|OUT.bmp\n", stderr);
  return 2;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

int Refuse(const std::string& what, std::string_view path) {
  std::fprintf(stderr, "yomite-data image: %s: %.*s\n", what.c_str(), static_cast<int>(path.size()),
               path.data());
  return 1;
}

int Convert(std::string_view in_path, std::string_view out_path) {
  const bool to_png = EndsWith(out_path, ".png");
  if (!to_png && !EndsWith(out_path, ".bmp")) return ImageUsage();
  std::ifstream in{std::string(in_path), std::ios::binary};
  if (!in) return Refuse("cannot read", in_path);
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  TImage image;
  if (!image.LoadPng(data)) return Refuse("not a PNG file this program reads", in_path);
  // PNG keeps alpha when the picture has any; BMP is always 24-bit.
  std::vector<uint8_t> out(to_png ? image.GetPngSizeBound(true) : image.GetBmpSize(false));
  const size_t size = to_png ? image.WritePng(out, true) : image.WriteBmp(out, false);
  if (size == 0) return Refuse("cannot encode", out_path);
  std::ofstream file{std::string(out_path), std::ios::binary | std::ios::trunc};
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(size));
  file.close();
  if (!file) return Refuse("cannot write", out_path);
  return 0;
}

}  // namespace

int ImageCommand(Args args) {
  if (args.size() != 3 || args[0] != "convert") return ImageUsage();
  return Convert(args[1], args[2]);
}

}  // namespace tools::cli
