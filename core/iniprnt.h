// Printing: every print of the program is a list of text lines that a
// worker thread puts on the default printer of the user profile as one
// queued job. The job is opened on the printer the profiles name, each
// line is word-wrapped at the page's right edge with its continuations
// indented, pages are broken when a line no longer fits, and the job is
// ended and its handles released by the close.
//
// On a printing thread: IniThreadInit; fill hab; IniPrntOpen; for each line
// put its text into line and call IniPrntLine; IniPrntClose; IniThreadEnd.
// A failed line ends the loop, and the job is still closed.
#pragma once

#include <string>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"
#include "platform/spl/spl.h"

// Longest line a caller hands over, with its terminating zero.
constexpr ULONG INI_PRINT_LINE = 360;

// One print job; lives on the printing thread's stack.
struct PRINTJOB {
  HAB hab = 0;    // anchor block of the printing thread
  HDC hdc = 0;    // device context of the default printer
  HPS hps = 0;    // presentation space on it, in pels
  SIZEL page;     // page width and height
  SIZEL charBox;  // default character box
  CHAR line[INI_PRINT_LINE] = {};  // the text to print next
  // The last line filled the page: the next one starts a new page, so that
  // a job whose lines fill their last page exactly puts out no empty page.
  BOOL fPageFull = FALSE;
};

// Opens the job: 0; 1 when no printer was opened and nothing is pending
// (the user has been told, or a compaction after it failed); 617, 619 or
// 621, reported. A job that did not open holds no handles.
ULONG IniPrntOpen(PRINTJOB* pJob);
// Prints the job's line: 0; 605, 622 or 623, reported; 1 when the heap
// compaction after it failed.
ULONG IniPrntLine(PRINTJOB* pJob);
// Ends the document and releases the presentation space and the device
// context; a job that did not open is left as it is.
void IniPrntClose(PRINTJOB* pJob);

// Fills the job's line with line index of a dialog's list, as the user sees
// it: posts msgLine (mp1 the index and INI_PRINT_LINE, mp2 the line) to the
// dialog, which copies the line and posts hevPrintLine, and waits for that.
// 0; codeSem when the semaphore fails (its return code in aprDosErr);
// codePost when the message could not be posted. Nothing is reported.
ULONG IniPrntFetchLine(PRINTJOB* pJob, HWND hwndDlg, ULONG msgLine, LONG index, ULONG codeSem, ULONG codePost);

// The device context of the default printer, or 0: after the message box
// that there is none (nothing reported), or after reporting 636 with the
// printer's entry in pchErrorText.
HDC IniOpenDefPrinterDC(HAB hab);

// The heading of a printed or written list: "<what> on MM/DD/YY at HH:MM"
// at the local time now.
std::string IniPrntHeadingNow(PCSZ pszWhat);

// ---- Pure parts, for callers and tests -------------------------------------

// The same heading at the given time; the year is shown by its last two
// digits.
std::string IniPrntHeading(PCSZ pszWhat, ULONG month, ULONG day, ULONG year, ULONG hour, ULONG minute);

// What a printer entry of "PM_SPOOLER_PRINTER" ("port;drivers;queues;...")
// names. Each list is cut at its first ','; a driver "NAME.DEVICE" names
// the device of the driver data (at most 32 characters).
struct INIPRINTERENTRY {
  BOOL fDriver = FALSE;   // a non-empty second field
  BOOL fLogAddr = FALSE;  // a non-empty third field
  BOOL fDevice = FALSE;   // the driver names a device
  std::string logAddr;
  std::string driver;
  std::string device;
};
void IniPrntParseEntry(PCSZ pszEntry, INIPRINTERENTRY* pEntry);

// Where the piece of text that starts a printed line ends, given the start
// of each of its characters and of the end (count + 1 values), the page
// width and the character box width. The piece keeps at least the
// characters up to minimum, so that every printed line makes progress.
ULONG IniPrntBreak(PCSZ pszText, ULONG count, const POINTL* aptlPos, LONG cxPage, LONG cxChar, ULONG minimum);
