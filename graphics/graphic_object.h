// The pictures of the scene: TGraphicObject, the interface of every graphic object;
// TAnimatedGraphic, an animation of component pictures ("fSGX") or a plain picture ("fSG ")
// with its sequences, moves and group opacity; TSingleGraphic, one picture in a pool slot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_access.h"
#include "foundation/library/string.h"
#include "foundation/savable.h"
#include "graphics/display_parameters.h"
#include "graphics/fsgx_file.h"

class TOstrel;
struct TSettings;
class BoundedReader;

// Nested components one animation may hold below itself, and the objects one load may
// create in all: a file that names itself, or many components at one nested file, end there.
inline constexpr int kMaxGraphicNesting = 8;
inline constexpr int kMaxObjectsPerLoad = 512;

// The smallest dump of a TAnimatedGraphic: three empty names, the parameters, the fixed
// fields and an empty queued name.
inline constexpr std::size_t kMinGraphicDumpBytes = 66;

// Scene positions are summed in 64 bits and saturated into an int, never wrapped.
inline int SaturatedPosition(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Where graphic objects read their archive entries: ReadArchiveEntry unless replaced
// (tests record the names and prompt flags through it).
using TGraphicEntryReader = std::function<std::optional<TFileBuffer>(
    std::string_view archive, std::string_view entry, bool prompt)>;
void SetGraphicEntryReader(TGraphicEntryReader reader);
// Receives the position line of every draw of a moving object; none by default.
using TGraphicTraceHook = std::function<void(std::string_view line)>;
void SetGraphicTraceHook(TGraphicTraceHook hook);
// The pool, the counters and both hooks as at process start (tests).
void ResetGraphicObjects();

// name + "waki" when settings is given and its CGMode is 1; otherwise name.
duzaz::TString VariantImageName(const duzaz::TString& name, const TSettings* settings);

class TGraphicObject : public TSavableObject {
 public:
  // Loads from an archive entry (the variant and extension rules of each kind).
  virtual void LoadFile(TOstrel& renderer, const duzaz::TString& archive,
                        const duzaz::TString& name, const TDisplayParameters* params,
                        const TSettings* settings) = 0;
  // Release, then Parse.
  virtual void LoadMemory(TOstrel& renderer, std::span<const std::uint8_t> data,
                          const TDisplayParameters* params) = 0;
  // Builds the object from a file image in memory.
  virtual void Parse(TOstrel& renderer, std::span<const std::uint8_t> data,
                     const TDisplayParameters* params) = 0;
  virtual void Release(TOstrel& renderer) = 0;
  // Draws the current frame; present_now (may be null) asks the frame loop to show this
  // tick at once; with_masks draws mask overlays (the save thumbnail only).
  virtual bool Draw(TOstrel& renderer, int x, int y, float alpha, bool* present_now,
                    bool with_masks) const = 0;
  // Draws one frame; true when everything in it was drawn.
  virtual bool DrawFrame(TOstrel& renderer, int frame, int x, int y, float alpha, bool* present_now,
                         bool with_masks) const = 0;
  virtual void Tick() = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
};

// What one top-level load may still create below it.
struct TLoadBudget {
  int depth = 0;
  int objects_left = kMaxObjectsPerLoad;
};

class TSingleGraphic : public TGraphicObject {
 public:
  TSingleGraphic() = default;
  TSingleGraphic(const TSingleGraphic&) = delete;
  TSingleGraphic& operator=(const TSingleGraphic&) = delete;
  // A picture dropped without Release gives its pool flag back.
  ~TSingleGraphic() override;

  // Nothing is saved of a single picture.
  std::size_t DumpSize() const override { return 0; }
  std::size_t Dump(std::span<std::uint8_t>) const override { return 0; }
  std::size_t Restore(TOstrel*, TSoundManager*, TSettings*,
                      std::span<const std::uint8_t>) override {
    return 0;
  }

  void LoadFile(TOstrel& renderer, const duzaz::TString& archive, const duzaz::TString& name,
                const TDisplayParameters* params, const TSettings* settings) override;
  void LoadMemory(TOstrel& renderer, std::span<const std::uint8_t> data,
                  const TDisplayParameters* params) override;
  void Parse(TOstrel& renderer, std::span<const std::uint8_t> data,
             const TDisplayParameters* params) override;
  void Release(TOstrel& renderer) override;
  bool Draw(TOstrel& renderer, int x, int y, float alpha, bool* present_now,
            bool with_masks) const override;
  // Centred on the screen; the frame is ignored.
  bool DrawFrame(TOstrel& renderer, int frame, int x, int y, float alpha, bool* present_now,
                 bool with_masks) const override;
  void Tick() override {}
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  int ImageSlot() const { return image_slot_; }

 private:
  void ApplyDisplayParameters(TOstrel& renderer, const TDisplayParameters& params);

  int width_ = 0;
  int height_ = 0;
  int image_slot_ = -1;
};

class TAnimatedGraphic : public TGraphicObject {
 public:
  using TFrameLayer = FsgxLayer;
  using TSequenceFrame = FsgxFrame;
  using TSequence = FsgxSequence;

  TAnimatedGraphic();
  TAnimatedGraphic(const TAnimatedGraphic&) = delete;
  TAnimatedGraphic& operator=(const TAnimatedGraphic&) = delete;
  ~TAnimatedGraphic() override;

  // Archive, name, sequence name, parameters, frame, position (the target while moving),
  // base, queue flag and name, loaded flag, alpha, z order.
  std::size_t DumpSize() const override;
  std::size_t Dump(std::span<std::uint8_t> out) const override;
  // Checks the whole dump first (names end inside it and stay inside the program's folders,
  // every field present), else refuses: 0, the object unchanged. Then reloads the picture
  // and sets the saved fields.
  std::size_t Restore(TOstrel* renderer, TSoundManager* sound, TSettings* settings,
                      std::span<const std::uint8_t> in) override;
  // The bytes of the dump at the start of `in`, or nothing when it would be refused.
  static std::optional<std::size_t> MeasureDump(std::span<const std::uint8_t> in);
  // The name of the picture the dump at the start of `in` had loaded, when a restore could
  // not read it now (looked up without the file-error prompt, the variant first as a load
  // tries it); nothing when the dump holds no loaded picture, the picture is there or the
  // dump would be refused. Changes nothing.
  static std::optional<std::string> MissingPicture(std::span<const std::uint8_t> in,
                                                   const TSettings* settings);
  // The picture the dump at the start of `in` had loaded, which a restore loads again;
  // nothing when it holds none or would be refused.
  struct TSavedPicture {
    duzaz::TString Archive;
    duzaz::TString Name;
  };
  static std::optional<TSavedPicture> SavedPicture(std::span<const std::uint8_t> in);

  void LoadFile(TOstrel& renderer, const duzaz::TString& archive, const duzaz::TString& name,
                const TDisplayParameters* params, const TSettings* settings) override;
  void LoadMemory(TOstrel& renderer, std::span<const std::uint8_t> data,
                  const TDisplayParameters* params) override;
  void Parse(TOstrel& renderer, std::span<const std::uint8_t> data,
             const TDisplayParameters* params) override;
  void Release(TOstrel& renderer) override;
  bool Draw(TOstrel& renderer, int x, int y, float alpha, bool* present_now,
            bool with_masks) const override;
  bool DrawFrame(TOstrel& renderer, int frame, int x, int y, float alpha, bool* present_now,
                 bool with_masks) const override;
  void Tick() override;
  // Animations have no size of their own.
  int GetWidth() const override { return 0; }
  int GetHeight() const override { return 0; }

  // Makes the sequence of that name (upper-cased) current from frame 0; an unknown name, or
  // the current sequence's, changes nothing.
  void SelectSequence(std::string_view name);
  // Null: nothing queued.
  void QueueSequence(const char* name);
  // 1 without a current sequence.
  int GetFrameCount() const;
  // The frame drawn now: 0 without sequences or when the frame lies outside the sequence.
  int GetFrame() const;
  int GetZOrder() const { return z_order_; }
  void SetZOrder(int z) { z_order_ = z; }
  // The current position; the base stays.
  void SetPosition(int x, int y);
  void SetAlpha(float alpha) { alpha_ = alpha; }
  // Eased moves over `ticks` ticks; the base becomes the end point. A running move first
  // ends at its target.
  void MoveTo(int x, int y, int ticks);
  void MoveToX(int x, int ticks);
  void MoveToY(int y, int ticks);
  bool IsMoving() const { return move_steps_ > 0; }
  bool IsStill() const;
  bool IsVisible(const TOstrel& renderer) const;
  // Deletes the components, sequences and mask overlay, returns the pool slot, then Reset.
  void Clear();
  void Reset();

  // The scene's stand-in for an index outside a layer: it refuses every load, so it never
  // holds pool slots that the scene hands to others.
  void RefuseLoads() { refuses_loads_ = true; }

  const duzaz::TString& Archive() const { return archive_; }
  const duzaz::TString& Name() const { return name_; }
  const duzaz::TString& SequenceName() const { return sequence_name_; }
  const duzaz::TString& QueuedSequence() const { return queued_; }
  bool QueueEmpty() const { return queue_empty_; }
  const TDisplayParameters& DisplayParameters() const { return params_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  int BaseX() const { return base_x_; }
  int BaseY() const { return base_y_; }
  int TargetX() const { return target_x_; }
  int TargetY() const { return target_y_; }
  int MoveStep() const { return move_step_; }
  int MoveSteps() const { return move_steps_; }
  bool IsLoaded() const { return loaded_; }
  float Alpha() const { return alpha_; }
  int ImageSlot() const { return image_slot_; }
  int ObjectCount() const { return object_count_; }
  // The component of that 1-based number, or null.
  const TGraphicObject* Object(int number) const;
  std::span<const TSequence> Sequences() const { return sequences_; }
  int CurrentSequence() const { return current_; }
  const TAnimatedGraphic* MaskOverlay() const { return mask_.get(); }

 private:
  struct Component {
    int number = 0;
    std::unique_ptr<TGraphicObject> object;
  };
  struct SavedState;

  void LoadFileWithin(TOstrel& renderer, const duzaz::TString& archive, const duzaz::TString& name,
                      const TDisplayParameters* params, const TSettings* settings,
                      TLoadBudget& budget);
  void LoadMemoryWithin(TOstrel& renderer, std::span<const std::uint8_t> data,
                        const TDisplayParameters* params, TLoadBudget& budget,
                        const duzaz::TString& resolve_archive);
  // Externals of the file resolve against resolve_archive.
  void ParseWithin(TOstrel& renderer, std::span<const std::uint8_t> data,
                   const TDisplayParameters* params, TLoadBudget& budget,
                   const duzaz::TString& resolve_archive);
  void BuildAnimation(TOstrel& renderer, const FsgxContents& contents,
                      const TDisplayParameters* params, TLoadBudget& budget,
                      const duzaz::TString& resolve_archive);
  void BuildPlainPicture(TOstrel& renderer, std::span<const std::uint8_t> data,
                         const TDisplayParameters* params, TLoadBudget& budget);
  std::unique_ptr<TGraphicObject> LoadComponent(TOstrel& renderer, const FsgxComponent& chunk,
                                                const TDisplayParameters* params,
                                                TLoadBudget& budget,
                                                const duzaz::TString& resolve_archive);
  void LoadMaskOverlay(TOstrel& renderer, TLoadBudget& budget);
  // Releases and deletes the component of that number, if any.
  void DropComponent(TOstrel& renderer, int number);
  void ReleaseComponents(TOstrel& renderer);
  static std::optional<SavedState> ReadDump(BoundedReader& in);

  const TSequence* Current() const;
  // The frame counted from the saved or ticked field: 0 outside the sequence.
  int EffectiveFrame() const;
  // The drawn position of this tick: eased while a move runs.
  void DrawnPosition(std::int64_t& px, std::int64_t& py, bool* present_now) const;
  bool DrawLayers(TOstrel& renderer, const TSequenceFrame& frame, int x, int y, bool* present_now,
                  bool with_masks) const;

  TSavableString archive_;
  TSavableString name_;
  TSavableString sequence_name_;
  TDisplayParameters params_;
  int frame_ = 0;
  int x_ = 0, y_ = 0;
  int object_count_ = 0;
  // Sorted by number; numbers without a component are missing.
  std::vector<Component> objects_;
  std::vector<TSequence> sequences_;
  int current_ = 0;
  bool queue_empty_ = true;
  TSavableString queued_;
  int target_x_ = 0, target_y_ = 0;
  int move_step_ = 0;
  int move_steps_ = 0;
  int base_x_ = 0, base_y_ = 0;
  bool loaded_ = false;
  float alpha_ = 1.0f;
  int image_slot_ = -1;
  int z_order_ = 0;
  std::unique_ptr<TAnimatedGraphic> mask_;
  bool refuses_loads_ = false;
};
