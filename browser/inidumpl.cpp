// The lines of the diagnostic dump: the program's state lines and the
// sections of its tables. They read the globals of every module of the main
// program, so they are linked with the program's modules.
//
// Every line is bounded by its 360-character buffer: names and paths of
// any length are cut there, never written past it. Values that belong to
// no module of this program show as zero, NULL or "NO".
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "browser/inibox.h"
#include "browser/inibox_print.h"
#include "browser/inicmd.h"
#include "browser/inicomp.h"
#include "core/inicond.h"
#include "desktop/inidesk.h"
#include "browser/iniexpl.h"
#include "browser/inidisp.h"
#include "browser/inidlg_opt.h"
#include "browser/inidumpl.h"
#include "browser/inifind.h"
#include "browser/inigroup.h"
#include "browser/inimenu.h"
#include "browser/inimove.h"
#include "browser/inipos.h"
#include "browser/initools.h"
#include "browser/initools_bar.h"
#include "core/inidump.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosmisc.h"
#include "platform/pm/winerror.h"
#include "repair/inirep.h"

namespace {

// Formats one line of the diagnostic dump per call from the program's globals. IniDumpLine is the
// entry: a small section number goes to StateLine, and a character code selects a table, where seq
// picks the entry. The formatters in this namespace check the table pointer or the range before
// they read, and return with the buffer untouched when there is nothing to show. Nothing is kept
// between calls, so the caller steps through the numbers and provides a buffer of at least N
// characters, which includes the closing zero.
constexpr ULONG N = INI_DUMP_LINE;

PCSZ YN(LONG flag) { return flag ? "YES" : "NO"; }
PCSZ TF(LONG flag) { return flag ? "TRUE" : "FALSE"; }
PCSZ OnOff(LONG flag) { return flag ? "ON" : "OFF"; }
PCSZ YesNo(ULONG flag) { return flag ? "Yes" : "No"; }
// Gives %s a real string in place of a null pointer, which printf functions do not have to accept.
PCSZ Text(PCSZ psz) { return psz != nullptr ? psz : "None"; }

// Handles and numbers as the formats' hexadecimal and decimal fields.
template <typename T>
unsigned long H(const T& value) {
  return static_cast<unsigned long>(value);
}
// These casts give each argument the type its conversion reads: unsigned long for %lX and %lu in
// H, unsigned for %u and %X here, int for %d in D. A variadic call does not adapt arguments to the
// format, so a handle or a LONG passed as it is could be read at the wrong width.
template <typename T>
unsigned U(const T& value) {
  return static_cast<unsigned>(value);
}
template <typename T>
int D(const T& value) {
  return static_cast<int>(value);
}
// Addresses of data and of procedures alike.
template <typename T>
const void* P(T value) {
  // A function pointer does not convert to const void* with static_cast, and needs
  // reinterpret_cast. The choice is made at compile time, so the branch that would not compile for
  // the given type is dropped. This lets window procedures and data pointers share %p.
  if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
    return reinterpret_cast<const void*>(value);
  } else {
    return static_cast<const void*>(value);
  }
}

// "<label>=%p/%s" for a name that may be absent.
void NameLine(PSZ b, PCSZ label, PCSZ name) { std::snprintf(b, N, "%s=%p/%s", label, P(name), Text(name)); }

