// Modules made by the assembler, packed into the script archive, run through the module
// stack with the flow and variable instructions handled as the interpreter handles them.
#include <gtest/gtest.h>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "script/script_system.h"
#include "script/variables.h"
#include "tools/module_assembler.h"
#include "tools/module_opcodes.h"
#include "tools/pk_writer.h"

namespace {

// Assembles small script sources, packs them into an archive in a temporary folder and runs them
// through the real module stack. Pack must come first, since it writes the archive and starts the
// system on the module "start". Run then fetches one instruction at a time, notes its module and
// mnemonic, and hands it to Step, which carries out the flow and variable instructions on the
// shared system and area. The tests compare that trace, the variables and the number of errors
// reported.
std::vector<uint8_t> Assemble(const char* source) {
  const auto result = tools::AssembleModule(source);
  EXPECT_TRUE(result.ok()) << result.error;
  return tools::WriteModule(result.parts).bytes;
}

class AssembledModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    // Counts error messages only; other kinds are dropped. It is set before Pack starts the
    // system, so errors during the start count too.
    system.SetMessageSink([this](TScriptMessageKind kind, std::string_view) {
      errors += kind == TScriptMessageKind::kError ? 1 : 0;
    });
  }
  // The folder is a member and outlives this call, so the file system lets go of it while it still
  // exists.
  void TearDown() override { ResetFileSystem(); }

  void Pack(std::vector<tools::PkEntry> modules) {
    folder.Write("misc/script.pk", tools::WritePk(std::move(modules)).bytes);
    // The 4 is how many modules may be nested, start included. A failed assertion here leaves Pack
    // only, and the test itself goes on.
    ASSERT_TRUE(system.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, true));
  }

  // "module Mnemonic" for each instruction run, until the bottom module returns, the code
  // ends or the limit is reached.
  std::vector<std::string> Run(int limit = 100) {
    std::vector<std::string> ran;
    while (limit-- > 0) {
      // Taken before the fetch and the step, because a call, jump or return can put another module
      // on top.
      const std::string module = system.Top()->Name();
      const auto instruction = system.Fetch();
      if (!instruction) {
        ran.push_back(module + " <end>");
        break;
      }
      const auto* layout = tools::FindOpcodeLayout(instruction->Opcode());
      ran.push_back(module + " " + std::string(layout ? layout->mnemonic : "?"));
      // False means the bottom module has returned. That instruction is already in the trace, so a
      // finished run ends with its return.
      if (!Step(*instruction)) {
        break;
      }
    }
    return ran;
  }

  // Returns false when the run is over. Conditional instructions hold the variable at 4, the
  // operator at 8, the value at 12 and, for a jump or call, the target at 16; plain jumps and
  // calls have their target at 4.
  bool Step(const TScriptInstruction& in) {
    const auto test = [&] { return area.TestVariableConst({in.U32(4)}, in.U32(8), in.F32(12)); };
    switch (static_cast<TScriptOpcode>(in.Opcode())) {
      case TScriptOpcode::OpJump:
        system.Jump(in.U32(4));
        return true;
      case TScriptOpcode::OpCall:
        system.Call(in.U32(4), -1);
        return true;
      case TScriptOpcode::OpReturn:
        return system.Return();
      case TScriptOpcode::OpIfJump:
        if (test()) system.Jump(in.U32(16));
        return true;
      case TScriptOpcode::OpIfCall:
        if (test()) system.Call(in.U32(16), -1);
        return true;
      case TScriptOpcode::OpIfReturn:
        // A failed test goes on with the next instruction; a passed one gives the result of the
        // return itself.
        return !test() || system.Return();
      case TScriptOpcode::OpSetConst:
        area.AssignConst({in.U32(4)}, in.U32(8), in.F32(12));
        return true;
      default:
        return true;
    }
  }

  TempFolder folder;
  TScriptSystem system;
  // Built from system, so it must be declared after it.
  TVariableArea area{system};
  int errors = 0;
};

