/*
 * Builds a script module in memory as an 8-byte head followed by chunks laid end to end.
 * WriteChunk makes one finished chunk, and WriteModule joins them, noting where each of its own
 * three chunks starts just before appending it. Each of those payloads is scrambled with a seed
 * that also stands unscrambled in the same chunk's head.
 */
#include "tools/module_writer.h"

#include <algorithm>

#include "foundation/scrambler.h"
#include "tools/little_endian.h"

namespace tools {

namespace {

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> WriteChunk(std::string_view tag, std::span<const uint32_t> headFields,
                                std::span<const uint8_t> payload, uint32_t seed) {
  // Starting from four spaces pads a short tag and keeps the head at a fixed width; letters past
  // the fourth are dropped.
  std::vector<uint8_t> chunk(4, ' ');
  std::copy_n(tag.begin(), std::min<size_t>(tag.size(), 4), chunk.begin());
  const size_t head = 12 + 4 * headFields.size();
  AppendU32(chunk, static_cast<uint32_t>(head + payload.size()));
  AppendU32(chunk, static_cast<uint32_t>(head));
  for (uint32_t field : headFields) {
    AppendU32(chunk, field);
  }
  std::vector<uint8_t> scrambled(payload.begin(), payload.end());
  ScrambleWords(scrambled, seed);
  Append(chunk, scrambled);
  return chunk;
}

ModuleImage WriteModule(const ModuleParts& parts) {
  ModuleImage image;
  std::vector<uint8_t>& out = image.bytes;
  out = {'f', 'O', 'R', 'V', 0, 0, 0, 0};
  for (const auto& chunk : parts.leadingChunks) {
    Append(out, chunk);
  }
  const uint32_t textFields[] = {parts.textSeed};
  image.textChunk = static_cast<uint32_t>(out.size());
  Append(out, WriteChunk("cTEX", textFields, parts.texts, parts.textSeed));
  const uint32_t nameFields[] = {parts.nameSeed};
  image.namesChunk = static_cast<uint32_t>(out.size());
  Append(out, WriteChunk("cFNM", nameFields, parts.names, parts.nameSeed));

  // The message table joins the code before scrambling, so both form one scrambled run.
  std::vector<uint8_t> payload = parts.code;
  for (uint32_t entry : parts.messages) {
    AppendU32(payload, entry);
  }
  // Must equal the head WriteChunk computes for four fields, 12 + 4 * 4. With 100 bytes of code
  // the first field is 128, the table's offset from the chunk's start.
  constexpr uint32_t kCodeHead = 28;
  const uint32_t codeFields[] = {kCodeHead + static_cast<uint32_t>(parts.code.size()),
                                 parts.codeSeed, parts.uniqueId,
                                 static_cast<uint32_t>(parts.messages.size())};
  image.codeChunk = static_cast<uint32_t>(out.size());
  Append(out, WriteChunk("cCOD", codeFields, payload, parts.codeSeed));
  for (const auto& chunk : parts.trailingChunks) {
    Append(out, chunk);
  }
  // The total is known only now, so it replaces the zeros at offset 4.
  SetU32(out, 4, static_cast<uint32_t>(out.size()));
  return image;
}

}  // namespace tools
