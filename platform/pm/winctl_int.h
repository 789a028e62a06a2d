// Shared pieces of the control modules: the class procedures and small
// helpers every control uses.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"

// Class procedures (one per control class).
MRESULT PlatCtlStaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlTitleBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlListBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlComboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlMleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlContainerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlSpinProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT PlatCtlToolbarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Private messages the accessors post to act as the user would (below
// WM_USER, outside PM's own ranges).
constexpr ULONG PLATCTL_USERSELECT = 0x0FA0;   // mp1 index, mp2 fEnter
constexpr ULONG PLATCTL_USERRECORD = 0x0FA1;   // mp1 record, mp2 fSelect
constexpr ULONG PLATCTL_USERPRESS = 0x0FA2;    // toolbar: mp1 item id

// The window that gets a control's notifications: its owner, else its parent.
HWND PlatCtlOwner(HWND hwnd);
// Sends WM_CONTROL (id, code) with mp2 to the owner and returns the answer.
MRESULT PlatCtlNotify(HWND hwnd, USHORT code, MPARAM mp2);
ULONG PlatCtlStyle(HWND hwnd);
USHORT PlatCtlId(HWND hwnd);

// A control's record of kind T, or null.
template <class T>
std::shared_ptr<T> PlatCtlData(HWND hwnd) {
  return std::dynamic_pointer_cast<T>(PlatQueryControlData(hwnd));
}

// Copies text into a caller's buffer of cchMax characters (the last one
// always the terminating zero); returns the characters copied.
LONG PlatCtlCopyOut(const std::string& text, LONG cchMax, char* pBuffer);

// Text passed in a message parameter, "" for a null pointer.
std::string PlatCtlTextFromMP(MPARAM mp);

// Case folding of the lists and searches (ASCII letters only, as the
// program's names are compared).
std::string PlatCtlUpper(const std::string& s);
