// The scene's layers, drawing order, scrolling and save layout.
#include "graphics/graphic_component.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/bounded_reader.h"
#include "graphics/object_pool.h"

namespace {

// Three layer counts and the spacing, 4 bytes apiece.
constexpr std::size_t kCountsBytes = 16;
constexpr std::size_t kBoundsBytes = 16;

// Min, then max: bounds restored out of order give the lower one.
int ClampInto(std::int64_t value, int low, int high) {
  return SaturatedPosition(std::max<std::int64_t>(std::min<std::int64_t>(value, high), low));
}

int LayerSize(int count) { return std::clamp(count, 0, TGraphicComponent::kMaxLayerObjects); }

}  // namespace

// Out-of-range indexes all reach this one object, so it must refuse loads; otherwise a picture
// loaded through a bad index would turn up behind every other bad index.
TGraphicComponent::TGraphicComponent() { fallback_.RefuseLoads(); }

// Frees slots across the whole pool, not just this scene's, so graphic objects kept elsewhere must
// not count on slots they held before the call.
void TGraphicComponent::Resize(int backgrounds, int sprites, int spacing, int effects,
                               int overlays) {
  Clear();
  FreeAllObjectSlots();
  const int counts[4] = {LayerSize(backgrounds), LayerSize(sprites), LayerSize(effects),
                         LayerSize(overlays)};
  for (int layer = 0; layer < 4; ++layer) {
    layers_[layer].Free();
    layers_[layer].Allocate(counts[layer]);
  }
  // Set after Clear, which zeroes the spacing.
  spacing_ = spacing;
  // The layers share one pair of sort buffers, so these are sized for the largest. Resize(1, 32,
  // 0, 4, 8) gives 32 entries, and SortLayer needs no allocation of its own.
  const int largest = *std::max_element(std::begin(counts), std::end(counts));
  z_keys_.Allocate(largest);
  draw_order_.Allocate(largest);
}

TAnimatedGraphic& TGraphicComponent::At(TSceneLayer layer, int index) {
  auto& objects = layers_[layer];
  return index >= 0 && index < objects.Count() ? objects[index] : fallback_;
}

// Drawing.

std::span<const int> TGraphicComponent::SortLayer(TSceneLayer layer) {
  const auto& objects = layers_[layer];
  const int n = objects.Count();
  // Insertion sort: stable, no allocation, and layers are short and nearly in order.
  for (int i = 0; i < n; ++i) {
    const int key = objects[i].GetZOrder();
    int at = i;
    // The strict comparison keeps equal keys in index order: keys 5, 3, 5 give the order 1, 0, 2.
    while (at > 0 && z_keys_[at - 1] > key) {
      z_keys_[at] = z_keys_[at - 1];
      draw_order_[at] = draw_order_[at - 1];
      --at;
    }
    z_keys_[at] = key;
    draw_order_[at] = i;
  }
  // A view of the shared buffer, valid until the next SortLayer call for whichever layer.
  return draw_order_.Items().first(static_cast<std::size_t>(n));
}

// The order must come from SortLayer on this same layer, because its indexes are used unchecked.
void TGraphicComponent::DrawLayer(TOstrel& renderer, std::span<const int> order, TSceneLayer layer,
                                  int x, int y, bool* present_now, bool with_masks) {
  for (int index : order) layers_[layer][index].Draw(renderer, x, y, 1.0f, present_now, with_masks);
}

