/*
 * Drives the whole program through a list of steps and measures what it shows and plays. The
 * constructor resets the global game state and hooks AfterFrame and a movie engine factory into
 * the services; Then queues steps, and Run starts the program. After each frame AfterFrame first
 * brings the sound up to the virtual clock, then asks the current step whether it is done, so a
 * step sees that frame's sound. Steps send input by posting shell events, and the free functions
 * at the end turn recorded samples and pixels into numbers to compare.
 */
#include "playthrough_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/file_access.h"
#include "foundation/program_paths.h"
#include "game/game_objects.h"
#include "game/game_run.h"
#include "game/interpreter.h"
#include "graphics/image.h"
#include "platform/sync.h"
#include "script/game_state.h"

namespace demo_test {

using platform::EventKind;
using platform::MouseButton;
using platform::ShellEvent;

namespace {

// The real engine, known to the playthrough while it lives: the mix of each frame waits for
// its sound buffer to be refilled (its fill thread is not one the quiescence wait watches),
// so the movie sounds whole however slowly the frames come.
class WatchedMovieEngine final : public platform::MovieEngine {
 public:
  WatchedMovieEngine(platform::AvMovieEngine*& watched, platform::Clock& clock,
                     platform::SoundDevice* device)
      : watched_(watched), engine_(clock, device) {
    // The watched pointer is the playthrough's own movie_, through which MixUpToNow and Movie()
    // reach the engine.
    watched_ = &engine_;
  }
  // This body runs before engine_ is destroyed, so the pointer is cleared while the engine still
  // exists.
  ~WatchedMovieEngine() override { watched_ = nullptr; }
  WatchedMovieEngine(const WatchedMovieEngine&) = delete;
  WatchedMovieEngine& operator=(const WatchedMovieEngine&) = delete;

  void SetNotify(Notify notify) override { engine_.SetNotify(std::move(notify)); }
  platform::MovieOpen Open(std::string_view path) override { return engine_.Open(path); }
  const platform::MovieStreams& Streams() const override { return engine_.Streams(); }
  void SetVideoPosition(platform::Size client, const platform::Rect& area) override {
    engine_.SetVideoPosition(client, area);
  }
  void SetVolume(int32_t hundredths) override { engine_.SetVolume(hundredths); }
  void Run() override { engine_.Run(); }
  void Stop() override { engine_.Stop(); }
  std::vector<platform::MovieEvent> TakeEvents() override { return engine_.TakeEvents(); }
  uint64_t PictureNumber() const override { return engine_.PictureNumber(); }
  void Paint(const std::function<void(const platform::PixelView32& picture)>& paint) override {
    engine_.Paint(paint);
  }

