// The log line and the hex dump that every log (repair, EA, Workplace
// Shell) is written with.
#pragma once

#include <cstdio>

#include "platform/os2def.h"

// Appends "MM/DD/YY HH:MM:SS text" (at most 630 characters of text) and a
// newline, and flushes. 0 or 624.
ULONG IniLogLine(PCSZ pszText, FILE* pfLog);

// Writes a hex dump of a value: a header line, then for every 50 bytes a
// ruler, the characters, the high and the low hexadecimal digits. 0, or 1
// when a line could not be written.
ULONG IniHexDump(PCSZ pszName, const void* pData, ULONG ulLength, FILE* pfLog);

// The local time now as the standard 24-character date text
// ("Sat Dec 26 05:15:29 2026"), without a newline.
void IniLogCTime(PSZ pszBuffer, ULONG cbBuffer);
