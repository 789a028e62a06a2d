// EA-aware profile open and close: the header mark on every signature,
// new and empty files, files held by others, and related keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/inieacom.h"
#include "platform/dos/dosfile.h"
#include "platform/prf/prf.h"
#include "tests/support/profilebuilder.h"
#include "tests/support/testhost.h"

using fixture::AppSpec;
using fixture::Bytes;

namespace {

class EAOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    dir = fixture::MakeTempDir("eaopen");
    fEANewFile = 0;
    aprDosErr = 0;
  }
  void TearDown() override { testhost::Reset(); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // A profile with one application, its first two bytes replaced.
  std::string WriteProfile(const std::string& name, Bytes head, bool control = false) {
    std::vector<AppSpec> apps = {{"App", {{"Key", fixture::Text("value")}}}};
    if (control) apps.push_back({"EA Control", {{"Name", fixture::Text("C:\\")}}});
    fixture::BuildOptions options;
    options.signature = 0xFFFFFFFFu;
    Bytes bytes = fixture::BuildProfile(apps, options);
    for (size_t i = 0; i < head.size(); ++i) bytes[i] = head[i];
    const std::string path = Path(name);
    fixture::WriteFileBytes(path, bytes);
    return path;
  }

  static Bytes Head(const std::string& path) {
    Bytes bytes = fixture::ReadFileBytes(path);
    bytes.resize(std::min<size_t>(bytes.size(), 4));
    return bytes;
  }

  std::string dir;
};

}  // namespace

TEST_F(EAOpen, HeaderMarkOnEverySignature) {
  struct Row {
    const char* what;
    Bytes start;
    bool control;
    bool opens;
    Bytes whileOpen;  // the file's first bytes while it is open: never rewritten
    BOOL ea;
    Bytes afterClose;
  };
  const Row rows[] = {
      {"marked layout 1", {0x00, 0x00, 0xFF, 0xFF}, false, true, {0x00, 0x00, 0xFF, 0xFF}, 1, {0x00, 0x00, 0xFF, 0xFF}},
      {"plain profile", {0xFF, 0xFF, 0xFF, 0xFF}, false, true, {0xFF, 0xFF, 0xFF, 0xFF}, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"unmarked with EA Control", {0xFF, 0xFF, 0xFF, 0xFF}, true, true, {0xFF, 0xFF, 0xFF, 0xFF}, 1,
       {0x00, 0x00, 0xFF, 0xFF}},
      {"marked layout 1 with EA Control", {0x00, 0x00, 0xFF, 0xFF}, true, true, {0x00, 0x00, 0xFF, 0xFF}, 1,
       {0x00, 0x00, 0xFF, 0xFF}},
      // Not profiles the interface opens: the file is left as it was found.
      {"marked layout 2", {0x00, 0x00, 0xBB, 0xAA}, false, false, {0x00, 0x00, 0xBB, 0xAA}, 1, {}},
      {"two zeros, other bytes", {0x00, 0x00, 0x12, 0x34}, false, false, {0x00, 0x00, 0x12, 0x34}, 0, {}},
      {"two zeros, then FF and another byte", {0x00, 0x00, 0xFF, 0x12}, false, false, {0x00, 0x00, 0xFF, 0x12}, 0,
       {}},
      {"one zero", {0x01, 0x00, 0xFF, 0xFF}, false, false, {0x01, 0x00, 0xFF, 0xFF}, 0, {}},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string path = WriteProfile("p" + std::to_string(n++) + ".ini", r.start, r.control);
    HINI hini = IniEAOpenPrf(path.c_str(), 0);
    EXPECT_EQ(hini != 0, r.opens) << r.what;
    EXPECT_EQ(Head(path), r.whileOpen) << r.what;
    EXPECT_EQ(fEANewFile, r.ea) << r.what;
    if (hini == 0) continue;
    EXPECT_EQ(IniEAClosePrf(hini, path.c_str()), 0u) << r.what;
    EXPECT_EQ(Head(path), r.afterClose) << r.what;
  }
}

