// TScreensHost: the system screens' and the extras' part of what the game asks of the layers
// above it. The shell's host builds on it; screen tests install it alone.
#pragma once

#include "game/game_host.h"

class TScreensHost : public TGameHost {
 public:
  void PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound, TSettings& settings) override;
  bool IsSystemScreenOpen() override;
  void RunSystemScreen(TOstrel& renderer, TSoundManager& sound, TInputState& input,
                       TSettings& settings, uint8_t* savesChanged) override;
  void ResetSystemScreens(TSettings& settings) override;
  void LoadSystemImages(TOstrel& renderer) override;

  void MarkCgSeen(std::string_view picture) override;
  void MarkMusicHeard(std::string_view music) override;
  bool AreAllExtrasUnlocked() override;
  void UnlockAllExtras() override;
  void LockAllExtras() override;

  void BeginExtras(TTick& tick) override;
  TExtrasResult RunExtras(TTick& tick) override;
  void EndExtras(TTick& tick) override;
  void RefuseSceneReplay(TTick& tick) override;
};
