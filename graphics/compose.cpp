// Frame composition: compares the new display list with the last one, repaints only the
// 32 x 32 tiles that changed, skips what an opaque cue hides and reports the changed rows.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/blend_kernels.h"
#include "graphics/blitter.h"
#include "graphics/compositor.h"
#include "graphics/screen_clip.h"
#include "graphics/wipes.h"

namespace {

using platform::Rect;

constexpr int kTile = TOstrel::kTileSize;

Rect EmptyReport(int width, int height) { return {width, height, 0, 0}; }

void Merge(Rect& into, const Rect& r) {
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

int FloorDiv(int v) { return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile); }
int CeilDiv(int v) { return -FloorDiv(-v); }

int Narrow(std::int64_t v) { return ScreenCut::Narrow(v); }

// A range of tiles, [c0, c1) x [r0, r1).
struct TileSpan {
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  bool IsEmpty() const { return c0 >= c1 || r0 >= r1; }
  bool HoldsRow(int ty) const { return !IsEmpty() && ty >= r0 && ty < r1; }
};

// The smallest span that holds both.
TileSpan Union(const TileSpan& a, const TileSpan& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.c0, b.c0), std::max(a.c1, b.c1), std::min(a.r0, b.r0), std::max(a.r1, b.r1)};
}

TileSpan Intersection(const TileSpan& a, const TileSpan& b) {
  return {std::max(a.c0, b.c0), std::min(a.c1, b.c1), std::max(a.r0, b.r0), std::min(a.r1, b.r1)};
}

}  // namespace

struct TOstrel::Composition {
  TOstrel& o;
  std::span<std::uint8_t> pixels;
  Rect& bounding;
  std::span<Rect> rows;
  std::span<const TCue> now;
  std::span<const TCue> before;
  int first = 0;
  // The cues from here on (in the new list and in the last) are the same in both and drawn
  // as they are now: a change in the middle of the list leaves the cues above it alone.
  int kept_end = static_cast<int>(now.size());
  int kept_end_before = static_cast<int>(before.size());
  // Per cue between the first change and the kept end, where both lists hold as many cues
  // there: whether it is the same in both and drawn as it is now (the band and the texts
  // between a sprite's blink and the wait mark). Empty when none is.
  std::vector<std::uint8_t> kept_between = {};
  // Per tile: the highest cue from the first change on that is kept and reaches the tile,
  // -1 where none does. Empty when no such cue is kept.
  std::vector<int> highest_kept = {};
  // The tiles marked dirty lie within this span: the cues kept from the last list draw
  // nowhere else.
  mutable TileSpan marked = {};
  // Per tile row: the part of its dirty tiles that the cues kept from the last list repaint,
  // all of each tile unless only part of it changed (a grown text's new cells).
  mutable std::vector<Rect> repaint =
      std::vector<Rect>(static_cast<std::size_t>(o.tiles_down_), EmptyReport(o.width_, o.height_));
  // The tiles this composition may draw into: the marked ones and the reach of the new cues.
  // Which cue covers a tile matters only there.
  TileSpan region = {};
  // With a wipe in the list: tiles something was drawn into so far by this composition
  // (drawing marks them).
  mutable std::vector<std::uint8_t> painted = {};
  // The furthest step each wipe (slot and pattern) of the last list has drawn.
  struct WipeProgress {
    int slot = 0, pattern = 0, step = 0;
  };
  std::vector<WipeProgress> progress = {};

  std::uint8_t& Dirty(int tx, int ty) const {
    return o.dirty_[static_cast<std::size_t>(ty) * o.tiles_across_ + tx];
  }
  std::uint16_t& Top(int tx, int ty) const {
    return o.top_[static_cast<std::size_t>(ty) * o.tiles_across_ + tx];
  }
  void MarkTile(int tx, int ty) const { MarkSpan({tx, tx + 1, ty, ty + 1}); }
  void MarkSpan(const TileSpan& s) const {
    if (s.IsEmpty()) return;
    MarkPart(s, Rect{s.c0 * kTile, s.r0 * kTile, s.c1 * kTile, s.r1 * kTile});
  }
  // Marks the tiles of the span dirty, of which only `part` changed.
  void MarkPart(const TileSpan& s, const Rect& part) const {
    if (s.IsEmpty() || part.IsEmpty()) return;
    for (int ty = s.r0; ty < s.r1; ++ty) {
      std::fill_n(o.dirty_.begin() + static_cast<std::ptrdiff_t>(Index(s.c0, ty)), s.c1 - s.c0, 1);
      const Rect in_row = part.Intersect({part.left, ty * kTile, part.right, ty * kTile + kTile});
      if (!in_row.IsEmpty()) Merge(repaint[static_cast<std::size_t>(ty)], in_row);
    }
    marked = Union(marked, s);
  }

