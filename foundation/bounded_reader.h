// BoundedReader and BoundedWriter: the one way parsers, Restore functions and Dump functions
// walk a byte span. Little-endian fields, names within a cap, nested sub-readers, and a
// failure that sticks: once a read or write does not fit, every later one fails too and
// nothing past the span's end is touched.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

class BoundedReader {
 public:
  BoundedReader() = default;
  explicit BoundedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // True while every read so far fitted.
  bool Ok() const { return !failed_; }
  // Makes every later read fail (a field held a value the caller refuses).
  void Fail() { failed_ = true; }
  // Bytes consumed so far: for a Restore, what it returns.
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
  bool AtEnd() const { return Remaining() == 0; }

  // One byte, or nothing (the reader fails) at the end.
  std::optional<std::uint8_t> Byte() {
    if (!Take(1)) return std::nullopt;
    return bytes_[pos_ - 1];
  }
  // The next n bytes, or nothing (the reader fails) when fewer remain.
  std::optional<std::span<const std::uint8_t>> Bytes(std::size_t n) {
    if (!Take(n)) return std::nullopt;
    return bytes_.subspan(pos_ - n, n);
  }
  // Copies out.size() bytes into out; false (out zeroed) when fewer remain.
  bool Read(std::span<std::uint8_t> out) {
    const auto got = Bytes(out.size());
    if (!got) {
      std::fill(out.begin(), out.end(), std::uint8_t{0});
      return false;
    }
    if (!out.empty()) std::memcpy(out.data(), got->data(), out.size());
    return true;
  }
  bool Skip(std::size_t n) { return Take(n); }

  // Little-endian fields; 0 once the reader has failed.
  std::uint8_t U8() { return Field<std::uint8_t>(); }
  std::uint16_t U16() { return Field<std::uint16_t>(); }
  std::uint32_t U32() { return Field<std::uint32_t>(); }
  std::uint64_t U64() { return Field<std::uint64_t>(); }
  std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  float F32() { return std::bit_cast<float>(U32()); }
  double F64() { return std::bit_cast<double>(U64()); }

  // A NUL-ended name whose bytes (without the NUL) number at most cap; the NUL is consumed.
  // Fails when no NUL lies within cap + 1 bytes or the span ends first.
  std::optional<std::string_view> Name(std::size_t cap) {
    if (failed_) return std::nullopt;
    const std::size_t remaining = bytes_.size() - pos_;
    const std::size_t window = cap < remaining ? cap + 1 : remaining;
    const auto* start = bytes_.data() + pos_;
    const void* nul = window ? std::memchr(start, 0, window) : nullptr;
    if (!nul) {
      failed_ = true;
      return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - start);
    pos_ += length + 1;
    return std::string_view(reinterpret_cast<const char*>(start), length);
  }

  // A reader over the next n bytes (a nested dump or chunk); this reader moves past them.
  // When fewer remain, both this reader and the returned one have failed.
  BoundedReader Sub(std::size_t n) {
    BoundedReader sub;
    if (const auto got = Bytes(n)) {
      sub.bytes_ = *got;
    } else {
      sub.failed_ = true;
    }
    return sub;
  }
  // What is left, as a span (empty once failed).
  std::span<const std::uint8_t> Rest() const {
    return failed_ ? std::span<const std::uint8_t>{} : bytes_.subspan(pos_);
  }

 private:
  bool Take(std::size_t n) {
    if (failed_ || n > bytes_.size() - pos_) {
      failed_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  template <typename T>
  T Field() {
    static_assert(std::is_unsigned_v<T>);
    if (!Take(sizeof(T))) return 0;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      value |= static_cast<T>(static_cast<T>(bytes_[pos_ - sizeof(T) + i]) << (8 * i));
    }
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Writes little-endian fields into a span; a write that does not fit fails it for good and
// writes nothing. Dump functions check Ok() and return Position().
class BoundedWriter {
 public:
  explicit BoundedWriter(std::span<std::uint8_t> out) : out_(out) {}

  bool Ok() const { return !failed_; }
  std::size_t Position() const { return pos_; }

  void U8(std::uint8_t v) { Field(v); }
  void U16(std::uint16_t v) { Field(v); }
  void U32(std::uint32_t v) { Field(v); }
  void U64(std::uint64_t v) { Field(v); }
  void I8(std::int8_t v) { Field(static_cast<std::uint8_t>(v)); }
  void I16(std::int16_t v) { Field(static_cast<std::uint16_t>(v)); }
  void I32(std::int32_t v) { Field(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v) { Field(static_cast<std::uint64_t>(v)); }
  void F32(float v) { Field(std::bit_cast<std::uint32_t>(v)); }
  void F64(double v) { Field(std::bit_cast<std::uint64_t>(v)); }

  void Bytes(std::span<const std::uint8_t> bytes) {
    if (auto* at = Take(bytes.size()); at && !bytes.empty()) {
      std::memcpy(at, bytes.data(), bytes.size());
    }
  }
  // The name's bytes and a NUL.
  void Name(std::string_view name) {
    if (auto* at = Take(name.size() + 1)) {
      if (!name.empty()) std::memcpy(at, name.data(), name.size());
      at[name.size()] = 0;
    }
  }
  void Zeros(std::size_t n) {
    if (auto* at = Take(n); at && n) std::memset(at, 0, n);
  }
  // The next n bytes for a nested Dump to fill; the writer moves past them.
  std::span<std::uint8_t> Reserve(std::size_t n) {
    auto* at = Take(n);
    return at ? std::span<std::uint8_t>(at, n) : std::span<std::uint8_t>{};
  }

 private:
  std::uint8_t* Take(std::size_t n) {
    if (failed_ || n > out_.size() - pos_) {
      failed_ = true;
      return nullptr;
    }
    pos_ += n;
    return out_.data() + pos_ - n;
  }
  template <typename T>
  void Field(T value) {
    if (auto* at = Take(sizeof(T))) {
      for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }

  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};
