// The music objects' dumps (the sMUS record) and their restore, and the component's
// accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/program_paths.h"
#include "foundation/settings.h"
#include "foundation/temp_folder.h"
#include "sound/cd_track_list.h"
#include "sound/music_component.h"
#include "sound/sound_manager.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One object's dump written out by hand from its layout.
Bytes ObjectDump(int32_t kind, const std::string& name, float volume, float fadeIn,
                 int32_t channel) {
  // The layout is kind (4 bytes), name with its closing zero, volume, fade-in and channel (4 bytes
  // each). That is 17 bytes plus the name's length: 22 for "bgm01", 17 for an empty name.
  Bytes out;
  auto put32 = [&](uint32_t v) {
    // Writes the low byte first whatever the host's byte order, so the expected bytes do not
    // depend on the machine.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto bitsOf = [](float f) {
    uint32_t v;
    // Copying the bytes is the well-defined way to get at a float's bit pattern; reading it
    // through a cast pointer would break the aliasing rules.
    std::memcpy(&v, &f, 4);
    return v;
  };
  put32(static_cast<uint32_t>(kind));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  put32(bitsOf(volume));
  put32(bitsOf(fadeIn));
  put32(static_cast<uint32_t>(channel));
  return out;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The tests work on one music object and four environment objects. No archive is written to the
// temporary folder, so the names have no sound behind them; the objects record them all the same,
// which is all that a dump needs.
class MusicDump : public testing::Test {
 protected:
  void SetUp() override {
    // The file system and the CD audio state are global to the process, so they are reset before
    // each test to keep an earlier one from leaking in.
    ResetFileSystem();
    ResetCdAudioGlobals();
    SetProgramFolder(folder_.Native());
    sound_.Start(nullptr, 11, 9, false, std::nullopt, 0, false);
    settings_.SoundEnable = settings_.MusicEnable = settings_.SoundEffectEnable = 1;
    // One music object starts at channel 2 and four environment objects at channel 3, so the
    // environment takes channels 3 to 6. The dumps below rely on these numbers.
    music_.Setup(sound_, 2, 1, 44100, 2, 3, 4, 44100, 2, 30);
  }
  void TearDown() override { ResetFileSystem(); }

  Bytes Dump() const {
    // DumpSize depends on the current names, so the buffer is sized anew on each call.
    Bytes out(music_.DumpSize());
    EXPECT_EQ(music_.Dump(out), out.size());
    return out;
  }
  size_t Restore(const Bytes& record) {
    return music_.Restore(nullptr, &sound_, &settings_, record);
  }
  // Lists the music object first and then the environment objects, the same order as in the
  // record.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < music_.MusicCount(); ++i) {
      names.emplace_back(music_.MusicObject(i).Name().NarrowView());
    }
    for (int i = 0; i < music_.EnvCount(); ++i) {
      names.emplace_back(music_.EnvObject(i).Name().NarrowView());
    }
    return names;
  }

  TempFolder folder_;
  TSoundManager sound_;
  TSettings settings_{false};
  TMusicComponent music_;
};

TEST_F(MusicDump, OneMusicObjectIs22Bytes) {
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 2.0f);
  TMusicObject& object = music_.MusicObject(0);
  Bytes out(object.DumpSize());
  ASSERT_EQ(out.size(), 22u);
  ASSERT_EQ(object.Dump(out), 22u);
  // The floats are stored as IEEE single precision, low byte first: 1.0 is 0x3F800000 and 2.0 is
  // 0x40000000. The 0.0f passed between volume and fade-in has no place in the dump.
  const Bytes expected = {0x00, 0x00, 0x00, 0x00, 'b',  'g',  'm',  '0',  '1',  0x00, 0x00,
                          0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00, 0x00};
  EXPECT_EQ(out, expected);
  // One byte too few makes Dump return 0 instead of a partial length.
  Bytes small(21);
  EXPECT_EQ(object.Dump(small), 0u);
}

