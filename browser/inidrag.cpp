// Drag and drop: one file dropped on the main window or a pane becomes
// the shown file. Only a single item that offers the file rendering
// mechanism is accepted, and nothing is accepted while a worker runs, so
// that the shown file never changes under one. Every event goes to the
// drag record file when it is open.
#include "browser/inidrag.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "browser/inidisp.h"
#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winerror.h"

namespace {

constexpr ULONG INI_ROUTINE_DRAGOVER = 24;
constexpr ULONG INI_ROUTINE_DROP = 25;
constexpr ULONG INI_ROUTINE_NEWFILE = 26;
constexpr ULONG INI_DRAG_RENDER_TRIES = 10;
constexpr ULONG INI_DRAG_TIMER = 3;
constexpr ULONG INI_DRAG_RETRY_MS = 1000;
constexpr char INI_DRAG_MECHANISM[] = "<DRM_OS2FILE, DRF_UNKNOWN>";

void IniDragLog(const char* pszFormat, ...) {
  if (pfDragRecord == nullptr) return;
  va_list args;
  va_start(args, pszFormat);
  std::vfprintf(pfDragRecord, pszFormat, args);
  va_end(args);
  std::fflush(pfDragRecord);
}

// A string of the drag, whole whatever its length; FALSE when it cannot
// be read.
BOOL IniDragString(HSTR hstr, std::string& text) {
  text.clear();
  if (hstr == 0) return FALSE;
  ULONG length = DrgQueryStrNameLen(hstr);
  std::string buffer(length + 1, '\0');
  ULONG got = DrgQueryStrName(hstr, length + 1, buffer.data());
  if (got != length) return FALSE;
  text.assign(buffer.data(), got);
  return TRUE;
}

std::string IniDragText(HSTR hstr) {
  std::string text;
  IniDragString(hstr, text);
  return text;
}

void IniDragLogItem(PCSZ pszWhat, DRAGITEM* pItem) {
  if (pItem == nullptr) return;
  IniDragLog("DragItem Type=%X\n", static_cast<unsigned>(pItem->hstrType));
  IniDragLog("%s Object Type is %s\n", pszWhat, IniDragText(pItem->hstrType).c_str());
  IniDragLog("%s RMF is %s\n", pszWhat, IniDragText(pItem->hstrRMF).c_str());
}

// The drag information goes back; an error that says it is gone already
// is none.
ULONG IniDragFree(DRAGINFO* pdinfo) {
  if (DrgFreeDraginfo(pdinfo)) return 0;
  return ERRORIDERROR(WinGetLastError(habMain)) == 0x1502 ? 0 : 901;
}

// Waits a second for the source, serving the window's messages meanwhile.
void IniDragWaitRetry() {
  if (WinStartTimer(habMain, hwndMain, INI_DRAG_TIMER, INI_DRAG_RETRY_MS) == 0) return;
  QMSG qmsg;
  while (WinGetMsg(habMain, &qmsg, 0, 0, 0)) {
    if (qmsg.msg == WM_TIMER && qmsg.hwnd == hwndMain && LONGFROMMP(qmsg.mp1) == INI_DRAG_TIMER) break;
    WinDispatchMsg(habMain, &qmsg);
  }
  WinStopTimer(habMain, hwndMain, INI_DRAG_TIMER);
}

// An item without a source name: its source renders the file to the
// item's target name. 0 when it did and the file was taken, 2 when it
// never accepted (no message), else a logic error.
ULONG IniDragRender(DRAGINFO* pdinfo, DRAGITEM* pItem) {
  IniDragLog("DragDrop Source Name is NULL\n");
  DRAGTRANSFER* pTransfer = DrgAllocDragtransfer(1);
  if (pTransfer == nullptr) return 905;
  ULONG code = 0;
  HSTR mechanism = DrgAddStrHandle(INI_DRAG_MECHANISM);
  HSTR renderTo = 0;
  std::string target;
  std::string full;
  if (mechanism == 0) {
    code = 906;
  } else if (!IniDragString(pItem->hstrTargetName, target)) {
    code = 904;
  } else if (DosQueryPathFullName(target.c_str(), full) != NO_ERROR || (renderTo = DrgAddStrHandle(full.c_str())) == 0) {
    code = 907;
  }
  if (code == 0) {
    BOOL accepted = FALSE;
    for (ULONG attempt = 0; attempt < INI_DRAG_RENDER_TRIES && !accepted; ++attempt) {
      pTransfer->hwndClient = hwndMain;
      pTransfer->pditem = pItem;
      pTransfer->hstrSelectedRMF = mechanism;
      pTransfer->hstrRenderToName = renderTo;
      pTransfer->usOperation = pdinfo->usOperation;
      pTransfer->fsReply = 0;
      accepted = LONGFROMMR(DrgSendTransferMsg(pdinfo->hwndSource, DM_RENDER, MPFROMP(pTransfer), MPVOID)) != 0;
      if (!accepted && (pTransfer->fsReply & DMFL_RENDERRETRY)) IniDragWaitRetry();
    }
    // A failure of the file's own step is reported there.
    code = !accepted ? 2 : IniDragNewFile(pItem) == 0 ? 0 : 1;
  }
  if (renderTo != 0) DrgDeleteStrHandle(renderTo);
  if (mechanism != 0) DrgDeleteStrHandle(mechanism);
  DrgFreeDragtransfer(pTransfer);
  return code;
}

// A failure is reported; the window stays, because a drag source outside
// the program can provoke any of them.
void IniDragReport(ULONG code, ULONG routine) {
  if (code > 2) IniErrorExit(code, routine);
}

}  // namespace

