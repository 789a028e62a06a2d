// The start-up's questions to the control program, kept apart from the
// window code.
#include "browser/iniwind_env.h"

#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"

// Turns single DOS queries into what the start-up wants: a return code with the answer in an
// output argument, or a plain yes or no. No state is kept between calls, so their order is free.
// An APIRET must be tested before the output is used; a failed version query leaves its target
// unchanged.
APIRET IniEnvQueryMaxPath(ULONG* pulMaxPath) {
  return DosQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, pulMaxPath, sizeof(ULONG));
}

APIRET IniEnvQueryVersion(ULONG* pulVersion) {
  ULONG version[2] = {0, 0};
  APIRET rc = DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, version, sizeof version);
  // Major 20 with minor 30 gives 230, and minor 0 gives 200.
  if (rc == NO_ERROR) *pulVersion = version[0] * 10 + version[1];
  return rc;
}

APIRET IniEnvQueryDrives(ULONG* pulDrive, ULONG* pulDriveMap) { return DosQueryCurrentDisk(pulDrive, pulDriveMap); }

BOOL IniEnvScan(PCSZ pszName, std::string& value) { return DosScanEnv(pszName, value) == NO_ERROR; }

APIRET IniEnvFullName(PCSZ pszPath, std::string& fullName) { return DosQueryPathFullName(pszPath, fullName); }

void IniEnvSplitPath(PCSZ pszPath, std::string& drive, std::string& dir, std::string& name, std::string& ext) {
  PlatSplitPath(pszPath ? pszPath : "", drive, dir, name, ext);
}

BOOL IniEnvCanRead(PCSZ pszPath) {
  HFILE hf = 0;
  ULONG action = 0;
  // A missing file makes the open fail instead of being created.
  APIRET rc = DosOpen(pszPath, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
  if (rc != NO_ERROR) return FALSE;
  DosClose(hf);
  return TRUE;
}

std::vector<std::string> IniEnvCommandLine(int argc, char** argv) { return PlatDriveFormArgs(argc, argv); }
