// Opens any bytes as a profile, lists and reads everything in it, writes
// once and closes: the engine must never crash, over-read or hang.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/prf/prf.h"

namespace {

// The directory is made on the first call only; later inputs in the same process reuse it and
// overwrite one file.
const std::string& Dir() {
  static std::string dir = [] {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/veltrane-fuzz-prf-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

// Asks for the size first, then the data. A null key lists the key names of app, and a null app
// lists the applications; either call failing gives an empty vector.
std::vector<char> Query(HINI h, const char* app, const char* key) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(h, app, key, &size)) return {};
  std::vector<char> buf(size + 1, '\0');
  ULONG len = size;
  if (!PrfQueryProfileData(h, app, key, buf.data(), &len)) return {};
  buf.resize(len);
  // This extra NUL stops the caller's strlen inside the buffer even if the data lacks one.
  buf.push_back('\0');
  return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = Dir() + "/input.ini";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  size_t done = 0;
  // A write may be short, so the loop resumes at done; an error leaves a shorter file, which is
  // still opened.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);

  HINI h = PrfOpenProfile(0, path.c_str());
  if (h == 0) return 0;
  std::vector<char> apps = Query(h, nullptr, nullptr);
  std::string firstApp;
  // Names lie end to end: for "A\0BC\0\0", a goes 0, 2, 5 and stops at the empty name.
  for (size_t a = 0; a < apps.size() && apps[a] != '\0'; a += std::strlen(&apps[a]) + 1) {
    const char* app = &apps[a];
    if (firstApp.empty()) firstApp = app;
    std::vector<char> keys = Query(h, app, nullptr);
    for (size_t k = 0; k < keys.size() && keys[k] != '\0'; k += std::strlen(&keys[k]) + 1) {
      Query(h, app, &keys[k]);
      char text[64];
      PrfQueryProfileString(h, app, &keys[k], "d", text, sizeof text);
      PrfQueryProfileInt(h, app, &keys[k], 0);
    }
  }
  // One write exercises the repair of odd layouts before relinking.
  PrfWriteProfileString(h, firstApp.empty() ? "Fuzz" : firstApp.c_str(), "FuzzKey", "v");
  PrfCloseProfile(h);
  return 0;
}
