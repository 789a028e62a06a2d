// The program groups of the older Presentation Manager shell: applications
// "PM_ProgramList001", "PM_ProgramList002", ... of the user profile, each
// with its location entry "<name>" in "PM_Workplace:Location". They are
// listed and removed whole, after every key went into the Save INI file.
//
// The numbers need not follow each other: the search goes on past gaps
// and stops only after ten numbers in a row without an application.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/prf/prf.h"
#include "repair/inirpnam.h"
#include "repair/inirpprog.h"

REPPROG* prpMain = nullptr;
LONG sPMProgCount = 0;
LONG sPMProgMax = 0;

namespace {

constexpr ULONG ROUTINE_FILL = 137;
constexpr ULONG ROUTINE_PASS = 138;
constexpr LONG MISSES_TO_STOP = 10;
const char kLocation[] = "PM_Workplace:Location";

// The common pass reads an option class: an entry that takes part is
// repaired by Do Repair, one passed over is never shown.
LONG lTakesPart = 3;
LONG lPassedOver = 1;

void IniRepHoldProg(const void* pEntry) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, "Hold=%p", pEntry);
}

ULONG IniRepGrowProg() {
  if (prpMain != nullptr && sPMProgCount < sPMProgMax) return 0;
  LONG larger = sPMProgMax + 200;
  auto* fresh = static_cast<REPPROG*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPPROG), 1104));
  if (fresh == nullptr) return 1;
  if (prpMain != nullptr) std::memcpy(fresh, prpMain, sizeof(REPPROG) * static_cast<size_t>(sPMProgCount));
  IniFree(prpMain);
  prpMain = fresh;
  sPMProgMax = larger;
  return 0;
}

ULONG IniRepCollectPMProg() {
  // The table exists from here on, also when the profile holds none.
  if (IniRepGrowProg() != 0) return 1;
  LONG misses = 0;
  for (ULONG number = 1; misses < MISSES_TO_STOP; ++number) {
    char name[40];
    std::snprintf(name, sizeof name, "PM_ProgramList%03u", static_cast<unsigned>(number));
    ULONG size = 0;
    if (!IniQueryProfileSize(hiniUser, name, nullptr, &size)) return 1110;
    if (size == 0) {
      ++misses;
      continue;
    }
    misses = 0;
    if (IniRepGrowProg() != 0) return 1;
    REPPROG& e = prpMain[sPMProgCount++];
    e = REPPROG{};
    e.AutoRep = 1;
    e.App = IniStrDup(name, 1104);
    if (e.App == nullptr) return 1;
  }
  return 0;
}

REPFIELDS IniRepProgFields(PVOID, ULONG index) {
  REPPROG& e = prpMain[index];
  REPFIELDS f;
  f.pEntry = &e;
  f.pDel = &e.Del;
  f.pAutoRep = e.AutoRep == 1 ? &lTakesPart : &lPassedOver;
  f.pprrRep = &e.prrRep;
  f.ppTxt = &e.Txt;
  return f;
}

PSZ IniRepProgText(PVOID, ULONG index) { return IniRepLineText(prpMain[index].App); }

// One value of the user profile into the Save INI file. 0 or a code.
ULONG IniRepSaveValue(HINI hiniSave, PCSZ pszApp, PCSZ pszKey, ULONG size) {
  auto* value = static_cast<BYTE*>(IniCalloc(size, 1, 1104));
  if (value == nullptr) return 1;
  ULONG got = size;
  ULONG code = 0;
  if (!PrfQueryProfileData(hiniUser, pszApp, pszKey, value, &got)) {
    code = 1126;
  } else if (!IniWriteProfileData(hiniSave, pszApp, pszKey, value, got)) {
    code = 1108;
  }
  IniFree(value);
  return code;
}

