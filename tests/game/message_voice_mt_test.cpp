// A module's voiced messages on the game's own services: the voice streams on the voice
// channels (their threads) over the headless sink, the message recorded as read, the
// characters' mouths moving while it plays, and the voice stopped, or kept, at the page turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "game/framed_text.h"
#include "game/read_messages.h"
#include "game/scene_drawing.h"
#include "game/script_run_fixture.h"
#include "game/voice_fixture.h"
#include "game/voices.h"
#include "graphics/graphic_object.h"
#include "platform/headless/sound_sink.h"
#include "platform/headless/virtual_clock.h"
#include "tools/fsgx_writer.h"
#include "tools/pk_writer.h"
#include "tools/sg_writer.h"

namespace {

using duzaz::TString;

using game_test::ConstantVoice;

// A frame of one layer. The two sequences differ only in x: 0 while idle, 1 while the mouth moves.
tools::FsgxFrameFields Layer(int16_t x) { return {tools::FsgxLayerFields{1, 0, x, 0, 1.0f}}; }

// A character whose mouth moves for the voices of "aoi", for eight ticks.
std::vector<uint8_t> CharacterAnimation() {
  tools::FsgxFileWriter writer;
  writer.AddExternal(1, "p.sg");
  writer.AddSequence(0, "", {Layer(0)});
  writer.AddSequence(1, "KUCHIPAKU-AOI", std::vector<tools::FsgxFrameFields>(8, Layer(1)));
  return writer.Finish();
}

// The jump back lets a test meet message 1 a second time, when it counts as read. The script names
// the voice without its extension, while the archive entry is "aoi001.px".
constexpr char kVoiced[] = R"(
again:
  VoiceMessage id=1 speaker="名前" text="こんにちは" voice="aoi001"
  Message id=2 text="静か"
  Jump target=again
)";

struct MessageVoices : ::testing::Test, game_test::ScriptRunFixture {
  platform::VirtualClock clock;
  platform::HeadlessSoundSink voiceSink{&clock};
  std::map<std::string, std::vector<uint8_t>> pictures;

  MessageVoices() {
    // Samples of 8000 are about 0.24 of full scale, well over both the lip sync level of 0.07 and
    // the 1000 that Heard asks for.
    folder.Write("voice/voice.pk", tools::WritePk({{"aoi001.px", ConstantVoice(8000)},
                                                   {"ren001.px", ConstantVoice(8000)}})
                                       .bytes);
    sound.Start(&voiceSink.Device(), 11, 9, false, platform::SoundFormat{2, 44100, 16}, 0, true,
                &clock);
    // The game data counts the module's messages.
    WriteModule("start", game_test::AssembledModule(kVoiced));
    LoadGameData(renderer, sound, settings);
    settings.VoiceEnable = 1;
    // All bits set: each character's voice is switched on. Bit 0 is the one a test clears to
    // silence "aoi".
    settings.CVList = -1;
    // With FontSpeed 0 the text is complete at once, so a single click turns the page instead of
    // first completing the text.
    settings.FontSpeed = 0;
  }
  ~MessageVoices() override {
    // `sound` belongs to the base class and outlives the members declared here. It must be shut
    // down while the sink and the clock it was started with still exist.
    sound.Shutdown();
    ResetGraphicObjects();
  }
  std::vector<int16_t> Play(uint32_t frames) {
    return game_test::MixInSteps(voiceSink, sound, frames);
  }
  static bool Heard(const std::vector<int16_t>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s > 1000; });
  }
  void Click() {
    input.ClickButton(ButtonLeft, SourceMouse);
    Tick();
    // The press is meant for one tick; the next Tick starts with a new input frame.
    input.BeginFrame();
  }
};

TEST_F(MessageVoices, TheGamesCharacterTableIsInstalledWithTheGameData) {
  ASSERT_EQ(VoiceCharacters().size(), 3u);
  EXPECT_NE(VoiceCharacters()[0].DisplayName, nullptr);
  EXPECT_NE(VoiceCharacters()[1].DisplayName, nullptr);
  EXPECT_EQ(VoiceCharacters()[2].DisplayName, nullptr);
  // A character's mask is found by its name within the voice name, in either case, and several
  // names combine: "aoi_ren" gives 1 | 2 = 3. A voice of no known character gives 0.
  const struct {
    const char* name;
    int32_t mask;
  } cases[] = {{"aoi001", 1}, {"REN014", 2}, {"aoi_ren", 3}, {"sys001", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CharacterMaskOf(settings, kVoiceArchive, c.name), c.mask) << c.name;
  }
}

