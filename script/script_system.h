// TScriptSystem: the stack of modules the scenario runs on, from "start" at the bottom;
// it routes calls, jumps and returns to the right module and answers the interpreter's
// questions about the module on top.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_access.h"
#include "foundation/savable.h"
#include "script/script_module.h"

enum class TScriptMessageKind { kTrace, kError };
// Receives each formatted message (Shift-JIS). Without one, messages are dropped, as a
// player never sees them; tests and a debugging shell listen here.
using TScriptMessageSink = std::function<void(TScriptMessageKind, std::string_view)>;

// A module file's bytes and the name the player is asked about it under: the archive and
// its entry ("misc/script.pk:start.ocb") or the loose file's path.
struct TModuleFile {
  TFileBuffer bytes;
  std::string source;
};
using TModuleRead = std::function<std::optional<TModuleFile>()>;

class TScriptSystem : public TSavableObject {
 public:
  static constexpr int kCallStackCapacity = 256;
  static constexpr size_t kMessageBufferSize = 1024;
  // The longest module name a dump may hold: the longest path the file system takes.
  static constexpr size_t kModuleNameCap = 4096;

  TScriptSystem() = default;
  TScriptSystem(const TScriptSystem&) = delete;
  TScriptSystem& operator=(const TScriptSystem&) = delete;
  ~TScriptSystem() override;

  // Clears, keeps the places modules come from, makes room for `capacity` modules and
  // loads `firstModule` as the bottom one; false (and an empty stack) when it cannot be
  // read.
  bool Start(int mode, std::string_view archive, std::string_view folder,
             std::string_view extension, std::string_view firstModule, int capacity, int localsSize,
             bool traceFlag);
  // Closes the script archive, drops every module and forgets the settings of Start.
  void Clear();

  // The CALL instruction: inside the top module below kModuleTarget, else a call of the
  // named module; a resume other than -1 becomes the caller's program counter. True when
  // the call took effect (false with an empty stack, a full call stack or a missing module).
  bool Call(uint32_t target, int32_t resume);
  // A module call made by the program itself; false with an empty stack or when the module
  // could not be pushed.
  bool SystemCall(std::string_view name, bool flag);
  // The JUMP instruction: inside the top module, or the top module replaced by the named
  // one. -1 does nothing.
  void Jump(uint32_t target);
  // The RETURN instruction. True: the interpreter goes on with the next instruction. False:
  // the bottom module tried to return (nothing changes) or a module entered by a system
  // call was left.
  bool Return();
  // A module on top of the others; false when the stack is full or the module cannot be
  // read or is damaged.
  bool PushModule(std::string_view name, bool flag);
  // The top module (or the bottom one on an empty stack) replaced by the named module;
  // false, with the stack as it was, when it cannot be read or is damaged.
  bool ReplaceTop(std::string_view name);
  // The module file's bytes, from the script archive (patch files first) or else the loose
  // folder; nothing when neither has it. A missing archive entry goes to the file-error
  // prompt unless `prompt` is false.
  std::optional<TModuleFile> ReadModule(std::string_view name, bool prompt = true) const;
  // A module parsed from its file's bytes with a fresh run state; nothing, and the damage
  // reported, when the file is damaged.
  std::optional<TScriptFile> ParseModule(std::span<const uint8_t> bytes, std::string_view name,
                                         int localsSize) const;
  // The module parsed from what `read` gives. A file that does not parse is damaged game
  // data, asked about under its source: OK reads it again (the script archive `archive`
  // opened anew, as the player may have put it back), "強制的に終了" ends the program.
  // Nothing when the read gives nothing or the handler gives up.
  std::optional<TScriptFile> ParseAsking(const TModuleRead& read, std::string_view archive,
                                         std::string_view name, int localsSize) const;

  // Questions about the top module; with an empty stack they give nothing, 0 or empty.
  std::optional<TScriptInstruction> Fetch();
  std::optional<TScriptInstruction> FindNextNotIn(std::span<const uint16_t> skip) const;
  void StepBack(int n);
  std::optional<std::string_view> NameAt(uint32_t offset) const;
  TTextCells TextAt(uint32_t offset) const;
  uint32_t UniqueId() const;
  std::span<float> Locals();
  int LocalsSize() const;
  // The locals each module is given.
  int ModuleLocalsSize() const { return localsSize_; }
  void SetCaptionOffset(int32_t offset);
  // The first caption from the top module down; nothing when none has one.
  std::optional<std::string> Caption() const;

  int Depth() const { return depth_; }
  int Capacity() const { return static_cast<int>(modules_.size()); }
  // Module i from the bottom (i below Depth()).
  const TScriptFile& Module(int i) const { return modules_[static_cast<size_t>(i)]; }
  TScriptFile* Top() { return depth_ > 0 ? &modules_[static_cast<size_t>(depth_ - 1)] : nullptr; }
  const TScriptFile* Top() const {
    return depth_ > 0 ? &modules_[static_cast<size_t>(depth_ - 1)] : nullptr;
  }

  // Formats a message (a UTF-8 printf format; arguments such as module names in Shift-JIS)
  // into Shift-JIS of at most kMessageBufferSize - 1 bytes and hands it to the sink.
  // Traces are formatted only while the trace flag is set.
  void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void SetMessageSink(TScriptMessageSink sink) { sink_ = std::move(sink); }
  bool TraceFlag() const { return traceFlag_; }

  // The depth, then for each module from the bottom its name (NUL-terminated) and dump.
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Reloads each stored module from its file and restores its positions and variables. A
  // dump holding no module or more than the stack takes, naming a module that cannot be
  // loaded or cut short is refused: 0, and the stack stays as it was.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

  // A dump read through and checked without the modules' files, for a stack of `capacity`
  // modules with `localsSize` bytes of locals each: every name NUL-ended and inside the
  // program's folders, every module's dump whole.
  struct TParsedDump {
    std::vector<std::string_view> Names;
    std::vector<std::span<const uint8_t>> Modules;
    size_t Bytes = 0;
  };
  static std::optional<TParsedDump> ParseDump(std::span<const uint8_t> in, int capacity,
                                              int localsSize);
  // The first module the dump names that cannot be loaded now (read without the file-error
  // prompt, a damaged one told as Restore tells it); nothing when every one loads or the
  // dump would be refused anyway. Changes nothing.
  std::optional<std::string> MissingModule(std::span<const uint8_t> in) const;

 private:
  // The module loaded from its file with a fresh run state; nothing (and the error told)
  // when it is missing or damaged.
  std::optional<TScriptFile> LoadModule(std::string_view name) const;
  std::string FileName(std::string_view name) const;
  void Emit(TScriptMessageKind kind, const char* format, va_list args) const;

  bool traceFlag_ = false;
  std::vector<TScriptFile> modules_;
  std::string folder_;
  std::string extension_;
  std::string archive_;
  int loadMode_ = 0;
  int localsSize_ = 0;
  int depth_ = 0;
  TScriptMessageSink sink_;
};
