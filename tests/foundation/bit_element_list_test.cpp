/*
 * Checks lists that pack records of fixed-width bit fields into bytes, in their plain, sorted,
 * ring and running-total forms, and the dumps they are saved as. A list first gets a capacity and
 * its field widths, then takes records, which the helpers read back as packed bytes, as values or
 * as a whole dump. Dumps are compared with layouts built independently by the fixture, restored
 * into fresh lists, and damaged to see that a refused restore leaves its target as it was. The
 * last test does the same for an object that merely holds bytes.
 */
#include "foundation/bit_element_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/dump_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<uint32_t>;

Bytes RecordOf(const TBitElementList& list, int i) {
  const auto record = list.Record(i);
  return Bytes(record.begin(), record.end());
}

// The buffer has exactly the announced size, so a Dump that needs more or writes less than
// DumpSize says is reported here.
Bytes DumpOf(const TBitElementList& list) {
  Bytes out(list.DumpSize());
  EXPECT_EQ(list.Dump(out), out.size());
  return out;
}

// Returns the number of bytes consumed, or 0 when the dump is refused. The three null arguments
// are not needed by the objects restored in these tests.
size_t RestoreFrom(TBitElementList& list, const Bytes& dump) {
  return list.Restore(nullptr, nullptr, nullptr, dump);
}

// Records come in storage order. For a ring that has wrapped this is not the order of age: after
// 1, 2, 3, 4 in three slots it gives 4, 2, 3.
std::vector<Values> AllRecords(const TBitElementList& list) {
  std::vector<Values> records;
  for (int i = 0; i < list.Count(); ++i) {
    Values values(static_cast<size_t>(list.FieldCount()));
    EXPECT_TRUE(list.GetRecord(i, values));
    records.push_back(values);
  }
  return records;
}

