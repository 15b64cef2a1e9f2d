// yomite-demo SCRIPTS_FOLDER GAME_FOLDER: makes the sample game. Reads every "*.txt" of
// the scripts folder as a module of that name, writes the game's files into the game
// folder (a file whose bytes are already there is left alone, so its time stays) and leaves
// everything else there, the player's "savedata" above all.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "demo/demo_game.h"
#include "platform/fonts/freetype_fonts.h"
#include "platform/headless/box_fonts.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

demo::ScriptSources ReadScripts(const fs::path& folder) {
  demo::ScriptSources scripts;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") {
      scripts[entry.path().stem().string()] = ReadText(entry.path());
    }
  }
  return scripts;
}

bool SameBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  if (fs::file_size(path, error) != bytes.size() || error) return false;
  const std::string text = ReadText(path);
  return std::equal(text.begin(), text.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Written beside and renamed over, so a player never reads half a file.
bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

// IPA Gothic through FreeType when it is installed; box glyphs otherwise.
std::unique_ptr<platform::FontService> TextFonts() {
  try {
    auto fonts = std::make_unique<platform::FreetypeFontService>();
    if (fonts->OpenFont({"IPAGothic", 32, 0})->Rasterise(U'あ').HasInk()) return fonts;
  } catch (const std::exception&) {
  }
  std::fprintf(stderr, "yomite-demo: IPA Gothic is not installed; the pictures get box glyphs\n");
  return std::make_unique<platform::BoxFontService>();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: yomite-demo SCRIPTS_FOLDER GAME_FOLDER\n");
    return 2;
  }
  const fs::path scripts = argv[1], game = argv[2];
  const std::unique_ptr<platform::FontService> fonts = TextFonts();
  const demo::GameBuild build = demo::BuildGame(*fonts, ReadScripts(scripts));
  if (!build.error.empty()) {
    std::fprintf(stderr, "yomite-demo: %s\n", build.error.c_str());
    return 1;
  }
  for (const demo::GameFile& file : build.files) {
    const fs::path path = game / file.path;
    if (SameBytes(path, file.bytes)) continue;
    if (!WriteFile(path, file.bytes)) {
      std::fprintf(stderr, "yomite-demo: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  fs::create_directories(game / "savedata");
  return 0;
}
