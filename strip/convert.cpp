#include "strip/convert.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "strip/ascii_case.h"
#include "strip/comment_keeper.h"
#include "strip/filter_choice.h"
#include "strip/io_error.h"
#include "strip/kept_report.h"
#include "strip/line_reader.h"
#include "strip/line_writer.h"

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

// Bulk output is produced a block of lines at a time, so that the writer's
// buffer stays small whatever the reader's batch holds.
constexpr size_t kBulkPiece = 256 * 1024;

// The first lines of `lines` (whole lines ending in LF) up to about
// kBulkPiece bytes: at least one line, however long.
std::string_view leadingPiece(std::string_view lines) {
  if (lines.size() <= kBulkPiece) return lines;
  if (const void* lf = memrchr(lines.data(), '\n', kBulkPiece))
    return lines.substr(0, static_cast<const char*>(lf) - lines.data() + 1);
  const void* lf = std::memchr(lines.data() + kBulkPiece, '\n', lines.size() - kBulkPiece);
  return lines.substr(0, static_cast<const char*>(lf) - lines.data() + 1);
}

void filterInBulk(std::string_view lines, LineFilter& filter, LineWriter& writer) {
  while (!lines.empty()) {
    const std::string_view piece = leadingPiece(lines);
    char* out = writer.reserve(maxBulkOutput(piece.size()));
    writer.commit(filter.filterLines(piece, out) - out);
    lines.remove_prefix(piece.size());
  }
}

// Converts every line of the source into the target. Most lines go through the
// filter's bulk path; the last line of each batch goes through the per-line
// path, which leaves it extended in lastLine and its text in lastOutput.
void convertLines(LineReader& reader, LineWriter& writer, LineFilter& filter, std::string& lastLine,
                  std::string& lastOutput) {
  // A line whose output lacks a byte held for the next line is written once
  // it is known whether one follows.
  bool held = false;
  for (LineBatch batch = reader.readLines(); batch.hasLines; batch = reader.readLines()) {
    if (held) writer.writeLine(lastOutput);
    filterInBulk(batch.wholeLines, filter, writer);
    filter.filterLine(batch.extendedLastLine, lastOutput);
    held = filter.holdsByteForNextLine();
    if (!held) writer.writeLine(lastOutput);
    // Copied once the filter is done with it: a long line is not held twice
    // while it is filtered.
    lastLine.assign(batch.extendedLastLine);
  }
  if (held) {
    filter.putBackHeldByte(lastOutput);
    writer.writeLine(lastOutput);
  }
}

// Lines as the reader gives them (CRs still in, each ending in LF), each
// extended by one space where it lies: its CRs dropped in place and its LF,
// or the last dropped byte, becoming the space, so that a long line is not
// copied.
template <class OnLine>
void forEachExtendedLine(char* lines, size_t size, OnLine onLine) {
  char* const end = lines + size;
  while (lines < end) {
    char* const lf = static_cast<char*>(std::memchr(lines, '\n', end - lines));
    char* out = static_cast<char*>(std::memchr(lines, '\r', lf - lines));
    if (!out) out = lf;
    for (const char* in = out; in < lf; ++in)
      if (*in != '\r') *out++ = *in;
    *out = ' ';
    onLine(std::string_view(lines, out + 1 - lines));
    lines = lf + 1;
  }
}

// Keeping comments takes every line through the readers one by one; a line
// is written once the comments it holds are decided.
template <class Keeper>
void convertKeeping(LineReader& reader, LineWriter& writer, Keeper& keeper, Outcome& outcome) {
  const KeptLineSink write = [&](std::string& output, KeptSpans&) {
    writer.writeLine(output);
    outcome.lastOutput = std::move(output);
  };
  for (LineBatch batch = reader.readLines(); batch.hasLines; batch = reader.readLines()) {
    forEachExtendedLine(batch.wholeLinesInPlace, batch.wholeLines.size(),
                        [&](std::string_view line) { keeper.addLine(line, write); });
    keeper.addLine(batch.extendedLastLine, write);
    // Copied once the keeper is done with it, as convertLines does.
    outcome.lastLine.assign(batch.extendedLastLine);
  }
  keeper.finish(write);
  outcome.keptComments = keeper.keptComments();
}

void convertOpened(Remover remover, const std::string& source, const std::string& target,
                   const Options& options, LineReader& reader, LineWriter& writer,
                   Outcome& outcome) {
  if (options.keep.any() && options.onWarning) {
    KeptReport report(remover, options);
    reader.open(source);
    writer.open(target, reader.identity());
    convertKeeping(reader, writer, report, outcome);
  } else if (options.keep.any()) {
    CommentKeeper keeper(makeCommentReaderFor(remover, options), options.keep, false);
    reader.open(source);
    writer.open(target, reader.identity());
    convertKeeping(reader, writer, keeper, outcome);
  } else {
    const std::unique_ptr<LineFilter> filter = makeFilterFor(remover, options);
    reader.open(source);
    writer.open(target, reader.identity());
    convertLines(reader, writer, *filter, outcome.lastLine, outcome.lastOutput);
  }
  reader.close();
  writer.close();
}

Outcome convertFile(Remover remover, const std::string& source, const std::string& target,
                    const Options& options, FileSystem& fs) {
  Outcome outcome;
  LineReader reader(fs);
  LineWriter writer(fs);
  try {
    convertOpened(remover, source, target, options, reader, writer, outcome);
  } catch (...) {
    // A block written behind the conversion failed before whatever failed
    // here: that failure is the first, as it would be had it been written
    // on the spot.
    writer.throwEarlierFailure();
    throw;
  }
  return outcome;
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
  // Running out of memory ends the run like a failed file operation: the
  // files are closed on the way out, the target holding every line before.
  try {
    return convertFile(remover, source, target, options, fs);
  } catch (const std::bad_alloc&) {
    throw EInOutError(io_code::kOutOfMemory);
  }
}

}  // namespace mcuclean
