/*
 * Sets up the shell, compositor and context that the tests drive, and passes events to
 * MainWindowProc, either singly or by polling the shell until its queue is empty.
 */
#include "window_fixture.h"

#include "resources/dialog_layouts.h"

namespace window_test {

Window::Window(platform::Size client, bool surfaces)
    : shell(clock, client), context{shell, snapshots.current, compositor, settings, hooks} {
  shell.SetDialogLayouts(resources::DialogLayouts());
  compositor.Initialize(1280, 960, 4, 16, 0, {}, 1.0f, surfaces, &shell);
  compositor.SetWindowSize(client.width, client.height);
}

TWindowOutcome Window::Send(const platform::ShellEvent& event) {
  return MainWindowProc(context, event);
}

TWindowOutcome Window::DrainQueue() {
  // An empty queue yields Continue; a later event's outcome replaces an earlier Quit.
  TWindowOutcome last = TWindowOutcome::Continue;
  while (auto event = shell.Poll()) last = Send(*event);
  return last;
}

}  // namespace window_test
