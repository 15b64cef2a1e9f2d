// TSavableObject, the interface of everything a save or a snapshot holds, TDumpedObject, one
// object's dump kept in memory, and TSavableString, a string that saves itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

  std::span<const uint8_t> Bytes() const { return bytes_; }

  size_t DumpSize() const override;
  size_t Dump(std::span<uint8_t> out) const override;
  size_t Restore(TOstrel* compositor, TSoundManager* sound, TSettings* settings,
                 std::span<const uint8_t> in) override;

 private:
  std::vector<uint8_t> bytes_;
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
