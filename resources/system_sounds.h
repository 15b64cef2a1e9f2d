// The program's own system sounds: one .px container, loaded into sound bank 0 at start.
#pragma once

#include <cstdint>
#include <span>

// Tracks 1 a click (a press, a choice taken), 2 a soft cancel, 3 a tick (a page turned, a
// toggle, a rollover), 4 a chime (the choice menu opening): 44100 Hz mono 16-bit PCM.
std::span<const std::uint8_t> SystemSoundsContainer();
