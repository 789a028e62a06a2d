// The window model: anchor blocks, message queues, windows, messages,
// timers, pointers, alarms, message boxes, dialogs, menus, accelerators,
// string tables, help and drag and drop. The model's state is the truth;
// a presenter only mirrors it (see platform/pm/pmobserve.h) and the headless
// driver (platform/pm/windriver.h) acts on it as a user would.
//
// Threads: every thread that creates windows first calls WinInitialize and
// WinCreateMsgQueue. A window belongs to the thread that created it; its
// procedure runs only on that thread. WinSendMsg to another thread's window
// blocks until that thread handles it, and the waiting thread still answers
// sends made to it meanwhile. Modal dialogs and message boxes run on any
// thread that has a queue; their loops dispatch that thread's messages.
//
// Every call that fails sets the calling thread's PM last error
// (WinGetLastError, platform/pm/winerror.h).
#pragma once

#include "platform/pm/pmdef.h"
#include "platform/pm/winerror.h"

// ---------------------------------------------------------------------------
// Anchor blocks and queues.
constexpr LONG PM_QUEUE_DEFAULT = 30;  // entries of a queue created with 0

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);  // cmsg 0: the default size
BOOL WinDestroyMsgQueue(HMQ hmq);
// Shutdown exclusion is kept for the program's sake; there is no system
// shutdown to take part in, so it only records the wish.
BOOL WinCancelShutdown(HMQ hmq, BOOL fCancelAlways);
HAB WinQueryAnchorBlock(HWND hwnd);
HMQ WinQueryQueueOfThread();  // the calling thread's queue, 0 when none

// Waits for the next message for the thread (posted, timer or WM_QUIT),
// answering sends meanwhile. FALSE when the message is WM_QUIT.
// hwndFilter and the range restrict which posted messages are taken (0, 0, 0: all).
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
constexpr ULONG PM_REMOVE = 0x0001;
constexpr ULONG PM_NOREMOVE = 0x0000;
BOOL WinPeekMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);

// Posts to the queue of the window's thread; fails when the window does not
// exist or its queue is full. Posting to the desktop fails harmlessly.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
// Calls the window's procedure on its own thread and returns its result;
// 0 when the window does not exist.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinInSendMsg(HAB hab);
BOOL WinQueryWindowProcess(HWND hwnd, PID* ppid, TID* ptid);
ULONG WinQueryMsgTime(HAB hab);

// ---------------------------------------------------------------------------
// Classes and windows.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                     LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
// A standard frame with the frame controls named by *pflCreateFlags and a
// client of class pszClientClass (none when 0); menu, accelerator table and
// icon come from resource id idResources of module hmod. The frame starts
// hidden unless flStyle holds WS_VISIBLE.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flStyleClient, HMODULE hmod, ULONG idResources, HWND* phwndClient);
// FALSE (and PMERR_INVALID_HWND) for a window that does not exist; TRUE for
// the desktop, which is never destroyed.
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
// Installs a new procedure and returns the one it replaces, which the new
// procedure calls for what it does not handle.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PSZ pch);

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// WM_CREATE: mp1 = the control data, mp2 = this record.
struct CREATESTRUCT {
  PVOID pPresParams = nullptr;
  PVOID pCtlData = nullptr;
  ULONG id = 0;
  HWND hwndInsertBehind = 0;
  HWND hwndOwner = 0;
  LONG cy = 0;
  LONG cx = 0;
  LONG y = 0;
  LONG x = 0;
  ULONG flStyle = 0;
  PCSZ pszText = nullptr;
  PCSZ pszClass = nullptr;
  HWND hwndParent = 0;
};
// Control data of a WC_FRAME window created with WinCreateWindow.
struct FRAMECDATA {
  USHORT cb = sizeof(FRAMECDATA);
  ULONG flCreateFlags = 0;
  HMODULE hmodResources = 0;
  ULONG idResources = 0;
};

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);

HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
BOOL WinIsChild(HWND hwnd, HWND hwndParent);
HWND WinQueryDesktopWindow(HAB hab, ULONG hdc);
HWND WinQueryObjectWindow(HWND hwndDesktop);

