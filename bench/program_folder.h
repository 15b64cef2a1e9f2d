// A program folder for one benchmark: a fresh folder under the system's temporary folder, set
// as the program's (the file system reset) for the fixture's life and removed afterwards.
#pragma once

#include "foundation/program_paths.h"
#include "tests/foundation/temp_folder.h"

namespace bench {

class ProgramFolder : public TempFolder {
 public:
  ProgramFolder() {
    ResetFileSystem();
    SetProgramFolder(Native());
  }
  ~ProgramFolder() { ResetFileSystem(); }
};

}  // namespace bench
