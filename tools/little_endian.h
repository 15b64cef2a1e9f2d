// Little-endian fields appended to or stored into the byte buffers the writers build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

inline void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Lowest byte first, whatever the host's byte order: 0x12345678 is appended as 78 56 34 12.
inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline void SetU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Overwrites four bytes that must already exist; the buffer does not grow. Writers use it to fill
// in sizes and targets known only later.
inline void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace tools
