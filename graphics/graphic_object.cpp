// Graphic objects: loading with the variant, extension and mask rules, building animations
// from their files within a load budget, sequences, eased moves, drawing and dumps.
#include "graphics/graphic_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/archive.h"
#include "foundation/bounded_reader.h"
#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "graphics/blitter.h"
#include "graphics/compositor.h"
#include "graphics/object_pool.h"

namespace {

using duzaz::TString;

// sin(step x this / steps) eases a move out from its start.
constexpr double kQuarterTurn = 1.57079632675;
// The fixed fields of a dump after the three names: parameters, frame, position, base,
// queue flag, then (after the queued name) loaded, alpha and z order.
constexpr std::size_t kDumpFixedBytes = TDisplayParameters::kDumpBytes + 30;

// Process-wide replacements for reading entries and for tracing moves; both are unset until a
// setter is called.
struct Hooks {
  TGraphicEntryReader reader;
  TGraphicTraceHook trace;
};

Hooks& GetHooks() {
  // Built on first use, so a setter may run during static initialisation without depending on the
  // order of source files.
  static Hooks hooks;
  return hooks;
}

std::optional<TFileBuffer> ReadEntry(const TString& archive, const TString& entry, bool prompt) {
  // An installed reader replaces the archive altogether: when it finds nothing, the archive is not
  // tried as well.
  if (const auto& reader = GetHooks().reader) {
    return reader(archive.NarrowView(), entry.NarrowView(), prompt);
  }
  return ReadArchiveEntry(archive.NarrowView(), entry.NarrowView(), prompt);
}

// ".sg" is appended to an animation's name without an extension or ending in "."; to a
// single picture's only when it has no "." at all.
enum class ExtensionRule { kAnimation, kSinglePicture };

TString WithExtension(const TString& name, ExtensionRule rule) {
  // "." is never the trail byte of a double-byte character, so the bytes can be searched;
  // they also hold names that are not valid Shift-JIS, which must not gain a second ".sg"
  // at every save and load.
  const std::string_view bytes = name.NarrowView();
  const std::size_t last_dot = bytes.rfind('.');
  const bool no_dot = last_dot == std::string_view::npos;
  // "face" becomes "face.sg" under both rules, and "face.bmp" stays as it is. "face." becomes
  // "face..sg" for an animation but is left alone for a single picture.
  const bool append =
      rule == ExtensionRule::kSinglePicture ? no_dot : no_dot || last_dot + 1 == bytes.size();
  return append ? name + TString(".sg") : name;
}

// Reads the picture's entry: the variant first without the prompt, then the plain name with
// it. loaded_name receives the name last tried.
std::optional<TFileBuffer> ReadPicture(const TString& archive, const TString& name,
                                       const TSettings* settings, ExtensionRule rule,
                                       TString& loaded_name) {
  const TString variant = VariantImageName(name, settings);
  // Without a variant the first attempt is the only one and has to carry the prompt itself. With
  // one, "face" is tried as "facewaki.sg" silently, then as "face.sg" with the prompt.
  const bool is_variant = !(variant == name);
  loaded_name = WithExtension(variant, rule);
  auto data = ReadEntry(archive, loaded_name, !is_variant);
  if (!data && is_variant) {
    loaded_name = WithExtension(name, rule);
    data = ReadEntry(archive, loaded_name, true);
  }
  return data;
}

// One more object counted against the load; false (and counted as dropped) past the cap.
bool AdmitObject(TLoadBudget& budget) {
  // The budget is shared by reference through all nested loads, so the cap holds for the whole
  // tree and not per level. A place once taken is not given back, even when a later chunk replaces
  // the object.
  if (budget.objects_left <= 0) {
    ++GraphicObjectCounters().objects_dropped;
    return false;
  }
  --budget.objects_left;
  return true;
}

// One level further down for the scope of a nested load.
class Deeper {
 public:
  explicit Deeper(TLoadBudget& budget) : budget_(budget) { ++budget_.depth; }
  Deeper(const Deeper&) = delete;
  Deeper& operator=(const Deeper&) = delete;
  // Runs on every way out of the scope, so sibling components start from the same depth.
  ~Deeper() { --budget_.depth; }

 private:
  TLoadBudget& budget_;
};

// Asked before descending. Together with the object cap it ends the recursion of a file that names
// itself as its own component.
bool MayNestBelow(const TLoadBudget& budget) {
  if (budget.depth < kMaxGraphicNesting) return true;
  ++GraphicObjectCounters().objects_dropped;
  return false;
}

// Saved names reach the file layer again on restore: they must stay inside the program's
// folders.
bool NameMayBeLoaded(std::string_view name) { return StaysInsideProgramFolder(name); }

}  // namespace

