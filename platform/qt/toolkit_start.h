// The toolkit's start on the platform the player asked for: Qt aborts the process when no
// platform plugin of the list starts, and a platform that starts without a screen cannot
// show the window, so either is told in the player's one line instead.
#pragma once

#include <memory>
#include <string_view>

class QApplication;

namespace platform::qt {

// The application object on the first platform of `platforms` (in QT_QPA_PLATFORM's form)
// that starts. What Qt says meanwhile is held back and said once it has started; a platform
// that ends the toolkit as it starts, or gives it no screen (the framebuffer's without a
// device), ends the process at once with "yomite: " and a line naming `platforms` and why,
// and the exit status `failureStatus`: nothing of the player's is open yet.
std::unique_ptr<QApplication> StartToolkit(int& argc, char** argv, std::string_view platforms,
                                           int failureStatus);

}  // namespace platform::qt
