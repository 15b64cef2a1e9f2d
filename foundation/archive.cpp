// The archive reader. Every size and offset of the file is checked against the file
// before it is used: a damaged archive fails to open like a missing one.
#include "foundation/archive.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "foundation/bounded_reader.h"
#include "foundation/chunk_tag.h"
#include "foundation/library/string.h"
#include "foundation/program_paths.h"
#include "foundation/scrambler.h"

namespace {

// The file is one outer chunk holding others. Each begins with an 8-byte head of tag and size, and
// the size counts the head. In the inner chunks a header length follows, so the smallest index
// header is 8 + 4 + three 4-byte fields = 24 bytes.
constexpr uint32_t kMagic = ChunkTag("fPK ");
constexpr uint32_t kIndexTag = ChunkTag("cLST");
constexpr uint32_t kNamesTag = ChunkTag("cNAM");
constexpr uint32_t kDataTag = ChunkTag("cDAT");
constexpr uint32_t kIndexHeadBytes = 24;
constexpr uint32_t kNamesHeadBytes = 20;
constexpr uint32_t kDataHeadBytes = 12;
constexpr uint32_t kEntryBytes = 12;

bool ReadExactly(TFileHandle& file, std::span<uint8_t> into) {
  return ReadFileChunked(into, file) == into.size();
}

// Held by pointer, so an archive handed out by FindOpenArchive keeps its address when the list
// grows. It ends when that archive is closed.
std::vector<std::unique_ptr<TArchive>>& Archives() {
  static std::vector<std::unique_ptr<TArchive>> archives;
  return archives;
}

// Bytes compare unsigned, and the end of a string counts as -1, below every byte: "AB" sorts
// before "ABC". The name has no length here and must end in a zero byte; the loop never reads past
// it, since there the two sides either both end or differ.
int CompareKey(std::string_view key, const uint8_t* name) {
  for (size_t i = 0;; ++i) {
    const int k = i < key.size() ? static_cast<uint8_t>(key[i]) : -1;
    const int n = name[i] != 0 ? name[i] : -1;
    if (k == -1 && n == -1) return 0;
    if (k != n) return k < n ? -1 : 1;
  }
}

// A dot before the last slash belongs to a folder: "data.v2/voice" stays whole. Only forward
// slashes count.
std::string WithoutExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::string(name);
  }
  return std::string(name.substr(0, dot));
}

// Looks the entry up, asking the handler with the entry's name while it is missing.
std::optional<TArchiveEntryLocation> LookUp(const TArchive& archive, std::string_view entry,
                                            bool prompt) {
  for (;;) {
    if (auto found = archive.FindEntry(entry)) {
      return found;
    }
    if (!prompt || !ReportFileError(entry, TFileErrorKind::Read)) {
      return std::nullopt;
    }
  }
}

// The two failures are kept apart because ReadArchiveEntry starts over only after kCutShort.
enum class EntryRead { kRead, kNoFile, kCutShort };

// Fills bytes from the entry's place in the archive file.
EntryRead ReadEntryBytes(std::string_view archivePath, std::string_view entry,
                         TArchiveEntryLocation location, bool prompt, TFileBuffer& bytes) {
  TFileHandle file = OpenFileForRead(archivePath, prompt);
  if (!file.IsValid()) {
    return EntryRead::kNoFile;
  }
  file.name = std::string(entry);
  // The caller has sized bytes to the entry, so a short read shows as a smaller count.
  const bool whole = SeekFile(file, location.offset, platform::SeekOrigin::kStart) ==
                         static_cast<uint64_t>(location.offset) &&
                     ReadFileChunked(bytes, file) == bytes.size();
  return whole ? EntryRead::kRead : EntryRead::kCutShort;
}

}  // namespace

// Names and entries go together, since entries hold offsets into names_. The path and the opening
// number stay.
void TArchive::Clear() {
  dataBase_ = 0;
  upperCaseNames_ = false;
  entries_.clear();
  names_.clear();
}

