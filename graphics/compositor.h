// TOstrel, the software compositor: owns the back buffer, the image slots, the text layers
// and the display lists, and composes each frame by repainting only the tiles that changed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/library/array.h"
#include "graphics/blit_context.h"
#include "graphics/blitter.h"
#include "graphics/display_list.h"
#include "graphics/image_slot.h"
#include "graphics/presentation.h"
#include "graphics/text_layer.h"
#include "graphics/wipes.h"
#include "platform/geometry.h"

class TImage;

class TOstrel {
 public:
  using TCue = ::TCue;
  using TFontParameter = ::TFontParameter;
  using TFontNameList = ::TFontNameList;
  using TImageSlot = ::TImageSlot;
  using TTextLayer = ::TTextLayer;
  using TBlitContext = ::TBlitContext;
  using Rect = platform::Rect;

  static constexpr int kTileSize = 32;

  // What would otherwise go missing without a trace: cues dropped from a full list and slot
  // numbers outside the slot table.
  struct Counters {
    std::uint64_t dropped_cues = 0;
    std::uint64_t slots_out_of_range = 0;
  };

  TOstrel();
  TOstrel(const TOstrel&) = delete;
  TOstrel& operator=(const TOstrel&) = delete;
  ~TOstrel();

  // Builds everything anew. With no parameters every layer gets the defaults. With
  // use_direct_draw and a window whose display offers surfaces in an accepted format, the
  // back buffer is a display surface; otherwise it is memory, painted by the window.
  void Initialize(int width, int height, int slot_count, int cue_capacity, int layer_count,
                  std::span<const TFontParameter> parameters, float scale, bool use_direct_draw,
                  platform::Shell* window = nullptr);
  // As constructed, except for lists still on the saved-list stack.
  void Destroy() { Reset(); }

  // Builders: each appends one cue to the list being built, or nothing when the list is
  // full or an argument names nothing.
  void AddImage(int x, int y, int slot, float opacity, int blend, int stamp);
  void AddImagePart(int x, int y, int slot, int source_x, int source_y, int width, int height,
                    float opacity, int blend, int stamp);
  void AddFill(int x, int y, int width, int height, int colour, float opacity, int blend);
  void AddText(int x, int y, int layer, std::string_view text, int pitch, int line_step, int colour,
               float opacity);
  void AddTextOutline(int x, int y, int layer, std::string_view text, int pitch, int line_step,
                      int colour, float opacity);
  void AddWipe(int slot, int pattern, int progress);
  void AddRefresh(int x, int y, int width, int height, int stamp);

  // Empties the list being built; with black it starts with an opaque black fill of the
  // whole frame.
  void BeginCues(bool black);
  // Saves a copy of the list being built on the saved-list stack.
  void PushCues();
  // Appends the newest saved list (as much as fits) and drops it from the stack.
  void PopCues();

  // Composes the list being built into the back buffer, reports the changed area as one
  // bounding rectangle and one rectangle per tile row, and hands the other list to the
  // builders. Returns min(rows.size(), tile rows).
  int Compose(Rect* bounding, std::span<Rect> rows);
  // Composes at once and forgets the list, so the next composition draws all of its own.
  void ComposeNow();

  // Slots. Each ignores a slot number out of range. Every load releases the slot first.
  // True when the file gave the slot a frame.
  bool LoadSlot(int slot, std::span<const std::uint8_t> file);
  void LoadSlotFromImage(int slot, const TImage& image);
  void CaptureScreen(int slot, bool with_alpha);
  // Frees the slot's frames and every cue that names it: a composed list that used the slot
  // is forgotten, so the next composition redraws from its own cues.
  void ReleaseSlot(int slot);
  bool ExportSlot(int slot, TImage& image) const;
  void GetSlotSize(int slot, int& width, int& height) const;
  // The slot, for loaders and effects that work on it directly; null, and counted, out of
  // range.
  TImageSlot* Slot(int slot);

