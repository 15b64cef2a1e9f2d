// The program tests' shared set-up.
#include "shell/program_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/library/cp932.h"
#include "foundation/program_paths.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "game/save_files.h"
#include "platform/dialogs.h"
#include "platform/sync.h"
#include "script/game_state.h"
#include "tools/module_assembler.h"
#include "tools/module_writer.h"

namespace program_test {

// Prepares and drives whole runs of the program inside one test process. State that outlives a run
// is reset first, then assembler source becomes modules in the folder's script archive, and
// HeadlessProgram starts the program on its headless services. During the run the program reports
// each start-up step to stepDone, where the missing-file helpers swap the process-wide file-error
// handler at "window".
void ResetForProgramStart(const std::string& folder) {
  ResetFileSystem();
  gGameState.Reset();
  gGameData.Reset();
  gInterpreter.Reset();
  ResetSaveFiles();
  SetProgramFolder(folder);
}

std::vector<uint8_t> Module(std::string_view source) {
  const tools::AssemblyResult assembled = tools::AssembleModule(source);
  EXPECT_TRUE(assembled.ok()) << assembled.error;
  return tools::WriteModule(assembled.parts).bytes;
}

void WriteScript(const TempFolder& folder, std::vector<tools::PkEntry> entries) {
  folder.Write("misc/script.pk", tools::WritePk(std::move(entries)).bytes);
}

bool WriteStartScript(const TempFolder& folder, std::string_view source) {
  const tools::AssemblyResult assembled = tools::AssembleModule(source);
  EXPECT_TRUE(assembled.ok()) << assembled.error;
  // The expectation above does not stop the function, so this return keeps a module that failed to
  // assemble out of the archive.
  if (!assembled.ok()) return false;
  WriteScript(folder, {{"start.ocb", tools::WriteModule(assembled.parts).bytes}});
  return true;
}

std::function<void(std::string_view)> GiveUpMissingFiles(
    std::function<void(std::string_view)> also) {
  return [also = std::move(also)](std::string_view step) {
    // An empty std::function throws when called, hence the test; `also` runs before the swap and
    // still finds the program's handler installed.
    if (also) also(step);
    if (step == "window") SetFileErrorHandler({});
  };
}

std::function<void(std::string_view)> GiveUpMissingGameFiles() {
  return [](std::string_view step) {
    if (step != "window") return;
    // Installing an empty handler is how the current one is fetched; the wrapper set next takes
    // ownership of it. Names outside "savedata/" get false without the program's handler being
    // asked.
    TFileErrorHandler program = SetFileErrorHandler({});
    SetFileErrorHandler([program = std::move(program)](std::string_view name, TFileErrorKind kind) {
      return name.starts_with("savedata/") && program && program(name, kind);
    });
  };
}

float Global(TProgram& program, int index) {
  return program.GameObjects.Variables.Floats()[static_cast<size_t>(index)];
}

HeadlessProgram::HeadlessProgram(const std::string& instancePrefix) {
  // The process id keeps test processes running side by side from taking each other for a second
  // copy.
  services.instanceName = instancePrefix + std::to_string(getpid());
  services.stepDone = GiveUpMissingFiles();
}

HeadlessProgram::~HeadlessProgram() { ResetFileSystem(); }

int HeadlessProgram::Run(std::vector<std::string> arguments) {
  return RunProgram(services, arguments);
}

void HeadlessProgram::Click(int x, int y) {
  const platform::Size client = shell.ClientSize();
  // Scales from the 1280x960 frame to the client: 640,480 becomes 400,300 in an 800x600 window.
  // Multiplying first matters, since 640 / 1280 is 0 in integers.
  const platform::Point p{x * client.width / 1280, y * client.height / 960};
  const auto left = platform::MouseButton::Left;
  shell.Post(platform::ShellEvent::MouseMove(p, 0));
  shell.Post(platform::ShellEvent::ButtonDown(left, p, platform::ButtonBit(left)));
  shell.Post(platform::ShellEvent::ButtonUp(left, p, 0));
}

std::vector<std::string> HeadlessProgram::ComposedTexts(TProgram& program) {
  std::vector<std::string> texts;
  for (const TCue& cue : program.Ostrel.ComposedCues()) {
    // Text that does not convert is kept as an empty string, so the list still has one entry for
    // each text cue.
    if (cue.kind == CueText) texts.push_back(duzaz::Cp932ToUtf8(cue.Text()).value_or(""));
  }
  return texts;
}

std::vector<std::string> HeadlessProgram::FileErrorNames() const {
  std::vector<std::string> names;
  for (const platform::ShownDialog& dialog : shell.ShownDialogs()) {
    if (dialog.id != platform::kDialogFileError) continue;
    for (const auto& [control, text] : dialog.texts) {
      if (control == platform::kControlFileName) names.push_back(text);
    }
  }
  return names;
}

void HeadlessProgram::MixToClock() {
  platform::WaitForQuiescence(5000);
  const uint32_t now = clock.Milliseconds();
  // 44.1 frames a millisecond in integers: 10 ms gives 441 frames, 16 ms gives 705 with the
  // fraction dropped. mixedUntil_ starts at the clock's own 5000, so the first call mixes only the
  // time since the start.
  sink.Render((now - mixedUntil_) * 441 / 10);
  mixedUntil_ = now;
}

}  // namespace program_test
