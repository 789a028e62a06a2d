// The installer INSTALL: its window "Install or Setup" with the log list,
// the defaults dialog and the instructions, and the install thread that
// unpacks or copies the distribution and builds the tools folder. It
// shares no code with the other programs; it calls the platform layer
// only.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// Resources and windows.
constexpr ULONG INS_RES_MAIN = 2;
constexpr ULONG INS_DLG_DEFAULTS = 1001;
constexpr ULONG INS_DEF_FROM = 1002;
constexpr ULONG INS_DEF_TO = 1003;
constexpr ULONG INS_DEF_DLL = 1004;
constexpr ULONG INS_DEF_TOOLS = 1005;
constexpr ULONG INS_DEF_UNZIP = 1006;
constexpr ULONG INS_DEF_ERASE = 1007;
constexpr ULONG INS_DEF_UPDATE = 1008;
constexpr ULONG INS_DEF_HELP = 1009;
constexpr ULONG INS_DLG_INSTRUC = 1101;
constexpr ULONG INS_INSTRUC_LIST = 1102;

// Commands of the menu.
constexpr USHORT INS_CMD_EXIT = 12;
constexpr USHORT INS_CMD_DEFAULTS = 14;
constexpr USHORT INS_CMD_INITIAL = 40;
constexpr USHORT INS_CMD_SETUP_INSTR = 41;
constexpr USHORT INS_CMD_EDITIONS = 42;

// Window messages of the main window.
constexpr ULONG INS_MSG_CREATE_LIST = WM_USER + 100;
constexpr ULONG INS_MSG_FIT_LIST = WM_USER + 101;
constexpr ULONG INS_MSG_SUCCESS = WM_USER + 102;
constexpr ULONG INS_MSG_FAILURE = WM_USER + 103;

constexpr ULONG INS_LOCATION_MAX = 500;
constexpr const char* INS_CAPTION = "Install or Setup";

// ---- State (one installer run) ---------------------------------------------------
extern std::string szInsFromDir, szInsToDir, szInsDllDir, szInsHelpDir, szInsToolsLoc;
extern BOOL fInsUnzip, fInsErase, fInsUpdate;
extern BOOL fInsExists[5];  // install-from, install-to, DLL, help, tools folder location
extern ULONG ulInsFunction;  // 1 Install, 2 Setup Tools
extern ULONG ulInsEdition;   // 1 to 4
extern std::atomic<BOOL> fInsValid;      // no error block since the command began
extern std::atomic<BOOL> fInsSuccess;    // the last install thread ended without an error block
extern BOOL fInsDefaultsDone;
extern std::atomic<BOOL> fInsThreadRunning;
extern std::atomic<BOOL> fInsUnzipped;   // an archive was unpacked in this run
extern std::string szInsModName;          // the found module's file name ("VELTRANE.EXE"), empty until found
extern std::string szInsMainExe, szInsSafeExe;
extern std::string szInsComspec;
extern std::FILE* pfInsLog;
extern std::string szInsMessage;          // the text of the next error block
extern std::atomic<ULONG> ulInsDosErr;    // last failing system call's code
extern std::atomic<ULONG> ulInsLogicErr;  // last logic error of the installer
extern HAB habIns;
extern HMQ hmqIns;
extern HWND hwndInsFrame, hwndInsMain, hwndInsList;
// Icon files the setup strings of this run named; Exit erases exactly these.
extern std::vector<std::string> vInsIcons;

// ---- The window -----------------------------------------------------------------------
// Start: command line, command processor, window; 0, or 1 when the window
// could not be made. InsEnd closes the log, destroys the window and the
// queue.
ULONG InsStart(int argc, char** argv);
void InsEnd();
MRESULT InsMainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT InsDefaultDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT InsInstrucDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// One log line (window list and log file), from any thread.
void InsWriteLine(const std::string& text);
// One error block from szInsMessage.
void InsTestError();
void InsTestError(const std::string& message);
// Checks one location (control id) and sets its exists mark.
void InsCheckDirectory(const std::string& text, BOOL* pfExists, ULONG idControl);
// A location that may go into a command line: FALSE for a quotation mark,
// '%', '&', '<', '>', '|', '^' or a control character.
BOOL InsLocationUsable(const std::string& text);
// Whether two locations are spelt alike but for case.
bool InsSameLocation(const std::string& a, const std::string& b);
// The default locations.
void InsSetDefaults();

// ---- The install thread -----------------------------------------------------------------
void InsTestThread(void*);
ULONG InsFindModName();
// 0 found (full name in found), 1 not found, -1 other failure.
LONG InsSearchPath(const std::string& file, std::string& found);
// 0, 100 (session not started), 101 (waiting failed), 102 (queue not
// created); with wait the session's exit code goes to *pulExit.
ULONG InsRunProgram(const std::string& program, const std::string& parameters, ULONG visible, ULONG wait,
                    ULONG* pulExit);

// The tool object table.
struct INSTOOL {
  const char* title;
  const char* icon;
  const char* parameters;
  ULONG level;
  const char* id;
};
extern const INSTOOL tinMain[40];
extern const char* const pchEditionNames[4];
// The setup strings as the thread builds them.
std::string InsFolderSetup(const std::string& iconDir);
std::string InsToolSetup(const INSTOOL& tool, const std::string& iconDir);
