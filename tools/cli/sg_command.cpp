// yomite-data sg: inspect .sg images and "fSGX" animations.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/library/string.h"
#include "foundation/program_paths.h"
#include "graphics/compositor.h"
#include "graphics/fsgx_file.h"
#include "graphics/graphic_object.h"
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
      "       yomite-data sg to-png FILE.sg OUT.png [--frame N] [--sequence NAME] [--archive PK]\n"
      "       yomite-data sg from-png IN.png OUT.sg --type N\n"
      "  an animation, or any picture given a sequence or an archive, is drawn through the\n"
      "  scene's objects on a 1280 x 960 screen (FILE is then an entry of PK when given)\n",
      stderr);
  return 2;
}

// Judged by the leading magic alone; the rest of the data is not checked.
const char* ImageKind(std::span<const std::uint8_t> file) {
  if (HasFsgxMagic(file)) return "fSGX";
  if (HasSgMagic(file)) return "fSG";
  return "unknown";
}

// One line a component (number, external name or embedded kind), then one a sequence
// (index, name, frames, layers in all).
int AnimationInfo(std::string_view path, const std::vector<std::uint8_t>& file) {
  const auto contents = ReadFsgxFile(file);
  // Both lists must have something in them: components without a sequence, or the reverse, are
  // refused too.
  if (!contents || contents->components.empty() || contents->sequences.empty())
    return Fail(std::string(path) + " is an animation that builds nothing");
  for (const FsgxComponent& c : contents->components) {
    // Damage is tested first, so a damaged component is shown as such whether it is external or
    // embedded.
    std::string what = c.damaged    ? "damaged"
                       : c.external ? "external\t" + std::string(c.name)
                                    : std::string("embedded\t") + ImageKind(c.embedded);
    std::printf("component %d\t%s\n", c.number, what.c_str());
  }
  for (std::size_t i = 0; i < contents->sequences.size(); ++i) {
    const FsgxSequence& s = contents->sequences[i];
    std::size_t layers = 0;
    // The total runs over the whole sequence: three frames of 2, 3 and 1 layers print as 6.
    for (const FsgxFrame& frame : s.frames) layers += frame.layers.size();
    std::printf("sequence %zu\t\"%s\"\t%zu frames\t%zu layers\n", i, s.name.c_str(),
                s.frames.size(), layers);
  }
  return 0;
}

// One line a frame: index, storage type, bits per pixel, stored rectangle, full size.
int Info(std::string_view path) {
  const auto file = ReadWhole(path);
  if (!file) return Fail("cannot read " + std::string(path));
  // Animations have a layout of their own and must be sent off before the plain frame headers are
  // read.
  if (HasFsgxMagic(*file)) return AnimationInfo(path, *file);
  const auto frames = ReadSgFrameHeaders(*file);
  if (frames.empty()) return Fail(std::string(path) + " is not an .sg file with frames");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SgFrameHeader& f = frames[i];
    // A JPEG frame is shown by the word and as 24 bits per pixel, in place of the header's storage
    // type and depth.
    const std::string type = f.jpeg ? "jpeg" : std::to_string(f.file_storage_type);
    std::printf("%zu\ttype %s\t%d bpp\t%d,%d %dx%d\tfull %dx%d\n", i, type.c_str(),
                f.jpeg ? 24 : f.bits_per_pixel, f.x, f.y, f.width, f.height, f.full_width,
                f.full_height);
  }
  return 0;
}

// Takes digits only, so a sign or a space is refused, and at most six of them, so the largest
// value, 999999, cannot overflow an int.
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
  // Taking the larger of the two sizes keeps every copied row and column inside the canvas, even
  // when the full size in the header is the smaller one.
  const int width = std::max(frame.full_width, exported.GetWidth());
  const int height = std::max(frame.full_height, exported.GetHeight());
  TImage canvas;
  if (!canvas.Create(width, height, 0)) return canvas;
  const auto row_bytes = static_cast<std::size_t>(exported.GetWidth()) * 4;
  for (int y = 0; y < exported.GetHeight(); ++y) {
    // Source and canvas rows differ in length: an exported width of 300 on a canvas 640 wide
    // copies 1200 bytes to the start of each 2560-byte row.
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
    // At alpha 0 no colour can be recovered and the division below would be by zero; at 255 the
    // value is already the straight one.
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // This is p * 255 / a rounded up: a stored 100 at alpha 128 gives (25500 + 127) / 128 = 200.
      // A colour larger than its alpha would pass 255, as 200 at alpha 100 gives 510, so the
      // result is capped.
      p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a - 1) / a));
    }
  }
}

