// The compositor's set-up, the cue builders, the list stack and the slot and text forwards.
#include "graphics/compositor.h"

#include <algorithm>
#include <cmath>

#include "foundation/library/cp932.h"
#include "graphics/image.h"

namespace {

// The tables and the processor probe are the same for every compositor of the process.
const TBlitContext& SharedBlitContext() {
  // Built on the first call and shared from then on; since the constructor reaches it through
  // Reset, creating the first compositor already pays for the probe.
  static const TBlitContext context = TBlitContext::ForThisProcessor();
  return context;
}

// Rounds up so that a partly filled last tile still counts: with 32-pixel tiles a height of 600
// gives (600 + 31) / 32 = 19 rows, the last only partly on the screen. Expects v >= 0 and d > 0.
int CeilDiv(int v, int d) { return (v + d - 1) / d; }

}  // namespace

TOstrel::TOstrel() { Reset(); }

TOstrel::~TOstrel() { Reset(); }

// Shared by the constructor, the destructor and Initialize. The event counters and the dissolve
// source keep their values here, so counts run on across set-ups.
void TOstrel::Reset() {
  direct_draw_requested_ = false;
  width_ = height_ = 0;
  presenter_.Release();
  layers_.Free();
  slots_.Free();
  cue_capacity_ = 0;
  for (auto& cues : cues_) cues.Free();
  cue_counts_[0] = cue_counts_[1] = 0;
  building_ = 0;
  blit_ = TBlitContext{};
  // Puts back the probed flags, which also undoes an earlier ForceCpuFlags; the rest of the
  // context stays at its defaults until Initialize copies the shared one.
  blit_.cpu_flags = SharedBlitContext().cpu_flags;
  dirty_ = {};
  top_ = {};
  tiles_across_ = tiles_down_ = 0;
  covered_ = {};
  scale_ = 1.0f;
  dissolve_random_ = DissolveRandom{};
}

int TOstrel::NextDissolveValue() {
  return dissolve_source_ ? dissolve_source_() : dissolve_random_.Next();
}

void TOstrel::Initialize(int width, int height, int slot_count, int cue_capacity, int layer_count,
                         std::span<const TFontParameter> parameters, float scale,
                         bool use_direct_draw, platform::Shell* window) {
  // Everything below builds on the cleared state: list 0 is the one being built, both lists are
  // empty and the dissolve generator starts from its seed again.
  Destroy();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  scale_ = scale;
  direct_draw_requested_ = use_direct_draw;
  presenter_.Create({width_, height_}, use_direct_draw, window);
  layers_.Allocate(layer_count);
  for (int i = 0; i < layers_.Count(); ++i) {
    // Layers past the end of the parameters get the defaults, so a short span is as valid as an
    // empty one.
    const TFontParameter p =
        static_cast<std::size_t>(i) < parameters.size() ? parameters[i] : TFontParameter{};
    // Set before Create so that the layer already has its font source when it is built.
    layers_[i].SetFontService(font_service_);
    layers_[i].Create(p.width, p.height, p.weight, p.decoration, p.cache_capacity, p.face,
                      kUserGlyphCapacity);
  }
  slots_.Allocate(slot_count);
  // The top map holds cue indices in 16 bits.
  cue_capacity_ = std::clamp(cue_capacity, 0, 65535);
  // Both lists get the same capacity because they swap roles between building and composed.
  for (auto& cues : cues_) cues.Allocate(cue_capacity_);
  blit_ = SharedBlitContext();
  tiles_across_ = CeilDiv(width_, kTileSize);
  tiles_down_ = CeilDiv(height_, kTileSize);
  // One entry per tile, row by row. The cast comes before the multiplication, so the product is
  // formed in std::size_t and not in int.
  dirty_.assign(static_cast<std::size_t>(tiles_across_) * tiles_down_, 0);
  top_.assign(dirty_.size(), 0);
  covered_.clear();
}

bool TOstrel::SlotInRange(int slot) const { return slot >= 0 && slot < slots_.Count(); }

bool TOstrel::LayerInRange(int layer) const { return layer >= 0 && layer < layers_.Count(); }

