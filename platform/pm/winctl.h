// The standard controls of the window model: static texts, buttons, entry
// fields, list boxes, drop-down lists, multi-line edits, containers, title
// bars, number fields, the PM-style file dialog and the toolbar.
//
// Each control is a window class (WC_LISTBOX, WC_ENTRYFIELD ...) whose
// procedure keeps the control's whole state in a record of its own attached
// to the window (pmctl.h). The state is the truth: a presenter draws it and
// the headless driver reads it through the accessors at the end of this
// header, from any thread. Messages, results and notifications carry PM's
// numeric values, because the program stores and compares them.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/pmctl.h"
#include "platform/pm/pmdef.h"

// Registers every control class. It runs when the program starts; the
// window model may call it again (from WinInitialize) whenever its classes
// may have been reset; each call registers the same procedures again.
BOOL PlatCtlRegisterClasses();

// ---------------------------------------------------------------------------
// Buttons (BS_* styles are in pmdef.h, BN_* and the other BM_* in pmctl.h).
constexpr ULONG BM_QUERYCHECKINDEX = 0x0121;

// Static controls.
constexpr ULONG SS_TEXT = 0x0001;
constexpr ULONG SS_GROUPBOX = 0x0002;
constexpr ULONG SS_ICON = 0x0003;
constexpr ULONG SS_BITMAP = 0x0004;
constexpr ULONG SS_FGNDRECT = 0x0005;
constexpr ULONG SS_HALFTONERECT = 0x0006;
constexpr ULONG SS_BKGNDRECT = 0x0007;
constexpr ULONG SS_FGNDFRAME = 0x0008;
constexpr ULONG SS_HALFTONEFRAME = 0x0009;
constexpr ULONG SS_BKGNDFRAME = 0x000A;
constexpr ULONG SS_SYSICON = 0x000B;
constexpr ULONG SS_AUTOSIZE = 0x0040;
constexpr ULONG DT_LEFT = 0x0000;
constexpr ULONG DT_CENTER = 0x0100;
constexpr ULONG DT_RIGHT = 0x0200;
constexpr ULONG DT_TOP = 0x0000;
constexpr ULONG DT_VCENTER = 0x0400;
constexpr ULONG DT_BOTTOM = 0x0800;
constexpr ULONG DT_WORDBREAK = 0x4000;
constexpr ULONG SM_SETHANDLE = 0x0100;
constexpr ULONG SM_QUERYHANDLE = 0x0101;

// Title bars.
constexpr ULONG TBM_SETHILITE = 0x01E3;
constexpr ULONG TBM_QUERYHILITE = 0x01E4;

// ---------------------------------------------------------------------------
// Entry fields.
constexpr ULONG ES_LEFT = 0x0000;
constexpr ULONG ES_CENTER = 0x0001;
constexpr ULONG ES_RIGHT = 0x0002;
constexpr ULONG ES_AUTOSCROLL = 0x0004;
constexpr ULONG ES_MARGIN = 0x0008;
constexpr ULONG ES_AUTOTAB = 0x0010;
constexpr ULONG ES_READONLY = 0x0020;
constexpr ULONG ES_COMMAND = 0x0040;
constexpr ULONG ES_UNREADABLE = 0x0080;
constexpr ULONG ES_AUTOSIZE = 0x0200;

constexpr ULONG EM_QUERYCHANGED = 0x0140;
constexpr ULONG EM_QUERYSEL = 0x0141;
constexpr ULONG EM_SETSEL = 0x0142;
constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
constexpr ULONG EM_CUT = 0x0144;
constexpr ULONG EM_COPY = 0x0145;
constexpr ULONG EM_CLEAR = 0x0146;
constexpr ULONG EM_PASTE = 0x0147;
constexpr ULONG EM_QUERYFIRSTCHAR = 0x0148;
constexpr ULONG EM_SETFIRSTCHAR = 0x0149;
constexpr ULONG EM_QUERYREADONLY = 0x014A;
constexpr ULONG EM_SETREADONLY = 0x014B;
constexpr ULONG EM_SETINSERTMODE = 0x014C;

