/*
 * Drives the module stack: Start puts one module at the bottom, calls and jumps move within a
 * module or to another one, and Return goes back. The fixture writes modules to a temporary
 * program folder and sorts the system's messages into errors and traces, which are compared as
 * Shift-JIS text. CallTest adds a start and a sub module that name each other, so calls can nest
 * to the limit. Files must be written before the operation that loads them. Failed operations are
 * checked for leaving the stack as it was, and dumps are restored into a second system that loads
 * the modules from their files.
 */
#include "script/script_system.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/archive.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "script/module_fixture.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"

namespace {

using script_test::Code;
using script_test::Instruction;

constexpr uint16_t kJump = 0x0A;
constexpr uint16_t kCall = 0x0B;
constexpr uint16_t kReturn = 0x0C;

// A module whose name table holds `names` in order (offsets 0, then after each NUL).
std::vector<uint8_t> Module(std::initializer_list<std::string> names, std::vector<uint8_t> code,
                            uint32_t uniqueId = 1) {
  tools::ModuleParts parts;
  for (const std::string& name : names) {
    parts.names.insert(parts.names.end(), name.begin(), name.end());
    parts.names.push_back(0);
  }
  parts.code = std::move(code);
  parts.uniqueId = uniqueId;
  // Text offset 0 is "T"; offset 2 is the end cell, an empty text.
  parts.texts = {0, 'T', 0, 0};
  return tools::WriteModule(parts).bytes;
}

// With kModuleTarget set, the other bits are an offset into the current module's name table;
// without it, a target is an offset in that module's code.
uint32_t ModuleTarget(uint32_t nameOffset) { return kModuleTarget | nameOffset; }

using script_test::Sjis;

class ScriptSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileSystem();
    SetProgramFolder(folder.Native());
    system.SetMessageSink([this](TScriptMessageKind kind, std::string_view text) {
      (kind == TScriptMessageKind::kError ? errors : traces).emplace_back(text);
    });
  }
  void TearDown() override { ResetFileSystem(); }

  void Archive(const std::map<std::string, std::vector<uint8_t>>& modules) {
    std::vector<tools::PkEntry> entries;
    for (const auto& [name, bytes] : modules) entries.push_back({name, bytes});
    folder.Write("misc/script.pk", tools::WritePk(std::move(entries)).bytes);
  }
  bool Start(bool trace = false) {
    return system.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, trace);
  }
  std::string TopName() const { return system.Top() ? system.Top()->Name() : "<none>"; }

  TempFolder folder;
  TScriptSystem system;
  std::vector<std::string> errors;
  std::vector<std::string> traces;
};

TEST_F(ScriptSystemTest, MissingStartModuleLeavesAnEmptyStack) {
  EXPECT_FALSE(Start());
  EXPECT_EQ(system.Depth(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Sjis("\"start\" が見つからないのでスクリプトシステムを開始できません"));
  EXPECT_FALSE(system.Fetch().has_value());
  EXPECT_FALSE(system.FindNextNotIn({}).has_value());
  EXPECT_FALSE(system.NameAt(0).has_value());
  EXPECT_TRUE(system.TextAt(0).empty());
  EXPECT_EQ(system.UniqueId(), 0u);
  EXPECT_TRUE(system.Locals().empty());
  EXPECT_EQ(system.LocalsSize(), 0);
  EXPECT_FALSE(system.Caption().has_value());
  // With no module on the stack Return gives true, unlike at the bottom module, where it gives
  // false. The calls after it must do nothing.
  EXPECT_TRUE(system.Return());
  system.Call(ModuleTarget(0), -1);
  system.Jump(0);
  system.StepBack(1);
  system.SetCaptionOffset(0);
  EXPECT_FALSE(system.SystemCall("start", true));
  EXPECT_EQ(system.Depth(), 0);
}

TEST_F(ScriptSystemTest, ModulesComeFromTheArchiveThenTheLooseFolder) {
  folder.Write("misc/script/start.ocb", Module({}, Instruction(kReturn), 2));
  folder.Write("misc/script/loose.ocb", Module({}, Instruction(kReturn), 3));
  EXPECT_TRUE(Start());  // no archive: the loose folder
  EXPECT_EQ(system.UniqueId(), 2u);
  Archive({{"start.ocb", Module({}, Instruction(kReturn), 4)}});
  // Starting again replaces the running module, and the archive now wins over the loose file of
  // the same name.
  EXPECT_TRUE(Start(true));
  EXPECT_EQ(system.UniqueId(), 4u);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0], Sjis("最初のファイルとして \"start\" に制御が移ります"));
  // Not in the archive: the loose file.
  EXPECT_TRUE(system.PushModule("loose", false));
  EXPECT_EQ(system.UniqueId(), 3u);
  // A patch file goes before the archive's entry.
  folder.Write("patch/misc/script/start.ocb", Module({}, Instruction(kReturn), 5));
  EXPECT_TRUE(Start());
  EXPECT_EQ(system.UniqueId(), 5u);
  // A name with a "." is taken as it is.
  folder.Write("misc/script/odd.bin", Module({}, Instruction(kReturn), 6));
  EXPECT_TRUE(system.PushModule("odd.bin", false));
  EXPECT_EQ(system.UniqueId(), 6u);
  EXPECT_EQ(system.Top()->Name(), "odd.bin");
}

