// The sample game: every file of its game folder, made from the scripts in demo/scripts
// and the tables of demo_tables.h by the writers of tools/.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/pk_writer.h"

namespace platform {
class FontService;
}

namespace demo {

struct GameFile {
  std::string path;  // relative to the game folder, "/" separated
  std::vector<std::uint8_t> bytes;
};

// Module name -> its source in the assembler's text form.
using ScriptSources = std::map<std::string, std::string>;

struct GameBuild {
  std::vector<GameFile> files;
  std::string error;  // empty when the game was made
};

// The whole folder; text in pictures is drawn with the given fonts (IPA Gothic where it is
// installed). The same sources and fonts give the same bytes.
GameBuild BuildGame(platform::FontService& fonts, const ScriptSources& scripts);

// The archives' contents, one function per archive (pictures, sounds, scripts).
std::vector<tools::PkEntry> SystemPictures(platform::FontService& fonts);
std::vector<tools::PkEntry> Backgrounds(platform::FontService& fonts);
std::vector<tools::PkEntry> Sprites();
std::vector<tools::PkEntry> EffectLayers();
std::vector<tools::PkEntry> MaskAnimations();
std::vector<tools::PkEntry> Music();
std::vector<tools::PkEntry> EnvironmentLoops();
std::vector<tools::PkEntry> EffectSounds();
std::vector<tools::PkEntry> Voices();
// CDDALIST and the track files of medium 3.
std::vector<GameFile> CdFiles();
// The loose movie files under "movie/".
std::vector<GameFile> Movies();

// The name stored for a picture entry: name + ".sg".
std::string PictureEntry(std::string_view name);

}  // namespace demo
