// The extras fixture's pictures, set-up and helpers.
#include "extras_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/program_paths.h"
#include "game/game_run.h"
#include "graphics/image.h"
#include "screens/extras.h"
#include "screens/title_screen.h"
#include "sound/music_component.h"
#include "system_sound_bank.h"

namespace screens_test {

// Builds the pictures for the title and extras screens, packs them into an archive and sets up a
// headless game around them. Pictures start as BGRA pixels from Solid and Box. Backgrounds and
// thumbnails are then encoded as JPEG frames, and buttons as RGB frames placed on a larger screen.
// The constructor writes and loads that archive before a test body runs. The test then feeds
// pointer input, runs ticks and reads back cues, sounds, slot pixels and flag words.
tools::SgPicture Solid(int width, int height, uint32_t rgb) {
  tools::SgPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  Box(picture, 0, 0, width, height, rgb);
  return picture;
}

// Both edges are clamped to the picture, so a box that hangs over the side is trimmed rather than
// moved: x = -5 with w = 10 fills columns 0 to 4.
void Box(tools::SgPicture& picture, int x, int y, int w, int h, uint32_t rgb) {
  const int x0 = std::clamp(x, 0, picture.width), x1 = std::clamp(x + w, 0, picture.width);
  const int y0 = std::clamp(y, 0, picture.height), y1 = std::clamp(y + h, 0, picture.height);
  // A negative width would turn into a huge size_t below. Rows need no such check, since the loop
  // over them simply does not run.
  if (x0 >= x1) return;
  // One row of the box, copied onto every row it covers.
  std::vector<uint8_t> run(static_cast<size_t>(x1 - x0) * 4);
  for (size_t i = 0; i < run.size(); i += 4) {
    // Bytes are stored blue, green, red, alpha, so the lowest byte of 0xRRGGBB comes first.
    run[i] = static_cast<uint8_t>(rgb);
    run[i + 1] = static_cast<uint8_t>(rgb >> 8);
    run[i + 2] = static_cast<uint8_t>(rgb >> 16);
    run[i + 3] = 255;
  }
  const size_t stride = static_cast<size_t>(picture.width) * 4;
  for (int row = y0; row < y1; ++row) {
    std::memcpy(&picture.bgra[static_cast<size_t>(row) * stride + static_cast<size_t>(x0) * 4],
                run.data(), run.size());
  }
}

std::vector<uint8_t> SgFile(const tools::SgPicture& picture) {
  const auto file = tools::WriteSgFile(0, false, picture);
  // A failed encode marks the test as failed but lets it run on with an empty file.
  EXPECT_TRUE(file.has_value());
  return file.value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> JpegSgFile(const tools::SgPicture& picture) {
  tools::SgJpegFields fields;
  fields.full_width = fields.width = static_cast<uint16_t>(picture.width);
  fields.full_height = fields.height = static_cast<uint16_t>(picture.height);
  fields.seed = 0x1234;
  tools::SgFileWriter writer;
  writer.AddJpegFrame(fields, tools::EncodeJpeg(picture));
  return writer.Finish();
}

// Compares the three colour channels with a tolerance of 6, but the top byte exactly. SlotPixel's
// 0xff000000 for a missing pixel is therefore never near black, 0x000000.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d < -6 || d > 6) return false;
  }
  return (a >> 24) == (b >> 24);
}

// No channel overflows into the next up to 17, which gives 0xcac8c6. Neighbours differ by 10 in
// red and 8 in green, more than Near allows, so they stay distinct after JPEG encoding.
uint32_t ThumbnailColour(int number) {
  return 0x204060u + static_cast<uint32_t>(number) * 0x0a0806u;
}

