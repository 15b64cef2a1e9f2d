// Scenes for the compositor tests.
#include "graphics/compositor_fixture.h"

#include <algorithm>

#include "graphics/blitter.h"
#include "platform/headless/box_fonts.h"
#include "tools/sg_writer.h"

namespace compositor_test {

namespace {

// Blue grows with x and green with y, neither passing 255 (at most 191 and 239), so each pixel's
// colour is unique and a part drawn from the wrong place shows up in a comparison.
tools::SgPicture OpaquePicture() {
  tools::SgPicture p{96, 80, {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      p.bgra.insert(p.bgra.end(),
                    {static_cast<std::uint8_t>(x * 2 + 1), static_cast<std::uint8_t>(y * 3 + 2),
                     static_cast<std::uint8_t>(200 - x), 255});
    }
  }
  return p;
}

// Few colours, so that the palette forms can hold it.
tools::SgPicture BandsPicture() {
  // Alpha goes by columns 32 pixels wide: clear, opaque, 143, opaque. Placed on a multiple of 32,
  // each band fills whole tiles, so a test can tell covered tiles from uncovered ones.
  tools::SgPicture p{128, 96, {}};
  static const std::uint8_t kAlpha[] = {0, 255, 143, 255};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Diagonal cells of 8 x 8 pixels cycle through 12 colours; with three alpha values that
      // makes at most 36 different pixels. At (40, 16), c is 5 + 2 = 7, giving B 145, G 131, R 103
      // and alpha 255.
      const int c = (x / 8 + y / 8) % 12;
      p.bgra.insert(p.bgra.end(),
                    {static_cast<std::uint8_t>(c * 20 + 5), static_cast<std::uint8_t>(250 - c * 17),
                     static_cast<std::uint8_t>(c * 9 + 40), kAlpha[x / 32]});
    }
  }
  return p;
}

}  // namespace

std::vector<std::uint8_t> SceneSlotFile(int slot) {
  switch (slot) {
    case kOpaqueSlot:
      return *tools::WriteSgFile(0, false, OpaquePicture());
    case kBandsSlot:
      return *tools::WriteSgFile(3, true, BandsPicture());
    case kBandsRleSlot:
      return *tools::WriteSgFile(2, true, BandsPicture());
    // Any slot number other than the three above gets this file too, not just kNoPixelsSlot.
    default: {
      // A frame chunk of a 40 x 40 picture whose payload is empty: the slot has a frame
      // but no pixels.
      tools::SgFileWriter writer;
      tools::SgRgbFields fields;
      fields.storage_type = 2;
      fields.full_width = fields.full_height = fields.width = fields.height = 40;
      fields.bits_per_pixel = 32;
      writer.AddRgbFrame(fields, {});
      return writer.Finish();
    }
  }
}

void InitScene(TOstrel& o, int width, int height, std::uint16_t cpu_flags) {
  // Box glyphs, so the scenes' texts have ink whatever fonts the machine has: layer 0 with a
  // shadow, layer 1 plain, layer 2 framed for the outline cues.
  static platform::BoxFontService fonts;
  // The size matches the layer count of 7 passed to Initialize; entries 0 and 3 to 6 keep the
  // default decoration.
  std::vector<TFontParameter> layers(7);
  layers[1].decoration = DecorationNone;
  layers[2].decoration = DecorationFrame;
  // The service is static, so this pointer stays valid after the function returns, for as long as
  // the compositor uses it.
  o.SetFontService(&fonts);
  o.Initialize(width, height, 64, 256, 7, layers, 1.0f, false);
  o.ForceCpuFlags(cpu_flags);
  for (int slot : {kOpaqueSlot, kBandsSlot, kBandsRleSlot, kNoPixelsSlot})
    o.LoadSlot(slot, SceneSlotFile(slot));
  for (int layer = 0; layer < 3; ++layer) {
    for (std::string_view text : kSceneTexts) o.PrepareText(layer, text);
  }
}

// What gets repainted depends on the list composed before on the same object, so the order of
// calls matters to a test.
Composed BuildAndCompose(TOstrel& o, const CueList& list) {
  o.BeginCues(true);
  list(o);
  Composed c;
  // One entry per tile row, so no two rows are merged into the last entry.
  c.rows.assign(static_cast<std::size_t>(o.GetTileRows()), {});
  c.returned = o.Compose(&c.bounding, c.rows);
  return c;
}

// The reference for the compositor: each cue is drawn whole, in list order, with no tiles,
// covering or kept pixels. It reads the slots as they are now, so call it before a slot changes
// again. Cues of other kinds, such as a refresh, draw nothing.
std::vector<std::uint8_t> DrawnFromScratch(TOstrel& o, std::span<const TCue> cues) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(o.GetWidth()) * o.GetHeight() * 4, 0);
  for (const TCue& cue : cues) {
    if (cue.kind == CueFill) {
      o.Fill(cue.x, cue.y, cue.width, cue.height, cue.colour, cue.opacity, frame, cue.blend);
    } else if (cue.kind == CueText || cue.kind == CueTextOutline) {
      if (const TTextLayer* layer = o.Layer(cue.slot_or_layer)) {
        layer->DrawString(o.BlitContext(), frame.data(), o.GetWidth(), o.GetHeight(), 0, 0, -cue.x,
                          -cue.y, o.GetWidth(), o.GetHeight(), cue.Text(), cue.colour, cue.opacity,
                          cue.pitch, cue.line_step, cue.kind == CueTextOutline);
      }
    } else if (cue.kind == CueWipe) {
      TImageSlot* slot = o.Slot(cue.slot_or_layer);
      if (slot != nullptr && slot->GetFrame(0).HasPixels() &&
          slot->GetFrame(0).storage == StoragePlain) {
        // A step draws only its own lines or blocks over what earlier steps left, so the wipe is
        // replayed from step 0 through the current one.
        for (int step = 0; step <= cue.wipe_progress; ++step)
          DrawWipeStep(o, *slot, frame, cue.wipe_pattern, step);
      }
    } else if (cue.kind == CueImage) {
      TImageSlot* slot = o.Slot(cue.slot_or_layer);
      if (slot != nullptr && slot->GetFrame(0).HasPixels()) {
        Blit(*slot, {frame, o.GetWidth(), o.GetHeight()}, cue.x, cue.y, cue.source_x, cue.source_y,
             cue.width, cue.height, cue.opacity, cue.blend);
      }
    }
  }
  return frame;
}

