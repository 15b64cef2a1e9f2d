/*
 * Runs a private Xvfb server as a child process, with a window manager on it if asked, and lets
 * tests look at the screen and drive it. Observation goes through synchronous XCB requests on one
 * connection held by the desktop object, while input is sent by running xdotool as a separate
 * child. VirtualDesktop::Start has to connect first, because the root window, the size and the
 * pixel format used later are read from that connection. The server, the manager and the program
 * under test all act in their own time, so effects are awaited by polling with WaitUntil against a
 * steady-clock deadline.
 */
#include "desktop/desktop_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/qt/x11_reply.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

using platform::qt::X11Reply;

// The condition is tested before the clock, so even a zero timeout tests it once. The deadline
// does not interrupt a condition or a sleep: with a timeout of 100 ms and steps of 40 ms, an
// instant condition is tested at about 0, 40, 80 and 120 ms before false is returned.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds every) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

namespace {

// This process's environment with `changes` (NAME=value) put over it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) merged.emplace_back(*entry);
  for (const std::string& change : changes) {
    // The name keeps its '=', so that a change to HOME= does not also remove HOMEPAGE=. Each
    // change must therefore contain one: without it npos + 1 wraps to 0, and the empty name would
    // match every entry.
    const std::string name = change.substr(0, change.find('=') + 1);
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test. It also removes an earlier change of the same name, so the last one wins.
    std::erase_if(merged, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
    merged.push_back(change);
  }
  return merged;
}

// The pointers borrow the strings' own buffers, so the strings must outlive the result and stay
// unaltered. The null at the end is how the spawned program finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Follows the shell's convention for a death by signal: SIGKILL, 9, becomes 137.
int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

// The arguments must not be empty, since the first one names the program. The file actions are
// carried out in the child in the order they are added here, so that order matters.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& folder,
                           const std::string& outputFile) {
  std::vector<std::string> argv = arguments;
  std::vector<std::string> envp = MergedEnvironment(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  // Comes after standard output has been opened, so that errors go to the same place. Done
  // earlier, it would copy the output inherited from this process.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The folder is changed after the output file is opened, so a relative output path is taken from
  // this process's folder and not from the child's.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Its own process group, so that what it starts goes with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  // Zero makes the child's group number equal to its pid, which is what lets the destructor
  // address the whole group as -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  // A blocked signal mask is inherited across a spawn. Emptying it makes sure that a SIGTERM sent
  // later is not held back because the calling thread had blocked it.
  posix_spawnattr_setsigmask(&attributes, &none);
  pid_t pid = -1;
  // The arrays from Pointers are temporaries that live until the end of this whole expression,
  // long enough for the call. Failure comes back as a nonzero result, and pid_ is then not set.
  if (posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, Pointers(argv).data(),
                   Pointers(envp).data()) == 0) {
    pid_ = pid;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

// Status() is asked first because a child that has been reaped no longer owns its pid, and the
// number may have passed to another process. For a live child, SIGKILL cannot be blocked, so the
// wait that follows ends and leaves no zombie.
ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || Status()) return;
  kill(-pid_, SIGKILL);
  int raw = 0;
  waitpid(pid_, &raw, 0);
}

// Never blocks. The result is kept because waitpid hands out an exit status once; asking again
// would fail. An empty result means still running or never started.
std::optional<int> ChildProcess::Status() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = DecodeStatus(raw);
  return status_;
}

// On a timeout the result is empty and the child goes on running; ending it is left to the caller
// or the destructor.
std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil([this] { return Status().has_value(); }, timeout, 20ms);
  return Status();
}

// Reaches the child alone, not its group as the destructor does. The guard matters because kill
// gives 0 and -1 wider meanings: the caller's own group, and every process it may signal.
void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

// Returns -1 both when the command cannot be started and when it runs out of time. In the second
// case the child's destructor kills it on the way out.
int RunCommand(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  ChildProcess child(arguments, environment, {}, {});
  if (!child.Started()) return -1;
  return child.WaitForExit(timeout).value_or(-1);
}

// --- the virtual desktop

