// The scene tests' pictures.
#include "game/picture_fixture.h"

#include "graphics/compositor.h"
#include "graphics/graphic_component.h"
#include "tools/fsgx_writer.h"
#include "tools/sg_writer.h"

namespace game_test {

// A colour 0x112233 is stored as the bytes 0x33, 0x22, 0x11, 255, since the casts keep the low
// byte of the shifted value. Bits above the low 24 are dropped.
std::vector<uint8_t> SolidPicture(int width, int height, uint32_t rgb) {
  tools::SgPicture picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    picture.bgra.insert(picture.bgra.end(),
                        {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                         static_cast<uint8_t>(rgb >> 16), 255});
  }
  return *tools::WriteSgFile(0, false, picture);
}

void PaintSlot(TOstrel& renderer, int slot, int rgb) {
  renderer.BeginCues(false);
  renderer.AddFill(0, 0, renderer.GetWidth(), renderer.GetHeight(), rgb, 1.0f, 0);
  // The fill is a cue in the list, so it is composed before the screen is captured.
  renderer.ComposeNow();
  renderer.CaptureScreen(slot, false);
  renderer.BeginCues(true);
}

namespace {
// Sequences differ in their frames' x, 0 to 4 over the whole animation, so a drawn x tells the
// sequence and the frame: 3 is the first mouth frame.
tools::FsgxFrameFields Layer(int16_t x) { return {tools::FsgxLayerFields{1, 0, x, 0, 1.0f}}; }
}  // namespace

std::vector<uint8_t> CharacterAnimation() {
  tools::FsgxFileWriter writer;
  writer.AddExternal(1, "p.sg");
  writer.AddSequence(0, "", {Layer(0)});
  writer.AddSequence(1, "MEPACHI", {Layer(1), Layer(2)});
  writer.AddSequence(2, "KUCHIPAKU-ABC", {Layer(3), Layer(4)});
  return writer.Finish();
}

void LoadCharacters(TOstrel& renderer, TGraphicComponent& scene, int count) {
  // The sprites are made before they are fetched. No file is written here, so the test provides
  // "a.pk" beforehand.
  scene.Resize(1, count, 0, 4, 8);
  for (int i = 0; i < count; ++i) {
    scene.GetSprite(i).LoadFile(renderer, duzaz::TString("a.pk"), duzaz::TString("face"), nullptr,
                                nullptr);
  }
}

std::string SequenceOf(TGraphicComponent& scene, int sprite) {
  return std::string(scene.GetSprite(sprite).SequenceName().NarrowView());
}

}  // namespace game_test
