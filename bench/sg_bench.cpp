// Loading a 1280 x 960 .sg picture in each storage type and as a JPEG frame, beside
// libjpeg-turbo decoding the same JPEG alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/sg_picture.h"
#include "graphics/image_slot.h"
#include "tools/jpeg_reference.h"
#include "tools/sg_writer.h"

namespace {

// Both .sg benchmarks build their file first and hand it to LoadFile, which decodes it into one
// slot over and over. LoadJpegFrame and LibraryJpegDecode work from the same JPEG bytes, so their
// rates can be read side by side.
constexpr int kWidth = bench::kPictureWidth;
constexpr int kHeight = bench::kPictureHeight;

tools::SgPicture Picture(bool alpha) { return bench::BandedAlphaPicture(alpha); }

void SetPixels(benchmark::State& state) {
  // Counts decoded pixels, not file bytes, so the storage types compare on equal terms. One
  // iteration is 1280 * 960 * 4 = 4,915,200 bytes; 437 iterations would already overflow a 32-bit
  // product, hence the cast.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void LoadFile(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  const TBlitContext context = TBlitContext::ForThisProcessor();
  // The slot outlives the loop, so each load after the first replaces a picture the slot already
  // holds.
  TImageSlot slot;
  for (auto _ : state) {
    slot.LoadSg(context, file);
    benchmark::DoNotOptimize(slot.GetFrame(0).data.data());
  }
  SetPixels(state);
}

void LoadType(benchmark::State& state) {
  const bool alpha = state.range(1) != 0;
  LoadFile(state, *tools::WriteSgFile(static_cast<int>(state.range(0)), alpha, Picture(alpha)));
}
BENCHMARK(LoadType)
    ->ArgNames({"type", "alpha"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({4, 0})
    ->Name("Sg/Load");

const std::vector<std::uint8_t>& Jpeg() {
  // Encoded on the first call and kept until the program ends.
  static const std::vector<std::uint8_t> jpeg = tools::EncodeJpeg(Picture(false));
  return jpeg;
}

void LoadJpegFrame(benchmark::State& state) {
  tools::SgJpegFields fields;
  fields.full_width = fields.width = kWidth;
  fields.full_height = fields.height = kHeight;
  fields.seed = 0x1234567u;
  tools::SgFileWriter writer;
  writer.AddJpegFrame(fields, Jpeg());
  LoadFile(state, writer.Finish());
}
BENCHMARK(LoadJpegFrame)->Name("Sg/LoadJpegFrame");

// The peer: the library decoding the same stream with its own memory source.
void LibraryJpegDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tools::DecodeJpegWithLibrary(Jpeg()).data());
  SetPixels(state);
}
BENCHMARK(LibraryJpegDecode)->Name("Sg/LibraryJpegDecodeAlone");

}  // namespace
