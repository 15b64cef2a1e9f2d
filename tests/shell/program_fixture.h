// What the tests that start the whole program share: the process-wide state as a new
// process has it, a game folder whose script archive holds modules from assembler source,
// the start-up step that gives up these games' missing files, and the game's variables.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/temp_folder.h"
#include "platform/clock.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/sound_sink.h"
#include "shell/program.h"
#include "tools/pk_writer.h"

namespace program_test {

// The file system, the game's state, its data and the interpreter reset, and the program
// folder set, for one start of the program in this process.
void ResetForProgramStart(const std::string& folder);

// A module file from assembler source; a failed expectation when it does not assemble.
std::vector<uint8_t> Module(std::string_view source);
// "misc/script.pk" holding the entries.
void WriteScript(const TempFolder& folder, std::vector<tools::PkEntry> entries);
// "misc/script.pk" holding "start.ocb" from the source; false when it does not assemble.
bool WriteStartScript(const TempFolder& folder, std::string_view source);

// A start-up step call for games that hold no pictures: after the window step their missing
// files are given up without the file-error dialog the program installs at start. `also`
// sees every step first.
std::function<void(std::string_view)> GiveUpMissingFiles(
    std::function<void(std::string_view)> also = {});

// The same, for tests of the program's own file-error dialog: from the window step on,
// the files of the save folder ("savedata/...") still go to the program's handler.
std::function<void(std::string_view)> GiveUpMissingGameFiles();

// GLO[index] of the running game.
float Global(TProgram& program, int index);

// The program's services on the headless platform for a start in this process: a virtual
// clock from 5 s, the headless shell, box glyphs, the headless sink and an error stream; the
// running copy named for this test process, and the missing files given up after the window
// step. Each test sets its own frame call.
struct HeadlessProgram {
  // The instance name is the prefix and this process's id.
  explicit HeadlessProgram(const std::string& instancePrefix);
  ~HeadlessProgram();
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  int Run(std::vector<std::string> arguments = {"-W"});
  // A left click at a point of the game's frame, as the window receives it.
  void Click(int x, int y);
  // The texts the frame composed, in UTF-8.
  static std::vector<std::string> ComposedTexts(TProgram& program);
  // The names the file-error dialogs shown so far named, in order.
  std::vector<std::string> FileErrorNames() const;
  // Mixes the sink up to the clock's time once the stream threads have done their work, so
  // every run sounds the same.
  void MixToClock();

  platform::VirtualClock clock{5000};
  platform::HeadlessShell shell{clock};
  platform::BoxFontService fonts;
  platform::HeadlessSoundSink sink;
  std::ostringstream errors;
  TProgramServices services{clock, shell, fonts, &sink.Device(), errors, {}, {}};

 private:
  uint32_t mixedUntil_ = 5000;
};

}  // namespace program_test
