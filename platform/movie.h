// The movie engine service: plays one movie file into the window's client with its sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/geometry.h"

namespace platform {

enum class MovieOpen : uint8_t {
  Ok,
  CannotRender,  // the file opened, but holds no picture or sound the engine can play
  Failed,        // the file is missing, unreadable or not a movie
};

// What the engine reports to the main thread.
enum class MovieEvent : uint8_t {
  Complete,  // the last picture has shown and the sound has drained
  Error,     // reading or decoding failed; the movie plays no further
};

// A width:height ratio of small whole numbers.
struct Aspect {
  int64_t num = 1;
  int64_t den = 1;
};

// What an opened file holds.
struct MovieStreams {
  bool video = false;
  bool audio = false;
  Size picture{};            // the coded picture size (video only)
  Aspect displayAspect{};    // the shape the picture is shown in (video only)
  int64_t milliseconds = 0;  // the container's length; 0 when it does not say
};

// The display aspect of a picture of `coded` size whose pixels have the shape sampleNum:sampleDen
// (0:anything means square).
Aspect DisplayAspect(Size coded, int64_t sampleNum, int64_t sampleDen);
// Where a picture of display aspect `aspect` goes inside `area`: as large as fits with its
// aspect kept, centred; what rounds goes to the right and bottom bars.
Rect LetterboxRect(const Rect& area, Aspect aspect);

// One movie at a time. Open, Run, Stop and the picture belong to the main thread; the engine
// decodes on a thread of its own between Run and Stop.
class MovieEngine {
 public:
  // Called from any thread when the first event of a batch is queued: the owner posts one
  // MovieNotify and takes the whole batch with TakeEvents.
  using Notify = std::function<void()>;

  virtual ~MovieEngine() = default;

  // Replaces the call made when events arrive; an empty one makes none.
  virtual void SetNotify(Notify notify) = 0;
  // Opens a native file path (never a URL); an empty path fails.
  virtual MovieOpen Open(std::string_view path) = 0;
  virtual const MovieStreams& Streams() const = 0;
  // The picture is drawn letterboxed into `area` of a black client-size picture.
  virtual void SetVideoPosition(Size client, const Rect& area) = 0;
  // Hundredths of a decibel, -10000 (silent) to 0.
  virtual void SetVolume(int32_t hundredths) = 0;
  // Starts playing from the current position, or from the start once the movie has ended;
  // Stop returns once the decoding has stopped.
  virtual void Run() = 0;
  virtual void Stop() = 0;
  // The events queued since the last call, oldest first.
  virtual std::vector<MovieEvent> TakeEvents() = 0;
  // Counts the pictures that have shown: a change means the client needs painting.
  virtual uint64_t PictureNumber() const = 0;
  // Calls `paint` with the client-size picture (BGRX, black bars); not at all before the
  // first picture or without video.
  virtual void Paint(const std::function<void(const PixelView32& picture)>& paint) = 0;
};

// Makes an engine for each new movie; null when movies cannot play at all.
using MovieEngineFactory = std::function<std::unique_ptr<MovieEngine>()>;

}  // namespace platform