bool TArchive::Open(std::string_view path, bool prompt) {
  // Kept in upper case as the key that FindOpenArchive and CloseArchive compare with.
  path_ = duzaz::UpperCaseNarrow(path);
  for (;;) {
    Clear();
    const IndexRead read = ReadIndexFromFile(path, prompt);
    if (read == IndexRead::kRead) {
      static std::atomic<uint64_t> openings{0};
      // Shared by all archives and counted from 1, which leaves 0 to mean "not open" in
      // GetArchiveOpening. Only distinct numbers matter, so relaxed order is enough.
      opening_ = openings.fetch_add(1, std::memory_order_relaxed) + 1;
      return true;
    }
    // ReadIndex may have failed with its tables half filled.
    Clear();
    // A missing file has been asked about by the file layer already. A damaged one is asked
    // about under the archive's name: the player may put the file back and try again.
    if (read == IndexRead::kNoFile || !prompt ||
        !ReportFileError(path, TFileErrorKind::Unreadable)) {
      return false;
    }
  }
}

// Opened by the path as the caller spells it, the name the player is asked about when the
// file is missing.
TArchive::IndexRead TArchive::ReadIndexFromFile(std::string_view path, bool prompt) {
  TFileHandle file = OpenFileForRead(path, prompt);
  if (!file.IsValid()) {
    return IndexRead::kNoFile;
  }
  return ReadIndex(file) ? IndexRead::kRead : IndexRead::kDamaged;
}

bool TArchive::ReadIndex(TFileHandle& file) {
  // An unknown size becomes 0, which the check of total below turns into a failure.
  const uint64_t fileSize = file.file.Size().value_or(0);
  std::array<uint8_t, 8> head;
  if (!ReadExactly(file, head) || ReadChunkHead(head).tag != kMagic) {
    return false;
  }
  const uint64_t total = ReadChunkHead(head).size;
  if (total < 8 || total > fileSize) {
    return false;
  }
  bool haveIndex = false;
  bool haveNames = false;
  bool haveData = false;
  uint32_t count = 0;
  std::vector<uint8_t> index;
  // Walks the chunks by their sizes, in whatever order they come. The first of each wanted kind
  // counts; repeats and unknown tags are stepped over.
  for (uint64_t at = 8; at < total;) {
    if (total - at < 8 ||
        SeekFile(file, static_cast<int64_t>(at), platform::SeekOrigin::kStart) != at ||
        !ReadExactly(file, head)) {
      return false;
    }
    const auto [tag, size] = ReadChunkHead(head);
    // A size of at least 8 makes the walk advance, where 0 would loop forever. The upper bound
    // keeps `at` from passing total, so total - at cannot wrap.
    if (size < 8 || size > total - at) {
      return false;
    }
    const bool wanted = (tag == kIndexTag && !haveIndex) || (tag == kNamesTag && !haveNames) ||
                        (tag == kDataTag && !haveData);
    if (wanted) {
      const uint32_t minimum = tag == kIndexTag   ? kIndexHeadBytes
                               : tag == kNamesTag ? kNamesHeadBytes
                                                  : kDataHeadBytes;
      if (size < minimum) {
        return false;
      }
      // The data chunk's head only: its entries are read when asked for.
      std::vector<uint8_t> chunk(static_cast<size_t>(tag == kDataTag ? kDataHeadBytes : size));
      // The head is put back in front because headerSize counts from the start of the chunk, head
      // included.
      std::copy(head.begin(), head.end(), chunk.begin());
      if (!ReadExactly(file, std::span(chunk).subspan(head.size()))) {
        return false;
      }
      BoundedReader fields(chunk);
      fields.Skip(head.size());
      // The payload starts where the header says, not at the minimum, so a longer header is
      // accepted and its extra fields are skipped.
      const uint32_t headerSize = fields.U32();
      if (headerSize < minimum || headerSize > size) {
        return false;
      }
      BoundedReader payload(chunk);
      payload.Skip(headerSize);
      if (tag == kIndexTag) {
        upperCaseNames_ = (fields.U32() & 1) != 0;
        count = fields.U32();
        const uint32_t seed = fields.U32();
        index.assign(payload.Rest().begin(), payload.Rest().end());
        // The seed is stored in clear in the header; only the payload is scrambled, and it must be
        // restored before any field is read.
        DescrambleWords(index, seed);
        // Multiplied in 64 bits: a count of 0x15555556 times 12 would wrap to 8 in 32 bits and
        // pass.
        if (uint64_t{count} * kEntryBytes > index.size()) {
          return false;
        }
        haveIndex = true;
      } else if (tag == kNamesTag) {
        fields.U32();  // unused
        const uint32_t seed = fields.U32();
        names_.assign(payload.Rest().begin(), payload.Rest().end());
        DescrambleWords(names_, seed);
        haveNames = true;
      } else {
        // Entry offsets count from here. With the chunk at 1000 and a 12-byte header the base is
        // 1012, and an entry at offset 50 lies at 1062 in the file.
        dataBase_ = static_cast<int64_t>(at + headerSize);
        haveData = true;
      }
    }
    at += size;
  }
  // An archive without entries is valid, even when it lacks the other chunks. Past this point a
  // count above 0 proves that the index chunk was read.
  if (count == 0) {
    return true;
  }
  if (!haveNames || !haveData) {
    return false;
  }
  entries_.resize(count);
  BoundedReader entries(index);
  for (Entry& entry : entries_) {
    entry.nameOffset = entries.U32();
    entry.dataOffset = entries.U32();
    entry.size = entries.U32();
    BoundedReader name(names_);
    // CompareKey and EntryName follow names without a bound, so each name is checked against the
    // table here, once.
    const bool nameInside = name.Skip(entry.nameOffset) && name.Name(names_.size()).has_value();
    const bool dataInside =
        static_cast<uint64_t>(dataBase_) + entry.dataOffset + entry.size <= fileSize;
    if (!nameInside || !dataInside) {
      return false;
    }
  }
  return true;
}

