// The engine's sync wrappers.
#include "foundation/locks.h"

#include <array>

// Implements events and a named mutex over platform objects. An event exists from Create to Close,
// and WaitForEvents gathers the raw pointers for one platform wait. The mutex tracks holding the
// name (lock_) apart from owning it (owned_), so Wait never blocks.
bool TEvent::Create(bool manualReset, bool initialState) {
  Close();
  const auto reset = manualReset ? platform::EventReset::Manual : platform::EventReset::Automatic;
  event_ = std::make_unique<platform::Event>(reset, initialState);
  return true;
}

void TEvent::Set() {
  if (event_) {
    event_->Set();
  }
}

void TEvent::Reset() {
  if (event_) {
    event_->Reset();
  }
}

void TEvent::Close() {
  Reset();
  event_.reset();
}

platform::WaitResult WaitForEvents(std::span<const TEvent> events, uint32_t timeoutMs) {
  // Keeps the loop below inside the fixed-size array.
  if (events.size() > platform::kMaxWaitEvents) {
    return {platform::WaitStatus::Failed, 0};
  }
  std::array<platform::Event*, platform::kMaxWaitEvents> handles{};
  for (size_t i = 0; i < events.size(); ++i) {
    handles[i] = events[i].Handle();
  }
  // The span stops at events.size(), leaving out the unused null slots.
  return platform::WaitForAny(std::span(handles.data(), events.size()), timeoutMs);
}

bool TMutex::Create(bool initialOwner, std::string_view name) {
  Close();
  if (name.empty() || lock_.Take(name) != platform::InstanceLockStatus::Taken) {
    return false;
  }
  owned_ = initialOwner;
  return true;
}

bool TMutex::Open(std::string_view name) {
  Close();
  opened_ = !name.empty() && platform::InstanceLock::IsHeld(name);
  return opened_;
}

// lock_ keeps the name until Close, so a later Wait can own the mutex again.
void TMutex::Release() { owned_ = false; }

bool TMutex::Wait(uint32_t /*milliseconds*/) {
  if (lock_.Held()) {
    owned_ = true;
  }
  return owned_;
}

void TMutex::Close() {
  Release();
  lock_.Release();
  opened_ = false;
}
