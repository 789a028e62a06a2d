// Keys of the shown file whose value has no byte at all. A value of one
// zero byte is a value; only a size of 0 counts. Nothing of these keys is
// saved: a deleted empty value loses nothing.
//
// A deletion changes the shown file, so the path-name and WPS tables,
// which were judged against it, are dropped and collected again at their
// next use. Path-name lines that stand in the window stay as text.
#include <cstring>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "repair/inirpnam.h"

REPNAME* przMain = nullptr;
LONG sZeroLenCount = 0;
LONG sZeroLenMax = 0;

namespace {

constexpr ULONG ROUTINE_FILL = 74;
constexpr ULONG ROUTINE_PASS = 75;
constexpr ULONG REASON_ZERO = 24;

// 0, 1 after a failure already reported, or the code of the failure.
ULONG IniRepCollectZeroLen(SENDREQUEST* pRequest) {
  return IniRepCollectKeys(pRequest, przMain, sZeroLenCount, sZeroLenMax, IniRepResetZeroLen,
                           [](const std::string& app, const std::string& key) -> LONG {
                             ULONG size = 0;
                             if (!IniQueryProfileSize(hiniCurrent, app.c_str(), key.c_str(), &size)) return -1110;
                             return size == 0 ? static_cast<LONG>(REASON_ZERO) : 0;
                           });
}

REPFIELDS IniRepZeroFields(PVOID, ULONG index) {
  REPNAME& e = przMain[index];
  REPFIELDS f;
  f.pEntry = &e;
  f.pDel = &e.Del;
  f.pAutoRep = &e.AutoRep;
  f.pprrRep = &e.prrRep;
  f.ppTxt = &e.Txt;
  return f;
}

PSZ IniRepZeroText(PVOID, ULONG index) {
  const REPNAME& e = przMain[index];
  std::string text = std::string(e.App) + "/" + e.Key + " - Invalid - " + IniRepErrorReason(e.Rea);
  return IniRepLineText(text);
}

ULONG IniRepZeroDelete(PVOID, ULONG index, REPREQUEST*) {
  const REPNAME& e = przMain[index];
  if (!IniWriteProfileData(hiniCurrent, e.App, e.Key, nullptr, 0)) {
    IniRepHoldName(&e);
    return 1108;
  }
  // The shown file changed under the tables judged against it.
  IniRepDetachNames(prnMain, sNamesCount);
  IniRepResetNames();
  IniRepResetWPS();
  return 0;
}

}  // namespace

ULONG IniRepFillZeroLen() { return IniRepFillNameTable(przMain, sZeroLenCount, IniRepCollectZeroLen, ROUTINE_FILL); }

BOOL IniRepHaveZeroLen() { return przMain != nullptr; }

ULONG IniRepZeroLen(REPREQUEST* pRequest) {
  REPPASS pass;
  pass.ulKind = INI_REP_ZEROLEN;
  pass.ulCount = static_cast<ULONG>(sZeroLenCount);
  pass.ulRoutine = ROUTINE_PASS;
  pass.pfnFields = IniRepZeroFields;
  pass.pfnText = IniRepZeroText;
  pass.pfnRepair = IniRepZeroDelete;
  return IniRepRunPass(pRequest, pass);
}

void IniRepClearZeroLen() {
  for (LONG i = 0; przMain != nullptr && i < sZeroLenCount; ++i) przMain[i].prrRep = nullptr;
}

void IniRepResetZeroLen() { IniRepFreeNames(przMain, sZeroLenCount, sZeroLenMax); }

void IniRepDumpZer(PSZ pszBuffer, LONG seq) {
  IniRepDumpNameLine(pszBuffer, "Zer", przMain, sZeroLenCount, sZeroLenMax, seq);
}
