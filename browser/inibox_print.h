// Pane output: each of the three panes printed on the default printer or
// appended to a text file, as a dated report of what the pane shows.
//
// Writing runs on the window thread; printing runs in a worker that fetches
// the list items through the window thread. Both hold hevDoingOutput reset
// while they work, so that no pane fill changes the panes meanwhile. Both
// first let a running pane fill end, serving the window's queue, and read
// the selections, counts and value lines only then. A second output asked
// for while one runs is refused with the error beep, since waiting for it
// on the window thread would block the print that needs that thread.
#pragma once

#include <string>

#include "platform/os2def.h"

// The pane commands: 3301/3311/3321 write the Applications list, the Keys
// list or the value pane, 3302/3312/3322 print it.
ULONG IniWriteWindow(ULONG ulCommand);
ULONG IniPrintWindow(ULONG ulCommand);
// Lets the pane fills that run end, serving the window's queue meanwhile;
// FALSE when the program ends meanwhile. Output and Explain read the
// selections and lines only after it.
BOOL IniBoxWaitForFills();
// The print worker (its report is kept in module storage).
void IniBoxPrint(ULONG ulParam);

// The file last written by Write Window to File, for the run; NULL before.
extern PSZ pchWriteWindow;

// The first line of a pane's report, for the pane of a command and a
// local time: "%s Window Contents on %02d/%02d/%02d at %02d:%02d".
std::string IniBoxReportHeader(ULONG ulCommand, ULONG month, ULONG day, ULONG year, ULONG hour, ULONG minute);