// Writes the state line with the given number, 0 to 62, into b; another number leaves b as it was.
// In each case the conversions in the format and the arguments after it must agree in number,
// order and type, so a new label needs its argument at the same place in the list.
void StateLine(ULONG line, PSZ b) {
  switch (line) {
    case 0: {
      // The buffer starts as zeros, so the version prints as an empty string if nothing is loaded
      // into it.
      char version[40] = {};
      IniLoadString(0, version, sizeof version);
      DATETIME now;
      DosGetDateTime(&now);
      // The version number holds major times 100 plus minor: 230 gives 230 / 100 = 2 and 230 % 100
      // = 30, printed as V2.30. The date is in the order month, day, year.
      std::snprintf(b, N, "Dump Information for %s V%s OS/2 V%u.%u Date/Time %u/%u/%u %02u:%02u:%02u",
                    Text(pchMainClass), version, U(ulOS2Version / 100), U(ulOS2Version % 100), U(now.month),
                    U(now.day), U(now.year), U(now.hours), U(now.minutes), U(now.seconds));
      break;
    }
    case 1:
      // A PM error id carries the error code in its low 16 bits and the severity in its high 16
      // bits, and each is printed as code/severity in hexadecimal. An id of 0x00081502 therefore
      // shows as 1502/8. WPSErr has a fixed 0 as its argument.
      std::snprintf(b, N,
                    "Logerr=%u DosErr=%u SysDosErr=%u HelpError=%X PMError=%X/%X PMTest=%X/%X WPSErr=%X ErrRtn=%u "
                    "SysErrRtn=%u",
                    U(fSysLogErr), U(aprDosErr), U(aprSysDosErr), U(usHelpErr), U(ERRORIDERROR(idPMError)),
                    U(ERRORIDSEV(idPMError)), U(ERRORIDERROR(idPMTest)), U(ERRORIDSEV(idPMTest)), 0u,
                    U(usErrorRoutine), U(usSysErrorRoutine));
      break;
    // For the name lines the pointer comes before the text, so a null pointer, shown as "None",
    // can be told from an empty string, which shows an address and nothing after the slash.
    case 2: NameLine(b, "Supplemental Error Text", pchErrorText); break;
    case 3:
      std::snprintf(b, N,
                    "habMain=%lX hwndFrame=%lX hwndMain=%lX hwndObject=%lX hwndHelp=%lX hwndHelpAssoc=%lX "
                    "hmqMain=%lX pfnwpMLE=%p FileType=%u",
                    H(habMain), H(hwndFrame), H(hwndMain), H(hwndObject), H(hwndHelpInstance), H(hwndHelpAssoc),
                    H(hmqMain), P(pfnwpMLE), U(fFileType));
      break;
    case 4: NameLine(b, "Current File", pchCurrentWindow); break;
    case 5:
      // MLELength goes through H only for its type; %lu prints it in decimal, unlike the handles
      // around it.
      std::snprintf(b, N, "MainVisible=%s hiniCurrent=%lX AskDel=%s AskChg=%s fIniUpdate=%s MLELength=%lu hwndDataMLE=%lX",
                    YN(fMainVisible), H(hiniCurrent), YN(fOptionAskDel), YN(fOptionAskChg), YN(fIniUpdate),
                    H(ulMLEBufferLength), H(hwndDataMLE));
      break;
    case 6:
      std::snprintf(b, N,
                    "Safe=%s groupcount=%d hwndMainMenu=%lX DispSize=%s DispCopy=%s DispLoad=%s DispFind=%s "
                    "hwndMainTitle=%lX",
                    OnOff(fSafe), D(sGroupCount), H(hwndMainMenu), YN(fOptionDispSize), YN(fOptionDispCopy),
                    YN(fOptionDispLoad), YN(fOptionDispFind), H(hwndMainTitle));
      break;
    case 7:
      // The values with load() are atomics, and each is read by itself. The line is not one
      // snapshot: a worker that runs meanwhile can change a later field after an earlier one was
      // read.
      std::snprintf(b, N, "Threads=%d OldPtr=%lX WaitPtr=%lX CurPtr=%lX OldMLEPtr=%lX CurMLEPtr=%lX",
                    D(sThreadCount.load()), H(hptrOld.load()), H(hptrWait.load()), H(hptrCurr.load()),
                    H(hptrOldMLE), H(hptrCurrMLE.load()));
      break;
    case 8:
      std::snprintf(b, N,
                    "pgrMain=%p pmsgMain=%p ErrTextType=%d ESCHit=%u FindInProg=%u SelKeyItem=%s ThrOkay=%s "
                    "AlreadyDone=%s",
                    P(pgrMain), P(pmsgMain), 0, U(fESCHit.load()), U(fFindInProgress.load()), YN(fSelectKeyItem),
                    YN(fThreadOkay.load()), YN(fAlreadyDone.load()));
      break;
    case 9:
      std::snprintf(b, N,
                    "hevKeyFull=%lX hevMLEFull=%lX DispComp=%s DispWrite=%s FastCopy=%s DispRep=%s MaxPath=%u "
                    "RepForceReset=%s",
                    H(hevKeyFull), H(hevMLEFull), YN(fOptionDispComp), YN(fOptionDispWrite), YN(fOptionFastCopy),
                    YN(fOptionDispRep), U(usMaxPath), YN(fRepForceReset.load()));
      break;
    case 10:
      std::snprintf(b, N,
                    "FileType=%u hwndRep=%lX RepListCount=%d RepChanged=%s RepLog=%s RepOptCdrom=%u RepOptVdisk=%u "
                    "RepOptFlop=%u RepOptNrdy=%u",
                    U(fFileType), H(hwndRep), D(sRepListCurr.load()), YN(fRepChanged.load()), YN(fRepLog),
                    U(fRepOptCdrom), U(fRepOptVdisk), U(fRepOptFlop), U(fRepOptNrdy));
      break;
    case 11:
      // Each profile handle beside the live handle it stands for.
      std::snprintf(b, N,
                    "fTestYes=%s hiniSystem=%lX/%lX hiniUser=%lX/%lX EAKeepTemp=%s EAOverwrite=%s EAFileAsk=%s "
                    "EACurrent=%s EANew=%s RepOptNwork=%u",
                    YN(fTestYes), H(hiniSystem), H(HINI_SYSTEMPROFILE), H(hiniUser), H(HINI_USERPROFILE),
                    YN(fEAKeepTemp), YN(fEAOverwrite), YN(fEAFileAsk), YN(fEACurrentFile), YN(fEANewFile),
                    U(fRepOptNwork));
      break;
    case 12:
      // Several labels differ from their globals, which matters when searching from a dump back to
      // the code: IgnoreNoEA is fEAFileNo, ProgressBox is fEAFileBox and ContinueShare is
      // fEADefShare.
      std::snprintf(b, N,
                    "EALogging=%s RepLog=%p EALog=%p IgnoreNoEA=%s IncludeHid=%s IncludeSys=%s ProgressBox=%s "
                    "DispControl=%s ContinueShare=%s",
                    YN(fEALogging), P(pfRepLog), P(pfEALog), YN(fEAFileNo), YN(fEAFileHid), YN(fEAFileSys),
                    YN(fEAFileBox), YN(fEADispControl), YN(fEADefShare));
      break;
    case 13:
      std::snprintf(b, N,
                    "RepKnown=%s hiniVeltrane=%lX OptionMaxRecall=%d TempFile=%s TempCurFile=%s DeskMaxGen=%d "
                    "RunQueue=%lX RepObject=%s MainThread=%u",
                    YN(fRepKnown), H(hiniVeltrane), D(sOptionMaxRecall), YN(fTempFile), YN(fTempCurFile),
                    D(sDeskMaxGen), H(hqRun), YN(fRepObject.load()), U(ulMainThread));
      break;
    case 14:
      // The three event semaphores here are those of the dump and print work. Only their handles
      // are shown, not whether they are posted.
      std::snprintf(b, N,
                    "PortMaxGen=%d WPSLogging=%s WPSLog=%p hevDumpWorking=%lX hevPrintLine=%lX hevDoingOutput=%lX "
                    "RepNoSaveDel=%s",
                    D(sPortMaxGen), YN(fWPSLogging), P(pfWPSLog), H(hevDumpWorking), H(hevPrintLine),
                    H(hevDoingOutput), TF(fRepNoSaveDeleted));
      break;
    case 15:
      std::snprintf(b, N,
                    "PortSafeBack=%s PortSafeRest=%s PortIniSys=%s DeskSysAttr=%s DeskSysAsk=%s PortAutoRes=%s "
                    "PortAutoShut=%s PortShutAsk=%s",
                    TF(fPortSafeBack), TF(fPortSafeRest), TF(fPortIniSys), TF(fDeskSysAttr), TF(fDeskSysAsk),
                    TF(fPortAutoRes), TF(fPortAutoShut), TF(fPortShutAsk));
      break;
    case 16:
      std::snprintf(b, N,
                    "RepHanAsk=%s RepObjAsk=%s ResetAttrAsk=%s ResetIniAsk=%s BuildResAsk=%s ResIDAsk=%s "
                    "ChgUserSysAsk=%s PortLowLev=%s",
                    TF(fRepHanAsk), TF(fRepObjAsk), TF(fResetAttrAsk), TF(fResetIniAsk), TF(fBuildResAsk),
                    TF(fResIDAsk), TF(fChgUserSysAsk), TF(fPortLowLev));
      break;
    case 17:
      std::snprintf(b, N,
                    "DeskAutoRest=%s DeskAutoSup=%s DeskAllPath=%s RepOptUnkn=%u RepOptInvl=%u PortDosSet=%s "
                    "hevConfigSys=%lX pfConfigSys=%p",
                    TF(fDeskAutoRest), TF(fDeskAutoSup), TF(fDeskAllPath), U(fRepOptUnkn), U(fRepOptInvl),
                    TF(fPortDosSet), H(hevConfigSys), P(static_cast<const char*>(nullptr)));
      break;
    case 18:
      // DriveMap is printed in hexadecimal as the raw number. IniDiagnostic is the switch that Esc
      // toggles in the About dialog.
      std::snprintf(b, N,
                    "PortIgnoreFloppy=%s DriveMap=%lX NameBackup=%s NamePortBackup=%s IniDiagnostic=%s "
                    "MakeBackupCopy=%s",
                    TF(fPortFloppyDrives), H(ulDriveMap), TF(fDeskNameBackup), TF(fPortNameBackup),
                    YN(fIniDiagnosticMode.load()), TF(fDeskMakeBackup));
      break;
    case 19:
      std::snprintf(b, N,
                    "ToolsSpecial=%s ToolsError=%u ToolsType=%u ToolsMode=%d hwndToolsInitial=%lX HelpAttempted=%s "
                    "ToolsRoutine=%u",
                    YN(fToolsSpecial.load()), U(fToolsError), U(fToolsType), D(sToolsMode.load()),
                    H(hwndToolsInitial.load()), YN(fHelpAttempted), U(ulToolsRoutine.load()));
      break;
    case 20:
      // hwndAbout is 0 unless the About dialog exists, also when it runs as the logo. The two
      // record files show as null pointers while they are not open.
      std::snprintf(b, N,
                    "hwndAbout=%lX pfnwpHelp=%p ToolsNeeds=%u MessageRecord=%p DragRecord=%p ForceComspec=%s "
                    "hwndToolbar=%lX OptToolbar=%s",
                    H(hwndAboutDlg), P(pfnwpHelp), 0u, P(pfMessageRecord), P(pfDragRecord), TF(fForceComspec),
                    H(hwndToolbar), TF(fOptToolbar));
      break;
    case 21:
      // A fixed null or 0 stands in the argument list wherever a label has no global behind it, so
      // that the arguments after it still meet their own conversions.
      std::snprintf(b, N,
                    "pfnwpToolsPopup=%p pfnwpToolbar=%p hwndToolbarMenu=%lX hwndPost=%lX PortShowName=%s "
                    "PortRestContent=%s UninsLogging=%s UninsLog=%p",
                    P(pfnwpToolsPopup), P(static_cast<const char*>(nullptr)), 0ul, H(hwndPost), TF(fPortShowName),
                    TF(fPortResContents), TF(FALSE), P(static_cast<const char*>(nullptr)));
      break;
    case 22:
      std::snprintf(b, N, "UninsFileAsk=%s UninsIgnSys=%s UninsIgnCset=%s UninsIgnTool=%s UninsIgnWF=%s DoExtra=%s",
                    TF(FALSE), TF(FALSE), TF(FALSE), TF(FALSE), TF(FALSE), TF(FALSE));
      break;
    case 23:
      std::snprintf(b, N, "UninsChkIni=%s UninsChkCon=%s UninsChkDll=%s UninsChkHlp=%s UninsChkInf=%s", TF(FALSE),
                    TF(FALSE), TF(FALSE), TF(FALSE), TF(FALSE));
      break;
    case 24:
      // The first two fields are fixed, while the last two read the live options of the Options
      // dialog.
      std::snprintf(b, N, "UninsAskUnr=%s UninsAskRst=%s fOptionDispInit=%s fOptionBackAsk=%s", TF(FALSE), TF(FALSE),
                    TF(fOptionDispInit), TF(fOptionBackAsk));
      break;
    case 25: NameLine(b, "Move/Copy Target File", pchTargetMoveCopy); break;
    case 26: NameLine(b, "Compare Target File", pchTargetComp); break;
    case 27: NameLine(b, "Compare Write File", pchCompWriteFile); break;
    case 28: NameLine(b, "Compare List File", pchCompListFile); break;
    case 29: NameLine(b, "Repair Write File", pchRepListFile); break;
    case 30: NameLine(b, "Repair List File", pchRepSaveFile); break;
    case 31: NameLine(b, "Repair System Test INI File", pchRepSystFile); break;
    case 32: NameLine(b, "Repair User Test INI File", pchRepUserFile); break;
    case 33: NameLine(b, "Old File", pchOldWindow); break;
    case 34: NameLine(b, "EA Def Directory", pchEADefDirectory); break;
    case 35: NameLine(b, "Desk Def Directory", pchDeskDefDirectory); break;
    case 36: NameLine(b, "Desk Backup CMD File", pchDeskDefBack); break;
    case 37: NameLine(b, "Desk Restore CMD File", pchDeskDefRestore); break;
    case 38: NameLine(b, "Portable Backup Def Directory", pchPortDefDirectory); break;
    case 39: NameLine(b, "Portable Backup File Root", pchPortDefBack); break;
    case 40: NameLine(b, "Window Write File", pchWriteWindow); break;
    case 41: NameLine(b, "Repair Log File", pchRepLog); break;
    case 42: NameLine(b, "EA Log File", pchEALog); break;
    case 43: NameLine(b, "WPS Log File", pchWPSLog); break;
    case 44: NameLine(b, "EA Write File", pchEAWriteFile); break;
    case 45: NameLine(b, "Explain Write File", pchExplainWriteFile); break;
    case 46: NameLine(b, "Desk Supplemental Backup CMD File", pchDeskDefBackSup); break;
    case 47: NameLine(b, "Desk Supplemental Restore CMD File", pchDeskDefRestoreSup); break;
    case 48: NameLine(b, "Desk User Backup CMD File", pchDeskDefBackUsr); break;
    case 49: NameLine(b, "Desk User CMD File", pchDeskDefRestoreUsr); break;
    case 50: NameLine(b, "Compare Source File", pchSourceComp); break;
    // The null pointer is passed on purpose: NameLine turns it into "None", and the number 51
    // keeps its place in the sequence.
    case 51: NameLine(b, "Unins Log File", nullptr); break;
    case 52:
      // Positions and sizes are signed and go through D, so a window moved beyond the left or
      // bottom edge shows a negative coordinate.
      std::snprintf(b, N, "FrameXCoord=%d FrameYCoord=%d FrameXSize=%d FrameYSize=%d pfnwpMainMenu=%p pfnwpMainTitle=%p",
                    D(sWindXCoord), D(sWindYCoord), D(sWindXSize), D(sWindYSize), P(pfnwpMainMenu), P(pfnwpMainTitle));
      break;
    case 53:
      std::snprintf(b, N, "AppXCoord=%d AppYCoord=%d AppXSize=%d AppYSize=%d hwndAppTitle=%lX pfnwpAppTitle=%p",
                    D(sAppXCoord), D(sAppYCoord), D(sAppXSize), D(sAppYSize), H(hwndAppTitle), P(pfnwpAppTitle));
      break;
    case 54:
      std::snprintf(b, N, "KeyXCoord=%d KeyYCoord=%d KeyXSize=%d KeyYSize=%d hwndKeyTitle=%lX pfnwpKeyTitle=%p",
                    D(sKeyXCoord), D(sKeyYCoord), D(sKeyXSize), D(sKeyYSize), H(hwndKeyTitle), P(pfnwpKeyTitle));
      break;
    case 55:
      std::snprintf(b, N, "DataXCoord=%d DataYCoord=%d DataXSize=%d DataYSize=%d hwndMLETitle=%lX pfnwpMLETitle=%p",
                    D(sDataXCoord), D(sDataYCoord), D(sDataXSize), D(sDataYSize), H(hwndMLETitle), P(pfnwpMLETitle));
      break;
    case 56:
      std::snprintf(b, N,
                    "App Listbox hwndAppListbox=%lX hwndAppFrame=%lX pfnwpAppFrame=%p OldAppSel=%d AppCount=%d "
                    "OldAppIdx=%d",
                    H(hwndAppListbox), H(hwndAppFrame), P(pfnwpAppFrame), D(sOldAppSelect), D(sAppCount),
                    D(sOldAppIndex));
      break;
    case 57: NameLine(b, "App Selection", pchAppSelect); break;
    case 58: NameLine(b, "MLE App Selection", pchMLEAppSelect); break;
    case 59:
      std::snprintf(b, N,
                    "Key Listbox hwndKeyListbox=%lX hwndKeyFrame=%lX pfnwpKeyFrame=%p OldKeySel=%d KeyCount=%d "
                    "OldKeyIdx=%d",
                    H(hwndKeyListbox), H(hwndKeyFrame), P(pfnwpKeyFrame), D(sOldKeySelect), D(sKeyCount),
                    D(sOldKeyIndex));
      break;
    case 60: NameLine(b, "Key Selection", pchKeySelect); break;
    case 61: NameLine(b, "MLE Key Selection", pchMLEKeySelect); break;
    case 62:
      // MLECount is also the limit that DumpLineLine puts on seq, so this line tells how many
      // entries section '@' can give.
      std::snprintf(b, N, "MLE Struc hwndDataMLE=%lX hwndMLEFrame=%lX pfnwpMLEFrame=%p MLECount=%d pmlelines=%p",
                    H(hwndDataMLE), H(hwndMLEFrame), P(pfnwpMLEFrame), D(sMLECount), P(pmleLines));
      break;
    default: break;
  }
}

