// Dumps of bit-packed record lists laid out field by field as the format describes them,
// so the lists' own writers and readers are checked against bytes they did not make.
#pragma once

#include <cstdint>
#include <vector>

namespace fixture {

struct ListDump {
  uint32_t capacity = 0;
  std::vector<uint32_t> widths;
  uint32_t count = 0;
  std::vector<uint8_t> records;  // count records, packed, in storage order
  std::vector<uint32_t> tail;    // Head, then the totals of a read list

  std::vector<uint8_t> Bytes() const;
};

void AppendU32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace fixture
