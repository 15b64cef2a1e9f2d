// The sample game's pictures: system images, title and extras, backgrounds, CGs, sprites
// with their blink and mouth sequences, effect layers, rule masks and mask animations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <stdexcept>

#include "demo/canvas.h"
#include "demo/demo_game.h"
#include "demo/demo_tables.h"
#include "tools/fsgx_writer.h"

namespace demo {
namespace {

// Pictures of this size are drawn at their place on the screen; SgBytes later cuts away the empty
// surroundings.
constexpr int kW = 1280, kH = 960;
// Storage types of the .sg files: JPEG frames for the large opaque pictures, planar RLE for
// the system pictures, pixel RLE for sprites, palette RLE
// for the masks (the rule step needs a palette frame); Huffman rows for a picture of few colours.
constexpr int kPlanarRle = 1, kPaletteRle = 2, kPixelRle = 3, kHuffman = 4, kJpeg = -1;

// One pixel that is not opaque is enough. The answer decides both whether SgBytes crops the
// picture and whether it stores 32 or 24 bits per pixel.
bool HasAlpha(const Canvas& canvas) {
  const auto& bytes = canvas.Picture().bgra;
  for (size_t i = 3; i < bytes.size(); i += 4) {
    if (bytes[i] != 0xFF) return true;
  }
  return false;
}

// The smallest rectangle holding every pixel that is not fully transparent; the whole
// picture when it is opaque.
struct Box {
  // x1 and y1 lie one past the last pixel, so x1 - x0 is the width.
  int x0, y0, x1, y1;
};
Box InkBox(const Canvas& canvas) {
  // The box starts inside out, so the first pixel with ink sets all four sides: ink at (5, 7)
  // alone gives {5, 7, 6, 8}.
  Box box{canvas.Width(), canvas.Height(), 0, 0};
  const auto& bytes = canvas.Picture().bgra;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      if (bytes[(static_cast<size_t>(y) * canvas.Width() + x) * 4 + 3] == 0) continue;
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
             std::max(box.y1, y + 1)};
    }
  }
  // A picture without ink still has to store something, so one transparent pixel at the origin
  // stands for it.
  if (box.x0 >= box.x1) box = {0, 0, 1, 1};
  return box;
}

// Only the rectangle that holds ink is stored; the frame keeps the picture's full size.
std::vector<std::uint8_t> SgBytes(const Canvas& canvas, int storage) {
  const bool alpha = HasAlpha(canvas);
  const Box box = alpha ? InkBox(canvas) : Box{0, 0, canvas.Width(), canvas.Height()};
  tools::SgPicture stored{box.x1 - box.x0, box.y1 - box.y0, {}};
  for (int y = box.y0; y < box.y1; ++y) {
    // The canvas keeps its rows one after another, so a cropped row is one run of bytes starting
    // at box.x0.
    const auto* row =
        &canvas.Picture().bgra[(static_cast<size_t>(y) * canvas.Width() + box.x0) * 4];
    stored.bgra.insert(stored.bgra.end(), row, row + static_cast<size_t>(stored.width) * 4);
  }
  const auto payload = tools::EncodeSgPayload(storage, alpha, stored);
  // The exception reaches the catch in BuildGame, through the future when the picture is made on
  // another thread.
  if (!payload) throw std::runtime_error("a picture cannot be stored as .sg");
  tools::SgRgbFields fields;
  fields.storage_type = static_cast<std::uint16_t>(storage);
  fields.full_width = static_cast<std::uint16_t>(canvas.Width());
  fields.full_height = static_cast<std::uint16_t>(canvas.Height());
  // The offset puts the cropped part back in its place. ChoicePlate, for example, stores 800 x 56
  // pixels at (240, 4) of a 1280 x 64 picture.
  fields.x = static_cast<std::uint16_t>(box.x0);
  fields.y = static_cast<std::uint16_t>(box.y0);
  fields.width = static_cast<std::uint16_t>(stored.width);
  fields.height = static_cast<std::uint16_t>(stored.height);
  fields.bits_per_pixel = alpha ? 32 : 24;
  tools::SgFileWriter writer;
  writer.AddRgbFrame(fields, *payload);
  return writer.Finish();
}

// An opaque picture as a JPEG frame (the scramble seed is fixed, so the bytes repeat).
std::vector<std::uint8_t> JpegBytes(const Canvas& canvas) {
  // A JPEG has no alpha, so nothing is cropped and the stored size equals the full size. The
  // canvas must be opaque, which holds when it starts with an opaque fill and is only blended on.
  tools::SgJpegFields fields;
  fields.full_width = fields.width = static_cast<std::uint16_t>(canvas.Width());
  fields.full_height = fields.height = static_cast<std::uint16_t>(canvas.Height());
  fields.seed = 0x5A3C96E1;
  tools::SgFileWriter writer;
  writer.AddJpegFrame(fields, tools::EncodeJpeg(canvas.Picture(), 95));
  return writer.Finish();
}

