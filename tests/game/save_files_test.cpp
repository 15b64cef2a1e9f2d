#include "game/save_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "foundation/archive.h"
#include "foundation/file_size_limit.h"
#include "foundation/program_paths.h"
#include "foundation/random.h"
#include "foundation/scrambler.h"
#include "game/read_messages.h"
#include "game/save_fixture.h"
#include "game/save_objects.h"
#include "game/save_point.h"
#include "game/text_fixture.h"
#include "graphics/graphic_object.h"
#include "graphics/image.h"
#include "platform/headless/virtual_clock.h"
#include "script/game_state.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"
#include "tools/damaged_save_writer.h"
#include "tools/little_endian.h"
#include "tools/pk_writer.h"
#include "tools/save_writer.h"
#include "tools/sg_writer.h"

namespace {

using game_test::SaveStage;
using game_test::Sjis;
using game_test::WindowStage;

uint32_t Step(uint32_t state) { return state * kRandomMultiplier - kRandomAddend; }

std::vector<uint8_t> Bytes(std::span<const uint8_t> span) { return {span.begin(), span.end()}; }

class SaveFilesTest : public ::testing::Test {
 protected:
  bool Load(int slot) {
    return LoadSlot(stage.stage.renderer, stage.stage.sound, stage.stage.settings, slot);
  }
  void ShowWindow(std::string_view text) { gAllText.InsertNewest(WindowStage::Window(text, "名")); }
  // The plain body of a slot file the program wrote.
  std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& file) {
    const uint32_t n = file[80] | file[81] << 8 | file[82] << 16 | uint32_t(file[83]) << 24;
    std::vector<uint8_t> body(file.begin() + 88 + n, file.end());
    DescrambleWords(
        body, file[84 + n] | file[85 + n] << 8 | file[86 + n] << 16 | uint32_t(file[87 + n]) << 24);
    return body;
  }
  // The load of the slot is refused with nothing changed, no file-error prompt, and the
  // last error naming what is missing.
  void ExpectRefusedWithoutAPrompt(int slot, std::string_view named) {
    const auto state = stage.SlotState();
    const auto snapshot = Bytes(SnapshotBody());
    int prompts = 0;
    SetFileErrorHandler([&prompts](std::string_view, TFileErrorKind) {
      ++prompts;
      return false;
    });
    EXPECT_FALSE(Load(slot));
    SetFileErrorHandler({});
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(stage.SlotState(), state);
    EXPECT_EQ(Bytes(SnapshotBody()), snapshot);
    ASSERT_FALSE(stage.errors.empty());
    EXPECT_NE(stage.errors.back().find(named), std::string::npos);
  }
  void WriteSlot(int fileNumber, std::vector<uint8_t> body) {
    tools::SlotFileParts parts;
    parts.body = std::move(body);
    stage.folder.Write(SlotFilePath(fileNumber), tools::WriteSlotFile(parts));
  }
  SaveStage stage;
};

TEST_F(SaveFilesTest, TheWritersNewGameSlotLoadsAndDumpsBackByteForByte) {
  const auto records = tools::NewGameSlotRecords(16, 1024, game_test::kStageMusic);
  const auto body = tools::WriteSaveBody(records);
  EXPECT_EQ(body.size(), 5774u);
  tools::SlotFileParts parts;
  parts.body = body;
  parts.caption = tools::CaptionBytes(Sjis("序章"));
  // Found in any letter case.
  stage.folder.Write("savedata/SAVEDATA.003", tools::WriteSlotFile(parts));
  ShowWindow("あ");
  ASSERT_TRUE(Load(2));
  const auto state = stage.SlotState();
  ASSERT_EQ(state.size(), body.size());
  EXPECT_EQ(std::mismatch(state.begin(), state.end(), body.begin()).first - state.begin(),
            state.size());
  EXPECT_EQ(stage.SlotState(), body);
  EXPECT_EQ(Bytes(SnapshotBody()), body);
  EXPECT_EQ(gAllText.Count(), 0);
  EXPECT_TRUE(CanSave());
}

TEST_F(SaveFilesTest, TheWritersNewGameGlobalFileLoads) {
  const auto body = tools::WriteSaveBody(tools::NewGameGlobalRecords(16));
  const auto file = tools::WriteGlobalFile(0xCAFEF00D, body);
  EXPECT_EQ(file.size(), 5164u);
  stage.folder.Write("savedata/SAVEDATA.G", file);
  MarkMessageRead(3, 0);
  stage.variables[300] = 5.0f;
  EXPECT_TRUE(LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings));
  EXPECT_EQ(gReadMessages.Count(), 0);
  EXPECT_EQ(stage.variables[300], 0.0f);
  EXPECT_EQ(stage.GlobalState(), body);
}

