// The real font service: fontconfig finds the faces, FreeType draws the characters.
#pragma once

#include <memory>

#include "platform/fonts.h"

namespace platform {

// Faces are opened once per file and shared by every font made from them; fonts stay
// usable after the service is gone. The service and its fonts are used from one thread.
// Characters are drawn as the Windows rasteriser drew them without smoothing: coverage
// is 0 or 255, and the engine makes its own anti-aliasing by sampling at a larger size.
// A face lighter than a bold request is emboldened.
class FreetypeFontService final : public FontService {
 public:
  FreetypeFontService();  // throws std::runtime_error when FreeType or fontconfig cannot start
  ~FreetypeFontService() override;

  std::vector<std::string> ListJapaneseFaces() override;
  std::unique_ptr<Font> OpenFont(const FontRequest& request) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
