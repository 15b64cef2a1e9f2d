/*
 * Assembles the script modules first and stops at the first bad one, before any picture or sound
 * is made. The slow sound, movie and mask makers then run on their own threads while this one
 * draws the pictures and packs the archives in a fixed order. A failure in either place ends in
 * the same catch, so the result holds files or an error, not both.
 */
#include "demo/demo_game.h"

#include <exception>
#include <future>

#include "tools/module_assembler.h"
#include "tools/module_writer.h"

namespace demo {
namespace {

GameFile Archive(std::string path, std::vector<tools::PkEntry> entries) {
  return {std::move(path), tools::WritePk(std::move(entries)).bytes};
}

// Every module of the sources, or the first one's error.
std::vector<tools::PkEntry> Modules(const ScriptSources& scripts, std::string& error) {
  std::vector<tools::PkEntry> out;
  // The map is walked in name order, so the archive's entries come out in the same order each
  // time.
  for (const auto& [name, source] : scripts) {
    const tools::AssemblyResult assembled = tools::AssembleModule(source);
    if (!assembled.ok()) {
      error = name + ": " + assembled.error;
      return {};
    }
    out.push_back({name + ".ocb", tools::WriteModule(assembled.parts).bytes});
  }
  return out;
}

}  // namespace

GameBuild BuildGame(platform::FontService& fonts, const ScriptSources& scripts) {
  GameBuild build;
  std::vector<tools::PkEntry> modules = Modules(scripts, build.error);
  if (!build.error.empty()) return build;
  try {
    // The sounds and the mask animations are made beside the pictures that take the fonts
    // (which stay on this thread).
    auto masks = std::async(std::launch::async, MaskAnimations);
    auto music = std::async(std::launch::async, Music);
    auto voices = std::async(std::launch::async, Voices);
    auto cd = std::async(std::launch::async, CdFiles);
    auto movies = std::async(std::launch::async, Movies);
    build.files.push_back(Archive("misc/script.pk", std::move(modules)));
    build.files.push_back(Archive("misc/grp.pk", SystemPictures(fonts)));
    build.files.push_back(Archive("misc/bg.pk", Backgrounds(fonts)));
    build.files.push_back(Archive("misc/chr.pk", Sprites()));
    build.files.push_back(Archive("misc/eff.pk", EffectLayers()));
    build.files.push_back(Archive("misc/se.pk", EffectSounds()));
    // get() waits for the thread and rethrows its exception here, inside the try.
    build.files.push_back(Archive("sound/music.pk", music.get()));
    build.files.push_back(Archive("sound/env.pk", EnvironmentLoops()));
    build.files.push_back(Archive("voice/voice.pk", voices.get()));
    build.files.push_back(Archive("wipemask.pk", masks.get()));
    for (GameFile& file : cd.get()) build.files.push_back(std::move(file));
    for (GameFile& file : movies.get()) build.files.push_back(std::move(file));
  } catch (const std::exception& e) {
    // Archives already packed are dropped, so a caller cannot take a partial folder for a game.
    build.files.clear();
    build.error = e.what();
  }
  return build;
}

}  // namespace demo