constexpr USHORT EN_SETFOCUS = 0x0001;
constexpr USHORT EN_KILLFOCUS = 0x0002;
constexpr USHORT EN_CHANGE = 0x0004;
constexpr USHORT EN_SCROLL = 0x0008;
constexpr USHORT EN_MEMERROR = 0x0010;
constexpr USHORT EN_OVERFLOW = 0x0020;
constexpr USHORT EN_INSERTMODETOGGLE = 0x0040;

// An entry field created without a limit takes this many characters.
constexpr ULONG ENTRY_DEFAULT_LIMIT = 32;
// The largest limit an entry field accepts; a larger one is refused with
// EN_MEMERROR, as a field whose buffer cannot be had.
constexpr ULONG ENTRY_MAX_LIMIT = 32767;

// ---------------------------------------------------------------------------
// List boxes and drop-down lists.
constexpr ULONG LS_MULTIPLESEL = 0x00000001;
constexpr ULONG LS_OWNERDRAW = 0x00000002;
constexpr ULONG LS_NOADJUSTPOS = 0x00000004;
constexpr ULONG LS_HORZSCROLL = 0x00000008;
constexpr ULONG LS_EXTENDEDSEL = 0x00000010;

constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
constexpr ULONG LM_INSERTITEM = 0x0161;
constexpr ULONG LM_SETTOPINDEX = 0x0162;
constexpr ULONG LM_DELETEITEM = 0x0163;
constexpr ULONG LM_SELECTITEM = 0x0164;
constexpr ULONG LM_QUERYSELECTION = 0x0165;
constexpr ULONG LM_SETITEMTEXT = 0x0166;
constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
constexpr ULONG LM_QUERYITEMTEXT = 0x0168;
constexpr ULONG LM_SETITEMHANDLE = 0x0169;
constexpr ULONG LM_QUERYITEMHANDLE = 0x016A;
constexpr ULONG LM_SEARCHSTRING = 0x016B;
constexpr ULONG LM_SETITEMHEIGHT = 0x016C;
constexpr ULONG LM_QUERYTOPINDEX = 0x016D;
constexpr ULONG LM_DELETEALL = 0x016E;
// Inserts many items in one call: mp1 points to an LBOXINFO, mp2 to its
// ulItemCount texts. The items go in as that many LM_INSERTITEMs at
// lItemIndex would put them (at an index: at it, the next index and so
// on, so the batch keeps its order), in one step; the answer is the number
// inserted, fewer than asked when the list was full or a text was refused
// (the texts after it are not inserted).
constexpr ULONG LM_INSERTMULTITEMS = 0x016F;

struct LBOXINFO {
  LONG lItemIndex;     // an index, LIT_END, LIT_SORTASCENDING or LIT_SORTDESCENDING
  ULONG ulItemCount;   // texts at mp2
  ULONG reserved;
  ULONG reserved2;
};

constexpr SHORT LIT_CURSOR = -4;
constexpr SHORT LIT_ERROR = -3;
constexpr SHORT LIT_MEMERROR = -2;
constexpr SHORT LIT_NONE = -1;
constexpr SHORT LIT_FIRST = -1;
constexpr SHORT LIT_END = -1;
constexpr SHORT LIT_SORTASCENDING = -2;
constexpr SHORT LIT_SORTDESCENDING = -3;

constexpr USHORT LSS_SUBSTRING = 0x0001;
constexpr USHORT LSS_PREFIX = 0x0002;
constexpr USHORT LSS_CASESENSITIVE = 0x0004;

constexpr USHORT LN_SELECT = 1;
constexpr USHORT LN_SETFOCUS = 2;
constexpr USHORT LN_KILLFOCUS = 3;
constexpr USHORT LN_SCROLL = 4;
constexpr USHORT LN_ENTER = 5;

// Scroll-bar commands (WM_VSCROLL / WM_HSCROLL, high half of mp2).
constexpr USHORT SB_LINEUP = 1;
constexpr USHORT SB_LINELEFT = 1;
constexpr USHORT SB_LINEDOWN = 2;
constexpr USHORT SB_LINERIGHT = 2;
constexpr USHORT SB_PAGEUP = 3;
constexpr USHORT SB_PAGELEFT = 3;
constexpr USHORT SB_PAGEDOWN = 4;
constexpr USHORT SB_PAGERIGHT = 4;
constexpr USHORT SB_SLIDERTRACK = 5;
constexpr USHORT SB_SLIDERPOSITION = 6;
constexpr USHORT SB_ENDSCROLL = 7;