// kJpeg is only a switch for this function and is not passed on as a storage type; the positive
// values go to the payload encoder.
tools::PkEntry Picture(std::string_view name, const Canvas& canvas, int storage = kPlanarRle) {
  return {PictureEntry(name), storage == kJpeg ? JpegBytes(canvas) : SgBytes(canvas, storage)};
}

// Text centred in the rectangle.
void CentredText(Canvas& c, platform::FontService& fonts, int x, int y, int w, int h, int em,
                 std::string_view text, Argb colour, bool bold = false) {
  // A text wider than the rectangle gives a negative offset and so hangs over both sides equally.
  // The height is centred by the em, not by the ink of the letters.
  const int width = Canvas::TextWidth(fonts, em, text, bold);
  c.Text(fonts, x + (w - width) / 2, y + (h - em) / 2, em, text, colour, bold);
}

// A rounded-looking plate: a fill, a lighter top line and a border.
void Plate(Canvas& c, int x, int y, int w, int h, Argb fill, Argb edge) {
  c.Blend(x, y, w, h, fill);
  // The border lies on the plate's outer two pixels and does not enlarge it, so the given
  // rectangle is the full extent.
  c.Border(x, y, w, h, 2, edge);
}

// --- message windows

Canvas FrameBase() {
  Canvas c(kW, kH);
  c.Fill(0, kPanelY, kW, kH - kPanelY, Opaque(kPanelColour));
  c.Fill(0, kPanelY, kW, 3, Opaque(0x8090C0));
  // The plate must come after the panel, because Fill replaces pixels and would wipe out any part
  // of the plate it covers.
  Plate(c, 96, 822, 200, 44, Opaque(0x304878), Opaque(0xA0B0E0));
  return c;
}

struct FrameButtonSpec {
  int y, h;
  std::string_view label;
};
// Each button starts where the one above ends: 824 + 30 = 854, then 884 and 914. The last is one
// pixel taller and ends at 945.
constexpr FrameButtonSpec kFrameButtons[] = {
    {824, 30, "A"}, {854, 30, "S"}, {884, 30, "L"}, {914, 31, "V"}};

// The normal, rollover and pressed pictures differ only in these colours, so the plates stay in
// the same place when one picture replaces another.
Canvas FrameButtons(platform::FontService& fonts, Argb fill, Argb edge, Argb ink) {
  Canvas c(kW, kH);
  for (const FrameButtonSpec& b : kFrameButtons) {
    Plate(c, 1164, b.y, 42, b.h, fill, edge);
    CentredText(c, fonts, 1164, b.y, 42, b.h, 20, b.label, ink, true);
  }
  return c;
}

Canvas NewTextMark(platform::FontService& fonts) {
  Canvas c(kW, kH);
  Plate(c, 1080, 818, 64, 26, Opaque(0xC03030), Opaque(0xFFD0D0));
  CentredText(c, fonts, 1080, 818, 64, 26, 18, "NEW", Opaque(0xFFFFFF), true);
  return c;
}

// 30 cells of 32 x 32: a triangle that bobs up and down.
Canvas ClickWaitIcon() {
  Canvas c(30 * 32, 32);
  for (int cell = 0; cell < 30; ++cell) {
    // One full sine turn over 30 cells, so the last cell leads back into the first without a jump.
    // The lift runs from -4 to 4, which keeps the rows between 5 and 26 of the 32.
    const int lift = static_cast<int>(std::lround(4.0 * std::sin(cell * 2.0 * M_PI / 30.0)));
    for (int row = 0; row < 14; ++row) {
      // The rows narrow from 26 pixels to 0, so the triangle points down and its last row draws
      // nothing.
      const int half = 13 - row;
      c.Fill(cell * 32 + 16 - half, 9 + lift + row, half * 2, 1, Opaque(0xF0F0FF));
    }
  }
  return c;
}

// --- backlog viewer

Canvas BacklogBase(platform::FontService& fonts) {
  Canvas c(kW, kH);
  c.Blend(40, 90, 1200, 830, 0xC0102040);
  c.Border(40, 90, 1200, 830, 3, Opaque(0x8090C0));
  c.Text(fonts, 64, 40, 32, "バックログ", Opaque(0xFFFFFF), true);
  // This is the rectangle BacklogBar fills; change both together, or the bar no longer covers the
  // groove.
  c.Fill(1212, 142, 27, 748, Opaque(0x203050));
  return c;
}

Canvas BacklogBar() {
  Canvas c(kW, kH);
  c.Fill(1212, 142, 27, 748, Opaque(0xA0B0D0));
  // The darker end takes up the last 24 rows of the bar: 866 + 24 = 890 = 142 + 748.
  c.Fill(1212, 866, 27, 24, Opaque(0x7080A0));
  return c;
}

