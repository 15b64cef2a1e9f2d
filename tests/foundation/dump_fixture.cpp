/*
 * Turns a ListDump into bytes: capacity, number of widths, the widths, count, packed records,
 * tail.
 */
#include "foundation/dump_fixture.h"

namespace fixture {

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    // Low byte first on any host: 0x12345678 becomes 78 56 34 12.
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

std::vector<uint8_t> ListDump::Bytes() const {
  std::vector<uint8_t> out;
  AppendU32(out, capacity);
  AppendU32(out, static_cast<uint32_t>(widths.size()));
  for (uint32_t width : widths) {
    AppendU32(out, width);
  }
  AppendU32(out, count);
  out.insert(out.end(), records.begin(), records.end());
  for (uint32_t word : tail) {
    AppendU32(out, word);
  }
  return out;
}

}  // namespace fixture