TEST_F(SaveFilesTest, ASaveWritesTheSnapshotWithItsDateCaptionThumbnailAndSeed) {
  ShowWindow("あいう");
  stage.variables[3] = 2.5f;
  TakeSavePoint();
  const auto snapshot = Bytes(SnapshotBody());
  stage.variables[3] = 9.0f;  // after the save point: not saved
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 4, 0, false));
  const auto file = stage.folder.Bytes("savedata/savedata.005");
  ASSERT_GT(file.size(), 88u);
  const uint32_t n = file[80] | file[81] << 8 | file[82] << 16 | uint32_t(file[83]) << 24;
  TImage thumbnail;
  ASSERT_TRUE(thumbnail.LoadPng(std::span(file).subspan(84, n)));
  EXPECT_EQ(thumbnail.GetWidth(), 158);
  EXPECT_EQ(thumbnail.GetHeight(), 118);
  // The global file took the first number, the slot file the second.
  tools::SlotFileParts parts;
  parts.caption = tools::CaptionBytes(Sjis("はじまり"));
  parts.thumbnail.assign(file.begin() + 84, file.begin() + 84 + n);
  parts.seed = Step(Step(kRandomStartState));
  parts.body = snapshot;
  EXPECT_EQ(file, tools::WriteSlotFile(parts));
  const auto global = stage.folder.Bytes("savedata/savedata.g");
  EXPECT_EQ(global, tools::WriteGlobalFile(Step(kRandomStartState), stage.GlobalState()));
  std::vector<uint8_t> body = BodyOf(file);
  EXPECT_EQ(body, snapshot);
  EXPECT_EQ(std::memcmp(body.data(), "GMFL", 4), 0);
}

TEST_F(SaveFilesTest, QuickSavesRotateFiles101To110AndKeepGaps) {
  struct Case {
    std::set<int> before;
    std::set<int> after;
    std::vector<std::pair<int, int>> moved;  // {now at, was}
  };
  const Case cases[] = {
      {{}, {101}, {}},
      {{101}, {101, 102}, {{102, 101}}},
      {{101, 102}, {101, 102, 103}, {{102, 101}, {103, 102}}},
      {{101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
       {101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
       {{102, 101}, {110, 109}}},
      // 105 is missing: 106 moves on, and nothing takes its place.
      {{101, 102, 106}, {101, 102, 103, 107}, {{102, 101}, {103, 102}, {107, 106}}},
  };
  TakeSavePoint();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.size());
    std::filesystem::remove_all(stage.folder.Path() / "savedata");
    for (int f : c.before) stage.folder.Write(SlotFilePath(f), std::to_string(f));
    ASSERT_TRUE(QuickSave(stage.stage.renderer));
    std::set<int> after;
    for (int f = 100; f <= 111; ++f) {
      if (stage.SlotExists(f)) after.insert(f);
    }
    EXPECT_EQ(after, c.after);
    for (const auto& [at, was] : c.moved) {
      const auto bytes = stage.folder.Bytes(SlotFilePath(at));
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::to_string(was)) << at;
    }
    EXPECT_EQ(BodyOf(stage.folder.Bytes(SlotFilePath(101))), Bytes(SnapshotBody()));
    EXPECT_FALSE(std::filesystem::exists(stage.folder.Path() / "savedata/savedata.101.new"));
  }
}

