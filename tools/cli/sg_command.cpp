// yomite-data sg: inspect .sg images.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "graphics/sg_image.h"
#include "tools/cli/commands.h"

namespace tools::cli {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "yomite-data sg: %s\n", message.c_str());
  return 1;
}

int SgUsage() {
  std::fputs("usage: yomite-data sg info FILE.sg\n", stderr);
  return 2;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// One line a frame: index, storage type, bits per pixel, stored rectangle, full size.
int Info(std::string_view path) {
  const auto file = ReadWholeFile(path);
  if (!file) return Fail("cannot read " + std::string(path));
  const auto frames = ReadSgFrameHeaders(*file);
  if (frames.empty()) return Fail(std::string(path) + " is not an .sg file with frames");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SgFrameHeader& f = frames[i];
    const std::string type = f.jpeg ? "jpeg" : std::to_string(f.file_storage_type);
    std::printf("%zu\ttype %s\t%d bpp\t%d,%d %dx%d\tfull %dx%d\n", i, type.c_str(),
                f.jpeg ? 24 : f.bits_per_pixel, f.x, f.y, f.width, f.height, f.full_width,
                f.full_height);
  }
  return 0;
}

}  // namespace

int SgCommand(Args args) {
  if (args.size() == 2 && args[0] == "info") return Info(args[1]);
  return SgUsage();
}

}  // namespace tools::cli
