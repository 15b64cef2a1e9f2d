// The shell's part of the game's host, handed to the controls and the movie driver.
#include "shell/shell_host.h"

#include "shell/movie_driver.h"
#include "shell/shell_controls.h"
#include "shell/window_procedure.h"

void TShellHost::PlayMovie(const std::string& path, bool flag) {
  movies_.PlayMovie(-1, -1, path, flag ? 1 : 0, -1, -1);
}
bool TShellHost::IsMoviePlaying() { return movies_.IsMoviePlaying(); }
void TShellHost::StopMovie() { movies_.StopMovie(); }
void TShellHost::SetArrowCursor() { controls_.Cursors().SetArrowCursor(); }
void TShellHost::SetPointerCursor(int kind) { controls_.Cursors().SetPointerCursor(kind); }
void TShellHost::PostCloseRequest() { ::PostCloseRequest(shell_); }
