// The menu bar and its accelerators as the program stores them, before start-up changes them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/menu_model.h"

namespace resources {

enum class MenuItemKind : std::uint8_t { Command, Popup, Separator };

// One line of a stored menu. Texts are UTF-8 with "&" mnemonics and "\t" before a shortcut.
struct MenuItem {
  MenuItemKind kind = MenuItemKind::Command;
  std::uint32_t command = 0;
  std::string_view text;
  bool greyed = false;
  std::span<const MenuItem> items;  // a popup's lines
};

// The bar of the game window: "ファイル(&F)", "設定/ゲーム(&E)", "ヘルプ(&H)".
std::span<const MenuItem> MainMenu();

// Appends the stored lines to `menu` of the model, popups and all.
void BuildMenu(platform::MenuModel& model, platform::MenuModel::Handle menu,
               std::span<const MenuItem> items);

// The game window's accelerators: Ctrl+A, C, E, L, Q, S, W and Alt+Enter.
std::span<const platform::Accelerator> MainAccelerators();

}  // namespace resources
