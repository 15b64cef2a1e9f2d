// yomite-fuzz-seeds FOLDER: writes a starting corpus for every fuzz target into
// FOLDER/<target>/, each file made by our own writers (or Dump functions), so the fuzzers
// begin from well-formed inputs of every kind they read.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/bit_element_list.h"
#include "foundation/scrambler.h"
#include "foundation/settings.h"
#include "fuzz/slot_game.h"
#include "tools/damaged_save_writer.h"
#include "tools/fsgx_writer.h"
#include "tools/little_endian.h"
#include "tools/module_assembler.h"
#include "tools/module_opcodes.h"
#include "tools/module_writer.h"
#include "tools/pk_writer.h"
#include "tools/png_fixture_writer.h"
#include "tools/px_writer.h"
#include "tools/save_writer.h"
#include "tools/script_text.h"
#include "tools/sg_writer.h"
#include "tools/wav.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class SeedFolder {
 public:
  SeedFolder(const fs::path& root, const std::string& target) : folder_(root / target) {
    fs::create_directories(folder_);
  }
  void Add(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void Add(const std::string& name, std::string_view text) const {
    Add(name, Bytes(text.begin(), text.end()));
  }

 private:
  fs::path folder_;
};

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

tools::SgPicture Picture(int width, int height, bool soft) {
  tools::SgPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto alpha = static_cast<uint8_t>(soft ? (x * 255 / std::max(width - 1, 1)) : 255);
      picture.bgra.insert(picture.bgra.end(),
                          {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                           static_cast<uint8_t>((x + y) * 8), alpha});
    }
  }
  return picture;
}

// A sine tone, interleaved.
std::vector<int16_t> Tone(int frames, int channels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples.push_back(static_cast<int16_t>(8000 * std::sin(0.05 * i * (c + 1))));
    }
  }
  return samples;
}

std::vector<Bytes> SoundContainers() {
  std::vector<Bytes> containers;
  for (uint8_t codec : {0, 2, 3}) {
    for (uint16_t channels : {1, 2}) {
      const auto samples = Tone(codec == 3 ? 2048 : 300, channels);
      auto track = tools::TrackFromSamples(1, codec, channels, 22050, samples);
      if (!track) continue;
      tools::PxWriter writer;
      writer.AddTrack(*track);
      if (channels == 2) writer.AddLoop(100);
      auto second = tools::TrackFromSamples(2, 0, 1, 11025, Tone(64, 1));
      writer.AddTrack(*second);
      containers.push_back(writer.Finish());
    }
  }
  return containers;
}

void WriteSoundSeeds(const fs::path& root) {
  const SeedFolder px(root, "px");
  const SeedFolder bank(root, "sound_bank");
  const SeedFolder stream(root, "px_stream");
  int n = 0;
  for (const Bytes& container : SoundContainers()) {
    const std::string name = "container-" + std::to_string(n++);
    px.Add(name, container);
    bank.Add(name, container);
    // The stream's first byte: the mono or the stereo channel, from the container's start
    // or from frame 1000.
    for (const uint8_t how : {0x00, 0x01, 0x07}) {
      Bytes input = {how};
      input.insert(input.end(), container.begin(), container.end());
      stream.Add(name + "-" + std::to_string(how), input);
    }
  }
  // Tracks longer than a segment, so the ring goes round, one of them looping.
  for (uint8_t codec : {0, 2}) {
    const uint16_t channels = codec == 0 ? 2 : 1;
    const auto track = tools::TrackFromSamples(1, codec, channels, 44100, Tone(20000, channels));
    if (!track) continue;
    tools::PxWriter writer;
    writer.AddTrack(*track);
    if (codec == 0) writer.AddLoop(5000);
    const Bytes container = writer.Finish();
    Bytes input = {static_cast<uint8_t>(channels - 1)};
    input.insert(input.end(), container.begin(), container.end());
    stream.Add("long-codec-" + std::to_string(codec), input);
  }
  // The stream plays a file's last track, and the containers above end with a PCM one: Ogg
  // Vorbis streams from containers of one track, mono and stereo, shorter and longer than a
  // segment (the longer stereo one looping), from the start and from frame 1000.
  for (const uint16_t channels : {1, 2}) {
    for (const int frames : {2048, 20000}) {
      const auto track = tools::TrackFromSamples(1, 3, channels, 44100, Tone(frames, channels));
      if (!track) continue;
      tools::PxWriter writer;
      writer.AddTrack(*track);
      if (channels == 2 && frames > 2048) writer.AddLoop(5000);
      const Bytes container = writer.Finish();
      for (const uint8_t from : {0x00, 0x06}) {
        Bytes input = {static_cast<uint8_t>(from | (channels - 1))};
        input.insert(input.end(), container.begin(), container.end());
        stream.Add("ogg-" + std::to_string(channels) + "-" + std::to_string(frames) + "-" +
                       std::to_string(from),
                   input);
      }
    }
  }
}

