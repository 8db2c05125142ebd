#include "strip/convert.h"

#include <cstring>
#include <cwchar>

#include "strip/io_error.h"
#include "strip/line_reader.h"
#include "strip/line_writer.h"
#include "strip/literal_filters.h"

namespace mcuclean {

namespace {

constexpr std::string_view kAlwaysAccepted = "txt";

// Byte offsets where the last (up to) three characters of `path` start.
size_t startOfLastThreeCharacters(std::string_view path) {
  size_t starts[3] = {0, 0, 0};
  size_t count = 0;
  std::mbstate_t state{};
  size_t at = 0;
  while (at < path.size()) {
    starts[count % 3] = at;
    ++count;
    const size_t length = std::mbrtowc(nullptr, path.data() + at, path.size() - at, &state);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
      // An invalid byte is a character of its own, and so is each byte of a
      // sequence cut off by the end of the path.
      state = std::mbstate_t{};
      at += 1;
    } else {
      at += length == 0 ? 1 : length;
    }
  }
  return count < 3 ? 0 : starts[count % 3];
}

bool equalsFoldingAsciiCapitals(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() != lowerSuffix.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerSuffix[i]) return false;
  }
  return true;
}

// Where the last line of a run of whole lines starts.
size_t startOfLastLine(std::string_view lines) {
  size_t searchEnd = lines.size();
  if (searchEnd > 0 && lines.back() == '\n') --searchEnd;
  const void* lf = memrchr(lines.data(), '\n', searchEnd);
  return lf ? static_cast<const char*>(lf) - lines.data() + 1 : 0;
}

void assignWithoutCrOrLf(std::string& line, std::string_view raw) {
  line.clear();
  for (char c : raw)
    if (c != '\r' && c != '\n') line.push_back(c);
}

// Converts every line of the source into the target. Most lines go through the
// filter's bulk path; the last line of each run of lines goes through the
// per-line path, which leaves it in lastLine and its output in lastOutput. A
// character device gets every line through the per-line path, so that it
// receives each line as soon as it is converted.
void convertLines(LineReader& reader, LineWriter& writer, LineFilter& filter,
                  std::string& lastLine, std::string& lastOutput) {
  for (;;) {
    const bool done = reader.atEnd();
    ioCheck();
    if (done) return;
    std::string_view lines = reader.readLines();
    ioCheck();
    if (!writer.flushesEveryLine()) {
      const std::string_view bulk = lines.substr(0, startOfLastLine(lines));
      if (!bulk.empty()) {
        char* out = writer.reserve(maxBulkOutput(bulk.size()));
        writer.commit(filter.filterLines(bulk, out) - out);
        ioCheck();
        lines.remove_prefix(bulk.size());
      }
    }
    while (!lines.empty()) {
      const void* lf = std::memchr(lines.data(), '\n', lines.size());
      const size_t size = lf ? static_cast<const char*>(lf) - lines.data() + 1 : lines.size();
      assignWithoutCrOrLf(lastLine, lines.substr(0, size));
      lines.remove_prefix(size);
      lastLine.push_back(' ');
      filter.filterLine(lastLine, lastOutput);
      writer.writeLine(lastOutput);
      ioCheck();
    }
  }
}

// After a failure has been raised: close both files, the target's buffered
// lines first, without letting a second failure hide the first.
void closeAfterFailure(LineReader& reader, LineWriter& writer) {
  reader.close();
  writer.close();
  clearPendingIoCode();
}

}  // namespace

std::string_view messageFor(RunResult result) {
  switch (result) {
    case RunResult::Done:
      return kCompletionMessage;
    case RunResult::KindRefused:
      return kFormatMessage;
    case RunResult::NoTarget:
      return kPathMessage;
  }
  return kCompletionMessage;
}

bool fileKindAccepted(std::string_view path, std::string_view ownSuffix) {
  const std::string_view lastThree = path.substr(startOfLastThreeCharacters(path));
  return equalsFoldingAsciiCapitals(lastThree, ownSuffix) ||
         equalsFoldingAsciiCapitals(lastThree, kAlwaysAccepted);
}

Outcome convert(Remover remover, const std::string& source, const std::string& target,
                const Options& options) {
  Outcome outcome;
  if (options.checkFileKind && !fileKindAccepted(source, removerInfo(remover).ownSuffix)) {
    outcome.result = RunResult::KindRefused;
    return outcome;
  }
  if (target.empty()) {
    outcome.result = RunResult::NoTarget;
    return outcome;
  }
  FileSystem& fs = options.fileSystem ? *options.fileSystem : hostFileSystem();
  const std::unique_ptr<LineFilter> filter = makeFilterFor(remover, options);
  LineReader reader(fs);
  LineWriter writer(fs);
  try {
    reader.open(source);
    ioCheck();
    writer.open(target, &reader);
    ioCheck();
    convertLines(reader, writer, *filter, outcome.lastLine, outcome.lastOutput);
    reader.close();
    ioCheck();
    writer.close();
    ioCheck();
  } catch (const EInOutError&) {
    closeAfterFailure(reader, writer);
    throw;
  }
  return outcome;
}

}  // namespace mcuclean
