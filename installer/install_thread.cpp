// The install thread: the unzip programs, the distribution archives or the
// loose files, the shared libraries and the help file, then the tools
// folder and its program objects through the Workplace Shell. A source
// copy is deleted only after its copy succeeded, and every failed copy or
// unzip run is an error block, so an install that lost a file never ends
// as a success.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "installer/install.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosproc.h"
#include "platform/pm/pm.h"
#include "platform/pm/winerror.h"
#include "platform/wps/wps.h"

// Ordered from the least to the most capable edition, in step with the levels in tinMain. The
// index is ulInsEdition less one.
const char* const pchEditionNames[4] = {"Veltrane", "Holmgard", "Tessivor", "Drumlace"};

// The level is the lowest edition that gets the tool: edition 1 gets the ten entries of level 1,
// and edition 2 also those of level 2. The position is the sequence number shown in error lines,
// and the id is how a later run finds the object again.
const INSTOOL tinMain[40] = {
    {"Backup INI File", "TLBACKUP.ICO", "/Backup", 1, "<BT_BACKUP>"},
    {"Copy INI File", "TLCOPY.ICO", "/Copy", 1, "<BT_COPY>"},
    {"Compare INI Files", "TLCOMP.ICO", "/Compare", 1, "<BT_COMPARE>"},
    {"Backup Desktop", "TLDBACK.ICO", "/DeskBack", 2, "<BT_DESK_BACK>"},
    {"Portable Backup", "TLDPBACK.ICO", "/DeskPortBack", 3, "<BT_DESK_PORT_BACK>"},
    {"Portable Restore", "TLDPREST.ICO", "/DeskPortRestore", 3, "<BT_DESK_PORT_REST>"},
    {"Supplemental Backup Files", "TLDSFILE.ICO", "/DeskSupBackSel", 2, "<BT_DESK_SUP_FILE>"},
    {"Supplemental Backup", "TLDSBACK.ICO", "/DeskSupBack", 2, "<BT_DESK_SUP_BACK>"},
    {"Supplemental Restore", "TLDSREST.ICO", "/DeskSupRestore", 2, "<BT_DESK_SUP_REST>"},
    {"Restore Desktop ID", "TLDRESID.ICO", "/DeskRestoreID", 2, "<BT_DESK_REST_ID>"},
    {"Restore Desktop Directory", "TLDRESDR.ICO", "/DeskRestoreDir", 2, "<BT_DESK_REST_DIR>"},
    {"Restore Desktop INI Files", "TLDRESIN.ICO", "/DeskRestoreINI", 2, "<BT_DESK_REST_INI>"},
    {"Display Desktop Backup Desc.", "TBDDESK.ICO", "/BackDescDesk", 2, "<BT_BACK_DESC_DESK>"},
    {"Display Supplemental Backup Desc.", "TBDSUPP.ICO", "/BackDescSup", 2, "<BT_BACK_DESC_SUP>"},
    {"Display Portable Backup Desc.", "TBDPORT.ICO", "/BackDescPort", 3, "<BT_BACK_DESC_PORT>"},
    {"Test for Non Write INI Files", "TLINITST.ICO", "/INITest", 1, "<BT_INI_TEST>"},
    {"Reset Non Write INI Files", "TLINIRST.ICO", "/INIReset", 1, "<BT_INI_RESET>"},
    {"WPS Object Settings", "TLDOBJSE.ICO", "/DeskObjSetting", 3, "<BT_OBJ_SETTING>"},
    {"Selected Object Settings", "TLDSELSE.ICO", "/DeskSelObjSet", 3, "<BT_SEL_OBJ_SET>"},
    {"WPS Class List", "TLDCLSLS.ICO", "/DeskClassList", 3, "<BT_CLASS_LIST>"},
    {"EA - View", "TLEAVIEW.ICO", "/EAView", 2, "<BT_EA_VIEW>"},
    {"EA - Test", "TLEATEST.ICO", "/EATest", 2, "<BT_EA_TEST>"},
    {"EA - Save", "TLEASAVE.ICO", "/EASave", 2, "<BT_EA_SAVE>"},
    {"EA - Copy", "TLEACOPY.ICO", "/EACopy", 2, "<BT_EA_COPY>"},
    {"EA - Move", "TLEAMOVE.ICO", "/EAMove", 2, "<BT_EA_MOVE>"},
    {"EA - Split", "TLEASPLT.ICO", "/EASplit", 2, "<BT_EA_SPLIT>"},
    {"EA - Delete", "TLEADELE.ICO", "/EADelete", 2, "<BT_EA_DELETE>"},
    {"EA - Join", "TLEAJOIN.ICO", "/EAJoin", 2, "<BT_EA_JOIN>"},
    {"EA - Compare", "TLEACOMP.ICO", "/EAComp", 2, "<BT_EA_COMP>"},
    {"EA - Compare to Save", "TLEACTOS.ICO", "/EACompSave", 2, "<BT_EA_COMP_SAVE>"},
    {"Help", "TLHELP.ICO", "/Help", 1, "<BT_HELP>"},
    {"Move INI File", "TLMOVE.ICO", "/Move", 1, "<BT_MOVE>"},
    {"Options Dialog", "TLOPTION.ICO", "/Options", 1, "<BT_OPTIONS>"},
    {"Repair Defaults Dialog", "TLODREP.ICO", "/OptionsRepair", 1, "<BT_OPT_REPAIR>"},
    {"Desktop Defaults Dialog", "TLODDESK.ICO", "/OptionsDesk", 2, "<BT_OPT_DESK>"},
    {"Portable Defaults Dialog", "TLODPORT.ICO", "/OptionsPortable", 3, "<BT_OPT_PORT>"},
    {"EA Defaults Dialog", "TLODEA.ICO", "/OptionsEA", 2, "<BT_OPT_EA>"},
    {"Repair INI Files", "TLREPAIR.ICO", "/Repair", 1, "<BT_REPAIR>"},
    {"Uninstall Defaults", "TLUNDEF.ICO", "/UninsDef", 4, "<BT_UNINS_DEF>"},
    {"Uninstall", "TLUNINS.ICO", "/UNINSTALL", 4, "<BT_UNINSTALL>"},
};

