// TSettings, every user setting in one record, read from "menu.inf" and written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/library/array.h"
#include "foundation/library/string.h"

// The settings file, as a program path and by its name in the save folder.
inline constexpr std::string_view kSettingsFile = "savedata/menu.inf";
inline constexpr std::string_view kSettingsFileName = kSettingsFile.substr(9);
// The most a settings file may hold: far above any the program writes, and small enough
// that reading it and writing it back costs nothing. A larger file is damaged.
inline constexpr size_t kMaxSettingsFileBytes = 256 * 1024;

// What the player is told of the file at start: nothing, a file that is there but could not
// be read (another user's, a folder in its place), a damaged one that was kept aside, or a
// damaged one (too large) that could not be kept aside and stays in its place unwritten.
enum class TSettingsFileTrouble : uint8_t { None, Unreadable, KeptAside, LeftInPlace };

// What a store did, for the program's last words: the file holds the settings (written, or
// holding them already), or why it was left as it was with settings still to write: a read
// or a write failed and the file-error handler gave up, the damaged file is held in its
// place, or the lines would make a file larger than the next start reads.
enum class TSettingsStore : uint8_t { Stored, GivenUp, DamagedFileHeld, WouldBeTooLarge };

struct TSettingsKey;

// The record behind the menu bar. The keyed fields below are read by the interpreter, the
// sound and graphics code and the shell; menu commands change them through the setters and
// toggles, which keep ranged values inside their range. One key table (SettingsKeys) drives
// loading, storing, copying and comparing, so no field can be missed by one of them.
//
// A record built with a file reads "menu.inf" in the save folder when it is constructed and
// rewrites it when destroyed, unless its owner stored it before (Store): the owner's store,
// made where the player can still be asked, is then the one write. Copies built without a
// file (the previous tick's settings, the frame loop's change detector) never touch it. Booleans
// are bytes holding 0 or 1; volumes are attenuation steps, 0 loudest and 4 quietest.
struct TSettings {
  // useFile: read the file now and rewrite it at destruction unless Store has run; otherwise
  // only the defaults.
  explicit TSettings(bool useFile = true);
  ~TSettings();
  // A copy would rewrite the file a second time; copies go through CopyFrom.
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  // Reads the file into the rows and every keyed field from them; the defaults when there
  // is no file to use (FontDecoration is 1 then, 2 when only the file is missing). A face
  // name that is empty or holds a control byte keeps the default. A file larger than
  // kMaxSettingsFileBytes is damaged: it is kept aside (KeepDamagedFile) and the defaults
  // serve as for a first run; one that cannot be kept aside stays where it is, never
  // written. What the player should hear of is left in Trouble.
  void Load();
  // Reads the file again, so lines added by hand since Load survive, sets the keys from the
  // fields and writes the file when a value differs from the file's. After a Load that read
  // the file, and whenever no file is there now, every key is set; after one that could not
  // read it (the values are not the file's) only the keys whose fields differ from the start
  // values, so the file's own values are never replaced by defaults. A save folder that
  // cannot be made is asked about as a failed write is (the file-error handler); a file
  // there that cannot be read or is too large, as a failed read. Every row keeps its own
  // line end. Once it has run, destruction writes nothing.
  TSettingsStore Store();
  // The fields as they stand become the start values Store compares with: the program
  // takes them once its start-up has fitted the settings to the screen, so that only what
  // the player changes afterwards counts as changed. Load takes them first.
  void KeepStartValues();

  // What the last Load found that the player is told of, and the file's program path for
  // it: "menu.inf" itself when unreadable, the name it was kept under when kept aside.
  TSettingsFileTrouble Trouble() const { return trouble_; }
  const std::string& TroubleFile() const { return troubleFile_; }

  // The value of the first line with this key (bytes, case-sensitive), or the default when
  // no line has the key or the line has no value.
  duzaz::TString GetString(std::string_view key, const duzaz::TString& fallback) const;
  // GetString read as a number (decimal, or hexadecimal after "0x"); 0 when malformed.
  int32_t GetInt(std::string_view key, int32_t fallback) const;
  // Sets the value of the first line with the key, or appends a line for it; a line that
  // holds the value already stays as it is, and counts as no change.
  void SetString(std::string_view key, const duzaz::TString& value);
  // SetString with the value written as "0x%08x".
  void SetInt(std::string_view key, int32_t value);

  // Every keyed field and both requests; not the file state or NameText.
  void CopyFrom(const TSettings& other);
  bool Equals(const TSettings& other) const;
  bool Differs(const TSettings& other) const { return !Equals(other); }

