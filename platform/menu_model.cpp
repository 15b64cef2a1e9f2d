// The menu bar model shared by every shell backend, and the accelerator rules.
#include "platform/menu_model.h"

#include <algorithm>

namespace platform {

// The bar takes index 0, which is kBar, so it must be pushed before any popup. It starts out
// marked attached, and that flag is what makes InsertPopup refuse to hang it under another menu.
MenuModel::MenuModel() { menus_.push_back(Menu{{}, true}); }

// A handle is the menu's index. Menus are never erased from the vector, so a handle stays valid as
// the model grows.
MenuModel::Handle MenuModel::NewPopup() {
  menus_.push_back(Menu{});
  return static_cast<Handle>(menus_.size() - 1);
}

// Layout changes bump both counters, the others only revision_, so a caller that watches
// Revision() alone misses no change.
void MenuModel::Touch(bool layout) {
  ++revision_;
  if (layout) ++layoutRevision_;
}

bool MenuModel::Insert(Handle menu, size_t position, MenuEntry entry) {
  if (!IsValid(menu)) return false;
  auto& entries = menus_[menu].entries;
  // kAppend is the largest size_t, so the clamp turns it into the end: with 3 entries it becomes
  // 3, while position 1 stays 1.
  const size_t at = std::min(position, entries.size());
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  Touch(true);
  return true;
}

bool MenuModel::InsertCommand(Handle menu, size_t position, uint32_t command,
                              std::string_view text) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Command;
  entry.command = command;
  entry.text = text;
  return Insert(menu, position, std::move(entry));
}

bool MenuModel::InsertPopup(Handle menu, size_t position, Handle popup, std::string_view text) {
  // Every reason to refuse is checked before the popup is marked attached, so a refused call
  // leaves it free for another try. IsValid(popup) comes first because the next test indexes
  // menus_ with it.
  if (!IsValid(popup) || menus_[popup].attached || popup == menu || !IsValid(menu)) return false;
  MenuEntry entry;
  entry.kind = MenuEntryKind::Popup;
  entry.popup = popup;
  entry.text = text;
  menus_[popup].attached = true;
  return Insert(menu, position, std::move(entry));
}

bool MenuModel::InsertSeparator(Handle menu, size_t position) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Separator;
  return Insert(menu, position, std::move(entry));
}

std::optional<MenuModel::Location> MenuModel::Locate(uint32_t command, Handle menu) const {
  // A popup is attached once only, so the walk cannot loop.
  const auto& entries = menus_[menu].entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    if (e.kind == MenuEntryKind::Command && e.command == command) return Location{menu, i};
    if (e.kind == MenuEntryKind::Popup) {
      if (auto found = Locate(command, e.popup)) return found;
    }
  }
  return std::nullopt;
}

// The pointer leads into a menu's entry vector and holds only until entries are inserted into or
// removed from that menu.
MenuEntry* MenuModel::FindMutable(uint32_t command) {
  const auto where = Locate(command);
  return where ? &menus_[where->menu].entries[where->index] : nullptr;
}

const MenuEntry* MenuModel::Find(uint32_t command) const {
  const auto where = Locate(command);
  return where ? &menus_[where->menu].entries[where->index] : nullptr;
}

bool MenuModel::ReplaceWithPopup(uint32_t command, Handle popup, std::string_view text) {
  if (!IsValid(popup) || popup == kBar || menus_[popup].attached) return false;
  MenuEntry* entry = FindMutable(command);
  if (!entry) return false;
  // The entry is rewritten in place and keeps its enabled and checked flags.
  entry->kind = MenuEntryKind::Popup;
  entry->command = 0;
  entry->popup = popup;
  entry->text = text;
  menus_[popup].attached = true;
  Touch(true);
  return true;
}

bool MenuModel::Remove(uint32_t command) {
  const auto where = Locate(command);
  if (!where) return false;
  auto& entries = menus_[where->menu].entries;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(where->index));
  Touch(true);
  return true;
}

// Sets one field, chosen by member pointer, for the three setters. True means the item was found,
// even when it already had the value. The revision moves only on a real change: SetChecked(7,
// true) called twice on an unchecked item returns true twice and bumps it once.
template <typename T>
bool MenuModel::Change(uint32_t command, T MenuEntry::*field, T value) {
  MenuEntry* entry = FindMutable(command);
  if (!entry) return false;
  if (entry->*field != value) {
    entry->*field = std::move(value);
    Touch(false);
  }
  return true;
}

bool MenuModel::SetText(uint32_t command, std::string_view text) {
  return Change(command, &MenuEntry::text, std::string(text));
}

bool MenuModel::SetEnabled(uint32_t command, bool enabled) {
  return Change(command, &MenuEntry::enabled, enabled);
}

bool MenuModel::SetChecked(uint32_t command, bool checked) {
  return Change(command, &MenuEntry::checked, checked);
}

std::span<const MenuEntry> MenuModel::Entries(Handle menu) const {
  if (!IsValid(menu)) return {};
  return menus_[menu].entries;
}

bool IsAcceleratorChord(std::span<const Accelerator> table, KeyChord chord) {
  return std::any_of(table.begin(), table.end(),
                     [&](const Accelerator& a) { return a.chord == chord; });
}

std::optional<uint32_t> TranslateAccelerator(std::span<const Accelerator> table,
                                             const MenuModel& menu, KeyChord chord,
                                             bool dialogOpen) {
  if (dialogOpen) return std::nullopt;
  // The first match decides: if its command is greyed, a later entry with the same chord is not
  // tried.
  const auto hit = std::find_if(table.begin(), table.end(),
                                [&](const Accelerator& a) { return a.chord == chord; });
  if (hit == table.end()) return std::nullopt;
  const MenuEntry* item = menu.Find(hit->command);
  if (item && !item->enabled) return std::nullopt;
  return hit->command;
}

}  // namespace platform
