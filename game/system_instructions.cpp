// The screen effects, the timers, movies, screen captures and the extras' unlock state.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "game/builtin_handlers.h"
#include "game/game_host.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/instruction_operands.h"
#include "game/system_instructions.h"
#include "game/wait_modes.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "graphics/text_layer.h"
#include "platform/files.h"
#include "script/game_state.h"

namespace {

constexpr int kTestResultLocal = 255;

// --- screen effects: the parameters are stored first, so a save or a later effect sees
// them even when skipping or NoEffect leaves the effect out.

bool EffectsLeftOut(TTick& tick) { return IsSkipping(tick) || tick.settings.NoEffect != 0; }

void OpFlash(TTick& tick, const TScriptInstruction& instruction) {
  gInterpreter.FlashColour = static_cast<int32_t>(instruction.U32Or(4, 0xFFFFFF));
  if (!EffectsLeftOut(tick)) gWaitMode = WaitFlash;
}

void OpQuake(TTick& tick, const TScriptInstruction& instruction) {
  gInterpreter.QuakeDirection =
      instruction.IsDefault(4) ? Random(2) : static_cast<int32_t>(instruction.U32(4));
  if (!EffectsLeftOut(tick)) gWaitMode = WaitQuake;
}

void StoreEnvelope(const TScriptInstruction& instruction, float hold, float fadeOut) {
  TWaitParameters& p = gWaitParameters;
  p.FadeIn = DurationTicks(instruction.F32Or(4, 0.0f));
  p.Hold = DurationTicks(instruction.F32Or(8, hold));
  p.FadeOut = DurationTicks(instruction.F32Or(12, fadeOut));
  p.Phase = 0;
  p.PhaseCounter = 0;
}

void OpFlashInOut(TTick& tick, const TScriptInstruction& instruction) {
  StoreEnvelope(instruction, 0.0f, 1.0f);
  gInterpreter.FlashColour = static_cast<int32_t>(instruction.U32Or(16, 0xFFFFFF));
  gWaitParameters.FlashBlend = static_cast<int32_t>(instruction.U32Or(20, 0));
  if (!EffectsLeftOut(tick)) gWaitMode = WaitFlashInOut;
}

void OpOscillate(TTick& tick, const TScriptInstruction& instruction) {
  StoreEnvelope(instruction, 0.5f, 0.2f);
  TWaitParameters& p = gWaitParameters;
  p.Frequency = instruction.F32Or(16, 5.0f);
  p.Amplitude = instruction.F32Or(20, 32.0f);
  p.Direction = instruction.F32Or(24, 0.0f);
  p.Wave = instruction.U16Or(28, 0);
  p.OscillationTick = 0;
  if (!EffectsLeftOut(tick)) gWaitMode = WaitOscillate;
}

// --- timers

void OpWait(TTick&, const TScriptInstruction& instruction) {
  ClearWindows();
  const float seconds = instruction.F32(4);
  gInterpreter.WaitCounter = seconds == 0.0f ? -1 : DurationTicks(seconds);
  gWaitMode = instruction.Opcode() == static_cast<uint16_t>(TScriptOpcode::OpWaitNoClick)
                  ? WaitTimerNoClick
                  : WaitTimer;
}

// --- movies

void OpMovie(TTick&, const TScriptInstruction& instruction) {
  gMoviePath = MoviePath(OperandName(instruction, 4));
  gMovieFlags = static_cast<int32_t>(instruction.U32Or(12, 0));
  gInterpreter.NextWaitMode = WaitNone;
  gWaitMode = WaitMovieStart;
}

// --- screen capture

// A capture that writes nothing (a name that is no plain file name, a file that cannot be
// made or written) leaves the game going and is reported as the script's errors are.
void OpScreenshot(TTick& tick, const TScriptInstruction& instruction) {
  const std::optional<std::string> name =
      instruction.IsDefault(4) ? std::nullopt : std::optional(OperandName(instruction, 4));
  if (!WriteScreenCapture(tick.renderer, name)) {
    Game().ScriptSystem.Error("画面を %s.bmp に保存できません", name ? name->c_str() : "capt????");
  }
}

// --- extras

void OpTestAllUnlocked(TTick&, const TScriptInstruction&) {
  const std::span<float> locals = Game().ScriptSystem.Locals();
  if (locals.size() > kTestResultLocal) {
    locals[kTestResultLocal] = GameHost().AreAllExtrasUnlocked() ? 1.0f : 0.0f;
  }
}

void OpUnlockAll(TTick&, const TScriptInstruction&) { GameHost().UnlockAllExtras(); }
void OpLockAll(TTick&, const TScriptInstruction&) { GameHost().LockAllExtras(); }

constexpr uint16_t Op(TScriptOpcode opcode) { return static_cast<uint16_t>(opcode); }

constexpr TOpcodeHandler kSystemInstructions[] = {
    {Op(TScriptOpcode::OpFlash), OpFlash},
    {Op(TScriptOpcode::OpQuake), OpQuake},
    {Op(TScriptOpcode::OpFlashInOut), OpFlashInOut},
    {Op(TScriptOpcode::OpOscillate), OpOscillate},
    {Op(TScriptOpcode::OpWait), OpWait},
    {Op(TScriptOpcode::OpWaitNoClick), OpWait},
    {Op(TScriptOpcode::OpMovie), OpMovie},
    {Op(TScriptOpcode::OpScreenshot), OpScreenshot},
    {Op(TScriptOpcode::OpTestAllUnlocked), OpTestAllUnlocked},
    {Op(TScriptOpcode::OpUnlockAll), OpUnlockAll},
    {Op(TScriptOpcode::OpLockAll), OpLockAll},
};

// Shift-JIS trail bytes: the second byte of a two-byte character.
bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// A script's capture name: a plain file name, nothing that leads into another folder. It is
// walked character by character, so that the second byte of a two-byte character (0x5C in
// 表 and ソ) is never taken for a separator; a character cut short makes no name.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (IsLeadByte(byte)) {
      if (i + 1 == name.size() || !IsTrailByte(static_cast<unsigned char>(name[i + 1]))) {
        return false;
      }
      ++i;
    } else if (byte == '/' || byte == '\\' || byte == ':' || byte == '\0') {
      return false;
    }
  }
  // No trail byte is a '.', so a ".." in the bytes is one in the characters.
  return name.find("..") == std::string_view::npos;
}

