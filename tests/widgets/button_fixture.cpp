/*
 * Prepares a renderer and a sound manager on a headless device, then lets a test drain what was
 * drawn and started. The constructor opens a cue list so that widgets can draw at once, and
 * TakeImageSlots opens a fresh one after reading it.
 */
#include "widgets/button_fixture.h"

#include "graphics/image.h"
#include "system_sound_bank.h"

namespace widgets_test {

ButtonStage::ButtonStage(std::initializer_list<int> pictureSlots) {
  renderer.Initialize(1280, 960, 64, 256, 1, {}, 1.0f, false);
  TImage picture;
  picture.Create(64, 64, 0xff808080u);
  for (int slot : pictureSlots) renderer.LoadSlotFromImage(slot, picture);
  renderer.BeginCues(false);

  sound.Start(&sink_.Device(), 2, 1, false, std::nullopt, 0, false);
  sound.LoadBank(0, test_support::SystemSoundBank());
}

std::vector<int> ButtonStage::TakeSounds() { return test_support::TakeBankSounds(sound); }

std::vector<int> ButtonStage::TakeImageSlots() {
  std::vector<int> slots;
  for (const TCue& cue : renderer.BuildingCues()) {
    // Only in image cues is this field read as a slot.
    if (cue.kind == CueImage) slots.push_back(cue.slot_or_layer);
  }
  renderer.BeginCues(false);
  return slots;
}

}  // namespace widgets_test
