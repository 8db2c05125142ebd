// The filters on an in-memory buffer of generated lines, without file system
// or system calls: the bulk path filterLines, fed in the reader's block size,
// against the per-line path filterLine as the run uses it for single lines.
// filterLines/NAME/TARGET runs the bulk path on one vector target only, so the
// targets can be set side by side; plain filterLines/NAME takes the best one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus.h"
#include "strip/bulk_paths.h"
#include "strip/convert.h"
#include "strip/filter_choice.h"
#include "strip/filters.h"

namespace {

using mcuclean::Remover;
using mcuclean::bench::Kind;

// Large enough to leave the caches, as a real file does.
constexpr size_t kCorpusBytes = 16 << 20;
// The line reader hands over up to this many bytes at a time.
constexpr size_t kReadBlock = 256 << 10;

struct Corpus {
  std::string text;
  std::vector<std::string_view> blocks;  // whole lines, at most kReadBlock bytes each
  std::vector<std::string_view> lines;   // without CR or LF, as the run passes them
};

Kind kindOf(Remover remover) {
  switch (remover) {
    case Remover::A51:
      return Kind::A51;
    case Remover::Delphi:
      return Kind::Delphi;
    case Remover::Cpp:
      return Kind::C;
  }
  return Kind::C;
}

const Corpus& corpusFor(Remover remover) {
  static std::map<Remover, Corpus> cache;
  auto [it, fresh] = cache.try_emplace(remover);
  Corpus& corpus = it->second;
  if (!fresh) return corpus;
  corpus.text = mcuclean::bench::makeText(kindOf(remover), kCorpusBytes);
  std::string_view rest = corpus.text;
  while (!rest.empty()) {
    const size_t cut =
        rest.size() <= kReadBlock ? rest.size() : rest.rfind('\n', kReadBlock - 1) + 1;
    corpus.blocks.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  // The generated lines hold CRs only right before their LF.
  std::string_view text = corpus.text;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    corpus.lines.push_back(line);
    text.remove_prefix(lf + 1);
  }
  return corpus;
}

void setRates(benchmark::State& state, const Corpus& corpus) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.text.size()));
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * corpus.lines.size()), benchmark::Counter::kIsRate);
}

// The filter a conversion uses by default, with --literals, --all-comments,
// or with --warn (both filters on every line, every warning counted).
// WarnOnTwoThreads lets the report read on a second thread, as a single-file
// run does.
enum class Mode { Default, Literals, AllComments, Warn, WarnOnTwoThreads };

std::unique_ptr<mcuclean::LineFilter> filterFor(Remover remover, Mode mode, size_t& warnings) {
  mcuclean::Options options;
  options.literals = mode == Mode::Literals;
  options.allComments = mode == Mode::AllComments;
  if (mode == Mode::Warn || mode == Mode::WarnOnTwoThreads)
    options.onWarning = [&warnings](const mcuclean::Warning&) { ++warnings; };
  options.warnOnTwoThreads = mode == Mode::WarnOnTwoThreads;
  return mcuclean::makeFilterFor(remover, options);
}

void filterLines(benchmark::State& state, Remover remover, Mode mode = Mode::Default) {
  const Corpus& corpus = corpusFor(remover);
  size_t warnings = 0;
  const auto filter = filterFor(remover, mode, warnings);
  std::vector<char> out(mcuclean::maxBulkOutput(kReadBlock));
  for (auto _ : state) {
    filter->reset();
    size_t written = 0;
    for (std::string_view block : corpus.blocks)
      written += filter->filterLines(block, out.data()) - out.data();
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  setRates(state, corpus);
}

void filterLinesOn(benchmark::State& state, Remover remover, int64_t target) {
  const mcuclean::bulk::ScopedTarget only(target);
  filterLines(state, remover);
}

void filterLine(benchmark::State& state, Remover remover, Mode mode = Mode::Default) {
  const Corpus& corpus = corpusFor(remover);
  size_t warnings = 0;
  const auto filter = filterFor(remover, mode, warnings);
  std::string extendedLine;
  std::string output;
  for (auto _ : state) {
    filter->reset();
    size_t written = 0;
    for (std::string_view line : corpus.lines) {
      extendedLine.assign(line);
      extendedLine.push_back(' ');
      filter->filterLine(extendedLine, output);
      written += output.size();
    }
    benchmark::DoNotOptimize(written);
  }
  setRates(state, corpus);
}

BENCHMARK_CAPTURE(filterLines, a51, Remover::A51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, delphi, Remover::Delphi)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, cpp, Remover::Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLine, a51, Remover::A51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLine, delphi, Remover::Delphi)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLine, cpp, Remover::Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, a51_literals, Remover::A51, Mode::Literals)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, delphi_literals, Remover::Delphi, Mode::Literals)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, cpp_literals, Remover::Cpp, Mode::Literals)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, delphi_all_comments, Remover::Delphi, Mode::AllComments)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, cpp_warn, Remover::Cpp, Mode::Warn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, a51_warn, Remover::A51, Mode::Warn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterLines, delphi_warn, Remover::Delphi, Mode::Warn)
    ->Unit(benchmark::kMillisecond);
// Two threads: the time that counts is the wall clock's.
BENCHMARK_CAPTURE(filterLines, cpp_warn_two_threads, Remover::Cpp, Mode::WarnOnTwoThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filterLines, a51_warn_two_threads, Remover::A51, Mode::WarnOnTwoThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filterLines, delphi_warn_two_threads, Remover::Delphi, Mode::WarnOnTwoThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filterLine, cpp_literals, Remover::Cpp, Mode::Literals)
    ->Unit(benchmark::kMillisecond);

void registerPerTarget() {
  const std::pair<const char*, Remover> removers[] = {
      {"a51", Remover::A51}, {"delphi", Remover::Delphi}, {"cpp", Remover::Cpp}};
  for (int64_t target : mcuclean::bulk::availableTargets())
    for (const auto& [name, remover] : removers)
      benchmark::RegisterBenchmark(
          ("filterLines/" + std::string(name) + "/" + mcuclean::bulk::targetName(target)).c_str(),
          filterLinesOn, remover, target)
          ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerPerTarget();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
