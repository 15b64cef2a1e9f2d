/*
 * Turns packed variable references into pointers to floats, then compares or changes the floats in
 * place. The tests and assignments resolve their references first and do nothing further when one
 * gives null. Shared banks live in this object, while local banks are looked up in the script
 * system on each call, so the same reference follows whichever module is on top.
 */
#include "script/variables.h"

#include <algorithm>

#include "script/script_system.h"

TVariableRef MakeVariableRef(std::string_view bank, uint8_t index) {
  uint32_t raw = static_cast<uint32_t>(index) << 24;
  for (size_t i = 0; i < 3 && i < bank.size(); ++i) {
    // The cast to uint8_t keeps a letter of 0x80 or more from sign-extending over the other bytes.
    // "GLO" with index 5 packs to 0x054F4C47.
    raw |= static_cast<uint32_t>(static_cast<uint8_t>(bank[i])) << (8 * i);
  }
  return {raw};
}

float* TVariableArea::ResolveVariable(TVariableRef ref) {
  for (const TVariableBank& bank : gVariableBanks) {
    if (bank.name[0] == ref.Letter(0) && bank.name[1] == ref.Letter(1) &&
        bank.name[2] == ref.Letter(2)) {
      // STA with index 3 gives float 259. The highest base, 1280, plus the highest index, 255, is
      // 1535, well inside the area.
      return bank.base == kLocalBank ? LocalVariable(ref.Index())
                                     : &floats_[static_cast<size_t>(bank.base + ref.Index())];
    }
  }
  const char letters[4] = {ref.Letter(0), ref.Letter(1), ref.Letter(2), 0};
  system_.Error("知らない変数名です: %s", letters);
  return nullptr;
}

float* TVariableArea::LocalVariable(int index) {
  const std::span<float> locals = system_.Locals();
  // LocalsSize() counts bytes, so 64 bytes allow indices 0 to 15. An empty stack gives size 0,
  // which refuses even index 0.
  if (index < 0 || static_cast<int64_t>(index) * 4 >= system_.LocalsSize()) {
    return nullptr;
  }
  return &locals[static_cast<size_t>(index)];
}

bool TVariableArea::Compare(float left, uint32_t op, float right) const {
  switch (static_cast<TVariableOperator>(op)) {
    case TVariableOperator::kEqual:
      return left == right;
    case TVariableOperator::kLess:
      return left < right;
    case TVariableOperator::kGreater:
      return left > right;
    case TVariableOperator::kLessOrEqual:
      return left <= right;
    case TVariableOperator::kGreaterOrEqual:
      return left >= right;
    case TVariableOperator::kNotEqual:
      return left != right;
    default:
      system_.Error("知らないオペレータです");
      return false;
  }
}

bool TVariableArea::Apply(float& target, uint32_t op, float value) const {
  switch (static_cast<TVariableOperator>(op)) {
    case TVariableOperator::kAssign:
      target = value;
      return true;
    case TVariableOperator::kAdd:
      target += value;
      return true;
    case TVariableOperator::kSubtract:
      target -= value;
      return true;
    case TVariableOperator::kMultiply:
      target *= value;
      return true;
    case TVariableOperator::kDivide:
      target /= value;
      return true;
    default:
      system_.Error("知らないオペレータっぽい");
      return false;
  }
}

bool TVariableArea::TestVariableConst(TVariableRef ref, uint32_t op, float value) {
  const float* variable = ResolveVariable(ref);
  return variable != nullptr && Compare(*variable, op, value);
}

bool TVariableArea::TestVariableVar(TVariableRef refA, uint32_t op, TVariableRef refB) {
  const float* a = ResolveVariable(refA);
  const float* b = ResolveVariable(refB);
  return a != nullptr && b != nullptr && Compare(*a, op, *b);
}

void TVariableArea::AssignConst(TVariableRef target, uint32_t op, float value) {
  if (float* variable = ResolveVariable(target)) {
    // The result is not clamped here: 5 minus a constant 10 leaves -5, where AssignVar would leave
    // 0.
    Apply(*variable, op, value);
  }
}

void TVariableArea::AssignVar(TVariableRef target, uint32_t op, TVariableRef source) {
  float* variable = ResolveVariable(target);
  const float* value = ResolveVariable(source);
  if (variable == nullptr || value == nullptr) {
    return;
  }
  // The source is passed by value, so target and source may be the same float, as with GLO and FLG
  // at one index.
  Apply(*variable, op, *value);
  // Comparisons with NaN are false, so a NaN stays as it is.
  if (*variable < 0.0f) {
    *variable = 0.0f;
  } else if (*variable > 65535.0f) {
    *variable = 65535.0f;
  }
}
