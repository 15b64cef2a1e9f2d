// The capture command: the window's picture as it is presented, written to the first free
// numbered PNG file of the save folder.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "graphics/image.h"
#include "platform/geometry.h"

class TOstrel;

inline constexpr int kLastWindowCaptureNumber = 9998;

// The presented pixels at the client's size, opaque (black where the output has none).
TImage CaptureWindowPicture(TOstrel& compositor, platform::Size client);
// Creates "<folder>/capt%04d.png" for the first number from 0 to 9998 that is free, never
// replacing an entry of any kind; a write that fails removes its file. The file name, or
// nothing when nothing was written.
std::optional<std::string> WriteNumberedCapture(const std::string& folder,
                                                std::span<const uint8_t> png);
// Both, into the save folder; nothing when there is no save folder.
std::optional<std::string> CaptureWindow(TOstrel& compositor, platform::Size client);
