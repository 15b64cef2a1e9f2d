// Full screen asked of a compositor that answers in its own time, and the wait for its answer.
#include "platform/qt/full_screen_requests.h"

namespace platform::qt {
namespace {

FullScreenRequests::Steps InForm(std::optional<bool> form) {
  FullScreenRequests::Steps steps;
  steps.layOut = form;
  return steps;
}

}  // namespace

FullScreenRequests::Steps FullScreenRequests::Want(bool on, std::uint32_t now) {
  wanted_ = on;
  // Asked again once the answer owed has come (the window keeps full screen's form till then).
  if (asked_) return {};
  if (on == reported_) return InForm(TakeForm(on));
  return Ask(on, now);
}

FullScreenRequests::Steps FullScreenRequests::Reported(bool on, std::uint32_t now) {
  reported_ = on;
  if (asked_) {
    if (on != *asked_) return {};  // not the answer (yet)
    asked_.reset();
    if (on == wanted_) return InForm(TakeForm(on));
    return Ask(wanted_, now);  // the program changed its mind meanwhile
  }
  if (on == wanted_) return InForm(TakeForm(on));
  return Follow(on);
}

FullScreenRequests::Steps FullScreenRequests::Wait(std::uint32_t now) {
  if (!asked_ || now - askedAt_ < kAnswerMilliseconds) return {};
  asked_.reset();
  if (reported_ == wanted_) return InForm(TakeForm(reported_));
  return Follow(reported_);
}

FullScreenRequests::Steps FullScreenRequests::Ask(bool on, std::uint32_t now) {
  asked_ = on;
  askedAt_ = now;
  FullScreenRequests::Steps steps = InForm(on ? TakeForm(true) : std::nullopt);
  steps.ask = on;
  return steps;
}

FullScreenRequests::Steps FullScreenRequests::Follow(bool on) {
  wanted_ = on;
  FullScreenRequests::Steps steps = InForm(TakeForm(on));
  steps.programMustFollow = true;
  return steps;
}

std::optional<bool> FullScreenRequests::TakeForm(bool on) {
  if (form_ == on) return std::nullopt;
  form_ = on;
  return on;
}

}  // namespace platform::qt
