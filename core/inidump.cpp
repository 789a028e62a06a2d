// The error dump dialog, the order in which the dump's lines are asked
// for, and the producers of the EA sections.
//
// The dialog is run at the first failure of a run, on the thread that
// failed when no file is shown; it never holds a lock of the error exit.
// It changes the error state only through Continue. The dump file is only
// appended to, so earlier dumps stay.
#include "core/inidump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/iniglob.h"
#include "core/inigfile.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winerror.h"

// The EA worker owns the request; without it there is none.
[[gnu::weak]] EAT* peatRoot = nullptr;

namespace {

constexpr ULONG RTN_DUMP_DIALOG = 17;
constexpr ULONG HEAP_DUMP_DIALOG = 401;
constexpr ULONG ERR_POST = 215;
constexpr ULONG SETTING_DUMP_FILE = 3;
// Used as the ring limit when writing to the file. The ring walk visits at most RING_SIZE - 1
// slots, so this limit never cuts it short.
constexpr LONG RING_SIZE = INI_MSG_RING;
constexpr ULONG RESULT_FAILED = 0xFFFF;

// One inclusive range of codes with its text; a single code has first equal to last. The table is
// grouped by text, not sorted by number, so a lookup has to scan it, and the first range that
// holds the code wins.
struct IniCodeArea {
  ULONG first;
  ULONG last;
  PCSZ text;
};

// The area of each logic error code; codes of modules that are not part of
// this program keep their texts, so that a report from them still reads.
constexpr IniCodeArea aCodeAreas[] = {
    {101, 101, "Main Window Initialization"}, {1801, 1802, "Main Window Initialization"},
    {1805, 1805, "Main Window Initialization"},
    {102, 102, "Main Window Help Initialization"},
    {103, 103, "Dialog Box Load"}, {118, 118, "Dialog Box Load"}, {206, 207, "Dialog Box Load"},
    {609, 609, "Dialog Box Load"}, {801, 801, "Dialog Box Load"}, {1009, 1009, "Dialog Box Load"},
    {1102, 1102, "Dialog Box Load"}, {1201, 1201, "Dialog Box Load"}, {1203, 1203, "Dialog Box Load"},
    {1311, 1311, "Dialog Box Load"}, {1339, 1340, "Dialog Box Load"}, {1409, 1409, "Dialog Box Load"},
    {1419, 1419, "Dialog Box Load"}, {1502, 1502, "Dialog Box Load"}, {1704, 1704, "Dialog Box Load"},
    {1707, 1707, "Dialog Box Load"}, {1803, 1803, "Dialog Box Load"}, {1904, 1905, "Dialog Box Load"},
    {104, 104, "Memory Allocation"}, {203, 203, "Memory Allocation"}, {212, 212, "Memory Allocation"},
    {502, 502, "Memory Allocation"}, {605, 605, "Memory Allocation"}, {705, 705, "Memory Allocation"},
    {807, 807, "Memory Allocation"}, {903, 903, "Memory Allocation"}, {905, 907, "Memory Allocation"},
    {1002, 1002, "Memory Allocation"}, {1104, 1104, "Memory Allocation"}, {1202, 1202, "Memory Allocation"},
    {1303, 1303, "Memory Allocation"}, {1404, 1404, "Memory Allocation"}, {1428, 1428, "Memory Allocation"},
    {1501, 1501, "Memory Allocation"}, {1601, 1601, "Memory Allocation"}, {1701, 1701, "Memory Allocation"},
    {1721, 1721, "Memory Allocation"}, {1901, 1901, "Memory Allocation"}, {5107, 5107, "Memory Allocation"},
    {108, 109, "Timer Handling"}, {208, 209, "Timer Handling"},
    {110, 110, "Far Heap Corruption"}, {201, 201, "Far Heap Corruption"}, {401, 401, "Far Heap Corruption"},
    {503, 503, "Far Heap Corruption"}, {606, 606, "Far Heap Corruption"}, {706, 706, "Far Heap Corruption"},
    {1001, 1001, "Far Heap Corruption"}, {1105, 1105, "Far Heap Corruption"}, {1301, 1301, "Far Heap Corruption"},
    {1342, 1342, "Far Heap Corruption"}, {1401, 1401, "Far Heap Corruption"}, {1508, 1508, "Far Heap Corruption"},
    {1703, 1703, "Far Heap Corruption"}, {1902, 1902, "Far Heap Corruption"},
    {111, 111, "Semaphore"}, {615, 615, "Semaphore"}, {808, 808, "Semaphore"}, {1005, 1005, "Semaphore"},
    {1101, 1101, "Semaphore"}, {1309, 1309, "Semaphore"}, {1343, 1343, "Semaphore"}, {1416, 1416, "Semaphore"},
    {1504, 1504, "Semaphore"}, {1710, 1710, "Semaphore"}, {1907, 1907, "Semaphore"},
    {112, 112, "Pointer Handling"}, {616, 616, "Pointer Handling"}, {1328, 1328, "Pointer Handling"},
    {113, 113, "Main Window Bad HWND"},
    {116, 116, "File Manipulation"}, {642, 642, "File Manipulation"}, {1305, 1305, "File Manipulation"},
    {1308, 1308, "File Manipulation"}, {1346, 1346, "File Manipulation"}, {1405, 1406, "File Manipulation"},
    {1437, 1437, "File Manipulation"}, {1726, 1726, "File Manipulation"}, {1923, 1923, "File Manipulation"},
    {117, 117, "Message Posting"}, {215, 215, "Message Posting"}, {625, 625, "Message Posting"},
    {709, 709, "Message Posting"}, {810, 810, "Message Posting"}, {908, 908, "Message Posting"},
    {1012, 1012, "Message Posting"}, {1125, 1125, "Message Posting"}, {1325, 1325, "Message Posting"},
    {1344, 1344, "Message Posting"}, {1417, 1417, "Message Posting"}, {1506, 1506, "Message Posting"},
    {1609, 1609, "Message Posting"}, {1730, 1730, "Message Posting"}, {1806, 1806, "Message Posting"},
    {1908, 1908, "Message Posting"},
    {119, 119, "Window Control"}, {214, 214, "Window Control"}, {602, 602, "Window Control"},
    {608, 608, "Window Control"}, {1329, 1331, "Window Control"}, {1604, 1604, "Window Control"},
    {1606, 1608, "Window Control"},
    {120, 120, "System Info"}, {618, 618, "System Info"}, {630, 630, "System Info"},
    {1739, 1740, "System Info"}, {1921, 1921, "System Info"},
    {121, 122, "Menu Handling"}, {643, 643, "Menu Handling"}, {1745, 1747, "Menu Handling"},
    {1760, 1760, "Menu Handling"}, {1807, 1808, "Menu Handling"}, {1903, 1903, "Menu Handling"},
    {123, 123, "INI File Access"}, {202, 202, "INI File Access"}, {637, 638, "INI File Access"},
    {703, 703, "INI File Access"}, {710, 710, "INI File Access"}, {1004, 1004, "INI File Access"},
    {1013, 1013, "INI File Access"}, {1110, 1110, "INI File Access"}, {1126, 1126, "INI File Access"},
    {1319, 1320, "INI File Access"}, {1327, 1327, "INI File Access"}, {1402, 1403, "INI File Access"},
    {1505, 1505, "INI File Access"}, {1507, 1507, "INI File Access"}, {1732, 1733, "INI File Access"},
    {1910, 1911, "INI File Access"},
    {124, 126, "Listbox Positioning"}, {402, 402, "Listbox Positioning"}, {607, 607, "Listbox Positioning"},
    {610, 610, "Listbox Positioning"}, {613, 613, "Listbox Positioning"}, {711, 711, "Listbox Positioning"},
    {803, 805, "Listbox Positioning"}, {1008, 1008, "Listbox Positioning"}, {1107, 1107, "Listbox Positioning"},
    {1757, 1757, "Listbox Positioning"},
    {127, 127, "INI File Write"}, {305, 309, "INI File Write"}, {639, 639, "INI File Write"},
    {704, 704, "INI File Write"}, {1007, 1007, "INI File Write"}, {1108, 1108, "INI File Write"},
    {1127, 1127, "INI File Write"}, {1312, 1312, "INI File Write"}, {1431, 1431, "INI File Write"},
    {1720, 1720, "INI File Write"}, {1736, 1736, "INI File Write"}, {1920, 1920, "INI File Write"},
    {128, 129, "Toolbar Handling"},
    {204, 204, "INI File Read"}, {301, 304, "INI File Read"}, {702, 702, "INI File Read"},
    {1128, 1129, "INI File Read"},
    {205, 205, "Group Handling Logic"},
    {210, 210, "Process Startup"}, {626, 626, "Process Startup"}, {1407, 1407, "Process Startup"},
    {211, 211, "Process Exit"}, {1408, 1408, "Process Exit"},
    {213, 213, "TAMBRIL Unexpected"},
    {216, 216, "Window Procedure Subclass"}, {604, 604, "Window Procedure Subclass"},
    {1602, 1602, "Window Procedure Subclass"}, {1744, 1744, "Window Procedure Subclass"},
    {1809, 1809, "Window Procedure Subclass"}, {1909, 1909, "Window Procedure Subclass"},
    {501, 501, "Resource File Access"}, {1436, 1436, "Resource File Access"}, {1725, 1725, "Resource File Access"},
    {504, 505, "Drive or Directory Manipulation"}, {620, 620, "Drive or Directory Manipulation"},
    {634, 635, "Drive or Directory Manipulation"}, {644, 644, "Drive or Directory Manipulation"},
    {1109, 1109, "Drive or Directory Manipulation"}, {1111, 1113, "Drive or Directory Manipulation"},
    {1131, 1131, "Drive or Directory Manipulation"}, {1204, 1208, "Drive or Directory Manipulation"},
    {1315, 1315, "Drive or Directory Manipulation"}, {1412, 1414, "Drive or Directory Manipulation"},
    {1418, 1418, "Drive or Directory Manipulation"}, {1705, 1706, "Drive or Directory Manipulation"},
    {1915, 1918, "Drive or Directory Manipulation"},
    {506, 507, "Standard Window Creation"}, {601, 601, "Standard Window Creation"},
    {603, 603, "Standard Window Creation"}, {1302, 1302, "Standard Window Creation"},
    {1426, 1426, "Standard Window Creation"}, {1603, 1603, "Standard Window Creation"},
    {1605, 1605, "Standard Window Creation"}, {1717, 1717, "Standard Window Creation"},
    {614, 614, "New Thread Startup"}, {802, 802, "New Thread Startup"}, {1006, 1006, "New Thread Startup"},
    {1103, 1103, "New Thread Startup"}, {1310, 1310, "New Thread Startup"}, {1341, 1341, "New Thread Startup"},
    {1415, 1415, "New Thread Startup"}, {1503, 1503, "New Thread Startup"}, {1702, 1702, "New Thread Startup"},
    {1906, 1906, "New Thread Startup"},
    {617, 617, "Printer Open"}, {636, 636, "Printer Open"},
    {619, 619, "Gpi API Call"}, {621, 623, "Gpi API Call"},
    {624, 624, "File Write"}, {1307, 1307, "File Write"},
    {627, 629, "DOS Queue Handling"},
    {631, 633, "Thread Initialization"}, {1422, 1422, "Thread Initialization"},
    {1434, 1435, "Thread Initialization"}, {1713, 1715, "Thread Initialization"},
    {640, 640, "INI File Open"}, {707, 708, "INI File Open"}, {1420, 1420, "INI File Open"},
    {1708, 1708, "INI File Open"}, {1922, 1922, "INI File Open"},
    {641, 641, "File Read"}, {1306, 1306, "File Read"}, {1919, 1919, "File Read"},
    {701, 701, "INI File Close"},
    {712, 712, "Desktop Reset"}, {1118, 1118, "Desktop Reset"},
    {713, 713, "Unexpected Event"}, {809, 809, "Unexpected Event"}, {1304, 1304, "Unexpected Event"},
    {1323, 1323, "Unexpected Event"}, {1326, 1326, "Unexpected Event"}, {1332, 1336, "Unexpected Event"},
    {1338, 1338, "Unexpected Event"}, {1347, 1347, "Unexpected Event"}, {1445, 1445, "Unexpected Event"},
    {1737, 1738, "Unexpected Event"},
    {806, 806, "Listbox Access"}, {1446, 1446, "Listbox Access"},
    {901, 902, "Drag Info Structure"}, {904, 904, "Drag Info Structure"},
    {1010, 1011, "Write Open"}, {1345, 1345, "Write Open"},
    {1106, 1106, "Repair Write Open"},
    {1114, 1117, "OS2SYS.INI WPS Handles"},
    {1119, 1124, "Container Handling"}, {1130, 1130, "Container Handling"}, {1439, 1444, "Container Handling"},
    {1727, 1729, "Container Handling"}, {1731, 1731, "Container Handling"}, {1734, 1735, "Container Handling"},
    {1743, 1743, "Container Handling"}, {1766, 1766, "Container Handling"},
    {1132, 1132, "Error Handling"}, {1759, 1759, "Error Handling"},
    {1313, 1314, "Drive or Directory Searching"}, {1337, 1337, "Drive or Directory Searching"},
    {1447, 1447, "Drive or Directory Searching"}, {1912, 1914, "Drive or Directory Searching"},
    {1316, 1318, "Extended Attribute Manipulation"}, {1321, 1322, "Extended Attribute Manipulation"},
    {1410, 1411, "Object Manipulation"}, {1421, 1421, "Object Manipulation"}, {1423, 1425, "Object Manipulation"},
    {1432, 1433, "Object Manipulation"}, {1438, 1438, "Object Manipulation"}, {1709, 1709, "Object Manipulation"},
    {1711, 1712, "Object Manipulation"}, {1722, 1724, "Object Manipulation"}, {1741, 1742, "Object Manipulation"},
    {1748, 1756, "Object Manipulation"}, {1758, 1758, "Object Manipulation"}, {1761, 1763, "Object Manipulation"},
    {1765, 1765, "Object Manipulation"}, {1767, 1767, "Object Manipulation"}, {1924, 1930, "Object Manipulation"},
    {1427, 1427, "Olvarin Error"}, {1429, 1430, "Olvarin Error"}, {1716, 1716, "Olvarin Error"},
    {1718, 1719, "Olvarin Error"},
    {1804, 1804, "Tools Error"},
    {5101, 5101, "Help Instance Creation"},
    {5102, 5102, "Help Instance Association"},
    {5103, 5103, "Unknown Help"}, {5105, 5106, "Unknown Help"},
    {5104, 5104, "Help Library"}, {5108, 5108, "Help Library"},
    {5109, 5109, "Help Instance Destroy"},
    {5110, 5110, "Help Instance Disassociation"},
};

// The dump file while the dialog runs.
char szDumpFile[INI_DUMP_LINE] = {};

// Upper-case hex without prefix or padding: 255 gives "FF", 0 gives "0".
std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// An error id packs the error number in its low word and the severity in its high word. They are
// shown as number/severity, so 0x00081001 reads "1001/8".
std::string ErrorPair(ULONG id) {
  return Hex(ERRORIDERROR(id)) + "/" + Hex(ERRORIDSEV(id));
}

void IniDumpWarn(HWND hwnd, const std::string& text) {
  WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

// A failure of the dialog itself: reported, and the dialog ends as failed.
MRESULT IniDumpFail(HWND hwnd, ULONG code) {
  // Callers pass 0 when they have no code of their own. It is turned into 1 here, because a 0
  // would be reported as success.
  IniErrorExit(code != 0 ? code : 1, RTN_DUMP_DIALOG);
  IniUtilDismissDlg(hwnd, RESULT_FAILED, HEAP_DUMP_DIALOG);
  // The 0 marks the message as handled, so a handler can end with "return IniDumpFail(...)".
  return 0;
}

// Takes a new dump-file name into the buffer and the settings; FALSE when
// the settings write failed.
BOOL IniDumpTakeName(PCSZ pszName) {
  // The buffer changes before the settings are written, so after a FALSE result szDumpFile already
  // holds the new name. Names are cut to INI_DUMP_LINE - 1 characters. pszName must not point into
  // szDumpFile, since source and destination of snprintf may not overlap; the callers pass buffers
  // of their own.
  std::snprintf(szDumpFile, sizeof szDumpFile, "%s", pszName);
  return IniOptnPut(SETTING_DUMP_FILE, szDumpFile) == 0;
}

BOOL IniDumpSameName(PCSZ a, PCSZ b) {
  // With at least one name empty, the first characters are equal only when both are empty. This
  // also keeps empty strings away from the path comparison.
  if (*a == '\0' || *b == '\0') return *a == *b;
  // Identical text is settled without the path comparison, which is left to decide on names that
  // are spelled differently.
  return std::strcmp(a, b) == 0 || PlatPathsEqual(a, b);
}

void IniDumpInit(HWND hwnd) {
  // The PM error at hand is taken before the dialog's own calls leave
  // theirs (a missing dump-file setting, for one). Without a captured error
  // it is noted as a test error.
  IniGetPMError(0, FALSE, FALSE, idPMError == 0 ? TRUE : FALSE);
  IniDlgInit(hwnd);
  fContinueError = FALSE;
  // Cleared first, so that a lookup which leaves the buffer alone results in an empty name and not
  // in the one from an earlier run of the dialog.
  szDumpFile[0] = '\0';
  IniOptnGet(SETTING_DUMP_FILE, szDumpFile, sizeof szDumpFile);
  // One less than the buffer size leaves room for the NUL, so whatever the user types fits in the
  // name buffers without being cut.
  WinSendDlgItemMsg(hwnd, DID_DUMP_FILE, EM_SETTEXTLIMIT, MPFROMSHORT(INI_DUMP_LINE - 1), MPVOID);
  WinSetDlgItemText(hwnd, DID_DUMP_FILE, szDumpFile);
  // Read once, so that the number and the area text below describe the same code. With 0 both
  // fields stay as the dialog template has them.
  ULONG code = fSysLogErr;
  if (code != 0) {
    WinSetDlgItemText(hwnd, DID_DUMP_LOGIC, std::to_string(code).c_str());
    // For code 712 the field reads "Desktop Reset Error"; a code outside the table gives "Unknown
    // Logic Error".
    WinSetDlgItemText(hwnd, DID_DUMP_AREA, (std::string(IniDumpAreaText(code)) + " Error").c_str());
  }
  if (aprSysDosErr != 0) WinSetDlgItemText(hwnd, DID_DUMP_DOSERROR, std::to_string(aprSysDosErr.load()).c_str());
  if (usHelpErr != 0) WinSetDlgItemText(hwnd, DID_DUMP_HELPERROR, Hex(usHelpErr).c_str());
  // The test looks at the error number alone: an id that carries just a severity counts as no
  // error and leaves the field alone.
  if (ERRORIDERROR(idPMError) != 0) WinSetDlgItemText(hwnd, DID_DUMP_PMERROR, ErrorPair(idPMError).c_str());
  if (ERRORIDERROR(idPMTest) != 0) WinSetDlgItemText(hwnd, DID_DUMP_PMTEST, ErrorPair(idPMTest).c_str());
  if (pszPMError != nullptr) {
    WinSetDlgItemText(hwnd, DID_DUMP_PMTEXT, pszPMError);
    // Without a captured error the text belongs to the test error noted at the start of this
    // function and is finished with once shown. With a captured error it is kept. The pointer is
    // cleared so that IniDumpEnd does not show or free it a second time.
    if (idPMError == 0) {
      IniFree(pszPMError);
      pszPMError = nullptr;
    }
  }
}

// FALSE means that the dialog has no list box. A list that fills up early still counts as success
// and keeps the lines inserted so far.
BOOL IniDumpFill(HWND hwnd) {
  HWND list = WinWindowFromID(hwnd, DID_DUMP_LIST);
  if (list == 0) return FALSE;
  // Painting is held back while the lines go in, so the list is drawn once at the end and not
  // after each insertion. It must be switched on again on the way out, or the list would stay
  // blank.
  WinEnableWindowUpdate(list, FALSE);
  IniDumpEach(INI_DUMP_SHOWN, INI_DUMP_SHOWN, [list](PCSZ line) {
    // The list box answers with a 16-bit index. Going through SHORT restores the sign, so 0xFFFD
    // becomes -3 and can match the negative error values tested below.
    LONG index = static_cast<SHORT>(
        LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line))));
    // FALSE makes IniDumpEach stop altogether, since a list that refused one line is not worth
    // asking again.
    return index != LIT_ERROR && index != LIT_MEMERROR;
  });
  WinEnableWindowUpdate(list, TRUE);
  return TRUE;
}

