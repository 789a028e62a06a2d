// Validators of the numbers the user types into dialogs and SET switches.
#pragma once

#include "platform/os2def.h"

// Validates a decimal number: every character a digit (an empty text is
// 0), the value within minimum to maximum when maximum is not 0. Stores the
// value through pulValue (when given) also when it is out of range; a text
// that is no number, or one beyond 32 bits, stores nothing. 0 valid, 1
// invalid.
ULONG IniValDec(PCSZ pszText, ULONG ulMinimum, ULONG ulMaximum, ULONG* pulValue);
