// The whole program on headless services when its files cannot be written: a full disk
// under every way of saving, a save folder that goes away during play, and the global file
// and "menu.inf" at exit. Each failure shows the file-error dialog with the file's name,
// the player's answer decides (try again, or end the program in order), and the files
// from before stay whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/file_size_limit.h"
#include "foundation/library/cp932.h"
#include "foundation/temp_folder.h"
#include "game/game_host.h"
#include "game/save_files.h"
#include "platform/dialogs.h"
#include "resources/dialog_layouts.h"
#include "screens/save_load_screen.h"
#include "shell/menu_commands.h"
#include "shell/program.h"
#include "shell/program_fixture.h"
#include "tools/save_writer.h"

namespace {

using platform::ShellEvent;
using program_test::HeadlessProgram;

constexpr const char* kGame = R"(
  Message text="はじめのことば"
  Select choice="はい",yes choice="いいえ",no
yes:
  Message text="はいのあと"
  Jump target=stop
no:
  Message text="いいえのあと"
stop:
  Jump target=stop
)";

constexpr int kEndTheProgram = 0;  // "強制的に終了"

bool Shows(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The one line an end in the file-error dialog over a file that cannot be written leaves
// on standard error, with the save and the exit's writes it left unwritten.
std::string EndedOverAWrite(const std::string& file, bool globalFileLost, bool settingsLost,
                            const std::string& saveLost = "") {
  std::string line =
      "yomite: ended in the file-error dialog over \"" + file + "\", which cannot be written";
  std::vector<std::string> lost;
  if (!saveLost.empty()) lost.push_back("\"" + saveLost + "\"");
  if (globalFileLost) lost.emplace_back("\"savedata/savedata.g\" (read marks and unlocks)");
  if (settingsLost) lost.emplace_back("\"savedata/menu.inf\" (settings)");
  for (size_t i = 0; i < lost.size(); ++i) line += (i == 0 ? "; not written: " : ", ") + lost[i];
  return line + "\n";
}

// A settings file of the player's own, as another user or an older run left it.
const std::string kTheirSettings =
    "MusicVolume=0x00000004\r\nFontSpeed=0x00000000\r\nScreenResolution=0x00000002\r\n";

// The size of the global file the game would write now.
uint64_t GlobalFileBytes() {
  std::vector<uint8_t> body;
  WriteTaggedRecords(body, GlobalSaveTable());
  return 4 + body.size();
}

// One start of the program over a game folder with the game above, slot 1 and quick file
// 101 holding older games; `step` drives it frame by frame with the texts shown.
struct SaveFailureRun : HeadlessProgram {
  SaveFailureRun() : HeadlessProgram("yomite-save-failure-") {
    program_test::ResetForProgramStart(folder.Native());
    services.stepDone = program_test::GiveUpMissingGameFiles();
    services.afterFrame = [this](TProgram& program) {
      ++frames;
      MixToClock();
      // A frozen game (a tick that threw) ends the run at once.
      return frames < 1500 && program.FrameLoop().Ticking() &&
             step(program, ComposedTexts(program));
    };
    EXPECT_TRUE(program_test::WriteStartScript(folder, kGame));
    tools::SlotFileParts old;
    old.caption = tools::CaptionBytes(duzaz::Utf8ToCp932("古い記録").value());
    old.body = tools::WriteSaveBody(std::vector<tools::SaveRecord>{{"XXXX", {0}, {}}});
    oldSlot = tools::WriteSlotFile(old);
    folder.Write("savedata/savedata.001", oldSlot);
    folder.Write("savedata/savedata.101", oldSlot);
  }

  bool IsSave(const std::string& relative) const {
    const std::vector<uint8_t> file = folder.Bytes(relative);
    const auto info = InspectSaveFile(file, false);
    return file != oldSlot && info && info->Error.empty();
  }

  TempFolder folder;
  std::vector<uint8_t> oldSlot;
  std::function<bool(TProgram&, const std::vector<std::string>&)> step;
  int frames = 0;
};

// How the player saves, and the file that save writes after the global file.
struct SaveRoute {
  const char* name;
  std::string file;
  // Called once a frame from the first message on until it answers true: the save has
  // been asked for (with the full disk in place by then).
  std::function<bool(SaveFailureRun&, std::optional<FileSizeLimit>&)> save;
};

std::vector<SaveRoute> SaveRoutes() {
  const auto command = [](uint32_t id) {
    return [id](SaveFailureRun& run, std::optional<FileSizeLimit>& limit) {
      limit.emplace(0);
      run.shell.Post(ShellEvent::Command(id));
      return true;
    };
  };
  return {
      {"the menu's slot item", "savedata/savedata.001", command(kCommandSaveSlot)},
      {"quick save", "savedata/savedata.101", command(kCommandQuickSave)},
      {"the save screen", "savedata/savedata.001",
       [opened = false](SaveFailureRun& run, std::optional<FileSizeLimit>& limit) mutable {
         if (!opened) {
           run.shell.Post(ShellEvent::Command(kCommandSaveScreen));
           opened = true;
           return false;
         }
         if (!GameHost().IsSystemScreenOpen() || gSaveLoadMode != SaveLoadSave) return false;
         limit.emplace(0);
         run.shell.ScriptDialogAnswer({1, 0});  // "上書きしますか？": yes
         run.Click(300, 200);
         return true;
       }},
      {"the automatic save of a choice", "savedata/savedata.101",
       [frames = 0](SaveFailureRun& run, std::optional<FileSizeLimit>& limit) mutable {
         // Once the message is all shown, a click goes on to the choice.
         if (++frames < 60) return false;
         limit.emplace(0);
         run.Click(640, 480);
         return true;
       }},
  };
}

// From the first message on, the run asks for the save by the route; `answer` then queues
// the dialog's answers, and the run goes on for 60 frames, counted in `after`.
void SaveOnceStarted(SaveFailureRun& run, const SaveRoute& route,
                     std::optional<FileSizeLimit>& limit, int& after,
                     std::function<void()> answer) {
  run.step = [&run, &limit, &after, save = route.save, answer = std::move(answer), started = false,
              asked = false](TProgram&, const std::vector<std::string>& texts) mutable {
    if (asked) return ++after < 60;
    started = started || Shows(texts, "はじめのことば");
    if (started) asked = save(run, limit);
    if (asked) answer();
    return true;
  };
}

// The disk is full: the global file is asked about first, once, and then the save's own
// file under the slot's name (a quick save's too, though it is written under a staging name
// first). Ending the program there leaves the old slot as it was; trying again once there is
// room saves and the game goes on.
TEST(SaveFailure, ASaveOnAFullDiskNamesEachFileAndKeepsTheOldSlot) {
  for (const SaveRoute& route : SaveRoutes()) {
    for (const bool retry : {false, true}) {
      SCOPED_TRACE(std::string(route.name) + (retry ? ", tried again" : ", ended"));
      SaveFailureRun run;
      std::optional<FileSizeLimit> limit;
      int after = 0;
      SaveOnceStarted(run, route, limit, after, [&] {
        run.shell.ScriptDialogAnswer({1, 0}, [&] { limit->Set(GlobalFileBytes()); });
        if (retry) {
          run.shell.ScriptDialogAnswer({1, 0}, [&] { limit.reset(); });
        } else {
          run.shell.ScriptDialogAnswer({kEndTheProgram, 0});
        }
      });
      EXPECT_EQ(run.Run(), retry ? ExitDone : ExitEndedOnWrite);
      limit.reset();
      EXPECT_EQ(run.FileErrorNames(),
                (std::vector<std::string>{"savedata/savedata.g", route.file}));
      // The exit's own writes had room.
      EXPECT_EQ(run.errors.str(), retry ? "" : EndedOverAWrite(route.file, false, false));
      if (retry) {
        EXPECT_TRUE(run.IsSave(route.file));
        EXPECT_EQ(after, 60) << "the game went on";
      } else {
        EXPECT_EQ(run.folder.Bytes(route.file), run.oldSlot);
        EXPECT_LT(after, 60) << "the program ended";
      }
    }
  }
}

// A save on a folder with no room at all: the global file's failure is told once and does
// not hide the slot's, which the player hears of next under its own name. Ending the program
// at either question, the line on standard error names every write left unmade, the slot's
// first: at the global file's question the save is not made either.
TEST(SaveFailure, ASaveOnAFolderWithNoRoomNamesTheSlotWhereverTheProgramEnds) {
  const std::string g = "savedata/savedata.g";
  for (const SaveRoute& route : SaveRoutes()) {
    for (const bool endAtTheGlobalFile : {false, true}) {
      SCOPED_TRACE(std::string(route.name) +
                   (endAtTheGlobalFile ? ", ended over the global file" : ", ended over the slot"));
      SaveFailureRun run;
      std::optional<FileSizeLimit> limit;
      int after = 0;
      SaveOnceStarted(run, route, limit, after, [&] {
        if (!endAtTheGlobalFile) run.shell.ScriptDialogAnswer({1, 0});
        run.shell.ScriptDialogAnswer({kEndTheProgram, 0});
      });
      EXPECT_EQ(run.Run(), ExitEndedOnWrite);
      limit.reset();
      const std::vector<std::string> asked = endAtTheGlobalFile
                                                 ? std::vector<std::string>{g}
                                                 : std::vector<std::string>{g, route.file};
      EXPECT_EQ(run.FileErrorNames(), asked);
      EXPECT_EQ(run.errors.str(), endAtTheGlobalFile ? EndedOverAWrite(g, true, true, route.file)
                                                     : EndedOverAWrite(route.file, true, true));
      EXPECT_EQ(run.folder.Bytes(route.file), run.oldSlot);
    }
  }
}

// The save folder is replaced by a file during play, so it cannot be made again: the
// automatic save of the choice asks about the global file, its first write. The player
// puts the folder back and the game goes on at the choice, or ends the program, which then
// asks nothing more on its way out.
TEST(SaveFailure, ASaveFolderGoneDuringPlayIsAskedAboutAndTheGameGoesOn) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "put back" : "ended");
    SaveFailureRun run;
    const std::filesystem::path saves = run.folder.Path() / "savedata";
    int shown = 0;
    bool choiceShown = false;
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      choiceShown = choiceShown || Shows(texts, "はい");
      if (shown == 0 && !Shows(texts, "はじめのことば")) return true;
      if (++shown == 60) {
        std::filesystem::remove_all(saves);
        run.folder.Write("savedata", std::string("not a folder"));
        if (retry) {
          run.shell.ScriptDialogAnswer({1, 0}, [&] { std::filesystem::remove(saves); });
        } else {
          run.shell.ScriptDialogAnswer({kEndTheProgram, 0});
        }
        run.Click(640, 480);
      }
      return shown < 120;
    };
    EXPECT_EQ(run.Run(), retry ? ExitDone : ExitEndedOnWrite);
    // Without the folder neither the quick save nor the exit's writes could be made.
    EXPECT_EQ(
        run.errors.str(),
        retry ? "" : EndedOverAWrite("savedata/savedata.g", true, true, "savedata/savedata.101"));
    EXPECT_EQ(run.FileErrorNames(), std::vector<std::string>{"savedata/savedata.g"});
    EXPECT_EQ(choiceShown, retry);
    if (retry) {
      EXPECT_TRUE(run.IsSave("savedata/savedata.101"));
      EXPECT_EQ(shown, 120) << "the game went on";
    } else {
      EXPECT_EQ(run.folder.Read("savedata"), "not a folder");
    }
  }
}

