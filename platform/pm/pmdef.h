// Types, parameter packing and constants of the window model. The numeric
// values are the ones PM programs rely on (WM_USER = 0x1000, WM_COMMAND =
// 0x20, MBID_YES = 6 ...), so that stored message numbers, command sources
// and key flags mean what the program's code expects.
#pragma once

#include <cstdint>

#include "platform/os2def.h"

// ---------------------------------------------------------------------------
// Handles and parameters. Handles are integers printable with "%X";
// message parameters are pointer-sized.
using MPARAM = void*;
using MRESULT = void*;
using HPOINTER = uintptr_t;
using HACCEL = uintptr_t;
using HMODULE = ULONG;
using HSTR = uintptr_t;
using HSWITCH = uintptr_t;
using HPS = uintptr_t;
using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Zero is also the default of the window fields in SWP, QMSG and MENUITEM, so a freshly made
// record refers to no window until someone fills it in.
constexpr HWND NULLHANDLE = 0;
constexpr HWND HWND_OBJECT = 2;  // the object desktop: parent of object windows
// Placement values that stand where a sibling's handle could be given, as in hwndInsertBehind. A
// real window must not get handle 2, 3 or 4, or it could not be told apart from these.
constexpr HWND HWND_TOP = 3;
constexpr HWND HWND_BOTTOM = 4;

// The detour through uintptr_t widens with zeros, because ULONG is unsigned. LONGFROMMP gives the
// same number back.
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(l)); }
// A negative SHORT arrives as its unsigned pattern: MIT_END (-1) is packed as 0xFFFF. The receiver
// must cast the half back to SHORT before comparing it with a negative constant.
inline MPARAM MPFROMSHORT(USHORT s) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(s)); }
// Both halves become ULONG before the shift, so a high half with its top bit set is not shifted
// into the sign of an int. For example lo 0x0020 and hi 0x8004 give 0x80040020, which SHORT1FROMMP
// and SHORT2FROMMP split again.
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
  return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16)));
}
// A handle travels at full pointer width. Read it back with HWNDFROMMP, since LONGFROMMP would
// narrow it to a ULONG.
inline MPARAM MPFROMHWND(HWND h) { return reinterpret_cast<MPARAM>(h); }
// Packs the address and copies nothing, so the data must live until the receiver has finished with
// it, which for a posted message is after the post returns. The const is lost on the way: a
// receiver must not write through a pointer to an object that was defined const.
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMCHAR(UCHAR c) { return MPFROMSHORT(c); }
inline constexpr MPARAM MPVOID = nullptr;
// Keeps just the part that fits a ULONG. Pointers go through PVOIDFROMMP instead, which loses no
// bits.
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(reinterpret_cast<uintptr_t>(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((reinterpret_cast<uintptr_t>(mp) >> 16) & 0xFFFF); }
inline UCHAR CHAR1FROMMP(MPARAM mp) { return static_cast<UCHAR>(reinterpret_cast<uintptr_t>(mp) & 0xFF); }
inline UCHAR CHAR2FROMMP(MPARAM mp) { return static_cast<UCHAR>((reinterpret_cast<uintptr_t>(mp) >> 8) & 0xFF); }
// The names count bytes from 1, while the WM_CHAR layout below counts them from 0. With mp1 =
// 0x1E010002, CHAR3FROMMP yields the repeat count 0x01, CHAR4FROMMP the scan code 0x1E, and
// SHORT1FROMMP the flags 0x0002 (KC_VIRTUALKEY).
inline UCHAR CHAR3FROMMP(MPARAM mp) { return static_cast<UCHAR>((reinterpret_cast<uintptr_t>(mp) >> 16) & 0xFF); }
inline UCHAR CHAR4FROMMP(MPARAM mp) { return static_cast<UCHAR>((reinterpret_cast<uintptr_t>(mp) >> 24) & 0xFF); }
inline HWND HWNDFROMMP(MPARAM mp) { return reinterpret_cast<HWND>(mp); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline MRESULT MRFROMLONG(ULONG l) { return reinterpret_cast<MRESULT>(static_cast<uintptr_t>(l)); }
inline MRESULT MRFROMSHORT(USHORT s) { return reinterpret_cast<MRESULT>(static_cast<uintptr_t>(s)); }
// Can hand the work to the MPARAM packer because MPARAM and MRESULT are the same type, void*. For
// the same reason the compiler does not notice when the two are mixed up.
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi) { return MPFROM2SHORT(lo, hi); }
inline MRESULT MRFROMP(const void* p) { return const_cast<void*>(p); }
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return SHORT1FROMMP(mr); }
inline USHORT SHORT2FROMMR(MRESULT mr) { return SHORT2FROMMP(mr); }
inline void* PVOIDFROMMR(MRESULT mr) { return mr; }
inline USHORT LOUSHORT(ULONG l) { return static_cast<USHORT>(l & 0xFFFF); }
inline USHORT HIUSHORT(ULONG l) { return static_cast<USHORT>(l >> 16); }
// The inverse of LOUSHORT and HIUSHORT: MAKEULONG(0x0020, 0x8004) is 0x80040020, and the two take
// it apart into the same halves.
inline ULONG MAKEULONG(USHORT lo, USHORT hi) { return static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16); }

// ---------------------------------------------------------------------------
// Records.
struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

