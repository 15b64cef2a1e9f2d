/*
 * Lays out save files byte by byte. The NewGame functions build tagged records, WriteSaveBody
 * joins them into one plain body, and WriteSlotFile or WriteGlobalFile puts the unscrambled fields
 * and the seed in front and scrambles the body. Bodies are therefore passed in plain. Optional
 * lengths replace a stored number without changing the bytes that follow it.
 */
#include "tools/save_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/scrambler.h"
#include "tools/little_endian.h"

namespace tools {

namespace {

constexpr int kCallStackEntries = 256;
constexpr size_t kGameVariableBytes = 256 * 4;
constexpr size_t kSystemVariableBytes = 1280 * 4;

void AppendF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits = 0;
  // Copies the bit pattern, not the value: 1.0f is written as 0x3F800000.
  std::memcpy(&bits, &value, 4);
  AppendU32(out, bits);
}

void AppendName(std::vector<uint8_t>& out, std::string_view name) {
  // The zero byte ends the name, so an empty name still takes one byte.
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

// A released graphic object: three empty names, display parameters, frame, position, base,
// queue flag, queued name, loaded flag, alpha, z order.
std::vector<uint8_t> ReleasedGraphicObject() {
  // Comes to 66 bytes. There are no field tags, so a reader relies on this exact order and these
  // widths.
  std::vector<uint8_t> out;
  for (int i = 0; i < 3; ++i) AppendName(out, "");
  out.insert(out.end(), 4, 0);                       // tone, gamma, two mirrors off
  for (int i = 0; i < 3; ++i) AppendU32(out, 0);     // tone low, middle, high
  AppendF32(out, 0.0f);                              // noise
  for (int i = 0; i < 3; ++i) AppendF32(out, 0.0f);  // gamma (off)
  for (int i = 0; i < 5; ++i) AppendU32(out, 0);     // frame, x, y, base x, base y
  out.push_back(1);                                  // nothing queued
  AppendName(out, "");
  out.push_back(0);  // not loaded
  AppendF32(out, 1.0f);
  AppendU32(out, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> WriteSaveBody(std::span<const SaveRecord> records) {
  std::vector<uint8_t> body;
  for (const SaveRecord& record : records) {
    // The tag must have at least four characters, as four are read whatever its length; further
    // ones are ignored.
    body.insert(body.end(), record.tag.begin(), record.tag.begin() + 4);
    AppendU32(body, record.length.value_or(static_cast<uint32_t>(record.bytes.size())));
    body.insert(body.end(), record.bytes.begin(), record.bytes.end());
  }
  return body;
}

std::vector<uint8_t> WriteSlotFile(const SlotFileParts& parts) {
  std::vector<uint8_t> file;
  for (uint16_t field : parts.time) AppendU16(file, field);
  file.insert(file.end(), parts.caption.begin(), parts.caption.end());
  AppendU32(file, parts.thumbnailLength.value_or(static_cast<uint32_t>(parts.thumbnail.size())));
  file.insert(file.end(), parts.thumbnail.begin(), parts.thumbnail.end());
  AppendU32(file, parts.seed);
  // Where the scrambled part begins: 16 bytes of time, 64 of caption, 4 of length, the thumbnail
  // and 4 of seed, so 88 without a thumbnail. The span below is made after the last insert, since
  // growing the vector would invalidate it.
  const size_t body = file.size();
  file.insert(file.end(), parts.body.begin(), parts.body.end());
  ScrambleWords(std::span<uint8_t>(file).subspan(body), parts.seed);
  return file;
}

std::vector<uint8_t> WriteGlobalFile(uint32_t seed, std::span<const uint8_t> body) {
  std::vector<uint8_t> file;
  AppendU32(file, seed);
  file.insert(file.end(), body.begin(), body.end());
  // The first four bytes stay plain, because the seed is needed to undo the scrambling.
  ScrambleWords(std::span<uint8_t>(file).subspan(4), seed);
  return file;
}

std::array<uint8_t, 64> CaptionBytes(std::string_view cp932) {
  std::array<uint8_t, 64> field{};
  // The cut counts bytes, not characters.
  std::copy_n(cp932.begin(), std::min<size_t>(cp932.size(), 64), field.begin());
  return field;
}

std::vector<uint8_t> BitListDump(uint32_t capacity, std::span<const uint32_t> widths,
                                 std::span<const std::vector<uint32_t>> records,
                                 std::span<const uint32_t> tail) {
  std::vector<uint8_t> out;
  AppendU32(out, capacity);
  AppendU32(out, static_cast<uint32_t>(widths.size()));
  uint32_t bits = 0;
  for (uint32_t width : widths) {
    AppendU32(out, width);
    bits += width;
  }
  AppendU32(out, static_cast<uint32_t>(records.size()));
  // Rounds up to whole bytes, so each record starts on a byte boundary: widths 12, 16, 4 and 24
  // add up to 56 bits, or 7 bytes.
  const size_t recordBytes = (bits + 7) / 8;
  for (const auto& values : records) {
    std::vector<uint8_t> record(recordBytes, 0);
    uint32_t at = 0;
    for (size_t f = 0; f < widths.size(); ++f) {
      // `at` runs on across fields, lowest bit first. Widths 12 and 4 with values 0xABC and 0xD
      // give the bytes BC DA. Each record needs a value for every width, widths may not exceed 32,
      // and value bits above the width are dropped.
      for (uint32_t b = 0; b < widths[f]; ++b, ++at) {
        if ((values[f] >> b) & 1u) record[at / 8] |= static_cast<uint8_t>(1u << (at % 8));
      }
    }
    out.insert(out.end(), record.begin(), record.end());
  }
  for (uint32_t word : tail) AppendU32(out, word);
  return out;
}

std::vector<SaveRecord> NewGameSlotRecords(uint32_t backlogCapacity, uint32_t localsBytes,
                                           std::span<const MusicObjectPlace> musicObjects) {
  const uint32_t backlogWidths[] = {12, 16, 4, 24};
  const uint32_t ringTail[] = {0, 0, 0};  // head, evicted total, running total

  std::vector<uint8_t> script;
  // The stack entry has no length of its own; with "start" and its zero byte the record is 1047
  // bytes plus the locals.
  AppendU32(script, 1);  // depth
  AppendName(script, "start");
  AppendU32(script, 0);           // program counter
  AppendU32(script, 0xFFFFFFFF);  // no caption
  for (int i = 0; i < kCallStackEntries; ++i) AppendU32(script, 0);
  AppendU32(script, 0);  // call depth
  script.insert(script.end(), localsBytes, 0);
  script.push_back(0);  // not entered by a system call

  std::vector<uint8_t> music;
  for (const MusicObjectPlace& place : musicObjects) {
    AppendU32(music, static_cast<uint32_t>(place.kind));
    AppendName(music, "");
    AppendF32(music, 1.0f);
    AppendF32(music, 0.0f);
    AppendU32(music, static_cast<uint32_t>(place.channel));
  }

  std::vector<uint8_t> scene;
  // These counts announce the objects that follow, so they must agree with the 1 + 32 + 4 = 37
  // copies written below.
  for (uint32_t count : {1u, 32u, 0u, 4u}) AppendU32(scene, count);  // spacing third
  const auto object = ReleasedGraphicObject();
  for (int i = 0; i < 1 + 32 + 4; ++i) scene.insert(scene.end(), object.begin(), object.end());
  for (int i = 0; i < 4; ++i) AppendU32(scene, 0);  // scroll bounds

  std::vector<uint8_t> none(4, 0);
  // The empty third member leaves the length unset, so WriteSaveBody stores the real byte count.
  return {{"GMFL", std::vector<uint8_t>(kGameVariableBytes, 0), {}},
          {"RDLS", BitListDump(backlogCapacity, backlogWidths, {}, ringTail), {}},
          {"sSCR", script, {}},
          {"sTEX", none, {}},
          {"sMUS", music, {}},
          {"sGRP", scene, {}},
          {"sZAP", std::vector<uint8_t>(8, 0), {}},
          {"sPUS", none, {}}};
}

std::vector<SaveRecord> NewGameGlobalRecords(uint32_t capacity) {
  // These add up to 32 bits, so an entry would take four bytes; with no entries the dump is 24
  // bytes.
  const uint32_t widths[] = {12, 16, 4};
  return {{"MESF", BitListDump(capacity, widths, {}, {}), {}},
          {"STVA", std::vector<uint8_t>(kSystemVariableBytes, 0), {}}};
}

}  // namespace tools
