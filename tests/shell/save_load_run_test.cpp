// The whole program on headless services, in two processes one after the other over one
// game folder: the first saves from the save screen over a used slot after the overwrite
// question, the second loads that slot from the load screen and goes on at the message that
// was saved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "game/game_host.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/save_files.h"
#include "platform/dialogs.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/sound_sink.h"
#include "platform/sync.h"
#include "screens/save_load_screen.h"
#include "script/game_state.h"
#include "shell/menu_commands.h"
#include "shell/program.h"
#include "shell/program_fixture.h"
#include "tools/module_assembler.h"
#include "tools/pk_writer.h"
#include "tools/save_writer.h"

namespace {

using platform::EventKind;
using platform::ShellEvent;
using program_test::HeadlessProgram;
using program_test::ResetForProgramStart;
using program_test::WriteStartScript;

constexpr const char* kGame = R"(
  Message text="はじめのことば"
  Message text="つぎのことば"
  Message text="さいごのことば"
stop:
  Jump target=stop
)";

std::string Sjis(std::string_view utf8) { return duzaz::Utf8ToCp932(utf8).value(); }

// One start of the program in this process, driven frame by frame by `step`, which sees
// the program, its shell and the texts composed in the frame, and answers whether the run
// goes on. The report collects what the run saw.
struct ProgramRun : HeadlessProgram {
  explicit ProgramRun(const std::string& folder) : HeadlessProgram("yomite-save-load-") {
    ResetForProgramStart(folder);
    services.afterFrame = [this](TProgram& program) {
      ++frames;
      MixToClock();
      return frames < 3000 && step(program, ComposedTexts(program));
    };
  }
  static bool Shows(const std::vector<std::string>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  bool Asked(std::string_view utf8) const {
    for (const platform::ShownDialog& dialog : shell.ShownDialogs()) {
      if (dialog.id != platform::kDialogConfirm) continue;
      for (const auto& [control, text] : dialog.texts) {
        if (control == platform::kControlMessage && text == utf8) return true;
      }
    }
    return false;
  }

  std::function<bool(TProgram&, const std::vector<std::string>&)> step;
  int frames = 0;
  std::string report;
};

// Runs `body` in a child process; its exit status, and what it wrote to the report file.
int InChildProcess(const std::filesystem::path& reportFile, const std::function<bool()>& body) {
  std::filesystem::remove(reportFile);
  const pid_t child = fork();
  if (child == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
      ok = false;
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(reportFile);
  std::cout << std::string(std::istreambuf_iterator<char>(in), {});
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Note(const std::filesystem::path& file, const std::string& line) {
  std::ofstream(file, std::ios::app) << line << '\n';
}

TEST(SaveLoadRun, SavedOverAUsedSlotInOneProcessAndLoadedInTheNext) {
  TempFolder folder;
  ASSERT_TRUE(WriteStartScript(folder, kGame));
  // Slot 1 holds an older game, made by the writer.
  tools::SlotFileParts old;
  old.caption = tools::CaptionBytes(Sjis("古い記録"));
  old.body = tools::WriteSaveBody(std::vector<tools::SaveRecord>{{"XXXX", {0}, {}}});
  const std::vector<uint8_t> oldFile = tools::WriteSlotFile(old);
  folder.Write("savedata/savedata.001", oldFile);
  const std::filesystem::path report = folder.Path() / "report.txt";

  // First process: at the third message, the save screen, slot 1, "yes".
  const int saved = InChildProcess(report, [&] {
    ProgramRun run(folder.Native());
    int phase = 0;
    bool wrote = false;
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      switch (phase) {
        case 0:
          if (ProgramRun::Shows(texts, "はじめのことば")) {
            run.Click(640, 480);
            phase = 1;
          }
          return true;
        case 1:
          if (ProgramRun::Shows(texts, "さいごのことば")) {
            run.shell.Post(ShellEvent::Command(kCommandSaveScreen));
            phase = 2;
          } else if (run.frames % 30 == 0) {
            run.Click(640, 480);  // on to the third message
          }
          return true;
        case 2:
          if (GameHost().IsSystemScreenOpen() && gSaveLoadMode == SaveLoadSave) {
            Note(report, "run 1: the save screen is open, slot 1 shows " +
                             std::string(gSlotInfo[0].Used ? "a game" : "nothing") +
                             ", the menu's first load item \"" +
                             run.shell.Menu().Find(kCommandLoadSlot)->text + "\"");
            run.shell.ScriptDialogAnswer({1, 0});
            run.Click(300, 200);
            phase = 3;
          }
          return true;
        case 3:
          // The slot's click comes on the release, in a later tick.
          if (!run.Asked("上書きしますか？")) return true;
          wrote = GameHost().IsSystemScreenOpen() &&
                  gSlotInfo[0].Caption.NarrowView() != Sjis("古い記録");
          Note(report, std::string("run 1: asked \"上書きしますか？\", the screen ") +
                           (GameHost().IsSystemScreenOpen() ? "stays open" : "closed") +
                           ", slot 1 shows " + gSlotInfo[0].Date.Narrow());
          phase = 4;
          return true;
        default: {
          // The saves-changed byte of that tick renewed the menu's slot captions.
          const std::string caption = run.shell.Menu().Find(kCommandLoadSlot)->text;
          Note(report, "run 1: the menu's first load item reads \"" + caption + "\"");
          wrote = wrote && caption.find("古い記録") == std::string::npos;
          return false;
        }
      }
    };
    const int exit = run.Run();
    Note(report, "run 1: exit " + std::to_string(exit) + " after " + std::to_string(run.frames) +
                     " frames" + run.errors.str());
    return exit == ExitDone && wrote;
  });
  ASSERT_EQ(saved, 0);
  std::ifstream in(folder.Path() / "savedata/savedata.001", std::ios::binary);
  const std::vector<uint8_t> newFile(std::istreambuf_iterator<char>(in), {});
  ASSERT_NE(newFile, oldFile);
  const auto info = InspectSaveFile(newFile, false);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Error, "");
  EXPECT_EQ(info->ThumbnailWidth, 158);

  // Second process: at the first message, the load screen, slot 1, "yes": the game goes on
  // at the third message.
  const int loaded = InChildProcess(report, [&] {
    ProgramRun run(folder.Native());
    int phase = 0;
    bool continued = false;
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      switch (phase) {
        case 0:
          if (ProgramRun::Shows(texts, "はじめのことば")) {
            run.shell.Post(ShellEvent::Command(kCommandLoadScreen));
            phase = 1;
          }
          return true;
        case 1:
          if (GameHost().IsSystemScreenOpen() && gSaveLoadMode == SaveLoadLoad &&
              gSlotInfo[0].Used) {
            run.shell.ScriptDialogAnswer({1, 0});
            run.Click(300, 200);
            phase = 2;
          }
          return true;
        case 2:
          if (!GameHost().IsSystemScreenOpen()) {
            Note(report, std::string("run 2: asked \"ロードしますか？\": ") +
                             (run.Asked("ロードしますか？") ? "yes" : "no"));
            phase = 3;
          }
          return true;
        default:
          // One click could not have taken the game there from the first message.
          if (ProgramRun::Shows(texts, "さいごのことば")) {
            continued = run.Asked("ロードしますか？");
            Note(report, "run 2: the game goes on at \"さいごのことば\"");
            return false;
          }
          return true;
      }
    };
    const int exit = run.Run();
    Note(report, "run 2: exit " + std::to_string(exit) + " after " + std::to_string(run.frames) +
                     " frames" + run.errors.str());
    return exit == ExitDone && continued;
  });
  EXPECT_EQ(loaded, 0);
}

}  // namespace
