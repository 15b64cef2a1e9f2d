// Parses untrusted settings text as a table and reads every field back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/library/array.h"

// Passes the first input byte to Parse as its second argument and the rest as the text, hence the
// early return on empty input; the volatile sum keeps the field reads from being optimised away.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  duzaz::Tuv<duzaz::TString> table;
  table.Parse(text, static_cast<char>(data[0]));
  size_t bytes = 0;
  for (int r = 0; r < table.RowCount(); ++r) {
    for (const duzaz::TString& field : table.Row(r)) {
      bytes += static_cast<size_t>(field.NarrowLength()) + field.ToUpper().Trim().ToInt64() % 2;
    }
  }
  volatile size_t sink = bytes;
  (void)sink;
  return 0;
}
