// TShellHost: the game's host in the running program: the screens' part, and the cursors,
// the window's close request and the movies of the shell.
#pragma once

#include <string>

#include "screens/screens_host.h"

class TMovieDriver;
class TShellControls;
namespace platform {
class Shell;
}

class TShellHost final : public TScreensHost {
 public:
  TShellHost(platform::Shell& shell, TShellControls& controls, TMovieDriver& movies)
      : shell_(shell), controls_(controls), movies_(movies) {}

  void PlayMovie(const std::string& path, bool flag) override;
  bool IsMoviePlaying() override;
  void StopMovie() override;
  void SetArrowCursor() override;
  void SetPointerCursor(int kind) override;
  // The script's quit closes as the window's close box does: the Exit dialog asks first.
  void PostCloseRequest() override;

 private:
  platform::Shell& shell_;
  TShellControls& controls_;
  TMovieDriver& movies_;
};
