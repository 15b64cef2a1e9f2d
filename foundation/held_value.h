// THeldValue: a variable held at a value for as long as a scope lasts.
#pragma once

#include <utility>

// Sets `variable` to `value` and, when it goes, back to what the variable held before, also
// when the scope is left by an exception.
template <typename T>
class THeldValue {
 public:
  THeldValue(T& variable, T value)
      : variable_(variable), before_(std::exchange(variable, std::move(value))) {}
  ~THeldValue() { variable_ = std::move(before_); }
  THeldValue(const THeldValue&) = delete;
  THeldValue& operator=(const THeldValue&) = delete;

 private:
  T& variable_;
  T before_;
};