// A load on a full disk: the global file it writes first is asked about once with the
// write's words, "OK" goes on with the load instead of asking again, and the game goes on
// from the slot.
TEST(SaveFailure, ALoadOnAFullDiskSaysSoOnceAndLoads) {
  SaveFailureRun run;
  std::optional<FileSizeLimit> limit;
  enum { kSaving, kGoingOn, kLoading, kLoaded } stage = kSaving;
  int after = 0;
  run.step = [&](TProgram&, const std::vector<std::string>& texts) {
    const bool first = Shows(texts, "はじめのことば") && !Shows(texts, "はい");
    if (stage == kSaving && first) {
      run.shell.Post(ShellEvent::Command(kCommandSaveSlot));
      stage = kGoingOn;
    } else if (stage == kGoingOn && !Shows(texts, "はい")) {
      // A click once the message is all shown goes on to the choice.
      if (++after % 30 == 0) run.Click(640, 480);
    } else if (stage == kGoingOn) {
      after = 0;
      limit.emplace(0);
      run.shell.ScriptDialogAnswer({1, 0});
      run.shell.Post(ShellEvent::Command(kCommandLoadSlot));
      stage = kLoading;
    } else if (stage == kLoading && first) {
      limit.reset();
      stage = kLoaded;
    }
    return stage != kLoaded || ++after < 30;
  };
  EXPECT_EQ(run.Run(), ExitDone);
  limit.reset();
  EXPECT_EQ(stage, kLoaded) << "the slot's message is shown again";
  EXPECT_EQ(run.FileErrorNames(), std::vector<std::string>{"savedata/savedata.g"});
  ASSERT_FALSE(run.shell.ShownDialogs().empty());
  EXPECT_EQ(run.shell.ShownDialogs()[0].texts[1].second, resources::FileWriteErrorText());
  EXPECT_EQ(run.errors.str(), "");
}

