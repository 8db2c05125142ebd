// The tree form's message stream: whole lines, one writer at a time, a
// progress bar kept below them, and each file's lines in the walk's order
// whatever order the files are finished in.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mcuclean::tree {

class Messages {
 public:
  Messages(std::FILE* stream, bool progress) : stream_(stream), progress_(progress) {}

  // A line not tied to one file (the walk's, the folders', the run's own).
  void line(std::string_view text);

  // Files are numbered 0..count-1 in the walk's order. The lines of the
  // lowest unfinished file go out at once; a later file's wait in memory
  // until every file before it is finished.
  void expectFiles(size_t count);
  void fileLine(size_t file, std::string_view text);
  void fileDone(size_t file);

  void drawBar(std::string_view bar);
  void clearBar();

 private:
  void writeLineLocked(std::string_view text);
  void clearBarLocked();

  std::FILE* stream_;
  bool progress_;
  bool barShown_ = false;
  std::mutex mutex_;
  struct Pending {
    std::string lines;
    bool done = false;
  };
  std::vector<Pending> pending_;
  size_t head_ = 0;  // the lowest unfinished file
};

}  // namespace mcuclean::tree