namespace {

// The title base: a dark blue field with a light band where the menu stands.
tools::SgPicture TitleBase() {
  tools::SgPicture p = Solid(1280, 960, 0x102040);
  Box(p, 0, 120, 1280, 160, 0x304878);
  Box(p, 500, 320, 280, 290, 0x1c3058);
  return p;
}

// A frame of the part at (x, y) of a full-screen picture: the button pictures are mostly
// empty, and the whole screen would take long to write.
std::vector<uint8_t> FramedSg(const tools::SgPicture& part, int x, int y) {
  tools::SgRgbFields fields;
  fields.storage_type = 0;
  // The full size is the screen's, while x, y, width and height give the part that really holds
  // pixels.
  fields.full_width = 1280;
  fields.full_height = 960;
  fields.x = static_cast<uint16_t>(x);
  fields.y = static_cast<uint16_t>(y);
  fields.width = static_cast<uint16_t>(part.width);
  fields.height = static_cast<uint16_t>(part.height);
  const auto payload = tools::EncodeSgPayload(0, false, part);
  EXPECT_TRUE(payload.has_value());
  tools::SgFileWriter writer;
  writer.AddRgbFrame(fields, payload.value_or(std::vector<uint8_t>{}));
  return writer.Finish();
}

// Button pictures: every title button's rectangle in the look's colour.
std::vector<uint8_t> TitleButtons(uint32_t rgb) {
  tools::SgPicture p = Solid(207, 231, 0x000000);
  const int tops[] = {347, 405, 462, 520};
  // The tops are screen rows and the picture starts at row 347, so 405 becomes row 62 here. The
  // last box ends at row 227 of 231, which leaves a border of 4 pixels.
  for (const int y : tops) Box(p, 4, y - 347 + 4, 207 - 8, 50, rgb);
  return FramedSg(p, 533, 347);
}

tools::SgPicture ExtrasBase(uint32_t rgb) {
  tools::SgPicture p = Solid(1280, 960, rgb);
  Box(p, 0, 0, 1280, 40, 0x000000);
  return p;
}

std::vector<uint8_t> BackButton(uint32_t rgb) {
  tools::SgPicture p = Solid(240, 90, 0x000000);
  Box(p, 6, 6, 240 - 12, 90 - 12, rgb);
  return FramedSg(p, 1008, 60);
}

tools::SgPicture Thumbnail(int number) {
  tools::SgPicture p = Solid(235, 176, ThumbnailColour(number));
  // The bar grows by 8 pixels per number, from 28 at 1 to 156 at 17, and still fits the width of
  // 235.
  Box(p, 10, 10, 20 + number * 8, 20, 0xf0f0f0);
  return p;
}

// Declared ahead because ExtrasPictures below calls it before its definition. The two unnamed
// namespaces in this file are one and the same.
std::vector<tools::PkEntry> MakeExtrasPictures();

}  // namespace

std::vector<tools::PkEntry> ExtrasPictures() {
  // Made once: the big pictures take a while to encode.
  static const std::vector<tools::PkEntry> pictures = MakeExtrasPictures();
  // Returns a copy, so a caller can add or move entries without changing the cached set.
  return pictures;
}

namespace {

std::vector<tools::PkEntry> MakeExtrasPictures() {
  std::vector<tools::PkEntry> entries = {
      {"title/title_base.sg", JpegSgFile(TitleBase())},
      {"title/title_button_normal.sg", TitleButtons(0x5070a0)},
      {"title/title_button_rollover.sg", TitleButtons(0xe0c060)},
      {"title/cgmode_base.sg", JpegSgFile(ExtrasBase(0x283828))},
      {"title/cgmode_button_normal.sg", BackButton(0x608060)},
      {"title/cgmode_button_rollover.sg", BackButton(0xc0e0a0)},
      {"title/scenemode_base.sg", JpegSgFile(ExtrasBase(0x382828))},
      {"title/scenemode_button_normal.sg", BackButton(0x806060)},
      {"title/scenemode_button_rollover.sg", BackButton(0xe0a0a0)},
  };
  for (int n = 1; n <= 17; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "title/thumb_%02d.sg", n);
    entries.push_back({name, JpegSgFile(Thumbnail(n))});
  }
  return entries;
}

}  // namespace

ExtrasFixture::ExtrasFixture() {
  // Set before anything is loaded, so that failed files are recorded instead of reaching another
  // handler. It captures this and must be removed before the fixture goes away.
  SetFileErrorHandler([this](std::string_view name, TFileErrorKind) {
    prompts.emplace_back(name);
    return false;
  });
  // Clears what an earlier test may have left in the global host and screens.
  ResetGameHost();
  ResetExtrasScreens();
  std::vector<TOstrel::TFontParameter> fonts(7);
  renderer.Initialize(1280, 960, 1024, 256, 7, fonts, 1.0f, false, nullptr);
  sound.LoadBank(0, test_support::SystemSoundBank());
  settings.SoundEnable = 1;
  settings.MusicEnable = 1;
  // The archive has to be on disk before LoadGameData runs.
  WriteArchive("misc/grp.pk", ExtrasPictures());
  LoadGameData(renderer, sound, settings);
  // Drops the prompts raised while loading, so a test sees only its own.
  prompts.clear();
  InstallGameHost(host);
}