// A quick save stopped after each of its renames, as a kill would stop it, and then the next
// start: ten quick saves or fewer, the new one at 101 and the older ones behind it, newest
// first and without a gap.
TEST_F(SaveFilesTest, AQuickSaveCutShortAfterAnyRenameIsFinishedAtTheNextStart) {
  struct Case {
    std::vector<int> before;
    // The renames of the whole rotation: the moves of files there, and the new file's.
    int renames;
  };
  const Case cases[] = {
      {{}, 1},
      {{101, 102, 103}, 4},
      {{101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, 10},
      // A gap of the player's own closes too once the rotation has to be finished.
      {{101, 102, 106, 108}, 5},
  };
  TakeSavePoint();
  for (const Case& c : cases) {
    for (int stopAfter = 0; stopAfter < c.renames; ++stopAfter) {
      SCOPED_TRACE(testing::Message()
                   << c.before.size() << " saves, stopped after " << stopAfter << " renames");
      std::filesystem::remove_all(stage.folder.Path() / "savedata");
      for (int f : c.before) stage.folder.Write(SlotFilePath(f), std::to_string(f));
      int renamed = 0;
      SetSaveRename([&](std::string_view target, std::string_view source) {
        if (renamed == stopAfter) return false;
        const bool moved = ReplaceFile(target, source);
        renamed += moved ? 1 : 0;
        return moved;
      });
      SetFileErrorHandler([](std::string_view, TFileErrorKind) { return false; });
      EXPECT_FALSE(QuickSave(stage.stage.renderer));
      SetSaveRename({});
      SetFileErrorHandler({});
      EXPECT_EQ(renamed, stopAfter);

      EXPECT_TRUE(FinishQuickSaveRotation());
      const size_t older = std::min<size_t>(c.before.size(), 9);
      for (int f = 101; f <= 110; ++f) {
        const size_t at = static_cast<size_t>(f - 102);
        ASSERT_EQ(stage.SlotExists(f), f == 101 || at < older) << f;
        if (f != 101 && at < older) {
          EXPECT_EQ(stage.folder.Read(SlotFilePath(f)), std::to_string(c.before[at])) << f;
        }
      }
      EXPECT_EQ(BodyOf(stage.folder.Bytes(SlotFilePath(101))), Bytes(SnapshotBody()));
      EXPECT_FALSE(stage.folder.Exists("savedata/savedata.101.new"));
      // Nothing is left to finish.
      EXPECT_FALSE(FinishQuickSaveRotation());
    }
  }
}

// A save that cannot be written names each file it could not write to the file-error
// handler, in the order of writing, and leaves the files as they were; asked to, it tries
// again and, the obstacle gone, saves.
TEST_F(SaveFilesTest, ASaveThatCannotBeWrittenNamesEachFileAndKeepsTheOldOnes) {
  struct Case {
    const char* name;
    bool quick;
    bool fullDisk;  // else file 101 is a folder, so the new file cannot be renamed to it
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {"a slot on a full disk", false, true, {"savedata/savedata.g", "savedata/savedata.001"}},
      {"a quick save on a full disk", true, true, {"savedata/savedata.g", "savedata/savedata.101"}},
      {"a quick save whose file cannot be replaced", true, false, {"savedata/savedata.101"}},
  };
  ShowWindow("あいう");
  TakeSavePoint();
  const std::vector<int> files = {1, 101, 102};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool retry : {false, true}) {
      SCOPED_TRACE(retry ? "cleared and tried again" : "given up");
      std::filesystem::remove_all(stage.folder.Path() / "savedata");
      stage.folder.Write("savedata/savedata.g", std::string("old global"));
      for (int f : files) stage.folder.Write(SlotFilePath(f), std::to_string(f));
      std::optional<FileSizeLimit> limit;
      const std::filesystem::path blocker = stage.folder.Path() / "savedata/savedata.101";
      if (c.fullDisk) {
        limit.emplace(0);
      } else {
        std::filesystem::remove(blocker);
        std::filesystem::create_directories(blocker / "inside");
      }
      std::vector<std::string> reported;
      SetFileErrorHandler([&](std::string_view name, TFileErrorKind) {
        reported.emplace_back(name);
        if (retry) {
          limit.reset();
          std::filesystem::remove_all(blocker);
        }
        return retry;
      });
      const bool saved =
          c.quick ? QuickSave(stage.stage.renderer) : SaveGame(stage.stage.renderer, 0, 0, false);
      SetFileErrorHandler({});
      limit.reset();
      EXPECT_EQ(saved, retry);
      EXPECT_EQ(reported,
                std::vector<std::string>(c.reported.begin(),
                                         c.reported.begin() + (retry ? 1 : c.reported.size())));
      const int written = c.quick ? 101 : 1;
      if (retry) {
        EXPECT_EQ(BodyOf(stage.folder.Bytes(SlotFilePath(written))), Bytes(SnapshotBody()));
        continue;
      }
      if (c.fullDisk) {
        EXPECT_EQ(stage.folder.Read("savedata/savedata.g"), "old global");
        for (int f : files) EXPECT_EQ(stage.folder.Read(SlotFilePath(f)), std::to_string(f)) << f;
        EXPECT_FALSE(stage.SlotExists(103));
      } else {
        // The older quick saves moved on; the new one waits under its staging name.
        EXPECT_EQ(stage.folder.Read(SlotFilePath(103)), "102");
        EXPECT_EQ(BodyOf(stage.folder.Bytes("savedata/savedata.101.new")), Bytes(SnapshotBody()));
      }
      std::vector<std::string> names;
      for (const auto& entry :
           std::filesystem::directory_iterator(stage.folder.Path() / "savedata")) {
        names.push_back(entry.path().filename().string());
      }
      for (const std::string& name : names) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
  }
}

TEST_F(SaveFilesTest, ARefusedSaveTouchesNoFile) {
  // No save point yet: refused even when forced.
  EXPECT_FALSE(CanSave());
  EXPECT_FALSE(SaveGame(stage.stage.renderer, 0, 0, true));
  TakeSavePoint();
  gNoSave = 1;
  EXPECT_FALSE(CanSave());
  EXPECT_FALSE(QuickSave(stage.stage.renderer));
  EXPECT_FALSE(SaveGame(stage.stage.renderer, 0, 0, false));
  EXPECT_FALSE(std::filesystem::exists(stage.folder.Path() / "savedata/savedata.g"));
  EXPECT_FALSE(stage.SlotExists(1));
  EXPECT_FALSE(stage.SlotExists(101));
  // The save screen forces it.
  EXPECT_TRUE(SaveGame(stage.stage.renderer, 0, 0, true));
  EXPECT_TRUE(stage.SlotExists(1));
}

