// The copy tool's profile copy and fast copy, checked by reading input and
// output back through the profile engine.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "tests/copytool/tambrilrun.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::Bytes;
using fixture::Text;
using tambriltest::Profile;
using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

// 65535 bytes is the most a 16-bit unsigned length can count, so a copy that narrows or miscounts
// lengths shows at this size.
const Bytes kBig(65535, 0xA5);

// Each test works in a directory of its own. Run names the two files in drive form, C:\in.ini and
// C:\out.ini, while in and out are the host paths of the same files, through which a test prepares
// and reads them. SetUp makes neither file, so a test that writes no output starts without one.
class TambrilCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture::MakeTempDir("tambril-copy");
    in = dir + "/in.ini";
    out = dir + "/out.ini";
  }

  // The file options go before the test's own arguments. Tests that need other file names call
  // tambriltest::Run themselves and then pass no OS2_VERSION setting.
  tambriltest::RunResult Run(Args args) {
    args.insert(args.begin(), {"-IC:\\in.ini", "-OC:\\out.ini"});
    return tambriltest::Run(dir, args, {"OS2_VERSION=20.00"});
  }

  std::string dir, in, out;
};

// The entries cover what a copy may lose: a name prefix in both cases (PM_ and pm_), a value of
// length zero, a zero byte inside a binary value and a value of 65535 bytes.
const Profile kInput = {
    {"PM_Colors", {{"Background", Text("255 255 255")}, {"Empty", {}}}},
    {"pm_fonts", {{"Font", Text("Helv")}}},
    {"Second", {{"Binary", {1, 2, 3, 0, 4}}, {"Big", kBig}}},
};

// Gives what a profile copy should leave in an existing output: values of add win, and keys found
// only in base stay. With own and kInput below, Second gets Binary {1, 2, 3, 0, 4} in place of
// {9}, keeps Mine {7} and gains Big. An application of add without keys is not added, since
// base[app] is reached per key.
Profile Merge(Profile base, const Profile& add) {
  for (const auto& [app, keys] : add)
    for (const auto& [key, value] : keys) base[app][key] = value;
  return base;
}

// Names are erased by exact spelling, which is why callers list PM_Colors and pm_fonts apart even
// where the tool's own match ignores case.
Profile Without(Profile p, std::initializer_list<const char*> apps) {
  for (const char* app : apps) p.erase(app);
  return p;
}

TEST_F(TambrilCopy, EntireFileKeepsTheOutputsOwnEntries) {
  tambriltest::Write(in, kInput);
  const Profile own = {{"Own", {{"k", Text("v")}}}, {"Second", {{"Binary", {9}}, {"Mine", {7}}}}};
  tambriltest::Write(out, own);
  // No selection at all must act as -E does. The output is not rewritten between the two rounds,
  // so the second copies onto the result of the first and must leave it the same.
  for (const Args& args : {Args{}, Args{"-E"}}) {
    auto result = Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines, Lines{});
    EXPECT_EQ(tambriltest::Read(out), Merge(own, kInput));
    EXPECT_EQ(tambriltest::Read(in), kInput);
    EXPECT_EQ(tambriltest::KeyOrder(out, "PM_Colors"), (std::vector<std::string>{"Background", "Empty"}));
  }
}

TEST_F(TambrilCopy, BypassSkipsPrefixWithoutRegardToCase) {
  // The first round is the profile copy, the other two are fast copies through -T and -Z. Either
  // spelling of the prefix must drop both PM_Colors and pm_fonts.
  for (const Args& args : {Args{"-BPM_"}, Args{"-BPM_", "-T"}, Args{"-Bpm_", "-Z"}}) {
    SCOPED_TRACE(args.back());
    std::filesystem::remove(out);
    tambriltest::Write(in, kInput);
    auto result = Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(tambriltest::Read(out), Without(kInput, {"PM_Colors", "pm_fonts"}));
  }
}

