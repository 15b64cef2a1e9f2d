// TBitElementList and its kinds: fixed-capacity lists of records of unsigned fields packed
// at the bit level, which hold the read-message set and the backlog index.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/savable.h"

// Field f of a record occupies record bits S(f) .. S(f) + width(f) - 1, S(f) being the sum
// of the widths before it; record bit b is bit b % 8 of byte b / 8. Values are masked to
// their field's width when packed, so an over-wide value never spills into a neighbour.
//
// Dump layout, little-endian u32s: Capacity, FieldCount n, n widths, Count, then Count
// records of RecordBytes each in storage order; the kinds below append their own fields.
class TBitElementList : public TSavableObject {
 public:
  static constexpr uint32_t kMaxWidth = 32;

  TBitElementList() = default;

  // Gives the list its capacity and field widths (each 1 to 32) and empties it; false,
  // leaving the list unformatted, for a format outside those bounds.
  bool Allocate(uint32_t capacity, std::span<const uint32_t> widths);
  template <std::convertible_to<uint32_t>... Width>
  bool SetFormat(uint32_t capacity, Width... widths) {
    const uint32_t list[] = {static_cast<uint32_t>(widths)...};
    return Allocate(capacity, list);
  }
  // Frees the records and the format.
  virtual void Release();
  // Empties the list, keeping its format.
  virtual void Clear();

  // One value per field; false when the list refuses the record or the count is wrong.
  virtual bool AddRecord(std::span<const uint32_t> values);
  template <std::convertible_to<uint32_t>... Value>
  bool Add(Value... values) {
    const uint32_t record[] = {static_cast<uint32_t>(values)...};
    return AddRecord(record);
  }
  // Unpacks record `index` into `values` (one per field); false, with `values` untouched,
  // for an index outside the list or a wrong count.
  bool GetRecord(int index, std::span<uint32_t> values) const;
  template <std::same_as<uint32_t>... Out>
  bool Get(int index, Out*... outs) const {
    uint32_t record[sizeof...(Out)] = {};
    if (!GetRecord(index, record)) {
      return false;
    }
    size_t i = 0;
    ((*outs = record[i++]), ...);
    return true;
  }
  virtual bool ContainsRecord(std::span<const uint32_t> values);
  template <std::convertible_to<uint32_t>... Value>
  bool Contains(Value... values) {
    const uint32_t record[] = {static_cast<uint32_t>(values)...};
    return ContainsRecord(record);
  }

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  int FieldCount() const { return static_cast<int>(widths_.size()); }
  // The width of field i; 0 for a field that does not exist.
  uint32_t FieldWidth(int i) const;
  int TotalBits() const { return total_bits_; }
  int RecordBytes() const { return record_bytes_; }
  // The packed bytes of record i (0 <= i < Count).
  std::span<const uint8_t> Record(int i) const;

  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 protected:
  // Packs the values into the key; false for a wrong count.
  bool Pack(std::span<const uint32_t> values);
  std::span<const uint8_t> Key() const { return packed_; }
  uint32_t FieldOf(int record, int field) const;
  // Copies the key to record i (i < Capacity, i <= Count), extending the list by one when
  // i is Count.
  bool StoreAt(int i);
  // Moves records i .. Count-1 up by one and stores the key at i; false on a full list.
  bool InsertAt(int i);

  // What the kinds append to the dump: its size, writer, and a check-then-take pair so a
  // dump is validated whole before anything changes.
  virtual size_t TailSize() const { return 0; }
  virtual void WriteTail(std::span<uint8_t> /*tail*/) const {}
  virtual bool TailFits(std::span<const uint8_t> /*tail*/, uint32_t /*capacity*/,
                        uint32_t /*count*/) const {
    return true;
  }
  virtual void TakeTail(std::span<const uint8_t> /*tail*/) {}

 private:
  void SetWidths(uint32_t capacity, std::span<const uint32_t> widths);

  int capacity_ = 0;
  int count_ = 0;
  std::vector<uint32_t> widths_;
  std::vector<uint32_t> offsets_;  // S(f) of each field
  int total_bits_ = 0;
  int record_bytes_ = 0;
  std::vector<uint8_t> packed_;   // one record: the key of adds and searches
  std::vector<uint8_t> storage_;  // Count records; grows with the list, never past Capacity
};

// A ring over the list: once full, each record overwrites the oldest. The oldest record is
// at index 0 while Count < Capacity and at Head once full. Dumps append Head.
class TRingList : public TBitElementList {
 public:
  void Release() override;
  void Clear() override;
  // Stores at Head and advances it; false only for a list of capacity 0 or a wrong count.
  bool AddRecord(std::span<const uint32_t> values) override;

  int Head() const { return head_; }
  // The index after / before i around the ring (0 for a ring of capacity 0).
  int NextIndex(int i) const;
  int PreviousIndex(int i) const;

 protected:
  size_t TailSize() const override { return 4; }
  void WriteTail(std::span<uint8_t> tail) const override;
  bool TailFits(std::span<const uint8_t> tail, uint32_t capacity, uint32_t count) const override;
  void TakeTail(std::span<const uint8_t> tail) override;

 private:
  int head_ = 0;
};

// The backlog index: a ring of records {module, message, sub-index, total}, where the
// total of a record is the number of backlog lines up to and including it. Dumps append
// EvictedTotal and RunningTotal after Head.
class TReadList : public TRingList {
 public:
  static constexpr int kTotalField = 3;

  void Release() override;
  void Clear() override;
  // False when the list's format has no four fields or its capacity is 0.
  bool AddEntry(uint32_t module, uint32_t message, uint32_t sub_index, uint32_t lines);
  // The record whose total is `total`, or where a bisection by totals from the oldest
  // record ends; 0 for an empty list.
  int FindByTotal(uint32_t total) const;
  // The lines before the oldest record still held; the lines up to the newest.
  uint32_t EvictedTotal() const { return evicted_total_; }
  uint32_t RunningTotal() const { return running_total_; }

 protected:
  size_t TailSize() const override { return TRingList::TailSize() + 8; }
  void WriteTail(std::span<uint8_t> tail) const override;
  void TakeTail(std::span<const uint8_t> tail) override;

 private:
  uint32_t evicted_total_ = 0;
  uint32_t running_total_ = 0;
};

// Records kept in ascending order, comparing them as little-endian unsigned numbers, for
// membership by bisection. Adds do not refuse duplicates; callers test Contains first.
class TSortList : public TBitElementList {
 public:
  bool AddRecord(std::span<const uint32_t> values) override;
  bool ContainsRecord(std::span<const uint32_t> values) override;

 private:
  // The first index whose record is not below the key.
  int LowerBound() const;
};
