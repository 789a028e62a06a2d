// The copy tool's command line: every parameter error with its message and
// exit code, and the error log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/copytool/tambrilrun.h"
#include "tests/support/profilebuilder.h"

namespace {

using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

// Ends the list of faults in each case that prints at all; the SysError line follows it.
const std::string kEmsg6 = "emsg6 - program terminated due to parameter error";

// Parameter errors report routine 7 and the same number that the program exits with, so a case
// states its code both here and in exitCode.
std::string SysError(int code) { return "error - SysError = " + std::to_string(code) + " Routine =7"; }

// Supplies usable names for both files, so that no message about a missing name joins the fault
// under test. The files themselves need not exist.
Args WithFiles(Args args) {
  args.insert(args.begin(), {"-IC:\\in.ini", "-OC:\\out.ini"});
  return args;
}

// ManyPairs(3) gives -M/a0/b, -M/a1/b and -M/a2/b. All are well formed, so a refusal can come only
// from their number.
Args ManyPairs(int count) {
  Args args;
  for (int i = 0; i < count; ++i) args.push_back("-M/a" + std::to_string(i) + "/b");
  return args;
}

// One command line with the console lines it must give, complete and in order. The text in what
// labels a failure and takes no part in the run.
struct ScanCase {
  const char* what;
  Args args;
  int exitCode;
  Lines lines;
};

// The longest log file name that is taken and the shortest that is refused: 259 and 260
// characters.
const std::string kLong259(259, 'L');
const std::string kLong260(260, 'L');

// The scan goes on after a bad option and reports each, and the last error sets the code: -Q with
// -SX prints emsg4 and emsg12 and exits with 12. Missing file names are reported after the scan,
// input before output, so no arguments at all give 8 and not 7. A case that shows an option being
// accepted adds a fault of its own, such as -SX, and expects that message alone.
std::vector<ScanCase> ScanCases() {
  return {
      {"no arguments", {}, 8,
       {"emsg7 - Input INI File Name Missing", "emsg8 - Output INI File Name Missing", kEmsg6, SysError(8)}},
      {"a selection twice", WithFiles({"-E", "-E"}), 13,
       {"emsg13 - The A, E, G, and S parameters are mutually exclusive", kEmsg6, SysError(13)}},
      {"two different selections", WithFiles({"-SApp", "-GGroup"}), 13,
       {"emsg13 - The A, E, G, and S parameters are mutually exclusive", kEmsg6, SysError(13)}},
      {"one-character application", WithFiles({"-SX"}), 12, {"emsg12 - invalid Selection = X", kEmsg6, SysError(12)}},
      {"one-character input is ignored", {"-Ix", "-OC:\\out.ini"}, 7,
       {"emsg7 - Input INI File Name Missing", kEmsg6, SysError(7)}},
      {"one-character output is ignored", {"-IC:\\in.ini", "-Oy"}, 8,
       {"emsg8 - Output INI File Name Missing", kEmsg6, SysError(8)}},
      {"input on a drive that is not mapped", {"-IQ:\\in.ini", "-OC:\\out.ini"}, 7,
       {"emsg19 - invalid input filename = Q:\\in.ini", "emsg7 - Input INI File Name Missing", kEmsg6, SysError(7)}},
      {"output on a drive that is not mapped", {"-IC:\\in.ini", "-OQ:\\out.ini"}, 8,
       {"emsg20 - invalid output filename = Q:\\out.ini", "emsg8 - Output INI File Name Missing", kEmsg6,
        SysError(8)}},
      {"unknown letter", WithFiles({"-Q"}), 4, {"emsg4 - invalid parameter identifier=Q", kEmsg6, SysError(4)}},
      {"a lone dash", WithFiles({"-"}), 4, {"emsg4 - invalid parameter identifier=", kEmsg6, SysError(4)}},
      {"lower-case l", WithFiles({"-lTAMBRIL.ERR"}), 4,
       {"emsg4 - invalid parameter identifier=lTAMBRIL.ERR", kEmsg6, SysError(4)}},
      {"an argument without a dash ends the scan", WithFiles({"xyz", "-Q"}), 5,
       {"emsg5 - parameter without initial '-'=xyz", kEmsg6, SysError(5)}},
      {"the last parameter error sets the code", WithFiles({"-Q", "-SX"}), 12,
       {"emsg4 - invalid parameter identifier=Q", "emsg12 - invalid Selection = X", kEmsg6, SysError(12)}},
      {"log name of 259 characters", WithFiles({"-L" + kLong259, "-Q"}), 4,
       {"emsg4 - invalid parameter identifier=Q", kEmsg6, SysError(4)}},
      {"log name of 260 characters", WithFiles({"-L" + kLong260}), 29,
       {"emsg29 *****Invalid Logging File " + kLong260, kEmsg6, SysError(29)}},
      {"modify pair accepted", WithFiles({"-M/PM_/XX_", "-SX"}), 12,
       {"emsg12 - invalid Selection = X", kEmsg6, SysError(12)}},
      {"modify pair with an empty new text", WithFiles({"-M/abc/"}), 30,
       {"emsg30 - Invalid Modify String = /abc/", kEmsg6, SysError(30)}},
      {"modify pair without a second delimiter", WithFiles({"-M/abc"}), 30,
       {"emsg30 - Invalid Modify String = /abc", kEmsg6, SysError(30)}},
      {"bare modify option", WithFiles({"-M"}), 30, {"emsg30 - Invalid Modify String = ", kEmsg6, SysError(30)}},
      {"the 101st modify pair", [] {
         // The pairs a0 to a99 fill the table, so /c/d is refused although it is well formed.
         Args a = WithFiles(ManyPairs(100));
         a.push_back("-M/c/d");
         return a;
       }(),
       30, {"emsg30 - Invalid Modify String = /c/d", kEmsg6, SysError(30)}},
      {"100 modify pairs", [] {
         Args a = WithFiles(ManyPairs(100));
         // This gives the one message expected, which shows that the hundredth pair was still
         // taken.
         a.push_back("-SX");
         return a;
       }(),
       12, {"emsg12 - invalid Selection = X", kEmsg6, SysError(12)}},
      {"fast copy of an application", WithFiles({"-T", "-SApp"}), 23,
       {"emsg23 - The T parameter can only be used if E is also specified", kEmsg6, SysError(23)}},
      {"key without application", WithFiles({"-KKey"}), 22,
       {"emsg22 - -Kkeyname not allowed without -SApplication", kEmsg6, SysError(22)}},
      {"one-character key", WithFiles({"-SApp", "-Kx"}), 21, {"emsg21 - invalid Selection = x", kEmsg6, SysError(21)}},
      {"one-character group", WithFiles({"-Gx"}), 11, {"emsg11 - invalid Group Name = x", kEmsg6, SysError(11)}},
      {"empty bypass", WithFiles({"-B"}), 28, {"emsg28 - invalid Bypass String = ", kEmsg6, SysError(28)}},
      {"function other than C or M", WithFiles({"-Fx"}), 10,
       {"emsg10 - invalid function code = X", kEmsg6, SysError(10)}},
      {"function of two letters", WithFiles({"-Fcm"}), 10,
       {"emsg10 - invalid function code = CM", kEmsg6, SysError(10)}},
      {"input and output the same file", {"-IC:\\in.ini", "-OC:\\IN.INI"}, 20,
       {"emsg20 - invalid output filename = C:\\IN.INI", kEmsg6, SysError(20)}},
      {"the same file through the live pair's name", {"-IC:\\os2.ini", "-OC:\\OS2.INI", "-Fm"}, 20,
       {"emsg20 - invalid output filename = C:\\OS2.INI", kEmsg6, SysError(20)}},
      {"no console output with -Y", WithFiles({"-Y", "-E", "-E"}), 13, {}},
  };
}

TEST(TambrilScan, ParameterErrorsGiveTheirMessagesAndExitCodes) {
  for (const auto& c : ScanCases()) {
    SCOPED_TRACE(c.what);
    // A directory per case keeps the checks for in.ini and out.ini free of what another case did.
    std::string dir = fixture::MakeTempDir("tambril-scan");
    auto result = tambriltest::Run(dir, c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.lines, c.lines);
    // Parameter errors never touch a file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/in.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.ini"));
  }
}

// A newline ends a line and adds no empty one after it: "a\nb\n" gives "a" and "b". An empty file
// gives no lines.
std::vector<std::string> LogLines(const std::string& path) {
  auto bytes = fixture::ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

TEST(TambrilLog, WrittenWithoutConsoleOutputAndNullsShownAsNone) {
  std::string dir = fixture::MakeTempDir("tambril-log");
  // -Y silences the console but not the log. The second -E brings error 13 without any input file
  // being needed.
  auto result = tambriltest::Run(dir, WithFiles({"-Y", "-LC:\\TAMBRIL.ERR", "-E", "-E"}));
  EXPECT_EQ(result.exitCode, 13);
  EXPECT_TRUE(result.lines.empty());
  auto log = LogLines(dir + "/TAMBRIL.ERR");
  // The checks below use fixed positions up to 18, so a shorter log must stop the test here.
  ASSERT_EQ(log.size(), 19u);
  EXPECT_EQ(log[0], "Tambril PMError=0/0 DosError=0 LogicErr=13 ErrorRtn=7 ErrorNumber=0 ExitCode=13");
  EXPECT_EQ(log[1], "Tambril ErrorText=None");
  // rfind from position 0 can match only at the start, so a result of 0 means that the line begins
  // with this text; what follows is left open.
  EXPECT_EQ(log[3].rfind("Tambril BypassLen=0 hiniInput=0 hiniOutput=0 habCopy=0 File=1 FileType=0 Function=C J=0 I=2", 0), 0u);
  EXPECT_EQ(log[4].rfind("Tambril Terminate=1 Internal=1 FastCopy=0", 0), 0u);
  EXPECT_EQ(log[6], "Tambril Temp=E");
  EXPECT_EQ(log[7], "Tambril InFile=C:\\in.ini");
  EXPECT_EQ(log[8], "Tambril OutFile=C:\\out.ini");
  // No -G was given, so the group has no text to log. The file names above were already taken when
  // the second -E failed, and are shown.
  EXPECT_EQ(log[9], "Tambril Group=None");
  EXPECT_EQ(log[18], "Tambril BufferCopy=None");
  for (const auto& line : log) EXPECT_EQ(line.rfind("Tambril ", 0), 0u) << line;
}

TEST(TambrilLog, KeepsTheFirstReportOfTheRun) {
  std::string dir = fixture::MakeTempDir("tambril-log");
  // The input exists and holds another application, so the run gets past opening the files and
  // fails at the selection.
  tambriltest::Write(dir + "/in.ini", {{"App", {{"Key", fixture::Text("v")}}}});
  // The main program names the log relative to the tool's current directory.
  auto result = tambriltest::Run(dir, WithFiles({"-LTAMBRIL.ERR", "-SMissing"}));
  EXPECT_EQ(result.exitCode, 16);
  EXPECT_EQ(result.lines, (Lines{"emsg16 - Selected app not found = Missing", "error - SysError = 1 Routine =4"}));
  // "Nothing to copy" was reported first; the run's exit code came later.
  auto log = LogLines(dir + "/TAMBRIL.ERR");
  ASSERT_FALSE(log.empty());
  // LogicErr 1 and ErrorRtn 4 are the numbers of the console's SysError line, while the process
  // itself ends with 16.
  EXPECT_EQ(log[0], "Tambril PMError=0/0 DosError=0 LogicErr=1 ErrorRtn=4 ErrorNumber=0 ExitCode=0");
  EXPECT_EQ(log[11], "Tambril App=Missing");
}

TEST(TambrilLog, NoLogWithoutTheOption) {
  std::string dir = fixture::MakeTempDir("tambril-log");
  // The same error as in the first log test, without -L: a failing run must not make a log of its
  // own accord.
  auto result = tambriltest::Run(dir, WithFiles({"-E", "-E"}));
  EXPECT_EQ(result.exitCode, 13);
  EXPECT_FALSE(std::filesystem::exists(dir + "/TAMBRIL.ERR"));
}

}  // namespace
