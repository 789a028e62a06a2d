// The bytes of a profile as this process holds them. Unlike a vector the
// buffer leaves new bytes as they are when it grows (every byte is read
// from the file or written by the engine before anything looks at it), and
// a large buffer grows by remapping its pages, so that the bytes are never
// copied and the old and the new block never exist at once. The pages of
// a large image that is emptied are kept for the next one (a few, within
// a bound): fresh pages cost the kernel a fault and a clearing each, which
// takes longer than reading the file into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace prf {

class ImageBytes {
 public:
  using value_type = uint8_t;
  using size_type = size_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  ImageBytes() = default;
  ImageBytes(const uint8_t* first, const uint8_t* last) { Append(first, static_cast<size_t>(last - first)); }
  explicit ImageBytes(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
  ImageBytes(const ImageBytes& other) { Append(other.data_, other.size_); }
  ImageBytes(ImageBytes&& other) noexcept { Take(other); }
  ImageBytes& operator=(const ImageBytes& other) {
    if (this != &other) Assign(other.data_, other.size_);
    return *this;
  }
  ImageBytes& operator=(ImageBytes&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ImageBytes& operator=(const std::vector<uint8_t>& bytes) {
    Assign(bytes.data(), bytes.size());
    return *this;
  }
  ~ImageBytes() { Free(); }

  uint8_t* data() noexcept { return data_; }
  const uint8_t* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  uint8_t& operator[](size_t i) noexcept { return data_[i]; }
  const uint8_t& operator[](size_t i) const noexcept { return data_[i]; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }

  // New bytes are left uninitialised; the caller fills them.
  void resize(size_t n) {
    if (n > capacity_) Grow(n);
    size_ = n;
  }
  void reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  // Empties the buffer; large pages are kept for the next image.
  void clear() noexcept { Free(); }
  // Empties the buffer and gives its memory back to the system.
  void release() noexcept { Free(false); }
  void push_back(uint8_t b) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = b;
  }
  void assign(const uint8_t* first, const uint8_t* last) { Assign(first, static_cast<size_t>(last - first)); }

  // The bytes of a contiguous range (which may lie in this buffer) put in
  // before `pos`.
  template <std::contiguous_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto n = static_cast<size_t>(last - first);
    const auto at = static_cast<size_t>(pos - data_);
    if (n == 0) return data_ + at;
    const auto* src = reinterpret_cast<const uint8_t*>(std::to_address(first));
    // A range of this buffer moves with it when it grows, or when the
    // bytes behind `pos` move up.
    if (data_ != nullptr && src >= data_ && src < data_ + size_) {
      if (at != size_) {
        std::vector<uint8_t> copy(src, src + n);
        return insert(pos, copy.data(), copy.data() + n);
      }
      const auto srcAt = static_cast<size_t>(src - data_);
      if (size_ + n > capacity_) Grow(size_ + n);
      src = data_ + srcAt;
    } else if (size_ + n > capacity_) {
      Grow(size_ + n);
    }
    if (at != size_) std::memmove(data_ + at + n, data_ + at, size_ - at);
    std::memmove(data_ + at, src, n);
    size_ += n;
    return data_ + at;
  }

  bool operator==(const ImageBytes& other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
  }

 private:
  void Append(const uint8_t* p, size_t n) {
    if (n == 0) return;
    resize(size_ + n);
    std::memcpy(data_ + size_ - n, p, n);
  }
  void Assign(const uint8_t* p, size_t n) {
    if (n > capacity_) {
      Free();
      Grow(n);
    }
    if (n != 0) std::memmove(data_, p, n);
    size_ = n;
  }
  void Take(ImageBytes& other) noexcept {
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    other.mapped_ = false;
  }
  void Grow(size_t n);
  void Free(bool keep = true) noexcept;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool mapped_ = false;  // pages of its own rather than a heap block
};

}  // namespace prf
