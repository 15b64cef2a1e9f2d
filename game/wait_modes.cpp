// The wait modes: what each shows, watches and decides while the script stands still.
#include "game/wait_modes.h"

#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/settings.h"
#include "game/builtin_handlers.h"
#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/scene_drawing.h"
#include "game/voices.h"
#include "graphics/compositor.h"
#include "script/game_state.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

// Runs one tick of whatever the script is waiting for: a timer, a sound, text being revealed, a
// pan, a screen effect, the title or a movie. The table near the end pairs each mode with its
// handler, and a handler finishes or moves on by writing gWaitMode, with WaitNone meaning the wait
// is over. Progress lives in shared state, namely gWaitParameters and the counters of
// gInterpreter, whose WaitCounter means something different from mode to mode. Whatever enters a
// mode must therefore have set its parameters and counters first. Text moves between reveal and
// delay until it is complete, and a movie or the title passes through its own chain of modes.
TWaitParameters gWaitParameters;

bool WaitClicked(const TTick& tick) { return tick.input.Buttons[ButtonLeft].Clicked != 0; }
bool WaitRightClicked(const TTick& tick) { return tick.input.Buttons[ButtonRight].Clicked != 0; }
// The arrow is tested with Held rather than Clicked, so keeping it pressed can end one wait after
// another.
bool WaitWheelAdvance(const TTick& tick) {
  const bool down = tick.input.Arrows[KeyDown].Held != 0 || tick.input.Wheel < 0;
  return down && tick.settings.WheelDown == 1;
}
std::string gMoviePath;
int32_t gMovieFlags = 0;

