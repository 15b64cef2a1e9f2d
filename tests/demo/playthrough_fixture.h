// The whole program playing the sample game on the headless services: a copy of the game
// folder, the program run through RunProgram, and a list of steps that an after-frame
// observer works through (input to send, what the screen and the mixer must show). The
// script's movies play through the real movie engine.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/temp_folder.h"
#include "platform/av/av_movie.h"
#include "platform/headless/box_fonts.h"
#include "platform/headless/headless_shell.h"
#include "platform/headless/sound_sink.h"
#include "shell/program.h"

namespace demo_test {

// A copy of the sample game's folder for one test (or for two processes in turn).
void CopyDemoGame(const std::filesystem::path& to);

class Playthrough {
 public:
  explicit Playthrough(const std::filesystem::path& folder, std::string instance = "");
  ~Playthrough();

  // A step: `done` is asked after every frame until it answers true; more than `frames`
  // frames fails the playthrough with the step's name.
  void Then(std::string what, std::function<bool(TProgram&)> done, int frames = 900);
  // Runs the program with the arguments; the steps' failure, if any, is in Failure().
  int Run(std::vector<std::string> arguments = {"-W"});
  const std::string& Failure() const { return failure_; }
  int Frames() const { return frames_; }

  // Input, in client coordinates (the client is the 1280 x 960 design frame).
  void Click(int x, int y);
  void RightClick(int x, int y);
  void MoveTo(int x, int y);
  // The wheel at the point: positive notches turn it away from the player.
  void Wheel(float notches, int x, int y);
  void Command(uint32_t id);
  // The screen's pixel as 0xRRGGBB.
  uint32_t Pixel(int x, int y) const;
  // The mixer's output since the last call: interleaved stereo.
  std::vector<int16_t> TakeSound();
  // Writes the screen as a PNG file (for a person looking at a failure).
  void SaveScreen(const std::string& path) const;
  // The engine of the movie playing, or null.
  const platform::AvMovieEngine* Movie() const { return movie_; }

  platform::VirtualClock clock{5000};
  platform::HeadlessShell shell{clock};
  platform::BoxFontService fonts;
  platform::HeadlessSoundSink sink;
  std::ostringstream errors;
  TProgramServices services{clock, shell, fonts, &sink.Device(), errors, {}, {}};

 private:
  bool AfterFrame(TProgram& program);
  void MixUpToNow();

  struct Step {
    std::string what;
    std::function<bool(TProgram&)> done;
    int frames;
  };
  std::vector<Step> steps_;
  size_t step_ = 0;
  int stepFrames_ = 0;
  int frames_ = 0;
  uint32_t mixedUntil_ = 5000;
  platform::AvMovieEngine* movie_ = nullptr;
  std::vector<int16_t> sound_;
  std::string failure_;
};

// The dominant pitch of one channel of interleaved stereo samples, by zero crossings (Hz).
double Pitch(const std::vector<int16_t>& stereo, int channel = 0);
// The amplitude of the tone of `hz` in the left channel (Goertzel's filter), 0..32767.
double ToneLevel(const std::vector<int16_t>& stereo, double hz);
// The root mean square level of the samples (0..32767).
double Level(const std::vector<int16_t>& stereo);

// Colour distance: the largest difference of the three channels.
int ColourDistance(uint32_t a, uint32_t b);

}  // namespace demo_test
