// Validators of the numbers the user types into dialogs and SET switches.
#include "core/inivalid.h"

ULONG IniValDec(PCSZ pszText, ULONG ulMinimum, ULONG ulMaximum, ULONG* pulValue) {
  PCSZ text = pszText != nullptr ? pszText : "";
  // Converted in 64 bits so that a value past 4294967295 is caught rather
  // than wrapped into a small number that might pass the range test.
  uint64_t value = 0;
  for (PCSZ p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 1;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFull) return 1;
  }
  ULONG ulValue = static_cast<ULONG>(value);
  ULONG result = 0;
  if (ulMaximum != 0 && (ulValue < ulMinimum || ulValue > ulMaximum)) result = 1;
  if (pulValue != nullptr) *pulValue = ulValue;
  return result;
}