TEST_F(MusicDump, TheRecordIsTheFiveObjectsInOrder) {
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 0.5f, 0.0f, 2.0f);
  music_.PlayEnv(sound_, settings_, 2, "rain", 0.25f, 0.0f);
  // Environment object 2 sits on channel 3 + 2 = 5. Objects never played dump an empty name,
  // volume 1 and fade-in 0. The sizes add up to 22 + 17 + 17 + 21 + 17 = 94 bytes.
  const Bytes expected =
      Joined({ObjectDump(0, "bgm01", 0.5f, 2.0f, 2), ObjectDump(1, "", 1.0f, 0.0f, 3),
              ObjectDump(1, "", 1.0f, 0.0f, 4), ObjectDump(1, "rain", 0.25f, 0.0f, 5),
              ObjectDump(1, "", 1.0f, 0.0f, 6)});
  EXPECT_EQ(music_.DumpSize(), expected.size());
  EXPECT_EQ(Dump(), expected);
  Bytes small(expected.size() - 1);
  EXPECT_EQ(music_.Dump(small), 0u);
}

TEST_F(MusicDump, RestoreReplaysEveryNameAndKeepsTheSetupKindsAndChannels) {
  // Kinds 7 and 0 and channels 9, -3 and 100 contradict Setup on purpose. Restore must read past
  // them, as taking them over would send an object to a foreign channel.
  const Bytes record =
      Joined({ObjectDump(7, "bgm02", 0.75f, 2.0f, 9), ObjectDump(1, "wind", 0.5f, 0.0f, -3),
              ObjectDump(0, "", 1.0f, 0.0f, 100), ObjectDump(1, "", 1.0f, 0.0f, 5),
              ObjectDump(1, "sea", 1.0f, 0.0f, 6)});
  ASSERT_EQ(Restore(record), record.size());
  EXPECT_EQ(Names(), (std::vector<std::string>{"bgm02", "wind", "", "", "sea"}));
  const TMusicObject& bgm = music_.MusicObject(0);
  EXPECT_EQ(bgm.Kind(), kMusicKind);
  EXPECT_EQ(bgm.Channel(), 2);
  EXPECT_EQ(bgm.Volume(), 0.75f);
  EXPECT_EQ(bgm.FadeIn(), 2.0f);
  EXPECT_EQ(music_.EnvObject(0).Kind(), kEnvironmentKind);
  EXPECT_EQ(music_.EnvObject(0).Channel(), 3);
  EXPECT_EQ(music_.EnvObject(1).Channel(), 4);
  // What is dumped again is the objects' own kinds and channels.
  EXPECT_EQ(Dump(),
            Joined({ObjectDump(0, "bgm02", 0.75f, 2.0f, 2), ObjectDump(1, "wind", 0.5f, 0.0f, 3),
                    ObjectDump(1, "", 1.0f, 0.0f, 4), ObjectDump(1, "", 1.0f, 0.0f, 5),
                    ObjectDump(1, "sea", 1.0f, 0.0f, 6)}));
}

TEST_F(MusicDump, ADamagedRecordChangesNothing) {
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  music_.PlayEnv(sound_, settings_, 0, "rain", 1.0f, 0.0f);
  const Bytes good = Joined({ObjectDump(0, "bgm02", 1.0f, 0.0f, 2), ObjectDump(1, "", 1, 0, 3),
                             ObjectDump(1, "", 1, 0, 4), ObjectDump(1, "", 1, 0, 5),
                             ObjectDump(1, "sea", 1, 0, 6)});
  Bytes noNulStorage = good;
  // Turning each zero byte into 'x' leaves the first name without an end, so a search for its
  // terminator runs to the end of the record.
  std::replace(noNulStorage.begin(), noNulStorage.end(), uint8_t{0}, uint8_t{'x'});
  const Bytes& noNul = noNulStorage;
  // Keeps the kind (4 bytes) and "bgm02" with its zero (6 bytes), so the name is readable but the
  // volume is missing.
  const Bytes cutAfterName(good.begin(), good.begin() + 4 + 6);
  const Bytes cutInTheLast(good.begin(), good.end() - 1);
  // The last object, "sea", takes 17 + 3 = 20 bytes. Cutting exactly that leaves four whole
  // objects and no fifth.
  const Bytes fourObjects(good.begin(), good.end() - 20);
  for (const Bytes* record : {&noNul, &cutAfterName, &cutInTheLast, &fourObjects}) {
    EXPECT_EQ(Restore(*record), 0u);
    // In the last two records the first object is complete, yet "bgm02" must not appear. The whole
    // record has to be checked before the first object is changed.
    EXPECT_EQ(Names(), (std::vector<std::string>{"bgm01", "rain", "", "", ""}));
  }
  EXPECT_EQ(Restore({}), 0u);
  EXPECT_EQ(music_.Restore(nullptr, nullptr, &settings_, good), 0u);
}

