// Placeholders for the parts of the game that have not come yet: each does nothing.
#include "game/run_seams.h"

#include "game/game_objects.h"

// The scene as it stands, without blinks, lip sync or transition steps.
void DrawScene(TOstrel& renderer, TSoundManager&, uint8_t* presentNow, bool) {
  bool present = false;
  Game().Scene.Draw(renderer, 0, 0, &present, false);
  if (present) *presentNow = 1;
}
void CaptureScene(TOstrel&, bool) {}
void RecaptureScene(TOstrel&) {}
void RenderSceneToCapture(TOstrel&) {}
void ClearCaptureSurfaces(TOstrel&) {}

void PollSaveLoadRequests(TOstrel&, TSoundManager&, TSettings&) {}
bool IsSystemScreenOpen() { return false; }
void RunSystemScreen(TOstrel&, TSoundManager&, TInputState&, TSettings&, uint8_t*) {}
void ResetSystemScreens() {}
void LoadSystemImages(TOstrel&) {}

void RunBacklogViewer(TTick&) {}
void RunInputActions(TTick&) {}
void ResetBacklogViewer() {}

void StopMovie() {}
