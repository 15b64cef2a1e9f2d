// The system screens' calls, answering "no screen" until the screens install theirs.
#include "game/system_screen_seam.h"

#include <utility>

#include "game/message_window.h"

namespace {

TSystemScreenCalls DefaultCalls() {
  TSystemScreenCalls calls;
  // Without screens no request opens anything; the frame buttons still lose their hover
  // and press after a tick that did not update them.
  calls.pollSaveLoadRequests = [](TOstrel&, TSoundManager&, TSettings&) {
    GetFrameButtons().ResetIfStale();
  };
  calls.isSystemScreenOpen = [] { return false; };
  calls.runSystemScreen = [](TOstrel&, TSoundManager&, TInputState&, TSettings&, uint8_t*) {};
  calls.resetSystemScreens = [](TSettings&) {};
  calls.loadSystemImages = [](TOstrel&) {};
  return calls;
}

TSystemScreenCalls& Calls() {
  static TSystemScreenCalls calls = DefaultCalls();
  return calls;
}

template <class F>
void Keep(F& into, F& from) {
  if (from) into = std::move(from);
}

}  // namespace

void SetSystemScreenCalls(TSystemScreenCalls calls) {
  TSystemScreenCalls& installed = Calls();
  Keep(installed.pollSaveLoadRequests, calls.pollSaveLoadRequests);
  Keep(installed.isSystemScreenOpen, calls.isSystemScreenOpen);
  Keep(installed.runSystemScreen, calls.runSystemScreen);
  Keep(installed.resetSystemScreens, calls.resetSystemScreens);
  Keep(installed.loadSystemImages, calls.loadSystemImages);
}

void ResetSystemScreenCalls() { Calls() = DefaultCalls(); }

const TSystemScreenCalls& SystemScreenCalls() { return Calls(); }