// Appends a full dump to the file named in the entry field. A typed name that differs from the
// current one is first taken over and stored in the settings, even when the file then turns out
// not to open. The dialog stays up afterwards, except when storing the name fails.
MRESULT IniDumpWrite(HWND hwnd) {
  char name[INI_DUMP_LINE] = {};
  WinQueryDlgItemText(hwnd, DID_DUMP_FILE, sizeof name, name);
  if (!IniDumpSameName(name, szDumpFile) && !IniDumpTakeName(name)) return IniDumpFail(hwnd, 0);
  // Reached with an empty name in two ways: no name was ever set, or the user cleared the field,
  // in which case the empty name has just been stored as the setting.
  if (szDumpFile[0] == '\0') {
    IniDumpWarn(hwnd, "You must Select a Dump File before you can dump to it");
    return 0;
  }
  std::FILE* pf = PlatFopen(szDumpFile, "a");
  if (pf == nullptr) {
    IniDumpWarn(hwnd, std::string("Cannot open ") + szDumpFile);
    return 0;
  }
  // Uses the larger limit for the sections and the whole ring, so the file can hold lines that the
  // list box left out. The callback always returns TRUE, so the dump runs to its end.
  IniDumpEach(INI_DUMP_WRITTEN, RING_SIZE, [pf](PCSZ line) {
    std::fputs(line, pf);
    std::fputc('\n', pf);
    return TRUE;
  });
  std::fclose(pf);
  return 0;
}