void FindLine(PSZ b, LONG seq) {
  // Each search has two lines, hence the doubled limit. Even numbers give the text and odd ones
  // the settings: seq 4 and 5 both belong to fcMain[2], as 4 / 2 and 5 / 2 are 2, with remainders
  // 0 and 1.
  if (seq < 0 || seq >= 2 * INI_FIND_KINDS) return;
  const FINDCTL& find = fcMain[seq / 2];
  if (seq % 2 == 0) {
    // The length is cut to the size of the array, so a stored length larger than Text cannot make
    // the copy run past it. The copy goes by length because the text need not end with a zero
    // byte.
    int length = static_cast<int>(std::min<ULONG>(find.Length, sizeof find.Text));
    std::string text(reinterpret_cast<const char*>(find.Text), static_cast<size_t>(length));
    text = text.c_str();  // a zero byte ends the shown text
    std::snprintf(b, N, "Find Text=%s", text.c_str());
  } else {
    // ValOff is printed in decimal. The Hex flag chooses between the words "Hex" and "Ascii"
    // instead of Yes and No.
    std::snprintf(b, N, "AppSel=%d KeySel=%d ValOff=%lu Start=%u Text=%s Case=%s Global=%s Found=%s", D(find.AppSel),
                  D(find.KeySel), H(find.ValOff), U(find.Start), find.Hex ? "Hex" : "Ascii", YesNo(find.Case),
                  YesNo(find.Global), YesNo(find.Found));
  }
}

