// The CG gallery: the grid with its counters and veils, and the viewer's load and show steps.
#include "screens/cg_mode.h"

#include <cstdio>

#include "foundation/settings.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "screens/extras.h"
#include "screens/system_screens.h"
#include "sound/sound_manager.h"

// Runs the CG gallery: a grid of thumbnails with unlocked counts, and a viewer that steps through
// one group's unlocked pictures. OpenCgMode must come first; it loads the pictures, fills the
// button tables and has LoadCgPage count the groups. CgModeFrame then acts on the phase kept in
// gCgMode. A click on a group with unlocked pictures leads from GridFrame into ViewerLoad, and
// presses in ViewerShow call ViewerLoad again until the index runs past the last name, which
// brings the grid back under a fade.
TCgModeState gCgMode;

namespace {

constexpr int kCounterPitch = 20;
// The counter ends 4 pixels inside the 235-pixel thumbnail, and its row, 152 + 20 = 172, stays
// within the height of 176.
constexpr int kCounterRight = 231;
constexpr int kCounterTop = 152;
constexpr int kCounterWhite = 0xffffff;
constexpr int kCounterComplete = 0xffff40;
constexpr int kCounterPartial = 0xff8080;
constexpr float kVeilOpacity = 0.5f;
constexpr std::string_view kCgArchivePrefix = "misc/bg.pk:";

std::array<TButton, 17> gCgButtonTable;
TButton gCgBackButtonTable[1];

// The first thumbnail entry whose prefix begins the name, or -1.
int ThumbnailOf(std::string_view firstName) {
  // The index found is also the grid position, the button bit and the offset of the image slot.
  for (size_t k = 0; k < gCgThumbnails.size(); ++k) {
    if (firstName.starts_with(gCgThumbnails[k].Prefix)) return static_cast<int>(k);
  }
  return -1;
}

// Black at (+1, +1), then the text in its colour.
void DrawShadowedText(TOstrel& renderer, int x, int y, const std::string& text, int colour) {
  renderer.AddText(x + 1, y + 1, kCgCounterLayer, text, kCounterPitch, kCounterPitch, 0x000000,
                   1.0f);
  renderer.AddText(x, y, kCgCounterLayer, text, kCounterPitch, kCounterPitch, colour, 1.0f);
}

// "unlocked/total", right-aligned to end at x + 231.
void DrawCounter(TOstrel& renderer, const TGridPosition& at, const TCgGroupState& group) {
  char total[16];
  char unlocked[16];
  std::snprintf(total, sizeof total, "/%d", static_cast<int>(group.Total));
  std::snprintf(unlocked, sizeof unlocked, "%d", static_cast<int>(group.Unlocked));
  const std::string t = total, u = unlocked;
  // Each character advances half the pitch, 10 pixels. For "3/12" in the first cell (X = 34),
  // "/12" starts at 34 + 231 - 30 = 235 and "3" at 225, so the text ends at 265.
  const int x0 = at.X + kCounterRight - kCounterPitch / 2 * static_cast<int>(t.size());
  const int x1 = x0 - kCounterPitch / 2 * static_cast<int>(u.size());
  const int y = at.Y + kCounterTop;
  DrawShadowedText(renderer, x0, y, t, kCounterWhite);
  // 0 of 0 does not come up here: LoadCgPage marks a group as shown only if it has a name, so
  // Total is at least 1.
  DrawShadowedText(renderer, x1, y, u,
                   group.Unlocked == group.Total ? kCounterComplete : kCounterPartial);
}

void DrawGrid(TTick& tick) {
  TOstrel& renderer = tick.renderer;
  renderer.AddImage(0, 0, kExtrasBaseSlot, 1.0f, 0, 0);
  // The lists are updated before the loop below reads HoverMask and before GridFrame reads
  // ClickedMask.
  for (TButtonList* list : {&gCgButtons, &gCgBackButton}) {
    list->ResetIfStale();
    list->Update(renderer, tick.sound, tick.input, tick.settings, tick.savesWritten);
  }
  for (size_t k = 0; k < gCgMode.Groups.size(); ++k) {
    const TCgGroupState& group = gCgMode.Groups[k];
    if (!group.Shown) continue;
    const bool hovered = (gCgButtons.HoverMask & (1u << k)) != 0;
    // A group with nothing unlocked has no picture in its slot, so a veil would only darken the
    // background.
    DrawThumbnail(renderer, kFirstCgThumbnailSlot + static_cast<int>(k), static_cast<int>(k),
                  group.Unlocked > 0 && !hovered);
    DrawCounter(renderer, gCgPositions[k], group);
  }
}

// The order matters: what this tick has queued is composed, then captured, and only then does a
// new cue list start with the capture as its first picture. Fades lay this capture over whatever
// comes next.
void Freeze(TOstrel& renderer) {
  renderer.ComposeNow();
  renderer.CaptureScreen(kCgFrozenSlot, false);
  renderer.BeginCues(true);
  renderer.AddImage(0, 0, kCgFrozenSlot, 1.0f, 0, 0);
}

// The variant picture without the file-error prompt first; the plain one with it after.
void LoadViewedPicture(TTick& tick, const std::string& name) {
  const duzaz::TString variant =
      VariantImageName(duzaz::TString(std::string_view(name)), &tick.settings);
  std::string first(kCgArchivePrefix);
  first += variant.NarrowView();
  // A variant that does not load is no error, as not every picture needs one; the plain name is
  // then tried in the same slot.
  if (LoadSgImage(tick.renderer, kCgPictureSlot, first, false)) return;
  LoadSgImage(tick.renderer, kCgPictureSlot, std::string(kCgArchivePrefix) + name, true);
}

// Serves opening, stepping and leaving alike, with ViewerIndex deciding which. The index counts
// unlocked names only: with three of them, 0 to 2 show a picture and 3 returns to the grid.
void ViewerLoad(TTick& tick) {
  Freeze(tick.renderer);
  const std::vector<std::string>& names =
      gCgMode.Groups[static_cast<size_t>(gCgMode.ViewerGroup)].Names;
  gCgMode.FadeCounter = 0;
  if (gCgMode.ViewerIndex >= 0 && static_cast<size_t>(gCgMode.ViewerIndex) < names.size()) {
    LoadViewedPicture(tick, names[static_cast<size_t>(gCgMode.ViewerIndex)]);
    gCgMode.Phase = CgViewerShow;
  } else {
    // The capture just made still shows the last picture, and the counter is back at 0, so
    // GridFrame can fade that picture out over the grid.
    gCgMode.Phase = CgGrid;
    gCgMode.ReturnFade = true;
  }
}

void ViewerShow(TTick& tick) {
  tick.renderer.AddImage(0, 0, kCgPictureSlot, 1.0f, 0, 0);
  // The new picture lies underneath and the old screen is drawn over it for up to 15 ticks.
  if (gCgMode.FadeCounter < kCgFadeTicks) {
    ++gCgMode.FadeCounter;
    tick.renderer.AddImage(0, 0, kCgFrozenSlot, FadeOpacity(gCgMode.FadeCounter, kCgFadeTicks), 0,
                           0);
    // A press during the fade only ends it. The return below keeps the same press from also
    // turning to the next picture.
    if (LeftPress(tick) || RightPress(tick)) gCgMode.FadeCounter = kCgFadeTicks;
    return;
  }
  if (LeftPress(tick)) {
    tick.sound.PlayBankSound(0, kSoundNext, 1.0f);
    // On the last picture this makes the index equal to the number of names, and ViewerLoad then
    // leaves the viewer.
    ++gCgMode.ViewerIndex;
    ViewerLoad(tick);
  } else if (RightPress(tick)) {
    tick.sound.PlayBankSound(0, kSoundBack, 1.0f);
    // Jumps straight past the last name, so ViewerLoad takes its way back to the grid.
    gCgMode.ViewerIndex =
        static_cast<int32_t>(gCgMode.Groups[static_cast<size_t>(gCgMode.ViewerGroup)].Names.size());
    ViewerLoad(tick);
  }
}

TExtrasState GridFrame(TTick& tick) {
  DrawGrid(tick);
  // The grid is drawn and its buttons updated during the fade, but clicks are not acted on until
  // it is over.
  if (gCgMode.ReturnFade) {
    gCgMode.ReturnFade = StepFadeOver(tick, kCgFrozenSlot, gCgMode.FadeCounter, kCgFadeTicks);
    return ExtrasCgMode;
  }
  if (gCgButtons.ClickedMask != 0) {
    const int k = LowestSetBit(gCgButtons.ClickedMask);
    // A group can be shown with nothing unlocked. Its button still reports clicks, and they are
    // dropped here without a sound.
    if (k >= static_cast<int>(gCgMode.Groups.size()) ||
        gCgMode.Groups[static_cast<size_t>(k)].Unlocked == 0) {
      return ExtrasCgMode;
    }
    tick.sound.PlayBankSound(0, kSoundSelect, 1.0f);
    gCgMode.ViewerGroup = k;
    gCgMode.ViewerIndex = 0;
    gCgMode.Phase = CgViewerLoad;
    // Called in the same tick, so the capture takes in the grid just drawn. Unlocked is above 0,
    // so there is a first name to load.
    ViewerLoad(tick);
    return ExtrasCgMode;
  }
  if (gCgBackButton.ClickedMask != 0) return ExtrasTitle;
  // The right button plays its sound here, whereas the back button has a press sound of its own.
  if (RightPress(tick)) {
    tick.sound.PlayBankSound(0, kSoundBack, 1.0f);
    return ExtrasTitle;
  }
  return ExtrasCgMode;
}

}  // namespace