int WritePng(const TImage& image, std::string_view out) {
  std::vector<std::uint8_t> png(image.GetPngSizeBound(true));
  // The writer fills the buffer before the resize cuts it to the count returned; a count of zero
  // leaves it empty, which the next line reports.
  png.resize(image.WritePng(png, true));
  if (png.empty()) return Fail("cannot encode " + std::string(out));
  if (!WriteWhole(out, png)) return Fail("cannot write " + std::string(out));
  return 0;
}

int ToPng(std::string_view in, std::string_view out, int frame_index) {
  const auto file = ReadWhole(in);
  if (!file) return Fail("cannot read " + std::string(in));
  TImageSlot slot;
  slot.LoadSg(TBlitContext::Create(0), *file);
  // This also catches a load that gave no frames, since then even frame 0 is out of range.
  if (frame_index >= slot.FrameCount())
    return Fail(std::string(in) + " has no frame " + std::to_string(frame_index));
  // The frame has to be unpacked before its pixels can be exported.
  slot.Unpack(frame_index);
  TImage exported;
  if (!slot.ExportTo(exported, frame_index))
    return Fail("frame " + std::to_string(frame_index) + " has no pixels");
  TImage canvas = OnFullCanvas(exported, slot.GetFrame(frame_index));
  Unpremultiply(canvas);
  return WritePng(canvas, out);
}

// Holds what ToPngCommand has parsed. The strings are views of the command's words and must not
// outlive them. With an archive, "in" is the name of an entry, otherwise a path.
struct DrawRequest {
  std::string_view in, out;
  int frame = 0;
  std::optional<std::string_view> sequence;
  std::optional<std::string_view> archive;
};

// Loads the picture into the object: from the archive, or from the file with its
// components' entries read beside it.
bool LoadPicture(TOstrel& o, TAnimatedGraphic& g, const DrawRequest& request) {
  if (request.archive) {
    const std::filesystem::path pk(*request.archive);
    const std::filesystem::path folder = pk.has_parent_path() ? pk.parent_path() : ".";
    // Tested here so that a wrong folder ends in a plain refusal before it becomes the program
    // folder.
    if (!std::filesystem::is_directory(folder)) return false;
    SetProgramFolder(folder.string());
    // The archive goes by its bare name, found through the program folder just set.
    g.LoadFile(o, duzaz::TString(pk.filename().string()), duzaz::TString(std::string(request.in)),
               nullptr, nullptr);
    return g.IsLoaded();
  }
  const auto file = ReadWhole(request.in);
  if (!file) return false;
  const std::filesystem::path folder = std::filesystem::path(request.in).parent_path();
  // Installed before the load, which may ask for components at once. The folder is captured by
  // value because the reader stays installed after this function returns. The archive name it is
  // handed is ignored: each entry is looked for beside the picture.
  SetGraphicEntryReader([folder](std::string_view, std::string_view entry, bool) {
    return ReadWhole((folder / duzaz::ForwardSlashesNarrow(entry)).string());
  });
  g.LoadMemory(o, *file, nullptr);
  return true;
}

