// The settings table: which settings ids hold a 4-byte value and the
// default that a read writes back when the value is missing. Every other
// id with a key text holds a string. The key texts themselves are the
// string-table entries of the same numbers.
#include "core/iniprf.h"

namespace {

struct IniOptnValueDef {
  USHORT id;
  LONG lDefault;
};

constexpr IniOptnValueDef aOptnValues[] = {
    {1, 0}, {4, 0}, {5, 0}, {6, 0},
    {7, 0}, {9, 1}, {10, 1}, {11, 1},
    {13, 1}, {14, 0}, {15, 1}, {20, 1},
    {21, 0}, {25, 1}, {26, 1}, {27, 1},
    {33, 1}, {34, 0}, {35, 0}, {36, 0},
    {37, 3}, {38, 3}, {39, 3}, {40, 3},
    {45, 0}, {46, 0}, {47, 0}, {48, 3},
    {49, 1}, {50, 0}, {51, 0}, {52, 1},
    {54, 0}, {55, 1}, {57, 10}, {58, 10},
    {63, 10}, {72, 3809}, {73, 3813}, {74, 3816},
    {76, 3821}, {77, 3824}, {78, 0}, {79, 0},
    {80, 0}, {82, 1}, {83, 0}, {84, 1},
    {85, 0}, {86, 1}, {87, 1}, {88, 1},
    {89, 1}, {90, 1}, {91, 1}, {92, 1},
    {93, 1}, {94, 0}, {96, 0}, {97, 0},
    {100, 3}, {101, 3}, {102, 0}, {105, 0},
    {107, 0}, {108, 10282}, {109, 0}, {110, 1},
    {111, 1}, {112, 0}, {113, 0}, {114, 0},
    {118, 0}, {119, 1}, {120, 1}, {121, 1},
    {122, 0}, {124, 1}, {125, 0}, {126, 1},
    {127, 1}, {128, 1}, {129, 1}, {130, 1},
    {131, 1}, {132, 1}, {133, 1}, {134, 1},
    {135, 1}, {136, 1},
};

}  // namespace

BOOL IniOptnIsValue(ULONG id, LONG* plDefault) {
  for (const auto& def : aOptnValues) {
    if (def.id == id) {
      if (plDefault) *plDefault = def.lDefault;
      return TRUE;
    }
  }
  return FALSE;
}