TOstrel::TImageSlot* TOstrel::Slot(int slot) {
  if (!SlotInRange(slot)) {
    // Counts every failed lookup, so callers that go on to ReleaseSlot return first on null and
    // one bad number is counted once.
    ++counters_.slots_out_of_range;
    return nullptr;
  }
  return &slots_[slot];
}

const TTextLayer* TOstrel::Layer(int layer) const {
  return LayerInRange(layer) ? &layers_[layer] : nullptr;
}

std::span<const TCue> TOstrel::BuildingCues() const {
  return cues_[building_].Items().first(static_cast<std::size_t>(cue_counts_[building_]));
}

std::span<const TCue> TOstrel::ComposedCues() const {
  // There are just two lists, numbered 0 and 1, so 1 - building_ is the one the builders are not
  // filling.
  const int other = 1 - building_;
  return cues_[other].Items().first(static_cast<std::size_t>(cue_counts_[other]));
}

// Builders.

std::int32_t TOstrel::Scale(int v) const {
  // Truncation goes toward zero: at scale 0.5 both 1 and -1 become 0, and 3 becomes 1. The clamp
  // keeps the cast to 32 bits defined for large products.
  const double scaled = std::trunc(static_cast<double>(v) * scale_);
  return static_cast<std::int32_t>(std::clamp(scaled, double{INT32_MIN}, double{INT32_MAX}));
}

// Scaling both ends keeps rectangles that touch before scaling touching after it.
std::int32_t TOstrel::ScaleLength(int v, int length) const {
  // The far edge is added in 64 bits and cut to the int range before scaling. At scale 1.5 the
  // spans 0..1 and 1..2 become 0..1 and 1..3: they still meet, though equal lengths now differ by
  // a pixel.
  const std::int64_t end = Scale(
      static_cast<int>(std::clamp<std::int64_t>(std::int64_t{v} + length, INT32_MIN, INT32_MAX)));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(end - Scale(v), INT32_MIN, INT32_MAX));
}

// Takes the place in the list at once, so builders finish their own checks before calling it; a
// cue refused later would remain as a default image cue of slot 0.
TCue* TOstrel::NextCue() {
  int& count = cue_counts_[building_];
  if (count >= cue_capacity_) {
    ++counters_.dropped_cues;
    return nullptr;
  }
  TCue* cue = &cues_[building_][count++];
  // Entries are reused from earlier frames. A field left over from an old cue would be drawn or
  // would make Equals report a difference that no builder asked for.
  cue->Reset();
  return cue;
}

void TOstrel::AddImage(int x, int y, int slot, float opacity, int blend, int stamp) {
  // A width and height of 0 ask for everything up to the frame's edge, and 0 stays 0 through
  // ScaleLength.
  AddImagePart(x, y, slot, 0, 0, 0, 0, opacity, blend, stamp);
}

void TOstrel::AddImagePart(int x, int y, int slot, int source_x, int source_y, int width,
                           int height, float opacity, int blend, int stamp) {
  const TImageSlot* named = Slot(slot);
  if (named == nullptr) return;
  // The size is scaled from the screen position, not from the source position, so neighbouring
  // parts meet on the screen.
  const std::int32_t w = ScaleLength(x, width);
  const std::int32_t h = ScaleLength(y, height);
  // A part that scales away must be dropped here, since a stored 0 would mean the rest of the
  // frame. At scale 0.5, width 1 at x 0 gives 0 and is skipped, while width 1 at x 1 gives 1 - 0 =
  // 1 and is kept. The test comes before NextCue, so no list place is used.
  if ((width != 0 && w == 0) || (height != 0 && h == 0) || !named->HasFrames()) return;
  TCue* cue = NextCue();
  if (cue == nullptr) return;
  cue->kind = CueImage;
  cue->blend = blend;
  cue->x = Scale(x);
  cue->y = Scale(y);
  cue->source_x = Scale(source_x);
  cue->source_y = Scale(source_y);
  cue->width = w;
  cue->height = h;
  cue->slot_or_layer = slot;
  cue->opacity = opacity;
  cue->redraw_stamp = stamp;
}