MRESULT IniDumpNewFile(HWND hwnd) {
  // The file dialog takes a path of CCHMAXPATH characters.
  char path[CCHMAXPATH] = {};
  // Copies at most CCHMAXPATH - 1 characters. The NUL comes from the zeroed array, as memcpy does
  // not add one.
  std::memcpy(path, szDumpFile, std::min(std::strlen(szDumpFile), sizeof path - 1));
  // The answer is -1 for a failure and 0 for a chosen file; anything else leaves the current name
  // as it is. The name comes back in path.
  LONG answer = IniDlgGetFile(hwnd, path, SETTING_DUMP_FILE);
  if (answer == -1) return IniDumpFail(hwnd, 0);
  if (answer == 0 && !IniDumpSameName(path, szDumpFile)) {
    if (!IniDumpTakeName(path)) return IniDumpFail(hwnd, 0);
    WinSetDlgItemText(hwnd, DID_DUMP_FILE, szDumpFile);
  }
  return 0;
}

// The common end of Cancel and Continue. It releases the error texts, posts the close of the
// program if an error is still pending, and dismisses the dialog.
MRESULT IniDumpEnd(HWND hwnd) {
  if (pszPMError != nullptr) {
    WinSetDlgItemText(hwnd, DID_DUMP_PMTEXT, pszPMError);
    // Same ownership rule as in IniDumpInit: the text is dropped when no captured error stands
    // behind it, and is otherwise left for later use.
    if (idPMError == 0) {
      IniFree(pszPMError);
      pszPMError = nullptr;
    }
  }
  IniFree(pchErrorText);
  pchErrorText = nullptr;
  // A test error is stored elsewhere only while this is 0, as in the profile switch, so clearing
  // it lets the next one be captured.
  idPMTest = 0;
  // An error still pending ends the program.
  if (fSysLogErr != 0 && hwndPost != 0 && !WinPostMsg(hwndPost, WM_CLOSE, MPVOID, MPVOID)) {
    // IniDumpFail dismisses the dialog itself, with the failed result, so the normal dismissal
    // below must be skipped.
    return IniDumpFail(hwnd, ERR_POST);
  }
  // Result 1 is the normal end, as opposed to RESULT_FAILED.
  IniUtilDismissDlg(hwnd, 1, HEAP_DUMP_DIALOG);
  return 0;
}