// The music objects of the stage on a sound manager without output whose clock the test
// holds: every (re)start of a music object dates it by that clock.
struct HeldMusic {
  HeldMusic() {
    sound.Start(nullptr, 5, 1, false, std::nullopt, 0, false, &clock);
    gMusicComponent.Setup(sound, 0, 2, 44100, 2, 2, 3, 44100, 2, 30);
  }
  platform::VirtualClock clock{1000};
  TSoundManager sound;
};

TEST_F(SaveFilesTest, ADamagedSlotChangesNothingAndTheMusicPlaysOn) {
  HeldMusic music;
  const auto load = [&] {
    return LoadSlot(stage.stage.renderer, music.sound, stage.stage.settings, 6);
  };
  const auto good =
      tools::WriteSaveBody(tools::ZappedSlotRecords(16, 1024, game_test::kStageMusic));
  ShowWindow("あいう");
  stage.variables[0] = 1.0f;
  stage.scene.GetSprite(1).SetZOrder(3);
  ASSERT_TRUE(stage.system.PushModule("other", false));
  AddBacklogEntry(1, 0, 2);
  gMusicComponent.PlayMusic(music.sound, stage.stage.settings, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  gMusicComponent.PlayEnv(music.sound, stage.stage.settings, 1, "rain", 1.0f, 0.0f);
  // Neither an overlay nor the offset is saved: a restore of the scene would clear both.
  stage.scene.GetOverlay(0).SetZOrder(9);
  stage.scene.SetOffset(5, 7);
  TakeSavePoint();
  const auto state = stage.SlotState();
  const auto snapshot = Bytes(SnapshotBody());
  music.clock.Advance(5000);
  const auto expectUntouched = [&] {
    EXPECT_EQ(stage.SlotState(), state);
    EXPECT_EQ(Bytes(SnapshotBody()), snapshot);
    EXPECT_TRUE(CanSave());
    EXPECT_EQ(gMusicComponent.MusicObject(0).StartTime(), 1000u);
    EXPECT_EQ(gMusicComponent.EnvObject(1).StartTime(), 1000u);
    EXPECT_EQ(stage.scene.GetOverlay(0).GetZOrder(), 9);
    int x = 0, y = 0;
    stage.scene.GetOffset(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(5, 7));
  };
  for (const tools::DamagedBody& c : tools::DamagedSlotBodies(16, 1024, game_test::kStageMusic)) {
    SCOPED_TRACE(c.what);
    WriteSlot(7, c.body);
    EXPECT_FALSE(load());
    expectUntouched();
  }
  // A thumbnail size past the end of the file.
  tools::SlotFileParts parts;
  parts.body = good;
  parts.thumbnailLength = static_cast<uint32_t>(good.size() + 100);
  stage.folder.Write(SlotFilePath(7), tools::WriteSlotFile(parts));
  EXPECT_FALSE(load());
  expectUntouched();
  // The good one loads, with bytes after the last record ignored; the music it holds is
  // silent and the scene made anew.
  auto longer = good;
  longer.insert(longer.end(), {1, 2, 3});
  WriteSlot(7, longer);
  EXPECT_TRUE(load());
  EXPECT_EQ(stage.SlotState(), good);
  EXPECT_TRUE(gMusicComponent.MusicObject(0).Name().IsEmpty());
  EXPECT_EQ(stage.scene.GetOverlay(0).GetZOrder(), 0);
}

// A module the game's files lack is found missing before anything changes, without the
// file-error prompt, and named.
TEST_F(SaveFilesTest, AMissingModuleRefusesTheLoadWithoutAPrompt) {
  auto records = tools::NewGameSlotRecords(16, 1024, game_test::kStageMusic);
  records[2].bytes[4] = 'S';
  records[2].bytes[5] = 'X';
  WriteSlot(7, tools::WriteSaveBody(records));
  ShowWindow("いま");
  TakeSavePoint();
  ExpectRefusedWithoutAPrompt(6, "SXart");
}

// A save whose scene names a picture the game's data no longer holds is refused before
// anything changes, and the picture is named; with the picture back it loads.
TEST_F(SaveFilesTest, AMissingPictureRefusesTheLoadWithNothingChanged) {
  tools::SgPicture picture{4, 4, std::vector<uint8_t>(4 * 4 * 4, 0x80)};
  const auto withFace = tools::WritePk({{"face.sg", *tools::WriteSgFile(0, false, picture)}});
  stage.folder.Write("misc/chr.pk", withFace.bytes);
  TAnimatedGraphic& sprite = stage.scene.GetSprite(2);
  sprite.LoadFile(stage.stage.renderer, duzaz::TString("misc/chr.pk"), duzaz::TString("face"),
                  nullptr, nullptr);
  ASSERT_TRUE(sprite.IsLoaded());
  TakeSavePoint();
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 0, 0, false));

  stage.folder.Write("misc/chr.pk", tools::WritePk({{"other.sg", withFace.bytes}}).bytes);
  CloseAllArchives();
  sprite.Release(stage.stage.renderer);
  ShowWindow("いま");
  TakeSavePoint();
  ExpectRefusedWithoutAPrompt(0, "face.sg");
  EXPECT_FALSE(sprite.IsLoaded());

  stage.folder.Write("misc/chr.pk", withFace.bytes);
  CloseAllArchives();
  EXPECT_TRUE(Load(0));
  // The load made the scene anew.
  EXPECT_TRUE(stage.scene.GetSprite(2).IsLoaded());
}

