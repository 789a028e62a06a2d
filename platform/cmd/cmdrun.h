// The command processor stand-in: runs the one line that "/C" gives and
// the command files it names, over the layer only, so that OS/2 paths,
// the drive map, case-insensitive names, share modes and the emulated
// attributes hold exactly as for the program itself.
//
// It interprets the small language the program's command files use and
// nothing more. Anything outside it (SET, FOR, redirection, an unknown
// word, ...) is a stop error that names file and line on stderr and ends
// the run with 255: no line ever reaches a host shell, and arguments are
// never re-parsed by one.
//
// Environment: OS2_CMD_KEYS (the keys PAUSE reads, in place of stdin),
// OS2_CMD_LIMIT (most lines one run executes, default 100000),
// OS2_CMD_TRACE (a host file that receives "file:line: text" for each
// executed line).
#pragma once

#include <string>
#include <vector>

// Runs the command processor with its arguments (without the program
// name). One argument is the raw argument text ("/C ..."); several, as
// typed by hand, are joined with blanks, those holding blanks quoted.
// Returns the exit code: the last ERRORLEVEL, or 255 after a stop error
// or a Ctrl-Break.
int CmdMain(const std::vector<std::string>& args);
