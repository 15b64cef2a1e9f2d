// The window manager as the X server tells of it (its check window and what it lists), and
// the window's place on the root and the frame around it.
#include "platform/qt/x11_window_manager.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/qt/display_connection.h"
#include "platform/qt/x11_reply.h"

namespace platform::qt {
namespace {

// The application's connection to the X server, and the root of a window's screen.
struct ScreenRoot {
  xcb_connection_t* connection;
  xcb_window_t root;
};

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* connection, std::string_view name) {
  // Only a name the server knows: a manager that lists a name has made it known.
  return xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
}

xcb_atom_t TakeAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t asked) {
  const X11Reply<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(connection, asked, nullptr)};
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The root that the asked window's tree names; null when the window is not there.
std::optional<ScreenRoot> RootOf(xcb_connection_t* connection, xcb_query_tree_cookie_t asked) {
  const X11Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection, asked, nullptr)};
  if (!tree) return std::nullopt;
  return ScreenRoot{connection, tree->root};
}

// A window's property of one type, asked now and its value taken later. A property whose
// name the server does not know is not asked: no window can have it.
using PropertyAsked = std::optional<xcb_get_property_cookie_t>;

PropertyAsked AskProperty(const ScreenRoot& screen, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type, std::uint32_t values) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  return xcb_get_property(screen.connection, 0, window, property, type, 0, values);
}

X11Reply<xcb_get_property_reply_t> TakeProperty(const ScreenRoot& screen,
                                                const PropertyAsked& asked) {
  if (!asked) return nullptr;
  return X11Reply<xcb_get_property_reply_t>{
      xcb_get_property_reply(screen.connection, *asked, nullptr)};
}

PropertyAsked AskNamedWindow(const ScreenRoot& screen, xcb_window_t window, xcb_atom_t property) {
  return AskProperty(screen, window, property, XCB_ATOM_WINDOW, 1);
}

// The window a property of type WINDOW names.
std::optional<xcb_window_t> TakeNamedWindow(const ScreenRoot& screen, const PropertyAsked& asked) {
  const X11Reply<xcb_get_property_reply_t> value = TakeProperty(screen, asked);
  if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) != 4)
    return std::nullopt;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(value.get()));
}

PropertyAsked AskListedAtoms(const ScreenRoot& screen, xcb_window_t window, xcb_atom_t property) {
  // Far more than any manager lists.
  constexpr std::uint32_t kMostAtoms = 4096;
  return AskProperty(screen, window, property, XCB_ATOM_ATOM, kMostAtoms);
}

// The atoms a property of type ATOM lists.
std::vector<xcb_atom_t> TakeListedAtoms(const ScreenRoot& screen, const PropertyAsked& asked) {
  const X11Reply<xcb_get_property_reply_t> value = TakeProperty(screen, asked);
  if (!value || value->format != 32) return {};
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(value.get()));
  return {atoms, atoms + xcb_get_property_value_length(value.get()) / 4};
}

PropertyAsked AskCardinals(const ScreenRoot& screen, xcb_window_t window, xcb_atom_t property,
                           std::uint32_t values) {
  return AskProperty(screen, window, property, XCB_ATOM_CARDINAL, values);
}

// The four CARDINALs of _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<QMargins> TakeFrameExtents(const ScreenRoot& screen, const PropertyAsked& asked) {
  const X11Reply<xcb_get_property_reply_t> value = TakeProperty(screen, asked);
  if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) != 16)
    return std::nullopt;
  const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(value.get()));
  // A manager's frame is a few pixels wide; a value past any screen is not one.
  constexpr std::uint32_t kWidest = 1u << 15;
  if (std::any_of(sides, sides + 4, [](std::uint32_t side) { return side > kWidest; }))
    return std::nullopt;
  return QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]),
                  static_cast<int>(sides[1]), static_cast<int>(sides[3]));
}

void ConfigureWindow(std::uintptr_t window, std::uint16_t fields,
                     std::span<const std::uint32_t> values) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return;
  xcb_configure_window(connection, static_cast<xcb_window_t>(window), fields, values.data());
  xcb_flush(connection);
}

}  // namespace

