// The save/load screen: page tabs, slot buttons from a template, the page's headers and
// thumbnails, and the save and load actions that run inside the slot list's click.
#include "screens/save_load_screen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/settings.h"
#include "game/game_run.h"
#include "game/save_files.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "screens/system_screens.h"
#include "sound/sound_manager.h"

namespace {

// Sound numbers passed to PlayBankSound with bank 0, or given to the buttons as their press sound.
constexpr int kTabSound = 3;
constexpr int kSlotSound = 1;
constexpr int kBackSound = 2;
constexpr int kTabNormalSlot = 58, kTabRolloverSlot = 59, kTabDownSlot = 60;
constexpr int kFrameNormalSlot = 65, kFrameRolloverSlot = 66;
// The slot frame lies up and left of the anchor, where the texts are measured from.
constexpr int kFrameOffsetX = -363, kFrameOffsetY = -7;
constexpr int kFrameWidth = 528, kFrameHeight = 134;
constexpr int kBlack = 0x000000, kWhite = 0xffffff;
constexpr std::string_view kDateSeparator = " - ";

// Tabs differ only in Id, x and width. The source position of each image equals the tab's place on
// the screen, so moving a tab also moves the part of the picture it is cut from.
constexpr TButton PageTab(uint32_t id, int16_t x, int16_t w) {
  TButton b;
  b.Id = id;
  b.HitX = b.DstX = x;
  b.HitY = b.DstY = 890;
  b.HitW = b.DstW = w;
  b.HitH = b.DstH = 70;
  b.ImageNormal = {kTabNormalSlot, x, 890};
  b.ImageRollover = {kTabRolloverSlot, x, 890};
  b.ImageDown = {kTabDownSlot, x, 890};
  b.OnClick = SelectPageTab;
  b.IsChecked = IsPageTabShown;
  b.PressSound = kTabSound;
  b.ClickOnRelease = 1;
  return b;
}

// Each Id is a single bit whose position is the page: 0x08 is bit 3, page 3. The tabs touch
// without gaps, as 376 + 116 = 492 shows, so a changed width needs the next x changed too.
constexpr std::array<TButton, kSlotPages> kPageTabTemplates = {
    PageTab(0x01, 376, 116), PageTab(0x02, 492, 108), PageTab(0x04, 600, 108),
    PageTab(0x08, 708, 106), PageTab(0x10, 814, 114),
};

// All positions are relative to the slot's anchor and the Id is left open; PlaceSlotButton fills
// in both. Rollover and down share one image, and so do normal and disabled.
constexpr TButton SlotTemplate(TButtonClick onClick, TButtonPredicate isEnabled) {
  TButton b;
  b.HitX = b.DstX = kFrameOffsetX;
  b.HitY = b.DstY = kFrameOffsetY;
  b.HitW = b.DstW = kFrameWidth;
  b.HitH = b.DstH = kFrameHeight;
  b.ImageNormal = {kFrameNormalSlot, kFrameOffsetX, kFrameOffsetY};
  b.ImageRollover = {kFrameRolloverSlot, kFrameOffsetX, kFrameOffsetY};
  b.ImageDown = {kFrameRolloverSlot, kFrameOffsetX, kFrameOffsetY};
  b.ImageDisabled = {kFrameNormalSlot, kFrameOffsetX, kFrameOffsetY};
  b.OnClick = onClick;
  b.IsEnabled = isEnabled;
  b.PressSound = kSlotSound;
  b.ClickOnRelease = 1;
  return b;
}

// Saving needs no predicate, since SaveSlotClick handles both empty and used slots. Loading gets
// IsSlotUsed, which is false for an empty slot.
constexpr TButton kSaveSlotTemplate = SlotTemplate(SaveSlotClick, nullptr);
constexpr TButton kLoadSlotTemplate = SlotTemplate(LoadSlotClick, IsSlotUsed);

// Working copies that may be rewritten while the templates stay constant. They are defined ahead
// of gPageTabs and gSlotButtons, which are constructed from them.
std::array<TButton, kSlotPages> gPageTabItems = kPageTabTemplates;
std::array<TButton, kSlotsPerPage> gSlotButtonItems{};
// Wheel notches not yet turned into pages (touchpads scroll in fractions).
float gWheelNotches = 0;

constexpr std::array<TSlotPosition, kSlotsPerPage> SlotPositions() {
  std::array<TSlotPosition, kSlotsPerPage> positions{};
  for (int k = 0; k < kSlotsPerPage; ++k) {
    // Indexes 0 to 4 run down the left column and 5 to 9 down the right one: k = 7 gives x 1023
    // and y 155 + 152 * 2 = 459.
    positions[static_cast<size_t>(k)] = {k < 5 ? 471 : 1023, 155 + 152 * (k % 5)};
  }
  return positions;
}

// The build modes count as well, so the answer is right both before and after BuildSlotButtons has
// run.
bool IsSaveMode() { return gSaveLoadMode == SaveLoadBuildSave || gSaveLoadMode == SaveLoadSave; }

// The remainder of a negative number is negative or zero in C++, so 5 is added before the second
// remainder: -1 gives 4, and 7 gives 2. Paging back from the first page thus reaches the last.
int PageOf(int page) { return ((page % kSlotPages) + kSlotPages) % kSlotPages; }

// The index of a slot button's Id, or -1 for an Id no slot has.
int SlotIndex(uint32_t id) {
  const int k = LowestSetBit(id);
  return k < kSlotsPerPage ? k : -1;
}

void Offset(TButtonImage& image, TSlotPosition anchor) {
  // -1 marks an image the button does not have; it is left as it is.
  if (image.Slot == -1) return;
  image.X = static_cast<int16_t>(image.X + anchor.X);
  image.Y = static_cast<int16_t>(image.Y + anchor.Y);
}

// Pads to two digits, so 7 becomes the double-byte forms of 0 and 7. The number must not be
// negative, since a minus sign would index outside the digit table.
std::string FullWidthNumber(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", number);
  std::string text;
  for (const char* c = digits; *c != 0; ++c)
    text += gFullWidthDigits[static_cast<size_t>(*c - '0')];
  return text;
}

// One slot of the page from its file: the texts, and the thumbnail when the header holds
// one of the stored size (else the thumbnail slot is emptied, so no other picture shows).
void ReadSlot(TOstrel& renderer, int page, int k) {
  TSlotInfo& info = gSlotInfo[static_cast<size_t>(k)];
  // Cleared first, so an empty slot does not keep texts from the page shown before.
  info = TSlotInfo{};
  TImage thumbnail;
  const std::string text =
      GetSlotCaption(0, page * kSlotsPerPage + k, &info.Used, false, true, &thumbnail);
  const int slot = ThumbnailSlot(k);
  info.HasThumbnail = info.Used && thumbnail.GetWidth() == kThumbnailWidth &&
                      thumbnail.GetHeight() == kThumbnailHeight;
  if (info.HasThumbnail) {
    renderer.LoadSlotFromImage(slot, thumbnail);
  } else {
    renderer.ReleaseSlot(slot);
  }
  // Returns only after the thumbnail slot was filled or released, so an empty save slot also drops
  // an old picture.
  if (!info.Used) return;
  info.Number = duzaz::TString(FullWidthNumber(page * kSlotsPerPage + k + 1));
  const size_t separator = text.find(kDateSeparator);
  const std::string_view whole(text);
  // Without a separator the position is npos, so the whole text becomes the date and the caption
  // stays empty. Only the first separator cuts; later ones remain in the caption.
  info.Date = duzaz::TString(whole.substr(0, separator));
  if (separator != std::string::npos) {
    info.Caption = duzaz::TString(whole.substr(separator + kDateSeparator.size()));
  }
  // The numbers match the layers DrawSlot uses for the same texts. The caption is prepared for
  // both 4 and 5 because DrawSlot splits it into a part on each.
  renderer.PrepareText(4, info.Number.NarrowView());
  renderer.PrepareText(3, info.Date.NarrowView());
  renderer.PrepareText(4, info.Caption.NarrowView());
  renderer.PrepareText(5, info.Caption.NarrowView());
}

// A text black one pixel right and down, then white at its place; nothing when empty.
void DrawShadowedText(TOstrel& renderer, int x, int y, int layer, std::string_view text,
                      int pitch) {
  if (text.empty()) return;
  renderer.AddText(x + 1, y + 1, layer, text, pitch, pitch, kBlack, 1.0f);
  renderer.AddText(x, y, layer, text, pitch, pitch, kWhite, 1.0f);
}

void DrawSlot(TOstrel& renderer, int k) {
  const TSlotInfo& info = gSlotInfo[static_cast<size_t>(k)];
  const auto [x, y] = gSlotPositions[static_cast<size_t>(k)];
  if (info.HasThumbnail) renderer.AddImage(x, y, ThumbnailSlot(k), 1.0f, 0, 0);
  const std::string_view caption = info.Caption.NarrowView();
  const size_t blank = caption.find(' ');
  // The caption is split at its first space: "One two three" puts "One" on the upper line and "two
  // three" on the smaller lower one. Without a space the upper line stays empty and the whole
  // caption goes to the lower.
  const std::string_view first = blank == std::string_view::npos ? "" : caption.substr(0, blank);
  const std::string_view second =
      blank == std::string_view::npos ? caption : caption.substr(blank + 1);
  DrawShadowedText(renderer, x - 330, y + 8, 4, info.Number.NarrowView(), 24);
  DrawShadowedText(renderer, x - 230, y + 11, 3, info.Date.NarrowView(), 20);
  DrawShadowedText(renderer, x - 330, y + 54, 4, first, 24);
  DrawShadowedText(renderer, x - 330, y + 86, 5, second, 16);
}

// Whole notches turn pages, down the wheel to the next page; the fraction waits.
void TurnPagesByWheel(TOstrel& renderer, TSoundManager& sound, const TInputState& input) {
  // Three steps of 0.4 add up to 1.2: one page turns and 0.2 waits for the next frame. Truncating
  // goes toward zero, so both directions act alike.
  gWheelNotches += input.Wheel;
  const float whole = std::trunc(gWheelNotches);
  if (whole == 0) return;
  gWheelNotches -= whole;
  // Reduced while still a float, so the cast to int only sees -4 to 4. Five notches give 0: the
  // sound plays, but LoadSlotPage finds the same page and reads nothing.
  const int pages = static_cast<int>(std::fmod(whole, static_cast<float>(kSlotPages)));
  sound.PlayBankSound(0, kTabSound, 1.0f);
  // Subtracted because wheel-down is negative: -1 on page 0 asks for page 1. LoadSlotPage wraps
  // results such as -1 or 5.
  LoadSlotPage(renderer, gSlotPage - pages, false);
}

}  // namespace

