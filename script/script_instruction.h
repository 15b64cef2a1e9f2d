// TScriptInstruction: one instruction of a module's code, and the opcodes the engine handles.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// The handled opcodes; every other value between 1 and 0x9D, and every value above, does
// nothing when run.
enum class TScriptOpcode : uint16_t {
  OpMessage = 0x01,
  OpVoiceMessage = 0x02,
  OpBgmPlay = 0x03,
  OpBgmFadeOut = 0x04,
  OpSound = 0x05,
  OpBackground = 0x06,
  OpBackgroundPan = 0x07,
  OpSprite = 0x08,
  OpSelect = 0x09,
  OpJump = 0x0A,
  OpCall = 0x0B,
  OpReturn = 0x0C,
  OpIfJump = 0x0D,
  OpIfCall = 0x0E,
  OpIfReturn = 0x0F,
  OpWait = 0x10,
  OpSetConst = 0x14,
  OpBackgroundKeepSprites = 0x15,
  OpEnvPlay = 0x16,
  OpEnvFadeOut = 0x17,
  OpMovie = 0x1B,
  OpWaitNoClick = 0x1C,
  OpBgmStop = 0x1D,
  OpEnvStop = 0x1F,
  OpBackgroundAt = 0x20,
  OpIfVarJump = 0x21,
  OpIfVarCall = 0x22,
  OpIfVarReturn = 0x23,
  OpForcedAuto = 0x25,
  OpWaitBgm = 0x26,
  OpBackgroundFilter = 0x2A,
  OpBackgroundFilterKeepSprites = 0x2B,
  OpBackgroundFilterAt = 0x2C,
  OpBackgroundPanFilter = 0x2D,
  OpSpriteFilter = 0x2E,
  OpCaption = 0x2F,
  OpSetVar = 0x30,
  OpNoSave = 0x35,
  OpTitle = 0x36,
  OpSoundStop = 0x37,
  OpSprites3 = 0x3B,
  OpQuit = 0x42,
  OpNewGame = 0x43,
  OpPushBgm = 0x45,
  OpPopBgm = 0x46,
  OpWaitSound = 0x49,
  OpFlash = 0x4D,
  OpQuake = 0x4E,
  OpFlashInOut = 0x51,
  OpOscillate = 0x52,
  OpSoundOn = 0x73,
  OpSoundStopOn = 0x74,
  OpZapping = 0x77,
  OpPushBackgrounds = 0x78,
  OpPopBackgrounds = 0x79,
  OpPushSprites = 0x7A,
  OpPopSprites = 0x7B,
  OpPushEffects = 0x7C,
  OpPopEffects = 0x7D,
  OpPushEnv = 0x7E,
  OpPopEnv = 0x7F,
  OpPushWindows = 0x80,
  OpPopWindows = 0x81,
  OpEffectLayer = 0x82,
  OpBgAnimation = 0x83,
  OpMessageLinks = 0x84,
  OpVoiceMessageLinks = 0x85,
  OpReturnFromSystem = 0x86,
  OpViewport = 0x87,
  OpScreenshot = 0x8A,
  OpRandom = 0x8B,
  OpViewportMove = 0x8C,
  OpWaitBgAnimation = 0x8D,
  OpSpriteChange = 0x8E,
  OpSpriteMove = 0x8F,
  OpClearSprites = 0x93,
  OpWaitSprites = 0x94,
  OpSpriteMoveX = 0x95,
  OpSpriteMoveY = 0x96,
  OpBackgroundMask = 0x97,
  OpTransitionContinue = 0x98,
  OpSelectPreview = 0x99,
  OpScriptFlags = 0x9A,
  OpTestAllUnlocked = 0x9B,
  OpUnlockAll = 0x9C,
  OpLockAll = 0x9D,
};

inline constexpr int kHandledOpcodeCount = 86;
// True for the values the enumeration names.
bool IsHandledOpcode(uint16_t opcode);

// An instruction's 4-byte head: u16 opcode, u16 length of the whole instruction.
inline constexpr size_t kInstructionHeadSize = 4;
// Jump and call targets at or above this name a module: the low 24 bits are the offset of
// its name in the name table. Below it they are code offsets of the same module.
inline constexpr uint32_t kModuleTarget = 0x1000000;
inline constexpr uint32_t kModuleTargetMask = 0xFFFFFF;
// The operand whose four bytes are all 0xFF: "no name", "no target", or a default.
inline constexpr uint32_t kDefaultOperand = 0xFFFFFFFF;

// A view of one instruction whose head and length the module has checked, into the code
// from the instruction's start to the code's end; it lives until its module is released or
// replaced. Operands are read little-endian at their offset from the instruction's start
// (head included). As in the files, a short instruction's operands run on into the bytes
// that follow it; past the end of the code they read as 0xFF, the default.
class TScriptInstruction {
 public:
  explicit TScriptInstruction(std::span<const uint8_t> toCodeEnd) : bytes_(toCodeEnd) {}

  uint16_t Opcode() const { return U16(0); }
  uint16_t Length() const { return U16(2); }
  // The instruction's own bytes, head included.
  std::span<const uint8_t> Bytes() const {
    return bytes_.first(std::min<size_t>(Length(), bytes_.size()));
  }

  uint8_t U8(size_t at) const { return at < bytes_.size() ? bytes_[at] : 0xFF; }
  uint16_t U16(size_t at) const;
  int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const;
  int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const;

  // The optional-field rule: the four bytes that start at the field are all 0xFF (for a
  // 16-bit field this takes in the field after it).
  bool IsDefault(size_t at) const { return U32(at) == kDefaultOperand; }
  uint32_t U32Or(size_t at, uint32_t fallback) const { return IsDefault(at) ? fallback : U32(at); }
  int32_t S32Or(size_t at, int32_t fallback) const { return IsDefault(at) ? fallback : S32(at); }
  uint16_t U16Or(size_t at, uint16_t fallback) const { return IsDefault(at) ? fallback : U16(at); }
  int16_t S16Or(size_t at, int16_t fallback) const { return IsDefault(at) ? fallback : S16(at); }
  float F32Or(size_t at, float fallback) const { return IsDefault(at) ? fallback : F32(at); }

 private:
  std::span<const uint8_t> bytes_;
};

// The one way a float from the data becomes an integer: truncated toward zero, NaN gives 0
// and values beyond the int range give its nearest end.
int32_t SaturateToInt(double value);
// Seconds of an operand as ticks at 30 a second, truncated toward zero.
int32_t SecondsToTicks(float seconds);
