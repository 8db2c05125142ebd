// A growing array for what waits in memory in bulk. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace mcuclean {

// An array of trivially copyable values in memory from realloc, which moves a
// large block by remapping its pages: growing it never holds an old and a new
// copy at once, as a std::vector's growth does.
template <class T>
class HeldArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  HeldArray() = default;
  ~HeldArray() { std::free(data_); }
  HeldArray(const HeldArray&) = delete;
  HeldArray& operator=(const HeldArray&) = delete;
  HeldArray(HeldArray&& other) noexcept { swap(other); }
  HeldArray& operator=(HeldArray&& other) noexcept {
    HeldArray(std::move(other)).swap(*this);
    return *this;
  }
  void swap(HeldArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  // Throws std::bad_alloc when the room cannot be had.
  void append(const T* values, size_t count) {
    if (count == 0) return;
    if (size_ + count > capacity_) grow(size_ + count);
    std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
  }
  void push_back(const T& value) { append(&value, 1); }

  // Keeps the first `count` values.
  void truncate(size_t count) {
    if (count < size_) size_ = count;
  }

  // Empties the array; the memory of a large one goes back.
  void clear() {
    size_ = 0;
    if (capacity_ * sizeof(T) > kKeptBytes) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
    }
  }

 private:
  static constexpr size_t kKeptBytes = 64 * 1024;

  void grow(size_t needed) {
    size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
    if (capacity < needed) capacity = needed;
    T* grown = static_cast<T*>(std::realloc(data_, capacity * sizeof(T)));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace mcuclean
