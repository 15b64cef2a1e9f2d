// The soak: the release player auto-advances the sample game on the headless services for
// an hour of game time, looping back through the title. The heap in use and the object
// pool's slots, taken each time the story comes back to the title (the same point of it
// every time round), stay where they were after the first minutes, the compositor drops no cue
// and no stream channel (music, environment, voices) plays a segment it had no sound for.
// Run by scripts/soak (label soak), not by scripts/test.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/game_objects.h"
#include "game/interpreter.h"
#include "graphics/object_pool.h"
#include "playthrough_fixture.h"
#include "script/game_state.h"
#include "sound/sound_manager.h"

namespace {

constexpr int kTicksPerMinute = 30 * 60;
constexpr int kSettledMinute = 5;

// An hour unless YOMITE_SOAK_MINUTES asks for another length (more than the settling time).
int SoakMinutes() {
  const char* asked = std::getenv("YOMITE_SOAK_MINUTES");
  const int minutes = asked != nullptr ? std::atoi(asked) : 60;
  return std::max(minutes, kSettledMinute + 2);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// The shortest segment of any stream channel, in milliseconds. The fixture waits for the
// channels' threads before it mixes a frame, so a frame shorter than this cannot reach a
// segment they had no time to refill: every underrun counted is one a player would hear.
uint32_t ShortestSegmentMilliseconds(const TSoundManager& sound) {
  uint32_t shortest = UINT32_MAX;
  for (int i = 0; i < sound.StreamCount(); ++i) {
    const TStreamChannel* channel = sound.Channel(i);
    if (channel == nullptr || !channel->IsCreated() || channel->SampleRate() == 0) continue;
    shortest = std::min(shortest, static_cast<uint32_t>(uint64_t{channel->FramesPerSegment()} *
                                                        1000 / channel->SampleRate()));
  }
  return shortest;
}

TEST(Soak, AnHourOfAutoModeLoopsThroughTheStoryWithoutGrowing) {
  TempFolder folder;
  demo_test::CopyDemoGame(folder.Path());
  folder.Write("savedata/menu.inf", std::string("AutoMode=1\n"));
  demo_test::Playthrough play(folder.Path());

  size_t settledHeap = 0;
  int settledSlots = 0, mostSlots = 0, stories = 0, laterTitles = 0;
  size_t mostHeap = 0;
  uint64_t underruns = 0;
  uint32_t longestFrame = 0, shortestSegment = UINT32_MAX;
  play.Then(
      "an hour of the story in auto mode",
      [&, frame = 0, lastModule = std::string(), wasAtTitle = false,
       lastClock = play.clock.Milliseconds()](TProgram& program) mutable {
        ++frame;
        const uint32_t now = play.clock.Milliseconds();
        longestFrame = std::max(longestFrame, now - lastClock);
        lastClock = now;
        underruns = program.Sound.StreamUnderruns();
        shortestSegment = std::min(shortestSegment, ShortestSegmentMilliseconds(program.Sound));
        // What auto mode leaves to the player: the title's first button and the first
        // choice of a menu.
        if (gWaitMode == WaitTitle && frame % 30 == 0) play.MoveTo(636, 376);
        if (gWaitMode == WaitTitle && frame % 30 == 15) play.Click(636, 376);
        if (gWaitMode == WaitSelect && frame % 30 == 0) play.MoveTo(640, 456);
        if (gWaitMode == WaitSelect && frame % 30 == 15) play.Click(640, 456);
        const TScriptFile* top = Game().ScriptSystem.Top();
        const std::string module = top != nullptr ? top->Name() : "";
        if (module == "scenario" && lastModule != "scenario") ++stories;
        lastModule = module;
        if (program.Settings.AutoMode == 0) program.Settings.ToggleAutoMode();
        EXPECT_EQ(program.Ostrel.GetCounters().dropped_cues, 0u) << "at frame " << frame;
        const bool atTitle = gWaitMode == WaitTitle;
        if (atTitle && !wasAtTitle) {
          const size_t heap = HeapInUse();
          const int slots = ObjectSlotsInUse();
          std::fprintf(stderr, "soak: the title at minute %.1f, heap %zu bytes, %d object slots\n",
                       static_cast<double>(frame) / kTicksPerMinute, heap, slots);
          if (frame <= kSettledMinute * kTicksPerMinute) {
            settledHeap = std::max(settledHeap, heap);
            settledSlots = std::max(settledSlots, slots);
          } else {
            mostHeap = std::max(mostHeap, heap);
            mostSlots = std::max(mostSlots, slots);
            ++laterTitles;
          }
        }
        wasAtTitle = atTitle;
        if (frame % kTicksPerMinute == 0) {
          // Wherever the story is: what it holds in use there, for a person reading along.
          std::fprintf(stderr,
                       "soak: minute %d, heap %zu bytes, %d object slots, %llu stream underruns, "
                       "longest frame %u ms\n",
                       frame / kTicksPerMinute, HeapInUse(), ObjectSlotsInUse(),
                       static_cast<unsigned long long>(underruns), longestFrame);
        }
        return frame >= SoakMinutes() * kTicksPerMinute;
      },
      SoakMinutes() * kTicksPerMinute + 10);
  EXPECT_EQ(play.Run(), ExitDone);
  EXPECT_EQ(play.Failure(), "");
  ASSERT_GE(laterTitles, 1) << "the story never came back to the title after the first minutes";
  EXPECT_LE(mostHeap, settledHeap + 8u * 1024 * 1024) << "the heap grows";
  EXPECT_LE(mostSlots, settledSlots) << "object slots leak";
  EXPECT_EQ(GraphicObjectCounters().pool_exhausted, 0u);
  EXPECT_EQ(GraphicObjectCounters().objects_dropped, 0u);
  EXPECT_EQ(underruns, 0u) << "stream channels played segments they had no sound for";
  EXPECT_LT(longestFrame, shortestSegment) << "a frame mixed more than a stream segment at once";
  // The story ran to its end and came back through the title more than once.
  EXPECT_GE(stories, 2);
  std::fprintf(stderr,
               "soak: the story began %d times; %llu stream underruns; longest frame %u ms, "
               "shortest stream segment %u ms\n",
               stories, static_cast<unsigned long long>(underruns), longestFrame, shortestSegment);
}

}  // namespace