void TGraphicComponent::Draw(TOstrel& renderer, int x, int y, bool* present_now, bool with_masks) {
  // Summed in 64 bits and kept unsaturated, since the sprites below add their spread before the
  // result is cut to an int.
  const std::int64_t shifted_x = std::int64_t{x} + offset_x_ - scroll_x_;
  const int bx = SaturatedPosition(shifted_x);
  const int by = SaturatedPosition(std::int64_t{y} + offset_y_ - scroll_y_);
  DrawLayer(renderer, SortLayer(kBackgroundLayer), kBackgroundLayer, bx, by, present_now,
            with_masks);
  const auto effects = SortLayer(kEffectLayer);
  // Rounds down: of 5 effects, 2 lie below the sprites and 3 above.
  const std::size_t lower_effects = effects.size() / 2;
  DrawLayer(renderer, effects.first(lower_effects), kEffectLayer, bx, by, present_now, with_masks);
  // This sort overwrites the buffer that `effects` views, so the lower effects must already be
  // drawn and the upper ones need a fresh sort afterwards.
  const auto sprites = SortLayer(kSpriteLayer);
  // Centres the row on the scene. With spacing 100, three sprites stand at -100, 0 and 100, and
  // four at -150, -50, 50 and 150.
  const float middle = static_cast<float>(static_cast<int>(sprites.size()) - 1) * 0.5f;
  for (std::size_t k = 0; k < sprites.size(); ++k) {
    // k is the sprite's rank in z order, not its index, so changing a sprite's z can also change
    // its place in the row. Sprites without a picture still take up a place.
    const float spread = (static_cast<float>(k) - middle) * static_cast<float>(spacing_);
    // The limits lie inside the 64-bit range, so the conversion is defined and adding shifted_x
    // cannot overflow.
    const auto from_centre = static_cast<std::int64_t>(std::clamp(spread, -4e18f, 4e18f));
    layers_[kSpriteLayer][sprites[k]].Draw(renderer, SaturatedPosition(from_centre + shifted_x), by,
                                           1.0f, present_now, with_masks);
  }
  DrawLayer(renderer, SortLayer(kEffectLayer).subspan(lower_effects), kEffectLayer, bx, by,
            present_now, with_masks);
  DrawLayer(renderer, SortLayer(kOverlayLayer), kOverlayLayer, bx, by, present_now, with_masks);
}

void TGraphicComponent::Tick() {
  for (auto& layer : layers_) {
    for (TAnimatedGraphic& object : layer) object.Tick();
  }
}

// Not the opposite of AllStill: an object standing in place but running a sequence of several
// frames is neither moving nor still.
bool TGraphicComponent::AnyMoving() const {
  return std::any_of(std::begin(layers_), std::end(layers_), [](const auto& layer) {
    return std::any_of(layer.begin(), layer.end(), [](const auto& o) { return o.IsMoving(); });
  });
}

bool TGraphicComponent::AllStill() const {
  return std::all_of(std::begin(layers_), std::end(layers_), [](const auto& layer) {
    return std::all_of(layer.begin(), layer.end(), [](const auto& o) { return o.IsStill(); });
  });
}

void TGraphicComponent::ReleaseLayer(TOstrel& renderer, TSceneLayer layer) {
  for (TAnimatedGraphic& object : layers_[layer]) object.Release(renderer);
}

// The zero bounds pull the scroll position to (0, 0) through the clamp, so no SetScroll call is
// needed. The spacing and the layer counts stay.
void TGraphicComponent::ReleaseAll(TOstrel& renderer) {
  SetOffset(0, 0);
  SetScrollBounds(0, 0, 0, 0);
  SetScrollMode(false);
  for (TSceneLayer layer : {kBackgroundLayer, kSpriteLayer, kEffectLayer, kOverlayLayer})
    ReleaseLayer(renderer, layer);
}

// Offset and scrolling.

void TGraphicComponent::SetOffset(int x, int y) {
  offset_x_ = x;
  offset_y_ = y;
}

void TGraphicComponent::GetOffset(int& x, int& y) const {
  x = offset_x_;
  y = offset_y_;
}

void TGraphicComponent::SetScroll(int x, int y) {
  scroll_x_ = x;
  scroll_y_ = y;
}

void TGraphicComponent::GetScroll(int& x, int& y) const {
  x = scroll_x_;
  y = scroll_y_;
}

int TGraphicComponent::ClampX(std::int64_t x) const { return ClampInto(x, x0_, x1_); }
int TGraphicComponent::ClampY(std::int64_t y) const { return ClampInto(y, y0_, y1_); }

