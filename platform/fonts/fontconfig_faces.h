// Finding faces with fontconfig: the Japanese face list and the file a face name means.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A face file as fontconfig describes it.
struct FaceFile {
  std::string path;
  int index = 0;  // face (and named instance) within the file
  std::string family;
  bool fixedPitch = false;
  int weight = 0;  // 1..1000, regular 400
};

// A private fontconfig configuration, loaded once with the installed fonts. Calls are made
// from one thread at a time.
class FontconfigFaces {
 public:
  FontconfigFaces();  // throws std::runtime_error when fontconfig cannot load its config
  ~FontconfigFaces();
  FontconfigFaces(const FontconfigFaces&) = delete;
  FontconfigFaces& operator=(const FontconfigFaces&) = delete;

  // Families of the scalable faces that cover Japanese, each by its Japanese name when it
  // has one; neither sorted nor de-duplicated.
  std::vector<std::string> JapaneseFamilies() const;

  // The file for a face name (UTF-8) and a weight on the 1..1000 scale (0: regular). A
  // Windows Gothic name, the empty name and a name no installed Japanese face carries all
  // resolve to the best Japanese Gothic of the pitch the name asks for (fixed for the last
  // two), falling back to any Japanese face and then to any scalable face.
  std::optional<FaceFile> Resolve(std::string_view face, int weight) const;

 private:
  struct Config;
  std::unique_ptr<Config> config_;
};

}  // namespace platform
