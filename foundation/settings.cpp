// The settings record: the key table, reading and rewriting "menu.inf", the menu's setters.
#include "foundation/settings.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "foundation/errors.h"
#include "foundation/file_access.h"
#include "foundation/program_paths.h"

namespace {

using duzaz::TString;

template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

constexpr TSettingsKey Entry(std::string_view key, TSettingsKey::Field field, int32_t value) {
  TSettingsKey entry;
  entry.key = key;
  entry.field = field;
  entry.defaultValue = value;
  entry.defaultWithoutFile = value;
  return entry;
}

constexpr TSettingsKey Flag(std::string_view key, uint8_t TSettings::*field, int32_t value) {
  return Entry(key, field, value);
}

constexpr TSettingsKey Number(std::string_view key, int32_t TSettings::*field, int32_t value) {
  return Entry(key, field, value);
}

constexpr TSettingsKey Ranged(std::string_view key, int32_t TSettings::*field, int32_t value,
                              int32_t low, int32_t high) {
  TSettingsKey entry = Number(key, field, value);
  entry.ranged = true;
  entry.low = low;
  entry.high = high;
  return entry;
}

constexpr TSettingsKey WithoutFile(TSettingsKey entry, int32_t value) {
  entry.defaultWithoutFile = value;
  return entry;
}

constexpr TSettingsKey Text(std::string_view key, TString TSettings::*field,
                            std::string_view value) {
  TSettingsKey entry = Entry(key, field, 0);
  entry.defaultText = value;
  return entry;
}

// Run-time requests: copied and compared, never in the file.
constexpr TSettingsKey Request(uint8_t TSettings::*field) { return Flag({}, field, 0); }

constexpr int32_t Colour(uint32_t argb) { return static_cast<int32_t>(argb); }

using S = TSettings;

// In the order the file is written: the order of the file's own key table, except that the
// six enable keys go Music, Voice, SoundEffect, Sound, MovieSound, SystemSound.
const std::array kKeys = {
    Flag("FullScreenMode", &S::FullScreenMode, 0),
    Ranged("ScreenResolution", &S::ScreenResolution, 0, 0, 3),
    Number("DesktopScreenWidth", &S::DesktopScreenWidth, 0),
    Number("DesktopScreenHeight", &S::DesktopScreenHeight, 0),
    Ranged("FrameOpacity", &S::FrameOpacity, 0, 0, 2),
    Flag("MusicEnable", &S::MusicEnable, 1),
    Flag("VoiceEnable", &S::VoiceEnable, 1),
    Flag("SoundEffectEnable", &S::SoundEffectEnable, 1),
    Flag("SoundEnable", &S::SoundEnable, 1),
    Flag("MovieSoundEnable", &S::MovieSoundEnable, 1),
    Flag("SystemSoundEnable", &S::SystemSoundEnable, 1),
    Ranged("FontSpeed", &S::FontSpeed, 2, 0, 3),
    Ranged("TextPageSpeed", &S::TextPageSpeed, 2, 0, 3),
    Number("TextColorNormal", &S::TextColorNormal, Colour(0xfff0f0f0)),
    Number("TextColorNewText", &S::TextColorNewText, Colour(0xfffffff0)),
    Number("TextColorBackground", &S::TextColorBackground, Colour(0x80000000)),
    Text("FontName", &S::FontName, "MS Gothic"),
    Ranged("FontWidth", &S::FontWidth, 0, 0, 1),
    WithoutFile(Ranged("FontDecoration", &S::FontDecoration, 2, 0, 2), 1),
    Ranged("SoundVolume", &S::SoundVolume, 0, 0, 4),
    Ranged("MusicVolume", &S::MusicVolume, 1, 0, 4),
    Ranged("VoiceVolume", &S::VoiceVolume, 0, 0, 4),
    Ranged("EffectVolume", &S::EffectVolume, 0, 0, 4),
    Ranged("MovieVolume", &S::MovieVolume, 1, 0, 4),
    Ranged("SystemVolume", &S::SystemVolume, 0, 0, 4),
    Number("TimerSelect", &S::TimerSelect, 0),
    Ranged("SkipMode", &S::SkipMode, 2, 0, 2),
    Ranged("SkipSpeed", &S::SkipSpeed, 1, 0, 2),
    Number("LeftClick", &S::LeftClick, 0),
    Ranged("RightClick", &S::RightClick, 0, 0, 5),
    Ranged("MiddleClick", &S::MiddleClick, 0, 0, 1),
    Ranged("WheelDown", &S::WheelDown, 1, 0, 2),
    Flag("TextWindow", &S::TextWindow, 1),
    Flag("AutoSave", &S::AutoSave, 1),
    Flag("AutoSaveIntoZap", &S::AutoSaveIntoZap, 1),
    Flag("SASave", &S::SASave, 1),
    Flag("AutoMode", &S::AutoMode, 0),
    Flag("Skip", &S::Skip, 0),
    Flag("LogMode", &S::LogMode, 0),
    Flag("SystemMenu", &S::SystemMenu, 0),
    Flag("NoWipe", &S::NoWipe, 0),
    Flag("NoEffect", &S::NoEffect, 0),
    Flag("OLSync", &S::OLSync, 0),
    Flag("NoFadein", &S::NoFadein, 0),
    Flag("NoVoiceStop", &S::NoVoiceStop, 0),
    Ranged("SoundBuffer", &S::SoundBuffer, 2, 0, 2),
    Flag("UseOverlappedRead", &S::UseOverlappedRead, 0),
    Flag("CursorInvisibleInMovie", &S::CursorInvisibleInMovie, 1),
    Flag("UseDirectDraw", &S::UseDirectDraw, 1),
    Flag("UseCursor1", &S::UseCursor1, 1),
    Flag("UseCursor2", &S::UseCursor2, 1),
    Flag("AutoCursor", &S::AutoCursor, 1),
    Flag("CtrlSkip", &S::CtrlSkip, 1),
    Ranged("CursorMode", &S::CursorMode, 0, 0, 2),
    Flag("NoConfirmDialog", &S::NoConfirmDialog, 0),
    Number("CVList", &S::CVList, -1),
    Flag("PlaySubVoice", &S::PlaySubVoice, 1),
    Flag("PlaySubEnv", &S::PlaySubEnv, 1),
    Ranged("CGMode", &S::CGMode, 0, 0, 1),
    Request(&S::SaveScreenRequest),
    Request(&S::LoadScreenRequest),
};

bool InFile(const TSettingsKey& entry) { return !entry.key.empty(); }

// A number as the file holds it: "0x%08x", so -1 is 0xffffffff.
TString HexText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return TString(text);
}

