// The log line and the hex dump of the logs. (Kept here for the write
// path until the log module lands; it then takes these over.)
#include "core/inilog.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/inihost.h"
#include "platform/dos/dosmisc.h"

ULONG IniLogLine(PCSZ pszText, FILE* pfLog) {
  std::string line = PlatStrDate() + " " + PlatStrTime() + " ";
  line.append(pszText ? pszText : "", 0, 630);
  ULONG code = 0;
  if (std::fprintf(pfLog, "%s\n", line.c_str()) < 0 || std::fflush(pfLog) != 0) code = 624;
  IniErrorExit(code, 105);
  return code;
}

ULONG IniHexDump(PCSZ pszName, const void* pData, ULONG ulLength, FILE* pfLog) {
  if (pData == nullptr) return 0;
  const BYTE* bytes = static_cast<const BYTE*>(pData);
  // Trailing zero bytes (a string's terminator) are not worth printing.
  ULONG print = ulLength;
  while (print > 0 && bytes[print - 1] == 0) --print;
  if (print == 0) return 0;

  char header[420];
  std::snprintf(header, sizeof header, "Name - %.360s Original Len=%d Print Len=%d", pszName ? pszName : "",
                static_cast<int>(ulLength), static_cast<int>(print));
  if (IniLogLine(header, pfLog) != 0) return 1;
  static const char szRuler[] = "0    5   10    5   20    5   30    5   40    5   50";
  static const char szHex[] = "0123456789ABCDEF";
  for (ULONG start = 0; start < print; start += 50) {
    ULONG count = print - start < 50 ? print - start : 50;
    std::string chars, high, low;
    for (ULONG i = 0; i < count; ++i) {
      BYTE b = bytes[start + i];
      chars += std::isprint(b) ? static_cast<char>(b) : '.';
      high += szHex[b >> 4];
      low += szHex[b & 0x0F];
    }
    if (IniLogLine(szRuler, pfLog) != 0 || IniLogLine(chars.c_str(), pfLog) != 0 ||
        IniLogLine(high.c_str(), pfLog) != 0 || IniLogLine(low.c_str(), pfLog) != 0) {
      return 1;
    }
  }
  return 0;
}

void IniLogCTime(PSZ pszBuffer, ULONG cbBuffer) {
  if (cbBuffer == 0) return;
  std::snprintf(pszBuffer, cbBuffer, "%s", PlatCTime().c_str());
}
