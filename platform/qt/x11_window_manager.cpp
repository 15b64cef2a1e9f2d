// The window manager as the X server tells of it (its check window and what it lists), and
// the window's place where there is none.
#include "platform/qt/x11_window_manager.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/x11_connection.h"
#include "platform/qt/x11_reply.h"

namespace platform::qt {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const X11Reply<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr)};
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window a window's property of type WINDOW names.
std::optional<xcb_window_t> NamedWindow(xcb_connection_t* connection, xcb_window_t window,
                                        xcb_atom_t property) {
  const X11Reply<xcb_get_property_reply_t> value{xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
      nullptr)};
  if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) != 4)
    return std::nullopt;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(value.get()));
}

// The atoms a window's property of type ATOM lists.
std::vector<xcb_atom_t> ListedAtoms(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property) {
  // Far more than any manager lists.
  constexpr std::uint32_t kMostAtoms = 4096;
  const X11Reply<xcb_get_property_reply_t> value{xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, kMostAtoms),
      nullptr)};
  if (!value || value->format != 32) return {};
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(value.get()));
  return {atoms, atoms + xcb_get_property_value_length(value.get()) / 4};
}

// The application's connection to the X server, and the root of `window`'s screen; null
// when either is not there.
std::optional<std::pair<xcb_connection_t*, xcb_window_t>> RootOf(std::uintptr_t window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return std::nullopt;
  const X11Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(
      connection, xcb_query_tree(connection, static_cast<xcb_window_t>(window)), nullptr)};
  if (!tree) return std::nullopt;
  return std::pair{connection, tree->root};
}

bool ManagerRuns(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) return false;
  // A manager that has gone may leave the root's property behind, but not its window.
  const std::optional<xcb_window_t> named = NamedWindow(connection, root, check);
  return named && NamedWindow(connection, *named, check) == named;
}

}  // namespace

bool X11WindowManagerRuns(std::uintptr_t window) {
  const auto root = RootOf(window);
  return root && ManagerRuns(root->first, root->second);
}

bool X11WindowManagerDoesFullScreen(std::uintptr_t window) {
  const auto root = RootOf(window);
  if (!root || !ManagerRuns(root->first, root->second)) return false;
  const auto [connection, rootWindow] = *root;
  const xcb_atom_t fullScreen = Atom(connection, "_NET_WM_STATE_FULLSCREEN");
  const std::vector<xcb_atom_t> supported =
      ListedAtoms(connection, rootWindow, Atom(connection, "_NET_SUPPORTED"));
  return fullScreen != XCB_ATOM_NONE &&
         std::find(supported.begin(), supported.end(), fullScreen) != supported.end();
}

std::optional<QPoint> X11WindowCorner(std::uintptr_t window) {
  const auto root = RootOf(window);
  if (!root) return std::nullopt;
  const auto [connection, rootWindow] = *root;
  const X11Reply<xcb_translate_coordinates_reply_t> at{xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window), rootWindow, 0, 0),
      nullptr)};
  if (!at) return std::nullopt;
  return QPoint(at->dst_x, at->dst_y);
}

void X11MoveWindow(std::uintptr_t window, QPoint corner) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return;
  const std::uint32_t place[] = {static_cast<std::uint32_t>(corner.x()),
                                 static_cast<std::uint32_t>(corner.y())};
  xcb_configure_window(connection, static_cast<xcb_window_t>(window),
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  xcb_flush(connection);
}

}  // namespace platform::qt