bool IsBitNumber(int n) { return n >= 0 && n <= 31; }

int32_t WithBit(int32_t bits, int n, bool on) {
  const uint32_t mask = uint32_t{1} << n;
  const uint32_t value = static_cast<uint32_t>(bits);
  return static_cast<int32_t>(on ? value | mask : value & ~mask);
}

bool HasBit(int32_t bits, int n) { return (static_cast<uint32_t>(bits) >> n & 1u) != 0; }

// A face name the text layers can ask for: not empty, and no control byte, which no
// Shift-JIS face name holds (trail bytes start at 0x40). Anything else read from the file
// would be written back as a line that reads as something else.
bool IsUsableFaceName(const TString& name) {
  const std::string_view bytes = name.NarrowView();
  return !bytes.empty() && std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

int32_t TSettingsKey::Clamp(int32_t value) const {
  return ranged ? std::clamp(value, low, high) : value;
}

std::span<const TSettingsKey> SettingsKeys() { return kKeys; }

TSettings::TSettings(bool useFile) : useFile_(useFile), storeAtEnd_(useFile) { Load(); }

TSettings::~TSettings() {
  if (!storeAtEnd_) return;
  // Nothing may escape from a destructor.
  try {
    Store();
  } catch (...) {
  }
}

void TSettings::TakeDefaults(bool withFile) {
  for (const TSettingsKey& entry : kKeys) {
    std::visit(Overloaded{
                   [&](uint8_t TSettings::*flag) {
                     this->*flag = static_cast<uint8_t>(entry.defaultValue);
                   },
                   [&](int32_t TSettings::*number) {
                     this->*number = withFile ? entry.defaultValue : entry.defaultWithoutFile;
                   },
                   [&](TString TSettings::*text) { this->*text = TString(entry.defaultText); },
               },
               entry.field);
  }
}

void TSettings::Load() {
  valuesRead_ = ReadRowsForLoad();
  TakeDefaults(valuesRead_);
  if (valuesRead_) ReadFields();
  KeepStartValues();
}

void TSettings::KeepStartValues() {
  startValues_.clear();
  for (const TSettingsKey& entry : kKeys) startValues_.push_back(StoredValue(entry));
}

void TSettings::ReadFields() {
  for (const TSettingsKey& entry : kKeys) {
    if (!InFile(entry)) {
      continue;
    }
    std::visit(Overloaded{
                   [&](uint8_t TSettings::*flag) {
                     this->*flag = GetInt(entry.key, this->*flag) != 0 ? 1 : 0;
                   },
                   [&](int32_t TSettings::*number) {
                     this->*number = entry.Clamp(GetInt(entry.key, this->*number));
                   },
                   [&](TString TSettings::*text) {
                     TString value = GetString(entry.key, this->*text);
                     if (IsUsableFaceName(value)) this->*text = std::move(value);
                   },
               },
               entry.field);
  }
}

TSettingsStore TSettings::Store() {
  if (!useFile_) {
    return TSettingsStore::Stored;
  }
  // The owner's store is the one write: what it could not do, the record's end does not try
  // again behind the player's back.
  storeAtEnd_ = false;
  // A damaged file that could not be kept aside holds what the player had: nothing of this
  // run replaces it, and the player was told so at start.
  if (trouble_ == TSettingsFileTrouble::LeftInPlace) {
    return TSettingsStore::DamagedFileHeld;
  }
  // The rows are read again from the save folder, so one that went away and cannot be made
  // again is a write that fails: the player hears of it and decides. A file there that
  // cannot be read (another user's) is a read that fails: written over, it would lose the
  // lines of its own that every store keeps, so it stays until the player makes it readable
  // or gives up. So does one grown too large since the start, which the player was not told of.
  RowsRead read = ReadRows();
  for (; !Readable(read); read = ReadRows()) {
    const TFileErrorKind kind =
        read == RowsRead::kNoFolder ? TFileErrorKind::Write : TFileErrorKind::Unreadable;
    if (!ReportFileError(kSettingsFile, kind)) {
      return TSettingsStore::GivenUp;
    }
  }
  // With no file there, nothing of the player's can be replaced: the record is written whole,
  // as for a first run.
  const bool whole = valuesRead_ || read == RowsRead::kMissing;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const TSettingsKey& entry = kKeys[i];
    if (!InFile(entry)) {
      continue;
    }
    TString value = StoredValue(entry);
    // Without the file's values the fields hold defaults the player never chose.
    if (whole || value.NarrowView() != startValues_[i].NarrowView()) {
      SetString(entry.key, value);
    }
  }
  return Flush();
}

