/*
 * Runs one movie at a time through an engine made anew by each Open, and guards Run and Stop with
 * a small state machine. Open goes from NoGraph to Stopped, Run on to Running, and Stop back;
 * Release drops the engine and returns to NoGraph. The engine's notification is posted to the
 * notify window as a message, and HandleEvents takes the queued events, where the end or an error
 * stops the movie.
 */
#include "sound/movie_player.h"

#include <algorithm>

#include "platform/shell.h"
#include "platform/sound_device.h"

TMoviePlayer::TMoviePlayer(platform::Shell& videoWindow, platform::MovieEngineFactory engines)
    : videoWindow_(videoWindow), engines_(std::move(engines)) {}

TMoviePlayer::~TMoviePlayer() { Release(); }

TMovieResult TMoviePlayer::SetNotifyWindow(platform::Shell* window) {
  notifyWindow_ = window;
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::CreateGraph() {
  Release();
  engine_ = engines_ ? engines_() : nullptr;
  if (!engine_) return TMovieResult::Failed;
  if (platform::Shell* window = notifyWindow_) {
    // The window pointer is copied, so a later SetNotifyWindow does not affect this movie, and the
    // window must live until Release takes the callback away.
    engine_->SetNotify([window] {
      window->Post(platform::ShellEvent::Notify(platform::EventKind::MovieNotify, 0, 0));
    });
  }
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::Open(std::string_view path) {
  if (const TMovieResult made = CreateGraph(); made != TMovieResult::Ok) return made;
  const platform::MovieOpen opened = engine_->Open(path);
  if (opened != platform::MovieOpen::Ok) {
    Release();
    return opened == platform::MovieOpen::CannotRender ? TMovieResult::CannotRender
                                                       : TMovieResult::Failed;
  }
  hasVideo_ = engine_->Streams().video;
  audioConnected_ = engine_->Streams().audio;
  // Hands over a volume set before the movie was open. ApplyVolume tests audioConnected_, so it
  // comes after the flags are read.
  ApplyVolume();
  state_ = Stopped;
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::Run() {
  if (state_ != Paused && state_ != Stopped) return TMovieResult::WrongState;
  engine_->Run();
  state_ = Running;
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::Stop() {
  if (state_ != Running && state_ != Paused) return TMovieResult::WrongState;
  engine_->Stop();
  state_ = Stopped;
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::HandleEvents() {
  if (!engine_) return TMovieResult::Unexpected;
  for (const platform::MovieEvent event : engine_->TakeEvents()) {
    // A failure ends the movie as its end does: a broken file does not stand black until
    // a click.
    if (event == platform::MovieEvent::Complete || event == platform::MovieEvent::Error) {
      // A second ending event in the same batch finds the state Stopped, and Stop then returns
      // WrongState without calling the engine.
      Stop();
    }
  }
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::Repaint(std::span<const platform::Rect> rectangles) {
  if (!engine_ || !hasVideo_ || rectangles.empty()) return TMovieResult::Ok;
  engine_->Paint([&](const platform::PixelView32& picture) {
    videoWindow_.PaintFromBuffer(rectangles, picture, 0);
  });
  return TMovieResult::Ok;
}

// The picture is drawn from memory at the client's size: a new display mode changes nothing.
TMovieResult TMoviePlayer::DisplayModeChanged() { return TMovieResult::Ok; }

TMovieResult TMoviePlayer::SetVideoPosition(const platform::Rect* area) {
  if (!engine_ || !hasVideo_) return TMovieResult::Ok;
  const platform::Size client = videoWindow_.ClientSize();
  engine_->SetVideoPosition(client, area ? *area : platform::Rect::FromSize(client));
  return TMovieResult::Ok;
}

TMovieResult TMoviePlayer::SetVolume(int32_t hundredths) {
  volume_ = std::clamp(hundredths, platform::kVolumeSilent, platform::kVolumeFull);
  return ApplyVolume();
}

TMovieResult TMoviePlayer::ApplyVolume() {
  if (audioConnected_ && engine_) engine_->SetVolume(volume_);
  return TMovieResult::Ok;
}

void TMoviePlayer::Release() {
  if (engine_) {
    // The callback goes first, so that nothing the stop may report reaches the window.
    engine_->SetNotify(nullptr);
    engine_->Stop();
    engine_.reset();
  }
  state_ = NoGraph;
  audioConnected_ = false;
  hasVideo_ = false;
}

uint64_t TMoviePlayer::PictureNumber() const { return engine_ ? engine_->PictureNumber() : 0; }