TEST_F(MusicDump, OneObjectRestoresFromTheStartOfItsBytes) {
  const Bytes one = ObjectDump(0, "bgm03", 0.5f, 1.0f, 2);
  Bytes withMore = one;
  withMore.push_back(0xEE);
  TMusicObject& object = music_.MusicObject(0);
  // The result is the number of bytes used, 22 here, and not the 23 passed in. A caller can step
  // by it to the next object in a longer record.
  EXPECT_EQ(object.Restore(nullptr, &sound_, &settings_, withMore), one.size());
  EXPECT_EQ(object.Name().NarrowView(), "bgm03");
  EXPECT_EQ(object.Restore(nullptr, &sound_, &settings_, Bytes(one.begin(), one.end() - 1)), 0u);
  EXPECT_EQ(object.Name().NarrowView(), "bgm03");
}

TEST_F(MusicDump, AnEmptyNameOnlyStops) {
  music_.PlayMusic(sound_, settings_, 0, "bgm01", 1.0f, 0.0f, 0.0f);
  TMusicObject& object = music_.MusicObject(0);
  const Bytes silent = ObjectDump(0, "", 0.5f, 3.0f, 2);
  // The full 17 bytes count as read although nothing is played, so an empty name is not mistaken
  // for a damaged record, which gives 0.
  EXPECT_EQ(object.Restore(nullptr, &sound_, &settings_, silent), silent.size());
  EXPECT_TRUE(object.Name().IsEmpty());
  EXPECT_EQ(object.Volume(), 1.0f);  // nothing was played, so nothing was taken
}

TEST_F(MusicDump, AccessorsClampAndBadIndicesDoNothing) {
  EXPECT_EQ(&music_.MusicObject(-1), &music_.MusicObject(0));
  EXPECT_EQ(&music_.MusicObject(5), &music_.MusicObject(0));
  EXPECT_EQ(&music_.EnvObject(9), &music_.EnvObject(3));
  EXPECT_EQ(&music_.EnvObject(-4), &music_.EnvObject(0));
  // Unlike the accessors, the play calls do not clamp: an index of -1 must not end up playing on
  // object 0. Index 1 is the first past the single music object.
  for (int index : {-1, 1, 100}) {
    music_.PlayMusic(sound_, settings_, index, "bgm01", 1.0f, 0.0f, 0.0f);
  }
  for (int index : {-1, 4, 100}) {
    music_.PlayEnv(sound_, settings_, index, "rain", 1.0f, 0.0f);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "", "", "", ""}));
}

TEST(MusicWithoutObjects, AccessorsGiveAnObjectThatDoesNothing) {
  TSoundManager sound;
  TSettings settings(false);
  TMusicComponent music;
  EXPECT_EQ(music.DumpSize(), 0u);
  EXPECT_EQ(music.Restore(nullptr, &sound, &settings, Bytes{1, 2, 3}), 0u);
  // Without Setup the accessors still return a reference, to an object whose channel is -1.
  // Callers need no check, but what they play or restore there leaves no trace.
  for (TMusicObject* object : {&music.MusicObject(0), &music.EnvObject(-1)}) {
    EXPECT_EQ(object->Channel(), -1);
    object->Play(sound, settings, "bgm01", 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(object->Name().IsEmpty());
    EXPECT_EQ(object->Volume(), 1.0f);
    EXPECT_EQ(object->Seconds(sound), 0.0f);
    const Bytes dump = ObjectDump(0, "bgm01", 1.0f, 0.0f, 2);
    // The dump is parsed and its length returned as usual; only the playing is left out.
    EXPECT_EQ(object->Restore(nullptr, &sound, &settings, dump), dump.size());
    EXPECT_EQ(object->Channel(), -1);
    EXPECT_TRUE(object->Name().IsEmpty());
  }
  EXPECT_EQ(music.MusicSeconds(sound, 0), 0.0f);
}

}  // namespace