TEST_F(TambrilCopy, ApplicationAndKeySelections) {
  // For a failed selection the exit code and the SysError number differ: the tool ends with 16
  // while its error line gives 1 and routine 4. An empty output here says that Read finds no
  // entries, not that no file was made.
  struct Case {
    Args args;
    int exitCode;
    Lines lines;
    Profile output;
  } cases[] = {
      {{"-SSecond"}, 0, {}, {{"Second", kInput.at("Second")}}},
      {{"-SSecond", "-KBig"}, 0, {}, {{"Second", {{"Big", kBig}}}}},
      {{"-SMissing"}, 16, {"emsg16 - Selected app not found = Missing", "error - SysError = 1 Routine =4"}, {}},
      {{"-SSecond", "-KNone"}, 16, {"emsg16 - Selected app not found = Second", "error - SysError = 1 Routine =4"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::filesystem::remove(out);
    tambriltest::Write(in, kInput);
    auto result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(tambriltest::Read(out), c.output);
    EXPECT_EQ(tambriltest::Read(in), kInput);
  }
}

TEST_F(TambrilCopy, MoveDeletesWhatWasCopied) {
  tambriltest::Write(in, kInput);
  auto result = Run({"-FM", "-SSecond", "-KBig"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(tambriltest::Read(out), (Profile{{"Second", {{"Big", kBig}}}}));
  Profile left = kInput;
  // Moving one key leaves the application in the input with its other keys, here Binary.
  left["Second"].erase("Big");
  EXPECT_EQ(tambriltest::Read(in), left);

  result = Run({"-Fm", "-SSecond"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(tambriltest::Read(in), Without(kInput, {"Second"}));
  // The second move copied just Binary, since Big had already left the input. Second is whole in
  // the output because the profile copy merges into the Big that is there.
  EXPECT_EQ(tambriltest::Read(out), (Profile{{"Second", kInput.at("Second")}}));
}

TEST_F(TambrilCopy, FastCopyAskedForWithAMoveOrRenameRunsAsTheProfileCopy) {
  tambriltest::Write(in, kInput);
  auto result = Run({"-T", "-E", "-FM"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(tambriltest::Read(out), kInput);
  // The emptied input tells which copy ran: a fast copy leaves its input alone, so a move carried
  // out as one would pass the output check and fail here.
  EXPECT_EQ(tambriltest::Read(in), Profile{});

  // A renaming copy likewise: only the profile copy renames.
  tambriltest::Write(in, kInput);
  // The profile copy merges, so without this Second from the first run would stay beside Renamed.
  std::filesystem::remove(out);
  result = Run({"-T", "-M/Second/Renamed"});
  EXPECT_EQ(result.exitCode, 0);
  Profile renamed = Without(kInput, {"Second"});
  renamed["Renamed"] = kInput.at("Second");
  EXPECT_EQ(tambriltest::Read(out), renamed);
}

// One pair is tried on application names, key names and string values, and changes the first
// occurrence in each: "a PM_b PM_c" becomes "a XX_b PM_c". Raw, built with Text's false flag, and
// Two, which has a zero byte before its end, do not count as strings and keep PM_.
TEST_F(TambrilCopy, ModifyPairsRenameApplicationsKeysAndStringValues) {
  const Profile input = {
      {"PM_Colors", {{"Default", Text("PM_Default")}, {"PM_Key", Text("plain")},
                     {"Raw", Text("PM_Default", false)}, {"Two", Bytes{'P', 'M', '_', 0, 'x', 0}}}},
      {"Other", {{"k", Text("a PM_b PM_c")}}},
  };
  tambriltest::Write(in, input);
  auto result = Run({"-M/PM_/XX_", "-FM"});
  EXPECT_EQ(result.exitCode, 0);
  const Profile expected = {
      {"XX_Colors", {{"Default", Text("XX_Default")}, {"XX_Key", Text("plain")},
                     {"Raw", Text("PM_Default", false)}, {"Two", Bytes{'P', 'M', '_', 0, 'x', 0}}}},
      {"Other", {{"k", Text("a XX_b PM_c")}}},
  };
  EXPECT_EQ(tambriltest::Read(out), expected);
  // The move must delete by the old names: the output knows the application as XX_Colors, but the
  // input held it as PM_Colors.
  EXPECT_EQ(tambriltest::Read(in), Profile{});
}

// One file as input and output is refused for a plain copy or move, but accepted when a move also
// renames. The move then deletes from the file it has just written to, so an entry that no pair
// renames must not be deleted: its source and its copy are the same entry.
TEST_F(TambrilCopy, RenamingMoveWithinOneFileKeepsWhatIsNotRenamed) {
  const Profile input = {
      {"PM_Colors", {{"Default", Text("x")}}},
      {"Other", {{"PM_Key", Text("PM_v")}, {"Plain", {1, 2}}}},
      {"VELTRANE_GROUPS", {{"GroupCount", Text("0")}}},
  };
  tambriltest::Write(in, input);
  auto result = tambriltest::Run(dir, {"-IC:\\in.ini", "-OC:\\IN.INI", "-M/PM_/XX_", "-FM"});
  EXPECT_EQ(result.exitCode, 0);
  const Profile expected = {
      {"XX_Colors", {{"Default", Text("x")}}},
      {"Other", {{"XX_Key", Text("XX_v")}, {"Plain", {1, 2}}}},
      {"VELTRANE_GROUPS", {{"GroupCount", Text("0")}}},
  };
  EXPECT_EQ(tambriltest::Read(in), expected);
}

// An item key is "Item", the group name and a number, and its value names an application.
// ItemNet003 names one that the file does not hold, LastNet bears a group name but is no item, and
// Loose belongs to no group.
const Profile kGroups = {
    {"VELTRANE_GROUPS",
     {{"GroupCount", Text("2")}, {"Group001", Text("Net")}, {"Group002", Text("Network")},
      {"ItemNet001", Text("AppA")}, {"ItemNet002", Text("AppB")}, {"ItemNetwork001", Text("AppC")},
      {"ItemNet003", Text("Gone")}, {"LastNet", Text("x")}}},
    {"AppA", {{"a", Text("1")}}},
    {"AppB", {{"b", Text("2")}}},
    {"AppC", {{"c", Text("3")}}},
    {"Loose", {{"d", Text("4")}}},
};

// A group selects the applications that its items name. Gone, listed by ItemNet003, is passed over
// with exit code 0. Neither Loose nor VELTRANE_GROUPS itself reaches the output, even with -A.
TEST_F(TambrilCopy, GroupsCopyTheirItemsOnly) {
  struct Case {
    Args args;
    int exitCode;
    Lines lines;
    std::vector<const char*> copied;
  } cases[] = {
      // "Network" begins with "Net" but is another group.
      {{"-GNet"}, 0, {}, {"AppA", "AppB"}},
      {{"-GNetwork"}, 0, {}, {"AppC"}},
      {{"-A"}, 0, {}, {"AppA", "AppB", "AppC"}},
      {{"-GNe"}, 18, {"emsg18 - Selected Group not found = Ne", "error - SysError = 18 Routine =7"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::filesystem::remove(out);
    tambriltest::Write(in, kGroups);
    auto result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.lines, c.lines);
    Profile expected;
    for (const char* app : c.copied) expected[app] = kGroups.at(app);
    EXPECT_EQ(tambriltest::Read(out), expected);
  }
}

TEST_F(TambrilCopy, GroupErrors) {
  tambriltest::Write(in, {{"Loose", {{"d", Text("4")}}}});
  auto result = Run({"-A"});
  EXPECT_EQ(result.exitCode, 17);
  EXPECT_EQ(result.lines, (Lines{"emsg17 - INI Group information not found", "error - SysError = 17 Routine =7"}));

  tambriltest::Write(in, {{"VELTRANE_GROUPS", {{"ItemNet001", {}}}}});
  result = Run({"-GNet"});
  // Exit code 118 is 100 plus the access error 18 in the message. Here the group application
  // exists but its item has a value of length zero; without the application the code is 17.
  EXPECT_EQ(result.exitCode, 118);
  EXPECT_EQ(result.lines, (Lines{"emsg100 - INI File Access Error = 18", "error - SysError = 118 Routine =7"}));
}

// VELTRANE_GROUPS is replaced whole where other applications are merged: Group001 becomes "Net",
// and ItemMine001, which a merge would keep, must go. Keep, an ordinary application of the output,
// stays.
TEST_F(TambrilCopy, EntireFileReplacesTheOutputsGroups) {
  tambriltest::Write(in, kGroups);
  tambriltest::Write(out, {{"VELTRANE_GROUPS", {{"Group001", Text("Mine")}, {"ItemMine001", Text("Keep")}}},
                           {"Keep", {{"k", Text("v")}}}});
  auto result = Run({"-E"});
  EXPECT_EQ(result.exitCode, 0);
  Profile output = tambriltest::Read(out);
  EXPECT_EQ(output["VELTRANE_GROUPS"], kGroups.at("VELTRANE_GROUPS"));
  EXPECT_EQ(output["Keep"], (tambriltest::Keys{{"k", Text("v")}}));
  EXPECT_EQ(output["Loose"], kGroups.at("Loose"));
}

// An EA file as the EA functions write it: the control record and one
// application per file, whose keys name the attribute before "(".
Bytes EAFile() {
  // The signature is the first four bytes of the file: 0xFFFF0000 marks an EA file, 0xFFFFFFFF a
  // plain profile. .LONGNAMES is here because it begins with .LONGNAME, so a search for related
  // keys must compare the whole attribute name up to "(".
  return fixture::BuildProfile(
      {{"EA Control", {{"Type", {2, 0, 0, 0}}, {"Name", Text("C:\\")}}},
       {"C:\\file.txt",
        {{".LONGNAME(0)(EA Control)", Bytes(11, 1)},
         {".LONGNAME(01)(Ascii)", {0xFD, 0xFF, 1, 0, 'x'}},
         {".LONGNAMES(0)(EA Control)", Bytes(11, 2)},
         {".TYPE(0)(EA Control)", Bytes(11, 3)},
         {".TYPE(01)(Ascii)", {0xFD, 0xFF, 1, 0, 'y'}}}}},
      {.signature = 0xFFFF0000u});
}

TEST_F(TambrilCopy, EAFileKeyCopiesItsRelatedKeysAndTheControlRecord) {
  fixture::WriteFileBytes(in, EAFile());
  // Selecting one key of an attribute brings the other keys of the same attribute, so (0) and (01)
  // of .LONGNAME move together.
  auto result = Run({"-SC:\\file.txt", "-K.LONGNAME(01)(Ascii)", "-FM"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines, Lines{});
  // Both files are closed EA files again: they bear the header mark.
  Bytes outBytes = fixture::ReadFileBytes(out);
  Bytes inBytes = fixture::ReadFileBytes(in);
  ASSERT_GE(outBytes.size(), 4u);
  EXPECT_EQ(fixture::Get32(outBytes, 0), 0xFFFF0000u);
  EXPECT_EQ(fixture::Get32(inBytes, 0), 0xFFFF0000u);
  // The engine tolerates the mark.
  Profile output = tambriltest::Read(out);
  EXPECT_EQ(output["EA Control"]["Name"], Text("C:\\"));
  EXPECT_EQ(output["C:\\file.txt"],
            (tambriltest::Keys{{".LONGNAME(0)(EA Control)", Bytes(11, 1)},
                               {".LONGNAME(01)(Ascii)", {0xFD, 0xFF, 1, 0, 'x'}}}));
  Profile input = tambriltest::Read(in);
  // Five keys less the two moved leave three: .LONGNAMES and both .TYPE keys.
  EXPECT_EQ(input["C:\\file.txt"].size(), 3u);
  EXPECT_EQ(input["C:\\file.txt"].count(".LONGNAMES(0)(EA Control)"), 1u);
}

TEST_F(TambrilCopy, PlainAndEAFilesAreNotCompatible) {
  // Plain input, EA output: the plain input must not get the mark.
  tambriltest::Write(in, kInput);
  fixture::WriteFileBytes(out, EAFile());
  auto result = Run({});
  EXPECT_EQ(result.exitCode, 27);
  EXPECT_EQ(result.lines, (Lines{"emsg27 - Files are not compatible", "error - SysError = 27 Routine =7"}));
  // Each file must keep its own signature after the refusal, so neither has been turned into the
  // other kind.
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(in), 0), 0xFFFFFFFFu);
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(out), 0), 0xFFFF0000u);

  // And the other way round.
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  fixture::WriteFileBytes(in, EAFile());
  tambriltest::Write(out, kInput);
  result = Run({});
  EXPECT_EQ(result.exitCode, 27);
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(in), 0), 0xFFFF0000u);
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(out), 0), 0xFFFFFFFFu);
}

TEST_F(TambrilCopy, FastCopyWritesAPackedFile) {
  // Gaps and records in reverse order, as OS/2 may leave them.
  std::vector<fixture::AppSpec> specs = {
      {"PM_Colors", {{"Background", Text("255 255 255")}, {"Empty", {}}}},
      {"Second", {{"Binary", {1, 2, 3}}, {"Big", kBig}}},
      {"Third", {{"k", Text("v")}}},
  };
  fixture::WriteFileBytes(in, fixture::BuildProfile(specs, {.gap = 9, .reverse = true}));
  // Gone must not survive: unlike the profile copy, the fast copy replaces the output and merges
  // nothing.
  tambriltest::Write(out, {{"Gone", {{"k", Text("v")}}}});
  // -Z takes the whole file even with -S and -K beside it, so its expected output equals that of
  // -T alone. -T with -S is a parameter error, so the ignored selection can be tried with -Z but
  // not with -T.
  for (const Args& args : {Args{"-T"}, Args{"-Z", "-SSecond", "-KBig"}, Args{"-T", "-BThird"}}) {
    SCOPED_TRACE(args.back());
    auto result = Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines, Lines{});
    Bytes bytes = fixture::ReadFileBytes(out);
    EXPECT_EQ(fixture::Get32(bytes, 0), 0xFFFFFFFFu);
    tambriltest::ExpectPacked(bytes);
    Profile expected = {{"PM_Colors", {{"Background", Text("255 255 255")}, {"Empty", {}}}},
                        {"Second", {{"Binary", {1, 2, 3}}, {"Big", kBig}}}};
    if (args.back() != "-BThird") expected["Third"] = {{"k", Text("v")}};
    EXPECT_EQ(tambriltest::Read(out), expected);
  }
}

// An application whose values fill megabytes: a new output is byte for
// byte the packed input, and a renaming copy keeps every key, in order.
TEST_F(TambrilCopy, ProfileCopyOfALongApplicationIsThePackedInput) {
  std::vector<fixture::KeySpec> keys;
  // Of the 40 values, every fifth (8 in all) has 17 bytes; the other 32 have 65535 each, 2,097,120
  // bytes together. Each is filled with its index, so a value stored under the wrong key is
  // noticed. None holds the text PM_, so a rename changes their keys alone.
  for (int i = 0; i < 40; ++i) {
    Bytes value(i % 5 == 0 ? 17 : 65535, static_cast<uint8_t>(i));
    keys.push_back({"PM_Key" + std::to_string(i), value});
  }
  keys.push_back({"PM_Text", Text("PM_Text")});
  const std::vector<fixture::AppSpec> specs = {
      {"First", {{"k", Text("v")}}}, {"PM_Long", keys}, {"Last", {{"k2", Bytes{1, 0, 2}}}}};
  const Bytes input = fixture::BuildProfile(specs);
  fixture::WriteFileBytes(in, input);
  auto result = Run({});
  EXPECT_EQ(result.exitCode, 0);
  // Raw bytes also show record order, offsets and gaps, which a comparison through Read would
  // miss.
  EXPECT_EQ(fixture::ReadFileBytes(out), input);

  std::filesystem::remove(out);
  result = Run({"-M/PM_/XX_"});
  EXPECT_EQ(result.exitCode, 0);
  std::vector<std::string> order;
  tambriltest::Keys renamed;
  for (const auto& k : keys) {
    std::string name = "XX_" + k.name.substr(3);
    order.push_back(name);
    renamed[name] = k.value;
  }
  // Replaces the value stored by the loop: PM_Text is the one key whose value holds the old text
  // too.
  renamed["XX_Text"] = Text("XX_Text");
  EXPECT_EQ(tambriltest::KeyOrder(out, "XX_Long"), order);
  EXPECT_EQ(tambriltest::Read(out),
            (Profile{{"First", {{"k", Text("v")}}}, {"XX_Long", renamed}, {"Last", {{"k2", Bytes{1, 0, 2}}}}}));
}

TEST_F(TambrilCopy, FastCopyOfAnApplicationWithoutKeysLinksNoKeys) {
  fixture::WriteFileBytes(in, fixture::BuildProfile({{"First", {{"k", Text("v")}}}, {"Lonely", {}},
                                                     {"Last", {{"k2", Text("w")}}}}));
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 0);
  Bytes bytes = fixture::ReadFileBytes(out);
  tambriltest::ExpectPacked(bytes);
  // In the packed file the first application's record follows the 20-byte header, and its first
  // field is the offset of the next application, here Lonely. The field at +4 is the offset of the
  // first key, zero when there is none.
  uint32_t lonely = fixture::Get32(bytes, 20);
  // With zero here the next read would look at offset 4 of the header instead of a record.
  ASSERT_NE(lonely, 0u);
  EXPECT_EQ(fixture::Get32(bytes, lonely + 4), 0u);
  Profile read = tambriltest::Read(out);
  EXPECT_EQ(read["First"], (tambriltest::Keys{{"k", Text("v")}}));
  EXPECT_EQ(read["Last"], (tambriltest::Keys{{"k2", Text("w")}}));
}

