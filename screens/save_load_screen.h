// The save/load screen: the 50 manual slots as 5 pages of 10 with thumbnails, numbers,
// dates and captions; a click saves (asking before it overwrites) or loads (after asking).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/library/string.h"
#include "widgets/button_list.h"

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;

enum TSaveLoadMode : int {
  SaveLoadBuildSave = 0,  // the next frame builds the save screen's slot buttons
  SaveLoadSave = 1,
  SaveLoadBuildLoad = 2,
  SaveLoadLoad = 3,
};

inline constexpr int kSlotPages = 5;
inline constexpr int kSlotsPerPage = 10;
// The page's thumbnails lie in 67 + 10 x bank + index: two banks, flipped at every page read.
inline constexpr int kFirstThumbnailSlot = 67;
inline constexpr int kSaveBaseSlot = 56;
inline constexpr int kLoadBaseSlot = 57;

// What the page shows of one slot (CP932 texts).
struct TSlotInfo {
  uint8_t Used = 0;
  duzaz::TString Number;   // the slot's number in full-width digits
  duzaz::TString Date;     // the caption before its first " - "
  duzaz::TString Caption;  // the caption after it
  // A thumbnail of the stored size decoded into the slot's image slot.
  bool HasThumbnail = false;
};

extern TSaveLoadMode gSaveLoadMode;
extern int gSlotPage;      // 0 to 4, kept between openings
extern int gSelectedSlot;  // page x 10 + index of the slot clicked last
extern int gThumbnailBank;
extern std::array<TSlotInfo, kSlotsPerPage> gSlotInfo;
extern TButtonList gPageTabs;
extern TButtonList gSlotButtons;
// The double-byte forms of the digits 0 to 9.
extern const std::array<char[3], 10> gFullWidthDigits;

struct TSlotPosition {
  int X, Y;
};
// The anchor of slot index k: two columns of five.
extern const std::array<TSlotPosition, kSlotsPerPage> gSlotPositions;
// The image slot of index k's thumbnail in the current bank.
int ThumbnailSlot(int k);

// Opens the screen in its build mode; the page tabs are copied afresh from their templates.
// The title's load button opens it this way too, without touching the menu's requests.
void OpenSaveLoadScreen(TOstrel& renderer, bool isSave);
// One tick of the open screen.
void SaveLoadScreenFrame(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                         TSettings& settings, uint8_t* savesChanged);
// The slot buttons from the mode's template, both lists reset, the page re-read; the mode
// becomes the built one.
void BuildSlotButtons(TOstrel& renderer);
// Template button placed at slot k: Id 1 << k, the anchor added to the rectangles and to
// the source of every image that has a slot.
TButton PlaceSlotButton(const TButton& slotTemplate, int k);
const TButton& SaveSlotTemplate();
const TButton& LoadSlotTemplate();
std::span<const TButton, kSlotPages> PageTabTemplates();
// Reads the headers and thumbnails of page (page mod 5) into the other bank; the page
// already shown reads nothing unless forced.
void LoadSlotPage(TOstrel& renderer, int page, bool force);
void ResetSlotPage();

void SelectPageTab(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                   uint8_t* savesChanged, uint32_t id, const TInputState& input);
bool IsPageTabShown(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint32_t id,
                    const TInputState& input);
void SaveSlotClick(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                   uint8_t* savesChanged, uint32_t id, const TInputState& input);
void LoadSlotClick(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                   uint8_t* savesChanged, uint32_t id, const TInputState& input);
bool IsSlotUsed(TOstrel& renderer, TSoundManager& sound, TSettings& settings, uint32_t id,
                const TInputState& input);
// The confirmed actions. A save refused (no save point) writes nothing and plays sound 2;
// a load that fails leaves the screen open and plays sound 2.
void SaveToSelectedSlot(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                        uint8_t* savesChanged, const TInputState& input);
void LoadFromSelectedSlot(TOstrel& renderer, TSoundManager& sound, TSettings& settings,
                          uint8_t* savesChanged, const TInputState& input);
// Both request bytes cleared and no screen open; the second also plays system sound 2.
void CloseSaveLoadScreen(TSettings& settings);
void CloseSaveLoadScreenWithSound(TSoundManager& sound, TSettings& settings);

// Everything above as at process start, for tests.
void ResetSaveLoadScreenState();
