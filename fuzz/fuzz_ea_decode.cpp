// Fuzz target of the EA value decoder: the input is one EA value. It is
// decoded and rebuilt; a value decoded as valid must rebuild to the bytes
// it was read from (less any bytes after its last element), and an opaque
// one to exactly those bytes. The tree is then saved to an EA file and
// read back, which must give the same rebuilt value.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/inieacom.h"
#include "core/inihost.h"
#include "platform/prf/prf.h"

// The profile library's host functions, reduced to what the decoder needs.
void* IniMalloc(size_t size, ULONG) { return std::malloc(size == 0 ? 1 : size); }
void* IniCalloc(size_t count, size_t size, ULONG) { return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size); }
void* IniRealloc(void* block, size_t size, ULONG) { return std::realloc(block, size == 0 ? 1 : size); }
void IniFree(void* block) { std::free(block); }
ULONG IniErrorExit(ULONG code, ULONG) { return code; }
HINI IniOpenPrf(PCSZ) { return 0; }
ULONG IniClosePrf(HINI) { return 0; }
std::atomic<ULONG> aprDosErr{0};
PSZ pchErrorText = nullptr;

namespace {

HINI EAFile() {
  static HINI hini = [] {
    std::random_device random;
    auto dir = std::filesystem::temp_directory_path() / ("veltrane-fuzz-ea-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return PrfOpenProfile(0, (dir / "fuzz.ea").string().c_str());
  }();
  return hini;
}

PSZ Copy(const char* s) {
  const size_t n = std::strlen(s) + 1;
  PSZ p = static_cast<PSZ>(std::malloc(n));
  std::memcpy(p, s, n);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFF) return 0;
  EAT eat{};
  auto* hold = static_cast<HoldFEA*>(std::calloc(1, sizeof(HoldFEA)));
  eat.Holds = hold;
  hold->Name = Copy("F");
  hold->NameLen = 1;
  hold->ValueLen = static_cast<USHORT>(size);
  hold->Value = static_cast<BYTE*>(std::malloc(size));
  std::memcpy(hold->Value, data, size);
  if (IniEAValidateEA(hold) != 0) std::abort();

  // Rebuild from the tree into the record, keeping the input aside.
  BYTE* input = hold->Value;
  hold->Value = nullptr;
  hold->ValueLen = 0;
  const ULONG built = IniEABuildEA(hold);
  if (built != 0 && built != 2) std::abort();
  if (built == 0) {
    const size_t n = hold->ValueLen;
    if (hold->ValidVal == EA_VALID && hold->MyType != EA_CLASS_OPAQUE &&
        (n > size || std::memcmp(hold->Value, input, n) != 0))
      std::abort();
    if (hold->MyType == EA_CLASS_OPAQUE && (n != size || std::memcmp(hold->Value, input, n) != 0)) std::abort();
  }
  std::free(input);

  const HINI hini = EAFile();
  if (built == 0 && hini != 0) {
    BYTE* rebuilt = static_cast<BYTE*>(std::malloc(hold->ValueLen + 1));
    std::memcpy(rebuilt, hold->Value, hold->ValueLen);
    const USHORT rebuiltLen = hold->ValueLen;
    PrfWriteProfileData(hini, "F", nullptr, nullptr, 0);
    eat.hiniEA1 = hini;
    eat.Current = Copy("F");
    // Bytes that spell the zero-length marker are stored like an empty node
    // and come back empty; such values are not compared.
    static const char marker[] = "Zero Length EA";
    const bool spellsMarker =
        std::search(rebuilt, rebuilt + rebuiltLen, marker, marker + sizeof marker) != rebuilt + rebuiltLen;
    if (IniEAAddToIni(&eat, 1) == 0 && !spellsMarker) {
      IniEAFreeHoldEA(&eat);
      if (IniEAGetFromIni(&eat, hini, 3) != 1 || eat.Holds == nullptr || eat.Holds->Next != nullptr ||
          eat.Holds->ValueLen != rebuiltLen || std::memcmp(eat.Holds->Value, rebuilt, rebuiltLen) != 0)
        std::abort();
    }
    std::free(rebuilt);
    std::free(eat.Current);
  }
  IniEAFreeHoldEA(&eat);
  return 0;
}
