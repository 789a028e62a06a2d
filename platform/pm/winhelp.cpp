// The help instance stand-in: a window that takes the help manager's
// messages, follows the active window and records every request. Panels
// come from the program's help tables (PlatResAddHelpPanel).
#include <string>

#include "platform/pm/pmres.h"
#include "platform/pm/winmodel.h"

namespace pmi {

// The panel of the instance's active window: the one numbered as its
// dialog template, else as its window id, when the program has one; 0 none.
ULONG ActivePanel(HWND help) {
  ULONG ids[2] = {0, 0};
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* h = Find(help);
    Window* a = h != nullptr ? Find(h->helpActive) : nullptr;
    if (a == nullptr) return 0;
    ids[0] = a->kind == Kind::Dialog ? a->dlgId : 0;
    ids[1] = a->id;
  }
  for (ULONG id : ids) {
    if (id != 0 && PlatResFindHelpPanel(RES_PROGRAM, id) != nullptr) return id;
  }
  return 0;
}

MRESULT HelpProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case HM_SET_ACTIVE_WINDOW: {
      {
        std::lock_guard<std::mutex> g(M().mutex);
        if (Window* w = Find(hwnd)) w->helpActive = HWNDFROMMP(mp1);
      }
      HelpRecord(hwnd, msg, 0, HWNDFROMMP(mp1));
      return nullptr;
    }
    case HM_DISPLAY_HELP: {
      ULONG panel = LONGFROMMP(mp2) == HM_PANELNAME ? 0 : SHORT1FROMMP(mp1);
      const ResHelpPanel* p = panel != 0 ? PlatResFindHelpPanel(RES_PROGRAM, panel) : nullptr;
      HelpRecord(hwnd, msg, panel, 0);
      {
        std::lock_guard<std::mutex> g(M().mutex);
        if (Window* w = Find(hwnd)) w->style |= WS_VISIBLE;
      }
      Notify(PMChange::Help, hwnd, panel, p != nullptr ? p->title : std::string());
      return nullptr;
    }
    case HM_KEYS_HELP: {
      // The keys panel is the one the active window names.
      HWND active = 0;
      {
        std::lock_guard<std::mutex> g(M().mutex);
        if (Window* w = Find(hwnd)) active = w->helpActive;
      }
      ULONG panel = active != 0 ? SHORT1FROMMR(WinSendMsg(active, HM_QUERY_KEYS_HELP, nullptr, nullptr)) : 0;
      HelpRecord(hwnd, msg, panel, active);
      Notify(PMChange::Help, hwnd, panel, "keys");
      return nullptr;
    }
    case HM_EXT_HELP: {
      // The extended help is the panel the help table gives the active
      // window; the program's table numbers each panel as its window.
      ULONG panel = ActivePanel(hwnd);
      HelpRecord(hwnd, msg, panel, 0);
      Notify(PMChange::Help, hwnd, panel, std::to_string(msg));
      return nullptr;
    }
    case HM_HELP_INDEX:
    case HM_HELP_CONTENTS:
    case HM_HELP_FOR_HELP:
    case HM_TUTORIAL:
      HelpRecord(hwnd, msg, 0, 0);
      Notify(PMChange::Help, hwnd, 0, std::to_string(msg));
      return nullptr;
    case HM_DISMISS_WINDOW: {
      {
        std::lock_guard<std::mutex> g(M().mutex);
        if (Window* w = Find(hwnd)) w->style &= ~WS_VISIBLE;
      }
      HelpRecord(hwnd, msg, 0, 0);
      Notify(PMChange::Visibility, hwnd, 0);
      return nullptr;
    }
    case HM_SET_HELP_WINDOW_TITLE:
      PlatStoreWindowText(hwnd, mp1 != nullptr ? static_cast<const char*>(mp1) : "");
      return nullptr;
    case HM_LOAD_HELP_TABLE:
    case HM_CREATE_HELP_TABLE:
    case HM_SET_SHOW_PANEL_ID:
    case HM_REPLACE_HELP_FOR_HELP:
    case HM_SET_HELP_LIBRARY_NAME:
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

bool HelpKeyPressed(HWND hwnd, USHORT idControl) {
  HWND help = WinQueryHelpInstance(hwnd);
  if (help == 0) return false;
  HWND active = 0;
  USHORT topic = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* h = Find(help);
    if (h == nullptr) return false;
    active = h->helpActive != 0 && Find(h->helpActive) != nullptr ? h->helpActive : hwnd;
    if (Window* a = Find(active)) topic = static_cast<USHORT>(a->id);
  }
  // The stand-in has no help tables of its own: every request is a subitem
  // it does not know, which the program may answer; FALSE asks for the
  // extended help.
  MRESULT r = WinSendMsg(active, HM_HELPSUBITEM_NOT_FOUND, MPFROMSHORT(HLPM_WINDOW), MPFROM2SHORT(topic, idControl));
  HelpRecord(help, HM_HELPSUBITEM_NOT_FOUND, 0, active);
  if (r == nullptr) {
    ULONG panel = ActivePanel(help);
    HelpRecord(help, HM_EXT_HELP, panel, active);
    Notify(PMChange::Help, help, panel, "extended");
  }
  return true;
}

}  // namespace pmi

using namespace pmi;

HWND WinCreateHelpInstance(HAB, HELPINIT* phinit) {
  if (phinit == nullptr) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return 0;
  }
  ULONG rc = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    RegisterBuiltins();
    rc = M().helpCreateResult;
  }
  if (rc != 0) {
    phinit->ulReturnCode = rc;
    PlatSetPMError(PMERR_API_NOT_EXECUTED);
    return 0;
  }
  HWND h = WinCreateWindow(HWND_OBJECT, "#HelpInstance",
                           phinit->pszHelpWindowTitle != nullptr ? phinit->pszHelpWindowTitle : "", 0, 0, 0, 0, 0, 0,
                           HWND_TOP, 0, nullptr, nullptr);
  if (h == 0) {
    phinit->ulReturnCode = 1;
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(h);
    w->kind = Kind::Help;
    w->state["library"] = phinit->pszHelpLibraryName != nullptr ? phinit->pszHelpLibraryName : "";
    w->state["table"] = std::to_string(phinit->idHelpTable);
  }
  phinit->ulReturnCode = 0;
  return h;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwndHelpInstance);
    if (w == nullptr || w->kind != Kind::Help) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
  }
  return WinDestroyWindow(hwndHelpInstance);
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* app = Find(hwndApp);
  if (app == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  if (hwndHelpInstance != 0) {
    Window* h = Find(hwndHelpInstance);
    if (h == nullptr || h->kind != Kind::Help) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
  }
  // 0 ends the association.
  app->helpInstance = hwndHelpInstance;
  return TRUE;
}

HWND WinQueryHelpInstance(HWND hwndApp) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwndApp);
  int depth = 0;
  while (w != nullptr && depth++ < 64) {
    if (w->helpInstance != 0) return w->helpInstance;
    Window* next = Find(w->owner);
    if (next == nullptr) next = Find(w->parent);
    w = next;
  }
  return 0;
}