constexpr char szContinueQuestion[] =
    "An Error Condition Exists and that is why this Dump Dialog Appeared.\n\nYou have indicated you want "
    "to Continue. It is possible there will be outstanding error conditions.\n\nDo you still want to "
    "Continue?";

// Clears the pending error and lets the program go on. Anything but OK in the question returns to
// the dialog with the error state untouched.
MRESULT IniDumpContinue(HWND hwnd) {
  if (fSysLogErr != 0) {
    ULONG answer =
        WinMessageBox(HWND_DESKTOP, hwnd, szContinueQuestion, pchMainClass, 0, MB_OKCANCEL | MB_ERROR | MB_MOVEABLE);
    if (answer != MBID_OK) return 0;
  }
  // Must be cleared before IniDumpEnd, which posts WM_CLOSE while this is non-zero; in the other
  // order Continue would end the program.
  fSysLogErr = 0;
  aprDosErr = 0;
  aprSysDosErr = 0;
  IniDumpEnd(hwnd);
  // Set after the dialog's end, whose heap compaction is a success report
  // that would end the continue state at once.
  fContinueError = TRUE;
  return 0;
}

// Section 'J' walks from node to node across calls; 'K' from entry to
// entry and through each entry's tree. The dump runs on one thread at a time.
DIRTREE* pdtDumpNext = nullptr;
// The entry being dumped or next to be dumped; NULL once the list is used up.
HoldFEA* phfDumpEntry = nullptr;
// The next tree node to print. It has a meaning only while fDumpInTree is TRUE.
EDC* pedcDumpNode = nullptr;
BOOL fDumpInTree = FALSE;
BOOL fDumpAgain = FALSE;  // the last answer asked for the same number again
// Declared ahead because IniEADumpFEA, which has to stand outside the unnamed namespace, calls it
// before its definition.
ULONG IniEADumpFEAStep(PSZ pszBuffer, LONG seq);

