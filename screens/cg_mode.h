// The CG gallery of the extras: 17 thumbnails with their counts of unlocked pictures, and
// the full-screen viewer that cross-fades through a group's unlocked pictures.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screens/title_screen.h"
#include "widgets/button_list.h"

class TOstrel;
struct TTick;

// The extras screens' pictures: their base, the back button in two looks.
inline constexpr int kExtrasBaseSlot = 262;
inline constexpr int kExtrasButtonNormalSlot = 263;
inline constexpr int kExtrasButtonRolloverSlot = 264;
// The CG gallery's frozen screen, the picture viewed and the first thumbnail.
inline constexpr int kCgFrozenSlot = 267;
inline constexpr int kCgPictureSlot = 268;
inline constexpr int kFirstCgThumbnailSlot = 269;
// The text layer of the counters.
inline constexpr int kCgCounterLayer = 3;
inline constexpr int32_t kCgFadeTicks = 15;
inline constexpr uint32_t kCgBackId = 0x8000;

// The thumbnail grid both extras screens share: three rows of five, then two centred.
inline constexpr int kGridThumbnailWidth = 235;
inline constexpr int kGridThumbnailHeight = 176;
struct TGridPosition {
  int16_t X, Y;
};
inline constexpr std::array<TGridPosition, 17> gCgPositions = {{
    {34, 131},
    {275, 131},
    {516, 131},
    {757, 131},
    {998, 131},  //
    {34, 314},
    {275, 314},
    {516, 314},
    {757, 314},
    {998, 314},  //
    {34, 497},
    {275, 497},
    {516, 497},
    {757, 497},
    {998, 497},  //
    {388, 680},
    {629, 680},
}};

// The thumbnail of the CG groups whose first picture begins with the prefix.
struct TCgThumbnail {
  std::string_view Prefix;
  std::string_view Thumbnail;
};
extern const std::array<TCgThumbnail, 17> gCgThumbnails;

struct TCgGroupState {
  uint8_t Shown = 0;
  int32_t Unlocked = 0;
  int32_t Total = 0;
  std::vector<std::string> Names;  // the unlocked pictures, in group order
};

enum TCgViewerPhase : int32_t { CgGrid = 0, CgViewerLoad = 1, CgViewerShow = 2 };

// The gallery between ticks. Main thread only.
struct TCgModeState {
  std::array<TCgGroupState, 17> Groups;
  TCgViewerPhase Phase = CgGrid;
  int32_t ViewerGroup = 0;
  int32_t ViewerIndex = 0;
  int32_t FadeCounter = 0;
  bool ReturnFade = false;
  void Reset() { *this = TCgModeState{}; }
};
extern TCgModeState gCgMode;
extern TButtonList gCgButtons;
extern TButtonList gCgBackButton;

// The 17 grid buttons, Id 1 << k at grid position k, clicked on release, without pictures or
// sounds of their own.
void BuildThumbnailButtons(std::span<TButton> buttons, TButtonPredicate isEnabled);
// The extras screens' back button with the given id.
TButton ExtrasBackButton(uint32_t id);
// Thumbnail k's picture, veiled unless hovered; nothing for an empty slot.
void DrawThumbnail(TOstrel& renderer, int slot, int k, bool veiled);
// The base picture and the back button's looks of an extras screen.
void LoadExtrasScreenImages(TOstrel& renderer, std::string_view screen);

void OpenCgMode(TOstrel& renderer);
// The groups' states from the CG bank, and the thumbnails of the groups with unlocked
// pictures.
void LoadCgPage(TOstrel& renderer, bool forced);
TExtrasState CgModeFrame(TTick& tick);
bool IsCgGroupShown(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint32_t id,
                    const TInputState& input);
void ThumbnailClick(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                    uint8_t* savesChanged, uint32_t id, const TInputState& input);
void ResetCgMode();