TString TSettings::StoredValue(const TSettingsKey& entry) const {
  return std::visit(Overloaded{
                        [&](uint8_t TSettings::*flag) { return HexText(this->*flag != 0 ? 1 : 0); },
                        [&](int32_t TSettings::*number) { return HexText(this->*number); },
                        [&](TString TSettings::*text) { return this->*text; },
                    },
                    entry.field);
}

bool TSettings::ReadRowsForLoad() {
  trouble_ = TSettingsFileTrouble::None;
  troubleFile_.clear();
  RowsRead read = ReadRows();
  if (read == RowsRead::kTooLarge) {
    // Read whole it would cost its size in memory twice and be written back whole: it is
    // damaged, kept aside as a damaged global file is, and the defaults go into a new file.
    troubleFile_ = KeepDamagedFile(kSettingsFile);
    if (!troubleFile_.empty()) {
      trouble_ = TSettingsFileTrouble::KeptAside;
      return true;
    }
    // Held in its place: it reads, but is damaged all the same and is never written over.
    trouble_ = TSettingsFileTrouble::LeftInPlace;
    troubleFile_ = std::string(kSettingsFile);
  }
  if (read == RowsRead::kUnreadable) {
    trouble_ = TSettingsFileTrouble::Unreadable;
    troubleFile_ = std::string(kSettingsFile);
  }
  return Readable(read);
}

