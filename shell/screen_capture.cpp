/*
 * Turns the compositor's output into a numbered PNG in the save folder. The folder is obtained
 * first, so a failure there costs no pixel work; then the locked output is copied into an image,
 * encoded in memory and written under the first free number. The result is the bare file name, or
 * nothing when a step fails.
 */
#include "shell/screen_capture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/errors.h"
#include "foundation/program_paths.h"
#include "graphics/compositor.h"
#include "platform/files.h"

TImage CaptureWindowPicture(TOstrel& compositor, platform::Size client) {
  TImage image;
  if (client.width <= 0 || client.height <= 0 || !image.Create(client.width, client.height)) {
    return image;
  }
  // Zero-filled once and reused: where the output is narrower than the client area, the columns
  // past its edge stay 0 in every copied row.
  std::vector<uint8_t> row(static_cast<size_t>(client.width) * 4, 0);
  const std::span<const uint8_t> output = compositor.LockOutput();
  const size_t pitch = static_cast<size_t>(std::max(compositor.GetOutputWidth(), 0)) * 4;
  const size_t rows =
      std::min<size_t>(static_cast<size_t>(std::max(compositor.GetOutputHeight(), 0)),
                       static_cast<size_t>(client.height));
  const size_t columns = std::min(pitch / 4, static_cast<size_t>(client.width));
  // A row is copied only if it lies wholly inside the span: at 1280 pixels the pitch is 5120, so
  // row 1 needs 10240 bytes.
  for (size_t y = 0; y < rows && (y + 1) * pitch <= output.size(); ++y) {
    // B, G, R and an unused byte become A = 255, R, G, B.
    for (size_t x = 0; x < columns; ++x) {
      const uint8_t* pixel = &output[y * pitch + x * 4];
      row[x * 4 + 0] = 255;
      row[x * 4 + 1] = pixel[2];
      row[x * 4 + 2] = pixel[1];
      row[x * 4 + 3] = pixel[0];
    }
    image.SetRow(static_cast<int32_t>(y), row);
  }
  compositor.UnlockOutput();
  return image;
}

std::optional<std::string> WriteNumberedCapture(const std::string& folder,
                                                std::span<const uint8_t> png) {
  if (png.empty()) return std::nullopt;
  for (int n = 0; n <= kLastWindowCaptureNumber; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "capt%04d.png", n);
    const std::string path = folder + "/" + name;
    platform::File file = platform::File::CreateNew(path);
    if (!file.IsOpen()) {
      if (!platform::PathExists(path)) return std::nullopt;  // the folder takes no file
      continue;
    }
    const bool written = file.Write(png) == static_cast<int64_t>(png.size());
    file.Close();
    if (written) return std::string(name);
    // A partial file must not stay, as it would hold its number and pass for a capture.
    platform::RemoveFile(path);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> CaptureWindow(TOstrel& compositor, platform::Size client) {
  std::string folder;
  try {
    folder = GetSaveDataFolder();
  } catch (const UnableToCreateDirectory&) {
    return std::nullopt;
  }
  const TImage image = CaptureWindowPicture(compositor, client);
  std::vector<uint8_t> png(image.GetPngSizeBound(true));
  // Trims the buffer from the upper bound to the length WritePng returns; zero leaves it empty,
  // and no file is created.
  png.resize(image.WritePng(png, true));
  return WriteNumberedCapture(folder, png);
}
