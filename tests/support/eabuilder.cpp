/*
 * Puts EA values together from small byte strings: EAWord and EACat are the base, and the
 * multi-value builders take entries or bodies that the simpler builders have already encoded.
 */
#include "tests/support/eabuilder.h"

namespace fixture {

Bytes EAWord(uint16_t w) { return Bytes{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }

Bytes EACat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The length word counts the data alone, without the four header bytes: EAAscii("AB") gives FD FF
// 02 00 41 42. It has 16 bits, so data must stay below 65536 bytes.
Bytes EASimple(uint16_t type, const Bytes& data) {
  return EACat({EAWord(type), EAWord(static_cast<uint16_t>(data.size())), data});
}

Bytes EAAscii(const std::string& text) { return EASimple(0xFFFD, Bytes(text.begin(), text.end())); }

Bytes EABody(const Bytes& data) { return EACat({EAWord(static_cast<uint16_t>(data.size())), data}); }

Bytes EAMvmt(uint16_t codePage, const std::vector<Bytes>& entries) {
  Bytes out = EACat({EAWord(0xFFDF), EAWord(codePage), EAWord(static_cast<uint16_t>(entries.size()))});
  for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

Bytes EAMvmtNoCodePage(const std::vector<Bytes>& entries) {
  Bytes out = EACat({EAWord(0xFFDF), EAWord(static_cast<uint16_t>(entries.size()))});
  for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

// The element type is stated once for all, so bodies should come from EABody, not EASimple, which
// would repeat it.
Bytes EAMvst(uint16_t codePage, uint16_t elementType, const std::vector<Bytes>& bodies) {
  Bytes out = EACat({EAWord(0xFFDE), EAWord(codePage), EAWord(static_cast<uint16_t>(bodies.size())),
                     EAWord(elementType)});
  for (const Bytes& b : bodies) out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace fixture
