// Fuzz target of the profile-file functions: the input is a profile file;
// every application and key is walked, and the file is copied packed to a
// second file, which must then walk to its end without an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/inihost.h"
#include "platform/dos/dosfile.h"

// The profile library's host functions, reduced to what a walk needs.
void* IniMalloc(size_t size, ULONG) { return std::malloc(size == 0 ? 1 : size); }
void* IniCalloc(size_t count, size_t size, ULONG) { return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size); }
void* IniRealloc(void* block, size_t size, ULONG) { return std::realloc(block, size == 0 ? 1 : size); }
void IniFree(void* block) { std::free(block); }
ULONG IniErrorExit(ULONG code, ULONG) { return code; }
HINI IniOpenPrf(PCSZ) { return 0; }
ULONG IniClosePrf(HINI) { return 0; }

namespace {

std::string TempName(const char* tag) {
  static const std::string dir = [] {
    std::random_device random;
    auto d = std::filesystem::temp_directory_path() / ("veltrane-fuzz-inifile-" + std::to_string(random()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir + "/" + tag;
}

std::vector<char> appName(INI_FILE_NAME_MAX), keyName(INI_FILE_NAME_MAX);
std::vector<BYTE> value(INI_FILE_VALUE_MAX);

void Mix(uint64_t& hash, const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
  hash = (hash ^ 0xFF) * 0x100000001B3ull;
}

// Walks the file; returns the result that ended it. *pHash sums up every
// name and value in walk order.
LONG Walk(HFILE hf, uint64_t* pHash) {
  IniAppRecord app{};
  *pHash = 0xCBF29CE484222325ull;
  for (;;) {
    LONG rc = IniFileGetApp(hf, &app, appName.data());
    if (rc != 0) return rc;
    if (std::strlen(appName.data()) >= INI_FILE_NAME_MAX) std::abort();
    Mix(*pHash, appName.data(), std::strlen(appName.data()));
    IniKeyRecord key{};
    key.ulNextKey = app.ulFirstKey;
    while ((rc = IniFileGetKey(hf, &key, keyName.data(), value.data())) == 0) {
      if (std::strlen(keyName.data()) >= INI_FILE_NAME_MAX) std::abort();
      Mix(*pHash, keyName.data(), std::strlen(keyName.data()));
      Mix(*pHash, value.data(), key.usValueLen2);
    }
    if (rc != INI_FILE_END) return rc;
  }
}

// Copies the input packed, as the copy tool's fast copy does.
LONG Pack(HFILE hin, HFILE hout) {
  IniHeader header{};
  if (IniFileInit(hout, &header) != 0) return 1;
  ULONG size = header.ulFileSize;
  IniAppRecord app{}, appOut{};
  IniKeyRecord key{}, keyOut{};
  LONG rc = 0;
  bool written = false;
  ULONG place = 0;
  while ((rc = IniFileGetApp(hin, &app, appName.data())) == 0) {
    place = size;
    if (IniFileReserveApp(hout, appName.data(), &size) != 0) return 1;
    appOut = app;
    appOut.ulFirstKey = app.ulFirstKey != 0 ? size : 0;
    key.ulNextKey = app.ulFirstKey;
    while ((rc = IniFileGetKey(hin, &key, keyName.data(), value.data())) == 0) {
      keyOut = key;
      if (IniFilePutKey(hout, &keyOut, keyName.data(), value.data(), &size) != 0) return 1;
    }
    if (rc != INI_FILE_END) return rc;
    if (IniFilePutApp(hout, &appOut, appName.data(), place, size) != 0) return 1;
    written = true;
  }
  if (rc != INI_FILE_END) return rc;
  if (written && appOut.ulNextApp != 0) {
    appOut.ulNextApp = 0;
    if (IniFilePutApp(hout, &appOut, appName.data(), place, size) != 0) return 1;
  }
  if (!written) header.ulFirstApp = 0;
  header.ulFileSize = size;
  return IniFileSetSize(hout, &header) == 0 ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in = TempName("in.ini");
  std::string out = TempName("out.ini");
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  HFILE hin = 0;
  ULONG type = 0;
  if (IniFileOpenInput(in.c_str(), &hin, &type) != 0) {
    if (hin != 0) DosClose(hin);
    return 0;
  }
  if (type == INI_FILE_LAYOUT1) {
    uint64_t inputHash = 0;
    LONG walked = Walk(hin, &inputHash);
    HFILE hout = 0;
    if (IniFileOpenOutput(out.c_str(), &hout) == 0) {
      LONG rc = Pack(hin, hout);
      DosClose(hout);
      // A copy that went through is a sound file holding what the input holds.
      if (rc == 0) {
        if (walked != INI_FILE_END) std::abort();
        HFILE hcopy = 0;
        ULONG copyType = 0;
        uint64_t copyHash = 0;
        if (IniFileOpenInput(out.c_str(), &hcopy, &copyType) != 0 || Walk(hcopy, &copyHash) != INI_FILE_END ||
            copyHash != inputHash)
          std::abort();
        DosClose(hcopy);
      }
    }
  }
  DosClose(hin);
  return 0;
}
