// Definitions of the process-wide state shared by many modules.
#include "core/iniglob.h"

// Gives the shared state of the program its values from before start-up: handles and pointers are
// mostly empty, and a few flags and limits begin with a working default. The flags that workers
// and the window thread both use are atomics, while the rest are plain variables without
// protection of their own.
BOOL fSafe = 0;
ULONG ulMainThread = 0;
HAB habMain = 0;
HMQ hmqMain = 0;
ULONG usMaxPath = CCHMAXPATH;
PSZ pchIniClass = nullptr;
PSZ pchMainClass = nullptr;
BOOL fTestYes = 0;
// The profile handles start at the standard profiles, so they can be used before anything replaces
// them.
HINI hiniVeltrane = HINI_USERPROFILE;
HINI hiniSystem = HINI_SYSTEMPROFILE;
HINI hiniUser = HINI_USERPROFILE;
BOOL fEADispControl = 0;
ULONG ulOS2Version = 0;
PRFPROFILE prfproMain = {0, nullptr, 0, nullptr};
ULONG ulDriveMap = 0;
std::atomic<BOOL> fMainVisible{0};
BOOL fSelectKeyItem = 1;
HWND hwndLoad = 0;
BOOL fTimerStarted = 0;
HWND hwndMain = 0;
HWND hwndFrame = 0;
HWND hwndPost = 0;

std::atomic<LONG> sThreadCount{0};
std::atomic<BOOL> fESCHit{0};
std::atomic<BOOL> fThreadOkay{0};

HEV hevKeyFull = 0;
HEV hevMLEFull = 0;
HEV hevDumpWorking = 0;
// IniDlgGetString waits on this semaphore, so it has to be created before the first string dialog
// runs.
HMTX hmtxStringDialog = 0;
HEV hevPrintLine = 0;
HEV hevConfigSys = 0;
HEV hevDoingOutput = 0;

HINI hiniCurrent = 0;
PSZ pchCurrentWindow = nullptr;
PSZ pchStartFile = nullptr;
BOOL fTempCurFile = 0;
HQUEUE hqRun = 0;

FILE* pfMessageRecord = nullptr;
FILE* pfDragRecord = nullptr;
ULONG fToolsType = 0;
ULONG fToolsError = 0;
std::atomic<BOOL> fToolsSpecial{0};
std::atomic<LONG> sToolsMode{0};
std::atomic<ULONG> ulToolsRoutine{0};
// Filled by IniDlgInit with the first dialog that opens in tools mode; 0 means none has opened
// yet.
std::atomic<HWND> hwndToolsInitial{0};
HWND hwndObject = 0;

// Static storage makes all of these settings 0 until they are read.
LONG fOptionDispInit, sWindXCoord, sWindYCoord, sWindXSize, sWindYSize;
LONG fOptionBackAsk, fOptionAskDel, fChgUserSysAsk, fForceComspec, fOptToolbar;
LONG fOptionAskChg, fOptionDispSize, fOptionDispLoad, fOptionDispCopy, fOptionDispFind;
LONG fOptionDispRep, fOptionDispComp, fOptionDispWrite, fOptionFastCopy, fNameAlpha;
LONG fRepNoSaveDeleted, fRepLog, fRepKnown, fRepOptCdrom, fRepOptVdisk, fRepOptNwork;
LONG fRepOptFlop, fRepOptNrdy, fRepOptUnkn, fRepOptInvl, fRepHanAsk, fRepObjAsk;
LONG sOptionMaxRecall, fDeskNameBackup, fDeskMakeBackup, sDeskMaxGen, fDeskSysAttr;
LONG fDeskSysAsk, fResetAttrAsk, fResetIniAsk, fBuildResAsk, fResIDAsk, fDeskAutoRest;
LONG fDeskAutoSup, fDeskAllPath, fEAKeepTemp, fEAOverwrite, fEAFileAsk, fEAFileNo;
// The walker adds hidden and system files to its listings when fEAFileHid and fEAFileSys are set.
LONG fEAFileHid, fEAFileSys, fEAFileBox, fEADefShare;

PSZ pchEADefDirectory = nullptr;
PSZ pchDeskDefDirectory = nullptr;
PSZ pchDeskDefBack = nullptr;
PSZ pchDeskDefRestore = nullptr;
PSZ pchDeskDefBackSup = nullptr;
PSZ pchDeskDefRestoreSup = nullptr;
PSZ pchDeskDefBackUsr = nullptr;
PSZ pchDeskDefRestoreUsr = nullptr;

PSZ pchWPSLog = nullptr;
PSZ pchPortDefDirectory = nullptr;
PSZ pchPortDefBack = nullptr;
// These start values hold until a setting is stored over them.
LONG sPortMaxGen = 10;
LONG fWPSLogging = 0;
LONG fPortSafeBack = 0, fPortIniSys = 0, fPortSafeRest = 0, fPortAutoRes = 1, fPortAutoShut = 0, fPortShutAsk = 1;
LONG fPortLowLev = 0, fPortDosSet = 0, fPortFloppyDrives = 1, fPortNameBackup = 0, fPortShowName = 1,
     fPortResContents = 0;
