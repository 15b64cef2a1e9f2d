// Restores untrusted dumps into every kind of bit-packed list; what a list accepts must
// dump back to exactly the bytes it consumed, and stay usable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/bit_element_list.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void RestoreInto(TBitElementList& list, std::span<const uint8_t> in) {
  const size_t used = list.Restore(nullptr, nullptr, nullptr, in);
  if (used == 0) {
    return;
  }
  Check(used <= in.size());
  std::vector<uint8_t> out(list.DumpSize());
  Check(list.Dump(out) == used);
  Check(std::equal(out.begin(), out.end(), in.begin()));
  std::vector<uint32_t> values(static_cast<size_t>(list.FieldCount()), 1);
  list.AddRecord(values);
  list.ContainsRecord(values);
  for (int i = 0; i < list.Count(); ++i) {
    Check(list.GetRecord(i, values));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  TBitElementList base;
  RestoreInto(base, in);
  TRingList ring;
  RestoreInto(ring, in);
  TReadList read;
  RestoreInto(read, in);
  read.AddEntry(1, 2, 3, 4);
  read.FindByTotal(7);
  TSortList sort;
  RestoreInto(sort, in);
  return 0;
}
