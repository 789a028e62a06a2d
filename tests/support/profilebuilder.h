// Builds profile files of layout 1 byte by byte, independently of the
// profile engine, so that tests can check the engine against known bytes
// and give it damaged or unusual files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

struct KeySpec {
  std::string name;
  Bytes value;
};

struct AppSpec {
  std::string name;
  std::vector<KeySpec> keys;
};

Bytes Text(const std::string& s, bool withZero = true);  // a string value, zero-terminated by default

struct BuildOptions {
  uint32_t signature = 0xFFFFFFFFu;
  // Bytes of filler (0xEE) left after every record with its name and value.
  uint32_t gap = 0;
  // Lay the applications out in reverse order on disk while the chain keeps
  // the given order (keys of an application likewise).
  bool reverse = false;
  // Put a 20-byte block (next 0xFFFFFFFF, name offset 0) where the first
  // application is expected; every later offset is then stored 20 lower.
  bool skipBlock = false;
};

// Where the builder put each record, for tests that damage fields.
struct KeyPlace {
  uint32_t record = 0;
  uint32_t name = 0;
  uint32_t value = 0;
};
struct AppPlace {
  uint32_t record = 0;
  uint32_t name = 0;
  std::vector<KeyPlace> keys;
};
struct Layout {
  std::vector<AppPlace> apps;
};

Bytes BuildProfile(const std::vector<AppSpec>& apps, const BuildOptions& options = {},
                   Layout* layout = nullptr);

// Little-endian field access for damaging or checking a built image.
void Put16(Bytes& b, uint32_t offset, uint16_t v);
void Put32(Bytes& b, uint32_t offset, uint32_t v);
uint16_t Get16(const Bytes& b, uint32_t offset);
uint32_t Get32(const Bytes& b, uint32_t offset);

// Files and directories for fixtures.
std::string MakeTempDir(const std::string& tag);  // a fresh directory under the build's temp root
void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);

}  // namespace fixture
