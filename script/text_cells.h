// Script text: arrays of 16-bit cells read out of a module's text payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// What a cell holds, chosen by its low byte.
enum class TextCellKind {
  kEnd,         // the cell 0 that ends a text
  kSingleByte,  // low byte 0x00: a one-byte character in the high byte
  kControl,     // low byte 0xFF: a control code (letter, digit or the yen mark) in the high byte
  kDoubleByte,  // any other low byte: a Shift-JIS lead byte low, its trail byte high
};

TextCellKind CellKind(uint16_t cell);
// The character or control code of a single-byte or control cell.
inline uint8_t CellCode(uint16_t cell) { return static_cast<uint8_t>(cell >> 8); }
inline constexpr uint16_t ControlCell(char code) {
  return static_cast<uint16_t>(0xFF | (static_cast<uint8_t>(code) << 8));
}

// One text: the cells from its start up to (not including) the ending 0 cell, or up to the
// end of the payload it lies in when no 0 cell comes first. A view: it lives as long as the
// module that holds the bytes.
class TTextCells {
 public:
  TTextCells() = default;
  // `bytes` runs from the text's first cell to the end of its payload; an odd last byte is
  // no cell.
  explicit TTextCells(std::span<const uint8_t> bytes);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  uint16_t operator[](size_t i) const {
    return static_cast<uint16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8));
  }
  // The cells' bytes, file order, without the ending cell.
  std::span<const uint8_t> Bytes() const { return bytes_.first(2 * count_); }

 private:
  std::span<const uint8_t> bytes_;
  size_t count_ = 0;
};

// The Shift-JIS form of a caption: two bytes per double-byte cell, one per single-byte
// cell, a line feed for the "n"/"N" controls, a space for "s"/"S", nothing for the others.
std::string CellsToCaption(const TTextCells& cells);
