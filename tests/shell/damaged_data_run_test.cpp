// The whole program on headless services over damaged game data: each picture archive,
// missing or damaged in each of the ways a file comes damaged, shows the file-error dialog
// with the archive's name when its first picture is needed. OK once the file is back shows
// the picture; "強制的に終了" ends the program. A module that does not parse asks under its
// archive and entry when the game first reads it: the start module at start-up, the
// scenario there and again when "はじめから" reaches it. A missing file is asked about in the
// words for one not found, a damaged one in the words for one that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/temp_folder.h"
#include "platform/dialogs.h"
#include "resources/dialog_layouts.h"
#include "shell/program.h"
#include "shell/program_fixture.h"
#include "tools/little_endian.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

using program_test::HeadlessProgram;

constexpr int kOk = 1;
constexpr int kEndTheProgram = 0;  // "強制的に終了"
constexpr int kFrames = 120;

// The words each file-error dialog shown so far gave, in order: "missing" for the layout's
// own, "unreadable" for those of a file that is there but does not read.
std::vector<std::string> FileErrorWords(const platform::HeadlessShell& shell) {
  std::vector<std::string> words;
  for (const platform::ShownDialog& dialog : shell.ShownDialogs()) {
    if (dialog.id != platform::kDialogFileError) continue;
    std::string said = "(none)";
    for (const auto& [control, text] : dialog.texts) {
      if (control != platform::kControlFileErrorText) continue;
      said = text == resources::FileReadErrorText()           ? "unreadable"
             : text.starts_with("ファイルが見つかりません。") ? "missing"
                                                              : text;
    }
    words.push_back(said);
  }
  return words;
}

// A full-frame picture of one opaque colour (0xRRGGBB).
std::vector<uint8_t> Solid(uint32_t rgb) {
  tools::SgPicture picture{1280, 960, {}};
  for (int i = 0; i < picture.width * picture.height; ++i) {
    picture.bgra.insert(picture.bgra.end(),
                        {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                         static_cast<uint8_t>(rgb >> 16), 255});
  }
  return *tools::WriteSgFile(2, false, picture);
}

// Each picture archive, the script that shows its picture last, and that picture's colour.
struct PictureArchive {
  std::string path;
  std::string script;
  uint32_t colour;
};

const PictureArchive kArchives[] = {
    {"misc/grp.pk", "  Background picture=\"misc/grp.pk:wall\" transition=1\n", 0x3050A0},
    {"misc/bg.pk", "  Background picture=\"room\" transition=1\n", 0xA03020},
    {"misc/chr.pk",
     "  Background picture=\"room\" transition=1\n"
     "  Sprite slot=0 transition=1 picture=\"girl\"\n",
     0x20A040},
};

struct DamagedRun : HeadlessProgram {
  DamagedRun() : HeadlessProgram("yomite-damaged-data-") {
    program_test::ResetForProgramStart(folder.Native());
    // From the window step on, only the archives and the modules go to the program's
    // dialog: the entries these games lack (the window's pictures) are given up.
    services.stepDone = [](std::string_view step) {
      if (step != "window") return;
      TFileErrorHandler program = SetFileErrorHandler({});
      SetFileErrorHandler(
          [program = std::move(program)](std::string_view name, TFileErrorKind kind) {
            const bool asked = name.ends_with(".pk") || name.ends_with(".ocb");
            return asked && program && program(name, kind);
          });
    };
    // Until the picture shows.
    services.afterFrame = [this](TProgram&) { return ++frames < kFrames && Centre() != colour; };
  }

  uint32_t Centre() const { return shell.Screen().Pixel(640, 480) & 0xFFFFFF; }

  TempFolder folder;
  uint32_t colour = 0;
  int frames = 0;
};

TEST(DamagedData, APictureArchiveDamagedAsksUnderItsNameWhenFirstNeeded) {
  tools::PkOptions clear;
  clear.indexSeed = 0;  // so a field of the index can be set
  const std::vector<tools::PkImage> good = {
      tools::WritePk({{"wall.sg", Solid(kArchives[0].colour)}}, clear),
      tools::WritePk({{"room.sg", Solid(kArchives[1].colour)}}, clear),
      tools::WritePk({{"girl.sg", Solid(kArchives[2].colour)}}, clear),
  };
  const std::string garbage = "not an archive, only words";
  using Damage = std::function<void(std::vector<uint8_t>&, const tools::PkImage&)>;
  const struct {
    const char* what;
    Damage damage;  // none: the file is missing, asked about under the same name
  } damages[] = {
      {"missing", {}},
      {"empty", [](auto& b, auto&) { b.clear(); }},
      {"cut short", [](auto& b, auto&) { b.resize(b.size() / 2); }},
      {"garbage", [&](auto& b, auto&) { b.assign(garbage.begin(), garbage.end()); }},
      {"an entry past the end",
       [](auto& b, const tools::PkImage& image) {
         tools::SetU32(b, image.indexChunk + 28, 1u << 30);
       }},
  };
  for (size_t a = 0; a < std::size(kArchives); ++a) {
    const PictureArchive& archive = kArchives[a];
    for (const auto& damage : damages) {
      for (const int answer : {kOk, kEndTheProgram}) {
        const std::string what =
            archive.path + ", " + damage.what + ", answer " + std::to_string(answer);
        DamagedRun run;
        run.colour = archive.colour;
        ASSERT_TRUE(program_test::WriteStartScript(
            run.folder, archive.script + "loop:\n  Wait seconds=1\n  Jump target=loop\n"));
        for (size_t i = 0; i < std::size(kArchives); ++i) {
          run.folder.Write(kArchives[i].path, good[i].bytes);
        }
        std::vector<uint8_t> bytes = good[a].bytes;
        if (damage.damage) {
          damage.damage(bytes, good[a]);
          run.folder.Write(archive.path, bytes);
        } else {
          std::filesystem::remove(run.folder.Path() / archive.path);
        }
        // The player puts the file back before answering OK.
        run.shell.ScriptDialogAnswer({answer, 0}, [&] {
          if (answer == kOk) run.folder.Write(archive.path, good[a].bytes);
        });
        run.Run();
        EXPECT_EQ(run.FileErrorNames(), std::vector<std::string>{archive.path}) << what;
        EXPECT_EQ(FileErrorWords(run.shell),
                  std::vector<std::string>{damage.damage ? "unreadable" : "missing"})
            << what;
        if (answer == kOk) {
          EXPECT_EQ(run.Centre(), archive.colour) << what;
        } else {
          EXPECT_LT(run.frames, kFrames) << what;
          EXPECT_NE(run.Centre(), archive.colour) << what;
        }
      }
    }
  }
}

