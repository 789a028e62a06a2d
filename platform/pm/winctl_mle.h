// Multi-line edits: the line arithmetic, pure so that it can be checked
// apart from the control. Every character counts one, a line end "\n"
// included; a line runs up to and including its "\n"; the text after the
// last "\n" (possibly empty) is the last line.
#pragma once

#include <string>

#include "platform/pm/winctl.h"

// Number of lines: the line ends plus one.
LONG PlatMleLineCount(const std::string& text);
// The line of insertion point ipt (0 .. length), -1 beyond the text.
LONG PlatMleLineFromChar(const std::string& text, LONG ipt);
// The first insertion point of line (0 .. count - 1), -1 beyond the last line.
LONG PlatMleCharFromLine(const std::string& text, LONG line);
// The length of the line holding ipt, its "\n" included; -1 beyond the text.
LONG PlatMleLineLength(const std::string& text, LONG ipt);
// Text in the import format: MLFIE_NOTRANS takes it as it stands, the
// others drop the "\r" of each "\r\n".
std::string PlatMleFromFormat(const std::string& bytes, ULONG format);
// Length of text in the export format ("\n" becomes "\r\n" except with
// MLFIE_NOTRANS).
LONG PlatMleFormatLength(const std::string& text, ULONG format);