namespace {

constexpr int kEffectBank = 1;
constexpr int kPageCounterWrap = 600;

// --- the words every mode uses

bool Click(const TTick& tick) { return WaitClicked(tick); }
bool RightClick(const TTick& tick) { return WaitRightClicked(tick); }
bool WheelAdvance(const TTick& tick) { return WaitWheelAdvance(tick); }
bool Skipping(TTick& tick) { return IsSkipping(tick.settings, tick.noWait); }
bool Forced() { return gForcedAuto != 0; }
// Forced auto brings the windows up even when the setting hides them, so the text modes keep
// making progress.
bool WindowsShown(const TTick& tick) { return tick.settings.TextWindow != 0 || Forced(); }
// A click, the wheel advance, a right click or skipping: what ends the effect waits.
bool AnyEffectBreak(TTick& tick) {
  // Skipping breaks an effect even under forced auto here, whereas the timers and pans check
  // Forced() before they let skipping end them.
  return Click(tick) || WheelAdvance(tick) || RightClick(tick) || Skipping(tick);
}

void Draw(TTick& tick) { DrawScene(tick.renderer, tick.sound, &tick.presentNow, false); }
void End() { gWaitMode = WaitNone; }
// Ends the wait like End but also raises tick.again. The paths that leave before calling Draw need
// it, since they have put nothing on screen in this pass.
void EndAgain(TTick& tick) {
  gWaitMode = WaitNone;
  tick.again = true;
}

// The windows drawn and their buttons' tick; true when the input changed the mode (the tick
// then ends). `handled` says whether a window button took the input.
bool DrawWindowsAndHandle(TTick& tick, bool drawIcon, bool& handled) {
  // The mode is read on entry, so a change the caller made just before, such as reveal to delay,
  // is not mistaken for one made by the input.
  const int32_t mode = gWaitMode;
  DrawMessageWindows(tick.renderer, tick.settings, tick.input, true, drawIcon, nullptr);
  handled = HandleMessageWindowInput(tick.renderer, tick.sound, tick.settings, tick.input,
                                     tick.savesWritten);
  return gWaitMode != mode;
}

// PageCounter restarts at 0 because the complete mode measures its skip and auto pauses with it,
// from the moment the whole text stands.
void CompleteText(TTick& tick) {
  tick.presentNow = 1;
  gWaitMode = WaitTextComplete;
  gInterpreter.PageCounter = 0;
}

void RevealNewest(int n) {
  // Index 0 is the newest text. The list may yield null there, in which case there is nothing to
  // reveal.
  if (TFramedText* newest = gAllText.At(0)) newest->Reveal(n);
}

// --- timers and the sound wait

void WaitTimerMode(TTick& tick) {
  Draw(tick);
  if (gInterpreter.WaitCounter == 0) return End();
  if (Skipping(tick) && !Forced()) return End();
  // Only WaitTimer gives way to a click or the wheel; WaitTimerNoClick can be cut short by
  // skipping alone.
  if (gWaitMode == WaitTimer && (Click(tick) || WheelAdvance(tick))) return End();
  if (gInterpreter.WaitCounter > 0) --gInterpreter.WaitCounter;
}

void WaitSoundEffectMode(TTick& tick) {
  Draw(tick);
  // WaitCounter counts upwards here. Reaching SoundLimit ends the wait but leaves the bank
  // playing, while the player's break below stops the sound as well.
  if (gInterpreter.WaitCounter >= gWaitParameters.SoundLimit ||
      !tick.sound.IsBankPlaying(kEffectBank)) {
    return End();
  }
  if (Click(tick) || WheelAdvance(tick) || Skipping(tick)) {
    tick.sound.StopBank(kEffectBank);
    return End();
  }
  ++gInterpreter.WaitCounter;
}

// --- the text waits

void WaitTextRevealMode(TTick& tick) {
  // Instant text and skipping go straight to the complete mode without drawing, so a half-revealed
  // page is not shown. Forced auto ignores both and keeps its own pace.
  if (!Forced() && (tick.settings.FontSpeed == 0 || Skipping(tick))) {
    tick.presentNow = 1;
    gWaitMode = WaitTextComplete;
    tick.again = true;
    return;
  }
  // Cleared on each reveal step, so the delay mode counts its pause from 0 and a finished page
  // starts its own timing from 0.
  gInterpreter.PageCounter = 0;
  Draw(tick);
  bool handled = false;
  if (WindowsShown(tick)) {
    // WaitCounter is the amount of text revealed so far and grows by one per reveal step. While
    // the windows are hidden it stands still and the mode stays at reveal.
    ++gInterpreter.WaitCounter;
    TFramedText* newest = gAllText.At(0);
    const bool done = newest == nullptr || newest->Reveal(gInterpreter.WaitCounter);
    // The next mode is set before the windows handle input, so that a button which changes the
    // mode has the last word.
    gWaitMode = done ? WaitTextComplete : WaitTextDelay;
    if (done) tick.presentNow = 1;
    if (DrawWindowsAndHandle(tick, false, handled)) return;
  }
  // A click that a window button took must not also complete the text; the wheel has no such
  // restriction.
  if ((Click(tick) && !handled) || WheelAdvance(tick)) CompleteText(tick);
}

void WaitTextDelayMode(TTick& tick) {
  if (!Forced() && tick.settings.FontSpeed == 0) {
    tick.presentNow = 1;
    gWaitMode = WaitTextComplete;
    tick.again = true;
    return;
  }
  Draw(tick);
  bool handled = false;
  if (WindowsShown(tick)) {
    // Shows the same amount as the last reveal step, because WaitCounter does not move during the
    // delay.
    RevealNewest(gInterpreter.WaitCounter);
    if (DrawWindowsAndHandle(tick, false, handled)) return;
  }
  if ((Click(tick) && !handled) || WheelAdvance(tick) || Skipping(tick)) return CompleteText(tick);
  const int32_t delay = Forced() ? 2 : tick.settings.FontSpeed;
  // With a delay of 2 the mode lasts two ticks and then returns to reveal, so the text grows by
  // one step every three ticks.
  if (++gInterpreter.PageCounter >= delay) gWaitMode = WaitTextReveal;
}

// Auto mode and forced auto: a voiced page waits for its voice and then 15 ticks a speed
// step, an unvoiced one 25 ticks a step.
bool AutoAdvance(TTick& tick) {
  if (!tick.settings.AutoMode && !Forced()) return false;
  const int32_t speed = Forced() ? 2 : tick.settings.TextPageSpeed;
  // A page whose speaker's voice is switched off is timed like an unvoiced one.
  if (gVoiceState.MessageHasVoice && IsSpeakerVoiceEnabled(tick.settings, gVoiceState.Mask)) {
    if (tick.sound.IsStreamActive(CurrentVoiceStream())) return false;
    // Counting starts once the stream has fallen silent. At speed 2 the page turns on the 31st
    // silent tick, as 31 is the first count above 30.
    return ++gInterpreter.VoiceEndedTicks > 15 * speed;
  }
  // At speed 2 the page turns once PageCounter has passed 50. The counter wraps at 600 and so
  // peaks at 599, which means 25 * speed has to stay below that for the page to turn.
  return gInterpreter.PageCounter > 25 * speed;
}

bool SkipAdvance(TTick& tick) {
  if (!Skipping(tick)) return false;
  const int32_t speed = tick.settings.SkipSpeed;
  // Skip speeds 0 and 1 turn the page at once; other speeds leave it standing until PageCounter
  // has passed 30.
  return speed == 0 || speed == 1 || gInterpreter.PageCounter > 30;
}

void WaitTextCompleteMode(TTick& tick) {
  Draw(tick);
  bool handled = false;
  if (WindowsShown(tick)) {
    // INT_MAX asks for the whole text, whatever its length, and is repeated on each tick the
    // windows are shown.
    RevealNewest(INT_MAX);
    if (DrawWindowsAndHandle(tick, true, handled)) return;
  }
  // AutoAdvance stands last because it raises VoiceEndedTicks as it is asked; the short circuit
  // leaves that count alone when something else already turns the page.
  const bool advance =
      (Click(tick) && !handled) || WheelAdvance(tick) || SkipAdvance(tick) || AutoAdvance(tick);
  if (!advance) {
    if (++gInterpreter.PageCounter >= kPageCounterWrap) gInterpreter.PageCounter = 0;
    return;
  }
  StopVoice(tick.sound, tick.settings.NoVoiceStop != 0);
  End();
}

// --- pans

void PlaceBackground(int x, int y) { Game().Scene.GetBackground(0).SetPosition(x, y); }

void WaitPanDelayMode(TTick& tick) {
  TWaitParameters& p = gWaitParameters;
  if (p.PanDelay <= 0 || Click(tick) || WheelAdvance(tick) || (Skipping(tick) && !Forced())) {
    // The pan uses WaitCounter as its step number, so it has to start from 0 whatever the counter
    // held before.
    gInterpreter.WaitCounter = 0;
    gWaitMode = WaitPan;
    tick.again = true;
    return;
  }
  // The background is held at the start position on each tick of the delay, so the pan begins
  // without a jump.
  PlaceBackground(p.PanStartX, p.PanStartY);
  Draw(tick);
  --p.PanDelay;
}

// Linear position after `step` of `duration` steps. The product is formed in 64 bits and the
// division drops the fraction: from 0 to 100, step 3 of 8 gives 300 / 8 = 37. The duration must
// not be 0, which WaitPanMode checks before calling.
int32_t PanStep(int32_t start, int32_t end, int32_t step, int32_t duration) {
  const int64_t moved = (int64_t{end} - start) * step / duration;
  return static_cast<int32_t>(start + moved);
}

void WaitPanMode(TTick& tick) {
  const TWaitParameters& p = gWaitParameters;
  int32_t& step = gInterpreter.WaitCounter;
  const bool skipping = !Forced() && Skipping(tick);
  // Raised for the first step and from the last one on. The test runs before the increment, hence
  // the step + 1.
  if (step == 0 || step + 1 >= p.PanDuration || skipping) tick.presentNow = 1;
  ++step;
  const bool broken = !Forced() && (Click(tick) || WheelAdvance(tick) || skipping);
  // With a duration of 8, steps 1 to 8 are drawn and step 8 already lies on the end point. The
  // ninth pass places the background there again and leaves without drawing. A duration of 0 or
  // less jumps straight to the end.
  if (step > p.PanDuration || broken || p.PanDuration <= 0) {
    PlaceBackground(p.PanEndX, p.PanEndY);
    return EndAgain(tick);
  }
  PlaceBackground(PanStep(p.PanStartX, p.PanEndX, step, p.PanDuration),
                  PanStep(p.PanStartY, p.PanEndY, step, p.PanDuration));
  Draw(tick);
}

// --- music position

void WaitBgmPositionMode(TTick& tick) {
  Draw(tick);
  bool handled = false;
  // The windows are drawn and take input only when there is text; if that input changed the mode,
  // the music is no longer looked at.
  if (WindowsShown(tick) && gAllText.Count() > 0 && DrawWindowsAndHandle(tick, false, handled)) {
    return;
  }
  const int32_t channel = gWaitParameters.MusicChannel;
  // A channel outside the component's range could never reach the position, so the wait ends at
  // once.
  if (channel < 0 || channel >= gMusicComponent.MusicCount()) return End();
  if (gMusicComponent.MusicSeconds(tick.sound, channel) >= gWaitParameters.MusicSeconds) End();
}

// --- flash, quake, flash in and out, oscillation

constexpr int kFlashTicks = 32;
constexpr int kQuakeTicks = 32;

// Lays a fading fill over the scene for 31 ticks and ends on the 32nd without one. The level falls
// from about 0.98 at n = 1 to about 0.52 at n = 31, so the flash is cut off rather than faded to
// nothing.
void WaitFlashMode(TTick& tick) {
  Draw(tick);
  const int32_t n = ++gInterpreter.WaitCounter;
  if (n < kFlashTicks) {
    if (n == 8) tick.presentNow = 1;
    tick.renderer.AddFill(0, 0, kFrameWidth, kFrameHeight, gInterpreter.FlashColour,
                          1.0f - static_cast<float>(n) / 64.0f, 0);
  } else {
    gWaitMode = WaitNone;
  }
  if (AnyEffectBreak(tick)) End();
}

// Direction 0 shakes sideways and 1 up and down; another value leaves the scene where it is.
void SetQuake(int32_t offset) {
  if (gInterpreter.QuakeDirection == 0) Game().Scene.SetOffset(offset, 0);
  if (gInterpreter.QuakeDirection == 1) Game().Scene.SetOffset(0, offset);
}

void WaitQuakeMode(TTick& tick) {
  SetQuake(QuakeOffset(gInterpreter.WaitCounter));
  Draw(tick);
  // Started from 0, the quake shows offsets for counts 0 to 32, 33 ticks in all. The scene offset
  // outlives the mode, so it must be put back to 0 on the way out.
  if (++gInterpreter.WaitCounter > kQuakeTicks || AnyEffectBreak(tick)) {
    Game().Scene.SetOffset(0, 0);
    End();
  }
}

void WaitFlashInOutMode(TTick& tick) {
  float level = 0;
  // StepEnvelope advances the phase by itself, so it must be called exactly once per tick. Once it
  // is exhausted the mode leaves before drawing.
  if (!StepEnvelope(gWaitParameters, level)) return EndAgain(tick);
  Draw(tick);
  // The fill is added after Draw so that it lies over the scene.
  tick.renderer.AddFill(0, 0, kFrameWidth, kFrameHeight, gInterpreter.FlashColour, level,
                        gWaitParameters.FlashBlend == 1 ? 1 : 0);
  if (AnyEffectBreak(tick)) End();
}

void WaitOscillateMode(TTick& tick) {
  TWaitParameters& p = gWaitParameters;
  float e = 0;
  if (!StepEnvelope(p, e)) {
    Game().Scene.SetOffset(0, 0);
    return EndAgain(tick);
  }
  // Direction is in full turns: 0 gives (0, -1), a negative vertical offset, and 0.25 gives (1,
  // 0), a positive horizontal one.
  const double theta = p.Direction * 2.0 * std::numbers::pi;
  const double s = std::sin(theta);
  const double c = -std::cos(theta);
  ++p.OscillationTick;
  // Frequency counts cycles per 30 ticks, so 1.5 gives a period of 20 ticks. A frequency of 0
  // divides by infinity and holds the phase at 0, and a phase that is not finite is replaced by 0
  // below.
  const double phase = p.OscillationTick / (30.0 / p.Frequency);
  const double f = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
  const double w = OscillationWave(p.Wave, static_cast<float>(f), e);
  Game().Scene.SetOffset(SaturateToInt(s * w * p.Amplitude), SaturateToInt(c * w * p.Amplitude));
  Draw(tick);
  if (AnyEffectBreak(tick)) {
    Game().Scene.SetOffset(0, 0);
    End();
  }
}

// --- viewport, animations

void WaitViewportMode(TTick& tick) {
  TWaitParameters& p = gWaitParameters;
  TGraphicComponent& scene = Game().Scene;
  ++p.ViewportStep;
  // The step is raised first, so a tick count of 1 or less lands on the target at once and the
  // division below never sees 0. The scroll bounds are applied only here, on arrival.
  if (p.ViewportStep >= p.ViewportTicks || Click(tick) || WheelAdvance(tick)) {
    scene.SetScroll(p.ViewportTargetX, p.ViewportTargetY);
    scene.SetScrollBounds(p.BoundsX0, p.BoundsY0, p.BoundsX1, p.BoundsY1);
    gWaitMode = WaitNone;
  } else {
    // The remaining distance shrinks with the square of the time left, fast at first and slow at
    // the end. From 100 to 0 in 4 ticks the scroll is about 56, 25 and 6, then 0.
    const double left = 1.0 - static_cast<double>(p.ViewportStep) / p.ViewportTicks;
    const double q = left * left;
    // The bounds are any i32, so their distance is taken in 64 bits.
    const auto eased = [q](int32_t start, int32_t target) {
      return SaturateToInt(target + static_cast<double>(int64_t{start} - target) * q);
    };
    scene.SetScroll(eased(p.ViewportStartX, p.ViewportTargetX),
                    eased(p.ViewportStartY, p.ViewportTargetY));
  }
  Draw(tick);
}

void WaitBgAnimationMode(TTick& tick) {
  Draw(tick);
  const int32_t mode = gWaitMode;
  const bool handled = HandleMessageWindowInput(tick.renderer, tick.sound, tick.settings,
                                                tick.input, tick.savesWritten);
  if (gWaitMode != mode) return;
  if (!handled && (Click(tick) || WheelAdvance(tick))) return End();
  const TAnimatedGraphic& background = Game().Scene.GetBackground(0);
  const int frames = background.GetFrameCount();
  // The extra ticks are counted only while the background stands on its last frame. A background
  // without frames starts counting them immediately.
  if (frames > 0 && background.GetFrame() + 1 != frames) return;
  if (--gWaitParameters.AnimationExtraTicks <= 0) End();
}

void WaitSpriteAnimationsMode(TTick& tick) {
  Draw(tick);
  if (Click(tick) || WheelAdvance(tick) || (Skipping(tick) && !Forced())) return EndAgain(tick);
  TGraphicComponent& scene = Game().Scene;
  // WaitCounter holds a sprite slot here, not a count; -1 waits until no sprite is moving.
  const int32_t slot = gInterpreter.WaitCounter;
  const bool still = slot == -1 ? !scene.AnyMoving() : !scene.GetSprite(slot).IsMoving();
  if (still) EndAgain(tick);
}

// --- title and extras

void SetAllRequests() {
  // Repeated on each tick the title runs, together with the title flag and TitleSequence.
  gInterpreter.BlockInputActions = 1;
  gInterpreter.BlockLogMode = 1;
  gInterpreter.BlockSkip = 1;
  gInterpreter.ForceTextWindow = 1;
}

constexpr int kTitleFlagVariable = 254;

void SetTitleFlag(float value) { Game().Variables.Floats()[kTitleFlagVariable] = value; }

void WaitTitleSetupMode(TTick& tick) {
  // However the title is reached (at start, after a restart, by the story's own jump at its
  // end), the story's last save point is gone: the title refuses saving as it does at start.
  DropSavePoint();
  GameHost().BeginExtras(tick);
  gWaitMode = WaitTitle;
  tick.again = true;
}

// The title screen as composed so far stays on display while the replayed scene starts.
void HoldTitleScreen(TTick& tick) {
  TOstrel& renderer = tick.renderer;
  // Captures alternate between slots 4 and 5, so a new capture does not overwrite the one taken
  // just before it. The screen has to be composed before it is captured, and the picture is then
  // added to a fresh list of cues.
  const int slot = gCaptureToggle + 4;
  renderer.ComposeNow();
  renderer.CaptureScreen(slot, false);
  renderer.BeginCues(true);
  renderer.AddImage(0, 0, slot, 1.0f, 0, 0);
  gCaptureToggle ^= 1;
}

void ReplayScene(TTick& tick, const std::string& label) {
  HoldTitleScreen(tick);
  gInterpreter.SystemCallReturnMode = WaitTitle;
  gWaitMode = WaitNone;
  ResetGameVariables(tick.settings);
  // Set after the variables are reset, so that the reset cannot undo it. The title writes 0 to the
  // same variable, which tells a replayed scene from the title.
  SetTitleFlag(1.0f);
  if (!Game().ScriptSystem.SystemCall(label, true)) {
    // The scene cannot run: the extras go on showing their scene list.
    gWaitMode = WaitTitle;
    SetTitleFlag(0.0f);
    GameHost().RefuseSceneReplay(tick);
    return;
  }
  gInterpreter.TitleSequence = 1;
  tick.again = true;
}

void WaitTitleMode(TTick& tick) {
  // A result other than the two handled below leaves the mode alone, so the extras run again on
  // the next tick.
  gTransitionStep = 0;
  SetAllRequests();
  SetTitleFlag(0.0f);
  gInterpreter.TitleSequence = 0;
  const TExtrasResult result = GameHost().RunExtras(tick);
  if (result.Kind == TExtrasResultKind::StartGame) {
    gWaitMode = WaitTitleExit;
    tick.again = true;
  } else if (result.Kind == TExtrasResultKind::ReplayScene) {
    ReplayScene(tick, result.Label);
  }
}

void WaitTitleExitMode(TTick& tick) {
  // The extras end before the scene and the capture surfaces are released, and only then does the
  // script go on.
  GameHost().EndExtras(tick);
  Game().Scene.ReleaseAll(tick.renderer);
  ClearCaptureSurfaces(tick.renderer);
  EndAgain(tick);
}

// --- movies

void WaitMovieStartMode(TTick& tick) {
  tick.renderer.BeginCues(true);
  Draw(tick);
  // Only bit 0 of the flags is looked at.
  GameHost().PlayMovie(gMoviePath, (gMovieFlags & 1) != 0);
  gWaitMode = WaitMovie;
  tick.again = true;
}

void WaitMovieMode(TTick& tick) {
  gInterpreter.BlockInputActions = 1;
  gInterpreter.ForceTextWindow = 1;
  gInterpreter.BlockLogMode = 1;
  if (tick.moviePlaying != nullptr) *tick.moviePlaying = 1;
  // Forced auto shields the movie from clicks, but not from the wheel advance. Skipping does not
  // end a movie.
  const bool clicked = !Forced() && (Click(tick) || RightClick(tick));
  if (!GameHost().IsMoviePlaying() || clicked || WheelAdvance(tick)) {
    gWaitMode = WaitMovieEnd;
    tick.again = true;
  }
}

// The press that ended the movie does not act again.
void WaitMovieEndMode(TTick& tick) {
  GameHost().StopMovie();
  tick.input.BeginFrame();
  for (const TInputButton button : {ButtonLeft, ButtonRight, ButtonMiddle}) {
    tick.input.Buttons[button].Held = 0;
  }
  // The chain hands over to NextWaitMode instead of ending, so that field must hold the mode to
  // continue with, WaitNone included.
  gWaitMode = gInterpreter.NextWaitMode;
  tick.again = true;
}

// A mode that can be entered needs a row here. The two timers share a handler, which tells them
// apart by gWaitMode.
constexpr TWaitModeHandler kWaitHandlers[] = {
    {WaitTimer, WaitTimerMode},
    {WaitTimerNoClick, WaitTimerMode},
    {WaitSoundEffect, WaitSoundEffectMode},
    {WaitTextReveal, WaitTextRevealMode},
    {WaitTextDelay, WaitTextDelayMode},
    {WaitTextComplete, WaitTextCompleteMode},
    {WaitPanDelay, WaitPanDelayMode},
    {WaitPan, WaitPanMode},
    {WaitBgmPosition, WaitBgmPositionMode},
    {WaitFlash, WaitFlashMode},
    {WaitQuake, WaitQuakeMode},
    {WaitFlashInOut, WaitFlashInOutMode},
    {WaitOscillate, WaitOscillateMode},
    {WaitViewport, WaitViewportMode},
    {WaitBgAnimation, WaitBgAnimationMode},
    {WaitSpriteAnimations, WaitSpriteAnimationsMode},
    {WaitTitleSetup, WaitTitleSetupMode},
    {WaitTitle, WaitTitleMode},
    {WaitTitleExit, WaitTitleExitMode},
    {WaitMovieStart, WaitMovieStartMode},
    {WaitMovie, WaitMovieMode},
    {WaitMovieEnd, WaitMovieEndMode},
};

}  // namespace

