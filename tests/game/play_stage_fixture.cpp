// The play stage's set-up.
#include "game/play_stage_fixture.h"

#include <gtest/gtest.h>


#include "foundation/program_paths.h"
#include "game/backlog_viewer.h"
#include "game/choice_menu.h"
#include "game/framed_text.h"
#include "game/read_messages.h"
#include "game/text_fixture.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "script/game_state.h"
#include "system_sound_bank.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"
#include "window_compositor.h"

namespace game_test {

namespace {

// The third character has a null name and an empty second field, unlike the two whose voices are
// in the table below.
constexpr TVoiceCharacter kCharacters[] = {{"Mio", "mio", 0}, {"Ken", "ken", 1}, {nullptr, "", 2}};

// Each voice file plays its own value, so a channel's level tells which file it opened.
constexpr NamedVoice kVoices[] = {
    {"main a_mio01", 1000}, {"patch a_mio01", 2000}, {"main b_ken01", 3000}, {"main x01", 4000}};

}  // namespace

// The base fixture has already set up the services and the global game state when this body runs.
// What is added here is state that the base does not know of: the panels' pictures, the voice
// settings, the bank, the viewer, the menu and the host.
PlayStage::PlayStage() {
  test_support::InitializeWithLayers(renderer, fonts, test_support::CellLayers(3));
  // The backlog's and the choice menu's panels, and the windows' frames.
  test_support::LoadGreyPictures(renderer, {8, 9, 10, 11, 12, 13});
  test_support::LoadGreyPictures(renderer, test_support::kWindowFrameSlots);
  settings.FontDecoration = 0;
  settings.VoiceEnable = 1;
  settings.CVList = 0x3;
  sound.LoadBank(0, test_support::SystemSoundBank());
  // Answering false declines another try, so a file that cannot be read fails at once instead of
  // being asked for again.
  SetFileErrorHandler([](std::string_view, TFileErrorKind) { return false; });
  ResetVoices();
  ResetBacklogViewer();
  ResetChoiceMenu();
  SetVoiceCharacters(kCharacters);
  InstallGameHost(cursorHost);
  // The constants must agree with kVoices, because VoiceOpened tells files apart by level.
  // "a_mio01" is 1000 here and 2000 in the patch archive, so a test can see which of the two was
  // opened.
  folder.Write("voice/voice.pk", tools::WritePk({{"a_mio01.px", ConstantVoice(1000)},
                                                 {"b_ken01.px", ConstantVoice(3000)},
                                                 {"x01.px", ConstantVoice(4000)}})
                                     .bytes);
  folder.Write("voice/voice.patch.pk", tools::WritePk({{"a_mio01.px", ConstantVoice(2000)}}).bytes);
}

// The body runs before the members are destroyed, so the host is taken out while cursorHost and
// the list it refers to still exist.
PlayStage::~PlayStage() {
  ResetVoices();
  ResetBacklogViewer();
  ResetChoiceMenu();
  ResetGameHost();
}

// Gives false when the source does not assemble, the game does not start or the backlog format is
// refused. The module is written before the game data load and the start, so a tweak takes effect
// in the file they find.
bool PlayStage::Load(const std::string& source,
                     const std::function<void(tools::AssemblyResult&)>& tweak, uint32_t capacity) {
  tools::AssemblyResult assembled = tools::AssembleModule(source);
  EXPECT_TRUE(assembled.ok()) << assembled.error;
  if (!assembled.ok()) return false;
  if (tweak) tweak(assembled);
  WriteModule("start", tools::WriteModule(assembled.parts).bytes);
  LoadGameData(renderer, sound, settings);
  // The game data load installs the game's own voiced characters.
  SetVoiceCharacters(kCharacters);
  if (!Start()) return false;
  if (capacity == kMeasuredCapacity) return true;
  // Starting from the current format and changing Capacity alone keeps the field widths the load
  // worked out.
  TMessageKeyFormat format = MessageListFormat();
  format.Capacity = capacity;
  return FormatMessageLists(format);
}

// The black fill is left out, so the list holds just what the tick drew. The cues are copied
// because the next call begins the list again.
std::vector<TCue> PlayStage::Frame() {
  FrameTick(false);
  const auto cues = renderer.BuildingCues();
  return {cues.begin(), cues.end()};
}

std::vector<std::string> PlayStage::Texts(const std::vector<TCue>& cues) {
  std::vector<std::string> texts;
  for (const TCue& cue : cues) {
    if (cue.kind != CueText) continue;
    texts.push_back(std::to_string(cue.x) + "," + std::to_string(cue.y) + " " + Utf8(cue.Text()));
  }
  return texts;
}

std::vector<int> PlayStage::Sounds() { return test_support::TakeBankSounds(sound); }

std::string PlayStage::VoiceOpened(int channel) {
  // The qualifier is needed: inside the class the bare name finds the member, which hides the free
  // function.
  return game_test::VoiceOpened(sound, channel, kVoices);
}

float PlayStage::VoiceFadeOut(int channel) const { return game_test::VoiceFadeOut(sound, channel); }

// FrameTick clears the input events after its tick, so the press and the release need a tick apart
// to be seen one after the other.
void PlayStage::PressAndRelease() {
  input.PressButton(ButtonLeft, SourceMouse);
  Frame();
  input.ReleaseButton(ButtonLeft);
  Frame();
}

std::string PlayStage::NewestText() {
  // Index 0 is the newest window, and the result is null when there is none.
  const TFramedText* newest = gAllText.At(0);
  return newest != nullptr ? Utf8(std::string(newest->LineText(0))) : std::string();
}

std::vector<uint8_t> PlayStage::Picture(int width, int height) {
  tools::SgPicture picture{width, height, {}};
  // All four bytes of a pixel are 0x80, the alpha too, unlike the opaque SolidPicture.
  picture.bgra.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x80);
  return *tools::WriteSgFile(0, false, picture);
}

void PlayStage::WritePreviewPictures() const {
  folder.Write("misc/bg.pk",
               tools::WritePk({{"sea.sg", Picture(64, 48)}, {"hill.sg", Picture(64, 48)}}).bytes);
}

}  // namespace game_test