TEST_F(TambrilCopy, FastCopyOfNothingWritesAnEmptyProfile) {
  // Every application bypassed, or none at all: the header names no first
  // application, so the file opens as an empty profile.
  for (const auto& specs : {std::vector<fixture::AppSpec>{{"PM_A", {{"k", Text("v")}}}, {"pm_b", {{"k", {}}}}},
                            std::vector<fixture::AppSpec>{}}) {
    fixture::WriteFileBytes(in, fixture::BuildProfile(specs));
    auto result = Run({"-T", "-BPM_"});
    EXPECT_EQ(result.exitCode, 0);
    Bytes bytes = fixture::ReadFileBytes(out);
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(fixture::Get32(bytes, 4), 0u);
    // The file is the header alone, so the size recorded at offset 8 is 20 as well.
    EXPECT_EQ(fixture::Get32(bytes, 8), 20u);
    EXPECT_EQ(tambriltest::Read(out), Profile{});
  }
}

TEST_F(TambrilCopy, FastCopyKeepsTheEASignature) {
  fixture::WriteFileBytes(in, EAFile());
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 0);
  Bytes bytes = fixture::ReadFileBytes(out);
  EXPECT_EQ(fixture::Get32(bytes, 0), 0xFFFF0000u);
  tambriltest::ExpectPacked(bytes);
  EXPECT_EQ(fixture::ReadFileBytes(in), EAFile());
}

