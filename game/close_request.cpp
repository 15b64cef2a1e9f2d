// The installed close request.
#include "game/close_request.h"

#include <utility>

namespace {

// Keeps one replaceable callback in a function-local static, built on first use, and calls it only
// when one is installed.
std::function<void()>& Installed() {
  static std::function<void()> post;
  return post;
}

}  // namespace

void SetPostCloseRequest(std::function<void()> post) { Installed() = std::move(post); }
void ResetPostCloseRequest() { Installed() = nullptr; }

void PostCloseRequest() {
  if (Installed()) Installed()();
}
