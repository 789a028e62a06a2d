// Printer entries of the system profile that no installed printer uses:
// driver applications "PM_DD_<printer>,<driver>" whose printer is not in
// use or whose driver is not installed, and keys of the spooler
// applications that name nothing installed.
//
// What is in use follows from the printer objects of the Workplace Shell
// (the queue each prints to), the printers whose queue is such a name,
// and the drivers the spooler lists. Ports (LPT...), the null printer, the
// queues whose driver is installed, the drivers and the installed
// printers are always kept. Without the null printer nothing is offered:
// it guarantees that no spooler application loses its last key.
#include "repair/inirpprt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/inilog.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"
#include "repair/inirpnam.h"

// Null until a fill adds the first unused entry, and null again after IniRepResetPrinter. The
// first sPrinterCount of the sPrinterMax slots are in use, and each owns its App, Key and Txt
// strings.
REPPRINTER* prtMain = nullptr;
LONG sPrinterCount = 0;
LONG sPrinterMax = 0;

PCSZ const pchPrinterNames[INI_PRINTER_APPS] = {
    "PM_SPOOLER_DD",         "PM_SPOOLER_PRINTER",      "PM_SPOOLER_PRINTER_DESCR",
    "PM_SPOOLER_QUEUE",      "PM_SPOOLER_QUEUE_DD",     "PM_SPOOLER_QUEUE_DDDATA",
    "PM_SPOOLER_QUEUE_DESCR", "PM_SPOOLER_QUEUE_STATUS", "PM_SPOOLER_QUEUE_TYPE",
};

namespace {

constexpr ULONG ROUTINE_FILL = 139;
constexpr ULONG ROUTINE_PASS = 140;
const char kDriverPrefix[] = "PM_DD_";

// Shown when the spooler applications contradict each other: no driver list while another
// application still has content, no queues, or a queue that names no driver.
const char kCritical[] =
    "Critical Printer Information is missing from the OS2SYS.INI file.\n\nIt is likely that the installed printers "
    "will not operate correctly,so they should probably be reinstalled.\n\nThe Printer Repair Function cannot "
    "continue.";
const char kNoNull[] =
    "IBMNULL Printer was not found.\n\nThis printer must be installed in order for this item to work in order to "
    "insure that none of the entries in the OS2SYS.INI file have the last Key deleted.\n\nThe deleting some of "
    "these entries can cause serious problems with the Desktop.";

LONG lTakesPart = 3;
LONG lPassedOver = 1;

// Folds ASCII letters only, so the result does not depend on the locale, and bytes above 127 must
// match exactly.
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

BOOL SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return FALSE;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return FALSE;
  }
  return TRUE;
}

BOOL HasNoCase(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (SameNoCase(n, name)) return TRUE;
  }
  return FALSE;
}

// The first spelling stays: adding "lpr1" after "LPR1" changes nothing.
void AddNoCase(std::vector<std::string>& names, const std::string& name) {
  if (!HasNoCase(names, name)) names.push_back(name);
}

void IniRepHoldPrinter(const void* pEntry) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, "Hold=%p", pEntry);
}

// A value whole; an empty one reads as no bytes. 0, 1110 or 1126.
ULONG IniRepReadValue(HINI hini, PCSZ pszApp, PCSZ pszKey, std::vector<BYTE>& value) {
  value.clear();
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, pszApp, pszKey, &size)) return 1110;
  if (size == 0) return 0;
  value.assign(size, 0);
  ULONG got = size;
  if (!PrfQueryProfileData(hini, pszApp, pszKey, value.data(), &got)) return 1126;
  // The query sets got to the bytes it delivered, so the zero filling beyond them is cut off. The
  // vector is meaningful only when the function returns 0.
  value.resize(got);
  return 0;
}

