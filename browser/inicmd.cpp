// The command table: every WM_COMMAND of the main client and of the
// tools-mode object window, from the common steps around each command to
// the operation each id reaches.
#include "browser/inicmd.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "browser/inibox_print.h"
#include "browser/inimove.h"
#include "desktop/inidesk.h"
#include "browser/iniexpl.h"
#include "repair/inirep.h"
#include "browser/inibox.h"
#include "browser/inicomp.h"
#include "browser/inidlg.h"
#include "browser/inifind.h"
#include "browser/inidisp.h"
#include "browser/inigroup.h"
#include "browser/inimenu.h"
#include "browser/inisize.h"
#include "browser/initools_bar.h"
#include "browser/inidlg_opt.h"
#include "core/inicommn.h"
#include "core/inicond.h"
#include "core/inidump.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"

PSZ pchRepSystFile = nullptr;
PSZ pchRepUserFile = nullptr;

namespace {

constexpr ULONG INI_ROUTINE_DISPATCH = 106;
constexpr ULONG INI_CODE_ALLOC = 104;
constexpr ULONG INI_CODE_HEAP = 110;
constexpr ULONG INI_CODE_DIALOG = 103;
constexpr ULONG INI_CODE_POST = 117;
constexpr ULONG INI_CODE_SIZEQUERY = 123;
constexpr ULONG INI_CODE_TESTDELETE = 127;
constexpr ULONG INI_CODE_MENULOAD = 121;
constexpr ULONG INI_CODE_POPUP = 122;
constexpr ULONG INI_REPORTED = 1;

constexpr USHORT INI_ID_HELPBUTTON = 256;

// Dialog templates the commands run.
constexpr ULONG INI_DLG_KEY = 801;
constexpr ULONG INI_DLG_FIND = 1401;
constexpr ULONG INI_DLG_COMPARE = 1501;
constexpr ULONG INI_DLG_EADEFAULTS = 3000;

// Settings the test profiles and the compare read and write.
constexpr ULONG INI_SET_TESTSYSTEM = 41;
constexpr ULONG INI_SET_TESTUSER = 42;
constexpr ULONG INI_SET_COMPSOURCE = 116;
constexpr ULONG INI_SET_COMPTARGET = 22;

// The write test's entry: written into each live profile and taken out
// again at once, so that nothing of it stays.
constexpr PCSZ INI_TEST_APP = "Ini Test App";
constexpr PCSZ INI_TEST_KEY = "Ini Test Key";
constexpr char INI_TEST_VALUE[] = "Ini Test Value";
constexpr ULONG INI_TEST_VALUE_LENGTH = 14;  // stored without its zero

// One command while it runs: what it was given and the records it holds
// until the common end.
struct IniCmdContext {
  HWND hwnd = 0;
  USHORT usCommand = 0;
  USHORT usSource = 0;
  OPREQUEST* pRequest = nullptr;
  BOOL fRequestTaken = FALSE;  // the size worker owns the request now
  KEYREQUEST* pKey = nullptr;
  EAT* pEA = nullptr;
};

// ---- Small steps ------------------------------------------------------------

// The main frame, when the program has one (tools mode without the main
// window has only the desktop there).
BOOL IniCmdHasFrame() { return hwndFrame != 0 && hwndFrame != HWND_DESKTOP; }

// Commands that end a tool close the program themselves in tools mode.
ULONG IniCmdCloseTool(HWND hwnd) {
  if (!fToolsSpecial) return 0;
  return WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID) ? 0 : INI_CODE_POST;
}

// A command's dialog: modal, the desktop as parent, the main client as
// owner. A dialog that did not run is the command's failure.
ULONG IniCmdDialog(PFNWP pfnDlgProc, ULONG idDlg, PVOID pCreate, ULONG* pulResult) {
  ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, pfnDlgProc, RES_PROGRAM, idDlg, pCreate);
  if (pulResult != nullptr) *pulResult = result;
  return result == DID_ERROR ? INI_CODE_DIALOG : 0;
}

// The refill after the key and groups dialogs: as Refresh File from the
// menu, the lists come back at their top items.
ULONG IniCmdRefill() { return IniDispRefresh(MPFROM2SHORT(CMDSRC_MENU, FALSE)); }

// A called operation that reported its own failure ends the command
// with 1; 0 passes.
ULONG IniCmdCalled(ULONG code) { return code == 0 ? 0 : INI_REPORTED; }

// In a dialog-led tool the command's own dialog becomes the tool's first
// dialog, so that its end ends the tool.
void IniCmdToolFirstDialog() {
  if (!fToolsSpecial) return;
  sToolsMode = 1;
  hwndToolsInitial = 0;
}

// ---- Add Application, Add Key and Value, Replace Key Value ---------------------

