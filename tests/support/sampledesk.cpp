// The sample desktop: directories and files of drive C:, then the user and
// system profiles filled through the profile engine.
#include "tests/support/sampledesk.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/prf/prf.h"

namespace fixture {

namespace {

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

std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The profile engine reads host paths through drive Z:.
std::string HostToZ(const std::filesystem::path& path) {
  std::string s = std::filesystem::absolute(path).lexically_normal().string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return "Z:" + s;
}

bool WriteProfile(const std::filesystem::path& file, const std::vector<SampleKey>& strings,
                  const std::vector<SampleData>& data, std::string* error) {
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
    if (!ok) break;
    if (!PrfWriteProfileData(hini, d.app, d.key, d.bytes.data(), static_cast<ULONG>(d.bytes.size()))) {
      *error = std::string("cannot write ") + d.app + "/" + d.key;
      ok = false;
    }
  }
  PrfCloseProfile(hini);
  return ok;
}

bool WriteText(const std::filesystem::path& file, const std::string& text, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace

std::string SampleDriveMap(const std::string& cRoot) {
  return "C=" + std::filesystem::absolute(cRoot).lexically_normal().string();
}

bool BuildSampleDesktop(const std::string& cRoot, std::string* error, int logoMs) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  namespace fs = std::filesystem;
  const fs::path c(cRoot);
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
    fs::create_directories(c / d, ec);
    if (ec) {
      *error = "cannot create " + (c / d).string() + ": " + ec.message();
      return false;
    }
  }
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
      {"PM_Workplace:Startup", "<WP_DESKTOP>", "C:\\DESKTOP"},
      {"FolderWorkareaRunningObjects", "C:\\DESKTOP", ""},
  };
  const std::vector<SampleData> userData = {
      {"PM_Workplace:Location", "<WP_DESKTOP>", Le32(0x00030001)},
      {"PM_Workplace:Location", "<WP_OS2SYS>", Le32(0x00030002)},
      {"PM_Workplace:Location", "<WP_CONFIG>", Le32(0x00030003)},
      {"PM_Workplace:Location", "<WP_TEMPS>", Le32(0x00030005)},
      {"PM_Workplace:Location", "<WP_INFO>", Le32(0x00030006)},
      {"PM_Workplace:Location", "<WP_PROMPTS>", Le32(0x00030004)},
      {"PM_Workplace:Location", "<WP_SHRED>", Le32(0x00020010)},
      {"PM_Abstract:Objects", "10010", {'W', 'P', 'S', 'h', 'r', 'e', 'd', 'd', 'e', 'r', 0, 0, 0, 0}},
      {"PM_Abstract:Objects", "10011", {'W', 'P', 'P', 'r', 'o', 'g', 'r', 'a', 'm', 0, 0, 0, 0, 0}},
      {"PM_Abstract:FldrContent", "30001", Le32(0x00010010)},
      {"PM_Abstract:Icons", "10011", {0x42, 0x41, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"PM_Workplace:FolderPos", "196609@10", {0x10, 0x00, 0x20, 0x00, 0x80, 0x02, 0xE0, 0x01}},
  };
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
      {"PM_Workplace:ActiveHandles", "HandlesAppName", "PM_Workplace:HandlesX"},
      {"PM_ASSOC_TYPE", "Plain Text", "18430"},
      {"PM_ASSOC_FILTER", "*.TXT", "18430"},
  };
  const std::vector<SampleData> systemData = {
      {"PM_Objects", "FolderWorkareaRunningObjects", {0, 0, 0, 0}},
  };
  return WriteProfile(c / "OS2/OS2.INI", user, userData, error) &&
         WriteProfile(c / "OS2/OS2SYS.INI", system, systemData, error);
}

}  // namespace fixture
