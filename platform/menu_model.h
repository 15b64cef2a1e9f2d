// The window's menu bar as data: popups and command items by id, with text, enabled and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell_events.h"

namespace platform {

enum class MenuEntryKind : uint8_t { Command, Popup, Separator };

// One line of a menu. Text is UTF-8 with "&" before the mnemonic letter ("&&" for an
// ampersand) and "\t" before the shortcut text shown at the right.
struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Command;
  uint32_t command = 0;  // Command entries
  uint32_t popup = 0;    // Popup entries: the handle of the menu they open
  std::string text;
  bool enabled = true;
  bool checked = false;
};

// Menus are addressed by handle (the bar is kBar); items by command id, searched through
// the bar and every popup attached below it, first match in menu order. Check marks change
// only through SetChecked: nothing here toggles them when an item is chosen.
class MenuModel {
 public:
  using Handle = uint32_t;
  static constexpr Handle kBar = 0;
  static constexpr size_t kAppend = static_cast<size_t>(-1);

  MenuModel();

  // A new empty popup, not yet attached anywhere.
  Handle NewPopup();

  // Insert before `position` (kAppend or any position past the end appends). They fail on an
  // unknown menu, and a popup can be attached once only (the bar never).
  bool InsertCommand(Handle menu, size_t position, uint32_t command, std::string_view text);
  bool InsertPopup(Handle menu, size_t position, Handle popup, std::string_view text);
  bool InsertSeparator(Handle menu, size_t position);

  // The command item becomes an entry that opens `popup`, in its place, with new text.
  bool ReplaceWithPopup(uint32_t command, Handle popup, std::string_view text);
  // Removes the command item; false when there is none.
  bool Remove(uint32_t command);

  bool SetText(uint32_t command, std::string_view text);
  bool SetEnabled(uint32_t command, bool enabled);
  bool SetChecked(uint32_t command, bool checked);

  // The first command item with this id reachable from the bar, or null.
  const MenuEntry* Find(uint32_t command) const;
  std::span<const MenuEntry> Entries(Handle menu) const;
  bool IsValid(Handle menu) const { return menu < menus_.size(); }

  // Change counters: the layout (entries added, removed, replaced) and every change at all,
  // so a toolkit mirror knows when to rebuild and when to refresh.
  uint64_t LayoutRevision() const { return layoutRevision_; }
  uint64_t Revision() const { return revision_; }

 private:
  struct Menu {
    std::vector<MenuEntry> entries;
    bool attached = false;
  };
  MenuEntry* FindMutable(uint32_t command);
  struct Location {
    Handle menu;
    size_t index;
  };
  // Depth first from `menu` through the popups attached below it, in menu order.
  std::optional<Location> Locate(uint32_t command, Handle menu = kBar) const;
  bool Insert(Handle menu, size_t position, MenuEntry entry);
  void Touch(bool layout);
  template <typename T>
  bool Change(uint32_t command, T MenuEntry::*field, T value);

  std::vector<Menu> menus_;
  uint64_t layoutRevision_ = 0;
  uint64_t revision_ = 0;
};

// A key with its modifiers, as an accelerator names it.
struct KeyChord {
  Key key = Key::None;
  uint8_t modifiers = kNoModifier;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

struct Accelerator {
  KeyChord chord;
  uint32_t command = 0;
};

// What an accelerator chord does when pressed: nothing is the answer when no entry matches,
// while a dialog is open, or when the command's menu item exists and is greyed. A command
// without any menu item still goes out (the capture command, whose item is removed).
std::optional<uint32_t> TranslateAccelerator(std::span<const Accelerator> table,
                                             const MenuModel& menu, KeyChord chord,
                                             bool dialogOpen);

// True when the chord names an entry of the table at all (the key is then not passed on as
// ordinary input, even when the command is refused).
bool IsAcceleratorChord(std::span<const Accelerator> table, KeyChord chord);

}  // namespace platform