ULONG IniCmdKeyDialog(IniCmdContext& ctx, ULONG ulCommand, PCSZ pszApp, PCSZ pszKey) {
  // A pending edit of the value pane is settled first: the refill after
  // the dialog would otherwise write it over the dialog's value.
  if (IniUpdatePrf(1) != 0) return INI_REPORTED;
  ctx.pKey = static_cast<KEYREQUEST*>(IniCalloc(1, sizeof(KEYREQUEST), INI_CODE_ALLOC));
  if (ctx.pKey == nullptr) return INI_REPORTED;
  ctx.pKey->Command = ulCommand;
  std::snprintf(ctx.pKey->App, sizeof ctx.pKey->App, "%s", pszApp != nullptr ? pszApp : "");
  std::snprintf(ctx.pKey->Key, sizeof ctx.pKey->Key, "%s", pszKey != nullptr ? pszKey : "");
  ULONG result = 0;
  ULONG code = IniCmdDialog(IniFixKeyDlgProc, INI_DLG_KEY, ctx.pKey, &result);
  if (code != 0) return code;
  return result == 1 ? IniCmdRefill() : 0;
}

// Asks one name with the string dialog. 0 with the name, 1 cancelled or
// empty (after its message), 2 a failure the dialog reported.
LONG IniCmdAskName(PCSZ pszTitle, PCSZ pszEmpty, PSZ pszName, ULONG cbName) {
  pszName[0] = '\0';
  LONG result = IniDlgGetString(hwndMain, 0, pszName, cbName, pszTitle);
  if (result == 1) return 1;
  if (result != 0) return 2;
  if (pszName[0] == '\0') {
    IniUtilWarn(hwndMain, pszEmpty);
    return 1;
  }
  return 0;
}

ULONG IniCmdAddKey(IniCmdContext& ctx, PCSZ pszApp, BOOL fCheckKey) {
  char key[INI_NAME_MAX] = "";
  LONG asked = IniCmdAskName("New Key", "You Must Specify a Name for the New Key", key, sizeof key);
  if (asked == 1) return 0;
  if (asked != 0) return INI_REPORTED;
  if (fCheckKey) {
    ULONG size = 0;
    if (!IniQueryProfileSize(hiniCurrent, pszApp != nullptr ? pszApp : "", key, &size)) return INI_CODE_SIZEQUERY;
    if (size != 0) {
      std::string text = std::string(key) + " Already Exists as a Key for " + (pszApp != nullptr ? pszApp : "") +
                         ", use Replace Key to Modify";
      IniUtilWarn(ctx.hwnd, text.c_str());
      return 0;
    }
  }
  return IniCmdKeyDialog(ctx, ctx.usCommand, pszApp, key);
}

ULONG IniCmdAddApp(IniCmdContext& ctx) {
  char app[INI_NAME_MAX] = "";
  LONG asked =
      IniCmdAskName("New Application", "You Must Specify a Name for the New Application", app, sizeof app);
  if (asked == 1) return 0;
  if (asked != 0) return INI_REPORTED;
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, app, nullptr, &size)) return INI_CODE_SIZEQUERY;
  if (size != 0) {
    std::string text = std::string(app) + " Already Exists as an Application, use Add Key to add a Key";
    IniUtilWarn(ctx.hwnd, text.c_str());
    return 0;
  }
  // A new application has no keys, so its first key needs no check.
  return IniCmdAddKey(ctx, app, FALSE);
}

// ---- Test profiles ---------------------------------------------------------------

ULONG IniCmdTestProfile(IniCmdContext& ctx, BOOL fSystem) {
  HINI* phini = fSystem ? &hiniSystem : &hiniUser;
  HINI live = fSystem ? HINI_SYSTEMPROFILE : HINI_USERPROFILE;
  if (*phini != live) return 0;  // a test profile is in use until the real one is back
  PSZ* ppszRemembered = fSystem ? &pchRepSystFile : &pchRepUserFile;
  ULONG idSetting = fSystem ? INI_SET_TESTSYSTEM : INI_SET_TESTUSER;

  char name[CCHMAXPATH] = "";
  if (*ppszRemembered != nullptr) {
    std::snprintf(name, sizeof name, "%s", *ppszRemembered);
  } else if (IniOptnGet(idSetting, name, sizeof name) != 0) {
    return INI_REPORTED;
  }
  LONG chosen = IniDlgGetFile(hwndMain, name, idSetting);
  if (chosen == 1) return 0;
  if (chosen != 0) return INI_REPORTED;

  std::string full;
  HINI hini = 0;
  if (DosQueryPathFullName(name, full) == NO_ERROR) hini = IniOpenPrf(full.c_str());
  if (hini == 0) {
    std::string text = (full.empty() ? std::string(name) : full) + " - cannot be opened as an INI file";
    IniUtilWarn(ctx.hwnd, text.c_str());
    return 0;
  }
  PSZ copy = IniStrDup(full.c_str(), INI_CODE_ALLOC);
  if (copy == nullptr) {
    IniClosePrf(hini);
    return INI_REPORTED;
  }
  *phini = hini;
  IniFree(*ppszRemembered);
  *ppszRemembered = copy;
  return IniOptnPut(idSetting, copy) == 0 ? 0 : INI_REPORTED;
}

ULONG IniCmdRealProfile(BOOL fSystem) {
  HINI* phini = fSystem ? &hiniSystem : &hiniUser;
  HINI live = fSystem ? HINI_SYSTEMPROFILE : HINI_USERPROFILE;
  if (*phini == live) return 0;
  ULONG code = IniClosePrf(*phini);
  *phini = live;
  return IniCmdCalled(code);
}

// ---- Write test ---------------------------------------------------------------------