// The height is yTop - yBottom. Going to a top-left system means flipping against the height of
// the area: in an area 100 high, a rectangle with yBottom 10 and yTop 30 has its upper edge at 100
// - 30 = 70 from the top.
struct RECTL {  // bottom-left origin: yBottom < yTop
  LONG xLeft = 0;
  LONG yBottom = 0;
  LONG xRight = 0;
  LONG yTop = 0;
};

// The sizes come before the position and y before x, the reverse of the usual x, y, cx, cy
// argument order. Fill the record by field name, because a positional initialiser in argument
// order compiles and swaps the values.
struct SWP {
  ULONG fl = 0;  // SWP_* state flags: SWP_MINIMIZE / SWP_MAXIMIZE / SWP_HIDE describe the state
  LONG cy = 0;
  LONG cx = 0;
  LONG y = 0;
  LONG x = 0;
  // The sibling to be placed behind, or HWND_TOP or HWND_BOTTOM. It has a meaning when fl contains
  // SWP_ZORDER.
  HWND hwndInsertBehind = 0;
  HWND hwnd = 0;
  ULONG ulReserved1 = 0;
  ULONG ulReserved2 = 0;
};

struct QMSG {
  HWND hwnd = 0;
  // The default 0 equals WM_NULL, so an unfilled record reads as a message that asks for nothing.
  ULONG msg = 0;
  MPARAM mp1 = nullptr;
  MPARAM mp2 = nullptr;
  ULONG time = 0;
  POINTL ptl;
  ULONG reserved = 0;
};

// ---------------------------------------------------------------------------
// Messages.
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_ENABLE = 0x0004;
constexpr ULONG WM_SHOW = 0x0005;
constexpr ULONG WM_MOVE = 0x0006;
constexpr ULONG WM_SIZE = 0x0007;
constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0008;
constexpr ULONG WM_SETWINDOWPARAMS = 0x000A;
constexpr ULONG WM_QUERYWINDOWPARAMS = 0x000B;
constexpr ULONG WM_ACTIVATE = 0x000D;
constexpr ULONG WM_SETFOCUS = 0x000F;
// The command id is in the low half of mp1, and the low half of mp2 names the source with a
// CMDSRC_* value, so both are read with SHORT1FROMMP.
constexpr ULONG WM_COMMAND = 0x0020;
constexpr ULONG WM_SYSCOMMAND = 0x0021;
constexpr ULONG WM_HELP = 0x0022;
constexpr ULONG WM_PAINT = 0x0023;
constexpr ULONG WM_TIMER = 0x0024;
constexpr ULONG WM_CLOSE = 0x0029;
// Ends the usual message loop: WinGetMsg returns FALSE when it takes this message.
constexpr ULONG WM_QUIT = 0x002A;
constexpr ULONG WM_PRESPARAMCHANGED = 0x002F;
constexpr ULONG WM_CONTROL = 0x0030;
constexpr ULONG WM_VSCROLL = 0x0031;
constexpr ULONG WM_HSCROLL = 0x0032;
constexpr ULONG WM_INITMENU = 0x0033;
constexpr ULONG WM_MENUSELECT = 0x0034;
constexpr ULONG WM_MENUEND = 0x0035;
constexpr ULONG WM_CONTROLPOINTER = 0x0038;
constexpr ULONG WM_INITDLG = 0x003B;
constexpr ULONG WM_UPDATEFRAME = 0x0042;
constexpr ULONG WM_FOCUSCHANGE = 0x0043;
constexpr ULONG WM_MINMAXFRAME = 0x0046;
constexpr ULONG WM_WINDOWPOSCHANGED = 0x0055;
// The mouse messages listed here fill 0x0070 to 0x0076 without a gap, so a range test can catch
// them. Each button has down, up and double click in that order, which puts button 2 at the button
// 1 message plus 3: 0x0071 + 3 = 0x0074.
constexpr ULONG WM_MOUSEMOVE = 0x0070;
constexpr ULONG WM_BUTTON1DOWN = 0x0071;
constexpr ULONG WM_BUTTON1UP = 0x0072;
constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
constexpr ULONG WM_BUTTON2DOWN = 0x0074;
constexpr ULONG WM_BUTTON2UP = 0x0075;
constexpr ULONG WM_BUTTON2DBLCLK = 0x0076;
constexpr ULONG WM_CHAR = 0x007A;
// A program numbers its own messages from here upwards. The system, menu, help and drag messages
// in this header lie below it (the highest is DM_DROP, 0x032F), so WM_USER + n cannot collide with
// them.
constexpr ULONG WM_USER = 0x1000;

// Drag and drop.
constexpr ULONG DM_DISCARDOBJECT = 0x031F;
constexpr ULONG DM_RENDERFILE = 0x0322;
constexpr ULONG DM_RENDERPREPARE = 0x0327;
constexpr ULONG DM_RENDERCOMPLETE = 0x0328;
constexpr ULONG DM_RENDER = 0x0329;
constexpr ULONG DM_ENDCONVERSATION = 0x032B;
constexpr ULONG DM_DRAGLEAVE = 0x032D;
constexpr ULONG DM_DRAGOVER = 0x032E;
constexpr ULONG DM_DROP = 0x032F;