void SetGraphicEntryReader(TGraphicEntryReader reader) { GetHooks().reader = std::move(reader); }
void SetGraphicTraceHook(TGraphicTraceHook hook) { GetHooks().trace = std::move(hook); }

// Meant for when no loaded object is alive: slots are freed without telling the objects that hold
// their numbers. Installed hooks are removed as well.
void ResetGraphicObjects() {
  FreeAllObjectSlots();
  GraphicObjectCounters() = {};
  GetHooks() = {};
}

TString VariantImageName(const TString& name, const TSettings* settings) {
  // The suffix joins the bare name before the extension is added. Null settings mean no variant,
  // which is how components opt out.
  if (settings != nullptr && settings->CGMode == 1) return name + TString("waki");
  return name;
}

// TSingleGraphic.

TSingleGraphic::~TSingleGraphic() { FreeObjectSlot(image_slot_); }

void TSingleGraphic::LoadFile(TOstrel& renderer, const TString& archive, const TString& name,
                              const TDisplayParameters* params, const TSettings* settings) {
  // Released before the read, so a missing entry leaves the object empty instead of showing its
  // old picture.
  Release(renderer);
  TString loaded_name;
  if (auto data = ReadPicture(archive, name, settings, ExtensionRule::kSinglePicture, loaded_name))
    Parse(renderer, *data, params);
}

void TSingleGraphic::LoadMemory(TOstrel& renderer, std::span<const std::uint8_t> data,
                                const TDisplayParameters* params) {
  Release(renderer);
  Parse(renderer, data, params);
}

void TSingleGraphic::Parse(TOstrel& renderer, std::span<const std::uint8_t> data,
                           const TDisplayParameters* params) {
  // The loaders have released already, but Parse may also be called directly, and without this the
  // old slot would be lost when a new one is assigned.
  Release(renderer);
  image_slot_ = AllocObjectSlot();
  // With the pool exhausted the object stays empty: its size is 0 and DrawFrame returns false.
  if (image_slot_ < 0) return;
  renderer.LoadSlot(image_slot_, data);
  renderer.GetSlotSize(image_slot_, width_, height_);
  if (params != nullptr) ApplyDisplayParameters(renderer, *params);
}

// Tone, then gamma, then mirroring.
void TSingleGraphic::ApplyDisplayParameters(TOstrel& renderer, const TDisplayParameters& p) {
  // The changes are made to the loaded slot, not at drawing time, so other parameters need a new
  // load. Gamma works on the toned picture, so swapping the steps would change the result.
  if (p.tone_on)
    renderer.ToneSlot(image_slot_, p.tone_low, p.tone_middle, p.tone_high, p.tone_noise);
  if (p.gamma_on) renderer.GammaSlot(image_slot_, p.gamma_red, p.gamma_green, p.gamma_blue);
  if (p.mirror_horizontally || p.mirror_vertically)
    renderer.MirrorSlot(image_slot_, p.mirror_horizontally != 0, p.mirror_vertically != 0);
}

void TSingleGraphic::Release(TOstrel& renderer) {
  if (image_slot_ >= 0) {
    // The renderer must let go first: once the number is back in the pool, another object may be
    // given it.
    renderer.ReleaseSlot(image_slot_);
    FreeObjectSlot(image_slot_);
  }
  image_slot_ = -1;
  width_ = height_ = 0;
}

bool TSingleGraphic::Draw(TOstrel& renderer, int x, int y, float alpha, bool* present_now,
                          bool with_masks) const {
  return DrawFrame(renderer, 0, x, y, alpha, present_now, with_masks);
}

// The frame number, flag and mask switch are ignored, because a single picture looks the same in
// whichever frame a layer asks for.
bool TSingleGraphic::DrawFrame(TOstrel& renderer, int, int x, int y, float alpha, bool*,
                               bool) const {
  if (image_slot_ < 0) return false;
  // The position is an offset from the centred place: on a 640-pixel-wide screen, a 200-pixel-wide
  // picture at x = 10 starts at 10 + 220 = 230. A picture wider than the screen gets a negative
  // start.
  const int cx = SaturatedPosition(std::int64_t{x} + (renderer.GetWidth() - width_) / 2);
  const int cy = SaturatedPosition(std::int64_t{y} + (renderer.GetHeight() - height_) / 2);
  renderer.AddImage(cx, cy, image_slot_, alpha, BlendNormal, 0);
  return true;
}

// TAnimatedGraphic: loading.