void DrawWipeStep(TOstrel& o, TImageSlot& slot, std::span<std::uint8_t> frame, int pattern,
                  int step) {
  static const unsigned kWide[16] = {0xFFFF, 0xFFF7, 0xDFF7, 0xDEF7, 0xDEB7, 0xD6B7,
                                     0xD6B6, 0x56B6, 0x56B2, 0x54B2, 0x5492, 0x5092,
                                     0x1092, 0x1082, 0x1080, 0x0080};
  static const unsigned kNarrow[8] = {0xFF, 0x7F, 0x77, 0x57, 0x55, 0x15, 0x11, 0x01};
  const int w = o.GetWidth(), h = o.GetHeight();
  const BlitTarget target{frame, w, h};
  // Source and target positions are the same, so each piece of the picture appears in its final
  // place. Empty pieces are dropped, as when a screen under 8 pixels wide makes w / 8 zero.
  auto piece = [&](int x, int y, int pw, int ph, float opacity) {
    if (pw > 0 && ph > 0) Blit(slot, target, x, y, x, y, pw, ph, opacity, BlendNormal);
  };
  if (pattern >= 1 && pattern <= 8) {
    const int n = pattern <= 4 ? 16 : 8;
    for (int k = 0; k < n; ++k) {
      for (int j = 0; j < n; ++j) {
        if (((pattern <= 4 ? kWide[k] : kNarrow[k]) >> j & 1u) == 0) continue;
        // Entry k serves strip step + k, so a strip moves to the entry before it at each step and
        // reaches entry 0, with all bits set, when step equals its number. For pattern 1, step 2,
        // k 3 and j 4 the line is 32 + 48 + 4 = 84.
        const int line = n * step + n * k + j;
        switch ((pattern - 1) % 4) {
          case 0:
            if (line >= 0 && line < h) piece(0, line, w, 1, 1.0f);
            break;
          case 1:
            if (h - line - 1 >= 0 && h - line - 1 < h) piece(0, h - line - 1, w, 1, 1.0f);
            break;
          case 2:
            if (line >= 0 && line < w) piece(line, 0, 1, h, 1.0f);
            break;
          default:
            if (w - line - 1 >= 0 && w - line - 1 < w) piece(w - line - 1, 0, 1, h, 1.0f);
            break;
        }
      }
    }
    return;
  }
  if (pattern != 9) return;
  // Two blocks enter per step at half opacity and are drawn again in full one step later. Step 0
  // has only the half pass, since stage -1 is skipped, and step 32 only the full pass, which
  // finishes the 64 blocks.
  for (int pass = 0; pass < 2; ++pass) {
    const int stage = step - 1 + pass;
    if (stage < 0 || stage > 31) continue;
    for (int i = 0; i < 2; ++i) {
      // Block numbers run along an 8 x 8 grid row by row. On a 256 x 192 screen, block 13 is
      // column 5, row 1: a 32 x 24 piece at (160, 24).
      const int b = slot.DissolveOrder()[static_cast<std::size_t>(2 * stage + i)];
      piece(b % 8 * w / 8, b / 8 * h / 8, w / 8, h / 8, pass == 0 ? 1.0f : 0.5f);
    }
  }
}

void Poison(TOstrel& o) {
  auto pixels = o.LockBackBuffer();
  std::fill(pixels.begin(), pixels.end(), kPoison);
}

// One differing byte of the four marks a pixel as repainted. A pixel redrawn with kPoison in all
// four bytes would count as untouched, so scene colours must avoid that value.
std::vector<std::uint8_t> RepaintedMask(TOstrel& o) {
  const auto pixels = o.LockBackBuffer();
  std::vector<std::uint8_t> mask(pixels.size() / 4);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    mask[i] = std::any_of(&pixels[4 * i], &pixels[4 * i] + 4,
                          [](std::uint8_t b) { return b != kPoison; });
  }
  return mask;
}

// Rectangles exclude their right and bottom edges, may overlap and are clipped to the screen. An
// empty list gives a mask of zeros, meaning nothing was repainted.
std::vector<std::uint8_t> MaskOf(int width, int height,
                                 std::initializer_list<platform::Rect> rects) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height, 0);
  for (const auto& r : rects) {
    const auto c = r.Intersect({0, 0, width, height});
    for (int y = c.top; y < c.bottom; ++y) {
      for (int x = c.left; x < c.right; ++x) mask[static_cast<std::size_t>(y) * width + x] = 1;
    }
  }
  return mask;
}

// Grows a rectangle outwards to whole 32-pixel tiles: {60, 30, 90, 55} becomes {32, 0, 96, 64},
// and edges already on a multiple of 32 stay. Coordinates must not be negative, because the
// division rounds towards zero. The result is not clipped to the screen; MaskOf does that.
platform::Rect TilesOf(const platform::Rect& r) {
  auto down = [](int v) { return v / 32 * 32; };
  auto up = [](int v) { return (v + 31) / 32 * 32; };
  return {down(r.left), down(r.top), up(r.right), up(r.bottom)};
}

}  // namespace compositor_test