TEST_F(TambrilCopy, FastCopyInputsThatAreNoLayoutOneProfile) {
  fixture::WriteFileBytes(in, {'J', 'U', 'N', 'K', 0, 0});
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 26);
  EXPECT_EQ(result.lines, (Lines{"emsg26 - Input file not a valid INI file", "error - SysError = 26 Routine =7"}));
  EXPECT_FALSE(std::filesystem::exists(out));

  result = tambriltest::Run(dir, {"-IC:\\missing.ini", "-OC:\\out.ini", "-T"});
  EXPECT_EQ(result.exitCode, 24);
  EXPECT_EQ(result.lines.at(0), "emsg24 - Cannot Open Input INI file");

  // An empty input goes to the profile copy, which takes a new empty file
  // for an EA file without control information.
  fixture::WriteFileBytes(in, {});
  result = Run({"-T"});
  // 100 plus the access error again: 27 gives 127.
  EXPECT_EQ(result.exitCode, 127);
  EXPECT_EQ(result.lines.at(0), "emsg100 - INI File Access Error = 27");
}

TEST_F(TambrilCopy, LiveProfilesAreCopiedThroughThePairAndStayUnmarked) {
  tambriltest::Write(dir + "/OS2.INI", kInput);
  // The live profiles are C:\OS2.INI and C:\OS2SYS.INI, the names that USER_INI and SYSTEM_INI get
  // in the killed-copy test below. The first run reads from one, the second writes to the other.
  auto result = tambriltest::Run(dir, {"-Ic:\\os2.ini", "-OC:\\out.ini", "-SSecond"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(tambriltest::Read(out), (Profile{{"Second", kInput.at("Second")}}));
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(dir + "/OS2.INI"), 0), 0xFFFFFFFFu);

  result = tambriltest::Run(dir, {"-IC:\\out.ini", "-OC:\\OS2SYS.INI"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(tambriltest::Read(dir + "/OS2SYS.INI"), (Profile{{"Second", kInput.at("Second")}}));
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(dir + "/OS2SYS.INI"), 0), 0xFFFFFFFFu);
}

