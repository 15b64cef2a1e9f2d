// The archive writer: header "fPK " and total size, then cLST (scrambled index of 12-byte
// entries), cNAM (scrambled NUL-terminated names) and cDAT (the entries' bytes).
#include "tools/pk_writer.h"

#include <algorithm>
#include <limits>

#include "foundation/chunk_tag.h"
#include "foundation/library/string.h"
#include "foundation/scrambler.h"
#include "tools/little_endian.h"

namespace tools {
namespace {

constexpr uint64_t kEntryBytes = 12;

// Chunk head {tag, size placeholder, header size}, then the rest of the header zeroed; the
// payload follows the fixed fields even when a test gives a header size that is too small.
size_t BeginChunk(std::vector<uint8_t>& out, uint32_t tag, uint32_t headerSize,
                  uint32_t fieldBytes) {
  const size_t start = out.size();
  AppendU32(out, tag);
  AppendU32(out, 0);
  AppendU32(out, headerSize);
  out.resize(start + std::max(headerSize, fieldBytes), 0);
  return start;
}

void EndChunk(std::vector<uint8_t>& out, size_t start) {
  SetU32(out, start + 4, static_cast<uint32_t>(out.size() - start));
}

void AppendScrambled(std::vector<uint8_t>& out, std::vector<uint8_t> payload, uint32_t seed) {
  ScrambleWords(payload, seed);
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::optional<std::string> PkLayoutProblem(std::span<const std::string> names,
                                           std::span<const uint64_t> sizes, bool upperCaseNames) {
  std::vector<std::string> stored(names.begin(), names.end());
  if (upperCaseNames) {
    for (std::string& name : stored) name = duzaz::UpperCaseNarrow(name);
  }
  std::sort(stored.begin(), stored.end());
  if (const auto same = std::adjacent_find(stored.begin(), stored.end()); same != stored.end()) {
    return "two entries would be stored as \"" + *same + "\"";
  }
  // Every entry's data offset and the whole file must stay below 4 GiB; the index, names
  // and chunk heads come on top of the data.
  uint64_t bytes = 64;
  for (size_t i = 0; i < names.size(); ++i) {
    bytes += sizes[i] + kEntryBytes + names[i].size() + 1 + 4;
  }
  if (bytes > std::numeric_limits<uint32_t>::max()) {
    return "the entries hold more than an archive's 4 GiB";
  }
  return std::nullopt;
}

PkImage WritePk(std::vector<PkEntry> entries, const PkOptions& options) {
  PkImage image;
  std::vector<uint8_t>& out = image.bytes;
  AppendU32(out, ChunkTag("fPK "));
  AppendU32(out, 8);
  if (entries.empty()) {
    return image;
  }
  if (options.upperCaseNames) {
    for (PkEntry& entry : entries) {
      entry.name = duzaz::UpperCaseNarrow(entry.name);
    }
  }
  std::sort(entries.begin(), entries.end(), [](const PkEntry& a, const PkEntry& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });

  std::vector<uint8_t> index;
  std::vector<uint8_t> names;
  uint32_t dataOffset = 0;
  for (const PkEntry& entry : entries) {
    AppendU32(index, static_cast<uint32_t>(names.size()));
    AppendU32(index, dataOffset);
    AppendU32(index, static_cast<uint32_t>(entry.bytes.size()));
    names.insert(names.end(), entry.name.begin(), entry.name.end());
    names.push_back(0);
    dataOffset += static_cast<uint32_t>(entry.bytes.size());
  }

  image.indexChunk = static_cast<uint32_t>(out.size());
  size_t chunk = BeginChunk(out, ChunkTag("cLST"), options.indexHeaderSize, 24);
  SetU32(out, chunk + 12, options.upperCaseNames ? 1 : 0);
  SetU32(out, chunk + 16, static_cast<uint32_t>(entries.size()));
  SetU32(out, chunk + 20, options.indexSeed);
  AppendScrambled(out, index, options.indexSeed);
  EndChunk(out, chunk);

  if (options.foreignChunk) {
    chunk = BeginChunk(out, ChunkTag("cXYZ"), 12, 12);
    AppendU32(out, 0xDEADBEEF);
    EndChunk(out, chunk);
  }

  image.namesChunk = static_cast<uint32_t>(out.size());
  chunk = BeginChunk(out, ChunkTag("cNAM"), options.namesHeaderSize, 20);
  SetU32(out, chunk + 16, options.namesSeed);
  AppendScrambled(out, names, options.namesSeed);
  EndChunk(out, chunk);

  image.dataChunk = static_cast<uint32_t>(out.size());
  chunk = BeginChunk(out, ChunkTag("cDAT"), options.dataHeaderSize, 12);
  for (const PkEntry& entry : entries) {
    out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
  }
  EndChunk(out, chunk);

  SetU32(out, 4, static_cast<uint32_t>(out.size()));
  return image;
}

}  // namespace tools