TSaveLoadMode gSaveLoadMode = SaveLoadBuildSave;
int gSlotPage = 0;
int gSelectedSlot = 0;
int gThumbnailBank = 0;
std::array<TSlotInfo, kSlotsPerPage> gSlotInfo{};
TButtonList gPageTabs{gPageTabItems};
TButtonList gSlotButtons{gSlotButtonItems};
// Each entry is two bytes and a terminating zero, so FullWidthNumber can append it as a C string.
const std::array<char[3], 10> gFullWidthDigits = {{"\x82\x4f", "\x82\x50", "\x82\x51", "\x82\x52",
                                                   "\x82\x53", "\x82\x54", "\x82\x55", "\x82\x56",
                                                   "\x82\x57", "\x82\x58"}};
const std::array<TSlotPosition, kSlotsPerPage> gSlotPositions = SlotPositions();

// Bank 0 uses image slots 67 to 76 and bank 1 uses 77 to 86; index 3 in bank 1 is 80.
int ThumbnailSlot(int k) { return kFirstThumbnailSlot + kSlotsPerPage * gThumbnailBank + k; }

const TButton& SaveSlotTemplate() { return kSaveSlotTemplate; }
const TButton& LoadSlotTemplate() { return kLoadSlotTemplate; }
std::span<const TButton, kSlotPages> PageTabTemplates() { return kPageTabTemplates; }