// The next node of a tree in pre-order: child, next sibling, or the next
// sibling of the nearest ancestor that has one; NULL after the last.
template <typename Node, typename Child>
Node* IniDumpPreorder(Node* node, Child child) {
  // The node must not be NULL. The child is fetched through a function because the two node types
  // name that link differently. For a root A with children B and C, and D below B, the calls give
  // A to B, B to D, D to C, and C to NULL.
  if (child(node) != nullptr) return child(node);
  // No child, so climb: from D above, D has no sibling, its parent B has C, and C is returned. The
  // climb does not know where the walk began, so callers compare the result with their starting
  // node.
  while (node != nullptr) {
    if (node->Next != nullptr) return node->Next;
    node = node->Parent;
  }
  return nullptr;
}

// Appends " Name=<name>" when the line stays within its buffer.
void IniDumpAddName(PSZ pszBuffer, PCSZ pszName) {
  if (pszName == nullptr) return;
  size_t used = std::strlen(pszBuffer);
  // The 6 is the length of " Name=", and the strict comparison leaves a byte for the NUL. A name
  // that does not fit is left out whole, never cut: with 100 characters used, a name of 5 needs a
  // buffer of at least 112.
  if (used + 6 + std::strlen(pszName) < INI_DUMP_LINE) {
    std::snprintf(pszBuffer + used, INI_DUMP_LINE - used, " Name=%s", pszName);
  }
}

}  // namespace

