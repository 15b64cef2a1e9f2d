// TSavableObject, the interface of everything a save or a snapshot holds, TDumpedObject, one
// object's dump kept in memory, and TSavableString, a string that saves itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/bounded_reader.h"
#include "foundation/library/string.h"

class TOstrel;
class TSoundManager;
struct TSettings;

// Dumps are little-endian, packed, untagged and unversioned; the save files wrap each one
// in a tagged record and check that Restore consumed exactly the record's length.
class TSavableObject {
 public:
  virtual ~TSavableObject() = default;

  // The bytes Dump will write.
  virtual size_t DumpSize() const = 0;
  // Writes the dump into `out`; returns the bytes written, 0 (nothing written) when `out`
  // is smaller than DumpSize.
  virtual size_t Dump(std::span<uint8_t> out) const = 0;
  // Replaces the object's state by the dump at the start of `in`; returns the bytes
  // consumed. A dump that does not fit its own header or the bytes given is refused:
  // 0, nothing read past `in`, the object as it was. Objects that hold pictures, sounds or
  // settings reach them through the three services.
  virtual size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                         std::span<const uint8_t> in) = 0;

 protected:
  TSavableObject() = default;
  TSavableObject(const TSavableObject&) = default;
  TSavableObject& operator=(const TSavableObject&) = default;
};

// One object's dump held in memory; serialised as a u32 size and the bytes.
class TDumpedObject : public TSavableObject {
 public:
  TDumpedObject() = default;
  explicit TDumpedObject(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit TDumpedObject(const TSavableObject& object) { Take(object); }

  // Replaces the held bytes by the object's dump (empty when the object cannot dump).
  void Take(const TSavableObject& object);
  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::span<const uint8_t> Data() const { return bytes_; }
  // Frees the bytes: size 0.
  void Release() { std::vector<uint8_t>().swap(bytes_); }

  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 private:
  std::vector<uint8_t> bytes_;
};

// Savable objects in a list, newest at index 0, dumped as an i32 count and then each
// object's dump from index 0 on. A restore builds the objects aside and replaces the list
// only when every one read; kSmallestDump bounds the count by the bytes left.
template <class T, size_t kSmallestDump>
class TSavableList : public TSavableObject {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  T* At(int i) { return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].get() : nullptr; }
  const T* At(int i) const {
    return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }
  // The new object at index 0; returns it.
  T& InsertNewest(std::unique_ptr<T> item) {
    items_.insert(items_.begin(), std::move(item));
    return *items_.front();
  }
  void RemoveNewest() {
    if (!items_.empty()) items_.erase(items_.begin());
  }
  void DeleteAll() { items_.clear(); }

  size_t DumpSize() const override {
    size_t size = 4;
    for (const auto& item : items_) size += item->DumpSize();
    return size;
  }
  size_t Dump(std::span<uint8_t> out) const override {
    if (out.size() < DumpSize() || items_.size() > static_cast<size_t>(INT32_MAX)) return 0;
    BoundedWriter writer(out);
    writer.I32(Count());
    for (const auto& item : items_) {
      const size_t size = item->DumpSize();
      if (item->Dump(writer.Reserve(size)) != size) return 0;
    }
    return writer.Ok() ? writer.Position() : 0;
  }
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override {
    BoundedReader reader(in);
    const int32_t count = reader.I32();
    if (!reader.Ok() || count < 0 ||
        static_cast<size_t>(count) > reader.Remaining() / kSmallestDump) {
      return 0;
    }
    std::vector<std::unique_ptr<T>> restored;
    restored.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      auto item = std::make_unique<T>();
      const size_t used = item->Restore(compositor, sound, settings, reader.Rest());
      if (used == 0 || !reader.Skip(used)) return 0;
      restored.push_back(std::move(item));
    }
    items_ = std::move(restored);
    return reader.Position();
  }

 protected:
  std::vector<std::unique_ptr<T>> items_;
};

// A string kept in dumps as its Shift-JIS bytes and a NUL.
class TSavableString : public TSavableObject, public duzaz::TString {
 public:
  // The longest text a dump may hold (bytes, the NUL not counted).
  static constexpr size_t kMaxBytes = 65535;

  TSavableString() = default;
  explicit TSavableString(std::string_view narrow) : duzaz::TString(narrow) {}
  TSavableString(const TSavableString&) = default;
  TSavableString& operator=(const TSavableString&) = default;
  TSavableString& operator=(const duzaz::TString& text) {
    duzaz::TString::operator=(text);
    return *this;
  }

  // Byte length + 1.
  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  // Takes the text up to the first NUL; refuses (0, unchanged) when no NUL lies within
  // kMaxBytes + 1 bytes of the span.
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;
};