namespace {

// Most capable first, because InsFindModName takes the first one present. With TESSIVOR.EXE and
// VELTRANE.EXE in the directory the objects will start TESSIVOR.EXE.
const char* const pchModNames[] = {"DRUMLACE", "TESSIVOR", "HOLMGARD", "VELTRANE"};
const char* const pchOldExes[] = {"DRUMLACE", "TESSIVOR", "HOLMGARD", "VELTRANE",
                                  "DRUSAFE",  "TESSAFE",  "HOLSAFE",  "VELSAFE"};
// The loose files for a distribution without archives. One that is not in the install-from
// directory is skipped silently, since an edition need not bring them all. The DLLs are missing
// here because they go straight to their own directory.
const char* const pchFileList[] = {
    "readme.1st",   "veltrane.hlp", "desktop.txt",  "veltrane.txt", "holmgard.txt", "tessivor.txt", "drumlace.txt",
    "velfolio.txt", "tesfolio.txt", "drufolio.txt", "changes.txt",  "groups.txt",   "repair.txt",   "profiles.txt",
    "eas.txt",      "help.txt",     "veltrane.exe", "velsafe.exe",  "holmgard.exe", "holsafe.exe",  "tessivor.exe",
    "tessafe.exe",  "tambril.exe",  "quendril.exe", "zip.exe",      "olvtest.exe",
};
const char* const pchDLLList[] = {"veltrapi.dll", "olvagent.dll", "olvarins.dll"};

// One complete archive, or a pair of programs and documents; second is null for the single kind.
struct ArchiveSet {
  const char* first;
  const char* second;
};
// The order decides: the first set of which an archive is found is used and the rest are left.
// With TESEXE.ZIP and HOLZIP.ZIP present only the TES pair is unpacked.
const ArchiveSet kArchiveSets[] = {{"DRUZIP", nullptr}, {"TESZIP", nullptr}, {"DRUEXE", "DRUDOC"}, {"TESEXE", "TESDOC"},
                                   {"HOLZIP", nullptr}, {"VELZIP", nullptr}, {"VELEXE", "VELDOC"}};

// Made at the first run that has to wait and kept open for the following ones.
HQUEUE hqIns = 0;
// OS/2 requires queue names to begin with \QUEUES\.
constexpr const char* kQueue = "\\QUEUES\\PROGRAM.QUE";

// Takes up to three %s in order; arguments the format does not use are ignored. The values are
// passed as arguments, so a percent sign within them is not interpreted.
std::string Fmt(const char* format, const std::string& a = "", const std::string& b = "", const std::string& c = "") {
  std::string out(std::strlen(format) + a.size() + b.size() + c.size() + 32, '\0');
  int n = std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str(), c.c_str());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// A directory of that name, or a query that fails for whatever reason, counts as absent.
bool Exists(const std::string& path) {
  FILESTATUS3 fs;
  return DosQueryPathInfo(path.c_str(), &fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY) == 0;
}

std::string In(const std::string& dir, const std::string& name) {
  return dir.size() == 3 && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Copies a file, replacing the target; FALSE with the code kept.
bool Copy(const std::string& from, const std::string& to) {
  APIRET rc = DosCopy(from.c_str(), to.c_str(), DCPY_EXISTING);
  // Stored on success too, so a later error block does not print the code of an older copy.
  ulInsDosErr = rc;
  return rc == NO_ERROR;
}

// Clears the way for the new programs, so that none of another edition is left for InsFindModName
// to find. A file that cannot be deleted makes the run fail but does not stop it.
void EraseOldExes() {
  InsWriteLine(Fmt("Erasing old EXE Files from %s", szInsToDir));
  for (const char* name : pchOldExes) {
    std::string path = In(szInsToDir, std::string(name) + ".EXE");
    if (!Exists(path)) continue;
    InsWriteLine(Fmt("Deleting Old %s.EXE", name));
    APIRET rc = DosDelete(path.c_str());
    if (rc != NO_ERROR) {
      ulInsDosErr = rc;
      InsTestError(Fmt("Deleting Old %s.EXE Failed", name));
    }
  }
}

// The icons are not in pchFileList and are not copied, so without an unpacked archive they are
// still in the install-from directory.
std::string IconDir() { return fInsUnzipped ? szInsToDir : szInsFromDir; }

// Repeated runs name the same icons again; each is kept once, so that Exit deletes it once.
void NoteIcon(const std::string& path) {
  for (const std::string& known : vInsIcons)
    if (InsSameLocation(known, path)) return;
  vInsIcons.push_back(path);
}

ULONG LastPMError(HAB hab) { return ERRORIDERROR(WinGetLastError(hab)); }

// Copies the distribution's files into place; FALSE when the thread must
// end.
bool InstallFiles() {
  std::string unzip;
  const bool differ = !InsSameLocation(szInsFromDir, szInsToDir);
  if (differ) {
    // These two go first, because the unpacking below can then use the copy in the install-to
    // directory.
    for (const char* name : {"UnZip", "Zip"}) {
      std::string from = In(szInsFromDir, std::string(name) + ".EXE");
      if (!Exists(from)) continue;
      std::string to = In(szInsToDir, std::string(name) + ".EXE");
      InsWriteLine(Fmt("Copying %s.EXE from %s to %s", name, szInsFromDir, szInsToDir));
      if (!Copy(from, to)) {
        // The error block has already marked the run as failed; returning false only keeps the
        // following steps from running.
        InsTestError("DosCopy Failed");
        return false;
      }
      if (std::strcmp(name, "UnZip") == 0) unzip = to;
    }
  }
  bool unpackedNow = false;
  if (fInsUnzip) {
    // Still empty when both directories are the same or the install-from directory has no UnZip.
    // The install-to directory is tried next, then the search path.
    if (unzip.empty()) {
      std::string local = In(szInsToDir, "UNZIP.EXE");
      if (Exists(local)) {
        unzip = local;
      } else {
        LONG rc = InsSearchPath("UNZIP.EXE", unzip);
        if (rc == -1) {
          InsTestError("The Search Path for the UnZip.exe got an unexpected error.");
          return false;
        }
        if (rc == 1) {
          InsTestError("The Unzip.EXE Program cannot be found and the Unzip cannot be done without it.");
          return false;
        }
      }
    }
    InsWriteLine(Fmt("Looking for files to UNZIP from %s", szInsFromDir));
    bool asked = false;
    bool skip = false;
    for (const ArchiveSet& set : kArchiveSets) {
      // Tested per set and not per archive, so that the second half of a pair is still unpacked
      // after the first.
      if (unpackedNow || skip) break;
      for (const char* name : {set.first, set.second}) {
        if (name == nullptr || skip) continue;
        if (!Exists(In(szInsFromDir, std::string(name) + ".ZIP"))) continue;
        if (!asked) {
          asked = true;
          // The question belongs to the paired sets only and is put once. After No the rest of the
          // loop is passed over, and the loose files are copied if the directories differ.
          if (set.second != nullptr &&
              WinMessageBox(HWND_DESKTOP, hwndInsMain,
                            "You left the Unzip Checkbox checked in the Defaults Dialog. However, the file that is "
                            "being unzipped contains Install and this indicates you have already done the "
                            "unzip.\n\nDo you still want the unzip done?",
                            INS_CAPTION, 0, MB_YESNO | MB_WARNING | MB_MOVEABLE) == MBID_NO) {
            skip = true;
            continue;
          }
          // Runs only before the first archive. Before the second half of a pair it would delete
          // the programs just unpacked.
          EraseOldExes();
        }
        // Marked before the result is known: even after a failed unzip no other set is tried and
        // no loose files are mixed in. The failure itself is kept by the error block.
        unpackedNow = true;
        fInsUnzipped = TRUE;
        InsWriteLine(Fmt("Unzipping %s.ZIP from %s to %s", name, szInsFromDir, szInsToDir));
        // For C:\VEL the line reads /C ""C:\VEL\UNZIP.EXE" -o "D:\VELZIP.zip" -x install.exe -d
        // "C:\VEL"". The outer quotation marks belong to the command processor, the inner ones
        // keep paths with spaces together. The option -o overwrites without asking, which matters
        // as nobody may be there to answer, and -x leaves out the running installer.
        std::string parameters = "/C \"\"" + unzip + "\" -o \"" + In(szInsFromDir, std::string(name) + ".zip") +
                                 "\" -x install.exe -d \"" + szInsToDir + "\"\"";
        ULONG exitCode = 0;
        // Waits for the end, because the DLLs and the help file are moved out of the unpacked tree
        // further down.
        ULONG rc = InsRunProgram(szInsComspec, parameters, 1, 1, &exitCode);
        // Warnings (1) and nothing to do (11) still leave a complete tree.
        if (rc != 0) {
          ulInsLogicErr = rc;
          InsTestError(Fmt("The Unzip of %s.ZIP could not be run", name));
        } else if (exitCode != 0 && exitCode != 1 && exitCode != 11) {
          ulInsLogicErr = exitCode;
          InsTestError(Fmt("The Unzip of %s.ZIP failed, Exit Code = %s", name, std::to_string(exitCode)));
        }
      }
    }
    InsWriteLine("File Unzip Completed");
  }
  // Skipped when an archive was unpacked now or earlier in this run, since that brought the same
  // files, and when both directories are one, where they already are in place.
  if (!unpackedNow && !fInsUnzipped && differ) {
    EraseOldExes();
    for (const char* name : pchFileList) {
      std::string from = In(szInsFromDir, name);
      if (!Exists(from)) continue;
      InsWriteLine(Fmt("Copying %s from %s to %s", name, szInsFromDir, szInsToDir));
      // The loop goes on after a failure, so that one run reports each file that could not be
      // copied.
      if (!Copy(from, In(szInsToDir, name))) InsTestError(Fmt("The Copy of %s Failed", name));
    }
  }

  // After an unzip the DLLs and the help file lie in the install-to directory.
  const std::string source = fInsUnzipped ? szInsToDir : szInsFromDir;
  auto place = [&](const std::string& name, const std::string& target) {
    std::string from = In(source, name);
    InsWriteLine(Fmt("Copying %s from %s to %s", name, source, target));
    if (!Copy(from, In(target, name))) {
      InsTestError(Fmt("The Copy of %s Failed", name));
      return;  // the source stays: it may be the only copy
    }
    // Only the unpacked copy is removed, as it would be a second one. Files of the distribution
    // itself stay where they are.
    if (fInsUnzipped) DosDelete(from.c_str());
  };
  // With equal directories the files are already in place. Going on would copy a file onto itself
  // and, after an unzip, delete it.
  if (!InsSameLocation(source, szInsDllDir)) {
    for (const char* name : pchDLLList)
      if (Exists(In(source, name))) place(name, szInsDllDir);
  }
  if (!InsSameLocation(source, szInsHelpDir) && Exists(In(source, "VELTRANE.HLP"))) place("VELTRANE.HLP", szInsHelpDir);
  // Returned even after failed copies or unzips: the tools folder is still built, while fInsValid
  // makes the run end as a failure.
  return true;
}

// Finds the folder by its object id, so one the user has moved or renamed is recognised. It has to
// exist before ToolObjects, which creates its objects inside it.
bool ToolsFolder(HAB hab) {
  InsWriteLine("Starting Tools Folder Creation/Update");
  const std::string title = Fmt("Tools for %s", pchEditionNames[ulInsEdition - 1]);
  const std::string setup = InsFolderSetup(IconDir());
  NoteIcon(In(IconDir(), "TLFOLDER.ICO"));
  // The plain lines go first, so that the details stand above the error block. The result is
  // always false and ends the thread's work.
  auto fail = [&](const char* what) {
    InsWriteLine(what);
    InsWriteLine(Fmt("Location = %s", szInsToolsLoc));
    InsWriteLine(Fmt("IconDirectory = %s", IconDir()));
    InsTestError(Fmt("Setup = %s", setup));
    return false;
  };
  HOBJECT folder = WinQueryObject("<BRANK_TOOLS>");
  if (folder != 0) {
    // With the Update checkbox off an existing folder is left as it is, and that counts as
    // success.
    if (fInsUpdate && !WinSetObjectData(folder, setup.c_str())) return fail("Tools Folder Update Failed");
  } else {
    InsWriteLine("Tools Folder not Found");
    HOBJECT made =
        WinCreateObject("WPFolder", title.c_str(), setup.c_str(), szInsToolsLoc.c_str(), CO_FAILIFEXISTS);
    // The error code has to be read straight after the failed call, before another call can
    // replace it. It belongs to the calling thread, hence the thread's own anchor.
    if (made == 0 && LastPMError(hab) == WPERR_ALREADY_EXISTS) {
      InsWriteLine("PM Error indicates Folder Already Exists, trying Update");
      made = WinCreateObject("WPFolder", title.c_str(), setup.c_str(), szInsToolsLoc.c_str(), CO_UPDATEIFEXISTS);
    }
    if (made == 0) return fail("Tools Folder Creation Failed");
  }
  InsWriteLine("Tools Folder Creation/Update Successful");
  return true;
}

// The first object that fails ends the loop, and the ones after it are not tried. The caller does
// not use the result, since the error block has already marked the run.
bool ToolObjects(HAB hab) {
  InsWriteLine("Starting Tools Objects Creation/Update");
  const std::string iconDir = IconDir();
  const std::string edition = pchEditionNames[ulInsEdition - 1];
  // Brings the tools of the table and the two program objects into one form; seq is the index in
  // tinMain for the former and 40 or 41 for the latter.
  struct Object {
    int seq;
    std::string title, icon, exe, parameters, id;
  };
  std::vector<Object> objects;
  for (int i = 0; i < 40; ++i) {
    const INSTOOL& t = tinMain[i];
    // For edition 2 this drops the tools of levels 3 and 4.
    if (t.level > ulInsEdition) continue;
    objects.push_back({i, t.title, t.icon, szInsMainExe, t.parameters, t.id});
  }
  objects.push_back({40, edition, "VELTRANE.ICO", szInsMainExe, "", "<BT_APPLICATION>"});
  // Edition 3 gives the title TesSafe. The object is only made when that program was really
  // installed.
  if (Exists(szInsSafeExe)) objects.push_back({41, edition.substr(0, 3) + "Safe", "TLSAFE.ICO", szInsSafeExe, "", "<BT_SAFE>"});

  for (const Object& o : objects) {
    InsWriteLine(Fmt("Creating/Updating %s", o.title));
    std::string setup;
    // The two program objects start without parameters, so they get a shorter setup string than
    // the tools.
    if (o.seq < 40) {
      setup = InsToolSetup(tinMain[o.seq], iconDir);
    } else {
      setup = "TITLE=" + o.title + ";ICONFILE=" + In(iconDir, o.icon) + ";PROGTYPE=PM;EXENAME=" + o.exe +
              ";STARTUPDIR=" + szInsToDir + ";OBJECTID=" + o.id;
    }
    NoteIcon(In(iconDir, o.icon));
    auto fail = [&](const std::string& what) {
      InsWriteLine(what);
      InsWriteLine(Fmt("Icon = %s\\%s", iconDir, o.icon));
      InsWriteLine(Fmt("EXENAME = %s", o.exe));
      InsWriteLine(Fmt("STARTUPDIR = %s", szInsToDir));
      InsWriteLine(Fmt("Parameters = %s", o.parameters));
      InsTestError(Fmt("Setup = %s", setup));
      return false;
    };
    HOBJECT existing = WinQueryObject(o.id.c_str());
    if (existing != 0) {
      if (fInsUpdate && !WinSetObjectData(existing, setup.c_str()))
        return fail("Tools Object Update Failed, Sequence = " + std::to_string(o.seq));
      // Already updated, or left alone because the Update checkbox is off.
      continue;
    }
    HOBJECT made = WinCreateObject("WPProgram", o.title.c_str(), setup.c_str(), "<BRANK_TOOLS>", CO_FAILIFEXISTS);
    if (made == 0 && LastPMError(hab) == WPERR_ALREADY_EXISTS) {
      InsWriteLine(Fmt("PM Error indicates %s Already Exists, trying Replace", o.title));
      // An existing program object is replaced, whereas ToolsFolder updates an existing folder.
      made = WinCreateObject("WPProgram", o.title.c_str(), setup.c_str(), "<BRANK_TOOLS>", CO_REPLACEIFEXISTS);
    }
    if (made == 0) return fail("Tools Object Creation Failed, Sequence = " + std::to_string(o.seq));
  }
  InsWriteLine("Tools Objects Creation/Update Successful");
  return true;
}

}  // namespace

// For edition 3 and C:\VELTRANE this gives TITLE=Tools for
// Tessivor;ICONFILE=C:\VELTRANE\TLFOLDER.ICO;OBJECTID=<BRANK_TOOLS>. The id must equal the one
// ToolsFolder asks for, or the next run would not find the folder.
std::string InsFolderSetup(const std::string& iconDir) {
  return "TITLE=" + Fmt("Tools for %s", pchEditionNames[ulInsEdition - 1]) + ";ICONFILE=" + In(iconDir, "TLFOLDER.ICO") +
         ";OBJECTID=<BRANK_TOOLS>";
}

// The tools all start the same program and differ by their parameter. szInsMainExe has to be set
// by InsFindModName beforehand.
std::string InsToolSetup(const INSTOOL& tool, const std::string& iconDir) {
  return std::string("TITLE=") + tool.title + ";ICONFILE=" + In(iconDir, tool.icon) + ";PROGTYPE=PM;EXENAME=" +
         szInsMainExe + ";STARTUPDIR=" + szInsToDir + ";PARAMETERS=" + tool.parameters + ";OBJECTID=" + tool.id;
}

// Searches only while no name is known; a name once found is kept for the rest of the run.
// Returning 1 ends the thread, because without a program the objects would have nothing to start.
ULONG InsFindModName() {
  if (szInsModName.empty()) {
    for (const char* name : pchModNames) {
      if (Exists(In(szInsToDir, std::string(name) + ".EXE"))) {
        szInsModName = std::string(name) + ".EXE";
        break;
      }
    }
  }
  if (szInsModName.empty()) {
    InsTestError(Fmt("A Valid EXE file was not found in the %s Directory, the Defaults are not correct.", szInsToDir));
    return 1;
  }
  // The name stays; the paths follow the install-to directory of now.
  szInsMainExe = In(szInsToDir, szInsModName);
  // TESSIVOR.EXE gives TESSAFE.EXE. The file need not exist; ToolObjects checks for it.
  szInsSafeExe = In(szInsToDir, szInsModName.substr(0, 3) + "SAFE.EXE");
  return 0;
}

// The current directory is searched before the directories in PATH. Only the two codes for a
// missing file or path count as not found, so that the caller can tell absence from a real
// failure.
LONG InsSearchPath(const std::string& file, std::string& found) {
  APIRET rc = DosSearchPath(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT, "PATH", file.c_str(), found);
  ulInsDosErr = rc;
  if (rc == NO_ERROR) return 0;
  return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND ? 1 : -1;
}

ULONG InsRunProgram(const std::string& program, const std::string& parameters, ULONG visible, ULONG wait,
                    ULONG* pulExit) {
  if (pulExit != nullptr) *pulExit = 0;
  // The queue has to exist before the session starts, since the session names it as the place for
  // its end message.
  if (wait != 0 && hqIns == 0) {
    APIRET rc = DosCreateQueue(&hqIns, QUE_FIFO, kQueue);
    ulInsDosErr = rc;
    if (rc != NO_ERROR) return 102;
  }
  STARTDATA start;
  // OS/2 reports the end of a session through the queue only to the parent of a child session.
  start.Related = SSF_RELATED_CHILD;
  start.FgBg = SSF_FGBG_FORE;
  start.PgmTitle = program;
  start.PgmName = program;
  start.PgmInputs = parameters;
  start.TermQ = wait != 0 ? kQueue : "";
  start.InheritOpt = SSF_INHERTOPT_SHELL;
  start.SessionType = SSF_TYPE_WINDOWABLEVIO;
  start.PgmControl = visible == 1 ? SSF_CONTROL_VISIBLE : SSF_CONTROL_INVISIBLE;
  ULONG session = 0;
  PID pid = 0;
  APIRET rc = DosStartSession(&start, &session, &pid);
  ulInsDosErr = rc;
  // With these two codes the session was started, only not in the foreground, so they are no
  // failure.
  if (rc != NO_ERROR && rc != ERROR_SMG_SESSION_NOT_FOREGRND && rc != ERROR_SMG_START_IN_BACKGROUND) return 100;
  if (wait != 0) {
    REQUESTDATA request;
    std::vector<BYTE> data;
    // Blocks until the session ends. This holds up the install thread only; the window stays
    // usable.
    rc = DosReadQueue(hqIns, &request, data, FALSE);
    ulInsDosErr = rc;
    if (rc != NO_ERROR) return 101;
    // The element holds the session id in its first two bytes and the exit code in the next two,
    // low byte first: 05 00 0B 00 is exit code 11. With shorter data the 0 set at the start
    // remains.
    if (pulExit != nullptr && data.size() >= 4) *pulExit = static_cast<ULONG>(data[2] | (data[3] << 8));
  }
  return 0;
}

void InsTestThread(void*) {
  // Presentation Manager wants an anchor and a message queue on each thread that sends messages or
  // shows boxes, as the log lines and the unzip question do here.
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  fInsValid = TRUE;
  InsWriteLine(Fmt("Install Thread Started, Doing %s %s", ulInsFunction == 1 ? "Install" : "Setup Tools",
                   pchEditionNames[ulInsEdition - 1]));
  bool go = true;
  // Setup Tools skips the files and begins with the module search.
  if (ulInsFunction == 1) go = InstallFiles();
  // The order is fixed: the objects need the program path found here and the folder made next. A
  // step that returns failure stops the later ones.
  if (go) go = InsFindModName() == 0;
  if (go) go = ToolsFolder(hab);
  if (go) ToolObjects(hab);

  InsWriteLine("Install Thread Terminating");
  if (fInsValid) {
    // Stored before the running mark is cleared, so that an Exit accepted right afterwards already
    // finds it.
    fInsSuccess = TRUE;
    fInsThreadRunning = FALSE;
    WinPostMsg(hwndInsMain, INS_MSG_SUCCESS, MPVOID, MPVOID);
  } else {
    InsTestError("ATTENTION ATTENTION ATTENTION ATTENTION");
    InsTestError("The Install was unsuccessful, do not attempt to use the Application until the problem is fixed!");
    InsTestError("ATTENTION ATTENTION ATTENTION ATTENTION");
    // Cleared only after the last block. Earlier, a menu command could set fInsValid to TRUE in
    // between, and the closing blocks would print codes as if they were the first error.
    fInsThreadRunning = FALSE;
    WinPostMsg(hwndInsMain, INS_MSG_FAILURE, MPVOID, MPVOID);
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}
