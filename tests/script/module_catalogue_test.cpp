#include "script/module_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "script/module_fixture.h"
#include "script/script_system.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

std::vector<uint8_t> ModuleWithId(uint32_t id) {
  tools::ModuleParts parts;
  parts.code = script_test::Instruction(0x0C);
  parts.uniqueId = id;
  return tools::WriteModule(parts).bytes;
}

class ModuleCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    messages.SetMessageSink(
        [this](TScriptMessageKind, std::string_view text) { errors.emplace_back(text); });
  }
  void TearDown() override { ResetFileSystem(); }

  std::vector<std::pair<std::string, uint32_t>> Load() {
    std::vector<std::pair<std::string, uint32_t>> loaded;
    for (const TScriptFile& module :
         LoadModuleCatalogue(messages, "misc/script.pk", "misc/script", "ocb")) {
      loaded.emplace_back(module.Name(), module.UniqueId());
    }
    return loaded;
  }

  TempFolder folder;
  TScriptSystem messages;
  std::vector<std::string> errors;
};

using Loaded = std::vector<std::pair<std::string, uint32_t>>;

TEST_F(ModuleCatalogueTest, ArchiveModulesFirstThenLooseOnesInNameOrder) {
  folder.Write("misc/script.pk", tools::WritePk({{"b.ocb", ModuleWithId(2)},
                                                 {"a.x.ocb", ModuleWithId(1)},
                                                 {"damaged.ocb", {'f', 'O', 'R', 'V', 9, 0, 0, 0}}})
                                     .bytes);
  folder.Write("patch/misc/script/b.ocb", ModuleWithId(20));
  folder.Write("misc/script/zeta.OCB", ModuleWithId(5));
  folder.Write("misc/script/alpha.v2.ocb", ModuleWithId(4));
  folder.Write("misc/script/.hidden.ocb", ModuleWithId(6));
  folder.Write("misc/script/notes.txt", ModuleWithId(7));
  folder.Write("misc/script/ocb", ModuleWithId(8));
  folder.Write("misc/script/folder.ocb/inner.ocb", ModuleWithId(9));
  EXPECT_EQ(Load(), (Loaded{{"a.x", 1}, {"b", 20}, {"alpha", 4}, {"zeta", 5}}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"damaged\""), std::string::npos);
}

TEST_F(ModuleCatalogueTest, NothingToLoad) {
  EXPECT_TRUE(Load().empty());
  std::filesystem::create_directories(folder.Path() / "misc/script");
  EXPECT_TRUE(Load().empty());
}

}  // namespace