// Help manager messages.
constexpr ULONG HM_MSG_BASE = 0x0220;
// The offsets are hexadecimal: HM_HELP_INDEX, at offset 0x0A, is 0x022A and not 0x0230.
constexpr ULONG HM_DISMISS_WINDOW = HM_MSG_BASE + 0x01;
constexpr ULONG HM_DISPLAY_HELP = HM_MSG_BASE + 0x02;
constexpr ULONG HM_EXT_HELP = HM_MSG_BASE + 0x03;
// A second name for the same number, 0x0223. A switch can list one of the two names, because both
// together are a duplicate case label.
constexpr ULONG HM_GENERAL_HELP = HM_EXT_HELP;
constexpr ULONG HM_SET_ACTIVE_WINDOW = HM_MSG_BASE + 0x04;
constexpr ULONG HM_LOAD_HELP_TABLE = HM_MSG_BASE + 0x05;
constexpr ULONG HM_CREATE_HELP_TABLE = HM_MSG_BASE + 0x06;
constexpr ULONG HM_SET_HELP_WINDOW_TITLE = HM_MSG_BASE + 0x07;
constexpr ULONG HM_SET_SHOW_PANEL_ID = HM_MSG_BASE + 0x08;
constexpr ULONG HM_REPLACE_HELP_FOR_HELP = HM_MSG_BASE + 0x09;
constexpr ULONG HM_HELP_INDEX = HM_MSG_BASE + 0x0A;
constexpr ULONG HM_HELP_CONTENTS = HM_MSG_BASE + 0x0B;
constexpr ULONG HM_KEYS_HELP = HM_MSG_BASE + 0x0C;
constexpr ULONG HM_SET_HELP_LIBRARY_NAME = HM_MSG_BASE + 0x0D;
constexpr ULONG HM_ERROR = HM_MSG_BASE + 0x0E;
constexpr ULONG HM_HELPSUBITEM_NOT_FOUND = HM_MSG_BASE + 0x0F;
constexpr ULONG HM_QUERY_KEYS_HELP = HM_MSG_BASE + 0x10;
constexpr ULONG HM_TUTORIAL = HM_MSG_BASE + 0x11;
constexpr ULONG HM_EXT_HELP_UNDEFINED = HM_MSG_BASE + 0x12;
constexpr ULONG HM_GENERAL_HELP_UNDEFINED = HM_EXT_HELP_UNDEFINED;
constexpr ULONG HM_ACTIONBAR_COMMAND = HM_MSG_BASE + 0x13;
constexpr ULONG HM_INFORM = HM_MSG_BASE + 0x14;
// Shows the help manager's own "using help" panel.
constexpr ULONG HM_HELP_FOR_HELP = HM_MSG_BASE + 0x15;
// The offset jumps from 0x15 to 0x1C. The number is part of the message interface, so the gap must
// not be closed by renumbering.
constexpr ULONG HM_QUERY = HM_MSG_BASE + 0x1C;

// ---------------------------------------------------------------------------
// WM_COMMAND sources (low half of mp2).
constexpr USHORT CMDSRC_OTHER = 0;
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;
constexpr USHORT CMDSRC_FONTDLG = 4;
constexpr USHORT CMDSRC_FILEDLG = 5;

// WM_CHAR: mp1 = flags (low 16), repeat (byte 2), scan code (byte 3);
// mp2 = character (low 16), virtual key (high 16).
constexpr USHORT KC_NONE = 0x0000;
// The three lowest flags tell which fields of the message hold something: the character, the
// virtual key or the scan code. Test the flag before reading its field. Flags combine, so 0x0012
// is a virtual key pressed with Ctrl held.
constexpr USHORT KC_CHAR = 0x0001;
constexpr USHORT KC_VIRTUALKEY = 0x0002;
constexpr USHORT KC_SCANCODE = 0x0004;
constexpr USHORT KC_SHIFT = 0x0008;
constexpr USHORT KC_CTRL = 0x0010;
constexpr USHORT KC_ALT = 0x0020;
// Press and release both arrive as WM_CHAR. A handler that does not test this bit acts twice for
// one keystroke.
constexpr USHORT KC_KEYUP = 0x0040;
constexpr USHORT KC_PREVDOWN = 0x0080;
constexpr USHORT KC_LONEKEY = 0x0100;
constexpr USHORT KC_DEADKEY = 0x0200;
constexpr USHORT KC_COMPOSITE = 0x0400;
constexpr USHORT KC_INVALIDCOMP = 0x0800;
constexpr USHORT KC_TOGGLE = 0x1000;
constexpr USHORT KC_INVALIDCHAR = 0x2000;

