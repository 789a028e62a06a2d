// The archive reader of UNZIP.EXE: any bytes as an archive, and any bytes
// as an EA block, end in members or a refusal, never in a crash.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os2bin/os2zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FEALIST feas;
  std::string why;
  Os2EaParseField(data, size, feas, why);
  Os2EaDecodeList(data, size, feas);

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
  if (src == nullptr) return 0;
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (za == nullptr) {
    zip_source_free(src);
    zip_error_fini(&error);
    return 0;
  }
  Os2ZipCheckEas(za);
  zip_int64_t n = zip_get_num_entries(za, 0);
  size_t budget = 1 << 20;  // bytes of member data read per input
  std::vector<char> buf(4096);
  for (zip_int64_t i = 0; i < n && i < 4096; ++i) {
    zip_uint64_t index = static_cast<zip_uint64_t>(i);
    if (const char* name = zip_get_name(za, index, ZIP_FL_ENC_GUESS)) {
      Os2ZipNameSafe(name);
      Os2ZipNameMatch("*.exe", name);
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) == 0) Os2ZipAttrFromByte(static_cast<BYTE>(attr));
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (zf == nullptr) continue;
    for (;;) {
      zip_int64_t got = zip_fread(zf, buf.data(), buf.size());
      if (got <= 0 || static_cast<size_t>(got) > budget) break;
      budget -= static_cast<size_t>(got);
    }
    zip_fclose(zf);
  }
  zip_discard(za);
  zip_error_fini(&error);
  return 0;
}