  TileSpan Clamp(TileSpan s) const {
    return {std::max(s.c0, 0), std::min(s.c1, o.tiles_across_), std::max(s.r0, 0),
            std::min(s.r1, o.tiles_down_)};
  }
  // The tiles a rectangle touches.
  TileSpan Touched(const Rect& r) const {
    return Clamp({FloorDiv(r.left), CeilDiv(r.right), FloorDiv(r.top), CeilDiv(r.bottom)});
  }
  // The tiles a rectangle covers whole.
  TileSpan Inside(const Rect& r) const {
    return Clamp({CeilDiv(r.left), FloorDiv(r.right), CeilDiv(r.top), FloorDiv(r.bottom)});
  }
  static Rect TileRect(int tx, int ty) {
    return {tx * kTile, ty * kTile, tx * kTile + kTile, ty * kTile + kTile};
  }
  Rect Screen() const { return {0, 0, o.width_, o.height_}; }

  TImageSlot* ImageSlot(const TCue& cue) const {
    if (!o.SlotInRange(cue.slot_or_layer)) return nullptr;
    TImageSlot& slot = o.slots_[cue.slot_or_layer];
    // A frame that keeps no pixels draws nothing, so it neither covers nor uncovers.
    if (!slot.GetFrame(0).HasPixels()) return nullptr;
    return &slot;
  }
  const TTextLayer* TextLayer(const TCue& cue) const { return o.Layer(cue.slot_or_layer); }

  // A cue whose slot an effect or a load changed in place: its pixels on the screen are not
  // what the slot holds now, whatever the cue says.
  bool NamesChangedSlot(const TCue& cue) const {
    if (cue.kind != CueImage && cue.kind != CueWipe) return false;
    return o.SlotInRange(cue.slot_or_layer) && o.slots_[cue.slot_or_layer].Changed();
  }

  // The image cue's rectangle cut to its frame and the screen, source in stored pixels.
  std::optional<ClipRect> ClippedImage(const TCue& cue, const TImageSlot& slot) const {
    ClipRect c{cue.x, cue.y, cue.source_x, cue.source_y, cue.width, cue.height};
    if (!slot.Clip(c, o.width_, o.height_)) return std::nullopt;
    return c;
  }
  static Rect DestinationOf(const ClipRect& c) { return {c.dx, c.dy, c.dx + c.w, c.dy + c.h}; }

  std::optional<Rect> ClippedText(const TCue& cue, const TTextLayer& layer) const {
    int x = cue.x, y = cue.y, sx = 0, sy = 0, w = cue.width, h = cue.height;
    if (!layer.ClipText(x, y, sx, sy, w, h, o.width_, o.height_, cue.Text(), cue.pitch,
                        cue.line_step, cue.kind == CueTextOutline)) {
      return std::nullopt;
    }
    return Rect{x, y, x + w, y + h};
  }

  std::optional<Rect> ClippedFill(const TCue& cue) const {
    int x = cue.x, y = cue.y, w = cue.width, h = cue.height;
    if (!o.ClipToScreen(x, y, w, h)) return std::nullopt;
    return Rect{x, y, x + w, y + h};
  }

  std::optional<Rect> ClippedRefresh(const TCue& cue) const {
    const Rect r = Rect{cue.x, cue.y, Narrow(std::int64_t{cue.x} + cue.width),
                        Narrow(std::int64_t{cue.y} + cue.height)}
                       .Intersect(Screen());
    if (r.IsEmpty()) return std::nullopt;
    return r;
  }

  // Where on the screen a cue can draw; nothing for wipes, which draw on their own terms.
  std::optional<Rect> Bounds(const TCue& cue) const {
    switch (cue.kind) {
      case CueImage: {
        const TImageSlot* slot = ImageSlot(cue);
        if (slot == nullptr) return std::nullopt;
        const auto c = ClippedImage(cue, *slot);
        if (!c) return std::nullopt;
        return DestinationOf(*c);
      }
      case CueFill:
        return ClippedFill(cue);
      case CueText:
      case CueTextOutline: {
        const TTextLayer* layer = TextLayer(cue);
        if (layer == nullptr) return std::nullopt;
        return ClippedText(cue, *layer);
      }
      case CueRefresh:
        return ClippedRefresh(cue);
      default:
        return std::nullopt;
    }
  }

  template <typename Visit>
  static void ForEachTile(const TileSpan& s, Visit visit) {
    for (int ty = s.r0; ty < s.r1; ++ty) {
      for (int tx = s.c0; tx < s.c1; ++tx) visit(tx, ty);
    }
  }