void TGraphicComponent::SetScrollBounds(int x0, int y0, int x1, int y1) {
  x0_ = std::min(x0, x1);
  x1_ = std::max(x0, x1);
  y0_ = std::min(y0, y1);
  y1_ = std::max(y0, y1);
  scroll_x_ = ClampX(scroll_x_);
  scroll_y_ = ClampY(scroll_y_);
}

void TGraphicComponent::GetScrollBounds(int& x0, int& y0, int& x1, int& y1) const {
  x0 = x0_;
  y0 = y0_;
  x1 = x1_;
  y1 = y1_;
}

void TGraphicComponent::SetScrollMode(bool on) {
  scroll_mode_ = on;
  if (on) EndDrag();
}

// Remembers the pointer and the scroll position at the start; DragTo works from this pair rather
// than from the previous pointer position.
void TGraphicComponent::BeginDrag(int x, int y) {
  anchor_x_ = x;
  anchor_y_ = y;
  drag_start_x_ = scroll_x_;
  drag_start_y_ = scroll_y_;
}

// Both anchors at -1 mean no drag. With just one of them at -1, IsDragging still reports a drag.
void TGraphicComponent::EndDrag() { anchor_x_ = anchor_y_ = -1; }

void TGraphicComponent::DragTo(int x, int y) {
  if (!IsDragging()) return;
  // The scene follows the pointer, so the scroll runs against it: anchor 100, start 40 and pointer
  // 70 give 70. Measuring from the start means a pointer that overshoots a bound and returns finds
  // the same position again.
  scroll_x_ = ClampX(std::int64_t{anchor_x_} + drag_start_x_ - x);
  scroll_y_ = ClampY(std::int64_t{anchor_y_} + drag_start_y_ - y);
}

void TGraphicComponent::ScrollWheel(int notches) {
  const std::int64_t distance = std::int64_t{kWheelStep} * notches;
  // Positive notches lower the scroll position: from 100, 2 notches lead to 36 if the bounds allow
  // it.
  scroll_y_ = ClampY(scroll_y_ - distance);
  // Without moving the start as well, the next DragTo would compute from the old one and undo the
  // wheel.
  if (IsDragging()) drag_start_y_ = ClampY(drag_start_y_ - distance);
}

// Resets the numbers alone; the layers and their pictures stay as they are.
void TGraphicComponent::Clear() {
  spacing_ = 0;
  x0_ = y0_ = x1_ = y1_ = 0;
  scroll_mode_ = false;
  scroll_x_ = scroll_y_ = 0;
  drag_start_x_ = drag_start_y_ = 0;
  offset_x_ = offset_y_ = 0;
  EndDrag();
}

// Dumps.

std::size_t TGraphicComponent::DumpSize() const {
  std::size_t size = kCountsBytes + kBoundsBytes;
  for (TSceneLayer layer : kSavedLayers) {
    for (const TAnimatedGraphic& object : layers_[layer]) size += object.DumpSize();
  }
  return size;
}

// A return of 0 means failure, and the buffer may then be partly written.
std::size_t TGraphicComponent::Dump(std::span<std::uint8_t> out) const {
  if (out.size() < DumpSize()) return 0;
  BoundedWriter writer(out);
  // The spacing stands between the sprite and effect counts. ParseDump reads in this order, so
  // both must change together.
  writer.I32(layers_[kBackgroundLayer].Count());
  writer.I32(layers_[kSpriteLayer].Count());
  writer.I32(spacing_);
  writer.I32(layers_[kEffectLayer].Count());
  for (TSceneLayer layer : kSavedLayers) {
    for (const TAnimatedGraphic& object : layers_[layer]) {
      if (object.Dump(writer.Reserve(object.DumpSize())) != object.DumpSize()) return 0;
    }
  }
  for (int bound : {x0_, y0_, x1_, y1_}) writer.I32(bound);
  return writer.Ok() ? writer.Position() : 0;
}

