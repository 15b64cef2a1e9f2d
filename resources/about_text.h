// The texts of the About dialog: the program with its version, and the libraries it is built on.
#pragma once

#include <string_view>

namespace resources {

// "Yomite <version>".
std::string_view AboutProgramLine();
// Each library with its version and the notice its licence asks for.
std::string_view AboutLibrariesText();

}  // namespace resources