void DumpLineLine(PSZ b, LONG seq) {
  // The order of the tests matters: the array must exist and seq must be inside it before the slot
  // is read, and the slot itself may be null.
  if (pmleLines == nullptr || seq < 0 || seq >= sMLECount || pmleLines[seq] == nullptr) return;
  const MLELINE& line = *pmleLines[seq];
  // The pane's line end stays out of the dump line.
  std::string full(line.FullLine, strnlen(line.FullLine, sizeof line.FullLine));
  // Removes one line end at most. Left in, it would split the entry over two lines of the dump.
  if (!full.empty() && full.back() == '\n') full.pop_back();
  // The precisions .9 and .19 are upper limits: at most 9 characters of HexData and 19 of PrtData
  // are read, even without a closing zero. FullLine stands last, so when the line is too long for
  // the buffer, its end is what gets cut.
  std::snprintf(b, N, "Seq=%d Loc=%p Length=%d Offset=%u HexData=%-.9s PrtData=%-.19s FullLine=%s", D(seq),
                P(&line), D(line.Length), U(line.Offset), line.HexData, line.PrtData, full.c_str());
}

void GroupLine(PSZ b, LONG seq) {
  if (pgrMain == nullptr || seq < 0 || seq >= sGroupCount) return;
  // The names lie one after another in slots of INI_GROUP_SLOT characters, so entry 3 begins three
  // slots after pgrMain. The cast makes the multiplication run in size_t.
  PCSZ slot = pgrMain + static_cast<size_t>(seq) * INI_GROUP_SLOT;
  // The slot size is passed as the precision for %.*s, which expects an int. A name that fills its
  // slot without a closing zero therefore stops at the slot's end and does not run into the next
  // name.
  std::snprintf(b, N, "Group Number=%d Loc=%p Name=%.*s", D(seq), P(slot), static_cast<int>(INI_GROUP_SLOT),
                slot);
}

