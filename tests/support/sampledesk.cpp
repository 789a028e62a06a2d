// The sample desktop: directories and files of drive C:, then the user and
// system profiles filled through the profile engine.
#include "tests/support/sampledesk.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/prf/prf.h"
#include "tests/support/desktopbuilder.h"

namespace fixture {

namespace {

// text is an owned std::string because one entry, the logo time, is formatted at run time; app and
// key point at literals.
struct SampleKey {
  const char* app;
  const char* key;
  std::string text;  // written as a string (with its zero)
};

struct SampleData {
  const char* app;
  const char* key;
  std::vector<uint8_t> bytes;  // written as binary data
};

// The profile engine reads host paths through drive Z:.
std::string HostToZ(const std::filesystem::path& path) {
  // Made absolute so that the name holds whatever the current directory is, and normalised as text
  // alone, so the file need not exist yet. Run from /work, "c/../d/OS2.INI" becomes
  // "Z:\work\d\OS2.INI".
  std::string s = std::filesystem::absolute(path).lexically_normal().string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return "Z:" + s;
}

// Makes the profile anew, writes the strings, then the binary entries, and stops at the first
// write that fails. *error then names that one entry as app/key.
bool WriteProfile(const std::filesystem::path& file, const std::vector<SampleKey>& strings,
                  const std::vector<SampleData>& data, std::string* error) {
  // The writes below set just the listed keys, so keys of an earlier build would survive in a file
  // that was kept. A file that does not exist is no error here.
  std::filesystem::remove(file);
  HINI hini = PrfOpenProfile(0, HostToZ(file).c_str());
  if (hini == 0) {
    *error = "cannot open " + file.string() + " as a profile";
    return false;
  }
  bool ok = true;
  for (const SampleKey& k : strings) {
    if (!PrfWriteProfileString(hini, k.app, k.key, k.text.c_str())) {
      *error = std::string("cannot write ") + k.app + "/" + k.key;
      ok = false;
      break;
    }
  }
  for (const SampleData& d : data) {
    // After a failed string write no binary entry is tried, so *error keeps the first failure. The
    // same test ends this loop after a failure of its own.
    if (!ok) break;
    if (!PrfWriteProfileData(hini, d.app, d.key, d.bytes.data(), static_cast<ULONG>(d.bytes.size()))) {
      *error = std::string("cannot write ") + d.app + "/" + d.key;
      ok = false;
    }
  }
  // Reached after failed writes too, so the handle is released on either outcome.
  PrfCloseProfile(hini);
  return ok;
}

// Binary mode keeps the CR LF pairs of the text as they are written. An empty text still creates
// the file, which is how the sample gets its program files.
bool WriteText(const std::filesystem::path& file, const std::string& text, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open sets the stream's fail state and turns the insert into a no-op, so one test
  // covers both.
  if (!out) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace

// The path is made absolute so that the mapping names the same directory after a change of the
// current one: "x/../c" seen from /work gives "C=/work/c".
std::string SampleDriveMap(const std::string& cRoot) {
  return "C=" + std::filesystem::absolute(cRoot).lexically_normal().string();
}

// Works in a fixed order: directories, plain files, the settings in both profiles, then the
// desktop data added to those profiles. The first failure ends the build and leaves on disk what
// was made so far.
bool BuildSampleDesktop(const std::string& cRoot, std::string* error, int logoMs) {
  std::string ignored;
  // Lets the helpers and the code below store a reason without testing for null.
  if (error == nullptr) error = &ignored;
  namespace fs = std::filesystem;
  const fs::path c(cRoot);
  // The DESKTOP entries mirror desk.folders further down, with "/" for the backslash; a folder
  // added to one list belongs in the other too.
  const char* dirs[] = {
      "OS2",
      "OS2/APPS",
      "OS2/DLL",
      "OS2/HELP",
      "OS2/BITMAP",
      "SPOOL",
      "DESKTOP",
      "DESKTOP/OS!2 System",
      "DESKTOP/OS!2 System/System Setup",
      "DESKTOP/OS!2 System/Command Prompts",
      "DESKTOP/OS!2 System/Productivity",
      "DESKTOP/OS!2 System/Drives",
      "DESKTOP/Templates",
      "DESKTOP/Information",
      "DESKTOP/Network",
  };
  std::error_code ec;
  for (const char* d : dirs) {
    // A directory that already exists leaves ec clear, so the build can run again over an earlier
    // sample.
    fs::create_directories(c / d, ec);
    if (ec) {
      *error = "cannot create " + (c / d).string() + ": " + ec.message();
      return false;
    }
  }
  // The || chain stops at the first file that fails. The USER_INI and SYSTEM_INI lines name the
  // two profiles written below and have to change along with their paths.
  if (!WriteText(c / "CONFIG.SYS",
                 "IFS=C:\\OS2\\HPFS.IFS /CACHE:2048\r\nLIBPATH=.;C:\\OS2\\DLL;C:\\;\r\n"
                 "SET PATH=C:\\OS2;C:\\OS2\\SYSTEM;C:\\OS2\\APPS;C:\\;\r\nSET DPATH=C:\\OS2;C:\\OS2\\SYSTEM;C:\\;\r\n"
                 "SET HELP=C:\\OS2\\HELP;\r\nSET USER_INI=C:\\OS2\\OS2.INI\r\nSET SYSTEM_INI=C:\\OS2\\OS2SYS.INI\r\n"
                 "SET RUNWORKPLACE=C:\\OS2\\PMSHELL.EXE\r\nSET COMSPEC=C:\\OS2\\CMD.EXE\r\n",
                 error) ||
      !WriteText(c / "OS2/CMD.EXE", "", error) || !WriteText(c / "OS2/PMSHELL.EXE", "", error) ||
      !WriteText(c / "OS2/APPS/E.EXE", "", error) || !WriteText(c / "OS2/HELP/WPHELP.HLP", "", error) ||
      !WriteText(c / "DESKTOP/Information/README", "Welcome to the sample desktop.\r\n", error)) {
    return false;
  }

  const std::vector<SampleKey> user = {
      {"PM_ControlPanel", "LogoDisplayTime", std::to_string(logoMs)},
      {"PM_ControlPanel", "Beep", "1"},
      {"PM_ControlPanel", "CursorBlinkRate", "550"},
      {"PM_ControlPanel", "DoubleClickRate", "500"},
      {"PM_Colors", "Background", "204 204 204"},
      {"PM_Colors", "Window", "255 255 255"},
      {"PM_Colors", "WindowText", "0 0 0"},
      {"PM_Colors", "ActiveTitle", "64 0 128"},
      {"PM_Colors", "InactiveTitle", "204 204 204"},
      {"PM_National", "iCountry", "1"},
      {"PM_National", "iDate", "0"},
      {"PM_National", "sDate", "/"},
      {"PM_National", "sTime", ":"},
      {"PM_National", "s1159", "AM"},
      {"PM_National", "s2359", "PM"},
      {"PM_SystemFonts", "DefaultFont", "10.System Proportional"},
      {"PM_SystemFonts", "IconText", "8.Helv"},
      {"PM_SystemFonts", "WindowText", "8.Helv"},
      {"PM_Workplace:Restart", "Restart", "1"},
      // The default printer, looked up in the user profile.
      {"PM_SPOOLER", "PRINTER", "PRINTER1;"},
      {"PM_InstallObject", "OS/2 Command Prompts;WPFolder;<WP_OS2SYS>", ""},
      {"PM_Workplace:Startup", "30002", "C:\\DESKTOP"},  // the desktop's handle, in hex
      {"FolderWorkareaRunningObjects", "C:\\DESKTOP", ""},
  };
  // The desktop's handle is spelled in two bases: hex 30002 as the Startup key above, decimal
  // here, 3 * 65536 + 2 = 196610. Both are fixed text and must follow the number the desktop gets
  // in the handle table.
  const std::vector<SampleData> userData = {
      {"PM_Workplace:FolderPos", "196610@10", {0x10, 0x00, 0x20, 0x00, 0x80, 0x02, 0xE0, 0x01}},  // the desktop (0x30002)
  };
  // The spooler entries refer to each other by name: PRINTER1 lists port LPT1, driver IBMNULL and
  // queue LPT1Q, and the queue lists PRINTER1 again. Rename one and its partners must follow, also
  // the default printer in the user profile.
  const std::vector<SampleKey> system = {
      {"PM_SPOOLER", "DIR", "C:\\SPOOL;"},
      {"PM_SPOOLER", "PRINTER", "PRINTER1;"},
      {"PM_SPOOLER", "QUEUE", "LPT1Q;"},
      {"PM_SPOOLER_PRINTER", "PRINTER1", "LPT1;IBMNULL;LPT1Q;;"},
      {"PM_SPOOLER_PRINTER_DESCR", "PRINTER1", "Printer"},
      {"PM_SPOOLER_QUEUE", "LPT1Q", "PRINTER1;"},
      {"PM_SPOOLER_QUEUE_DESCR", "LPT1Q", "Printer"},
      {"PM_SPOOLER_QUEUE_DD", "LPT1Q", "IBMNULL.IBMNULL;"},
      {"PM_SPOOLER_PORT", "LPT1", ";"},
      {"PM_PORT_DRIVER", "PARALLEL", "C:\\OS2\\DLL\\PARALLEL.PDR"},
      {"PM_PORT_DRIVER", "SERIAL", "C:\\OS2\\DLL\\SERIAL.PDR"},
      {"PM_DISPLAYDRIVERS", "CURRENTDRIVER", "IBMVGA32"},
      {"PM_DISPLAYDRIVERS", "DEFAULTDRIVER", "IBMVGA32"},
      {"SYS_DLLS", "Load", "PMCTLS PMSHAPI"},
      {"PM_ASSOC_TYPE", "Plain Text", "18430"},
      {"PM_ASSOC_FILTER", "*.TXT", "18430"},
  };
  const std::vector<SampleData> systemData = {
      {"PM_Objects", "FolderWorkareaRunningObjects", {0, 0, 0, 0}},
  };
  // WriteProfile deletes the file it is given, so both calls must come before WriteDesktop, whose
  // data they would otherwise wipe out.
  if (!WriteProfile(c / "OS2/OS2.INI", user, userData, error) ||
      !WriteProfile(c / "OS2/OS2SYS.INI", system, systemData, error))
    return false;

  // The desktop's folders, objects, handles and classes.
  DesktopSpec desk;
  // The desktop comes first and each parent stands before its children. The fixed handle in the
  // user profile depends on the number the desktop receives from this list.
  desk.folders = {
      "C:\\DESKTOP",
      "C:\\DESKTOP\\OS!2 System",
      "C:\\DESKTOP\\OS!2 System\\System Setup",
      "C:\\DESKTOP\\OS!2 System\\Command Prompts",
      "C:\\DESKTOP\\OS!2 System\\Productivity",
      "C:\\DESKTOP\\OS!2 System\\Drives",
      "C:\\DESKTOP\\Templates",
      "C:\\DESKTOP\\Information",
      "C:\\DESKTOP\\Network",
  };
  // Each path must be spelled as in folders above, since an id stands for one of those folders.
  desk.ids = {
      {"<WP_DESKTOP>", "C:\\DESKTOP"},
      {"<WP_OS2SYS>", "C:\\DESKTOP\\OS!2 System"},
      {"<WP_CONFIG>", "C:\\DESKTOP\\OS!2 System\\System Setup"},
      {"<WP_PROMPTS>", "C:\\DESKTOP\\OS!2 System\\Command Prompts"},
      {"<WP_TOOLS>", "C:\\DESKTOP\\OS!2 System\\Productivity"},
      {"<WP_DRIVES>", "C:\\DESKTOP\\OS!2 System\\Drives"},
      {"<WP_TEMPS>", "C:\\DESKTOP\\Templates"},
      {"<WP_INFO>", "C:\\DESKTOP\\Information"},
      {"<WP_NETWORK>", "C:\\DESKTOP\\Network"},
  };
  // Each entry gives class, title, setup string and containing folder. The two editors share one
  // EXE and differ in title and object id.
  desk.objects = {
      {"WPShredder", "Shredder", "OBJECTID=<WP_SHRED>", "C:\\DESKTOP"},
      {"WPProgram", "OS/2 Window", "EXENAME=*;PROGTYPE=WINDOWABLEVIO;OBJECTID=<WP_OS2WIN>",
       "C:\\DESKTOP\\OS!2 System\\Command Prompts"},
      {"WPProgram", "DOS Full Screen",
       "EXENAME=*;PROGTYPE=VDM;SET DOS_AUTOEXEC=C:\\AUTOEXEC.BAT;OBJECTID=<WP_DOSFS>",
       "C:\\DESKTOP\\OS!2 System\\Command Prompts"},
      {"WPProgram", "Enhanced Editor", "EXENAME=C:\\OS2\\APPS\\E.EXE;PROGTYPE=PM;OBJECTID=<WP_EPM>",
       "C:\\DESKTOP\\OS!2 System\\Productivity"},
      {"WPProgram", "System Editor", "EXENAME=C:\\OS2\\APPS\\E.EXE;PROGTYPE=PM;OBJECTID=<WP_SYSED>",
       "C:\\DESKTOP\\OS!2 System\\Productivity"},
  };
  HINI userIni = PrfOpenProfile(0, HostToZ(c / "OS2/OS2.INI").c_str());
  HINI systemIni = PrfOpenProfile(0, HostToZ(c / "OS2/OS2SYS.INI").c_str());
  // WriteDesktop needs both profiles at once, so it is skipped when either failed to open. Each
  // handle is then closed on its own, so one failed open does not leak the other.
  bool ok = userIni != 0 && systemIni != 0 && WriteDesktop(userIni, systemIni, desk, error);
  if (userIni != 0) PrfCloseProfile(userIni);
  if (systemIni != 0) PrfCloseProfile(systemIni);
  // A failed open stores no reason itself. One that is already there is kept, so the string has to
  // come in empty for this text to appear.
  if (!ok && error->empty()) *error = "cannot open the sample profiles";
  return ok;
}

}  // namespace fixture
