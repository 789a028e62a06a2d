// The printer entries of the system profile: the spooler applications,
// the driver applications "PM_DD_<printer>,<driver>" and the table of
// those no installed printer uses; and the reader of a printer object's
// class data, which names the queue the object prints to.
#pragma once

#include <string>

#include "platform/os2def.h"
#include "repair/inirep.h"

struct REPPRINTER {
  ULONG Val;           // 0: every entry is unused
  ULONG Rea;           // 0: the line names its reason itself
  ULONG Del;           // 1 once its deletes succeeded
  LONG AutoRep;        // 1: the entry takes part; 0: it is passed over
  PREPRECORD prrRep;
  PSZ App;             // an unused driver application, whole; else none
  PSZ Key;             // an unused spooler key; else none
  PSZ Txt;
};

extern REPPRINTER* prtMain;
extern LONG sPrinterCount;
extern LONG sPrinterMax;

constexpr ULONG INI_PRINTER_APPS = 9;
extern PCSZ const pchPrinterNames[INI_PRINTER_APPS];

// The dump lines: sequence 0 the header, n the entry n - 1; a number
// beyond the count leaves the buffer as it is (360 characters).
void IniRepDumpPrt(PSZ pszBuffer, LONG seq);

// ---- Class data of an object value ------------------------------------------------
// Positions are offsets into the value of cb bytes. Each function checks
// every length it reads against the value and against the count that
// remains, and answers FALSE where the data does not fit: a damaged value
// ends the walk instead of being read past its end.

// The class name (from byte 8 for kind 2, else from byte 4), the total
// length of the class blocks, and the position of the first block.
BOOL IniClassFindName(ULONG ulKind, const BYTE* pb, ULONG cb, std::string* pName, ULONG* pulLength, ULONG* pulPos);
// The block at pos: its name, its data length and the position of its
// data; the remaining count is lowered by the whole block.
BOOL IniClassFindDetail(const BYTE* pb, ULONG cb, ULONG pos, ULONG* pulRemaining, std::string* pName,
                        ULONG* pulDataLength, ULONG* pulDataPos);
// The detail record at pos: first word, kind and data length, the data
// copied into the buffer (at most cbBuffer bytes), the position of the
// next record; the remaining count is lowered by the whole record.
BOOL IniClassDecodeDetail(const BYTE* pb, ULONG cb, ULONG pos, ULONG* pulRemaining, BYTE* pBuffer, ULONG cbBuffer,
                          ULONG* pulDataLength, USHORT* pusFirst, USHORT* pusKind, ULONG* pulNext);
// The queue a printer object ("WPPrinter", "WPRPrinter") prints to: the
// first record of kind 3 in its "PrintDest" block. FALSE: none.
BOOL IniRepPrintDest(const BYTE* pb, ULONG cb, std::string& dest);