TEST_F(TambrilCopy, FastCopyRefusesToReplaceALiveProfile) {
  tambriltest::Write(in, kInput);
  auto result = tambriltest::Run(dir, {"-IC:\\in.ini", "-OC:\\os2sys.ini", "-T"});
  // The profile copy may write to OS2SYS.INI, as the test before shows; the fast copy, which
  // replaces the file whole, ends with 25.
  EXPECT_EQ(result.exitCode, 25);
  EXPECT_EQ(result.lines.at(0), "emsg25 - Cannot Open Output INI file");
}

TEST_F(TambrilCopy, FastCopyOfADamagedInputStops) {
  fixture::Layout layout;
  Bytes bytes = fixture::BuildProfile({{"A", {{"k", Text("v")}}}, {"B", {{"k", Text("v")}}}}, {}, &layout);
  // A record's first field is the offset of the next application. B now points back at A, so the
  // chain runs A, B, A and on, and a copy that just followed it would not end. The exit code 122
  // is 100 plus access error 22.
  fixture::Put32(bytes, layout.apps[1].record, layout.apps[0].record);  // the chain loops
  fixture::WriteFileBytes(in, bytes);
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 122);
  EXPECT_EQ(result.lines.at(0), "emsg100 - INI File Access Error = 22");
}