// Only sets the state; the slot files are read by the first SaveLoadScreenFrame. gSlotPage is
// kept, so the screen returns to the page last shown, and a leftover wheel fraction is dropped so
// it cannot turn that page.
void OpenSaveLoadScreen(TOstrel& /*renderer*/, bool isSave) {
  gSystemScreen = ScreenSaveLoad;
  gSaveLoadMode = isSave ? SaveLoadBuildSave : SaveLoadBuildLoad;
  gPageTabItems = kPageTabTemplates;
  gWheelNotches = 0;
}

void SaveLoadScreenFrame(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                         TSettings& settings, uint8_t* savesChanged) {
  // Must come before the lists are updated and the slots drawn, because it fills the buttons and
  // gSlotInfo they use.
  if (gSaveLoadMode == SaveLoadBuildSave || gSaveLoadMode == SaveLoadBuildLoad) {
    BuildSlotButtons(renderer);
  }
  renderer.AddImage(0, 0, IsSaveMode() ? kSaveBaseSlot : kLoadBaseSlot, 1.0f, 0, 0);
  // Runs before the tabs are updated, so IsPageTabShown already compares with the new page in this
  // frame.
  TurnPagesByWheel(renderer, sound, input);
  gPageTabs.ResetIfStale();
  gSlotButtons.ResetIfStale();
  gPageTabs.Update(renderer, sound, input, settings, savesChanged);
  gSlotButtons.Update(renderer, sound, input, settings, savesChanged);
  // Drawn after the slot list's update, so a save into an empty slot, which re-reads the page
  // during the click, shows in the same frame.
  for (int k = 0; k < kSlotsPerPage; ++k) {
    if (gSlotInfo[static_cast<size_t>(k)].Used) DrawSlot(renderer, k);
  }
  if (input.Buttons[ButtonRight].Clicked) CloseSaveLoadScreenWithSound(sound, settings);
}

