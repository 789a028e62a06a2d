// The command line: the start file, the record files, the SET switches
// with their table and the table of tool switches.
#include "browser/initools.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inimenu.h"
#include "repair/inirep.h"  // pchRepLog
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/inivalid.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosfile.h"

namespace {

// Walks the arguments once and leaves the outcome in globals: the start file, the record files,
// the chosen tool and an error number in fToolsError. A word beginning with S is matched against
// the section table and then that section's options; its value is written through the option's
// pointer and, when the option has a setting id, stored with IniOptnPut. Other words are looked up
// in the tool table, which IniToolsFind reads again when the window is created. The walk stops at
// the first error, but switches handled before it keep their effect.
constexpr ULONG INI_ROUTINE_SETOPTION = 267;
constexpr ULONG INI_CODE_STRING = 605;

// The length is sizeof less the terminating zero, so name must be a string literal; a pointer
// would give the size of the pointer. The address of global loses its type in the PVOID: a switch
// or number must name a LONG and a string a PSZ, or IniToolHandleValue writes the wrong kind of
// data.
#define INI_OPTION(name, type, id, global) {name, sizeof(name) - 1, type, id, &global}

// Options are tried in table order by prefix, so a name that begins another name of the same table
// would hide the longer one if it stood first. No name here begins another, and a new entry has to
// keep that or stand after the longer name.
const SETOPTION asoOpt[] = {
    INI_OPTION("RECALL", INI_SET_NUMBER, 57, sOptionMaxRecall),
    INI_OPTION("BACK", INI_SET_SWITCH, 33, fOptionBackAsk),
    INI_OPTION("DINIT", INI_SET_SWITCH, 9, fOptionDispInit),
    INI_OPTION("ACHG", INI_SET_SWITCH, 10, fOptionAskChg),
    INI_OPTION("AUSER", INI_SET_SWITCH, 93, fChgUserSysAsk),
    INI_OPTION("ADEL", INI_SET_SWITCH, 11, fOptionAskDel),
    INI_OPTION("DSIZE", INI_SET_SWITCH, 13, fOptionDispSize),
    INI_OPTION("DCOPY", INI_SET_SWITCH, 15, fOptionDispCopy),
    INI_OPTION("DFIND", INI_SET_SWITCH, 21, fOptionDispFind),
    INI_OPTION("DLOAD", INI_SET_SWITCH, 14, fOptionDispLoad),
    INI_OPTION("DCOMP", INI_SET_SWITCH, 25, fOptionDispComp),
    INI_OPTION("DWRT", INI_SET_SWITCH, 26, fOptionDispWrite),
    INI_OPTION("FCOPY", INI_SET_SWITCH, 34, fOptionFastCopy),
    INI_OPTION("ALPHA", INI_SET_SWITCH, 20, fNameAlpha),
    INI_OPTION("DREP", INI_SET_SWITCH, 27, fOptionDispRep),
    INI_OPTION("COMSPEC", INI_SET_SWITCH, 118, fForceComspec),
    INI_OPTION("TOOL", INI_SET_SWITCH, 119, fOptToolbar),
};

const SETOPTION asoRepair[] = {
    INI_OPTION("NSAVE", INI_SET_SWITCH, 35, fRepNoSaveDeleted),
    INI_OPTION("LOG", INI_SET_SWITCH, 36, fRepLog),
    INI_OPTION("KNOWN", INI_SET_SWITCH, 55, fRepKnown),
    INI_OPTION("AHAN", INI_SET_SWITCH, 87, fRepHanAsk),
    INI_OPTION("AOBJ", INI_SET_SWITCH, 88, fRepObjAsk),
    INI_OPTION("FLOG", INI_SET_STRING, 67, pchRepLog),
    INI_OPTION("CDROM", INI_SET_NUMBER, 37, fRepOptCdrom),
    INI_OPTION("VDISK", INI_SET_NUMBER, 38, fRepOptVdisk),
    INI_OPTION("FLOP", INI_SET_NUMBER, 39, fRepOptFlop),
    INI_OPTION("NRDY", INI_SET_NUMBER, 40, fRepOptNrdy),
    INI_OPTION("NWORK", INI_SET_NUMBER, 48, fRepOptNwork),
    INI_OPTION("UNKN", INI_SET_NUMBER, 100, fRepOptUnkn),
    INI_OPTION("INVL", INI_SET_NUMBER, 101, fRepOptInvl),
};

// Names need to be unique only within their section. SBACK is a string here and a switch under
// PORT: SETDESKSBACK= writes pchDeskDefBackSup, while SETPORTSBACK= writes fPortSafeBack.
const SETOPTION asoDesk[] = {
    INI_OPTION("MAXGEN", INI_SET_NUMBER, 58, sDeskMaxGen),
    INI_OPTION("SYSATTR", INI_SET_SWITCH, 84, fDeskSysAttr),
    INI_OPTION("AATTR", INI_SET_SWITCH, 89, fResetAttrAsk),
    INI_OPTION("AINI", INI_SET_SWITCH, 90, fResetIniAsk),
    INI_OPTION("ASYS", INI_SET_SWITCH, 85, fDeskSysAsk),
    INI_OPTION("ARES", INI_SET_SWITCH, 91, fBuildResAsk),
    INI_OPTION("AID", INI_SET_SWITCH, 92, fResIDAsk),
    INI_OPTION("RAUTO", INI_SET_SWITCH, 96, fDeskAutoRest),
    INI_OPTION("SAUTO", INI_SET_SWITCH, 97, fDeskAutoSup),
    INI_OPTION("ALLPTH", INI_SET_SWITCH, 102, fDeskAllPath),
    INI_OPTION("NBACK", INI_SET_SWITCH, 112, fDeskNameBackup),
    INI_OPTION("MBACK", INI_SET_SWITCH, 114, fDeskMakeBackup),
    INI_OPTION("DDIR", INI_SET_STRING, 59, pchDeskDefDirectory),
    INI_OPTION("DBACK", INI_SET_STRING, 60, pchDeskDefBack),
    INI_OPTION("DREST", INI_SET_STRING, 61, pchDeskDefRestore),
    INI_OPTION("SBACK", INI_SET_STRING, 98, pchDeskDefBackSup),
    INI_OPTION("SREST", INI_SET_STRING, 99, pchDeskDefRestoreSup),
    INI_OPTION("UBACK", INI_SET_STRING, 103, pchDeskDefBackUsr),
    INI_OPTION("UREST", INI_SET_STRING, 104, pchDeskDefRestoreUsr),
};

// LOG has setting id 0, here as in the EA table: SETPORTLOG=ON sets fWPSLogging to 1 without a
// call of IniOptnPut. The LOG of the REPAIR table has id 36 and is stored.
const SETOPTION asoPort[] = {
    INI_OPTION("FLOG", INI_SET_STRING, 69, pchWPSLog),
    INI_OPTION("MAXGEN", INI_SET_NUMBER, 63, sPortMaxGen),
    INI_OPTION("LOG", INI_SET_SWITCH, 0, fWPSLogging),
    INI_OPTION("SBACK", INI_SET_SWITCH, 78, fPortSafeBack),
    INI_OPTION("INISYS", INI_SET_SWITCH, 80, fPortIniSys),
    INI_OPTION("SREST", INI_SET_SWITCH, 79, fPortSafeRest),
    INI_OPTION("RAUTO", INI_SET_SWITCH, 82, fPortAutoRes),
    INI_OPTION("SAUTO", INI_SET_SWITCH, 83, fPortAutoShut),
    INI_OPTION("ASHUT", INI_SET_SWITCH, 86, fPortShutAsk),
    INI_OPTION("LOWLEV", INI_SET_SWITCH, 94, fPortLowLev),
    INI_OPTION("DOSSET", INI_SET_SWITCH, 105, fPortDosSet),
    INI_OPTION("FLOP", INI_SET_SWITCH, 110, fPortFloppyDrives),
    INI_OPTION("BNAME", INI_SET_SWITCH, 113, fPortNameBackup),
    INI_OPTION("SNAME", INI_SET_SWITCH, 121, fPortShowName),
    INI_OPTION("RESCON", INI_SET_SWITCH, 122, fPortResContents),
    INI_OPTION("DDIR", INI_SET_STRING, 64, pchPortDefDirectory),
    INI_OPTION("DBACK", INI_SET_STRING, 65, pchPortDefBack),
};

const SETOPTION asoEA[] = {
    INI_OPTION("FLOG", INI_SET_STRING, 68, pchEALog),
    INI_OPTION("LOG", INI_SET_SWITCH, 0, fEALogging),
    INI_OPTION("KTEMP", INI_SET_SWITCH, 45, fEAKeepTemp),
    INI_OPTION("OWRT", INI_SET_SWITCH, 46, fEAOverwrite),
    INI_OPTION("AFILE", INI_SET_SWITCH, 47, fEAFileAsk),
    INI_OPTION("NOFILE", INI_SET_SWITCH, 49, fEAFileNo),
    INI_OPTION("HFILE", INI_SET_SWITCH, 50, fEAFileHid),
    INI_OPTION("SFILE", INI_SET_SWITCH, 51, fEAFileSys),
    INI_OPTION("FILEBOX", INI_SET_SWITCH, 52, fEAFileBox),
    INI_OPTION("SHARE", INI_SET_SWITCH, 54, fEADefShare),
    INI_OPTION("DDIR", INI_SET_STRING, 56, pchEADefDirectory),
};

#undef INI_OPTION

// N is deduced from the array, so the option count follows the table when entries are added.
// cbName is given by hand and must equal the length of name, since it is both the length compared
// and the distance skipped to reach the option name.
template <size_t N>
constexpr SETSECTION IniSetSection(PCSZ name, ULONG cbName, const SETOPTION (&options)[N]) {
  return {name, cbName, static_cast<ULONG>(N), options};
}

// Counts that size a list or a loop are held to what those can take, also
// when a switch asks for more.
struct IniSetBound {
  ULONG idSetting;
  ULONG ulLow;
  ULONG ulHigh;
};
// Entries are found by setting id, not by option name, so an id changed in an option table must be
// changed here too, or its value passes without a limit. Both ends belong to the range.
constexpr IniSetBound aSetBounds[] = {
    {57, 1, 100},  // recall entries
    {58, 0, 100},  // desktop backup generations
    {63, 0, 100},  // portable backup generations
};

// An id without an entry gets its value back unchanged. For id 57, 0 becomes 1, 250 becomes 100
// and 40 stays 40.
ULONG IniSetBounded(ULONG idSetting, ULONG value) {
  for (const auto& bound : aSetBounds) {
    if (bound.idSetting != idSetting) continue;
    if (value < bound.ulLow) return bound.ulLow;
    if (value > bound.ulHigh) return bound.ulHigh;
  }
  return value;
}

// The tool switches. DESK, EA, OPTIONS, BACKDESC, INI and UNINS names are
// whole words; H, M and R take whatever follows their first letter.
const INITOOL aTools[] = {
    {"R", TRUE, 1, 43, 0, 1, 0, FALSE, FALSE},
    {"H", TRUE, 2, 13, 0, 1, 0, FALSE, FALSE},
    {"COPY", FALSE, 3, 0, 1106, 3, 106, FALSE, FALSE},
    {"COMPARE", FALSE, 4, 0, 83, 3, 106, FALSE, FALSE},
    {"M", TRUE, 5, 1200, 0, 2, 106, FALSE, FALSE},
    {"BACKUP", FALSE, 6, 0, 1903, 3, 106, FALSE, FALSE},
    {"INITEST", FALSE, 7, 94, 0, 2, 106, FALSE, FALSE},
    {"INIRESET", FALSE, 8, 93, 0, 2, 15, FALSE, FALSE},
    {"BACKDESCDESK", FALSE, 9, 3418, 0, 2, 106, FALSE, FALSE},
    {"BACKDESCSUP", FALSE, 10, 3419, 0, 2, 106, FALSE, FALSE},
    {"BACKDESCPORT", FALSE, 11, 3420, 0, 2, 106, FALSE, FALSE},
    {"UNINSTALL", FALSE, 12, 13002, 0, 1, 0, FALSE, TRUE},
    {"UNINSDEF", FALSE, 13, 13001, 0, 1, 0, FALSE, TRUE},
    {"DESKBACK", FALSE, 100, 3402, 0, 2, 130, FALSE, FALSE},
    {"DESKPORTBACK", FALSE, 101, 3408, 0, 2, 141, FALSE, TRUE},
    {"DESKPORTRESTORE", FALSE, 102, 3410, 0, 2, 145, FALSE, TRUE},
    {"DESKOBJSETTING", FALSE, 103, 3416, 0, 1, 0, FALSE, TRUE},
    {"DESKRESTOREID", FALSE, 104, 3405, 0, 2, 125, FALSE, FALSE},
    {"DESKRESTOREDIR", FALSE, 105, 3406, 0, 2, 128, FALSE, FALSE},
    {"DESKRESTOREINI", FALSE, 106, 3407, 0, 2, 129, FALSE, FALSE},
    {"DESKSUPBACK", FALSE, 107, 3412, 0, 2, 192, FALSE, FALSE},
    {"DESKSUPRESTORE", FALSE, 108, 3415, 0, 2, 193, FALSE, FALSE},
    {"DESKCLASSLIST", FALSE, 109, 3421, 0, 1, 0, FALSE, FALSE},
    {"DESKSELOBJSET", FALSE, 110, 3422, 0, 1, 0, FALSE, TRUE},
    {"DESKSUPBACKSEL", FALSE, 111, 3411, 0, 1, 0, FALSE, FALSE},
    {"EAVIEW", FALSE, 200, 0, 2114, 3, 27, TRUE, FALSE},
    {"EATEST", FALSE, 201, 0, 2115, 3, 27, FALSE, FALSE},
    {"EASAVE", FALSE, 202, 0, 2116, 3, 27, FALSE, FALSE},
    {"EACOPY", FALSE, 203, 0, 2117, 3, 27, FALSE, FALSE},
    {"EAMOVE", FALSE, 204, 0, 2118, 3, 27, FALSE, FALSE},
    {"EASPLIT", FALSE, 205, 0, 2119, 3, 27, FALSE, FALSE},
    {"EAJOIN", FALSE, 206, 0, 2120, 3, 27, FALSE, FALSE},
    {"EACOMP", FALSE, 207, 0, 2121, 3, 27, FALSE, FALSE},
    {"EACOMPSAVE", FALSE, 208, 0, 2122, 3, 27, FALSE, FALSE},
    {"EADELETE", FALSE, 209, 0, 2123, 3, 27, FALSE, FALSE},
    {"OPTIONS", FALSE, 300, 14, 0, 1, 0, FALSE, FALSE},
    {"OPTIONSREPAIR", FALSE, 301, 95, 0, 1, 0, FALSE, FALSE},
    {"OPTIONSDESK", FALSE, 302, 3401, 0, 1, 0, FALSE, FALSE},
    {"OPTIONSPORTABLE", FALSE, 303, 3409, 0, 1, 0, FALSE, TRUE},
    {"OPTIONSEA", FALSE, 304, 2100, 0, 1, 0, FALSE, FALSE},
};

std::string IniUpper(PCSZ text) {
  std::string upper(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A record file: a later switch of the same kind replaces the earlier file.
void IniToolsOpenRecord(FILE** ppfRecord, PCSZ pszName) {
  // The earlier file is closed before the next is opened, so naming the same file twice does not
  // leave two streams on it. An empty name, as in "-+" alone, just closes what was open.
  if (*ppfRecord != nullptr) {
    std::fclose(*ppfRecord);
    *ppfRecord = nullptr;
  }
  if (*pszName != '\0') *ppfRecord = PlatFopen(pszName, "w");
}

// Returns 0 when the value was taken, 1 when it does not fit the option's kind and -1 when the
// copy or the store failed. A value answered with 1 has changed nothing, but when IniOptnPut fails
// the global already holds the new value.
LONG IniToolHandleValue(const SETOPTION& option, PCSZ value) {
  if (option.ulType == INI_SET_SWITCH) {
    LONG flag;
    if (std::strcmp(value, "YES") == 0 || std::strcmp(value, "TRUE") == 0 || std::strcmp(value, "ON") == 0) {
      flag = 1;
    } else if (std::strcmp(value, "NO") == 0 || std::strcmp(value, "FALSE") == 0 || std::strcmp(value, "OFF") == 0) {
      flag = 0;
    } else {
      return 1;
    }
    *static_cast<LONG*>(option.pvGlobal) = flag;
  } else if (option.ulType == INI_SET_NUMBER) {
    ULONG number = 0;
    if (IniValDec(value, 0, 0, &number) != 0) return 1;
    *static_cast<LONG*>(option.pvGlobal) = static_cast<LONG>(IniSetBounded(option.idSetting, number));
  } else {
    // The copy is made before the old string is released, so a failed copy leaves the global as it
    // was. The global owns the copy from then on, and the next SET of the same option passes it to
    // IniFree.
    PSZ copy = IniStrDup(value, INI_CODE_STRING);
    if (copy == nullptr) return -1;
    PSZ* global = static_cast<PSZ*>(option.pvGlobal);
    IniFree(*global);
    *global = copy;
  }
  if (option.idSetting == 0) return 0;  // for this run only
  // IniOptnPut gets the characters themselves for a string but the address of the LONG for a
  // switch or number, so a PSZ global is followed once first.
  const void* data = option.ulType == INI_SET_STRING ? static_cast<const void*>(*static_cast<PSZ*>(option.pvGlobal))
                                                      : option.pvGlobal;
  return IniOptnPut(option.idSetting, data) == 0 ? 0 : -1;
}

// SETOPTRECALL=250 is taken apart from the left: SET, OPT (3 characters), RECALL (6), then the
// sign, which leaves "250" for IniToolHandleValue to store as 100. An unknown section or option
// gives 1; a word without SET in front, or without a sign after the option name, gives -1 and so
// stops the start-up.
LONG IniToolHandleSteps(PCSZ text) {
  if (std::strncmp(text, "SET", 3) != 0) return -1;
  text += 3;
  const SETSECTION* section = nullptr;
  for (const auto& candidate : sfMain) {
    if (std::strncmp(text, candidate.pszName, candidate.cbName) == 0) {
      section = &candidate;
      break;
    }
  }
  if (section == nullptr) return 1;
  text += section->cbName;
  const SETOPTION* option = nullptr;
  for (ULONG i = 0; i < section->ulCount; ++i) {
    const SETOPTION& candidate = section->psoOptions[i];
    if (std::strncmp(text, candidate.pszName, candidate.cbName) == 0) {
      option = &candidate;
      break;
    }
  }
  if (option == nullptr) return 1;
  text += option->cbName;
  // Either sign may introduce the value. As options match by prefix, this is also the test that
  // the name has ended: SETDESKMAXGENS=5 matches MAXGEN, finds the S and gives -1.
  if (*text != '=' && *text != '@') return -1;
  return IniToolHandleValue(*option, text + 1);
}

}  // namespace

// The extern declaration in the header gives this const array external linkage and lets the
// functions above use it before its definition. The number of entries must equal INI_SET_SECTIONS:
// with fewer, the rest would be zeroed and strncmp would get a null name.
const SETSECTION sfMain[INI_SET_SECTIONS] = {
    IniSetSection("OPT", 3, asoOpt),   IniSetSection("REPAIR", 6, asoRepair), IniSetSection("DESK", 4, asoDesk),
    IniSetSection("PORT", 4, asoPort), IniSetSection("EA", 2, asoEA),
};

// Entries marked fNoCommand are returned too, so a caller that means to start the tool has to test
// that flag, as IniToolsCreateSteps does.
const INITOOL* IniToolsFind(ULONG ulCode) {
  for (const auto& tool : aTools) {
    if (tool.ulCode == ulCode) return &tool;
  }
  return nullptr;
}

ULONG IniToolsSwitchCode(PCSZ pszSwitch) {
  for (const auto& tool : aTools) {
    // An fBegins entry looks at the first letter alone, so REPAIR and RX both give code 1. A
    // whole-word name beginning with R, H or M would have to stand before that letter's entry to
    // be reached. The empty word of a lone "-" matches nothing and ends as 0.
    BOOL match = tool.fBegins ? pszSwitch[0] == tool.pszName[0] : std::strcmp(pszSwitch, tool.pszName) == 0;
    if (match) return tool.fNoCommand ? 0 : tool.ulCode;
  }
  return 0;
}

LONG IniToolHandleOption(PCSZ pszSwitch) {
  LONG result = IniToolHandleSteps(pszSwitch);
  // A result of 1 goes in as 0, since IniToolsCmdLine records that case in fToolsError instead.
  IniErrorExit(result == -1 ? static_cast<ULONG>(-1) : 0, INI_ROUTINE_SETOPTION);
  return result;
}

ULONG IniToolsCmdLine(int argc, char** argv) {
  ULONG code = 0;
  for (int i = 1; i < argc && fToolsError == 0; ++i) {
    PCSZ arg = argv[i];
    // Whatever has neither sign in front is the start file, an empty argument included. One is
    // allowed; a second records error 1.
    if (arg[0] != '-' && arg[0] != '/') {
      if (pchStartFile != nullptr) {
        fToolsError = 1;
        break;
      }
      pchStartFile = IniStrDup(arg, INI_CODE_STRING);
      if (pchStartFile == nullptr) {
        code = 1;
        break;
      }
      continue;
    }
    // The record files keep their names as typed: a new file gets the
    // spelling the user gave it, also where the host tells the cases apart.
    if (arg[1] == '+' || arg[1] == '@') {
      IniToolsOpenRecord(arg[1] == '+' ? &pfMessageRecord : &pfDragRecord, arg + 2);
      continue;
    }
    std::string word = IniUpper(arg + 1);
    // SET switches may stand on either side of the tool switch, so they
    // are taken before a second tool is looked for.
    if (word[0] == 'S') {
      LONG result = IniToolHandleOption(word.c_str());
      if (result == -1) {
        code = 1;
        break;
      }
      // This ends the walk as well: continue leads back to the loop condition, which requires
      // fToolsError to be 0.
      if (result == 1) fToolsError = 2;
      continue;
    }
    // Tested before the name is looked up, so a second tool word gives 3 even when it is unknown
    // or repeats the first.
    if (fToolsType != 0) {
      fToolsError = 3;
      break;
    }
    ULONG tool = IniToolsSwitchCode(word.c_str());
    if (tool == 0) {
      fToolsError = 2;
      break;
    }
    fToolsType = tool;
  }
  // An error drops a tool that was already accepted: after "-COPY -XYZ" fToolsType goes from 3
  // back to 0. When code is 1, fToolsError is still 0 and an earlier tool stays set, so the caller
  // has to test the return value as well.
  if (fToolsError != 0) {
    fToolsSpecial = FALSE;
    fToolsType = 0;
  } else if (fToolsType != 0) {
    fToolsSpecial = TRUE;
  }
  return code;
}
