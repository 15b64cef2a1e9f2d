// X11Reply: owns a reply of the X protocol library (xcb), which is freed with free(). A copy
// would free the reply twice, so there is none.
#pragma once

#include <cstdlib>
#include <memory>

namespace platform::qt {

struct FreeX11Reply {
  void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using X11Reply = std::unique_ptr<T, FreeX11Reply>;

}  // namespace platform::qt
