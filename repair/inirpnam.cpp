// Keys of the shown file whose name or value names a path, drive or
// program that cannot be found or reached. Every key of every application
// the main window lists is judged; the findings are shown and, in the
// repairing modes, deleted after their value went into the Save INI file.
//
// A deletion changes the shown file, so the zero-length table, which may
// hold the deleted key, is dropped and collected again at its next use;
// its lines that stand in the window stay as text.
#include <cstring>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/prf/prf.h"
#include "repair/inirpnam.h"

REPNAME* prnMain = nullptr;
LONG sNamesCount = 0;
LONG sNamesMax = 0;

namespace {

constexpr ULONG ROUTINE_FILL = 68;
constexpr ULONG ROUTINE_PASS = 69;

// 0, 1 after a failure already reported, or the code of the failure.
ULONG IniRepCollectNames(SENDREQUEST* pRequest) {
  return IniRepCollectKeys(pRequest, prnMain, sNamesCount, sNamesMax, IniRepResetNames,
                           [](const std::string& app, const std::string& key) -> LONG {
                             return IniRepCheckName(app.c_str(), key.c_str());
                           });
}

REPFIELDS IniRepNameFields(PVOID, ULONG index) {
  REPNAME& e = prnMain[index];
  REPFIELDS f;
  f.pEntry = &e;
  f.pDel = &e.Del;
  f.pAutoRep = &e.AutoRep;
  f.pprrRep = &e.prrRep;
  f.ppTxt = &e.Txt;
  return f;
}

// Which of the key's two parts the reason is about.
PCSZ IniRepNamePart(ULONG reason) {
  switch (reason) {
    case 11: case 13: case 15: case 17: case 19: case 21:
      return "Key Name *** ";
    case 12: case 14: case 16: case 18: case 20: case 22:
      return "Key Value *** ";
    default:
      return "Not Expected ***";
  }
}

PSZ IniRepNameText(PVOID, ULONG index) {
  const REPNAME& e = prnMain[index];
  std::string text = std::string(e.App) + "/" + e.Key + " - Invalid - " + IniRepNamePart(e.Rea) +
                     IniRepErrorReason(e.Rea);
  return IniRepLineText(text);
}

ULONG IniRepNameRemove(const REPNAME& e, REPREQUEST* pRequest) {
  if (fRepNoSaveDeleted != 1) {
    ULONG size = 0;
    if (!IniQueryProfileSize(hiniCurrent, e.App, e.Key, &size)) return 1110;
    std::vector<BYTE> value(size > 0 ? size : 1, 0);
    ULONG got = size;
    if (size > 0 && !PrfQueryProfileData(hiniCurrent, e.App, e.Key, value.data(), &got)) return 1126;
    if (size == 0) got = 0;
    // An empty value is saved as an empty value: zero bytes.
    if (!IniWriteProfileData(pRequest->hiniSave, e.App, e.Key, value.data(), got)) return 1108;
  }
  if (!IniWriteProfileData(hiniCurrent, e.App, e.Key, nullptr, 0)) return 1108;
  return 0;
}

ULONG IniRepNameDelete(PVOID, ULONG index, REPREQUEST* pRequest) {
  const REPNAME& e = prnMain[index];
  ULONG code = IniRepNameRemove(e, pRequest);
  if (code != 0) {
    IniRepHoldName(&e);
    return code;
  }
  // The zero-length table may hold the deleted key.
  IniRepDetachNames(przMain, sZeroLenCount);
  IniRepResetZeroLen();
  return 0;
}

}  // namespace

ULONG IniRepFillNames() { return IniRepFillNameTable(prnMain, sNamesCount, IniRepCollectNames, ROUTINE_FILL); }

BOOL IniRepHaveNames() { return prnMain != nullptr; }

ULONG IniRepNames(REPREQUEST* pRequest) {
  REPPASS pass;
  pass.ulKind = INI_REP_NAMES;
  pass.ulCount = static_cast<ULONG>(sNamesCount);
  pass.ulRoutine = ROUTINE_PASS;
  pass.pszDone = "*** Deleted";  // the reason text ends in its own blank
  pass.pfnFields = IniRepNameFields;
  pass.pfnText = IniRepNameText;
  pass.pfnRepair = IniRepNameDelete;
  return IniRepRunPass(pRequest, pass);
}

void IniRepClearNames() {
  for (LONG i = 0; prnMain != nullptr && i < sNamesCount; ++i) prnMain[i].prrRep = nullptr;
}

void IniRepResetNames() { IniRepFreeNames(prnMain, sNamesCount, sNamesMax); }

void IniRepDumpNme(PSZ pszBuffer, LONG seq) {
  IniRepDumpNameLine(pszBuffer, "Nme", prnMain, sNamesCount, sNamesMax, seq);
}
