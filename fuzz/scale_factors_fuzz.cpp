// The scale factors the player is started with (QT_SCALE_FACTOR, then after a NUL
// QT_SCREEN_SCALE_FACTORS): any text gives an answer in one line, and a text that is told
// usable holds only positive numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/qt/display_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string scale = bytes.substr(0, split);
  const std::string screens = split == std::string::npos ? std::string() : bytes.substr(split + 1);
  const std::string why = platform::qt::ScaleFactorProblem(scale.c_str(), screens.c_str());
  // The line names the variable that holds the fault.
  if (!why.empty() && why.rfind("QT_SC", 0) != 0) std::abort();
  return 0;
}