// Every key of the application into the Save INI file. 0 or a code.
ULONG IniRepSaveProgList(HINI hiniSave, PCSZ pszApp, ULONG listSize) {
  std::vector<char> list(listSize, '\0');
  ULONG got = listSize;
  if (!PrfQueryProfileData(hiniUser, pszApp, nullptr, list.data(), &got)) return 1126;
  size_t end = std::min<size_t>(got, list.size());
  for (size_t at = 0; at < end && list[at] != '\0';) {
    size_t stop = at;
    while (stop < end && list[stop] != '\0') ++stop;
    std::string key(list.data() + at, stop - at);
    at = stop + 1;
    ULONG size = 0;
    if (!IniQueryProfileSize(hiniUser, pszApp, key.c_str(), &size)) return 1110;
    // A key without a value cannot be kept in the Save INI file as it
    // stands, so the application stays whole.
    if (size == 0) return 1129;
    ULONG code = IniRepSaveValue(hiniSave, pszApp, key.c_str(), size);
    if (code != 0) return code;
  }
  return 0;
}

ULONG IniRepProgRemove(const REPPROG& e, REPREQUEST* pRequest) {
  std::string location = "<" + std::string(e.App) + ">";
  // A failed size query of the location counts as no location.
  ULONG locationSize = 0;
  if (!IniQueryProfileSize(hiniUser, kLocation, location.c_str(), &locationSize)) locationSize = 0;
  ULONG listSize = 0;
  if (!IniQueryProfileSize(hiniUser, e.App, nullptr, &listSize)) return 1110;
  if (fRepNoSaveDeleted != 1) {
    if (locationSize > 0) {
      ULONG code = IniRepSaveValue(pRequest->hiniSave, kLocation, location.c_str(), locationSize);
      if (code != 0) return code;
    }
    if (listSize > 0) {
      ULONG code = IniRepSaveProgList(pRequest->hiniSave, e.App, listSize);
      if (code != 0) return code;
    }
  }
  // An application or location already gone has nothing left to delete.
  if (listSize > 0 && !IniWriteProfileData(hiniUser, e.App, nullptr, nullptr, 0)) return 1108;
  if (locationSize > 0) IniWriteProfileData(hiniUser, kLocation, location.c_str(), nullptr, 0);
  return 0;
}

ULONG IniRepProgRepair(PVOID, ULONG index, REPREQUEST* pRequest) {
  const REPPROG& e = prpMain[index];
  ULONG code = IniRepProgRemove(e, pRequest);
  if (code != 0) IniRepHoldProg(&e);
  return code;
}

}  // namespace

ULONG IniRepFillPMProg() {
  ULONG code = 0;
  if (prpMain == nullptr) {
    code = IniRepCollectPMProg();
    if (code != 0 && sPMProgCount > 0) IniRepHoldProg(&prpMain[sPMProgCount - 1]);
  }
  IniThreadErrorExit(code, ROUTINE_FILL);
  return code;
}

BOOL IniRepHavePMProg() { return prpMain != nullptr; }

ULONG IniRepPMProg(REPREQUEST* pRequest) {
  REPPASS pass;
  pass.ulKind = INI_REP_PMPROG;
  pass.ulCount = static_cast<ULONG>(sPMProgCount);
  pass.ulRoutine = ROUTINE_PASS;
  pass.pfnFields = IniRepProgFields;
  pass.pfnText = IniRepProgText;
  pass.pfnRepair = IniRepProgRepair;
  return IniRepRunPass(pRequest, pass);
}

void IniRepClearPMProg() {
  for (LONG i = 0; prpMain != nullptr && i < sPMProgCount; ++i) prpMain[i].prrRep = nullptr;
}

void IniRepResetPMProg() {
  for (LONG i = 0; prpMain != nullptr && i < sPMProgCount; ++i) {
    IniFree(prpMain[i].App);
    IniFree(prpMain[i].Txt);
  }
  IniFree(prpMain);
  prpMain = nullptr;
  sPMProgCount = sPMProgMax = 0;
}

void IniRepDumpPmp(PSZ pszBuffer, LONG seq) {
  IniRepDumpLine(pszBuffer, "PM_Prog", prpMain, sPMProgCount, sPMProgMax, seq,
                 {{" App=", &REPPROG::App}, {" Txt=", &REPPROG::Txt}});
}
