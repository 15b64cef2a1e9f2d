// A message window drawn on the real compositor with the installed Japanese Gothic: speaker
// name, a link and the frame buttons. The picture stays in the build tree for a person to
// look at; the test checks that the text has ink and that a click on the link's character
// sets the pending link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composed_png.h"
#include "foundation/input_state.h"
#include "foundation/library/cp932.h"
#include "foundation/settings.h"
#include "game/framed_text.h"
#include "game/message_window.h"
#include "game/recording_host.h"
#include "graphics/compositor.h"
#include "graphics/image.h"
#include "platform/fonts/freetype_fonts.h"
#include "platform/headless/sound_sink.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"

namespace {

std::string Sjis(const char* utf8) { return duzaz::Utf8ToCp932(utf8).value(); }

struct Rgba {
  uint8_t r, g, b, a;
};

// Straight-alpha pixels, blue first.
void FillBox(TImage& image, int x0, int y0, int w, int h, Rgba c) {
  uint8_t* p = image.GetPixelData();
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t* px = p + (static_cast<size_t>(y) * image.GetWidth() + x) * 4;
      px[0] = c.b, px[1] = c.g, px[2] = c.r, px[3] = c.a;
    }
  }
}

TImage Clear(int w, int h) {
  TImage image;
  image.Create(w, h, 0x00000000u);
  return image;
}

// The window pictures: a frame panel, three states of the frame buttons, the new-text mark,
// the click-wait icon strip and an empty overlay.
void LoadWindowPictures(TOstrel& o) {
  TImage frame = Clear(1280, 960);
  FillBox(frame, 40, 800, 1200, 150, {20, 30, 70, 255});
  FillBox(frame, 40, 800, 1200, 3, {200, 200, 255, 255});
  o.LoadSlotFromImage(kFirstFramePictureSlot, frame);
  const Rgba states[] = {{90, 90, 140, 255}, {160, 160, 230, 255}, {240, 200, 90, 255}};
  for (int s = 0; s < 3; ++s) {
    TImage buttons = Clear(1280, 960);
    for (int y : {824, 854, 884, 914}) FillBox(buttons, 1166, y + 2, 38, 26, states[s]);
    o.LoadSlotFromImage(kFrameButtonNormalSlot + s, buttons);
  }
  TImage mark = Clear(1280, 960);
  FillBox(mark, 1200, 780, 12, 12, {255, 80, 80, 255});
  o.LoadSlotFromImage(kNewTextMarkSlot, mark);
  TImage icon = Clear(960, 32);
  for (int f = 0; f < 30; ++f)
    FillBox(icon, f * 32 + 8, 8 + f % 4 * 4, 16, 8, {255, 255, 255, 255});
  o.LoadSlotFromImage(kClickWaitIconSlot, icon);
  o.LoadSlotFromImage(kWindowOverlaySlot, Clear(1280, 960));
}

TEST(MessageWindowFonts, DrawsAWindowWithNameLinkAndFrameButtons) {
  platform::FreetypeFontService fonts;
  TOstrel o;
  o.SetFontService(&fonts);
  std::vector<TFontParameter> layers(1);
  layers[0].width = layers[0].height = 28;
  o.Initialize(1280, 960, 1024, 256, 1, layers, 1.0f, false);
  LoadWindowPictures(o);
  platform::HeadlessSoundSink sink;
  TSoundManager sound;
  sound.Start(&sink.Device(), 2, 1, false, std::nullopt, 0, false);
  TSettings settings(false);
  settings.FontDecoration = 1;
  gGameState.Reset();
  gAllText.DeleteAll();
  ResetWindowLayouts();
  GetFrameButtons().Reset();
  struct : TGameHost {
    void SetPointerCursor(int) override { ++pointerShown; }
    int pointerShown = 0;
  } host;
  const game_test::InstalledHost installed{host};

  auto window = std::make_unique<TFramedText>();
  ASSERT_TRUE(window->Setup(26, 3, 0, 0, 0, 0, false, 0));
  window->SetBytes(
      Sjis("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
           "何でも薄暗いじめじめした所で泣いていた事だけは記憶している。"));
  window->Layout(settings);
  window->NameLine.SetBytes(Sjis("吾輩"));
  window->NameLine.Layout(settings);
  window->AddLink(4, 2, 123);  // であ
  window->PrerenderGlyphs(o);
  window->Reveal(1000);
  gAllText.InsertNewest(std::move(window));

  TInputState input;
  input.X = 1180;
  input.Y = 860;  // over the skip button
  o.BeginCues(true);
  o.AddFill(0, 0, 1280, 960, 0x406080, 1.0f, 0);
  DrawMessageWindows(o, settings, input, true, true, nullptr);
  HandleMessageWindowInput(o, sound, settings, input, nullptr);
  o.ComposeNow();
  test_support::WriteComposedPng(
      o, std::string(YOMITE_TEST_OUTPUT) + "/message_window_ipa_gothic.png");

  // Ink in the first line's band, bright against the dark panel.
  const auto pixels = o.LockBackBuffer();
  int bright = 0;
  for (int y = 832; y < 832 + 28; ++y) {
    for (int x = 320; x < 320 + 26 * 26; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * 1280 + x) * 4];
      bright += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
    }
  }
  EXPECT_GT(bright, 2000);

  // A press on で (column 4 of line 0) takes the link.
  input.X = 320 + 4 * 26 + 13;
  input.Y = 832 + 14;
  input.PressButton(ButtonLeft, SourceMouse);
  o.BeginCues(true);
  DrawMessageWindows(o, settings, input, true, true, nullptr);
  EXPECT_EQ(gPendingLinkTarget, 123);
  EXPECT_EQ(gPendingLinkIndex, 0);
  EXPECT_EQ(input.Buttons[ButtonLeft].Clicked, 0);
  EXPECT_EQ(host.pointerShown, 1);

  gAllText.DeleteAll();
  gGameState.Reset();
}

}  // namespace
