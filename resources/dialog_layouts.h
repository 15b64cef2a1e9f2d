// The program's six dialogs as it stores them: titles, sizes, and every control's text and box.
#pragma once

#include <span>
#include <string_view>

#include "platform/dialogs.h"

namespace resources {

// About 103, Exit 105, file error 106, Restart 108, confirmation 112, install error 113,
// damaged file 114.
std::span<const platform::DialogTemplate> DialogLayouts();
// The file-error dialog's words for a file that cannot be written, in place of those for a
// missing file.
std::string_view FileWriteErrorText();
// Its words for a file that is there but cannot be read or is damaged; the damaged-file
// notice takes them too for a file that could be neither read nor kept aside.
std::string_view FileReadErrorText();
// The damaged-file notice's words for a settings file that was kept aside.
std::string_view SettingsKeptAsideText();
// Its words for a settings file too large to be one that could not be kept aside: it stays
// under its own name, the settings start from their first values and are not stored.
std::string_view SettingsLeftInPlaceText();
// The damaged-file dialog's words for a damaged global file that could not be kept under
// another name: it stays under its own name, nothing writes over it, and so what this run
// reads and unlocks is not stored either.
std::string_view DamagedFileLeftInPlaceText();

}  // namespace resources
