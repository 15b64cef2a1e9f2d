// TMovieDriver: the script's movies in the game window — the movie player it starts and stops,
// its picture placed in the client, its volume from the settings, the cursor hidden meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/movie.h"
#include "sound/movie_player.h"

struct TSettings;
namespace platform {
class Shell;
}

// The movie state of the program (one record, so that a test or a new game run resets it
// whole).
struct TMovieState {
  std::uint8_t MoviePlaying = 0;     // a movie counts as running, either kind
  std::uint8_t DirectShowMovie = 0;  // the running movie plays through MoviePlayer
  std::unique_ptr<TMoviePlayer> MoviePlayer;
  std::string MovieName;  // the name given to the last PlayMovie
};

// What the driver asks of the rest of the shell.
struct TMovieDriverHooks {
  std::function<void(bool now)> autoHideCursor;
  std::function<void(bool force)> restoreCursor;
  // No further tick in this frame, and the lag dropped.
  std::function<void()> stopCatchUp;
};

// The player's volume from the settings, in hundredths of a decibel.
std::int32_t MovieVolumeOf(const TSettings& settings);

class TMovieDriver {
 public:
  TMovieDriver(platform::Shell& shell, const TSettings& settings,
               platform::MovieEngineFactory engines, TMovieDriverHooks hooks);
  ~TMovieDriver();
  TMovieDriver(const TMovieDriver&) = delete;
  TMovieDriver& operator=(const TMovieDriver&) = delete;

  // Only the name counts (the position, flag and size are the script's and unused). A name
  // longer than 3 characters ending in ".mj" starts no player but counts as running.
  void PlayMovie(int x, int y, std::string_view name, std::uint8_t flag, int width, int height);
  void StopMovie();
  bool IsMoviePlaying() const { return state_.MoviePlaying != 0; }
  void ApplyMovieVolume();

  // The frame's movie duties: the cursor, the volume, the player's events and end, and the
  // client repainted when the picture changed or the client took a new size.
  void FrameStep();
  // The window procedure's movie hooks: true when the player painted the rectangles (a
  // player movie without a picture paints nothing and still says true).
  bool PaintMovie(std::span<const platform::Rect> rectangles);
  void MovieActivated();
  void MovieNotify();

  // Shut-down: a player that still exists is deleted; the state starts over.
  void Reset();
  const TMovieState& State() const { return state_; }

 private:
  bool PlaysThroughPlayer() const { return state_.DirectShowMovie && state_.MoviePlayer; }
  void PlaceVideo();
  void DeletePlayer();

  platform::Shell& shell_;
  const TSettings& settings_;
  platform::MovieEngineFactory engines_;
  TMovieDriverHooks hooks_;
  TMovieState state_;
  platform::Size placedFor_{};
  std::uint64_t pictureShown_ = 0;
};
