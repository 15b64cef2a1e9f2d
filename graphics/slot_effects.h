// The tables and noise fields of the slot effects, built once per call and shared with tests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The T byte of an opacity raised to gamma: 255 at or below 0 (NaN too), 0 at or above 1.
std::uint8_t OpacityToTransparency(float opacity, float gamma);

// 256 entries of B, G, R, 0 from low through middle (entry 128) towards high.
using ToneGradient = std::array<std::array<std::uint8_t, 4>, 256>;
ToneGradient BuildToneGradient(int low, int middle, int high);

// floor((i / 255)^exponent * 255); a negative exponent inverts, 0 gives 255, NaN the identity.
std::array<std::uint8_t, 256> BuildGammaTable(float exponent);

// The rule mask's weight of each palette entry by its luminance: 0 up to low, 255 from high.
std::array<std::uint8_t, 256> BuildRuleRamp(std::span<const std::uint8_t> palette, int low,
                                            int high);

// Luminance sum B + 4G + 2R (white is 1785 = 255 x 7).
inline int LuminanceSum(const std::uint8_t* bgr) { return bgr[0] + 4 * bgr[1] + 2 * bgr[2]; }

// The tone's spot field of a frame of width x height: seeded per frame, up to 4096 a spot.
void FillNoiseField(float noise, std::span<std::uint16_t> field);
// One smoothing pass from one field into another of the same size (16-bit wrap-around).
void SmoothNoiseField(std::span<const std::uint16_t> from, std::span<std::uint16_t> to, int width,
                      int height);
// The field after its three passes, each value cut to 0 ... 4096; empty when noise gives no
// spots or the scratch cannot be had.
std::vector<std::uint16_t> ToneNoise(float noise, int width, int height);