TEST_F(ScriptSystemTest, ADamagedStartModuleFailsLikeAMissingOne) {
  std::vector<uint8_t> damaged = Module({}, Instruction(kReturn));
  damaged.resize(damaged.size() - 1);  // the total size now runs past the file
  folder.Write("misc/script/start.ocb", damaged);
  EXPECT_FALSE(Start());
  EXPECT_EQ(system.Depth(), 0);
  // The damage is reported first with its reason, then the start fails with the same message as
  // for a missing file.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind(Sjis("\"start\" というモジュールは壊れているので読み込めません: "), 0),
            0u);
  EXPECT_EQ(errors[1], Sjis("\"start\" が見つからないのでスクリプトシステムを開始できません"));
}

TEST_F(ScriptSystemTest, MessagesAreCutToTheirBuffer) {
  const std::string longName(3000, 'q');
  EXPECT_FALSE(system.Start(0, "misc/script.pk", "misc/script", "ocb", longName, 4, 1024, false));
  ASSERT_EQ(errors.size(), 1u);
  // The name alone is longer than the buffer, so the text is cut to one byte less than the
  // buffer's size.
  EXPECT_EQ(errors[0].size(), TScriptSystem::kMessageBufferSize - 1);
  EXPECT_EQ(errors[0].substr(0, 4), "\"qqq");
}

// start: CALL sub (resume given or -1), then two returns. sub: RETURN.
class CallTest : public ScriptSystemTest {
 protected:
  void SetUp() override {
    ScriptSystemTest::SetUp();
    // Name offsets in start: "sub" 0, "gone" 4, "bad" 9, "start" 13. Its code is 8 + 4 + 4 = 16
    // bytes, with the returns at 8 and 12.
    Archive({{"start.ocb", Module({"sub", "gone", "bad", "start"},
                                  Code({Instruction(kCall, {ModuleTarget(0)}), Instruction(kReturn),
                                        Instruction(kReturn)}))},
             {"sub.ocb", Module({"start"}, Code({Instruction(kReturn), Instruction(kReturn)}), 9)},
             {"bad.ocb", {'f', 'O', 'R', 'V', 200, 0, 0, 0}}});
    ASSERT_TRUE(Start(true));
    // Drops the message of the start itself, so the tests count only their own.
    traces.clear();
  }
};

TEST_F(CallTest, ReturnGoesBackToTheResumePoint) {
  system.Fetch();
  // The fetch left the counter at 8; the given 12 takes its place on return.
  system.Call(ModuleTarget(0), 12);
  ASSERT_EQ(system.Depth(), 2);
  EXPECT_EQ(TopName(), "sub");
  EXPECT_EQ(system.Top()->Pc(), 0);
  EXPECT_EQ(system.UniqueId(), 9u);
  EXPECT_TRUE(system.Return());
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_EQ(system.Top()->Pc(), 12);
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0], Sjis("CALL によって \"sub\" というモジュールに制御を移します"));
  EXPECT_EQ(traces[1], Sjis("RETURN によって \"start\" に制御が戻ります"));
}

TEST_F(CallTest, ResumeMinusOneGoesOnAfterTheCall) {
  system.Fetch();
  system.Call(ModuleTarget(0), -1);
  EXPECT_TRUE(system.Return());
  EXPECT_EQ(system.Top()->Pc(), 8);
  // The bottom module cannot return: nothing changes.
  EXPECT_FALSE(system.Return());
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_EQ(TopName(), "start");
}

