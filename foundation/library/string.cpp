#include "foundation/library/string.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "foundation/library/cp932.h"

namespace duzaz {
namespace {

size_t LengthOf(const char* text) { return std::strlen(text); }
size_t LengthOf(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

template <typename Char>
std::basic_string_view<Char> ViewOf(const Char* text, int length) {
  if (text == nullptr) {
    return {};
  }
  return {text, length < 0 ? LengthOf(text) : static_cast<size_t>(length)};
}

// The room asked for beyond the length; a capacity of -1 or below the length asks none.
size_t SpareRoom(int capacity, size_t length) {
  return capacity < 0 || static_cast<size_t>(capacity) <= length ? 0 : capacity - length;
}

template <typename Char>
std::basic_string<Char> WithRoom(std::basic_string_view<Char> text, size_t spare) {
  std::basic_string<Char> copy;
  copy.reserve(text.size() + spare);
  copy.assign(text);
  return copy;
}

// A conversion's result with spare room; empty when the conversion failed.
template <typename Char>
std::basic_string<Char> WithRoom(std::optional<std::basic_string<Char>> converted, size_t spare) {
  if (!converted) {
    return {};
  }
  converted->reserve(converted->size() + spare);
  return std::move(*converted);
}

template <typename Char>
int CompareUnits(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  using Unit = std::make_unsigned_t<Char>;
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const Unit x = static_cast<Unit>(a[i]);
    const Unit y = static_cast<Unit>(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

bool IsBlank(char16_t unit) { return unit <= 32; }
bool IsBlankByte(char byte) { return static_cast<unsigned char>(byte) <= 32; }

template <typename Char, typename Pred>
std::basic_string_view<Char> TrimView(std::basic_string_view<Char> text, Pred blank) {
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of a digit in the base, or -1.
int DigitValue(char16_t unit, int base) {
  int value = -1;
  if (unit >= u'0' && unit <= u'9') {
    value = unit - u'0';
  } else if (unit >= u'a' && unit <= u'f') {
    value = unit - u'a' + 10;
  } else if (unit >= u'A' && unit <= u'F') {
    value = unit - u'A' + 10;
  }
  return value < base ? value : -1;
}

}  // namespace

TString::TString(const char* narrow, int length, int capacity) {
  AssignNarrow(ViewOf(narrow, length), capacity);
}

TString::TString(const char16_t* wide, int length, int capacity) {
  AssignWide(ViewOf(wide, length), capacity);
}

TString& TString::operator=(const char* narrow) {
  AssignNarrow(ViewOf(narrow, -1));
  return *this;
}

// Both assignments build the new forms aside before replacing the old ones: the text
// given may be this string's own.
void TString::AssignNarrow(std::string_view narrow, int capacity) {
  const size_t spare = SpareRoom(capacity, narrow.size());
  std::u16string units = WithRoom(Cp932ToUtf16(narrow), spare);
  narrow_ = WithRoom(narrow, spare);
  wide_ = std::move(units);
}

void TString::AssignWide(std::u16string_view wide, int capacity) {
  const size_t spare = SpareRoom(capacity, wide.size());
  std::string bytes = WithRoom(Utf16ToCp932(wide), 2 * spare);
  wide_ = WithRoom(wide, spare);
  narrow_ = std::move(bytes);
}

void TString::Free() {
  std::string().swap(narrow_);
  std::u16string().swap(wide_);
}

bool TString::operator==(const char* narrow) const { return narrow_ == ViewOf(narrow, -1); }

int TString::Compare(const TString& other) const {
  if (HasWideForm() && other.HasWideForm()) {
    return CompareUnits<char16_t>(wide_, other.wide_);
  }
  // One side has no UTF-16 form: its bytes are all there is to tell it apart.
  return CompareUnits<char>(narrow_, other.narrow_);
}

TString TString::operator+(const TString& other) const {
  TString sum(*this);
  sum += other;
  return sum;
}

TString& TString::operator+=(const TString& other) {
  if (other.IsEmpty()) {
    return *this;
  }
  if (!ConversionFailed() && !other.ConversionFailed()) {
    // Both forms of both sides agree, and CP932 is stateless, so the joined forms agree
    // too; reserved room makes this an in-place copy.
    narrow_ += other.narrow_;
    wide_ += other.wide_;
    return *this;
  }
  if (HasWideForm() && other.HasWideForm() && !(HasNarrowForm() && other.HasNarrowForm())) {
    AssignWide(wide_ + other.wide_);
  } else {
    // Join by the bytes when both have them, or when one side has nothing else; the joined
    // bytes may even convert now, as with a lead byte split off its trail byte.
    AssignNarrow(narrow_ + other.narrow_);
  }
  return *this;
}

void TString::AppendInt(int value) { *this += FromInt(value); }

TString TString::FromInt(int value) {
  const std::string digits = std::to_string(value);
  return TString(std::string_view(digits));
}

bool TString::IsNumber() const {
  size_t i = 0;
  if (i < wide_.size() && (wide_[i] == u'+' || wide_[i] == u'-')) {
    ++i;
  }
  return i < wide_.size() && wide_[i] >= u'0' && wide_[i] <= u'9';
}

int64_t TString::ToInt64() const {
  if (!IsNumber()) {
    return 0;
  }
  size_t i = 0;
  const bool negative = wide_[0] == u'-';
  if (wide_[0] == u'+' || negative) {
    ++i;
  }
  int base = 10;
  if (wide_.size() > 2 && i + 1 < wide_.size() && wide_[i] == u'0' &&
      (wide_[i + 1] == u'x' || wide_[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  uint64_t value = 0;
  for (; i < wide_.size(); ++i) {
    const int digit = DigitValue(wide_[i], base);
    if (digit < 0) {
      break;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (negative) {
    value = 0 - value;
  }
  return static_cast<int64_t>(value);
}

int TString::Find(TString needle, int from) const {
  const size_t start = static_cast<size_t>(std::max(from, 0));
  if (start > wide_.size()) {
    return -1;
  }
  const size_t at = wide_.find(needle.wide_, start);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int TString::ReverseFind(TString needle, int lowest) const {
  const size_t floor = static_cast<size_t>(std::max(lowest, 0));
  if (needle.wide_.size() > wide_.size()) {
    return -1;
  }
  const size_t at = wide_.rfind(needle.wide_);
  return at == std::u16string::npos || at < floor ? -1 : static_cast<int>(at);
}

TString TString::Mid(int from) const { return Mid(from, WideLength()); }

TString TString::Mid(int from, int count) const {
  const size_t start = static_cast<size_t>(std::max(from, 0));
  if (start >= wide_.size() || count <= 0) {
    return TString();
  }
  return TString(std::u16string_view(wide_).substr(start, static_cast<size_t>(count)));
}

char16_t TString::CharAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= wide_.size()) {
    return 0;
  }
  return wide_[static_cast<size_t>(index)];
}

template <typename Rewrite>
void TString::RewriteWide(Rewrite rewrite) {
  if (wide_.empty()) {
    return;  // nothing to change, or only bytes that could not be read as characters
  }
  std::u16string units = wide_;
  for (char16_t& unit : units) {
    unit = rewrite(unit);
  }
  if (units != wide_) {
    AssignWide(units);
  }
}

void TString::MakeLower() {
  RewriteWide([](char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u; });
}

void TString::MakeUpper() {
  RewriteWide([](char16_t u) { return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u; });
}

TString TString::ToLower() const {
  TString copy(*this);
  copy.MakeLower();
  return copy;
}

TString TString::ToUpper() const {
  TString copy(*this);
  copy.MakeUpper();
  return copy;
}

TString TString::Trim() const {
  // A code unit of 32 or less always comes from a single byte of the same value, and such
  // a byte is never the trail byte of a character, so both forms trim alike.
  TString trimmed;
  trimmed.narrow_ = TrimView<char>(narrow_, IsBlankByte);
  trimmed.wide_ = TrimView<char16_t>(wide_, IsBlank);
  return trimmed;
}

void TString::ToForwardSlashes() {
  RewriteWide([](char16_t u) { return u == u'\\' ? u'/' : u; });
}

namespace {

std::string Rewritten(std::string_view narrow, void (TString::*rewrite)()) {
  TString text(narrow.data(), static_cast<int>(narrow.size()));
  (text.*rewrite)();
  return std::string(text.NarrowView());
}

}  // namespace

std::string UpperCaseNarrow(std::string_view narrow) {
  return Rewritten(narrow, &TString::MakeUpper);
}

std::string LowerCaseNarrow(std::string_view narrow) {
  return Rewritten(narrow, &TString::MakeLower);
}

std::string ForwardSlashesNarrow(std::string_view narrow) {
  return Rewritten(narrow, &TString::ToForwardSlashes);
}

}  // namespace duzaz
