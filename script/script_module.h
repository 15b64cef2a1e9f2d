// TScriptFile: one compiled scenario module, parsed from its file, with its run state
// (program counter, recent history, the calls made inside it, its local variables).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/savable.h"
#include "script/script_instruction.h"
#include "script/text_cells.h"

class BoundedReader;

class TScriptFile : public TSavableObject {
 public:
  static constexpr int kHistorySize = 16;

  TScriptFile() = default;
  TScriptFile(TScriptFile&&) noexcept = default;
  TScriptFile& operator=(TScriptFile&&) noexcept = default;
  ~TScriptFile() override = default;

  // Parses a module file and makes a fresh run state: program counter 0, an empty call
  // stack of `stackCapacity` entries and `localsSize` bytes of zeroed locals. The mode has no
  // effect. A file that is not a module or whose chunks do not fit it is refused: false,
  // the reason in `why`, and this module stays as it was.
  bool Load(int mode, std::span<const uint8_t> data, std::string_view name, int localsSize,
            int stackCapacity, std::string* why = nullptr);
  // Back to the empty module.
  void Release();

  // The instruction at the program counter, which then advances past it; the history
  // remembers where it was. Nothing when the code has ended there: the program counter
  // lies outside the code, or the instruction's length is below its head or runs past the
  // end of the code. Nothing moves then.
  std::optional<TScriptInstruction> Fetch();
  // The well-formed instruction at a code offset, or nothing.
  std::optional<TScriptInstruction> InstructionAt(int64_t offset) const;
  // From the program counter on, the first instruction whose opcode is not in `skip` (an
  // empty list takes the one at the program counter); nothing when the code ends first.
  std::optional<TScriptInstruction> FindNextNotIn(std::span<const uint16_t> skip) const;
  // Goes back to the instruction fetched n times ago (n clamped to 1-16), forgetting the
  // history up to it, so that instruction runs again.
  void StepBack(int n);
  // A jump inside the module: the target is any offset from 0 up to and including the code
  // size (the code ends there); -1 and offsets past the end change nothing.
  void SetPc(int32_t pc);
  // A call inside the module: the resume point (the program counter for -1) is pushed and
  // the program counter goes to the target. False, with nothing changed, when the call
  // stack is full or the target lies past the end of the code (the end itself is a target).
  bool PushCall(uint32_t target, int32_t resume);
  // Returns from a call inside the module; false when none is open.
  bool PopCall();

  // The NUL-terminated name at a byte offset of the name table, cut at the table's end;
  // nothing for an offset outside the table.
  std::optional<std::string_view> NameAt(uint32_t offset) const;
  // The text at a byte offset of the text payload; empty outside it.
  TTextCells TextAt(uint32_t offset) const;
  // The instruction that shows message n, or nothing for n past the table or an entry
  // that holds no instruction.
  std::optional<TScriptInstruction> MessageAddress(uint32_t n) const;
  uint32_t MessageCount() const { return static_cast<uint32_t>(messages_.size()); }
  uint32_t UniqueId() const { return uniqueId_; }
  const std::string& Name() const { return name_; }
  std::span<float> Locals() { return locals_; }
  std::span<const float> Locals() const { return locals_; }
  int LocalsSize() const { return localsSize_; }

  int32_t Pc() const { return pc_; }
  std::span<const int32_t, kHistorySize> History() const { return history_; }
  int CallDepth() const { return depth_; }
  int CallStackCapacity() const { return static_cast<int>(callStack_.size()); }
  size_t CodeSize() const { return code_.size(); }
  std::span<const uint8_t> Code() const { return code_; }
  std::span<const uint8_t> Texts() const { return texts_; }
  std::span<const uint8_t> Names() const { return names_; }
  std::span<const uint32_t> Messages() const { return messages_; }

  void SetCaptionOffset(int32_t offset) { captionOffset_ = offset; }
  int32_t CaptionOffset() const { return captionOffset_; }
  // The caption text in Shift-JIS, or nothing while no caption is set.
  std::optional<std::string> BuildCaption() const;
  bool EnteredBySystemCall() const { return enteredBySystemCall_; }
  void SetEnteredBySystemCall(bool flag) { enteredBySystemCall_ = flag; }

  // Positions and variables only: the module's contents come from its file again.
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Refuses (0, nothing changed) a dump cut short or whose call depth lies outside the stack.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

  // A dump's fields, read without a module: the sizes are those of the module it is for.
  struct TSavedRun {
    int32_t Pc = 0;
    int32_t CaptionOffset = -1;
    std::vector<uint32_t> CallStack;
    int32_t CallDepth = 0;
    std::vector<uint8_t> Locals;
    bool EnteredBySystemCall = false;
  };
  // The dump at the reader of a module of `localsSize` bytes of locals and `stackCapacity`
  // call entries; nothing, and the reader failed, when it would be refused.
  static std::optional<TSavedRun> ReadDump(BoundedReader& reader, int localsSize,
                                           int stackCapacity);

 private:
  bool IsCodeOffset(int64_t offset) const {
    return offset >= 0 && offset < static_cast<int64_t>(code_.size());
  }
  // Where a jump or call may go: any code offset, or the end of the code.
  bool IsJumpTarget(int64_t offset) const {
    return offset >= 0 && offset <= static_cast<int64_t>(code_.size());
  }

  std::vector<uint8_t> texts_;
  std::vector<uint8_t> names_;
  std::vector<uint8_t> code_;
  std::vector<uint32_t> messages_;
  int32_t pc_ = 0;
  std::array<int32_t, kHistorySize> history_{};
  std::vector<uint32_t> callStack_;
  int depth_ = 0;
  std::string name_;
  std::vector<float> locals_;
  int localsSize_ = 0;
  uint32_t uniqueId_ = 0;
  int32_t captionOffset_ = -1;
  bool enteredBySystemCall_ = false;
};