// A load whose checks all pass, but whose scene cannot read a picture it names when it comes
// to load it (the player declines the file-error prompt), puts back every record it had
// restored: the script, the variables, the windows, the scene and the music playing on.
TEST_F(SaveFilesTest, ALoadThatFailsAfterItsChecksLeavesTheGameAsItWas) {
  HeldMusic music;
  TSettings& settings = stage.stage.settings;
  TOstrel& renderer = stage.stage.renderer;
  tools::SgPicture picture{4, 4, std::vector<uint8_t>(4 * 4 * 4, 0x80)};
  const auto sg = *tools::WriteSgFile(0, false, picture);
  stage.folder.Write("misc/chr.pk", tools::WritePk({{"face.sg", sg}, {"room.sg", sg}}).bytes);
  const auto load = [&] { return LoadSlot(renderer, music.sound, settings, 0); };
  const auto sprite = [&](int slot) -> TAnimatedGraphic& { return stage.scene.GetSprite(slot); };
  const auto show = [&](int slot, const char* name) {
    sprite(slot).LoadFile(renderer, duzaz::TString("misc/chr.pk"), duzaz::TString(name), nullptr,
                          nullptr);
    ASSERT_TRUE(sprite(slot).IsLoaded());
  };

  // The save: other variables, music, window and sprite, at the start module.
  stage.variables[0] = 2.0f;
  gMusicComponent.PlayMusic(music.sound, settings, 0, "bgm02", 1.0f, 0.0f, 0.0f);
  show(2, "face");
  ShowWindow("セーブ");
  TakeSavePoint();
  ASSERT_TRUE(SaveGame(renderer, 0, 0, false));

  // The game now: a second module, its own variables, music, window and sprite.
  sprite(2).Release(renderer);
  show(1, "room");
  stage.variables[0] = 1.0f;
  ASSERT_TRUE(stage.system.PushModule("other", false));
  gMusicComponent.PlayMusic(music.sound, settings, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  gMusicComponent.PlayEnv(music.sound, settings, 1, "rain", 1.0f, 0.0f);
  ShowWindow("いま");
  TakeSavePoint();
  const auto state = stage.SlotState();
  const auto snapshot = Bytes(SnapshotBody());
  music.clock.Advance(5000);

  // The picture reads without the prompt (the checks) and not with it (the load).
  int failedReads = 0;
  SetGraphicEntryReader([&](std::string_view archive, std::string_view entry, bool prompt) {
    if (entry == "face.sg" && prompt) {
      ++failedReads;
      return std::optional<TFileBuffer>();
    }
    return ReadArchiveEntry(archive, entry, prompt);
  });
  EXPECT_FALSE(load());
  SetGraphicEntryReader({});
  EXPECT_EQ(failedReads, 1);
  EXPECT_EQ(stage.SlotState(), state);
  EXPECT_EQ(Bytes(SnapshotBody()), snapshot);
  EXPECT_TRUE(CanSave());
  EXPECT_EQ(stage.system.Depth(), 2);
  EXPECT_EQ(stage.variables[0], 1.0f);
  EXPECT_TRUE(sprite(1).IsLoaded());
  EXPECT_FALSE(sprite(2).IsLoaded());
  EXPECT_EQ(gMusicComponent.MusicObject(0).Name().NarrowView(), "bgm01");
  EXPECT_EQ(gMusicComponent.MusicObject(0).StartTime(), 1000u);
  EXPECT_EQ(gMusicComponent.EnvObject(1).StartTime(), 1000u);

  // With the picture readable the same save loads.
  ASSERT_TRUE(load());
  EXPECT_EQ(stage.system.Depth(), 1);
  EXPECT_EQ(stage.variables[0], 2.0f);
  EXPECT_TRUE(sprite(2).IsLoaded());
  EXPECT_EQ(gMusicComponent.MusicObject(0).Name().NarrowView(), "bgm02");
}

TEST_F(SaveFilesTest, AShortOrLongVariableRecordFillsTheBlock) {
  for (size_t bytes : {512u, 2048u}) {
    SCOPED_TRACE(bytes);
    auto records = tools::NewGameSlotRecords(16, 1024, game_test::kStageMusic);
    records[0].bytes.assign(bytes, 0);
    for (size_t i = 0; i < bytes / 4; ++i) {
      const float value = static_cast<float>(i + 1);
      std::memcpy(records[0].bytes.data() + 4 * i, &value, 4);
    }
    std::fill(stage.variables.begin(), stage.variables.end(), 7.0f);
    WriteSlot(1, tools::WriteSaveBody(records));
    ASSERT_TRUE(Load(0));
    EXPECT_EQ(stage.variables[127], 128.0f);
    EXPECT_EQ(stage.variables[128], bytes == 512 ? 0.0f : 129.0f);
    EXPECT_EQ(stage.variables[255], bytes == 512 ? 0.0f : 256.0f);
    EXPECT_EQ(stage.variables[256], 7.0f);  // past the block: untouched
  }
}

TEST_F(SaveFilesTest, CaptionsKeepThirtyTwoCharactersWithoutALoneLeadByte) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "あ";
  const auto field = CaptionField(Sjis(forty));
  EXPECT_EQ(std::string(field.begin(), field.end()), Sjis(forty).substr(0, 64));  // no NUL
  const std::string mixed = "a" + Sjis(forty);
  const auto cut = CaptionField(mixed);
  EXPECT_EQ(std::string(cut.begin(), cut.begin() + 63), mixed.substr(0, 63));  // 32 characters
  EXPECT_EQ(cut[63], 0);
  const auto lone = CaptionField("ab\x82");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lone.data())), "ab");

  stage.system.SetCaptionOffset(-1);
  TakeSavePoint();
  EXPECT_EQ(SaveCaption(), "");
  stage.system.SetCaptionOffset(0);
  TakeSavePoint();
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 2, 0, false));
  uint8_t has = 9;
  EXPECT_EQ(GetSlotCaption(0, 4, &has, true, false, nullptr), "05: - no data -");
  EXPECT_EQ(has, 0);
  EXPECT_EQ(GetSlotCaption(0, 4, nullptr, false, true, nullptr), "- no data -");
  const std::string caption = Sjis("はじまり");
  EXPECT_EQ(GetSlotCaption(0, 2, &has, true, true, nullptr),
            "03: 2024/03/08 21:09:07 - " + caption);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(GetSlotCaption(0, 2, nullptr, true, false, nullptr), "03: " + caption);
  EXPECT_EQ(GetSlotCaption(0, 2, nullptr, false, true, nullptr),
            "2024/03/08 21:09:07 - " + caption);
  TImage thumbnail;
  EXPECT_EQ(GetSlotCaption(0, 2, nullptr, false, false, &thumbnail), caption);
  EXPECT_EQ(thumbnail.GetWidth(), 158);
}

