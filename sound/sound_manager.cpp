#include "sound/sound_manager.h"

#include <algorithm>

namespace {

// Index checks take the index as it comes from script operands and saves: negative ones
// are as wrong as those past the end.
template <class Table>
auto* Entry(Table& table, int index) {
  return index >= 0 && static_cast<size_t>(index) < table.size() ? &table[index] : nullptr;
}

}  // namespace

void TSoundManager::Start(platform::SoundDevice* device, platform::CdAudio* cdAudio,
                          int streamCount, int bankCount, bool useOverlappedRead,
                          std::optional<platform::SoundFormat> primaryFormat, int soundBuffer,
                          bool exclusive) {
  Shutdown();
  cdAudio_ = cdAudio;
  noOverlappedReads_ = !useOverlappedRead;
  bufferMultiplier_ = 1 << std::clamp(soundBuffer, 0, 2);
  device_ = TDirectSoundDevice(device);
  if (exclusive && primaryFormat) {
    device_.SetPrimaryFormat(*primaryFormat);
  }
  streams_ = std::vector<TStreamChannel>(static_cast<size_t>(std::max(streamCount, 0)));
  banks_ = std::vector<TSoundBank>(static_cast<size_t>(std::max(bankCount, 0)));
  bankVolumes_.assign(banks_.size(), 1.0f);
}

void TSoundManager::Shutdown() {
  ShutdownCdAudio();
  // Channels first: their threads may still be writing their buffers.
  streams_.clear();
  banks_.clear();
  bankVolumes_.clear();
  device_ = TDirectSoundDevice();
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

void TSoundManager::OpenChannel(int channel, uint32_t /*sampleRate*/, int /*channels*/,
                                uint32_t /*levelRate*/, int /*segmentCount*/, int /*readCount*/) {
  // Streaming is not built yet: a channel has no buffers or threads to create.
  static_cast<void>(channel);
}

bool TSoundManager::OpenStream(int channel, std::string_view path, uint32_t offset, float volume,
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
    stream.UpdateFades(seconds);
  }
  for (TSoundBank& bank : banks_) {
    bank.ReclaimFinishedVoices();
  }
}