void TOstrel::AddFill(int x, int y, int width, int height, int colour, float opacity, int blend) {
  TCue* cue = NextCue();
  if (cue == nullptr) return;
  cue->kind = CueFill;
  cue->blend = blend;
  cue->x = Scale(x);
  cue->y = Scale(y);
  cue->width = ScaleLength(x, width);
  cue->height = ScaleLength(y, height);
  cue->colour = colour;
  cue->opacity = opacity;
}

void TOstrel::AddTextCue(int kind, int x, int y, int layer, std::string_view text, int pitch,
                         int line_step, int colour, float opacity) {
  // Unlike a bad slot number, a bad layer number is not counted.
  if (!LayerInRange(layer)) return;
  TCue* cue = NextCue();
  if (cue == nullptr) return;
  cue->kind = kind;
  cue->x = Scale(x);
  cue->y = Scale(y);
  cue->slot_or_layer = layer;
  cue->colour = colour;
  cue->opacity = opacity;
  // Pitch and line step are plain distances with no position of their own, so they are scaled
  // directly. Width and height stay 0 from the reset.
  cue->pitch = Scale(pitch);
  cue->line_step = Scale(line_step);
  // The text ends at its NUL, as it would for the C strings the scripts hand over.
  cue->SetText(text.substr(0, text.find('\0')));
}

void TOstrel::AddText(int x, int y, int layer, std::string_view text, int pitch, int line_step,
                      int colour, float opacity) {
  AddTextCue(CueText, x, y, layer, text, pitch, line_step, colour, opacity);
}

void TOstrel::AddTextOutline(int x, int y, int layer, std::string_view text, int pitch,
                             int line_step, int colour, float opacity) {
  AddTextCue(CueTextOutline, x, y, layer, text, pitch, line_step, colour, opacity);
}

void TOstrel::AddWipe(int slot, int pattern, int progress) {
  if (Slot(slot) == nullptr) return;
  TCue* cue = NextCue();
  if (cue == nullptr) return;
  cue->kind = CueWipe;
  cue->slot_or_layer = slot;
  cue->wipe_pattern = pattern;
  cue->wipe_progress = progress;
}

void TOstrel::AddRefresh(int x, int y, int width, int height, int stamp) {
  TCue* cue = NextCue();
  if (cue == nullptr) return;
  cue->kind = CueRefresh;
  cue->x = Scale(x);
  cue->y = Scale(y);
  cue->width = ScaleLength(x, width);
  cue->height = ScaleLength(y, height);
  // Only the right and bottom edges are trimmed; a negative x or y stays as given. On an 800-pixel
  // screen, x 790 with width 32 becomes width 10. The sum is taken in 64 bits because both terms
  // can be near the 32-bit limit.
  if (std::int64_t{cue->x} + cue->width > width_) cue->width = width_ - cue->x;
  if (std::int64_t{cue->y} + cue->height > height_) cue->height = height_ - cue->y;
  cue->redraw_stamp = stamp;
}

// List management.

void TOstrel::BeginCues(bool black) {
  // Only the count is cleared. The composed list is left alone, as the next composition compares
  // against it.
  cue_counts_[building_] = 0;
  if (!black) return;
  // The whole screen as it is, not scaled like the cues of the design frame.
  TCue* cue = NextCue();
  if (cue == nullptr) return;
  cue->kind = CueFill;
  cue->blend = BlendNormal;
  cue->x = cue->y = 0;
  cue->width = width_;
  cue->height = height_;
  cue->colour = 0;
  cue->opacity = 1.0f;
}

void TOstrel::PushCues() {
  const auto cues = BuildingCues();
  // Sized to the cues in use, not to the capacity. The list being built is not emptied, so a
  // caller wanting a fresh one calls BeginCues afterwards.
  duzaz::Tu<TCue> saved(static_cast<int>(cues.size()));
  std::copy(cues.begin(), cues.end(), saved.begin());
  saved_lists_.push_back(std::move(saved));
}