TEST_F(CallTest, MissingAndDamagedModulesLeaveTheStackAsItWas) {
  system.Fetch();
  system.Call(ModuleTarget(4), -1);
  system.Call(ModuleTarget(9), -1);
  system.Call(ModuleTarget(100), -1);  // no name there
  system.Jump(ModuleTarget(4));
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_EQ(TopName(), "start");
  EXPECT_EQ(system.Top()->Pc(), 8);
  // Four failed operations give five errors, because the damaged module is reported once for its
  // damage and once for the call. Offset 100 has no name, so the message quotes an empty one.
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], Sjis("\"gone\" というモジュールは存在しないので Call できません"));
  EXPECT_NE(errors[1].find(Sjis("\"bad\" というモジュールは壊れているので読み込めません")),
            std::string::npos);
  EXPECT_EQ(errors[2], Sjis("\"bad\" というモジュールは存在しないので Call できません"));
  EXPECT_EQ(errors[3], Sjis("\"\" というモジュールは存在しないので Call できません"));
  EXPECT_EQ(errors[4], Sjis("\"gone\" というモジュールは存在しないので Jump できません"));
}

TEST_F(CallTest, ModuleNestingStopsAtTheCapacity) {
  // Name 0 is "sub" in start and "start" in sub: start, sub, start, sub.
  for (int i = 0; i < 3; ++i) {
    system.Call(ModuleTarget(0), -1);
  }
  ASSERT_EQ(system.Depth(), 4);
  EXPECT_TRUE(errors.empty());
  // A fifth module would pass the capacity of 4. The nesting error comes first, then the same
  // message as for a missing module.
  system.Call(ModuleTarget(0), -1);
  EXPECT_EQ(system.Depth(), 4);
  EXPECT_EQ(TopName(), "sub");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], Sjis("ファイル単位の call のネストが深すぎです"));
  EXPECT_EQ(errors[1], Sjis("\"start\" というモジュールは存在しないので Call できません"));
  EXPECT_FALSE(system.SystemCall("sub", true));
  EXPECT_EQ(errors.back(), Sjis("ファイル単位の call のネストが深すぎです"));
}

TEST_F(CallTest, CallsInsideAModuleStopAtTheirCapacity) {
  for (int i = 0; i < TScriptSystem::kCallStackCapacity; ++i) {
    system.Call(8, -1);
  }
  EXPECT_TRUE(errors.empty());
  // The call stack is full, so this call is refused with an error and the depth stays; one return
  // then leaves 256 - 1 = 255.
  system.Call(8, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Sjis("モジュール内の call のネストが深すぎです"));
  // Returns unwind the module's own calls before leaving it.
  EXPECT_TRUE(system.Return());
  EXPECT_EQ(system.Top()->CallDepth(), 255);
}

TEST_F(CallTest, JumpsInsideAndAcrossModules) {
  system.Jump(12);
  EXPECT_EQ(system.Top()->Pc(), 12);
  // Neither the default operand nor a target past the code's 16 bytes moves the counter.
  system.Jump(kDefaultOperand);
  system.Jump(17);  // past the end of the code
  EXPECT_EQ(system.Top()->Pc(), 12);
  // A jump to the end of the code (a label after the last instruction) ends it.
  system.Jump(16);
  EXPECT_EQ(system.Top()->Pc(), 16);
  EXPECT_FALSE(system.Fetch().has_value());
  system.Jump(12);
  // The name is read out of the module being replaced.
  system.Jump(ModuleTarget(0));
  // A jump to a module replaces the top one, so the depth stays 1 and there is nothing to return
  // to.
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_EQ(TopName(), "sub");
  system.Jump(ModuleTarget(0));
  EXPECT_EQ(TopName(), "start");
  EXPECT_EQ(system.Top()->Pc(), 0);
  // Only the two jumps between modules are traced, not those inside one.
  EXPECT_EQ(traces.size(), 2u);
}

TEST_F(CallTest, ASystemCallReturnsFalseWhenLeft) {
  ASSERT_TRUE(system.SystemCall("sub", true));
  EXPECT_EQ(traces.back(),
            Sjis("システムからの CALL によって \"sub\" というモジュールに制御を映します"));
  EXPECT_TRUE(system.Top()->EnteredBySystemCall());
  // False here although the module was left and start is on top again; at the bottom module false
  // means that nothing changed. The depth tells the two apart.
  EXPECT_FALSE(system.Return());
  EXPECT_EQ(system.Depth(), 1);
  EXPECT_EQ(TopName(), "start");
  EXPECT_FALSE(system.SystemCall("gone", false));
}