// Virtual keys are a numbering of their own and not character codes: 0x1B is VK_DELETE here, but
// Escape as an ASCII character. KC_VIRTUALKEY decides whether the high half of mp2 may be compared
// with these.
constexpr USHORT VK_BUTTON1 = 0x01;
constexpr USHORT VK_BUTTON2 = 0x02;
constexpr USHORT VK_BUTTON3 = 0x03;
constexpr USHORT VK_BREAK = 0x04;
constexpr USHORT VK_BACKSPACE = 0x05;
constexpr USHORT VK_TAB = 0x06;
constexpr USHORT VK_BACKTAB = 0x07;
// The main Enter key. The one on the numeric keypad is VK_ENTER (0x1E), so code that accepts Enter
// usually has to check both.
constexpr USHORT VK_NEWLINE = 0x08;
constexpr USHORT VK_SHIFT = 0x09;
constexpr USHORT VK_CTRL = 0x0A;
constexpr USHORT VK_ALT = 0x0B;
constexpr USHORT VK_ALTGRAF = 0x0C;
constexpr USHORT VK_PAUSE = 0x0D;
constexpr USHORT VK_CAPSLOCK = 0x0E;
constexpr USHORT VK_ESC = 0x0F;
constexpr USHORT VK_SPACE = 0x10;
constexpr USHORT VK_PAGEUP = 0x11;
constexpr USHORT VK_PAGEDOWN = 0x12;
constexpr USHORT VK_END = 0x13;
constexpr USHORT VK_HOME = 0x14;
constexpr USHORT VK_LEFT = 0x15;
constexpr USHORT VK_UP = 0x16;
constexpr USHORT VK_RIGHT = 0x17;
constexpr USHORT VK_DOWN = 0x18;
constexpr USHORT VK_PRINTSCRN = 0x19;
constexpr USHORT VK_INSERT = 0x1A;
constexpr USHORT VK_DELETE = 0x1B;
constexpr USHORT VK_SCRLLOCK = 0x1C;
constexpr USHORT VK_NUMLOCK = 0x1D;
constexpr USHORT VK_ENTER = 0x1E;
constexpr USHORT VK_SYSRQ = 0x1F;
// The function keys are consecutive, so Fn is VK_F1 + (n - 1): F10 is 0x20 + 9 = 0x29.
constexpr USHORT VK_F1 = 0x20;
constexpr USHORT VK_F2 = 0x21;
constexpr USHORT VK_F3 = 0x22;
constexpr USHORT VK_F4 = 0x23;
constexpr USHORT VK_F5 = 0x24;
constexpr USHORT VK_F6 = 0x25;
constexpr USHORT VK_F7 = 0x26;
constexpr USHORT VK_F8 = 0x27;
constexpr USHORT VK_F9 = 0x28;
constexpr USHORT VK_F10 = 0x29;
constexpr USHORT VK_F11 = 0x2A;
constexpr USHORT VK_F12 = 0x2B;

// Mouse messages: mp1 = x (low 16), y (high 16) in window coordinates;
// mp2 = hit-test result (low 16), KC_* flags (high 16).

// ---------------------------------------------------------------------------
// Window styles.
constexpr ULONG WS_VISIBLE = 0x80000000u;
constexpr ULONG WS_DISABLED = 0x40000000u;
constexpr ULONG WS_CLIPCHILDREN = 0x20000000u;
constexpr ULONG WS_CLIPSIBLINGS = 0x10000000u;
constexpr ULONG WS_PARENTCLIP = 0x08000000u;
constexpr ULONG WS_SAVEBITS = 0x04000000u;
constexpr ULONG WS_SYNCPAINT = 0x02000000u;
constexpr ULONG WS_MINIMIZED = 0x01000000u;
constexpr ULONG WS_MAXIMIZED = 0x00800000u;
constexpr ULONG WS_ANIMATE = 0x00400000u;
// The lowest of the general WS_* bits. The 16 bits below belong to the window's class, which lets
// one ULONG carry both kinds: a visible automatic check box with a tab stop is WS_VISIBLE |
// WS_TABSTOP | BS_AUTOCHECKBOX = 0x80020002.
constexpr ULONG WS_GROUP = 0x00010000u;
constexpr ULONG WS_TABSTOP = 0x00020000u;
constexpr ULONG WS_MULTISELECT = 0x00040000u;

// Class styles.
constexpr ULONG CS_MOVENOTIFY = 0x00000001u;
constexpr ULONG CS_SIZEREDRAW = 0x00000004u;
constexpr ULONG CS_HITTEST = 0x00000008u;
constexpr ULONG CS_PUBLIC = 0x00000010u;
constexpr ULONG CS_FRAME = 0x00000020u;
// This and the four styles after it have the same bits as their WS_* namesakes, so they can be
// merged into a window style unchanged. The low CS_* bits cannot, since in a window style those
// positions belong to the class.
constexpr ULONG CS_CLIPCHILDREN = 0x20000000u;
constexpr ULONG CS_CLIPSIBLINGS = 0x10000000u;
constexpr ULONG CS_PARENTCLIP = 0x08000000u;
constexpr ULONG CS_SAVEBITS = 0x04000000u;
constexpr ULONG CS_SYNCPAINT = 0x02000000u;

// Frame creation flags.
constexpr ULONG FCF_TITLEBAR = 0x00000001u;
constexpr ULONG FCF_SYSMENU = 0x00000002u;
constexpr ULONG FCF_MENU = 0x00000004u;
constexpr ULONG FCF_SIZEBORDER = 0x00000008u;
constexpr ULONG FCF_MINBUTTON = 0x00000010u;
constexpr ULONG FCF_MAXBUTTON = 0x00000020u;
// Both button bits together (0x10 | 0x20). A nonzero result of flags & FCF_MINMAX means at least
// one button; compare the result with FCF_MINMAX to ask for both.
constexpr ULONG FCF_MINMAX = 0x00000030u;
constexpr ULONG FCF_VERTSCROLL = 0x00000040u;
constexpr ULONG FCF_HORZSCROLL = 0x00000080u;
constexpr ULONG FCF_DLGBORDER = 0x00000100u;
constexpr ULONG FCF_BORDER = 0x00000200u;
constexpr ULONG FCF_SHELLPOSITION = 0x00000400u;
constexpr ULONG FCF_TASKLIST = 0x00000800u;
constexpr ULONG FCF_NOBYTEALIGN = 0x00001000u;
constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000u;
constexpr ULONG FCF_ICON = 0x00004000u;
constexpr ULONG FCF_ACCELTABLE = 0x00008000u;
constexpr ULONG FCF_SYSMODAL = 0x00010000u;
constexpr ULONG FCF_SCREENALIGN = 0x00020000u;
constexpr ULONG FCF_MOUSEALIGN = 0x00040000u;
constexpr ULONG FCF_HIDEBUTTON = 0x01000000u;
// FCF_HIDEBUTTON combined with FCF_MAXBUTTON, so it also satisfies a test for the maximize button.
constexpr ULONG FCF_HIDEMAX = 0x01000020u;
constexpr ULONG FCF_AUTOICON = 0x40000000u;
// The low 0x3F is title bar, system menu, menu, size border and both buttons; 0xCC00 adds shell
// position, task list, icon and accelerator table. Menu, icon and accelerator table call for
// resources, so a frame lacking one masks its bit out: without FCF_ACCELTABLE the value is 0x4C3F.
constexpr ULONG FCF_STANDARD = 0x0000CC3Fu;

