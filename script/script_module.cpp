/*
 * Turns the bytes of a module file into code, texts, names and a message table, and moves a
 * program counter over that code. Loading gathers the contents aside and replaces the module only
 * after the last check has passed. Fetch, the forward search and the message lookup all go through
 * InstructionAt, which refuses malformed instructions. Fetch records where it was so that StepBack
 * can go back, and calls keep their resume points in a stack of fixed size. Dump and ReadDump must
 * agree field by field, as Restore relies on both.
 */
#include "script/script_module.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "foundation/bounded_reader.h"
#include "foundation/chunk_tag.h"
#include "foundation/scrambler.h"

namespace {

constexpr uint32_t kMagic = ChunkTag("fORV");
constexpr uint32_t kTextsTag = ChunkTag("cTEX");
constexpr uint32_t kNamesTag = ChunkTag("cFNM");
constexpr uint32_t kCodeTag = ChunkTag("cCOD");
constexpr uint64_t kFileHeadSize = 8;
constexpr uint64_t kChunkHeadSize = 12;
constexpr uint64_t kSeededHeadSize = 16;  // texts and names: the seed at +12
constexpr uint64_t kCodeHeadSize = 28;    // code end, seed, UNIQUE id, message count

std::string Describe(const char* format, uint64_t a, uint64_t b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

// What one module file holds, gathered before anything of the module is replaced.
struct ModuleContents {
  std::vector<uint8_t> texts;
  std::vector<uint8_t> names;
  std::vector<uint8_t> code;
  std::vector<uint32_t> messages;
  uint32_t uniqueId = 0;
  bool hasTexts = false;
  bool hasNames = false;
  bool hasCode = false;
};

// The u32 at a byte offset of a chunk whose size was checked to hold it.
uint32_t FieldAt(std::span<const uint8_t> chunk, size_t at) {
  BoundedReader reader(chunk);
  reader.Skip(at);
  return reader.U32();
}

// The payload of a chunk, unscrambled; the head must hold `headNeeded` bytes.
bool ReadPayload(std::span<const uint8_t> chunk, uint64_t headNeeded, size_t seedAt,
                 std::vector<uint8_t>& out, std::string& why) {
  // The payload starts where the head says it ends, so a head longer than needed is accepted. The
  // lower limit also keeps the seed inside the head.
  const uint64_t head = FieldAt(chunk, 8);
  if (head < headNeeded || head > chunk.size()) {
    why = Describe("chunk head size %llu outside %llu..chunk size", head, headNeeded);
    return false;
  }
  BoundedReader reader(chunk);
  reader.Skip(static_cast<size_t>(head));
  const auto payload = reader.Rest();
  out.assign(payload.begin(), payload.end());
  DescrambleWords(out, FieldAt(chunk, seedAt));
  return true;
}

// The code's end is counted from the chunk's start, while the payload starts after the head. With
// a head of 28, a code end of 128 and a chunk of 140 bytes, the code takes 100 bytes and the other
// 12 can hold three message entries. Code and table are unscrambled together.
bool ReadCodeChunk(std::span<const uint8_t> chunk, ModuleContents& module, std::string& why) {
  std::vector<uint8_t> payload;
  if (!ReadPayload(chunk, kCodeHeadSize, 16, payload, why)) {
    return false;
  }
  BoundedReader head(chunk);
  head.Skip(8);
  const uint64_t headSize = head.U32();
  const uint64_t codeEnd = head.U32();
  head.U32();  // the seed, already used
  const uint32_t uniqueId = head.U32();
  const uint64_t count = head.U32();
  // These limits keep the subtraction below from wrapping and make sure the payload holds all the
  // code, so the result of tail.Bytes can be used without a test.
  if (codeEnd < headSize || codeEnd > chunk.size()) {
    why = Describe("code end %llu outside the code chunk of %llu bytes", codeEnd, chunk.size());
    return false;
  }
  BoundedReader tail(payload);
  const auto code = tail.Bytes(static_cast<size_t>(codeEnd - headSize));
  // The count is held in 64 bits, so multiplying it by 4 cannot overflow, and the table is known
  // to fit before memory is taken for it.
  if (count * 4 > tail.Remaining()) {
    why = Describe("message table of %llu entries runs past the %llu bytes after the code", count,
                   tail.Remaining());
    return false;
  }
  module.messages.resize(count);
  for (uint32_t& message : module.messages) {
    message = tail.U32();
  }
  module.code.assign(code->begin(), code->end());
  module.uniqueId = uniqueId;
  return true;
}

// Only the first chunk of each kind counts; later ones and unknown kinds are stepped over.
bool ReadChunk(std::span<const uint8_t> chunk, ModuleContents& module, std::string& why) {
  const uint32_t tag = FieldAt(chunk, 0);
  if (tag == kTextsTag && !module.hasTexts) {
    module.hasTexts = true;
    return ReadPayload(chunk, kSeededHeadSize, 12, module.texts, why);
  }
  if (tag == kNamesTag && !module.hasNames) {
    module.hasNames = true;
    return ReadPayload(chunk, kSeededHeadSize, 12, module.names, why);
  }
  if (tag == kCodeTag && !module.hasCode) {
    module.hasCode = true;
    return ReadCodeChunk(chunk, module, why);
  }
  return true;
}

// The chunks may come in any order and none is required: a header with a total of 8 gives an empty
// module. Bytes after the total are ignored.
bool ParseModule(std::span<const uint8_t> data, ModuleContents& module, std::string& why) {
  BoundedReader file(data);
  const uint32_t magic = file.U32();
  const uint64_t total = file.U32();
  if (!file.Ok() || magic != kMagic) {
    why = "no fORV header";
    return false;
  }
  if (total < kFileHeadSize || total > data.size()) {
    why = Describe("total size %llu does not fit the file of %llu bytes", total, data.size());
    return false;
  }
  BoundedReader chunks(data.first(static_cast<size_t>(total)));
  chunks.Skip(kFileHeadSize);
  while (!chunks.AtEnd()) {
    const uint64_t at = chunks.Position();
    if (chunks.Remaining() < kChunkHeadSize) {
      why = Describe("chunk head at %llu runs past the total size %llu", at, total);
      return false;
    }
    // Looks at the size without moving the reader, as ReadChunk needs the chunk with its head. The
    // minimum of 12 also makes each turn of the loop move forward.
    const uint64_t size = FieldAt(chunks.Rest(), 4);
    if (size < kChunkHeadSize || size > chunks.Remaining()) {
      why = Describe("chunk at %llu has a size of %llu bytes", at, size);
      return false;
    }
    if (!ReadChunk(*chunks.Bytes(static_cast<size_t>(size)), module, why)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TScriptFile::Load(int /*mode*/, std::span<const uint8_t> data, std::string_view name,
                       int localsSize, int stackCapacity, std::string* why) {
  ModuleContents contents;
  std::string reason;
  if (!ParseModule(data, contents, reason)) {
    if (why != nullptr) {
      *why = std::move(reason);
    }
    return false;
  }
  Release();
  texts_ = std::move(contents.texts);
  names_ = std::move(contents.names);
  code_ = std::move(contents.code);
  messages_ = std::move(contents.messages);
  uniqueId_ = contents.uniqueId;
  name_ = std::string(name);
  callStack_.assign(static_cast<size_t>(std::max(stackCapacity, 0)), 0);
  localsSize_ = std::max(localsSize, 0);
  // Rounds up to whole floats: 10 bytes of locals need 3. localsSize_ keeps the byte count for the
  // dump.
  locals_.assign((static_cast<size_t>(localsSize_) + 3) / 4, 0.0f);
  return true;
}

void TScriptFile::Release() { *this = TScriptFile(); }

std::optional<TScriptInstruction> TScriptFile::InstructionAt(int64_t offset) const {
  // The range test must come first, as the subtraction is unsigned and would wrap for an offset
  // past the end.
  if (!IsCodeOffset(offset) ||
      code_.size() - static_cast<uint64_t>(offset) < kInstructionHeadSize) {
    return std::nullopt;
  }
  const auto at = static_cast<size_t>(offset);
  const TScriptInstruction instruction{std::span(code_).subspan(at)};
  if (instruction.Length() < kInstructionHeadSize || instruction.Length() > code_.size() - at) {
    return std::nullopt;
  }
  return instruction;
}

std::optional<TScriptInstruction> TScriptFile::Fetch() {
  auto instruction = InstructionAt(pc_);
  if (instruction) {
    // Newest first: the entries move up one slot and the sixteenth is dropped. Jumps and returns
    // leave the history alone, so it follows the order of fetching, not of addresses.
    std::copy_backward(history_.begin(), history_.end() - 1, history_.end());
    history_[0] = pc_;
    pc_ += instruction->Length();
  }
  return instruction;
}

std::optional<TScriptInstruction> TScriptFile::FindNextNotIn(std::span<const uint16_t> skip) const {
  // Every step moves forward by at least a head, so the walk ends at the code's end.
  for (int64_t at = pc_;;) {
    auto instruction = InstructionAt(at);
    if (!instruction || std::find(skip.begin(), skip.end(), instruction->Opcode()) == skip.end()) {
      return instruction;
    }
    at += instruction->Length();
  }
}

void TScriptFile::StepBack(int n) {
  n = std::clamp(n, 1, kHistorySize);
  // After fetches at 0, 10 and 24 the history starts 24, 10, 0; StepBack(2) sets the program
  // counter to 10 and leaves 0 in front. Unfilled slots hold 0, so going back too far lands at the
  // start of the code.
  pc_ = history_[n - 1];
  std::copy(history_.begin() + n, history_.end(), history_.begin());
  std::fill(history_.end() - n, history_.end(), 0);
}

void TScriptFile::SetPc(int32_t pc) {
  if (pc != -1 && IsJumpTarget(pc)) {
    pc_ = pc;
  }
}

bool TScriptFile::PushCall(uint32_t target, int32_t resume) {
  if (depth_ >= CallStackCapacity() || !IsJumpTarget(target)) {
    return false;
  }
  // Fetch leaves the program counter behind the call, so -1 resumes at the next instruction.
  // Another resume point is stored as given; if it lies outside the code, Fetch finds nothing
  // there after the return.
  callStack_[depth_++] = static_cast<uint32_t>(resume == -1 ? pc_ : resume);
  pc_ = static_cast<int32_t>(target);
  return true;
}

bool TScriptFile::PopCall() {
  if (depth_ == 0) {
    return false;
  }
  pc_ = static_cast<int32_t>(callStack_[--depth_]);
  return true;
}

std::optional<std::string_view> TScriptFile::NameAt(uint32_t offset) const {
  if (offset >= names_.size()) {
    return std::nullopt;
  }
  const auto* start = reinterpret_cast<const char*>(names_.data()) + offset;
  const size_t room = names_.size() - offset;
  const auto* end = static_cast<const char*>(std::memchr(start, 0, room));
  return std::string_view(start, end != nullptr ? static_cast<size_t>(end - start) : room);
}

TTextCells TScriptFile::TextAt(uint32_t offset) const {
  if (offset >= texts_.size()) {
    return TTextCells();
  }
  return TTextCells(std::span(texts_).subspan(offset));
}

std::optional<TScriptInstruction> TScriptFile::MessageAddress(uint32_t n) const {
  if (n >= messages_.size()) {
    return std::nullopt;
  }
  return InstructionAt(messages_[n]);
}

std::optional<std::string> TScriptFile::BuildCaption() const {
  if (captionOffset_ == -1) {
    return std::nullopt;
  }
  return CellsToCaption(TextAt(static_cast<uint32_t>(captionOffset_)));
}

size_t TScriptFile::DumpSize() const {
  // 13 is the program counter, caption offset and call depth at 4 bytes each plus the flag byte.
  // With 10 bytes of locals and 16 call entries, used or not, the dump takes 10 + 64 + 13 = 87
  // bytes.
  return static_cast<size_t>(localsSize_) + 4 * callStack_.size() + 13;
}

size_t TScriptFile::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize()) {
    return 0;
  }
  BoundedWriter writer(out);
  writer.I32(pc_);
  writer.I32(captionOffset_);
  for (uint32_t entry : callStack_) {
    writer.U32(entry);
  }
  writer.I32(depth_);
  for (int i = 0; i < localsSize_; ++i) {
    // Byte i lies in float i / 4, lowest byte first: i = 5 takes bits 8 to 15 of the second float.
    // Padding past localsSize_ is not written.
    const uint32_t bits = std::bit_cast<uint32_t>(locals_[static_cast<size_t>(i / 4)]);
    writer.U8(static_cast<uint8_t>(bits >> (8 * (i % 4))));
  }
  writer.U8(enteredBySystemCall_ ? 1 : 0);
  return writer.Position();
}

std::optional<TScriptFile::TSavedRun> TScriptFile::ReadDump(BoundedReader& reader, int localsSize,
                                                            int stackCapacity) {
  // Reads in the order Dump writes. The dump does not hold its sizes, so wrong ones given here
  // would shift the fields that follow.
  TSavedRun saved;
  saved.Pc = reader.I32();
  saved.CaptionOffset = reader.I32();
  saved.CallStack.resize(static_cast<size_t>(std::max(stackCapacity, 0)));
  for (uint32_t& entry : saved.CallStack) {
    entry = reader.U32();
  }
  saved.CallDepth = reader.I32();
  if (saved.CallDepth < 0 || saved.CallDepth > stackCapacity) {
    reader.Fail();
  }
  saved.Locals.resize(static_cast<size_t>(std::max(localsSize, 0)));
  reader.Read(saved.Locals);
  saved.EnteredBySystemCall = reader.U8() != 0;
  if (!reader.Ok()) {
    return std::nullopt;
  }
  return saved;
}

size_t TScriptFile::Restore(TOstrel* /*compositor*/, TSoundManager* /*sound*/,
                            TSettings* /*settings*/, std::span<const uint8_t> in) {
  BoundedReader reader(in);
  // The module must already be loaded with the sizes it had when dumped. Everything is read before
  // a field is set, so a refused dump changes nothing. The history is not in the dump and stays as
  // it is.
  auto saved = ReadDump(reader, localsSize_, CallStackCapacity());
  if (!saved) {
    return 0;
  }
  // The locals' bytes, padded to whole floats with zeros.
  std::vector<uint8_t> bytes(locals_.size() * 4, 0);
  std::copy(saved->Locals.begin(), saved->Locals.end(), bytes.begin());
  BoundedReader localBytes(bytes);
  for (float& local : locals_) {
    local = localBytes.F32();
  }
  pc_ = saved->Pc;
  captionOffset_ = saved->CaptionOffset;
  callStack_ = std::move(saved->CallStack);
  depth_ = saved->CallDepth;
  enteredBySystemCall_ = saved->EnteredBySystemCall;
  return reader.Position();
}
