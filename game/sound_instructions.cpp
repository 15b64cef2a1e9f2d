// The music, environment and sound-effect instructions and the sound waits.
#include <string>

#include "foundation/archive.h"
#include "foundation/settings.h"
#include "game/builtin_handlers.h"
#include "game/game_host.h"
#include "game/instruction_operands.h"
#include "game/wait_modes.h"
#include "script/game_state.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

namespace {

// Carries out the script's sound instructions: the handlers decode operands by byte offset, fill
// in defaults and act at once. Music and environment go through gMusicComponent by object index,
// while effects are loaded from an archive into a numbered bank of tick.sound and played from
// there. The two waits only store their parameters and set gWaitMode, so the waiting itself
// happens outside these handlers. SoundInstructions hands out the table that pairs opcodes with
// handlers.
constexpr float kMusicGain = 0.71f;
constexpr int kEffectBank = 1;
// Bit 3 of gScriptFlags, value 8; while a script has it set, music plays without MarkMusicHeard
// being called.
constexpr int kNoMusicMarks = 1 << 3;
constexpr char kEffectArchive[] = "misc/se.pk";

// The object operand: -1 is object 0; anything else as the component counts it (an index
// it does not have does nothing).
int ObjectIndex(const TScriptInstruction& instruction) {
  return static_cast<int>(instruction.U32Or(4, 0));
}

void OpBgmPlay(TTick& tick, const TScriptInstruction& instruction) {
  const std::string name = OperandName(instruction, 8);
  // A volume of 1.0, which is also the default, reaches the component as 0.71; environment volumes
  // are passed on unscaled.
  const float volume = instruction.F32Or(12, 1.0f) * kMusicGain;
  gMusicComponent.PlayMusic(tick.sound, tick.settings, ObjectIndex(instruction), name, volume, 0.0f,
                            instruction.F32Or(16, 0.0f));
  if ((gScriptFlags & kNoMusicMarks) == 0) GameHost().MarkMusicHeard(name);
}

void OpBgmFadeOut(TTick& tick, const TScriptInstruction& instruction) {
  gMusicComponent.FadeOutMusic(tick.sound, tick.settings, ObjectIndex(instruction),
                               instruction.F32Or(8, 2.0f));
}

void OpBgmStop(TTick& tick, const TScriptInstruction& instruction) {
  gMusicComponent.StopMusic(tick.sound, tick.settings, ObjectIndex(instruction));
}

void OpEnvPlay(TTick& tick, const TScriptInstruction& instruction) {
  gMusicComponent.PlayEnv(tick.sound, tick.settings, ObjectIndex(instruction),
                          OperandName(instruction, 8), instruction.F32Or(12, 1.0f),
                          instruction.F32Or(16, 0.0f));
}

void OpEnvFadeOut(TTick& tick, const TScriptInstruction& instruction) {
  gMusicComponent.FadeOutEnv(tick.sound, tick.settings, ObjectIndex(instruction),
                             instruction.F32Or(8, 2.0f));
}

void OpEnvStop(TTick& tick, const TScriptInstruction& instruction) {
  gMusicComponent.StopEnv(tick.sound, tick.settings, ObjectIndex(instruction));
}

// An effect from the effect archive (or the one its name gives) into the bank, played at
// once; a missing entry plays nothing and asks nothing.
void PlayEffect(TTick& tick, int bank, const std::string& name, std::string_view extension,
                float volume) {
  // Tested before any file access, so an effect left out costs no read and leaves the bank's
  // present contents alone.
  if (!tick.settings.SoundEffectEnable || IsSkipping(tick)) return;
  std::string archive = kEffectArchive;
  std::string entry = name;
  // Both strings are writable copies, since the call may change them; kEffectArchive is only the
  // starting value.
  NormaliseArchiveName(archive, entry, extension);
  std::optional<TFileBuffer> bytes = ReadArchiveEntry(archive, entry, false);
  if (!bytes) return;
  tick.sound.LoadBank(bank, *bytes);
  bytes.reset();
  tick.sound.PlayBankSound(bank, 0, volume);
}

std::optional<int> OperandBank(const TSoundManager& sound, uint32_t index) {
  return EffectBankOf(sound.BankCount(), index);
}

void OpSound(TTick& tick, const TScriptInstruction& instruction) {
  PlayEffect(tick, kEffectBank, OperandName(instruction, 4), "px", instruction.F32Or(8, 1.0f));
}

void OpSoundOn(TTick& tick, const TScriptInstruction& instruction) {
  const auto bank = OperandBank(tick.sound, instruction.U32(4));
  if (!bank) return;
  PlayEffect(tick, *bank, OperandName(instruction, 8), "", instruction.F32Or(12, 1.0f));
}

// Stops only bank 1, the one OpSound loads; effects that OpSoundOn started in higher banks play
// on.
void OpSoundStop(TTick& tick, const TScriptInstruction&) { tick.sound.StopBank(kEffectBank); }

void OpSoundStopOn(TTick& tick, const TScriptInstruction& instruction) {
  if (const auto bank = OperandBank(tick.sound, instruction.U32Or(4, 0))) {
    tick.sound.StopBank(*bank);
  }
}

void OpWaitSound(TTick&, const TScriptInstruction& instruction) {
  // The limit is kept in ticks, worked out from three seconds when the operand is left at its
  // default.
  gWaitParameters.SoundLimit = DurationTicks(instruction.F32Or(4, 3.0f));
  gWaitMode = WaitSoundEffect;
}

void OpWaitBgm(TTick&, const TScriptInstruction& instruction) {
  gWaitParameters.MusicChannel = ObjectIndex(instruction);
  // The position stays in seconds, unlike the tick limit of OpWaitSound, and has no default.
  gWaitParameters.MusicSeconds = instruction.F32(8);
  gWaitMode = WaitBgmPosition;
}

constexpr uint16_t Op(TScriptOpcode opcode) { return static_cast<uint16_t>(opcode); }

constexpr TOpcodeHandler kSoundInstructions[] = {
    {Op(TScriptOpcode::OpBgmPlay), OpBgmPlay},
    {Op(TScriptOpcode::OpBgmFadeOut), OpBgmFadeOut},
    {Op(TScriptOpcode::OpBgmStop), OpBgmStop},
    {Op(TScriptOpcode::OpEnvPlay), OpEnvPlay},
    {Op(TScriptOpcode::OpEnvFadeOut), OpEnvFadeOut},
    {Op(TScriptOpcode::OpEnvStop), OpEnvStop},
    {Op(TScriptOpcode::OpSound), OpSound},
    {Op(TScriptOpcode::OpSoundOn), OpSoundOn},
    {Op(TScriptOpcode::OpSoundStop), OpSoundStop},
    {Op(TScriptOpcode::OpSoundStopOn), OpSoundStopOn},
    {Op(TScriptOpcode::OpWaitSound), OpWaitSound},
    {Op(TScriptOpcode::OpWaitBgm), OpWaitBgm},
};

}  // namespace

// Script indexes count from 0, but bank 0 is never given out: index 0 becomes bank 1, which
// OpSound also uses. With a count of 4, index 2 gives bank 3 and index 3 gives nothing.
std::optional<int> EffectBankOf(int bankCount, uint32_t index) {
  // Added in 64 bits, because in 32 bits index 0xFFFFFFFF would wrap to bank 0 and pass the range
  // test.
  const uint64_t bank = uint64_t{index} + 1;
  // A negative count is refused first, since the cast would turn it into a huge limit.
  if (bankCount < 0 || bank >= static_cast<uint64_t>(bankCount)) return std::nullopt;
  return static_cast<int>(bank);
}

std::span<const TOpcodeHandler> SoundInstructions() { return kSoundInstructions; }
