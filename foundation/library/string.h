// duzaz::TString: the system's string, kept both as CP932 bytes and as UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duzaz {

// Both forms always hold the same text: every edit is made on one form and the other is
// rebuilt from it at once, so either can be handed on without a conversion at the point of
// use. Searches, extraction, case changes, trimming and ordering work on the UTF-16 form;
// paths, settings keys and values and everything given to the file layer use the bytes.
//
// When a conversion fails (bytes that are not CP932, UTF-16 with no CP932 form), the form
// given is kept and the other stays empty; such a string searches and measures as empty in
// the missing form, and compares by the form both sides have.
//
// Indices and lengths count UTF-16 code units unless they say bytes.
class TString {
 public:
  TString() = default;
  // Narrow text: `length` -1 means up to the NUL; a null text gives the empty string.
  // `capacity` above the length reserves room for appends (-1: none).
  TString(const char* narrow, int length = -1, int capacity = -1);    // NOLINT: implicit
  TString(const char16_t* wide, int length = -1, int capacity = -1);  // NOLINT: implicit
  explicit TString(std::string_view narrow) { AssignNarrow(narrow); }
  explicit TString(std::u16string_view wide) { AssignWide(wide); }

  TString(const TString&) = default;
  TString(TString&&) noexcept = default;
  TString& operator=(const TString&) = default;
  TString& operator=(TString&&) noexcept = default;
  TString& operator=(const char* narrow);
  ~TString() = default;

  void AssignNarrow(std::string_view narrow, int capacity = -1);
  void AssignWide(std::u16string_view wide, int capacity = -1);
  void Free();

  // Never null; an empty string gives "".
  const char* Narrow() const { return narrow_.c_str(); }
  int NarrowLength() const { return static_cast<int>(narrow_.size()); }
  std::string_view NarrowView() const { return narrow_; }
  const char16_t* Wide() const { return wide_.c_str(); }
  int WideLength() const { return static_cast<int>(wide_.size()); }
  std::u16string_view WideView() const { return wide_; }
  bool IsEmpty() const { return narrow_.empty() && wide_.empty(); }
  // True when a conversion failed: one form holds the text and the other is empty.
  bool ConversionFailed() const { return narrow_.empty() != wide_.empty(); }

  bool operator==(const TString& other) const { return Compare(other) == 0; }
  // Byte equality with a C string; null equals "".
  bool operator==(const char* narrow) const;
  // -1, 0 or 1 by UTF-16 code units as unsigned numbers; a proper prefix is smaller.
  int Compare(const TString& other) const;

  TString operator+(const TString& other) const;
  TString& operator+=(const TString& other);
  void AppendInt(int value);
  static TString FromInt(int value);

  // True when the text starts, after an optional sign, with a digit 0 to 9.
  bool IsNumber() const;
  // Decimal, or hexadecimal after "0x"/"0X"; digits up to the first that is not one;
  // wraps modulo 2^64; 0 when the text is not a number.
  int64_t ToInt64() const;
  int ToInt() const { return static_cast<int>(static_cast<uint32_t>(ToInt64())); }

  // Index of the first occurrence starting at or after `from`, or -1.
  int Find(TString needle, int from = 0) const;
  // Index of the last occurrence starting at or after `lowest`, or -1.
  int ReverseFind(TString needle, int lowest = 0) const;
  TString Left(int count) const { return Mid(0, count); }
  TString Mid(int from) const;
  TString Mid(int from, int count) const;
  // The code unit at the index; 0 outside the text.
  char16_t CharAt(int index) const;

  // ASCII letters only, on the UTF-16 form: Shift-JIS trail bytes are never touched.
  TString ToLower() const;
  TString ToUpper() const;
  void MakeLower();
  void MakeUpper();
  // Without the code units of value 32 or less at both ends.
  TString Trim() const;
  // Every "\" becomes "/" (on the UTF-16 form, so the 0x5C trail byte of a character stays).
  void ToForwardSlashes();

 private:
  // Whether the form stands for the text: present, or the whole string is empty.
  bool HasNarrowForm() const { return !narrow_.empty() || wide_.empty(); }
  bool HasWideForm() const { return !wide_.empty() || narrow_.empty(); }
  template <typename Rewrite>
  void RewriteWide(Rewrite rewrite);

  std::string narrow_;
  std::u16string wide_;
};

// The narrow text with its ASCII letters raised or lowered; trail bytes of double-byte
// characters stay as they are. Text that does not convert is returned unchanged.
std::string UpperCaseNarrow(std::string_view narrow);
std::string LowerCaseNarrow(std::string_view narrow);
// The narrow text with every "\" outside a double-byte character made "/".
std::string ForwardSlashesNarrow(std::string_view narrow);

}  // namespace duzaz
