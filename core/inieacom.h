// The EA library: EA-aware profile open and close with the header mark,
// extended attributes in memory with their decode trees, the EA file
// layout, and the directory walker with EA input and output on files.
// Compiled into the main program and the copy tool; it calls the host
// functions of core/inihost.h by name.
#pragma once

#include <atomic>

#include "platform/os2def.h"

// ---- Records ---------------------------------------------------------------

// Type classes of an EA value or of one of its parts.
constexpr ULONG EA_CLASS_SIMPLE = 1;
constexpr ULONG EA_CLASS_MVMT = 2;
constexpr ULONG EA_CLASS_MVST = 3;
constexpr ULONG EA_CLASS_ASN1 = 4;
constexpr ULONG EA_CLASS_OPAQUE = 5;

// Validity codes of a decoded part.
constexpr ULONG EA_VALID = 1;
constexpr ULONG EA_BAD_LENGTH = 2;
constexpr ULONG EA_BAD_FORMAT = 3;
constexpr ULONG EA_ZERO_ENTRIES = 4;
constexpr ULONG EA_TOO_DEEP = 5;  // nested past EA_MAX_DEPTH; its text is "Invalid"

// EA type words as OS/2 stores them at the start of every value.
constexpr USHORT EAT_BINARY = 0xFFFE;
constexpr USHORT EAT_ASCII = 0xFFFD;
constexpr USHORT EAT_BITMAP = 0xFFFB;
constexpr USHORT EAT_METAFILE = 0xFFFA;
constexpr USHORT EAT_ICON = 0xFFF9;
constexpr USHORT EAT_EA = 0xFFEE;
constexpr USHORT EAT_MVMT = 0xFFDF;
constexpr USHORT EAT_MVST = 0xFFDE;
constexpr USHORT EAT_ASN1 = 0xFFDD;

// Deepest nesting the decoders follow. An EA file numbers six levels of
// parts below the root; a multi-valued part that would put its entries
// deeper is invalid and its entries are not decoded.
constexpr ULONG EA_MAX_DEPTH = 6;

// One node of the decode tree of an EA value ("Decode Structure").
struct EDC {
  ULONG MyType;     // type class
  ULONG ValidVal;   // validity code
  USHORT NumEntry;  // entry count of a multi-valued node
  BYTE* Value;      // owned: data of a simple node, header words of a
                    // multi-valued node, the whole raw value of an opaque node
  ULONG Level;      // depth as read back from an EA file (0 for the root)
  EDC* Next;
  EDC* Child;
  EDC* Parent;
  USHORT Type;      // EA type word
  USHORT ValueLen;  // bytes in Value
  USHORT CodePage;  // of a multi-valued node, 0 when its header has none
};

// One extended attribute in memory ("EA Hold Structure").
struct HoldFEA {
  BYTE Flag;        // flag byte as the file system reports it (0x80: needed)
  BYTE NameLen;     // name length without the zero
  USHORT ValueLen;  // raw value length
  PSZ Name;         // owned, zero-terminated
  BYTE* Value;      // owned raw value, type word first; NULL in deletion records
  ULONG ValidVal;   // validity code of the whole value
  ULONG MyType;     // type class of the whole value
  USHORT EAType;    // type word of the value
  EDC* Decode;      // owned decode tree
  HoldFEA* Next;
};

// Request record of one EA operation. Names are owned; each EA file name
// goes with its handle (0 while not open).
struct EAT {
  ULONG Function;    // 1-11: View, Copy, Test, Save, Move, Split, Join,
                     // Compare, Update, Compare to Save, Delete
  ULONG Scope;       // 1-11, see IniEAGetNextName
  PSZ Source;        // root of the walk (file, path or drive)
  PSZ Target;
  PSZ EAFile1;
  PSZ EAFile2;
  HINI hiniEA1;
  HINI hiniEA2;
  HWND hwndProgress;  // progress box 701 while shown
  PSZ Current;        // name being processed: the application in an EA file
  PSZ Matched;        // Current mapped onto the target
  HoldFEA* Holds;     // attributes of Current
};

// One directory of the walk.
struct DIRTREE {
  PSZ Name;  // owned full path; no trailing backslash unless the root has one
  DIRTREE* Parent;
  DIRTREE* Previous;
  DIRTREE* Next;
  DIRTREE* ChildList;  // first subdirectory
};

// ---- Globals ---------------------------------------------------------------

// EA state of the profile last opened with IniEAOpenPrf: 1 when it is, or
// is to become, an EA file. IniEAClosePrf marks the file it closes by it.
extern BOOL fEANewFile;
// EA state of the file shown in the main window (the copy tool: of its input).
extern BOOL fEACurrentFile;
// Root of the walker's directory tree, NULL when no walk is under way.
extern DIRTREE* pdtRoot;

// The EA settings the library reads: "EA Ignore No EAs" (View writes
// nothing for a name without attributes), "EA File Include Hidden" and
// "EA File Include System" (which files the walk lists). The main program
// reads them from its settings; elsewhere they keep their defaults.
extern LONG fEAFileNo, fEAFileHid, fEAFileSys;

// Error state of the host program (both programs keep one, with these
// types): the return code of the last failing system call, and the
// supplemental error text (owned, allocated with IniMalloc) that the first
// failure with a name at hand stores.
extern std::atomic<ULONG> aprDosErr;
extern PSZ pchErrorText;

