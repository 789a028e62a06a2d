// The fixture builder is the independent reference the profile tests lean
// on, so its own layout rules are checked here.
#include <gtest/gtest.h>

#include "tests/support/profilebuilder.h"

using namespace fixture;

// Builds small profiles with BuildProfile and reads the bytes back with Get16 and Get32 at the
// positions Layout reports. In a packed file the header holds the first application's offset at 4
// and the file size at 8, and each record starts with the offset of the next one, 0 ending its
// list.
TEST(ProfileBuilder, PackedFileLinksEachRecordToTheNext) {
  Layout layout;
  Bytes b = BuildProfile({{"A", {{"k1", Text("v1")}, {"k2", {}}}}, {"B", {{"k", {1, 2, 3}}}}}, {}, &layout);
  EXPECT_EQ(Get32(b, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(b, 4), 20u);
  EXPECT_EQ(Get32(b, 8), b.size());
  ASSERT_EQ(layout.apps.size(), 2u);
  EXPECT_EQ(Get32(b, layout.apps[0].record), layout.apps[1].record);
  EXPECT_EQ(Get32(b, layout.apps[1].record), 0u);
  EXPECT_EQ(Get32(b, layout.apps[0].keys[0].record), layout.apps[0].keys[1].record);
  EXPECT_EQ(Get32(b, layout.apps[0].keys[1].record), 0u);
  EXPECT_EQ(Get16(b, layout.apps[0].keys[1].record + 18), 0u);
  // The name length counts the terminating zero: "B" gives 2.
  EXPECT_EQ(Get16(b, layout.apps[1].record + 14), 2u);
}

TEST(ProfileBuilder, SkipBlockShiftsStoredOffsets) {
  Layout layout;
  Bytes b = BuildProfile({{"A", {{"k", Text("v")}}}}, {.skipBlock = true}, &layout);
  EXPECT_EQ(Get32(b, 4), 20u);
  EXPECT_EQ(Get32(b, 20), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(b, 36), 0u);
  EXPECT_EQ(layout.apps[0].record, 40u);
  // Stored offsets run 20 short of the file position once the 20-byte block is in, so a reader has
  // to add 20.
  EXPECT_EQ(Get32(b, 40 + 16) + 20, layout.apps[0].name);
}

TEST(ProfileBuilder, SkipBlockStandsBeforeTheFirstApplicationInAnyOrder) {
  Layout layout;
  Bytes b = BuildProfile({{"A", {{"k", Text("v")}}}, {"B", {}}}, {.reverse = true, .skipBlock = true}, &layout);
  uint32_t first = Get32(b, 4);
  EXPECT_EQ(Get32(b, first), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(b, first + 16), 0u);
  EXPECT_EQ(first + 20, layout.apps[0].record);
  EXPECT_EQ(Get32(b, layout.apps[0].record) + 20, layout.apps[1].record);
}
