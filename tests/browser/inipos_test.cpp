// The layout rule of the panes and the frame rectangle taken from the
// stored position and size.
#include <gtest/gtest.h>

#include "browser/inipos.h"
#include "platform/pm/pmdef.h"

namespace {

void ExpectRect(const IniPaneRect& r, LONG x, LONG y, LONG cx, LONG cy) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.cx, cx);
  EXPECT_EQ(r.cy, cy);
}

TEST(IniPosLayoutTest, OddSizesGiveTheExtraPixelToKeysAndUpperPanes) {
  // 301 / 2 is 150, so the left and lower panes get 150 and the others the remaining 151. y counts
  // upwards from the bottom, which puts the upper panes at y 150.
  IniPaneLayout l = IniPosLayout(301, 301, 0);
  ExpectRect(l.app, 0, 150, 150, 151);
  ExpectRect(l.key, 150, 150, 151, 151);
  ExpectRect(l.data, 0, 0, 301, 150);
}

TEST(IniPosLayoutTest, TheToolbarTakesItsHeightFromTheTop) {
  struct Case {
    LONG cx, cy, toolbar;
    LONG h;  // height left to the panes
  };
  // For 640 by 480 with a toolbar of 40, 440 is left: data gets the lower 220, the upper panes the
  // next 220, and the toolbar starts at y 440. Height 51 without a toolbar splits into 25 and 26.
  for (const Case& c : {Case{301, 301, 31, 270}, Case{640, 480, 40, 440}, Case{100, 51, 0, 51}}) {
    SCOPED_TRACE(c.toolbar);
    IniPaneLayout l = IniPosLayout(c.cx, c.cy, c.toolbar);
    ExpectRect(l.app, 0, c.h / 2, c.cx / 2, c.h - c.h / 2);
    ExpectRect(l.key, c.cx / 2, c.h / 2, c.cx - c.cx / 2, c.h - c.h / 2);
    ExpectRect(l.data, 0, 0, c.cx, c.h / 2);
    ExpectRect(l.toolbar, 0, c.h, c.cx, c.toolbar);
    // The panes and the toolbar fill the client without a gap.
    EXPECT_EQ(l.app.y + l.app.cy + l.toolbar.cy, c.cy);
  }
}

TEST(IniPosLayoutTest, AClientSmallerThanTheToolbarGivesEmptyPanes) {
  // 10 minus 30 would be a height of -20; the layout stops at 0 so that no pane gets a negative
  // size.
  IniPaneLayout l = IniPosLayout(200, 10, 30);
  EXPECT_EQ(l.app.cy, 0);
  EXPECT_EQ(l.data.cy, 0);
  EXPECT_GE(l.key.cx, 0);
}

TEST(IniPosFrameTest, StoredSizesAndPositionsOnA1024By768Desktop) {
  struct Case {
    const char* what;
    LONG x, y, cx, cy;
    IniPaneRect want;
    BOOL sizeChanged, posChanged;
  };
  // A width or height below 50 replaces the whole size with two thirds of the desktop: 1024 gives
  // 682 and 768 gives 512. A corner is moved only as far as needed to keep the frame on the
  // desktop, so x 2000 becomes 1024 - 600 = 424 and y 900 becomes 768 - 400 = 368. A frame larger
  // than the desktop keeps its size and goes to 0, 0.
  const Case cases[] = {
      {"first start", 0, 0, 0, 0, {0, 0, 682, 512}, TRUE, FALSE},
      {"width below 50", 10, 20, 49, 400, {10, 20, 682, 512}, TRUE, FALSE},
      {"height below 50", 10, 20, 400, 3, {10, 20, 682, 512}, TRUE, FALSE},
      {"negative height", 10, 20, 400, -7, {10, 20, 682, 512}, TRUE, FALSE},
      {"usable", 100, 50, 600, 400, {100, 50, 600, 400}, FALSE, FALSE},
      {"negative corner", -5, -9, 600, 400, {0, 0, 600, 400}, FALSE, TRUE},
      {"off to the right", 2000, 100, 600, 400, {424, 100, 600, 400}, FALSE, TRUE},
      {"off the top", 100, 900, 600, 400, {100, 368, 600, 400}, FALSE, TRUE},
      {"larger than the desktop", 50, 50, 1500, 1000, {0, 0, 1500, 1000}, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 2 is neither TRUE nor FALSE, so a flag the function forgets to set fails the comparison.
    BOOL sizeChanged = 2, posChanged = 2;
    IniPaneRect r = IniPosFrameRect(c.x, c.y, c.cx, c.cy, 1024, 768, &sizeChanged, &posChanged);
    ExpectRect(r, c.want.x, c.want.y, c.want.cx, c.want.cy);
    EXPECT_EQ(sizeChanged, c.sizeChanged);
    EXPECT_EQ(posChanged, c.posChanged);
  }
}

TEST(IniPosFrameTest, ATinyDesktopStillGivesTheMinimumFrame) {
  // Two thirds of 60 by 30 is 40 by 20, which is raised to 50 each way. Both change flags may be
  // null.
  IniPaneRect r = IniPosFrameRect(0, 0, 0, 0, 60, 30, nullptr, nullptr);
  EXPECT_EQ(r.cx, 50);
  EXPECT_EQ(r.cy, 50);
}

TEST(IniPosKeyTest, PaneCommandsFollowOneNumbering) {
  struct Case {
    USHORT vk;
    LONG pane;
    USHORT command;
  };
  // The command is 3300 plus ten times the pane plus 1 for F7, 2 for F8 or 3 for F6, so F7 in pane
  // 2 gives 3321. Another key gives 0, meaning no command.
  for (const Case& c : {Case{VK_F6, 0, 3303}, Case{VK_F7, 0, 3301}, Case{VK_F8, 0, 3302}, Case{VK_F6, 1, 3313},
                        Case{VK_F7, 1, 3311}, Case{VK_F8, 2, 3322}, Case{VK_F7, 2, 3321}, Case{VK_F9, 1, 0}}) {
    EXPECT_EQ(IniPosPaneCommand(c.vk, c.pane), c.command) << c.vk << " " << c.pane;
  }
}

TEST(IniPosKeyTest, PointsOnTheBorderAreInside) {
  SWP swp;
  swp.x = 10;
  swp.y = 20;
  swp.cx = 100;
  swp.cy = 50;
  EXPECT_TRUE(IniPosIsInWindow(10, 20, &swp));
  // The far corner is 10 + 100 and 20 + 50, and both sums still count as inside; y 71 is the first
  // row outside.
  EXPECT_TRUE(IniPosIsInWindow(110, 70, &swp));
  EXPECT_FALSE(IniPosIsInWindow(9, 20, &swp));
  EXPECT_FALSE(IniPosIsInWindow(50, 71, &swp));
}

}  // namespace