// Position and size in the parent's coordinates, origin bottom-left.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl);
// Frame rectangle <-> client rectangle of a frame (fClient TRUE: prcl holds
// the frame and becomes the client).
BOOL WinCalcFrameRect(HWND hwndFrame, RECTL* prcl, BOOL fClient);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* pptl, LONG cwpt);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
// Painting suspend: while disabled the window's changes are not announced
// to the presenter as repaints.
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowShowing(HWND hwnd);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinUpdateWindow(HWND hwnd);
// Painting: the model draws nothing itself; a paint validates the window.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// Copies at most cchBufferMax - 1 characters and a zero; returns the count copied.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);

// Presentation parameters (colours, fonts) are kept as bytes per attribute.
constexpr ULONG PP_FOREGROUNDCOLOR = 1;
constexpr ULONG PP_BACKGROUNDCOLOR = 3;
constexpr ULONG PP_FONTNAMESIZE = 15;
constexpr ULONG QPF_NOINHERIT = 0x0001;
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);

// ---------------------------------------------------------------------------
// Timers. A timer on a window posts WM_TIMER (mp1 = the id) to the window's
// queue each time it elapses; at most one WM_TIMER per timer waits in the
// queue. Starting a running timer re-arms it; after WinStopTimer no WM_TIMER
// of that timer arrives, even one already waiting. Returns the id, 0 on failure.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
ULONG WinGetCurrentTime(HAB hab);  // milliseconds of the model's clock

// ---------------------------------------------------------------------------
// Pointers and alarms.
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptr);
HPOINTER WinQueryPointer(HWND hwndDesktop);
BOOL WinSetPointerPos(HWND hwndDesktop, LONG x, LONG y);
BOOL WinQueryPointerPos(HWND hwndDesktop, POINTL* pptl);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

// ---------------------------------------------------------------------------
// Message boxes: a modal window (class "#MsgBox") with the caption, the
// text and one button per MBID_* answer the style offers; returns the
// pressed button's id, MBID_ERROR on failure. Runs on any thread with a queue.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// ---------------------------------------------------------------------------
// Dialogs from templates (resources loaded by module and id). The dialog
// procedure gets WM_INITDLG with mp2 = pCreateParams, after its controls exist.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
// Runs a loaded dialog modally (shows it, disables its owner) until it is
// dismissed; returns the result. The dialog stays; the caller destroys it.
ULONG WinProcessDlg(HWND hwndDlg);
// Load, run and destroy: the result, DID_ERROR when the dialog cannot be loaded.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
// Ends the modal loop with the result (a modeless dialog is hidden).
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
// Escape gives WM_COMMAND DID_CANCEL (2) even without a button 2, Enter the
// default push button's command; WM_COMMAND not handled dismisses with its id;
// WM_CLOSE gives WM_COMMAND DID_CANCEL.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
LONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
LONG WinQueryDlgItemTextLength(HWND hwndDlg, ULONG idItem);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, SHORT* pResult, BOOL fSigned);
BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
// Centres a window on its parent (the desktop for top-level windows).
BOOL PlatCenterWindow(HWND hwnd);

// ---------------------------------------------------------------------------
// Menus. A menu is a window of class WC_MENU; submenus are menu windows
// owned by their item. Item operations go through WinSendMsg with MM_*;
// MM_QUERYITEM, MM_SETITEMATTR, MM_QUERYITEMATTR, MM_DELETEITEM,
// MM_REMOVEITEM and MM_SETITEMTEXT search submenus when mp1's high half is TRUE.
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
// Shows a popup menu at (x, y) in hwndParent's coordinates (PU_POSITIONONITEM:
// with item idItem under that point). Returns at once; the choice arrives at
// hwndOwner as WM_MENUSELECT, WM_MENUEND and WM_COMMAND, in PM's order.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

// Accelerator tables.
struct ACCEL {
  USHORT fs = 0;   // AF_*
  USHORT key = 0;  // character or VK_*
  USHORT cmd = 0;  // command id
};
HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, ULONG idAccelTable);
BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);
HACCEL WinQueryAccelTable(HAB hab, HWND hwndFrame);
BOOL WinDestroyAccelTable(HACCEL haccel);
// Turns a WM_CHAR that matches the frame's table into WM_COMMAND (source
// CMDSRC_ACCELERATOR) for the frame; TRUE when it did.
BOOL WinTranslateAccel(HAB hab, HWND hwnd, HACCEL haccel, QMSG* pqmsg);

// String tables: copies at most cchMax - 1 characters; returns the length, 0 when missing.
LONG WinLoadString(HAB hab, HMODULE hmod, ULONG id, LONG cchMax, PSZ pchBuffer);

