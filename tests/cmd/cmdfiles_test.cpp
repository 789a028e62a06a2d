// Command files of the shape the desktop backup and restore write, run
// end to end through the stand-ins: the rotation of generations, the
// archives' members with their EAs and attributes, the restore file's
// parameter check and the supplemental round trip.
#include <zip.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "tests/cmd/cmdtest_support.h"

namespace {

using cmdtest::AsciiEa;
using cmdtest::Exists;
using cmdtest::ReadText;
using cmdtest::WriteText;

class CmdFilesTest : public cmdtest::CmdTest {
 protected:
  // The ASSERT leaves only this helper, so after a failed set the test is marked as failed but
  // still runs on.
  void SetEa(const std::string& path, const std::string& name, const std::string& text) {
    FEA fea;
    fea.szName = name;
    fea.value = AsciiEa(text);
    ASSERT_EQ(DosSetPathEA(path.c_str(), fea, TRUE), NO_ERROR) << path;
  }
  std::string Ea(const std::string& path, const std::string& name) {
    FEALIST eas;
    // The text starts at byte 4, after the type and length words of an ASCII EA. A failed query, a
    // missing EA and a value too short for that header all come back as an empty string.
    if (DosQueryPathEAs(path.c_str(), {name}, eas) != NO_ERROR || eas.empty() || eas[0].value.size() < 4) return {};
    return std::string(eas[0].value.begin() + 4, eas[0].value.end());
  }
  void SetAttr(const std::string& path, ULONG attr) {
    FILESTATUS3 st{};
    st.attrFile = attr;
    ASSERT_EQ(DosSetPathInfo(path.c_str(), &st, 0), NO_ERROR) << path;
  }
  ULONG Attr(const std::string& path) {
    FILESTATUS3 st{};
    EXPECT_EQ(DosQueryPathInfo(path.c_str(), &st), NO_ERROR) << path;
    // Other bits, such as archive or directory, are masked off so that tests can compare exact
    // flags, or 0 for none of the three. A failed query is reported with EXPECT because ASSERT
    // cannot be used in a method that returns a value.
    return st.attrFile & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM);
  }
  // Takes a host path, not a drive path. The set makes the order of members irrelevant, and an
  // archive that cannot be opened gives an empty set, which fails against an expected list of
  // names.
  std::set<std::string> Members(const std::string& host) {
    std::set<std::string> names;
    int err = 0;
    zip_t* za = zip_open(host.c_str(), ZIP_RDONLY, &err);
    if (za == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
      names.insert(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    // The names belong to the archive, so they must be copied into the set before this call.
    // Discarding closes the archive without writing to it.
    zip_discard(za);
    return names;
  }
  PlatCmdResult Unzip(const std::string& args) {
    // One pair of quotes goes around the whole command. The command processor drops that pair
    // after /C, which leaves the quoted program path and any quotes inside the arguments intact.
    return PlatCmdTestRun("/C \"\"" + StandIn("UNZIP.EXE") + "\" " + args + "\"");
  }
};

// The order matters: 03 is erased, then 02 becomes 03 and 01 becomes 02, so no RENAME meets a name
// in use and SYSBCK01.ZIP is free for the new archive. ATTRIB clears S and H before ZIP packs the
// profiles, and only S is put back. C: and CD make the bare archive names land in C:\BACK. The
// inner archives may be erased only once SYSBCK01.ZIP holds them.
const char* const kSysBack =
    "@ECHO OFF\r\n"
    "C:\r\n"
    "CD C:\\BACK\r\n"
    "IF EXIST \"C:\\BACK\\SYSBCK03.ZIP\" ERASE \"C:\\BACK\\SYSBCK03.ZIP\"\r\n"
    "IF EXIST \"C:\\BACK\\SYSBCK02.ZIP\" RENAME \"C:\\BACK\\SYSBCK02.ZIP\" SYSBCK03.ZIP\r\n"
    "IF EXIST \"C:\\BACK\\SYSBCK01.ZIP\" RENAME \"C:\\BACK\\SYSBCK01.ZIP\" SYSBCK02.ZIP\r\n"
    "ATTRIB -S -H \"C:\\OS2\\OS2.INI\"\r\n"
    "ATTRIB -S -H \"C:\\OS2\\OS2SYS.INI\"\r\n"
    "ZIP.EXE SYSBIN01.ZIP \"C:\\OS2\\OS2.INI\" \"C:\\OS2\\OS2SYS.INI\"\r\n"
    "ZIP.EXE -r -S SYSBDR01.ZIP \"C:\\DESKTOP\"\r\n"
    "ZIP.EXE SYSBCK01.ZIP SYSBIN01.ZIP SYSBDR01.ZIP\r\n"
    "ERASE SYSBIN01.ZIP\r\n"
    "ERASE SYSBDR01.ZIP\r\n"
    "ATTRIB +S \"C:\\OS2\\OS2.INI\"\r\n"
    "ATTRIB +S \"C:\\OS2\\OS2SYS.INI\"\r\n";

TEST_F(CmdFilesTest, TheBackupRotatesGenerationsAndPacksProfilesAndDesktop) {
  WriteText(C("OS2/OS2.INI"), "user profile");
  WriteText(C("OS2/OS2SYS.INI"), "system profile");
  SetAttr("C:\\OS2\\OS2.INI", FILE_SYSTEM | FILE_HIDDEN);
  SetAttr("C:\\OS2\\OS2SYS.INI", FILE_SYSTEM | FILE_HIDDEN);
  WriteText(C("DESKTOP/Folder/Object.TXT"), "object");
  WriteText(C("DESKTOP/WP ROOT. SF"), "root");
  // The EA sits on a directory, so the archive must carry EAs for folders as well as for files.
  SetEa("C:\\DESKTOP\\Folder", ".LONGNAME", "Folder");
  SetAttr("C:\\DESKTOP\\WP ROOT. SF", FILE_HIDDEN | FILE_SYSTEM);
  // Each old generation holds its own number as text, so "gen 01" found later in SYSBCK02.ZIP
  // proves that it moved up one place.
  for (const char* g : {"01", "02", "03"}) WriteText(C(std::string("BACK/SYSBCK") + g + ".ZIP"), std::string("gen ") + g);
  SetEa("C:\\BACK\\SYSBCK01.ZIP", ".COMMENTS", "A");

  PlatCmdResult r = RunFile("BACK\\SYSBACK.CMD", kSysBack);
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(ReadText(C("BACK/SYSBCK02.ZIP")), "gen 01");
  EXPECT_EQ(Ea("C:\\BACK\\SYSBCK02.ZIP", ".COMMENTS"), "A");  // the description moves with its generation
  EXPECT_EQ(ReadText(C("BACK/SYSBCK03.ZIP")), "gen 02");      // the old third is gone
  // The members keep the BACK directory although ZIP was given bare names. That is why the
  // unpacking below needs -j to drop it.
  EXPECT_EQ(Members(C("BACK/SYSBCK01.ZIP")), (std::set<std::string>{"BACK/SYSBIN01.ZIP", "BACK/SYSBDR01.ZIP"}));
  EXPECT_FALSE(Exists(C("BACK/SYSBIN01.ZIP")));
  EXPECT_FALSE(Exists(C("BACK/SYSBDR01.ZIP")));
  EXPECT_EQ(Attr("C:\\OS2\\OS2.INI"), FILE_SYSTEM);  // +S again, no longer hidden
  EXPECT_EQ(Attr("C:\\OS2\\OS2SYS.INI"), FILE_SYSTEM);

  // What the generation holds: the profiles without S and H, the desktop
  // with its EAs and its hidden system file.
  ASSERT_EQ(Unzip("-j -o \"C:\\BACK\\SYSBCK01.ZIP\" -d D:\\GEN").exit, 0);
  EXPECT_EQ(Members(D("GEN/SYSBIN01.ZIP")), (std::set<std::string>{"OS2/OS2.INI", "OS2/OS2SYS.INI"}));
  // Without -j the stored paths are kept, so OS2/OS2.INI lands at D:\OS2\OS2.INI and the originals
  // on C: cannot be mistaken for the unpacked copies.
  ASSERT_EQ(Unzip("-o \"D:\\GEN\\SYSBIN01.ZIP\" -d D:\\").exit, 0);
  ASSERT_EQ(Unzip("-o \"D:\\GEN\\SYSBDR01.ZIP\" -d D:\\").exit, 0);
  EXPECT_EQ(ReadText(D("OS2/OS2.INI")), "user profile");
  EXPECT_EQ(Attr("D:\\OS2\\OS2.INI"), 0u);
  EXPECT_EQ(ReadText(D("DESKTOP/Folder/Object.TXT")), "object");
  EXPECT_EQ(Ea("D:\\DESKTOP\\Folder", ".LONGNAME"), "Folder");
  EXPECT_EQ(Attr("D:\\DESKTOP\\WP ROOT. SF"), FILE_HIDDEN | FILE_SYSTEM);
}

// The dot keeps the comparison valid when %1 is empty: no parameter gives ". == .", and 01 gives
// ".01 == .01". A parameter of 1 gives ".1", matches neither and falls into the BADGEN loop, which
// has no way out of its own. The current profiles are copied to .PRV before UNZIP -o overwrites
// them.
const char* const kRestore =
    "@ECHO OFF\r\n"
    "IF .%1 == . GOTO GEN01\r\n"
    "IF .%1 == .01 GOTO GEN01\r\n"
    ":BADGEN\r\n"
    "ECHO The generation must be 2 characters, 01 to 03.\r\n"
    "ECHO Press Ctrl-Break to end.\r\n"
    "PAUSE\r\n"
    "GOTO BADGEN\r\n"
    ":GEN01\r\n"
    "COPY \"C:\\OS2\\OS2.INI\" \"C:\\OS2\\OS2.PRV\"\r\n"
    "COPY \"C:\\OS2\\OS2SYS.INI\" \"C:\\OS2\\OS2SYS.PRV\"\r\n"
    "UNZIP.EXE -o \"C:\\BACK\\SYSBIN01.ZIP\" -d C:\\\r\n"
    "IF EXIST \"C:\\BACK\\SUPRST.CMD\" CALL \"C:\\BACK\\SUPRST.CMD\" 01\r\n";

TEST_F(CmdFilesTest, TheRestoreFileChecksItsParameterAndRestoresGenerationOne) {
  WriteText(C("OS2/OS2.INI"), "saved user");
  WriteText(C("OS2/OS2SYS.INI"), "saved system");
  std::filesystem::create_directories(C("BACK"));
  ASSERT_EQ(PlatCmdTestRun("/C \"\"" + StandIn("ZIP.EXE") +
                           "\" \"C:\\BACK\\SYSBIN01.ZIP\" \"C:\\OS2\\OS2.INI\" \"C:\\OS2\\OS2SYS.INI\"\"")
                .exit,
            0);
  // The files now differ from their archived copies, so the checks can tell a restored profile
  // from an untouched one.
  WriteText(C("OS2/OS2.INI"), "damaged user");
  WriteText(C("OS2/OS2SYS.INI"), "damaged system");
  // This small supplemental file leaves a trace: called with 01 it writes CALLED01.TXT, so the
  // name shows the parameter and the content shows that OS2.PRV already existed.
  WriteText(C("BACK/SUPRST.CMD"), "@ECHO OFF\r\nCOPY \"C:\\OS2\\OS2.PRV\" \"C:\\BACK\\CALLED%1.TXT\"\r\n");

  // A bad parameter: the lines that say so, until the keys run out.
  PlatCmdResult r = RunFile("BACK\\SYSREST.CMD", kRestore, "1", {}, {{"OS2_CMD_KEYS", "xx"}});
  // The two keys answer two PAUSEs. The third finds none left and ends the run with 255, so the
  // message appears three times.
  EXPECT_EQ(r.exit, 255);
  const std::string lines = "The generation must be 2 characters, 01 to 03.\nPress Ctrl-Break to end.\n"
                            "Press any key when ready . . . \n";
  EXPECT_EQ(r.out, lines + lines + lines);
  // The loop never reaches GEN01, so nothing was copied or unpacked.
  EXPECT_EQ(ReadText(C("OS2/OS2.INI")), "damaged user");
  EXPECT_FALSE(Exists(C("OS2/OS2.PRV")));

  r = RunFile("BACK\\SYSREST.CMD", kRestore, {}, {}, {{"OS2_CMD_KEYS", "xx"}});
  EXPECT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(ReadText(C("OS2/OS2.PRV")), "damaged user");
  EXPECT_EQ(ReadText(C("OS2/OS2SYS.PRV")), "damaged system");
  EXPECT_EQ(ReadText(C("OS2/OS2.INI")), "saved user");
  EXPECT_EQ(ReadText(C("OS2/OS2SYS.INI")), "saved system");
  EXPECT_EQ(ReadText(C("BACK/CALLED01.TXT")), "damaged user");  // the supplemental file got 01
}

TEST_F(CmdFilesTest, TheSupplementalBackupRoundTripsFilesOfTwoDrives) {
  WriteText(C("CONFIG.SYS"), "LIBPATH=.;C:\\OS2\\DLL\r\n");
  WriteText(C("OS2/OS2.INI"), "u");
  WriteText(C("OS2/OS2SYS.INI"), "s");
  // Members carry no drive letter, so files from C: and D: go into separate archives that can each
  // be unpacked to their own root.
  WriteText(D("X.TXT"), "on d");
  std::filesystem::create_directories(C("BACK"));
  PlatCmdResult r = RunFile("BACK\\SUPBACK.CMD",
                            "@ECHO OFF\r\n"
                            "C:\r\n"
                            "CD C:\\BACK\r\n"
                            "ZIP.EXE SUPBACKC.ZIP \"C:\\CONFIG.SYS\" \"C:\\OS2\\*.INI\"\r\n"
                            "ZIP.EXE SUPBACKD.ZIP \"D:\\X.TXT\"\r\n"
                            "ZIP.EXE SUPBCK01.ZIP SUPBACKC.ZIP SUPBACKD.ZIP\r\n"
                            "ERASE SUPBACKC.ZIP\r\n"
                            "ERASE SUPBACKD.ZIP\r\n");
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(Members(C("BACK/SUPBCK01.ZIP")), (std::set<std::string>{"BACK/SUPBACKC.ZIP", "BACK/SUPBACKD.ZIP"}));
  EXPECT_FALSE(Exists(C("BACK/SUPBACKC.ZIP")));

  // With the originals gone, the checks at the end can pass only on files that the restore brought
  // back.
  for (const char* f : {"CONFIG.SYS", "OS2/OS2.INI", "OS2/OS2SYS.INI"}) std::filesystem::remove(C(f));
  std::filesystem::remove(D("X.TXT"));
  // The parameter 01 turns SUPBCK%1.ZIP into SUPBCK01.ZIP. The first UNZIP uses -j so that the
  // inner archives land directly in C:\BACK, where the next two lines look for them; those two
  // keep the stored paths.
  r = RunFile("BACK\\SUPRST.CMD",
              "@ECHO OFF\r\n"
              "C:\r\n"
              "CD C:\\BACK\r\n"
              "UNZIP.EXE -j -o \"C:\\BACK\\SUPBCK%1.ZIP\" -d C:\\BACK\r\n"
              "UNZIP.EXE -o \"C:\\BACK\\SUPBACKC.ZIP\" -d C:\\\r\n"
              "UNZIP.EXE -o \"C:\\BACK\\SUPBACKD.ZIP\" -d D:\\\r\n"
              "ERASE SUPBACKC.ZIP\r\n"
              "ERASE SUPBACKD.ZIP\r\n",
              "01");
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  // The line end must come back as CR LF, byte for byte.
  EXPECT_EQ(ReadText(C("CONFIG.SYS")), "LIBPATH=.;C:\\OS2\\DLL\r\n");
  EXPECT_EQ(ReadText(C("OS2/OS2.INI")), "u");
  EXPECT_EQ(ReadText(C("OS2/OS2SYS.INI")), "s");
  EXPECT_EQ(ReadText(D("X.TXT")), "on d");
  EXPECT_FALSE(Exists(C("BACK/SUPBACKD.ZIP")));
}

}  // namespace
