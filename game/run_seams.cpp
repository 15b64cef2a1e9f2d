// Placeholders for the parts of the game that have not come yet: each does nothing.
#include "game/run_seams.h"

bool IsSceneScrollMode() { return false; }
void TickScene() {}
void ResizeScene(int, int, int, int) {}

void DrawScene(TOstrel&, TSoundManager&, uint8_t*, bool) {}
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

void ClearMessageWindows() {}
void LoadWindowLayoutImages(TOstrel&) {}

void ResetVoiceChannelToggle() {}
void AddBacklogEntry(uint32_t, uint32_t, uint32_t) {}
void StopVoice(TSoundManager&, bool) {}

void TakeSavePoint() {}
void PushSavePointText() {}
void ClearZapping() {}
void AllocSnapshotBuffer() {}
void FreeSnapshotBuffer() {}
bool LoadSlot(TOstrel&, TSoundManager&, TSettings&, int) { return false; }
void LoadGlobalSave(TOstrel&, TSoundManager&, TSettings&) {}
void WriteGlobalSave() {}

void StopMovie() {}