// Cuts at the first zero byte, since a profile value may carry its terminator: the bytes "ABC", 0,
// "X" give "ABC".
std::string AsText(const std::vector<BYTE>& value) {
  std::string text(value.begin(), value.end());
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Appends one entry and makes room in steps of 10. Growing moves the table, so a reference or
// pointer to an entry taken before the call must not be used after it.
ULONG IniRepAddPrinter(PCSZ pszApp, PCSZ pszKey) {
  if (prtMain == nullptr || sPrinterCount >= sPrinterMax) {
    LONG larger = sPrinterMax + 10;
    auto* fresh = static_cast<REPPRINTER*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPPRINTER), 1104));
    if (fresh == nullptr) return 1;
    // The string pointers move along with the bytes, so only the old array is freed, not the
    // strings.
    if (prtMain != nullptr) std::memcpy(fresh, prtMain, sizeof(REPPRINTER) * static_cast<size_t>(sPrinterCount));
    IniFree(prtMain);
    prtMain = fresh;
    sPrinterMax = larger;
  }
  // The count goes up before the strings are copied. If a copy fails, the entry is already part of
  // the table, so IniRepFillPrinter can name it and IniRepResetPrinter frees it.
  REPPRINTER& e = prtMain[sPrinterCount++];
  e = REPPRINTER{};
  e.AutoRep = 1;
  if (pszApp != nullptr && (e.App = IniStrDup(pszApp, 1104)) == nullptr) return 1;
  if (pszKey != nullptr && (e.Key = IniStrDup(pszKey, 1104)) == nullptr) return 1;
  if (pfRepLog != nullptr) {
    char line[360] = {};
    // Sequence n means entry n - 1, so the count just raised selects the new entry.
    IniRepDumpPrt(line, sPrinterCount);
    if (IniLogLine(line, pfRepLog) != 0) return 1;
  }
  return 0;
}

// A null argument leaves its side out of the search. The comparison is exact, as in
// IniRepPrinterRemove, so two spellings of one key become two entries.
BOOL HasEntry(PCSZ pszApp, PCSZ pszKey) {
  for (LONG i = 0; i < sPrinterCount; ++i) {
    const REPPRINTER& e = prtMain[i];
    if (pszApp != nullptr && e.App != nullptr && std::strcmp(e.App, pszApp) == 0) return TRUE;
    if (pszKey != nullptr && e.Key != nullptr && std::strcmp(e.Key, pszKey) == 0) return TRUE;
  }
  return FALSE;
}

// The end of the fill by one of its messages: nothing is offered.
ULONG IniRepPrinterMessage(PCSZ pszText) {
  // The reset comes first so that IniRepHavePrinter answers FALSE afterwards, even if entries were
  // already collected. Only a message box that failed (0) turns into code 1.
  IniRepResetPrinter();
  return IniRepAsk(pszText, 0) == 0 ? 1 : 0;
}

// The queues each printer object prints to.
ULONG IniRepPrinterObjects(std::vector<std::string>& inUse) {
  std::vector<std::string> keys;
  ULONG code = IniRepQueryKeys(hiniUser, "PM_Abstract:Objects", keys);
  if (code != 0) return code;
  for (const std::string& key : keys) {
    std::vector<BYTE> value;
    code = IniRepReadValue(hiniUser, "PM_Abstract:Objects", key.c_str(), value);
    if (code != 0) return code;
    std::string dest;
    // Objects that are not printers, and damaged values, answer FALSE here and are passed over
    // without ending the fill.
    if (!value.empty() && IniRepPrintDest(value.data(), static_cast<ULONG>(value.size()), dest)) {
      AddNoCase(inUse, dest);
    }
  }
  return 0;
}

// The printers whose queue (third field) is in use.
ULONG IniRepPrintersInUse(std::vector<std::string>& inUse) {
  std::vector<std::string> keys;
  ULONG code = IniRepQueryKeys(hiniSystem, "PM_SPOOLER_PRINTER", keys);
  if (code != 0) return code;
  for (const std::string& key : keys) {
    std::vector<BYTE> value;
    code = IniRepReadValue(hiniSystem, "PM_SPOOLER_PRINTER", key.c_str(), value);
    if (code != 0) return code;
    // In "a;b;Q1;c" the semicolons stand at 1, 3 and 6, so the queue is the 2 characters from
    // position 4, "Q1". A value with fewer than three semicolons is skipped.
    std::string text = AsText(value);
    size_t first = text.find(';');
    size_t second = first == std::string::npos ? first : text.find(';', first + 1);
    size_t third = second == std::string::npos ? second : text.find(';', second + 1);
    if (third == std::string::npos) continue;
    if (HasNoCase(inUse, text.substr(second + 1, third - second - 1))) AddNoCase(inUse, key);
  }
  return 0;
}

