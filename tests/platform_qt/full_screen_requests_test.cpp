/*
 * Plays scripted conversations against FullScreenRequests, which stands between a program's wish
 * for full screen and a compositor that may grant, refuse or ignore it. Each step feeds in a wish,
 * a reported state or the passing of time, and names what must come back: a form to lay out, a
 * request to send, or an order for the program to follow. State carries over from step to step, so
 * their order and times matter. The times are plain numbers in the script, so nothing really
 * waits.
 */
#include "platform/qt/full_screen_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::qt {
namespace {

// One step of a conversation with a compositor: the program's wish, a configure the
// compositor sent with its state, or a pass of the frame loop at a time; and what the window
// must do after it.
struct Step {
  // Selects the call made in the loop below; a Wait step ignores `on`.
  enum class Kind { Want, Report, Wait } kind;
  bool on = false;
  std::uint32_t at = 0;
  // Empty means that nothing is to be done, which differs from false, the order to leave full
  // screen. The same holds for `ask`.
  std::optional<bool> layOut;
  std::optional<bool> ask;
  bool programMustFollow = false;
};

// Both outcomes must be spelled out, and the program is never told to follow its own wish.
Step Want(bool on, std::uint32_t at, std::optional<bool> layOut, std::optional<bool> ask) {
  return {Step::Kind::Want, on, at, layOut, ask, false};
}
// By default a report is expected to change nothing, so only the steps that matter carry more.
Step Report(bool on, std::uint32_t at, std::optional<bool> layOut = {},
            std::optional<bool> ask = {}, bool follow = false) {
  return {Step::Kind::Report, on, at, layOut, ask, follow};
}
// Passing time can undo a layout but never sends a request, so `ask` is always empty.
Step Wait(std::uint32_t at, std::optional<bool> layOut = {}, bool follow = false) {
  return {Step::Kind::Wait, false, at, layOut, {}, follow};
}

constexpr bool kIn = true;
constexpr bool kOut = false;
constexpr std::nullopt_t kNothing = std::nullopt;
constexpr std::uint32_t kLate = FullScreenRequests::kAnswerMilliseconds;

struct Conversation {
  std::string what;
  std::vector<Step> steps;
  bool wantedAtEnd;
};

TEST(FullScreenRequests, EachConversationLeavesTheWindowInTheCompositorsState) {
  // Going in is laid out at once, while going out waits for the answer. The wait ends exactly at
  // kLate: one millisecond earlier still does nothing. In the wrapping case, 0x10 - 0xFFFFFF00 is
  // 0x110 in 32 bits, only 272 milliseconds, so the time must be taken as an unsigned difference
  // and not by comparing clock values.
  const Conversation conversations[] = {
      {"granted both ways: the window's form comes back with the answer",
       {Want(kIn, 0, kIn, kIn), Report(kIn, 20), Want(kOut, 500, kNothing, kOut),
        Report(kOut, 520, kOut)},
       kOut},
      {"a configure sent before the request is not its answer",
       {Want(kIn, 0, kIn, kIn), Report(kOut, 5), Report(kIn, 30), Wait(30 + kLate)},
       kIn},
      {"refused: no configure with the state in time, and the program follows",
       {Want(kIn, 0, kIn, kIn), Report(kOut, 20), Wait(kLate - 1), Wait(kLate, kOut, true)},
       kOut},
      {"refused without any configure",
       {Want(kIn, 100, kIn, kIn), Wait(100 + kLate, kOut, true)},
       kOut},
      {"after a refusal the next wish asks again",
       {Want(kIn, 0, kIn, kIn), Wait(kLate, kOut, true), Want(kIn, 2 * kLate, kIn, kIn),
        Report(kIn, 2 * kLate + 10)},
       kIn},
      {"a grant later than the wait is the compositor's doing",
       {Want(kIn, 0, kIn, kIn), Wait(kLate, kOut, true), Report(kIn, kLate + 50, kIn, {}, true)},
       kIn},
      {"a change of mind while the answer is owed is asked once it has come",
       {Want(kIn, 0, kIn, kIn), Want(kOut, 10, kNothing, kNothing), Report(kIn, 30, kNothing, kOut),
        Report(kOut, 60, kOut)},
       kOut},
      {"out and straight back in: asked once the way out is answered",
       {Want(kIn, 0, kIn, kIn), Report(kIn, 20), Want(kOut, 100, kNothing, kOut),
        Want(kIn, 101, kNothing, kNothing), Report(kOut, 130, kNothing, kIn), Report(kIn, 160)},
       kIn},
      {"a way out never answered leaves the window in full screen, and the program follows",
       {Want(kIn, 0, kIn, kIn), Report(kIn, 20), Want(kOut, 100, kNothing, kOut), Report(kIn, 120),
        Wait(100 + kLate, kNothing, true)},
       kIn},
      {"the compositor's own full screen and its own end of it",
       {Report(kOut, 0), Report(kIn, 50, kIn, {}, true), Report(kIn, 60),
        Report(kOut, 90, kOut, {}, true)},
       kOut},
      {"the clock wraps during the wait",
       {Want(kIn, 0xFFFFFF00u, kIn, kIn), Wait(0x10u), Wait(0xFFFFFF00u + kLate, kOut, true)},
       kOut},
  };
  for (const Conversation& c : conversations) {
    SCOPED_TRACE(c.what);
    // A fresh object for each conversation, so no owed answer leaks into the next.
    FullScreenRequests requests;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      FullScreenRequests::Steps done;
      switch (step.kind) {
        case Step::Kind::Want:
          done = requests.Want(step.on, step.at);
          break;
        case Step::Kind::Report:
          done = requests.Reported(step.on, step.at);
          break;
        case Step::Kind::Wait:
          done = requests.Wait(step.at);
          break;
      }
      EXPECT_EQ(done.layOut, step.layOut) << "step " << i;
      EXPECT_EQ(done.ask, step.ask) << "step " << i;
      EXPECT_EQ(done.programMustFollow, step.programMustFollow) << "step " << i;
    }
    // Wish and layout are held to the same value, since a refusal changes the wish as well.
    EXPECT_EQ(requests.Wanted(), c.wantedAtEnd);
    EXPECT_EQ(requests.LaidOut(), c.wantedAtEnd);
    // Each script must therefore run until its last request is answered or given up.
    EXPECT_FALSE(requests.Awaiting());
  }
}

}  // namespace
}  // namespace platform::qt
