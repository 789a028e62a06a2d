#include "core/inicommn.h"

#include <cstring>

#include "core/inihost.h"
#include "platform/pm/winerror.h"
#include "platform/prf/prf.h"

BOOL IniCheckPMERR() { return ERRORIDERROR(WinGetLastError(0)) == PMERR_NOT_IN_IDX ? TRUE : FALSE; }

BOOL IniQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulSize) {
  ULONG size = 0;
  if (PrfQueryProfileSize(hini, pszApp, pszKey, &size)) {
    *pulSize = size;
    return TRUE;
  }
  if (IniCheckPMERR()) {
    *pulSize = 0;
    return TRUE;
  }
  return FALSE;
}

char* IniErrorText(ULONG ulError, HAB hab) {
  static const struct {
    ULONG error;
    const char* text;
  } texts[] = {
      {0x1112, "Memory Allocation Error"},
      {0x1113, "Memory Deallocation Error"},
      {0x1116, "Memory Share Error"},
      {0x1117, "Queue Could Not be Opened"},
      {0x1119, "Queue Write Failed"},
      {0x111B, "API Call Was not Executed"},
      {0x1301, "Could Not Open INI File"},
      {0x1309, "Memory Allocation Failure"},
      {0x402D, "Unknown Reason, Not Allowed Returned"},
      {0x402E, "Cannot Delete QP Reference"},
      {0x402F, "Cannot Delete QNAME Reference"},
      {0x4030, "Cannot Delete PRINTER DD Reference"},
      {0x4031, "Cannot Delete PRINTER NAME Reference"},
      {0x4032, "Cannot Delete PRINTER ADDR Reference"},
  };
  if (ulError == 0) {
    ulError = ERRORIDERROR(WinGetLastError(hab));
    if (ulError == 0) return nullptr;
  }
  for (const auto& entry : texts) {
    if (entry.error != ulError) continue;
    size_t len = std::strlen(entry.text) + 1;
    char* copy = static_cast<char*>(IniMalloc(len, 0));
    if (copy != nullptr) std::memcpy(copy, entry.text, len);
    return copy;
  }
  return nullptr;
}
