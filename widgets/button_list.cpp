// The button-list engine: one tick of a list of table-driven buttons.
#include "widgets/button_list.h"

#include <bit>

#include "graphics/compositor.h"
#include "sound/sound_manager.h"

namespace {

// Loaded on a left click and counted down by RunAutoRepeat: 15 calls bring it to 0, the 16th
// latches a click and sets it to 1, and from then on every second call latches.
constexpr int32_t kRepeatDelay = 15;

// The values index the image and hook arrays in Tick::Draw, so the order here must match both.
enum class Look { Normal, Rollover, Down, Disabled };

// The key pairs of the TButtonKey bits, in bit order.
constexpr TInputKey kBoundKeys[] = {KeyUp, KeyDown, KeyLeft, KeyRight, KeyPageUp, KeyPageDown};

struct Tick {
  TOstrel& renderer;
  TSoundManager& sound;
  TSettings& settings;
  const TInputState& input;

  bool Ask(TButtonPredicate predicate, uint32_t id) const {
    return predicate(renderer, sound, settings, id, input);
  }
  void Play(int16_t id) const {
    if (id != -1) sound.PlayBankSound(0, id, 1.0f);
  }
  void Draw(const TButton& b, Look look) const;
};

void Tick::Draw(const TButton& b, Look look) const {
  const TButtonImage* images[] = {&b.ImageNormal, &b.ImageRollover, &b.ImageDown, &b.ImageDisabled};
  const TButtonDrawHook hooks[] = {b.DrawHookNormal, b.DrawHookRollover, b.DrawHookDown,
                                   b.DrawHookDisabled};
  // Copied before the hook runs, so a hook that rewrites the table does not change the image drawn
  // this time; the destination and Fade are read afterwards and do follow such a change.
  const TButtonImage image = *images[static_cast<int>(look)];
  if (const TButtonDrawHook hook = hooks[static_cast<int>(look)]) {
    auto u = [](int16_t v) { return static_cast<uint16_t>(v); };
    hook(renderer, sound, settings, b.Id, u(b.DstX), u(b.DstY), u(image.Slot), u(image.X),
         u(image.Y), u(b.DstW), u(b.DstH), input);
  }
  if (image.Drawable() && (!b.CanDraw || b.CanDraw())) {
    renderer.AddImagePart(b.DstX, b.DstY, image.Slot, image.X, image.Y, b.DstW, b.DstH,
                          1.0f - b.Fade, 0, 0);
  }
}

bool IsHit(const TButton& b, const TInputState& input) {
  const int32_t x = input.X, y = input.Y;
  // The band cuts the rectangle along diagonals: with BandMin 100 and BandMax 120, the point (60,
  // 50) sums to 110 and hits, while (70, 50) sums to 120 and misses.
  const int32_t sum = x + y;
  return x >= b.HitX && x < b.HitX + b.HitW && y >= b.HitY && y < b.HitY + b.HitH &&
         (b.BandMin == -1 || b.BandMin <= sum) && (b.BandMax == -1 || sum < b.BandMax);
}

void RunAutoRepeat(TButton& b, const Tick& tick) {
  if (!b.AutoRepeat) return;
  // Asked again here, since a button that is already pressed reaches this without passing the
  // enabled test in UpdateHovered.
  if (b.IsEnabled && !tick.Ask(b.IsEnabled, b.Id)) {
    b.Pressed = 0;
  } else if (b.RepeatCounter == 0) {
    b.RepeatCounter = 1;
    b.ClickLatched = 1;
  } else {
    --b.RepeatCounter;
  }
}

void UpdateHovered(TButton& b, const Tick& tick, bool enabled, bool event, bool held) {
  b.Hovered = 1;
  // Pressed here dates from an earlier tick, so letting go over the button completes the click.
  if (b.Pressed) {
    tick.Draw(b, Look::Down);
    if (!held) {
      b.Pressed = 0;
      b.ClickLatched = 1;
    } else {
      RunAutoRepeat(b, tick);
    }
  } else {
    // The checked test comes before the enabled one, so a checked button reached by its key can be
    // pressed even when disabled.
    if (b.IsChecked && tick.Ask(b.IsChecked, b.Id)) {
      b.Pressed = event;
      if (event) tick.Play(b.PressSound);
      tick.Draw(b, Look::Down);
    } else if (enabled) {
      b.Pressed = event;
      if (event) tick.Play(b.PressSound);
      tick.Draw(b, Look::Rollover);
    } else {
      tick.Draw(b, Look::Disabled);
    }
    // Click on press: the latch is set at once, and unless the button is sticky Pressed is dropped
    // so that the release does not latch a second click.
    if (b.Pressed && !b.ClickOnRelease) {
      b.ClickLatched = 1;
      if (!b.Sticky) b.Pressed = 0;
    } else if (held) {
      RunAutoRepeat(b, tick);
    }
  }
  if (!b.WasHovered) tick.Play(b.RolloverSound);
}

void UpdateNotHovered(TButton& b, const Tick& tick, bool enabled, bool held) {
  // Letting go off the button cancels the press without a click. While still held, Pressed
  // survives, so moving back and releasing there does click.
  if (b.Pressed && !held) b.Pressed = 0;
  b.Hovered = 0;
  if (b.IsChecked && tick.Ask(b.IsChecked, b.Id)) {
    tick.Draw(b, Look::Down);
  } else if (!enabled) {
    tick.Draw(b, Look::Disabled);
  } else if (b.Sticky && b.Pressed) {
    tick.Draw(b, Look::Down);
  } else {
    tick.Draw(b, Look::Normal);
  }
}

}  // namespace

