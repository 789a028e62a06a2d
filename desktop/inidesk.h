// Desktop backup: the desktop folder lookup and the writers of the
// desktop and supplemental backup command files, which the command
// processor runs (the program itself never reads a profile or a desktop
// file for a backup).
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// The full path of the desktop folder in new memory (free with IniFree):
// empty when the user profile has no "<WP_DESKTOP>" entry or the entry
// names no file handle of the table; null after a reported failure
// (routine 126).
PSZ IniDeskGetDeskDir();
// The desktop folder looked up under a "Locating Desktop" progress box: 0
// with its path (empty when the profiles name none), 1409 when the box
// cannot be shown, -1 after a failure the lookup reported.
LONG IniDeskLocate(std::string& path);

// Write the desktop and the supplemental backup command file. 0 written;
// 1 stopped after a message or by the user's Cancel; -1 failed (reported,
// routine 127).
LONG IniDeskBuildBackCmd();
LONG IniDeskBuildSupBackCmd();

// Write the desktop restore command file (quiet 1: no note first) and the
// supplemental restore command file; the same results (routines 190 and
// 191).
LONG IniDeskBuildRestoreCmd(ULONG ulQuiet);
LONG IniDeskBuildSupRestoreCmd();

// ---- Pure parts, for tests ------------------------------------------------------

// The lines of the desktop backup command file (each without its line
// feed). sup and usr are the CALLed files, empty for none.
struct DESKBACKNAMES {
  std::string dir;  // the backup directory, ending in one backslash
  std::string zip, attrib, user, sys, desk, sup, usr;
};
std::vector<std::string> IniDeskBackLines(const DESKBACKNAMES& names, LONG lGenerations, BOOL fSetSystem);

// The lines of the desktop restore command file. desk is the desktop
// folder's full path; sup and usr the CALLed files, empty for none.
struct DESKRESTNAMES {
  std::string dir, unzip, clean, attrib, user, sys, desk, sup, usr;
};
std::vector<std::string> IniDeskRestoreLines(const DESKRESTNAMES& names, BOOL fMakeCopy);

// The lines of the supplemental restore command file: one archive per
// drive letter, each with the root it unpacks onto ("C:\").
std::vector<std::string> IniDeskSupRestoreLines(const std::string& dir, const std::string& unzip,
                                                const std::vector<std::string>& roots);

// The .PRV copy name of a profile: the extension of its file-name part
// replaced, or ".PRV" added when the name has none.
std::string IniDeskPrvName(const std::string& profile);

// The rotation rows of generations N down to 1 for archives "<dir><base>NN.ZIP".
void IniDeskRotationLines(std::vector<std::string>& lines, const std::string& dir, PCSZ pszBase,
                          LONG lGenerations);

// A name as it goes into a command file: every "%" doubled. FALSE when the
// name holds a character a command line would act on (a quote, "&", "<",
// ">", "|", "^" or a control character).
BOOL IniDeskCmdName(const std::string& name, std::string& written);

// ---- The desktop menu's actions ----------------------------------------------------
// Each returns 0 (done, stopped by the user or after a message), 1 (a
// called routine failed and reported it) or a code of its own, reported.

struct HoldFEA;

// The dialogs of the desktop menu and their controls.
constexpr ULONG INI_DLG_DESKDEFAULTS = 3500;
constexpr ULONG INI_DLG_SUPFILES = 10101;
constexpr ULONG INI_DLG_BACKDESC = 12501;
constexpr ULONG INI_DLG_CLASSLIST = 12601;
constexpr ULONG INI_DESC_LIST = 12502;

ULONG IniDeskDoBackup();      // Backup Desktop
ULONG IniDeskDoSupBackup();   // Do Supplemental Backup
ULONG IniDeskDoSupRestore();  // Do Supplemental Restore
ULONG IniDeskRestoreID();     // Restore Desktop ID
ULONG IniDeskResetAttr();     // Restore Desktop Directory
ULONG IniDeskResetIni();      // Restore Desktop INI Files

// The generation to restore: type 1 gives the full path of the chosen
// desktop archive, type 3 the supplemental generation as two digits, in
// new memory; *ppszOut stays null when the user cancels.
ULONG IniDeskGetGen(LONG lDefault, PSZ* ppszOut, ULONG ulType);

// Writes the description onto generation 01 of the kind (3402 desktop,
// 3412 supplemental, 3408 portable), asking for its text; only an archive
// written since the start of the backup session that the program waited
// for gets one.
ULONG IniAddBackupName(ULONG ulKind);

// The start of the backup session a description may follow (0: none), as
// the time key of IniDeskSessionNow; for the actions and their tests.
void IniDeskSetSessionStart(ULONG ulKey);
ULONG IniDeskSessionNow();

// The text of the first ".COMMENTS" of a hold list when it is ASCII text,
// bounded by the value's length and its own length field.
BOOL IniDeskCommentsText(const HoldFEA* list, std::string& text);

// Dialog 12501: the create parameter points at the backup kind; OK puts
// the chosen generation there.
MRESULT IniBackDescDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Desktop Defaults (dialog 3500): 1 OK (stored), 0 Cancel, 0xFFFF failed.
MRESULT IniDeskDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Supplemental Backup Files (dialog 10101): 1 OK, 2 Cancel, 0xFFFF failed.
MRESULT IniSupFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// WPS Registered Class List (dialog 12601): 1, or 0xFFFF failed.
MRESULT IniClassListDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Adds a name to the supplemental list box, kept sorted, unless an entry
// equal to it without regard to case is there. 0 or 1446 (reported).
ULONG IniDeskAddFile(HWND hwndList, PCSZ pszFile);