struct TAnimatedGraphic::SavedState {
  // Holds a whole dump before anything is applied, so a dump refused by ReadDump leaves the object
  // untouched.
  TString archive, name, sequence_name;
  TDisplayParameters params;
  int frame = 0, x = 0, y = 0, base_x = 0, base_y = 0;
  bool queue_empty = true;
  TString queued;
  bool loaded = false;
  float alpha = 1.0f;
  int z_order = 0;
  std::size_t bytes = 0;
};

TAnimatedGraphic::TAnimatedGraphic() { Reset(); }

TAnimatedGraphic::~TAnimatedGraphic() { Clear(); }

void TAnimatedGraphic::LoadFile(TOstrel& renderer, const TString& archive, const TString& name,
                                const TDisplayParameters* params, const TSettings* settings) {
  // A load from outside starts a fresh budget; nested loads use the Within versions and draw on
  // this one.
  TLoadBudget budget;
  LoadFileWithin(renderer, archive, name, params, settings, budget);
}

void TAnimatedGraphic::LoadMemory(TOstrel& renderer, std::span<const std::uint8_t> data,
                                  const TDisplayParameters* params) {
  TLoadBudget budget;
  // Release empties the archive first: a file loaded from memory has none to resolve in.
  LoadMemoryWithin(renderer, data, params, budget, TString());
}

void TAnimatedGraphic::Parse(TOstrel& renderer, std::span<const std::uint8_t> data,
                             const TDisplayParameters* params) {
  TLoadBudget budget;
  // Resolves external components in the archive of the last file load, which is empty after a
  // memory load.
  ParseWithin(renderer, data, params, budget, archive_);
}

void TAnimatedGraphic::LoadFileWithin(TOstrel& renderer, const TString& archive,
                                      const TString& name, const TDisplayParameters* params,
                                      const TSettings* settings, TLoadBudget& budget) {
  if (refuses_loads_) return;
  // Release empties the archive and name, so the new ones have to be stored after it.
  Release(renderer);
  archive_ = archive;
  TString loaded_name;
  const auto data = ReadPicture(archive, name, settings, ExtensionRule::kAnimation, loaded_name);
  // Recorded even when the read failed, and as last tried, with its suffix and extension. Dump
  // saves this name, and the mask lookup starts from it.
  name_ = loaded_name;
  sequence_name_.Free();
  // loaded_ stays false on this path, and Restore relies on that to notice a picture that cannot
  // be read.
  if (!data) return;
  ParseWithin(renderer, *data, params, budget, archive_);
  // Must follow the parse, which begins by dropping the previous mask.
  LoadMaskOverlay(renderer, budget);
}

void TAnimatedGraphic::LoadMemoryWithin(TOstrel& renderer, std::span<const std::uint8_t> data,
                                        const TDisplayParameters* params, TLoadBudget& budget,
                                        const TString& resolve_archive) {
  if (refuses_loads_) return;
  // Release empties the archive this object may have been asked to resolve against.
  const TString archive = resolve_archive;
  Release(renderer);
  // The archive is handed on for nested names but not stored, so an object loaded from memory has
  // no archive or name to put in a dump.
  ParseWithin(renderer, data, params, budget, archive);
}

void TAnimatedGraphic::ParseWithin(TOstrel& renderer, std::span<const std::uint8_t> data,
                                   const TDisplayParameters* params, TLoadBudget& budget,
                                   const TString& resolve_archive) {
  if (refuses_loads_) return;
  // Null leaves the stored parameters alone; after a Release those are the defaults.
  if (params != nullptr) params_ = *params;
  // A second Parse without a Release in between replaces what the first one built.
  ReleaseComponents(renderer);
  sequences_.clear();
  object_count_ = current_ = frame_ = 0;
  if (HasFsgxMagic(data)) {
    // Dereferenced unchecked below: a wrong magic is the sole reason for ReadFsgxFile to return
    // nothing, and the magic has just been tested.
    const auto contents = ReadFsgxFile(data);
    object_count_ = contents->object_count;
    if (contents->object_count > 0 && contents->sequence_count > 0)
      BuildAnimation(renderer, *contents, params, budget, resolve_archive);
    // Picks the unnamed sequence if there is one. Otherwise current_ stays 0, the first sequence
    // in the file.
    SelectSequence("");
  } else if (HasSgMagic(data)) {
    BuildPlainPicture(renderer, data, params, budget);
  }
  // Set for data of an unknown magic too. Such an object counts as loaded but has no sequences, so
  // it draws nothing of its own.
  loaded_ = true;
  // This slot is for the screen capture DrawFrame makes at partial opacity, not for the picture's
  // pixels, which belong to the components. If the pool has none left, the object can still be
  // drawn at full opacity.
  if (image_slot_ == -1) image_slot_ = AllocObjectSlot();
}

