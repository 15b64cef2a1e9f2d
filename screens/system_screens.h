// The system screens' dispatch: which screen is open, the per-tick entry points the game
// reaches through its host, the confirmation before an action, the system
// images, the text layers' sizes and the "-X" option.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;

enum TSystemScreen : int { ScreenNone = 0, ScreenSaveLoad = 2 };
// The open screen; changed only by opening and closing the save/load screen, by
// ResetSystemScreens and by CloseSystemScreen.
extern TSystemScreen gSystemScreen;

// A picture of "misc/grp.pk" and the image slot it is loaded into at start.
struct TSystemImage {
  int32_t Slot;
  const char* Name;
};
extern const std::array<TSystemImage, 15> gSystemImages;

// What the game's host (screens/screens_host.h) answers for the calls of the same names.
namespace screens {
// First in every tick: the menu's request bytes against their values of the last tick.
void PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound, TSettings& settings);
bool IsSystemScreenOpen();
void RunSystemScreen(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                     TSettings& settings, uint8_t* savesChanged);
// No screen open, the message-window buttons reset, and both request bytes and both
// remembered values cleared: a reset over a menu-opened screen leaves no request behind.
void ResetSystemScreens(TSettings& settings);
// The 15 system images in table order, then the save screen's first page.
void LoadSystemImages(TOstrel& renderer);
}  // namespace screens

// The shell's yes/no question (CP932 text); without one every question is answered "no".
void SetConfirmQuestion(std::function<bool(std::string_view text)> ask);
void ResetConfirmQuestion();

// An OnClick of the extras screens' back buttons: closes whichever screen is open.
void CloseSystemScreen(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                       uint8_t* savesChanged, uint32_t id, const TInputState& input);

// What runs once the player agreed.
using TConfirmAction = void (*)(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                                uint8_t* savesChanged, const TInputState& input);
// "key:text": with NoConfirmDialog the action runs at once; otherwise the text after the
// first ":" (the whole message without one) is asked, and a yes runs the action.
void AskConfirm(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint8_t* savesChanged,
                const TInputState& input, std::string_view message, TConfirmAction action);
inline constexpr std::string_view kOverwriteDataMessage =
    "OVERWRITE_DATA:\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
inline constexpr std::string_view kLoadDataMessage =
    "LOAD_DATA:\x83\x8d\x81\x5b\x83\x68\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";

// The text layers the shell builds fonts for: their count and pixel sizes.
int SystemFontCount();
// The size of layer i; 0 outside the table.
int SystemFontSize(int i);

// The text after "-X": "logwidth=N" (any case) sets the backlog's characters per line to N
// when N is 1 to 51, the widths whose column fits the screen; anything else keeps the width.
void ApplyExtraOption(std::string_view text);
inline constexpr int32_t kMaxBacklogWidth = 51;