namespace {

// Reads the display number Xvfb writes once it accepts connections.
std::optional<std::string> ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + timeout;
  // A pipe may deliver the number in pieces: "1" followed by "2\n" must give 12, so nothing is
  // returned before the line is complete.
  while (text.find('\n') == std::string::npos) {
    // The time left is worked out anew in each round, so that several small reads cannot stretch
    // the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero means that all writing ends are closed, as when Xvfb exits early.
    if (n <= 0) return std::nullopt;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

// Returns null with the reason in whyNot on failure. The early returns destroy a half-built
// desktop, so the destructor has to cope with a missing connection, manager or server.
std::unique_ptr<VirtualDesktop> VirtualDesktop::Start(const std::string& folder,
                                                      std::string& whyNot,
                                                      const DesktopSetup& setup) {
  std::unique_ptr<VirtualDesktop> desktop(new VirtualDesktop());
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    whyNot = "no pipe for Xvfb's display number";
    return nullptr;
  }
  // Only the writing end goes to Xvfb.
  fcntl(pipeEnds[1], F_SETFD, 0);
  desktop->server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                               std::to_string(setup.width) + "x" + std::to_string(setup.height) +
                                   "x" + std::to_string(setup.depth),
                               "-nolisten", "tcp", "-noreset"},
      std::vector<std::string>{}, folder, folder + "/xvfb.log");
  // This copy must be closed before reading. While it is open, the reading end never reports end
  // of file, and an Xvfb that died at once would cost the full 30 seconds.
  close(pipeEnds[1]);
  const std::optional<std::string> number = ReadDisplayNumber(pipeEnds[0], 30s);
  close(pipeEnds[0]);
  if (!desktop->server_->Started() || !number || number->empty()) {
    whyNot = "Xvfb did not start (is it installed? scripts/setup installs it)";
    return nullptr;
  }
  desktop->display_ = ":" + *number;
  int screen = 0;
  // xcb_connect returns an object even on failure, so the error has to be asked for separately.
  // The object still needs xcb_disconnect, which the destructor does.
  desktop->connection_ = xcb_connect(desktop->display_.c_str(), &screen);
  if (xcb_connection_has_error(desktop->connection_)) {
    whyNot = "Xvfb started on " + desktop->display_ + " but takes no connection";
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(desktop->connection_));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  desktop->root_ = it.data->root;
  desktop->width_ = it.data->width_in_pixels;
  desktop->height_ = it.data->height_in_pixels;
  const xcb_setup_t* server = xcb_get_setup(desktop->connection_);
  // Depth and storage size differ: pixels of depth 24 are commonly stored in 32 bits. Capture
  // needs the stored size to step through the image data.
  for (auto f = xcb_setup_pixmap_formats_iterator(server); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == it.data->root_depth) desktop->bitsPerPixel_ = f.data->bits_per_pixel;
  }
  if (setup.checkWithoutFullScreen) desktop->AnswerTheCheckWithoutFullScreen();
  if (setup.manager.empty()) return desktop;
  desktop->manager_ =
      std::make_unique<ChildProcess>(std::vector<std::string>{setup.manager},
                                     std::vector<std::string>{"DISPLAY=" + desktop->display_},
                                     folder, folder + "/" + setup.manager + ".log");
  // The outcome is not looked at: the desktop is returned even if the manager is not up in time.
  // WindowManagerRuns() tells which it was.
  WaitUntil([&desktop] { return desktop->WindowManagerRuns(); });
  return desktop;
}

// SIGTERM lets Xvfb shut down in order and remove its lock and socket, which SIGKILL would leave
// behind. If it has not gone after 10 seconds, as when it is still suspended by StopServer, the
// destructor of server_ kills it.
VirtualDesktop::~VirtualDesktop() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
  manager_.reset();
  if (server_ && server_->Started()) {
    server_->Signal(SIGTERM);
    server_->WaitForExit(10s);
  }
}

// The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE here means a
// failed request and not an unknown name.
xcb_atom_t VirtualDesktop::Atom(std::string_view name) const {
  const X11Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr)};
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Accepts a property of any type with 32-bit items, which is why lists of windows and atoms are
// read through it too. The limit of 4096 counts 4-byte units, while the returned length is in
// bytes: 16 bytes make 4 values. A missing property has format 0 and gives an empty list.
std::vector<std::uint32_t> VirtualDesktop::CardinalProperty(xcb_window_t window,
                                                            std::string_view name) const {
  const X11Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, Atom(name), XCB_ATOM_ANY, 0, 4096),
      nullptr)};
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// Puts up what programs look at to recognise a window manager, with no manager behind it. The
// check window belongs to connection_, so it and the answer last as long as that connection.
void VirtualDesktop::AnswerTheCheckWithoutFullScreen() {
  const xcb_window_t check = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, check, root_, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t named = Atom("_NET_SUPPORTING_WM_CHECK");
  // The root and the check window must both name the check window. Programs compare the two to
  // tell a live manager from a property left behind by a dead one.
  for (const xcb_window_t window : {root_, check}) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, named, XCB_ATOM_WINDOW, 32, 1,
                        &check);
  }
  constexpr std::string_view kName = "stand-in";
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, check, Atom("_NET_WM_NAME"),
                      Atom("UTF8_STRING"), 8, kName.size(), kName.data());
  // _NET_WM_STATE_FULLSCREEN is deliberately absent: a program that reads this list finds window
  // states supported, but not that one.
  const xcb_atom_t supported[] = {Atom("_NET_SUPPORTED"), named, Atom("_NET_WM_NAME"),
                                  Atom("_NET_WM_STATE")};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_SUPPORTED"),
                      XCB_ATOM_ATOM, 32, std::size(supported), supported);
  xcb_flush(connection_);
}

