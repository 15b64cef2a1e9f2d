/*
 * Reads little-endian operands out of an instruction's bytes and turns floats into integers. The
 * wider readers are built from the one-byte reader, so its rule for bytes past the end of the code
 * reaches the 16-bit, 32-bit and float values without further checks. A table filled at compile
 * time answers whether an opcode is handled. Nothing here keeps state that changes.
 */
#include "script/script_instruction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Indexed by opcode, with slots for 0 to 0x9D, the highest opcode in the enumeration. A higher one
// needs a larger array; otherwise the write below falls outside it and the constant does not
// compile.
constexpr auto kHandled = [] {
  std::array<bool, 0x9E> handled{};
  using enum TScriptOpcode;
  for (TScriptOpcode opcode : {OpMessage,
                               OpVoiceMessage,
                               OpBgmPlay,
                               OpBgmFadeOut,
                               OpSound,
                               OpBackground,
                               OpBackgroundPan,
                               OpSprite,
                               OpSelect,
                               OpJump,
                               OpCall,
                               OpReturn,
                               OpIfJump,
                               OpIfCall,
                               OpIfReturn,
                               OpWait,
                               OpSetConst,
                               OpBackgroundKeepSprites,
                               OpEnvPlay,
                               OpEnvFadeOut,
                               OpMovie,
                               OpWaitNoClick,
                               OpBgmStop,
                               OpEnvStop,
                               OpBackgroundAt,
                               OpIfVarJump,
                               OpIfVarCall,
                               OpIfVarReturn,
                               OpForcedAuto,
                               OpWaitBgm,
                               OpBackgroundFilter,
                               OpBackgroundFilterKeepSprites,
                               OpBackgroundFilterAt,
                               OpBackgroundPanFilter,
                               OpSpriteFilter,
                               OpCaption,
                               OpSetVar,
                               OpNoSave,
                               OpTitle,
                               OpSoundStop,
                               OpSprites3,
                               OpQuit,
                               OpNewGame,
                               OpPushBgm,
                               OpPopBgm,
                               OpWaitSound,
                               OpFlash,
                               OpQuake,
                               OpFlashInOut,
                               OpOscillate,
                               OpSoundOn,
                               OpSoundStopOn,
                               OpZapping,
                               OpPushBackgrounds,
                               OpPopBackgrounds,
                               OpPushSprites,
                               OpPopSprites,
                               OpPushEffects,
                               OpPopEffects,
                               OpPushEnv,
                               OpPopEnv,
                               OpPushWindows,
                               OpPopWindows,
                               OpEffectLayer,
                               OpBgAnimation,
                               OpMessageLinks,
                               OpVoiceMessageLinks,
                               OpReturnFromSystem,
                               OpViewport,
                               OpScreenshot,
                               OpRandom,
                               OpViewportMove,
                               OpWaitBgAnimation,
                               OpSpriteChange,
                               OpSpriteMove,
                               OpClearSprites,
                               OpWaitSprites,
                               OpSpriteMoveX,
                               OpSpriteMoveY,
                               OpBackgroundMask,
                               OpTransitionContinue,
                               OpSelectPreview,
                               OpScriptFlags,
                               OpTestAllUnlocked,
                               OpUnlockAll,
                               OpLockAll}) {
    handled[static_cast<uint16_t>(opcode)] = true;
  }
  return handled;
}();

// Ties the list to the enumeration. An opcode left out, or listed twice in place of another, sets
// fewer than 86 flags and stops the build; a new opcode must go into the enumeration, the list and
// the count together.
static_assert(std::count(kHandled.begin(), kHandled.end(), true) == kHandledOpcodeCount);

}  // namespace

bool IsHandledOpcode(uint16_t opcode) { return opcode < kHandled.size() && kHandled[opcode]; }

// The low byte comes first: 0x34 0x12 gives 0x1234. If only the first byte lies inside the code,
// the second reads as 0xFF, so a lone 0x34 gives 0xFF34.
uint16_t TScriptInstruction::U16(size_t at) const {
  return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8));
}

uint32_t TScriptInstruction::U32(size_t at) const {
  return static_cast<uint32_t>(U16(at)) | (static_cast<uint32_t>(U16(at + 2)) << 16);
}

// Takes the four bytes as the float's bits, with no numeric conversion. Four 0xFF bytes come out
// as NaN, which SaturateToInt turns into 0.
float TScriptInstruction::F32(size_t at) const { return std::bit_cast<float>(U32(at)); }

int32_t SaturateToInt(double value) {
  // NaN must leave here: std::clamp would pass it through, and casting it to an integer is
  // undefined.
  if (std::isnan(value)) {
    return 0;
  }
  // A double holds both ends exactly, so the clamped value fits the cast. -2.7 gives -2 and 3e9
  // gives 2147483647.
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(value), kLowest, kHighest));
}

int32_t SecondsToTicks(float seconds) { return SaturateToInt(seconds * 30.0f); }
