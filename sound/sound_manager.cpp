/*
 * Builds the stream channels and banks for one device, then turns an index into a channel or bank
 * and passes the call on. Stream, MutableBank and Bank give null for a bad index or when there is
 * no device, and their callers then do nothing or return false or 0. A channel needs OpenChannel
 * before OpenStream can succeed, as that is what gives it a buffer and threads. Update has to be
 * called regularly, or fades stand still and finished bank voices are not reclaimed.
 */
#include "sound/sound_manager.h"

#include <algorithm>

namespace {

// Index checks take the index as it comes from script operands and saves: negative ones
// are as wrong as those past the end.
template <class Table>
auto* Entry(Table& table, int index) {
  // The pointer leads into the vector itself, so it holds good until Start or Shutdown replaces
  // the table.
  return index >= 0 && static_cast<size_t>(index) < table.size() ? &table[index] : nullptr;
}

}  // namespace

void TSoundManager::Start(platform::SoundDevice* device, platform::CdAudio* cdAudio,
                          int streamCount, int bankCount, bool useOverlappedRead,
                          std::optional<platform::SoundFormat> primaryFormat, int soundBuffer,
                          bool exclusive, platform::Clock* streamClock) {
  Shutdown();
  // Shutdown leaves the total readable. It is zeroed here, after the old channels' threads have
  // been joined, so that none of them can still add to it.
  streamUnderruns_ = 0;
  cdAudio_ = cdAudio;
  noOverlappedReads_ = !useOverlappedRead;
  // The multiplier is 1, 2 or 4; a setting of 5 is clamped to 2 and gives 4.
  bufferMultiplier_ = 1 << std::clamp(soundBuffer, 0, 2);
  streamClock_ = streamClock != nullptr ? streamClock : &systemClock_;
  device_ = TDirectSoundDevice(device);
  if (exclusive && primaryFormat) {
    device_.SetPrimaryFormat(*primaryFormat);
  }
  // The reader runs before a channel can open a sound, because a channel falls back to plain reads
  // when it finds the reader not running.
  if (device_.HasDevice()) {
    reader_.Start();
  }
  // Assigning a fresh vector hands over its storage without moving a channel. Negative counts
  // build an empty table.
  streams_ = std::vector<TStreamChannel>(static_cast<size_t>(std::max(streamCount, 0)));
  banks_ = std::vector<TSoundBank>(static_cast<size_t>(std::max(bankCount, 0)));
  bankVolumes_.assign(banks_.size(), 1.0f);
}

void TSoundManager::Shutdown() {
  ShutdownCdAudio();
  // Channels first, in index order: their threads may still be writing their buffers, and
  // the reader serves their last reads.
  for (TStreamChannel& stream : streams_) {
    stream.Destroy();
  }
  streams_.clear();
  reader_.Stop();
  banks_.clear();
  bankVolumes_.clear();
  device_ = TDirectSoundDevice();
  streamClock_ = &systemClock_;
  bufferMultiplier_ = 1;
  noOverlappedReads_ = false;
}

TStreamChannel* TSoundManager::Stream(int channel) {
  return HasDevice() ? Entry(streams_, channel) : nullptr;
}

const TStreamChannel* TSoundManager::Stream(int channel) const {
  return HasDevice() ? Entry(streams_, channel) : nullptr;
}

TSoundBank* TSoundManager::MutableBank(int bank) {
  return HasDevice() ? Entry(banks_, bank) : nullptr;
}

const TSoundBank* TSoundManager::Bank(int bank) const {
  return HasDevice() ? Entry(banks_, bank) : nullptr;
}

uint32_t TSoundManager::ProbeSegmentBytes() {
  constexpr uint32_t kProbeBytes = 0x8000;
  TSoundBuffer probe =
      device_.CreateBuffer({platform::SoundBufferKind::kStreaming, kProbeBytes, {2, 22050, 16}});
  const std::vector<uint8_t> block(kProbeBytes, 0);
  const double frequency =
      static_cast<double>(std::max<uint64_t>(streamClock_->CounterFrequency(), 1));
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t before = streamClock_->Counter();
    probe.Write(0, block, 0);
    const uint64_t after = streamClock_->Counter();
    // Ticks become microseconds: 7500 ticks at 10000000 per second are 750. Four such writes sum
    // to 3000, the average is 750, and the larger segment size is chosen. If the probe buffer
    // could not be created the writes return at once, which leads to the smaller size.
    sum = static_cast<uint32_t>(sum + static_cast<double>(after - before) * 1000000.0 / frequency);
  }
  const uint32_t average = sum >> 2;
  return average > 700 ? 0xE000 : 0x7000;
}

