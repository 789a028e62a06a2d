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

// ---- Pure parts, for tests ------------------------------------------------------

// The lines of the desktop backup command file (each without its line
// feed). sup and usr are the CALLed files, empty for none.
struct DESKBACKNAMES {
  std::string dir;  // the backup directory, ending in one backslash
  std::string zip, attrib, user, sys, desk, sup, usr;
};
std::vector<std::string> IniDeskBackLines(const DESKBACKNAMES& names, LONG lGenerations, BOOL fSetSystem);

// The rotation rows of generations N down to 1 for archives "<dir><base>NN.ZIP".
void IniDeskRotationLines(std::vector<std::string>& lines, const std::string& dir, PCSZ pszBase,
                          LONG lGenerations);

// A name as it goes into a command file: every "%" doubled. FALSE when the
// name holds a character a command line would act on (a quote, "&", "<",
// ">", "|", "^" or a control character).
BOOL IniDeskCmdName(const std::string& name, std::string& written);