// Frame styles.
constexpr ULONG FS_ICON = 0x00000001u;
constexpr ULONG FS_ACCELTABLE = 0x00000002u;
constexpr ULONG FS_SHELLPOSITION = 0x00000004u;
// FS_* and FCF_* share many names but not their bits. FCF_TASKLIST is 0x0800, which read as a
// frame style is FS_SIZEBORDER. Both are plain ULONG, so a mix-up compiles.
constexpr ULONG FS_TASKLIST = 0x00000008u;
constexpr ULONG FS_NOBYTEALIGN = 0x00000010u;
constexpr ULONG FS_NOMOVEWITHOWNER = 0x00000020u;
constexpr ULONG FS_SYSMODAL = 0x00000040u;
constexpr ULONG FS_DLGBORDER = 0x00000080u;
constexpr ULONG FS_BORDER = 0x00000100u;
constexpr ULONG FS_SCREENALIGN = 0x00000200u;
constexpr ULONG FS_MOUSEALIGN = 0x00000400u;
constexpr ULONG FS_SIZEBORDER = 0x00000800u;
constexpr ULONG FS_AUTOICON = 0x00001000u;

// Frame controls.
constexpr ULONG FID_SYSMENU = 0x8002;
// Window ids of the frame's child windows, used to find a child by id. Some equal SC_* numbers
// (0x8003 is also SC_MAXIMIZE), which does no harm as long as window ids and command ids are kept
// apart.
constexpr ULONG FID_TITLEBAR = 0x8003;
constexpr ULONG FID_MINMAX = 0x8004;
constexpr ULONG FID_MENU = 0x8005;
constexpr ULONG FID_VERTSCROLL = 0x8006;
constexpr ULONG FID_HORZSCROLL = 0x8007;
constexpr ULONG FID_CLIENT = 0x8008;

// WM_UPDATEFRAME flags (mp1).
constexpr ULONG FCF_UPDATE_MENU = FCF_MENU;

// Public window classes.
#define WC_FRAME ((PCSZ) "#1")
// A public class is named by "#" and a decimal number, and the numbers jump from 10 to 32. Compare
// the text and not the pointer, because equal literals need not share an address.
#define WC_COMBOBOX ((PCSZ) "#2")
#define WC_BUTTON ((PCSZ) "#3")
#define WC_MENU ((PCSZ) "#4")
#define WC_STATIC ((PCSZ) "#5")
#define WC_ENTRYFIELD ((PCSZ) "#6")
#define WC_LISTBOX ((PCSZ) "#7")
#define WC_SCROLLBAR ((PCSZ) "#8")
#define WC_TITLEBAR ((PCSZ) "#9")
#define WC_MLE ((PCSZ) "#10")
#define WC_SPINBUTTON ((PCSZ) "#32")
#define WC_CONTAINER ((PCSZ) "#37")
#define WC_SLIDER ((PCSZ) "#38")
#define WC_VALUESET ((PCSZ) "#39")
#define WC_NOTEBOOK ((PCSZ) "#40")

// Button styles used by dialog templates.
constexpr ULONG BS_PUSHBUTTON = 0x0000;
constexpr ULONG BS_CHECKBOX = 0x0001;
constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
constexpr ULONG BS_RADIOBUTTON = 0x0003;
constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
constexpr ULONG BS_3STATE = 0x0005;
constexpr ULONG BS_AUTO3STATE = 0x0006;
constexpr ULONG BS_USERBUTTON = 0x0007;
// Mask for the button kind, which is a number from 0 to 7 and not a set of bits. Mask first and
// then compare: 0x0402 & 0x000F is 2, a default BS_AUTOCHECKBOX. Testing the bit of
// BS_AUTOCHECKBOX alone would also match BS_RADIOBUTTON (3).
constexpr ULONG BS_PRIMARYSTYLES = 0x000F;
constexpr ULONG BS_HELP = 0x0100;
constexpr ULONG BS_DEFAULT = 0x0400;

// ---------------------------------------------------------------------------
// WinQueryWindow relations.
constexpr LONG QW_NEXT = 0;
constexpr LONG QW_PREV = 1;
constexpr LONG QW_TOP = 2;
constexpr LONG QW_BOTTOM = 3;
// Owner and parent are separate relations: the parent sets the coordinate origin and clipping, the
// owner receives a control's notifications.
constexpr LONG QW_OWNER = 4;
constexpr LONG QW_PARENT = 5;
constexpr LONG QW_NEXTTOP = 6;
constexpr LONG QW_PREVTOP = 7;
constexpr LONG QW_FRAMEOWNER = 8;