Canvas BacklogArrows() {
  Canvas c(64, 64);
  for (int pressed = 0; pressed < 2; ++pressed) {
    for (int down = 0; down < 2; ++down) {
      // The picture is a 2 x 2 sheet: the left column is normal and the right one pressed, with
      // the up arrow above the down arrow.
      const int x = pressed * 32, y = down * 32;
      c.Fill(x, y, 32, 32, Opaque(pressed ? 0x6070A0 : 0x405080));
      for (int row = 0; row < 12; ++row) {
        // The up arrow widens from 2 to 24 pixels over its 12 rows, and the down arrow narrows
        // from 24 to 2.
        const int half = down ? 12 - row : row + 1;
        c.Fill(x + 16 - half, y + 10 + row, half * 2, 1, Opaque(0xFFFFFF));
      }
    }
  }
  return c;
}

// --- save and load screens

struct Rect {
  int x, y, w, h;
};
// The tabs touch each other without gaps (376 + 116 = 492, and so on) and reach the bottom of the
// screen at 890 + 70 = 960.
constexpr Rect kPageTabs[] = {{376, 890, 116, 70},
                              {492, 890, 108, 70},
                              {600, 890, 108, 70},
                              {708, 890, 106, 70},
                              {814, 890, 114, 70}};
// Slots 0 to 4 fill the left column and 5 to 9 the right one, 152 pixels apart. Slot 7 has x 1023
// and y 155 + 2 * 152 = 459, which gives the rectangle {660, 452, 528, 134}; slot 4 ends at 890,
// the top of the page tabs.
Rect SlotFrame(int k) {
  const int x = k < 5 ? 471 : 1023, y = 155 + 152 * (k % 5);
  return {x - 363, y - 7, 528, 134};
}

Canvas SaveLoadBase(platform::FontService& fonts, std::string_view title, std::uint32_t tint) {
  Canvas c(kW, kH, Opaque(0));
  c.VerticalGradient(0, 0, kW, kH, Opaque(tint), Opaque(0x101820));
  c.Text(fonts, 60, 40, 48, title, Opaque(0xFFFFFF), true);
  for (int k = 0; k < 10; ++k) {
    const Rect r = SlotFrame(k);
    c.Blend(r.x, r.y, r.w, r.h, 0x80000000);
  }
  // The page bar's line: at the tabs' top, where the bottom slot row's rectangle ends.
  c.Fill(0, kPageTabs[0].y, kW, 3, Opaque(0x8090C0));
  return c;
}

Canvas PageTabs(platform::FontService& fonts, Argb fill, Argb ink) {
  static constexpr std::string_view kDigits[] = {"１", "２", "３", "４", "５"};
  Canvas c(kW, kH);
  for (int page = 0; page < 5; ++page) {
    const Rect& r = kPageTabs[page];
    // The inset leaves 4 pixels between neighbouring plates. It also starts them at y 894, below
    // the three-pixel line that SaveLoadBase draws at 890.
    Plate(c, r.x + 2, r.y + 4, r.w - 4, r.h - 8, fill, Opaque(0xFFFFFF));
    CentredText(c, fonts, r.x, r.y, r.w, r.h, 32, kDigits[page], ink, true);
  }
  return c;
}

// Only the edges are drawn and the inside stays transparent, so a slot's contents can show
// through. The rectangles come from SlotFrame, as in SaveLoadBase, which keeps the two pictures
// aligned.
Canvas SlotFrames(Argb edge) {
  Canvas c(kW, kH);
  for (int k = 0; k < 10; ++k) {
    const Rect r = SlotFrame(k);
    c.Border(r.x, r.y, r.w, r.h, 4, edge);
  }
  return c;
}

// --- choice plates

Canvas ChoicePlate(Argb fill, Argb edge) {
  // The plate is centred in its strip, with 240 pixels left at each side and 4 above and below.
  Canvas c(kW, 64);
  Plate(c, 240, 4, 800, 56, fill, edge);
  return c;
}

// --- title and extras

struct Labelled {
  Rect r;
  std::string_view label;
};
// The heights alternate so that the buttons meet exactly: 347 + 58 = 405, 405 + 57 = 462 and 462 +
// 58 = 520.
constexpr Labelled kTitleButtons[] = {{{533, 347, 207, 58}, "はじめから"},
                                      {{533, 405, 207, 57}, "つづきから"},
                                      {{533, 462, 207, 58}, "ＣＧモード"},
                                      {{533, 520, 207, 58}, "シーン回想"}};
// The extras' back button: its rectangle ends at y 150, below the top of the first row of
// thumbnails (y 131), so its picture keeps to the part above them.
constexpr Rect kBackButton = {1008, 60, 240, 90};
// ExtrasBase places its first row by this same value, so moving the row also changes the height of
// the back button's picture, now 131 - 60 = 71.
constexpr int kThumbnailTop = 131;
constexpr Rect kBackButtonPicture = {kBackButton.x, kBackButton.y, kBackButton.w,
                                     kThumbnailTop - kBackButton.y};