  void MarkUncovered(const TCue& cue) const {
    if (cue.kind == CueImage) {
      const TImageSlot* slot = ImageSlot(cue);
      if (slot == nullptr) return;
      const auto c = ClippedImage(cue, *slot);
      if (!c) return;
      const Rect dest = DestinationOf(*c);
      // The coverage of a changed slot describes its new pixels, not the ones on the screen.
      const bool changed = slot->Changed();
      ForEachTile(Touched(dest), [&](int tx, int ty) {
        const Rect part = dest.Intersect(TileRect(tx, ty));
        if (changed || !slot->IsTransparent(c->sx + (part.left - c->dx), c->sy + (part.top - c->dy),
                                            part.Width(), part.Height())) {
          MarkTile(tx, ty);
        }
      });
      return;
    }
    if (cue.kind == CueWipe) {
      MarkEndedWipe(cue);
      return;
    }
    if (const auto r = Bounds(cue)) MarkSpan(Touched(*r));
  }

  // A text cue that only grew since the last composition: the same in everything but its
  // text, the old text a prefix of the new, and every glyph of its layer on the screen drawn
  // as the layer draws it now.
  bool Grew(const TCue& old_cue, const TCue& new_cue) const {
    if (new_cue.kind != CueText && new_cue.kind != CueTextOutline) return false;
    TCue with_new_text = old_cue;
    with_new_text.text = new_cue.text;
    with_new_text.text_length = new_cue.text_length;
    if (!with_new_text.Equals(new_cue)) return false;
    if (!std::string_view(new_cue.Text()).starts_with(std::string_view(old_cue.Text()))) {
      return false;
    }
    return DrawnAsNow(new_cue);
  }

  // Every glyph of the text cue's layer on the screen is drawn as the layer draws it now.
  bool DrawnAsNow(const TCue& text_cue) const {
    const TTextLayer* layer = TextLayer(text_cue);
    const auto index = static_cast<std::size_t>(text_cue.slot_or_layer);
    return layer != nullptr && index < o.drawn_layers_.size() && o.drawn_layers_[index].current &&
           o.drawn_layers_[index].changes == layer->Changes();
  }

  // A cue of the last list that the new one shows again as it is on the screen.
  bool Unchanged(const TCue& old_cue, const TCue& new_cue) const {
    if (!new_cue.Equals(old_cue) || NamesChangedSlot(new_cue)) return false;
    return (new_cue.kind != CueText && new_cue.kind != CueTextOutline) || DrawnAsNow(new_cue);
  }

  bool KeptBetween(int k) const {
    return !kept_between.empty() && k >= first && k < kept_end &&
           kept_between[static_cast<std::size_t>(k - first)] != 0;
  }
  bool IsKept(int k) const { return k < first || k >= kept_end || KeptBetween(k); }
  // Whether a kept cue above cue j reaches the tile.
  bool KeptAbove(int j, int tx, int ty) const {
    return !highest_kept.empty() && highest_kept[Index(tx, ty)] > j;
  }

  // The cues at the end of both lists, above the first change, that are unchanged. A wipe
  // draws over the whole screen on its own terms: with one in either list there are none.
  void FindKeptEnd() {
    const auto is_wipe = [](const TCue& c) { return c.kind == CueWipe; };
    if (std::any_of(now.begin(), now.end(), is_wipe) ||
        std::any_of(before.begin(), before.end(), is_wipe)) {
      return;
    }
    while (kept_end > first && kept_end_before > first &&
           Unchanged(before[static_cast<std::size_t>(kept_end_before - 1)],
                     now[static_cast<std::size_t>(kept_end - 1)])) {
      --kept_end;
      --kept_end_before;
    }
    FindKeptBetween();
    if (kept_end == static_cast<int>(now.size()) && kept_between.empty()) return;
    highest_kept.assign(o.dirty_.size(), -1);
    for (int k = first; k < static_cast<int>(now.size()); ++k) {
      if (!IsKept(k)) continue;
      if (const auto r = Bounds(now[static_cast<std::size_t>(k)])) {
        ForEachTile(Touched(*r), [&](int tx, int ty) { highest_kept[Index(tx, ty)] = k; });
      }
    }
  }