bool TButtonList::Update(TOstrel& renderer, TSoundManager& sound, const TInputState& input,
                         TSettings& settings, uint8_t* savesChanged) {
  const Tick tick{renderer, sound, settings, input};
  bool anyHit = false;
  // Walked by index: a predicate or hook may rewrite the table it belongs to.
  for (size_t i = 0; i < Items.size(); ++i) {
    TButton& b = Items[i];
    if (b.Id == 0 || (b.IsVisible && !tick.Ask(b.IsVisible, b.Id))) continue;
    const bool hit = IsHit(b, input);
    anyHit = anyHit || hit;
    const bool enabled = !b.IsEnabled || tick.Ask(b.IsEnabled, b.Id);
    bool hovered = hit && enabled;
    // Decided before the keys are looked at: hover that comes only from a bound key does not end
    // the walk.
    const bool stop = hovered && b.Exclusive;
    bool event = input.Buttons[ButtonLeft].Clicked != 0;
    bool held = input.Buttons[ButtonLeft].Held != 0;
    if (event) b.RepeatCounter = kRepeatDelay;
    for (int k = 0; k < 6; ++k) {
      // Bit k belongs to kBoundKeys[k]: k = 3 tests bit 8, ButtonKeyRight, against KeyRight.
      if (!(b.KeyBindings & (1u << k))) continue;
      const TInputState::KeyPair& key = input.KeyPairFor(kBoundKeys[k]);
      event = event || key.Pressed;
      held = held || key.Held;
      hovered = hovered || key.Pressed || key.Held;
    }
    if (hovered) {
      UpdateHovered(b, tick, enabled, event, held);
    } else {
      UpdateNotHovered(b, tick, enabled, held);
    }
    if (stop) break;
  }

  UpdatedLastFrame = 1;
  ClickedMask = HoverMask = PressedMask = 0;
  uint32_t clickedId = 0;
  TButtonClick onClick = nullptr;
  bool fired = false;
  // Runs backwards so that the highest index wins: with items 2 and 5 latched, 5 fires and the
  // latch of 2 is dropped. Entries the first walk skipped are cleared too.
  for (size_t i = Items.size(); i-- > 0;) {
    TButton& b = Items[i];
    if (b.ClickLatched && !fired) {
      fired = true;
      clickedId = b.Id;
      onClick = b.OnClick;
    }
    if (b.Hovered) HoverMask |= b.Id;
    if (b.Pressed) PressedMask |= b.Id;
    b.ClickLatched = 0;
    b.WasHovered = b.Hovered;
    b.Hovered = 0;
  }
  // The click comes last, from copies: the callback may reset or rebuild this list.
  if (fired) {
    if (onClick) onClick(renderer, sound, settings, savesChanged, clickedId, input);
    // Set after the callback, because a Reset inside it clears ClickedMask and would lose this
    // click.
    ClickedMask |= clickedId;
  }
  return anyHit;
}

void TButtonList::ResetIfStale() {
  // Update raises the flag and this call lowers it, so finding it already down means no Update ran
  // since the previous call.
  if (UpdatedLastFrame) {
    UpdatedLastFrame = 0;
  } else {
    Reset();
  }
}

void TButtonList::Reset() {
  for (TButton& b : Items) {
    b.Hovered = b.Pressed = b.ClickLatched = b.WasHovered = 0;
    b.RepeatCounter = 0;
  }
  ClickedMask = HoverMask = 0;
  UpdatedLastFrame = 0;
}

// The 0 case is split off because countr_zero would give 32, one past the last bit index. 0x10
// gives 4; a result of 31 can mean either 0 or the top bit alone.
int LowestSetBit(uint32_t value) { return value == 0 ? 31 : std::countr_zero(value); }

bool AlwaysTrue(TOstrel&, TSoundManager&, TSettings&, uint32_t, const TInputState&) { return true; }

void DoNothing(TOstrel&, TSoundManager&, TSettings&, uint8_t*, uint32_t, const TInputState&) {}
