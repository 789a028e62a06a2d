// What the start-up asks of the system: path length, version, drives,
// environment, full names and whether a file can be read.
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"

APIRET IniEnvQueryMaxPath(ULONG* pulMaxPath);
// Major * 10 + minor.
APIRET IniEnvQueryVersion(ULONG* pulVersion);
APIRET IniEnvQueryDrives(ULONG* pulDrive, ULONG* pulDriveMap);
// FALSE when the variable is not set.
BOOL IniEnvScan(PCSZ pszName, std::string& value);
APIRET IniEnvFullName(PCSZ pszPath, std::string& fullName);
// Splits a path into drive, directory (with its backslash), name and
// extension.
void IniEnvSplitPath(PCSZ pszPath, std::string& drive, std::string& dir, std::string& name, std::string& ext);
// TRUE when the file opens for reading.
BOOL IniEnvCanRead(PCSZ pszPath);

// The command line as the program sees it: host paths in drive form.
std::vector<std::string> IniEnvCommandLine(int argc, char** argv);
