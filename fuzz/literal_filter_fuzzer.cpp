// The literal-aware filters of the three removers, the Pascal reading with its
// comments removed, and the warning reports that compare them with the default
// filters.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "strip/filter_choice.h"
#include "strip/pascal_reading.h"
#include "strip/pascal_report.h"
#include "strip/pascal_scans.h"
#include "strip/warning_report.h"
#include "tests/strip/spliced_comment.h"

namespace mcuclean::fuzz {
namespace {

constexpr Remover kRemovers[] = {Remover::A51, Remover::Delphi, Remover::Cpp};

// Every byte of `output` is one of the line's, or the one space a block
// comment (or the line end) leaves.
bool onlyBytesOf(std::string_view output, std::string_view line) {
  for (char c : output)
    if (c != ' ' && line.find(c) == std::string_view::npos) return false;
  return true;
}

// A line of a directive that ends inside a block comment ends in a splice,
// its own or one the reading writes.
std::string_view withoutDirectiveSplice(std::string_view output) {
  return !output.empty() && output.back() == '\\' ? output.substr(0, output.size() - 1) : output;
}

// A '/' that a splice cut off from what follows it is written at the start
// of the next line, behind the splice, which the line before still ends in
// (blanks aside).
std::string_view withoutCarriedSlash(std::string_view output, const std::string* before) {
  if (!before || output.empty() || output.front() != '/') return output;
  const size_t last = before->find_last_not_of(" \t\v\f");
  if (last == std::string::npos || (*before)[last] != '\\') return output;
  return output.substr(1);
}

void checkLiteralFilter(Remover remover, const std::vector<RawLine>& lines, Input& input) {
  // C/C++ with inline assembler's comments half the time.
  const bool asmComments = remover == Remover::Cpp && input.choices.below(2) == 0;
  const auto filter = makeLiteralFilter(remover, true, false, asmComments);
  std::vector<std::string> outputs;
  for (const RawLine& line : lines) {
    std::string output = filterOneLine(*filter, line, Nul::Kept);
    if (remover == Remover::Cpp) {
      const std::string* before = outputs.empty() ? nullptr : &outputs.back();
      require(onlyBytesOf(withoutDirectiveSplice(withoutCarriedSlash(output, before)), line.line),
              "output byte that is not in the line", line.raw);
    } else {
      // A line-comment filter keeps a beginning of the extended line.
      require((line.line + ' ').compare(0, output.size(), output) == 0,
              "output is not a beginning of the line", line.raw);
    }
    outputs.push_back(std::move(output));
  }
  // Half the time the mixed run takes every line byte event by byte event, so
  // the one-step path for usual lines is held against that scan.
  const auto mixed =
      makeLiteralFilter(remover, /*quickLines=*/input.choices.below(2) != 0, false, asmComments);
  requireBulkAgrees(*mixed, lines, input, outputs, Nul::Kept);
}

// The Pascal reading with its comments removed, with or without columns, in a
// mode that nests or not: one line out per line in, no byte but the line's
// and the removed comments' blanks, the bulk path as the per-line one.
void checkPascalReading(const std::vector<RawLine>& lines, Input& input) {
  PascalReading reading;
  reading.mode = input.choices.below(2) == 0 ? PascalMode::Delphi : PascalMode::ObjFpc;
  reading.removeComments = true;
  reading.keepColumns = input.choices.below(2) == 0;
  const auto filter = makePascalFilter(reading);
  std::vector<std::string> outputs;
  for (const RawLine& line : lines) {
    std::string output = filterOneLine(*filter, line, Nul::Kept);
    require(onlyBytesOf(output, line.line), "output byte that is not in the line", line.raw);
    outputs.push_back(std::move(output));
  }
  reading.quickLines = input.choices.below(2) != 0;
  const auto mixed = makePascalFilter(reading);
  requireBulkAgrees(*mixed, lines, input, outputs, Nul::Kept);
}

// Delphi's report compares what the compiler reads in both outputs: the bulk
// path reports the lines the per-line path does.
void checkPascalReport(const std::vector<RawLine>& lines, Input& input) {
  Options options;
  options.literals = input.choices.below(2) == 0;
  std::vector<size_t> reported, byLine;
  options.onWarning = [&](const Warning& w) { reported.push_back(w.line); };
  runMixed(*makeFilterFor(Remover::Delphi, options), lines, input.choices);
  options.onWarning = [&](const Warning& w) { byLine.push_back(w.line); };
  const auto perLine = makeFilterFor(Remover::Delphi, options);
  for (const RawLine& line : lines)
    filterOneLine(*perLine, line, options.literals ? Nul::Kept : Nul::Cut);
  require(reported == byLine, "bulk and per-line reports differ", input.bytes);
}

// In sections of a few bytes, so that a bulk piece holds several, some only
// surveyed and some read the default way too: the report names the lines,
// columns and causes the per-line path does, which reads every line both
// ways, and writes the default output.
void checkPascalSections(const std::vector<RawLine>& lines, Input& input) {
  const PascalMode mode = input.choices.below(2) == 0 ? PascalMode::Delphi : PascalMode::ObjFpc;
  std::vector<std::string> bySections, everyLine;
  const auto collect = [](std::vector<std::string>& into) {
    return [&into](const Warning& w) {
      into.push_back(std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + w.text);
    };
  };
  const auto sections =
      makePascalReport(makeLineFilter(Remover::Delphi), nullptr, mode, collect(bySections), true,
                       false, 1 + input.choices.below(64));
  const std::string written = runMixed(*sections, lines, input.choices);
  const auto perLine = makePascalReport(makeLineFilter(Remover::Delphi), nullptr, mode,
                                        collect(everyLine), true, false);
  const auto textual = makeLineFilter(Remover::Delphi);
  std::string expected;
  for (const RawLine& line : lines) {
    filterOneLine(*perLine, line);
    expected += filterOneLine(*textual, line) + "\r\n";
  }
  require(bySections == everyLine, "sections report other warnings than every line", input.bytes);
  require(written == expected, "the report writes another output than the default", input.bytes);
}

// The plain lines' vector scan stops where its plain rule does, from any start.
void checkPlainLines(std::string_view bytes, Input& input) {
  const std::vector<int64_t> targets = bulk::availableTargets();
  const bulk::ScopedTarget only(targets[input.choices.below(targets.size())]);
  const char* const end = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p < end; p += 1 + input.choices.below(16)) {
    size_t vectorLines = 0, plainLines = 0;
    const char* vectorStop = pascal::plainLinesEnd(p, end, vectorLines);
    const char* plainStop = pascal::plainLinesEndScalar(p, end, plainLines);
    require(vectorStop == plainStop && vectorLines == plainLines,
            "the plain lines' vector scan stops elsewhere than its rule", bytes);
  }
}

// The report names exactly the lines whose two outputs differ in more than
// blanks, the A51 lines whose comment ends in a backslash and the C/C++ lines
// where the per-line reading notes a cause that stands alone, and writes
// what the reading it writes gives. Its sections are a few bytes here, so
// that a bulk piece holds several: some read the default way, some not.
void checkReport(Remover remover, const std::vector<RawLine>& lines, Input& input) {
  std::vector<size_t> reported;
  const bool literals = input.choices.below(2) == 0;
  const bool quick = input.choices.below(4) != 0;
  const size_t sectionBytes = 1 + input.choices.below(64);
  const auto report = makeReportingFilter(
      makeLineFilter(remover), makeLiteralFilter(remover, quick), literals,
      [&](const Warning& w) { reported.push_back(w.line); }, false, sectionBytes);
  const std::string written = runMixed(*report, lines, input.choices);
  const auto textual = makeLineFilter(remover);
  const auto literal = makeLiteralFilter(remover);
  const auto noting = makeLiteralFilter(remover, false);
  noting->noteCauses(true);
  std::vector<size_t> differing;
  std::string expected;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string byDefault = filterOneLine(*textual, lines[k]);
    const std::string byLiterals = filterOneLine(*literal, lines[k], Nul::Kept);
    filterOneLine(*noting, lines[k], Nul::Kept);
    bool alone = false;
    for (const Cause& cause : noting->takeCauses()) alone |= cause.standsAlone;
    if (!sameOnceBlanksCollapsed(byDefault, byLiterals) || (remover == Remover::Cpp && alone) ||
        (remover == Remover::A51 && testing::a51CommentSpeaksToPreprocessor(lines[k].line)))
      differing.push_back(k + 1);
    expected += (literals ? byLiterals : byDefault) + "\r\n";
  }
  require(reported == differing, "warnings do not name exactly the differing lines", input.bytes);
  require(written == expected, "the report writes another output than its reading's", input.bytes);
}

}  // namespace
}  // namespace mcuclean::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mcuclean::fuzz;
  Input input = splitInput(data, size);
  const std::vector<RawLine> lines = rawLinesOf(input.bytes);
  const mcuclean::Remover remover = kRemovers[input.choices.below(3)];
  checkLiteralFilter(remover, lines, input);
  if (remover == mcuclean::Remover::Delphi) {
    checkPascalReading(lines, input);
    checkPascalReport(lines, input);
    checkPascalSections(lines, input);
    checkPlainLines(input.bytes, input);
  } else {
    checkReport(remover, lines, input);
  }
  return 0;
}
