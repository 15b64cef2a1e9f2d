/*
 * Asks fontconfig which installed faces cover Japanese and which file a face name stands for. Both
 * queries start from the pattern JapanesePattern builds: the family list uses it as a filter,
 * while Resolve goes through Config::Sorted, which only ranks faces by it. Resolve first searches
 * by name, unless the name is a Windows Gothic one, and then takes a Gothic by pitch. All queries
 * share the one configuration loaded by the constructor, and results are copied into plain strings
 * and numbers.
 */
#include "platform/fonts/fontconfig_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <stdexcept>

#include "platform/face_names.h"
#include "platform/fonts.h"

namespace platform {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct LangSetDeleter {
  void operator()(FcLangSet* set) const { FcLangSetDestroy(set); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

const FcChar8* Utf8(const char* text) { return reinterpret_cast<const FcChar8*>(text); }
const FcChar8* Utf8(const std::string& text) { return Utf8(text.c_str()); }

// A pattern asking for scalable faces that cover Japanese.
PatternPtr JapanesePattern() {
  PatternPtr pattern(FcPatternCreate());
  std::unique_ptr<FcLangSet, LangSetDeleter> langs(FcLangSetCreate());
  // The pattern stores its own copy of the language set, so langs can be freed on return.
  if (!pattern || !langs || !FcLangSetAdd(langs.get(), Utf8("ja")) ||
      !FcPatternAddLangSet(pattern.get(), FC_LANG, langs.get()) ||
      !FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue)) {
    throw std::bad_alloc();
  }
  return pattern;
}

bool IsScalable(FcPattern* font) {
  FcBool scalable = FcFalse;
  return FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
}

bool CoversJapanese(FcPattern* font) {
  // The set stays the pattern's property and is not freed here. FcLangEqual is zero, so the result
  // below must be compared, not used as a truth value.
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
         FcLangSetHasLang(langs, Utf8("ja")) == FcLangEqual;
}

bool IsFixedPitch(FcPattern* font) {
  // Japanese fixed-pitch faces are "dual": half-width and full-width advances.
  int spacing = FC_PROPORTIONAL;
  // A face without a spacing entry leaves the variable untouched and counts as proportional.
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  return spacing != FC_PROPORTIONAL;
}

// `wanted` is the name as FoldFaceName gives it.
bool HasFamily(FcPattern* font, const std::string& wanted) {
  FcChar8* family = nullptr;
  // A face can carry its family name in several languages; the loop ends at the first index that
  // has no entry.
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (FoldFaceName(reinterpret_cast<const char*>(family)) == wanted) return true;
  }
  return false;
}

// The family name to show: the Japanese one when the face has it, else its first.
std::string DisplayFamily(FcPattern* font) {
  FcChar8* family = nullptr;
  FcChar8* lang = nullptr;
  std::string first;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    const std::string name(reinterpret_cast<const char*>(family));
    if (i == 0) first = name;
    // Entry i of FC_FAMILYLANG gives the language of family name i.
    if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        FcStrCmpIgnoreCase(lang, Utf8("ja")) == 0) {
      return name;
    }
  }
  return first;
}

std::optional<FaceFile> DescribeFace(FcPattern* font) {
  FcChar8* path = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) return std::nullopt;
  FaceFile face;
  // Copied because the pattern owns the string and goes away with its font set.
  face.path = reinterpret_cast<const char*>(path);
  FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
  face.family = DisplayFamily(font);
  face.fixedPitch = IsFixedPitch(font);
  // fontconfig has its own weight scale: regular is 80 there and converts to 400, bold is 200 and
  // converts to 700.
  double weight = FC_WEIGHT_REGULAR;
  FcPatternGetDouble(font, FC_WEIGHT, 0, &weight);
  face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight));
  return face;
}

}  // namespace

struct FontconfigFaces::Config {
  explicit Config(FcConfig* loaded) : config(loaded) {}
  ~Config() { FcConfigDestroy(config); }
  FcConfig* config;

  // Every installed face, best first for a family and weight, after the configuration's
  // substitutions (which turn "sans-serif" into the preferred Gothic faces).
  FontSetPtr Sorted(const std::string& family, int weight) const {
    PatternPtr pattern = JapanesePattern();
    // Zero is tested before clamping, which would turn it into 1, the thinnest weight; a request
    // of 1200 becomes 1000.
    const double openType = weight == kWeightDontCare ? kWeightNormal : std::clamp(weight, 1, 1000);
    if (!FcPatternAddString(pattern.get(), FC_FAMILY, Utf8(family)) ||
        !FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(openType)) ||
        !FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) {
      throw std::bad_alloc();
    }
    // Fills in what the request and the configuration's rules left unset; FcFontSort expects both
    // substitutions to be done, in this order.
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return FontSetPtr(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
  }
};

FontconfigFaces::FontconfigFaces() {
  FcConfig* loaded = FcInitLoadConfigAndFonts();
  if (loaded == nullptr) throw std::runtime_error("fontconfig could not load its configuration");
  config_ = std::make_unique<Config>(loaded);
}

// Defined here because destroying the unique_ptr needs the complete Config type.
FontconfigFaces::~FontconfigFaces() = default;

std::vector<std::string> FontconfigFaces::JapaneseFamilies() const {
  PatternPtr pattern = JapanesePattern();
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr));
  if (!objects) throw std::bad_alloc();
  FontSetPtr fonts(FcFontList(config_->config, pattern.get(), objects.get()));
  std::vector<std::string> families;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    families.push_back(DisplayFamily(fonts->fonts[i]));
  }
  return families;
}

std::optional<FaceFile> FontconfigFaces::Resolve(std::string_view face, int weight) const {
  std::optional<FacePitch> pitch = WindowsGothicPitch(face);
  if (!pitch) {
    const std::string name(face);
    const std::string wanted = FoldFaceName(name);
    FontSetPtr fonts = config_->Sorted(name, weight);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
      FcPattern* font = fonts->fonts[i];
      // Sorting ranks the faces but does not filter them, so candidates are checked here; the
      // first hit is the best ranked.
      if (IsScalable(font) && CoversJapanese(font) && HasFamily(font, wanted)) {
        return DescribeFace(font);
      }
    }
    pitch = FacePitch::kFixed;
  }
  const bool wantFixed = *pitch == FacePitch::kFixed;
  FontSetPtr fonts = config_->Sorted("sans-serif", weight);
  // Best-ranked fallbacks, borrowed from fonts and so described before it is destroyed. If fixed
  // pitch is wanted and the list holds a Latin face, a proportional Japanese face and a fixed
  // Japanese one, in that order, the loop records the first two and returns the third.
  FcPattern* japanese = nullptr;
  FcPattern* scalable = nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    if (!IsScalable(font)) continue;
    if (scalable == nullptr) scalable = font;
    if (!CoversJapanese(font)) continue;
    if (IsFixedPitch(font) == wantFixed) return DescribeFace(font);
    if (japanese == nullptr) japanese = font;
  }
  if (japanese != nullptr) return DescribeFace(japanese);
  if (scalable != nullptr) return DescribeFace(scalable);
  return std::nullopt;
}

}  // namespace platform
