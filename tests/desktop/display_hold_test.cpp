// The display check on a real X server: the connection it made stays open until the toolkit
// has its own, so a server whose last client leaves (and which then resets) never resets
// between the check and the toolkit's start.
#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"
#include "foundation/temp_folder.h"
#include "platform/qt/display_check.h"

namespace {

TEST(DisplayHold, TheCheckKeepsItsConnectionUntilItIsReleased) {
  const TempFolder folder;
  std::string whyNot;
  const std::unique_ptr<VirtualDesktop> desktop =
      VirtualDesktop::Start(folder.Native(), whyNot, {.manager = ""});
  if (!desktop) GTEST_SKIP() << "no X server can be started here: " << whyNot;
  const int before = desktop->Clients();
  ASSERT_GE(before, 1);  // the fixture's own

  platform::qt::DisplayCheck check = platform::qt::CheckDisplay({"xcb", desktop->Display()});
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(desktop->Clients(), before + 1);
  platform::qt::X11Hold moved = std::move(check.x11);
  EXPECT_EQ(desktop->Clients(), before + 1);
  moved.Release();
  EXPECT_TRUE(WaitUntil([&] { return desktop->Clients() == before; }));

  // A check that finds the window cannot open holds nothing.
  EXPECT_FALSE(platform::qt::CheckDisplay({"xcb", ":64999"}).x11.Holds());
}

}  // namespace
