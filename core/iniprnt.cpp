// Printing: the default printer of the profiles, and print jobs of text
// lines with word wrap and page breaks.
//
// Every printed line makes progress: a piece always puts at least one
// character of its own text on the paper, so that a page narrower than a
// continuation's indent prints a character a line rather than looping.
// Several workers may print at once; the lookup keeps its buffers per
// call and each job lives on its own thread's stack.
#include "core/iniprnt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniutil.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"

namespace {

constexpr ULONG RTN_PRNT_OPEN = 97;
constexpr ULONG RTN_PRNT_LINE = 98;
constexpr ULONG RTN_DEF_PRINTER = 187;

constexpr ULONG ERR_MEMORY = 605;
constexpr ULONG ERR_HEAP = 606;
constexpr ULONG ERR_PRINTER_OPEN = 617;
constexpr ULONG ERR_PAGE_SIZE = 619;
constexpr ULONG ERR_CHAR_BOX = 621;
constexpr ULONG ERR_CHAR_POS = 622;
constexpr ULONG ERR_DRAW = 623;
constexpr ULONG ERR_PRINTER_ENTRY = 636;

// A continuation line starts with this many blanks before the rest.
constexpr ULONG CONTINUE_INDENT = 4;
constexpr size_t DEVICE_NAME_MAX = 32;

constexpr char szNoPrinter[] = "The Default Printer could not be found.";

// A profile string read whole: the names it holds go on to a lookup.
std::string QueryText(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(hini, pszApp, pszKey, &size)) return pszDefault;
  std::string buffer(static_cast<size_t>(size) + 1, '\0');
  ULONG copied = PrfQueryProfileString(hini, pszApp, pszKey, pszDefault, buffer.data(), size + 1);
  if (copied == 0) return pszDefault;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string CutAt(const std::string& text, PCSZ pszStops) {
  return text.substr(0, std::min(text.find_first_of(pszStops), text.size()));
}

// The failing job's text for the dump, unless an earlier failure left one.
void KeepErrorText(PCSZ pszText) {
  if (pchErrorText == nullptr && pszText != nullptr && *pszText != '\0') pchErrorText = IniStrDup(pszText, 0);
}

}  // namespace

void IniPrntParseEntry(PCSZ pszEntry, INIPRINTERENTRY* pEntry) {
  *pEntry = INIPRINTERENTRY();
  std::string entry = pszEntry ? pszEntry : "";
  // "port;drivers;queues;...": the driver list and the queue list, each
  // taken up to its first item's end.
  size_t second = entry.find(';');
  if (second == std::string::npos) return;
  std::string rest = entry.substr(second + 1);
  pEntry->driver = CutAt(rest, ",;");
  size_t third = rest.find(';');
  if (third != std::string::npos) pEntry->logAddr = CutAt(rest.substr(third + 1), ",;");
  // A driver "NAME.DEVICE" opens that device of the driver.
  size_t dot = pEntry->driver.find('.');
  if (dot != std::string::npos) {
    pEntry->device = pEntry->driver.substr(dot + 1, DEVICE_NAME_MAX);
    pEntry->driver.resize(dot);
    pEntry->fDevice = TRUE;
  }
  pEntry->fDriver = !pEntry->driver.empty();
  pEntry->fLogAddr = !pEntry->logAddr.empty();
}

HDC IniOpenDefPrinterDC(HAB hab) {
  std::string printer = CutAt(QueryText(HINI_USERPROFILE, "PM_SPOOLER", "PRINTER", ";"), ";");
  if (printer.empty()) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szNoPrinter, pchIniClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
    return 0;
  }
  std::string text = QueryText(HINI_SYSTEMPROFILE, "PM_SPOOLER_PRINTER", printer.c_str(), ";;;;");
  INIPRINTERENTRY entry;
  IniPrntParseEntry(text.c_str(), &entry);

  // An empty field counts as a missing one: no printer can be opened on it.
  int failed = 0;
  HDC hdc = 0;
  if (!entry.fDriver) {
    failed = 2;
  } else if (!entry.fLogAddr) {
    failed = 3;
  } else {
    DRIVDATA driv;
    std::memcpy(driv.szDeviceName, entry.device.data(), std::min(entry.device.size(), DEVICE_NAME_MAX));
    DEVOPENSTRUC dop;
    dop.pszLogAddress = entry.logAddr.c_str();
    dop.pszDriverName = entry.driver.c_str();
    dop.pdriv = entry.fDevice ? &driv : nullptr;
    dop.pszDataType = "PM_Q_STD";
    hdc = DevOpenDC(hab, OD_QUEUED, "*", 4, &dop, 0);
    if (hdc == 0) failed = 4;
  }
  if (failed == 0) return hdc;

  auto shown = [](BOOL found, const std::string& name) { return found ? name : std::string("NULL"); };
  std::string details = "Error=" + std::to_string(failed) + " PrinterName=" + printer +
                        " LogAddr=" + shown(entry.fLogAddr, entry.logAddr) +
                        " DriverName=" + shown(entry.fDriver, entry.driver) +
                        " DevName=" + shown(entry.fDevice && !entry.device.empty(), entry.device);
  // The entry's details belong to this failure: an older text goes unless
  // an earlier failure is still pending with it.
  if (fSysLogErr == 0 || pchErrorText == nullptr) {
    IniFree(pchErrorText);
    pchErrorText = IniStrDup(details.c_str(), 0);
  }
  IniErrorExit(ERR_PRINTER_ENTRY, RTN_DEF_PRINTER);
  return 0;
}