// Captions read only a file's head; a file holds a save exactly when it would split whole.
TEST_F(SaveFilesTest, ACaptionNeedsTheWholeHeadThumbnailAndSeed) {
  tools::SlotFileParts parts;
  parts.caption = tools::CaptionBytes("ab");
  parts.thumbnail.assign(10, 7);
  parts.body = {1, 2, 3, 4};
  const std::vector<uint8_t> whole = tools::WriteSlotFile(parts);
  ASSERT_EQ(whole.size(), 16u + 64 + 4 + 10 + 4 + 4);
  tools::SlotFileParts huge = parts;
  huge.thumbnailLength = (1u << 20) + 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool present;
  };
  const Case cases[] = {
      {"whole", whole, true},
      {"no body", {whole.begin(), whole.end() - 4}, true},
      {"the seed cut", {whole.begin(), whole.end() - 5}, false},
      {"the thumbnail cut", {whole.begin(), whole.begin() + 16 + 64 + 4 + 5}, false},
      {"the header cut", {whole.begin(), whole.begin() + 16 + 64 + 3}, false},
      {"empty", {}, false},
      {"a thumbnail over 1 MB", tools::WriteSlotFile(huge), false},
  };
  for (const Case& c : cases) {
    stage.folder.Write(SlotFilePath(7), c.file);
    uint8_t has = 9;
    const std::string text = GetSlotCaption(0, 6, &has, true, false, nullptr);
    EXPECT_EQ(has, c.present ? 1 : 0) << c.what;
    EXPECT_EQ(text, c.present ? "07: ab" : "07: - no data -") << c.what;
  }
}

TEST_F(SaveFilesTest, TheGlobalFileMissingDamagedOrOfAnotherFormat) {
  MarkMessageRead(4, 0);
  stage.variables[256] = 3.0f;
  const auto state = stage.GlobalState();
  EXPECT_FALSE(LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings));
  EXPECT_EQ(stage.GlobalState(), state);

  auto damaged = tools::WriteGlobalFile(1, tools::WriteSaveBody(tools::NewGameGlobalRecords(16)));
  damaged.resize(damaged.size() - 1);
  stage.folder.Write("savedata/SAVEDATA.G", damaged);
  EXPECT_FALSE(LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings));
  EXPECT_EQ(stage.GlobalState(), state);
  EXPECT_EQ(stage.folder.Bytes("savedata/savedata.g.bad"), damaged);
  EXPECT_FALSE(std::filesystem::exists(stage.folder.Path() / "savedata/SAVEDATA.G"));

  // Widths 13 and 17: the marks are brought into the game's 12 and 16.
  const uint32_t widths[] = {13, 17, 4};
  const std::vector<std::vector<uint32_t>> marks = {{game_test::kStartUniqueId, 2, 0},
                                                    {1, 70000, 0}};
  std::vector<tools::SaveRecord> records = tools::NewGameGlobalRecords(16);
  records[0].bytes = tools::BitListDump(40, widths, marks, {});
  stage.folder.Write("savedata/savedata.g",
                     tools::WriteGlobalFile(77, tools::WriteSaveBody(records)));
  EXPECT_TRUE(LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings));
  EXPECT_EQ(gReadMessages.FieldWidth(0), 12u);
  EXPECT_EQ(gReadMessages.Capacity(), 16);
  EXPECT_EQ(gReadMessages.Count(), 1);
  EXPECT_TRUE(IsMessageRead(2, 0));
}