TEST_F(EAOpen, RestoreAndMarkDirectly) {
  const std::string two = WriteProfile("two.ini", {0x00, 0x00, 0xBB, 0xAA});
  EXPECT_EQ(IniEAFixFile(EA_FIX_RESTORE, two.c_str()), 0);
  EXPECT_EQ(Head(two), (Bytes{0xDD, 0xCC, 0xBB, 0xAA}));
  EXPECT_EQ(IniEAFixFile(EA_FIX_RESTORE, two.c_str()), 1);  // a plain profile now

  fEANewFile = 0;
  EXPECT_EQ(IniEAFixFile(EA_FIX_MARK, two.c_str()), 0);
  EXPECT_EQ(Head(two), (Bytes{0xDD, 0xCC, 0xBB, 0xAA}));  // marking not wanted
  fEANewFile = 1;
  EXPECT_EQ(IniEAFixFile(EA_FIX_MARK, two.c_str()), 0);
  EXPECT_EQ(Head(two), (Bytes{0x00, 0x00, 0xBB, 0xAA}));
  EXPECT_EQ(IniEAFixFile(EA_FIX_MARK, two.c_str()), 0);  // marked again, unchanged
  EXPECT_EQ(Head(two), (Bytes{0x00, 0x00, 0xBB, 0xAA}));

  fixture::WriteFileBytes(Path("empty"), {});
  EXPECT_EQ(IniEAFixFile(EA_FIX_RESTORE, Path("empty").c_str()), 2);
  EXPECT_EQ(IniEAFixFile(EA_FIX_MARK, Path("empty").c_str()), 2);
  EXPECT_EQ(std::filesystem::file_size(Path("empty")), 0u);

  EXPECT_EQ(IniEAFixFile(EA_FIX_RESTORE, Path("missing").c_str()), 1);
  EXPECT_EQ(aprDosErr, 0u);
  EXPECT_TRUE(testhost::Reports().empty());

  fixture::WriteFileBytes(Path("short"), {0x00, 0x00, 0xFF});
  EXPECT_EQ(IniEAFixFile(EA_FIX_RESTORE, Path("short").c_str()), -1);
  ASSERT_FALSE(testhost::Reports().empty());
  EXPECT_EQ(testhost::Reports().back().code, 1306u);
  EXPECT_EQ(testhost::Reports().back().routine, 30u);
  EXPECT_EQ(fixture::ReadFileBytes(Path("short")), (Bytes{0x00, 0x00, 0xFF}));
}

TEST_F(EAOpen, NewAndEmptyFilesTakeTheWantedState) {
  for (BOOL want : {0, 1}) {
    const std::string name = Path("new" + std::to_string(want) + ".ini");
    HINI hini = IniEAOpenPrf(name.c_str(), want);
    ASSERT_NE(hini, 0) << want;
    EXPECT_EQ(fEANewFile, want);
    EXPECT_EQ(IniEAClosePrf(hini, name.c_str()), 0u);
    // Never written, so never marked.
    if (std::filesystem::exists(name)) {
      EXPECT_EQ(std::filesystem::file_size(name), 0u);
    }

    const std::string empty = Path("empty" + std::to_string(want) + ".ini");
    fixture::WriteFileBytes(empty, {});
    fEANewFile = !want;
    hini = IniEAOpenPrf(empty.c_str(), want);
    ASSERT_NE(hini, 0) << want;
    EXPECT_EQ(fEANewFile, want);
    EXPECT_EQ(IniEAClosePrf(hini, empty.c_str()), 0u);
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  }
}