// Works on a copy, since the template serves all ten slots. Index 7 gets Id 0x80 and its frame at
// x 1023 - 363 = 660, y 459 - 7 = 452.
TButton PlaceSlotButton(const TButton& slotTemplate, int k) {
  const TSlotPosition anchor = gSlotPositions[static_cast<size_t>(k)];
  TButton b = slotTemplate;
  b.Id = 1u << k;
  b.HitX = static_cast<int16_t>(b.HitX + anchor.X);
  b.HitY = static_cast<int16_t>(b.HitY + anchor.Y);
  b.DstX = static_cast<int16_t>(b.DstX + anchor.X);
  b.DstY = static_cast<int16_t>(b.DstY + anchor.Y);
  for (TButtonImage* image : {&b.ImageNormal, &b.ImageRollover, &b.ImageDown, &b.ImageDisabled}) {
    Offset(*image, anchor);
  }
  return b;
}

void BuildSlotButtons(TOstrel& renderer) {
  const bool save = IsSaveMode();
  const TButton& slotTemplate = save ? kSaveSlotTemplate : kLoadSlotTemplate;
  for (int k = 0; k < kSlotsPerPage; ++k) {
    gSlotButtonItems[static_cast<size_t>(k)] = PlaceSlotButton(slotTemplate, k);
  }
  gPageTabs.Reset();
  gSlotButtons.Reset();
  // Forced, because the page number is the same as before while the files behind it may have
  // changed.
  LoadSlotPage(renderer, gSlotPage, true);
  // Set last, and to a mode that is not a build mode, so the following frames do not rebuild the
  // buttons and read all ten files again.
  gSaveLoadMode = save ? SaveLoadSave : SaveLoadLoad;
}

void LoadSlotPage(TOstrel& renderer, int page, bool force) {
  const int p = PageOf(page);
  if (p == gSlotPage && !force) return;
  // The page shown keeps its pictures until the new one replaces it in the other bank.
  gThumbnailBank ^= 1;
  // Comes after the bank flip, because ReadSlot takes its target from ThumbnailSlot, which depends
  // on gThumbnailBank.
  for (int k = 0; k < kSlotsPerPage; ++k) ReadSlot(renderer, p, k);
  gSlotPage = p;
}

void ResetSlotPage() { gSlotPage = 0; }

void SelectPageTab(TOstrel& renderer, TSoundManager&, TSettings&, uint8_t*, uint32_t id,
                   const TInputState&) {
  LoadSlotPage(renderer, LowestSetBit(id), false);
}

