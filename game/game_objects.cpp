// The game's long-lived objects and the one place that says which are live.
#include "game/game_objects.h"

#include <cassert>

namespace {
TGameObjects* gInstalled = nullptr;
}

TGameObjects::TGameObjects() : outer_(gInstalled) { gInstalled = this; }

TGameObjects::~TGameObjects() {
  if (gInstalled == this) gInstalled = outer_;
}

TGameObjects& Game() {
  assert(gInstalled != nullptr);
  return *gInstalled;
}

bool HasGameObjects() { return gInstalled != nullptr; }
