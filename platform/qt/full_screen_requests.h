// FullScreenRequests: full screen of a window whose compositor grants it in its own time, as
// Wayland's does: what the program wants, the request still owed an answer, and what the
// compositor said last.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::qt {

// The compositor answers a request with a configure of the window that holds its states; one
// sent before it saw the request (a change of the keyboard's focus) can come first, so only a
// report of the state asked for answers. A request answered by no such report within
// kAnswerMilliseconds was refused: the window stays as the compositor keeps it. One request
// is out at a time; what the program wants meanwhile is asked once the answer has come. A
// report that comes unasked (the compositor's own doing) is the window's state from then on.
class FullScreenRequests {
 public:
  static constexpr std::uint32_t kAnswerMilliseconds = 1000;

  // What the window must do after a step, in this order.
  struct Steps {
    // Take this form (true: full screen's, false: the window's); none: keep the one it has.
    std::optional<bool> layOut;
    // Ask the compositor for this state.
    std::optional<bool> ask;
    // The state is no longer the one the program last wanted: it must follow Wanted().
    bool programMustFollow = false;
  };

  // The program's wish. Full screen's form is taken as it is asked for, so that the compositor
  // sees a window it may lay over the screen; the window's comes back with the answer.
  Steps Want(bool on, std::uint32_t now);
  // A configure of the window from the compositor, with the state it holds.
  Steps Reported(bool on, std::uint32_t now);
  // Called every pass: gives up a request whose answer is late.
  Steps Wait(std::uint32_t now);

  // What the program is told the state is.
  bool Wanted() const { return wanted_; }
  // The form the window is in.
  bool LaidOut() const { return form_; }
  bool ReportedState() const { return reported_; }
  bool Awaiting() const { return asked_.has_value(); }

 private:
  Steps Ask(bool on, std::uint32_t now);
  // Takes the compositor's state as the window's and the program's.
  Steps Follow(bool on);
  std::optional<bool> TakeForm(bool on);

  bool wanted_ = false;
  bool reported_ = false;
  bool form_ = false;
  std::optional<bool> asked_;
  std::uint32_t askedAt_ = 0;
};

}  // namespace platform::qt