// The row number ties the tables together: "CG03-" is row 2, so it sits at (516, 131), has button
// id 1 << 2 = 4 and uses slot 269 + 2 = 271.
const std::array<TCgThumbnail, 17> gCgThumbnails = {{
    {"CG01-", "thumb_01"},
    {"CG02-", "thumb_02"},
    {"CG03-", "thumb_03"},
    {"CG04-", "thumb_04"},
    {"CG05-", "thumb_05"},
    {"CG06-", "thumb_06"},
    {"CG07-", "thumb_07"},
    {"CG08-", "thumb_08"},
    {"CG09-", "thumb_09"},
    {"CG10-", "thumb_10"},
    {"CG11-", "thumb_11"},
    {"CG12-", "thumb_12"},
    {"CG13-", "thumb_13"},
    {"CG14-", "thumb_14"},
    {"CG15-", "thumb_15"},
    {"CG16-", "thumb_16"},
    {"CG17-", "thumb_17"},
}};

TButtonList gCgButtons{gCgButtonTable};
TButtonList gCgBackButton{gCgBackButtonTable};

// Stops at the shorter of the table and the grid. Entries are replaced whole, so nothing from an
// earlier build remains.
void BuildThumbnailButtons(std::span<TButton> buttons, TButtonPredicate isEnabled) {
  for (size_t k = 0; k < buttons.size() && k < gCgPositions.size(); ++k) {
    TButton b;
    b.Id = 1u << k;
    b.HitX = b.DstX = gCgPositions[k].X;
    b.HitY = b.DstY = gCgPositions[k].Y;
    b.HitW = b.DstW = kGridThumbnailWidth;
    b.HitH = b.DstH = kGridThumbnailHeight;
    b.IsEnabled = isEnabled;
    b.OnClick = ThumbnailClick;
    b.ClickOnRelease = 1;
    buttons[k] = b;
  }
}

