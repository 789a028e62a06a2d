// Utilities that touch files and other programs: temporary file names, the
// search of a program along PATH, the start of a program or of the command
// processor as a session, the check and creation of a directory, the
// removal of a file's attributes, and the sort rule of the repair window.
#pragma once

#include <string>

#include "platform/os2def.h"
#include "platform/pm/winctl.h"

// The termination queue that waiting starts name for their sessions.
constexpr PCSZ INI_RUN_QUEUE = "\\QUEUES\\PROGRAM.QUE";

// The full path, in new memory, of a temporary file "TmmddNNN.ext" (up to
// three characters of the extension) that does not exist in the current
// directory; the number comes from a counter that runs for the whole run
// and skips names that exist. NULL after reporting 620 (or the
// allocator's 605).
PSZ IniCreateFileName(PCSZ pszExtension);

// Searches the current directory, then PATH, for the file. 0 with the full
// name in the buffer; 1 not found (not reported); -1 after reporting 620,
// also when the name does not fit the buffer (it is never cut).
LONG IniSearchPath(PCSZ pszFile, PSZ pszBuffer, ULONG cbBuffer);
// The same into a string of any length.
LONG IniSearchPathName(PCSZ pszFile, std::string& found);

// Starts a program (NULL: the command processor) in a new session with the
// argument text, visible when ulVisible is 1, and with ulWait not 0
// returns only after the session has ended. 0 started (and ended); 1 a
// failed PATH search; 626 the session did not start (also when no command
// processor could be found, after telling the user); 627 the termination
// queue could not be made; 628 it could not be read. All reported.
ULONG IniRunProgram(PCSZ pszProgram, PCSZ pszArguments, ULONG ulVisible, ULONG ulWait);

// Checks that the drive and the directory of a path exist and offers to
// create a missing directory. 1 created; 0 present, no drive in the path,
// the root, or creation declined; -1 after a message. The current drive
// and directory are as they were when it returns.
LONG IniCheckDirectory(PCSZ pszPath);

// Clears every attribute of a file so that it can be written or deleted.
// 0 (also when the file or its path does not exist), 634 or 635, reported.
ULONG IniUtilFixRO(PCSZ pszPath);

// A line of the repair window: a container record of the text view,
// extended by the entry that owns the line, the entry's kind (1 to 7; 3
// the object lines) and its index in its table.
struct REPRECORD {
  RECORDCORE recc;
  PVOID pEntry;
  ULONG LineKind;
  ULONG Index;
};
using PREPRECORD = REPRECORD*;

constexpr ULONG INI_REP_LINE_OBJECT = 3;

// The repair window's sort: two object lines by their texts without
// regard to case; any other pair compares equal, which keeps its order.
SHORT IniUtilContainerCompare(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);