// One live profile: TRUE when the entry could be written; a written entry
// that cannot be taken out again is the command's failure.
BOOL IniCmdWriteTestOne(HINI hini, ULONG* pulCode) {
  if (!IniWriteProfileData(hini, INI_TEST_APP, INI_TEST_KEY, INI_TEST_VALUE, INI_TEST_VALUE_LENGTH)) return FALSE;
  if (!IniWriteProfileData(hini, INI_TEST_APP, nullptr, nullptr, 0)) *pulCode = INI_CODE_TESTDELETE;
  return TRUE;
}

ULONG IniCmdWriteTest(IniCmdContext& ctx) {
  // The offer to fix unwritable profiles is made for each profile, and
  // the run's own state of that offer comes back afterwards.
  BOOL fRemembered = fAlreadyDone;
  fAlreadyDone = FALSE;
  ULONG code = 0;
  BOOL fUser = IniCmdWriteTestOne(HINI_USERPROFILE, &code);
  BOOL fSystem = FALSE;
  if (code == 0) {
    fAlreadyDone = FALSE;
    fSystem = IniCmdWriteTestOne(HINI_SYSTEMPROFILE, &code);
  }
  if (code == 0 && fUser && fSystem) {
    IniUtilWarn(ctx.hwnd, "The User and System INI Files can be written without a problem.");
  }
  if (code == 0) code = IniCmdCloseTool(ctx.hwnd);
  fAlreadyDone = fRemembered;
  return code;
}

// ---- Describe ---------------------------------------------------------------------

ULONG IniCmdDescribe(IniCmdContext& ctx) {
  if (!fEACurrentFile) {
    IniUtilWarn(ctx.hwnd, "The Current file does not Contain EAs");
    return 0;
  }
  ctx.pEA = static_cast<EAT*>(IniCalloc(1, sizeof(EAT), INI_CODE_ALLOC));
  if (ctx.pEA == nullptr) return INI_REPORTED;
  ctx.pEA->hiniEA1 = hiniCurrent;
  ULONG code = IniEAGetControl(ctx.pEA, 1);
  if (code != 0) return code;
  std::string text = IniCmdDescribeText(ctx.pEA->Source, ctx.pEA->Scope);
  IniUtilWarn(ctx.hwnd, text.c_str());
  return 0;
}

// ---- Compare ---------------------------------------------------------------------------

ULONG IniCmdCompare(IniCmdContext& ctx) {
  if (IniUpdatePrf(1) != 0) return INI_REPORTED;
  for (PSZ* ppsz : {&pchSourceComp, &pchTargetComp}) {
    if (*ppsz == nullptr) {
      *ppsz = static_cast<PSZ>(IniCalloc(1, INI_NAME_MAX, INI_CODE_ALLOC));
      if (*ppsz == nullptr) return INI_REPORTED;
    }
  }
  // Tools mode shows no file, so the source is asked too.
  PSZ pszSource = pchCurrentWindow;
  if (fToolsSpecial) {
    LONG chosen = IniCompTarget(hwndMain, INI_SET_COMPSOURCE, pchSourceComp);
    if (chosen == -1) return INI_REPORTED;
    if (chosen != 0) return IniCmdCloseTool(ctx.hwnd);
    pszSource = pchSourceComp;
  }
  LONG chosen = IniCompTarget(hwndMain, INI_SET_COMPTARGET, pchTargetComp);
  if (chosen == -1) return INI_REPORTED;
  if (chosen != 0) return IniCmdCloseTool(ctx.hwnd);
  IniCmdToolFirstDialog();
  CompareRequest request{ctx.usCommand, pszSource, pchTargetComp, 1, 0};
  return IniCmdDialog(IniCompDlgProc, INI_DLG_COMPARE, &request, nullptr);
}

// ---- Find -------------------------------------------------------------------------------

ULONG IniCmdFind(LONG sKind) {
  LONG kind = sKind;
  ULONG result = 0;
  ULONG code = IniCmdDialog(IniFindDlgProc, INI_DLG_FIND, &kind, &result);
  if (code != 0 || result == 0) return code;
  if (IniDoFind(kind) != 0) return INI_REPORTED;
  sLastFindKind = kind;
  return 0;
}

ULONG IniCmdRepeatFind(IniCmdContext& ctx) {
  if (sLastFindKind < 0 || sLastFindKind > 5) {
    IniUtilWarn(ctx.hwnd, "No Original Find to Repeat");
    return 0;
  }
  fcMain[sLastFindKind].Start = 2;
  return IniCmdCalled(IniDoFind(sLastFindKind));
}

// ---- Size, copy, move, backup --------------------------------------------------------------

ULONG IniCmdRunTwice(OPREQUEST* pRequest, ULONG (*pfnRun)(OPREQUEST*)) {
  // The system profile goes first; the user profile follows unless the
  // first run failed (a cancel there still offers the second).
  pRequest->Source = prfproMain.pszSysName;
  ULONG code = pfnRun(pRequest);
  if (code != 0) return INI_REPORTED;
  pRequest->Source = prfproMain.pszUserName;
  return IniCmdCalled(pfnRun(pRequest));
}