// Counts every client of the server, this object's own connection included, so the number is best
// compared with an earlier one. It is -1 if the server gives no answer.
int VirtualDesktop::Clients() const {
  const X11Reply<xcb_res_query_clients_reply_t> reply{
      xcb_res_query_clients_reply(connection_, xcb_res_query_clients(connection_), nullptr)};
  return reply ? static_cast<int>(reply->num_clients) : -1;
}

// A signal sent to a suspended server stays pending, and the SIGCONT after it lets it take effect.
// Once the server is gone, requests on connection_ get no reply and the query methods return their
// empty results.
void VirtualDesktop::EndServer(int signal) {
  server_->Signal(signal);
  // (A stopped server takes no other signal than SIGKILL until it goes on.)
  if (signal != SIGKILL) server_->Signal(SIGCONT);
  server_->WaitForExit();
}

// The connection stays open while the server is suspended, so a query made now would block waiting
// for its reply. EndServer wakes the server again.
void VirtualDesktop::StopServer() { server_->Signal(SIGSTOP); }

// The property alone is not enough: AnswerTheCheckWithoutFullScreen sets it with no manager, and
// one that has exited may leave it behind.
bool VirtualDesktop::WindowManagerRuns() const {
  return manager_ && !CardinalProperty(root_, "_NET_SUPPORTING_WM_CHECK").empty() &&
         manager_->Started() && !manager_->Status();
}

// The property holds x, y, width and height for each virtual desktop in turn; the first four
// values are used. Without them the whole screen counts as the work area.
ScreenBox VirtualDesktop::WorkArea() const {
  const std::vector<std::uint32_t> area = CardinalProperty(root_, "_NET_WORKAREA");
  if (area.size() < 4) return Screen();
  return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
          static_cast<int>(area[3])};
}

bool VirtualDesktop::HasState(xcb_window_t window, std::string_view state) const {
  const std::vector<std::uint32_t> states = CardinalProperty(window, "_NET_WM_STATE");
  return std::find(states.begin(), states.end(), Atom(state)) != states.end();
}

// Falls back to WM_NAME when _NET_WM_NAME is missing or empty. ShowOtherWindow sets just the older
// property, so its window is found through this second step.
std::string VirtualDesktop::Title(xcb_window_t window) const {
  for (const xcb_atom_t property : {Atom("_NET_WM_NAME"), xcb_atom_t{XCB_ATOM_WM_NAME}}) {
    const X11Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, 1024),
        nullptr)};
    if (reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0) {
      return {static_cast<const char*>(xcb_get_property_value(reply.get())),
              static_cast<size_t>(xcb_get_property_value_length(reply.get()))};
    }
  }
  return {};
}

// The title must match exactly, and the first match is returned. Under a manager its client list
// is decisive, because the root's children may then be frames around the programs' windows.
std::optional<xcb_window_t> VirtualDesktop::FindWindow(std::string_view title) const {
  for (const std::uint32_t window : CardinalProperty(root_, "_NET_CLIENT_LIST")) {
    if (Title(window) == title) return window;
  }
  if (manager_) return std::nullopt;
  // Unmanaged, a program's windows are the root's children, shown once they are mapped.
  const X11Reply<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const X11Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, children[i]), nullptr)};
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        Title(children[i]) == title)
      return children[i];
  }
  return std::nullopt;
}

// The geometry gives a position relative to the parent, which may be a manager's frame, so the
// window's origin is translated to the root for its place on the screen.
ScreenBox VirtualDesktop::ClientBox(xcb_window_t window) const {
  const X11Reply<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
  const X11Reply<xcb_translate_coordinates_reply_t> at{xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)};
  if (!geometry || !at) return {};
  return {at->dst_x, at->dst_y, geometry->width, geometry->height};
}

