// The sample game's own tables: the names its scripts use and the colours, tones and
// places the playthrough checks, shared by the generator and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace demo {

// Backgrounds of "misc/bg.pk" and their colour at the marker point (kMarkerX, kMarkerY),
// where no sprite, window or text is ever drawn.
struct BackgroundSpec {
  std::string_view name;
  std::uint32_t top;     // 0xRRGGBB of the first row
  std::uint32_t bottom;  // of the last row
  std::uint32_t marker;  // of the marker square
  std::string_view caption;
};
inline constexpr int kMarkerX = 24, kMarkerY = 24, kMarkerSize = 48;
inline constexpr std::array<BackgroundSpec, 6> kBackgrounds = {{
    {"bg01", 0x5C8FD6, 0xCFE6F7, 0x2040C0, "青空の丘"},
    {"bg02", 0x6B4A35, 0xC49A6C, 0xC02020, "夕方の教室"},
    {"bg02waki", 0x6B4A35, 0xC49A6C, 0xE0A000, "夕方の教室（別の絵）"},
    {"bg03", 0x101830, 0x283868, 0x20C040, "星の夜"},
    {"bg04", 0x304030, 0x90B080, 0xC020C0, "森の道"},
    {"black", 0x000000, 0x000000, 0x000000, ""},
}};

// CG pictures of "misc/bg.pk" (names of the CG gallery's first groups) and the preview
// pictures of the choice.
inline constexpr std::array<std::string_view, 4> kCgPictures = {"CG01-01", "CG01-02", "CG02-01",
                                                                "CG03-01"};
inline constexpr std::array<std::string_view, 2> kPreviewPictures = {"pv01", "pv02"};
inline constexpr std::uint32_t kCgMarker = 0xF0F080;

// Speakers: the voice names start with the key (the first three letters name the mouth
// sequence too), sprites "<key>_a" in "misc/chr.pk".
struct SpeakerSpec {
  std::string_view key;
  std::string_view name;  // as the scripts show it
  std::uint32_t colour;   // the sprite's body
  int voiceTone;          // Hz of the voice's carrier
};
inline constexpr std::array<SpeakerSpec, 2> kSpeakers = {{
    {"aoi", "葵", 0x4060E0, 440},
    {"ren", "蓮", 0xE06040, 330},
}};
inline constexpr int kVoiceLines = 4;  // "<key>_0001" to "<key>_0004"
inline constexpr int kSpriteWidth = 400, kSpriteHeight = 800;

// Music "bgm00" (title) to "bgm07": tones of these pitches, looped after the first second.
inline constexpr std::array<int, 8> kMusicTones = {262, 294, 330, 349, 392, 440, 494, 523};
inline constexpr int kMusicSeconds = 4;
inline constexpr int kMusicLoopFrame = 44100;
// Environment loops of "sound/env.pk": noise filtered to the given strength.
inline constexpr std::array<std::string_view, 2> kEnvironmentLoops = {"env_wind", "env_rain"};
// Sound effects of "misc/se.pk" and their pitch.
struct EffectSoundSpec {
  std::string_view name;
  int tone;
  std::uint8_t codec;  // 0 PCM, 2 ADPCM, 3 Ogg Vorbis
};
inline constexpr std::array<EffectSoundSpec, 3> kEffectSounds = {{
    {"se_bell", 880, 0},
    {"se_door", 220, 2},
    {"se_chime", 660, 3},
}};

// Effect layers of "misc/eff.pk".
inline constexpr std::array<std::string_view, 2> kEffectLayers = {"eff_snow", "eff_light"};
// Rule masks of "misc/grp.pk" under "trans/".
inline constexpr std::array<std::string_view, 2> kRuleMasks = {"rule_circle", "rule_stripes"};
// The mask animations of "wipemask.pk", 30 frames each.
inline constexpr std::array<std::string_view, 6> kMaskAnimations = {"yashichi", "windl", "windr",
                                                                    "triangle", "ston",  "crest"};
inline constexpr int kMaskFrames = 30;

// CD tracks of medium 3 ("cd3/"): the music that "-M" plays from tracks 2 and on.
inline constexpr int kCdFirstTrack = 2;

// The movie the story ends with: a loose file under "movie/" with its own extension (a
// name without one plays nothing), cards of these colours in turn, half a second each, over
// a tone no other sound of the sample has.
inline constexpr std::string_view kMovieName = "ending.mpg";
inline constexpr int kMovieWidth = 640, kMovieHeight = 360;
inline constexpr int kMovieFramesPerSecond = 24;
inline constexpr int kMovieSeconds = 2;
inline constexpr int kMoviePicturesPerColour = 12;
inline constexpr std::array<std::uint32_t, 4> kMovieColours = {0xD04848, 0xD0A030, 0x40A060,
                                                               0x4068C8};
inline constexpr int kMovieTone = 740;
inline constexpr int kMovieToneAmplitude = 12000;

// Scene modules the scene mode replays.
inline constexpr std::array<std::string_view, 3> kSceneModules = {"hsc01", "hsc02", "hsc03"};

// The window frame's panel (of "system/frame_base") and its colour.
inline constexpr int kPanelY = 808;
inline constexpr std::uint32_t kPanelColour = 0x182848;

}  // namespace demo
