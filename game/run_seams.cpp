// Placeholders for the parts of the game that have not come yet: each does nothing.
#include "game/run_seams.h"

#include "game/game_objects.h"

void PollSaveLoadRequests(TOstrel&, TSoundManager&, TSettings&) {}
bool IsSystemScreenOpen() { return false; }
void RunSystemScreen(TOstrel&, TSoundManager&, TInputState&, TSettings&, uint8_t*) {}
void ResetSystemScreens() {}
void LoadSystemImages(TOstrel&) {}

void StopMovie() {}