// GLO[0] lasts across calls: it is 1 after the first round, so the loop repeats, and 2 after the
// second, so start jumps to finale. TMP[0] begins at 0 in each call of count, which is why the
// IfCall is taken in both rounds. The IfReturn in finale ends the run before the jump to the
// missing module, hence no errors.
TEST_F(AssembledModulesTest, CallsJumpsAndReturnsAcrossModules) {
  Pack({{"start.ocb", Assemble("loop:\n"
                               "  Call target=@count\n"
                               "  IfJump variable=GLO[0] op=< value=2 target=loop\n"
                               "  Jump target=@finale\n")},
        {"count.ocb", Assemble("  SetConst variable=GLO[0] op=+= value=1\n"
                               "  SetConst variable=TMP[0] op=+= value=1\n"
                               "  IfCall variable=TMP[0] op=== value=1 target=inner\n"
                               "  Return\n"
                               "inner:\n"
                               "  Return\n")},
        {"finale.ocb", Assemble("  IfReturn variable=GLO[0] op=== value=2\n"
                                "  Jump target=@missing\n")}});
  // The first Return leaves inner, the second leaves count; a call inside a module keeps the
  // module's name.
  const std::vector<std::string> count = {"count SetConst", "count SetConst", "count IfCall",
                                          "count Return", "count Return"};
  std::vector<std::string> expected;
  for (int round = 0; round < 2; ++round) {
    expected.push_back("start Call");
    expected.insert(expected.end(), count.begin(), count.end());
    expected.push_back("start IfJump");
  }
  expected.push_back("start Jump");
  expected.push_back("finale IfReturn");
  EXPECT_EQ(Run(), expected);
  EXPECT_EQ(area.Floats()[0], 2.0f);
  // The jump to finale replaced start instead of nesting on it, and the last return leaves the
  // bottom module in place.
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_EQ(system.Top()->Name(), "finale");
  EXPECT_EQ(errors, 0);
}

// Neither a failed call nor a failed jump changes the stack, so start runs on to its own Return.
// The quoted and unquoted names fail alike.
TEST_F(AssembledModulesTest, AMissingModuleLetsTheCallerGoOn) {
  Pack({{"start.ocb", Assemble("  Call target=@nowhere\n"
                               "  Jump target=@\"nowhere\"\n"
                               "  Return\n")}});
  EXPECT_EQ(Run(), (std::vector<std::string>{"start Call", "start Jump", "start Return"}));
  EXPECT_EQ(errors, 2);
}

TEST_F(AssembledModulesTest, NestingStopsAtFourModules) {
  Pack({{"start.ocb", Assemble("  Call target=@deeper\n  Return\n")},
        {"deeper.ocb", Assemble("  Call target=@deeper\n  Return\n")}});
  const auto ran = Run();
  // The calls of start and of two deeper modules are made, the third deeper module's call
  // is refused; then the three deeper modules and start return in turn.
  EXPECT_EQ(ran.size(), 4u + 4u);
  EXPECT_EQ(ran[3], "deeper Call");
  EXPECT_EQ(ran[4], "deeper Return");
  EXPECT_EQ(ran.back(), "start Return");
  // Both errors come from the single refused call.
  EXPECT_EQ(errors, 2);
}

TEST(OpcodeTables, TheAssemblerKnowsEveryHandledOpcode) {
  // The counter is an int because a uint16_t would wrap to 0 before reaching 0x10000 and the loop
  // would not end. Comparing the two answers catches an opcode missing from either side.
  for (int opcode = 0; opcode < 0x10000; ++opcode) {
    EXPECT_EQ(tools::FindOpcodeLayout(static_cast<uint16_t>(opcode)) != nullptr,
              IsHandledOpcode(static_cast<uint16_t>(opcode)))
        << opcode;
  }
}

}  // namespace