void TAnimatedGraphic::BuildAnimation(TOstrel& renderer, const FsgxContents& contents,
                                      const TDisplayParameters* params, TLoadBudget& budget,
                                      const TString& resolve_archive) {
  for (const FsgxComponent& chunk : contents.components) {
    // A later chunk of the same number replaces the earlier one.
    DropComponent(renderer, chunk.number);
    auto object = LoadComponent(renderer, chunk, params, budget, resolve_archive);
    // The number then has no object, and layers naming it are left out while the rest of the frame
    // is still drawn. An earlier component of that number is gone by now.
    if (!object) continue;
    // Object() searches by halves, so the list must stay sorted by number whatever order the file
    // has: chunks 3, 1, 2 end up as 1, 2, 3.
    const auto at = std::lower_bound(objects_.begin(), objects_.end(), chunk.number,
                                     [](const Component& c, int n) { return c.number < n; });
    objects_.insert(at, Component{chunk.number, std::move(object)});
  }
  sequences_ = contents.sequences;
}

std::unique_ptr<TGraphicObject> TAnimatedGraphic::LoadComponent(TOstrel& renderer,
                                                                const FsgxComponent& chunk,
                                                                const TDisplayParameters* params,
                                                                TLoadBudget& budget,
                                                                const TString& resolve_archive) {
  if (chunk.damaged) {
    ++GraphicObjectCounters().objects_dropped;
    return nullptr;
  }
  // Depth is tested first, so a component refused for nesting too deep does not use up a place in
  // the budget.
  if (!MayNestBelow(budget) || !AdmitObject(budget)) return nullptr;
  auto component = std::make_unique<TAnimatedGraphic>();
  // Lives until the return, so both branches run one level down and the depth is restored
  // afterwards.
  const Deeper deeper(budget);
  if (chunk.external) {
    // Components never take the variant: no settings.
    component->LoadFileWithin(renderer, resolve_archive, TString(chunk.name), params, nullptr,
                              budget);
  } else {
    component->LoadMemoryWithin(renderer, chunk.embedded, params, budget, resolve_archive);
  }
  // Returned even if its file could not be read: the number then holds an empty object, whose
  // DrawFrame reports false.
  return component;
}

void TAnimatedGraphic::BuildPlainPicture(TOstrel& renderer, std::span<const std::uint8_t> data,
                                         const TDisplayParameters* params, TLoadBudget& budget) {
  // Stays 1 even if the budget refuses the picture. Object(1) then finds nothing, and the frame
  // reports itself as not fully drawn.
  object_count_ = 1;
  if (AdmitObject(budget)) {
    auto picture = std::make_unique<TSingleGraphic>();
    picture->LoadMemory(renderer, data, params);
    objects_.push_back(Component{1, std::move(picture)});
  }
  TSequence sequence;
  // Wraps the picture as one unnamed sequence with one frame, showing cell 0 of object 1 at (0, 0)
  // in full opacity, so drawing and ticking need no special case for plain pictures.
  sequence.frames.push_back(TSequenceFrame{{TFrameLayer{1, 0, 0, 0, 1.0f}}});
  sequences_.push_back(std::move(sequence));
}

void TAnimatedGraphic::LoadMaskOverlay(TOstrel& renderer, TLoadBudget& budget) {
  // Works on the name as loaded, so a variant looks for a mask of its own. "cg/face.sg" leads to
  // "cg/mask/face.sg", and "face.sg" without a folder to "mask/face.sg".
  TString path = name_;
  path.ToForwardSlashes();
  const int slash = path.ReverseFind(TString("/"));
  const TString folder = slash >= 0 ? path.Left(slash + 1) : TString();
  const TString file = slash >= 0 ? path.Mid(slash + 1) : path;
  // Having no mask is an ordinary case, so the read does not prompt.
  const auto data = ReadEntry(archive_, folder + TString("mask/") + file, false);
  if (!data || !MayNestBelow(budget) || !AdmitObject(budget)) return;
  if (mask_) mask_->Release(renderer);
  auto overlay = std::make_unique<TAnimatedGraphic>();
  const Deeper deeper(budget);
  // The overlay records no names of its own but resolves against this object's archive.
  overlay->LoadMemoryWithin(renderer, *data, nullptr, budget, archive_);
  mask_ = std::move(overlay);
}

