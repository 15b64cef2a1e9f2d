// yomite-data sg: inspect .sg images.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_slot.h"
#include "graphics/sg_image.h"
#include "tools/cli/commands.h"
#include "tools/cli/whole_files.h"
#include "tools/sg_writer.h"

namespace tools::cli {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "yomite-data sg: %s\n", message.c_str());
  return 1;
}

int SgUsage() {
  std::fputs(
      "usage: yomite-data sg info FILE.sg\n"
      "       yomite-data sg to-png FILE.sg OUT.png [--frame N]\n"
      "       yomite-data sg from-png IN.png OUT.sg --type N\n",
      stderr);
  return 2;
}

// One line a frame: index, storage type, bits per pixel, stored rectangle, full size.
int Info(std::string_view path) {
  const auto file = ReadWhole(path);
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

std::optional<int> SmallNumber(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The exported frame placed on a transparent canvas of its full picture size (or larger
// when the stored rectangle reaches past it).
TImage OnFullCanvas(const TImage& exported, const TFrame& frame) {
  const int width = std::max(frame.full_width, exported.GetWidth());
  const int height = std::max(frame.full_height, exported.GetHeight());
  TImage canvas;
  if (!canvas.Create(width, height, 0)) return canvas;
  const auto row_bytes = static_cast<std::size_t>(exported.GetWidth()) * 4;
  for (int y = 0; y < exported.GetHeight(); ++y) {
    std::copy_n(exported.GetPixelData() + y * row_bytes, row_bytes,
                canvas.GetPixelData() + static_cast<std::size_t>(y) * width * 4);
  }
  return canvas;
}

// The exported colours are premultiplied by their alpha; a PNG holds straight ones. Each
// comes back as the smallest straight value that premultiplies to it, so colours
// premultiplied by the reader return exactly (200, 100, 50 at alpha 128 stored as 100, 50, 25).
void Unpremultiply(TImage& image) {
  std::uint8_t* p = image.GetPixelData();
  const auto pixels = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a - 1) / a));
    }
  }
}

int ToPng(std::string_view in, std::string_view out, int frame_index) {
  const auto file = ReadWhole(in);
  if (!file) return Fail("cannot read " + std::string(in));
  TImageSlot slot;
  slot.LoadSg(TBlitContext::Create(0), *file);
  if (frame_index >= slot.FrameCount())
    return Fail(std::string(in) + " has no frame " + std::to_string(frame_index));
  slot.Unpack(frame_index);
  TImage exported;
  if (!slot.ExportTo(exported, frame_index))
    return Fail("frame " + std::to_string(frame_index) + " has no pixels");
  TImage canvas = OnFullCanvas(exported, slot.GetFrame(frame_index));
  Unpremultiply(canvas);
  std::vector<std::uint8_t> png(canvas.GetPngSizeBound(true));
  png.resize(canvas.WritePng(png, true));
  if (png.empty()) return Fail("cannot encode " + std::string(out));
  if (!WriteWhole(out, png)) return Fail("cannot write " + std::string(out));
  return 0;
}

int FromPng(std::string_view in, std::string_view out, int type) {
  const auto file = ReadWhole(in);
  if (!file) return Fail("cannot read " + std::string(in));
  TImage image;
  if (!image.LoadPng(*file)) return Fail(std::string(in) + " is not a PNG file we read");
  const auto bytes = image.Bytes();
  const SgPicture picture{image.GetWidth(), image.GetHeight(),
                          std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  if (picture.width > 0xFFFF || picture.height > 0xFFFF)
    return Fail(std::string(in) + " is too large");
  const auto sg = WriteSgFile(type, image.HasAlpha(), picture);
  if (!sg)
    return Fail("type " + std::to_string(type) +
                " cannot hold this picture (over 256 colours, or alpha in type 4)");
  if (!WriteWhole(out, *sg)) return Fail("cannot write " + std::string(out));
  return 0;
}

}  // namespace

int SgCommand(Args args) {
  if (args.size() == 2 && args[0] == "info") return Info(args[1]);
  if ((args.size() == 3 || args.size() == 5) && args[0] == "to-png") {
    std::optional<int> frame = 0;
    if (args.size() == 5) frame = args[3] == "--frame" ? SmallNumber(args[4]) : std::nullopt;
    if (!frame) return SgUsage();
    return ToPng(args[1], args[2], *frame);
  }
  if (args.size() == 5 && args[0] == "from-png" && args[3] == "--type") {
    const auto type = SmallNumber(args[4]);
    if (!type || *type > 4) return SgUsage();
    return FromPng(args[1], args[2], *type);
  }
  return SgUsage();
}

}  // namespace tools::cli
