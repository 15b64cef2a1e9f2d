// The choice menu: up to eight plates over the dimmed scene, picked with the mouse or the
// keys, with a preview (picture, message window and voice) per choice; its instructions,
// its two wait modes and the state they share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "game/builtin_handlers.h"
#include "game/framed_text.h"
#include "script/script_instruction.h"

struct TInputState;

inline constexpr int kMaxChoices = 8;

// Where a choice instruction keeps its operands: u32 choice id at 4, u32 n at 8, then one
// record a choice from 12 (text and target; the preview form adds picture, speaker,
// message and voice).
struct TChoiceOperands {
  uint32_t Id = 0;
  // min(n, 8, the records the instruction's length holds).
  int Count = 0;
  size_t Stride = 8;
  static constexpr size_t kText = 0, kTarget = 4, kPicture = 8, kSpeaker = 12, kMessage = 16,
                          kVoice = 20;
  size_t At(int choice, size_t field) const {
    return 12 + Stride * static_cast<size_t>(choice) + field;
  }
};
// The operands of OpSelect (09) or OpSelectPreview (99).
TChoiceOperands ChoiceOperandsOf(const TScriptInstruction& instruction);
// OpSelect or OpSelectPreview.
bool IsChoiceOpcode(uint16_t opcode);

// One choice of the menu open now (or shown last).
struct TSelectChoice {
  TFormattedText Text;  // 16 characters by 1 line
  uint32_t Target = 0;
  uint8_t Read = 0;
  int32_t Overlay = -1;  // the scene overlay holding the preview picture
  uint8_t HasPreview = 0;
  TFramedText Preview;
  std::string PreviewVoice;
  int32_t Fade = 0;  // 0 to 30
  uint8_t Greyed = 0;
  void Reset();
};
extern std::array<TSelectChoice, kMaxChoices> gSelectChoices;

// The menu between ticks. Main thread only.
struct TSelectMenuState {
  uint32_t ChoiceId = 0;
  int32_t Count = 0;
  int32_t Selection = -1;
  int32_t LastHovered = -1;
  int32_t LastSelected = -1;  // its preview picture lies on top
  int32_t Pressed = -1;       // under a mouse press not yet released
  int32_t ShownPreview = -1;  // the choice whose preview window shows
  int32_t PreviewRevealed = 0;
  uint8_t OverlayVisible = 0;  // a preview picture had a fade above 0 in the last tick
};
extern TSelectMenuState gSelectMenu;
inline constexpr int32_t kPreviewFadeTicks = 30;

// The menu and every choice back to their start (tests, a new process).
void ResetChoiceMenu();

// The choice under the pointer (not a greyed one), or -1.
int32_t HoveredChoice(const TInputState& input);
// The selection after one Up (-1) or Down (+1) step, passing over greyed choices.
int32_t StepSelection(int32_t selection, int direction);
// Where choice k of count draws its plate.
int32_t ChoicePlateY(int k, int count);
