// The text-table parser of duzaz::Tuv<TString>.
#include <cstddef>

#include "foundation/library/array.h"

namespace duzaz {
namespace {

// The pieces of a line between marks, each trimmed, without an empty piece after a mark
// that ends the line.
template <typename Char>
Tu<TString> TrimmedPieces(std::basic_string_view<Char> line, Char mark) {
  std::vector<std::basic_string_view<Char>> pieces;
  size_t start = 0;
  for (size_t at; (at = line.find(mark, start)) != line.npos; start = at + 1) {
    pieces.push_back(line.substr(start, at - start));
  }
  if (start < line.size()) {
    pieces.push_back(line.substr(start));
  }
  Tu<TString> fields(static_cast<int>(pieces.size()));
  for (size_t i = 0; i < pieces.size(); ++i) {
    fields[static_cast<int>(i)] = TString(pieces[i]).Trim();
  }
  return fields;
}

// The line is split as UTF-16 when it converts; a line that does not is split by its
// bytes, which is safe only for a separator that cannot be a Shift-JIS trail byte (below
// 0x40); otherwise it stays one piece.
Tu<TString> SplitLine(std::string_view line, char separator) {
  const TString whole(line);
  if (whole.WideLength() > 0) {
    return TrimmedPieces(whole.WideView(),
                         static_cast<char16_t>(static_cast<unsigned char>(separator)));
  }
  if (static_cast<unsigned char>(separator) < 0x40) {
    return SplitFieldsByBytes(line, separator);
  }
  return Tu<TString>{whole.Trim()};
}

}  // namespace

Tu<TString> SplitFieldsByBytes(std::string_view line, char separator) {
  return TrimmedPieces(line, separator);
}

namespace detail {

std::vector<Tu<TString>> ParseTextTable(std::string_view text, char separator) {
  // Lines are cut at "\n" bytes, which never occur inside a Shift-JIS character, so one
  // damaged line cannot take the others with it.
  std::vector<Tu<TString>> rows;
  size_t empty_lines = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) {
      ++empty_lines;
    } else if (line.front() != '#') {
      rows.push_back(SplitLine(line, separator));
    }
  }
  rows.resize(rows.size() + empty_lines);
  return rows;
}

}  // namespace detail
}  // namespace duzaz