// Window words: indexes 0 and up are the class's own bytes; these are the
// reserved ones below 0.
constexpr LONG QWL_USER = 0;
constexpr LONG QWS_ID = -1;
constexpr LONG QWL_STYLE = -2;
// Holds a function pointer, so it needs the pointer-sized query and set calls; a ULONG may be too
// narrow for it. Code that replaces the procedure keeps the old one to pass messages on to.
constexpr LONG QWP_PFNWP = -3;
constexpr LONG QWL_HMQ = -4;
// This and the next three keep the position and size to return to while the window is minimized or
// maximized.
constexpr LONG QWS_XRESTORE = -8;
constexpr LONG QWS_YRESTORE = -10;
constexpr LONG QWS_CXRESTORE = -12;
constexpr LONG QWS_CYRESTORE = -14;

// WinSetWindowPos.
constexpr ULONG SWP_SIZE = 0x0001;
// Position, size and z-order each take effect only with their own flag, so a caller may pass zeros
// for the rest. SWP_SIZE | SWP_MOVE (0x0003) leaves the z-order as it is.
constexpr ULONG SWP_MOVE = 0x0002;
constexpr ULONG SWP_ZORDER = 0x0004;
constexpr ULONG SWP_SHOW = 0x0008;
constexpr ULONG SWP_HIDE = 0x0010;
constexpr ULONG SWP_NOREDRAW = 0x0020;
constexpr ULONG SWP_NOADJUST = 0x0040;
constexpr ULONG SWP_ACTIVATE = 0x0080;
constexpr ULONG SWP_DEACTIVATE = 0x0100;
constexpr ULONG SWP_EXTSTATECHANGE = 0x0200;
constexpr ULONG SWP_MINIMIZE = 0x0400;
constexpr ULONG SWP_MAXIMIZE = 0x0800;
constexpr ULONG SWP_RESTORE = 0x1000;
constexpr ULONG SWP_FOCUSACTIVATE = 0x2000;
constexpr ULONG SWP_FOCUSDEACTIVATE = 0x4000;
constexpr ULONG SWP_NOAUTOCLOSE = 0x8000;

// System commands (WM_SYSCOMMAND mp1).
constexpr USHORT SC_SIZE = 0x8000;
// These values have the top bit of a USHORT set and turn negative in a SHORT. Keep them unsigned
// when comparing.
constexpr USHORT SC_MOVE = 0x8001;
constexpr USHORT SC_MINIMIZE = 0x8002;
constexpr USHORT SC_MAXIMIZE = 0x8003;
constexpr USHORT SC_CLOSE = 0x8004;
constexpr USHORT SC_NEXT = 0x8005;
constexpr USHORT SC_APPMENU = 0x8006;
constexpr USHORT SC_SYSMENU = 0x8007;
constexpr USHORT SC_RESTORE = 0x8008;
constexpr USHORT SC_HIDE = 0x8020;

// System values.
constexpr LONG SV_CXSCREEN = 20;
// An index to ask for, not a size: 21 selects the screen height. The size border values 4 and 5
// are indexes too, not pixel widths.
constexpr LONG SV_CYSCREEN = 21;
constexpr LONG SV_CYTITLEBAR = 30;
constexpr LONG SV_CYMENU = 32;
constexpr LONG SV_CXSIZEBORDER = 4;
constexpr LONG SV_CYSIZEBORDER = 5;

// ---------------------------------------------------------------------------
// Message boxes.
constexpr ULONG MB_OK = 0x0000;
// An MB_* style is built from fields: button set in the lowest four bits, icon in the next four,
// default button above them, then single flags. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is
// 0x0114; masking with 0x000F gives back 4, and with 0x00F0 the icon 0x0010.
constexpr ULONG MB_OKCANCEL = 0x0001;
constexpr ULONG MB_RETRYCANCEL = 0x0002;
constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
constexpr ULONG MB_YESNO = 0x0004;
constexpr ULONG MB_YESNOCANCEL = 0x0005;
constexpr ULONG MB_CANCEL = 0x0006;
constexpr ULONG MB_ENTER = 0x0007;
constexpr ULONG MB_ENTERCANCEL = 0x0008;
constexpr ULONG MB_NOICON = 0x0000;
constexpr ULONG MB_CUANOTIFICATION = 0x0000;
constexpr ULONG MB_ICONQUESTION = 0x0010;
constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
constexpr ULONG MB_CUAWARNING = 0x0020;
// Equals the question and exclamation icons combined (0x10 | 0x20). Icons must therefore be
// compared as a whole field and never OR-ed with one another.
constexpr ULONG MB_ICONASTERISK = 0x0030;
constexpr ULONG MB_ICONHAND = 0x0040;
constexpr ULONG MB_CUACRITICAL = 0x0040;
constexpr ULONG MB_QUERY = MB_ICONQUESTION;
constexpr ULONG MB_WARNING = MB_CUAWARNING;
constexpr ULONG MB_INFORMATION = MB_ICONASTERISK;
constexpr ULONG MB_CRITICAL = MB_CUACRITICAL;
constexpr ULONG MB_ERROR = MB_CRITICAL;
// Like the other zero values here it is the absence of a choice. A test with & can never find it;
// mask the field and compare with 0.
constexpr ULONG MB_DEFBUTTON1 = 0x0000;
constexpr ULONG MB_DEFBUTTON2 = 0x0100;
constexpr ULONG MB_DEFBUTTON3 = 0x0200;
constexpr ULONG MB_APPLMODAL = 0x0000;
constexpr ULONG MB_SYSTEMMODAL = 0x1000;
constexpr ULONG MB_HELP = 0x2000;
constexpr ULONG MB_MOVEABLE = 0x4000;
constexpr ULONG MB_NONMODAL = 0x8000;