// Steps through fade-in, hold and fade-out, one call per tick, and returns false when nothing is
// left. With FadeIn 3, Hold 2 and FadeOut 3 the levels are 0.25, 0.5, 0.75, then 1 three times,
// then 0.75, 0.5, 0.25. Phase and PhaseCounter must be 0 at the start.
bool StepEnvelope(TWaitParameters& p, float& level) {
  if (p.Phase == 0) {
    if (p.PhaseCounter >= p.FadeIn) {
      // A finished fade-in falls through to the hold in the same call, so no tick passes without a
      // level.
      p.Phase = 1;
      p.PhaseCounter = 0;
    } else {
      ++p.PhaseCounter;
      level = static_cast<float>(static_cast<double>(p.PhaseCounter) /
                                 (static_cast<double>(p.FadeIn) + 1));
      return true;
    }
  }
  if (p.Phase == 1) {
    if (p.PhaseCounter < p.Hold) {
      ++p.PhaseCounter;
      level = 1.0f;
      return true;
    }
    // The change to fade-out gives one more tick at full level, so even with all three lengths at
    // 0 a single tick at 1 is shown.
    p.Phase = 2;
    p.PhaseCounter = 0;
    level = 1.0f;
    return true;
  }
  if (p.PhaseCounter >= p.FadeOut) return false;
  ++p.PhaseCounter;
  level = static_cast<float>(1.0 - static_cast<double>(p.PhaseCounter) /
                                       (static_cast<double>(p.FadeOut) + 1));
  return true;
}