// The extents come in the order left, right, top, bottom. A client at 100,100 of 300 x 200 with
// extents 5, 5, 30, 5 gives a frame at 95,70 of 310 x 235. Without extents the client's own box is
// returned.
ScreenBox VirtualDesktop::FrameBox(xcb_window_t window) const {
  ScreenBox box = ClientBox(window);
  const std::vector<std::uint32_t> extents = CardinalProperty(window, "_NET_FRAME_EXTENTS");
  if (extents.size() != 4) return box;
  const int left = static_cast<int>(extents[0]);
  const int top = static_cast<int>(extents[2]);
  return {box.x - left, box.y - top, box.width + left + static_cast<int>(extents[1]),
          box.height + top + static_cast<int>(extents[3])};
}

// Covers direct children, mapped or not, in stacking order from the bottom, with positions on the
// screen and not within the window.
std::vector<ScreenBox> VirtualDesktop::ChildBoxes(xcb_window_t window) const {
  const X11Reply<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  std::vector<ScreenBox> boxes;
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    boxes.push_back(ClientBox(children[i]));
  return boxes;
}

// Menus and tooltips set override_redirect so that a manager leaves them alone. They therefore
// stay children of the root, and their geometry is already in screen coordinates.
std::vector<ScreenBox> VirtualDesktop::Popups() const {
  const X11Reply<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  std::vector<ScreenBox> shown;
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const X11Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, children[i]), nullptr)};
    if (!attributes || !attributes->override_redirect ||
        attributes->map_state != XCB_MAP_STATE_VIEWABLE)
      continue;
    const X11Reply<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr)};
    // Toolkits keep 1 x 1 helper windows mapped off the screen.
    if (geometry && geometry->width > 1 && geometry->height > 1 && geometry->x >= 0 &&
        geometry->y >= 0)
      shown.push_back({geometry->x, geometry->y, geometry->width, geometry->height});
  }
  return shown;
}

// Writes a binary PPM: a text header, then three bytes per pixel. Each cast keeps the low 8 bits,
// so 0x00112233 is written as 11, 22, 33.
void VirtualDesktop::SavePicture(const std::string& file) const {
  const ScreenPixels pixels = Capture({0, 0, width_, height_});
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << width_ << " " << height_ << "\n255\n";
  for (const std::uint32_t pixel : pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

// Returns pixels as 0x00RRGGBB, row by row from the top. The box must lie within the screen, or
// the server refuses the request and the result is empty.
ScreenPixels VirtualDesktop::Capture(const ScreenBox& box) const {
  const X11Reply<xcb_get_image_reply_t> image{xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(box.x),
                    static_cast<int16_t>(box.y), static_cast<uint16_t>(box.width),
                    static_cast<uint16_t>(box.height), ~0u),
      nullptr)};
  const size_t count = static_cast<size_t>(box.width) * static_cast<size_t>(box.height);
  // With 2 bytes per pixel, a row 5 pixels wide has 10 bytes of data but takes up 12.
  const size_t bytes = static_cast<size_t>(bitsPerPixel_) / 8;
  // Rows of 16-bit pixels are padded to 32 bits, as the screen holds them.
  const size_t rowBytes = (static_cast<size_t>(box.width) * bytes + 3) / 4 * 4;
  if (!image || (bytes != 4 && bytes != 2) ||
      static_cast<size_t>(xcb_get_image_data_length(image.get())) <
          rowBytes * static_cast<size_t>(box.height))
    return {};
  ScreenPixels pixels(count);
  const std::uint8_t* data = xcb_get_image_data(image.get());
  if (bytes == 4) {
    std::memcpy(pixels.data(), data, count * 4);
    // The top byte carries no colour and its content is not defined. Clearing it lets two captures
    // be compared directly.
    for (std::uint32_t& pixel : pixels) pixel &= 0x00ffffffu;
    return pixels;
  }
  // 5, 6 and 5 bits of red, green and blue.
  for (size_t y = 0; y < static_cast<size_t>(box.height); ++y) {
    for (size_t x = 0; x < static_cast<size_t>(box.width); ++x) {
      std::uint16_t p;
      std::memcpy(&p, data + y * rowBytes + x * 2, 2);
      // Each colour moves to the top of its 8-bit place and the low bits stay zero. White, 0xffff,
      // therefore becomes 0xf8fcf8 and not 0xffffff, which matters when comparing with exact
      // colours.
      pixels[y * box.width + x] =
          ((p >> 11) & 0x1fu) << 19 | ((p >> 5) & 0x3fu) << 10 | (p & 0x1fu) << 3;
    }
  }
  return pixels;
}

