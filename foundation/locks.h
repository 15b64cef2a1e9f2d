// The engine's wrappers over the platform's sync objects: a critical section per sound
// channel, the events that wake the streaming threads, and the named single-instance
// mutex of the entry point.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/sync.h"

// A critical section its owning thread may enter again.
class TCriticalSection {
 public:
  void Enter() { section_.Enter(); }
  void Leave() { section_.Leave(); }

 private:
  platform::CriticalSection section_;
};

// An event that may or may not exist; every operation on a missing one does nothing.
class TEvent {
 public:
  TEvent() = default;
  TEvent(TEvent&&) noexcept = default;
  TEvent& operator=(TEvent&&) noexcept = default;
  ~TEvent() { Close(); }

  // Closes an old event first; true when the new one was made.
  bool Create(bool manualReset, bool initialState);
  void Set();
  void Reset();
  // Resets and closes the event; the wrapper then holds none.
  void Close();
  // The event to hand to a wait; null when there is none.
  platform::Event* Handle() const { return event_.get(); }

 private:
  std::unique_ptr<platform::Event> event_;
};

// Waits for any of `events` (at most platform::kMaxWaitEvents); the lowest set index wins.
// Fails when one of them holds no event.
platform::WaitResult WaitForEvents(std::span<const TEvent> events, uint32_t timeoutMs);

// A named mutex that marks the one running copy of the program. Creating it takes its name
// in one step for this process and fails when any other holder has it, so two copies
// started together can never both run; the name is released when the holder closes it or
// its process ends.
class TMutex {
 public:
  // Closes an old mutex first; true when this process now holds `name`. Every mutex of
  // the engine is named: an empty name makes none.
  bool Create(bool initialOwner, std::string_view name);
  // Closes an old mutex first; true when some holder has `name`. The handle then refers
  // to that holder's mutex, which this process can never own.
  bool Open(std::string_view name);
  void Release();
  // True when this process owns the mutex (at once for one it created; never for one it
  // opened, whatever the timeout).
  bool Wait(uint32_t milliseconds);
  // Releases and closes; the wrapper then holds none.
  void Close();
  bool HasHandle() const { return lock_.Held() || opened_; }

 private:
  platform::InstanceLock lock_;
  bool opened_ = false;
  bool owned_ = false;
};
