// The property composition rests on: after any sequence of lists, each composed against the
// one before, the back buffer equals the list drawn cue by cue from scratch, and every
// pixel that changed lies inside the reported rectangles.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "graphics/compositor.h"
#include "graphics/compositor_fixture.h"

namespace {

using namespace compositor_test;
using platform::Rect;

// One cue of the vocabulary, kept as data so that lists can be edited between frames.
struct Item {
  int kind = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int slot = kOpaqueSlot;
  int sx = 0, sy = 0;
  int colour = 0;
  float opacity = 1.0f;
  int blend = BlendNormal;
  int stamp = 0;
  // Text cues: the text and its spacing (a line step below the cell height cuts glyphs off
  // at the text's lower edge until a next line follows).
  std::string text;
  int pitch = 24, line_step = 26;
};

// The pieces texts are made of: characters of one and two bytes, line feeds and a lead byte
// whose trail may follow later. InitScene and RunSequences prepare every character.
constexpr std::string_view kTextPieces[] = {"a",        "b", "\x82\xa0", "\n",  "c",
                                            "\x88\x9f", "x", "\x82",     "\xa0"};
constexpr std::string_view kPreparedCharacters =
    "ab\x82\xa0"
    "cdxyz\x88\x9f";

std::string RandomText(std::mt19937& rng, int pieces) {
  std::string text;
  for (int i = 0; i < pieces; ++i) {
    text +=
        kTextPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kTextPieces) - 1)(rng)];
  }
  return text;
}

// With cut glyphs, a text's line step may be below its cell height: the lower part of its
// last line then lies outside the text's extent and is drawn only inside the tiles the
// extent touches, which no drawing from scratch reproduces.
Item RandomItem(std::mt19937& rng, int width, int height, bool cut_glyphs = false) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Item it;
  it.kind = pick(0, 8);
  it.x = pick(-60, width + 10);
  it.y = pick(-60, height + 10);
  it.w = pick(0, 3) == 0 ? 0 : pick(1, 140);
  it.h = pick(0, 3) == 0 ? 0 : pick(1, 120);
  static const int kSlots[] = {kOpaqueSlot, kBandsSlot, kBandsRleSlot, kNoPixelsSlot};
  it.slot = kSlots[pick(0, 3)];
  it.sx = pick(-10, 60);
  it.sy = pick(-10, 40);
  it.colour = pick(0, 0xffffff);
  static const float kOpacities[] = {1.0f, 1.0f, 0.5f, 0.999f, 0.25f};
  it.opacity = kOpacities[pick(0, 4)];
  it.blend = pick(0, 4) == 0 ? BlendAdd : BlendNormal;
  it.stamp = pick(0, 1);
  it.text = pick(0, 2) == 0 ? std::string(kSceneTexts[pick(0, 1)]) : RandomText(rng, pick(0, 8));
  if (pick(0, 1) == 0) {
    it.pitch = 20;
    it.line_step = cut_glyphs ? 18 : 27;
  }
  return it;
}

bool IsText(const Item& it) { return it.kind == 6 || it.kind == 7; }

// The text of a text item grows by a few pieces, loses a few bytes (perhaps half a
// character), or is replaced.
void EditText(Item& it, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 3)) {
    case 0:
    case 1:
      it.text += RandomText(rng, pick(1, 3));
      break;
    case 2:
      it.text.resize(it.text.size() - std::min<std::size_t>(it.text.size(), pick(1, 3)));
      break;
    default:
      it.text = RandomText(rng, pick(0, 8));
      break;
  }
  if (it.text.size() > 40) it.text.resize(40);
}

void Add(TOstrel& o, const Item& it) {
  switch (it.kind) {
    case 0:
    case 1:
      o.AddImage(it.x, it.y, it.slot, it.opacity, it.blend, it.stamp);
      break;
    case 2:
      o.AddImagePart(it.x, it.y, it.slot, it.sx, it.sy, it.w, it.h, it.opacity, it.blend, it.stamp);
      break;
    case 3:
    case 4:
      o.AddFill(it.x, it.y, it.w, it.h, it.colour, it.opacity, it.blend);
      break;
    case 5:
      o.AddFill(it.x, it.y, it.w, it.h, it.colour, 1.0f, BlendNormal);
      break;
    case 6:
      o.AddText(it.x, it.y, it.stamp, it.text, it.pitch, it.line_step, it.colour, it.opacity);
      break;
    case 7:
      o.AddTextOutline(it.x, it.y, 2, it.text, it.pitch, it.line_step, 0, 1.0f);
      break;
    default:
      o.AddRefresh(it.x, it.y, it.w, it.h, it.stamp);
      break;
  }
}

// How a list changes: its texts most frames as a message reveals itself, with cues added
// and removed; or at rest, its texts seldom and its cues in place once it has eight.
enum class Texts { Reveal, AtRest };

