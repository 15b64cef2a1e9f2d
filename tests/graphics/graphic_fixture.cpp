/*
 * Stands in for the archive and builds the files and the screen that graphic-object tests work
 * with. RecordingEntries installs a reader that notes each request and answers it from a map, so
 * it must exist before an object loads and outlive the loading. The builders turn pictures and
 * layer lists into file bytes for that map, and the cue and pixel helpers read back what a Draw
 * produced.
 */
#include "graphics/graphic_fixture.h"

#include "graphics/object_pool.h"
#include "tools/sg_writer.h"

namespace graphic_test {

// The reset comes first, as it would also drop a reader installed before it. The reader notes a
// request before looking it up, so missing entries are recorded too.
RecordingEntries::RecordingEntries() {
  ResetGraphicObjects();
  SetGraphicEntryReader([this](std::string_view archive, std::string_view entry,
                               bool prompt) -> std::optional<TFileBuffer> {
    reads_.push_back({std::string(archive), std::string(entry), prompt});
    const auto found = entries_.find({std::string(archive), std::string(entry)});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  });
}

// The installed reader holds a pointer to this object, so it must be gone before the object is.
RecordingEntries::~RecordingEntries() { ResetGraphicObjects(); }

void RecordingEntries::Add(const std::string& archive, const std::string& entry,
                           std::vector<std::uint8_t> bytes) {
  // Adding a name again replaces its bytes, which lets a test loop reuse one entry name.
  entries_[{archive, entry}] = std::move(bytes);
}

void InitCompositor(TOstrel& o, int width, int height) {
  o.Initialize(width, height, 1024, 256, 0, {}, 1.0f, false);
  // The plain blend paths, whose results the tests work out by hand.
  o.ForceCpuFlags(0);
}

std::vector<std::uint8_t> SolidPicture(int width, int height, std::uint32_t bgr) {
  tools::SgPicture picture{width, height, {}};
  // The low byte goes first, so 0xFF0000 becomes 0, 0, 255 and then an opaque 255: red.
  for (int i = 0; i < width * height; ++i) {
    picture.bgra.insert(picture.bgra.end(),
                        {static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8),
                         static_cast<std::uint8_t>(bgr >> 16), 255});
  }
  return *tools::WriteSgFile(0, false, picture);
}

tools::FsgxFrameFields Layer(std::uint16_t object, std::uint16_t cell, std::int16_t x,
                             std::int16_t y, float alpha) {
  return {tools::FsgxLayerFields{object, cell, x, y, alpha}};
}

std::vector<ImageCue> ImageCues(const TOstrel& o) {
  std::vector<ImageCue> cues;
  for (const TCue& cue : o.BuildingCues()) {
    if (cue.kind == CueImage) cues.push_back({cue.slot_or_layer, cue.x, cue.y, cue.opacity});
  }
  return cues;
}

std::vector<std::uint8_t> Animation(const std::function<void(tools::FsgxFileWriter&)>& add) {
  tools::FsgxFileWriter writer;
  add(writer);
  return writer.Finish();
}

void AddWalkAnimation(RecordingEntries& entries) {
  entries.Add("a.pk", "p.sg", SolidPicture(40, 30, 0xFF0000));
  entries.Add("a.pk", "walk.sg", Animation([](tools::FsgxFileWriter& w) {
                w.AddExternal(1, "p.sg");
                w.AddSequence(0, "a", {Layer(1, 0, 0), Layer(1, 0, 1), Layer(1, 0, 2)});
                w.AddSequence(1, "b", {Layer(1, 0, 10), Layer(1, 0, 11)});
                w.AddSequence(2, "", {Layer(1, 0, 20)});
              }));
}

std::uint32_t PixelAt(TOstrel& o, int x, int y) {
  const auto pixels = o.LockBackBuffer();
  const std::size_t at = (static_cast<std::size_t>(y) * o.GetWidth() + x) * 4;
  // The top byte is made unsigned before its shift, because 128 or more would not fit a signed int
  // there.
  return pixels[at] | pixels[at + 1] << 8 | pixels[at + 2] << 16 |
         static_cast<std::uint32_t>(pixels[at + 3]) << 24;
}

}  // namespace graphic_test