TButton ExtrasBackButton(uint32_t id) {
  TButton b;
  b.Id = id;
  b.HitX = b.DstX = 1008;
  b.HitY = b.DstY = 60;
  b.HitW = b.DstW = 240;
  b.HitH = b.DstH = 90;
  b.ImageNormal = {kExtrasButtonNormalSlot, b.DstX, b.DstY};
  b.ImageRollover = b.ImageDown = {kExtrasButtonRolloverSlot, b.DstX, b.DstY};
  b.OnClick = CloseSystemScreen;
  b.IsEnabled = AlwaysTrue;
  b.PressSound = kSoundSelect;
  b.ClickOnRelease = 1;
  return b;
}

void DrawThumbnail(TOstrel& renderer, int slot, int k, bool veiled) {
  const TGridPosition& at = gCgPositions[static_cast<size_t>(k)];
  renderer.AddImage(at.X, at.Y, slot, 1.0f, 0, 0);
  if (veiled) {
    renderer.AddFill(at.X, at.Y, kGridThumbnailWidth, kGridThumbnailHeight, 0x000000, kVeilOpacity,
                     0);
  }
}

// The screen's name is the stem of three files: "cgmode" gives "title/cgmode_base" and the two
// button looks. The slots are the same for any screen passed in, so each opening has to load its
// own pictures again.
void LoadExtrasScreenImages(TOstrel& renderer, std::string_view screen) {
  const std::string base = "title/" + std::string(screen);
  LoadSgImage(renderer, kExtrasBaseSlot, base + "_base");
  LoadSgImage(renderer, kExtrasButtonNormalSlot, base + "_button_normal");
  LoadSgImage(renderer, kExtrasButtonRolloverSlot, base + "_button_rollover");
}