void TAnimatedGraphic::DropComponent(TOstrel& renderer, int number) {
  const auto at = std::find_if(objects_.begin(), objects_.end(),
                               [number](const Component& c) { return c.number == number; });
  if (at == objects_.end()) return;
  // Released through the renderer before the erase, because the destructor has no renderer to do
  // it with.
  at->object->Release(renderer);
  objects_.erase(at);
}

// Components and mask are released while the renderer is at hand; clearing the list alone would
// return pool slots without telling the renderer.
void TAnimatedGraphic::ReleaseComponents(TOstrel& renderer) {
  for (Component& component : objects_) component.object->Release(renderer);
  objects_.clear();
  if (mask_) mask_->Release(renderer);
  mask_.reset();
}

void TAnimatedGraphic::Release(TOstrel& renderer) {
  ReleaseComponents(renderer);
  // Clear zeroes the base position, so it is carried across in locals. A released object comes
  // back to its base, which is where the next picture loaded into it appears.
  const int base_x = base_x_;
  const int base_y = base_y_;
  Clear();
  base_x_ = x_ = base_x;
  base_y_ = y_ = base_y;
}

void TAnimatedGraphic::Clear() {
  objects_.clear();
  sequences_.clear();
  // Has to come before Reset, which sets the slot to -1 without freeing it.
  FreeObjectSlot(image_slot_);
  mask_.reset();
  Reset();
}

// Does not touch refuses_loads_, so an object told to refuse loads goes on refusing after a Clear.
// Owned slots must be freed beforehand.
void TAnimatedGraphic::Reset() {
  archive_.Free();
  name_.Free();
  sequence_name_.Free();
  params_ = {};
  frame_ = x_ = y_ = object_count_ = current_ = 0;
  objects_.clear();
  sequences_.clear();
  queue_empty_ = true;
  queued_.Free();
  target_x_ = target_y_ = move_step_ = move_steps_ = 0;
  base_x_ = base_y_ = 0;
  loaded_ = false;
  z_order_ = 0;
  alpha_ = 1.0f;
  image_slot_ = -1;
  mask_.reset();
}

// Sequences and moves.

const TAnimatedGraphic::TSequence* TAnimatedGraphic::Current() const {
  // Null when nothing has been built, since index 0 is already outside an empty list.
  if (current_ < 0 || current_ >= static_cast<int>(sequences_.size())) return nullptr;
  return &sequences_[static_cast<std::size_t>(current_)];
}

int TAnimatedGraphic::EffectiveFrame() const {
  const TSequence* sequence = Current();
  if (sequence == nullptr) return 0;
  // frame_ may lie outside the sequence, as Restore stores it unchecked; such a value is treated
  // as frame 0.
  return frame_ >= 0 && frame_ < static_cast<int>(sequence->frames.size()) ? frame_ : 0;
}

void TAnimatedGraphic::SelectSequence(std::string_view name) {
  // The names from the file were upper-cased on reading, so upper-casing here makes the lookup
  // ignore ASCII case. With duplicate names the first in the file wins, and an unknown name
  // changes nothing.
  const std::string upper = duzaz::UpperCaseNarrow(name);
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    if (sequences_[i].name != upper) continue;
    // Choosing the running sequence again does not restart it.
    if (static_cast<int>(i) == current_) return;
    sequence_name_.AssignNarrow(upper);
    current_ = static_cast<int>(i);
    frame_ = 0;
    return;
  }
}

void TAnimatedGraphic::QueueSequence(const char* name) {
  // Null empties the queue, while "" queues the unnamed sequence. That is why queue_empty_ exists
  // beside the text.
  if (name != nullptr) {
    queued_.AssignNarrow(name);
    queue_empty_ = false;
  } else {
    queued_.Free();
    queue_empty_ = true;
  }
}

int TAnimatedGraphic::GetFrameCount() const {
  const TSequence* sequence = Current();
  // An object without sequences counts as one frame, which makes an empty object still.
  return sequence != nullptr ? static_cast<int>(sequence->frames.size()) : 1;
}

int TAnimatedGraphic::GetFrame() const { return EffectiveFrame(); }

// Leaves the base alone, so the next Release undoes the change. During a move this shifts the
// starting point, not the target.
void TAnimatedGraphic::SetPosition(int x, int y) {
  x_ = x;
  y_ = y;
}

void TAnimatedGraphic::MoveTo(int x, int y, int ticks) {
  // The base changes even if nothing is loaded yet, so a picture loaded afterwards appears at the
  // new place.
  base_x_ = x;
  base_y_ = y;
  if (sequences_.empty()) return;
  // An unfinished move is cut short: the object jumps to the old target and the new move starts
  // from there.
  if (move_steps_ > 0) {
    x_ = target_x_;
    y_ = target_y_;
  }
  target_x_ = x;
  target_y_ = y;
  move_step_ = 0;
  move_steps_ = std::max(ticks, 0);
}

