// The compositor as the message windows draw on it, for the tests and benchmarks of what
// draws them: text layers of 28-pixel cells on a font service, and grey stand-ins for the
// pictures the windows' frames (and the backlog's and menus' panels) are drawn from.
#pragma once

#include <initializer_list>
#include <vector>

#include "game/message_window.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "platform/fonts.h"

namespace test_support {

// The message windows' frame pictures: the six frame parts and the first frame picture.
inline constexpr std::initializer_list<int> kWindowFrameSlots = {
    40, 41, 42, 43, 44, 45, kFirstFramePictureSlot};

// `count` text layers of 28-pixel cells, undecorated.
inline std::vector<TFontParameter> CellLayers(int count) {
  std::vector<TFontParameter> layers(static_cast<size_t>(count));
  for (TFontParameter& layer : layers) layer.width = layer.height = 28;
  return layers;
}

// The program's frame size with the layers drawn by the font service.
inline void InitializeWithLayers(TOstrel& renderer, platform::FontService& fonts,
                                 const std::vector<TFontParameter>& layers) {
  renderer.SetFontService(&fonts);
  renderer.Initialize(1280, 960, 1024, 256, static_cast<int>(layers.size()), layers, 1.0f, false);
}

// A grey 64 x 64 picture in each slot.
inline void LoadGreyPictures(TOstrel& renderer, std::initializer_list<int> slots) {
  TImage picture;
  picture.Create(64, 64, 0x80808080u);
  for (const int slot : slots) renderer.LoadSlotFromImage(slot, picture);
}

}  // namespace test_support