// Each offset lasts two ticks and the sign alternates while the size shrinks: counts 0 and 1 give
// 128, 2 and 3 give -128, 4 and 5 give 128, 6 and 7 give -64, 8 and 9 give 64, and 10 gives -42.
int32_t QuakeOffset(int32_t waitCounter) {
  const int32_t k = waitCounter / 2 + 1;
  const float amplitude = (k % 2 != 0) ? 128.0f : -128.0f;
  const int32_t divisor = k / 2;
  // The first pair of ticks has k = 1 and a divisor of 0, so its offset is given directly.
  if (divisor == 0) return 128;
  return static_cast<int32_t>(amplitude / static_cast<float>(divisor));
}

float OscillationWave(int32_t wave, float f, float e) {
  switch (wave) {
    case 0:
      return f < 0.5f ? e : -e;
    case 1: {
      float ef = e;
      float ff = f;
      if (f >= 0.5f) {
        ef = -e;
        ff = f - 0.5f;
      }
      return ff < 0.25f ? 4 * ff * ef : (1 - 4 * ff) * ef;
    }
    case 2:
      return std::sin(2.0f * std::numbers::pi_v<float> * f) * e;
    default:
      // An unknown wave ignores the phase and returns the envelope itself, a steady push that
      // fades in and out.
      return e;
  }
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const TWaitModeHandler> WaitModeHandlers() { return kWaitHandlers; }