// The fast copy writes beside the output and replaces it only when the
// copy is complete: a damaged input leaves the old output, its EAs and
// attributes as they were, and no new file behind.
TEST_F(TambrilCopy, FastCopyKeepsTheOldOutputUntilTheCopyIsComplete) {
  tambriltest::Write(out, kInput);
  FEA comment;
  comment.szName = ".COMMENTS";
  comment.value = {0xFD, 0xFF, 2, 0, 'h', 'i'};
  ASSERT_EQ(DosSetPathEA(out.c_str(), comment, FALSE), NO_ERROR);
  // Like the .COMMENTS attribute, the mode belongs to the file and not to its bytes, so a copy
  // that puts a new file in its place must carry both over.
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  const Bytes before = fixture::ReadFileBytes(out);

  fixture::Layout layout;
  Bytes bytes = fixture::BuildProfile({{"A", {{"k", Text("v")}}}, {"B", {{"k", Text("v")}}}}, {}, &layout);
  fixture::Put32(bytes, layout.apps[1].record, layout.apps[0].record);  // the chain loops
  fixture::WriteFileBytes(in, bytes);
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 122);
  EXPECT_EQ(fixture::ReadFileBytes(out), before);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  // in.ini and out.ini make two; a work file left beside the output would make three.
  EXPECT_EQ(files, 2u);

  // A copy that succeeds replaces the bytes and keeps the rest.
  std::filesystem::remove(in);
  tambriltest::Write(in, {{"New", {{"k", Text("v")}}}});
  result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(tambriltest::Read(out), (Profile{{"New", {{"k", Text("v")}}}}));
  FEALIST eas;
  ASSERT_EQ(DosQueryPathEAs(out.c_str(), {".COMMENTS"}, eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);
  EXPECT_EQ(eas[0].value, comment.value);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

// A fast copy onto a symbolic link replaces the file it names; the link stays.
TEST_F(TambrilCopy, FastCopyThroughALinkedOutputReplacesTheFileItNames) {
  tambriltest::Write(in, kInput);
  std::string real = dir + "/real.ini";
  tambriltest::Write(real, {{"Old", {{"k", Text("v")}}}});
  std::filesystem::create_symlink(real, out);
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 0);
  // Putting the new file in the link's own place would leave a regular file at out and the old
  // bytes in real.ini.
  EXPECT_TRUE(std::filesystem::is_symlink(out));
  EXPECT_EQ(tambriltest::Read(real), kInput);
}

