// System information, time, sleep, drives, environment, program search
// and the other small services of the control program.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/os2def.h"

// --- Sleep, hard errors, memory -------------------------------------------
// Sleeps at least ulMs milliseconds; 0 only yields.
APIRET DosSleep(ULONG ulMs);
// The hard-error pop-up switch. There are no pop-ups here; the switch is
// remembered so a query can answer it.
constexpr ULONG FERR_DISABLEHARDERR = 0x0000;
constexpr ULONG FERR_ENABLEHARDERR = 0x0001;
constexpr ULONG FERR_ENABLEEXCEPTION = 0x0000;
constexpr ULONG FERR_DISABLEEXCEPTION = 0x0002;
APIRET DosError(ULONG fl);
// Free memory, as far as the host tells.
APIRET DosMemAvail(ULONG* pcbFree);
// Heap compaction (_heapmin): nothing to do here; always 0.
int PlatHeapMin();

// --- System information ---------------------------------------------------
// Indices of DosQuerySysInfo (OS/2's own).
constexpr ULONG QSV_MAX_PATH_LENGTH = 1;
constexpr ULONG QSV_MAX_TEXT_SESSIONS = 2;
constexpr ULONG QSV_BOOT_DRIVE = 5;
constexpr ULONG QSV_VERSION_MAJOR = 11;
constexpr ULONG QSV_VERSION_MINOR = 12;
constexpr ULONG QSV_VERSION_REVISION = 13;
constexpr ULONG QSV_MS_COUNT = 14;
constexpr ULONG QSV_TIME_LOW = 15;
constexpr ULONG QSV_TIME_HIGH = 16;
constexpr ULONG QSV_MAX = 26;

// Fills ULONGs for the indices iStart..iLast into pBuf (cbBuf bytes).
// The version is major 20 and the minor from OS2_VERSION ("20.45", the
// default); the maximum path length is CCHMAXPATH; the boot drive is C
// (3) when C: is mapped, else Z (26). 87 for bad indices, 111 for a
// short buffer.
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

// The version as the program keeps it: major * 10 + minor (20.00 gives
// 200, 20.10 gives 210, the default 20.45 gives 245).
ULONG PlatQueryOS2Version();

struct DATETIME {
  UCHAR hours = 0;
  UCHAR minutes = 0;
  UCHAR seconds = 0;
  UCHAR hundredths = 0;
  UCHAR day = 0;
  UCHAR month = 0;
  USHORT year = 0;     // full year
  SHORT timezone = 0;  // minutes west of UTC
  UCHAR weekday = 0;   // 0 = Sunday
};
// Local date and time.
APIRET DosGetDateTime(DATETIME* pdt);
// "MM/DD/YY", "HH:MM:SS" and the 24-character ctime text
// ("Sat Dec 26 05:15:29 2026") of local time.
std::string PlatStrDate();
std::string PlatStrTime();
std::string PlatCTime();
// The same text for a moment kept earlier.
std::string PlatCTimeOf(time_t t);

// --- Drives ---------------------------------------------------------------
// Drive numbers: 1 = A ... 26 = Z. *pulLogical receives the bitmap of
// mapped drives (bit 0 = A).
APIRET DosQueryCurrentDisk(ULONG* pulDrive, ULONG* pulLogical);
// 15 for a drive that is not mapped.
APIRET DosSetDefaultDisk(ULONG ulDrive);
// The current directory of a drive (0 = current drive) without drive and
// leading backslash ("OS2\BOOK"; empty at the root).
APIRET DosQueryCurrentDir(ULONG ulDrive, std::string& dir);
APIRET DosSetCurrentDir(PCSZ pszDir);

// What a drive is attached to.
constexpr ULONG FSAIL_QUERYNAME = 1;
constexpr ULONG FSAIL_DEVNUMBER = 2;
constexpr ULONG FSAIL_DRVNUMBER = 3;
constexpr USHORT FSAT_CHARDEV = 1;
constexpr USHORT FSAT_PSEUDODEV = 2;
constexpr USHORT FSAT_LOCALDRV = 3;
constexpr USHORT FSAT_REMOTEDRV = 4;
struct FSQBUFFER2 {
  USHORT iType = 0;        // FSAT_LOCALDRV, or FSAT_REMOTEDRV for LAN drives
  std::string szName;      // "C:"
  std::string szFSDName;   // "FAT", "HPFS", "JFS", "CDFS", "LAN", "removable"
  std::vector<BYTE> rgFSAData;
};
// pszDeviceName "C:" (level FSAIL_QUERYNAME). 15 for a letter outside
// A..Z, 21 (not ready) for an unmapped letter or an empty removable
// drive.
APIRET DosQueryFSAttach(PCSZ pszDeviceName, ULONG ulOrdinal, ULONG ulFSAInfoLevel,
                        FSQBUFFER2* pfsqb);

