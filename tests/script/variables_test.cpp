/*
 * Checks how a variable reference, three bank letters and an index, leads to a float, and how
 * script comparisons and assignments act on the float it finds. Shared banks are windows onto one
 * flat array in the variable area, while TMP and TEM reach the locals of whichever module is on
 * top of the system's stack. Each test starts with a new system and area, and the system's
 * messages are gathered in a list, so a test can check the result together with the error raised
 * or not raised.
 */
#include "script/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "script/module_fixture.h"
#include "script/script_system.h"
#include "tools/module_writer.h"

namespace {

using Op = TVariableOperator;

// The area takes operators as plain numbers, which lets the tests also pass codes it must refuse.
uint32_t Code(Op op) { return static_cast<uint32_t>(op); }
using script_test::Sjis;

// target op= value: the target before and after.
struct AssignCase {
  float before;
  Op op;
  float value;
  float after;
};

class VariablesTest : public ::testing::Test {
 protected:
  // A module of a single instruction, named start, is written below the program folder so that
  // StartStack and SystemCall can find it by name.
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    tools::ModuleParts parts;
    parts.code = script_test::Instruction(0x0C);
    parts.names = {'s', 't', 'a', 'r', 't', 0};
    folder.Write("misc/script/start.ocb", tools::WriteModule(parts).bytes);
    system.SetMessageSink(
        [this](TScriptMessageKind, std::string_view text) { errors.emplace_back(text); });
  }
  // Runs before the members are destroyed, so the file system is reset while the temporary folder
  // object still exists.
  void TearDown() override { ResetFileSystem(); }

  // A failed ASSERT leaves only this helper and the calling test runs on, which is why the caller
  // checks its first pointer for null.
  void StartStack() {
    ASSERT_TRUE(system.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false));
  }
  // Gives null for an unknown bank, and for TMP or TEM while the stack is empty.
  float* Var(const char* bank, uint8_t index) {
    return area.ResolveVariable(MakeVariableRef(bank, index));
  }

  TempFolder folder;
  TScriptSystem system;
  // Built from system, so it has to stay declared after it.
  TVariableArea area{system};
  std::vector<std::string> errors;
};

// Addresses are compared, not values, so bank names with the same base are shown to share their
// floats: a write through GLO is seen through FLG.
TEST_F(VariablesTest, EveryBankLeadsToItsFloats) {
  const std::pair<const char*, int> banks[] = {{"GLO", 0},   {"GLB", 0},    {"FLG", 0},
                                               {"STA", 256}, {"CGV", 512},  {"HSC", 768},
                                               {"HST", 768}, {"MUS", 1024}, {"MOV", 1280}};
  for (const auto& [bank, base] : banks) {
    for (uint8_t index : {0, 7, 255}) {
      EXPECT_EQ(Var(bank, index), &area.Floats()[static_cast<size_t>(base + index)]) << bank;
    }
  }
  // 512 + 255 = 767 and 1280 + 255 = 1535: an index of one byte cannot leave the 256 floats of its
  // bank.
  EXPECT_EQ(Var("CGV", 255) - area.Floats().data(), 767);
  EXPECT_EQ(Var("MOV", 255) - area.Floats().data(), 1535);
  EXPECT_TRUE(errors.empty());
}

// The first letter is the lowest byte of the number and the index the highest, so 0x074F4C47 gives
// 0x47 'G' first and 7 last.
TEST_F(VariablesTest, ReferenceBytesAreLettersThenIndex) {
  // "GLO" index 7 as stored in a file: 47 4C 4F 07.
  const TVariableRef ref{0x074F4C47};
  EXPECT_EQ(ref.Index(), 7);
  EXPECT_EQ(area.ResolveVariable(ref), &area.Floats()[7]);
  EXPECT_EQ(MakeVariableRef("GLO", 7).raw, ref.raw);
}

TEST_F(VariablesTest, LocalsBelongToTheTopModule) {
  EXPECT_EQ(Var("TMP", 3), nullptr);  // empty stack
  EXPECT_EQ(Var("TEM", 3), nullptr);
  StartStack();
  ASSERT_NE(Var("TMP", 3), nullptr);
  EXPECT_EQ(Var("TMP", 3), Var("TEM", 3));
  EXPECT_EQ(Var("TMP", 255), &system.Locals()[255]);
  *Var("TMP", 3) = 4.0f;
  // The call puts a second module on top, so the same reference now leads to other floats. Return
  // uncovers the first module with its 4.0 intact. A pointer from Var therefore has to be fetched
  // again after each change of the stack.
  ASSERT_TRUE(system.SystemCall("start", false));
  EXPECT_EQ(*Var("TMP", 3), 0.0f);  // the called module has its own
  system.Return();
  EXPECT_EQ(*Var("TMP", 3), 4.0f);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VariablesTest, UnknownBanksResolveToNothingAndAreReported) {
  EXPECT_EQ(Var("XYZ", 1), nullptr);
  // Bank letters are matched by case: glo is not GLO.
  EXPECT_EQ(Var("glo", 1), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], Sjis("知らない変数名です: XYZ"));
  // An unknown variable does not count as 0, or 0 != 1 would make this test true.
  EXPECT_FALSE(area.TestVariableConst(MakeVariableRef("XYZ", 0), Code(Op::kNotEqual), 1.0f));
  area.AssignConst(MakeVariableRef("XYZ", 0), Code(Op::kAssign), 1.0f);
  area.AssignVar(MakeVariableRef("GLO", 0), Code(Op::kAssign), MakeVariableRef("XYZ", 0));
  EXPECT_EQ(area.Floats()[0], 0.0f);
}