// Input and output are one file whatever their names: a hard or a
// symbolic link to the input is refused for a copy, a fast copy and a move,
// and the input stays whole.
TEST_F(TambrilCopy, OutputThatIsTheInputThroughALinkIsRefused) {
  for (bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    // This takes away the link itself and not the file behind it, so the second round can make its
    // link under the same name.
    std::filesystem::remove(out);
    tambriltest::Write(in, kInput);
    if (symbolic) {
      std::filesystem::create_symlink(in, out);
    } else {
      std::filesystem::create_hard_link(in, out);
    }
    const Bytes before = fixture::ReadFileBytes(in);
    for (const Args& args : {Args{"-T"}, Args{"-FM"}, Args{}}) {
      SCOPED_TRACE(args.empty() ? "copy" : args[0]);
      auto result = Run(args);
      EXPECT_EQ(result.exitCode, 20);
      ASSERT_FALSE(result.lines.empty());
      EXPECT_EQ(result.lines.at(0), "emsg20 - invalid output filename = C:\\out.ini");
      EXPECT_EQ(fixture::ReadFileBytes(in), before);
    }
  }
}

// A mistyped input is refused: neither it nor an output appears on disk,
// whichever copy was asked for.
TEST_F(TambrilCopy, AMissingInputIsRefusedAndNothingIsMade) {
  for (const Args& args : {Args{}, Args{"-SPM_Colors"}, Args{"-T"}, Args{"-Z"}}) {
    SCOPED_TRACE(args.empty() ? "entire" : args.back());
    auto result = Run(args);
    // The fast copy answers a missing input with 24. The check takes 14 or 24 from each run, and
    // prints the code when it is neither.
    EXPECT_TRUE(result.exitCode == 14 || result.exitCode == 24) << result.exitCode;
    EXPECT_FALSE(std::filesystem::exists(in));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// A FIFO named as the input is no profile: both copies end at once with
// the answer for a file that is not a profile, instead of waiting for a
// writer of the FIFO.
TEST_F(TambrilCopy, AFifoInputIsNoProfile) {
  ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
  auto result = Run({"-T"});
  EXPECT_EQ(result.exitCode, 26);
  EXPECT_EQ(result.lines.at(0), "emsg26 - Input file not a valid INI file");
  result = Run({});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A copy of a marked EA input killed at any moment leaves the input exactly
// as it was: its mark is never taken off while it is read.
TEST_F(TambrilCopy, AKilledCopyLeavesAMarkedInputAsItWas) {
  // A large input, so that the kills fall inside the copy.
  std::vector<fixture::AppSpec> apps = {{"EA Control", {{"Type", {2, 0, 0, 0}}, {"Name", Text("C:\\")}}}};
  for (int a = 0; a < 200; ++a) {
    fixture::AppSpec app;
    app.name = "C:\\file" + std::to_string(a) + ".txt";
    for (int k = 0; k < 50; ++k) app.keys.push_back({".KEY" + std::to_string(k) + "(01)(Ascii)", Bytes(200, 'v')});
    apps.push_back(app);
  }
  const Bytes input = fixture::BuildProfile(apps, {.signature = 0xFFFF0000u});
  fixture::WriteFileBytes(in, input);
  std::string program = std::string(VELTRANE_BIN_DIR) + "/tambril";
  // execve replaces the environment whole, so the child sees these five settings and none of the
  // caller's. OS2_DRIVES maps C: to the test directory, which makes C:\in.ini and in the same
  // file.
  std::vector<std::string> env = {"OS2_DRIVES=C=" + dir, "USER_INI=C:\\OS2.INI", "SYSTEM_INI=C:\\OS2SYS.INI",
                                  "XDG_DATA_HOME=" + dir, "OS2_VERSION=20.00"};
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must stay unchanged until the last execve.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string inArg = "-IC:\\in.ini", outArg = "-OC:\\out.ini", quiet = "-Y";
  char* argv[] = {program.data(), inArg.data(), outArg.data(), quiet.data(), nullptr};
  // From 0 to 100,000 microseconds, the kill may come before the program has started, during the
  // copy or after its end; the input must be the same each time.
  for (int delayUs : {0, 300, 1000, 3000, 10000, 30000, 100000}) {
    SCOPED_TRACE(delayUs);
    std::filesystem::remove(out);
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child leaves through _exit, so it neither runs the test program's exit handlers nor
      // writes its buffered output a second time.
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
    // A failed fork gives -1, and kill with -1 would signal every process the user may signal, so
    // the test must stop here.
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(pid, SIGKILL);
    // The status is not judged, since a child that finished before the kill is a valid outcome
    // too. Waiting makes sure it is gone before the input is read.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(fixture::ReadFileBytes(in), input);
  }
}

}  // namespace