Canvas TitleBase(platform::FontService& fonts) {
  Canvas c(kW, kH, Opaque(0));
  c.VerticalGradient(0, 0, kW, kH, Opaque(0x203060), Opaque(0xD08070));
  // Multiplying by a constant and taking the remainder scatters the stars without a random source,
  // so each build gives the same picture. The second star, for example, stands at (337, 211).
  for (int i = 0; i < 40; ++i) c.BlendDisc((i * 337) % kW, (i * 191) % 300 + 20, 2, 0xC0FFFFFF);
  // The centre lies below the picture; only the cap from y 660 down is seen, and BlendPixel drops
  // the rest.
  c.BlendDisc(640, 1180, 520, 0xFF302030);
  CentredText(c, fonts, 0, 120, kW, 120, 112, "よみて", Opaque(0xFFF4E0), true);
  CentredText(c, fonts, 0, 250, kW, 40, 32, "― サンプルゲーム ―", Opaque(0xFFE0C0));
  CentredText(c, fonts, 0, 880, kW, 40, 20, "この絵と音はすべてビルドのときに作られました",
              Opaque(0xC0B0C0));
  return c;
}

Canvas LabelledButtons(platform::FontService& fonts, std::span<const Labelled> buttons, Argb fill,
                       Argb ink) {
  Canvas c(kW, kH);
  for (const Labelled& b : buttons) {
    // Two pixels off the top and bottom leave a gap of 4 between stacked buttons: the first title
    // plate ends at y 403 and the second starts at 407.
    Plate(c, b.r.x, b.r.y + 2, b.r.w, b.r.h - 4, fill, Opaque(0xFFFFFF));
    CentredText(c, fonts, b.r.x, b.r.y, b.r.w, b.r.h, 28, b.label, ink, true);
  }
  return c;
}

Canvas ExtrasBase(platform::FontService& fonts, std::string_view title, std::uint32_t tint) {
  Canvas c(kW, kH, Opaque(0));
  c.VerticalGradient(0, 0, kW, kH, Opaque(tint), Opaque(0x080810));
  c.Text(fonts, 40, 50, 56, title, Opaque(0xFFFFFF), true);
  for (int k = 0; k < 17; ++k) {
    // The first 15 frames form three rows of five, and the last two stand in a row of their own at
    // y 680. Frame 7 is the third of the second row, at (516, 314).
    const int x = k < 15 ? 34 + 241 * (k % 5) : (k == 15 ? 388 : 629);
    const int y = k < 15 ? kThumbnailTop + 183 * (k / 5) : 680;
    c.Blend(x, y, 235, 176, 0x60000000);
    c.Border(x, y, 235, 176, 2, 0x80FFFFFF);
  }
  return c;
}

Canvas Thumbnail(platform::FontService& fonts, int number) {
  // Numbers start at 1 and go round the first four backgrounds, so 5 would look like 1 apart from
  // its label.
  const BackgroundSpec& bg = kBackgrounds[static_cast<size_t>(number - 1) % 4];
  Canvas c(235, 176, Opaque(0));
  c.VerticalGradient(0, 0, 235, 176, Opaque(bg.top), Opaque(bg.bottom));
  char label[8];
  std::snprintf(label, sizeof label, "%02d", number);
  CentredText(c, fonts, 0, 0, 235, 176, 64, label, Opaque(0xFFFFFF), true);
  return c;
}

// --- rule masks and mask animations: grey levels, 0 first to show the new picture

Canvas Mask(const std::function<int(int x, int y)>& level) {
  Canvas c(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The clamp lets a level function run past either end. Equal channels leave at most 256
      // different colours, so the picture can be stored with a palette, and full alpha keeps
      // SgBytes from cropping it.
      const auto v = static_cast<std::uint32_t>(std::clamp(level(x, y), 0, 255));
      c.Set(x, y, Opaque(v << 16 | v << 8 | v));
    }
  }
  return c;
}

Canvas RuleMask(int which) {
  if (which == 0) {
    return Mask([](int x, int y) {
      // The corners are hypot(640, 480) = 800 pixels from the centre, so the levels run from 0 in
      // the middle to 255 in the corners.
      const double d = std::hypot(x - 640.0, y - 480.0);
      return static_cast<int>(d * 255.0 / 800.0);
    });
  }
  // Strips 160 pixels wide each rise from 0 to 127 from left to right, and the height adds another
  // 0 to 127. The highest level is 254, at the bottom right of a strip.
  return Mask([](int x, int y) { return (x % 160) * 255 / 159 / 2 + y * 127 / 959; });
}

