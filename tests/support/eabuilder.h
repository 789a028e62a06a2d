// Builds EA values byte by byte (little-endian type words, lengths and
// headers), independently of the EA library, for fixtures of its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/profilebuilder.h"

namespace fixture {

Bytes EAWord(uint16_t w);
Bytes EACat(const std::vector<Bytes>& parts);
// Type word, length word, data.
Bytes EASimple(uint16_t type, const Bytes& data);
Bytes EAAscii(const std::string& text);
// Length word and data: an element of a Multiple Simple value.
Bytes EABody(const Bytes& data);
// Multiple Mixed: type word, code page, count, then each entry (which
// carries its own type word).
Bytes EAMvmt(uint16_t codePage, const std::vector<Bytes>& entries);
// The same without a code page: type word, count, entries.
Bytes EAMvmtNoCodePage(const std::vector<Bytes>& entries);
// Multiple Simple: type word, code page, count, element type, bodies.
Bytes EAMvst(uint16_t codePage, uint16_t elementType, const std::vector<Bytes>& bodies);

}  // namespace fixture
