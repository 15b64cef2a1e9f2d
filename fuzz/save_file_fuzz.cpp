// Slot and global save files on arbitrary bytes: the header, the descrambling and the checks
// that need no game data; the first byte chooses the kind of file. A file that passes has
// records in table order whose lengths add up inside the body.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/save_files.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool global = (data[0] & 1) != 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const auto info = InspectSaveFile(file, global);
  if (!info) return 0;
  Check(info->BodyBytes <= file.size());
  Check(info->ThumbnailBytes <= file.size());
  size_t records = 0;
  for (const TSaveRecordInfo& record : info->Records) records += 8 + size_t{record.Length};
  Check(records <= info->BodyBytes);
  if (info->Error.empty()) Check(info->Records.size() == (global ? 2u : 8u));
  return 0;
}
