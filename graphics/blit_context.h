// The blit context: processor-feature flags and the product tables that every drawing path shares.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// Processor features the blitter chooses its paths by. CpuSse is recorded and never consulted.
enum CpuFeature : std::uint16_t {
  CpuMmx = 1,
  CpuSse = 2,
  CpuSse2 = 4,
};

// Flags of the processor we run on, from CPUID leaf 1 (0 where it cannot be asked).
std::uint16_t ProbeCpuFlags();

// The products that keep divisions out of every pixel loop.
class ProductTables {
 public:
  ProductTables();

  // floor(value * factor / 255), the table row being the factor.
  std::uint8_t Multiply(std::uint8_t factor, std::uint8_t value) const {
    return multiply_[factor * 256u + value];
  }
  // floor(256 * t / 255): the 8.8 weight of an 8-bit alpha (0 ... 256).
  std::uint16_t Alpha16(std::uint8_t t) const { return alpha_[t][0]; }

  // Entry [factor * 256 + value] of the multiply table.
  const std::array<std::uint8_t, 65536>& MultiplyTable() const { return multiply_; }
  // Each entry holds its weight four times, one per byte of a pixel.
  const std::array<std::array<std::uint16_t, 4>, 256>& AlphaTable() const { return alpha_; }

 private:
  std::array<std::uint8_t, 65536> multiply_;
  std::array<std::array<std::uint16_t, 4>, 256> alpha_;
};

// What every slot copies at each load: the blitter and the effects work from the slot alone.
struct SlotBlitState {
  std::uint16_t cpu_flags = 0;
  std::shared_ptr<const ProductTables> tables;
};

// Owned by the compositor and passed to every slot loader.
struct TBlitContext {
  std::uint16_t cpu_flags = 0;
  std::shared_ptr<const ProductTables> tables;
  int tile_width = 32;
  int tile_height = 32;

  // A context with the tables computed and the given processor flags (tests force paths here).
  static TBlitContext Create(std::uint16_t cpu_flags);
  // A context for the processor we run on; the flags are probed once, here.
  static TBlitContext ForThisProcessor() { return Create(ProbeCpuFlags()); }

  SlotBlitState SlotState() const { return {cpu_flags, tables}; }
};
