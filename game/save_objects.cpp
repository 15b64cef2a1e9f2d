#include "game/save_objects.h"

#include <utility>

namespace {

TSaveObjects& Installed() {
  static TSaveObjects objects;
  return objects;
}

}  // namespace

void InstallSaveObjects(TSaveObjects objects) { Installed() = std::move(objects); }
const TSaveObjects& SaveObjects() { return Installed(); }
void ResetSaveObjects() { Installed() = TSaveObjects{}; }
