// The calls into parts of the game that sit above it or have not come yet: the system
// screens go through the calls they install, the others do nothing yet.
#include "game/run_seams.h"

#include "game/game_objects.h"
#include "game/system_screen_seam.h"

void PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound, TSettings& settings) {
  SystemScreenCalls().pollSaveLoadRequests(renderer, sound, settings);
}
bool IsSystemScreenOpen() { return SystemScreenCalls().isSystemScreenOpen(); }
void RunSystemScreen(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                     TSettings& settings, uint8_t* savesWritten) {
  SystemScreenCalls().runSystemScreen(renderer, sound, input, settings, savesWritten);
}
void ResetSystemScreens(TSettings& settings) { SystemScreenCalls().resetSystemScreens(settings); }
void LoadSystemImages(TOstrel& renderer) { SystemScreenCalls().loadSystemImages(renderer); }

namespace {
std::function<void()>& StopMovieCall() {
  static std::function<void()> call;
  return call;
}
}  // namespace

void StopMovie() {
  if (StopMovieCall()) StopMovieCall()();
}
void SetStopMovieCall(std::function<void()> call) { StopMovieCall() = std::move(call); }
