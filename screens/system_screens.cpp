// The system screens' dispatch and confirmations, the system images and the "-X" option.
#include "screens/system_screens.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/settings.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "game/text_instructions.h"
#include "screens/save_load_screen.h"
#include "sound/sound_manager.h"

TSystemScreen gSystemScreen = ScreenNone;

const std::array<TSystemImage, 15> gSystemImages = {{
    {40, "system/frame_button_normal"},
    {41, "system/frame_button_rollover"},
    {42, "system/frame_button_down"},
    {43, "system/frame_newtext"},
    {44, "system/frame_click"},
    {8, "system/backlog_base"},
    {9, "system/backlog_bar"},
    {10, "system/backlog_button"},
    {56, "system/save_base"},
    {57, "system/load_base"},
    {58, "system/saveload_button_normal"},
    {59, "system/saveload_button_rollover"},
    {60, "system/saveload_button_down"},
    {65, "system/saveload_slot_frame_normal"},
    {66, "system/saveload_slot_frame_rollover"},
}};

namespace {

constexpr int kSystemFontSizes[] = {28, 32, 25, 20, 24, 16, 32};

// The request bytes as the last tick's poll saw them; the menu keeps its own.
struct TRememberedRequests {
  uint8_t Save = 0;
  uint8_t Load = 0;
};
TRememberedRequests gRemembered;

// The static inside the function is built on first use, so setting the question does not depend on
// the construction order of globals in other source files.
std::function<bool(std::string_view)>& ConfirmQuestion() {
  static std::function<bool(std::string_view)> ask;
  return ask;
}

// Only the step between zero and nonzero counts; a request byte going from 1 to 2 is neither a
// rise nor a fall.
bool Rose(uint8_t before, uint8_t now) { return before == 0 && now != 0; }
bool Fell(uint8_t before, uint8_t now) { return before != 0 && now == 0; }

// A number as the system reads one: an optional sign, then the digits up to the first
// other character; no digit reads 0. Large values saturate instead of wrapping.
int64_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The cap is applied after each digit. The value before a step is at most 2^40, so ten times
    // it plus 9 still fits in 64 bits, however many digits follow.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 40);
  }
  return negative ? -value : value;
}

}  // namespace

namespace screens {

// Works on edges, not levels, so a request byte that stays set opens its screen once. One branch
// runs per tick, with save before load: if load falls in the tick in which save rises, the save
// screen opens and the close branch is not taken.
void PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound, TSettings& settings) {
  const uint8_t save = settings.SaveScreenRequest;
  const uint8_t load = settings.LoadScreenRequest;
  if (Rose(gRemembered.Save, save)) {
    OpenSaveLoadScreen(renderer, true);
  } else if (Rose(gRemembered.Load, load)) {
    OpenSaveLoadScreen(renderer, false);
  } else if (Fell(gRemembered.Save, save) || Fell(gRemembered.Load, load)) {
    CloseSaveLoadScreenWithSound(sound, settings);
  } else {
    GetFrameButtons().ResetIfStale();
  }
  // Stores the values read at the top, not the settings as they are after the calls above. Both
  // bytes are stored whichever branch ran, so a load rise that lost to a save rise is not acted on
  // in the next tick.
  gRemembered = {save, load};
}

bool IsSystemScreenOpen() { return gSystemScreen != ScreenNone; }

void RunSystemScreen(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                     TSettings& settings, uint8_t* savesChanged) {
  switch (gSystemScreen) {
    case ScreenSaveLoad:
      SaveLoadScreenFrame(renderer, sound, input, settings, savesChanged);
      break;
    case ScreenNone:
      break;
  }
}

void ResetSystemScreens(TSettings& settings) {
  gSystemScreen = ScreenNone;
  GetFrameButtons().Reset();
  settings.SaveScreenRequest = 0;
  settings.LoadScreenRequest = 0;
  gRemembered = {};
}

void LoadSystemImages(TOstrel& renderer) {
  for (const TSystemImage& image : gSystemImages) LoadSgImage(renderer, image.Slot, image.Name);
  ResetSlotPage();
}

}  // namespace screens

void SetConfirmQuestion(std::function<bool(std::string_view)> ask) {
  ConfirmQuestion() = std::move(ask);
}

void ResetConfirmQuestion() { ConfirmQuestion() = nullptr; }

void CloseSystemScreen(TOstrel&, TSoundManager&, TSettings&, uint8_t*, uint32_t,
                       const TInputState&) {
  // The unused parameters are there to fit the OnClick signature. Unlike ResetSystemScreens, this
  // leaves the request bytes and their remembered values alone.
  gSystemScreen = ScreenNone;
}

void AskConfirm(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint8_t* savesChanged,
                const TInputState& input, std::string_view message, TConfirmAction action) {
  if (!settings.NoConfirmDialog) {
    // Searching bytes is sound for CP932 text because the second byte of a two-byte character is
    // never ":". Later colons stay part of the question.
    const size_t colon = message.find(':');
    const std::string_view text =
        colon == std::string_view::npos ? message : message.substr(colon + 1);
    const auto& ask = ConfirmQuestion();
    // Returning here drops the action for good; nothing is kept to ask again in a later tick.
    if (!ask || !ask(text)) return;
  }
  action(renderer, sound, settings, savesChanged, input);
}

int SystemFontCount() { return static_cast<int>(std::size(kSystemFontSizes)); }

// With the seven sizes above, layer 0 gives 28 and layer 6 gives 32, while -1 and 7 give 0.
int SystemFontSize(int i) { return i >= 0 && i < SystemFontCount() ? kSystemFontSizes[i] : 0; }

void ApplyExtraOption(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Only ASCII letters are lowered, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const size_t equals = lowered.find('=');
  // "logwidth" alone would read as 0, which breaks the backlog's line breaking.
  if (equals == std::string::npos) return;
  // The key must match in full, so "logwidth =40" with a space before the sign is ignored.
  if (std::string_view(lowered).substr(0, equals) != "logwidth") return;
  const int64_t width = LeadingInteger(std::string_view(lowered).substr(equals + 1));
  // "LogWidth=40x" sets 40. "logwidth=" reads as 0 and "logwidth=60" is above 51, so both keep the
  // old width. Testing before the cast also stops a capped value of 2^40 from being cut down to 32
  // bits.
  if (width >= 1 && width <= kMaxBacklogWidth) gBacklogWidth = static_cast<int32_t>(width);
}
