// TGameHost: everything the game asks of the layers above it (the system screens, the
// extras, the movie player, the cursors and the window), in one place. The shell installs
// its host at start-up; each call's own body here is what the game does with no host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TOstrel;
class TSoundManager;
struct TSettings;
struct TInputState;
struct TTick;

// What one tick of the title and extras screens asks of the game.
enum class TExtrasResultKind : uint8_t { None, StartGame, ReplayScene };
struct TExtrasResult {
  TExtrasResultKind Kind = TExtrasResultKind::None;
  std::string Label;  // the module a replayed scene runs
};

class TGameHost {
 public:
  virtual ~TGameHost() = default;

  // --- the system screens: without them no screen is ever open.
  // First in every tick: opens or closes the save and load screens on the menu's requests.
  // With no screens the frame buttons still lose their hover and press after a tick that
  // did not update them.
  virtual void PollSaveLoadRequests(TOstrel& renderer, TSoundManager& sound, TSettings& settings);
  virtual bool IsSystemScreenOpen() { return false; }
  // One tick of the open screen, in place of the script.
  virtual void RunSystemScreen(TOstrel& /*renderer*/, TSoundManager& /*sound*/,
                               TInputState& /*input*/, TSettings& /*settings*/,
                               uint8_t* /*savesChanged*/) {}
  // No screen open, and the requests and what the screens remember of them cleared.
  virtual void ResetSystemScreens(TSettings& /*settings*/) {}
  // Once, while the game data loads.
  virtual void LoadSystemImages(TOstrel& /*renderer*/) {}

  // --- the extras' unlock state: without them marks go nowhere and nothing is unlocked.
  // The CG bank's bit of every CG of that picture name.
  virtual void MarkCgSeen(std::string_view /*picture*/) {}
  // The music bank's bit of that piece.
  virtual void MarkMusicHeard(std::string_view /*music*/) {}
  // Every CG, scene and music bit set.
  virtual bool AreAllExtrasUnlocked() { return false; }
  // Every CG, scene, music and movie bit set, or cleared.
  virtual void UnlockAllExtras() {}
  virtual void LockAllExtras() {}

  // --- the title wait's screens: without them the title starts the game at once.
  virtual void BeginExtras(TTick& /*tick*/) {}
  virtual TExtrasResult RunExtras(TTick& /*tick*/) { return {TExtrasResultKind::StartGame, {}}; }
  virtual void EndExtras(TTick& /*tick*/) {}
  // The replayed scene's module could not be called: the extras take their scene list back.
  virtual void RefuseSceneReplay(TTick& /*tick*/) {}

  // --- the movie player: without it no movie plays.
  virtual void PlayMovie(const std::string& /*path*/, bool /*flag*/) {}
  virtual bool IsMoviePlaying() { return false; }
  virtual void StopMovie() {}

  // --- the cursors: without them every request is dropped. The game asks every tick, mostly
  // for the cursor it asked for before; each request is passed on as it comes (the file
  // layer's busy cursor may have shown in between), and the shell makes a request for the
  // cursor already shown cost nothing.
  virtual void SetArrowCursor() {}
  // Pointer kind 0-3: 0 and 1 the scene's scroll mode, 2 a message-window link or a choice.
  virtual void SetPointerCursor(int /*kind*/) {}

  // --- the window: asks it to close (the Exit dialog asks the player first); the game goes
  // on until it does. Without a window the request goes nowhere.
  virtual void PostCloseRequest() {}
};

// The installed host; not owned, it must outlive its installation.
void InstallGameHost(TGameHost& host);
// Back to the game with nothing above it (the bodies of TGameHost).
void ResetGameHost();
TGameHost& GameHost();
