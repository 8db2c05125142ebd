// Finding the next byte of a small fixed set: the skip that lets the
// literal-aware filters pass over the bytes that cannot change their state.
// Each search has a plain loop that states its rule and a vector form,
// compiled once per vector target ("strip/byte_search-inl.h") and chosen at
// run time like the filters' bulk paths; tests hold each target to the plain
// loop. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The plain rule: whether [p, end) holds a CR that is not right before an LF.
inline bool holdsCrNotBeforeLfScalar(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p == '\r' && (p + 1 == end || p[1] != '\n')) return true;
  return false;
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

// The same results on the best vector target. They never read outside
// [p, end) or the 64 bytes of the block.
const char* findAnyOf(const char* p, const char* end, const char* set, size_t count);
bool holdsCrNotBeforeLf(const char* p, const char* end);
void classMasks(const char* block, const char* classes, size_t count, uint64_t* masks);

template <char... Bytes>
inline const char* findAny(const char* p, const char* end) {
  static constexpr char kSet[] = {Bytes...};
  return findAnyOf(p, end, kSet, sizeof...(Bytes));
}

// The same search over one buffer with many stops: for each 64-byte block the
// positions of every byte of Classes are found at once, so that each stop only
// picks the next bit of the bytes it asks for. Every byte a search asks for
// must be one of Classes.
template <char... Classes>
class BlockIndex {
 public:
  BlockIndex(const char* begin, const char* end) : begin_(begin), end_(end) {}

  // The positions of Bytes in the 64-byte block that holds p, from p on: bit i
  // stands for block()[i]. p must lie before end.
  template <char... Bytes>
  uint64_t bitsFrom(const char* p) {
    static_assert(((indexOf(Bytes) < sizeof...(Classes)) && ...), "not one of the classes");
    reach(p);
    return (masks_[indexOf(Bytes)] | ...) & (~uint64_t{0} << (p - block_));
  }
  const char* block() const { return block_; }

  // Makes the block start at p, so that the next 64 bytes from p are seen at
  // once (a line that crosses the aligned blocks' boundary).
  void startBlockAt(const char* p) { load(p); }

  // The first byte in [p, end) that equals one of Bytes, or end.
  template <char... Bytes>
  const char* find(const char* p) {
    static_assert(((indexOf(Bytes) < sizeof...(Classes)) && ...), "not one of the classes");
    while (p < end_) {
      reach(p);
      const uint64_t hits = (masks_[indexOf(Bytes)] | ...) & (~uint64_t{0} << (p - block_));
      if (hits) return block_ + __builtin_ctzll(hits);
      p = block_ + 64;
    }
    return end_;
  }

 private:
  static constexpr char kClasses[sizeof...(Classes)] = {Classes...};
  static constexpr size_t indexOf(char c) {
    for (size_t i = 0; i < sizeof...(Classes); ++i)
      if (kClasses[i] == c) return i;
    return sizeof...(Classes);  // not a class: no valid index, so it fails to compile
  }

  // Loads the aligned block that holds p, unless the block in hand does.
  void reach(const char* p) {
    if (!block_ || p < block_ || p - block_ >= 64) load(begin_ + ((p - begin_) & ~size_t{63}));
  }

  void load(const char* block) {
    block_ = block;
    const size_t size = end_ - block < 64 ? end_ - block : 64;
    if (size == 64) {
      classMasks(block, kClasses, sizeof...(Classes), masks_);
    } else {
      classMasksScalar(block, size, kClasses, sizeof...(Classes), masks_);
    }
  }

  const char* const begin_;
  const char* const end_;
  const char* block_ = nullptr;
  uint64_t masks_[sizeof...(Classes)] = {};
};

}  // namespace mcuclean::search