ExtrasFixture::~ExtrasFixture() {
  ResetExtrasScreens();
  ResetGameHost();
  // The handler writes to prompts through this, so it must not outlive the fixture.
  SetFileErrorHandler({});
}

void ExtrasFixture::WriteArchive(const std::string& path, std::vector<tools::PkEntry> entries) {
  folder.Write(path, tools::WritePk(std::move(entries)).bytes);
}

bool ExtrasFixture::StartGame(const std::string& source) {
  // The module is written first because the game data is loaded again from the folder afterwards.
  WriteModule("start", source);
  LoadGameData(renderer, sound, settings);
  prompts.clear();
  return Start();
}

TExtrasResult ExtrasFixture::RunMachine() {
  TTick tick = MakeTick();
  const TExtrasResult result = RunExtras(tick);
  // Clearing the events after the run means that a press is seen by one run only.
  input.BeginFrame();
  return result;
}

void ExtrasFixture::MoveTo(int x, int y) {
  input.X = x;
  input.Y = y;
}

void ExtrasFixture::PressLeft() {
  // Sends the click event and also holds the button down until ReleaseLeft is called.
  input.ClickButton(ButtonLeft, SourceMouse);
  input.PressButton(ButtonLeft, SourceMouse);
}

void ExtrasFixture::ReleaseLeft() { input.ReleaseButton(ButtonLeft); }

void ExtrasFixture::PressRight() {
  input.ClickButton(ButtonRight, SourceMouse);
  input.PressButton(ButtonRight, SourceMouse);
  // Released at once, so a right press needs no matching call.
  input.ReleaseButton(ButtonRight);
}

std::vector<TCue> ExtrasFixture::Cues() const {
  const std::span<const TCue> cues = renderer.BuildingCues();
  return {cues.begin(), cues.end()};
}

std::vector<TCue> ExtrasFixture::SlotCues(int slot) const {
  std::vector<TCue> out;
  for (const TCue& cue : renderer.BuildingCues()) {
    if (cue.kind == CueImage && cue.slot_or_layer == slot) out.push_back(cue);
  }
  return out;
}

std::vector<TCue> ExtrasFixture::TextCues() const {
  std::vector<TCue> out;
  for (const TCue& cue : renderer.BuildingCues()) {
    if (cue.kind == CueText) out.push_back(cue);
  }
  return out;
}

std::vector<int> ExtrasFixture::TakeSystemSounds() { return test_support::TakeBankSounds(sound); }

// Takes screen coordinates and reads only the slot's first frame. For a frame placed at (1008,
// 60), the point (1010, 70) is column 2 of row 10.
uint32_t ExtrasFixture::SlotPixel(int slot, int x, int y) {
  const TImageSlot* named = renderer.Slot(slot);
  if (named == nullptr || !named->HasFrames()) return 0xff000000u;
  const TFrame& frame = named->GetFrame(0);
  if (!frame.HasPixels() || x < frame.x || y < frame.y || x >= frame.x + frame.width ||
      y >= frame.y + frame.height) {
    // The top byte is set here, so this value cannot equal a real pixel, which has it at zero.
    return 0xff000000u;
  }
  const size_t width = static_cast<size_t>(frame.width);
  std::vector<uint8_t> row(width * 4);
  // Plain frames hold uncompressed rows that can be copied directly; other storage types are
  // decoded one row at a time.
  if (frame.storage == StoragePlain) {
    const auto at = frame.data.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<size_t>(y - frame.y) * width * 4);
    std::copy(at, at + static_cast<std::ptrdiff_t>(width * 4), row.begin());
  } else {
    DecodeStoredRow(frame, y - frame.y, row);
  }
  const uint8_t* p = &row[static_cast<size_t>(x - frame.x) * 4];
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

float& ExtrasFixture::Cgv(int i) {
  // The reference points into the live variables, so a test can set flags through it. The bank
  // starts at 512, so word 4 is float 516.
  return objects.Variables.Floats()[512 + static_cast<size_t>(i)];
}
float& ExtrasFixture::Hsc(int i) {
  // This bank starts at 768, so flag 14 is float 782.
  return objects.Variables.Floats()[768 + static_cast<size_t>(i)];
}

}  // namespace screens_test