  // Where the changed parts of both lists are as long, a cue between the first change and
  // the kept end that is the same at its place in both is kept too.
  void FindKeptBetween() {
    if (kept_end != kept_end_before || kept_end - first < 3) return;
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(kept_end - first), 0);
    bool any = false;
    for (int k = first + 1; k < kept_end - 1; ++k) {
      const auto at = static_cast<std::size_t>(k);
      if (!Unchanged(before[at], now[at])) continue;
      kept[static_cast<std::size_t>(k - first)] = 1;
      any = true;
    }
    if (any) kept_between = std::move(kept);
  }

  // A new cue drawn over the kept pixels of a tile would land above the kept cues over it
  // there: where both reach, the tile is drawn again whole.
  void MarkNewBelowKept() const {
    if (highest_kept.empty()) return;
    for (int j = first; j < kept_end; ++j) {
      if (KeptBetween(j)) continue;
      const auto r = Bounds(now[static_cast<std::size_t>(j)]);
      if (!r) continue;
      ForEachTile(Touched(*r), [&](int tx, int ty) {
        if (KeptAbove(j, tx, ty)) MarkTile(tx, ty);
      });
    }
  }

  void MarkDirty(const Rect& r) const {
    if (!r.IsEmpty()) MarkSpan(Touched(r));
  }

  // Marks the tiles a grown text cue draws differently: the cells of its new characters,
  // and what its grown extent uncovers of glyphs the old extent cut off.
  void MarkGrowth(const TCue& old_cue, const TCue& new_cue) const {
    const TTextLayer& layer = *TextLayer(new_cue);
    const auto now_rect = ClippedText(new_cue, layer);
    const auto old_rect = ClippedText(old_cue, layer);
    if (!now_rect || !old_rect || old_rect->Intersect(*now_rect) != *old_rect) {
      if (now_rect) MarkDirty(*now_rect);
      if (old_rect) MarkDirty(*old_rect);
      return;
    }
    const Rect& n = *now_rect;
    const Rect& b = *old_rect;
    // A text draws every glyph it has wherever its extent reaches a tile, and its glyphs
    // stay within the extent's columns but may reach below its last line. So in the tiles
    // the old extent reached only the new cells change, and of the tiles reached now for the
    // first time, those below the old extent's tiles change as a whole.
    const TileSpan old_reach = Touched(b);
    for (const Rect& strip :
         {Rect{n.left, n.top, n.right, b.top}, Rect{n.left, b.bottom, n.right, n.bottom},
          Rect{n.left, b.top, b.left, b.bottom}, Rect{b.right, b.top, n.right, b.bottom}}) {
      if (strip.Intersect(n).IsEmpty()) continue;
      ForEachTile(Touched(strip.Intersect(n)), [&](int tx, int ty) {
        const bool old_column = tx >= old_reach.c0 && tx < old_reach.c1;
        if (old_column && !old_reach.HoldsRow(ty)) MarkTile(tx, ty);
      });
    }
    const std::size_t kept = std::string_view(old_cue.Text()).size();
    for (const Rect& cell :
         layer.CellsPast(new_cue.x, new_cue.y, new_cue.Text(), kept, new_cue.pitch,
                         new_cue.line_step, new_cue.kind == CueTextOutline)) {
      // The glyph draws in its whole cell, beyond the extent too, in the tiles it reaches.
      if (!cell.Intersect(n).IsEmpty()) MarkPart(Touched(cell.Intersect(n)), cell);
    }
  }

  // What the screen holds of each text layer after this composition: a text cue kept from
  // the last frame keeps glyphs drawn at an earlier count.
  void NoteDrawnLayers() const {
    o.drawn_layers_.resize(static_cast<std::size_t>(o.layers_.Count()));
    for (std::size_t i = 0; i < o.drawn_layers_.size(); ++i) {
      DrawnLayer& drawn = o.drawn_layers_[i];
      bool kept = false;
      for (int k = 0; k < static_cast<int>(now.size()) && !kept; ++k) {
        kept = IsKept(k) && (now[k].kind == CueText || now[k].kind == CueTextOutline) &&
               now[k].slot_or_layer == static_cast<int>(i);
      }
      const std::uint64_t changes = o.layers_[static_cast<int>(i)].Changes();
      drawn.current = !kept || (drawn.current && drawn.changes == changes);
      drawn.changes = changes;
    }
  }

  // A wipe that the new list carries on (same slot and pattern, a step as far) leaves its
  // lines to it; one that ended or went back uncovers every tile it may have drawn.
  void MarkEndedWipe(const TCue& cue) const {
    const bool carried_on = std::any_of(now.begin(), now.end(), [&](const TCue& c) {
      return c.kind == CueWipe && c.slot_or_layer == cue.slot_or_layer &&
             c.wipe_pattern == cue.wipe_pattern && c.wipe_progress >= cue.wipe_progress;
    });
    if (carried_on || !o.SlotInRange(cue.slot_or_layer)) return;
    const WipeSteps steps{cue.wipe_pattern, kEveryStep, cue.wipe_progress};
    for (const Rect& r :
         WipeReports(steps, o.width_, o.height_, o.slots_[cue.slot_or_layer].DissolveOrder())) {
      MarkDirty(r);
    }
  }

  // Cue j covers the tiles of the span within the region: it is the lowest cue drawn there,
  // and what the last list left there needs no repaint once a new cue covers it.
  void CoverSpan(const TileSpan& covered, int j) const {
    const TileSpan s = Intersection(covered, region);
    if (s.IsEmpty()) return;
    for (int ty = s.r0; ty < s.r1; ++ty) {
      const auto at = static_cast<std::ptrdiff_t>(Index(s.c0, ty));
      std::fill_n(o.top_.begin() + at, s.c1 - s.c0, static_cast<std::uint16_t>(j));
      if (IsKept(j)) continue;
      for (int tx = s.c0; tx < s.c1; ++tx) {
        if (!KeptAbove(j, tx, ty)) Dirty(tx, ty) = 0;
      }
    }
  }

  void MarkCover(const TCue& cue, int j) const {
    // Known afterwards only when worked out (or kept) below for this cue.
    auto& covered = o.covered_[static_cast<std::size_t>(j)];
    const bool was_known = std::exchange(covered.known, false);
    if (cue.opacity != 1.0f || cue.blend != BlendNormal) return;
    if (cue.kind == CueFill) {
      if (const auto r = ClippedFill(cue)) CoverSpan(Inside(*r), j);
      return;
    }
    if (cue.kind != CueImage) return;
    const TImageSlot* slot = ImageSlot(cue);
    if (slot == nullptr) return;
    const auto c = ClippedImage(cue, *slot);
    if (!c) return;
    const Rect dest = DestinationOf(*c);
    if (!slot->HasAlpha()) {
      CoverSpan(Inside(dest), j);
      return;
    }
    const auto same = [](const ClipRect& a, const ClipRect& b) {
      return a.dx == b.dx && a.dy == b.dy && a.sx == b.sx && a.sy == b.sy && a.w == b.w &&
             a.h == b.h;
    };
    const bool kept = was_known && covered.slot == cue.slot_or_layer && same(covered.clip, *c) &&
                      !slot->Changed();
    if (!kept) {
      covered.slot = cue.slot_or_layer;
      covered.clip = *c;
      covered.runs.clear();
      ForEachTile(Inside(dest), [&](int tx, int ty) {
        if (!slot->IsOpaque(c->sx + (tx * kTile - c->dx), c->sy + (ty * kTile - c->dy), kTile,
                            kTile)) {
          return;
        }
        auto& runs = covered.runs;
        if (!runs.empty() && runs.back().row == ty &&
            runs.back().column + runs.back().length == tx) {
          ++runs.back().length;
        } else {
          runs.push_back({tx, ty, 1});
        }
      });
    }
    covered.known = true;
    for (const auto& run : covered.runs) {
      CoverSpan({run.column, run.column + run.length, run.row, run.row + 1}, j);
    }
  }

  void Report(const Rect& r, int ty) const {
    Merge(bounding, r);
    if (!rows.empty())
      Merge(rows[std::min<std::size_t>(static_cast<std::size_t>(ty), rows.size() - 1)], r);
  }

  void DrawImageRun(const TCue& cue, const Rect& run, int ty) const {
    TImageSlot* slot = ImageSlot(cue);
    if (slot == nullptr) return;
    const auto c = ClippedImage(cue, *slot);
    if (!c) return;
    const Rect d = DestinationOf(*c).Intersect(run);
    if (d.IsEmpty()) return;
    // The source of the run in full-picture coordinates, as the cue stores it.
    const int sx = Narrow(std::int64_t{d.left} + cue.source_x - cue.x);
    const int sy = Narrow(std::int64_t{d.top} + cue.source_y - cue.y);
    Blit(*slot, BlitTarget{pixels, o.width_, o.height_}, d.left, d.top, sx, sy, d.Width(),
         d.Height(), cue.opacity, cue.blend);
    ClipRect drawn{d.left, d.top, sx, sy, d.Width(), d.Height()};
    if (slot->Clip(drawn, o.width_, o.height_)) Report(DestinationOf(drawn), ty);
  }

  void DrawTextRun(const TCue& cue, const Rect& run, int ty) const {
    const TTextLayer* layer = TextLayer(cue);
    if (layer == nullptr) return;
    const bool outline = cue.kind == CueTextOutline;
    layer->DrawString(o.blit_, pixels.data(), o.width_, o.height_, run.left, run.top,
                      Narrow(std::int64_t{run.left} - cue.x), Narrow(std::int64_t{run.top} - cue.y),
                      run.Width(), run.Height(), cue.Text(), cue.colour, cue.opacity, cue.pitch,
                      cue.line_step, outline);
    // The run as it lies on the screen, as for a fill.
    if (const Rect shown = run.Intersect(Screen()); !shown.IsEmpty()) Report(shown, ty);
  }

  // Draws one cue over a run of tiles of one tile row, cut to `part`, and reports what it
  // drew.
  void DrawCueRun(const TCue& cue, int tx, int ty, int length, const Rect& part) const {
    const Rect run =
        Rect{tx * kTile, ty * kTile, (tx + length) * kTile, ty * kTile + kTile}.Intersect(part);
    if (run.IsEmpty()) return;
    switch (cue.kind) {
      case CueImage:
        DrawImageRun(cue, run, ty);
        break;
      case CueFill:
        // The fill as clipped to the screen, so a 0 width or height fills what it covers.
        if (const auto fill = ClippedFill(cue)) {
          if (o.ClipFill(*fill, run, cue.colour, cue.opacity, pixels, cue.blend)) {
            Report(run.Intersect(Screen()), ty);
          }
        }
        break;
      case CueText:
      case CueTextOutline:
        DrawTextRun(cue, run, ty);
        break;
      case CueRefresh:
        Report(run.Intersect(Screen()), ty);
        break;
      default:
        break;
    }
  }

  // Draws a cue over every run of tiles of row ty, between columns c0 and c1, that `take`
  // accepts, cut to `part`.
  template <typename Take>
  void DrawRow(const TCue& cue, int ty, int c0, int c1, Take take, const Rect& part) const {
    for (int tx = c0; tx < c1;) {
      if (!take(tx, ty)) {
        ++tx;
        continue;
      }
      int end = tx + 1;
      while (end < c1 && take(end, ty)) ++end;
      DrawCueRun(cue, tx, ty, end - tx, part);
      if (!painted.empty() && cue.kind != CueRefresh) {
        std::fill_n(painted.begin() + static_cast<std::ptrdiff_t>(Index(tx, ty)), end - tx, 1);
      }
      tx = end;
    }
  }

  // The tiles cue k may draw into: those within its reach, and for a cue kept from the last
  // list only those marked dirty.
  TileSpan Reach(int k) const {
    const auto bounds = Bounds(now[static_cast<std::size_t>(k)]);
    if (!bounds) return {};
    const TileSpan s = Touched(*bounds);
    return IsKept(k) ? Intersection(s, marked) : s;
  }

  // Whether cue k draws into a tile: no cue above it covers the tile, and a cue kept from
  // the last list draws only where the tile is dirty.
  bool Takes(int k, int tx, int ty) const {
    return Top(tx, ty) <= k && (!IsKept(k) || Dirty(tx, ty) != 0);
  }

  // Draws cue k over every tile it takes, whole.
  void DrawRuns(int k) const {
    const TileSpan s = Reach(k);
    for (int ty = s.r0; ty < s.r1; ++ty) {
      DrawRow(
          now[static_cast<std::size_t>(k)], ty, s.c0, s.c1,
          [&](int tx, int y) { return Takes(k, tx, y); }, Screen());
    }
  }

  // Without wipes, tiles are independent of each other: every cue is drawn into one tile row
  // before the next row, so the row stays in the cache while the cues are laid over it.
  void DrawRowByRow() const {
    std::vector<TileSpan> reach(now.size());
    TileSpan all = {};
    for (std::size_t k = 0; k < now.size(); ++k) {
      reach[k] = Reach(static_cast<int>(k));
      all = Union(all, reach[k]);
    }
    for (int ty = all.r0; ty < all.r1; ++ty) {
      for (std::size_t k = 0; k < now.size(); ++k) {
        if (!reach[k].HoldsRow(ty)) continue;
        // Kept cues repaint what changed of their dirty tiles; new cues draw whole tiles.
        const Rect part =
            IsKept(static_cast<int>(k)) ? repaint[static_cast<std::size_t>(ty)] : Screen();
        DrawRow(
            now[k], ty, reach[k].c0, reach[k].c1,
            [&](int tx, int y) { return Takes(static_cast<int>(k), tx, y); }, part);
      }
    }
  }

  // With wipes, which draw over the whole screen at once, cue by cue.
  void DrawCueByCue() {
    painted.assign(o.dirty_.size(), 0);
    for (int k = 0; k < static_cast<int>(now.size()); ++k) {
      const TCue& cue = now[static_cast<std::size_t>(k)];
      if (cue.kind != CueWipe) {
        DrawRuns(k);
      } else if (k < first) {
        RepaintWipe(cue, k);
      } else {
        DrawWipe(cue);
      }
    }
  }

  void ReportWipe(const Rect& changed) const {
    if (changed.IsEmpty()) return;
    Merge(bounding, changed);
    if (rows.empty()) return;
    for (int r = FloorDiv(changed.top); r < CeilDiv(changed.bottom); ++r) {
      Rect part = changed;
      part.top = std::max(part.top, r * kTile);
      part.bottom = std::min(part.bottom, r * kTile + kTile);
      Merge(rows[std::min<std::size_t>(static_cast<std::size_t>(std::max(r, 0)), rows.size() - 1)],
            part);
    }
  }

  // What some steps of a wipe draw and report, worked out once for all the runs they cover.
  struct WipeDrawing {
    std::vector<WipePiece> pieces;
    std::vector<Rect> reports;
  };
  WipeDrawing Drawing(const TImageSlot& slot, const WipeSteps& steps) const {
    return {WipePieces(steps, o.width_, o.height_, slot.DissolveOrder()),
            WipeReports(steps, o.width_, o.height_, slot.DissolveOrder())};
  }
  void DrawWipeIn(TImageSlot& slot, const WipeDrawing& d, const Rect& clip) const {
    DrawWipePieces(slot, BlitTarget{pixels, o.width_, o.height_}, d.pieces, clip);
    for (const Rect& r : d.reports) ReportWipe(r.Intersect(clip));
  }
  // Draws `inside` over the runs of tiles that pass the test and `outside` (when given)
  // over the others, tile row by tile row.
  template <typename Test>
  void DrawWipeByTiles(TImageSlot& slot, const WipeDrawing& inside, const WipeDrawing* outside,
                       Test test) const {
    for (int ty = 0; ty < o.tiles_down_; ++ty) {
      for (int tx = 0; tx < o.tiles_across_;) {
        const bool in = test(tx, ty);
        int end = tx + 1;
        while (end < o.tiles_across_ && test(end, ty) == in) ++end;
        const Rect run =
            Rect{tx * kTile, ty * kTile, end * kTile, ty * kTile + kTile}.Intersect(Screen());
        if (in) {
          DrawWipeIn(slot, inside, run);
        } else if (outside != nullptr) {
          DrawWipeIn(slot, *outside, run);
        }
        tx = end;
      }
    }
  }

  // A wipe draws from a plain first frame only.
  TImageSlot* WipeSlot(const TCue& cue) const {
    TImageSlot* slot = ImageSlot(cue);
    if (slot == nullptr || slot->GetFrame(0).storage != StoragePlain) return nullptr;
    if (!IsWipePattern(cue.wipe_pattern)) return nullptr;
    return slot;
  }

  WipeProgress* ProgressOf(const TCue& cue) {
    for (WipeProgress& p : progress) {
      if (p.slot == cue.slot_or_layer && p.pattern == cue.wipe_pattern) return &p;
    }
    return nullptr;
  }
  void Reached(const TCue& cue) {
    if (WipeProgress* p = ProgressOf(cue)) {
      p->step = std::max(p->step, cue.wipe_progress);
    } else {
      progress.push_back({cue.slot_or_layer, cue.wipe_pattern, cue.wipe_progress});
    }
  }

  // An unchanged wipe keeps its progress where the tiles below it were repainted.
  void RepaintWipe(const TCue& cue, int k) {
    TImageSlot* slot = WipeSlot(cue);
    if (slot == nullptr) return;
    const WipeDrawing state = Drawing(*slot, {cue.wipe_pattern, kEveryStep, cue.wipe_progress});
    DrawWipeByTiles(*slot, state, nullptr,
                    [&](int tx, int ty) { return Dirty(tx, ty) != 0 && Top(tx, ty) <= k; });
  }

  // A new or changed wipe, painted straight into the back buffer: the steps since the last
  // composition (this one alone when the wipe is new), and every step so far wherever this
  // composition repainted what lies below it.
  void DrawWipe(const TCue& cue) {
    TImageSlot* slot = WipeSlot(cue);
    if (slot == nullptr) return;
    const int step = cue.wipe_progress;
    const WipeProgress* last = ProgressOf(cue);
    if (cue.wipe_pattern == kDissolvePattern && step == 0 && (last == nullptr || last->step != 0))
      BuildDissolveOrder(slot->DissolveOrder(), [this] { return o.NextDissolveValue(); });
    const WipeDrawing state = Drawing(*slot, {cue.wipe_pattern, kEveryStep, step});
    const bool all_repainted = slot->Changed();
    const bool any_repainted = std::find(painted.begin(), painted.end(), 1) != painted.end();
    if (all_repainted) {
      DrawWipeIn(*slot, state, Screen());
    } else {
      const int from = last != nullptr && last->step < step ? last->step + 1 : step;
      const WipeDrawing since = Drawing(*slot, {cue.wipe_pattern, from, step});
      if (any_repainted) {
        DrawWipeByTiles(*slot, state, &since,
                        [&](int tx, int ty) { return painted[Index(tx, ty)] != 0; });
      } else {
        DrawWipeIn(*slot, since, Screen());
      }
    }
    Reached(cue);
  }

  std::size_t Index(int tx, int ty) const {
    return static_cast<std::size_t>(ty) * o.tiles_across_ + tx;
  }

  void Run() {
    const std::size_t common = std::min(now.size(), before.size());
    // Texts that only grew count as kept: only what they add is marked and repainted.
    std::vector<int> grown;
    for (; static_cast<std::size_t>(first) < common; ++first) {
      if (now[first].Equals(before[first]) && !NamesChangedSlot(now[first])) continue;
      if (!Grew(before[first], now[first])) break;
      grown.push_back(first);
    }
    // An unchanged list leaves nothing dirty and nothing new to draw.
    if (static_cast<std::size_t>(first) == now.size() && now.size() == before.size() &&
        grown.empty()) {
      return;
    }
    FindKeptEnd();
    std::fill(o.dirty_.begin(), o.dirty_.end(), 0);
    std::fill(o.top_.begin(), o.top_.end(), 0);
    for (int g : grown) MarkGrowth(before[g], now[g]);
    for (int i = first; i < kept_end_before; ++i) {
      if (!KeptBetween(i)) MarkUncovered(before[static_cast<std::size_t>(i)]);
    }
    for (const TCue& cue : before) {
      if (cue.kind == CueWipe) Reached(cue);
    }
    MarkNewBelowKept();
    region = marked;
    for (int j = first; j < kept_end; ++j) {
      if (KeptBetween(j)) continue;
      if (const auto r = Bounds(now[static_cast<std::size_t>(j)]))
        region = Union(region, Touched(*r));
    }
    o.covered_.resize(now.size());
    for (std::size_t j = 0; j < now.size(); ++j) MarkCover(now[j], static_cast<int>(j));
    if (std::any_of(now.begin(), now.end(), [](const TCue& c) { return c.kind == CueWipe; })) {
      DrawCueByCue();
    } else {
      DrawRowByRow();
    }
  }
};