// The longest item text a list keeps; a longer one is refused (LIT_ERROR).
constexpr ULONG LIST_MAX_ITEM = 65535;
// The most items a list holds; one more is refused with LIT_MEMERROR.
constexpr ULONG LIST_MAX_ITEMS = 32767;

// Drop-down lists (WC_COMBOBOX).
constexpr ULONG CBS_SIMPLE = 0x0001;
constexpr ULONG CBS_DROPDOWN = 0x0002;
constexpr ULONG CBS_DROPDOWNLIST = 0x0004;
constexpr ULONG CBM_SHOWLIST = 0x0170;
constexpr ULONG CBM_HILITE = 0x0171;
constexpr ULONG CBM_ISLISTSHOWING = 0x0172;
constexpr USHORT CBN_EFCHANGE = 1;
constexpr USHORT CBN_EFSCROLL = 2;
constexpr USHORT CBN_MEMERROR = 3;
constexpr USHORT CBN_LBSELECT = 4;
constexpr USHORT CBN_LBSCROLL = 5;
constexpr USHORT CBN_SHOWLIST = 6;
constexpr USHORT CBN_ENTER = 7;

// ---------------------------------------------------------------------------
// Multi-line edits. Offsets (insertion points) count every character of the
// text, a line end "\n" as one; a line runs from its first character up to
// and including its "\n". The line after a final "\n" is an empty line.
using IPT = LONG;
using PIPT = IPT*;

constexpr ULONG MLS_WORDWRAP = 0x00000001;
constexpr ULONG MLS_BORDER = 0x00000002;
constexpr ULONG MLS_VSCROLL = 0x00000004;
constexpr ULONG MLS_HSCROLL = 0x00000008;
constexpr ULONG MLS_READONLY = 0x00000010;
constexpr ULONG MLS_IGNORETAB = 0x00000020;
constexpr ULONG MLS_DISABLEUNDO = 0x00000040;

constexpr ULONG MLM_SETTEXTLIMIT = 0x01B0;
constexpr ULONG MLM_QUERYTEXTLIMIT = 0x01B1;
constexpr ULONG MLM_SETFORMATRECT = 0x01B2;
constexpr ULONG MLM_QUERYFORMATRECT = 0x01B3;
constexpr ULONG MLM_SETWRAP = 0x01B4;
constexpr ULONG MLM_QUERYWRAP = 0x01B5;
constexpr ULONG MLM_SETTABSTOP = 0x01B6;
constexpr ULONG MLM_QUERYTABSTOP = 0x01B7;
constexpr ULONG MLM_SETREADONLY = 0x01B8;
constexpr ULONG MLM_QUERYREADONLY = 0x01B9;
constexpr ULONG MLM_QUERYCHANGED = 0x01BA;
constexpr ULONG MLM_SETCHANGED = 0x01BB;
constexpr ULONG MLM_QUERYLINECOUNT = 0x01BC;
constexpr ULONG MLM_CHARFROMLINE = 0x01BD;
constexpr ULONG MLM_LINEFROMCHAR = 0x01BE;
constexpr ULONG MLM_QUERYLINELENGTH = 0x01BF;
constexpr ULONG MLM_QUERYTEXTLENGTH = 0x01C0;
constexpr ULONG MLM_FORMAT = 0x01C1;
constexpr ULONG MLM_SETIMPORTEXPORT = 0x01C2;
constexpr ULONG MLM_IMPORT = 0x01C3;
constexpr ULONG MLM_EXPORT = 0x01C4;
constexpr ULONG MLM_DELETE = 0x01C6;
constexpr ULONG MLM_QUERYFORMATLINELENGTH = 0x01C7;
constexpr ULONG MLM_QUERYFORMATTEXTLENGTH = 0x01C8;
constexpr ULONG MLM_INSERT = 0x01C9;
constexpr ULONG MLM_SETSEL = 0x01CA;
constexpr ULONG MLM_QUERYSEL = 0x01CB;
constexpr ULONG MLM_QUERYSELTEXT = 0x01CC;
constexpr ULONG MLM_QUERYUNDO = 0x01CD;
constexpr ULONG MLM_UNDO = 0x01CE;
constexpr ULONG MLM_RESETUNDO = 0x01CF;
constexpr ULONG MLM_QUERYFONT = 0x01D0;
constexpr ULONG MLM_SETFONT = 0x01D1;
constexpr ULONG MLM_QUERYFIRSTCHAR = 0x01D6;
constexpr ULONG MLM_SETFIRSTCHAR = 0x01D7;
constexpr ULONG MLM_CUT = 0x01D8;
constexpr ULONG MLM_COPY = 0x01D9;
constexpr ULONG MLM_PASTE = 0x01DA;
constexpr ULONG MLM_CLEAR = 0x01DB;
constexpr ULONG MLM_ENABLEREFRESH = 0x01DC;
constexpr ULONG MLM_DISABLEREFRESH = 0x01DD;
constexpr ULONG MLM_QUERYIMPORTEXPORT = 0x01DF;