// Frame f of 30 of animation `kind`: white (255) where the new picture shows.
Canvas MaskFrame(int kind, int f) {
  // t runs from 1/30 in the first frame to exactly 1 in frame 29, so even the first frame has
  // moved on from the start.
  const double t = (f + 1) / 30.0;
  switch (kind) {
    case 0:  // a pinwheel that grows while it turns
      return Mask([t](int x, int y) {
        const double a = std::atan2(y - 480.0, x - 640.0) + t * 3.0;
        const double r = std::hypot(x - 640.0, y - 480.0);
        // The cosine of 4a gives four arms, whose reach swings between half and all of t * 820; at
        // t = 0.5 that is 205 to 410 pixels. Adding t * 3 to the angle turns them.
        return r < t * 820.0 * (0.75 + 0.25 * std::cos(4 * a)) ? 255 : 0;
      });
    case 1:
      // White spreads from the right edge: at t = 0.5 it covers columns 641 to 1279.
      return Mask([t](int x, int) { return x > kW * (1.0 - t) ? 255 : 0; });
    case 2:
      // The mirror image, spreading from the left edge: at t = 0.5 it covers columns 0 to 639.
      return Mask([t](int x, int) { return x < kW * t ? 255 : 0; });
    case 3:  // a triangle rising from the bottom centre
      return Mask([t](int x, int y) {
        // The height grows to twice the screen so that the slanted sides clear the upper corners.
        // At t = 1 the half width in the top row is (1920 - 960) * 0.8 = 768, more than the 640
        // needed.
        const double h = t * 2.0 * kH;
        return (kH - y) < h && std::abs(x - 640.0) < (h - (kH - y)) * 0.8 ? 255 : 0;
      });
    case 4:  // stones: discs on a grid, each appearing in its own order
      return Mask([t](int x, int y) {
        const int cx = x / 160, cy = y / 160;
        const double order = ((cx * 7 + cy * 3) % 10) / 10.0;
        // A disc starts at t = order * 0.6 and reaches 115 pixels 0.4 later, so the last one is
        // full size at 0.94. That radius passes a cell's corner, 113.1 pixels from its centre, and
        // leaves no gap between discs. With order 0.7 and t = 0.62 the radius is 57.5.
        const double r = std::max(0.0, (t - order * 0.6) / 0.4) * 115.0;
        return std::hypot(x % 160 - 80.0, y % 160 - 80.0) < r ? 255 : 0;
      });
    default:  // a crest: a ring that widens from the centre
      return Mask(
          [t](int x, int y) { return std::hypot(x - 640.0, y - 480.0) < t * 820.0 ? 255 : 0; });
  }
}

// --- scene pictures

Canvas BackgroundPicture(platform::FontService& fonts, const BackgroundSpec& bg) {
  Canvas c(kW, kH, Opaque(0));
  c.VerticalGradient(0, 0, kW, kH, Opaque(bg.top), Opaque(bg.bottom));
  // The black picture must keep to very few colours, because Backgrounds stores it over a palette.
  // Soft discs and smoothed text would add many shades.
  if (bg.name != "black") {
    c.BlendDisc(300, 1400, 800, 0x60203020);
    c.BlendDisc(1000, 1500, 800, 0x50304030);
    c.Text(fonts, 900, 30, 32, bg.caption, 0xE0FFFFFF, true);
  }
  // The marker is drawn last and opaque, so neither the discs nor the caption can change its
  // colour.
  c.Fill(kMarkerX, kMarkerY, kMarkerSize, kMarkerSize, Opaque(bg.marker));
  return c;
}

Canvas CgPicture(platform::FontService& fonts, std::string_view name, int index) {
  Canvas c(kW, kH, Opaque(0));
  // Each index adds 0x10 to red and 0x20 to green, so picture 1 starts from 0x504060. From index 7
  // on, green would carry into red.
  c.VerticalGradient(0, 0, kW, kH, Opaque(0x402060 + index * 0x102000), Opaque(0xF0C0A0));
  c.BlendDisc(640, 520, 260 + index * 20, 0xA0FFFFFF);
  CentredText(c, fonts, 0, 420, kW, 100, 96, name, Opaque(0x402040), true);
  c.Fill(kMarkerX, kMarkerY, kMarkerSize, kMarkerSize, Opaque(kCgMarker));
  return c;
}

