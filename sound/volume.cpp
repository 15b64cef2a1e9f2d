#include "sound/volume.h"

#include <algorithm>
#include <cmath>

#include "platform/sound_device.h"

namespace sound {

int32_t LinearVolumeToHundredths(float gain) {
  // A negative gain would square to a positive one; a bad settings value must not play
  // loud, so everything not above 0 is silence.
  if (!(gain > 0.0f)) {
    return platform::kVolumeSilent;
  }
  const float y = std::min(gain, 1.0f) * std::min(gain, 1.0f);
  return DecibelsToHundredths(20.0f * std::log10(y));
}

int32_t DecibelsToHundredths(float decibels) {
  const float h = decibels * 100.0f;
  if (std::isnan(h) || h <= static_cast<float>(platform::kVolumeSilent)) {
    return platform::kVolumeSilent;
  }
  if (h >= 0.0f) {
    return platform::kVolumeFull;
  }
  return static_cast<int32_t>(h);
}

int32_t StreamPanToHundredths(float pan) {
  const float x = 1.0f - std::min(1.0f, std::fabs(pan));
  const float y = x > 0.0f ? std::min(100.0f, -20.0f * std::log10(x)) : 100.0f;
  return static_cast<int32_t>(pan < 0.0f ? -100.0f * y : 100.0f * y);
}

int32_t BankPanToHundredths(float pan) {
  const float h = ((pan + 1.0f) * 20000.0f * 0.5f) - 10000.0f;
  return static_cast<int32_t>(std::clamp(h, -10000.0f, 10000.0f));
}

}  // namespace sound
