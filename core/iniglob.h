// Process-wide state shared by many modules of the main program: the
// build's Safe Mode flag, the window thread's handles, the start-up copies
// of the settings, the command-line and tools-mode state, and the shown
// file. Each module that owns a narrower meaning keeps its globals in its
// own header; what lives here is read all over the program.
#pragma once

#include <atomic>
#include <cstdio>

#include "platform/os2def.h"
#include "platform/prf/prf.h"

// ---- The build and the window thread -------------------------------------

extern BOOL fSafe;                // 1 in VELSAFE, 0 in VELTRANE; set first by main
extern ULONG ulMainThread;        // ordinal of the window thread (see IniQueryThreadId)
extern HAB habMain;               // anchor block of the window thread
extern HMQ hmqMain;               // its message queue (30 entries)
extern ULONG usMaxPath;           // maximum path length, at least 260
extern PSZ pchIniClass;           // program title: the settings application
extern PSZ pchMainClass;          // program title: window class and caption
extern BOOL fTestYes;             // INITEST is exactly "YES"
extern HINI hiniVeltrane;         // settings profile (-1 unless VELTRANE names one)
extern HINI hiniSystem;           // profiles the repairs read: -2 and -1 until a
extern HINI hiniUser;             //   test file replaces them
extern BOOL fEADispControl;       // EA control keys shown in the lists
extern ULONG ulOS2Version;        // major * 10 + minor (200 = 2.0)
extern PRFPROFILE prfproMain;     // names of the live user and system profiles
extern ULONG ulDriveMap;          // bit map of the existing drives
extern std::atomic<BOOL> fMainVisible;  // the main frame has been shown (read by workers and tests)
extern BOOL fSelectKeyItem;       // a Keys-list fill selects its remembered key
extern HWND hwndLoad;             // start-up logo, 0 when none is shown
extern BOOL fTimerStarted;        // logo timer 1 runs on the main client
extern HWND hwndMain;             // main client (1 in tools mode without a window)
extern HWND hwndFrame;            // main frame (1 in tools mode without a window)
extern HWND hwndPost;             // receives worker requests: main or object window

// ---- Worker threads -------------------------------------------------------

// Workers running. The window thread raises it; two workers lower it
// themselves, so every change is atomic.
extern std::atomic<LONG> sThreadCount;
extern std::atomic<BOOL> fESCHit;      // Escape pressed; workers test it between items
extern std::atomic<BOOL> fThreadOkay;  // the window handles a list fill's end message

// Event and mutex semaphores created by the start-up, in this order.
extern HEV hevKeyFull;
extern HEV hevMLEFull;
extern HEV hevDumpWorking;
extern HMTX hmtxStringDialog;
extern HEV hevPrintLine;
extern HEV hevConfigSys;
extern HEV hevDoingOutput;

// ---- The shown file -------------------------------------------------------

extern HINI hiniCurrent;        // profile shown in the main window, 0 when none
extern PSZ pchCurrentWindow;    // path of the file to show
extern PSZ pchStartFile;        // file to open first, or NULL
extern BOOL fTempCurFile;       // the shown file is a temporary file
extern HQUEUE hqRun;            // termination queue of started sessions

// ---- Command line and tools mode -----------------------------------------

extern FILE* pfMessageRecord;   // message record file, NULL when none
extern FILE* pfDragRecord;      // drag record file, NULL when none
extern ULONG fToolsType;        // tool code of the tool switch, 0 none
extern ULONG fToolsError;       // 1 second start file, 2 unknown switch, 3 second tool
extern std::atomic<BOOL> fToolsSpecial;      // tools mode
extern std::atomic<LONG> sToolsMode;         // 1 first dialog, 2 routine success, 3 popup
extern std::atomic<ULONG> ulToolsRoutine;    // routine whose success ends the tool
extern std::atomic<HWND> hwndToolsInitial;   // the tool's first dialog
extern HWND hwndObject;                      // tools-mode object window, 0 otherwise

// ---- Settings read at start-up -------------------------------------------

extern LONG fOptionDispInit, sWindXCoord, sWindYCoord, sWindXSize, sWindYSize;
extern LONG fOptionBackAsk, fOptionAskDel, fChgUserSysAsk, fForceComspec, fOptToolbar;
extern LONG fOptionAskChg, fOptionDispSize, fOptionDispLoad, fOptionDispCopy, fOptionDispFind;
extern LONG fOptionDispRep, fOptionDispComp, fOptionDispWrite, fOptionFastCopy, fNameAlpha;
extern LONG fRepNoSaveDeleted, fRepLog, fRepKnown, fRepOptCdrom, fRepOptVdisk, fRepOptNwork;
extern LONG fRepOptFlop, fRepOptNrdy, fRepOptUnkn, fRepOptInvl, fRepHanAsk, fRepObjAsk;
extern LONG sOptionMaxRecall, fDeskNameBackup, fDeskMakeBackup, sDeskMaxGen, fDeskSysAttr;
extern LONG fDeskSysAsk, fResetAttrAsk, fResetIniAsk, fBuildResAsk, fResIDAsk, fDeskAutoRest;
extern LONG fDeskAutoSup, fDeskAllPath, fEAKeepTemp, fEAOverwrite, fEAFileAsk, fEAFileNo;
extern LONG fEAFileHid, fEAFileSys, fEAFileBox, fEADefShare;

extern PSZ pchEADefDirectory;
extern PSZ pchDeskDefDirectory;
extern PSZ pchDeskDefBack;
extern PSZ pchDeskDefRestore;
extern PSZ pchDeskDefBackSup;
extern PSZ pchDeskDefRestoreSup;
extern PSZ pchDeskDefBackUsr;
extern PSZ pchDeskDefRestoreUsr;

// Settings of the portable backup and of the WPS log, which the SET
// switches store.
extern PSZ pchWPSLog;            // "WPS Logging"
extern PSZ pchPortDefDirectory;  // "Port Backup Default Directory"
extern PSZ pchPortDefBack;       // "Port Backup File Root"
extern LONG sPortMaxGen;         // "Port Backup Max Generations"
extern LONG fWPSLogging;         // for this run only
extern LONG fPortSafeBack, fPortIniSys, fPortSafeRest, fPortAutoRes, fPortAutoShut, fPortShutAsk;
extern LONG fPortLowLev, fPortDosSet, fPortFloppyDrives, fPortNameBackup, fPortShowName, fPortResContents;