// The animated background: the night sky with stars that twinkle; "SHINE" flashes a
// shooting star and goes back to twinkling.
std::vector<std::uint8_t> AnimatedBackground(platform::FontService& fonts) {
  // The numbers given to the embedded pictures are what the sequences below refer to: 1 is the
  // sky, 2 and 3 the two star phases, 4 the streak.
  tools::FsgxFileWriter writer;
  writer.AddEmbedded(1, JpegBytes(BackgroundPicture(fonts, kBackgrounds[3])));
  for (int phase = 0; phase < 2; ++phase) {
    Canvas stars(kW, 600);
    for (int i = 0; i < 60; ++i) {
      // Both phases place the stars alike and swap the sizes: a star with radius 3 in one has
      // radius 1 in the other, so half of them grow while the rest shrink.
      const int size = ((i + phase) % 2) ? 3 : 1;
      stars.BlendDisc(100 + (i * 419) % 1100, 90 + (i * 223) % 480, size, 0xF0FFFFE0);
    }
    writer.AddEmbedded(static_cast<std::uint16_t>(2 + phase), SgBytes(stars, kPixelRle));
  }
  Canvas streak(320, 40);
  // The alpha rises from 0 at the left to 254 at the right while the line climbs 14 pixels, which
  // gives a faint tail and a bright head. Neighbouring discs overlap and strengthen each other.
  for (int i = 0; i < 300; ++i)
    streak.BlendDisc(10 + i, 20 - i / 20, 3, static_cast<Argb>(i * 255 / 300) << 24 | 0xFFFFFF);
  writer.AddEmbedded(4, SgBytes(streak, kPixelRle));

  std::vector<tools::FsgxFrameFields> twinkle;
  // Eight frames of one star phase are followed by eight of the other, with the sky listed first
  // in each.
  for (int f = 0; f < 16; ++f)
    twinkle.push_back(
        {{1, 0, 0, 0, 1.0f}, {static_cast<std::uint16_t>(f < 8 ? 2 : 3), 0, 0, 0, 1.0f}});
  writer.AddSequence(0, "", twinkle);
  std::vector<tools::FsgxFrameFields> shine;
  for (int f = 0; f < 20; ++f) {
    // The streak moves 40 pixels left and 12 down per frame, from (900, 80) to (140, 308), while
    // its last value falls from 1.0 to 0.05. The stars stay in phase 2 meanwhile.
    shine.push_back({{1, 0, 0, 0, 1.0f},
                     {2, 0, 0, 0, 1.0f},
                     {4, 0, static_cast<std::int16_t>(900 - f * 40),
                      static_cast<std::int16_t>(80 + f * 12), 1.0f - f / 20.0f}});
  }
  writer.AddSequence(1, "SHINE", shine);
  return writer.Finish();
}

// A sprite: body, open and closed eyes, closed and open mouth; sequences "" (still),
// "MEPACHI" (a blink) and "KUCHIPAKU-<KEY>" (the mouth while the voice speaks).
std::vector<std::uint8_t> SpriteFile(const SpeakerSpec& speaker) {
  // Every part is a picture of the sprite's full size (only its ink is stored), so the
  // layers all stand at (0, 0).
  const auto part = [] { return Canvas(kSpriteWidth, kSpriteHeight); };
  Canvas body = part();
  // The division halves all three channels at once, and the mask clears the bits that fall into
  // the channel below: 0x0301FF gives 0x0180FF, then 0x01007F.
  body.BlendDisc(200, 170, 130, Opaque(speaker.colour / 2 & 0x7F7F7F));
  body.Fill(70, 170, 260, 150, Opaque(speaker.colour / 2 & 0x7F7F7F));
  body.BlendDisc(200, 200, 110, Opaque(0xF4D8C0));
  body.Fill(170, 300, 60, 40, Opaque(0xF4D8C0));
  body.Fill(60, 330, 280, 470, Opaque(speaker.colour));
  body.Fill(60, 330, 280, 12, Opaque(0xFFFFFF));
  // Drawn after the face so that it covers the top of it. It reaches down to y 212, where the open
  // eyes begin.
  body.BlendDisc(200, 100, 112, Opaque(speaker.colour / 2 & 0x7F7F7F));

  Canvas eyesOpen = part();
  for (const int x : {150, 250}) {
    eyesOpen.BlendDisc(x, 228, 16, Opaque(0x202020));
    eyesOpen.BlendDisc(x + 6, 222, 5, Opaque(0xFFFFFF));
  }
  Canvas eyesClosed = part();
  // The bars keep the centres 150 and 250 of the open eyes, so a blink does not shift them.
  for (const int x : {150, 250}) eyesClosed.Fill(x - 18, 226, 36, 5, Opaque(0x202020));
  Canvas mouthClosed = part();
  mouthClosed.Fill(180, 270, 40, 4, Opaque(0xA04040));
  Canvas mouthOpen = part();
  mouthOpen.BlendDisc(200, 272, 14, Opaque(0x802020));

  tools::FsgxFileWriter writer;
  writer.AddEmbedded(1, SgBytes(body, kPixelRle));
  writer.AddEmbedded(2, SgBytes(eyesOpen, kPixelRle));
  writer.AddEmbedded(3, SgBytes(eyesClosed, kPixelRle));
  writer.AddEmbedded(4, SgBytes(mouthClosed, kPixelRle));
  writer.AddEmbedded(5, SgBytes(mouthOpen, kPixelRle));
  // Each frame lists the body first and then one picture of the eyes and one of the mouth; the
  // numbers are those given to AddEmbedded above.
  const auto frame = [](std::uint16_t eyes, std::uint16_t mouth) {
    return tools::FsgxFrameFields{
        {1, 0, 0, 0, 1.0f}, {eyes, 0, 0, 0, 1.0f}, {mouth, 0, 0, 0, 1.0f}};
  };
  writer.AddSequence(0, "", {frame(2, 4)});
  // Three closed frames make the blink, and the last frame equals the still one, so the sequence
  // ends with the eyes open. The mouth sequence below also ends on that frame.
  writer.AddSequence(1, "MEPACHI", {frame(3, 4), frame(3, 4), frame(3, 4), frame(2, 4)});
  std::string mouth = "KUCHIPAKU-";
  // Only the first three letters of the key are used, and a shorter key is used whole. The
  // arithmetic holds for lower-case ASCII letters: "abc" gives "KUCHIPAKU-ABC".
  for (const char ch : speaker.key.substr(0, 3)) mouth += static_cast<char>(ch - 'a' + 'A');
  writer.AddSequence(
      2, mouth, {frame(2, 5), frame(2, 5), frame(2, 4), frame(2, 4), frame(2, 5), frame(2, 4)});
  return writer.Finish();
}

}  // namespace