ULONG IniCmdRequest(IniCmdContext& ctx, IniCmdOp op) {
  IniCmdFillRequest(ctx.usCommand, ctx.pRequest, sKeyCount);
  ULONG code = 0;
  switch (op) {
    case IniCmdOp::Size:
      code = IniCalcSize(ctx.pRequest);
      if (code == 0) {
        ctx.fRequestTaken = TRUE;
        return 0;
      }
      return INI_REPORTED;
    case IniCmdOp::Copy:
    case IniCmdOp::Move:
      code = IniCmdCalled(IniDoMoveCopy(ctx.pRequest));
      break;
    case IniCmdOp::CopyBoth:
      code = IniCmdRunTwice(ctx.pRequest, IniDoMoveCopy);
      break;
    case IniCmdOp::Backup:
      code = IniCmdCalled(IniDoBackup(ctx.pRequest));
      break;
    case IniCmdOp::BackupBoth:
      code = IniCmdRunTwice(ctx.pRequest, IniDoBackup);
      break;
    default:
      break;
  }
  return code == 0 ? IniCmdCloseTool(ctx.hwnd) : code;
}

// ---- Help, dump, toolbar submenus ---------------------------------------------------------

ULONG IniCmdHelp(ULONG msg) {
  if (hwndHelpInstance == 0) return 0;
  IniHelpSetActive(hwndFrame, TRUE, FALSE);
  USHORT error = IniSendHelpMsg(msg);
  if (error != 0) {
    if (IniCmdHasFrame()) WinShowWindow(hwndFrame, TRUE);
    // The help manager's refusal is one of its errors, answered as such.
    IniHelpError(HM_ERROR, MPFROMSHORT(error), MPVOID);
  }
  return 0;
}

ULONG IniCmdDump() {
  ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, IniDumpDlgProc, RES_PROGRAM, INI_DLG_DUMP, nullptr);
  // A failing worker waits for the dump to end: it goes on whatever the
  // dialog did.
  DosPostEventSem(hevDumpWorking);
  IniFree(pchErrorText);
  pchErrorText = nullptr;
  if (fSysLogErr != 0) {
    IniRepResetHandles();
    IniRepResetObjects();
    IniRepResetWPS();
    IniRepResetNames();
    IniRepResetZeroLen();
    IniRepResetPMProg();
    IniRepResetPrinter();
  }
  return result == DID_ERROR ? INI_CODE_DIALOG : 0;
}

ULONG IniCmdToolbarMenu(LONG idMenu) {
  HWND menu = WinLoadMenu(hwndMain, RES_PROGRAM, static_cast<ULONG>(idMenu));
  if (menu == 0) return INI_CODE_MENULOAD;
  // The submenu shows the commands of the menus, under their rules.
  IniSetMenus(menu);
  SWP swp{};
  if (hwndToolbar != 0) WinQueryWindowPos(hwndToolbar, &swp);
  HWND parent = hwndToolbar != 0 ? hwndToolbar : hwndMain;
  if (!WinPopupMenu(parent, hwndFrame, menu, swp.cx / 2, 0, 0, PU_KEYBOARD | PU_MOUSEBUTTON1)) {
    return INI_CODE_POPUP;
  }
  return 0;
}

// ---- The cases ------------------------------------------------------------------------------------

ULONG IniCmdCmdFile(LONG result) { return result == -1 ? INI_REPORTED : 0; }