// The first field takes the lowest bits of the first byte. For widths 3, 4, 4 and values 5, 9, 15
// the sum is 5 + (9 << 3) + (15 << 7) = 0x7CD, stored as CD 07. A 32-bit field that starts at bit
// 7 spreads over five bytes, which is why the 7, 32, 1 rows matter.
TEST(BitElementListTest, PacksFieldsLeastSignificantBitFirst) {
  struct Case {
    Values widths;
    Values values;
    Bytes packed;
    Values unpacked;  // each value masked to its width
  };
  const Case cases[] = {
      {{3, 4, 4}, {5, 9, 15}, {0xCD, 0x07}, {5, 9, 15}},
      {{1, 32}, {1, 0xFFFFFFFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, {1, 0xFFFFFFFF}},
      {{1, 32}, {0, 0x80000001}, {0x02, 0x00, 0x00, 0x00, 0x01}, {0, 0x80000001}},
      {{7, 32, 1}, {0x7F, 0x12345678, 1}, {0x7F, 0x3C, 0x2B, 0x1A, 0x89}, {0x7F, 0x12345678, 1}},
      {{24}, {0xABCDEF}, {0xEF, 0xCD, 0xAB}, {0xABCDEF}},
      {{32}, {0xFFFFFFFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFFFFFFFF}},
      // Over-wide values lose their excess bits and leave the neighbours alone.
      {{3, 4, 4}, {0xFF, 0, 0xFFFF}, {0x87, 0x07}, {7, 0, 15}},
      {{7, 32, 1}, {0, 0, 0xFFFFFFFE}, {0, 0, 0, 0, 0}, {0, 0, 0}},
      {{4, 4}, {0x13, 0x2}, {0x23}, {3, 2}},
  };
  for (const Case& c : cases) {
    TBitElementList list;
    ASSERT_TRUE(list.Allocate(4, c.widths));
    ASSERT_TRUE(list.AddRecord(c.values));
    EXPECT_EQ(RecordOf(list, 0), c.packed);
    EXPECT_EQ(AllRecords(list), std::vector<Values>{c.unpacked});
    EXPECT_TRUE(list.ContainsRecord(c.unpacked));
  }
}

TEST(BitElementListTest, FormatAndCounts) {
  TBitElementList list;
  // The first argument is the capacity in records, the rest are field widths. The 3 + 4 + 4 = 11
  // bits are rounded up to 2 whole bytes per record.
  ASSERT_TRUE(list.SetFormat(2, 3, 4, 4));
  EXPECT_EQ(list.TotalBits(), 11);
  EXPECT_EQ(list.RecordBytes(), 2);
  EXPECT_EQ(list.FieldWidth(2), 4u);
  EXPECT_EQ(list.FieldWidth(3), 0u);
  EXPECT_TRUE(list.Add(1, 2, 3));
  EXPECT_TRUE(list.Add(4, 5, 6));
  EXPECT_FALSE(list.Add(7, 8, 9));  // full
  EXPECT_FALSE(list.Add(1, 2));     // wrong count
  EXPECT_TRUE(list.Contains(4, 5, 6));
  EXPECT_FALSE(list.Contains(4, 5, 7));
  uint32_t a = 99, b = 99, c = 99;
  EXPECT_TRUE(list.Get(1, &a, &b, &c));
  EXPECT_EQ(Values({a, b, c}), Values({4, 5, 6}));
  EXPECT_FALSE(list.Get(2, &a, &b, &c));
  EXPECT_EQ(a, 4u);  // outputs untouched on failure
  // Clearing drops the records but keeps the format, so the list can be filled again without a new
  // SetFormat.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.RecordBytes(), 2);
  EXPECT_FALSE(list.Contains(4, 5, 6));

  EXPECT_FALSE(list.SetFormat(2, 3, 0));
  EXPECT_FALSE(list.SetFormat(2, 33));
  EXPECT_FALSE(list.Allocate(2, {}));
  // The capacity 0x80000000 is one more than a signed 32-bit int can hold, and records are counted
  // and indexed with int.
  EXPECT_FALSE(list.SetFormat(0x80000000u, 8));
  // A refused format also drops the earlier one, leaving a list without fields. A refused Restore
  // differs: it keeps the old contents.
  EXPECT_EQ(list.FieldCount(), 0);
}

TEST(BitElementListTest, CapacityZeroRefusesAdds) {
  TBitElementList base;
  TRingList ring;
  TReadList read;
  TSortList sort;
  // Add and Contains are called through the base type here, so the four kinds must give the same
  // answers by that route too.
  for (TBitElementList* list : std::vector<TBitElementList*>{&base, &ring, &read, &sort}) {
    ASSERT_TRUE(list->SetFormat(0, 8, 8, 8, 16));
    EXPECT_FALSE(list->Add(1, 2, 3, 4));
    EXPECT_FALSE(list->Contains(1, 2, 3, 4));
    EXPECT_EQ(list->Count(), 0);
  }
  EXPECT_FALSE(read.AddEntry(1, 2, 3, 4));
  // The result 0 is also what a search in an empty list returns, so callers have to look at Count
  // before using it as a record index.
  EXPECT_EQ(read.FindByTotal(4), 0);
  // With capacity 0 there is nothing to wrap around; taking an index modulo the capacity would
  // divide by zero.
  EXPECT_EQ(ring.NextIndex(0), 0);
  EXPECT_EQ(ring.PreviousIndex(0), 0);
}

// Records are ordered by their packed bytes compared from the last to the first. 0x0104 is stored
// as 04 01 and 0x0200 as 00 02; a comparison from the first byte would put 0x0200 in front.
TEST(BitElementListTest, SortListOrdersByTheMostSignificantByte) {
  TSortList list;
  ASSERT_TRUE(list.SetFormat(3, 16));
  for (uint32_t v : {0x0200u, 0x0105u, 0x0104u}) {
    EXPECT_TRUE(list.Add(v));
  }
  EXPECT_EQ(AllRecords(list), (std::vector<Values>{{0x0104}, {0x0105}, {0x0200}}));
  for (uint32_t v : {0x0200u, 0x0105u, 0x0104u}) {
    EXPECT_TRUE(list.Contains(v));
  }
  // The misses lie below the first record, in the gap, and above the last. 0x0004 shares its low
  // byte with the stored 0x0104, so the high byte has to count as well.
  for (uint32_t v : {0x0103u, 0x0106u, 0x0201u, 0x0004u}) {
    EXPECT_FALSE(list.Contains(v));
  }
  // Full: refused, nothing changed.
  EXPECT_FALSE(list.Add(0x0001));
  EXPECT_EQ(AllRecords(list), (std::vector<Values>{{0x0104}, {0x0105}, {0x0200}}));

  // Two fields: the second field holds the high byte, so it decides first.
  TSortList pairs;
  ASSERT_TRUE(pairs.SetFormat(8, 8, 8));
  // Read with the second field as the high byte, these are 0x0201, 0x0102, 0x0103, 0x0200 and
  // 0x0009, which gives the order expected below.
  const Values adds[] = {{1, 2}, {2, 1}, {3, 1}, {0, 2}, {9, 0}};
  for (const Values& v : adds) {
    EXPECT_TRUE(pairs.AddRecord(v));
  }
  EXPECT_EQ(AllRecords(pairs), (std::vector<Values>{{9, 0}, {2, 1}, {3, 1}, {0, 2}, {1, 2}}));
  for (const Values& v : adds) {
    EXPECT_TRUE(pairs.ContainsRecord(v));
  }
  EXPECT_FALSE(pairs.Contains(1, 1));
}

TEST(BitElementListTest, RingOverwritesTheOldestRecord) {
  TRingList ring;
  ASSERT_TRUE(ring.SetFormat(3, 8));
  for (uint32_t v = 1; v <= 4; ++v) {
    EXPECT_TRUE(ring.Add(v));
  }
  EXPECT_EQ(AllRecords(ring), (std::vector<Values>{{4}, {2}, {3}}));
  // Head is the slot that the next Add writes. Once the ring is full that slot holds the oldest
  // record, here the value 2 at index 1.
  EXPECT_EQ(ring.Head(), 1);
  EXPECT_EQ(ring.NextIndex(2), 0);
  EXPECT_EQ(ring.PreviousIndex(0), 2);
  EXPECT_EQ(ring.PreviousIndex(2), 1);
  ring.Clear();
  EXPECT_EQ(ring.Head(), 0);
  EXPECT_EQ(ring.Count(), 0);
}

TEST(BitElementListTest, ReadListKeepsRunningTotalsAndFindsByTotal) {
  TReadList log;
  ASSERT_TRUE(log.SetFormat(3, 8, 8, 8, 16));
  // Only two of three slots are filled at first, so the search is checked before the ring wraps as
  // well as after.
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(log.AddEntry(1, i, 0, 10));
  }
  // Not yet full: positions are record indices.
  EXPECT_EQ(log.FindByTotal(10), 0);
  EXPECT_EQ(log.FindByTotal(20), 1);
  for (uint32_t i = 2; i < 4; ++i) {
    EXPECT_TRUE(log.AddEntry(1, i, 0, 10));
  }
  Values totals;
  for (const Values& record : AllRecords(log)) {
    totals.push_back(record[TReadList::kTotalField]);
  }
  // The last field stores the running total, not the amount passed in: four entries of 10 give 10,
  // 20, 30, 40, and the fourth overwrites slot 0. EvictedTotal then keeps the 10 of the lost
  // record.
  EXPECT_EQ(totals, (Values{40, 20, 30}));
  EXPECT_EQ(log.Head(), 1);
  EXPECT_EQ(log.EvictedTotal(), 10u);
  EXPECT_EQ(log.RunningTotal(), 40u);
  struct Find {
    uint32_t total;
    int index;
  };
  // Wrapped: bisection over the records from the oldest (record 1) on.
  for (const Find& f : {Find{20, 1}, Find{30, 2}, Find{40, 0}, Find{25, 1}, Find{0, 1}}) {
    EXPECT_EQ(log.FindByTotal(f.total), f.index) << f.total;
  }
  TReadList three_fields;
  ASSERT_TRUE(three_fields.SetFormat(3, 8, 8, 8));
  // AddEntry needs a format of four fields, the fourth being the running total, and refuses a list
  // that has three.
  EXPECT_FALSE(three_fields.AddEntry(1, 2, 3, 4));
}