// A binary search, so the file must store its entries in CompareKey's order; ReadIndex does not
// check that.
std::optional<TArchiveEntryLocation> TArchive::FindEntry(std::string_view name) const {
  // Only the key is converted. With the flag set, the stored names must be in upper case already.
  const std::string key = upperCaseNames_ ? duzaz::UpperCaseNarrow(name) : std::string(name);
  size_t lo = 0;
  size_t hi = entries_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int order = CompareKey(key, names_.data() + entries_[mid].nameOffset);
    if (order == 0) {
      return TArchiveEntryLocation{dataBase_ + entries_[mid].dataOffset, entries_[mid].size};
    }
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return std::nullopt;
}

// The view points into names_ and is good only while the archive stays open; GetArchiveEntryName
// returns a copy.
std::optional<std::string_view> TArchive::EntryName(int index) const {
  if (index < 0 || index >= EntryCount()) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(names_.data()) +
                          entries_[index].nameOffset);
}

std::optional<TArchiveEntryLocation> TArchive::EntryLocation(int index) const {
  if (index < 0 || index >= EntryCount()) {
    return std::nullopt;
  }
  const Entry& entry = entries_[static_cast<size_t>(index)];
  return TArchiveEntryLocation{dataBase_ + entry.dataOffset, entry.size};
}

// An archive already open is not read again, even if its file has changed; CloseArchive must come
// first. A failed one is not kept, so the next call tries afresh.
bool OpenArchive(std::string_view path, bool prompt) {
  if (FindOpenArchive(path) != nullptr) {
    return true;
  }
  auto archive = std::make_unique<TArchive>();
  if (!archive->Open(path, prompt)) {
    return false;
  }
  Archives().push_back(std::move(archive));
  return true;
}

const TArchive* FindOpenArchive(std::string_view path) {
  const std::string key = duzaz::UpperCaseNarrow(path);
  for (const auto& archive : Archives()) {
    if (archive->Path() == key) {
      return archive.get();
    }
  }
  return nullptr;
}

// Pointers from FindOpenArchive and views of its names end here. A path that is not open is
// ignored.
void CloseArchive(std::string_view path) {
  const std::string key = duzaz::UpperCaseNarrow(path);
  std::erase_if(Archives(), [&](const auto& archive) { return archive->Path() == key; });
}