std::string PictureEntry(std::string_view name) { return std::string(name) + ".sg"; }

std::vector<tools::PkEntry> SystemPictures(platform::FontService& fonts) {
  std::vector<tools::PkEntry> out;
  out.push_back(Picture("system/frame_base", FrameBase()));
  out.push_back(Picture("system/frame_button_normal",
                        FrameButtons(fonts, 0xC0304878, Opaque(0x8090C0), Opaque(0xE0E8FF))));
  out.push_back(Picture("system/frame_button_rollover",
                        FrameButtons(fonts, 0xE05070B0, Opaque(0xFFFFFF), Opaque(0xFFFFFF))));
  out.push_back(Picture("system/frame_button_down",
                        FrameButtons(fonts, 0xF0A08030, Opaque(0xFFFFFF), Opaque(0xFFFFFF))));
  out.push_back(Picture("system/frame_newtext", NewTextMark(fonts)));
  out.push_back(Picture("system/frame_click", ClickWaitIcon()));
  out.push_back(Picture("system/backlog_base", BacklogBase(fonts)));
  out.push_back(Picture("system/backlog_bar", BacklogBar()));
  out.push_back(Picture("system/backlog_button", BacklogArrows()));
  out.push_back(Picture("system/save_base", SaveLoadBase(fonts, "セーブ", 0x604028), kJpeg));
  out.push_back(Picture("system/load_base", SaveLoadBase(fonts, "ロード", 0x284060), kJpeg));
  out.push_back(
      Picture("system/saveload_button_normal", PageTabs(fonts, 0xC0304060, Opaque(0xC0C8E0))));
  out.push_back(
      Picture("system/saveload_button_rollover", PageTabs(fonts, 0xE0506090, Opaque(0xFFFFFF))));
  out.push_back(
      Picture("system/saveload_button_down", PageTabs(fonts, 0xF0A08030, Opaque(0xFFFFFF))));
  out.push_back(Picture("system/saveload_slot_frame_normal", SlotFrames(0xC0A0A8C0)));
  out.push_back(Picture("system/saveload_slot_frame_rollover", SlotFrames(Opaque(0xFFD040))));
  out.push_back(Picture("system/select_base", ChoicePlate(0xD0203050, Opaque(0x8090C0))));
  out.push_back(Picture("system/select_highlight", ChoicePlate(0xE0806020, Opaque(0xFFE0A0))));
  out.push_back(Picture("system/select_preselect", ChoicePlate(0xD0404060, Opaque(0xC0C0FF))));

  out.push_back(Picture("title/title_base", TitleBase(fonts), kJpeg));
  out.push_back(Picture("title/title_button_normal",
                        LabelledButtons(fonts, kTitleButtons, 0xA0203050, Opaque(0xF0F0FF))));
  out.push_back(Picture("title/title_button_rollover",
                        LabelledButtons(fonts, kTitleButtons, 0xE0C07040, Opaque(0xFFFFFF))));
  // Both extras pages use this one button, drawn in the shortened rectangle that stays clear of
  // their thumbnails.
  const Labelled back[] = {{kBackButtonPicture, "もどる"}};
  out.push_back(Picture("title/cgmode_base", ExtrasBase(fonts, "ＣＧモード", 0x403060), kJpeg));
  out.push_back(Picture("title/cgmode_button_normal",
                        LabelledButtons(fonts, back, 0xA0203050, Opaque(0xF0F0FF))));
  out.push_back(Picture("title/cgmode_button_rollover",
                        LabelledButtons(fonts, back, 0xE0C07040, Opaque(0xFFFFFF))));
  out.push_back(Picture("title/scenemode_base", ExtrasBase(fonts, "シーン回想", 0x306040), kJpeg));
  out.push_back(Picture("title/scenemode_button_normal",
                        LabelledButtons(fonts, back, 0xA0203050, Opaque(0xF0F0FF))));
  out.push_back(Picture("title/scenemode_button_rollover",
                        LabelledButtons(fonts, back, 0xE0C07040, Opaque(0xFFFFFF))));
  for (int n = 1; n <= 3; ++n) {
    char name[24];
    std::snprintf(name, sizeof name, "title/thumb_%02d", n);
    out.push_back(Picture(name, Thumbnail(fonts, n)));
  }
  // The position in the table chooses the pattern: the first name gets the circle and each later
  // one the strips.
  for (size_t i = 0; i < kRuleMasks.size(); ++i) {
    out.push_back(
        Picture("trans/" + std::string(kRuleMasks[i]), RuleMask(static_cast<int>(i)), kPaletteRle));
  }
  return out;
}

