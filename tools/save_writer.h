// Writers of save files from the format's tables: slot files (date, caption, thumbnail,
// seed, scrambled body) and the global file (seed, scrambled body), bodies of tagged
// records, and the records of a game that has just started, built field by field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct SaveRecord {
  std::string tag;  // four letters
  std::vector<uint8_t> bytes;
  // A length field other than the bytes' count (a damaged record).
  std::optional<uint32_t> length;
};

struct SlotFileParts {
  // Year, month, day of week, day, hour, minute, second, milliseconds.
  std::array<uint16_t, 8> time = {2024, 3, 5, 8, 21, 9, 7, 123};
  std::array<uint8_t, 64> caption{};        // as stored: no NUL needed at 64
  std::vector<uint8_t> thumbnail;           // PNG file or nothing
  std::optional<uint32_t> thumbnailLength;  // a size field other than the thumbnail's
  uint32_t seed = 0x13579BDF;
  std::vector<uint8_t> body;  // plain; the writer scrambles it
};

// {tag, length, bytes} for each record in order.
std::vector<uint8_t> WriteSaveBody(std::span<const SaveRecord> records);
std::vector<uint8_t> WriteSlotFile(const SlotFileParts& parts);
std::vector<uint8_t> WriteGlobalFile(uint32_t seed, std::span<const uint8_t> body);
// A caption field from CP932 bytes, cut at 64 and zero-filled.
std::array<uint8_t, 64> CaptionBytes(std::string_view cp932);

// A bit-packed list's dump: capacity, widths, the records packed at the bit level (field f
// from bit S(f), bit b of a record in bit b % 8 of byte b / 8), and the kind's tail words.
std::vector<uint8_t> BitListDump(uint32_t capacity, std::span<const uint32_t> widths,
                                 std::span<const std::vector<uint32_t>> records,
                                 std::span<const uint32_t> tail);

// The records of a game that has just started: no variables set, an empty backlog of the
// given capacity (widths 12, 16, 4, 24), module "start" alone on the stack (program counter
// 0, no caption, an empty call stack of 256, `localsBytes` zero locals), no window, silent
// music objects of the given kinds and channels, an empty scene of 1 background, 32 sprites and 4
// effects, no zapping entry, an empty push stack.
struct MusicObjectPlace {
  int32_t kind = 0;
  int32_t channel = 0;
};
std::vector<SaveRecord> NewGameSlotRecords(uint32_t backlogCapacity, uint32_t localsBytes,
                                           std::span<const MusicObjectPlace> musicObjects);
// An empty read-message set (widths 12, 16, 4) and zero persistent banks.
std::vector<SaveRecord> NewGameGlobalRecords(uint32_t capacity);

}  // namespace tools