void CloseAllArchives() { Archives().clear(); }

// Opens the archive if needed and leaves it open. Unlike ReadArchiveEntry it does not look for a
// patch file.
std::optional<TArchiveEntryLocation> FindArchiveEntry(std::string_view archivePath,
                                                      std::string_view entry, bool prompt) {
  if (!OpenArchive(archivePath, prompt)) {
    return std::nullopt;
  }
  return LookUp(*FindOpenArchive(archivePath), entry, prompt);
}

std::optional<TFileBuffer> ReadArchiveEntry(std::string_view archivePath, std::string_view entry,
                                            bool prompt) {
  // A loose file wins over the archive, which need not even exist: "a.px" of "misc/bg.pk" is
  // sought as "misc/bg/a.px". If it cannot be read, the archive is used.
  if (auto patched = FindPatchFile(WithoutExtension(archivePath) + "/" + std::string(entry))) {
    TFileHandle loose;
    loose.name = std::string(entry);
    loose.file = platform::File::OpenForRead(*patched);
    if (auto bytes = ReadWholeFile(loose)) {
      return bytes;
    }
  }
  for (;;) {
    if (!OpenArchive(archivePath, prompt)) {
      return std::nullopt;
    }
    const auto location = LookUp(*FindOpenArchive(archivePath), entry, prompt);
    // An empty entry gives no buffer, the same result as a missing one.
    if (!location || location->size == 0) {
      return std::nullopt;
    }
    TFileBuffer bytes(location->size);
    const EntryRead read = ReadEntryBytes(archivePath, entry, *location, prompt, bytes);
    if (read == EntryRead::kRead) {
      return bytes;
    }
    if (read == EntryRead::kNoFile) {
      if (prompt) {
        ReportFileError(entry, TFileErrorKind::Read);
      }
      return std::nullopt;
    }
    // The file no longer holds what its index says: damaged as a whole. Once the player
    // has put it back, its index is read again.
    if (!prompt || !ReportFileError(archivePath, TFileErrorKind::Unreadable)) {
      return std::nullopt;
    }
    // Without this OpenArchive would return at once and the old index would be used again. The
    // next pass also looks the entry up anew, as its place and size may differ.
    CloseArchive(archivePath);
  }
}

// Does not open anything: 0 means either not open or empty.
int GetArchiveEntryCount(std::string_view archive) {
  const TArchive* open = FindOpenArchive(archive);
  return open != nullptr ? open->EntryCount() : 0;
}

// The number changes when an archive is closed and opened again, which tells a caller that
// locations it kept may be out of date.
uint64_t GetArchiveOpening(std::string_view archive) {
  const TArchive* open = FindOpenArchive(archive);
  return open != nullptr ? open->Opening() : 0;
}

std::optional<std::string> GetArchiveEntryName(std::string_view archive, int index) {
  const TArchive* open = FindOpenArchive(archive);
  if (open == nullptr) {
    return std::nullopt;
  }
  auto name = open->EntryName(index);
  return name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
}

// Example: archive "misc/se", entry "sound\env:wind.wav" and extension ".px" give "sound/env.pk"
// and "wind.px". Slashes are turned first because WithoutExtension knows only the forward one.
void NormaliseArchiveName(std::string& archive, std::string& entry, std::string_view extension) {
  archive = duzaz::ForwardSlashesNarrow(archive);
  entry = duzaz::ForwardSlashesNarrow(entry);
  const size_t colon = entry.find(':');
  if (colon != std::string::npos) {
    // The part before the first colon overrides the archive passed in. It must be taken before
    // entry is cut.
    archive = entry.substr(0, colon);
    entry = entry.substr(colon + 1);
  }
  if (!extension.empty() && extension.front() == '.') {
    extension.remove_prefix(1);
  }
  // An empty extension, or a lone ".", leaves the entry's own in place.
  if (!extension.empty()) {
    entry = WithoutExtension(entry) + "." + std::string(extension);
  }
  archive = WithoutExtension(archive) + ".pk";
}