// Disk device control (category 8).
constexpr ULONG IOCTL_DISK = 8;
constexpr ULONG DSK_GETDEVICEPARAMS = 0x63;
constexpr ULONG DSK_BLOCKREMOVABLE = 0x20;
// The BIOS parameter block of a drive, as OS/2 reports it: packed, 36
// bytes, the fields at OS/2's offsets (cFATs at 5, cLargeSectors at 21,
// cCylinders at 31, bDeviceType at 33).
#pragma pack(push, 1)
struct BIOSPARAMETERBLOCK {
  USHORT usBytesPerSector = 512;
  BYTE bSectorsPerCluster = 0;
  USHORT usReservedSectors = 0;
  BYTE cFATs = 0;
  USHORT cRootEntries = 0;
  USHORT cSectors = 0;
  BYTE bMedia = 0;
  USHORT usSectorsPerFAT = 0;
  USHORT usSectorsPerTrack = 0;
  USHORT cHeads = 0;
  ULONG cHiddenSectors = 0;
  ULONG cLargeSectors = 0;
  BYTE abReserved[6] = {};
  USHORT cCylinders = 0;
  BYTE bDeviceType = 0;   // 5 fixed disk, 7 other (removable / optical)
  USHORT fsDeviceAttr = 0;  // bit 0: not removable; bit 1: changeline
};
#pragma pack(pop)
static_assert(sizeof(BIOSPARAMETERBLOCK) == 36, "the parameter block is 36 bytes");
// hDevice is a handle from DosOpen of "C:" with OPEN_FLAGS_DASD.
// Category 8 function 0x63 fills a BIOSPARAMETERBLOCK into pData (at
// most cbData bytes; *pcbData gets the length); function 0x20 fills one
// byte: 0 removable, 1 fixed. 22 (bad command) for other functions, 6
// for a handle that is not a drive. Fixed drives report device type 5,
// removable ones type 2 with two FATs, CD drives type 7.
APIRET DosDevIOCtl(HFILE hDevice, ULONG ulCategory, ULONG ulFunction, PVOID pParams, ULONG cbParams,
                   ULONG* pcbParams, PVOID pData, ULONG cbData, ULONG* pcbData);

// --- Environment ----------------------------------------------------------
// The value of an environment variable as the program sees it: PATH,
// DPATH, HELP, COMSPEC (and VELTRANE) in OS/2 form (drive paths, ";"
// separators); others unchanged. 204 (ERROR_ENVVAR_NOT_FOUND) when unset.
// PATH is OS2_PATH verbatim when that is set, else the stand-in
// directory followed by the host PATH; COMSPEC, when unset, names the
// stand-in CMD.EXE (see PlatStandInDirectory).
constexpr APIRET ERROR_ENVVAR_NOT_FOUND = 204;
APIRET DosScanEnv(PCSZ pszName, std::string& value);

// Search flags of DosSearchPath (OS/2's values).
constexpr ULONG SEARCH_PATH = 0x0000;
constexpr ULONG SEARCH_CUR_DIRECTORY = 0x0001;
constexpr ULONG SEARCH_ENVIRONMENT = 0x0002;
constexpr ULONG SEARCH_IGNORENETERRS = 0x0004;
// Looks for pszFile along a ";" list of directories (or, with
// SEARCH_ENVIRONMENT, along the named environment variable in OS/2 form),
// the current directory first with SEARCH_CUR_DIRECTORY. The found name
// is the full drive path. NAME.EXE (or .COM) is found as the host
// program "name" too. 2 when not found.
APIRET DosSearchPath(ULONG flSearch, PCSZ pszPathOrName, PCSZ pszFile, std::string& result);

// Module loading is a file search along the program's directory and
// PATH: a module "NAME" or "NAME.DLL" is found as a file of that name.
// failName receives the module name on failure (2).
using HMODULE = ULONG;  // as the window half declares it
APIRET DosLoadModule(std::string* failName, PCSZ pszModName, HMODULE* phmod);
APIRET DosFreeModule(HMODULE hmod);

// The directory of the running program (host form) and the search of a
// program by its OS/2 name: NAME.EXE is the host executable "name" (lower
// case, no extension) or NAME.EXE itself, NAME.CMD the file NAME.CMD; our
// own programs are found in the program's own directory first, then
// along the host PATH. Returns the host path or an empty string.
std::string PlatProgramDirectory();
// The host directory of the stand-ins (CMD.EXE, ZIP.EXE, UNZIP.EXE,
// ATTRIB.EXE): "os2" beside the program, or the program's own directory
// when the program is one of them; empty when there is none. The PATH
// view begins with it (unless OS2_PATH gives the whole view), and an
// unset COMSPEC names its CMD.EXE.
std::string PlatStandInDirectory();
std::string PlatFindProgram(const std::string& name);

// Hands the command line to the program: an argument that begins with
// "/" and names an existing host file or directory, or a file yet to be
// made in an existing directory below the root, becomes its drive form;
// every other argument (switches among them) stays as typed. argv[0] is
// kept.
std::vector<std::string> PlatDriveFormArgs(int argc, char** argv);