void TOstrel::PopCues() {
  if (saved_lists_.empty()) return;
  const duzaz::Tu<TCue>& saved = saved_lists_.back();
  int& count = cue_counts_[building_];
  // With capacity 100, 90 cues present and 30 saved, the first 10 are appended and the other 20
  // are added to the dropped count.
  const int n = std::min(saved.Count(), cue_capacity_ - count);
  counters_.dropped_cues += static_cast<std::uint64_t>(saved.Count() - n);
  std::copy_n(saved.begin(), n, cues_[building_].begin() + count);
  count += n;
  // Must come last, since saved refers to the element removed here.
  saved_lists_.pop_back();
}

// Slots.

void TOstrel::ReleaseSlot(int slot) {
  TImageSlot* released = Slot(slot);
  if (released == nullptr) return;
  released->Release();
  auto names_slot = [slot](const TCue& c) { return c.kind == CueImage && c.slot_or_layer == slot; };
  const int composed = 1 - building_;
  const auto composed_cues = ComposedCues();
  // The whole composed list is forgotten, not just the matching cues: cues are compared by place,
  // and taking one out would shift all that follow.
  if (std::any_of(composed_cues.begin(), composed_cues.end(), names_slot)) {
    cue_counts_[composed] = 0;
  }
  TCue* first = cues_[building_].begin();
  TCue* last = first + cue_counts_[building_];
  // remove_if keeps the remaining cues in order; what lies past the new count is leftover that
  // NextCue resets before reuse.
  cue_counts_[building_] = static_cast<int>(std::remove_if(first, last, names_slot) - first);
}

bool TOstrel::LoadSlot(int slot, std::span<const std::uint8_t> file) {
  TImageSlot* loaded = Slot(slot);
  if (loaded == nullptr) return false;
  // Releasing empties the slot but leaves the table in place, so the pointer taken above stays
  // valid.
  ReleaseSlot(slot);
  loaded->LoadSg(blit_, file);
  // The slot was emptied first, so a frame found here can only come from this file.
  return loaded->FrameCount() > 0;
}

void TOstrel::LoadSlotFromImage(int slot, const TImage& image) {
  TImageSlot* loaded = Slot(slot);
  if (loaded == nullptr) return;
  ReleaseSlot(slot);
  loaded->LoadFromImage(blit_, image);
}

void TOstrel::CaptureScreen(int slot, bool with_alpha) {
  TImageSlot* captured = Slot(slot);
  if (captured == nullptr) return;
  // The earlier picture's buffer is taken before the release and reused: a capture each tick
  // then allocates nothing.
  std::vector<std::uint8_t> storage = captured->TakeFrameStorage();
  ReleaseSlot(slot);
  const auto pixels = LockBackBuffer();
  // The picture is the back buffer at the compositor's own size, before any scaling to the window.
  captured->LoadFromPixels(blit_, width_, height_, pixels, with_alpha, std::move(storage));
  UnlockBackBuffer();
}

bool TOstrel::ExportSlot(int slot, TImage& image) const {
  return SlotInRange(slot) && slots_[slot].ExportTo(image);
}

void TOstrel::GetSlotSize(int slot, int& width, int& height) const {
  // Cleared first, so a slot out of range reports 0 by 0. Being const, this goes through
  // SlotInRange and leaves the counters alone.
  width = height = 0;
  if (!SlotInRange(slot)) return;
  const TFrame& frame = slots_[slot].GetFrame(0);
  width = frame.full_width;
  height = frame.full_height;
}

// Effects.

void TOstrel::SetSlotOpacity(int slot, int x, int y, int width, int height, float opacity) {
  if (TImageSlot* s = Slot(slot)) s->SetOpacityRect(x, y, width, height, opacity);
}

void TOstrel::FadeSlotHorizontal(int slot, int x, int y, int width, int height, float from,
                                 float to, float gamma, bool include_start, bool include_end) {
  if (TImageSlot* s = Slot(slot))
    s->FadeHorizontal(x, y, width, height, from, to, gamma, include_start, include_end);
}

void TOstrel::FadeSlotVertical(int slot, int x, int y, int width, int height, float from, float to,
                               float gamma, bool include_start, bool include_end) {
  if (TImageSlot* s = Slot(slot))
    s->FadeVertical(x, y, width, height, from, to, gamma, include_start, include_end);
}

