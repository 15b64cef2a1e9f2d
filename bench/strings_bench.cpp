// Building, assigning and appending many short Shift-JIS strings with duzaz::TString, read
// against the same work on std::string and against a converter opened for every call.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/library/string.h"

namespace {

constexpr size_t kStrings = 100000;

// About 20 bytes each: ASCII with a few double-byte characters, like names and lines.
const std::vector<std::string>& Inputs() {
  static const std::vector<std::string> inputs = [] {
    const char* pieces[] = {"\x93\xfa\x96\x7b", "\x83\x41\x83\x43", "\x95\x5c", "abc", "_01"};
    std::vector<std::string> out;
    out.reserve(kStrings);
    for (size_t i = 0; i < kStrings; ++i) {
      std::string s = "bg/";
      for (size_t k = 0; s.size() < 18; ++k) {
        s += pieces[(i + k) % 5];
      }
      s += std::to_string(i % 100);
      out.push_back(std::move(s));
    }
    return out;
  }();
  return inputs;
}

void SetItems(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kStrings));
}

// Builds each string from its bytes, assigns it to another and appends a suffix.
template <typename Str, typename Build>
void BuildAssignAppend(benchmark::State& state, const Str& suffix, Build build) {
  const auto& inputs = Inputs();
  for (auto _ : state) {
    Str assigned;
    for (const std::string& input : inputs) {
      Str built = build(input);
      assigned = built;
      assigned += suffix;
      benchmark::DoNotOptimize(&assigned);
    }
  }
  SetItems(state);
}

void StdString(benchmark::State& state) {
  BuildAssignAppend(state, std::string(".sg"), [](const std::string& in) { return in; });
}
BENCHMARK(StdString)->Name("Strings/StdString");

void DuzazString(benchmark::State& state) {
  BuildAssignAppend(state, duzaz::TString(".sg"), [](const std::string& in) {
    return duzaz::TString(in.c_str(), static_cast<int>(in.size()));
  });
}
BENCHMARK(DuzazString)->Name("Strings/TString");

// What each build would cost if the converter were opened per conversion.
void ConverterOpenedPerCall(benchmark::State& state) {
  const auto& inputs = Inputs();
  std::u16string out(64, u'\0');
  for (auto _ : state) {
    for (const std::string& input : inputs) {
      iconv_t cd = iconv_open("UTF-16LE", "CP932");
      char* src = const_cast<char*>(input.data());
      size_t src_left = input.size();
      char* dst = reinterpret_cast<char*>(out.data());
      size_t dst_left = out.size() * 2;
      iconv(cd, &src, &src_left, &dst, &dst_left);
      iconv_close(cd);
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetItems(state);
}
BENCHMARK(ConverterOpenedPerCall)->Name("Strings/ConverterOpenedPerCall");

}  // namespace