// The other axis keeps its target during a move, so changing x half-way does not cancel a vertical
// move in progress.
void TAnimatedGraphic::MoveToX(int x, int ticks) { MoveTo(x, IsMoving() ? target_y_ : y_, ticks); }

void TAnimatedGraphic::MoveToY(int y, int ticks) { MoveTo(IsMoving() ? target_x_ : x_, y, ticks); }

bool TAnimatedGraphic::IsStill() const { return !IsMoving() && GetFrameCount() == 1; }

const TGraphicObject* TAnimatedGraphic::Object(int number) const {
  // Turns away layer value 0, the empty layer, and numbers above the highest in the file.
  if (number <= 0 || number > object_count_) return nullptr;
  const auto at = std::lower_bound(objects_.begin(), objects_.end(), number,
                                   [](const Component& c, int n) { return c.number < n; });
  // For a number that is absent the search stops at the next higher one, so the match must be
  // checked: with 1 and 3 present, asking for 2 lands on 3.
  return at != objects_.end() && at->number == number ? at->object.get() : nullptr;
}

bool TAnimatedGraphic::IsVisible(const TOstrel& renderer) const {
  const TSequence* sequence = Current();
  if (sequence == nullptr || sequence->frames.empty()) return false;
  // A sequence of several frames counts as visible without a look at its layers, since the frames
  // to come may differ.
  if (sequence->frames.size() > 1) return true;
  for (const TFrameLayer& layer : sequence->frames.front().layers) {
    const TGraphicObject* object = Object(layer.object);
    if (object == nullptr) continue;
    const std::int64_t lx = std::int64_t{layer.x} + x_;
    const std::int64_t ly = std::int64_t{layer.y} + y_;
    if (lx < renderer.GetWidth() && ly < renderer.GetHeight() && lx + object->GetWidth() > 0 &&
        ly + object->GetHeight() > 0)
      return true;
  }
  return false;
}

void TAnimatedGraphic::Tick() {
  if (sequences_.empty()) return;
  // Counted up before the test, so a move over 3 ticks is drawn at steps 0, 1 and 2 and arrives on
  // the third Tick.
  if (move_steps_ > 0 && ++move_step_ >= move_steps_) {
    x_ = target_x_;
    y_ = target_y_;
    move_step_ = move_steps_ = 0;
  }
  // Starting from the effective frame brings an out-of-range value back into the sequence.
  frame_ = EffectiveFrame() + 1;
  if (frame_ < GetFrameCount()) return;
  frame_ = 0;
  // Reached when the sequence has wrapped, so a queued sequence waits for the running one to
  // finish. With a single frame that is the very next Tick.
  if (queue_empty_) return;
  // The queue is emptied before the selection, so a queued name that does not exist is dropped
  // instead of being tried at every wrap. The copy keeps the text alive.
  const TString queued = queued_;
  queued_.Free();
  queue_empty_ = true;
  SelectSequence(queued.NarrowView());
}

// Drawing.

void TAnimatedGraphic::DrawnPosition(std::int64_t& px, std::int64_t& py, bool* present_now) const {
  px = x_;
  py = y_;
  if (move_steps_ <= 0) return;
  // Fast at first, slow towards the target: for 100 pixels in 2 ticks, step 0 gives 0 and step 1
  // gives sin(45 degrees) x 100, cut to 70. Tick supplies the exact end.
  const double s = std::sin(move_step_ * kQuarterTurn / move_steps_);
  px +=
      static_cast<std::int64_t>(std::trunc(static_cast<double>(std::int64_t{target_x_} - x_) * s));
  py +=
      static_cast<std::int64_t>(std::trunc(static_cast<double>(std::int64_t{target_y_} - y_) * s));
  // Step 0 is the state after MoveTo and before the first Tick. The flag is raised here but not
  // lowered, so one flag can collect the answer from many objects.
  if (move_step_ == 0 && present_now != nullptr) *present_now = true;
  if (const auto& trace = GetHooks().trace) {
    char line[64];
    // The longest line, with three 11-character numbers, takes 47 characters and fits. The clamp
    // below covers a negative result from snprintf.
    const int n = std::snprintf(line, sizeof line, "XY:(step:%d) %d,%d\r\n", move_step_,
                                SaturatedPosition(px), SaturatedPosition(py));
    trace(std::string_view(line, static_cast<std::size_t>(std::clamp(n, 0, 63))));
  }
}