// A new list from the last: most cues kept, some changed, added or removed.
void Edit(std::vector<Item>& list, std::mt19937& rng, int width, int height, bool cut_glyphs,
          Texts texts) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (Item& it : list) {
    if (!IsText(it)) continue;
    if (texts == Texts::Reveal ? pick(0, 2) != 0 : pick(0, 9) == 0) EditText(it, rng);
  }
  const int edits = pick(0, 3);
  for (int e = 0; e < edits; ++e) {
    const int op = texts == Texts::AtRest && list.size() >= 8 ? pick(2, 3) : pick(0, 3);
    const auto at =
        list.empty() ? 0 : static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1));
    if (op == 0 || list.empty()) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())),
                  RandomItem(rng, width, height, cut_glyphs));
    } else if (op == 1) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (op == 2) {
      list[at] = RandomItem(rng, width, height, cut_glyphs);
    } else {
      list[at].x += pick(-40, 40);
      list[at].stamp ^= 1;
    }
  }
  if (list.size() > 20) list.resize(20);
}

void ExpectChangesReported(const std::vector<std::uint8_t>& before,
                           const std::vector<std::uint8_t>& after, const Composed& c, int width) {
  for (std::size_t i = 0; i < after.size() / 4; ++i) {
    if (std::equal(&before[4 * i], &before[4 * i] + 4, &after[4 * i])) continue;
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    const Rect& row = c.rows[static_cast<std::size_t>(y / 32)];
    ASSERT_TRUE(c.bounding.Contains({x, y}) && row.Contains({x, y}))
        << "a changed pixel at (" << x << ", " << y << ") was not reported";
  }
}

// One effect on a scene slot, changing its pixels in place under cues that may stay equal.
void ApplyRandomEffect(TOstrel& o, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int slot = pick(kOpaqueSlot, kBandsRleSlot);
  switch (pick(0, 8)) {
    case 0:
      o.SetSlotOpacity(slot, pick(-20, 80), pick(-20, 60), pick(0, 90), pick(0, 70),
                       pick(0, 4) / 4.0f);
      break;
    case 1:
      o.FadeSlotHorizontal(slot, pick(-20, 80), pick(-20, 60), pick(1, 90), pick(1, 70), 0.0f, 1.0f,
                           1.0f, pick(0, 1) == 1, pick(0, 1) == 1);
      break;
    case 2:
      o.FadeSlotVertical(slot, pick(-20, 80), pick(-20, 60), pick(1, 90), pick(1, 70), 1.0f, 0.2f,
                         2.0f, true, false);
      break;
    case 3:
      o.MirrorSlot(slot, pick(0, 1) == 1, pick(0, 1) == 1);
      break;
    case 4:
      o.ToneSlot(slot, 0x102030, 0x808080, 0xf0e0d0, pick(0, 1) * 0.3f);
      break;
    case 5:
      o.GammaSlot(slot, -1.0f, 0.5f, 2.0f);
      break;
    case 6:
      o.RuleTransition(slot, kOpaqueSlot, kBandsRleSlot, pick(0, 200), pick(0, 255));
      break;
    default:
      o.Mosaic(slot, pick(0, 1) == 0 ? slot : kOpaqueSlot, pick(0, 3), pick(0, 2));
      break;
  }
}