void TOstrel::MirrorSlot(int slot, bool horizontally, bool vertically) {
  if (TImageSlot* s = Slot(slot)) s->Mirror(horizontally, vertically);
}

void TOstrel::ToneSlot(int slot, int low, int middle, int high, float noise) {
  if (TImageSlot* s = Slot(slot)) s->ApplyTone(low, middle, high, noise);
}

void TOstrel::GammaSlot(int slot, float red, float green, float blue) {
  if (TImageSlot* s = Slot(slot)) s->ApplyGamma(red, green, blue);
}

bool TOstrel::RuleTransition(int destination, int source, int mask, int low, int high) {
  // All three slots are looked up before any test, so each number out of range is counted. The
  // mask slot does the work, writing into the destination.
  TImageSlot* to = Slot(destination);
  TImageSlot* from = Slot(source);
  TImageSlot* rule = Slot(mask);
  if (to == nullptr || from == nullptr || rule == nullptr) return false;
  return rule->ApplyRuleMask(*to, *from, low, high);
}

void TOstrel::Mosaic(int slot_a, int slot_b, int first_level, int count) {
  TImageSlot* a = Slot(slot_a);
  TImageSlot* b = Slot(slot_b);
  if (a != nullptr && b != nullptr) a->Mosaic(*b, first_level, count);
}

// Text layers.

void TOstrel::PrepareText(int layer, std::string_view text) {
  if (LayerInRange(layer)) layers_[layer].Prepare(text);
}

void TOstrel::AddUserGlyph(int layer, std::string_view character, const TImage& picture) {
  if (LayerInRange(layer)) layers_[layer].AddUserGlyph(character, picture);
}

bool TOstrel::EnumFontFaces(platform::FontService& service, TFontNameList& list) {
  const std::vector<std::string> faces = service.ListJapaneseFaces();
  // Judged on the service's list before conversion: if faces exist but none has a CP932 name, the
  // result is true with an empty list.
  if (faces.empty()) return false;
  std::vector<std::string> names;
  for (const std::string& face : faces) {
    if (auto name = duzaz::Utf8ToCp932(face); name && !name->empty()) names.push_back(*name);
  }
  list.Reset(static_cast<int>(names.size()));
  std::move(names.begin(), names.end(), list.names.begin());
  return true;
}

bool TOstrel::GetOutlineOffset(int layer, int& dx, int& dy) const {
  return LayerInRange(layer) && layers_[layer].GetOutlineOffset(dx, dy);
}

void TOstrel::GetCellSize(int layer, int& width, int& height) const {
  width = height = 0;
  if (LayerInRange(layer)) layers_[layer].GetCellSize(width, height);
}

void TOstrel::SetFont(int layer, const TFontParameter& parameter) {
  if (!LayerInRange(layer)) return;
  // The parameter's width and height are not passed on, which is how the cell size stays.
  layers_[layer].ChangeFont(parameter.weight, parameter.decoration, parameter.cache_capacity,
                            parameter.face);
  // The composed text was measured with the old font (a narrower outline would leave the
  // old ink's edges unmarked): the next composition redraws everything, as after a release.
  const auto draws_layer = [layer](const TCue& c) {
    return (c.kind == CueText || c.kind == CueTextOutline) && c.slot_or_layer == layer;
  };
  const auto composed_cues = ComposedCues();
  if (std::any_of(composed_cues.begin(), composed_cues.end(), draws_layer)) {
    cue_counts_[1 - building_] = 0;
  }
  for (int list = 0; list < 2; ++list) {
    for (int i = 0; i < cue_counts_[list]; ++i) {
      TCue& cue = cues_[list][i];
      if ((cue.kind == CueText || cue.kind == CueTextOutline) && cue.slot_or_layer == layer) {
        // AddTextCue leaves the stamp at 0, so 1 makes the cue differ from an otherwise equal one
        // in the other list. A composed list that drew this layer has a count of 0 by now, so the
        // marks land in the list being built.
        cue.redraw_stamp = 1;
      }
    }
  }
}
