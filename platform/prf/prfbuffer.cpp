// Memory of the profile images. Small images live on the heap. A large one
// gets pages of its own, which grow by remapping: the kernel moves the
// pages, no byte is copied, and the old block is gone as the new one
// appears. The pages of an emptied image are kept, within a bound, for the
// next image to reuse.
#include "platform/prf/prfbuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

namespace prf {

namespace {

// Images from this size on get pages of their own.
constexpr size_t kMapMin = 256 * 1024;
// What is kept of closed images: a few blocks, this many bytes together.
constexpr size_t kKeepMax = 32u << 20;
constexpr size_t kKeepCount = 4;

size_t PageRound(size_t n) {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

struct Block {
  void* at = nullptr;
  size_t size = 0;
};

std::mutex gKeptMutex;
Block gKept[kKeepCount];
size_t gKeptBytes = 0;

// A kept block of at least `want` bytes (a multiple of the page size),
// and its size in `got`; null when none is kept.
void* TakeKept(size_t want, size_t& got) {
  Block block;
  {
    std::lock_guard<std::mutex> guard(gKeptMutex);
    Block* pick = nullptr;
    for (Block& b : gKept) {
      if (b.at == nullptr) continue;
      // The smallest that holds it, else the largest.
      if (pick == nullptr || (b.size >= want ? pick->size < want || b.size < pick->size : pick->size < b.size))
        pick = &b;
    }
    if (pick == nullptr) return nullptr;
    block = *pick;
    *pick = Block{};
    gKeptBytes -= block.size;
  }
  // A block much larger than needed gives its tail back.
  if (block.size > 2 * want + kMapMin || block.size < want) {
    void* p = ::mremap(block.at, block.size, want, block.size < want ? MREMAP_MAYMOVE : 0);
    if (p == MAP_FAILED) {
      ::munmap(block.at, block.size);
      return nullptr;
    }
    got = want;
    return p;
  }
  got = block.size;
  return block.at;
}

// The pages of a closed image, kept or given back.
void Keep(void* at, size_t size) {
  Block out{at, size};
  if (size <= kKeepMax) {
    std::lock_guard<std::mutex> guard(gKeptMutex);
    // The smallest kept blocks make room first.
    for (;;) {
      Block* empty = nullptr;
      Block* smallest = nullptr;
      for (Block& b : gKept) {
        if (b.at == nullptr) {
          empty = &b;
        } else if (smallest == nullptr || b.size < smallest->size) {
          smallest = &b;
        }
      }
      if (empty != nullptr && gKeptBytes + size <= kKeepMax) {
        *empty = {at, size};
        gKeptBytes += size;
        return;
      }
      if (smallest == nullptr || smallest->size > size) break;
      ::munmap(smallest->at, smallest->size);
      gKeptBytes -= smallest->size;
      *smallest = Block{};
    }
  }
  ::munmap(out.at, out.size);
}

}  // namespace

void ImageBytes::Grow(size_t n) {
  size_t want = std::max(n, capacity_ + capacity_ / 2);
  if (!mapped_ && want < kMapMin) {
    void* p = std::realloc(data_, want);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
    capacity_ = want;
    return;
  }
  want = PageRound(want);
  void* p = nullptr;
  if (mapped_) {
    p = ::mremap(data_, capacity_, want, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
  } else {
    size_t got = 0;
    p = TakeKept(want, got);
    if (p != nullptr) {
      want = got;
    } else {
      p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
    }
    if (size_ != 0) std::memcpy(p, data_, size_);
    std::free(data_);
  }
  data_ = static_cast<uint8_t*>(p);
  capacity_ = want;
  mapped_ = true;
}

void ImageBytes::Free(bool keep) noexcept {
  if (mapped_) {
    if (keep) {
      Keep(data_, capacity_);
    } else {
      ::munmap(data_, capacity_);
    }
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

}  // namespace prf
