// Stored frames drawn run by run give the bytes of the draw through decoded rows: every
// stored form with and without alpha, at every opacity class, in every blend mode, on the
// three processor paths, over runs that start and end at tile edges and frame edges, and
// over rows whose stream ends early.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/blitter.h"
#include "graphics/decoded_row_blit_fixture.h"
#include "tools/sg_writer.h"

namespace {

constexpr int kScreenWidth = 112, kScreenHeight = 72;
constexpr int kFullWidth = 104, kFullHeight = 66;
constexpr int kFrameX = 9, kFrameY = 5, kFrameWidth = 90, kFrameHeight = 56;

const TBlitContext& Context(std::uint16_t flags) {
  static const TBlitContext plain = TBlitContext::Create(0);
  static const TBlitContext mmx = TBlitContext::Create(CpuMmx);
  static const TBlitContext sse2 = TBlitContext::Create(CpuMmx | CpuSse | CpuSse2);
  return flags == 0 ? plain : flags == CpuMmx ? mmx : sse2;
}

// Units of lengths 1, 2, 3, 5, 8, 13, 21 and 34 shifted by the row, alternately one colour
// (a run) and changing colours (a literal), so that units start and end on both sides of
// every tile edge. Alpha is 0, 255 or a 4-bit value per unit in runs and per pixel in
// literals.
tools::SgPicture UnitPicture(bool alpha) {
  static const int kLengths[] = {1, 2, 3, 5, 8, 13, 21, 34};
  static const std::uint8_t kAlphas[] = {255, 0, 143, 255, 31, 255, 0, 79, 255, 15, 239};
  tools::SgPicture p{kFrameWidth, kFrameHeight, {}};
  for (int y = 0; y < kFrameHeight; ++y) {
    int unit = y % 8, left = kLengths[unit], colour = y * 3;
    for (int x = 0; x < kFrameWidth; ++x, --left) {
      if (left == 0) {
        unit = (unit + 5) % 8;
        left = kLengths[unit];
      }
      const bool run = unit % 2 == 0;
      if (!run || left == kLengths[unit]) colour = (colour + 7) % 200;
      const std::uint8_t a = kAlphas[static_cast<unsigned>(run ? unit + y : x + unit) % 11];
      p.bgra.insert(p.bgra.end(),
                    {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(255 - colour),
                     static_cast<std::uint8_t>(colour * 5), alpha ? a : std::uint8_t{255}});
    }
  }
  return p;
}

// The frame of storage type `type` at (kFrameX, kFrameY) of the full picture.
std::vector<std::uint8_t> UnitFile(int type, bool alpha) {
  const auto payload = tools::EncodeSgPayload(type, alpha, UnitPicture(alpha));
  if (!payload) return {};
  tools::SgRgbFields fields;
  fields.storage_type = static_cast<std::uint16_t>(type);
  fields.full_width = kFullWidth;
  fields.full_height = kFullHeight;
  fields.x = kFrameX;
  fields.y = kFrameY;
  fields.width = kFrameWidth;
  fields.height = kFrameHeight;
  fields.bits_per_pixel = alpha ? 32 : 24;
  tools::SgFileWriter writer;
  writer.AddRgbFrame(fields, *payload);
  return writer.Finish();
}

std::vector<std::uint8_t> Screen() {
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4);
  for (std::size_t i = 0; i < screen.size(); ++i)
    screen[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
  return screen;
}

// A draw as the compositor and the wipes make them: destination, source in full-picture
// coordinates, size (0: to the frame's edge).
struct Rect {
  int dx, dy, sx, sy, w, h;
};

// Whole, clipped by the screen on every side, and the runs of tiles of the picture placed at
// (-7, 5), each starting and ending on a tile edge, so that frame edges fall inside tiles.
std::vector<Rect> Draws() {
  std::vector<Rect> draws = {
      {0, 0, 0, 0, 0, 0}, {-13, -3, 0, 0, 0, 0}, {40, 30, 0, 0, 0, 0}, {3, 2, 20, 11, 50, 30}};
  const int ox = -7, oy = 5;
  for (int ty = 0; ty * 32 < kScreenHeight; ++ty) {
    for (int tx = 0; tx * 32 < kScreenWidth; ++tx) {
      for (int length : {1, 2}) {
        draws.push_back({tx * 32, ty * 32, tx * 32 - ox, ty * 32 - oy, 32 * length, 32});
      }
    }
  }
  return draws;
}

// Rows whose streams end early: a few rows start in the last bytes of the data, one where
// the data ends.
void DamageRows(TFrame& frame) {
  if (frame.row_starts.empty()) return;
  const std::size_t end = frame.data.size();
  for (std::size_t r = 3; r < frame.row_starts.size(); r += 7) {
    frame.row_starts[r] = end - std::min<std::size_t>(end, r % 3 == 0 ? 0 : 3 + r % 11);
  }
  frame.DropRowCache();
}

TEST(BlitterRuns, EqualTheDecodedRowDraw) {
  const std::uint16_t paths[] = {0, CpuMmx, CpuMmx | CpuSse | CpuSse2};
  const float opacities[] = {1.0f, 0.999f, 0.5f, 0.0f};
  const int modes[] = {BlendNormal, BlendAdd, 2};
  const auto draws = Draws();
  for (int type = 0; type <= 4; ++type) {
    for (bool alpha : {false, true}) {
      const auto file = UnitFile(type, alpha);
      for (bool damaged : {false, true}) {
        // Plain frames have no row streams to damage.
        if (damaged && type < 2) continue;
        for (std::uint16_t flags : paths) {
          TImageSlot slot;
          slot.LoadSg(Context(flags), file);
          if (damaged) DamageRows(slot.MutableFrame(0));
          for (float opacity : opacities) {
            for (int mode : modes) {
              SCOPED_TRACE(testing::Message()
                           << "type " << type << " alpha " << alpha << " damaged " << damaged
                           << " flags " << flags << " opacity " << opacity << " mode " << mode);
              auto ours = Screen(), reference = Screen();
              for (const Rect& r : draws) {
                Blit(slot, {ours, kScreenWidth, kScreenHeight}, r.dx, r.dy, r.sx, r.sy, r.w, r.h,
                     opacity, mode);
                ReferenceBlit(slot, {reference, kScreenWidth, kScreenHeight}, r.dx, r.dy, r.sx,
                              r.sy, r.w, r.h, opacity, mode);
                ASSERT_EQ(ours, reference) << "after the draw at " << r.dx << "," << r.dy;
              }
            }
          }
        }
      }
    }
  }
}

// Each stored row cut short at every byte of its stream (the frame's data ending there, so
// that the sanitizers see any read past it, and the row's first): the run-by-run draw of the row,
// whole and through a window that starts and ends inside it, equals the decoded-row draw.
TEST(BlitterRuns, RowsCutAtEveryByteEqualTheDecodedRowDraw) {
  // The stored forms draw alike on every processor path; these draws need only one.
  const struct {
    float opacity;
    int mode;
  } draws[] = {{1.0f, BlendNormal}, {0.5f, BlendNormal}, {1.0f, BlendAdd}};
  const Rect windows[] = {{0, 0, kFrameX, 0, kFrameWidth, 1}, {5, 0, kFrameX + 13, 0, 41, 1}};
  // One screen row: each draw is of one source row.
  const auto screen = Screen();
  const std::vector<std::uint8_t> line(screen.begin(), screen.begin() + kScreenWidth * 4);
  for (int type : {2, 3}) {
    for (bool alpha : {false, true}) {
      TImageSlot slot;
      slot.LoadSg(Context(0), UnitFile(type, alpha));
      TFrame& frame = slot.MutableFrame(0);
      const std::vector<std::uint8_t> data = frame.data;
      const std::vector<std::size_t> starts = frame.row_starts;
      // The first eight rows start their units at each of the eight phases; the last row's
      // stream ends where the data does.
      for (std::size_t r = 0; r < starts.size();
           r = r < 7 ? r + 1 : std::max(r + 1, starts.size() - 1)) {
        const std::size_t row_end = r + 1 < starts.size() ? starts[r + 1] : data.size();
        for (std::size_t cut = starts[r]; cut <= row_end; ++cut) {
          SCOPED_TRACE(testing::Message() << "type " << type << " alpha " << alpha << " row " << r
                                          << " cut " << cut - starts[r]);
          // The palette and row table, then the row up to the cut; the other rows are empty.
          frame.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(starts[0]));
          frame.data.insert(frame.data.end(), data.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                            data.begin() + static_cast<std::ptrdiff_t>(cut));
          frame.data.shrink_to_fit();
          for (std::size_t k = 0; k < starts.size(); ++k)
            frame.row_starts[k] = k == r ? starts[0] : frame.data.size();
          for (const auto& draw : draws) {
            for (Rect w : windows) {
              w.sy = kFrameY + static_cast<int>(r);
              auto ours = line, reference = line;
              Blit(slot, {ours, kScreenWidth, 1}, w.dx, w.dy, w.sx, w.sy, w.w, w.h, draw.opacity,
                   draw.mode);
              ReferenceBlit(slot, {reference, kScreenWidth, 1}, w.dx, w.dy, w.sx, w.sy, w.w, w.h,
                            draw.opacity, draw.mode);
              ASSERT_EQ(ours, reference)
                  << "opacity " << draw.opacity << " mode " << draw.mode << " from " << w.sx;
            }
          }
        }
      }
    }
  }
}

// Worked by hand: an opaque stored frame whose row stream ends at once draws black over the
// whole row; with alpha the row is transparent and the destination stays.
TEST(BlitterRuns, OpaqueRowsEndingEarlyDrawBlack) {
  for (int type : {2, 3, 4}) {
    for (bool alpha : {false, true}) {
      if (type == 4 && alpha) continue;
      SCOPED_TRACE(testing::Message() << type << alpha);
      TImageSlot slot;
      slot.LoadSg(Context(0), UnitFile(type, alpha));
      TFrame& frame = slot.MutableFrame(0);
      frame.row_starts[0] = frame.data.size();
      std::vector<std::uint8_t> screen(kFrameWidth * 4, 0x77);
      Blit(slot, {screen, kFrameWidth, 1}, 0, 0, kFrameX, kFrameY, kFrameWidth, 1, 1.0f,
           BlendNormal);
      EXPECT_EQ(screen, std::vector<std::uint8_t>(kFrameWidth * 4, alpha ? 0x77 : 0));
    }
  }
}

}  // namespace