bool TAnimatedGraphic::DrawLayers(TOstrel& renderer, const TSequenceFrame& frame, int x, int y,
                                  bool* present_now, bool with_masks) const {
  // Turns false at the first layer that fails, but the remaining layers are still drawn.
  bool all_drawn = true;
  for (const TFrameLayer& layer : frame.layers) {
    const TGraphicObject* object = Object(layer.object);
    if (object == nullptr) {
      all_drawn = false;
      continue;
    }
    std::int64_t px = 0, py = 0;
    // Asked afresh for each layer that has an object, so the trace gets one line per such layer
    // during a move.
    DrawnPosition(px, py, present_now);
    const int lx = SaturatedPosition(layer.x + px + x);
    const int ly = SaturatedPosition(layer.y + py + y);
    // The layer's cell picks the component's frame directly, whatever frame the component itself
    // has ticked to. The null flag keeps moves inside components from reaching the caller.
    if (!object->DrawFrame(renderer, layer.cell, lx, ly, layer.alpha, nullptr, with_masks))
      all_drawn = false;
  }
  return all_drawn;
}

bool TAnimatedGraphic::Draw(TOstrel& renderer, int x, int y, float alpha, bool* present_now,
                            bool with_masks) const {
  return DrawFrame(renderer, EffectiveFrame(), x, y, alpha, present_now, with_masks);
}

bool TAnimatedGraphic::DrawFrame(TOstrel& renderer, int frame, int x, int y, float alpha,
                                 bool* present_now, bool with_masks) const {
  const TSequence* sequence = Current();
  // An explicit frame number outside the sequence is refused here, not replaced by 0 as in
  // EffectiveFrame. A frame without layers also counts as not drawable.
  const bool drawable = loaded_ && sequence != nullptr && frame >= 0 &&
                        frame < static_cast<int>(sequence->frames.size()) &&
                        !sequence->frames[static_cast<std::size_t>(frame)].layers.empty();
  // If there is nothing to draw, the mask below uses the caller's alpha alone, without this
  // object's own.
  float a = alpha;
  bool all_drawn = false;
  if (drawable) {
    a = alpha_ * alpha;
    // Fully transparent counts as drawn, and the mask is skipped as well.
    if (a == 0.0f) return true;
    const TSequenceFrame& layers = sequence->frames[static_cast<std::size_t>(frame)];
    // Full opacity needs no capture, so the layers go straight into the list.
    if (a == 1.0f) {
      all_drawn = DrawLayers(renderer, layers, x, y, present_now, with_masks);
    } else if (image_slot_ >= 0) {
      // Group opacity: the object alone on black over the whole screen, captured, and the
      // capture blended over what was listed before.
      renderer.PushCues();
      // Fading the layers one by one would let overlapping ones show through each other, so they
      // are composed first and faded as a whole. The capture has to happen before PopCues brings
      // the earlier list back.
      renderer.BeginCues(true);
      all_drawn = DrawLayers(renderer, layers, x, y, present_now, with_masks);
      renderer.ComposeNow();
      renderer.CaptureScreen(image_slot_, false);
      renderer.BeginCues(true);
      renderer.PopCues();
      // Placed at (0, 0) because the capture covers the screen and already contains x and y.
      renderer.AddImage(0, 0, image_slot_, a, BlendNormal, 0);
    }
  }
  // The mask is asked for the same frame number, so one with fewer frames is absent in the later
  // ones. Its result does not affect the return value.
  if (with_masks && mask_) mask_->DrawFrame(renderer, frame, x, y, a, present_now, with_masks);
  return all_drawn;
}

// Dumps.

std::size_t TAnimatedGraphic::DumpSize() const {
  return archive_.DumpSize() + name_.DumpSize() + sequence_name_.DumpSize() + queued_.DumpSize() +
         kDumpFixedBytes;
}

std::size_t TAnimatedGraphic::Dump(std::span<std::uint8_t> out) const {
  if (out.size() < DumpSize()) return 0;
  BoundedWriter writer(out);
  // ReadDump reads the same fields in the same order, and DumpSize counts them, so a new field has
  // to be added in all three.
  writer.Name(archive_.NarrowView());
  writer.Name(name_.NarrowView());
  writer.Name(sequence_name_.NarrowView());
  params_.Write(writer);
  writer.I32(frame_);
  // A move in progress is saved as done.
  writer.I32(IsMoving() ? target_x_ : x_);
  writer.I32(IsMoving() ? target_y_ : y_);
  writer.I32(base_x_);
  writer.I32(base_y_);
  writer.U8(queue_empty_ ? 1 : 0);
  writer.Name(queued_.NarrowView());
  writer.U8(loaded_ ? 1 : 0);
  writer.F32(alpha_);
  writer.I32(z_order_);
  return writer.Ok() ? writer.Position() : 0;
}

