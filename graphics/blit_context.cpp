// The processor probe and the product tables of the blit context.
#include "graphics/blit_context.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

std::uint16_t ProbeCpuFlags() {
  std::uint16_t flags = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Returns 0 when leaf 1 is unsupported, which leaves every flag clear.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    if ((edx & (1u << 23)) != 0) flags |= CpuMmx;
    if ((edx & (1u << 25)) != 0) flags |= CpuSse;
    if ((edx & (1u << 26)) != 0) flags |= CpuSse2;
  }
#endif
  return flags;
}

ProductTables::ProductTables() {
  for (unsigned factor = 0; factor < 256; ++factor) {
    for (unsigned value = 0; value < 256; ++value) {
      // Rounds down, so 128 * 128 / 255 gives 64; factor 255 returns the value unchanged. Rows go
      // by factor, letting a loop with a constant weight index one row.
      multiply_[factor * 256 + value] = static_cast<std::uint8_t>(value * factor / 255);
    }
  }
  for (unsigned t = 0; t < 256; ++t) {
    // 255 maps to 256, which needs 16 bits, so a later division by 256 keeps full weight exact;
    // 128 stays 128.
    const auto weight = static_cast<std::uint16_t>(t * 256 / 255);
    alpha_[t] = {weight, weight, weight, weight};
  }
}

TBlitContext TBlitContext::Create(std::uint16_t cpu_flags) {
  TBlitContext context;
  context.cpu_flags = cpu_flags;
  // Computed once per context; SlotState copies only the pointer.
  context.tables = std::make_shared<const ProductTables>();
  return context;
}