int TOstrel::Compose(Rect* bounding, std::span<Rect> rows) {
  const int reported = static_cast<int>(std::min<std::size_t>(rows.size(), tiles_down_));
  Rect local;
  Rect& bound = bounding != nullptr ? *bounding : local;
  bound = EmptyReport(width_, height_);
  for (int i = 0; i < reported; ++i) rows[i] = EmptyReport(width_, height_);
  const auto pixels = LockBackBuffer();
  Composition composition{*this, pixels, bound, rows, BuildingCues(), ComposedCues()};
  composition.Run();
  composition.NoteDrawnLayers();
  // What the effects and loads changed is on the screen now. While no slot changed since the
  // marks were last cleared, every mark is clear still (a thousand slots are not read).
  if (TImageSlot::LastSerial() != cleared_serial_) {
    cleared_serial_ = TImageSlot::LastSerial();
    for (int i = 0; i < slots_.Count(); ++i) slots_[i].ClearChanged();
  }
  building_ = 1 - building_;
  UnlockBackBuffer();
  return reported;
}

void TOstrel::ComposeNow() {
  Compose(nullptr, {});
  cue_counts_[1 - building_] = 0;
}

bool TOstrel::ClipToScreen(int& x, int& y, int& width, int& height) const {
  ScreenCut cut{x, y, width == 0 ? width_ : width, height == 0 ? height_ : height};
  const bool visible = cut.ToScreen(width_, height_);
  cut.Store(x, y, width, height);
  return visible;
}