TEST(BitElementListTest, DumpMatchesTheLayoutByteForByte) {
  TRingList ring;
  ASSERT_TRUE(ring.SetFormat(2, 3, 4, 4));
  ASSERT_TRUE(ring.Add(5, 9, 15));
  const fixture::ListDump expected{2, {3, 4, 4}, 1, {0xCD, 0x07}, {1}};
  EXPECT_EQ(DumpOf(ring), expected.Bytes());
  // Capacity, field count and record count take 12 bytes, the three widths 12, the one record 2
  // and the ring's head 4. The unused second slot is not written.
  EXPECT_EQ(ring.DumpSize(), 12u + 12u + 2u + 4u);

  TReadList log;
  ASSERT_TRUE(log.SetFormat(1, 8, 8, 8, 8));
  ASSERT_TRUE(log.AddEntry(1, 2, 3, 4));
  ASSERT_TRUE(log.AddEntry(5, 6, 7, 8));
  // The second entry replaces the first in the single slot, so its total is 4 + 8 = 12. The tail
  // holds the head, back at 0, then the evicted total 4 and the running total 12.
  const fixture::ListDump log_dump{1, {8, 8, 8, 8}, 1, {5, 6, 7, 12}, {0, 4, 12}};
  EXPECT_EQ(DumpOf(log), log_dump.Bytes());

  TBitElementList unformatted;
  EXPECT_EQ(DumpOf(unformatted), (fixture::ListDump{}.Bytes()));
  Bytes small(unformatted.DumpSize() - 1);
  EXPECT_EQ(unformatted.Dump(small), 0u);
}

