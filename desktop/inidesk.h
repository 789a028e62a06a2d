// Desktop backup: the desktop folder lookup and the writers of the
// desktop and supplemental backup command files, which the command
// processor runs (the program itself never reads a profile or a desktop
// file for a backup).
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"

// The full path of the desktop folder in new memory (free with IniFree):
// empty when the user profile has no "<WP_DESKTOP>" entry or the entry
// names no file handle of the table; null after a reported failure
// (routine 126).
PSZ IniDeskGetDeskDir();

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