constexpr USHORT MLFQS_MINMAXSEL = 0;
constexpr USHORT MLFQS_MINSEL = 1;
constexpr USHORT MLFQS_MAXSEL = 2;
constexpr USHORT MLFQS_ANCHORSEL = 3;
constexpr USHORT MLFQS_CURSORSEL = 4;

constexpr ULONG MLFIE_CFTEXT = 0;   // "\r\n" line ends outside, "\n" inside
constexpr ULONG MLFIE_NOTRANS = 1;  // taken as it stands
constexpr ULONG MLFIE_WINFMT = 2;   // as MLFIE_CFTEXT

constexpr USHORT MLN_OVERFLOW = 0x0001;
constexpr USHORT MLN_TEXTOVERFLOW = 0x0004;
constexpr USHORT MLN_VSCROLL = 0x0005;
constexpr USHORT MLN_HSCROLL = 0x0006;
constexpr USHORT MLN_CHANGE = 0x0007;
constexpr USHORT MLN_SETFOCUS = 0x0008;
constexpr USHORT MLN_KILLFOCUS = 0x0009;
constexpr USHORT MLN_MEMERROR = 0x000C;

// Font attributes as MLM_SETFONT / MLM_QUERYFONT exchange them.
constexpr USHORT FATTR_SEL_ITALIC = 0x0001;
constexpr USHORT FATTR_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FATTR_SEL_OUTLINE = 0x0008;
constexpr USHORT FATTR_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FATTR_SEL_BOLD = 0x0020;
struct FATTRS {
  USHORT usRecordLength = sizeof(FATTRS);
  USHORT fsSelection = 0;
  LONG lMatch = 0;
  char szFacename[32] = {};
  USHORT idRegistry = 0;
  USHORT usCodePage = 0;
  LONG lMaxBaselineExt = 0;
  LONG lAveCharWidth = 0;
  USHORT fsType = 0;
  USHORT fsFontUse = 0;
};

// Headless metrics of list and edit controls: one character cell is this
// wide and high, lines counted from the top of the window.
constexpr LONG CTL_CHAR_CX = 8;
constexpr LONG CTL_CHAR_CY = 16;

// ---------------------------------------------------------------------------
// Containers. Records are allocated by the container with the caller's
// extra bytes after the RECORDCORE; the container keeps its own copy of
// each record's text, taken at insert and at CMA_TEXTCHANGED, which any
// thread may read through PlatCtlCnrRecords.
constexpr ULONG CCS_EXTENDSEL = 0x00000001;
constexpr ULONG CCS_MULTIPLESEL = 0x00000002;
constexpr ULONG CCS_SINGLESEL = 0x00000004;
constexpr ULONG CCS_AUTOPOSITION = 0x00000008;
constexpr ULONG CCS_VERIFYPOINTERS = 0x00000010;
constexpr ULONG CCS_READONLY = 0x00000020;
constexpr ULONG CCS_MINIRECORDCORE = 0x00000040;

constexpr ULONG CV_TEXT = 0x00000001;
constexpr ULONG CV_NAME = 0x00000002;
constexpr ULONG CV_ICON = 0x00000004;
constexpr ULONG CV_DETAIL = 0x00000008;
constexpr ULONG CV_FLOW = 0x00000010;
constexpr ULONG CV_MINI = 0x00000020;
constexpr ULONG CV_TREE = 0x00000040;
constexpr ULONG CA_CONTAINERTITLE = 0x00000200;
constexpr ULONG CA_TITLESEPARATOR = 0x00004000;

