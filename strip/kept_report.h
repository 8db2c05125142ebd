// The --warn report when comments are kept. Internal to the core.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "strip/comment_keeper.h"
#include "strip/line_comparer.h"
#include "strip/literal_filter.h"
#include "strip/options.h"

namespace mcuclean {

// Reads each line with the default and the literal-aware reading, each
// through its own CommentKeeper with the same rules, and once a line is
// decided in both, reports the two kept outputs as the --warn report of the
// remover (the one makeFilterFor builds) reports its two readings: it writes
// the literal-aware output when options.literals or options.allComments ask
// for it, else the default one, and reports the lines where the two part. A
// warning that points into a comment the literal-aware reading keeps is
// dropped: a kept comment is never reported.
class KeptReport {
 public:
  // options.onWarning must be set.
  KeptReport(Remover remover, const Options& options);
  ~KeptReport();

  // `write` gets the kept spans of the literal-aware output when that is
  // written, and none otherwise.
  void addLine(std::string_view extended, const KeptLineSink& write);
  void finish(const KeptLineSink& write);
  // Comments kept in what was written.
  size_t keptComments() const;

 private:
  struct Queues;
  std::string_view unreportedLine(size_t index) const;
  void takeDefault(std::string& output);
  void takeLiteral(std::string& output, KeptSpans& spans);
  void takeWritten(std::string& output, KeptSpans& spans);
  void report(const KeptLineSink& write);

  const bool writeLiterals_;
  // Whether the report takes each line of the literal-aware keeper: the
  // Pascal report, when it writes the default output, reads the line again
  // itself, and the keeper's line is only there for its kept spans.
  const bool reportTakesLiteral_;
  LiteralFilter* literalReader_;  // owned by literalKeeper_
  // The lines not reported yet, but the one being added while no keeper
  // holds it: one store for the keepers and the report.
  WaitingLines lines_;
  CommentKeeper defaultKeeper_;
  CommentKeeper literalKeeper_;
  std::unique_ptr<CommentKeeper> writtenKeeper_;  // what is written, when neither reading is
  std::unique_ptr<Queues> queues_;
  std::unique_ptr<LineFilter> reporting_;   // the Pascal report
  std::unique_ptr<LineComparer> comparer_;  // for the other removers
  std::string_view current_;                // the line being added, where the caller holds it
  KeptSpans spans_;                         // the kept comments of the line being reported
  std::string output_;
  std::string writtenOutput_;  // of writtenKeeper_, for the line being reported
};

}  // namespace mcuclean
