// Graphic-object scenes: an in-memory archive that records every read, a compositor with the
// object pool's slots, and small pictures whose colours say which one was drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/graphic_object.h"
#include "tools/fsgx_writer.h"

namespace graphic_test {

// One read the objects asked for.
struct EntryRead {
  std::string archive;
  std::string entry;
  bool prompt = false;
  bool operator==(const EntryRead&) const = default;
};

// Installed as the objects' entry reader for its lifetime; the pool, counters and hooks are
// reset at both ends.
class RecordingEntries {
 public:
  RecordingEntries();
  RecordingEntries(const RecordingEntries&) = delete;
  RecordingEntries& operator=(const RecordingEntries&) = delete;
  ~RecordingEntries();

  void Add(const std::string& archive, const std::string& entry, std::vector<std::uint8_t> bytes);
  const std::vector<EntryRead>& Reads() const { return reads_; }
  void ForgetReads() { reads_.clear(); }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> entries_;
  std::vector<EntryRead> reads_;
};

// "a.pk" gets "p.sg", a red 40 x 30 picture, and "walk.sg", an animation of it with the
// sequences "A" (3 frames, the layer at x 0, 1, 2), "B" (2 frames at x 10, 11) and ""
// (1 frame at x 20).
void AddWalkAnimation(RecordingEntries& entries);

// A compositor of width x height with 1024 slots (the pool is 512 to 1023) and 256 cues.
void InitCompositor(TOstrel& o, int width = 320, int height = 240);

// An opaque .sg picture of width x height in one colour (B, G, R).
std::vector<std::uint8_t> SolidPicture(int width, int height, std::uint32_t bgr);
// A frame of one layer.
tools::FsgxFrameFields Layer(std::uint16_t object, std::uint16_t cell = 0, std::int16_t x = 0,
                             std::int16_t y = 0, float alpha = 1.0f);

// The animation file the writer calls make.
std::vector<std::uint8_t> Animation(const std::function<void(tools::FsgxFileWriter&)>& add);

// The image cues of the list being built after the opening fill: slot, x, y, opacity.
struct ImageCue {
  int slot = 0;
  int x = 0, y = 0;
  float opacity = 1.0f;
  bool operator==(const ImageCue&) const = default;
};
std::vector<ImageCue> ImageCues(const TOstrel& o);

// B, G, R, T of the back buffer's pixel.
std::uint32_t PixelAt(TOstrel& o, int x, int y);

}  // namespace graphic_test