std::optional<TAnimatedGraphic::SavedState> TAnimatedGraphic::ReadDump(BoundedReader& in) {
  SavedState saved;
  const auto name = [&in](TString& into) {
    // A name that cannot be read leaves its string empty here; the verdict on the whole dump falls
    // once, at the Ok test below.
    if (const auto text = in.Name(TSavableString::kMaxBytes)) into.AssignNarrow(*text);
  };
  name(saved.archive);
  name(saved.name);
  name(saved.sequence_name);
  saved.params = TDisplayParameters::Read(in);
  saved.frame = in.I32();
  saved.x = in.I32();
  saved.y = in.I32();
  saved.base_x = in.I32();
  saved.base_y = in.I32();
  saved.queue_empty = in.U8() != 0;
  name(saved.queued);
  saved.loaded = in.U8() != 0;
  saved.alpha = in.F32();
  saved.z_order = in.I32();
  if (!in.Ok()) return std::nullopt;
  // Without a name Restore loads nothing, so the archive is checked only together with one.
  if (!saved.name.IsEmpty() &&
      (!NameMayBeLoaded(saved.archive.NarrowView()) || !NameMayBeLoaded(saved.name.NarrowView())))
    return std::nullopt;
  // The length depends on the four names, so the reader's position is what tells a caller where
  // the next dump begins.
  saved.bytes = in.Position();
  return saved;
}

std::optional<std::size_t> TAnimatedGraphic::MeasureDump(std::span<const std::uint8_t> in) {
  BoundedReader reader(in);
  const auto saved = ReadDump(reader);
  if (!saved) return std::nullopt;
  return saved->bytes;
}

std::optional<TAnimatedGraphic::TSavedPicture> TAnimatedGraphic::SavedPicture(
    std::span<const std::uint8_t> in) {
  BoundedReader reader(in);
  auto saved = ReadDump(reader);
  // An object saved without a loaded picture does not need one now, so it is no reason to report a
  // picture missing.
  if (!saved || saved->name.IsEmpty() || !saved->loaded) return std::nullopt;
  return TSavedPicture{std::move(saved->archive), std::move(saved->name)};
}

std::optional<std::string> TAnimatedGraphic::MissingPicture(std::span<const std::uint8_t> in,
                                                            const TSettings* settings) {
  const auto saved = SavedPicture(in);
  if (!saved) return std::nullopt;
  // The same two names a restore would try, in the same order, but without the prompt. The entry
  // is read and not parsed, so damaged content still counts as present.
  for (const TString& name : {VariantImageName(saved->Name, settings), saved->Name}) {
    if (ReadEntry(saved->Archive, WithExtension(name, ExtensionRule::kAnimation), false)) {
      return std::nullopt;
    }
  }
  return std::string(saved->Name.NarrowView());
}

std::size_t TAnimatedGraphic::Restore(TOstrel* renderer, TSoundManager*, TSettings* settings,
                                      std::span<const std::uint8_t> in) {
  if (renderer == nullptr || refuses_loads_) return 0;
  BoundedReader reader(in);
  const auto saved = ReadDump(reader);
  // Nothing has changed up to here, so a refused dump leaves the object as it was.
  if (!saved) return 0;
  if (saved->name.IsEmpty()) {
    Release(*renderer);
  } else {
    // The settings of now decide the variant; a saved variant name loads as it stands.
    LoadFile(*renderer, saved->archive, saved->name, &saved->params, settings);
    // A picture shown when the game was saved that cannot be read now fails the restore, so
    // the load puts the game back rather than going on without it.
    if (saved->loaded && !loaded_) return 0;
  }
  // Must come before frame_ is stored, because a change of sequence sets the frame to 0.
  SelectSequence(saved->sequence_name.NarrowView());
  frame_ = saved->frame;
  // These replace the base position that Release left. No move is running at this point, which
  // fits a dump that saved a move as finished.
  x_ = saved->x;
  y_ = saved->y;
  base_x_ = saved->base_x;
  base_y_ = saved->base_y;
  queue_empty_ = saved->queue_empty;
  queued_ = saved->queued;
  // May turn a picture that was read just now back to not loaded, so that the object draws as it
  // did when saved.
  loaded_ = saved->loaded;
  alpha_ = saved->alpha;
  z_order_ = saved->z_order;
  return saved->bytes;
}