TSettings::RowsRead TSettings::ReadRows() {
  rows_.clear();
  changed_ = false;
  if (!useFile_) {
    return RowsRead::kNotWanted;
  }
  try {
    GetSettingsFilePath();  // makes the save folder when it is missing
  } catch (const UnableToCreateDirectory&) {
    return RowsRead::kNoFolder;
  }
  // A file that is there but cannot be read is not ours to replace with defaults.
  TFileBuffer bytes;
  switch (LoadFileBounded(kSettingsFile, kMaxSettingsFileBytes, bytes)) {
    case TBoundedRead::kMissing:
      return RowsRead::kMissing;
    case TBoundedRead::kUnreadable:
      return RowsRead::kUnreadable;
    case TBoundedRead::kTooLarge:
      return RowsRead::kTooLarge;
    case TBoundedRead::kRead:
      break;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Lines end at "\n", a byte no Shift-JIS character contains; a "\r" before it belongs to
  // the line end, so LF and CR LF files read the same. A "\r" that ends the file is the last
  // line's end too, kept as it came.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    const bool ended = end != std::string_view::npos;
    text = ended ? text.substr(end + 1) : std::string_view();
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    if (carriageReturn) {
      line.remove_suffix(1);
    }
    const std::string_view lineEnd =
        ended ? (carriageReturn ? "\r\n" : "\n") : (carriageReturn ? "\r" : "");
    // Comment lines hold no setting but stay in place. Fields are cut at the "=" bytes, so
    // a byte that is not Shift-JIS spoils only its own field and a face name keeps its
    // exact bytes.
    const bool comment = !line.empty() && line.front() == '#';
    rows_.push_back(Line{std::string(line),
                         comment ? duzaz::Tu<TString>() : duzaz::SplitFieldsByBytes(line, '='),
                         false, lineEnd});
  }
  return RowsRead::kRead;
}

TSettingsStore TSettings::Flush() {
  if (!changed_ || rows_.empty()) {
    return TSettingsStore::Stored;
  }
  std::string out;
  for (const Line& row : rows_) {
    if (row.rebuilt) {
      out.append(row.fields[0].NarrowView()).append("=").append(row.fields[1].NarrowView());
    } else {
      out.append(row.text);
    }
    out.append(&row == &rows_.back() ? row.end : EndBeforeAnotherLine(row.end));
  }
  // The next start would keep a larger file aside as damaged and play on the defaults: the
  // old file, which it reads, stays.
  if (out.size() > kMaxSettingsFileBytes) {
    return TSettingsStore::WouldBeTooLarge;
  }
  const std::span bytes(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  // A failed write has been put to the player, who gave up on it; the old file, if any, stays.
  if (!WriteFileAtomically(kSettingsFile, bytes)) {
    return TSettingsStore::GivenUp;
  }
  changed_ = false;
  return TSettingsStore::Stored;
}

std::string_view TSettings::NewLineEnd() const {
  for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
    if (row->end.ends_with('\n')) return row->end;
  }
  return "\r\n";
}

std::string_view TSettings::EndBeforeAnotherLine(std::string_view end) const {
  if (end.ends_with('\n')) return end;
  // The lone CR that ended the file begins the CR LF it lacks.
  return end == "\r" ? "\r\n" : NewLineEnd();
}

size_t TSettings::FindLine(std::string_view key) const {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [key](const Line& row) {
    return row.fields.Count() > 0 && row.fields[0].NarrowView() == key;
  });
  return static_cast<size_t>(found - rows_.begin());
}

const duzaz::TString* TSettings::FindValue(std::string_view key) const {
  const size_t at = FindLine(key);
  return at < rows_.size() && rows_[at].fields.Count() > 1 ? &rows_[at].fields[1] : nullptr;
}

TString TSettings::GetString(std::string_view key, const TString& fallback) const {
  const TString* value = FindValue(key);
  return value != nullptr ? *value : fallback;
}

int32_t TSettings::GetInt(std::string_view key, int32_t fallback) const {
  const TString* value = FindValue(key);
  return value != nullptr ? value->ToInt() : fallback;
}

void TSettings::SetString(std::string_view key, const TString& value) {
  if (const size_t at = FindLine(key); at < rows_.size()) {
    Line& line = rows_[at];
    if (line.fields.Count() > 1 && line.fields[1].NarrowView() == value.NarrowView()) return;
    line.fields = duzaz::Tu<TString>{line.fields[0], value};
    line.rebuilt = true;
  } else {
    rows_.push_back(Line{{}, duzaz::Tu<TString>{TString(key), value}, true, NewLineEnd()});
  }
  changed_ = true;
}

