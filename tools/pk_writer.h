// Writes .pk archives from the format's tables, with knobs for the forms tests need.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct PkEntry {
  std::string name;  // CP932
  std::vector<uint8_t> bytes;
};

struct PkOptions {
  uint32_t indexSeed = 0x2F6B1D03;
  uint32_t namesSeed = 0x71C0A5E9;
  bool upperCaseNames = false;  // store names upper-cased and set flags bit 0
  uint32_t indexHeaderSize = 24;
  uint32_t namesHeaderSize = 20;
  uint32_t dataHeaderSize = 12;
  bool foreignChunk = false;  // a chunk of an unknown kind between the index and the names
};

// The archive and where its parts lie, so tests can damage one field at a time.
struct PkImage {
  std::vector<uint8_t> bytes;
  uint32_t indexChunk = 0;  // file offsets of the chunks
  uint32_t namesChunk = 0;
  uint32_t dataChunk = 0;
};

// Entries are sorted by their (stored) names as unsigned bytes; an empty list gives the
// 8-byte empty archive. Entries that PkLayoutProblem refuses make a damaged archive (tests
// build such ones on purpose).
PkImage WritePk(std::vector<PkEntry> entries, const PkOptions& options = {});

// Why entries of these names and sizes cannot make a sound archive: two names that are the
// same as stored (upper-cased with upperCaseNames), or more data than the format's 32-bit
// offsets and sizes reach. Nothing when they can.
std::optional<std::string> PkLayoutProblem(std::span<const std::string> names,
                                           std::span<const uint64_t> sizes, bool upperCaseNames);

}  // namespace tools
