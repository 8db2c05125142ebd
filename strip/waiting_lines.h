// Lines that wait in order, taken off from the front. Internal to the core.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "strip/held_array.h"

namespace mcuclean {

// Lines in one arena: a line costs its bytes and where it ends, and those
// taken off go once they are as many as those left, so that a queue that
// never empties still holds only what waits. The lines follow one another in
// the arena, so a stretch of them may be read as one piece of text.
//
// Each line also has a number, counting every line ever put on or passed
// over, so that several readers of the same lines can share one store and
// find a line by its number.
class WaitingLines {
 public:
  size_t size() const { return ends_.size() - head_; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](size_t index) const {
    const size_t k = head_ + index;
    const size_t begin = k == 0 ? 0 : ends_[k - 1];
    return {bytes_.data() + begin, ends_[k] - begin};
  }
  std::string_view front() const { return (*this)[0]; }
  void push_back(std::string_view line) {
    compact();
    bytes_.append(line.data(), line.size());
    ends_.push_back(bytes_.size());
    ++next_;
  }
  void pop_front() {
    if (++head_ == ends_.size()) {
      head_ = 0;
      bytes_.clear();
      ends_.clear();
    }
  }

  // The number the next line put on gets.
  size_t nextNumber() const { return next_; }
  // The number of the front line, when there is one.
  size_t frontNumber() const { return next_ - size(); }
  bool holdsNumber(size_t number) const { return number >= frontNumber() && number < next_; }
  std::string_view numbered(size_t number) const { return (*this)[number - frontNumber()]; }
  // The last byte of a line, which a reader may change and put back.
  char& lastByteOf(size_t number) { return bytes_[ends_[head_ + number - frontNumber()] - 1]; }
  // Puts `line` on as line `number` unless it is there already; the lines
  // before it must be on or passed over.
  void putOn(size_t number, std::string_view line) {
    if (number == next_) push_back(line);
  }
  // The next line never waits: it only takes its number. Only when empty.
  void passOver() { ++next_; }
  // Takes off every line; the numbering goes on.
  void popAll() {
    head_ = 0;
    bytes_.clear();
    ends_.clear();
  }

 private:
  // The lines taken off go once they are at least as many as those left.
  void compact() {
    if (head_ < 64 || 2 * head_ < ends_.size()) return;
    const size_t from = ends_[head_ - 1];
    std::memmove(bytes_.data(), bytes_.data() + from, bytes_.size() - from);
    bytes_.truncate(bytes_.size() - from);
    const size_t left = ends_.size() - head_;
    for (size_t k = 0; k < left; ++k) ends_[k] = ends_[head_ + k] - from;
    ends_.truncate(left);
    head_ = 0;
  }

  HeldArray<char> bytes_;
  HeldArray<size_t> ends_;
  size_t head_ = 0;
  size_t next_ = 0;
};

}  // namespace mcuclean