TEST_F(VariablesTest, Comparisons) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float left;
    Op op;
    float right;
    bool expected;
  };
  const Case cases[] = {
      {2, Op::kEqual, 2, true},           {2, Op::kEqual, 3, false},
      {nan, Op::kEqual, nan, false},      {2, Op::kLess, 3, true},
      {3, Op::kLess, 3, false},           {4, Op::kGreater, 3, true},
      {3, Op::kGreater, 3, false},        {3, Op::kLessOrEqual, 3, true},
      {4, Op::kLessOrEqual, 3, false},    {3, Op::kGreaterOrEqual, 3, true},
      {2, Op::kGreaterOrEqual, 3, false}, {2, Op::kNotEqual, 3, true},
      {3, Op::kNotEqual, 3, false},       {nan, Op::kNotEqual, nan, true},
      {nan, Op::kLess, 1, false},         {nan, Op::kGreaterOrEqual, 1, false},
  };
  // Each case runs twice, with the right side as a constant and then read from GLO 2, and both
  // ways must agree.
  for (const Case& c : cases) {
    area.Floats()[1] = c.left;
    area.Floats()[2] = c.right;
    EXPECT_EQ(area.TestVariableConst(MakeVariableRef("GLO", 1), Code(c.op), c.right), c.expected)
        << c.left << " op " << Code(c.op) << " " << c.right;
    EXPECT_EQ(
        area.TestVariableVar(MakeVariableRef("GLO", 1), Code(c.op), MakeVariableRef("GLO", 2)),
        c.expected)
        << c.left << " op " << Code(c.op) << " " << c.right;
  }
  EXPECT_TRUE(errors.empty());
  // Each of these codes is refused as a comparison: the answer is false and one message is added,
  // five in all.
  for (uint32_t code : {5u, 7u, 9u, 11u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(area.TestVariableConst(MakeVariableRef("GLO", 1), code, 0.0f)) << code;
  }
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], Sjis("知らないオペレータです"));
}

TEST_F(VariablesTest, AssignmentsWithAConstantAreNotClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  const AssignCase cases[] = {
      {9, Op::kAssign, 3, 3},           {3, Op::kAdd, 4, 7},       {3, Op::kSubtract, 5, -2},
      {300, Op::kMultiply, 300, 90000}, {7, Op::kDivide, 2, 3.5f}, {1, Op::kDivide, 0, inf},
      {-1, Op::kDivide, 0, -inf},
  };
  for (const AssignCase& c : cases) {
    // STA starts at 256, so STA 44 is float 300.
    area.Floats()[300] = c.before;
    area.AssignConst(MakeVariableRef("STA", 44), Code(c.op), c.value);
    EXPECT_EQ(area.Floats()[300], c.after) << Code(c.op);
  }
  // 0 / 0 stands outside the table because NaN equals nothing, itself included, and EXPECT_EQ
  // could not check it.
  area.Floats()[300] = 0;
  area.AssignConst(MakeVariableRef("STA", 44), Code(Op::kDivide), 0);
  EXPECT_TRUE(std::isnan(area.Floats()[300]));
  EXPECT_TRUE(errors.empty());
  area.Floats()[300] = 5;
  // A comparison operator is no assignment: the target keeps its 5 and one message is reported.
  area.AssignConst(MakeVariableRef("STA", 44), Code(Op::kEqual), 1);
  EXPECT_EQ(area.Floats()[300], 5);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Sjis("知らないオペレータっぽい"));
}

// The result is held within 0 to 65535: 3 - 5 = -2 becomes 0, 60000 + 10000 becomes 65535, and the
// infinities from dividing by 0 land on the two ends. Fractions such as 3.5 stay.
TEST_F(VariablesTest, AssignmentsFromAVariableAreClamped) {
  const AssignCase cases[] = {
      {9, Op::kAssign, 3, 3},          {3, Op::kSubtract, 5, 0},
      {60000, Op::kAdd, 10000, 65535}, {300, Op::kMultiply, 300, 65535},
      {7, Op::kDivide, 2, 3.5f},       {1, Op::kDivide, 0, 65535},
      {-1, Op::kDivide, 0, 0},         {9, Op::kAssign, -4, 0},
      {70000, Op::kLess, 1, 65535},  // an unknown code still clamps
  };
  for (const AssignCase& c : cases) {
    area.Floats()[10] = c.before;
    area.Floats()[11] = c.value;
    area.AssignVar(MakeVariableRef("FLG", 10), Code(c.op), MakeVariableRef("GLB", 11));
    EXPECT_EQ(area.Floats()[10], c.after) << c.before << " op " << Code(c.op) << " " << c.value;
  }
  // The one message comes from the last case, whose target keeps its own 70000 and is then cut to
  // 65535.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Sjis("知らないオペレータっぽい"));
}

}  // namespace
