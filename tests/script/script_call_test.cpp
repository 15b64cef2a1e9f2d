// The call instruction's result: true only when the call took effect, so that what the
// caller does next (the link's saved windows) happens only for a call that was made.
#include <gtest/gtest.h>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "script/module_fixture.h"
#include "script/script_system.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

using script_test::Code;
using script_test::Instruction;

std::vector<uint8_t> Module(std::vector<uint8_t> names, std::vector<uint8_t> code) {
  tools::ModuleParts parts;
  parts.names = std::move(names);
  parts.code = std::move(code);
  return tools::WriteModule(parts).bytes;
}

struct ScriptCallTest : ::testing::Test {
  ScriptCallTest() {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    const std::vector<uint8_t> names = {'s', 'u', 'b', 0, 'n', 'o', 'n', 'e', 0};
    const std::vector<uint8_t> code = Code({Instruction(0x10, {0}), Instruction(0x10, {0})});
    folder.Write("misc/script.pk", tools::WritePk({{"start.ocb", Module(names, code)},
                                                   {"sub.ocb", Module(names, code)}})
                                       .bytes);
    EXPECT_TRUE(system.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false));
  }
  ~ScriptCallTest() override { ResetFileSystem(); }

  TempFolder folder;
  TScriptSystem system;
};

TEST_F(ScriptCallTest, ACallInsideTheModuleTakesEffect) {
  EXPECT_TRUE(system.Call(8, -1));
  EXPECT_EQ(system.Top()->CallDepth(), 1);
}

TEST_F(ScriptCallTest, ACallOfAnotherModuleTakesEffect) {
  EXPECT_TRUE(system.Call(kModuleTarget | 0, -1));
  EXPECT_EQ(system.Depth(), 2);
}

TEST_F(ScriptCallTest, ACallThatCannotBeMadeSaysSo) {
  EXPECT_FALSE(system.Call(kModuleTarget | 4, -1));  // no module "none"
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_FALSE(system.Call(0x100, -1));  // past the code
  for (int i = 0; i < TScriptSystem::kCallStackCapacity; ++i) system.Call(8, -1);
  EXPECT_FALSE(system.Call(8, -1));  // the call stack is full
  TScriptSystem empty;
  EXPECT_FALSE(empty.Call(8, -1));
}

}  // namespace
