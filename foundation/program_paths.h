// Program paths: the program's own path notation resolved to file-system paths.
//
// A program path is CP932 text with "/" separators relative to the program folder:
// "savedata/..." goes to the save folder, a loose file under "patch/" overrides any other,
// mapped directories and removable media ("3:/CDDALIST") go where the mapping says.
// What comes out is a native path (UTF-8), ready for the platform's file service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Why the file failed: it is not there to be read, it is there but cannot be read (another
// user's, a folder in its place) or is damaged (cut short, not of its format), or it could
// not be written (a full disk, a folder that takes no file). The player is told which.
enum class TFileErrorKind : uint8_t { Read, Unreadable, Write };

// Asked about a file or entry that cannot be opened, read or written (its name as the
// caller gave it, or "get file size error", "write error"): true tries again, false gives
// up. The program's own handler never gives up; it ends the program instead.
using TFileErrorHandler = std::function<bool(std::string_view name, TFileErrorKind kind)>;

// Called around long reads so the shell can show the busy cursor; empty by default.
struct TBusyCursorHooks {
  std::function<void()> busy;
  std::function<void()> arrow;
};

// The native folder that holds the game's data: the executable's folder when a "misc"
// folder lies beside it, else the current folder.
std::string LocateProgramFolder();
// Start-up (and tests) fix the program folder; it must exist.
void SetProgramFolder(std::string nativeFolder);
const std::string& GetProgramFolder();
// Removable medium `digit` ("3" of "3:/CDDALIST"): the folder "cd<digit>" of the program
// folder when it exists, else the program folder itself.
std::string RemovableMediumFolder(char digit);
// The save folder, created when missing; throws UnableToCreateDirectory when it can be
// neither created nor found.
std::string GetSaveDataFolder();
std::string GetSaveDataPath();
std::string GetSettingsFilePath();
// True when the native folder exists afterwards.
bool CreateFolder(const std::string& nativeFolder);

// The file-system path of a program path, or nothing when the path may not reach the file
// system (absolute, "..", NUL, not convertible) or names a medium that cannot be reached.
// When the exact spelling does not exist, an existing file or folder that differs only in
// ASCII letter case is found instead (the data was made on a case-blind file system).
std::optional<std::string> ResolvePath(std::string_view path);
// Whether a path from data ("\" counted as "/") stays inside the program's folders: no NUL,
// no absolute path, no drive letter, no ".." component. ResolvePath refuses every other.
bool StaysInsideProgramFolder(std::string_view path);
// The save-folder step of ResolvePath: true and the path in out when it applies.
bool MapSaveDataPath(std::string& out, std::string_view path);
// The patch step of ResolvePath: the loose file under "patch/" when it exists.
std::optional<std::string> FindPatchFile(std::string_view path);

// Directory mapping: {directory upper-cased without trailing "/", target}; empty at start.
void SetDirectoryMapping(std::vector<std::pair<std::string, std::string>> table);

// Installs the handler; the one it replaces comes back, for whoever stands in for a while.
TFileErrorHandler SetFileErrorHandler(TFileErrorHandler handler);
// Calls the installed handler; without one the answer is "give up".
bool ReportFileError(std::string_view name, TFileErrorKind kind);
void SetBusyCursorHooks(TBusyCursorHooks hooks);
const TBusyCursorHooks& GetBusyCursorHooks();

// Forgets what a listing cache knows about this native folder (after we write into it).
void ForgetFolderListing(const std::string& nativeFolder);

// Frees the mapping table and the open archives, forgets cached listings.
void ShutdownFileSystem();
// Everything back to the state at process start (tests).
void ResetFileSystem();
