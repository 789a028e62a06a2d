// The abstract objects of the Workplace Shell: the object table read from
// "PM_Abstract:Objects" of the user profile, which the WPS entries are
// judged against, and its two passes (list and destroy objects, restore
// missing location entries).
#pragma once

#include "platform/os2def.h"
#include "repair/inirep.h"

struct REPOBJECT {
  ULONG Del;          // 1 once the object was destroyed
  PREPRECORD prrRep;  // the entry's line, none while it has none
  PSZ Key;            // the key in "PM_Abstract:Objects"
  ULONG lHan;         // the object handle: sHan + 0x10000
  USHORT sHan;        // the low 16 bits of the key, shown as the ID
  PSZ Cls;            // class name, none when not read
  PSZ Nme;            // title, none when not found
  PSZ Txt;            // the line's text as last shown
  PSZ Loc;            // object identifier "<...>", none when not found
  ULONG Rst;          // 1 once its location entry was restored
};

extern REPOBJECT* proMain;
extern LONG sObjectsCount;
extern LONG sObjectsMax;

// The first object not destroyed with this handle; a handle from 0x20000
// up names the object 0x10000 lower. None when there is none.
REPOBJECT* IniRepFindObject(ULONG ulHandle);

// The number at the start of a key as "%X" reads it (leading blanks, a
// sign, hexadecimal digits; none give 0), kept to 32 bits.
ULONG IniRepReadHex(PCSZ pszKey);

// The dump lines: sequence 0 the header, n the entry n - 1; a sequence
// beyond the count leaves the buffer as it is (360 characters).
void IniRepDumpObj(PSZ pszBuffer, LONG seq);

// Where an object's value holds its class, title and identifier, each as
// an offset into the value and a length without the NUL; an offset of -1
// when the value holds none. Every string found ends inside the value.
struct REPOBJSCAN {
  LONG clsOff = -1;
  ULONG clsLen = 0;
  LONG nmeOff = -1;
  ULONG nmeLen = 0;
  LONG locOff = -1;
  ULONG locLen = 0;
};
void IniRepScanObject(const BYTE* pbValue, ULONG cbValue, REPOBJSCAN* pScan);
