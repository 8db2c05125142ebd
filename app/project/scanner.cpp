#include "scanner.h"

#include <QMetaObject>
#include <algorithm>

namespace mcuclean::project {

ScanResult scanResultOf(const std::variant<tree::FilePreview, tree::FileFailure>& preview) {
  ScanResult result;
  if (const tree::FileFailure* failure = std::get_if<tree::FileFailure>(&preview)) {
    result.failure = QString::fromStdString(failure->text);
    return result;
  }
  const tree::FilePreview& shown = std::get<tree::FilePreview>(preview);
  result.commentsRemoved = shown.comments - std::min(shown.comments, shown.keptComments);
  result.bytesSaved =
      static_cast<int64_t>(shown.source.size()) - static_cast<int64_t>(shown.output.size());
  result.findings = shown.warnings.size();
  return result;
}

namespace {

// Counts the bytes on both sides and keeps the findings.
class ScanSink final : public tree::PreviewSink {
 public:
  void sourceBytes(std::string_view bytes) override { sourceBytes_ += bytes.size(); }
  void outputBytes(std::string_view bytes) override { outputBytes_ += bytes.size(); }
  void warning(const Warning& warning) override { warnings_.push_back(warning); }

  int64_t bytesSaved() const {
    return static_cast<int64_t>(sourceBytes_) - static_cast<int64_t>(outputBytes_);
  }
  std::vector<Warning> takeWarnings() { return std::move(warnings_); }

 private:
  uint64_t sourceBytes_ = 0;
  uint64_t outputBytes_ = 0;
  std::vector<Warning> warnings_;
};

}  // namespace

ScannedFile scanFile(const tree::Request& request, const tree::SurveyedFile& file,
                     tree::FolderCursor& cursor) {
  ScanSink sink;
  tree::CommentCounts counts;
  ScannedFile scanned;
  if (std::optional<tree::FileFailure> failure =
          tree::streamCountedPreview(request, file, cursor, sink, counts)) {
    scanned.result.failure = QString::fromStdString(failure->text);
    return scanned;
  }
  scanned.result.commentsRemoved =
      counts.comments - std::min(counts.comments, counts.keptComments);
  scanned.result.bytesSaved = sink.bytesSaved();
  scanned.warnings = sink.takeWarnings();
  scanned.result.findings = scanned.warnings.size();
  return scanned;
}

Scanner::~Scanner() {
  cancelled_ = true;
  join();
}

void Scanner::start(const tree::Request& request, unsigned workers) {
  cancelled_ = true;
  join();
  request_ = request;
  request_.observer = nullptr;
  files_.clear();
  next_ = 0;
  cancelled_ = false;
  lister_ = std::thread([this, workers] { list(workers); });
}

void Scanner::list(unsigned workers) {
  tree::Survey survey = tree::surveyTree(request_);
  files_ = survey.files;
  const bool refused = !survey.refusal.empty();
  QMetaObject::invokeMethod(
      this, [this, survey = std::move(survey)] { emit surveyed(survey); }, Qt::QueuedConnection);
  if (refused || cancelled_ || files_.empty()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          join();
          emit finished(cancelled_.load());
        },
        Qt::QueuedConnection);
    return;
  }
  const unsigned count =
      std::max(1u, static_cast<unsigned>(std::min<size_t>(workers, files_.size())));
  working_ = count;
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

void Scanner::cancel() { cancelled_ = true; }

// The lister is joined first: it is the one that starts the workers.
void Scanner::join() {
  if (lister_.joinable()) lister_.join();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

// Each worker takes the next file of the walk's order and keeps its folders
// open for the file after, which mostly lies in the same folder.
void Scanner::work() {
  tree::FolderCursor cursor;
  for (size_t n; !cancelled_ && (n = next_.fetch_add(1)) < files_.size();) {
    ScannedFile scanned = scanFile(request_, files_[n], cursor);
    QMetaObject::invokeMethod(
        this,
        [this, n, scanned = std::move(scanned)] {
          emit fileScanned(n, scanned.result, scanned.warnings);
        },
        Qt::QueuedConnection);
  }
  // The last worker to end reports; the threads are joined on the GUI thread.
  if (working_.fetch_sub(1) == 1) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          join();
          emit finished(cancelled_.load());
        },
        Qt::QueuedConnection);
  }
}

}  // namespace mcuclean::project