// At exit the global file and then "menu.inf" are written, each once; on a full disk each is
// asked about in turn, and ending the program at the question leaves the old settings as
// they were and asks nothing more. Nothing tries again after that end, even where the write
// would go through by then: the line says what is on the disk.
TEST(SaveFailure, AtExitTheGlobalFileAndTheSettingsAreAskedAbout) {
  enum Room { kNone, kForTheGlobalFile };
  struct Case {
    const char* name;
    Room room;
    bool bigSettings;  // a long line of the player's own makes "menu.inf" the larger file
    std::vector<int> answers;
    bool lastAnswerMakesRoom;
    std::vector<std::string> asked;
    bool written;
  };
  const std::string g = "savedata/savedata.g";
  const std::string menu = "savedata/menu.inf";
  const Case cases[] = {
      {"room made at the first question", kNone, false, {1}, true, {g}, true},
      {"asked again until there is room", kNone, false, {1, 1}, true, {g, g}, true},
      {"the settings alone do not fit", kForTheGlobalFile, true, {1}, true, {menu}, true},
      {"the program ended at the first question",
       kNone,
       false,
       {kEndTheProgram},
       false,
       {g},
       false},
      {"the program ended over the settings as room was made",
       kForTheGlobalFile,
       true,
       {kEndTheProgram},
       true,
       {menu},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveFailureRun run;
    const std::string oldSettings =
        "MusicVolume=3\r\n" + (c.bigSettings ? "#" + std::string(16384, 'x') + "\r\n" : "");
    run.folder.Write(menu, oldSettings);
    std::optional<FileSizeLimit> limit;
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      if (!Shows(texts, "はじめのことば")) return true;
      limit.emplace(c.room == kForTheGlobalFile ? GlobalFileBytes() : 0);
      for (size_t i = 0; i < c.answers.size(); ++i) {
        std::function<void()> room;
        if (i + 1 == c.answers.size() && c.lastAnswerMakesRoom) room = [&] { limit.reset(); };
        run.shell.ScriptDialogAnswer({c.answers[i], 0}, room);
      }
      return false;
    };
    EXPECT_EQ(run.Run(), c.written ? ExitDone : ExitEndedOnWrite);
    limit.reset();
    const bool globalFileWritten = c.room == kForTheGlobalFile;
    EXPECT_EQ(run.errors.str(),
              c.written ? "" : EndedOverAWrite(c.asked.back(), !globalFileWritten, true));
    EXPECT_EQ(run.FileErrorNames(), c.asked);
    const std::string settings = run.folder.Read(menu);
    EXPECT_EQ(run.folder.Exists(g), c.written || globalFileWritten);
    if (c.written) {
      const std::vector<uint8_t> global = run.folder.Bytes(g);
      const auto info = InspectSaveFile(global, true);
      EXPECT_TRUE(info && info->Error.empty());
      EXPECT_EQ(settings.substr(0, 24), "MusicVolume=0x00000003\r\n");
      EXPECT_NE(settings.find("\r\nFullScreenMode="), std::string::npos);
      EXPECT_EQ(settings.find(std::string(16384, 'x')) != std::string::npos, c.bigSettings);
    } else {
      EXPECT_EQ(settings, oldSettings);
    }
  }
}