bool IsPageTabShown(TOstrel&, TSoundManager&, TSettings&, uint32_t id, const TInputState&) {
  return LowestSetBit(id) == gSlotPage;
}

void SaveSlotClick(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                   uint8_t* savesChanged, uint32_t id, const TInputState& input) {
  const int k = SlotIndex(id);
  if (k < 0) return;
  // The slot is stored globally because the confirmed action gets no slot number;
  // SaveToSelectedSlot reads it from here. It must be set before either path below: page 2, index
  // 3 gives 23.
  gSelectedSlot = gSlotPage * kSlotsPerPage + k;
  if (gSlotInfo[static_cast<size_t>(k)].Used) {
    AskConfirm(renderer, sound, settings, savesChanged, input, kOverwriteDataMessage,
               SaveToSelectedSlot);
  } else {
    SaveToSelectedSlot(renderer, sound, settings, savesChanged, input);
  }
}

void LoadSlotClick(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                   uint8_t* savesChanged, uint32_t id, const TInputState& input) {
  const int k = SlotIndex(id);
  if (k < 0) return;
  // Set before the question is asked, since LoadFromSelectedSlot takes its slot from
  // gSelectedSlot.
  gSelectedSlot = gSlotPage * kSlotsPerPage + k;
  AskConfirm(renderer, sound, settings, savesChanged, input, kLoadDataMessage,
             LoadFromSelectedSlot);
}

// Reads what ReadSlot found when the page was read, not the file itself, so the page must be
// re-read after a save.
bool IsSlotUsed(TOstrel&, TSoundManager&, TSettings&, uint32_t id, const TInputState&) {
  const int k = SlotIndex(id);
  return k >= 0 && gSlotInfo[static_cast<size_t>(k)].Used != 0;
}

void SaveToSelectedSlot(TOstrel& renderer, TSoundManager& sound, TSettings&, uint8_t* savesChanged,
                        const TInputState&) {
  if (!SaveGame(renderer, gSelectedSlot, 0, true)) {
    sound.PlayBankSound(0, kBackSound, 1.0f);
    return;
  }
  // Selects the save template for BuildSlotButtons, which moves the mode on to SaveLoadSave before
  // this function returns.
  gSaveLoadMode = SaveLoadBuildSave;
  // Tells the caller that the save files changed; it is set only after a successful save, and the
  // pointer may be null.
  if (savesChanged != nullptr) *savesChanged = 1;
  // Re-reads the page, so the new save's date, caption and thumbnail replace the old ones.
  BuildSlotButtons(renderer);
}

void LoadFromSelectedSlot(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint8_t*,
                          const TInputState&) {
  if (!LoadGame(renderer, sound, settings, gSelectedSlot)) {
    sound.PlayBankSound(0, kBackSound, 1.0f);
    return;
  }
  // Reached only after a successful load; a failed one returns earlier and leaves the requests and
  // the open screen as they are.
  CloseSaveLoadScreen(settings);
}

// Clears both requests, whichever one opened the screen. The page and the slot data stay for the
// next opening.
void CloseSaveLoadScreen(TSettings& settings) {
  settings.SaveScreenRequest = 0;
  settings.LoadScreenRequest = 0;
  gSystemScreen = ScreenNone;
}

void CloseSaveLoadScreenWithSound(TSoundManager& sound, TSettings& settings) {
  CloseSaveLoadScreen(settings);
  sound.PlayBankSound(0, kBackSound, 1.0f);
}

void ResetSaveLoadScreenState() {
  gSaveLoadMode = SaveLoadBuildSave;
  gSlotPage = 0;
  gSelectedSlot = 0;
  gThumbnailBank = 0;
  gSlotInfo = {};
  gPageTabItems = kPageTabTemplates;
  gSlotButtonItems = {};
  gPageTabs.Reset();
  gSlotButtons.Reset();
  // The pressed masks are cleared separately from the lists' Reset, so no button still counts as
  // held down.
  gPageTabs.PressedMask = gSlotButtons.PressedMask = 0;
  gWheelNotches = 0;
}