// Any difference between two captures restarts the quiet period. The result is empty if the
// picture never holds still within kPatience, so quiet has to be shorter than that.
ScreenPixels VirtualDesktop::Settled(const ScreenBox& box, std::chrono::milliseconds quiet) const {
  ScreenPixels last = Capture(box);
  auto since = std::chrono::steady_clock::now();
  const bool settled = WaitUntil(
      [&] {
        ScreenPixels now = Capture(box);
        if (now != last) {
          last = std::move(now);
          since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= quiet;
      },
      kPatience, 100ms);
  return settled ? last : ScreenPixels{};
}

xcb_window_t VirtualDesktop::ShowOtherWindow() {
  const xcb_window_t window = xcb_generate_id(connection_);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const std::uint32_t white = screen->white_pixel;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 100, 100, 300, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &white);
  constexpr std::string_view kTitle = "another program";
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, kTitle.size(), kTitle.data());
  xcb_map_window(connection_, window);
  xcb_flush(connection_);
  // xdotool talks to the server over a connection of its own, so the window must be visible there
  // before Activate can name it.
  WaitUntil([this, kTitle] { return FindWindow(kTitle).has_value(); });
  Activate(window);
  return window;
}

// The arguments reach xdotool without a shell, so spaces and special characters need no quoting. A
// timeout counts as failure.
bool VirtualDesktop::Xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, {"DISPLAY=" + display_}, 30s) == 0;
}

// Releases in reverse order, as a hand would: ctrl and s give ctrl down, s down, s up, ctrl up.
bool VirtualDesktop::PressChord(const std::vector<std::string>& keys) const {
  const auto step = [this](const char* what, const std::string& key) {
    std::this_thread::sleep_for(40ms);
    return Xdotool({what, key});
  };
  bool sent = true;
  // The step stands before the && so that it runs even after a failure. The other way round, one
  // failed press would skip the releases and leave keys held down.
  for (const std::string& key : keys) sent = step("keydown", key) && sent;
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) sent = step("keyup", *key) && sent;
  return sent;
}

// The root's coordinates start at 0, so -1, -1 cannot be mistaken for a real position.
std::pair<int, int> VirtualDesktop::Pointer() const {
  const X11Reply<xcb_query_pointer_reply_t> pointer{
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
  return pointer ? std::pair<int, int>{pointer->root_x, pointer->root_y} : std::pair{-1, -1};
}

// Every change of position restarts the still period; false means the pointer did not rest that
// long before WaitUntil's default timeout.
bool VirtualDesktop::PointerAtRest(std::chrono::milliseconds still) const {
  auto last = Pointer();
  auto since = std::chrono::steady_clock::now();
  return WaitUntil([&] {
    const auto now = Pointer();
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - since >= still;
  });
}

// The target must be on the screen: the server keeps the pointer within it, so a point outside is
// never reached and the call fails after the full wait.
bool VirtualDesktop::MovePointer(int x, int y) const {
  const auto there = [this, x, y] { return Pointer() == std::pair{x, y}; };
  // (xdotool's own --sync waits for a motion, and a move onto the same spot makes none.) The
  // move is made again while the pointer is elsewhere: a program may still be moving it.
  return WaitUntil([&] {
    return there() || (Xdotool({"mousemove", std::to_string(x), std::to_string(y)}) &&
                       WaitUntil(there, 200ms, 10ms));
  });
}

// With --sync xdotool returns once the window is active; the time limit in Xdotool bounds that
// wait.
bool VirtualDesktop::Activate(xcb_window_t window) const {
  return Xdotool({"windowactivate", "--sync", std::to_string(window)});
}

bool VirtualDesktop::HasKeyboard(xcb_window_t window) const {
  const X11Reply<xcb_get_input_focus_reply_t> focus{
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
  if (!focus) return false;
  // (The focus may be one of the window's own, the picture's.)
  for (xcb_window_t at = focus->focus; at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT;) {
    if (at == window) return true;
    const X11Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, at), nullptr)};
    // The root is the end of the climb: reaching it means that neither the focus nor an ancestor
    // of it was the window.
    if (!tree || at == tree->root) return false;
    at = tree->parent;
  }
  return false;
}

// Destroys the window directly, without asking it to close. The flush sends the request now;
// otherwise it could sit in the buffer until a later call.
void VirtualDesktop::CloseOtherWindow(xcb_window_t window) {
  xcb_destroy_window(connection_, window);
  xcb_flush(connection_);
}