// Returns a static text, never NULL, which IniDumpInit relies on when it builds a string from it.
// Code 1206 lies in the range 1204 to 1208 and gives "Drive or Directory Manipulation".
PCSZ IniDumpAreaText(ULONG code) {
  for (const auto& area : aCodeAreas) {
    if (code >= area.first && code <= area.last) return area.text;
  }
  return "Unknown Logic";
}

// Stands in when no strong definition is linked. It leaves the buffer empty, so the lettered
// sections end at their first request, the ring gives nothing, and the state and '?' lines come
// out blank.
[[gnu::weak]] ULONG IniDumpLine(ULONG, PSZ, LONG) { return 0; }

// Feeds every line of the dump to put, in a fixed order: numbered state lines, twelve '?' lines,
// the sections '@' to 'X', then the message ring as 'Y'. cap limits the records per section, not
// the lines, and ringCap the ring lines. A FALSE from put ends the whole dump, not just the
// section.
void IniDumpEach(LONG cap, LONG ringCap, const std::function<BOOL(PCSZ)>& put) {
  char line[INI_DUMP_LINE];
  for (ULONG section = 0; section < INI_DUMP_STATE_LINES; ++section) {
    // The buffer is emptied before each request because a producer with nothing to say leaves it
    // alone; otherwise the previous line would be repeated.
    line[0] = '\0';
    IniDumpLine(section, line, 0);
    if (!put(line)) return;
  }
  // In this group and the one above, a blank line is passed on like any other. It ends a section
  // only in the lettered part below.
  for (LONG seq = 0; seq < 12; ++seq) {
    line[0] = '\0';
    IniDumpLine('?', line, seq);
    if (!put(line)) return;
  }
  for (ULONG section = '@'; section <= 'X'; ++section) {
    BOOL ended = FALSE;
    // Producers such as IniEADumpDir keep their place between calls, so the numbers must start at
    // 0 and rise one at a time.
    for (LONG seq = 0; seq < cap && !ended; ++seq) {
      // A record of several lines is asked again under its number; the
      // count keeps a damaged record from asking forever.
      ULONG again = 1;
      // An answer of 1 means that the same record has more lines. An entry of section 'K' with a
      // tree of three nodes answers 1, 1, 1, 0: four lines, all under one number and counted once
      // against cap.
      for (LONG asked = 0; again == 1 && asked < INI_DUMP_WRITTEN; ++asked) {
        line[0] = '\0';
        again = IniDumpLine(section, line, seq);
        if (line[0] == '\0') {
          ended = TRUE;
          break;
        }
        if (!put(line)) return;
      }
    }
  }
  // The ring from the oldest entry to the newest, which is the dump's own
  // command and is left out.
  if (pmsgMain == nullptr) return;
  // Read once, so the start and the end of the walk belong together even if the index moves
  // meanwhile.
  LONG newest = sCurMessage;
  LONG shown = 0;
  // Starts one slot after the newest, which is the oldest, and wraps round. In a ring of 8 with
  // the newest in slot 2, the order is 3, 4, 5, 6, 7, 0, 1.
  for (LONG slot = (newest + 1) % RING_SIZE; slot != newest && shown < ringCap; slot = (slot + 1) % RING_SIZE) {
    line[0] = '\0';
    IniDumpLine('Y', line, slot);
    // Slots that give no line are skipped and do not count against ringCap, so a partly filled
    // ring still shows its entries.
    if (line[0] == '\0') continue;
    ++shown;
    if (!put(line)) return;
  }
}