bool TOstrel::ClipFill(const Rect& fill, const Rect& run, int colour, float opacity,
                       std::span<std::uint8_t> pixels, int blend) const {
  const Rect r = fill.Intersect(run);
  if (r.IsEmpty()) return false;
  return Fill(r.left, r.top, r.Width(), r.Height(), colour, opacity, pixels, blend);
}

bool TOstrel::Fill(int x, int y, int width, int height, int colour, float opacity,
                   std::span<std::uint8_t> pixels, int blend) const {
  if (!ClipToScreen(x, y, width, height)) return false;
  if (pixels.size() < static_cast<std::size_t>(width_) * height_ * 4) return false;
  // NaN and everything at or below 0 draw nothing, as in the blitter.
  if (!(opacity > 0.0f)) return true;
  opacity = std::min(opacity, 1.0f);
  const std::uint8_t c[3] = {static_cast<std::uint8_t>(colour & 0xff),
                             static_cast<std::uint8_t>((colour >> 8) & 0xff),
                             static_cast<std::uint8_t>((colour >> 16) & 0xff)};
  const ProductTables& m = *blit_.tables;
  auto each_pixel = [&](auto paint) {
    for (int row = y; row < y + height; ++row) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * width_ + x) * 4];
      for (int i = 0; i < width; ++i, p += 4) paint(p);
    }
  };
  if (blend == BlendNormal) {
    if (opacity == 0.0f) return true;
    if (opacity == 1.0f) {
      each_pixel([&](std::uint8_t* p) {
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 0;
      });
      return true;
    }
    const auto a = static_cast<std::uint8_t>(opacity * 255.0f);
    const std::uint8_t pre[3] = {m.Multiply(a, c[0]), m.Multiply(a, c[1]), m.Multiply(a, c[2])};
    const auto keep = static_cast<std::uint8_t>(255 - a);
    for (int row = y; row < y + height; ++row) {
      blend::BlendConstantSimd(&pixels[(static_cast<std::size_t>(row) * width_ + x) * 4],
                               static_cast<std::size_t>(width), pre, keep, 0, m);
    }
    return true;
  }
  if (blend == BlendAdd) {
    const unsigned add[3] = {static_cast<unsigned>(c[0] * opacity),
                             static_cast<unsigned>(c[1] * opacity),
                             static_cast<unsigned>(c[2] * opacity)};
    each_pixel([&](std::uint8_t* p) {
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::min(255u, p[k] + add[k]));
    });
  }
  return true;
}
