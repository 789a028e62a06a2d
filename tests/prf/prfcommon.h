// Shared set-up of the profile engine tests: a fresh directory with the
// live pair pointed at files inside it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/pm/winerror.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/prf/prfwalk.h"
#include "tests/support/profilebuilder.h"

class PrfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fixture::MakeTempDir("prf");
    userIni = dir + "/OS2.INI";
    systemIni = dir + "/OS2SYS.INI";
    ::setenv("USER_INI", userIni.c_str(), 1);
    ::setenv("SYSTEM_INI", systemIni.c_str(), 1);
    PrfTestForgetPair();
    PrfTestFailWrites(0);
    WinGetLastError(0);
  }
  void TearDown() override {
    for (HINI h : opened) PrfCloseProfile(h);
    PrfTestForgetPair();
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  HINI Open(const std::string& path) {
    HINI h = PrfOpenProfile(0, path.c_str());
    if (h != 0 && h != HINI_USERPROFILE && h != HINI_SYSTEMPROFILE) opened.push_back(h);
    return h;
  }
  void Close(HINI h) {
    for (auto it = opened.begin(); it != opened.end(); ++it)
      if (*it == h) {
        opened.erase(it);
        break;
      }
    EXPECT_TRUE(PrfCloseProfile(h));
  }
  HINI OpenBytes(const std::string& name, const fixture::Bytes& bytes) {
    fixture::WriteFileBytes(Path(name), bytes);
    return Open(Path(name));
  }

  // Whether a change counter object goes: after a sweep of this process
  // when `sweep`, else by whoever holds it now. Another process's sweep may
  // hold the object for the moment it takes to remove it, so that neither
  // its holder's own removal nor this sweep can take it then: the test
  // waits until that sweep has removed it.
  static bool Gone(const std::string& object, bool sweep) {
    if (sweep) PrfTestSweepCounters();
    for (int tries = 0; tries < 1000 && std::filesystem::exists(object); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (sweep) PrfTestSweepCounters();
    }
    return !std::filesystem::exists(object);
  }

  static ULONG LastError() { return ERRORIDERROR(WinGetLastError(0)); }

  static std::string Value(HINI h, const char* app, const char* key) {
    ULONG size = 0;
    if (!PrfQueryProfileSize(h, app, key, &size)) return "<missing>";
    std::string out(size, '\0');
    ULONG len = size;
    if (!PrfQueryProfileData(h, app, key, out.data(), &len)) return "<unreadable>";
    out.resize(len);
    return out;
  }

  // The engine's file read back by the independent walker.
  static std::vector<walk::App> Walked(const std::string& path) {
    std::vector<walk::App> apps;
    std::string fault = walk::Walk(fixture::ReadFileBytes(path), apps);
    EXPECT_EQ(fault, "") << path;
    return apps;
  }

  std::string dir, userIni, systemIni;
  std::vector<HINI> opened;
};