// A "menu.inf" the player cannot read (another user's; here a folder in its place, which
// reads the same) is told of at start, in the words for a read, and is not written over,
// since its lines would be lost: at exit it is asked about again as a read. The player makes
// it readable, and the values it holds stay, since this run never knew them; or ends the
// program, which leaves it as it was and says it could not be read.
TEST(SaveFailure, ASettingsFileThatCannotBeReadIsToldAtStartAndAskedAboutAtExit) {
  const std::string menu = "savedata/menu.inf";
  const std::string readWords(resources::FileReadErrorText());
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "made readable" : "ended");
    SaveFailureRun run;
    run.folder.Write(menu + "/theirs", std::string("kept"));
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      if (!Shows(texts, "はじめのことば")) return true;
      if (retry) {
        run.shell.ScriptDialogAnswer({1, 0}, [&] {
          std::filesystem::remove_all(run.folder.Path() / menu);
          run.folder.Write(menu, kTheirSettings);
        });
      } else {
        run.shell.ScriptDialogAnswer({kEndTheProgram, 0});
      }
      return false;
    };
    EXPECT_EQ(run.Run(), retry ? ExitDone : ExitEndedOnRead);
    EXPECT_EQ(run.FileErrorNames(), std::vector<std::string>{menu});
    const std::vector<platform::ShownDialog>& shown = run.shell.ShownDialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, platform::kDialogDamagedFile);
    EXPECT_EQ(shown[1].id, platform::kDialogFileError);
    for (const platform::ShownDialog& dialog : shown) {
      EXPECT_TRUE(std::count(dialog.texts.begin(), dialog.texts.end(),
                             std::pair(platform::kControlFileErrorText, readWords)) == 1);
      EXPECT_TRUE(std::count(dialog.texts.begin(), dialog.texts.end(),
                             std::pair(platform::kControlFileName, menu)) == 1);
    }
    EXPECT_EQ(run.errors.str(), retry ? ""
                                      : "yomite: ended in the file-error dialog over \"" + menu +
                                            "\", which cannot be read; not written: \"" + menu +
                                            "\" (settings)\n");
    if (retry) {
      EXPECT_EQ(run.folder.Read(menu), kTheirSettings);
    } else {
      EXPECT_EQ(run.folder.Read(menu + "/theirs"), "kept");
    }
  }
}

