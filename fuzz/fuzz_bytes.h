// Fuzz input read as a stream of bytes and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads input bytes in order; past the end every byte reads as 0.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T value() {
    unsigned char bytes[sizeof(T)];
    for (unsigned char& b : bytes) {
      b = next();
    }
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