TEST_F(MessageVoices, AVoicedMessagePlaysItsVoiceAndIsRecordedAsRead) {
  ASSERT_TRUE(StartScript(kVoiced));
  EXPECT_FALSE(IsMessageRead(1, 0));
  Tick();
  ASSERT_NE(gAllText.At(0), nullptr);
  // The window keeps what was true before this showing, while the record is already updated in the
  // same tick. Recording first would make a new message look read.
  EXPECT_EQ(gAllText.At(0)->AlreadyRead, 0);
  EXPECT_TRUE(IsMessageRead(1, 0));
  EXPECT_EQ(gVoiceState.MessageHasVoice, 1);
  EXPECT_EQ(gVoiceState.Mask, 1);
  EXPECT_EQ(gVoiceState.LipSyncName, "aoi001.px");
  // The first voice of the game takes channel 1.
  EXPECT_EQ(CurrentVoiceStream(), 1);
  EXPECT_TRUE(Heard(Play(4410)));
  EXPECT_TRUE(sound.IsStreamActive(1));
  EXPECT_EQ(gBacklog.Count(), 1);

  // The unvoiced page forgets the voice; the voiced one, met again, was read.
  Click();
  Tick();
  EXPECT_EQ(gVoiceState.MessageHasVoice, 0);
  EXPECT_TRUE(gVoiceState.LipSyncName.empty());
  Click();
  Tick();
  ASSERT_NE(gAllText.At(0), nullptr);
  EXPECT_EQ(gAllText.At(0)->AlreadyRead, 1);
  // Voices alternate between the two channels: the first took 1, so this second one takes 0.
  EXPECT_EQ(CurrentVoiceStream(), 0);
}

TEST_F(MessageVoices, ASpeakerSwitchedOffShowsTheTextSilently) {
  // ~1 clears only bit 0, the bit of "aoi". The message still counts as voiced, though neither
  // channel plays.
  settings.CVList = ~1;
  ASSERT_TRUE(StartScript(kVoiced));
  Tick();
  EXPECT_EQ(gVoiceState.MessageHasVoice, 1);
  EXPECT_FALSE(Heard(Play(4410)));
  EXPECT_FALSE(sound.IsStreamActive(0));
  EXPECT_FALSE(sound.IsStreamActive(1));
}

TEST_F(MessageVoices, TheCharactersMouthsMoveWhileTheVoiceIsHeard) {
  SetGraphicEntryReader(
      [this](std::string_view, std::string_view entry, bool) -> std::optional<TFileBuffer> {
        const auto found = pictures.find(std::string(entry));
        if (found == pictures.end()) return std::nullopt;
        return found->second;
      });
  tools::SgPicture picture{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0xFF)};
  pictures["p.sg"] = *tools::WriteSgFile(0, false, picture);
  pictures["face.sg"] = CharacterAnimation();
  ASSERT_TRUE(StartScript(kVoiced));
  TAnimatedGraphic& sprite = objects.Scene.GetSprite(0);
  sprite.LoadFile(renderer, TString("misc/chr.pk"), TString("face"), nullptr, nullptr);
  auto sequence = [&sprite] { return std::string(sprite.SequenceName().NarrowView()); };
  ASSERT_EQ(sequence(), "");
  Tick();
  // The first tick opened the voice, but its level comes from what has been mixed. Without these
  // 50 ms the next tick would have no loudness to move the mouth by.
  Play(2205);
  // The page waits for its click; each waiting tick draws the scene.
  ASSERT_TRUE(sprite.IsLoaded());
  EXPECT_GE(VoiceStreamLevel(sound, CurrentVoiceStream()), 0.07f);
  Tick();
  EXPECT_EQ(sequence(), "KUCHIPAKU-AOI");
}

TEST_F(MessageVoices, ThePageTurnStopsTheVoiceUnlessNoVoiceStopIsSet) {
  for (const uint8_t keep : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(keep));
    settings.NoVoiceStop = keep;
    ASSERT_TRUE(StartScript(kVoiced));
    // Puts the channel choice back to its start, so the voice takes channel 1 in the second pass
    // too, as the checks below expect.
    ResetVoiceStream();
    Tick();
    Play(2205);
    ASSERT_TRUE(sound.IsStreamActive(1));
    Click();
    // The fade of 0.3 seconds has run out after 0.4 seconds.
    Play(8 * 2205);
    EXPECT_EQ(sound.IsStreamActive(1), keep == 1);
    // The kept voice would otherwise play on past its own pass.
    sound.StopStream(1);
  }
}

}  // namespace
