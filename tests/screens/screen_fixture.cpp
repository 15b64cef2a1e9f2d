// The screens' game-run fixture.
#include "screens/screen_fixture.h"

#include <gtest/gtest.h>

#include "foundation/library/cp932.h"
#include "game/framed_text.h"
#include "game/game_run.h"
#include "game/message_window.h"
#include "screens/save_load_screen.h"
#include "screens/system_screens.h"
#include "system_sound_bank.h"
#include "tools/pk_writer.h"
#include "tools/png_fixture_writer.h"
#include "tools/sg_writer.h"

namespace screens_test {

namespace {

struct Box {
  int x, y, w, h;
  uint32_t bgra;  // blue in the low byte
};

// A 1280 x 960 picture of the background colour with the boxes on it.
tools::SgPicture Picture(const std::vector<Box>& boxes, uint32_t background = 0) {
  tools::SgPicture picture{1280, 960, std::vector<uint8_t>(size_t{1280} * 960 * 4)};
  // There is no clipping, so a box has to lie within 1280 x 960. Later boxes replace what earlier
  // ones wrote, alpha included, without blending.
  auto fill = [&](const Box& box) {
    for (int y = box.y; y < box.y + box.h; ++y) {
      for (int x = box.x; x < box.x + box.w; ++x) {
        uint8_t* p = &picture.bgra[(static_cast<size_t>(y) * 1280 + x) * 4];
        // The lowest byte goes first: 0xff603020 is stored as 20 30 60 ff, that is blue, green,
        // red and alpha.
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(box.bgra >> (8 * i));
      }
    }
  };
  fill({0, 0, 1280, 960, background});
  for (const Box& box : boxes) fill(box);
  return picture;
}

std::vector<Box> TabBoxes(uint32_t colour) {
  std::vector<Box> boxes;
  const int xs[] = {376, 492, 600, 708, 814};
  const int ws[] = {116, 108, 108, 106, 114};
  // The boxes stay 4 pixels inside the tab on each side, so neighbouring tabs remain apart: the
  // first covers 380 to 487 and the second starts at 496.
  for (int i = 0; i < 5; ++i) boxes.push_back({xs[i] + 4, 894, ws[i] - 8, 62, colour});
  return boxes;
}

std::vector<Box> FrameBoxes(uint32_t colour) {
  std::vector<Box> boxes;
  for (const TSlotPosition& p : gSlotPositions) {
    boxes.push_back({p.X - 363, p.Y - 7, 528, 134, colour});
    // Added after its frame so that it lies on top. A thumbnail of 158 x 118 at the anchor leaves
    // a border of 2 pixels all round: 158 + 4 = 162 and 118 + 4 = 122.
    boxes.push_back({p.X - 2, p.Y - 2, 162, 122, 0xff707070u});  // the thumbnail's mount
  }
  return boxes;
}

std::vector<uint8_t> Sg(const tools::SgPicture& picture) {
  // Few colours: the palette storage keeps the archive small and quick to read.
  return *tools::WriteSgFile(2, true, picture);
}

}  // namespace

// value() throws when a text has no CP932 form, so a wrong literal stops the test at once. The way
// back falls to the raw bytes instead, so that odd screen text can still be compared and printed.
std::string Sjis(std::string_view utf8) { return duzaz::Utf8ToCp932(utf8).value(); }
std::string Utf8(std::string_view cp932) {
  return duzaz::Cp932ToUtf8(cp932).value_or(std::string(cp932));
}

std::vector<uint8_t> ThumbnailPng(uint8_t b, uint8_t g, uint8_t r, int width, int height) {
  tools::PngFixture png;
  png.header.width = static_cast<uint32_t>(width);
  png.header.height = static_cast<uint32_t>(height);
  png.header.color_type = 2;
  // Colour type 2 stores red, green, blue, the reverse of the parameters: ThumbnailPng(10, 20, 30)
  // writes 30, 20, 10.
  for (int i = 0; i < width * height; ++i) png.samples.insert(png.samples.end(), {r, g, b});
  return tools::WritePngFixture(png);
}

std::vector<uint8_t> SlotFile(std::string_view captionUtf8, std::vector<uint8_t> thumbnail,
                              std::array<uint16_t, 8> time) {
  tools::SlotFileParts parts;
  parts.time = time;
  parts.caption = tools::CaptionBytes(Sjis(captionUtf8));
  parts.thumbnail = std::move(thumbnail);
  // One small record is enough for tests that just show the slot. It is no saved game, so loading
  // such a file fails.
  parts.body = tools::WriteSaveBody(std::vector<tools::SaveRecord>{{"XXXX", {1, 2, 3, 4}, {}}});
  return tools::WriteSlotFile(parts);
}

// The screens keep their state in globals, so what an earlier test left is cleared first. The
// host, the question handler and the clock then point into this object, which must stay where it
// is until the destructor removes them.
ScreenRun::ScreenRun(platform::FontService* fonts) {
  SetFileErrorHandler({});
  GetFrameButtons().Reset();
  ResetSaveLoadScreenState();
  gSystemScreen = ScreenNone;
  InstallGameHost(host);
  SetConfirmQuestion([this](std::string_view text) {
    questions.push_back(Utf8(text));
    return answer;
  });
  SetSaveClock(&clock);
  std::vector<TFontParameter> layers(static_cast<size_t>(SystemFontCount()));
  for (int i = 0; i < SystemFontCount(); ++i) {
    layers[static_cast<size_t>(i)].width = layers[static_cast<size_t>(i)].height =
        SystemFontSize(i);
  }
  // Set before Initialize, which creates the font layers. A null argument selects the fixture's
  // own box fonts.
  renderer.SetFontService(fonts != nullptr ? fonts : &boxFonts);
  renderer.Initialize(1280, 960, 1024, 256, SystemFontCount(), layers, 1.0f, false, nullptr);
  sound.LoadBank(0, test_support::SystemSoundBank());
  settings.FontDecoration = 0;
}

ScreenRun::~ScreenRun() {
  // The session ends first, while the host is still installed. After that the globals that refer
  // to this object are reset, so none of them outlives it.
  EndGameSession(renderer, sound, settings);
  ResetConfirmQuestion();
  ResetGameHost();
  ResetSaveLoadScreenState();
  gSystemScreen = ScreenNone;
  SetSaveClock(nullptr);
}

// The same pictures for every test: made once per process.
static const std::vector<uint8_t>& SystemPictureArchive() {
  // Built on the first call and kept for the rest of the process, because drawing and packing
  // seven full-screen pictures for each test would be slow.
  static const std::vector<uint8_t> archive = [] {
    std::vector<tools::PkEntry> entries;
    auto add = [&](int slot, const tools::SgPicture& picture) {
      for (const TSystemImage& image : gSystemImages) {
        // The entry name is looked up by slot, so the archive follows gSystemImages. A slot
        // missing from that table adds nothing.
        if (image.Slot == slot) entries.push_back({std::string(image.Name) + ".sg", Sg(picture)});
      }
    };
    add(56, Picture({{0, 0, 1280, 80, 0xff603020u}}, 0xff301810u));
    add(57, Picture({{0, 0, 1280, 80, 0xff206030u}}, 0xff103018u));
    add(58, Picture(TabBoxes(0xff806040u)));
    add(59, Picture(TabBoxes(0xffc0a080u)));
    add(60, Picture(TabBoxes(0xff40c0f0u)));
    add(65, Picture(FrameBoxes(0xcf504030u)));
    add(66, Picture(FrameBoxes(0xef907050u)));
    return tools::WritePk(std::move(entries)).bytes;
  }();
  return archive;
}

void ScreenRun::WriteSystemPictures() { folder.Write("misc/grp.pk", SystemPictureArchive()); }

bool ScreenRun::Start(const std::string& source) {
  const std::vector<uint8_t> module = game_test::AssembledModule(source);
  // A source that does not assemble gives an empty module; the run stops here, before anything is
  // written or loaded.
  if (module.empty()) return false;
  WriteModule("start", module);
  LoadGameData(renderer, sound, settings);
  return ScriptRunFixture::Start();
}

bool ScreenRun::StartAtFirstMessage() { return Start() && TickUntilShown("はじめのことば"); }

// The requests are toggles: the same call opens a closed screen and closes an open one. The tick
// makes the game act on the request.
void ScreenRun::ChooseScreenCommand(bool save) {
  if (save) {
    settings.ToggleSaveScreenRequest();
  } else {
    settings.ToggleLoadScreenRequest();
  }
  Tick();
}

void ScreenRun::Click(int x, int y) {
  input.X = x;
  input.Y = y;
  // Press and release fall into separate ticks because the buttons click on release and must first
  // have seen the press. The pointer stays at the point afterwards.
  input.PressButton(ButtonLeft, SourceMouse);
  Tick();
  input.ReleaseButton(ButtonLeft);
  Tick();
}

bool ScreenRun::TickUntilShown(std::string_view utf8, int limit) {
  // Ticks before it looks, so a text already on the screen counts only if it is still drawn after
  // one more tick. The whole cue text has to match, not a part of it.
  for (int i = 0; i < limit; ++i) {
    Tick();
    for (const std::string& text : Texts()) {
      if (text == utf8) return true;
    }
  }
  return false;
}

std::vector<std::string> ScreenRun::Texts() const {
  std::vector<std::string> texts;
  for (const TCue& cue : renderer.BuildingCues()) {
    if (cue.kind == CueText) texts.push_back(Utf8(cue.Text()));
  }
  return texts;
}

std::vector<int> ScreenRun::TakeSounds() { return test_support::TakeBankSounds(sound); }

}  // namespace screens_test