ULONG IniCmdRun(IniCmdContext& ctx) {
  IniCmdRow row = IniCmdLookup(ctx.usCommand);
  ULONG result = 0;
  ULONG code = 0;
  switch (row.op) {
    case IniCmdOp::None:
      return 0;
    case IniCmdOp::About:
      return IniCmdDialog(IniAbtDlgProc, INI_DLG_ABOUT, nullptr, nullptr);
    case IniCmdOp::Options:
      return IniCmdDialog(IniOptionDlgProc, INI_DLG_OPTIONS, nullptr, nullptr);
    case IniCmdOp::Groups:
      code = IniCmdDialog(IniGroupDlgProc, INI_DLG_GROUPS, nullptr, &result);
      if (code != 0) return code;
      // The groups live in the shown file, but only the user profile's
      // lists are refilled.
      return result == 1 && hiniCurrent == HINI_USERPROFILE ? IniCmdRefill() : 0;
    case IniCmdOp::Help:
      return IniCmdHelp(static_cast<ULONG>(row.arg1));
    case IniCmdOp::Delete:
      return IniCmdCalled(IniDoDelete(static_cast<ULONG>(row.arg1), 1));
    case IniCmdOp::AddApp:
      return IniCmdAddApp(ctx);
    case IniCmdOp::AddKey:
      return IniCmdAddKey(ctx, pchAppSelect, TRUE);
    case IniCmdOp::ReplaceKey:
      return IniCmdKeyDialog(ctx, ctx.usCommand, pchAppSelect, pchKeySelect);
    case IniCmdOp::UpdateKey:
      return IniCmdCalled(IniUpdatePrf(1));
    case IniCmdOp::ChangeProfiles:
      return IniCmdCalled(IniChangeUserSystem(static_cast<ULONG>(row.arg1), nullptr, nullptr, 1));
    case IniCmdOp::Repair:
      return IniCmdDialog(IniRepDlgProc, INI_DLG_REPAIR, nullptr, nullptr);
    case IniCmdOp::Condense:
      return IniCmdCalled(IniCondenseFile(static_cast<ULONG>(row.arg1), 1, 1, 1));
    case IniCmdOp::TestSystem:
      return IniCmdTestProfile(ctx, TRUE);
    case IniCmdOp::TestUser:
      return IniCmdTestProfile(ctx, FALSE);
    case IniCmdOp::RealSystem:
      return IniCmdRealProfile(TRUE);
    case IniCmdOp::RealUser:
      return IniCmdRealProfile(FALSE);
    case IniCmdOp::Rename:
      return IniCmdCalled(IniRename(static_cast<ULONG>(row.arg1)));
    case IniCmdOp::NewFile:
      return IniDispNewFile(ctx.hwnd);
    case IniCmdOp::Refresh:
      return IniDispRefresh(MPFROM2SHORT(ctx.usSource, FALSE));
    case IniCmdOp::ShowUser:
    case IniCmdOp::ShowSystem:
      return IniDispShowProfile(ctx.hwnd, ctx.usCommand);
    case IniCmdOp::Recall:
      return IniDispRecall(ctx.hwnd, row.arg1);
    case IniCmdOp::Exit:
      return WinPostMsg(ctx.hwnd, WM_CLOSE, MPVOID, MPVOID) ? 0 : INI_CODE_POST;
    case IniCmdOp::Dump:
      return IniCmdDump();
    case IniCmdOp::Find:
      return IniCmdFind(row.arg1);
    case IniCmdOp::RepeatFind:
      return IniCmdRepeatFind(ctx);
    case IniCmdOp::Compare:
      return IniCmdCompare(ctx);
    case IniCmdOp::ResetNonWrite:
      return IniCmdCalled(IniCondenseFile(48, 1, 2, 1));
    case IniCmdOp::WriteTest:
      return IniCmdWriteTest(ctx);
    case IniCmdOp::RepairOptions:
      return IniCmdDialog(IniRepOptionDlgProc, INI_DLG_REPOPTIONS, nullptr, nullptr);
    case IniCmdOp::HelpButton: {
      HWND child = WinWindowFromID(ctx.hwnd, INI_ID_HELPBUTTON);
      if (child != 0) WinDismissDlg(child, 1);
      return 0;
    }
    case IniCmdOp::Size:
    case IniCmdOp::Copy:
    case IniCmdOp::CopyBoth:
    case IniCmdOp::Move:
    case IniCmdOp::Backup:
    case IniCmdOp::BackupBoth:
      return IniCmdRequest(ctx, row.op);
    case IniCmdOp::EADefaults:
      return IniCmdDialog(IniEADefDlgProc, INI_DLG_EADEFAULTS, nullptr, nullptr);
    case IniCmdOp::ControlInfo:
      fEADispControl = !fEADispControl;
      WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_REFRESH), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return 0;
    case IniCmdOp::EAFunc:
      return IniCmdCalled(IniDoEAFunc(static_cast<ULONG>(row.arg1), static_cast<ULONG>(row.arg2)));
    case IniCmdOp::Describe:
      return IniCmdDescribe(ctx);
    case IniCmdOp::WriteWindow:
      return IniCmdCalled(IniWriteWindow(static_cast<ULONG>(row.arg1)));
    case IniCmdOp::PrintWindow:
      return IniCmdCalled(IniPrintWindow(static_cast<ULONG>(row.arg1)));
    case IniCmdOp::Explain:
      // Explain reads the selections, which a running fill still changes.
      if (!IniBoxWaitForFills()) return 0;
      // The pane's command itself is the dialog's creation parameter.
      return IniCmdDialog(IniExplainDlgProc, INI_DLG_EXPLAIN,
                          reinterpret_cast<PVOID>(static_cast<uintptr_t>(row.arg1)), nullptr);
    case IniCmdOp::ResetDesk:
      return IniCmdCalled(IniResetDesk());
    case IniCmdOp::DeskDefaults:
      return IniCmdDialog(IniDeskDefDlgProc, INI_DLG_DESKDEFAULTS, nullptr, nullptr);
    case IniCmdOp::DeskBackup:
      return IniCmdCalled(IniDeskDoBackup());
    case IniCmdOp::DeskBackCmd:
      return IniCmdCmdFile(IniDeskBuildBackCmd());
    case IniCmdOp::DeskRestoreCmd:
      return IniCmdCmdFile(IniDeskBuildRestoreCmd(0));
    case IniCmdOp::DeskRestoreID:
      return IniCmdCalled(IniDeskRestoreID());
    case IniCmdOp::DeskResetAttr:
      return IniCmdCalled(IniDeskResetAttr());
    case IniCmdOp::DeskResetIni:
      return IniCmdCalled(IniDeskResetIni());
    case IniCmdOp::SupFiles:
      return IniCmdDialog(IniSupFileDlgProc, INI_DLG_SUPFILES, nullptr, nullptr);
    case IniCmdOp::SupBackup:
      return IniCmdCalled(IniDeskDoSupBackup());
    case IniCmdOp::SupBackCmd:
      return IniCmdCmdFile(IniDeskBuildSupBackCmd());
    case IniCmdOp::SupRestoreCmd:
      return IniCmdCmdFile(IniDeskBuildSupRestoreCmd());
    case IniCmdOp::SupRestore:
      return IniCmdCalled(IniDeskDoSupRestore());
    case IniCmdOp::BackDesc: {
      IniCmdToolFirstDialog();
      ULONG kind = static_cast<ULONG>(row.arg1);
      return IniCmdDialog(IniBackDescDlgProc, INI_DLG_BACKDESC, &kind, nullptr);
    }
    case IniCmdOp::ClassList:
      IniCmdToolFirstDialog();
      return IniCmdDialog(IniClassListDlgProc, INI_DLG_CLASSLIST, nullptr, nullptr);
    case IniCmdOp::ToolbarMenu:
      return IniCmdToolbarMenu(row.arg1);
  }
  return 0;
}

