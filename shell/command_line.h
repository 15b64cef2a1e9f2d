// TCommandLineOptions: what the player's command line asks of one start of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TSettings;

// The switches that are not settings. "-D", "-F" and "-O" write their settings directly,
// so they are stored at exit like any other change.
struct TCommandLineOptions {
  bool Trace = false;       // "-T": script traces and errors on standard error
  bool CdMusic = false;     // "-M": music from audio CD tracks
  bool AnyCdDrive = false;  // "-N": the CD-audio player may use any drive
  bool Windowed = false;    // "-W": no full screen at start; FullScreenMode keeps its value
  std::string StartName;    // "-R": handed to the game data's loader, which ignores it
  // The text after each "-X", in order, for the extra options.
  std::vector<std::string> ExtraOptions;
};

// Scans the text one character at a time: a "-" and the next character (either case)
// select a switch, and scanning goes on right after the switch letter, so the text that
// follows a switch is scanned too. Letters not listed do nothing; a "-" that ends the text
// ends the scan.
TCommandLineOptions ParseCommandLine(std::string_view text, TSettings& settings);

// Whether the same scan finds the switch of upper-case `letter`; nothing is written.
bool HasSwitch(std::string_view text, char letter);

// The program's arguments as the one line the scan reads: joined by single spaces.
std::string JoinArguments(const std::vector<std::string>& arguments);