void WriteImageSeeds(const fs::path& root) {
  const SeedFolder sg(root, "sg");
  for (int type = 0; type <= 4; ++type) {
    for (bool alpha : {false, true}) {
      if (auto file = tools::WriteSgFile(type, alpha, Picture(12, 5, alpha))) {
        sg.Add("type" + std::to_string(type) + (alpha ? "-alpha" : ""), *file);
      }
    }
  }
  tools::SgFileWriter jpeg;
  const tools::SgPicture picture = Picture(16, 8, false);
  jpeg.AddJpegFrame({16, 8, 0, 0, 16, 8, 0x1234}, tools::EncodeJpeg(picture));
  sg.Add("jpeg", jpeg.Finish());

  const SeedFolder png(root, "png");
  const std::pair<uint8_t, int> kinds[] = {{0, 1}, {2, 3}, {4, 2}, {6, 4}, {3, 1}};
  for (const auto& [colorType, samplesPerPixel] : kinds) {
    tools::PngFixture fixture;
    fixture.header = {6, 4, 8, colorType, 0, 0, 0};
    for (int i = 0; i < 6 * 4 * samplesPerPixel; ++i) {
      fixture.samples.push_back(static_cast<uint8_t>(colorType == 3 ? i % 4 : i * 7));
    }
    if (colorType == 3) {
      fixture.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
      fixture.transparency = {0, 128};
    }
    fixture.filters = {tools::PngFilter::kSub, tools::PngFilter::kPaeth};
    png.Add("colour-type-" + std::to_string(colorType), tools::WritePngFixture(fixture));
  }
}

void WriteScriptSeeds(const fs::path& root) {
  const SeedFolder module(root, "module");
  const auto assembled = tools::AssembleModule(
      "start:\n"
      "  Message text=\"A\\nB\"\n"
      "  IfJump variable=GLO[3] op=>= value=2 target=later\n"
      "  Call target=@sub\n"
      "  Select choice=\"yes\",start choice=\"no\",later\n"
      "later:\n"
      "  Return\n");
  if (assembled.ok()) module.Add("assembled", tools::WriteModule(assembled.parts).bytes);
  tools::ModuleParts parts;
  parts.texts = {0, 'A', 0xFF, 'n', 0, 0};
  parts.names = {'s', 'u', 'b', 0, 'x', 0};
  parts.code = {0x0A, 0, 8, 0, 0, 0, 0, 0, 0x0C, 0, 4, 0};
  parts.messages = {0, 8};
  module.Add("hand-made", tools::WriteModule(parts).bytes);
  parts.textSeed = parts.nameSeed = parts.codeSeed = 0;
  module.Add("unscrambled", tools::WriteModule(parts).bytes);
}

