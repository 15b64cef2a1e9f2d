// The screens' part of the game's host: the system screens' dispatch, the extras' unlock
// flags in the persistent banks and the title screen's run.
#include "screens/screens_host.h"

#include "game/interpreter.h"
#include "screens/extras.h"
#include "screens/system_screens.h"
#include "screens/title_screen.h"

void TScreensHost::PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound,
                                        TSettings& settings) {
  // The screens:: prefix is needed in this group: the plain name would find this member first, and
  // the call would not reach the free function.
  screens::PollSaveLoadRequests(renderer, sound, settings);
}
bool TScreensHost::IsSystemScreenOpen() { return screens::IsSystemScreenOpen(); }
void TScreensHost::RunSystemScreen(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                                   TSettings& settings, uint8_t* savesChanged) {
  screens::RunSystemScreen(renderer, sound, input, settings, savesChanged);
}
void TScreensHost::ResetSystemScreens(TSettings& settings) {
  screens::ResetSystemScreens(settings);
}
void TScreensHost::LoadSystemImages(TOstrel& renderer) { screens::LoadSystemImages(renderer); }

void TScreensHost::MarkCgSeen(std::string_view picture) {
  ::MarkCgSeen(GameExtrasBanks().Cgv, picture);
}
void TScreensHost::MarkMusicHeard(std::string_view music) {
  ::MarkMusicHeard(GameExtrasBanks().Mus, music);
}
bool TScreensHost::AreAllExtrasUnlocked() {
  // The banks are fetched anew on each call; the host keeps no copy between calls.
  const TExtrasBanks banks = GameExtrasBanks();
  return ::AreAllExtrasUnlocked(banks.Cgv, banks.Hsc, banks.Mus);
}
void TScreensHost::UnlockAllExtras() { ::UnlockAllExtras(GameExtrasBanks()); }
void TScreensHost::LockAllExtras() { ::LockAllExtras(GameExtrasBanks()); }

// The tick is not needed, since this only sets the machine's state. The title pictures are loaded
// by the first RunExtras after it.
void TScreensHost::BeginExtras(TTick&) { ::BeginExtras(); }
TExtrasResult TScreensHost::RunExtras(TTick& tick) { return ::RunExtras(tick); }
// Only the renderer is passed on, as ending the extras does nothing but release image slots.
void TScreensHost::EndExtras(TTick& tick) { ::EndExtras(tick.renderer); }
void TScreensHost::RefuseSceneReplay(TTick& tick) { ::RefuseSceneReplay(tick); }
