#include "platform/qt/x11_picture.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>

#include "platform/qt/display_connection.h"
#include "platform/qt/x11_reply.h"

namespace platform::qt {
namespace {

// One request carries at most this much of the picture, and at most so many rows, each a
// piece of the write (well below the system's limit on the pieces of one write).
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kChunkRows = 256;
// The put request's own fields, with room for the big-request length.
constexpr std::size_t kPutHeaderBytes = 28;

// The visual takes QImage::Format_RGB32 as it is: 0x00RRGGBB in a little-endian word.
bool IsPlainTrueColour(const xcb_setup_t* setup, xcb_visualid_t visual, std::uint8_t depth) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || depth != 24) return false;
  bool wordPixels = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == depth) wordPixels = it.data->bits_per_pixel == 32;
  }
  if (!wordPixels) return false;
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
               v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
      }
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<X11PictureWriter> X11PictureWriter::ForWindow(std::uintptr_t window) {
  static_assert(std::endian::native == std::endian::little);
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return nullptr;
  const auto id = static_cast<xcb_window_t>(window);
  const X11Reply<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr)};
  const X11Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, id), nullptr)};
  if (!geometry || !attributes ||
      !IsPlainTrueColour(xcb_get_setup(connection), attributes->visual, geometry->depth)) {
    return nullptr;
  }
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  // The context only puts images, which make no exposure events; only copying between
  // drawables does, and none is wanted should the context ever copy.
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection, gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return std::unique_ptr<X11PictureWriter>(
      new X11PictureWriter(connection, id, gc, geometry->depth));
}

X11PictureWriter::X11PictureWriter(xcb_connection_t* connection, std::uint32_t window,
                                   std::uint32_t gc, std::uint8_t depth)
    : connection_(connection),
      window_(window),
      gc_(gc),
      depth_(depth),
      maxRequestBytes_(std::size_t{xcb_get_maximum_request_length(connection)} * 4) {}

X11PictureWriter::~X11PictureWriter() {
  xcb_free_gc(connection_, gc_);
  xcb_flush(connection_);
}

void X11PictureWriter::Put(const QImage& picture, const QRect& area) {
  const QRect shown = area.intersected(picture.rect());
  if (shown.isEmpty() || picture.format() != QImage::Format_RGB32) return;
  const auto width = static_cast<std::size_t>(shown.width());
  const std::size_t rowBytes = width * 4;
  if (rowBytes + kPutHeaderBytes > maxRequestBytes_) return;  // a row beyond any request
  const std::size_t budget = std::min(kChunkBytes, maxRequestBytes_ - kPutHeaderBytes);
  const int rowsPerRequest =
      static_cast<int>(std::clamp<std::size_t>(budget / rowBytes, 1, kChunkRows));
  for (int top = shown.top(); top <= shown.bottom(); top += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, shown.bottom() + 1 - top);
    PutRows(picture, QRect(shown.left(), top, shown.width(), rows));
  }
  unsent_ = true;
}

void X11PictureWriter::PutRows(const QImage& picture, const QRect& area) {
  xcb_put_image_request_t request{};
  request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
  request.drawable = window_;
  request.gc = gc_;
  request.width = static_cast<std::uint16_t>(area.width());
  request.height = static_cast<std::uint16_t>(area.height());
  request.dst_x = static_cast<std::int16_t>(area.left());
  request.dst_y = static_cast<std::int16_t>(area.top());
  request.depth = depth_;
  // The rows go from the picture as they lie in it, one piece each, so the write gathers
  // them without a packed copy. The two pieces in front are the library's own (it may
  // need them for a big request's length); a row of 32-bit pixels needs no padding.
  const auto rowBytes = static_cast<std::size_t>(area.width()) * 4;
  const auto rows = static_cast<std::size_t>(area.height());
  parts_.resize(3 + rows);
  parts_[2] = {&request, sizeof request};
  for (std::size_t row = 0; row < rows; ++row) {
    const auto* line = picture.constScanLine(area.top() + static_cast<int>(row));
    parts_[3 + row] = {const_cast<uchar*>(line) + static_cast<std::size_t>(area.left()) * 4,
                       rowBytes};
  }
  const xcb_protocol_request_t put{static_cast<std::size_t>(1 + rows), nullptr, XCB_PUT_IMAGE, 1};
  // The library has queued or written every byte by the time it returns.
  xcb_send_request(connection_, 0, parts_.data() + 2, &put);
}

void X11PictureWriter::Send() {
  if (!unsent_) return;
  unsent_ = false;
  xcb_flush(connection_);
}

}  // namespace platform::qt