  // Effects on a slot's pixels (graphics/image_slot.h says what each does); each ignores a
  // slot number out of range.
  void SetSlotOpacity(int slot, int x, int y, int width, int height, float opacity);
  void FadeSlotHorizontal(int slot, int x, int y, int width, int height, float from, float to,
                          float gamma, bool include_start, bool include_end);
  void FadeSlotVertical(int slot, int x, int y, int width, int height, float from, float to,
                        float gamma, bool include_start, bool include_end);
  void MirrorSlot(int slot, bool horizontally, bool vertically);
  void ToneSlot(int slot, int low, int middle, int high, float noise);
  void GammaSlot(int slot, float red, float green, float blue);
  // The destination becomes the source cut by the mask slot's rule mask; false when a slot
  // is out of range or the mask cannot be applied (the caller falls back on another draw).
  bool RuleTransition(int destination, int source, int mask, int low, int high);
  // Mosaic levels of slot B written into slot A (which may be B).
  void Mosaic(int slot_a, int slot_b, int first_level, int count);
  // Where the dissolve wipe takes the numbers of its block orders from (tests fix them); an
  // empty source goes back to the compositor's own generator, seeded anew by Initialize.
  void SetDissolveSource(DissolveSource source) { dissolve_source_ = std::move(source); }

  // Where the text layers get their fonts (not owned); the layers built by the next
  // Initialize use it. Without one every glyph is blank.
  void SetFontService(platform::FontService* service) { font_service_ = service; }
  // The installed faces for the font menu, named in CP932; names that have no CP932 form
  // are left out. False, with the list untouched, when the service lists no face.
  static bool EnumFontFaces(platform::FontService& service, TFontNameList& list);

  // Text layers. Each ignores a layer number out of range.
  void PrepareText(int layer, std::string_view text);
  void AddUserGlyph(int layer, std::string_view character, const TImage& picture);
  bool GetOutlineOffset(int layer, int& dx, int& dy) const;
  void GetCellSize(int layer, int& width, int& height) const;
  // Changes the layer's font (the cell size stays) and makes every text cue of the layer
  // in both lists redraw at the next composition.
  void SetFont(int layer, const TFontParameter& parameter);
  const TTextLayer* Layer(int layer) const;

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  float GetScale() const { return scale_; }
  int GetTileRows() const { return tiles_down_; }
  int GetTileColumns() const { return tiles_across_; }

  // Presentation (graphics/presentation.h does the work). The buffers stay locked for the
  // compositor's lifetime, so the unlocks do nothing.
  bool UsesDirectDraw() const { return presenter_.UsesSurfaces(); }
  bool DirectDrawRequested() const { return direct_draw_requested_; }
  void CreatePrimarySurface() { presenter_.CreatePrimarySurface(); }
  void SetWindowSize(int width, int height) { presenter_.SetWindowSize({width, height}); }
  void RestoreSurfaces() { presenter_.RestoreSurfaces(); }
  // Downsamples the changed areas into the window-size buffer and turns the rectangles
  // into window coordinates; no rows means the whole window.
  void ScaleToWindow(Rect* bounding, std::span<Rect> rows) {
    presenter_.ScaleToWindow(bounding, rows);
  }
  void Present(const Rect* destination, const Rect* source, bool from_back_buffer) {
    presenter_.Present(destination, source, from_back_buffer);
  }
  std::span<std::uint8_t> LockBackBuffer() { return presenter_.BackPixels(); }
  void UnlockBackBuffer() {}
  // Empty when the window shows the back buffer directly.
  std::span<std::uint8_t> LockWindowBuffer() { return presenter_.WindowPixels(); }
  void UnlockWindowBuffer() {}
  // The buffer that is shown, as the window's paint and the screen capture read it.
  std::span<std::uint8_t> LockOutput() { return presenter_.OutputPixels(); }
  void UnlockOutput() {}
  std::span<const std::uint8_t> GetGdiBits() { return presenter_.OutputPixels(); }
  int GetOutputWidth() const { return presenter_.OutputSize().width; }
  int GetOutputHeight() const { return presenter_.OutputSize().height; }
  const TPresenter& Presenter() const { return presenter_; }