 private:
  platform::AvMovieEngine*& watched_;
  platform::AvMovieEngine engine_;
};

}  // namespace

// Files already in the target are overwritten and others there stay, except that savedata goes
// entirely, so play starts without saves.
void CopyDemoGame(const std::filesystem::path& to) {
  std::filesystem::copy(
      YOMITE_DEMO_GAME, to,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(to / "savedata");
}

// The game state, game data and interpreter are globals that outlive a playthrough; without the
// resets a second one in the same process would start from the first one's state.
Playthrough::Playthrough(const std::filesystem::path& folder, std::string instance) {
  ResetFileSystem();
  gGameState.Reset();
  gGameData.Reset();
  gInterpreter.Reset();
  SetProgramFolder(folder.string());
  // The process id gives test processes running side by side different names; a caller passes a
  // name of its own to choose it.
  services.instanceName =
      instance.empty() ? "yomite-demo-" + std::to_string(getpid()) : std::move(instance);
  // Both callbacks hold this object's address, so it must stay in place for as long as the
  // services are used.
  services.afterFrame = [this](TProgram& program) { return AfterFrame(program); };
  services.movies = [this] {
    return std::make_unique<WatchedMovieEngine>(movie_, clock, &sink.Device());
  };
}

Playthrough::~Playthrough() { ResetFileSystem(); }

void Playthrough::Then(std::string what, std::function<bool(TProgram&)> done, int frames) {
  steps_.push_back({std::move(what), std::move(done), frames});
}

int Playthrough::Run(std::vector<std::string> arguments) { return RunProgram(services, arguments); }

// The mixer follows the virtual clock once the stream threads have done their work, so
// every run sounds the same.
void Playthrough::MixUpToNow() {
  // The order matters: the threads must have delivered their sound before Render consumes it, or
  // the output would depend on how fast they ran.
  platform::WaitForQuiescence(5000);
  if (movie_ != nullptr) movie_->WaitUntilSoundFilled();
  const uint32_t now = clock.Milliseconds();
  // 44100 Hz is 44.1 sample frames a millisecond, done in whole numbers: 20 ms gives 882, 16 ms
  // gives 705. mixedUntil_ starts at 5000 like the clock, so the first call renders only the time
  // since the start.
  sink.Render((now - mixedUntil_) * 441 / 10);
  mixedUntil_ = now;
  const std::vector<int16_t>& out = sink.Output();
  sound_.insert(sound_.end(), out.begin(), out.end());
  sink.ClearOutput();
}

// "module:offset" of the running module, for a failure's message.
std::string Position() {
  const TScriptFile* top = Game().ScriptSystem.Top();
  return top == nullptr ? "no module" : top->Name() + ":" + std::to_string(top->Pc());
}

bool Playthrough::AfterFrame(TProgram& program) {
  ++frames_;
  MixUpToNow();
  // False is the answer once a step has failed or none are left. The last step's own frame still
  // answers true; the false comes on the frame after it.
  if (!failure_.empty() || step_ >= steps_.size()) return false;
  Step& step = steps_[step_];
  if (step.done(program)) {
    // At most one step finishes in a frame, and the next has its full allowance of frames from the
    // following one.
    ++step_;
    stepFrames_ = 0;
    return true;
  }
  // With a limit of 900 the step may answer false 900 times; the 901st records the failure.
  if (++stepFrames_ > step.frames) {
    failure_ = "step \"" + step.what + "\" did not finish within " + std::to_string(step.frames) +
               " frames (wait mode " + std::to_string(gWaitMode) + ", at " + Position() + ")";
    return false;
  }
  return true;
}

// The move comes first so that the pointer is already at the point when the button goes down. The
// release carries no button bits because none is held any more.
void Playthrough::Click(int x, int y) {
  shell.Post(ShellEvent::MouseMove({x, y}, 0));
  shell.Post(
      ShellEvent::ButtonDown(MouseButton::Left, {x, y}, platform::ButtonBit(MouseButton::Left)));
  shell.Post(ShellEvent::ButtonUp(MouseButton::Left, {x, y}, 0));
}

void Playthrough::RightClick(int x, int y) {
  shell.Post(
      ShellEvent::ButtonDown(MouseButton::Right, {x, y}, platform::ButtonBit(MouseButton::Right)));
  shell.Post(ShellEvent::ButtonUp(MouseButton::Right, {x, y}, 0));
}

void Playthrough::MoveTo(int x, int y) { shell.Post(ShellEvent::MouseMove({x, y}, 0)); }

void Playthrough::Wheel(float notches, int x, int y) {
  shell.Post(ShellEvent::Wheel(notches, {x, y}));
}

void Playthrough::Command(uint32_t id) { shell.Post(ShellEvent::Command(id)); }

uint32_t Playthrough::Pixel(int x, int y) const { return shell.Screen().Pixel(x, y) & 0xFFFFFF; }

// Leaves the store empty, so sound is handed out once; calling this at the start of a passage
// drops what came before it.
std::vector<int16_t> Playthrough::TakeSound() { return std::exchange(sound_, {}); }

void Playthrough::SaveScreen(const std::string& path) const {
  const platform::Size size = shell.Screen().GetSize();
  TImage image;
  image.Create(size.width, size.height);
  for (int y = 0; y < size.height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < size.width; ++x) {
      const uint32_t p = Pixel(x, y);
      // Opaque alpha, then red, green and blue: 0x102030 goes in as FF 10 20 30.
      row.insert(row.end(), {0xFF, static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p)});
    }
    image.SetRow(y, row);
  }
  // The buffer has room for the largest possible file and is then cut to the length actually
  // written.
  std::vector<uint8_t> png(image.GetPngSizeBound(false));
  png.resize(image.WritePng(png, false));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A tone crosses zero twice a cycle, hence the division by 2: 882 crossings in 44100 frames are
// 441 Hz. Zero counts as positive, so silence has no crossings and gives 0.
double Pitch(const std::vector<int16_t>& stereo, int channel) {
  size_t crossings = 0;
  const size_t frames = stereo.size() / 2;
  for (size_t i = 1; i < frames; ++i) {
    const int16_t a = stereo[(i - 1) * 2 + static_cast<size_t>(channel)];
    const int16_t b = stereo[i * 2 + static_cast<size_t>(channel)];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return frames == 0 ? 0.0 : crossings * 44100.0 / 2.0 / static_cast<double>(frames);
}

// The recurrence gathers the energy near one frequency without a full transform. A sine of
// amplitude A over N frames sums to about A x N / 2, which the closing factor 2 / N turns back
// into A.
double ToneLevel(const std::vector<int16_t>& stereo, double hz) {
  const size_t frames = stereo.size() / 2;
  const double k = 2.0 * std::cos(2.0 * M_PI * hz / 44100.0);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double s0 = stereo[i * 2] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  // Rounding can leave the power slightly below 0 when the tone is absent, and its root would be
  // NaN.
  return frames == 0 ? 0.0 : 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames);
}

// Takes both channels together. A sine of amplitude 1000 in both gives about 707 here, where
// ToneLevel at its pitch gives about 1000.
double Level(const std::vector<int16_t>& stereo) {
  double sum = 0;
  for (const int16_t s : stereo) sum += static_cast<double>(s) * s;
  return stereo.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(stereo.size()));
}

// 0x102030 against 0x112A30 differs by 0, 10 and 1, so the answer is 10. The top byte is not
// compared.
int ColourDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

}  // namespace demo_test
