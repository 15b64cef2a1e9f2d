// The command line: switches after a dash in either case, scanning on after each letter.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include "foundation/settings.h"

namespace {

struct Parsed {
  TCommandLineOptions options;
  uint8_t useDirectDraw;
  uint8_t fullScreenMode;
  uint8_t useOverlappedRead;
};

Parsed Parse(std::string_view text) {
  TSettings settings(false);
  // Each setting starts at the opposite of what its switch writes, so a switch that did nothing
  // would show.
  settings.UseDirectDraw = 1;
  settings.FullScreenMode = 0;
  settings.UseOverlappedRead = 1;
  // Values in braces are evaluated from left to right, so the settings are copied after the parse
  // has changed them.
  Parsed p{ParseCommandLine(text, settings), settings.UseDirectDraw, settings.FullScreenMode,
           settings.UseOverlappedRead};
  return p;
}

TEST(CommandLine, SwitchesSetTheirOptionsAndSettings) {
  const Parsed d = Parse("-d");
  EXPECT_EQ(d.useDirectDraw, 0);
  EXPECT_EQ(d.fullScreenMode, 0);

  const Parsed wf = Parse("-w -f");
  EXPECT_TRUE(wf.options.Windowed);
  EXPECT_EQ(wf.fullScreenMode, 1);

  const Parsed o = Parse("-O -M -N -T");
  EXPECT_EQ(o.useOverlappedRead, 0);
  EXPECT_TRUE(o.options.CdMusic);
  EXPECT_TRUE(o.options.AnyCdDrive);
  EXPECT_TRUE(o.options.Trace);
}

TEST(CommandLine, StartNameRunsToTheFirstBlankAndScanningGoesOn) {
  const Parsed named = Parse("-Rname -W");
  EXPECT_EQ(named.options.StartName, "name");
  EXPECT_TRUE(named.options.Windowed);

  // The blank follows the letter at once, so the name is empty. A tab ends a name just as a space
  // does.
  EXPECT_EQ(Parse("-R name").options.StartName, "");
  EXPECT_EQ(Parse("-Rfirst\tsecond").options.StartName, "first");
}

// The option's text runs to the end of the line, yet the scan also passes over that text and finds
// the -w in it.
TEST(CommandLine, AnExtraOptionTakesTheRestAndLaterSwitchesStillAct) {
  const Parsed x = Parse("-Xlogwidth=40 -w");
  ASSERT_EQ(x.options.ExtraOptions.size(), 1u);
  EXPECT_EQ(x.options.ExtraOptions[0], "logwidth=40 -w");
  EXPECT_TRUE(x.options.Windowed);
}

// In "--W" the second dash is taken as the letter of the first, which leaves W without a dash. A
// dash at the end has no letter at all.
TEST(CommandLine, StrayDashesAndUnknownLettersDoNothing) {
  for (const char* text : {"x-", "-Z", "--W", "", "-", "W"}) {
    const Parsed p = Parse(text);
    EXPECT_FALSE(p.options.Windowed) << text;
    EXPECT_EQ(p.useDirectDraw, 1) << text;
    EXPECT_EQ(p.fullScreenMode, 0) << text;
    EXPECT_TRUE(p.options.ExtraOptions.empty()) << text;
  }
}

// One switch asked of the line alone, as the scan finds it, with no settings to write.
TEST(CommandLine, OneSwitchIsFoundAsTheScanFindsIt) {
  // Only the letter right after a dash counts, so "-WT" holds no T, while a dash inside a name or
  // an extra option does start a switch.
  const struct {
    const char* text;
    bool found;
  } cases[] = {{"-T", true},         {"-W -t", true}, {"-Rname-T", true}, {"-Xlogwidth=4-T", true},
               {"-WT", false},       {"T", false},    {"--T", false},     {"-", false},
               {"-W -R name", false}};
  for (const auto& c : cases) EXPECT_EQ(HasSwitch(c.text, 'T'), c.found) << c.text;
}

// One space goes between arguments and none at the ends.
TEST(CommandLine, ArgumentsJoinIntoOneLine) {
  EXPECT_EQ(JoinArguments({"-W", "-Rname"}), "-W -Rname");
  EXPECT_EQ(JoinArguments({}), "");
}

}  // namespace