// The frame drawn through the objects on a headless 1280 x 960 compositor, as the screen
// shows it (black where the picture leaves it uncovered).
int DrawAnimation(const DrawRequest& request) {
  TOstrel o;
  o.Initialize(1280, 960, 1024, 256, 0, {}, 1.0f, false);
  TAnimatedGraphic g;
  if (!LoadPicture(o, g, request)) return Fail("cannot load " + std::string(request.in));
  if (request.sequence) {
    // The word is put in upper case before it is compared, so on the command line its letter case
    // does not matter. An unknown name is refused here and never selected.
    const std::string wanted = duzaz::UpperCaseNarrow(*request.sequence);
    const auto sequences = g.Sequences();
    if (std::none_of(sequences.begin(), sequences.end(),
                     [&](const auto& s) { return s.name == wanted; }))
      return Fail(std::string(request.in) + " has no sequence \"" + std::string(*request.sequence) +
                  "\"");
    g.SelectSequence(wanted);
  }
  // Checked after the selection and before anything is drawn.
  if (g.Sequences().empty() || request.frame >= g.GetFrameCount())
    return Fail(std::string(request.in) + " has no frame " + std::to_string(request.frame));
  o.BeginCues(true);
  g.DrawFrame(o, request.frame, 0, 0, 1.0f, nullptr, false);
  // The frame has to be composed before the back buffer is locked, or the pixels read below would
  // lack it.
  o.ComposeNow();
  TImage screen;
  if (!screen.Create(o.GetWidth(), o.GetHeight(), 0)) return Fail("out of memory");
  const auto pixels = o.LockBackBuffer();
  std::uint8_t* to = screen.GetPixelData();
  // Walks whole pixels of four bytes; the bound keeps the last access inside the buffer.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    to[i] = pixels[i];
    to[i + 1] = pixels[i + 1];
    to[i + 2] = pixels[i + 2];
    // The back buffer's fourth byte runs the other way from a PNG's alpha: 0 there becomes 255,
    // fully opaque, and 255 becomes 0.
    to[i + 3] = static_cast<std::uint8_t>(255 - pixels[i + 3]);
  }
  return WritePng(screen, request.out);
}

// to-png FILE OUT [--frame N] [--sequence NAME] [--archive PK], options in any order.
int ToPngCommand(Args args) {
  DrawRequest request;
  request.in = args[1];
  request.out = args[2];
  // The words still begin with the verb, so the option pairs start at index 3. An option given
  // twice keeps its last value.
  for (std::size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return SgUsage();
    const std::string_view value = args[i + 1];
    if (args[i] == "--frame") {
      const auto frame = SmallNumber(value);
      if (!frame) return SgUsage();
      request.frame = *frame;
    } else if (args[i] == "--sequence") {
      request.sequence = value;
    } else if (args[i] == "--archive") {
      request.archive = value;
    } else {
      return SgUsage();
    }
  }
  if (request.sequence || request.archive) return DrawAnimation(request);
  const auto file = ReadWhole(request.in);
  // A file that cannot be read falls through to ToPng, whose own read fails and prints the
  // message.
  if (file && HasFsgxMagic(*file)) return DrawAnimation(request);
  return ToPng(request.in, request.out, request.frame);
}

// Decodes the PNG, hands its pixels to the .sg writer in the wanted storage type and writes the
// result; nothing is written unless the type can hold the picture.
int FromPng(std::string_view in, std::string_view out, int type) {
  const auto file = ReadWhole(in);
  if (!file) return Fail("cannot read " + std::string(in));
  TImage image;
  if (!image.LoadPng(*file)) return Fail(std::string(in) + " is not a PNG file we read");
  const auto bytes = image.Bytes();
  const SgPicture picture{image.GetWidth(), image.GetHeight(),
                          std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  // A side of 65535 pixels passes, one of 65536 does not.
  if (picture.width > 0xFFFF || picture.height > 0xFFFF)
    return Fail(std::string(in) + " is too large");
  // The alpha flag comes from the decoded picture, so the same type may take one PNG and refuse
  // another.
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
  if (args.size() >= 3 && args[0] == "to-png") return ToPngCommand(args);
  if (args.size() == 5 && args[0] == "from-png" && args[3] == "--type") {
    const auto type = SmallNumber(args[4]);
    // Types run from 0 to 4. SmallNumber lets no sign through, so only the upper end needs a test.
    if (!type || *type > 4) return SgUsage();
    return FromPng(args[1], args[2], *type);
  }
  return SgUsage();
}

}  // namespace tools::cli
