// The buffer that holds a profile's bytes: what it holds survives every
// growth (on the heap, into pages of its own, and by remapping those),
// inserts of its own bytes, and reuse of the pages an emptied buffer left.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/prf/prfbuffer.h"

using prf::ImageBytes;

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 131 + seed + i / 4093);
  return out;
}

bool Holds(const ImageBytes& buffer, const std::vector<uint8_t>& want) {
  return buffer.size() == want.size() && std::equal(want.begin(), want.end(), buffer.begin());
}

}  // namespace

TEST(ImageBytesTest, GrowthKeepsEveryByte) {
  // Small steps across the size where the buffer moves to pages of its
  // own, then large ones that remap them.
  ImageBytes buffer;
  std::vector<uint8_t> want;
  for (size_t step : {1u, 7u, 4096u, 100000u, 300000u, 3000000u}) {
    std::vector<uint8_t> more = Pattern(step, static_cast<uint8_t>(step));
    for (int i = 0; i < 3; ++i) {
      buffer.insert(buffer.end(), more.begin(), more.end());
      want.insert(want.end(), more.begin(), more.end());
      ASSERT_TRUE(Holds(buffer, want)) << "after " << want.size() << " bytes";
    }
  }
  buffer.resize(10);
  want.resize(10);
  EXPECT_TRUE(Holds(buffer, want));
  buffer.push_back(42);
  want.push_back(42);
  EXPECT_TRUE(Holds(buffer, want));
}

TEST(ImageBytesTest, InsertsOfItsOwnBytes) {
  for (size_t size : {64u, 600000u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> want = Pattern(size, 3);
    ImageBytes buffer(want);
    // At the end, while growing: the source moves with the buffer.
    buffer.insert(buffer.end(), buffer.begin() + 5, buffer.begin() + static_cast<long>(size / 2));
    want.insert(want.end(), want.begin() + 5, want.begin() + static_cast<long>(size / 2));
    ASSERT_TRUE(Holds(buffer, want));
    // In the middle, the source straddling the place.
    buffer.insert(buffer.begin() + 10, buffer.begin() + 4, buffer.begin() + 30);
    want.insert(want.begin() + 10, want.begin() + 4, want.begin() + 30);
    ASSERT_TRUE(Holds(buffer, want));
  }
}

TEST(ImageBytesTest, PagesLeftByAnEmptiedBufferServeTheNext) {
  // One buffer emptied, the next ones of other sizes take its pages: each
  // holds exactly what was put in, whatever the pages held before.
  std::vector<uint8_t> big = Pattern(5u << 20, 9);
  {
    ImageBytes first(big);
    first.clear();
    EXPECT_TRUE(first.empty());
  }
  for (size_t size : {1u << 20, 8u << 20, 400000u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> want = Pattern(size, static_cast<uint8_t>(size >> 12));
    ImageBytes next;
    next.resize(size);
    std::copy(want.begin(), want.end(), next.begin());
    EXPECT_TRUE(Holds(next, want));
    ImageBytes copy = next;
    EXPECT_TRUE(copy == next);
    ImageBytes moved = std::move(copy);
    EXPECT_TRUE(Holds(moved, want));
    moved.release();
    EXPECT_EQ(moved.size(), 0u);
  }
  ImageBytes assigned;
  assigned = big;
  EXPECT_TRUE(Holds(assigned, big));
  assigned = std::vector<uint8_t>{1, 2, 3};
  EXPECT_TRUE(Holds(assigned, {1, 2, 3}));
}