// The working lists of one fill, gone when IniRepFillPrinter returns. queueKept runs parallel to
// queues: the same index means the same queue.
struct PRINTERFILL {
  std::vector<std::string> inUse;      // queues of objects and the printers using them
  std::vector<std::string> installed;  // printers of driver applications in use
  std::vector<std::string> drivers;    // keys of PM_SPOOLER_DD
  std::vector<std::string> queues;     // keys of PM_SPOOLER_QUEUE_DD
  std::vector<BOOL> queueKept;         // the queue's driver is installed
  BOOL fMessage = FALSE;               // the fill ended with a message
};

BOOL IsDriver(const PRINTERFILL& f, const std::string& name, BOOL fExact) {
  for (const std::string& d : f.drivers) {
    if (fExact ? d == name : SameNoCase(d, name)) return TRUE;
  }
  return FALSE;
}

// 0, 1 after a failure already reported, or the code of the failure.
ULONG IniRepCollectPrinters(PRINTERFILL& f) {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniSystem, "PM_SPOOLER_DD", nullptr, &size)) return 1110;
  // Without drivers the other spooler applications must be empty too. If so, there is nothing to
  // check and the fill succeeds without a table; content in one of them means that the profile is
  // damaged.
  if (size == 0) {
    for (PCSZ app : pchPrinterNames) {
      if (!IniQueryProfileSize(hiniSystem, app, nullptr, &size)) return 1110;
      if (size > 0) {
        f.fMessage = TRUE;
        return IniRepPrinterMessage(kCritical);
      }
    }
    return 0;  // no printers at all
  }
  // The order matters: IniRepPrintersInUse matches against the queues the printer objects have put
  // into inUse. The first failure skips the remaining reads.
  ULONG code = IniRepPrinterObjects(f.inUse);
  if (code == 0) code = IniRepPrintersInUse(f.inUse);
  if (code == 0) code = IniRepQueryKeys(hiniSystem, "PM_SPOOLER_DD", f.drivers);
  if (code == 0) code = IniRepQueryKeys(hiniSystem, "PM_SPOOLER_QUEUE_DD", f.queues);
  if (code != 0) return code;
  if (f.drivers.empty() || f.queues.empty()) {
    f.fMessage = TRUE;
    return IniRepPrinterMessage(kCritical);
  }
  // A queue whose driver is not installed matches nothing from here on.
  for (const std::string& queue : f.queues) {
    std::vector<BYTE> value;
    code = IniRepReadValue(hiniSystem, "PM_SPOOLER_QUEUE_DD", queue.c_str(), value);
    if (code != 0) return code;
    std::string driver = AsText(value);
    if (value.empty() || driver.empty()) {
      f.fMessage = TRUE;
      return IniRepPrinterMessage(kCritical);
    }
    while (!driver.empty() && driver.back() == ';') driver.pop_back();
    // One push for each queue, in the order of f.queues, keeps the two lists in step. The driver
    // name, without its trailing semicolons ("LASER;;" becomes "LASER"), must match a spooler
    // driver letter for letter.
    f.queueKept.push_back(IsDriver(f, driver, TRUE));
  }

  std::vector<std::string> apps;
  code = IniRepQueryKeys(hiniSystem, nullptr, apps);
  if (code != 0) return code;
  // PM_SPOOLER_DD was found above, so an empty list of applications can only be a failed read.
  if (apps.empty()) return 1128;
  const size_t prefix = std::strlen(kDriverPrefix);
  for (const std::string& app : apps) {
    if (app.compare(0, prefix, kDriverPrefix) != 0) continue;
    // "PM_DD_LPR1,PSCRIPT" has its comma at 10, after a prefix of 6, which gives the printer
    // "LPR1" and the driver "PSCRIPT". A name without a comma is left alone.
    size_t comma = app.find(',', prefix);
    if (comma == std::string::npos) continue;
    std::string printer = app.substr(prefix, comma - prefix);
    std::string driver = app.substr(comma + 1);
    if (!HasNoCase(f.inUse, printer) || !IsDriver(f, driver, FALSE)) {
      if (!HasEntry(app.c_str(), nullptr) && IniRepAddPrinter(app.c_str(), nullptr) != 0) return 1;
    } else {
      // The key check below keeps the printers gathered here, so this loop must be complete before
      // any spooler key is judged.
      AddNoCase(f.installed, printer);
    }
  }

  BOOL fNullPrinter = FALSE;
  for (PCSZ spooler : pchPrinterNames) {
    std::vector<std::string> keys;
    code = IniRepQueryKeys(hiniSystem, spooler, keys);
    if (code != 0) return code;
    for (const std::string& key : keys) {
      // A key shorter than three characters yields itself and cannot match, while "LPT1" and
      // "lpt2" are both kept.
      if (SameNoCase(key.substr(0, 3), "LPT")) continue;
      if (SameNoCase(key, "IBMNULL")) {
        fNullPrinter = TRUE;
        continue;
      }
      BOOL fKept = IsDriver(f, key, FALSE) || HasNoCase(f.installed, key);
      for (size_t q = 0; !fKept && q < f.queues.size(); ++q) fKept = f.queueKept[q] && SameNoCase(f.queues[q], key);
      // The same key often stands in several spooler applications. It is listed once, because the
      // repair searches all of them for it.
      if (fKept || HasEntry(nullptr, key.c_str())) continue;
      if (IniRepAddPrinter(nullptr, key.c_str()) != 0) return 1;
    }
  }
  // Known only after all the applications were searched; the message then discards the entries
  // collected so far.
  if (!fNullPrinter) {
    f.fMessage = TRUE;
    return IniRepPrinterMessage(kNoNull);
  }
  return 0;
}