// The copy starts without a format and must take everything from the dump. Comparing dumps also
// covers what the records don't show, such as a ring's head and totals, and the returned size
// tells a caller where the next object begins.
template <typename List>
void ExpectRoundTrip(const List& list) {
  const Bytes dump = DumpOf(list);
  Bytes padded = dump;
  padded.push_back(0xAA);  // what follows the dump is not consumed
  List copy;
  EXPECT_EQ(RestoreFrom(copy, padded), dump.size());
  EXPECT_EQ(DumpOf(copy), dump);
  EXPECT_EQ(AllRecords(copy), AllRecords(list));
  EXPECT_EQ(copy.Capacity(), list.Capacity());
}

TEST(BitElementListTest, DumpRestoreRoundTrips) {
  TBitElementList base;
  ASSERT_TRUE(base.SetFormat(5, 7, 32, 1));
  base.Add(1, 0xDEADBEEF, 1);
  base.Add(127, 0, 0);
  ExpectRoundTrip(base);

  TSortList sort;
  ASSERT_TRUE(sort.SetFormat(10, 12, 12));
  for (uint32_t v : {300u, 7u, 4000u}) {
    sort.Add(v, v + 1);
  }
  ExpectRoundTrip(sort);
  TSortList sorted_copy;
  RestoreFrom(sorted_copy, DumpOf(sort));
  EXPECT_TRUE(sorted_copy.Contains(7, 8));
  // The restored list has to be in working order, not just equal in bytes: a new record must find
  // its sorted place among the restored ones.
  EXPECT_TRUE(sorted_copy.Add(100, 0));
  EXPECT_TRUE(sorted_copy.Contains(100, 0));

  TReadList log;
  ASSERT_TRUE(log.SetFormat(3, 8, 16, 4, 20));
  // Five entries in three slots leave the totals 12, 15, 9, with the head at 2 and 6 as the last
  // evicted total, so the dump carries a wrapped ring.
  for (uint32_t i = 0; i < 5; ++i) {
    log.AddEntry(2, i, i % 3, 3);
  }
  ExpectRoundTrip(log);
  TReadList log_copy;
  RestoreFrom(log_copy, DumpOf(log));
  EXPECT_EQ(log_copy.Head(), log.Head());
  EXPECT_EQ(log_copy.EvictedTotal(), log.EvictedTotal());
  EXPECT_EQ(log_copy.RunningTotal(), log.RunningTotal());
  EXPECT_EQ(log_copy.FindByTotal(12), log.FindByTotal(12));

  TRingList empty_ring;
  ExpectRoundTrip(empty_ring);
}