  // The list being built and the list composed last.
  std::span<const TCue> BuildingCues() const;
  std::span<const TCue> ComposedCues() const;
  int SavedListCount() const { return static_cast<int>(saved_lists_.size()); }
  const TBlitContext& BlitContext() const { return blit_; }
  // Processor flags the next slot loads copy (tests choose each blitter path with this).
  void ForceCpuFlags(std::uint16_t flags) { blit_.cpu_flags = flags; }
  const Counters& GetCounters() const { return counters_; }
  // The tile maps of the last composition that had anything to draw, row by row (what
  // tests and a trace look at). The top map names a tile's lowest drawn cue only where that
  // composition could draw (the dirty tiles and the reach of its new cues), 0 elsewhere.
  std::span<const std::uint8_t> DirtyMap() const { return dirty_; }
  std::span<const std::uint16_t> TopMap() const { return top_; }

  // Fills, cut to the run and to the screen; true when the cut rectangle was not empty.
  bool ClipFill(const Rect& fill, const Rect& run, int colour, float opacity,
                std::span<std::uint8_t> pixels, int blend) const;
  bool Fill(int x, int y, int width, int height, int colour, float opacity,
            std::span<std::uint8_t> pixels, int blend) const;
  // Cuts a rectangle to the logical screen (0 width or height: the whole of it).
  bool ClipToScreen(int& x, int& y, int& width, int& height) const;

 private:
  struct Composition;

  void Reset();
  bool SlotInRange(int slot) const;
  bool LayerInRange(int layer) const;
  // The next free cue of the list being built, reset; null when the list is full.
  TCue* NextCue();
  void AddTextCue(int kind, int x, int y, int layer, std::string_view text, int pitch,
                  int line_step, int colour, float opacity);
  std::int32_t Scale(int v) const;
  std::int32_t ScaleLength(int v, int length) const;
  int NextDissolveValue();

  // Kept across Destroy: it belongs to the program, not to one set-up.
  platform::FontService* font_service_ = nullptr;
  bool direct_draw_requested_ = false;
  int width_ = 0, height_ = 0;
  TPresenter presenter_;
  duzaz::Tu<TTextLayer> layers_;
  duzaz::Tu<TImageSlot> slots_;
  int cue_capacity_ = 0;
  duzaz::Tu<TCue> cues_[2];
  int cue_counts_[2] = {0, 0};
  int building_ = 0;
  // Newest last.
  std::vector<duzaz::Tu<TCue>> saved_lists_;
  TBlitContext blit_;
  std::vector<std::uint8_t> dirty_;
  std::vector<std::uint16_t> top_;
  int tiles_across_ = 0, tiles_down_ = 0;
  // Per cue of the last composed list: the tiles an image cue with alpha covers wholly, as
  // runs along tile rows, kept while neither its slot nor the part of the frame it shows and
  // where changes, even across a forgotten list (working them out asks every tile's blocks).
  struct CoveredTiles {
    struct Run {
      int column = 0, row = 0, length = 0;
    };
    bool known = false;
    int slot = 0;
    ClipRect clip;
    std::vector<Run> runs;
  };
  std::vector<CoveredTiles> covered_;
  // Per text layer, as the last composition left it: the layer's change count, and whether
  // every text of the layer on the screen was drawn at that count (a text cue kept from an
  // earlier frame may hold glyphs the layer has changed since).
  struct DrawnLayer {
    std::uint64_t changes = 0;
    bool current = false;
  };
  std::vector<DrawnLayer> drawn_layers_;
  float scale_ = 1.0f;
  Counters counters_;
  // The newest slot serial when every slot's change mark was last cleared.
  std::uint64_t cleared_serial_ = 0;
  DissolveRandom dissolve_random_;
  DissolveSource dissolve_source_;
};