// The scene alone, composed now into the back buffer, taken into an opaque picture.
TImage CaptureSceneImage(TOstrel& renderer) {
  renderer.BeginCues(true);
  Game().Scene.Draw(renderer, 0, 0, nullptr, false);
  renderer.ComposeNow();
  renderer.BeginCues(true);
  TImage image;
  if (!image.Create(kCaptureWidth, kCaptureHeight)) return image;
  const std::span<const uint8_t> back = renderer.LockBackBuffer();
  const size_t width = static_cast<size_t>(std::max(renderer.GetWidth(), 0));
  const size_t columns = std::min<size_t>(width, kCaptureWidth);
  std::vector<uint8_t> row(static_cast<size_t>(kCaptureWidth) * 4, 0);
  for (int y = 0; y < kCaptureHeight; ++y) {
    const size_t from = static_cast<size_t>(y) * width * 4;
    if (y >= renderer.GetHeight() || from + columns * 4 > back.size()) break;
    for (size_t x = 0; x < columns; ++x) {
      const uint8_t* pixel = &back[from + x * 4];
      row[x * 4 + 0] = 255;
      row[x * 4 + 1] = pixel[2];
      row[x * 4 + 2] = pixel[1];
      row[x * 4 + 3] = pixel[0];
    }
    image.SetRow(y, row);
  }
  renderer.UnlockBackBuffer();
  return image;
}

std::vector<uint8_t> BmpBytes(const TImage& image) {
  std::vector<uint8_t> bytes(image.GetBmpSize(true));
  bytes.resize(image.WriteBmp(bytes, true));
  return bytes;
}

// Writes all the bytes and closes the file; a write cut short (a full disk, a size limit)
// removes the file, so that no half picture is left under a capture's name.
bool WriteWholeFile(platform::File& file, const std::string& path, std::span<const uint8_t> bytes) {
  const bool written = !bytes.empty() && file.Write(bytes) == static_cast<int64_t>(bytes.size());
  file.Close();
  if (!written) platform::RemoveFile(path);
  return written;
}

// The native path of a file of the game folder, or nothing.
std::optional<std::string> GameFolderFile(const std::string& name) { return ResolvePath(name); }

// The first free number: an existing capture is never overwritten.
std::optional<std::string> WriteNumberedCapture(std::span<const uint8_t> bytes) {
  for (int n = 0; n <= kLastCaptureNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "capt%04d.bmp", n);
    const auto path = GameFolderFile(name);
    if (!path) return std::nullopt;
    platform::File file = platform::File::CreateNew(*path);
    if (file.IsOpen())
      return WriteWholeFile(file, *path, bytes) ? std::optional<std::string>(name) : std::nullopt;
    if (!platform::PathExists(*path)) return std::nullopt;  // the folder takes no file
  }
  return std::nullopt;
}

}  // namespace

std::string MoviePath(std::string_view name) {
  std::string folder = "movie";
  const size_t slash = name.find('/');
  if (slash != std::string_view::npos) {
    folder += name.substr(0, slash);
    name.remove_prefix(slash + 1);
  }
  const std::string path = MakeFilePath(folder, name, "mj");
  const auto resolved = ResolvePath(path);
  return resolved ? *resolved : std::string();
}

std::optional<std::string> WriteScreenCapture(TOstrel& renderer,
                                              const std::optional<std::string>& name) {
  if (name && !IsPlainFileName(*name)) return std::nullopt;
  const std::vector<uint8_t> bytes = BmpBytes(CaptureSceneImage(renderer));
  if (bytes.empty()) return std::nullopt;
  if (!name) return WriteNumberedCapture(bytes);
  const std::string file = *name + ".bmp";
  const auto path = GameFolderFile(file);
  if (!path) return std::nullopt;
  platform::File out = platform::File::CreateForWrite(*path);
  if (!out.IsOpen() || !WriteWholeFile(out, *path, bytes)) return std::nullopt;
  return file;
}

std::span<const TOpcodeHandler> SystemInstructions() { return kSystemInstructions; }