// A termination signal (a logout, a shutdown) ends the program in order without a dialog
// waiting for anyone: each of the exit's writes is tried once, and what failed is named in
// the one line of a forced end, with its status; all written, it ends as a closed window does.
// A file-error dialog open when the signal comes ends as "強制的に終了" does. A display that
// goes away ends the program the same way, and the line says so.
TEST(SaveFailure, ATerminationSignalOrALostDisplayEndsWithoutAskingAndNamesWhatWasNotDone) {
  const std::string g = "savedata/savedata.g";
  const std::string menu = "savedata/menu.inf";
  const std::string notWrittenBoth =
      "; not written: \"" + g + "\" (read marks and unlocks), \"" + menu + "\" (settings)\n";
  const struct {
    const char* what;
    std::function<void(SaveFailureRun&)> place;  // before the start
    // At the first message: the full disk, the signal itself, or a save whose dialog it meets.
    std::function<void(SaveFailureRun&, std::optional<FileSizeLimit>&,
                       const std::function<void(SaveFailureRun&)>& end)>
        signal;
    TProgramExit exit;
    std::string said;
    std::vector<std::string> asked;  // file-error dialogs shown
    bool globalFileWritten;
  } cases[] = {
      {"every write goes through",
       [](SaveFailureRun&) {},
       [](SaveFailureRun& run, std::optional<FileSizeLimit>&, const auto& end) { end(run); },
       ExitDone,
       "",
       {},
       true},
      {"a full disk",
       [](SaveFailureRun&) {},
       [](SaveFailureRun& run, std::optional<FileSizeLimit>& limit, const auto& end) {
         limit.emplace(0);
         end(run);
       },
       ExitEndedOnWrite,
       "yomite: ended by a termination signal over \"" + g + "\", which cannot be written" +
           notWrittenBoth,
       {},
       false},
      {"a folder in the place of menu.inf",
       [&](SaveFailureRun& run) { run.folder.Write(menu + "/theirs", std::string("kept")); },
       [](SaveFailureRun& run, std::optional<FileSizeLimit>&, const auto& end) { end(run); },
       ExitEndedOnRead,
       "yomite: ended by a termination signal over \"" + menu + "\", which cannot be read" +
           "; not written: \"" + menu + "\" (settings)\n",
       {},
       true},
      {"the dialog of a quick save on a full disk",
       [](SaveFailureRun&) {},
       [](SaveFailureRun& run, std::optional<FileSizeLimit>& limit, const auto& end) {
         limit.emplace(0);
         run.shell.ScriptDialogAnswer({1, 0}, [&run, &end] { end(run); });
         run.shell.Post(ShellEvent::Command(kCommandQuickSave));
       },
       ExitEndedOnWrite,
       // The quick save cut short is named before the exit's own writes.
       "yomite: ended by a termination signal over \"" + g +
           "\", which cannot be written; not written: \"savedata/savedata.101\", \"" + g +
           "\" (read marks and unlocks), \"" + menu + "\" (settings)\n",
       {g},
       false},
  };
  const std::string bySignal = "ended by a termination signal";
  const std::string byDisplay = "ended as its display went away";
  for (const bool displayLost : {false, true}) {
    const std::function<void(SaveFailureRun&)> end = [displayLost](SaveFailureRun& run) {
      if (displayLost) {
        run.shell.LoseDisplay();
      } else {
        run.shell.RequestTermination();
      }
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (displayLost ? ", the display lost" : ", a signal"));
      SaveFailureRun run;
      c.place(run);
      std::optional<FileSizeLimit> limit;
      bool signalled = false;
      run.step = [&](TProgram&, const std::vector<std::string>& texts) {
        if (!signalled && Shows(texts, "はじめのことば")) {
          c.signal(run, limit, end);
          signalled = true;
        }
        return true;
      };
      std::string said = c.said;
      if (displayLost) {
        said = said.empty() ? "yomite: " + byDisplay + "\n"
                            : said.replace(said.find(bySignal), bySignal.size(), byDisplay);
      }
      EXPECT_EQ(run.Run(), displayLost && c.exit == ExitDone ? ExitDisplayLost : c.exit);
      limit.reset();
      EXPECT_TRUE(signalled);
      EXPECT_EQ(run.errors.str(), said);
      EXPECT_EQ(run.FileErrorNames(), c.asked);
      EXPECT_EQ(run.folder.Exists(g), c.globalFileWritten);
      if (c.exit == ExitDone) {
        EXPECT_TRUE(run.folder.Exists(menu));
      }
    }
  }
}

