// The written form of script texts and module names in the assembler's source and the
// module listing: UTF-8 with backslash escapes for the text cells that have no character.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Text escapes (the content between the quotes):
//   \n \N \s \S \0 ... \9   the control cells of those letters and digits
//   \\                      the yen control cell (0x5C)
//   \"                      a single-byte quote
//   \xHH                    the single-byte cell of byte HH
//   \cHH                    the control cell of code HH
//   \wHHHH                  the cell HHHH as it is
// Every other character is written in UTF-8 and stored as its CP932 cells: a two-byte
// character as one double-byte cell, a one-byte character as a single-byte cell.
// Nothing for an unknown escape or a character CP932 does not have.
std::optional<std::vector<uint16_t>> EncodeTextCells(std::string_view written);
// The written form of cells (up to the first 0 cell).
std::string WriteTextCells(std::span<const uint16_t> cells);

// Name escapes: \\ a backslash, \" a quote, \xHH the byte HH; the rest UTF-8, stored as CP932.
std::optional<std::string> EncodeName(std::string_view written);
std::string WriteName(std::string_view cp932);

}  // namespace tools
