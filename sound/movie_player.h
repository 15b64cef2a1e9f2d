// TMoviePlayer: one movie file played into the game window through the movie engine, with
// the states and results the shell's movie driver reads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/geometry.h"
#include "platform/movie.h"

namespace platform {
class Shell;
}

enum class TMovieResult : uint8_t {
  Ok,
  WrongState,    // Run or Stop from a state that does not allow it
  CannotRender,  // the file holds nothing the engine can play
  Failed,        // the file cannot be opened, or no engine can be made
  Unexpected,    // events asked of a player without a movie
};

class TMoviePlayer {
 public:
  // 1 (paused) is accepted by Run and Stop, as the states were laid out, but never entered.
  enum TState : int { Running = 0, Paused = 1, Stopped = 2, NoGraph = 3 };

  // The video is drawn into `videoWindow`; each Open makes a new engine with `engines`.
  TMoviePlayer(platform::Shell& videoWindow, platform::MovieEngineFactory engines);
  ~TMoviePlayer();
  TMoviePlayer(const TMoviePlayer&) = delete;
  TMoviePlayer& operator=(const TMoviePlayer&) = delete;

  // The window that gets a MovieNotify for each batch of events; kept for the next Open.
  TMovieResult SetNotifyWindow(platform::Shell* window);
  // A native path; Stopped on success. No video: no picture; no sound: AudioConnected false.
  TMovieResult Open(std::string_view path);
  // From Stopped (or Paused): Running. After the movie's end it plays again from its start.
  TMovieResult Run();
  TMovieResult Stop();
  // Takes every queued event; the end of the movie and a failure both stop it.
  TMovieResult HandleEvents();
  // Paints the client rectangles with the movie's picture (nothing without video).
  TMovieResult Repaint(std::span<const platform::Rect> rectangles);
  TMovieResult DisplayModeChanged();
  // Places the picture in `area` of the client (null: the whole client), letterboxed.
  TMovieResult SetVideoPosition(const platform::Rect* area);
  // Hundredths of a decibel, clamped to -10000..0; kept until a sound is connected.
  TMovieResult SetVolume(int32_t hundredths);
  TMovieResult ApplyVolume();
  void Release();

  int State() const { return state_; }
  bool AudioConnected() const { return audioConnected_; }
  bool HasVideo() const { return hasVideo_; }
  int32_t Volume() const { return volume_; }
  // Changes whenever the picture to paint changes (0 before the first).
  uint64_t PictureNumber() const;

 private:
  TMovieResult CreateGraph();

  platform::Shell& videoWindow_;
  platform::MovieEngineFactory engines_;
  platform::Shell* notifyWindow_ = nullptr;
  std::unique_ptr<platform::MovieEngine> engine_;
  int state_ = NoGraph;
  bool audioConnected_ = false;
  bool hasVideo_ = false;
  int32_t volume_ = 0;
};