// A display that goes away while the toolkit is at work ends the process right after: the
// program's sudden end makes the exit's writes then, each once, and says the exit's line.
TEST(SaveFailure, TheSuddenEndOfALostDisplayMakesTheExitsWritesAtOnce) {
  const std::string g = "savedata/savedata.g";
  const std::string menu = "savedata/menu.inf";
  const struct {
    const char* what;
    std::optional<uint64_t> limit;
    int exit;
    std::string said;
    bool written;
  } cases[] = {
      {"every write goes through", std::nullopt, ExitDisplayLost,
       "yomite: ended as its display went away\n", true},
      {"a full disk", 0, ExitEndedOnWrite,
       "yomite: ended as its display went away over \"" + g +
           "\", which cannot be written; not written: \"" + g + "\" (read marks and unlocks), \"" +
           menu + "\" (settings)\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveFailureRun run;
    std::optional<int> exit;
    std::string said;
    bool written = false;
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      if (!exit && Shows(texts, "はじめのことば")) {
        std::optional<FileSizeLimit> limit;
        if (c.limit) limit.emplace(*c.limit);
        exit = run.shell.EndSuddenly();
        said = run.errors.str();
        written = run.folder.Exists(g) && run.folder.Exists(menu);
      }
      return true;
    };
    run.Run();
    EXPECT_EQ(exit, c.exit);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(written, c.written);
    EXPECT_TRUE(run.FileErrorNames().empty());
  }
}