// One line for each directory node. Only seq 0 sets the position; later numbers are just printed,
// and the place comes from pdtDumpNext. The tree must therefore not change between the calls of
// one dump. Past the last node the buffer stays untouched, which ends the section.
ULONG IniEADumpDir(PSZ pszBuffer, LONG seq) {
  if (seq == 0) pdtDumpNext = pdtRoot;
  DIRTREE* node = pdtDumpNext;
  if (node == nullptr) return 0;
  std::snprintf(pszBuffer, INI_DUMP_LINE, "DIRTREE Seq=%d Loc=%p Parent=%p, Previous=%p Next=%p ChildList=%p",
                static_cast<int>(seq), static_cast<void*>(node), static_cast<void*>(node->Parent),
                static_cast<void*>(node->Previous), static_cast<void*>(node->Next),
                static_cast<void*>(node->ChildList));
  IniDumpAddName(pszBuffer, node->Name);
  // The walk ends when it climbs back to the root.
  DIRTREE* next = IniDumpPreorder(node, [](DIRTREE* n) { return n->ChildList; });
  if (next == pdtRoot) next = nullptr;
  // The step is worked out while the current node is at hand and kept for the next call; NULL
  // makes that call return without a line.
  pdtDumpNext = next;
  return 0;
}

// Remembers whether the step asked for the same number again. Without that, the repeated seq 0
// calls for the first entry's tree would look like a new dump and print its heading over and over.
ULONG IniEADumpFEA(PSZ pszBuffer, LONG seq) {
  ULONG again = IniEADumpFEAStep(pszBuffer, seq);
  fDumpAgain = again == 1;
  return again;
}

