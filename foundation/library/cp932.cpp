// Conversions go through glibc iconv; the descriptors are opened once per thread and
// reset before every use, since iconv descriptors must not be shared between threads.
#include "foundation/library/cp932.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <type_traits>

namespace duzaz {
namespace {

constexpr const char* kUtf16Native =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

enum class Route : size_t { kCp932ToUtf16, kUtf16ToCp932, kCp932ToUtf8, kUtf8ToCp932, kCount };

struct RouteNames {
  const char* from;
  const char* to;
};

constexpr std::array<RouteNames, static_cast<size_t>(Route::kCount)> kRoutes = {{
    {"CP932", kUtf16Native},
    {kUtf16Native, "CP932"},
    {"CP932", "UTF-8"},
    {"UTF-8", "CP932"},
}};

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

// One thread's open descriptors, opened on first use and closed when the thread ends.
class ThreadConverters {
 public:
  ThreadConverters() { descriptors_.fill(kClosed); }
  ThreadConverters(const ThreadConverters&) = delete;
  ThreadConverters& operator=(const ThreadConverters&) = delete;
  ~ThreadConverters() {
    for (iconv_t cd : descriptors_) {
      if (cd != kClosed) {
        iconv_close(cd);
      }
    }
  }

  // The descriptor of a route in its initial shift state; kClosed when iconv lacks it.
  iconv_t Get(Route route) {
    iconv_t& cd = descriptors_[static_cast<size_t>(route)];
    if (cd == kClosed) {
      const RouteNames& names = kRoutes[static_cast<size_t>(route)];
      cd = iconv_open(names.to, names.from);
    }
    if (cd != kClosed) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return cd;
  }

 private:
  std::array<iconv_t, static_cast<size_t>(Route::kCount)> descriptors_;
};

ThreadConverters& Converters() {
  thread_local ThreadConverters converters;
  return converters;
}

// Converts `in_bytes` bytes at `in` into a string of Out units. `units_per_byte` bounds the
// output for the route, so a single pass normally suffices; the buffer still grows if a
// route ever produces more.
template <typename Out>
std::optional<std::basic_string<Out>> Convert(Route route, const void* in, size_t in_bytes,
                                              size_t units_per_byte) {
  std::basic_string<Out> out;
  if (in_bytes == 0) {
    return out;
  }
  iconv_t cd = Converters().Get(route);
  if (cd == kClosed) {
    return std::nullopt;
  }
  out.resize(in_bytes * units_per_byte + 4);
  char* src = const_cast<char*>(static_cast<const char*>(in));
  size_t src_left = in_bytes;
  size_t used = 0;
  for (;;) {
    char* dst = reinterpret_cast<char*>(out.data()) + used;
    size_t dst_left = out.size() * sizeof(Out) - used;
    const size_t before = dst_left;
    const size_t result = iconv(cd, &src, &src_left, &dst, &dst_left);
    used += before - dst_left;
    if (result != static_cast<size_t>(-1)) {
      break;
    }
    if (errno != E2BIG) {
      return std::nullopt;  // EILSEQ: not valid; EINVAL: incomplete character at the end
    }
    out.resize(out.size() * 2);
  }
  // Route with no character left over (CP932, UTF-8 and UTF-16 are stateless); a unit
  // split across the end would mean a broken converter.
  if (used % sizeof(Out) != 0) {
    return std::nullopt;
  }
  out.resize(used / sizeof(Out));
  return out;
}

// ASCII is the same in every route, and most of the system's strings (paths, keys,
// numbers) are nothing else, so they are copied without the converter.
template <typename Out, typename In>
std::optional<std::basic_string<Out>> WidenOrNarrowAscii(std::basic_string_view<In> in) {
  for (In unit : in) {
    if (static_cast<std::make_unsigned_t<In>>(unit) >= 0x80) {
      return std::nullopt;
    }
  }
  return std::basic_string<Out>(in.begin(), in.end());
}

// The ASCII copy when it applies, else the route's converter.
template <typename Out, typename In>
std::optional<std::basic_string<Out>> ConvertText(Route route, std::basic_string_view<In> in,
                                                  size_t units_per_byte) {
  if (auto ascii = WidenOrNarrowAscii<Out>(in)) {
    return ascii;
  }
  return Convert<Out>(route, in.data(), in.size() * sizeof(In), units_per_byte);
}

}  // namespace

std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932) {
  return ConvertText<char16_t>(Route::kCp932ToUtf16, cp932, 1);
}

std::optional<std::string> Utf16ToCp932(std::u16string_view utf16) {
  return ConvertText<char>(Route::kUtf16ToCp932, utf16, 1);
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  return ConvertText<char>(Route::kCp932ToUtf8, cp932, 3);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  return ConvertText<char>(Route::kUtf8ToCp932, utf8, 1);
}

}  // namespace duzaz
