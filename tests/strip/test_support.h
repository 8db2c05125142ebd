// Helpers that let the core's tests speak in files, lines and bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "strip/bulk_paths.h"
#include "strip/file_system.h"
#include "strip/filters.h"
#include "strip/io_error.h"
#include "strip/quick_lines.h"

namespace mcuclean::testing {

// The code of the EInOutError that `action` throws, or 0 when it throws none.
template <class Action>
int codeOf(Action&& action) {
  try {
    action();
  } catch (const EInOutError& error) {
    return error.code();
  }
  return 0;
}

// Bytes as C-style text, so a stray CR, LF, NUL or Ctrl-Z is visible.
std::string escaped(std::string_view bytes);

// Runs `check` once on each vector target the filters' bulk paths have on this
// machine (the plain loop, where it is one of them), with a trace naming it.
template <class Check>
void forEachBulkTarget(Check check) {
  for (int64_t target : bulk::availableTargets()) {
    SCOPED_TRACE("bulk target " + bulk::targetName(target));
    const bulk::ScopedTarget only(target);
    check();
  }
}

// The bulk path over raw bytes, as the target receives them, in room of
// exactly the promised size.
std::string filterBulk(LineFilter& filter, std::string_view raw);

// The plain loop behind the bulk path of `remover`; `inside` is the C/C++
// block state before and after.
std::string plainBulk(Remover remover, std::string_view raw, bool& inside);

// Each line of raw through filterLine, each output followed by CR LF.
std::string filterPerLine(LineFilter& filter, std::string_view raw);

// Groups of one to five lines of raw, chosen by `random`, through the bulk
// path, and some through the per-line path (always a last piece without LF),
// the way a run mixes them.
std::string filterMixed(LineFilter& filter, std::string_view raw, std::mt19937& random);

// A fresh folder for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(std::string_view name) const;
  void writeFile(std::string_view name, std::string_view bytes) const;
  std::string readFile(std::string_view name) const;
  bool exists(std::string_view name) const;

  std::filesystem::path dir_;
};

std::string readWholeFile(const std::string& path);

// Makes `link` a symbolic link to `target`. Where the host may refuse this
// user links (Windows without the privilege; Wine always) a refusal is noted
// and gives false; elsewhere it fails the test.
bool symbolicLinkMade(const std::string& target, const std::string& link);

// The host file system, with faults that root cannot provoke with real files.
// Each hook, when set, is asked first; returning true means it has answered
// (errno set as the real call would).
class FaultyFileSystem : public FileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  int close(int fd) override;

  // open() fails with this errno for paths that end in `suffix`.
  void refuseOpen(std::string suffix, int err) {
    refusedSuffix_ = std::move(suffix);
    refuseErr_ = err;
  }
  // The read after `goodReads` successful ones fails with `err`.
  void failReadAfter(int goodReads, int err) {
    goodReads_ = goodReads;
    readErr_ = err;
  }
  // Every read delivers at most `bytes` bytes, as a pipe fed slowly does.
  void shortReads(size_t bytes) { readLimit_ = bytes; }
  // Every read throws std::bad_alloc, as an allocation on the way would.
  void runOutOfMemoryOnRead() { readsRunOutOfMemory_ = true; }
  // Every write hands over at most `bytes` bytes.
  void shortWrites(size_t bytes) { writeLimit_ = bytes; }
  // Writes fail with `err` once `bytes` bytes have been written in all.
  void failWritesAfter(size_t bytes, int err) {
    writeBudget_ = bytes;
    writeErr_ = err;
  }
  // Writes take no byte once `bytes` bytes have been written in all: they
  // return 0 with errno 0, as a full disk may answer.
  void fillUpAfter(size_t bytes) { failWritesAfter(bytes, 0); }
  void failClose(int err) { closeErr_ = err; }

  int reads = 0;
  int writes = 0;
  size_t written = 0;

 private:
  std::string refusedSuffix_;
  int refuseErr_ = 0;
  int goodReads_ = -1;
  size_t readLimit_ = 0;
  bool readsRunOutOfMemory_ = false;
  int readErr_ = 0;
  size_t writeLimit_ = 0;
  size_t writeBudget_ = static_cast<size_t>(-1);
  int writeErr_ = 0;
  int closeErr_ = 0;
};

// Calls check(from, end) for every start `from` in text and, from each, the
// ends 1, 2, 63, 64, 65 and 66 bytes behind it and the text's own end (none
// behind the text's): the windows a block's marks are found in, up to and
// over the 64 bytes and the input's end. Stops at the first fatal failure.
template <class Check>
void forEachWindow(const std::string& text, Check check) {
  const char* const begin = text.data();
  for (size_t from = 0; from < text.size(); ++from) {
    for (size_t size : {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{66},
                        text.size() - from}) {
      check(begin + from, begin + (from + size < text.size() ? from + size : text.size()));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The bits of a block's marks as text, one field after another, so that a
// failing comparison of two shows which mark differs.
std::string marksText(const QuickMarks& m);

}  // namespace mcuclean::testing
