#include "widgets/button_fixture.h"

#include "graphics/image.h"
#include "tools/px_writer.h"

namespace widgets_test {

ButtonStage::ButtonStage(std::initializer_list<int> pictureSlots) {
  renderer.Initialize(1280, 960, 64, 256, 1, {}, 1.0f, false);
  TImage picture;
  picture.Create(64, 64, 0xff808080u);
  for (int slot : pictureSlots) renderer.LoadSlotFromImage(slot, picture);
  renderer.BeginCues(false);

  sound.Start(&sink_.Device(), 2, 1, false, std::nullopt, 0, false);
  tools::PxWriter writer;
  for (uint16_t id = 1; id <= 4; ++id) {
    tools::PxTrackSpec track;
    track.id = id;
    track.frames = 64;
    track.data = tools::PcmBytes(std::vector<int16_t>(64, 100));
    writer.AddTrack(track);
  }
  sound.LoadBank(0, writer.Finish());
}

std::vector<int> ButtonStage::TakeSounds() {
  std::vector<int> ids;
  for (const TBankVoice& voice : sound.Bank(0)->Voices()) {
    if (voice.Playing) ids.push_back(voice.Id);
  }
  sound.StopBank(0);
  return ids;
}

std::vector<int> ButtonStage::TakeImageSlots() {
  std::vector<int> slots;
  for (const TCue& cue : renderer.BuildingCues()) {
    if (cue.kind == CueImage) slots.push_back(cue.slot_or_layer);
  }
  renderer.BeginCues(false);
  return slots;
}

}  // namespace widgets_test
