/*
 * Plays scripted movies without decoding anything: position, picture and events are all worked out
 * from the clock when asked for. Open copies the script out of the library, Run and Stop bracket
 * stretches of clock time, and Update turns a reached end into a queued event. Paint draws the
 * current picture into a buffer that it keeps between calls. Engines and the factory refer back to
 * the library, so it must outlive them.
 */
#include "platform/headless/fake_movie.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace platform {

// The picture number fills the blue and green bytes and red stays at 0x40, so no picture is as
// black as the bars around it. Colours repeat after 65536 pictures.
uint32_t FakeMovieColour(uint64_t picture) {
  return 0x00400000u | static_cast<uint32_t>(picture & 0xFFFF);
}

MovieEngineFactory FakeMovieLibrary::Engines() {
  return [this] { return std::make_unique<FakeMovieEngine>(*this); };
}

FakeMovieEngine::FakeMovieEngine(FakeMovieLibrary& library) : library_(library) {
  ++library_.enginesAlive;
}

FakeMovieEngine::~FakeMovieEngine() { --library_.enginesAlive; }

MovieOpen FakeMovieEngine::Open(std::string_view path) {
  // Recorded before any check, so failed opens show up in the library's list as well.
  library_.opened.emplace_back(path);
  const auto found = library_.files_.find(std::string(path));
  if (path.empty() || found == library_.files_.end()) return MovieOpen::Failed;
  script_ = found->second;
  if (script_.open != MovieOpen::Ok) return script_.open;
  if (!script_.video && !script_.audio) return MovieOpen::CannotRender;
  streams_.video = script_.video;
  streams_.audio = script_.audio;
  if (script_.video) {
    streams_.picture = script_.picture;
    streams_.displayAspect = DisplayAspect(script_.picture, 1, 1);
  }
  streams_.milliseconds = script_.milliseconds;
  open_ = true;
  return MovieOpen::Ok;
}

void FakeMovieEngine::SetVideoPosition(Size client, const Rect& area) {
  client_ = client;
  // Clipped to the client because Paint writes into a buffer of exactly the client's size.
  area_ = area.Intersect(Rect::FromSize(client));
}

void FakeMovieEngine::SetVolume(int32_t hundredths) { library_.volumes.push_back(hundredths); }

void FakeMovieEngine::Run() {
  ++library_.runs;
  // Reaching the end leaves running_ set, so a replay takes Stop and then Run; a second Run
  // without the Stop is only counted.
  if (!open_ || running_) return;
  if (ended_) {
    // Played to its end: it plays again from its start.
    ended_ = false;
    played_ = 0;
  }
  running_ = true;
  runStart_ = library_.clock_.Milliseconds();
}

void FakeMovieEngine::Stop() {
  ++library_.stops;
  if (!running_) return;
  // Must come before running_ is cleared, since MovieMilliseconds returns the old played_ once the
  // engine is stopped.
  played_ = MovieMilliseconds();
  running_ = false;
}

uint32_t FakeMovieEngine::MovieMilliseconds() const {
  if (!running_) return played_;
  const uint32_t now = played_ + ElapsedMilliseconds(runStart_, library_.clock_.Milliseconds());
  // Time halts at the scripted error, or at the movie's length if there is none.
  return std::min(now, script_.errorAt.value_or(script_.milliseconds));
}

uint64_t FakeMovieEngine::Picture() const {
  // A 1000 ms movie at 25 pictures a second has pictures 0 to 24, and at 1000 ms the division
  // gives 25, so it is held at 24. The minimum of 1 keeps the subtraction from wrapping when a
  // movie is shorter than one picture.
  const uint64_t last =
      std::max<uint64_t>(1, uint64_t{script_.milliseconds} * script_.framesPerSecond / 1000) - 1;
  return std::min(last, uint64_t{MovieMilliseconds()} * script_.framesPerSecond / 1000);
}

void FakeMovieEngine::Update() {
  if (!running_ || ended_) return;
  const uint32_t now = MovieMilliseconds();
  // The error is tested first, so it wins when it falls exactly on the end. ended_ then keeps the
  // same run from queuing a second event.
  if (script_.errorAt && now >= *script_.errorAt) {
    ended_ = true;
    Queue(MovieEvent::Error);
  } else if (now >= script_.milliseconds) {
    ended_ = true;
    Queue(MovieEvent::Complete);
  }
}

void FakeMovieEngine::Queue(MovieEvent event) {
  const bool first = events_.empty();
  events_.push_back(event);
  // Notifies only when the queue was empty; TakeEvents empties it and so arms the next
  // notification.
  if (first && notify_) notify_();
}

std::vector<MovieEvent> FakeMovieEngine::TakeEvents() {
  Update();
  return std::exchange(events_, {});
}

uint64_t FakeMovieEngine::PictureNumber() const {
  // Numbers start at 1 because 0 means that nothing shows: no open movie, no video, or no time
  // played yet.
  if (!open_ || !script_.video || (!running_ && played_ == 0 && !ended_)) return 0;
  return Picture() + 1;
}

void FakeMovieEngine::Paint(const std::function<void(const PixelView32& picture)>& paint) {
  Update();
  if (PictureNumber() == 0 || client_.width <= 0 || client_.height <= 0) return;
  const size_t pitch = static_cast<size_t>(client_.width) * 4;
  const Rect placed = LetterboxRect(area_, streams_.displayAspect);
  const uint32_t colour = FakeMovieColour(Picture());
  // The buffer is refilled only when colour, client or placement changes. The initial colour of 0
  // matches no picture, so the first paint fills it.
  if (painted_ != std::make_tuple(colour, client_, placed)) {
    painted_ = std::make_tuple(colour, client_, placed);
    picture_.assign(pitch * static_cast<size_t>(client_.height), 0);
    // One row of the picture, copied to every row it covers.
    std::vector<uint8_t> row(static_cast<size_t>(std::max(placed.Width(), 0)) * 4);
    for (size_t x = 0; x < row.size(); x += 4) {
      row[x + 0] = colour & 0xFF;
      row[x + 1] = (colour >> 8) & 0xFF;
      row[x + 2] = (colour >> 16) & 0xFF;
    }
    for (int32_t y = placed.top; y < placed.bottom; ++y) {
      std::copy(row.begin(), row.end(),
                picture_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * pitch +
                                                          static_cast<size_t>(placed.left) * 4));
    }
  }
  paint(PixelView32{picture_, client_, pitch});
}

}  // namespace platform