// The interpreter's input is one byte of events and then a module's code.
void WriteInterpreterSeeds(const fs::path& root) {
  const SeedFolder interpreter(root, "interpreter");
  const auto assembled = tools::AssembleModule(
      "  Message text=\"A\"\n"
      "  IfJump variable=GLO[3] op=>= value=2 target=end\n"
      "  Select choice=\"yes\",end choice=\"no\",end\n"
      "end:\n"
      "  Return\n");
  if (!assembled.ok()) return;
  for (uint8_t events : {0x00, 0x5A, 0xFF}) {
    Bytes input = {events};
    input.insert(input.end(), assembled.parts.code.begin(), assembled.parts.code.end());
    interpreter.Add("events-" + std::to_string(events), input);
  }
  // One instruction of every opcode, its names the module's one name "a" (offset 0) and its
  // other operands the defaults, so each handler is reached from the start.
  for (const tools::OpcodeLayout& layout : tools::ModuleOpcodeLayouts()) {
    std::string source = "  " + std::string(layout.mnemonic);
    for (const tools::OperandField& field : layout.fields) {
      if (field.kind == tools::OperandKind::kName) source += " " + std::string(field.name) + "=#0";
    }
    const auto one = tools::AssembleModule(source + "\n  Return\n");
    if (!one.ok()) continue;
    Bytes input = {0x5A};
    input.insert(input.end(), one.parts.code.begin(), one.parts.code.end());
    interpreter.Add("opcode-" + std::string(layout.mnemonic), input);
  }
  // Two viewport moves whose way between them is wider than an i32 holds.
  const auto wide = tools::AssembleModule(
      "  ViewportMove x0=0 y0=2139095039 x1=0 y1=2139095039 seconds=0\n"
      "  ViewportMove x0=0 y0=-8421505 x1=0 y1=-8421505 seconds=0.07\n"
      "  Return\n");
  if (!wide.ok()) return;
  Bytes input = {0x00};
  input.insert(input.end(), wide.parts.code.begin(), wide.parts.code.end());
  interpreter.Add("viewport-wide-move", input);
  // A background pan and a test that jumps back to it, as the fuzzer found them: a loop that
  // never waits, whose ticks only the instructions' time ends in good time (the count alone
  // let each run on for seconds).
  interpreter.Add(
      "pan-loop",
      Bytes{0x00, 0x07, 0x00, 0x14, 0x00, 0x47, 0x4C, 0x4F, 0x03, 0x04, 0x00, 0x80, 0x00, 0x12,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x14, 0x00, 0x47, 0x4C, 0x4F,
            0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

// The backlog viewer's input: a record count, records of u16 message, u8 sub-index and u8
// lines, then a module file.
void WriteBacklogViewerSeeds(const fs::path& root) {
  const SeedFolder viewer(root, "backlog_viewer");
  const auto assembled = tools::AssembleModule(
      "  Message id=1 text=\"A\\nB\"\n"
      "  VoiceMessage id=2 speaker=\"M\" text=\"C\" voice=\"v\"\n"
      "  MessageLinks id=3 text=\"DEF\" link=1,2,0\n"
      "  Select id=4 choice=\"yes\",0 choice=\"no\",0\n");
  if (!assembled.ok()) return;
  const Bytes records = {5, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 2, 1, 4, 0, 1, 1, 4, 0, 2, 1};
  Bytes input = records;
  const Bytes module = tools::WriteModule(assembled.parts).bytes;
  input.insert(input.end(), module.begin(), module.end());
  viewer.Add("records", input);
}

// Formatted text: a width byte, a line-count byte, then 16-bit cells.
void WriteFormattedTextSeeds(const fs::path& root) {
  const SeedFolder text(root, "formatted_text");
  int n = 0;
  for (const char* written : {"Hello, world", "A\\nB\\nC", "\xe3\x81\x82\xe3\x81\x84 text"}) {
    const auto cells = tools::EncodeTextCells(written);
    if (!cells) continue;
    Bytes input = {12, 3};
    for (uint16_t cell : *cells) {
      input.push_back(static_cast<uint8_t>(cell));
      input.push_back(static_cast<uint8_t>(cell >> 8));
    }
    text.Add("text-" + std::to_string(n++), input);
  }
}

// CD track lists and WAV track heads.
void WriteCdSeeds(const fs::path& root) {
  const SeedFolder list(root, "cdda_list");
  list.Add("three", "title 2 1\r\nbattle\t0x3 0\r\n\r\nend 12\n");
  const SeedFolder wav(root, "wav_track");
  for (uint16_t channels : {1, 2}) {
    for (uint16_t bits : {8, 16}) {
      tools::WavSound sound{channels, 22050, bits, Bytes(64, 0x40)};
      wav.Add("wav-" + std::to_string(channels) + "-" + std::to_string(bits),
              tools::WriteWav(sound));
    }
  }
  // Whole track files: the first byte 0 names a WAV file, 1 an Ogg Vorbis one.
  const SeedFolder track(root, "cd_track");
  for (uint16_t channels : {1, 2}) {
    const std::vector<int16_t> samples = Tone(3000, channels);
    Bytes data;
    for (int16_t sample : samples) tools::AppendU16(data, static_cast<uint16_t>(sample));
    Bytes input = {0};
    const Bytes file = tools::WriteWav({channels, 44100, 16, data});
    input.insert(input.end(), file.begin(), file.end());
    track.Add("wav-" + std::to_string(channels), input);
    if (const auto ogg = tools::EncodeOggVorbis(samples, channels, 44100)) {
      input = {1};
      input.insert(input.end(), ogg->begin(), ogg->end());
      track.Add("ogg-" + std::to_string(channels), input);
    }
  }
}

void WriteArchiveSeeds(const fs::path& root) {
  const SeedFolder pk(root, "archive");
  const std::vector<tools::PkEntry> entries = {
      {"a.sg", Text("first")}, {"B.OCB", Text("second entry")}, {"dir/c.px", Bytes(40, 7)}};
  pk.Add("plain", tools::WritePk(entries).bytes);
  tools::PkOptions upper;
  upper.upperCaseNames = true;
  pk.Add("upper-case", tools::WritePk(entries, upper).bytes);
  tools::PkOptions foreign;
  foreign.foreignChunk = true;
  pk.Add("foreign-chunk", tools::WritePk(entries, foreign).bytes);
  pk.Add("empty", tools::WritePk({}).bytes);
}

void WriteListSeeds(const fs::path& root) {
  const SeedFolder lists(root, "bit_element_list");
  const std::array<uint32_t, 4> widths = {12, 20, 8, 32};
  TReadList read;
  read.Allocate(5, widths);
  for (uint32_t i = 0; i < 7; ++i) read.AddEntry(i, i * 3, i % 2, 2);
  Bytes dump(read.DumpSize());
  read.Dump(dump);
  lists.Add("read-list", dump);
  TSortList sort;
  const std::array<uint32_t, 2> two = {3, 29};
  sort.Allocate(8, two);
  for (uint32_t v : {5u, 1u, 3u}) {
    const std::array<uint32_t, 2> record = {v, v * 1000};
    sort.AddRecord(record);
  }
  dump.assign(sort.DumpSize(), 0);
  sort.Dump(dump);
  lists.Add("sort-list", dump);
}

void WriteSaveSeeds(const fs::path& root) {
  // Slot files as the save writer makes them: one with a small PNG as its thumbnail, one
  // without, and one whose caption ends inside a character.
  tools::PngFixture picture;
  picture.header = {4, 3, 8, 2, 0, 0, 0};
  for (int i = 0; i < 4 * 3 * 3; ++i) picture.samples.push_back(static_cast<uint8_t>(i * 7));
  picture.filters = {tools::PngFilter::kNone};
  tools::SlotFileParts parts;
  parts.caption = tools::CaptionBytes("\x8f\x98\x8f\xcd");  // "序章"
  parts.thumbnail = tools::WritePngFixture(picture);
  parts.body = {1, 2, 3, 4, 5, 6, 7, 8};
  const SeedFolder captions(root, "slot_caption");
  captions.Add("with-thumbnail", tools::WriteSlotFile(parts));
  parts.thumbnail.clear();
  captions.Add("without-thumbnail", tools::WriteSlotFile(parts));
  parts.caption = tools::CaptionBytes(std::string(63, 'a') + "\x82");
  captions.Add("cut-caption", tools::WriteSlotFile(parts));

  // A new game's records with a zapping entry, whole as files (the first byte chooses a slot
  // or the global file) and one by one as the restores read them.
  constexpr tools::MusicObjectPlace kMusic[] = {{0, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}};
  const auto records = tools::ZappedSlotRecords(16, 1024, kMusic);
  parts.body = tools::WriteSaveBody(records);
  Bytes slot = {0};
  const auto slotFile = tools::WriteSlotFile(parts);
  slot.insert(slot.end(), slotFile.begin(), slotFile.end());
  Bytes global = {1};
  const auto globalFile =
      tools::WriteGlobalFile(7, tools::WriteSaveBody(tools::NewGameGlobalRecords(16)));
  global.insert(global.end(), globalFile.begin(), globalFile.end());
  const SeedFolder files(root, "save_file");
  files.Add("slot", slot);
  files.Add("global", global);
  // Slot files for the load into a running game: the new game's records (the game's music
  // objects and locals, backlogs of two capacities) and the bodies broken one way each.
  const SeedFolder load(root, "slot_load");
  for (const uint32_t capacity : {3u, 16u}) {
    parts.body = tools::WriteSaveBody(tools::ZappedSlotRecords(capacity, 1024, kMusic));
    load.Add("new-game-" + std::to_string(capacity), tools::WriteSlotFile(parts));
  }
  int broken = 0;
  for (const tools::DamagedBody& damaged : tools::DamagedSlotBodies(16, 1024, kMusic)) {
    parts.body = damaged.body;
    load.Add("broken-" + std::to_string(broken++), tools::WriteSlotFile(parts));
  }
  for (const tools::SaveRecord& record : records) {
    if (record.tag == "sSCR") SeedFolder(root, "script_dump").Add("start", record.bytes);
    if (record.tag == "sMUS") SeedFolder(root, "music_restore").Add("silent", record.bytes);
    if (record.tag == "sGRP") SeedFolder(root, "graphic_restore").Add("released", record.bytes);
  }
}

Bytes ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A slot file's records as saved: the body after the head and thumbnail, unscrambled;
// empty when the head does not fit.
Bytes SlotRecords(const Bytes& file) {
  constexpr size_t kThumbnailLength = 16 + 64;
  if (file.size() < kThumbnailLength + 4) return {};
  const auto u32 = [&file](size_t at) {
    return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 |
           uint32_t{file[at + 3]} << 24;
  };
  const size_t seedAt = kThumbnailLength + 4 + u32(kThumbnailLength);
  if (seedAt + 4 > file.size()) return {};
  Bytes records(file.begin() + static_cast<std::ptrdiff_t>(seedAt + 4), file.end());
  DescrambleWords(records, u32(seedAt));
  return records;
}

// Whole slot files of the slot_load target's own game, saved by the game as the player's
// saves are at each point it reaches going on at every tick (a message, the pushed scene,
// the caption after the movie, before the choice and after it), one file for each state
// saved.
void WriteSavedPlaySeeds(const fs::path& root) {
  constexpr int kTicks = 60;
  const SeedFolder load(root, "slot_load");
  fuzz::GameWorld& world = fuzz::GameWorld::Get(fuzz::SlotGame());
  if (!world.StartGame(fuzz::SlotGame())) {
    std::fprintf(stderr, "yomite-fuzz-seeds: the slot game does not start\n");
    return;
  }
  std::set<Bytes> saved;
  const fs::path slot = world.Folder() / SlotFilePath(1);
  for (int tick = 0; tick < kTicks; ++tick) {
    fuzz::RunSlotGameTicks(world, 1, true);
    if (!SaveGame(world.renderer, 0, 0, true)) continue;
    const Bytes file = ReadWholeFile(slot);
    if (saved.insert(SlotRecords(file)).second) {
      load.Add("played-" + std::to_string(tick), file);
    }
  }
  world.EndGame();
}

void WriteTextSeeds(const fs::path& root) {
  // The settings file as the program writes it: every key with its default.
  std::string file = "# settings\r\n";
  for (const TSettingsKey& entry : SettingsKeys()) {
    if (entry.key.empty()) continue;
    char value[16];
    std::snprintf(value, sizeof value, "0x%08x", static_cast<unsigned>(entry.defaultValue));
    file.append(entry.key).append("=").append(value).append("\r\n");
  }
  SeedFolder(root, "settings").Add("defaults", file);
  const SeedFolder table(root, "text_table");
  table.Add("comma", ",name, value ,3\r\n\r\n# comment\nsecond,0x10,\x82\xa0\n");
  table.Add("tab", "\tkey\tvalue\n\tother\t-12\n");
  const SeedFolder glyph(root, "glyph_stamp");
  Bytes stamp = {4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0,  0, 2, 0, 0,  0, 5, 0,
                 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0};
  for (int i = 0; i < 12; ++i) stamp.push_back(static_cast<uint8_t>(i * 20));
  glyph.Add("four-by-three", stamp);
  glyph.Add("face-name", Text("MS Gothic"));
}

// Animation files: embedded pictures of both kinds, external names (the target serves
// every name with the same bytes), named and unnamed sequences of frames with several
// layers, and a foreign chunk.
void WriteAnimationSeeds(const fs::path& root) {
  const SeedFolder fsgx(root, "fsgx");
  const Bytes still = *tools::WriteSgFile(0, false, Picture(6, 4, false));
  const Bytes soft = *tools::WriteSgFile(2, true, Picture(5, 3, true));
  const std::vector<tools::FsgxFrameFields> frames = {
      {{1, 0, 0, 0, 1.0f}, {2, 0, 3, -2, 0.5f}}, {{2, 0, -1, 1, 1.0f}}, {}};
  tools::FsgxFileWriter embedded;
  embedded.AddEmbedded(1, still);
  embedded.AddEmbedded(2, soft);
  embedded.AddSequence(0, std::nullopt, frames);
  embedded.AddSequence(1, "s", {frames[1], frames[0]});
  fsgx.Add("embedded", embedded.Finish());
  tools::FsgxFileWriter external;
  external.AddExternal(1, "a.sg");
  external.AddEmbedded(2, still);
  external.AddSequence(0, "", frames);
  fsgx.Add("external", external.Finish());
  tools::FsgxFileWriter foreign;
  foreign.AddChunk("cXYZ", Text("other"));
  foreign.AddEmbedded(3, soft);
  foreign.AddSequence(7, "walk", {{{3, 0, 1, 1, 0.25f}}});
  fsgx.Add("foreign-chunk", foreign.Finish());
}

// A text's dump: width, line count and (width + 1) cells a line, the written characters
// first.
void AppendTextDump(Bytes& out, std::string_view written, int32_t width, int32_t lines) {
  tools::AppendU32(out, static_cast<uint32_t>(width));
  tools::AppendU32(out, static_cast<uint32_t>(lines));
  std::vector<uint16_t> cells = tools::EncodeTextCells(written).value_or(std::vector<uint16_t>{});
  cells.resize(static_cast<size_t>(lines) * static_cast<size_t>(width + 1), 0);
  for (uint16_t cell : cells) tools::AppendU16(out, cell);
}

// The message windows of a save: none, one plain window, and two windows, one with a name
// and links.
void WriteWindowSeeds(const fs::path& root) {
  const SeedFolder windows(root, "all_text");
  const auto window = [](Bytes& out, std::string_view text, std::string_view name,
                         const std::vector<std::array<int32_t, 3>>& links) {
    AppendTextDump(out, text, 24, 3);
    if (name.empty()) {
      AppendTextDump(out, "", 0, 0);
    } else {
      AppendTextDump(out, name, 8, 1);
    }
    for (uint32_t field : {0u, 1u, 0u, 2u}) tools::AppendU32(out, field);  // row .. layer
    out.push_back(1);                                                      // already read
    tools::AppendU32(out, static_cast<uint32_t>(links.size()));
    for (const auto& link : links) {
      for (int32_t field : link) tools::AppendU32(out, static_cast<uint32_t>(field));
    }
    tools::AppendU32(out, 0);  // reserved
  };
  windows.Add("none", Bytes(4, 0));
  Bytes one;
  tools::AppendU32(one, 1);
  window(one, "Hello\\nworld", "", {});
  windows.Add("one", one);
  Bytes two;
  tools::AppendU32(two, 2);
  window(two, "\xe3\x81\x82 link here", "\xe5\x90\x8d", {{2, 4, 8}, {7, 4, 12}});
  window(two, "under", "", {});
  windows.Add("two-with-links", two);
}

// Captions and names as the menu shows them: CP932 text, ASCII with ampersands and control
// characters, and a caption cut inside a character.
void WriteMenuTextSeeds(const fs::path& root) {
  const SeedFolder menu(root, "menu_text");
  menu.Add("cp932", std::string_view("\x8f\x98\x8f\xcd \x82\xa0\x82\xa2"));
  menu.Add("ampersands", std::string_view("Save && load &x\t\x7f end"));
  menu.Add("cut", std::string_view("caption\x82"));
  const auto caption = tools::CaptionBytes("\x91\xe6\x88\xea\x98\x62&1");
  menu.Add("caption-field", Bytes(caption.begin(), caption.end()));
}

// The scale factor, a NUL, then the screens' factors.
void WriteScaleFactorSeeds(const fs::path& root) {
  const SeedFolder scales(root, "scale_factors");
  scales.Add("both", std::string_view("1.5\0HDMI-1=2;1.25;", 18));
  scales.Add("negative", std::string_view("-1"));
  scales.Add("screens-only", std::string_view("\0 2 ;VGA-1=0", 12));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: yomite-fuzz-seeds FOLDER\n");
    return 2;
  }
  const fs::path root(argv[1]);
  WriteSoundSeeds(root);
  WriteImageSeeds(root);
  WriteScriptSeeds(root);
  WriteArchiveSeeds(root);
  WriteListSeeds(root);
  WriteTextSeeds(root);
  WriteInterpreterSeeds(root);
  WriteBacklogViewerSeeds(root);
  WriteFormattedTextSeeds(root);
  WriteCdSeeds(root);
  WriteSaveSeeds(root);
  WriteSavedPlaySeeds(root);
  WriteAnimationSeeds(root);
  WriteWindowSeeds(root);
  WriteMenuTextSeeds(root);
  WriteScaleFactorSeeds(root);
  return 0;
}
