// A slot file's caption on arbitrary bytes, read through the file layer in memory as the menu
// and the save screen read it: the head alone, the thumbnail when asked for. A file either
// holds a save and gives its dated caption, or gives the line of an empty slot.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "foundation/program_paths.h"
#include "fuzz/memory_folder.h"
#include "game/save_files.h"
#include "graphics/image.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// "01: " and six date fields of up to five digits with their separators, then the caption.
constexpr size_t kLongestLine = 4 + 6 * 5 + 8 + kSlotCaptionBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string& made = fuzz::MemoryFolder();
    mkdir((made + "/savedata").c_str(), 0700);
    return made;
  }();
  SetProgramFolder(folder);
  fuzz::WriteInput(folder + "/savedata/savedata.001", std::span(data, size));
  uint8_t hasData = 9;
  TImage thumbnail;
  const std::string line = GetSlotCaption(0, 0, &hasData, true, true, &thumbnail);
  Check(hasData <= 1);
  Check(line.rfind("01: ", 0) == 0);
  Check(line.size() <= kLongestLine);
  if (hasData == 0) Check(line == "01: - no data -");
  Check(thumbnail.GetWidth() <= kMaxThumbnailSourceWidth);
  Check(thumbnail.GetHeight() <= kMaxThumbnailSourceHeight);
  ResetFileSystem();
  return 0;
}
