// Whole files read and written by the command's verbs (native paths, no program paths).
#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::cli {

inline std::optional<std::vector<uint8_t>> ReadWhole(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteWhole(std::string_view path, const std::vector<uint8_t>& bytes) {
  std::ofstream out{std::string(path), std::ios::binary | std::ios::trunc};
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A short file reaches the disk only at the close: a full disk shows there.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace tools::cli
