// duzaz::Tu, a counted owning array, and duzaz::Tuv, a table of such rows (the parsed
// text tables of the settings file).
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/library/string.h"

namespace duzaz {

template <typename T>
class Tu {
 public:
  Tu() = default;
  explicit Tu(int count) { Allocate(count); }
  Tu(std::initializer_list<T> items) requires std::copy_constructible<T> {
    Allocate(static_cast<int>(items.size()));
    std::copy(items.begin(), items.end(), items_.get());
  }
  Tu(const Tu& other) requires std::copy_constructible<T> { *this = other; }
  Tu& operator=(const Tu& other) requires std::copy_constructible<T> {
    if (this != &other) {
      Allocate(other.count_);
      std::copy(other.begin(), other.end(), items_.get());
    }
    return *this;
  }
  Tu(Tu&& other) noexcept { *this = std::move(other); }
  Tu& operator=(Tu&& other) noexcept {
    items_ = std::move(other.items_);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }
  ~Tu() = default;

  // Replaces the elements by `count` default-constructed ones; a count of 0 or less
  // leaves the array empty.
  void Allocate(int count) {
    Free();
    if (count > 0) {
      items_ = std::make_unique<T[]>(static_cast<size_t>(count));
      count_ = count;
    }
  }
  void Free() {
    items_.reset();
    count_ = 0;
  }

  int Count() const { return count_; }
  T& operator[](int i) {
    assert(i >= 0 && i < count_);
    return items_[static_cast<size_t>(i)];
  }
  const T& operator[](int i) const {
    assert(i >= 0 && i < count_);
    return items_[static_cast<size_t>(i)];
  }
  std::span<T> Items() { return {items_.get(), static_cast<size_t>(count_)}; }
  std::span<const T> Items() const { return {items_.get(), static_cast<size_t>(count_)}; }
  T* begin() { return items_.get(); }
  T* end() { return items_.get() + count_; }
  const T* begin() const { return items_.get(); }
  const T* end() const { return items_.get() + count_; }

 private:
  std::unique_ptr<T[]> items_;
  int count_ = 0;
};

// The trimmed fields of a line cut at every separator byte, each converted from its own
// bytes, so a byte that is not Shift-JIS spoils only its own field; a line that ends at a
// separator has no empty last field. Only for a separator below 0x40, which no Shift-JIS
// trail byte can be.
Tu<TString> SplitFieldsByBytes(std::string_view line, char separator);

namespace detail {
std::vector<Tu<TString>> ParseTextTable(std::string_view text, char separator);
}  // namespace detail

template <typename T>
class Tuv {
 public:
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The i-th row; 0 <= i < RowCount.
  Tu<T>& Row(int i) {
    assert(i >= 0 && i < RowCount());
    return rows_[static_cast<size_t>(i)];
  }
  const Tu<T>& Row(int i) const {
    assert(i >= 0 && i < RowCount());
    return rows_[static_cast<size_t>(i)];
  }
  // Elements in row i; 0 for a row that does not exist.
  int FieldCount(int i) const { return i >= 0 && i < RowCount() ? Row(i).Count() : 0; }

  // `count` empty rows; false (and no rows) for a negative count.
  bool Resize(int count) {
    Clear();
    if (count < 0) {
      return false;
    }
    rows_.resize(static_cast<size_t>(count));
    return true;
  }
  void Clear() { rows_.clear(); }
  // Adds a row after the last one and returns it.
  Tu<T>& AppendRow(Tu<T> row) { return rows_.emplace_back(std::move(row)); }

  // Replaces the table by the lines of a CP932 text, each split into trimmed fields at the
  // separator. Lines beginning with "#" are left out; an empty line gives a row of no
  // fields, after the others. A line that ends exactly at a separator has no empty last
  // field ("key=" is one field, "key= " two). Readers check each row's field count.
  void Parse(std::string_view text, char separator) requires std::same_as<T, TString> {
    rows_ = detail::ParseTextTable(text, separator);
  }

 private:
  std::vector<Tu<T>> rows_;
};

}  // namespace duzaz