namespace {

ULONG IniEADumpFEAStep(PSZ pszBuffer, LONG seq) {
  // Starts at the head of the list only for a fresh 0, not for one that continues the first entry.
  // Without a request the list is empty and the section ends at once.
  if (seq == 0 && !fDumpAgain) {
    phfDumpEntry = peatRoot != nullptr ? peatRoot->Holds : nullptr;
    fDumpInTree = FALSE;
  }
  HoldFEA* entry = phfDumpEntry;
  if (entry == nullptr) return 0;
  // Each entry gives its heading line first, then one line for each node of its decoded tree.
  // fDumpInTree tells which of the two this call owes.
  if (!fDumpInTree) {
    std::snprintf(pszBuffer, INI_DUMP_LINE,
                  "HoldFEA Loc=%p  NameLen=%u Flag=%u ValueLen=%u MyType=%X EAType=%X Valid=%s ValidVal=%u",
                  static_cast<void*>(entry), entry->NameLen, entry->Flag, entry->ValueLen,
                  static_cast<unsigned>(entry->MyType), entry->EAType, entry->ValidVal == 1 ? "Yes" : "No",
                  static_cast<unsigned>(entry->ValidVal));
    IniDumpAddName(pszBuffer, entry->Name);
    // The entry stays current while its tree is walked; the 1 brings the caller back under the
    // same number for the root node. An entry without a tree is complete after its heading, so the
    // list moves on.
    if (entry->Decode != nullptr) {
      pedcDumpNode = entry->Decode;
      fDumpInTree = TRUE;
      return 1;
    }
    phfDumpEntry = entry->Next;
    return 0;
  }
  EDC* node = pedcDumpNode;
  std::snprintf(pszBuffer, INI_DUMP_LINE,
                "Loc=%p Type=%u MyType=%u Valid=%s ValidVal=%u ValueLen=%u NumEntry=%d CodePage=%u Next=%p "
                "Child=%p Parent=%p",
                static_cast<void*>(node), node->Type, static_cast<unsigned>(node->MyType),
                node->ValidVal == 1 ? "Yes" : "No", static_cast<unsigned>(node->ValidVal), node->ValueLen,
                node->NumEntry, node->CodePage, static_cast<void*>(node->Next), static_cast<void*>(node->Child),
                static_cast<void*>(node->Parent));
  EDC* next = IniDumpPreorder(node, [](EDC* n) { return n->Child; });
  // The step climbs without knowing the tree's root, so arriving back at the root is taken as the
  // end.
  if (next == entry->Decode) next = nullptr;
  pedcDumpNode = next;
  if (next != nullptr) return 1;
  // The last node's line is in the buffer, so the 0 closes this record and not the section. The
  // next number begins with the heading of the following entry, or with an empty line if there is
  // none.
  fDumpInTree = FALSE;
  phfDumpEntry = entry->Next;
  return 0;
}

}  // namespace

MRESULT IniDumpDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      // Init comes before the fill because it captures the PM error, which the window calls of the
      // fill could replace.
      IniDumpInit(hwnd);
      if (!IniDumpFill(hwnd)) return IniDumpFail(hwnd, 1);
      // Returning 0 from WM_INITDLG leaves the choice of the first focus to the system.
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_DUMP_WRITE: return IniDumpWrite(hwnd);
        case DID_DUMP_NEWFILE: return IniDumpNewFile(hwnd);
        case DID_DUMP_CONTINUE: return IniDumpContinue(hwnd);
        // The Escape key arrives here too, as PM turns it into this command.
        case DID_CANCEL: return IniDumpEnd(hwnd);
        // Other commands, Enter among them, are swallowed here. WinDefDlgProc would dismiss the
        // dialog on any WM_COMMAND, and the cleanup in IniDumpEnd would not run.
        default: return 0;
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