// The records of the command, freed at its common end.
void IniCmdFree(IniCmdContext& ctx) {
  if (!ctx.fRequestTaken) IniFree(ctx.pRequest);
  ctx.pRequest = nullptr;
  IniFree(ctx.pKey);
  ctx.pKey = nullptr;
  if (ctx.pEA != nullptr) {
    for (PSZ psz : {ctx.pEA->Source, ctx.pEA->Target, ctx.pEA->EAFile1, ctx.pEA->EAFile2, ctx.pEA->Current,
                    ctx.pEA->Matched}) {
      IniFree(psz);
    }
    IniEAFreeHoldEA(ctx.pEA);
    IniFree(ctx.pEA);
    ctx.pEA = nullptr;
  }
}

// The single ids of the table, in id order.
struct IniCmdSingle {
  USHORT usCommand;
  IniCmdOp op;
  LONG arg1;
  LONG arg2;
};

const IniCmdSingle aCmdSingles[] = {
    {13, IniCmdOp::About, 0, 0},
    {14, IniCmdOp::Options, 0, 0},
    {16, IniCmdOp::Groups, 0, 0},
    {20, IniCmdOp::Help, static_cast<LONG>(HM_HELP_FOR_HELP), 0},
    {21, IniCmdOp::Help, static_cast<LONG>(HM_EXT_HELP), 0},
    {22, IniCmdOp::Help, static_cast<LONG>(HM_KEYS_HELP), 0},
    {23, IniCmdOp::Help, static_cast<LONG>(HM_HELP_INDEX), 0},
    {30, IniCmdOp::Delete, 4, 0},
    {31, IniCmdOp::Delete, 5, 0},
    {32, IniCmdOp::AddApp, 0, 0},
    {33, IniCmdOp::AddKey, 0, 0},
    {34, IniCmdOp::ReplaceKey, 0, 0},
    {37, IniCmdOp::UpdateKey, 0, 0},
    {40, IniCmdOp::ChangeProfiles, 1, 0},
    {41, IniCmdOp::ChangeProfiles, 2, 0},
    {42, IniCmdOp::ChangeProfiles, 3, 0},
    {43, IniCmdOp::Repair, 0, 0},
    {45, IniCmdOp::Condense, 45, 0},
    {46, IniCmdOp::Condense, 46, 0},
    {47, IniCmdOp::Condense, 47, 0},
    {48, IniCmdOp::Condense, 48, 0},
    {49, IniCmdOp::TestSystem, 0, 0},
    {50, IniCmdOp::Rename, 50, 0},
    {51, IniCmdOp::Rename, 51, 0},
    {52, IniCmdOp::Rename, 52, 0},
    {53, IniCmdOp::Rename, 53, 0},
    {60, IniCmdOp::NewFile, 0, 0},
    {61, IniCmdOp::Refresh, 0, 0},
    {62, IniCmdOp::Exit, 0, 0},
    {63, IniCmdOp::ShowUser, 0, 0},
    {64, IniCmdOp::ShowSystem, 0, 0},
    {66, IniCmdOp::Dump, 0, 0},
    {70, IniCmdOp::Find, 0, 0},
    {71, IniCmdOp::Find, 1, 0},
    {72, IniCmdOp::Find, 2, 0},
    {73, IniCmdOp::Find, 3, 0},
    {74, IniCmdOp::Find, 4, 0},
    {75, IniCmdOp::Find, 5, 0},
    {76, IniCmdOp::RepeatFind, 0, 0},
    {80, IniCmdOp::Compare, 80, 0},
    {81, IniCmdOp::Compare, 81, 0},
    {82, IniCmdOp::Compare, 82, 0},
    {90, IniCmdOp::TestUser, 0, 0},
    {91, IniCmdOp::RealSystem, 0, 0},
    {92, IniCmdOp::RealUser, 0, 0},
    {93, IniCmdOp::ResetNonWrite, 0, 0},
    {94, IniCmdOp::WriteTest, 0, 0},
    {95, IniCmdOp::RepairOptions, 0, 0},
    {256, IniCmdOp::HelpButton, 0, 0},
    {1000, IniCmdOp::Size, 0, 0},
    {1001, IniCmdOp::Size, 0, 0},
    {1002, IniCmdOp::Size, 0, 0},
    {1003, IniCmdOp::Size, 0, 0},
    {1009, IniCmdOp::Size, 0, 0},
    {1100, IniCmdOp::Copy, 0, 0},
    {1101, IniCmdOp::Copy, 0, 0},
    {1102, IniCmdOp::Copy, 0, 0},
    {1103, IniCmdOp::Copy, 0, 0},
    {1104, IniCmdOp::Copy, 0, 0},
    {1105, IniCmdOp::CopyBoth, 0, 0},
    {1109, IniCmdOp::Copy, 0, 0},
    {1200, IniCmdOp::Move, 0, 0},
    {1201, IniCmdOp::Move, 0, 0},
    {1202, IniCmdOp::Move, 0, 0},
    {1209, IniCmdOp::Move, 0, 0},
    {1900, IniCmdOp::Backup, 0, 0},
    {1901, IniCmdOp::Backup, 0, 0},
    {1902, IniCmdOp::BackupBoth, 0, 0},
    {2100, IniCmdOp::EADefaults, 0, 0},
    {2109, IniCmdOp::ControlInfo, 0, 0},
    {2110, IniCmdOp::EAFunc, 9, 0},
    {2111, IniCmdOp::Describe, 0, 0},
    {3301, IniCmdOp::WriteWindow, 3301, 0},
    {3302, IniCmdOp::PrintWindow, 3302, 0},
    {3303, IniCmdOp::Explain, 3303, 0},
    {3311, IniCmdOp::WriteWindow, 3311, 0},
    {3312, IniCmdOp::PrintWindow, 3312, 0},
    {3313, IniCmdOp::Explain, 3313, 0},
    {3321, IniCmdOp::WriteWindow, 3321, 0},
    {3322, IniCmdOp::PrintWindow, 3322, 0},
    {3323, IniCmdOp::Explain, 3323, 0},
    {3400, IniCmdOp::ResetDesk, 0, 0},
    {3401, IniCmdOp::DeskDefaults, 0, 0},
    {3402, IniCmdOp::DeskBackup, 0, 0},
    {3403, IniCmdOp::DeskBackCmd, 0, 0},
    {3404, IniCmdOp::DeskRestoreCmd, 0, 0},
    {3405, IniCmdOp::DeskRestoreID, 0, 0},
    {3406, IniCmdOp::DeskResetAttr, 0, 0},
    {3407, IniCmdOp::DeskResetIni, 0, 0},
    {3411, IniCmdOp::SupFiles, 0, 0},
    {3412, IniCmdOp::SupBackup, 0, 0},
    {3413, IniCmdOp::SupBackCmd, 0, 0},
    {3414, IniCmdOp::SupRestoreCmd, 0, 0},
    {3415, IniCmdOp::SupRestore, 0, 0},
    {3418, IniCmdOp::BackDesc, 3402, 0},
    {3419, IniCmdOp::BackDesc, 3412, 0},
    {3420, IniCmdOp::BackDesc, 3408, 0},
    {3421, IniCmdOp::ClassList, 0, 0},
    {12810, IniCmdOp::ToolbarMenu, 83, 0},
    {12811, IniCmdOp::ToolbarMenu, 1106, 0},
    {12813, IniCmdOp::ToolbarMenu, 1903, 0},
    {12820, IniCmdOp::ToolbarMenu, 2114, 0},
    {12821, IniCmdOp::ToolbarMenu, 2121, 0},
    {12822, IniCmdOp::ToolbarMenu, 2117, 0},
    {12823, IniCmdOp::ToolbarMenu, 2122, 0},
    {12824, IniCmdOp::ToolbarMenu, 2123, 0},
    {12825, IniCmdOp::ToolbarMenu, 2120, 0},
    {12826, IniCmdOp::ToolbarMenu, 2118, 0},
    {12827, IniCmdOp::ToolbarMenu, 2116, 0},
    {12828, IniCmdOp::ToolbarMenu, 2119, 0},
    {12829, IniCmdOp::ToolbarMenu, 2115, 0},
};

