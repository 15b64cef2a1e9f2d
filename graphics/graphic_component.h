// TGraphicComponent, the scene: four layers of graphic objects (backgrounds, sprites,
// effects, overlays) drawn in a fixed order, z-sorted within a layer, scrolled and saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/library/array.h"
#include "foundation/savable.h"
#include "graphics/graphic_object.h"

class TOstrel;

enum TSceneLayer : int {
  kBackgroundLayer = 0,
  kSpriteLayer = 1,
  kEffectLayer = 2,
  kOverlayLayer = 3,
};

class TGraphicComponent : public TSavableObject {
 public:
  // Objects one layer may hold; larger counts are cut to it (and refused in a dump).
  static constexpr int kMaxLayerObjects = 1024;
  // Pixels one wheel notch scrolls.
  static constexpr int kWheelStep = 32;

  TGraphicComponent();
  TGraphicComponent(const TGraphicComponent&) = delete;
  TGraphicComponent& operator=(const TGraphicComponent&) = delete;

  // Counts, spacing, each background, sprite and effect dump, the scroll bounds.
  std::size_t DumpSize() const override;
  std::size_t Dump(std::span<std::uint8_t> out) const override;
  // Checks the counts and every object dump first, else refuses (0, the scene unchanged);
  // then resizes (overlays come back empty, of the same count), restores each object and
  // stores the bounds as read.
  std::size_t Restore(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                      std::span<const std::uint8_t> in) override;
  // The first picture the dump's objects need that cannot be read now (see
  // TAnimatedGraphic::MissingPicture); nothing when every one is there or the dump would
  // be refused anyway. Changes nothing.
  static std::optional<std::string> MissingPicture(std::span<const std::uint8_t> in,
                                                   const TSettings* settings);
  // The bytes a restore takes from the start of `in`, read as it reads them; nothing when it
  // would refuse. Changes nothing.
  static std::optional<std::size_t> MeasureDump(std::span<const std::uint8_t> in);
  // The names of the pictures a restore loads again, each once, in dump order; empty when
  // none or the dump would be refused.
  static std::vector<std::string> SavedPictures(std::span<const std::uint8_t> in);

  // Clear, frees the whole object pool, and makes every layer anew with released objects.
  // A new game: Resize(1, 32, 0, 4, 8).
  void Resize(int backgrounds, int sprites, int spacing, int effects, int overlays);

  // The layer's object at index, or the fallback object outside the layer.
  TAnimatedGraphic& GetBackground(int index) { return At(kBackgroundLayer, index); }
  TAnimatedGraphic& GetSprite(int index) { return At(kSpriteLayer, index); }
  TAnimatedGraphic& GetEffect(int index) { return At(kEffectLayer, index); }
  TAnimatedGraphic& GetOverlay(int index) { return At(kOverlayLayer, index); }
  int LayerCount(TSceneLayer layer) const { return layers_[layer].Count(); }
  int Spacing() const { return spacing_; }

  // Backgrounds, the lower half of the effects, the sprites spread by the spacing, the upper
  // half of the effects, the overlays; each layer in z order.
  void Draw(TOstrel& renderer, int x, int y, bool* present_now, bool with_masks);
  void Tick();
  bool AnyMoving() const;
  bool AllStill() const;

  void ReleaseBackgrounds(TOstrel& renderer) { ReleaseLayer(renderer, kBackgroundLayer); }
  void ReleaseSprites(TOstrel& renderer) { ReleaseLayer(renderer, kSpriteLayer); }
  void ReleaseEffects(TOstrel& renderer) { ReleaseLayer(renderer, kEffectLayer); }
  void ReleaseOverlays(TOstrel& renderer) { ReleaseLayer(renderer, kOverlayLayer); }
  // Offset and scroll to (0, 0), scroll mode off, then every layer released.
  void ReleaseAll(TOstrel& renderer);

  void SetOffset(int x, int y);
  void GetOffset(int& x, int& y) const;
  // Not clamped.
  void SetScroll(int x, int y);
  void GetScroll(int& x, int& y) const;
  // Each pair is ordered, then the scroll position is clamped into the bounds.
  void SetScrollBounds(int x0, int y0, int x1, int y1);
  void GetScrollBounds(int& x0, int& y0, int& x1, int& y1) const;
  // Switching it on also ends any drag.
  void SetScrollMode(bool on);
  bool IsScrollMode() const { return scroll_mode_; }
  void BeginDrag(int x, int y);
  bool IsDragging() const { return anchor_x_ != -1 || anchor_y_ != -1; }
  void EndDrag();
  void DragTo(int x, int y);
  // Up by 32 a notch; a drag in progress keeps its relation to the pointer.
  void ScrollWheel(int notches);
  // Spacing, bounds, scroll mode and position, drag and offset to 0; no drag.
  void Clear();

  // The layer's indexes by ascending z, equal z in index order.
  std::span<const int> SortLayer(TSceneLayer layer);

 private:
  // A dump read through and checked: the counts, each object's dump and the bounds.
  struct TParsedDump {
    int counts[3] = {};  // backgrounds, sprites, effects
    int spacing = 0;
    std::vector<std::span<const std::uint8_t>> objects;
    int bounds[4] = {};
    std::size_t bytes = 0;
  };
  static std::optional<TParsedDump> ParseDump(std::span<const std::uint8_t> in);
  TAnimatedGraphic& At(TSceneLayer layer, int index);
  void ReleaseLayer(TOstrel& renderer, TSceneLayer layer);
  void DrawLayer(TOstrel& renderer, std::span<const int> order, TSceneLayer layer, int x, int y,
                 bool* present_now, bool with_masks);
  int ClampX(std::int64_t x) const;
  int ClampY(std::int64_t y) const;
  // The saved layers in dump order.
  static constexpr TSceneLayer kSavedLayers[] = {kBackgroundLayer, kSpriteLayer, kEffectLayer};

  duzaz::Tu<TAnimatedGraphic> layers_[4];
  TAnimatedGraphic fallback_;
  int spacing_ = 0;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  bool scroll_mode_ = false;
  int scroll_x_ = 0, scroll_y_ = 0;
  int drag_start_x_ = 0, drag_start_y_ = 0;
  int anchor_x_ = -1, anchor_y_ = -1;
  int offset_x_ = 0, offset_y_ = 0;
  duzaz::Tu<int> z_keys_;
  duzaz::Tu<int> draw_order_;
};
