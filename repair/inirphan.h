// The file-handle table of the Workplace Shell: read from the active
// handle set of the system profile into entries with full paths, judged,
// shown and repaired, and written back into every set. Other readers (WPS
// entries, Explain, the desktop backup) collect it with IniRepFillHandles
// and read an entry's Nme.
#pragma once

#include "platform/os2def.h"
#include "repair/inirep.h"

struct REPHANDLE {
  LONG Blk;          // sCurrentBlockNum when the entry was read
  LONG kind;         // 1 DRIV, 2 NODE
  ULONG Val;
  ULONG Del;
  LONG AutoRep;
  PREPRECORD prrRep;
  ULONG Rea;
  ULONG Off;         // the record's offset in the joined stream
  LONG Len;          // the record's length
  USHORT sHan;       // handle number (0 for a drive)
  ULONG lHan;        // 0x30000 + sHan (0 for a drive)
  ULONG lPar;        // parent handle number (0 for a root node and a drive)
  PSZ Nme;           // a node's full path, a drive's name
  BYTE* pbnRep;      // copy of the NODE record
  BYTE* pbdRep;      // copy of the DRIV record
  PSZ Txt;
};

constexpr ULONG INI_REP_DRIV = 1;
constexpr ULONG INI_REP_NODE = 2;
constexpr ULONG INI_HANDLE_NOT_FOUND = 0x100000;

extern REPHANDLE* prhMain;
extern LONG sHandlesCount;
extern LONG sHandlesMax;
extern BYTE* pchBufBlock;
extern ULONG ulBuffer;
extern BOOL fHandleSaved;
extern LONG sCurrentBlockNum;

// The first entry not deleted whose object handle is this one, or none.
REPHANDLE* IniRepFindHandle(ULONG ulHandle);
// 1 when the entry is valid or its reason only says what its drive is.
ULONG IniRepValidateHandle(const REPHANDLE* pEntry);
// Copies the handle sets into the Save INI file once per collection.
ULONG IniRepSaveHandles(REPREQUEST* pRequest);
// Writes the table back into every handle set.
ULONG IniRepUpdateHandles();
// The dump lines: sequence 0 the header, n the entry n - 1.
void IniRepDumpHan(PSZ pszBuffer, LONG seq);
// Resets the desktop when the sets were saved in this collection.
ULONG IniRepResetDesk();

// One record of the stream at p, with left bytes remaining: 0, or 1114
// when it is no record or reaches past the end.
struct REPHANDLEREC {
  ULONG kind = 0;     // INI_REP_DRIV or INI_REP_NODE
  ULONG len = 0;      // the record's length
  USHORT number = 0;  // NODE: handle number
  ULONG parent = 0;   // NODE: parent number
  ULONG subtree = 0;  // NODE: subtree mark
  PCSZ name = nullptr;  // within the record, zero-terminated
  ULONG nameLen = 0;
};
ULONG IniRepParseHandleRecord(const BYTE* p, ULONG left, REPHANDLEREC* pRec);

// TRUE when the path lies below the other: it begins with it and a "\".
BOOL IniRepPathBelow(PCSZ pszPath, PCSZ pszTop);