// The display can go at any moment of the exit too. In the middle of one of its writes (while
// the file-error dialog of that write asks, the one pass of the toolkit in them) the write is
// given up, not begun again, and the rest are made; once they are all made, the exit's line
// is said, once, with the status the exit reached. A break after the line only answers that
// status.
TEST(SaveFailure, ABreakOfTheDisplayDuringTheExitGivesUpTheWriteItCutOffAndMakesTheRest) {
  const std::string g = "savedata/savedata.g";
  const std::string menu = "savedata/menu.inf";
  enum When { kInTheQuestion, kAfterTheWrites, kAfterTheLine };
  const struct {
    const char* what;
    When when;
    bool fullDisk;  // until the question of the global file, which makes room
    bool menuFolder;
    int exit;
    std::string said;
    std::vector<std::string> asked;
    bool globalFileWritten;
    bool settingsWritten;
  } cases[] = {
      {"in the question of the global file",
       kInTheQuestion,
       true,
       false,
       ExitEndedOnWrite,
       "yomite: ended as its display went away over \"" + g +
           "\", which cannot be written; not written: \"" + g + "\" (read marks and unlocks)\n",
       {g},
       false,
       true},
      {"in the question of the settings",
       kInTheQuestion,
       false,
       true,
       ExitEndedOnRead,
       "yomite: ended as its display went away over \"" + menu +
           "\", which cannot be read; not written: \"" + menu + "\" (settings)\n",
       {menu},
       true,
       false},
      {"after the writes, before the line",
       kAfterTheWrites,
       false,
       false,
       ExitDisplayLost,
       "yomite: ended as its display went away\n",
       {},
       true,
       true},
      {"after the line", kAfterTheLine, false, false, ExitDone, "", {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveFailureRun run;
    if (c.menuFolder) run.folder.Write(menu + "/theirs", std::string("kept"));
    std::optional<FileSizeLimit> limit;
    std::optional<int> suddenExit;
    std::string saidThen;
    const auto breakNow = [&] {
      suddenExit = run.shell.EndSuddenly();
      saidThen = run.errors.str();
    };
    const std::function<void(std::string_view)> steps = run.services.stepDone;
    run.services.stepDone = [&](std::string_view step) {
      steps(step);
      if (step == "shut-down" && c.when == kAfterTheWrites) breakNow();
    };
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      if (!Shows(texts, "はじめのことば")) return true;
      if (c.when == kInTheQuestion) {
        if (c.fullDisk) limit.emplace(0);
        // The process would end in the break; left to go on, the dialog ends as the quit
        // that the lost display posted ends it.
        run.shell.ScriptDialogAnswer({kEndTheProgram, 0}, [&] {
          limit.reset();
          breakNow();
        });
      }
      return false;
    };
    const int exit = run.Run();
    if (c.when == kAfterTheLine) breakNow();
    EXPECT_EQ(suddenExit, c.exit);
    EXPECT_EQ(exit, c.exit);
    EXPECT_EQ(saidThen, c.said);
    EXPECT_EQ(run.errors.str(), c.said);
    EXPECT_EQ(run.FileErrorNames(), c.asked);
    EXPECT_EQ(run.folder.Exists(g), c.globalFileWritten);
    if (c.menuFolder) {
      EXPECT_EQ(run.folder.Read(menu + "/theirs"), "kept");
    } else {
      EXPECT_EQ(run.folder.Exists(menu), c.settingsWritten);
    }
  }
}

// A damaged file that could not be kept aside stays in its place unwritten, and the player
// is told so twice: at start, with what this run will not store, and at the end, in the line
// that names it. The end is not a failure: its status is that of a good end.
TEST(SaveFailure, FilesHeldInTheirPlaceAreToldAtStartAndNamedAtTheEnd) {
  const std::string tooLarge = "MusicVolume=3\n#" + std::string(kMaxSettingsFileBytes, 'x');
  const struct {
    const char* what;
    std::string file;
    std::string content;
    std::function<void(SaveFailureRun&)> blockKeepingAside;
    std::string_view words;
    std::string said;
  } cases[] = {
      {"the global file", "savedata/savedata.g", "damaged unlocks",
       [](SaveFailureRun&) {
         SetSaveRename([](std::string_view, std::string_view) { return false; });
       },
       resources::DamagedFileLeftInPlaceText(),
       "yomite: not written: \"savedata/savedata.g\" (read marks and unlocks), which is "
       "damaged and could not be kept aside\n"},
      {"a settings file too large", "savedata/menu.inf", tooLarge,
       [](SaveFailureRun& run) {
         for (int n = 0; n < 1000; ++n) {
           run.folder.Write(
               "savedata/menu.inf" + (n == 0 ? std::string() : "." + std::to_string(n)) + ".bad",
               std::string("taken"));
         }
       },
       resources::SettingsLeftInPlaceText(),
       "yomite: not written: \"savedata/menu.inf\" (settings), which is damaged (too large) "
       "and could not be kept aside\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveFailureRun run;
    run.folder.Write(c.file, c.content);
    c.blockKeepingAside(run);
    run.step = [&](TProgram&, const std::vector<std::string>& texts) {
      return !Shows(texts, "はじめのことば");
    };
    EXPECT_EQ(run.Run(), ExitDone);
    SetSaveRename({});
    EXPECT_EQ(run.errors.str(), c.said);
    EXPECT_EQ(run.folder.Read(c.file), c.content);
    const std::vector<platform::ShownDialog>& shown = run.shell.ShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, platform::kDialogDamagedFile);
    EXPECT_EQ(std::count(shown[0].texts.begin(), shown[0].texts.end(),
                         std::pair(platform::kControlFileErrorText, std::string(c.words))),
              1);
  }
}

}  // namespace
