// TSavableObject, the interface of everything a save or a snapshot holds, and
// TDumpedObject, one object's dump kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