void TSettings::SetInt(std::string_view key, int32_t value) { SetString(key, HexText(value)); }

void TSettings::CopyFrom(const TSettings& other) {
  for (const TSettingsKey& entry : kKeys) {
    std::visit([&](auto field) { this->*field = other.*field; }, entry.field);
  }
}

bool TSettings::Equals(const TSettings& other) const {
  return std::all_of(kKeys.begin(), kKeys.end(), [&](const TSettingsKey& entry) {
    return std::visit([&](auto field) { return this->*field == other.*field; }, entry.field);
  });
}

void TSettings::SetCharacterVoice(int n, bool on) {
  if (IsBitNumber(n)) {
    CVList = WithBit(CVList, n, on);
  }
}

void TSettings::ToggleCharacterVoice(int n) {
  if (IsBitNumber(n)) {
    CVList = WithBit(CVList, n, !HasBit(CVList, n));
  }
}

bool TSettings::IsCharacterVoiceOn(int n) const {
  return n < 0 || (IsBitNumber(n) && HasBit(CVList, n));
}

bool TSettings::HasLeftClickOption(int n) const { return IsBitNumber(n) && HasBit(LeftClick, n); }

void TSettings::ToggleLeftClickOption(int n) {
  if (IsBitNumber(n)) {
    LeftClick = WithBit(LeftClick, n, !HasBit(LeftClick, n));
  }
}

void TSettings::SetNumber(int32_t TSettings::*field, int32_t value) {
  for (const TSettingsKey& entry : kKeys) {
    const auto* number = std::get_if<int32_t TSettings::*>(&entry.field);
    if (number != nullptr && *number == field) {
      this->*field = entry.Clamp(value);
      return;
    }
  }
}

void TSettings::SetCGMode(int32_t value) { SetNumber(&TSettings::CGMode, value); }
void TSettings::SetDesktopScreenHeight(int32_t value) {
  SetNumber(&TSettings::DesktopScreenHeight, value);
}
void TSettings::SetDesktopScreenWidth(int32_t value) {
  SetNumber(&TSettings::DesktopScreenWidth, value);
}
void TSettings::SetEffectVolume(int32_t value) { SetNumber(&TSettings::EffectVolume, value); }
void TSettings::SetFontDecoration(int32_t value) { SetNumber(&TSettings::FontDecoration, value); }
void TSettings::SetFontName(std::string_view narrow) { FontName = TString(narrow); }
void TSettings::SetFontSpeed(int32_t value) { SetNumber(&TSettings::FontSpeed, value); }
void TSettings::SetFontWidth(int32_t value) { SetNumber(&TSettings::FontWidth, value); }
void TSettings::SetMiddleClick(int32_t value) { SetNumber(&TSettings::MiddleClick, value); }
void TSettings::SetMusicVolume(int32_t value) { SetNumber(&TSettings::MusicVolume, value); }
void TSettings::SetRightClick(int32_t value) { SetNumber(&TSettings::RightClick, value); }
void TSettings::SetScreenResolution(int32_t value) {
  SetNumber(&TSettings::ScreenResolution, value);
}
void TSettings::SetSkipMode(int32_t value) { SetNumber(&TSettings::SkipMode, value); }
void TSettings::SetSkipSpeed(int32_t value) { SetNumber(&TSettings::SkipSpeed, value); }
void TSettings::SetSoundBuffer(int32_t value) { SetNumber(&TSettings::SoundBuffer, value); }
void TSettings::SetSoundVolume(int32_t value) { SetNumber(&TSettings::SoundVolume, value); }
void TSettings::SetTextPageSpeed(int32_t value) { SetNumber(&TSettings::TextPageSpeed, value); }
void TSettings::SetVoiceVolume(int32_t value) { SetNumber(&TSettings::VoiceVolume, value); }
void TSettings::SetWheelDown(int32_t value) { SetNumber(&TSettings::WheelDown, value); }

bool TSettings::ToggleSaveScreenRequest() {
  LoadScreenRequest = 0;
  return Flip(SaveScreenRequest);
}

bool TSettings::ToggleLoadScreenRequest() {
  SaveScreenRequest = 0;
  return Flip(LoadScreenRequest);
}
