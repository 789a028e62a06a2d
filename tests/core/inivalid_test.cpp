// The decimal validator of the groups dialog and the SET switches.
#include <gtest/gtest.h>

#include "core/inivalid.h"

namespace {

struct ValDecCase {
  const char* text;
  ULONG minimum;
  ULONG maximum;
  ULONG result;
  bool stored;
  ULONG value;
};

TEST(IniValDecTest, DigitsRangeAndStore) {
  const ValDecCase cases[] = {
      {"12a", 0, 0, 1, false, 0},           // no number: nothing stored
      {"", 0, 0, 0, true, 0},               // empty is 0, no range
      {"", 1, 5, 1, true, 0},               // empty is 0, below the range
      {"7", 1, 5, 1, true, 7},              // above the range, still stored
      {"3", 1, 5, 0, true, 3},
      {"1", 1, 5, 0, true, 1},              // the bounds belong to the range
      {"5", 1, 5, 0, true, 5},
      {"9", 1, 5, 1, true, 9},
      {"0042", 0, 0, 0, true, 42},
      {"-1", 0, 0, 1, false, 0},
      {" 1", 0, 0, 1, false, 0},
      {"4294967295", 0, 0, 0, true, 4294967295u},
      {"4294967296", 0, 0, 1, false, 0},    // beyond 32 bits: invalid, not wrapped to 0
      {"4294967297", 1, 5, 1, false, 0},    // would wrap into the range
      {"99999999999999999999999", 0, 0, 1, false, 0},
      {"4294967295", 1, 0xFFFFFFFFu, 0, true, 4294967295u},  // unsigned comparison
  };
  for (const auto& c : cases) {
    ULONG value = 0xDEADBEEF;
    EXPECT_EQ(IniValDec(c.text, c.minimum, c.maximum, &value), c.result) << '"' << c.text << '"';
    EXPECT_EQ(value, c.stored ? c.value : 0xDEADBEEF) << '"' << c.text << '"';
  }
}

TEST(IniValDecTest, WithoutAnAddressOnlyValidates) {
  EXPECT_EQ(IniValDec("4", 1, 5, nullptr), 0u);
  EXPECT_EQ(IniValDec("6", 1, 5, nullptr), 1u);
  EXPECT_EQ(IniValDec(nullptr, 0, 0, nullptr), 0u);
}

}  // namespace
