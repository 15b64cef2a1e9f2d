/*
 * Runs a stack of loaded modules: slots 0 to depth_ - 1 of modules_ are in use, and the last of
 * these is the one that runs. Start must come first, as it sizes the stack and stores where
 * modules are read from. Calls push a module, jumps replace the top one and returns pop it, while
 * targets inside a module go to its own program counter and call stack. Modules are parsed aside
 * and moved into a slot only when complete. Saving writes the open modules from the bottom up, and
 * restoring loads each again by name.
 */
#include "script/script_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/archive.h"
#include "foundation/bounded_reader.h"
#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"

namespace {

// True when the Shift-JIS name holds a "." outside its two-byte characters.
bool HasDot(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (static_cast<uint8_t>(name[i]) >= 0x80) {
      ++i;
    } else if (name[i] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

TScriptSystem::~TScriptSystem() { Clear(); }

bool TScriptSystem::Start(int mode, std::string_view archive, std::string_view folder,
                          std::string_view extension, std::string_view firstModule, int capacity,
                          int localsSize, bool traceFlag) {
  // Ends an earlier run before the new settings are stored. ReplaceTop below needs those settings;
  // with depth_ at 0 it fills slot 0 and makes the depth 1.
  Clear();
  traceFlag_ = traceFlag;
  loadMode_ = mode;
  archive_ = std::string(archive);
  folder_ = std::string(folder);
  extension_ = std::string(extension);
  localsSize_ = localsSize;
  modules_.resize(static_cast<size_t>(std::max(capacity, 0)));
  const std::string name(firstModule);
  if (!ReplaceTop(name)) {
    Error("\"%s\" が見つからないのでスクリプトシステムを開始できません", name.c_str());
    return false;
  }
  Trace("最初のファイルとして \"%s\" に制御が移ります", name.c_str());
  return true;
}

void TScriptSystem::Clear() {
  // Must come before archive_ is cleared, since the archive is closed by its name.
  if (!archive_.empty()) {
    CloseArchive(archive_);
  }
  modules_.clear();
  folder_.clear();
  extension_.clear();
  archive_.clear();
  loadMode_ = 0;
  localsSize_ = 0;
  depth_ = 0;
}

bool TScriptSystem::Call(uint32_t target, int32_t resume) {
  TScriptFile* top = Top();
  if (top == nullptr) {
    return false;
  }
  if (target < kModuleTarget) {
    if (top->PushCall(target, resume)) {
      return true;
    }
    // PushCall refuses for two reasons; only the full stack is reported, while a target past the
    // end of the code just gives false.
    if (top->CallDepth() >= top->CallStackCapacity()) {
      Error("モジュール内の call のネストが深すぎです");
    }
    return false;
  }
  // The low 24 bits are the name's offset: target 0x1000020 means the name at 0x20 in the top
  // module's name table.
  const std::string name(top->NameAt(target & kModuleTargetMask).value_or(""));
  Trace("CALL によって \"%s\" というモジュールに制御を移します", name.c_str());
  if (!PushModule(name, false)) {
    Error("\"%s\" というモジュールは存在しないので Call できません", name.c_str());
    return false;
  }
  if (resume != -1) {
    // The caller now lies just below the new top. Its resume point is set only after the push has
    // succeeded, so a failed call leaves the caller where it was.
    modules_[static_cast<size_t>(depth_ - 2)].SetPc(resume);
  }
  return true;
}

bool TScriptSystem::SystemCall(std::string_view name, bool flag) {
  if (depth_ == 0) {
    return false;
  }
  const std::string copy(name);
  Trace("システムからの CALL によって \"%s\" というモジュールに制御を映します", copy.c_str());
  return PushModule(copy, flag);
}

void TScriptSystem::Jump(uint32_t target) {
  TScriptFile* top = Top();
  if (top == nullptr || target == kDefaultOperand) {
    return;
  }
  if (target < kModuleTarget) {
    top->SetPc(static_cast<int32_t>(target));
    return;
  }
  // A copy: the name lives in the module about to be replaced.
  const std::string name(top->NameAt(target & kModuleTargetMask).value_or(""));
  Trace("JUMP によって \"%s\" というモジュールに制御を移します", name.c_str());
  // The depth stays the same, so a later return goes to the caller of the replaced module. If
  // loading fails, the old module stays with its program counter unchanged.
  if (!ReplaceTop(name)) {
    Error("\"%s\" というモジュールは存在しないので Jump できません", name.c_str());
  }
}

// An open call inside the module is undone first; only when there is none does the module itself
// end. False comes from the bottom module, which stays open, and from a module entered with the
// system flag, which is popped all the same.
bool TScriptSystem::Return() {
  TScriptFile* top = Top();
  if (top == nullptr || top->PopCall()) {
    return true;
  }
  if (depth_ == 1) {
    return false;
  }
  // Read before Release, which resets it.
  const bool fromSystem = top->EnteredBySystemCall();
  top->Release();
  --depth_;
  if (fromSystem) {
    return false;
  }
  Trace("RETURN によって \"%s\" に制御が戻ります", Top()->Name().c_str());
  return true;
}

bool TScriptSystem::PushModule(std::string_view name, bool flag) {
  if (depth_ >= Capacity()) {
    Error("ファイル単位の call のネストが深すぎです");
    return false;
  }
  auto module = LoadModule(name);
  if (!module) {
    return false;
  }
  module->SetEnteredBySystemCall(flag);
  modules_[static_cast<size_t>(depth_++)] = std::move(*module);
  return true;
}

bool TScriptSystem::ReplaceTop(std::string_view name) {
  // Depth 0 and depth 1 both use slot 0; at depth 3 slot 2 is replaced and the depth stays 3.
  const int index = std::max(depth_ - 1, 0);
  if (index >= Capacity()) {
    return false;
  }
  auto module = LoadModule(name);
  if (!module) {
    return false;
  }
  modules_[static_cast<size_t>(index)] = std::move(*module);
  depth_ = index + 1;
  return true;
}

std::string TScriptSystem::FileName(std::string_view name) const {
  std::string file(name);
  if (!HasDot(name)) {
    file += ".";
    file += extension_;
  }
  return file;
}

// An archive entry wins over a loose file of the same name. The prompt choice reaches only the
// archive read. The source text in the result is what ParseAsking hands to the error report.
std::optional<TModuleFile> TScriptSystem::ReadModule(std::string_view name, bool prompt) const {
  const std::string file = FileName(name);
  if (!archive_.empty() && OpenArchive(archive_, false)) {
    if (auto bytes = ReadArchiveEntry(archive_, file, prompt)) {
      return TModuleFile{std::move(*bytes), archive_ + ":" + file};
    }
  }
  const std::string loose = folder_ + "/" + file;
  if (auto bytes = LoadFile(loose, false)) {
    return TModuleFile{std::move(*bytes), loose};
  }
  return std::nullopt;
}

std::optional<TScriptFile> TScriptSystem::ParseModule(std::span<const uint8_t> bytes,
                                                      std::string_view name, int localsSize) const {
  TScriptFile module;
  std::string why;
  if (!module.Load(loadMode_, bytes, name, localsSize, kCallStackCapacity, &why)) {
    const std::string copy(name);
    Error("\"%s\" というモジュールは壊れているので読み込めません: %s", copy.c_str(), why.c_str());
    return std::nullopt;
  }
  return module;
}

// A file that cannot be read ends the loop at once; only a damaged one is asked about. When the
// handler wants another try, closing the archive makes ReadModule open it anew and see a file put
// back meanwhile.
std::optional<TScriptFile> TScriptSystem::ParseAsking(const TModuleRead& read,
                                                      std::string_view archive,
                                                      std::string_view name, int localsSize) const {
  for (;;) {
    const auto file = read();
    if (!file) {
      return std::nullopt;
    }
    if (auto module = ParseModule(file->bytes, name, localsSize)) {
      return module;
    }
    if (!ReportFileError(file->source, TFileErrorKind::Unreadable)) {
      return std::nullopt;
    }
    CloseArchive(archive);
  }
}

std::optional<TScriptFile> TScriptSystem::LoadModule(std::string_view name) const {
  return ParseAsking([&] { return ReadModule(name); }, archive_, name, localsSize_);
}

std::optional<TScriptInstruction> TScriptSystem::Fetch() {
  TScriptFile* top = Top();
  return top != nullptr ? top->Fetch() : std::nullopt;
}

std::optional<TScriptInstruction> TScriptSystem::FindNextNotIn(
    std::span<const uint16_t> skip) const {
  const TScriptFile* top = Top();
  return top != nullptr ? top->FindNextNotIn(skip) : std::nullopt;
}

void TScriptSystem::StepBack(int n) {
  if (TScriptFile* top = Top()) {
    top->StepBack(n);
  }
}

std::optional<std::string_view> TScriptSystem::NameAt(uint32_t offset) const {
  const TScriptFile* top = Top();
  if (top == nullptr || offset == kDefaultOperand) {
    return std::nullopt;
  }
  return top->NameAt(offset);
}

TTextCells TScriptSystem::TextAt(uint32_t offset) const {
  const TScriptFile* top = Top();
  return top != nullptr ? top->TextAt(offset) : TTextCells();
}

uint32_t TScriptSystem::UniqueId() const {
  const TScriptFile* top = Top();
  return top != nullptr ? top->UniqueId() : 0;
}

// The span points into the top module, so it must be taken again after a module call, jump, return
// or restore.
std::span<float> TScriptSystem::Locals() {
  TScriptFile* top = Top();
  return top != nullptr ? top->Locals() : std::span<float>();
}

int TScriptSystem::LocalsSize() const {
  const TScriptFile* top = Top();
  return top != nullptr ? top->LocalsSize() : 0;
}

void TScriptSystem::SetCaptionOffset(int32_t offset) {
  if (TScriptFile* top = Top()) {
    top->SetCaptionOffset(offset);
  }
}

std::optional<std::string> TScriptSystem::Caption() const {
  // Searched from the top down, so a called module without a caption shows that of the nearest
  // caller that has one.
  for (int i = depth_ - 1; i >= 0; --i) {
    auto caption = modules_[static_cast<size_t>(i)].BuildCaption();
    if (caption && !caption->empty()) {
      return caption;
    }
  }
  return std::nullopt;
}

void TScriptSystem::Emit(TScriptMessageKind kind, const char* format, va_list args) const {
  if (!sink_) {
    return;
  }
  // Only the format is converted: string arguments must already be in code page 932, as module
  // names are. The second byte of a character there is never "%", so the placeholders survive.
  const auto cp932 = duzaz::Utf8ToCp932(format);
  if (!cp932) {
    return;
  }
  char buffer[kMessageBufferSize];
  const int written = std::vsnprintf(buffer, sizeof buffer, cp932->c_str(), args);
  if (written < 0) {
    return;
  }
  // vsnprintf returns the length the whole text needs, so the length of a cut message is limited
  // to what the buffer holds.
  sink_(kind, std::string_view(buffer, std::min(static_cast<size_t>(written), sizeof buffer - 1)));
}

void TScriptSystem::Error(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  Emit(TScriptMessageKind::kError, format, args);
  va_end(args);
}

void TScriptSystem::Trace(const char* format, ...) const {
  if (!traceFlag_) {
    return;
  }
  va_list args;
  va_start(args, format);
  Emit(TScriptMessageKind::kTrace, format, args);
  va_end(args);
}

size_t TScriptSystem::DumpSize() const {
  // 4 bytes hold the depth; each module adds its name, one more byte and its own dump. One module
  // with a 5-byte name and a dump of 87 bytes makes 4 + 5 + 1 + 87 = 97.
  size_t size = 4;
  for (int i = 0; i < depth_; ++i) {
    const TScriptFile& module = modules_[static_cast<size_t>(i)];
    size += module.Name().size() + 1 + module.DumpSize();
  }
  return size;
}

size_t TScriptSystem::Dump(std::span<uint8_t> out) const {
  if (out.size() < DumpSize()) {
    return 0;
  }
  BoundedWriter writer(out);
  writer.I32(depth_);
  for (int i = 0; i < depth_; ++i) {
    const TScriptFile& module = modules_[static_cast<size_t>(i)];
    writer.Name(module.Name());
    module.Dump(writer.Reserve(module.DumpSize()));
  }
  return writer.Ok() ? writer.Position() : 0;
}

// Walks the dump without loading a module. ReadDump only checks each part and moves the reader to
// its end; the slice is kept for TScriptFile::Restore. Slices point into `in`, which must outlive
// the result, and localsSize must be that of the saved run.
std::optional<TScriptSystem::TParsedDump> TScriptSystem::ParseDump(std::span<const uint8_t> in,
                                                                   int capacity, int localsSize) {
  BoundedReader reader(in);
  const int32_t depth = reader.I32();
  // A run always has a module: a dump without one is as damaged as one deeper than the stack.
  if (!reader.Ok() || depth < 1 || depth > capacity) {
    return std::nullopt;
  }
  TParsedDump parsed;
  for (int i = 0; i < depth; ++i) {
    const auto name = reader.Name(kModuleNameCap);
    const size_t start = reader.Position();
    // The name later becomes part of a file path, so one that leads outside the program folder
    // makes the whole dump refused.
    if (!name || !StaysInsideProgramFolder(*name) ||
        !TScriptFile::ReadDump(reader, localsSize, kCallStackCapacity)) {
      return std::nullopt;
    }
    parsed.Names.push_back(*name);
    parsed.Modules.push_back(in.subspan(start, reader.Position() - start));
  }
  parsed.Bytes = reader.Position();
  return parsed;
}

// Gives nothing for a dump that cannot be parsed as well, so that answer alone does not mean
// Restore will succeed.
std::optional<std::string> TScriptSystem::MissingModule(std::span<const uint8_t> in) const {
  const auto parsed = ParseDump(in, Capacity(), localsSize_);
  if (!parsed) {
    return std::nullopt;
  }
  for (size_t i = 0; i < parsed->Names.size(); ++i) {
    const std::string_view name = parsed->Names[i];
    // Looks among the earlier names only, so a module open twice is read once.
    if (std::find(parsed->Names.begin(), parsed->Names.begin() + i, name) !=
        parsed->Names.begin() + i) {
      continue;
    }
    const auto file = ReadModule(name, false);
    if (!file || !ParseModule(file->bytes, name, localsSize_)) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

size_t TScriptSystem::Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                              std::span<const uint8_t> in) {
  const auto parsed = ParseDump(in, Capacity(), localsSize_);
  if (!parsed) {
    return 0;
  }
  // Built aside, so a failure at any module leaves the open ones as they were.
  std::vector<TScriptFile> restored;
  for (size_t i = 0; i < parsed->Names.size(); ++i) {
    auto module = LoadModule(parsed->Names[i]);
    if (!module || module->Restore(compositor, sound, settings, parsed->Modules[i]) !=
                       parsed->Modules[i].size()) {
      return 0;
    }
    restored.push_back(std::move(*module));
  }
  // Empties the slots above the new depth too: going from 5 open modules to 2, slots 2 to 4 must
  // not keep old contents. ParseDump has made sure the new depth fits.
  for (auto& module : modules_) {
    module.Release();
  }
  std::move(restored.begin(), restored.end(), modules_.begin());
  depth_ = static_cast<int>(parsed->Names.size());
  return parsed->Bytes;
}
