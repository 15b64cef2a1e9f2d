// TCursors: the mouse cursor the game and the file layer ask for, by cursor mode, with the rule
// that drops input gathered under a long busy cursor, and the hiding of the cursor in movies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/shell.h"

struct TSettings;
struct TInputState;

class TCursors {
 public:
  // Entries: arrows of modes 0-2, busy cursors of modes 0-2, pointer kinds 0-3 of each mode.
  static constexpr int kEntries = 18;
  static constexpr std::uint32_t kBusyHoldMilliseconds = 300;
  static constexpr int kHideFrames = 60;

  // `resetInput` asks the frame loop to drop the input events of the next frame.
  TCursors(platform::Shell& shell, platform::Clock& clock, const TSettings& settings,
           const TInputState& input, std::function<void()> resetInput);
  ~TCursors();
  TCursors(const TCursors&) = delete;
  TCursors& operator=(const TCursors&) = delete;

  // Makes the file layer's busy hooks come here (the game's requests come through the
  // program's host).
  void Install();
  void Uninstall();

  void SetArrowCursor();
  void SetBusyCursor();
  void SetPointerCursor(int kind);

  // Movies: hides at once (now) or after kHideFrames calls without a pointer movement.
  void AutoHideCursor(bool now);
  // Shows the hidden cursor again when forced or when the pointer moved since it was hidden.
  void RestoreCursor(bool force);

  platform::CursorShape Current() const { return current_; }
  bool IsHidden() const { return hidden_; }

  // The shape of table entry i (every pointer entry is an arrow: no cursors of our own).
  static platform::CursorShape Entry(int index);

 private:
  int Mode() const;
  void NoteCursorKind(bool hold);
  void Choose(int entry);
  void Show(platform::CursorShape shape);

  platform::Shell& shell_;
  platform::Clock& clock_;
  const TSettings& settings_;
  const TInputState& input_;
  std::function<void()> resetInput_;
  platform::CursorShape current_ = platform::CursorShape::Arrow;
  std::optional<platform::CursorShape> shown_;  // what the shell shows, once known
  std::optional<std::uint32_t> busyHoldStart_;
  bool hidden_ = false;
  int hideCount_ = 0;
  std::int32_t hiddenX_ = 0;
  std::int32_t hiddenY_ = 0;
  bool installed_ = false;
};