X11WindowManagerAnswer X11AskWindowManager(std::uintptr_t window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return {};
  const auto id = static_cast<xcb_window_t>(window);
  // Each round sends all the requests the replies so far allow before it waits for one, so
  // that their round trips to the server overlap.
  const xcb_intern_atom_cookie_t checkName = AskAtom(connection, "_NET_SUPPORTING_WM_CHECK");
  const xcb_intern_atom_cookie_t supportedName = AskAtom(connection, "_NET_SUPPORTED");
  const xcb_intern_atom_cookie_t fullScreenName = AskAtom(connection, "_NET_WM_STATE_FULLSCREEN");
  const xcb_intern_atom_cookie_t extentsName = AskAtom(connection, "_NET_FRAME_EXTENTS");
  const xcb_query_tree_cookie_t tree = xcb_query_tree(connection, id);
  const xcb_atom_t check = TakeAtom(connection, checkName);
  const xcb_atom_t supported = TakeAtom(connection, supportedName);
  const xcb_atom_t fullScreen = TakeAtom(connection, fullScreenName);
  const xcb_atom_t extents = TakeAtom(connection, extentsName);
  const std::optional<ScreenRoot> screen = RootOf(connection, tree);
  if (!screen) return {};

  const PropertyAsked checkWindow = AskNamedWindow(*screen, screen->root, check);
  const PropertyAsked supportedList = AskListedAtoms(*screen, screen->root, supported);
  const PropertyAsked frame = AskCardinals(*screen, id, extents, 4);
  const xcb_translate_coordinates_cookie_t corner =
      xcb_translate_coordinates(connection, id, screen->root, 0, 0);
  const std::optional<xcb_window_t> named = TakeNamedWindow(*screen, checkWindow);
  const std::vector<xcb_atom_t> listed = TakeListedAtoms(*screen, supportedList);
  const X11Reply<xcb_translate_coordinates_reply_t> at{
      xcb_translate_coordinates_reply(connection, corner, nullptr)};
  const std::optional<QMargins> framed = TakeFrameExtents(*screen, frame);

  X11WindowManagerAnswer answer;
  if (at) answer.corner = QPoint(at->dst_x, at->dst_y);
  // A manager that has gone may leave the root's property behind, but not its window.
  answer.runs = named && TakeNamedWindow(*screen, AskNamedWindow(*screen, *named, check)) == named;
  answer.doesFullScreen = answer.runs && fullScreen != XCB_ATOM_NONE &&
                          std::find(listed.begin(), listed.end(), fullScreen) != listed.end();
  // A manager that has gone may leave its extents behind too.
  if (answer.runs) answer.frameExtents = framed;
  return answer;
}

std::optional<QSize> X11RootSize() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return std::nullopt;
  // The toolkit opened the screen that DISPLAY names.
  char* host = nullptr;
  int display = 0;
  int screenNumber = 0;
  if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
  std::free(host);
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && roots.rem > 0; ++i) xcb_screen_next(&roots);
  if (roots.rem == 0) return std::nullopt;
  return QSize(roots.data->width_in_pixels, roots.data->height_in_pixels);
}

void X11MoveWindow(std::uintptr_t window, QPoint corner) {
  const std::uint32_t place[] = {static_cast<std::uint32_t>(corner.x()),
                                 static_cast<std::uint32_t>(corner.y())};
  ConfigureWindow(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
}

void X11PlaceWindow(std::uintptr_t window, const QRect& area) {
  if (area.isEmpty()) return;
  const std::uint32_t place[] = {
      static_cast<std::uint32_t>(area.x()), static_cast<std::uint32_t>(area.y()),
      static_cast<std::uint32_t>(area.width()), static_cast<std::uint32_t>(area.height())};
  ConfigureWindow(window,
                  XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                      XCB_CONFIG_WINDOW_HEIGHT,
                  place);
}

}  // namespace platform::qt