TEST(BitElementListTest, DamagedDumpsAreRefusedAndChangeNothing) {
  // A read list of capacity 2 holding one record of two bytes.
  const fixture::ListDump good{2, {8, 8, 4, 4}, 1, {1, 2, 0x43}, {1, 0, 9}};
  {
    // Shows that the unchanged dump is accepted; otherwise the refusals below could have another
    // cause than the damage.
    TReadList probe;
    ASSERT_EQ(RestoreFrom(probe, good.Bytes()), good.Bytes().size());
  }
  // Applies one change to a fresh copy of the good dump, so the cases don't build on each other.
  auto with = [&](auto change) {
    fixture::ListDump dump = good;
    change(dump);
    return dump.Bytes();
  };
  struct Case {
    std::string what;
    Bytes dump;
  };
  // Each row keeps the rest plausible. Three records of 3 bytes are supplied when the count is 3,
  // so the count alone is wrong. With one record in two slots the head must be 1, so 0 is refused;
  // with a count of 2 the head 0 is right, and only the missing record bytes are at fault.
  std::vector<Case> cases = {
      {"count above capacity", with([](auto& d) {
         d.count = 3;
         d.records.resize(9);
       })},
      {"width 0", with([](auto& d) { d.widths[1] = 0; })},
      {"width 33", with([](auto& d) { d.widths[0] = 33; })},
      {"head at capacity", with([](auto& d) { d.tail[0] = 2; })},
      {"head not at the end", with([](auto& d) { d.tail[0] = 0; })},
      {"capacity above i32", with([](auto& d) { d.capacity = 0x80000001u; })},
      {"no fields", with([](auto& d) { d.widths.clear(); })},
      {"record missing", with([](auto& d) {
         d.count = 2;
         d.tail[0] = 0;
       })},
  };
  Bytes huge_fields;
  fixture::AppendU32(huge_fields, 2);
  // A field count this large must be checked against the bytes at hand before it is used: times 4
  // it no longer fits in 32 bits.
  fixture::AppendU32(huge_fields, 0xFFFFFFFFu);
  huge_fields.resize(64, 8);
  cases.push_back({"huge field count", huge_fields});
  const Bytes whole = good.Bytes();
  for (size_t size = 0; size < whole.size(); ++size) {
    cases.push_back(
        {"truncated to " + std::to_string(size), Bytes(whole.begin(), whole.begin() + size)});
  }

  for (const Case& c : cases) {
    TReadList list;
    // Capacity and widths differ from those in the dumps, so even a partly applied restore would
    // change the dump taken before.
    ASSERT_TRUE(list.SetFormat(4, 8, 8, 8, 8));
    list.AddEntry(7, 7, 7, 7);
    const Bytes before = DumpOf(list);
    EXPECT_EQ(RestoreFrom(list, c.dump), 0u) << c.what;
    EXPECT_EQ(DumpOf(list), before) << c.what;
    EXPECT_TRUE(list.AddEntry(1, 1, 1, 1)) << c.what;
  }
}

TEST(DumpedObjectTest, SerialisesAsSizeAndBytes) {
  const TDumpedObject held(Bytes{0xAB, 0xCD, 0xEF});
  Bytes out(held.DumpSize());
  // Four bytes of little-endian size and then the 3 bytes held make 7.
  ASSERT_EQ(held.Dump(out), 7u);
  EXPECT_EQ(out, (Bytes{3, 0, 0, 0, 0xAB, 0xCD, 0xEF}));

  TDumpedObject copy;
  out.push_back(0x11);
  EXPECT_EQ(copy.Restore(nullptr, nullptr, nullptr, out), 7u);
  EXPECT_EQ(Bytes(copy.Bytes().begin(), copy.Bytes().end()), (Bytes{0xAB, 0xCD, 0xEF}));

  // The cases are no data, a cut size field, a size one larger than what follows, and 0xFFFFFFFF,
  // which wraps to 3 when the 4 bytes of the size field are added in 32 bits.
  for (const Bytes& damaged :
       {Bytes{}, Bytes{3, 0, 0}, Bytes{4, 0, 0, 0, 1, 2, 3}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1}}) {
    TDumpedObject target(Bytes{9});
    EXPECT_EQ(target.Restore(nullptr, nullptr, nullptr, damaged), 0u);
    EXPECT_EQ(target.Bytes().size(), 1u);
  }
  Bytes small(3);
  EXPECT_EQ(held.Dump(small), 0u);
}

}  // namespace
