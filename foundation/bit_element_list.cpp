/*
 * Packs records of unsigned fields into equal-sized byte runs, kept back to back in one vector and
 * used as a plain list, a ring, a ring with running line totals or a sorted list. Adds and
 * searches work through one shared key buffer: the values are packed into it, then the key is
 * stored, inserted or compared. A list without a format has capacity 0 and refuses adds. Dump and
 * Restore handle the common layout and leave each kind's own state to its tail hooks, with Restore
 * checking the whole dump before it changes the list.
 */
#include "foundation/bit_element_list.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "foundation/bounded_reader.h"

namespace {

// Capacities and counts are kept as int, so larger values are refused before the casts.
constexpr uint32_t kMaxCount = std::numeric_limits<int32_t>::max();

// The shift is done in 64 bits because a 32-bit shift by the full width of 32 would be undefined.
uint64_t WidthMask(uint32_t width) { return (uint64_t{1} << width) - 1; }

// Bytes a field spans from its first byte: a 32-bit field at an odd bit spans five.
size_t SpanBytes(uint32_t offset, uint32_t width) { return (offset % 8 + width + 7) / 8; }

bool FormatFits(uint32_t capacity, std::span<const uint32_t> widths) {
  // At most 32 bits per field, so capping the field count at kMaxCount / 32 keeps the total bit
  // count within an int.
  if (capacity > kMaxCount || widths.empty() || widths.size() > kMaxCount / 32) {
    return false;
  }
  return std::all_of(widths.begin(), widths.end(),
                     [](uint32_t w) { return w >= 1 && w <= TBitElementList::kMaxWidth; });
}

// Orders two records as little-endian unsigned numbers: the last byte is the most
// significant.
int CompareRecords(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

bool TBitElementList::Allocate(uint32_t capacity, std::span<const uint32_t> widths) {
  // The virtual call also resets a derived kind's own state, such as a ring's head, and leaves the
  // list unformatted if the new format is refused.
  Release();
  if (!FormatFits(capacity, widths)) {
    return false;
  }
  SetWidths(capacity, widths);
  return true;
}

// Expects a format already checked. Widths 3, 10 and 32 give offsets 0, 3 and 13, 45 bits in total
// and 6 bytes per record. A kind's own fields are not touched here: Allocate has reset them
// beforehand, and Restore sets them afterwards through TakeTail.
void TBitElementList::SetWidths(uint32_t capacity, std::span<const uint32_t> widths) {
  capacity_ = static_cast<int>(capacity);
  count_ = 0;
  widths_.assign(widths.begin(), widths.end());
  offsets_.clear();
  uint32_t bits = 0;
  for (uint32_t width : widths_) {
    offsets_.push_back(bits);
    bits += width;
  }
  total_bits_ = static_cast<int>(bits);
  record_bytes_ = static_cast<int>((bits + 7) / 8);
  packed_.assign(static_cast<size_t>(record_bytes_), 0);
  storage_.clear();
}

void TBitElementList::Release() {
  capacity_ = 0;
  count_ = 0;
  widths_.clear();
  offsets_.clear();
  total_bits_ = 0;
  record_bytes_ = 0;
  packed_.clear();
  storage_.clear();
}

void TBitElementList::Clear() {
  count_ = 0;
  storage_.clear();
}

bool TBitElementList::AddRecord(std::span<const uint32_t> values) {
  if (count_ >= capacity_ || !Pack(values)) {
    return false;
  }
  return StoreAt(count_);
}

bool TBitElementList::GetRecord(int index, std::span<uint32_t> values) const {
  if (index < 0 || index >= count_ || values.size() != widths_.size()) {
    return false;
  }
  for (size_t f = 0; f < widths_.size(); ++f) {
    values[f] = FieldOf(index, static_cast<int>(f));
  }
  return true;
}

// Not const, because the values go through the shared key. Whole bytes can be compared since Pack
// zeroes the unused bits; over-wide values match by their masked form.
bool TBitElementList::ContainsRecord(std::span<const uint32_t> values) {
  if (count_ == 0 || !Pack(values)) {
    return false;
  }
  for (int i = 0; i < count_; ++i) {
    if (std::ranges::equal(Record(i), packed_)) {
      return true;
    }
  }
  return false;
}

uint32_t TBitElementList::FieldWidth(int i) const {
  return i >= 0 && i < FieldCount() ? widths_[static_cast<size_t>(i)] : 0;
}

std::span<const uint8_t> TBitElementList::Record(int i) const {
  assert(i >= 0 && i < count_);
  const size_t bytes = static_cast<size_t>(record_bytes_);
  return std::span<const uint8_t>(storage_).subspan(static_cast<size_t>(i) * bytes, bytes);
}

bool TBitElementList::Pack(std::span<const uint32_t> values) {
  if (values.size() != widths_.size()) {
    return false;
  }
  // The loop below ORs bits in, so leftovers of the previous key must go first.
  std::fill(packed_.begin(), packed_.end(), 0);
  for (size_t f = 0; f < widths_.size(); ++f) {
    const uint32_t offset = offsets_[f];
    // A 32-bit value shifted by up to 7 needs 39 bits, hence 64. For example, 0x2A5 in a 10-bit
    // field at offset 3 becomes 0x1528: 0x28 goes into byte 0 and 0x15 into byte 1.
    const uint64_t bits = (values[f] & WidthMask(widths_[f])) << (offset % 8);
    const size_t first = offset / 8;
    for (size_t b = 0; b < SpanBytes(offset, widths_[f]); ++b) {
      packed_[first + b] |= static_cast<uint8_t>(bits >> (8 * b));
    }
  }
  return true;
}

uint32_t TBitElementList::FieldOf(int record, int field) const {
  const std::span<const uint8_t> bytes = Record(record);
  const uint32_t offset = offsets_[static_cast<size_t>(field)];
  const uint32_t width = widths_[static_cast<size_t>(field)];
  const size_t first = offset / 8;
  uint64_t bits = 0;
  // Reads just the bytes the field touches; a fixed-size load could run past the end of the last
  // record.
  for (size_t b = 0; b < SpanBytes(offset, width); ++b) {
    bits |= uint64_t{bytes[first + b]} << (8 * b);
  }
  return static_cast<uint32_t>((bits >> (offset % 8)) & WidthMask(width));
}

bool TBitElementList::StoreAt(int i) {
  // An index beyond Count would leave a gap in the storage, so only overwriting or appending is
  // allowed.
  if (i < 0 || i >= capacity_ || i > count_) {
    return false;
  }
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(record_bytes_);
  if (i == count_) {
    storage_.insert(storage_.end(), packed_.begin(), packed_.end());
    ++count_;
  } else {
    std::copy(packed_.begin(), packed_.end(), storage_.begin() + static_cast<ptrdiff_t>(at));
  }
  return true;
}

bool TBitElementList::InsertAt(int i) {
  if (i < 0 || i > count_ || count_ >= capacity_) {
    return false;
  }
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(record_bytes_);
  storage_.insert(storage_.begin() + static_cast<ptrdiff_t>(at), packed_.begin(), packed_.end());
  ++count_;
  return true;
}

size_t TBitElementList::DumpSize() const {
  // The 12 bytes are capacity, field count and record count, four each.
  return 12 + 4 * widths_.size() + storage_.size() + TailSize();
}

size_t TBitElementList::Dump(std::span<uint8_t> out) const {
  const size_t size = DumpSize();
  if (out.size() < size) {
    return 0;
  }
  BoundedWriter writer(out);
  writer.U32(static_cast<uint32_t>(capacity_));
  writer.U32(static_cast<uint32_t>(widths_.size()));
  for (uint32_t width : widths_) {
    writer.U32(width);
  }
  writer.U32(static_cast<uint32_t>(count_));
  writer.Bytes(storage_);
  WriteTail(writer.Reserve(TailSize()));
  return size;
}

// Returns the bytes consumed, which may be fewer than given, or 0 with the list unchanged when the
// dump is refused.
size_t TBitElementList::Restore(TOstrel*, TSoundManager*, TSettings*, std::span<const uint8_t> in) {
  BoundedReader reader(in);
  const uint32_t capacity = reader.U32();
  const uint64_t field_count = reader.U32();
  // The widths and the count must be there before anything is made of the field count.
  if (!reader.Ok() || 4 * field_count + 4 > reader.Remaining()) {
    return 0;
  }
  std::vector<uint32_t> widths(static_cast<size_t>(field_count));
  // Summed in 64 bits because the widths have not been checked yet.
  uint64_t bits = 0;
  for (uint32_t& width : widths) {
    width = reader.U32();
    bits += width;
  }
  const uint32_t count = reader.U32();
  // FormatFits refuses an empty width list, so the dump of a list that has no format is let
  // through separately.
  const bool unformatted = field_count == 0 && capacity == 0 && count == 0;
  if (!unformatted && (!FormatFits(capacity, widths) || count > capacity)) {
    return 0;
  }
  // Sizes are worked out in 64 bits and checked against what is left before they are used.
  const uint64_t records_bytes = uint64_t{count} * ((bits + 7) / 8);
  if (records_bytes + TailSize() > reader.Remaining()) {
    return 0;
  }
  const auto records = reader.Bytes(static_cast<size_t>(records_bytes));
  const auto tail = reader.Bytes(TailSize());
  // Ok is tested first because tail holds nothing to dereference after a failed read.
  if (!reader.Ok() || !TailFits(*tail, capacity, count)) {
    return 0;
  }
  // Valid as a whole: only now does the list change.
  SetWidths(capacity, widths);
  // Must follow SetWidths, which empties the storage and zeroes the count.
  storage_.assign(records->begin(), records->end());
  count_ = static_cast<int>(count);
  TakeTail(*tail);
  return reader.Position();
}

void TRingList::Release() {
  TBitElementList::Release();
  head_ = 0;
}

void TRingList::Clear() {
  TBitElementList::Clear();
  head_ = 0;
}

bool TRingList::AddRecord(std::span<const uint32_t> values) {
  if (Capacity() == 0 || !Pack(values)) {
    return false;
  }
  // Head equals Count until the ring is full, so this appends at first and overwrites the oldest
  // record afterwards.
  StoreAt(head_);
  head_ = NextIndex(head_);
  return true;
}

int TRingList::NextIndex(int i) const { return Capacity() == 0 ? 0 : (i + 1) % Capacity(); }

int TRingList::PreviousIndex(int i) const {
  // Adding the capacity first keeps the dividend from going negative: in a ring of 5, the index
  // before 0 is (0 + 4) % 5 = 4.
  return Capacity() == 0 ? 0 : (i + Capacity() - 1) % Capacity();
}

void TRingList::WriteTail(std::span<uint8_t> tail) const {
  BoundedWriter(tail).U32(static_cast<uint32_t>(head_));
}

bool TRingList::TailFits(std::span<const uint8_t> tail, uint32_t capacity, uint32_t count) const {
  // Head is where the next record goes: the end of the records until the ring is full.
  const uint32_t head = BoundedReader(tail).U32();
  if (capacity == 0) {
    return head == 0;
  }
  // With capacity 5 and count 3 only head 3 passes; with count 5 any head from 0 to 4 does.
  return head < capacity && (count == capacity || head == count);
}

void TRingList::TakeTail(std::span<const uint8_t> tail) {
  head_ = static_cast<int>(BoundedReader(tail).U32());
}

void TReadList::Release() {
  TRingList::Release();
  evicted_total_ = 0;
  running_total_ = 0;
}

void TReadList::Clear() {
  TRingList::Clear();
  evicted_total_ = 0;
  running_total_ = 0;
}

bool TReadList::AddEntry(uint32_t module, uint32_t message, uint32_t sub_index, uint32_t lines) {
  if (FieldCount() != 4 || Capacity() == 0) {
    return false;
  }
  // The record at Head is about to be overwritten, so its total has to be read before the add.
  // With capacity 2 and entries of 3, 4 and 5 lines, the totals are 3, 7 and 12; the third add
  // sets the evicted total to 3, leaving 12 - 3 = 9 lines held.
  if (Count() == Capacity()) {
    evicted_total_ = FieldOf(Head(), kTotalField);
  }
  running_total_ += lines;
  return Add(module, message, sub_index, running_total_);
}

int TReadList::FindByTotal(uint32_t total) const {
  if (Count() == 0 || FieldCount() <= kTotalField) {
    return 0;
  }
  // Positions count from the oldest record, which is record Head once the ring is full.
  const bool full = Count() == Capacity();
  // Maps age order to storage order, in which the totals ascend. In a full ring of 5 with Head 2,
  // position 0 is record 2 and position 4 is record 1.
  const auto record_at = [&](int position) {
    return full ? (position + Head()) % Capacity() : position;
  };
  int lo = 0;
  int hi = Count();
  while (lo < hi - 1) {
    const int mid = lo + (hi - lo) / 2;
    const uint32_t t = FieldOf(record_at(mid), kTotalField);
    if (t > total) {
      hi = mid;
    } else if (t == total) {
      return record_at(mid);
    } else {
      lo = mid + 1;
    }
  }
  return record_at(lo);
}

void TReadList::WriteTail(std::span<uint8_t> tail) const {
  BoundedWriter writer(tail);
  // Head stays first in the tail because the inherited TailFits reads it from there. The qualified
  // TailSize gives the ring's 4 bytes; an unqualified call would give this kind's 12.
  TRingList::WriteTail(writer.Reserve(TRingList::TailSize()));
  writer.U32(evicted_total_);
  writer.U32(running_total_);
}

void TReadList::TakeTail(std::span<const uint8_t> tail) {
  BoundedReader reader(tail);
  TRingList::TakeTail(*reader.Bytes(TRingList::TailSize()));
  evicted_total_ = reader.U32();
  running_total_ = reader.U32();
}

bool TSortList::AddRecord(std::span<const uint32_t> values) {
  if (Count() >= Capacity() || !Pack(values)) {
    return false;
  }
  // LowerBound searches for the key just packed, so Pack has to come first. A duplicate lands in
  // front of its equals.
  return InsertAt(LowerBound());
}

bool TSortList::ContainsRecord(std::span<const uint32_t> values) {
  if (!Pack(values)) {
    return false;
  }
  const int i = LowerBound();
  // LowerBound returns Count when the key is above all records, so the range check must precede
  // Record.
  return i < Count() && CompareRecords(Record(i), Key()) == 0;
}

int TSortList::LowerBound() const {
  int lo = 0;
  int hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    // Later fields weigh more: with two 8-bit fields, {1, 2} is 0x0201 and sorts after {2, 1},
    // which is 0x0102.
    if (CompareRecords(Record(mid), Key()) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}