constexpr ULONG CM_ALLOCRECORD = 0x0331;
constexpr ULONG CM_ARRANGE = 0x0332;
constexpr ULONG CM_ERASERECORD = 0x0333;
constexpr ULONG CM_FREERECORD = 0x0336;
constexpr ULONG CM_INSERTRECORD = 0x0339;
constexpr ULONG CM_INVALIDATERECORD = 0x033B;
constexpr ULONG CM_QUERYCNRINFO = 0x033D;
constexpr ULONG CM_QUERYRECORD = 0x0340;
constexpr ULONG CM_QUERYRECORDEMPHASIS = 0x0341;
constexpr ULONG CM_REMOVERECORD = 0x0346;
constexpr ULONG CM_SETCNRINFO = 0x0349;
constexpr ULONG CM_SETRECORDEMPHASIS = 0x034A;
constexpr ULONG CM_SORTRECORD = 0x034B;

constexpr USHORT CN_ENTER = 106;
constexpr USHORT CN_EMPHASIS = 108;
constexpr USHORT CN_KILLFOCUS = 109;
constexpr USHORT CN_SETFOCUS = 112;
constexpr USHORT CN_CONTEXTMENU = 119;

constexpr ULONG CRA_SELECTED = 0x00000001;
constexpr ULONG CRA_TARGET = 0x00000002;
constexpr ULONG CRA_CURSORED = 0x00000004;
constexpr ULONG CRA_INUSE = 0x00000008;
constexpr ULONG CRA_RECORDREADONLY = 0x00000040;

// CM_QUERYRECORD / CM_QUERYRECORDEMPHASIS / CM_INSERTRECORD placements.
constexpr USHORT CMA_FIRST = 0x0010;
constexpr USHORT CMA_LAST = 0x0020;
constexpr USHORT CMA_END = 0x0040;
constexpr USHORT CMA_PREV = 0x0080;
constexpr USHORT CMA_NEXT = 0x0100;
constexpr USHORT CMA_TOP = 0x0001;
constexpr USHORT CMA_BOTTOM = 0x0002;
constexpr USHORT CMA_ITEMORDER = 0x0001;
// CM_REMOVERECORD / CM_INVALIDATERECORD flags.
constexpr USHORT CMA_FREE = 0x0001;
constexpr USHORT CMA_REPOSITION = 0x0002;
constexpr USHORT CMA_INVALIDATE = 0x0004;
constexpr USHORT CMA_NOREPOSITION = 0x0008;
constexpr USHORT CMA_ERASE = 0x0010;
constexpr USHORT CMA_TEXTCHANGED = 0x2000;
// CM_SETCNRINFO field flags.
constexpr ULONG CMA_PSORTRECORD = 0x0001;
constexpr ULONG CMA_CNRTITLE = 0x0008;
constexpr ULONG CMA_FLWINDOWATTR = 0x0010;

struct RECORDCORE {
  ULONG cb = sizeof(RECORDCORE);
  ULONG flRecordAttr = 0;          // CRA_*
  POINTL ptlIcon;
  RECORDCORE* preccNextRecord = nullptr;
  PSZ pszIcon = nullptr;
  HPOINTER hptrIcon = 0;
  HPOINTER hptrMiniIcon = 0;
  uintptr_t hbmBitmap = 0;
  uintptr_t hbmMiniBitmap = 0;
  void* pTreeItemDesc = nullptr;
  PSZ pszText = nullptr;           // the text view's text
  PSZ pszName = nullptr;
  PSZ pszTree = nullptr;
};
using PRECORDCORE = RECORDCORE*;

struct RECORDINSERT {
  ULONG cb = sizeof(RECORDINSERT);
  PRECORDCORE pRecordOrder = reinterpret_cast<PRECORDCORE>(static_cast<uintptr_t>(CMA_END));
  PRECORDCORE pRecordParent = nullptr;
  ULONG fInvalidateRecord = 0;
  ULONG zOrder = CMA_TOP;
  ULONG cRecordsInsert = 1;
};

// The comparator of CM_SORTRECORD: negative, 0 or positive.
using PFNCNRSORT = SHORT (*)(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);

