// Finding the next byte of a small fixed set: the skip that lets the
// literal-aware filters pass over the bytes that cannot change their state.
// Each search has a plain loop that states its rule and a vector form,
// compiled once per vector target ("strip/byte_search-inl.h") and chosen at
// run time like the filters' bulk paths; tests hold each target to the plain
// loop. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mcuclean::search {

// The plain rule: the first byte in [p, end) that equals one of set[0..count),
// or end.
inline const char* findAnyOfScalar(const char* p, const char* end, const char* set, size_t count) {
  for (; p < end; ++p)
    for (size_t c = 0; c < count; ++c)
      if (*p == set[c]) return p;
  return end;
}

template <char... Bytes>
inline const char* findAnyScalar(const char* p, const char* end) {
  for (; p < end; ++p) {
    const char c = *p;
    if (((c == Bytes) || ...)) return p;
  }
  return end;
}

// The plain rule: masks[c] gets bit i set where block[i] == classes[c], for i
// below size (at most 64).
inline void classMasksScalar(const char* block, size_t size, const char* classes, size_t count,
                             uint64_t* masks) {
  for (size_t c = 0; c < count; ++c) {
    uint64_t mask = 0;
    for (size_t i = 0; i < size; ++i)
      if (block[i] == classes[c]) mask |= uint64_t{1} << i;
    masks[c] = mask;
  }
}

// The plain rule: the first place in [p, end) where `needle` (at least one
// byte) starts, or end.
inline const char* findStringScalar(const char* p, const char* end, std::string_view needle) {
  for (; static_cast<size_t>(end - p) >= needle.size(); ++p)
    if (std::memcmp(p, needle.data(), needle.size()) == 0) return p;
  return end;
}

// The same result on the best vector target. It never reads outside [p, end).
const char* findString(const char* p, const char* end, std::string_view needle);

// The same result on the best vector target. It never reads outside [p, end).
const char* findAnyOf(const char* p, const char* end, const char* set, size_t count);

template <char... Bytes>
inline const char* findAny(const char* p, const char* end) {
  static constexpr char kSet[] = {Bytes...};
  return findAnyOf(p, end, kSet, sizeof...(Bytes));
}

// The plain rule: classMasksScalar for each of `blocks` whole 64-byte blocks
// from p, block b's masks at masks[b * count].
inline void classMasksOfBlocksScalar(const char* p, size_t blocks, const char* classes,
                                     size_t count, uint64_t* masks) {
  for (size_t b = 0; b < blocks; ++b)
    classMasksScalar(p + 64 * b, 64, classes, count, masks + b * count);
}

void classMasksOfBlocks(const char* p, size_t blocks, const char* classes, size_t count,
                        uint64_t* masks);

// The blocks whose masks a BlockIndex finds in one go.
inline constexpr size_t kRunBlocks = 32;

// The same search over one buffer with many stops: the positions of every
// byte of Classes are found at once for a run of 64-byte blocks, so that each
// stop only picks the next bit of the bytes it asks for, and a line is seen
// whole from its start wherever it lies in its block. Every byte a search asks
// for must be one of Classes.
template <char... Classes>
class BlockIndex {
  static constexpr size_t kCount = sizeof...(Classes);
  // The most blocks whose masks are found in one go; one more is found behind
  // them, so that the 64 bytes from any byte of the run are at hand.
  static constexpr size_t kRun = kRunBlocks;

 public:
  // runBlocks (1 to kRunBlocks): the blocks found in one go. Fewer suit an
  // index that only a few scattered stops ask.
  BlockIndex(const char* begin, const char* end, size_t runBlocks = kRunBlocks)
      : begin_(begin),
        end_(end),
        runBlocks_(runBlocks < 1      ? 1
                   : runBlocks < kRun ? runBlocks
                                      : kRun) {}

  // The 64 bytes from a position, one bit per byte: bit i stands for p[i].
  // Bytes at or behind the end give no bits.
  class Window {
   public:
    template <char... Bytes>
    uint64_t bits() const {
      static_assert(((indexOf(Bytes) < kCount) && ...), "not one of the classes");
      const uint64_t low = (here_[indexOf(Bytes)] | ...);
      const uint64_t high = (here_[kCount + indexOf(Bytes)] | ...);
      // Two shifts, so that a shift by 0 takes nothing from the next block.
      return low >> shift_ | (high << (63 - shift_)) << 1;
    }
    // Whether the byte 64 bytes from the position is one of Bytes.
    template <char... Bytes>
    bool beyond() const {
      static_assert(((indexOf(Bytes) < kCount) && ...), "not one of the classes");
      return ((here_[kCount + indexOf(Bytes)] | ...) >> shift_) & 1;
    }

   private:
    friend class BlockIndex;
    Window(const uint64_t* here, unsigned shift) : here_(here), shift_(shift) {}
    const uint64_t* here_;  // the masks of the block that holds the position, then the next's
    unsigned shift_;        // the position in its block
  };

  // The same for a p that lies a multiple of 64 bytes from begin.
  Window blockAt(const char* p) {
    reach(p);
    return Window(masks_ + ((p - run_) >> 6) * kCount, 0);
  }

  // p must lie before end.
  Window windowAt(const char* p) {
    reach(p);
    const size_t offset = p - run_;
    return Window(masks_ + (offset >> 6) * kCount, offset & 63);
  }

  // The first byte in [p, end) that equals one of Bytes, or end.
  template <char... Bytes>
  const char* find(const char* p) {
    static_assert(((indexOf(Bytes) < kCount) && ...), "not one of the classes");
    while (p < end_) {
      reach(p);
      const size_t offset = p - run_;
      const uint64_t* here = masks_ + (offset >> 6) * kCount;
      const uint64_t hits = (here[indexOf(Bytes)] | ...) & (~uint64_t{0} << (offset & 63));
      const char* block = run_ + (offset & ~size_t{63});
      if (hits) return block + __builtin_ctzll(hits);
      p = block + 64;
    }
    return end_;
  }

 private:
  static constexpr char kClasses[kCount] = {Classes...};
  static constexpr size_t indexOf(char c) {
    for (size_t i = 0; i < kCount; ++i)
      if (kClasses[i] == c) return i;
    return kCount;  // not a class: no valid index, so it fails to compile
  }

  // Finds the masks of the run whose first block holds p, unless the run in
  // hand holds it.
  void reach(const char* p) {
    if (!run_ || p < run_ || static_cast<size_t>(p - run_) >= runBlocks_ * 64)
      load(begin_ + ((p - begin_) & ~size_t{63}));
  }

  void load(const char* run) {
    run_ = run;
    const size_t remaining = end_ - run;
    const size_t whole = remaining / 64 < runBlocks_ + 1 ? remaining / 64 : runBlocks_ + 1;
    classMasksOfBlocks(run, whole, kClasses, kCount, masks_);
    if (whole == runBlocks_ + 1) return;
    classMasksScalar(run + 64 * whole, remaining - 64 * whole, kClasses, kCount,
                     masks_ + whole * kCount);
    for (size_t i = (whole + 1) * kCount; i < (runBlocks_ + 1) * kCount; ++i) masks_[i] = 0;
  }

  const char* const begin_;
  const char* const end_;
  const size_t runBlocks_;
  const char* run_ = nullptr;
  uint64_t masks_[(kRun + 1) * kCount] = {};
};

}  // namespace mcuclean::search