// The EA function of each hundred of the eleven-scope ranges.
struct IniCmdEARange {
  USHORT usBase;
  LONG sFunction;
};

const IniCmdEARange aCmdEARanges[] = {
    {2200, 1}, {2300, 3}, {2400, 4}, {2500, 2}, {2600, 5}, {2700, 6},
    {2800, 7}, {2900, 8}, {3700, 10}, {10000, 11},
};

constexpr USHORT INI_EA_SCOPES = 11;

}  // namespace

IniCmdRow IniCmdLookup(USHORT usCommand) {
  // Group items: one hundred ids per submenu above the fixed items.
  if (usCommand >= 1010 && usCommand <= 1099) return {IniCmdOp::Size, 0, 0};
  if (usCommand >= 1110 && usCommand <= 1199) return {IniCmdOp::Copy, 0, 0};
  if (usCommand >= 1210 && usCommand <= 1299) return {IniCmdOp::Move, 0, 0};
  if (usCommand >= 3200 && usCommand <= 3299) return {IniCmdOp::Recall, usCommand - 3200, 0};
  for (const auto& range : aCmdEARanges) {
    if (usCommand >= range.usBase && usCommand < range.usBase + INI_EA_SCOPES) {
      return {IniCmdOp::EAFunc, range.sFunction, usCommand - range.usBase + 1};
    }
  }
  for (const auto& single : aCmdSingles) {
    if (single.usCommand == usCommand) return {single.op, single.arg1, single.arg2};
  }
  return {};
}