void RecallLine(PSZ b, LONG seq) {
  // Both limits apply, and the smaller one decides: with a maximum of 10 and 4 names recalled, seq
  // 0 to 3 give a line. The maximum can change while the program runs, when the user enters
  // another number in the Options dialog.
  if (pchOptionRecall == nullptr || seq < 0 || seq >= sOptionMaxRecall || seq >= sRecallCount) return;
  PCSZ name = pchOptionRecall[seq];
  // An absent or empty name writes nothing, so the numbers in the dump can have gaps.
  if (name == nullptr || *name == '\0') return;
  std::snprintf(b, N, "Recall File Number=%d Name=%s", D(seq), name);
}

void RingLine(PSZ b, LONG slot) {
  // The slot is the plain index into the ring. No start position is worked out here, so Msg Seq
  // gives the place in the ring and Time has to be used to find the order of the messages.
  if (pmsgMain == nullptr || slot < 0 || slot >= INI_MSG_RING) return;
  const MSGRECORD& record = pmsgMain[slot];
  // A window handle of 0 marks a slot that has no message to show.
  if (record.Window == 0) return;
  // Kept in a local string so that the pointer from c_str() is still valid while the line is
  // formatted.
  std::string when = PlatCTimeOf(record.Time);
  std::snprintf(b, N, "Msg Seq=%d Loc=%p Time=%s Window=%lX Msg=%X mp1=%lX mp2=%lX us1=%u us2=%u", D(slot),
                P(&record), when.c_str(), H(record.Window), U(record.Msg), H(record.mp1), H(record.mp2),
                U(record.us1), U(record.us2));
}

}  // namespace

