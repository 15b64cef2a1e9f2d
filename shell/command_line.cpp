// The command line of the program: switches after a dash, scanned the way the player's
// shortcuts have always been written ("-w", "-Rname -W", "-Xlogwidth=40").
#include "shell/command_line.h"

#include "foundation/settings.h"

namespace {

// The rest of the text after "-R": cut before its first blank, or when it has none before
// its first tab.
std::string StartNameFrom(std::string_view rest) {
  size_t cut = rest.find(' ');
  if (cut == std::string_view::npos) cut = rest.find('\t');
  return std::string(rest.substr(0, cut));
}

void ApplySwitch(char letter, std::string_view rest, TCommandLineOptions& options,
                 TSettings& settings) {
  switch (letter) {
    case 'D':
      settings.UseDirectDraw = 0;
      break;
    case 'F':
      settings.FullScreenMode = 1;
      break;
    case 'M':
      options.CdMusic = true;
      break;
    case 'N':
      options.AnyCdDrive = true;
      break;
    case 'O':
      settings.UseOverlappedRead = 0;
      break;
    case 'R':
      options.StartName = StartNameFrom(rest);
      break;
    case 'T':
      options.Trace = true;
      break;
    case 'W':
      options.Windowed = true;
      break;
    case 'X':
      options.ExtraOptions.emplace_back(rest);
      break;
    default:
      break;
  }
}

// Calls `each` with every switch's letter, upper-cased, and the text after it, in order.
template <typename Each>
void ScanSwitches(std::string_view text, Each each) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    if (i + 1 >= text.size()) break;
    // Clearing bit 5 upper-cases a letter, so switches count in either case.
    each(static_cast<char>(text[i + 1] & ~0x20), text.substr(i + 2));
    ++i;
  }
}

}  // namespace

TCommandLineOptions ParseCommandLine(std::string_view text, TSettings& settings) {
  TCommandLineOptions options;
  ScanSwitches(text, [&](char letter, std::string_view rest) {
    ApplySwitch(letter, rest, options, settings);
  });
  return options;
}

bool HasSwitch(std::string_view text, char letter) {
  bool found = false;
  ScanSwitches(text, [&](char scanned, std::string_view) { found = found || scanned == letter; });
  return found;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  return line;
}
