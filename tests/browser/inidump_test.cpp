// The diagnostic dump of the running program: the dialog after a failure,
// the dump file with every state line once and in order and each section's
// lines, the write's messages, and lines bounded whatever the names.
#include <cstring>
#include <fstream>
#include <regex>

#include "core/inidump.h"
#include "platform/dos/dosfile.h"
#include "tests/browser/browsertest.h"

namespace {

// Reaches the dump by three ways: the command through RunDump, a failure through IniErrorExit, and
// IniDumpLine called directly on a local buffer. The fixture shows a profile with Alpha and K1
// selected, so the selection and value lines have known contents. This table fixes the order of
// the state lines, and an entry's index is both its distance from the start of a dump and the
// section number given to IniDumpLine. The file tests count on from there: 63 state lines, 12
// search lines, the value's lines and the message ring.
const char* const kStatePrefixes[INI_DUMP_STATE_LINES] = {
    "Dump Information for Veltrane V", "Logerr=", "Supplemental Error Text=", "habMain=", "Current File=",
    "MainVisible=", "Safe=", "Threads=", "pgrMain=", "hevKeyFull=", "FileType=", "fTestYes=", "EALogging=",
    "RepKnown=", "PortMaxGen=", "PortSafeBack=", "RepHanAsk=", "DeskAutoRest=", "PortIgnoreFloppy=",
    "ToolsSpecial=", "hwndAbout=", "pfnwpToolsPopup=", "UninsFileAsk=", "UninsChkIni=", "UninsAskUnr=",
    "Move/Copy Target File=", "Compare Target File=", "Compare Write File=", "Compare List File=",
    "Repair Write File=", "Repair List File=", "Repair System Test INI File=", "Repair User Test INI File=",
    "Old File=", "EA Def Directory=", "Desk Def Directory=", "Desk Backup CMD File=", "Desk Restore CMD File=",
    "Portable Backup Def Directory=", "Portable Backup File Root=", "Window Write File=", "Repair Log File=",
    "EA Log File=", "WPS Log File=", "EA Write File=", "Explain Write File=", "Desk Supplemental Backup CMD File=",
    "Desk Supplemental Restore CMD File=", "Desk User Backup CMD File=", "Desk User CMD File=",
    "Compare Source File=", "Unins Log File=", "FrameXCoord=", "AppXCoord=", "KeyXCoord=", "DataXCoord=",
    "App Listbox hwndAppListbox=", "App Selection=", "MLE App Selection=", "Key Listbox hwndKeyListbox=",
    "Key Selection=", "MLE Key Selection=", "MLE Struc hwndDataMLE=",
};

bool Starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

class IniDumpTest : public BrowserTest {
 protected:
  // The profile can only be shown once the base class has set up the program. The value's sixteen
  // characters fill two dump lines of eight bytes, which the file test looks for.
  void SetUp() override {
    BrowserTest::SetUp();
    Show({{"Alpha", {{"K1", fixture::Text("0123456789ABCDEF")}}}});
    SelectKey("Alpha", "K1");
  }

  // Reads from the host directory that serves as drive C:, so C:\DUMP.TXT is DUMP.TXT in dir_. A
  // file that is not there gives an empty list, not an error.
  std::vector<std::string> FileLines(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Runs the dialog through command 66 and acts in it.
  static void RunDump(const std::function<void(HWND)>& act) {
    PlatDriverExpectDialog(INI_DLG_DUMP, [act](HWND dlg) { act(dlg); });
    Command(INI_CMD_DUMP, CMDSRC_OTHER);
  }
};

TEST_F(IniDumpTest, TheDumpFileHoldsEveryStateLineInOrderAndEachSection) {
  RunDump([](HWND dlg) {
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_LOGIC), "None");
    auto shown = PlatCtlListItems(WinWindowFromID(dlg, DID_DUMP_LIST));
    // The 63 state lines and six pairs of search lines are the least the list can hold. Stopping
    // here on a shorter list also protects the access to its first line.
    ASSERT_GE(shown.size(), 63u + 12u);
    EXPECT_TRUE(Starts(shown[0], kStatePrefixes[0])) << shown[0];
    WinSetDlgItemText(dlg, DID_DUMP_FILE, "C:\\DUMP.TXT");
    PlatDriverPressButton(dlg, DID_DUMP_WRITE);
    // The dialog stays open after a write, so a second one is possible. It adds to the file
    // instead of replacing it, which is why two dump starts are looked for below.
    PlatDriverPressButton(dlg, DID_DUMP_WRITE);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  char stored[INI_DUMP_LINE] = {};
  IniOptnGet(3, stored, sizeof stored);
  EXPECT_STREQ(stored, "C:\\DUMP.TXT");

  auto lines = FileLines("DUMP.TXT");
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); ++i)
    if (Starts(lines[i], kStatePrefixes[0])) starts.push_back(i);
  ASSERT_EQ(starts.size(), 2u);
  for (size_t start : starts) {
    ASSERT_LT(start + 63 + 12 + 2, lines.size());
    for (ULONG k = 0; k < INI_DUMP_STATE_LINES; ++k)
      EXPECT_TRUE(Starts(lines[start + k], kStatePrefixes[k])) << k << ": " << lines[start + k];
    for (size_t k = 0; k < 12; ++k)
      EXPECT_TRUE(Starts(lines[start + 63 + k], k % 2 == 0 ? "Find Text=" : "AppSel=")) << lines[start + 63 + k];
    // The shown value's two dump lines, without their line ends.
    EXPECT_TRUE(Starts(lines[start + 75], "Seq=0 Loc=")) << lines[start + 75];
    // The digits are the character codes in groups of two bytes: 3031 is "01", and the four groups
    // make up the eight characters in quotes.
    EXPECT_NE(lines[start + 75].find("FullLine=0000: 3031 3233 3435 3637 \"01234567\""), std::string::npos);
    EXPECT_TRUE(Starts(lines[start + 76], "Seq=1 Loc="));
  }
  // Entry 57 of the prefix table is the application selection, and entry 60, used next, the key
  // selection.
  EXPECT_NE(lines[starts[0] + 57].find("/Alpha"), std::string::npos) << lines[starts[0] + 57];
  EXPECT_NE(lines[starts[0] + 60].find("/K1"), std::string::npos);
  // The message ring closes each dump.
  size_t ring = 0;
  // Only the lines between the two starts are counted, so the second dump's ring does not add to
  // the first one's.
  for (size_t i = starts[0]; i < starts[1]; ++i) ring += Starts(lines[i], "Msg Seq=") ? 1 : 0;
  EXPECT_GT(ring, 6u);
  EXPECT_LE(ring, 100u);
  EXPECT_TRUE(Starts(lines[starts[1] - 1], "Msg Seq=")) << lines[starts[1] - 1];
}

