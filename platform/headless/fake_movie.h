// The headless movie engine: scripted files that play on the test's clock, showing numbered
// one-colour pictures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/movie.h"

namespace platform {

// What a fake file holds and how it plays.
struct FakeMovieScript {
  MovieOpen open = MovieOpen::Ok;
  bool video = true;
  bool audio = true;
  Size picture{640, 480};
  uint32_t milliseconds = 1000;
  uint32_t framesPerSecond = 25;
  std::optional<uint32_t> errorAt =
      std::nullopt;  // an Error instead of the end, at this movie time
};

// Picture n of every fake movie is this one colour (BGRX).
uint32_t FakeMovieColour(uint64_t picture);

// The fake files by path, and a record of what the engines it made were asked.
class FakeMovieLibrary {
 public:
  explicit FakeMovieLibrary(Clock& clock) : clock_(clock) {}

  void Add(const std::string& path, const FakeMovieScript& script) { files_[path] = script; }
  MovieEngineFactory Engines();

  // What the engines were asked, in order.
  std::vector<std::string> opened;
  std::vector<int32_t> volumes;
  int runs = 0;
  int stops = 0;
  int enginesAlive = 0;

 private:
  friend class FakeMovieEngine;
  Clock& clock_;
  std::map<std::string, FakeMovieScript> files_;
};

// Time runs from Run on the clock; the events fall due when the owner next asks anything
// (TakeEvents, PictureNumber, Paint) or calls Update.
class FakeMovieEngine final : public MovieEngine {
 public:
  explicit FakeMovieEngine(FakeMovieLibrary& library);
  ~FakeMovieEngine() override;

  void SetNotify(Notify notify) override { notify_ = std::move(notify); }
  MovieOpen Open(std::string_view path) override;
  const MovieStreams& Streams() const override { return streams_; }
  void SetVideoPosition(Size client, const Rect& area) override;
  void SetVolume(int32_t hundredths) override;
  void Run() override;
  void Stop() override;
  std::vector<MovieEvent> TakeEvents() override;
  uint64_t PictureNumber() const override;
  void Paint(const std::function<void(const PixelView32& picture)>& paint) override;

  // Queues what has fallen due on the clock (posting the notification once per batch).
  void Update();
  // The movie time now, and the picture showing.
  uint32_t MovieMilliseconds() const;
  uint64_t Picture() const;

 private:
  void Queue(MovieEvent event);

  FakeMovieLibrary& library_;
  FakeMovieScript script_;
  MovieStreams streams_;
  Notify notify_;
  std::vector<MovieEvent> events_;
  bool open_ = false;
  bool running_ = false;
  bool ended_ = false;
  uint32_t runStart_ = 0;
  uint32_t played_ = 0;  // movie time of the runs before this one
  Size client_{};
  Rect area_{};
  std::vector<uint8_t> picture_;
  std::tuple<uint32_t, Size, Rect> painted_{};  // what picture_ shows
};

}  // namespace platform