// These are answers, numbered apart from the MB_* button sets: 4 is MB_YESNO as a request but
// MBID_RETRY as a result.
constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_CANCEL = 2;
constexpr ULONG MBID_ABORT = 3;
constexpr ULONG MBID_RETRY = 4;
constexpr ULONG MBID_IGNORE = 5;
constexpr ULONG MBID_YES = 6;
constexpr ULONG MBID_NO = 7;
constexpr ULONG MBID_HELP = 8;
constexpr ULONG MBID_ENTER = 9;
// Nonzero like every answer, so a failed box is not caught by testing the result for truth.
// Compare with the expected id, for instance MBID_YES.
constexpr ULONG MBID_ERROR = 0xFFFF;

// The same numbers as MBID_OK, MBID_CANCEL and MBID_ERROR. Controls of a dialog that mean
// something else should avoid ids 1 and 2.
constexpr ULONG DID_OK = 1;
constexpr ULONG DID_CANCEL = 2;
constexpr ULONG DID_ERROR = 0xFFFF;

// ---------------------------------------------------------------------------
// Pointers and alarms.
constexpr LONG SPTR_ARROW = 1;
constexpr LONG SPTR_TEXT = 2;
constexpr LONG SPTR_WAIT = 3;
constexpr LONG SPTR_SIZE = 4;
constexpr LONG SPTR_MOVE = 5;
constexpr LONG SPTR_ILLEGAL = 18;
constexpr LONG SPTR_FILE = 19;
constexpr LONG SPTR_FOLDER = 20;

// Zero is a real alarm kind, so a value of 0 does not mean that there was no alarm.
constexpr ULONG WA_WARNING = 0;
constexpr ULONG WA_NOTE = 1;
constexpr ULONG WA_ERROR = 2;

// ---------------------------------------------------------------------------
// Menus.
constexpr SHORT MIT_END = -1;
// Several names share -1: as a position it means append at the end, as a result it means nothing
// found or failure. From an MRESULT it comes out of SHORT1FROMMR as 65535, which is not equal to
// -1 until it is cast to SHORT.
constexpr SHORT MIT_NONE = -1;
constexpr SHORT MIT_MEMERROR = -1;
constexpr SHORT MIT_ERROR = -1;
constexpr SHORT MIT_FIRST = -2;
constexpr SHORT MIT_LAST = -3;
constexpr SHORT MID_NONE = MIT_NONE;
constexpr SHORT MID_ERROR = -1;

constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_BITMAP = 0x0002;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIS_OWNERDRAW = 0x0008;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIS_MULTMENU = 0x0020;
// Chooses the message a selected item sends: WM_SYSCOMMAND with this bit, WM_HELP with MIS_HELP,
// otherwise WM_COMMAND.
constexpr USHORT MIS_SYSCOMMAND = 0x0040;
constexpr USHORT MIS_HELP = 0x0080;
constexpr USHORT MIS_STATIC = 0x0100;
constexpr USHORT MIS_BUTTONSEPARATOR = 0x0200;
constexpr USHORT MIS_BREAK = 0x0400;
constexpr USHORT MIS_BREAKSEPARATOR = 0x0800;

// Attributes live in a field of their own beside the style. The same bit 0x0020 is MIS_MULTMENU
// there, so the two sets must not be mixed.
constexpr USHORT MIA_NODISMISS = 0x0020;
constexpr USHORT MIA_FRAMED = 0x1000;
constexpr USHORT MIA_CHECKED = 0x2000;
constexpr USHORT MIA_DISABLED = 0x4000;
constexpr USHORT MIA_HILITED = 0x8000;

// mp1 points to the caller's MENUITEM and mp2 to the text. Send it rather than post it, so that
// both are still alive when the menu reads them.
constexpr ULONG MM_INSERTITEM = 0x0180;
constexpr ULONG MM_DELETEITEM = 0x0181;
constexpr ULONG MM_QUERYITEM = 0x0182;
constexpr ULONG MM_SETITEM = 0x0183;
constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
constexpr ULONG MM_STARTMENUMODE = 0x0185;
constexpr ULONG MM_ENDMENUMODE = 0x0186;
// Takes the item out but leaves its submenu window alive, whereas MM_DELETEITEM destroys the
// submenu as well.
constexpr ULONG MM_REMOVEITEM = 0x0188;
constexpr ULONG MM_SELECTITEM = 0x0189;
constexpr ULONG MM_QUERYSELITEMID = 0x018A;
constexpr ULONG MM_QUERYITEMTEXT = 0x018B;
constexpr ULONG MM_QUERYITEMTEXTLENGTH = 0x018C;
constexpr ULONG MM_SETITEMHANDLE = 0x018D;
constexpr ULONG MM_SETITEMTEXT = 0x018E;
constexpr ULONG MM_ITEMPOSITIONFROMID = 0x018F;
constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
constexpr ULONG MM_QUERYITEMATTR = 0x0191;
// mp2 carries a mask in the low half and the new bits in the high half. MPFROM2SHORT(MIA_CHECKED,
// MIA_CHECKED) sets the check mark, MPFROM2SHORT(MIA_CHECKED, 0) clears it, and attributes outside
// the mask stay as they are.
constexpr ULONG MM_SETITEMATTR = 0x0192;
constexpr ULONG MM_ISITEMVALID = 0x0193;

