// X11PictureWriter: puts areas of the shown picture straight into the picture widget's own X
// window, so a frame that changed a few tiles costs a request, not a toolkit paint cycle.
#pragma once

#include <sys/uio.h>

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace platform::qt {

class X11PictureWriter {
 public:
  // A writer for `window` when the application runs on X11 and the window's visual takes
  // the picture's pixels as they are (24-bit true colour, 32 bits a pixel, the byte order
  // of this machine); null otherwise, and the toolkit paints instead.
  static std::unique_ptr<X11PictureWriter> ForWindow(std::uintptr_t window);
  ~X11PictureWriter();
  X11PictureWriter(const X11PictureWriter&) = delete;
  X11PictureWriter& operator=(const X11PictureWriter&) = delete;

  // Puts `area` of `picture` at the same place in the window, in as many requests as the
  // server's request size needs. The library queues a request in its buffer, and writes
  // what it holds then and there when a request does not fit there (a large area does not).
  void Put(const QImage& picture, const QRect& area);
  // Writes what the library still holds of the puts since the last send, if anything.
  void Send();
  std::uintptr_t Window() const { return window_; }

 private:
  X11PictureWriter(xcb_connection_t* connection, std::uint32_t window, std::uint32_t gc,
                   std::uint8_t depth);
  // One put request of `area`'s rows, as they lie in the picture.
  void PutRows(const QImage& picture, const QRect& area);

  xcb_connection_t* connection_;
  std::uint32_t window_;
  std::uint32_t gc_;
  std::uint8_t depth_;
  std::size_t maxRequestBytes_;
  bool unsent_ = false;
  std::vector<iovec> parts_;  // a request's pieces, the library's two first
};

}  // namespace platform::qt
