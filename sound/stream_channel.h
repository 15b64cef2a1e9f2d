// A stream channel's slot in the sound manager. Streaming itself (the buffer ring, the read
// and fill threads, fades, pause and meters) is not built yet: until it is, a channel
// never opens a sound, reads as not playing and ignores every request.
#pragma once

#include <cstdint>
#include <string_view>

class TStreamChannel {
 public:
  bool Open(std::string_view /*path*/, uint32_t /*offset*/, float /*volume*/, float /*pan*/,
            float /*fadeInSeconds*/, int64_t /*startFrame*/, int64_t /*loopEnd*/,
            int64_t /*loopStart*/, bool /*noOverlappedReads*/) {
    return false;
  }
  void Stop() {}
  void FadeOut(float /*seconds*/) {}
  void UpdateFades(float /*seconds*/) {}
  void PauseOrResume(bool /*resume*/) {}
  void SetVolume(float /*volume*/) {}
  void SetPan(float /*pan*/) {}
  bool IsActive() const { return false; }
  float Seconds() const { return 0.0f; }
  float Level(int /*which*/) const { return 0.0f; }
};
