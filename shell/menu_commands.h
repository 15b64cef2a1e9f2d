// TMenuBar: the game window's menu bar built from the stored menu, its command table with the
// check marks of every setting, the slot captions and the items that follow the game state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TSettings;
struct TFontNameList;
struct TVoiceCharacter;
namespace platform {
class Shell;
}

// Command ids with a meaning outside the table.
inline constexpr std::uint32_t kCommandExit = 40001;
inline constexpr std::uint32_t kCommandFullScreen = 40004;
inline constexpr std::uint32_t kCommandQuickSave = 40033;
inline constexpr std::uint32_t kCommandSaveScreen = 40035;
inline constexpr std::uint32_t kCommandLoadScreen = 40036;
inline constexpr std::uint32_t kCommandRestart = 40129;
inline constexpr std::uint32_t kCommandQuickLoad = 40141;  // 40141-40150: quick files 101-110
inline constexpr std::uint32_t kCommandCapture = 40194;
inline constexpr std::uint32_t kCommandAbout = 40008;
inline constexpr std::uint32_t kCommandOpenSaveFolder = 43006;
inline constexpr std::uint32_t kCommandSaveSlot = 42201;  // 42201-42250: slots 1-50
inline constexpr std::uint32_t kCommandLoadSlot = 42401;  // 42401-42450
inline constexpr std::uint32_t kCommandVoice = 40220;     // 40220 + i: character voice i
inline constexpr std::uint32_t kCommandFont = 0x4000;     // 0x4000 + i: installed face i
inline constexpr int kSlotItems = 50;
inline constexpr int kQuickLoadItems = 10;
inline constexpr int kVoiceItems = 2;
// More faces would reach the ids of other items (from 23,617 on).
inline constexpr int kMaxFontItems = 1000;

// What the commands do outside the menu and what the menu reads of the game. Every member
// does nothing (or answers "no") until the program supplies it.
class TMenuHost {
 public:
  virtual ~TMenuHost() = default;
  virtual void SaveSlot(int /*index*/) {}
  virtual void LoadSlot(int /*index*/) {}
  virtual void QuickSave() {}
  virtual void QuickLoad(int /*index*/) {}
  // The Restart dialog's answer (true also when no dialog is asked).
  virtual bool ConfirmRestart() { return false; }
  virtual void RequestRestart() {}
  virtual void Capture() {}
  virtual void OpenSaveFolder() {}
  virtual void ShowAbout() {}
  virtual void RequestClose() {}
  virtual void ToggleFullScreen() {}
  virtual void ChangeResolution(int /*index*/) {}
  virtual bool IsFullScreen() const { return false; }
  // FontName, FontWidth or FontDecoration changed: every text layer takes the font again.
  virtual void FontsChanged() {}
  virtual bool CanSave() const { return false; }
  virtual bool MovieRunning() const { return false; }
  // The caption of slot file index + 1 (base 0) or quick file index + 101 (base 100), CP932,
  // and whether the file holds a save.
  virtual std::string SlotCaption(int /*base*/, int /*index*/, bool& hasData) {
    hasData = false;
    return {};
  }
};

class TMenuBar {
 public:
  TMenuBar(platform::Shell& shell, TSettings& settings, TMenuHost& host);

  // The stored menu with the run-time menus: character voices (the first two rows of the
  // voiced-character table, by their CP932 names; each item switches its row's bit of
  // CVList), pages of save and load slots, the two screen commands on the bar, the CG-mode
  // choice, the marks, the installed fonts; the save items greyed until saving is allowed.
  void Build(std::span<const TVoiceCharacter> voices, const TFontNameList& fonts);

  // A menu or accelerator command, between ticks.
  void RunCommand(std::uint32_t id);
  void ToggleSkipCommand();

  void SyncAllMenuMarks();
  void SyncFullScreenMark();
  // Once per pass of the frame loop: enabling by the game state, and the bar redrawn when
  // an item changed.
  void UpdateMenuState();
  void UpdateSlotMenuCaptions();
  void UpdateQuickLoadCaptions();

  bool SaveAllowed() const { return saveAllowed_; }
  bool LoadAllowed() const { return loadAllowed_; }

  // One command of the table (defined with the table).
  struct Row;

 private:
  void RunRow(const Row& row);
  void SyncGroup(int group);
  void SyncRow(const Row& row);
  void SelectFontCommand(int index);
  void ToggleCtrlSkipCommand();
  bool RunHandler(std::uint32_t id);
  void EnableSaveMenuItems();
  void EnableLoadMenuItems();
  void BuildVoices(std::span<const TVoiceCharacter> voices);
  // The CVList bit of voice item i.
  int VoiceBit(int item) const { return voiceBits_[static_cast<size_t>(item)]; }
  void BuildSlotPages();
  void BuildCgModes();
  void BuildFonts(const TFontNameList& fonts);

  platform::Shell& shell_;
  TSettings& settings_;
  TMenuHost& host_;
  std::vector<std::string> fontNames_;  // CP932, as the settings hold FontName
  std::array<int, kVoiceItems> voiceBits_{0, 1};
  bool saveAllowed_ = false;
  bool loadAllowed_ = false;
  bool lastSaveRequest_ = false;
  bool lastLoadRequest_ = false;
  // The model's revision the bar last showed: it is redrawn only when an item changed.
  std::uint64_t shownRevision_ = 0;
};
