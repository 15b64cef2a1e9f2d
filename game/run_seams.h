// The calls the game run and the interpreter tick make into parts of the game that come
// later. Each does nothing (or answers "none") until its part replaces the body here.
#pragma once

#include <cstdint>
#include <functional>

// The read set and backlog, voices, save points, snapshots and save files.
#include "game/read_messages.h"
#include "game/save_files.h"
#include "game/save_point.h"
#include "game/voices.h"

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;
struct TTick;

// --- scene drawing and transition captures (game/scene_drawing.h has the rest).
void DrawScene(TOstrel& renderer, TSoundManager& sound, uint8_t* presentNow, bool flag);
void CaptureScene(TOstrel& renderer, bool force);
void RecaptureScene(TOstrel& renderer);
void RenderSceneToCapture(TOstrel& renderer);
void ClearCaptureSurfaces(TOstrel& renderer);

// --- system screens (game/system_screen_seam.h holds the installed calls)
void PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound, TSettings& settings);
bool IsSystemScreenOpen();
void RunSystemScreen(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                     TSettings& settings, uint8_t* savesWritten);
void ResetSystemScreens(TSettings& settings);
void LoadSystemImages(TOstrel& renderer);

// --- backlog viewer and input actions (game/backlog_viewer.h)
#include "game/backlog_viewer.h"

// --- movies
// Stops the script's movie through the call the shell installs (nothing until then; an
// empty call uninstalls it).
void StopMovie();
void SetStopMovieCall(std::function<void()> call);
