// Bytes on their way to a stdio stream, gathered into large writes: messages
// can come by the million, and a write for each would cost more than the run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace mcuclean::cli {

// Bytes go out in the order they came: a piece that does not fit behind the
// ones waiting writes those out first, and a piece larger than `capacity`
// then goes out in a write of its own (with a capacity of 0, every piece at
// once). Nothing is written when the object goes: its owner writes out what
// waits. Not thread-safe; the owner's lock guards it.
class GatheredOutput {
 public:
  GatheredOutput(std::FILE* stream, size_t capacity);
  GatheredOutput(const GatheredOutput&) = delete;
  GatheredOutput& operator=(const GatheredOutput&) = delete;

  void append(std::string_view bytes);
  // `text` and a line end, never in two writes: a stop that ends the process
  // between writes leaves no line without its end.
  void appendLine(std::string_view text);
  // Hands what waits to the stream.
  void writeOut();
  // And flushes the stream: before the process ends by a stop.
  void writeOutAndFlush();

 private:
  std::FILE* stream_;
  const size_t capacity_;
  std::string waiting_;  // never longer than capacity_
};

}  // namespace mcuclean::cli