std::vector<tools::PkEntry> Backgrounds(platform::FontService& fonts) {
  std::vector<tools::PkEntry> out;
  for (const BackgroundSpec& bg : kBackgrounds) {
    // This entry holds an animation file, although it is stored under a .sg name like the still
    // pictures.
    if (bg.name == "bg03") {
      out.push_back({PictureEntry(bg.name), AnimatedBackground(fonts)});
    } else {
      // Black has two colours: Huffman rows over a palette.
      const int storage = bg.name == "black" ? kHuffman : kJpeg;
      out.push_back(Picture(bg.name, BackgroundPicture(fonts, bg), storage));
    }
  }
  for (size_t i = 0; i < kCgPictures.size(); ++i) {
    out.push_back(
        Picture(kCgPictures[i], CgPicture(fonts, kCgPictures[i], static_cast<int>(i)), kJpeg));
  }
  // The previews take every third background from the first, so the table must reach index 3 *
  // (count - 1). They are single JPEG pictures, even where the background itself is animated.
  for (size_t i = 0; i < kPreviewPictures.size(); ++i) {
    Canvas c = BackgroundPicture(fonts, kBackgrounds[i * 3]);
    out.push_back(Picture(kPreviewPictures[i], c, kJpeg));
  }
  // The overlay a save thumbnail shows over the first background: a soft vignette.
  Canvas vignette(kW, kH);
  // Eight frames, each 8 pixels thick, lie inside one another without overlapping. Their black
  // fades from alpha 160 at the edge to 20, and everything further in than 64 pixels stays
  // transparent.
  for (int r = 0; r < 8; ++r)
    vignette.Border(r * 8, r * 8, kW - r * 16, kH - r * 16, 8,
                    static_cast<Argb>(160 - r * 20) << 24);
  out.push_back(Picture("mask/bg01", vignette));
  return out;
}

std::vector<tools::PkEntry> Sprites() {
  std::vector<tools::PkEntry> out;
  for (const SpeakerSpec& speaker : kSpeakers) {
    out.push_back({PictureEntry(std::string(speaker.key) + "_a"), SpriteFile(speaker)});
  }
  return out;
}

std::vector<tools::PkEntry> EffectLayers() {
  Canvas snow(kW, kH);
  for (int i = 0; i < 300; ++i)
    snow.BlendDisc((i * 613) % kW, (i * 379) % kH, 2 + i % 3, 0xD0FFFFFF);
  Canvas light(kW, kH);
  // Both ends have the same colour and only the alpha differs, so the light fades out downwards
  // without changing its hue.
  light.VerticalGradient(0, 0, kW, kH, 0x60FFE080, 0x00FFE080);
  return {Picture(kEffectLayers[0], snow, kPixelRle), Picture(kEffectLayers[1], light)};
}

std::vector<tools::PkEntry> MaskAnimations() {
  // Each animation's frames are made on a thread of their own; the order stays fixed.
  std::vector<std::future<std::vector<tools::PkEntry>>> kinds;
  for (size_t kind = 0; kind < kMaskAnimations.size(); ++kind) {
    // kind is captured by value because the loop goes on while the thread runs. Each thread draws
    // on canvases of its own and returns its own list, so no lock is needed.
    kinds.push_back(std::async(std::launch::async, [kind] {
      std::vector<tools::PkEntry> frames;
      for (int f = 0; f < kMaskFrames; ++f) {
        char name[32];
        // The number is padded to five digits, so sorting by name also gives the frame order:
        // frame 7 ends in "_00007".
        std::snprintf(name, sizeof name, "%s_%05d", std::string(kMaskAnimations[kind]).c_str(), f);
        // MaskFrame divides by a fixed 30, so kMaskFrames has to be 30 for the last frame to reach
        // t = 1.
        frames.push_back(Picture(name, MaskFrame(static_cast<int>(kind), f), kPaletteRle));
      }
      return frames;
    }));
  }
  std::vector<tools::PkEntry> out;
  for (auto& kind : kinds) {
    // The futures are read in the order they were started, whichever thread ends first, and an
    // exception from a thread is rethrown here.
    for (tools::PkEntry& frame : kind.get()) out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace demo
