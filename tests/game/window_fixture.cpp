/*
 * Builds the shared state that message-window tests draw from and makes ready-laid windows for
 * them. The constructor prepares renderer and sound, then resets the global game state, texts and
 * layouts before installing the cursor host. Those globals allow one stage at a time.
 */
#include "game/window_fixture.h"

#include "game/message_window.h"
#include "game/text_fixture.h"
#include "script/game_state.h"
#include "system_sound_bank.h"
#include "window_compositor.h"

namespace game_test {

WindowStage::WindowStage() {
  std::vector<TFontParameter> layers = test_support::CellLayers(2);
  layers[1].decoration = DecorationFrame;
  test_support::InitializeWithLayers(renderer, fonts, layers);
  test_support::LoadGreyPictures(renderer, test_support::kWindowFrameSlots);
  renderer.BeginCues(false);
  settings.FontDecoration = 0;

  sound.Start(&sink_.Device(), 2, 1, false, std::nullopt, 0, false);
  sound.LoadBank(0, test_support::SystemSoundBank());

  gGameState.Reset();
  gGameState.LayoutMaxLines = 3;
  gAllText.DeleteAll();
  ResetWindowLayouts();
  GetFrameButtons().Reset();
  InstallGameHost(cursorHost_);
}

// The host is uninstalled in the body because cursorHost_ is a member and is destroyed right after
// it.
WindowStage::~WindowStage() {
  ResetGameHost();
  gAllText.DeleteAll();
  gGameState.Reset();
}

std::unique_ptr<TFramedText> WindowStage::Window(std::string_view text, std::string_view name,
                                                 bool alreadyRead, int alignment) {
  // Layout uses its own settings, shared by all calls, so changes a test makes to the stage's
  // settings do not affect it.
  static TSettings plain(false);
  auto window = std::make_unique<TFramedText>();
  window->Setup(26, 3, 0, 0, alignment, 0, alreadyRead, 0);
  const std::vector<uint16_t> cells = Cells(text);
  window->SetCells(cells);
  window->Layout(plain);
  window->NameLine.SetCells(Cells(name));
  window->NameLine.Layout(plain);
  window->NameLine.Reveal(1000);
  window->Reveal(1000);
  return window;
}

std::vector<TCue> BuiltCues(const TOstrel& renderer) {
  const auto cues = renderer.BuildingCues();
  return {cues.begin(), cues.end()};
}

}  // namespace game_test