  // Bit n (0 to 31) of CVList: the voice of character n plays. Other n do nothing.
  void SetCharacterVoice(int n, bool on);
  void ToggleCharacterVoice(int n);
  // True for a voice without a character (n negative) or when bit n is set; false for
  // n above 31.
  bool IsCharacterVoiceOn(int n) const;
  int32_t GetCVList() const { return CVList; }
  // Bit n (0 to 31) of LeftClick; false or nothing for other n.
  bool HasLeftClickOption(int n) const;
  void ToggleLeftClickOption(int n);
  const duzaz::TString& GetNameText(int /*part*/) const { return NameText; }

  // Setters of the menu commands; ranged values are clamped into their range.
  void SetCGMode(int32_t value);
  void SetDesktopScreenHeight(int32_t value);
  void SetDesktopScreenWidth(int32_t value);
  void SetEffectVolume(int32_t value);
  void SetFontDecoration(int32_t value);
  void SetFontName(std::string_view narrow);
  void SetFontSpeed(int32_t value);
  void SetFontWidth(int32_t value);
  void SetMiddleClick(int32_t value);
  void SetMusicVolume(int32_t value);
  void SetRightClick(int32_t value);
  void SetScreenResolution(int32_t value);
  void SetSkipMode(int32_t value);
  void SetSkipSpeed(int32_t value);
  void SetSoundBuffer(int32_t value);
  void SetSoundVolume(int32_t value);
  void SetTextPageSpeed(int32_t value);
  void SetVoiceVolume(int32_t value);
  void SetWheelDown(int32_t value);

  // Toggles flip one flag and return its new value.
  bool ToggleAutoCursor() { return Flip(AutoCursor); }
  bool ToggleAutoMode() { return Flip(AutoMode); }
  bool ToggleCtrlSkip() { return Flip(CtrlSkip); }
  bool ToggleLogMode() { return Flip(LogMode); }
  bool ToggleMusicEnable() { return Flip(MusicEnable); }
  bool ToggleNoConfirmDialog() { return Flip(NoConfirmDialog); }
  bool ToggleNoEffect() { return Flip(NoEffect); }
  bool ToggleNoVoiceStop() { return Flip(NoVoiceStop); }
  bool ToggleNoWipe() { return Flip(NoWipe); }
  bool ToggleOLSync() { return Flip(OLSync); }
  bool ToggleSkip() { return Flip(Skip); }
  bool ToggleSoundEnable() { return Flip(SoundEnable); }
  bool ToggleSoundEffectEnable() { return Flip(SoundEffectEnable); }
  bool ToggleTextWindow() { return Flip(TextWindow); }
  bool ToggleUseDirectDraw() { return Flip(UseDirectDraw); }
  bool ToggleVoiceEnable() { return Flip(VoiceEnable); }
  // The save and the load screen are never requested together.
  bool ToggleSaveScreenRequest();
  bool ToggleLoadScreenRequest();

  // The keyed fields, in the order of the file's key table. Their defaults live in the
  // key table; every constructor takes them from there.
  uint8_t FullScreenMode{};
  int32_t ScreenResolution{};  // client 1280x960, 1024x768, 800x600, 640x480
  int32_t DesktopScreenWidth{};
  int32_t DesktopScreenHeight{};
  int32_t FrameOpacity{};  // frame alpha 1 - 0.5 x value
  uint8_t SoundEnable{};
  uint8_t MusicEnable{};
  uint8_t VoiceEnable{};
  uint8_t SoundEffectEnable{};
  uint8_t MovieSoundEnable{};
  uint8_t SystemSoundEnable{};
  int32_t FontSpeed{};      // 0 no wait, 1 fast, 2 normal, 3 slow
  int32_t TextPageSpeed{};  // the same scale, for the automatic mode
  int32_t TextColorNormal{};
  int32_t TextColorNewText{};
  int32_t TextColorBackground{};
  duzaz::TString FontName;
  int32_t FontWidth{};       // 0 normal, 1 bold
  int32_t FontDecoration{};  // 0 none, 1 shadow, 2 frame
  int32_t SoundVolume{};
  int32_t MusicVolume{};
  int32_t VoiceVolume{};
  int32_t EffectVolume{};
  int32_t MovieVolume{};
  int32_t SystemVolume{};
  int32_t TimerSelect{};
  int32_t SkipMode{};           // 0 read text, 1 all, 2 stop at unread text
  int32_t SkipSpeed{};          // 0 no wait, 1 fastest, 2 normal
  int32_t LeftClick{};          // bit 0 ends the automatic mode, bit 1 the log mode
  int32_t RightClick{};         // hide window, skip, log, quick save, quick load, voice replay
  int32_t MiddleClick{};        // voice replay, log mode
  int32_t WheelDown{};          // nothing, next text, log mode
  uint8_t SaveScreenRequest{};  // run-time only, never in the file
  uint8_t LoadScreenRequest{};  // run-time only, never in the file
  uint8_t TextWindow{};
  uint8_t AutoSave{};
  uint8_t AutoSaveIntoZap{};
  uint8_t SASave{};
  uint8_t AutoMode{};
  uint8_t Skip{};
  uint8_t LogMode{};
  uint8_t SystemMenu{};
  uint8_t NoWipe{};
  uint8_t NoEffect{};
  uint8_t OLSync{};
  uint8_t NoFadein{};
  uint8_t NoVoiceStop{};
  int32_t SoundBuffer{};  // stream buffers 1 << value
  uint8_t UseOverlappedRead{};
  uint8_t CursorInvisibleInMovie{};
  uint8_t UseDirectDraw{};
  uint8_t UseCursor1{};
  uint8_t UseCursor2{};
  uint8_t AutoCursor{};
  uint8_t CtrlSkip{};
  int32_t CursorMode{};
  duzaz::TString NameText;  // never in the file, never assigned
  uint8_t NoConfirmDialog{};
  int32_t CVList{};  // bit n: the voice of character n plays
  uint8_t PlaySubVoice{};
  uint8_t PlaySubEnv{};
  int32_t CGMode{};