std::optional<TGraphicComponent::TParsedDump> TGraphicComponent::ParseDump(
    std::span<const std::uint8_t> in) {
  BoundedReader reader(in);
  TParsedDump parsed;
  for (int* field : {&parsed.counts[0], &parsed.counts[1], &parsed.spacing, &parsed.counts[2]}) {
    *field = reader.I32();
  }
  if (!reader.Ok()) return std::nullopt;
  std::uint64_t objects = 0;
  for (int count : parsed.counts) {
    // Refused rather than cut as in Resize, since a smaller layer would no longer match the object
    // dumps that follow.
    if (count < 0 || count > kMaxLayerObjects) return std::nullopt;
    objects += static_cast<std::uint64_t>(count);
  }
  // Bounds the reserve below by the bytes really present. At most 3 x 1024 objects get here, so
  // the product stays small.
  if (objects * kMinGraphicDumpBytes + kBoundsBytes > reader.Remaining()) return std::nullopt;
  parsed.objects.reserve(objects);
  for (std::uint64_t i = 0; i < objects; ++i) {
    // Object dumps vary in length with their names, so each has to be read to find where the next
    // begins. The stored spans view `in` and are usable while it lives.
    const auto size = TAnimatedGraphic::MeasureDump(reader.Rest());
    if (!size) return std::nullopt;
    parsed.objects.push_back(*reader.Bytes(*size));
  }
  for (int& bound : parsed.bounds) bound = reader.I32();
  if (!reader.Ok()) return std::nullopt;
  // SetScrollBounds orders every pair, so a dump the game wrote never holds a reversed one.
  const auto& b = parsed.bounds;
  if (b[0] > b[2] || b[1] > b[3]) return std::nullopt;
  parsed.bytes = reader.Position();
  return parsed;
}

std::size_t TGraphicComponent::Restore(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                                       std::span<const std::uint8_t> in) {
  if (renderer == nullptr) return 0;
  // Every object dump is checked before anything changes.
  const auto parsed = ParseDump(in);
  if (!parsed) return 0;
  Resize(parsed->counts[0], parsed->counts[1], parsed->spacing, parsed->counts[2],
         layers_[kOverlayLayer].Count());
  auto dump = parsed->objects.begin();
  // Resize received counts ParseDump had already limited, so the layers hold exactly as many
  // objects as there are dumps and the iterator stays in range.
  for (TSceneLayer layer : kSavedLayers) {
    for (TAnimatedGraphic& object : layers_[layer]) {
      const std::span<const std::uint8_t> bytes = *dump++;
      // From the Resize on, a return of 0 no longer means an unchanged scene: the old objects are
      // gone and those restored so far stay.
      if (object.Restore(renderer, sound, settings, bytes) != bytes.size()) return 0;
    }
  }
  // Stored as read (checked ordered), not applied to the scroll position.
  x0_ = parsed->bounds[0];
  y0_ = parsed->bounds[1];
  x1_ = parsed->bounds[2];
  y1_ = parsed->bounds[3];
  return parsed->bytes;
}

std::optional<std::size_t> TGraphicComponent::MeasureDump(std::span<const std::uint8_t> in) {
  const auto parsed = ParseDump(in);
  if (!parsed) return std::nullopt;
  return parsed->bytes;
}

std::vector<std::string> TGraphicComponent::SavedPictures(std::span<const std::uint8_t> in) {
  std::vector<std::string> names;
  const auto parsed = ParseDump(in);
  if (!parsed) return names;
  for (const auto& object : parsed->objects) {
    const auto picture = TAnimatedGraphic::SavedPicture(object);
    if (!picture) continue;
    std::string name(picture->Name.NarrowView());
    // Compares names alone, without the archive.
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::string> TGraphicComponent::MissingPicture(std::span<const std::uint8_t> in,
                                                             const TSettings* settings) {
  const auto parsed = ParseDump(in);
  if (!parsed) return std::nullopt;
  // Stops at the first missing picture, so later ones are not looked up.
  for (const auto& object : parsed->objects) {
    if (auto missing = TAnimatedGraphic::MissingPicture(object, settings)) return missing;
  }
  return std::nullopt;
}
