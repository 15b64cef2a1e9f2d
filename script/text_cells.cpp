/*
 * Sorts script cells by their low byte, measures a text inside its payload and turns its cells
 * into a Shift-JIS string.
 */
#include "script/text_cells.h"

TextCellKind CellKind(uint16_t cell) {
  // Tested before the switch, because the cell 0 also has low byte 0x00 and would pass for a
  // single-byte character.
  if (cell == 0) {
    return TextCellKind::kEnd;
  }
  switch (cell & 0xFF) {
    case 0x00:
      return TextCellKind::kSingleByte;
    case 0xFF:
      return TextCellKind::kControl;
    default:
      return TextCellKind::kDoubleByte;
  }
}

TTextCells::TTextCells(std::span<const uint8_t> bytes) : bytes_(bytes) {
  const size_t cells = bytes.size() / 2;
  // The bound comes first, so an unended text stops at its last whole cell: 5 bytes give at most
  // 2.
  while (count_ < cells && (*this)[count_] != 0) {
    ++count_;
  }
}

std::string CellsToCaption(const TTextCells& cells) {
  std::string caption;
  for (size_t i = 0; i < cells.size(); ++i) {
    const uint16_t cell = cells[i];
    switch (CellKind(cell)) {
      case TextCellKind::kDoubleByte:
        caption += static_cast<char>(cell & 0xFF);
        caption += static_cast<char>(CellCode(cell));
        break;
      case TextCellKind::kSingleByte:
        caption += static_cast<char>(CellCode(cell));
        break;
      case TextCellKind::kControl: {
        const char code = static_cast<char>(CellCode(cell));
        if (code == 'n' || code == 'N') {
          caption += '\n';
        } else if (code == 's' || code == 'S') {
          caption += ' ';
        }
        break;
      }
      case TextCellKind::kEnd:
        break;
    }
  }
  return caption;
}