// Each list is composed against the one before, and drawn in full through the tiles by a
// second compositor that composes every list afresh: the two frames are equal, and equal to
// the list drawn from scratch unless glyphs are cut. Every changed pixel is reported.
void RunSequences(int width, int height, std::uint16_t cpu_flags, unsigned seed,
                  bool cut_glyphs = false, Texts texts = Texts::Reveal) {
  std::mt19937 rng(seed);
  TOstrel o, afresh;
  for (TOstrel* t : {&o, &afresh}) {
    InitScene(*t, width, height, cpu_flags);
    for (int layer = 0; layer < 3; ++layer) t->PrepareText(layer, kPreparedCharacters);
  }
  auto pixels = [](TOstrel& t) {
    const auto p = t.LockBackBuffer();
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  std::vector<Item> list;
  for (int frame = 0; frame < 80; ++frame) {
    Edit(list, rng, width, height, cut_glyphs, texts);
    const auto before = pixels(o);
    const int event = std::uniform_int_distribution<int>(0, 19)(rng);
    if (event == 0) {
      // A reload goes through the slot's release, which forgets a composed list using it.
      const int slot = std::uniform_int_distribution<int>(kOpaqueSlot, kBandsRleSlot)(rng);
      o.LoadSlot(slot, SceneSlotFile(slot));
      afresh.LoadSlot(slot, SceneSlotFile(slot));
    }
    // Effects keep the list as it is (stamps unchanged or not) and change the pixels.
    if (event >= 2 && event <= 4) {
      std::mt19937 same = rng;
      ApplyRandomEffect(o, rng);
      ApplyRandomEffect(afresh, same);
    }
    const CueList build = [&](TOstrel& t) {
      for (const Item& it : list) Add(t, it);
    };
    afresh.BeginCues(true);
    build(afresh);
    afresh.ComposeNow();
    if (event == 1) {
      o.BeginCues(true);
      build(o);
      o.ComposeNow();
      continue;
    }
    const Composed c = BuildAndCompose(o, build);
    const std::vector<std::uint8_t> after = pixels(o);
    ASSERT_TRUE(after == pixels(afresh))
        << "seed " << seed << " frame " << frame << ": incremental composition differs";
    if (!cut_glyphs) {
      ASSERT_TRUE(after == DrawnFromScratch(o, o.ComposedCues()))
          << "seed " << seed << " frame " << frame << ": composition differs from scratch";
    }
    ExpectChangesReported(before, after, c, width);
  }
}

// A wipe over cues that change, forgotten lists, recaptures of its picture and effects: after
// each step the screen holds the cues with every step of the wipe so far drawn in turn.
void RunWipe(int pattern, int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TOstrel o;
  InitScene(o, width, height);
  constexpr int kWipeSlot = 10;
  auto capture = [&](int colour) {
    o.BeginCues(true);
    o.AddFill(0, 0, width, height, colour, 1.0f, BlendNormal);
    o.AddImage(pick(0, 60), pick(0, 40), kOpaqueSlot, 1.0f, BlendNormal, 0);
    o.AddFill(pick(0, 100), pick(0, 80), 50, 40, 0x10f040, 0.5f, BlendNormal);
    o.ComposeNow();
    o.CaptureScreen(kWipeSlot, false);
  };
  capture(0x4080c0);
  std::vector<Item> below, above;
  for (int i = 0; i < 3; ++i) below.push_back(RandomItem(rng, width, height));
  above.push_back(RandomItem(rng, width, height));
  const int last = pattern == 9 ? 34 : pattern <= 4 ? 31 : 38;
  for (int step = 0; step < last; step += pick(0, 4) == 0 ? 2 : 1) {
    const int event = pick(0, 11);
    if (event == 0) capture(pick(0, 0xffffff));
    if (event == 1) {
      o.BeginCues(true);
      o.AddFill(0, 0, 30, 30, 0xffffff, 1.0f, BlendNormal);
      o.ComposeNow();
    }
    if (event == 2) Edit(below, rng, width, height, false, Texts::Reveal);
    if (event == 3) Edit(above, rng, width, height, false, Texts::Reveal);
    if (event == 4) ApplyRandomEffect(o, rng);
    // Effects that keep the picture opaque, so that drawing a line again changes nothing.
    if (event == 5) o.MirrorSlot(kWipeSlot, true, pick(0, 1) == 1);
    if (event == 6) o.GammaSlot(kWipeSlot, 0.5f, -1.0f, 1.0f);
    const auto before = [&] {
      const auto p = o.LockBackBuffer();
      return std::vector<std::uint8_t>(p.begin(), p.end());
    }();
    const Composed c = BuildAndCompose(o, [&](TOstrel& t) {
      for (const Item& it : below) Add(t, it);
      t.AddWipe(kWipeSlot, pattern, step);
      for (const Item& it : above) Add(t, it);
    });
    const auto p = o.LockBackBuffer();
    const std::vector<std::uint8_t> after(p.begin(), p.end());
    ASSERT_TRUE(after == DrawnFromScratch(o, o.ComposedCues()))
        << "pattern " << pattern << " step " << step << " event " << event;
    ExpectChangesReported(before, after, c, width);
  }
}

TEST(ComposeProperty, WipesKeepTheirProgress) {
  for (int pattern = 1; pattern <= 9; ++pattern) {
    SCOPED_TRACE(pattern);
    RunWipe(pattern, 224, 160, static_cast<unsigned>(pattern));
    RunWipe(pattern, 203, 150, static_cast<unsigned>(pattern + 20));
  }
}

TEST(ComposeProperty, IncrementalEqualsFromScratch) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    RunSequences(224, 160, 0, seed);
  }
}

// At rest most of a list stays as it was while a few cues apart from each other change (a
// sprite's blink below the message window's texts, the wait mark above them).
TEST(ComposeProperty, IncrementalEqualsFromScratchWithTextsAtRest) {
  for (unsigned seed = 70; seed <= 73; ++seed) {
    SCOPED_TRACE(seed);
    RunSequences(224, 160, 0, seed, false, Texts::AtRest);
    RunSequences(224, 160, 0, seed + 10, true, Texts::AtRest);
  }
}

TEST(ComposeProperty, IncrementalEqualsAfreshWithGlyphsCutByTheirExtent) {
  for (unsigned seed = 50; seed <= 53; ++seed) {
    SCOPED_TRACE(seed);
    RunSequences(224, 160, 0, seed, true);
  }
}

TEST(ComposeProperty, IncrementalEqualsFromScratchOnEveryBlitterPathAndOddSizes) {
  const std::uint16_t paths[] = {0, CpuMmx, CpuMmx | CpuSse | CpuSse2};
  unsigned seed = 100;
  for (std::uint16_t flags : paths) {
    SCOPED_TRACE(flags);
    RunSequences(203, 150, flags, seed++);
  }
}

}  // namespace