 private:
  // One line of the file: its bytes without the line end, its trimmed fields (key, value),
  // none for a blank or comment line, and its own line end ("\r\n" or "\n"; for a last line
  // "\r" when a lone CR ends the file, none when nothing does). A line whose key the program
  // sets to a new value is written back rebuilt from its first two fields; every other line
  // goes back as it came. Each keeps its line end, so a file the player wrote with LF comes
  // back with LF and at its size.
  struct Line {
    std::string text;
    duzaz::Tu<duzaz::TString> fields;
    bool rebuilt = false;
    std::string_view end;
  };

  // How reading the rows went: read, no file there (no rows), or why not.
  enum class RowsRead : uint8_t { kRead, kMissing, kNotWanted, kNoFolder, kUnreadable, kTooLarge };
  static bool Readable(RowsRead read) {
    return read == RowsRead::kRead || read == RowsRead::kMissing;
  }
  // Empties the rows and reads the file into them, at most kMaxSettingsFileBytes of it.
  RowsRead ReadRows();
  // The rows for Load: a file too large is kept aside and reads as a missing one. False when
  // the file may not be used, with Trouble saying why the player should hear of it.
  bool ReadRowsForLoad();
  // Writes the rows to the file when a value changed since it was read: the store's answer
  // (a write given up, or lines that would make a file larger than kMaxSettingsFileBytes,
  // which is then not written).
  TSettingsStore Flush();
  // The line end a new line takes: that of the file's last ended line, CR LF in a new file.
  std::string_view NewLineEnd() const;
  // The end a line takes once lines follow it: its own when it ends in LF; a last line's
  // lone CR gets its LF, and one without an end takes NewLineEnd.
  std::string_view EndBeforeAnotherLine(std::string_view end) const;
  // The value a key is stored with: numbers and flags as "0x%08x", the face name as is.
  duzaz::TString StoredValue(const TSettingsKey& entry) const;
  void TakeDefaults(bool withFile);
  // Every keyed field from the rows, as far as they hold a usable value.
  void ReadFields();
  // The index of the first line with the key, or the row count.
  size_t FindLine(std::string_view key) const;
  // The value of the first line with the key; null when there is none or it has no value.
  const duzaz::TString* FindValue(std::string_view key) const;
  // Stores a number into its field, clamped when the key table gives it a range.
  void SetNumber(int32_t TSettings::*field, int32_t value);
  static bool Flip(uint8_t& flag) {
    flag = flag ? 0 : 1;
    return flag != 0;
  }

  bool useFile_;
  // Destruction stores the record: until its owner has stored it.
  bool storeAtEnd_;
  // Load read the file's values; when it did not, Store writes only what changed.
  bool valuesRead_ = false;
  // StoredValue of every key at the start (KeepStartValues), in the key table's order.
  std::vector<duzaz::TString> startValues_;
  std::vector<Line> rows_;
  bool changed_ = false;
  TSettingsFileTrouble trouble_ = TSettingsFileTrouble::None;
  std::string troubleFile_;
};

// One entry of the key table: a field of the record, its key in "menu.inf" (empty for the
// run-time requests, which never reach the file), its default and, for ranged keys, the
// values it may take.
struct TSettingsKey {
  using Field =
      std::variant<uint8_t TSettings::*, int32_t TSettings::*, duzaz::TString TSettings::*>;

  std::string_view key;
  Field field;
  int32_t defaultValue = 0;
  // The default when there is no file to use at all.
  int32_t defaultWithoutFile = 0;
  bool ranged = false;
  int32_t low = 0;
  int32_t high = 0;
  std::string_view defaultText;

  int32_t Clamp(int32_t value) const;
};

// Every field that is stored, copied or compared, in the order the file is written: the
// key-table order, with the six enable keys as MusicEnable, VoiceEnable, SoundEffectEnable,
// SoundEnable, MovieSoundEnable, SystemSoundEnable. The two requests come last.
std::span<const TSettingsKey> SettingsKeys();
