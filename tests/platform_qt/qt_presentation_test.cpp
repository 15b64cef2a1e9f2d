/*
 * Composes one coloured fill, scales it to the window, invalidates the resulting rows on the shell
 * and paints them, then reads pixels back from the shell's picture. The same row rectangles pass
 * from composing through scaling to invalidation, so those calls depend on their order.
 */
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QWidget>
#include <vector>

#include "foundation/settings.h"
#include "graphics/compositor.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_shell.h"
#include "shell/window_procedure.h"

namespace {

using platform::MenuModel;
using platform::Rect;

// The real window with a menu bar shows a frame the compositor composed, scaled to a
// 640 x 480 client, on both presentation paths.
TEST(QtPresentation, AWindowWithAMenuBarShowsAComposedFrame) {
  // Each pass builds its own shell and compositor, so pixels left by the first path cannot satisfy
  // the second.
  for (bool surfaces : {false, true}) {
    SCOPED_TRACE(surfaces ? "surfaces" : "memory");
    platform::VirtualClock clock;
    platform::qt::QtShell shell(clock, {640, 480});
    MenuModel& menu = shell.Menu();
    const auto file = menu.NewPopup();
    menu.InsertCommand(file, MenuModel::kAppend, 40033, "クイックセーブ(&Q)\tCtrl+S");
    menu.InsertPopup(MenuModel::kBar, MenuModel::kAppend, file, "ファイル(&F)");
    shell.RefreshMenuBar();
    shell.SetCaption("yomite");
    shell.Show();
    while (shell.Poll()) {
    }
    ASSERT_TRUE(shell.WindowWidget()->isVisible());
    ASSERT_EQ(shell.MenuBarWidget()->actions().size(), 1);

    TOstrel o;
    o.Initialize(1280, 960, 4, 16, 0, {}, 1.0f, surfaces, &shell);
    o.SetWindowSize(640, 480);
    // Without this check a pass could run on the other path and still find the right pixels.
    ASSERT_EQ(o.UsesDirectDraw(), surfaces);
    o.BeginCues(true);
    o.AddFill(0, 0, 640, 64, 0x204060, 1.0f, BlendNormal);
    Rect bounding;
    std::vector<Rect> rows(static_cast<std::size_t>(o.GetTileRows()));
    o.Compose(&bounding, rows);
    o.ScaleToWindow(&bounding, rows);
    for (const Rect& row : rows) shell.Invalidate(row);

    TSettings settings(false);
    TWindowHooks hooks;
    TInputState input;
    TWindowContext context{shell, input, o, settings, hooks};
    PaintInvalidated(context);
    while (shell.Poll()) {
    }
    // Scaling 1280 x 960 to 640 x 480 halves the 640 x 64 fill to 320 x 32: (319, 31) is its last
    // pixel, while column 320 and row 32 are already black.
    EXPECT_EQ(shell.Picture().pixel(10, 10), qRgb(0x20, 0x40, 0x60));
    EXPECT_EQ(shell.Picture().pixel(319, 31), qRgb(0x20, 0x40, 0x60));
    EXPECT_EQ(shell.Picture().pixel(320, 10), qRgb(0, 0, 0));
    EXPECT_EQ(shell.Picture().pixel(10, 32), qRgb(0, 0, 0));
  }
}

}  // namespace
