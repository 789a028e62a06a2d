// Stand-ins for the repair kinds still to come: each kind's table is
// empty, and its pass shows one line saying that the kind is not
// available, so that every repair type runs from end to end. A kind's own
// module gives the strong definitions, and its stand-ins leave this file.
#include <string>

#include "repair/inirep.h"

#define INI_PENDING __attribute__((weak))

namespace {

// The line stands detached from any entry, so no pass, selection or
// cascade acts on it.
ULONG IniRepNotAvailable(REPREQUEST* pRequest, ULONG kind, PCSZ pszWhat) {
  if (!pRequest->LoadNeeded) return 0;
  std::string text = std::string(pszWhat) + " - not available";
  return IniRepInsertRecord(text.c_str(), nullptr, kind, 0) != nullptr ? 0 : 1;
}

}  // namespace

INI_PENDING ULONG IniRepObjects(REPREQUEST* r) { return IniRepNotAvailable(r, INI_REP_OBJECTS, "Object Repair"); }
INI_PENDING ULONG IniRepLocation(REPREQUEST* r) {
  return IniRepNotAvailable(r, INI_REP_OBJECTS, "Location Entry Repair");
}