void TSoundManager::OpenChannel(int channel, uint32_t sampleRate, int channels, uint32_t levelRate,
                                int segmentCount, int readCount) {
  TStreamChannel* stream = Stream(channel);
  if (stream == nullptr) {
    return;
  }
  TStreamChannelShape shape;
  shape.sampleRate = sampleRate;
  shape.channels = channels;
  shape.segmentBytes = ProbeSegmentBytes() * static_cast<uint32_t>(bufferMultiplier_);
  shape.segmentCount = segmentCount;
  // Multipliers 1 and 2 both read 0x10000 bytes at a time, and 4 reads 0x20000.
  shape.readBytes = 0x10000u * static_cast<uint32_t>(std::max(1, bufferMultiplier_ / 2));
  shape.readCount = readCount;
  shape.levelRate = levelRate;
  // The channel keeps the addresses of the clock, the reader and the counter, so all three must
  // outlive it.
  stream->Create(device_, *streamClock_, &reader_, shape, &streamUnderruns_);
}

bool TSoundManager::OpenStream(int channel, std::string_view path, int64_t offset, float volume,
                               float pan, float fadeInSeconds, int64_t startFrame, int64_t loopEnd,
                               int64_t loopStart) {
  TStreamChannel* stream = Stream(channel);
  return stream != nullptr && stream->Open(path, offset, volume, pan, fadeInSeconds, startFrame,
                                           loopEnd, loopStart, noOverlappedReads_);
}

void TSoundManager::StopStream(int channel) {
  WithStream(channel, [&](TStreamChannel& stream) { stream.Stop(); });
}

void TSoundManager::FadeOutStream(int channel, float seconds) {
  WithStream(channel, [&](TStreamChannel& stream) { stream.FadeOut(seconds); });
}

void TSoundManager::PauseOrResumeStream(int channel, bool resume) {
  WithStream(channel, [&](TStreamChannel& stream) { stream.PauseOrResume(resume); });
}

void TSoundManager::SetStreamVolume(int channel, float volume) {
  WithStream(channel, [&](TStreamChannel& stream) { stream.SetVolume(volume); });
}

void TSoundManager::SetStreamPan(int channel, float pan) {
  WithStream(channel, [&](TStreamChannel& stream) { stream.SetPan(pan); });
}

bool TSoundManager::IsStreamActive(int channel) const {
  const TStreamChannel* stream = Stream(channel);
  return stream != nullptr && stream->IsActive();
}

float TSoundManager::GetStreamLevel(int channel, int which) const {
  const TStreamChannel* stream = Stream(channel);
  return stream != nullptr ? stream->Level(which) : 0.0f;
}

float TSoundManager::GetStreamSeconds(int channel) const {
  const TStreamChannel* stream = Stream(channel);
  return stream != nullptr ? stream->Seconds() : 0.0f;
}

void TSoundManager::LoadBank(int bank, std::span<const uint8_t> container) {
  if (TSoundBank* target = MutableBank(bank)) {
    target->Load(device_, container, kBankVoices);
  }
}

bool TSoundManager::PlayBankSound(int bank, int id, float volume) {
  TSoundBank* target = MutableBank(bank);
  // The null test also guards the volume lookup, since bankVolumes_ has one entry per bank.
  return target != nullptr && target->Play(device_, id, volume * bankVolumes_[bank], 0.0f, 0);
}

void TSoundManager::SetBankVolume(int bank, float factor) {
  if (MutableBank(bank) != nullptr) {
    bankVolumes_[bank] = factor;
  }
}

bool TSoundManager::IsBankPlaying(int bank) const {
  const TSoundBank* target = Bank(bank);
  return target != nullptr && target->IsPlaying();
}

void TSoundManager::StopBank(int bank) {
  if (TSoundBank* target = MutableBank(bank)) {
    target->StopAll();
  }
}

void TSoundManager::StopAllBanks() {
  if (HasDevice()) {
    for (TSoundBank& bank : banks_) {
      bank.StopAll();
    }
  }
}

void TSoundManager::Update(float seconds) {
  if (!HasDevice()) {
    return;
  }
  for (TStreamChannel& stream : streams_) {
    // A fade-out that ends here stops its stream, and that waits for a pending read, so this call
    // can take as long as the read does.
    stream.UpdateFades(seconds);
  }
  for (TSoundBank& bank : banks_) {
    bank.ReclaimFinishedVoices();
  }
}
