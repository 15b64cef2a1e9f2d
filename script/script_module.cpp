#include "script/script_module.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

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

using savable::GetU32;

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

// The payload of a chunk, unscrambled; the head must hold `headNeeded` bytes.
bool ReadPayload(std::span<const uint8_t> chunk, uint64_t headNeeded, uint64_t seedAt,
                 std::vector<uint8_t>& out, std::string& why) {
  const uint64_t head = GetU32(chunk, 8);
  if (head < headNeeded || head > chunk.size()) {
    why = Describe("chunk head size %llu outside %llu..chunk size", head, headNeeded);
    return false;
  }
  out.assign(chunk.begin() + static_cast<ptrdiff_t>(head), chunk.end());
  DescrambleWords(out, GetU32(chunk, seedAt));
  return true;
}

bool ReadCodeChunk(std::span<const uint8_t> chunk, ModuleContents& module, std::string& why) {
  std::vector<uint8_t> payload;
  if (!ReadPayload(chunk, kCodeHeadSize, 16, payload, why)) {
    return false;
  }
  const uint64_t head = GetU32(chunk, 8);
  const uint64_t codeEnd = GetU32(chunk, 12);
  if (codeEnd < head || codeEnd > chunk.size()) {
    why = Describe("code end %llu outside the code chunk of %llu bytes", codeEnd, chunk.size());
    return false;
  }
  const uint64_t codeLength = codeEnd - head;
  const uint64_t count = GetU32(chunk, 24);
  if (count * 4 > payload.size() - codeLength) {
    why = Describe("message table of %llu entries runs past the %llu bytes after the code", count,
                   payload.size() - codeLength);
    return false;
  }
  module.messages.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    module.messages[i] = GetU32(payload, codeLength + 4 * i);
  }
  payload.resize(codeLength);
  module.code = std::move(payload);
  module.uniqueId = GetU32(chunk, 20);
  return true;
}

// Only the first chunk of each kind counts; later ones and unknown kinds are stepped over.
bool ReadChunk(std::span<const uint8_t> chunk, ModuleContents& module, std::string& why) {
  const uint32_t tag = GetU32(chunk, 0);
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

bool ParseModule(std::span<const uint8_t> data, ModuleContents& module, std::string& why) {
  if (data.size() < kFileHeadSize || GetU32(data, 0) != kMagic) {
    why = "no fORV header";
    return false;
  }
  const uint64_t total = GetU32(data, 4);
  if (total < kFileHeadSize || total > data.size()) {
    why = Describe("total size %llu does not fit the file of %llu bytes", total, data.size());
    return false;
  }
  for (uint64_t at = kFileHeadSize; at < total;) {
    if (total - at < kChunkHeadSize) {
      why = Describe("chunk head at %llu runs past the total size %llu", at, total);
      return false;
    }
    const uint64_t size = GetU32(data, at + 4);
    if (size < kChunkHeadSize || size > total - at) {
      why = Describe("chunk at %llu has a size of %llu bytes", at, size);
      return false;
    }
    if (!ReadChunk(data.subspan(at, size), module, why)) {
      return false;
    }
    at += size;
  }
  return true;
}

void PutU32(std::span<uint8_t> out, size_t& at, uint32_t value) {
  savable::PutU32(out, at, value);
  at += 4;
}

uint32_t TakeU32(std::span<const uint8_t> in, size_t& at) {
  const uint32_t value = savable::GetU32(in, at);
  at += 4;
  return value;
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
  locals_.assign((static_cast<size_t>(localsSize_) + 3) / 4, 0.0f);
  return true;
}

void TScriptFile::Release() { *this = TScriptFile(); }

std::optional<TScriptInstruction> TScriptFile::InstructionAt(int64_t offset) const {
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
  pc_ = history_[n - 1];
  std::copy(history_.begin() + n, history_.end(), history_.begin());
  std::fill(history_.end() - n, history_.end(), 0);
}

void TScriptFile::SetPc(int32_t pc) {
  if (pc != -1 && IsCodeOffset(pc)) {
    pc_ = pc;
  }
}

bool TScriptFile::PushCall(uint32_t target, int32_t resume) {
  if (depth_ >= CallStackCapacity() || !IsCodeOffset(target)) {
    return false;
  }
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
  return static_cast<size_t>(localsSize_) + 4 * callStack_.size() + 13;
}

size_t TScriptFile::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize()) {
    return 0;
  }
  size_t at = 0;
  PutU32(out, at, static_cast<uint32_t>(pc_));
  PutU32(out, at, static_cast<uint32_t>(captionOffset_));
  for (uint32_t entry : callStack_) {
    PutU32(out, at, entry);
  }
  PutU32(out, at, static_cast<uint32_t>(depth_));
  for (int i = 0; i < localsSize_; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(locals_[i / 4]);
    out[at++] = static_cast<uint8_t>(bits >> (8 * (i % 4)));
  }
  out[at++] = enteredBySystemCall_ ? 1 : 0;
  return at;
}

size_t TScriptFile::Restore(TOstrel* /*compositor*/, TSoundManager* /*sound*/,
                            TSettings* /*settings*/, std::span<const uint8_t> in) {
  if (in.size() < DumpSize()) {
    return 0;
  }
  const size_t depthAt = 8 + 4 * callStack_.size();
  const auto depth = static_cast<int32_t>(savable::GetU32(in, depthAt));
  if (depth < 0 || depth > CallStackCapacity()) {
    return 0;
  }
  size_t at = 0;
  pc_ = static_cast<int32_t>(TakeU32(in, at));
  captionOffset_ = static_cast<int32_t>(TakeU32(in, at));
  for (uint32_t& entry : callStack_) {
    entry = TakeU32(in, at);
  }
  depth_ = static_cast<int>(TakeU32(in, at));
  std::vector<uint8_t> bytes(locals_.size() * 4, 0);
  std::copy_n(in.begin() + static_cast<ptrdiff_t>(at), localsSize_, bytes.begin());
  for (size_t i = 0; i < locals_.size(); ++i) {
    locals_[i] = std::bit_cast<float>(savable::GetU32(bytes, 4 * i));
  }
  at += static_cast<size_t>(localsSize_);
  enteredBySystemCall_ = in[at++] != 0;
  return at;
}
