// Pane print and write: the dated report of a pane, appended to a file on
// the window thread or printed by a worker.
//
// The report's selections, counts and value lines are taken on the window
// thread once no fill runs. The print worker keeps its own copy of the
// value lines, because a refill frees the shown dump on the window thread
// at once; the list items it fetches through the window thread one by one.
#include "browser/inibox_print.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inidisp.h"
#include "browser/inipos.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprnt.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"

PSZ pchWriteWindow = nullptr;

namespace {

constexpr ULONG RTN_BOX_PRINT = 11;
constexpr ULONG RTN_WRITE_WINDOW = 162;
constexpr ULONG RTN_PRINT_WINDOW = 163;
constexpr ULONG ERR_MEMORY = 1501;
constexpr ULONG ERR_THREAD = 1503;
constexpr ULONG ERR_SEMAPHORE = 1504;
constexpr ULONG PRINT_STACK = 180000;
constexpr ULONG SETTING_WRITE_TARGET = 66;

enum class Pane { Apps, Keys, Value };

Pane PaneOf(ULONG ulCommand) {
  switch ((ulCommand / 10) % 10) {
    case 0: return Pane::Apps;
    case 1: return Pane::Keys;
    default: return Pane::Value;
  }
}

// What a report holds besides its header: the selection lines, the list
// whose items follow, or the value pane's lines without their line ends.
struct PANEREPORT {
  ULONG ulCommand = 0;
  std::vector<std::string> selections;
  HWND hwndList = 0;
  LONG sItems = 0;
  std::vector<std::string> values;
};

// The running print's report, handed to its worker.
std::atomic<PANEREPORT*> pPrintReport{nullptr};

// A report line is carried in a buffer of the print's line size.
std::string IniBoxReportText(std::string text) {
  if (text.size() > INI_PRINT_LINE - 1) text.resize(INI_PRINT_LINE - 1);
  return text;
}

void IniBoxTakeReport(ULONG ulCommand, PANEREPORT* pReport) {
  Pane pane = PaneOf(ulCommand);
  pReport->ulCommand = ulCommand;
  if (pane != Pane::Apps && pchAppSelect != nullptr)
    pReport->selections.push_back(IniBoxReportText(std::string("Current Application is ") + pchAppSelect));
  if (pane == Pane::Value && pchKeySelect != nullptr)
    pReport->selections.push_back(IniBoxReportText(std::string("Current Key is ") + pchKeySelect));
  if (pane == Pane::Apps) {
    pReport->hwndList = hwndAppListbox;
    pReport->sItems = sAppCount;
  } else if (pane == Pane::Keys) {
    pReport->hwndList = hwndKeyListbox;
    pReport->sItems = sKeyCount;
  } else if (pmleLines != nullptr) {
    for (LONG i = 0; i < sMLECount; ++i) {
      std::string line = pmleLines[i]->FullLine;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      pReport->values.push_back(std::move(line));
    }
  }
}

std::string IniBoxHeaderNow(ULONG ulCommand) {
  DATETIME now;
  DosGetDateTime(&now);
  return IniBoxReportHeader(ulCommand, now.month, now.day, now.year % 100u, now.hours, now.minutes);
}


// Takes hevDoingOutput for an output: 0, or 1504. An output already
// running is refused with the error beep (*pfRefused).
ULONG IniBoxTakeOutput(BOOL* pfRefused) {
  *pfRefused = FALSE;
  APIRET rc = DosWaitEventSem(hevDoingOutput, SEM_IMMEDIATE_RETURN);
  if (rc == ERROR_TIMEOUT) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    *pfRefused = TRUE;
    return 0;
  }
  ULONG posts = 0;
  if (rc == NO_ERROR) rc = DosResetEventSem(hevDoingOutput, &posts);
  if (rc != NO_ERROR && rc != ERROR_ALREADY_RESET) {
    aprDosErr = rc;
    return ERR_SEMAPHORE;
  }
  return 0;
}

void IniBoxGiveOutput() { DosPostEventSem(hevDoingOutput); }

void IniBoxLowerCount() {
  LONG count = sThreadCount.load();
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
}

void IniBoxWriteWarning(const std::string& text) {
  WinMessageBox(HWND_DESKTOP, hwndMain, text.c_str(), pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

// Appends the report to the stream; FALSE when a write failed.
BOOL IniBoxWriteReport(std::FILE* pf, const PANEREPORT& report) {
  auto put = [pf](const std::string& text) { return std::fputs(text.c_str(), pf) >= 0 && std::fputc('\n', pf) != EOF; };
  BOOL ok = put(IniBoxHeaderNow(report.ulCommand));
  for (const std::string& line : report.selections) ok = ok && put(line);
  char item[INI_PRINT_LINE];
  for (LONG i = 0; ok && i < report.sItems; ++i) {
    item[0] = '\0';
    WinSendMsg(report.hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), INI_PRINT_LINE),
               MPFROMP(item));
    item[sizeof item - 1] = '\0';
    ok = put(item);
  }
  for (const std::string& line : report.values) ok = ok && put(line);
  return ok;
}

}  // namespace