TEST_F(CallTest, CaptionComesFromTheFirstModuleThatHasOne) {
  system.SetCaptionOffset(0);
  system.Call(ModuleTarget(0), -1);
  // sub has no caption offset yet, so the search goes down to start.
  EXPECT_EQ(system.Caption().value_or("?"), "T");
  system.SetCaptionOffset(2);  // an empty text
  // An empty text counts as no caption, so this "T" is start's again.
  EXPECT_EQ(system.Caption().value_or("?"), "T");
  system.SetCaptionOffset(0);
  system.Top()->Locals()[0] = 1.0f;
  EXPECT_EQ(system.Caption().value_or("?"), "T");
}

TEST_F(CallTest, DumpOfThreeModulesRestoresEachFromItsFile) {
  system.Fetch();
  system.Locals()[5] = 5.0f;
  system.Call(ModuleTarget(0), -1);
  system.Fetch();
  system.Locals()[6] = 6.0f;
  // The resume 4 is saved in sub, so the second module is dumped with its counter at 4.
  system.Call(ModuleTarget(0), 4);  // sub calls start
  system.Top()->SetPc(8);
  system.Locals()[7] = 7.0f;
  std::vector<uint8_t> dump(system.DumpSize());
  // 4 bytes of depth, then for each module its state of 1024 + 4 * 256 + 13 bytes and its name
  // with the NUL: 6, 4 and 6.
  ASSERT_EQ(dump.size(), 4 + 3 * (1024 + 4 * 256 + 13) + 6 + 4 + 6);
  ASSERT_EQ(system.Dump(dump), dump.size());

  TScriptSystem other;
  ASSERT_TRUE(other.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false));
  EXPECT_EQ(other.Restore(nullptr, nullptr, nullptr, dump), dump.size());
  ASSERT_EQ(other.Depth(), 3);
  const std::pair<const char*, int32_t> expected[] = {{"start", 8}, {"sub", 4}, {"start", 8}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(other.Module(i).Name(), expected[i].first);
    EXPECT_EQ(other.Module(i).Pc(), expected[i].second);
    // Each module had a different cell of its locals set, 5, 6 and 7, so mixed-up modules would
    // show.
    EXPECT_EQ(other.Module(i).Locals()[5 + i], 5.0f + static_cast<float>(i));
  }
  EXPECT_TRUE(other.Return());
  EXPECT_EQ(other.Top()->Name(), "sub");
}

TEST_F(CallTest, RestoreRefusesDumpsItCannotHonour) {
  system.Call(ModuleTarget(0), -1);
  std::vector<uint8_t> dump(system.DumpSize());
  system.Dump(dump);
  TScriptSystem other;
  ASSERT_TRUE(other.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false));
  // Moves the counter off 0, so a refused restore that started the module afresh would show.
  other.Jump(8);

  std::vector<uint8_t> deep = dump;
  script_test::PatchU32(deep, 0, 5);
  std::vector<uint8_t> renamed = dump;
  renamed[4 + 1024 + 4 * 256 + 13 + 6] = 'x';  // "start", "sxb": a module that is missing
  renamed[4 + 6 + 1024 + 4 * 256 + 13 + 1] = 'x';
  std::vector<uint8_t> empty = dump;
  script_test::PatchU32(empty, 0, 0);
  std::vector<uint8_t> negative = dump;
  script_test::PatchU32(negative, 0, 0xFFFFFFFF);
  // The first 7 bytes are the depth and "sta", so the name has no NUL.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"deeper than the stack", deep},
      {"no module at all", empty},
      {"negative depth", negative},
      {"missing module", renamed},
      {"cut short", std::vector<uint8_t>(dump.begin(), dump.end() - 1)},
      {"name without its end", std::vector<uint8_t>(dump.begin(), dump.begin() + 7)},
      {"no depth", std::vector<uint8_t>(dump.begin(), dump.begin() + 3)},
  };
  // The missing module is the second in the dump, so Restore may replace the stack only after the
  // whole dump has been read and its modules loaded.
  for (const auto& [what, bytes] : cases) {
    EXPECT_EQ(other.Restore(nullptr, nullptr, nullptr, bytes), 0u) << what;
    EXPECT_EQ(other.Depth(), 1) << what;
    EXPECT_EQ(other.Top()->Pc(), 8) << what;
  }
}

}  // namespace