// Damaged global files in a row are each kept aside under a name no earlier kept copy has,
// and the caller learns the name to tell the player; a missing file keeps nothing.
TEST_F(SaveFilesTest, DamagedGlobalFilesInARowAreEachKeptUnderANameOfTheirOwn) {
  const auto state = stage.GlobalState();
  const std::vector<std::string> kept = {"savedata/savedata.g.bad", "savedata/savedata.g.1.bad",
                                         "savedata/savedata.g.2.bad"};
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(kept[i]);
    auto file = tools::WriteGlobalFile(static_cast<uint32_t>(i + 1),
                                       tools::WriteSaveBody(tools::NewGameGlobalRecords(16)));
    file.resize(file.size() - 1 - i);
    damaged.push_back(file);
    stage.folder.Write("savedata/savedata.g", file);
    std::string keptAs;
    EXPECT_FALSE(
        LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings, &keptAs));
    EXPECT_EQ(keptAs, kept[i]);
    EXPECT_EQ(stage.GlobalState(), state);
    EXPECT_FALSE(stage.folder.Exists("savedata/savedata.g"));
    for (size_t j = 0; j <= i; ++j) EXPECT_EQ(stage.folder.Bytes(kept[j]), damaged[j]) << j;
  }
  std::string keptAs = "none";
  EXPECT_FALSE(
      LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings, &keptAs));
  EXPECT_EQ(keptAs, "");
}

// A damaged global file that cannot be kept aside (the rename fails, or every name is
// taken) stays in its place with the unlocks it may hold: no save, load or write of the
// global file replaces it until the next read of the global file keeps it aside.
TEST_F(SaveFilesTest, ADamagedGlobalFileThatCannotBeKeptAsideIsWrittenOverByNothing) {
  constexpr int kKeptNames = 1000;
  const auto keptName = [](int n) {
    return "savedata/savedata.g" + (n == 0 ? std::string() : "." + std::to_string(n)) + ".bad";
  };
  ShowWindow("あい");
  TakeSavePoint();
  for (const bool everyNameTaken : {false, true}) {
    SCOPED_TRACE(everyNameTaken ? "every name taken" : "the rename fails");
    std::filesystem::remove_all(stage.folder.Path() / "savedata");
    const std::string damaged = "damaged unlocks";
    stage.folder.Write("savedata/savedata.g", damaged);
    if (everyNameTaken) {
      for (int n = 0; n < kKeptNames; ++n) stage.folder.Write(keptName(n), std::string("taken"));
    } else {
      SetSaveRename([](std::string_view, std::string_view) { return false; });
    }
    std::string keptAs = "none";
    EXPECT_FALSE(
        LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings, &keptAs));
    SetSaveRename({});
    EXPECT_EQ(keptAs, "");
    EXPECT_TRUE(DamagedGlobalSaveHeld());
    EXPECT_FALSE(WriteGlobalSave());
    EXPECT_TRUE(SaveGame(stage.stage.renderer, 0, 0, false));
    EXPECT_TRUE(QuickSave(stage.stage.renderer));
    EXPECT_TRUE(Load(0));
    EXPECT_EQ(stage.folder.Read("savedata/savedata.g"), damaged);
    if (everyNameTaken) std::filesystem::remove(stage.folder.Path() / keptName(0));
    EXPECT_FALSE(
        LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings, &keptAs));
    EXPECT_EQ(keptAs, keptName(0));
    EXPECT_FALSE(DamagedGlobalSaveHeld());
    EXPECT_EQ(stage.folder.Read(keptName(0)), damaged);
    EXPECT_TRUE(WriteGlobalSave());
  }
  // The hold is the save files' state like any other: their reset lets it go.
  stage.folder.Write("savedata/savedata.g", std::string("damaged again"));
  SetSaveRename([](std::string_view, std::string_view) { return false; });
  LoadGlobalSave(stage.stage.renderer, stage.stage.sound, stage.stage.settings);
  ASSERT_TRUE(DamagedGlobalSaveHeld());
  ResetSaveFiles();
  EXPECT_FALSE(DamagedGlobalSaveHeld());
}