// ---- EA-aware profile open and close ----------------------------------------

// Opens a profile and takes off the header mark of an EA file. wantEA is
// the EA state for a file that does not exist yet or is empty. Returns the
// handle (-1/-2 for the live pair), or 0 for a null name or a failed open.
// Sets fEANewFile to the file's EA state.
HINI IniEAOpenPrf(PCSZ pszFileName, BOOL wantEA);
// Closes the profile; with a name and fEANewFile 1 the file is marked.
// Returns 0, or 1 when the close or the marking failed (reported).
ULONG IniEAClosePrf(HINI hini, PCSZ pszFileName);

constexpr ULONG EA_FIX_RESTORE = 1;
constexpr ULONG EA_FIX_MARK = 2;
// Action 1 takes the header mark off, action 2 puts it on (when fEANewFile
// is 1). Returns 0 done (or marking not wanted), 1 not a marked EA file or
// not writable here, 2 the file is empty, -1 a failure (reported).
LONG IniEAFixFile(ULONG action, PCSZ pszFileName);

// Keys of an application that belong to the same extended attribute as
// *ppszKey (the same text up to the first "("). first 1 starts with the
// chosen key; each result 1 sets *ppszKey to the next related key, valid
// until the call that returns 0 (the end) or -1 (a failure, reported).
LONG IniEAFindRelated(HINI hini, PCSZ pszApp, PCSZ* ppszKey, BOOL first);

// ---- EA values and decode trees --------------------------------------------

ULONG IniEAGetType(USHORT usType);     // type class 1-5
PCSZ IniEAReturnType(USHORT usType);   // "Binary" ... "ASN1", else "Unknown"
PCSZ IniEAErrorName(ULONG ulValid);    // text of a validity code
// A new zeroed node (ValidVal 1), linked as the parent's first child when it
// has none and as the previous sibling's Next. NULL on a memory failure.
EDC* IniEAAllocEDC(EDC* pedcParent, EDC* pedcPrevious, USHORT usType, ULONG ulClass);
// Builds the decode tree of a held attribute and sets its EAType, MyType and
// ValidVal. 0, or 1 on a memory failure.
ULONG IniEAValidateEA(HoldFEA* phfea);
// Decoders of one element. *ppbPos is the position in the value, *pusRemain
// the bytes from the element's first byte to the value's end. 0, or 1 on a
// memory failure.
ULONG IniEAValidateSimple(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain);
ULONG IniEAValidateMvmt(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain);
ULONG IniEAValidateMvst(EDC* pedc, const BYTE** ppbPos, USHORT* pusRemain);
// Rebuilds Value and ValueLen from the decode tree. 0 (also without a tree),
// 1 on a memory failure, 2 when the value would pass 65535 bytes (the
// record is then left without a value).
ULONG IniEABuildEA(HoldFEA* phfea);
void IniEAFreeEDC(HoldFEA* phfea);
void IniEAFreeHoldEA(EAT* peat);

// ---- EA files ----------------------------------------------------------------

// Writes "Type" and "Name" of "EA Control". 0, or 1312.
ULONG IniEAAddControl(HINI hini, ULONG ulScope, PCSZ pszRoot);
// Reads the control record of EA file 1 into Source (which 1) or of EA
// file 2 into Target (which 2), and "Type" into Scope. 0, 1326 no control
// record, 1319, 1327, or 1 on a memory failure. Reports nothing.
ULONG IniEAGetControl(EAT* peat, ULONG which);
// Writes the hold list of Current into EA file 1 or 2. 0, 1333, 1347, 1312.
ULONG IniEAAddToIni(EAT* peat, ULONG which);
// Reads the application of Current (which 3) or Matched (which 4) into a
// new hold list. 0 no such application, 1 a list was built, or 1334, 1338,
// 1319, 1320, 1321, 1322, 1323 (and 1 stands for success, so a memory
// failure gives 1303, already reported by the allocator).
ULONG IniEAGetFromIni(EAT* peat, HINI hini, ULONG which);
// qsort comparator over an array of key-name pointers (PCSZ elements).
int IniQsort(const void* pv1, const void* pv2);

// ---- Directory walker and EA input/output on files ---------------------------

// Hands out the names of the request's scope one per call, below its source
// (which 1) or target (which 2), into Current. 1 a name, 0 the end (tree
// freed), -1 memory, 1313, 1314, 1337.
LONG IniEAGetNextName(BOOL first, ULONG which, EAT* peat);
void IniEAFreeDirTree();
// Maps Current onto the target into Matched; with check, only when it
// exists. 0, 1336, 1313, 1337, or 1 on a memory failure.
ULONG IniEAFindMatch(EAT* peat, BOOL check);
// Appends every attribute of Current to the hold list. 0, 1332, 1324,
// 1316, 1317, or 1 on a memory failure.
ULONG IniEAGetEA(EAT* peat);
// Makes the attributes of Current (which 3) or Matched (which 4) equal to
// the hold list. 0, 1335, 1324, 1346, 1316, 1317, or 1 on a memory failure.
ULONG IniEAAddToFile(EAT* peat, ULONG which);