// ---------------------------------------------------------------------------
// Help. The help instance is a window that takes HM_* messages; its panels
// come from the program's own help source. Headless, requests are recorded.
struct HELPINIT {
  ULONG cb = sizeof(HELPINIT);
  ULONG ulReturnCode = 0;         // set by WinCreateHelpInstance
  PCSZ pszTutorialName = nullptr;
  ULONG idHelpTable = 0;          // help table id (resources)
  HMODULE hmodHelpTableModule = 0;
  HMODULE hmodAccelActionBarModule = 0;
  ULONG idAccelTable = 0;
  ULONG idActionBar = 0;
  PCSZ pszHelpWindowTitle = nullptr;
  ULONG fShowPanelId = 0;
  PCSZ pszHelpLibraryName = nullptr;  // "VELTRANE.HLP"
};
// HM_HELPSUBITEM_NOT_FOUND mp1: where the help was asked for.
constexpr USHORT HLPM_FRAME = 0xFFFF;
constexpr USHORT HLPM_WINDOW = 0xFFFE;
constexpr USHORT HLPM_MENU = 0xFFFD;
constexpr ULONG HM_RESOURCEID = 0;
constexpr ULONG HM_PANELNAME = 1;
HWND WinCreateHelpInstance(HAB hab, HELPINIT* phinitHMInitStructure);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
HWND WinQueryHelpInstance(HWND hwndApp);

// ---------------------------------------------------------------------------
// Drag and drop of files. A drop hands the target a DRAGINFO with one
// DRAGITEM per file; strings travel as HSTR handles.
struct DRAGITEM {
  HWND hwndItem = 0;
  ULONG ulItemID = 0;
  HSTR hstrType = 0;
  HSTR hstrRMF = 0;
  HSTR hstrContainerName = 0;  // directory, with a trailing backslash
  HSTR hstrSourceName = 0;     // file name within it
  HSTR hstrTargetName = 0;
  SHORT cxOffset = 0;
  SHORT cyOffset = 0;
  USHORT fsControl = 0;
  USHORT fsSupportedOps = 0;
};
struct DRAGINFO {
  ULONG cbDraginfo = sizeof(DRAGINFO);
  USHORT cbDragitem = sizeof(DRAGITEM);
  USHORT usOperation = 0;
  HWND hwndSource = 0;
  SHORT xDrop = 0;
  SHORT yDrop = 0;
  USHORT cditem = 0;
  USHORT usReserved = 0;
};
struct DRAGTRANSFER {
  ULONG cb = sizeof(DRAGTRANSFER);
  HWND hwndClient = 0;
  DRAGITEM* pditem = nullptr;
  HSTR hstrSelectedRMF = 0;
  HSTR hstrRenderToName = 0;
  ULONG ulTargetInfo = 0;
  USHORT usOperation = 0;
  USHORT fsReply = 0;
};
// A DRAGINFO with cditem DRAGITEMs after it, as one block.
DRAGINFO* DrgAllocDraginfo(ULONG cditem);
BOOL DrgAccessDraginfo(DRAGINFO* pdinfo);
BOOL DrgFreeDraginfo(DRAGINFO* pdinfo);
ULONG DrgQueryDragitemCount(DRAGINFO* pdinfo);
DRAGITEM* DrgQueryDragitemPtr(DRAGINFO* pdinfo, ULONG i);
HSTR DrgAddStrHandle(PCSZ psz);
BOOL DrgDeleteStrHandle(HSTR hstr);
BOOL DrgDeleteDraginfoStrHandles(DRAGINFO* pdinfo);
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
ULONG DrgQueryStrNameLen(HSTR hstr);
BOOL DrgVerifyRMF(DRAGITEM* pditem, PCSZ pszMech, PCSZ pszFmt);
BOOL DrgVerifyType(DRAGITEM* pditem, PCSZ pszType);
DRAGTRANSFER* DrgAllocDragtransfer(ULONG cdxfer);
BOOL DrgFreeDragtransfer(DRAGTRANSFER* pdxfer);
// Sends a transfer message (DM_RENDER ...) to the source window; the result
// of DM_RENDER is TRUE when the source accepted, FALSE when it refused
// (DMFL_RENDERRETRY in fsReply asks to try again later).
MRESULT DrgSendTransferMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