TEST_F(SaveFilesTest, OneSlotLoadedTwiceGivesTheSameStateAndRewritesOnlyTheGlobalFile) {
  ShowWindow("あい");
  AddBacklogEntry(3, 0, 1);
  gAllZapping.Resize(2);
  gAllZapping.Entry(1).Set(8, {stage.system, gAllText, gMusicComponent, stage.scene});
  TakeSavePoint();
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 0, 0, false));
  const auto saved = stage.folder.Bytes("savedata/savedata.001");
  gAllText.DeleteAll();
  gAllZapping.Clear();
  ASSERT_TRUE(Load(0));
  const auto first = stage.SlotState();
  ASSERT_TRUE(Load(0));
  EXPECT_EQ(stage.SlotState(), first);
  EXPECT_EQ(first, BodyOf(saved));
  EXPECT_EQ(stage.folder.Bytes("savedata/savedata.001"), saved);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(stage.folder.Path() / "savedata")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"savedata.001", "savedata.g"}));
  EXPECT_FALSE(Load(1));  // missing
}

// A load needs no write: when the global file cannot be written before it (a full disk, a
// folder in the file's place), the player is told once, whatever the answer, and the slot
// loads.
TEST_F(SaveFilesTest, ALoadWhoseGlobalFileCannotBeWrittenSaysSoOnceAndLoads) {
  ShowWindow("あい");
  TakeSavePoint();
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 0, 0, false));
  const auto saved = BodyOf(stage.folder.Bytes("savedata/savedata.001"));
  const std::filesystem::path global = stage.folder.Path() / "savedata/savedata.g";
  for (const bool fullDisk : {true, false}) {
    SCOPED_TRACE(fullDisk ? "a full disk" : "a folder in the file's place");
    gAllText.DeleteAll();
    ASSERT_NE(stage.SlotState(), saved);
    std::optional<FileSizeLimit> limit;
    if (fullDisk) {
      limit.emplace(0);
    } else {
      std::filesystem::remove(global);
      std::filesystem::create_directories(global / "inside");
    }
    std::vector<std::pair<std::string, TFileErrorKind>> asked;
    SetFileErrorHandler([&asked](std::string_view name, TFileErrorKind kind) {
      asked.emplace_back(name, kind);
      return asked.size() < 3;  // "OK" while it is asked again
    });
    EXPECT_TRUE(Load(0));
    SetFileErrorHandler({});
    limit.reset();
    std::filesystem::remove_all(global);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, TFileErrorKind>>{
                         {"savedata/savedata.g", TFileErrorKind::Write}}));
    EXPECT_EQ(stage.SlotState(), saved);
  }
}

TEST_F(SaveFilesTest, AStateLargerThanTheOldBufferIsSavedWhole) {
  for (int i = 0; i < 80; ++i) gPushStack.Push(stage.scene);
  TakeSavePoint();
  ASSERT_GT(SnapshotBody().size(), kSnapshotCapacity);
  const auto snapshot = Bytes(SnapshotBody());
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 9, 0, false));
  gPushStack.DeleteAll();
  ASSERT_TRUE(Load(9));
  EXPECT_EQ(gPushStack.Count(), 80);
  EXPECT_EQ(stage.SlotState(), snapshot);
}

TEST_F(SaveFilesTest, FreshObjectsLoadASaveAndDumpEveryRecordAsSaved) {
  ShowWindow("あいうえお");
  AddBacklogEntry(2, 0, 3);
  stage.scene.GetSprite(5).SetZOrder(2);
  ASSERT_TRUE(stage.system.PushModule("other", false));
  gPushStack.Push(stage.scene.GetSprite(5));
  TakeSavePoint();
  ASSERT_TRUE(SaveGame(stage.stage.renderer, 0, 0, false));
  const auto saved = Bytes(SnapshotBody());
  // As a new process: only the files and the game data are shared.
  FreeSnapshotBuffer();
  AllocSnapshotBuffer();
  ResetSavePointState();
  gAllText.DeleteAll();
  FormatMessageLists({12, 16, 16});
  TScriptSystem fresh;
  fresh.Start(0, "misc/script.pk", "misc/script", "ocb", "start", 4, 1024, false);
  TGraphicComponent scene;
  scene.Resize(1, 32, 0, 4, 8);
  gMusicComponent = TMusicComponent();
  gMusicComponent.Setup(stage.stage.sound, 0, 2, 44100, 2, 2, 3, 44100, 2, 30);
  std::array<float, kVariableAreaFloats> variables{};
  InstallSaveObjects({&fresh, std::span(variables).first(256),
                      std::span(variables).subspan(256, 1280), &gAllText, &gMusicComponent,
                      &scene});
  ASSERT_TRUE(Load(0));
  EXPECT_EQ(stage.SlotState(), saved);
  EXPECT_EQ(fresh.Depth(), 2);
  EXPECT_EQ(gAllText.Count(), 1);
}

}  // namespace
