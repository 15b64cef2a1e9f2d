// Movie files for tests and the sample game: MPEG-1 video and MP2 sound in an MPEG program
// stream, made with the codec library's own encoders, with a known colour per picture and a tone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct MovieSpec {
  int width = 640;
  int height = 480;
  int framesPerSecond = 25;  // one of MPEG-1's rates: 24, 25, 30, 50, 60
  double seconds = 2.0;
  bool video = true;
  bool audio = true;
  // Pixel aspect written into the stream (1:1 square pixels).
  int sampleAspectNum = 1;
  int sampleAspectDen = 1;
  double toneHertz = 440.0;
  int16_t toneAmplitude = 16000;  // peak of the sine, both channels
  // The pictures' colours (0xRRGGBB) in turn, each held for `picturesPerColour` pictures;
  // empty: the eight colours of MovieFrameColour, a new one every picture.
  std::vector<uint32_t> colours{};
  int picturesPerColour = 1;
};

// The sample rate and channels of the sound written.
inline constexpr int kMovieSampleRate = 44100;
inline constexpr int kMovieChannels = 2;

// The colour of picture `index` as 0xRRGGBB: a cycle of eight colours far apart, so a
// decoded picture names its index modulo 8 even through the lossy codec.
uint32_t MovieFrameColour(int64_t index);
// The colour of picture `index` of the movie `spec` describes.
uint32_t MovieFrameColour(const MovieSpec& spec, int64_t index);
// The picture due at `seconds` from the start.
int64_t MovieFrameAt(const MovieSpec& spec, double seconds);

// The whole file, or nullopt with `error` set when the encoders refuse the pictures or sound
// asked for.
std::optional<std::vector<uint8_t>> WriteMovie(const MovieSpec& spec, std::string* error = nullptr);

// The first `keep` bytes of a movie: a file cut short in the middle of its packets.
std::vector<uint8_t> CutShort(const std::vector<uint8_t>& movie, size_t keep);

}  // namespace tools
