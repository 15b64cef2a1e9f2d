#include "platform/fonts/freetype_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/fonts/fontconfig_faces.h"

namespace platform {
namespace {

// Bolder requests than this make a lighter face emboldened.
constexpr int kBoldWeight = 600;

struct Library {
  Library() {
    if (FT_Init_FreeType(&handle) != 0) throw std::runtime_error("FreeType could not start");
  }
  ~Library() { FT_Done_FreeType(handle); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  FT_Library handle = nullptr;
};

// One opened face file; fonts of every size share it through sizes of their own.
struct Face {
  Face(std::shared_ptr<Library> owner, FT_Face opened)
      : library(std::move(owner)), handle(opened) {}
  ~Face() { FT_Done_Face(handle); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  std::shared_ptr<Library> library;
  FT_Face handle;
};

// Copies a one-bit bitmap into 0/255 coverage; other pixel modes are not drawn.
bool CopyMonoBitmap(const FT_Bitmap& bitmap, int limit, Glyph& glyph) {
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr) return false;
  if (bitmap.width > static_cast<unsigned>(limit) || bitmap.rows > static_cast<unsigned>(limit)) {
    return false;
  }
  const int64_t stride = bitmap.pitch < 0 ? -int64_t{bitmap.pitch} : bitmap.pitch;
  if (stride < (int64_t{bitmap.width} + 7) / 8) return false;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
  for (int row = 0; row < glyph.height; ++row) {
    // A negative pitch stores the bottom row first.
    const int64_t line = bitmap.pitch < 0 ? glyph.height - 1 - row : row;
    const unsigned char* bits = bitmap.buffer + line * stride;
    for (int column = 0; column < glyph.width; ++column) {
      if (bits[column >> 3] & (0x80 >> (column & 7))) {
        glyph.coverage[static_cast<size_t>(row) * glyph.width + column] = 255;
      }
    }
  }
  return true;
}

class FreetypeFont final : public Font {
 public:
  // A null face gives a font without ink.
  FreetypeFont(std::shared_ptr<Face> face, std::string family, int emHeight, bool embolden)
      : face_(std::move(face)), family_(std::move(family)), em_(emHeight), embolden_(embolden) {
    if (!face_) return;
    if (FT_New_Size(face_->handle, &size_) != 0) {
      size_ = nullptr;
      return;
    }
    usable_ = FT_Activate_Size(size_) == 0 && FT_Set_Pixel_Sizes(face_->handle, 0, em_) == 0;
  }
  ~FreetypeFont() override {
    if (size_ != nullptr) FT_Done_Size(size_);
  }
  FreetypeFont(const FreetypeFont&) = delete;
  FreetypeFont& operator=(const FreetypeFont&) = delete;

  Glyph Rasterise(char32_t codePoint) override {
    Glyph glyph;
    glyph.advance = em_;
    if (!usable_ || FT_Activate_Size(size_) != 0) return glyph;
    FT_Face face = face_->handle;
    // Index 0 is the face's "missing" glyph: its advance, no ink.
    const FT_UInt index = IsUnicodeScalarValue(codePoint) ? FT_Get_Char_Index(face, codePoint) : 0;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (embolden_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    glyph.advance = static_cast<int>(std::clamp<FT_Pos>((slot->advance.x + 32) >> 6, 0, 8 * em_));
    if (index == 0 || slot->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
      return glyph;
    }
    // A face file is outside data: a bitmap far beyond the em is refused, not drawn.
    if (!CopyMonoBitmap(slot->bitmap, 8 * em_, glyph)) return glyph;
    glyph.left = std::clamp(slot->bitmap_left, -8 * em_, 8 * em_);
    glyph.top = std::clamp(slot->bitmap_top, -8 * em_, 8 * em_);
    return glyph;
  }

  std::string_view FamilyName() const override { return usable_ ? family_ : std::string_view(); }

 private:
  std::shared_ptr<Face> face_;
  std::string family_;
  int em_;
  bool embolden_;
  FT_Size size_ = nullptr;
  bool usable_ = false;
};

}  // namespace

struct FreetypeFontService::State {
  std::shared_ptr<Library> library = std::make_shared<Library>();
  FontconfigFaces faces;
  std::map<std::pair<std::string, int>, std::shared_ptr<Face>> opened;
  // Resolutions by face name and weight: every font change asks again for the same few.
  std::map<std::pair<std::string, int>, std::optional<FaceFile>> resolved;

  const std::optional<FaceFile>& Resolve(const std::string& face, int weight) {
    const auto key = std::make_pair(face, weight);
    if (const auto it = resolved.find(key); it != resolved.end()) return it->second;
    return resolved.emplace(key, faces.Resolve(face, weight)).first->second;
  }

  // The face of a file, opened on first use; null when FreeType cannot read it.
  std::shared_ptr<Face> Open(const FaceFile& file) {
    const auto key = std::make_pair(file.path, file.index);
    if (const auto it = opened.find(key); it != opened.end()) return it->second;
    FT_Face handle = nullptr;
    if (FT_New_Face(library->handle, file.path.c_str(), file.index, &handle) != 0) return nullptr;
    auto face = std::make_shared<Face>(library, handle);
    opened.emplace(key, face);
    return face;
  }
};

FreetypeFontService::FreetypeFontService() : state_(std::make_unique<State>()) {}

FreetypeFontService::~FreetypeFontService() = default;

std::vector<std::string> FreetypeFontService::ListJapaneseFaces() {
  return TidyFaceList(state_->faces.JapaneseFamilies());
}

std::unique_ptr<Font> FreetypeFontService::OpenFont(const FontRequest& request) {
  CheckEmHeight(request.emHeight);
  const std::optional<FaceFile>& file = state_->Resolve(request.face, request.weight);
  if (!file) return std::make_unique<FreetypeFont>(nullptr, std::string(), request.emHeight, false);
  const bool embolden = request.weight >= kBoldWeight && file->weight < kBoldWeight;
  return std::make_unique<FreetypeFont>(state_->Open(*file), file->family, request.emHeight,
                                        embolden);
}

}  // namespace platform