void OpenCgMode(TOstrel& renderer) {
  LoadExtrasScreenImages(renderer, "cgmode");
  BuildThumbnailButtons(gCgButtonTable, IsCgGroupShown);
  // The id 0x8000 equals 1 << 15, the id of thumbnail 15. The back button has a list of its own,
  // so the two masks do not mix.
  gCgBackButtonTable[0] = ExtrasBackButton(kCgBackId);
  gCgButtons.Reset();
  gCgBackButton.Reset();
  // DrawCounter prints only digits and the slash, so these are the characters to prepare.
  renderer.PrepareText(kCgCounterLayer, "0123456789/");
  gCgMode.Phase = CgGrid;
  gCgMode.FadeCounter = 0;
  gCgMode.ReturnFade = false;
  LoadCgPage(renderer, true);
}

void LoadCgPage(TOstrel& renderer, bool /*forced*/) {
  // Cleared first, because the loop below adds to the counts and names instead of setting them.
  for (size_t k = 0; k < gCgMode.Groups.size(); ++k) {
    gCgMode.Groups[k] = TCgGroupState{};
    renderer.ReleaseSlot(kFirstCgThumbnailSlot + static_cast<int>(k));
  }
  const std::span<const float> cgv = GameExtrasBanks().Cgv;
  for (const TCgGroup& group : gCgGroups) {
    if (group.Names.empty()) continue;
    // The first name alone decides the thumbnail, so several groups may share one and their counts
    // add up: 2 of 5 and 0 of 3 show as 2/8.
    const int k = ThumbnailOf(group.Names[0]);
    if (k < 0) continue;
    TCgGroupState& state = gCgMode.Groups[static_cast<size_t>(k)];
    state.Shown = 1;
    const int before = state.Unlocked;
    for (size_t i = 0; i < group.Names.size(); ++i) {
      ++state.Total;
      if (!IsCgUnlocked(cgv, group, i)) continue;
      ++state.Unlocked;
      state.Names.emplace_back(group.Names[i]);
    }
    // Compared with the count before this group, so a group that adds no unlocked picture does not
    // load the shared thumbnail again.
    if (state.Unlocked > before) {
      LoadSgImage(
          renderer, kFirstCgThumbnailSlot + k,
          "misc/grp.pk:title/" + std::string(gCgThumbnails[static_cast<size_t>(k)].Thumbnail));
    }
  }
}

TExtrasState CgModeFrame(TTick& tick) {
  tick.renderer.BeginCues(true);
  switch (gCgMode.Phase) {
    case CgGrid:
      return GridFrame(tick);
    case CgViewerLoad:
      ViewerLoad(tick);
      return ExtrasCgMode;
    case CgViewerShow:
      ViewerShow(tick);
      return ExtrasCgMode;
  }
  return ExtrasCgMode;
}

// Turns the button's id back into its grid index, for example 0x20 into 5. Groups that are still
// locked pass as well; GridFrame sorts them out.
bool IsCgGroupShown(TOstrel&, TSoundManager&, TSettings&, uint32_t id, const TInputState&) {
  const int k = LowestSetBit(id);
  return k < static_cast<int>(gCgMode.Groups.size()) &&
         gCgMode.Groups[static_cast<size_t>(k)].Shown;
}

// Empty because GridFrame reads the click from ClickedMask instead.
void ThumbnailClick(TOstrel&, TSoundManager&, TSettings&, uint8_t*, uint32_t, const TInputState&) {}

void ResetCgMode() {
  gCgMode.Reset();
  gCgButtons.Reset();
  gCgBackButton.Reset();
}
