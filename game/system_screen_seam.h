// The system screens as the game run and the interpreter tick reach them: the menu's
// save and load requests, the open screen's tick, its reset and the system images. The
// screens install the real calls at start-up; until then no screen is ever open.
#pragma once

#include <cstdint>
#include <functional>

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;

struct TSystemScreenCalls {
  // First in every tick: opens or closes the save and load screens on the menu's requests.
  std::function<void(TOstrel&, TSoundManager&, TSettings&)> pollSaveLoadRequests;
  std::function<bool()> isSystemScreenOpen;
  // One tick of the open screen, in place of the script.
  std::function<void(TOstrel&, TSoundManager&, TInputState&, TSettings&, uint8_t* savesChanged)>
      runSystemScreen;
  // No screen open, and the requests and what the screens remember of them cleared.
  std::function<void(TSettings&)> resetSystemScreens;
  // Once, while the game data loads.
  std::function<void(TOstrel&)> loadSystemImages;
};

// Installs the given calls; an empty member keeps its own answer.
void SetSystemScreenCalls(TSystemScreenCalls calls);
void ResetSystemScreenCalls();
const TSystemScreenCalls& SystemScreenCalls();
