// What the movie and screen-capture instructions work out, for the handlers and their
// tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class TOstrel;

inline constexpr int kCaptureWidth = 1280;
inline constexpr int kCaptureHeight = 960;
inline constexpr int kLastCaptureNumber = 9998;

// The file a movie name plays: "movie" with the name's part before its first "/" appended
// (no separator), the rest as the file, ".mj" when it has no extension; resolved through the
// file layer. Empty when the file layer refuses the path.
std::string MoviePath(std::string_view name);

// The scene alone as a 24-bit BMP file in the game folder: "<name>.bmp" (a plain file name,
// replaced), or the first free "captNNNN.bmp" (0000 to 9998, never overwriting). A write
// that fails removes its file. The file name written, or nothing when nothing was.
std::optional<std::string> WriteScreenCapture(TOstrel& renderer,
                                              const std::optional<std::string>& name);