// Lets the pane fills that run end, serving the window's queue meanwhile.
// FALSE when the program ends meanwhile: the output is then not made.
BOOL IniBoxWaitForFills() {
  QMSG qmsg;
  while (sFillsRunning.load() > 0) {
    if (WinPeekMsg(habMain, &qmsg, 0, 0, 0, PM_REMOVE)) {
      if (qmsg.msg == WM_QUIT) {
        WinPostQueueMsg(hmqMain, WM_QUIT, qmsg.mp1, qmsg.mp2);
        return FALSE;
      }
      WinDispatchMsg(habMain, &qmsg);
      continue;
    }
    DosSleep(1);
  }
  return TRUE;
}

std::string IniBoxReportHeader(ULONG ulCommand, ULONG month, ULONG day, ULONG year, ULONG hour, ULONG minute) {
  PCSZ word = "Key Value";
  if (PaneOf(ulCommand) == Pane::Apps) word = "Application";
  if (PaneOf(ulCommand) == Pane::Keys) word = "Key Name";
  return IniPrntHeading((std::string(word) + " Window Contents").c_str(), month, day, year, hour, minute);
}

ULONG IniWriteWindow(ULONG ulCommand) {
  if (!IniBoxWaitForFills()) return 0;
  BOOL refused = FALSE;
  ULONG code = IniBoxTakeOutput(&refused);
  if (code != 0 || refused) return IniErrorExit(code, RTN_WRITE_WINDOW);

  char path[CCHMAXPATH] = {};
  if (pchWriteWindow != nullptr) std::snprintf(path, sizeof path, "%s", pchWriteWindow);
  LONG answer = IniDlgGetFile(hwndMain, path, SETTING_WRITE_TARGET);
  if (answer == 0) {
    if (path[0] == '\0') {
      IniBoxWriteWarning("You must Select a Write File");
    } else {
      if (pchWriteWindow == nullptr || !PlatPathsEqual(path, pchWriteWindow)) {
        IniFree(pchWriteWindow);
        pchWriteWindow = IniStrDup(path, 0);
      }
      std::FILE* pf = PlatFopen(path, "a");
      if (pf == nullptr) {
        IniBoxWriteWarning(std::string("Cannot open ") + path + ", Error=" + std::to_string(errno));
      } else {
        PANEREPORT report;
        IniBoxTakeReport(ulCommand, &report);
        BOOL written = IniBoxWriteReport(pf, report);
        int error = errno;
        if (std::fclose(pf) != 0 && written) {
          written = FALSE;
          error = errno;
        }
        // A report that did not reach the file is not left looking written.
        if (!written) IniBoxWriteWarning(std::string("Cannot write ") + path + ", Error=" + std::to_string(error));
      }
    }
  } else if (answer != 1) {
    code = 1;
  }
  IniBoxGiveOutput();
  return IniErrorExit(code, RTN_WRITE_WINDOW);
}

ULONG IniPrintWindow(ULONG ulCommand) {
  if (!IniBoxWaitForFills()) return 0;
  BOOL refused = FALSE;
  ULONG code = IniBoxTakeOutput(&refused);
  if (code != 0 || refused) return IniErrorExit(code, RTN_PRINT_WINDOW);

  auto* report = new (std::nothrow) PANEREPORT;
  if (report == nullptr) {
    code = ERR_MEMORY;
  } else {
    IniBoxTakeReport(ulCommand, report);
    pPrintReport = report;
    ++sThreadCount;
    TID tid = 0;
    if (DosCreateThread(&tid, IniBoxPrint, 0, CREATE_READY, PRINT_STACK) != NO_ERROR) {
      pPrintReport = nullptr;
      delete report;
      IniBoxLowerCount();
      code = ERR_THREAD;
    }
  }
  if (code != 0) IniBoxGiveOutput();
  return IniErrorExit(code, RTN_PRINT_WINDOW);
}

void IniBoxPrint(ULONG) {
  PANEREPORT* report = pPrintReport.exchange(nullptr);
  HAB hab = 0;
  HMQ hmq = 0;
  SENDREQUEST request{};
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  if (code == 0 && DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) {
    request.hev = 0;
    code = ERR_SEMAPHORE;
  }
  PRINTJOB job;
  job.hab = hab;
  if (code == 0 && report != nullptr) {
    // 1: no printer, which the user has been told of; the print ends quietly.
    ULONG open = IniPrntOpen(&job);
    if (open != 0 && open != 1) code = 1;
    if (open == 0) {
      auto print = [&job](const std::string& text) {
        std::snprintf(job.line, sizeof job.line, "%s", text.c_str());
        return IniPrntLine(&job) == 0;
      };
      BOOL ok = print(IniBoxHeaderNow(report->ulCommand));
      for (const std::string& line : report->selections) ok = ok && print(line);
      for (LONG i = 0; ok && i < report->sItems; ++i) {
        job.line[0] = '\0';
        request.hwnd = report->hwndList;
        request.msg = LM_QUERYITEMTEXT;
        request.mp1 = MPFROM2SHORT(static_cast<USHORT>(i), INI_PRINT_LINE);
        request.mp2 = MPFROMP(job.line);
        ok = IniPostListboxMsg(&request) == 0;
        job.line[INI_PRINT_LINE - 1] = '\0';
        ok = ok && IniPrntLine(&job) == 0;
      }
      for (const std::string& line : report->values) ok = ok && print(line);
      if (!ok) code = 1;
    }
    IniPrntClose(&job);
  }
  delete report;
  IniBoxGiveOutput();
  if (request.hev != 0) DosCloseEventSem(request.hev);
  IniThreadErrorExit(code, RTN_BOX_PRINT);
  IniThreadEnd(hab, hmq);
  IniBoxLowerCount();
}
