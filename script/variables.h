// The script variables: the process-wide variable area with its named banks, the locals of
// the top module, and the comparison and assignment operators of the script.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

class TScriptSystem;

// A variable operand: bytes 0-2 (file order) the bank's three letters, byte 3 the index.
struct TVariableRef {
  uint32_t raw = 0;

  char Letter(int i) const { return static_cast<char>(raw >> (8 * i)); }
  uint8_t Index() const { return static_cast<uint8_t>(raw >> 24); }
};

// The reference to bank[index]; the bank takes its first three letters.
TVariableRef MakeVariableRef(std::string_view bank, uint8_t index);

// One row of the bank table: a base in the variable area, or the top module's locals.
struct TVariableBank {
  char name[4];
  int base;  // kLocalBank for the locals
};

inline constexpr int kLocalBank = -1;
inline constexpr int kVariableAreaFloats = 3840;
// Searched in order: the first row whose letters match wins, so the aliases share storage.
inline constexpr std::array<TVariableBank, 11> gVariableBanks = {{
    {"GLO", 0},
    {"GLB", 0},
    {"FLG", 0},
    {"STA", 256},
    {"CGV", 512},
    {"HSC", 768},
    {"HST", 768},
    {"MUS", 1024},
    {"MOV", 1280},
    {"TMP", kLocalBank},
    {"TEM", kLocalBank},
}};

// Operator codes of the conditional (0-4, 10) and set (5-9) instructions.
enum class TVariableOperator : uint32_t {
  kEqual = 0,
  kLess = 1,
  kGreater = 2,
  kLessOrEqual = 3,
  kGreaterOrEqual = 4,
  kAssign = 5,
  kAdd = 6,
  kSubtract = 7,
  kMultiply = 8,
  kDivide = 9,
  kNotEqual = 10,
};

// The variable area of a game run and the banks that lead into it; TMP and TEM lead to
// the locals of the module on top of the given script system. Unknown banks and operators
// are reported through the script system's error channel.
class TVariableArea {
 public:
  explicit TVariableArea(TScriptSystem& system) : system_(system) {}

  // The float a reference names, or null (reported) for an unknown bank, and null for a
  // local outside the top module's locals or with no module on the stack.
  float* ResolveVariable(TVariableRef ref);
  float* LocalVariable(int index);

  // The variable (left) against a constant or a second variable (right); false when a
  // reference names nothing or the code is no comparison.
  bool TestVariableConst(TVariableRef ref, uint32_t op, float value);
  bool TestVariableVar(TVariableRef refA, uint32_t op, TVariableRef refB);
  // target op= value; nothing when the target names nothing.
  void AssignConst(TVariableRef target, uint32_t op, float value);
  // target op= source, then the target clamped to 0-65535 (also after an unknown code);
  // nothing when either names nothing.
  void AssignVar(TVariableRef target, uint32_t op, TVariableRef source);

  std::span<float, kVariableAreaFloats> Floats() { return floats_; }
  // Every float back to 0, as at the start of a game run.
  void Clear() { floats_.fill(0.0f); }

 private:
  bool Compare(float left, uint32_t op, float right) const;
  // False (reported) for a code outside the assignments.
  bool Apply(float& target, uint32_t op, float value) const;

  TScriptSystem& system_;
  std::array<float, kVariableAreaFloats> floats_{};
};