TEST_F(IniDumpTest, AFailureShowsItsCodeAreaAndTraceAndContinueGoesOn) {
  std::vector<std::string> shown;
  std::string logic, area;
  PlatDriverExpectDialog(INI_DLG_DUMP, [&](HWND dlg) {
    logic = PlatDriverItemText(dlg, DID_DUMP_LOGIC);
    area = PlatDriverItemText(dlg, DID_DUMP_AREA);
    shown = PlatCtlListItems(WinWindowFromID(dlg, DID_DUMP_LIST));
    // Continue brings up this box from within the dialog, so its reply is queued here, before the
    // button is pressed.
    PlatDriverExpectMessageBox("An Error Condition Exists", MBID_OK);
    PlatDriverPressButton(dlg, DID_DUMP_CONTINUE);
  });
  IniErrorExit(617, 97);
  // The second call adds routine 12 to the trace but does not replace the code, which stays at the
  // first call's 617. One dialog tells of both, and it cannot have opened before this call, since
  // its list already names routine 12.
  IniErrorExit(1, 12);
  Settle();
  EXPECT_EQ(logic, "617");
  EXPECT_EQ(area, "Printer Open Error");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Error Routine seq=0/0 Routine=12"), shown.end());
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& s) { return Starts(s, "Logerr=617 "); }));
  // Going on means that the error state is cleared and the main window is still there.
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_NE(hwndFrame, 0u);
}

TEST_F(IniDumpTest, AnUnwritableOrEmptyDumpFileIsToldAndTheDialogStays) {
  std::filesystem::create_directories(dir_ + "/SUB");
  fixture::WriteFileBytes(dir_ + "/SUB/HELD.TXT", {});
  HFILE held = 0;
  ULONG action = 0;
  // The file is held open with all sharing denied, so the dump's own open has to fail although the
  // file exists and the path is right.
  ASSERT_EQ(DosOpen("C:\\SUB\\HELD.TXT", &held, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, nullptr),
            NO_ERROR);
  RunDump([](HWND dlg) {
    WinSetDlgItemText(dlg, DID_DUMP_FILE, "");
    PlatDriverExpectMessageBox("You must Select a Dump File", MBID_OK);
    PlatDriverPressButton(dlg, DID_DUMP_WRITE);
    PlatDriverPump();
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    WinSetDlgItemText(dlg, DID_DUMP_FILE, "C:\\SUB\\HELD.TXT");
    PlatDriverExpectMessageBox("Cannot open", MBID_OK);
    PlatDriverPressButton(dlg, DID_DUMP_WRITE);
    PlatDriverPump();
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  DosClose(held);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"You must Select a Dump File before you can dump to it",
                                                  "Cannot open C:\\SUB\\HELD.TXT"}));
  EXPECT_TRUE(fixture::ReadFileBytes(dir_ + "/SUB/HELD.TXT").empty());
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDumpTest, LinesStayWithinTheirBufferWhateverTheNames) {
  std::string longName(1000, 'n');
  IniFree(pchAppSelect);
  pchAppSelect = IniStrDup(longName.c_str(), 0);
  // The old error text is set aside and put back at the end, while the old application name above
  // is freed for good. The program then owns the long name that replaced it.
  PSZ oldText = pchErrorText;
  pchErrorText = IniStrDup(longName.c_str(), 0);
  for (ULONG section : {2u, 57u}) {
    // The buffer is 16 bytes longer than a line may be and filled with x, so that a write past the
    // limit would be seen.
    char line[INI_DUMP_LINE + 16];
    std::memset(line, 'x', sizeof line);
    line[0] = '\0';
    IniDumpLine(section, line, 0);
    // The name of 1000 characters is cut, not refused: the text fills the line up to its last
    // place, which holds the terminator, and the first byte behind it is still x.
    EXPECT_EQ(std::strlen(line), INI_DUMP_LINE - 1) << section;
    EXPECT_EQ(line[INI_DUMP_LINE], 'x');
  }
  IniFree(pchErrorText);
  pchErrorText = oldText;
  char line[INI_DUMP_LINE] = {};
  ULONG version = ulOS2Version;
  // The version is held as one number with two decimals, so 210 must come out as 2.10 with its
  // last zero kept. The real value is put back at once, as the variable is global.
  ulOS2Version = 210;
  IniDumpLine(0, line, 0);
  ulOS2Version = version;
  EXPECT_TRUE(std::regex_match(line, std::regex("Dump Information for Veltrane V.+ OS/2 V2\\.10 Date/Time .+")))
      << line;
  line[0] = '\0';
  IniDumpLine(6, line, 0);
  EXPECT_TRUE(Starts(line, "Safe=OFF groupcount=")) << line;
}

}  // namespace