// A menu item as MM_INSERTITEM and MM_QUERYITEM exchange it.
struct MENUITEM {
  // The default makes an inserted item the last one of its menu.
  SHORT iPosition = MIT_END;
  USHORT afStyle = MIS_TEXT;
  USHORT afAttribute = 0;
  USHORT id = 0;
  // The submenu's window, which goes together with MIS_SUBMENU in afStyle.
  HWND hwndSubMenu = 0;
  uintptr_t hItem = 0;
};

// WinPopupMenu flags.
constexpr ULONG PU_NONE = 0x0000;
constexpr ULONG PU_POSITIONONITEM = 0x0001;
constexpr ULONG PU_HCONSTRAIN = 0x0002;
constexpr ULONG PU_VCONSTRAIN = 0x0004;
constexpr ULONG PU_MOUSEBUTTON1DOWN = 0x0008;
constexpr ULONG PU_MOUSEBUTTON2DOWN = 0x0010;
// The three DOWN values form a two-bit field, with 0x18 = 0x08 | 0x10 for button 3, so mask with
// 0x0018 and compare. PU_MOUSEBUTTON1 to 3 below are independent bits and may be combined.
constexpr ULONG PU_MOUSEBUTTON3DOWN = 0x0018;
constexpr ULONG PU_SELECTITEM = 0x0020;
constexpr ULONG PU_MOUSEBUTTON1 = 0x0040;
constexpr ULONG PU_MOUSEBUTTON2 = 0x0080;
constexpr ULONG PU_MOUSEBUTTON3 = 0x0100;
constexpr ULONG PU_KEYBOARD = 0x0200;

// Accelerator flags.
constexpr USHORT AF_CHAR = 0x0001;
constexpr USHORT AF_VIRTUALKEY = 0x0002;
constexpr USHORT AF_SCANCODE = 0x0004;
constexpr USHORT AF_SHIFT = 0x0008;
constexpr USHORT AF_CONTROL = 0x0010;
constexpr USHORT AF_ALT = 0x0020;
// The flags from AF_CHAR to AF_ALT have the same bits as their KC_* counterparts, but the match
// ends here: 0x0040 is KC_KEYUP in a WM_CHAR, and KC_LONEKEY is 0x0100. A translator has to map
// this one separately.
constexpr USHORT AF_LONEKEY = 0x0040;
constexpr USHORT AF_SYSCOMMAND = 0x0100;
constexpr USHORT AF_HELP = 0x0200;

// ---------------------------------------------------------------------------
// Drag and drop.
constexpr USHORT DOR_NODROP = 0x0000;
// An answer to DM_DRAGOVER, returned with the operation in the high half: MRFROM2SHORT(DOR_DROP,
// DO_COPY) is 0x00100001. The four answers are numbers and not bits, as DOR_NEVERDROP (3) contains
// the bit of DOR_DROP.
constexpr USHORT DOR_DROP = 0x0001;
constexpr USHORT DOR_NODROPOP = 0x0002;
constexpr USHORT DOR_NEVERDROP = 0x0003;

constexpr USHORT DO_DEFAULT = 0xBFFE;
constexpr USHORT DO_UNKNOWN = 0xBFFF;
constexpr USHORT DO_COPY = 0x0010;
constexpr USHORT DO_MOVE = 0x0020;
// Contains the bit of DO_COPY (0x18 & 0x10), so compare operations for equality; a bit test for
// copy would also accept a link.
constexpr USHORT DO_LINK = 0x0018;

constexpr USHORT DC_OPEN = 0x0001;
constexpr USHORT DC_REF = 0x0002;
constexpr USHORT DC_GROUP = 0x0004;
constexpr USHORT DC_CONTAINER = 0x0008;
constexpr USHORT DC_PREPARE = 0x0010;
constexpr USHORT DC_REMOVEABLEMEDIA = 0x0020;

// DM_RENDERCOMPLETE / DM_ENDCONVERSATION flags.
constexpr USHORT DMFL_TARGETSUCCESSFUL = 0x0001;
// Success and failure are separate bits, so a missing success bit is not the same as a reported
// failure.
constexpr USHORT DMFL_TARGETFAIL = 0x0002;
constexpr USHORT DMFL_NATIVERENDER = 0x0004;
constexpr USHORT DMFL_RENDERRETRY = 0x0008;
constexpr USHORT DMFL_RENDEROK = 0x0010;
constexpr USHORT DMFL_RENDERFAIL = 0x0020;

#define DRM_OS2FILE ((PCSZ) "DRM_OS2FILE")
#define DRF_UNKNOWN ((PCSZ) "DRF_UNKNOWN")
// The text is "UNKNOWN" without the prefix, unlike the two names above, whose text repeats the
// macro name.
#define DRT_UNKNOWN ((PCSZ) "UNKNOWN")