// The pointers lead into the table itself, so they hold only until it grows or is reset.
REPFIELDS IniRepPrinterFields(PVOID, ULONG index) {
  REPPRINTER& e = prtMain[index];
  REPFIELDS f;
  f.pEntry = &e;
  f.pDel = &e.Del;
  f.pAutoRep = e.AutoRep == 1 ? &lTakesPart : &lPassedOver;
  f.pprrRep = &e.prrRep;
  f.ppTxt = &e.Txt;
  return f;
}

PSZ IniRepPrinterText(PVOID, ULONG index) {
  const REPPRINTER& e = prtMain[index];
  std::string text = std::string(e.App != nullptr ? e.App : (e.Key != nullptr ? e.Key : "")) +
                     " - Invalid - Not Installed";
  return IniRepLineText(text);
}

// One key of the system profile into the Save INI file. 0 or a code.
ULONG IniRepSavePrinterKey(HINI hiniSave, PCSZ pszApp, PCSZ pszKey) {
  if (fRepNoSaveDeleted == 1) return 0;
  std::vector<BYTE> value;
  ULONG code = IniRepReadValue(hiniSystem, pszApp, pszKey, value);
  if (code != 0) return code;
  // An empty value cannot be saved, and the failure stops the caller before it deletes that key.
  if (value.empty()) return 1128;
  return IniWriteProfileData(hiniSave, pszApp, pszKey, value.data(), static_cast<ULONG>(value.size())) ? 0 : 1108;
}

