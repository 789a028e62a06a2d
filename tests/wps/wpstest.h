// Shared set-up of the Workplace Shell stand-in tests: drive C: in a fresh
// directory, the live pair on C:\OS2\OS2.INI and C:\OS2\OS2SYS.INI, and a
// desktop written by the fixture builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pm/winerror.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "platform/wps/wps.h"
#include "platform/wps/wpstest.h"
#include "tests/support/desktopbuilder.h"
#include "tests/support/profilebuilder.h"

// Gives each test its own drive C: and profile pair, and reads back what the code under test
// stored there. SetUp points the environment at a new directory and clears the state shared by the
// whole process; a test then calls Desktop to fill the profiles before it acts. The static readers
// go through the Prf calls, so they see stored bytes and not the shell's own view of them.
class WpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture::MakeTempDir("wps");
    c = dir + "/C";
    std::filesystem::create_directories(c + "/OS2");
    ::setenv("OS2_DRIVES", ("C=" + c).c_str(), 1);
    ::setenv("USER_INI", "C:\\OS2\\OS2.INI", 1);
    ::setenv("SYSTEM_INI", "C:\\OS2\\OS2SYS.INI", 1);
    ::unsetenv("OS2_VERSION");
    ::unsetenv("OS2_WPS_JOURNAL");
    // The environment is already set here, so whatever is opened next finds this test's paths and
    // not those of the test before.
    PrfTestForgetPair();
    PrfTestFailWrites(0);
    PlatWpsClearEvents();
    // Reading the last error also resets it, so an old error cannot pass for one of this test.
    WinGetLastError(0);
  }
  void TearDown() override {
    PrfTestForgetPair();
    ::unsetenv("OS2_VERSION");
    ::unsetenv("OS2_WPS_JOURNAL");
  }

  // The standard desktop: C:\DESKTOP as <WP_DESKTOP> with a folder below.
  void Desktop(fixture::DesktopSpec spec = Spec()) {
    // The caller's cRoot is overwritten, since the directory is known only after SetUp.
    spec.cRoot = c;
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
  }
  static fixture::DesktopSpec Spec() {
    fixture::DesktopSpec spec;
    spec.folders = {"C:\\DESKTOP", "C:\\DESKTOP\\Information"};
    spec.ids = {{"<WP_DESKTOP>", "C:\\DESKTOP"}, {"<WP_INFO>", "C:\\DESKTOP\\Information"}};
    return spec;
  }

  // Keeps the error number without its severity. A second call returns 0 unless something failed
  // in between.
  static ULONG LastError() { return ERRORIDERROR(WinGetLastError(0)); }

  // A missing key gives nullopt, while a key stored with no bytes gives an empty vector.
  static std::optional<fixture::Bytes> Value(HINI h, const std::string& app, const std::string& key) {
    ULONG size = 0;
    if (!PrfQueryProfileSize(h, app.c_str(), key.c_str(), &size)) return std::nullopt;
    fixture::Bytes out(size);
    ULONG len = size;
    if (size != 0 && !PrfQueryProfileData(h, app.c_str(), key.c_str(), out.data(), &len)) return std::nullopt;
    out.resize(len);
    return out;
  }
  static std::vector<std::string> Keys(HINI h, const std::string& app) {
    std::vector<std::string> keys;
    ULONG size = 0;
    // A null key asks for the names of the keys in the application, not for a value.
    if (!PrfQueryProfileSize(h, app.c_str(), nullptr, &size) || size == 0) return keys;
    std::string buf(size, '\0');
    ULONG len = size;
    PrfQueryProfileData(h, app.c_str(), nullptr, buf.data(), &len);
    // Names are NUL-terminated and an empty one ends the list: for A, NUL, BC, NUL, NUL the
    // position goes 0, 2, 5 and stops.
    for (size_t pos = 0; pos < len && buf[pos] != '\0';) {
      keys.emplace_back(buf.c_str() + pos);
      pos += keys.back().size() + 1;
    }
    return keys;
  }
  static ULONG Location(const std::string& id) {
    auto v = Value(HINI_USERPROFILE, "PM_Workplace:Location", id);
    // Zero stands for both a missing entry and one shorter than four bytes.
    return v && v->size() >= 4 ? fixture::Get32(*v, 0) : 0;
  }
  // The handle set as stored: BLOCK1... joined and decoded.
  static wps::HandleTable Handles(const std::string& set = "PM_Workplace:Handles0",
                                  std::vector<size_t>* blockSizes = nullptr) {
    fixture::Bytes stream;
    for (int i = 1;; ++i) {
      auto block = Value(HINI_SYSTEMPROFILE, set, "BLOCK" + std::to_string(i));
      // The first missing or empty block ends the set, so blocks after a gap are not read.
      if (!block || block->empty()) break;
      if (blockSizes != nullptr) blockSizes->push_back(block->size());
      stream.insert(stream.end(), block->begin(), block->end());
    }
    wps::HandleTable table;
    EXPECT_TRUE(wps::DecodeHandles(stream, table)) << set;
    return table;
  }

  std::string dir, c;
};
