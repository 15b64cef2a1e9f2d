// The script-run fixture's set-up.
#include "game/script_run_fixture.h"

#include <gtest/gtest.h>

#include "game/framed_text.h"
#include "game/game_host.h"
#include "game/interpreter.h"

namespace game_test {

// These are globals, so what an earlier run left in them would otherwise leak into this one.
ScriptRunFixture::ScriptRunFixture() {
  ResetDispatchTables();
  ResetGameHost();
  gWaitParameters.Reset();
  gAllText.DeleteAll();
  settings.TextWindow = 1;
  settings.FontSpeed = 0;
  settings.WheelDown = 1;
}

ScriptRunFixture::~ScriptRunFixture() {
  ResetGameHost();
  gWaitParameters.Reset();
  gAllText.DeleteAll();
}

// A source that gives an empty module returns false before anything is written or started.
bool ScriptRunFixture::StartScript(const std::string& source) {
  const std::vector<uint8_t> module = AssembledModule(source);
  if (module.empty()) return false;
  WriteModule("start", module);
  return Start();
}

int ScriptRunFixture::TicksUntil(const std::function<bool()>& done, int limit) {
  // The condition is first asked after a tick, so one that already holds still costs a tick and
  // gives 1.
  for (int i = 1; i <= limit; ++i) {
    Tick();
    if (done()) return i;
  }
  return 0;
}

int ScriptRunFixture::Revealed() {
  const TFramedText* newest = gAllText.At(0);
  // -1 tells a missing window from one with 0 characters revealed.
  return newest != nullptr ? newest->RevealedCount() : -1;
}

}  // namespace game_test