// 0 when the entry's deletes all succeeded; INI_REP_NOT_DONE or
// INI_REP_END_PASS when one did not; or the code of a failure.
ULONG IniRepPrinterRemove(const REPPRINTER& e, REPREQUEST* pRequest) {
  if (e.App != nullptr) {
    std::vector<std::string> keys;
    ULONG code = IniRepQueryKeys(hiniSystem, e.App, keys);
    if (code != 0) return code;
    // The application is gone already: there is nothing left to delete.
    if (keys.empty()) return 0;
    // Every key is saved before the single delete of the whole application, so a failed save
    // leaves the application untouched in the system profile.
    for (const std::string& key : keys) {
      code = IniRepSavePrinterKey(pRequest->hiniSave, e.App, key.c_str());
      if (code != 0) return code;
    }
    if (IniWriteProfileData(hiniSystem, e.App, nullptr, nullptr, 0)) return 0;
    std::string question = std::string(e.App) + " Could not be Deleted.\n\nDo You want to continue?";
    ULONG answer = IniRepAsk(question.c_str(), 1);
    if (answer == 0) return 1;
    return answer == MBID_YES ? INI_REP_NOT_DONE : INI_REP_END_PASS;
  }
  BOOL fAllDeleted = TRUE;
  // Here each application is saved and deleted in turn, so a failure in a later one leaves the
  // earlier deletes in place. The keys are read beforehand, so a delete does not disturb the inner
  // loop.
  for (PCSZ spooler : pchPrinterNames) {
    std::vector<std::string> keys;
    ULONG code = IniRepQueryKeys(hiniSystem, spooler, keys);
    if (code != 0) return code;
    for (const std::string& key : keys) {
      if (key != e.Key) continue;
      code = IniRepSavePrinterKey(pRequest->hiniSave, spooler, key.c_str());
      if (code != 0) return code;
      if (IniWriteProfileData(hiniSystem, spooler, key.c_str(), nullptr, 0)) continue;
      fAllDeleted = FALSE;
      std::string question = std::string(spooler) + "/" + key + " Could not be Deleted.\n\nDo You want to continue?";
      ULONG answer = IniRepAsk(question.c_str(), 1);
      if (answer == 0) return 1;
      if (answer != MBID_YES) break;  // the next application is still searched
    }
  }
  return fAllDeleted ? 0 : INI_REP_NOT_DONE;
}

ULONG IniRepPrinterRepair(PVOID, ULONG index, REPREQUEST* pRequest) {
  const REPPRINTER& e = prtMain[index];
  ULONG code = IniRepPrinterRemove(e, pRequest);
  // The two excluded codes are the user's answers to a failed delete, not errors, so they leave no
  // error text.
  if (code != 0 && code != INI_REP_NOT_DONE && code != INI_REP_END_PASS) IniRepHoldPrinter(&e);
  return code;
}

}  // namespace

// Collects only while there is no table; a later call keeps the existing one until
// IniRepResetPrinter.
ULONG IniRepFillPrinter() {
  ULONG code = 0;
  if (prtMain == nullptr) {
    PRINTERFILL fill;
    code = IniRepCollectPrinters(fill);
    // The last entry is the one being added when the failure came, or the last one finished before
    // it. After a message the table is gone, hence the test.
    if (code != 0 && prtMain != nullptr && sPrinterCount > 0) IniRepHoldPrinter(&prtMain[sPrinterCount - 1]);
  }
  IniThreadErrorExit(code, ROUTINE_FILL);
  return code;
}

// Also FALSE after a successful fill that found nothing unused.
BOOL IniRepHavePrinter() { return prtMain != nullptr; }

// The count is taken once, so the table must not change its size while the pass runs.
ULONG IniRepPrinter(REPREQUEST* pRequest) {
  REPPASS pass;
  pass.ulKind = INI_REP_PRINTER;
  pass.ulCount = static_cast<ULONG>(sPrinterCount);
  pass.ulRoutine = ROUTINE_PASS;
  pass.pfnFields = IniRepPrinterFields;
  pass.pfnText = IniRepPrinterText;
  pass.pfnRepair = IniRepPrinterRepair;
  return IniRepRunPass(pRequest, pass);
}

// Only forgets the records; they are not freed here, and the entries stay listed.
void IniRepClearPrinter() {
  for (LONG i = 0; prtMain != nullptr && i < sPrinterCount; ++i) prtMain[i].prrRep = nullptr;
}

// The strings must go before the array that holds their pointers. With both counters at 0, the
// next IniRepAddPrinter allocates afresh.
void IniRepResetPrinter() {
  for (LONG i = 0; prtMain != nullptr && i < sPrinterCount; ++i) {
    IniFree(prtMain[i].App);
    IniFree(prtMain[i].Key);
    IniFree(prtMain[i].Txt);
  }
  IniFree(prtMain);
  prtMain = nullptr;
  sPrinterCount = sPrinterMax = 0;
}

void IniRepDumpPrt(PSZ pszBuffer, LONG seq) {
  IniRepDumpLine(pszBuffer, "Prt", prtMain, sPrinterCount, sPrinterMax, seq,
                 {{" App=", &REPPRINTER::App}, {" Key=", &REPPRINTER::Key}, {" Txt=", &REPPRINTER::Txt}});
}