ULONG IniDumpLine(ULONG ulSection, PSZ pszBuffer, LONG seq) {
  // State lines and table sections share one number range. StateLine handles 0 to 62 and '?' is 63
  // in ASCII, followed by '@' with 64 and 'A' with 65, so no number is free between them. A limit
  // above 63 would send the find section to StateLine.
  if (ulSection < INI_DUMP_STATE_LINES) {
    StateLine(ulSection, pszBuffer);
    return 0;
  }
  switch (ulSection) {
    // From here on seq is the entry inside the section; for the state lines it is ignored.
    case '?': FindLine(pszBuffer, seq); break;
    case '@': DumpLineLine(pszBuffer, seq); break;
    case 'A': GroupLine(pszBuffer, seq); break;
    case 'B': IniRepDumpGen(pszBuffer, seq); break;
    case 'C': IniRepDumpHan(pszBuffer, seq); break;
    case 'D': IniRepDumpObj(pszBuffer, seq); break;
    case 'E': IniRepDumpNme(pszBuffer, seq); break;
    case 'F': IniRepDumpWPS(pszBuffer, seq); break;
    case 'G': IniRepDumpZer(pszBuffer, seq); break;
    case 'H': IniRepDumpPmp(pszBuffer, seq); break;
    case 'I': IniRepDumpPrt(pszBuffer, seq); break;
    // Sections 'J' and 'K' hand back the result of their own function. The other sections return 0
    // whatever they find.
    case 'J': return IniEADumpDir(pszBuffer, seq);
    case 'K': return IniEADumpFEA(pszBuffer, seq);
    case 'L': RecallLine(pszBuffer, seq); break;
    case 'X': IniDumpErrRtn(pszBuffer, seq); break;
    case 'Y': RingLine(pszBuffer, seq); break;
    default: break;
  }
  // A 0 does not say that a line was written: an entry out of range, an empty slot or an unknown
  // section also ends here with the buffer unchanged. A caller that wants to tell the difference
  // has to clear the buffer before the call and look at it afterwards.
  return 0;
}