ULONG IniPrntOpen(PRINTJOB* pJob) {
  pJob->hdc = 0;
  pJob->hps = 0;
  pJob->fPageFull = FALSE;
  ULONG code = 0;
  pJob->hdc = IniOpenDefPrinterDC(pJob->hab);
  if (pJob->hdc == 0) {
    // Without a pending error the user has been told there is no printer.
    if (fSysLogErr == 0) return 1;
    code = ERR_PRINTER_OPEN;
  } else {
    SIZEL whole;  // 0 x 0: the device's page
    SIZEF box;
    pJob->hps = GpiCreatePS(pJob->hab, pJob->hdc, &whole, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (pJob->hps == 0 || GpiQueryPS(pJob->hps, &pJob->page) == static_cast<ULONG>(GPI_ERROR)) {
      code = ERR_PAGE_SIZE;
    } else if (!GpiQueryCharBox(pJob->hps, &box)) {
      code = ERR_CHAR_BOX;
    } else {
      pJob->charBox.cx = FIXEDINT(box.cx);
      pJob->charBox.cy = FIXEDINT(box.cy);
      POINTL first{0, pJob->page.cy - pJob->charBox.cy};
      if (DevEscape(pJob->hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr) != DEV_OK ||
          !GpiMove(pJob->hps, &first)) {
        code = ERR_PRINTER_OPEN;
      }
    }
  }
  if (code != 0) {
    KeepErrorText(pJob->line);
    // A job that did not open keeps nothing open.
    if (pJob->hps != 0) {
      GpiAssociate(pJob->hps, 0);
      GpiDestroyPS(pJob->hps);
    }
    if (pJob->hdc != 0) DevCloseDC(pJob->hdc);
    pJob->hps = 0;
    pJob->hdc = 0;
  }
  IniErrorExit(code, RTN_PRNT_OPEN);
  if (IniUtilHeapMin(ERR_HEAP) != 0) code = 1;
  return code;
}

ULONG IniPrntBreak(PCSZ pszText, ULONG count, const POINTL* aptlPos, LONG cxPage, LONG cxChar, ULONG minimum) {
  if (count == 0) return 0;
  ULONG end = count;
  if (aptlPos[count - 1].x > cxPage - cxChar) {
    // The last character that starts within the page.
    ULONG last = 0;
    BOOL fits = FALSE;
    for (ULONG i = 0; i < count && aptlPos[i].x < cxPage; ++i) {
      last = i;
      fits = TRUE;
    }
    end = 0;
    if (fits) {
      // Break at the last blank up to it that follows some text, so the
      // blank starts the continuation; a word without one is cut at the edge.
      ULONG text = 0;
      while (text < last && pszText[text] == ' ') ++text;
      for (ULONG b = last + 1; b > text + 1; --b) {
        if (pszText[b - 1] == ' ') {
          end = b - 1;
          break;
        }
      }
      if (end == 0) end = last + 1;
    }
  }
  return std::max(end, std::min(minimum, count));
}

ULONG IniPrntLine(PRINTJOB* pJob) {
  ULONG code = 0;
  size_t length = strnlen(pJob->line, sizeof pJob->line);
  PCSZ source = pJob->line;
  // An empty line still advances: it is printed as one blank.
  if (length == 0) {
    source = " ";
    length = 1;
  }
  // A continuation is at most the indent longer than what is left.
  size_t room = length + CONTINUE_INDENT + 1;
  PSZ piece = static_cast<PSZ>(IniMalloc(room, ERR_MEMORY));
  POINTL* positions = piece ? static_cast<POINTL*>(IniMalloc((room + 1) * sizeof(POINTL), ERR_MEMORY)) : nullptr;
  if (piece == nullptr || positions == nullptr) {
    code = ERR_MEMORY;
  } else {
    std::memcpy(piece, source, length);
    piece[length] = '\0';
    ULONG count = static_cast<ULONG>(length);
    ULONG minimum = 1;
    for (;;) {
      POINTL at;
      if (!GpiQueryCurrentPosition(pJob->hps, &at) ||
          !GpiQueryCharStringPosAt(pJob->hps, &at, 0, static_cast<LONG>(count), piece, nullptr, positions)) {
        code = ERR_CHAR_POS;
        break;
      }
      ULONG end = IniPrntBreak(piece, count, positions, pJob->page.cx, pJob->charBox.cx, minimum);
      if (pJob->fPageFull) {
        if (DevEscape(pJob->hdc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr) != DEV_OK) {
          code = ERR_DRAW;
          break;
        }
        pJob->fPageFull = FALSE;
      }
      if (GpiCharStringAt(pJob->hps, &at, static_cast<LONG>(end), piece) != GPI_OK) {
        code = ERR_DRAW;
        break;
      }
      // The next line below this one, or the top of a new page.
      POINTL next{0, at.y - pJob->charBox.cy};
      if (next.y < 0) {
        next.y = pJob->page.cy - pJob->charBox.cy;
        pJob->fPageFull = TRUE;
      }
      GpiMove(pJob->hps, &next);
      if (end >= count) break;
      // The rest follows the indent, starting with the blank it broke at;
      // the next piece must print a character beyond both.
      BOOL brokeAtBlank = piece[end] == ' ';
      ULONG rest = count - end;
      std::memmove(piece + CONTINUE_INDENT, piece + end, rest);
      std::memset(piece, ' ', CONTINUE_INDENT);
      count = CONTINUE_INDENT + rest;
      piece[count] = '\0';
      minimum = CONTINUE_INDENT + (brokeAtBlank ? 1 : 0) + 1;
    }
    if (code != 0) KeepErrorText(piece);
  }
  IniFree(positions);
  IniFree(piece);
  if (code == 0 && IniUtilHeapMin(ERR_HEAP) != 0) code = 1;
  return IniErrorExit(code, RTN_PRNT_LINE);
}

void IniPrntClose(PRINTJOB* pJob) {
  if (pJob->hdc == 0) return;
  DevEscape(pJob->hdc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr);
  if (pJob->hps != 0) {
    GpiAssociate(pJob->hps, 0);
    GpiDestroyPS(pJob->hps);
  }
  DevCloseDC(pJob->hdc);
  pJob->hps = 0;
  pJob->hdc = 0;
  pJob->fPageFull = FALSE;
}

ULONG IniPrntFetchLine(PRINTJOB* pJob, HWND hwndDlg, ULONG msgLine, LONG index, ULONG codeSem, ULONG codePost) {
  ULONG posts = 0;
  APIRET rc = DosResetEventSem(hevPrintLine, &posts);
  if (rc != NO_ERROR && rc != ERROR_ALREADY_RESET) {
    aprDosErr = rc;
    return codeSem;
  }
  pJob->line[0] = '\0';
  if (!WinPostMsg(hwndDlg, msgLine, MPFROM2SHORT(static_cast<USHORT>(index), INI_PRINT_LINE), MPFROMP(pJob->line))) {
    return codePost;
  }
  rc = DosWaitEventSem(hevPrintLine, SEM_INDEFINITE_WAIT);
  if (rc != NO_ERROR) {
    aprDosErr = rc;
    return codeSem;
  }
  pJob->line[INI_PRINT_LINE - 1] = '\0';
  return 0;
}

std::string IniPrntHeading(PCSZ pszWhat, ULONG month, ULONG day, ULONG year, ULONG hour, ULONG minute) {
  char text[INI_PRINT_LINE];
  std::snprintf(text, sizeof text, "%s on %02lu/%02lu/%02lu at %02lu:%02lu", pszWhat, static_cast<unsigned long>(month),
                static_cast<unsigned long>(day), static_cast<unsigned long>(year % 100), static_cast<unsigned long>(hour),
                static_cast<unsigned long>(minute));
  return text;
}

std::string IniPrntHeadingNow(PCSZ pszWhat) {
  DATETIME now;
  DosGetDateTime(&now);
  return IniPrntHeading(pszWhat, now.month, now.day, now.year, now.hours, now.minutes);
}