struct CNRINFO {
  ULONG cb = sizeof(CNRINFO);
  PVOID pSortRecord = nullptr;
  PVOID pFieldInfoLast = nullptr;
  PVOID pFieldInfoObject = nullptr;
  PSZ pszCnrTitle = nullptr;
  ULONG flWindowAttr = 0;
  POINTL ptlOrigin;
  ULONG cDelta = 0;
  ULONG cRecords = 0;
};

// CN_EMPHASIS carries this record (mp2).
struct NOTIFYRECORDEMPHASIS {
  HWND hwndCnr = 0;
  PRECORDCORE pRecord = nullptr;
  ULONG fEmphasisMask = 0;
};

// ---------------------------------------------------------------------------
// Number fields (WC_SPINBUTTON).
constexpr ULONG SPBS_NUMERICONLY = 0x00000004;
constexpr ULONG SPBS_MASTER = 0x00000010;
constexpr ULONG SPBM_QUERYLIMITS = 0x0201;
constexpr ULONG SPBM_SETTEXTLIMIT = 0x0202;
constexpr ULONG SPBM_SPINUP = 0x0203;
constexpr ULONG SPBM_SPINDOWN = 0x0204;
constexpr ULONG SPBM_QUERYVALUE = 0x0205;
constexpr ULONG SPBM_SETLIMITS = 0x0207;
constexpr ULONG SPBM_SETCURRENTVALUE = 0x0208;
constexpr USHORT SPBQ_UPDATEIFVALID = 0;
constexpr USHORT SPBQ_ALWAYSUPDATE = 1;
constexpr USHORT SPBQ_DONOTUPDATE = 3;
constexpr USHORT SPBN_UPARROW = 0x20A;
constexpr USHORT SPBN_DOWNARROW = 0x20B;
constexpr USHORT SPBN_CHANGE = 0x20D;

// ---------------------------------------------------------------------------
// Accessors for the headless driver, the presenter and tests. Each reads or
// acts on the control's own record under its lock and may be called from
// any thread. On a window that is not a control of the kind they give the
// empty answer (no items, -1, "").
std::vector<std::string> PlatCtlListItems(HWND hwndList);          // list box or drop-down list
std::vector<LONG> PlatCtlListSelection(HWND hwndList);             // selected indexes, ascending
LONG PlatCtlListTopIndex(HWND hwndList);
LONG PlatCtlListHorzOffset(HWND hwndList);                         // horizontal scroll, in characters
// The user selects item index with a click (the list's owner gets LN_SELECT,
// or CBN_LBSELECT from a drop-down list), or double-clicks it (LN_ENTER too).
// Posted into the list's thread.
BOOL PlatCtlUserSelectItem(HWND hwndList, LONG index, BOOL fEnter);

struct PlatCtlTextSel {
  LONG anchor = 0;
  LONG cursor = 0;
};
std::string PlatCtlEntryText(HWND hwndEntry);
PlatCtlTextSel PlatCtlEntrySel(HWND hwndEntry);
ULONG PlatCtlEntryLimit(HWND hwndEntry);

std::string PlatCtlMleText(HWND hwndMle);
PlatCtlTextSel PlatCtlMleSel(HWND hwndMle);
BOOL PlatCtlMleInsertMode(HWND hwndMle);
BOOL PlatCtlMleRefreshing(HWND hwndMle);
// The user's insert key: switches between insert and overwrite mode.
BOOL PlatCtlMleSetInsertMode(HWND hwndMle, BOOL fInsert);
// Where a click at (x, y) of the window lands (headless metrics above).
LONG PlatCtlMlePosFromPoint(HWND hwndMle, LONG x, LONG y);

USHORT PlatCtlButtonCheck(HWND hwndButton);  // 0, 1 (or 2 for three-state)
BOOL PlatCtlTitleHilite(HWND hwndTitle);

struct PlatCtlCnrRecord {
  PRECORDCORE record = nullptr;
  std::string text;
  ULONG emphasis = 0;  // CRA_*
};
std::vector<PlatCtlCnrRecord> PlatCtlCnrRecords(HWND hwndCnr);  // in item order
// The user selects (or deselects) a record: the owner gets CN_EMPHASIS.
BOOL PlatCtlUserSelectRecord(HWND hwndCnr, PRECORDCORE record, BOOL fSelect);

LONG PlatCtlSpinValue(HWND hwndSpin);