// The title's "はじめから" jumps to the scenario module; damaged, it asks as it did when the
// catalogue read it at start-up. OK with the module put back plays it; "強制的に終了" ends
// the program there.
TEST(DamagedData, ADamagedScenarioModuleAsksUnderItsNameWhenTheTitleStartsIt) {
  const std::vector<uint8_t> scenario = program_test::Module(
      "  Background picture=\"room\" transition=1\nloop:\n  Wait seconds=1\n  Jump target=loop\n");
  std::vector<uint8_t> damaged = scenario;
  damaged[1] = 'X';  // not a module: the same size, so the archive's index still fits
  const auto script = [&](const std::vector<uint8_t>& module) {
    return std::vector<tools::PkEntry>{
        {"start.ocb", program_test::Module("  Title\n  Jump target=@scenario\n")},
        {"scenario.ocb", module}};
  };
  const std::string asked = "misc/script.pk:scenario.ocb";
  for (const int answer : {kOk, kEndTheProgram}) {
    DamagedRun run;
    run.colour = kArchives[1].colour;
    program_test::WriteScript(run.folder, script(damaged));
    run.folder.Write("misc/grp.pk", tools::WritePk({}).bytes);
    run.folder.Write("misc/bg.pk", tools::WritePk({{"room.sg", Solid(run.colour)}}).bytes);
    // At start-up the catalogue asks: the module goes back, OK.
    run.shell.ScriptDialogAnswer({kOk, 0},
                                 [&] { program_test::WriteScript(run.folder, script(scenario)); });
    run.shell.ScriptDialogAnswer({answer, 0}, [&] {
      if (answer == kOk) program_test::WriteScript(run.folder, script(scenario));
    });
    int frames = 0;
    run.services.afterFrame = [&](TProgram&) {
      if (++frames == 45) {
        program_test::WriteScript(run.folder, script(damaged));
        run.Click(600, 370);  // "はじめから"
      }
      return frames < 300 && run.Centre() != run.colour;
    };
    run.Run();
    EXPECT_EQ(run.FileErrorNames(), (std::vector<std::string>{asked, asked})) << answer;
    EXPECT_EQ(FileErrorWords(run.shell), (std::vector<std::string>(2, "unreadable"))) << answer;
    if (answer == kOk) {
      EXPECT_EQ(run.Centre(), run.colour);
    } else {
      EXPECT_LT(frames, 300);
      EXPECT_NE(run.Centre(), run.colour);
    }
  }
}

// A start module that does not parse is asked about when the catalogue reads it at
// start-up, before the game runs: OK with the module put back starts the game,
// "強制的に終了" ends the program before its first frame.
TEST(DamagedData, ADamagedStartModuleAsksUnderItsNameAtStartUp) {
  const std::vector<uint8_t> start =
      program_test::Module("loop:\n  Wait seconds=1\n  Jump target=loop\n");
  std::vector<uint8_t> damaged = start;
  damaged.resize(damaged.size() - 1);  // its total size now runs past the file
  for (const int answer : {kOk, kEndTheProgram}) {
    DamagedRun run;
    program_test::WriteScript(run.folder, {{"start.ocb", damaged}});
    run.folder.Write("misc/grp.pk", tools::WritePk({}).bytes);
    run.shell.ScriptDialogAnswer({answer, 0}, [&] {
      if (answer == kOk) program_test::WriteScript(run.folder, {{"start.ocb", start}});
    });
    run.Run();
    EXPECT_EQ(run.FileErrorNames(), std::vector<std::string>{"misc/script.pk:start.ocb"}) << answer;
    EXPECT_EQ(FileErrorWords(run.shell), std::vector<std::string>{"unreadable"}) << answer;
    EXPECT_EQ(run.frames, answer == kOk ? 1 : 0) << answer;
  }
}

}  // namespace