TEST_F(EAOpen, NewEAFileIsMarkedOnceWritten) {
  const std::string name = Path("fresh.ea");
  HINI hini = IniEAOpenPrf(name.c_str(), 1);
  ASSERT_NE(hini, 0);
  ASSERT_EQ(IniEAAddControl(hini, 8, "C:\\DATA\\"), 0u);
  EXPECT_EQ(IniEAClosePrf(hini, name.c_str()), 0u);
  EXPECT_EQ(Head(name), (Bytes{0x00, 0x00, 0xFF, 0xFF}));

  // Opened again, it is an EA file whatever the caller wanted.
  hini = IniEAOpenPrf(name.c_str(), 0);
  ASSERT_NE(hini, 0);
  EXPECT_EQ(fEANewFile, 1);
  EXPECT_EQ(Head(name), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
  // A close without a name changes nothing.
  EXPECT_EQ(IniEAClosePrf(hini, nullptr), 0u);
  EXPECT_EQ(Head(name), (Bytes{0x00, 0x00, 0xFF, 0xFF}));

  // A file that stops being an EA file loses its mark at its close.
  hini = IniEAOpenPrf(name.c_str(), 0);
  ASSERT_NE(hini, 0);
  fEANewFile = 0;
  EXPECT_EQ(IniEAClosePrf(hini, name.c_str()), 0u);
  EXPECT_EQ(Head(name), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// A marked file is read as it stands: neither its open nor its close
// writes a byte of it while it stays an EA file, so a program killed
// while it is open leaves it as it was; and a program that must change
// nothing leaves even a file that would become an EA file unmarked.
TEST_F(EAOpen, AMarkedFileIsNeverRewrittenWhileItStaysAnEAFile) {
  const std::string path = WriteProfile("kept.ea", {0x00, 0x00, 0xFF, 0xFF}, true);
  const Bytes before = fixture::ReadFileBytes(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const auto changed = st.st_mtim;
  HINI hini = IniEAOpenPrf(path.c_str(), 0);
  ASSERT_NE(hini, 0);
  EXPECT_EQ(fEANewFile, 1);
  EXPECT_EQ(fixture::ReadFileBytes(path), before);
  EXPECT_EQ(IniEAClosePrf(hini, path.c_str()), 0u);
  EXPECT_EQ(fixture::ReadFileBytes(path), before);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, changed.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, changed.tv_nsec);

  const std::string plain = WriteProfile("plain.ea", {0xFF, 0xFF, 0xFF, 0xFF}, true);
  PlatPrfSetReadOnly(TRUE);
  hini = IniEAOpenPrf(plain.c_str(), 0);
  ASSERT_NE(hini, 0);
  EXPECT_EQ(fEANewFile, 1);  // it holds the control application
  EXPECT_EQ(IniEAClosePrf(hini, plain.c_str()), 0u);
  PlatPrfSetReadOnly(FALSE);
  EXPECT_EQ(Head(plain), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(EAOpen, FileHeldByAnotherOpenerIsLeftAlone) {
  const std::string path = WriteProfile("held.ini", {0x00, 0x00, 0xFF, 0xFF});
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr),
            NO_ERROR);
  fEANewFile = 1;
  EXPECT_EQ(IniEAFixFile(EA_FIX_RESTORE, path.c_str()), 1);
  EXPECT_EQ(aprDosErr, 0u);
  fEANewFile = 0;
  HINI hini = IniEAOpenPrf(path.c_str(), 0);
  EXPECT_EQ(fEANewFile, 1);  // its mark is read without writing it
  EXPECT_EQ(Head(path), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
  if (hini != 0) {
    fEANewFile = 1;
    EXPECT_EQ(IniEAClosePrf(hini, path.c_str()), 0u);  // cannot mark: no error
  }
  EXPECT_EQ(Head(path), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
  DosClose(hf);
  for (const auto& r : testhost::Reports()) EXPECT_NE(r.routine, 29u);
}

TEST_F(EAOpen, NullNameChangesNothing) {
  fEANewFile = 1;
  EXPECT_EQ(IniEAOpenPrf(nullptr, 0), 0);
  EXPECT_EQ(fEANewFile, 1);
  EXPECT_TRUE(testhost::Reports().empty());
}

TEST_F(EAOpen, RelatedKeysShareTheTextBeforeTheParenthesis) {
  const std::string path = Path("related.ini");
  HINI hini = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(hini, 0);
  const char* keys[] = {"X(0)(EA Control)", "X(01)(Ascii)", "XY(0)(EA Control)", "XY(01)(Ascii)"};
  for (const char* k : keys) ASSERT_TRUE(PrfWriteProfileData(hini, "C:\\F", k, "v", 2));

  const long blocks = testhost::LiveBlocks();
  PCSZ key = "X(01)(Ascii)";
  std::vector<std::string> found;
  LONG rc = IniEAFindRelated(hini, "C:\\F", &key, 1);
  while (rc == 1) {
    found.push_back(key);
    // The caller may change the application between calls.
    PrfWriteProfileData(hini, "C:\\F", key, nullptr, 0);
    rc = IniEAFindRelated(hini, "C:\\F", &key, 0);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(found, (std::vector<std::string>{"X(0)(EA Control)", "X(01)(Ascii)"}));
  EXPECT_EQ(testhost::LiveBlocks(), blocks);

  key = "k";
  EXPECT_EQ(IniEAFindRelated(hini, "Missing", &key, 1), 0);
  EXPECT_EQ(testhost::LiveBlocks(), blocks);

  // A walk stopped early is freed by the next first call.
  key = "XY(0)(EA Control)";
  EXPECT_EQ(IniEAFindRelated(hini, "C:\\F", &key, 1), 1);
  key = "XY(0)(EA Control)";
  EXPECT_EQ(IniEAFindRelated(hini, "C:\\F", &key, 1), 1);
  EXPECT_STREQ(key, "XY(0)(EA Control)");
  EXPECT_EQ(IniEAFindRelated(hini, "C:\\F", &key, 0), 1);
  EXPECT_STREQ(key, "XY(01)(Ascii)");
  EXPECT_EQ(IniEAFindRelated(hini, "C:\\F", &key, 0), 0);
  EXPECT_EQ(testhost::LiveBlocks(), blocks);
  PrfCloseProfile(hini);
}
