#include "shell/movie_driver.h"

#include "foundation/settings.h"
#include "platform/shell.h"
#include "platform/sound_device.h"

namespace {

// A placeholder movie: a name longer than 3 characters that ends in ".mj", byte for byte.
bool IsPlaceholderName(std::string_view name) {
  return name.size() > 3 && name.substr(name.size() - 3) == ".mj";
}

}  // namespace

std::int32_t MovieVolumeOf(const TSettings& settings) {
  if (!settings.SoundEnable || !settings.MovieSoundEnable) return platform::kVolumeSilent;
  const std::int32_t steps = (25 - (5 - settings.SoundVolume) * (5 - settings.MovieVolume)) / 5;
  return -450 * steps;
}

TMovieDriver::TMovieDriver(platform::Shell& shell, const TSettings& settings,
                           platform::MovieEngineFactory engines, TMovieDriverHooks hooks)
    : shell_(shell), settings_(settings), engines_(std::move(engines)), hooks_(std::move(hooks)) {}

TMovieDriver::~TMovieDriver() { DeletePlayer(); }

void TMovieDriver::PlayMovie(int /*x*/, int /*y*/, std::string_view name, std::uint8_t /*flag*/,
                             int /*width*/, int /*height*/) {
  state_.MovieName = std::string(name);
  // A player still running from an earlier movie would go on under the new one.
  DeletePlayer();
  if (IsPlaceholderName(state_.MovieName)) {
    state_.MoviePlaying = 1;
    state_.DirectShowMovie = 0;
  } else {
    auto player = std::make_unique<TMoviePlayer>(shell_, engines_);
    player->SetNotifyWindow(&shell_);
    if (player->Open(state_.MovieName) == TMovieResult::Ok) {
      state_.MoviePlayer = std::move(player);
      PlaceVideo();
      ApplyMovieVolume();
      state_.MoviePlayer->Run();
      state_.MoviePlaying = 1;
      state_.DirectShowMovie = 1;
    }
  }
  if (hooks_.autoHideCursor) hooks_.autoHideCursor(true);
}

void TMovieDriver::StopMovie() {
  if (hooks_.stopCatchUp) hooks_.stopCatchUp();
  if (hooks_.restoreCursor) hooks_.restoreCursor(true);
  if (state_.DirectShowMovie && state_.MoviePlayer) DeletePlayer();
  state_.MoviePlaying = 0;
}

void TMovieDriver::DeletePlayer() {
  if (!state_.MoviePlayer) return;
  state_.MoviePlayer->Stop();
  state_.MoviePlayer.reset();
  // Rows the game's frame did not change would keep the movie's last picture.
  shell_.InvalidateAll();
}

void TMovieDriver::ApplyMovieVolume() {
  if (state_.MoviePlayer) state_.MoviePlayer->SetVolume(MovieVolumeOf(settings_));
}

void TMovieDriver::PlaceVideo() {
  placedFor_ = shell_.ClientSize();
  state_.MoviePlayer->SetVideoPosition(nullptr);
  shell_.InvalidateAll();
}

void TMovieDriver::FrameStep() {
  if (!state_.MoviePlaying) return;
  if (hooks_.autoHideCursor) hooks_.autoHideCursor(false);
  if (!PlaysThroughPlayer()) return;
  TMoviePlayer& player = *state_.MoviePlayer;
  ApplyMovieVolume();
  // The events are taken here too: a movie whose notification was lost still ends.
  player.HandleEvents();
  if (player.State() == TMoviePlayer::Stopped) {
    StopMovie();
    return;
  }
  // The picture follows the client's size (no window event says it changed).
  if (shell_.ClientSize() != placedFor_) PlaceVideo();
  if (player.PictureNumber() != pictureShown_) {
    pictureShown_ = player.PictureNumber();
    shell_.InvalidateAll();
  }
}

bool TMovieDriver::PaintMovie(std::span<const platform::Rect> rectangles) {
  if (!state_.MoviePlaying || !PlaysThroughPlayer()) return false;
  state_.MoviePlayer->Repaint(rectangles);
  return true;
}

void TMovieDriver::MovieActivated() {
  if (PlaysThroughPlayer()) PlaceVideo();
}

void TMovieDriver::MovieNotify() {
  if (state_.MoviePlayer) state_.MoviePlayer->HandleEvents();
}

void TMovieDriver::Reset() {
  DeletePlayer();
  state_ = TMovieState{};
  placedFor_ = {};
  pictureShown_ = 0;
}