std::string IniDragJoin(const std::string& container, const std::string& source) {
  std::string name = source;
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  std::string dir = container;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir.empty() ? name : dir + "\\" + name;
}

MRESULT IniDragOver(DRAGINFO* pdinfo) {
  USHORT indicator = DOR_NEVERDROP;
  USHORT operation = DO_COPY;
  if (!DrgAccessDraginfo(pdinfo)) {
    IniDragReport(902, INI_ROUTINE_DRAGOVER);
    return MRFROM2SHORT(indicator, operation);
  }
  USHORT op = pdinfo->usOperation;
  IniDragLog("DragOver Operation=%X\n", static_cast<unsigned>(op));
  // Nothing is taken while a worker runs: the shown file stays as it is.
  if ((op == DO_COPY || op == DO_MOVE || op == DO_DEFAULT) && sThreadCount == 0) {
    IniDragLog("DragOver Count is 1\n");
    if (DrgQueryDragitemCount(pdinfo) == 1) {
      DRAGITEM* pItem = DrgQueryDragitemPtr(pdinfo, 0);
      IniDragLogItem("DragOver", pItem);
      if (pItem != nullptr && DrgVerifyRMF(pItem, DRM_OS2FILE, nullptr)) {
        IniDragLog("DragOver Returning Drop\n");
        indicator = DOR_DROP;
        operation = op == DO_DEFAULT ? DO_COPY : op;
      }
    }
  }
  // The drag information stays with its source, which asks again while
  // the pointer moves and drops it afterwards; only the drop frees it.
  return MRFROM2SHORT(indicator, operation);
}

MRESULT IniDragDrop(DRAGINFO* pdinfo) {
  if (!DrgAccessDraginfo(pdinfo)) {
    IniDragReport(902, INI_ROUTINE_DROP);
    return 0;
  }
  IniDragLog("DragDrop Operation=%X\n", static_cast<unsigned>(pdinfo->usOperation));
  DRAGITEM* pItem = DrgQueryDragitemCount(pdinfo) > 0 ? DrgQueryDragitemPtr(pdinfo, 0) : nullptr;
  IniDragLogItem("DragDrop", pItem);
  ULONG code = 2;
  if (pItem != nullptr && sThreadCount == 0) {
    if (pItem->hstrSourceName != 0) {
      IniDragLog("DragDrop Source Name is %s\n", IniDragText(pItem->hstrSourceName).c_str());
      IniDragLog("DragDrop Container Name is %s\n", IniDragText(pItem->hstrContainerName).c_str());
      code = IniDragNewFile(pItem) == 0 ? 0 : 1;
    } else {
      code = IniDragRender(pdinfo, pItem);
    }
    if (code == 0) IniDragLog("DragDrop Filename=%s\n", pchStartFile != nullptr ? pchStartFile : "");
  }
  if (pItem != nullptr && pItem->hwndItem != 0) {
    WinSendMsg(pItem->hwndItem, DM_ENDCONVERSATION, MPFROMLONG(pItem->ulItemID),
               MPFROMLONG(code == 0 ? DMFL_TARGETSUCCESSFUL : DMFL_TARGETFAIL));
  }
  DrgDeleteDraginfoStrHandles(pdinfo);
  ULONG freed = IniDragFree(pdinfo);
  IniDragReport(code, INI_ROUTINE_DROP);
  IniDragReport(freed, INI_ROUTINE_DROP);
  return 0;
}

ULONG IniDragNewFile(DRAGITEM* pItem) {
  std::string container;
  std::string source;
  ULONG code = 0;
  if (pItem == nullptr || !IniDragString(pItem->hstrContainerName, container) ||
      !IniDragString(pItem->hstrSourceName, source) || source.empty()) {
    code = 904;
  } else {
    PSZ name = IniStrDup(IniDragJoin(container, source).c_str(), 903);
    if (name == nullptr) {
      code = 1;
    } else {
      IniFree(pchStartFile);
      pchStartFile = name;
      if (!WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_NEW_FILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE)))
        code = 908;
    }
  }
  if (code > 1) IniErrorExit(code, INI_ROUTINE_NEWFILE);
  return code;
}