BOOL IniCmdFillRequest(USHORT usCommand, OPREQUEST* pRequest, LONG sKeys) {
  OPREQUEST& r = *pRequest;
  USHORT base = 0;
  if (usCommand >= 1000 && usCommand <= 1099) {
    base = 1000;
  } else if (usCommand >= 1100 && usCommand <= 1199) {
    base = 1100;
    r.Operation = 35;
  } else if (usCommand >= 1200 && usCommand <= 1299) {
    base = 1200;
    r.Operation = 36;
  } else if (usCommand >= 1900 && usCommand <= 1902) {
    r.Operation = 35;
    r.EntireFile = 1;
    r.Source = usCommand == 1901 ? prfproMain.pszUserName : prfproMain.pszSysName;
    return TRUE;
  } else {
    return FALSE;
  }
  USHORT item = usCommand - base;
  if (item >= 10) {
    r.Group = item - 10;
    return TRUE;
  }
  switch (item) {
    case 0:
      r.EntireFile = 1;
      return TRUE;
    case 1:
      r.Application = 1;
      return TRUE;
    case 2:
      if (base == 1000) {
        r.EntireFile = 1;
        r.hiniSize = HINI_SYSTEMPROFILE;
        return TRUE;
      }
      r.Application = 1;
      // Moving an application's last key moves the application.
      r.Key = base == 1200 && sKeys == 1 ? 0 : 1;
      return TRUE;
    case 3:
      r.EntireFile = 1;
      if (base == 1000) {
        r.hiniSize = HINI_USERPROFILE;
      } else if (base == 1100) {
        r.Source = prfproMain.pszSysName;
      } else {
        return FALSE;
      }
      return TRUE;
    case 4:
      if (base != 1100) return FALSE;
      r.EntireFile = 1;
      r.Source = prfproMain.pszUserName;
      return TRUE;
    case 5:
      if (base != 1100) return FALSE;
      r.EntireFile = 1;
      r.Source = prfproMain.pszSysName;
      return TRUE;
    case 9:
      r.AllGroups = 1;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL IniCmdSafeRefuses(USHORT usCommand) {
  // Group moves change the shown file as the other moves do.
  if (usCommand == 1209 || (usCommand >= 1210 && usCommand <= 1299)) return TRUE;
  // The EA functions whose submenus Safe Mode disables (copy, move, split,
  // join, delete) write files and EA files; their scope commands arrive
  // from popups and tools too.
  IniCmdRow row = IniCmdLookup(usCommand);
  if (row.op == IniCmdOp::EAFunc) {
    switch (row.arg1) {
      case 2:
      case 5:
      case 6:
      case 7:
      case 9:
      case 11:
        return TRUE;
      default:
        break;
    }
  }
  if (usCommand == 93 || usCommand == 94) return TRUE;
  for (USHORT id : IniMenuSafeList()) {
    if (id == usCommand) return TRUE;
  }
  return FALSE;
}

std::string IniCmdDescribeText(PCSZ pszRoot, ULONG ulScope) {
  PCSZ kind = "";
  if (ulScope >= 3 && ulScope <= 11) {
    static const PCSZ kinds[] = {"File", "Path", "Path and File"};
    kind = kinds[(ulScope - 3) % 3];
  }
  PCSZ range = "";
  if (ulScope == 1) {
    range = "only this File";
  } else if (ulScope == 2) {
    range = "only this Directory";
  } else if (ulScope >= 3 && ulScope <= 5) {
    range = "the Directory";
  } else if (ulScope >= 6 && ulScope <= 8) {
    range = "the Directory and Subdirectories";
  } else if (ulScope >= 9 && ulScope <= 11) {
    range = "the Entire Drive";
  }
  return std::string("The Current File contains the EAs for:\n") + (pszRoot != nullptr ? pszRoot : "") +
         "\nand Includes " + kind + " EAs for " + range;
}

MRESULT IniCmdProcess(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  IniCmdContext ctx;
  ctx.hwnd = hwnd;
  ctx.usCommand = SHORT1FROMMP(mp1);
  ctx.usSource = SHORT1FROMMP(mp2);

  ULONG code = IniUtilHeapMin(INI_CODE_HEAP);
  if (code == 0) {
    if (IniUtilBusyRefuses(mp2)) return 0;
    // Safe Mode writes nothing, whoever sends the command; a tool that
    // asked for such a command ends instead of waiting for its end.
    if (fSafe && IniCmdSafeRefuses(ctx.usCommand)) {
      WinAlarm(HWND_DESKTOP, WA_ERROR);
      if (fToolsSpecial && hwnd == hwndObject) WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
      return 0;
    }
    ctx.pRequest = static_cast<OPREQUEST*>(IniCalloc(1, sizeof(OPREQUEST), INI_CODE_ALLOC));
    code = ctx.pRequest == nullptr ? INI_REPORTED : IniCmdRun(ctx);
  }
  if (code != 0) {
    if (IniCmdHasFrame()) WinShowWindow(hwndFrame, TRUE);
    IniErrorExit(code, INI_ROUTINE_DISPATCH);
  }
  IniUtilHeapMin(INI_CODE_HEAP);
  IniCmdFree(ctx);
  IniUtilHeapMin(INI_CODE_HEAP);
  return 0;
}
