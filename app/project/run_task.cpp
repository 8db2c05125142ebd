#include "run_task.h"

#include <QMetaObject>

#include "window_host.h"

namespace mcuclean::project {

namespace {

QString decoded(std::string_view bytes) { return pathTextOf(bytes); }

}  // namespace

RunTask::RunTask(QObject* parent) : QObject(parent) {
  progressTimer_.setInterval(100);
  connect(&progressTimer_, &QTimer::timeout, this, &RunTask::reportProgress);
}

RunTask::~RunTask() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (messages_) std::fclose(messages_);
}

void RunTask::start(tree::Request request) {
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  totalFiles_ = 0;
  totalBytes_ = 0;
  doneFiles_ = 0;
  doneBytes_ = 0;
  request.observer = this;
  request.progress = false;
  // The window lists what the messages say; the stream itself goes nowhere.
  if (!messages_) messages_ = std::fopen("/dev/null", "w");
  progressTimer_.start();
  thread_ = std::thread([this, request = std::move(request)] {
    const tree::Summary summary = tree::run(request, messages_);
    const bool refused = !summary.refusal.empty();
    const QString line =
        QString::fromStdString(refused ? summary.refusal : tree::summaryLine(summary));
    const int status = tree::exitStatusOf(summary, false);
    QMetaObject::invokeMethod(
        this,
        [this, line, status, refused] {
          thread_.join();
          progressTimer_.stop();
          reportProgress();
          emit finished(line, status, refused);
        },
        Qt::QueuedConnection);
  });
}

void RunTask::filesListed(size_t files, uint64_t bytes) {
  totalFiles_ = files;
  totalBytes_ = bytes;
}

void RunTask::fileDone(const tree::FileOutcome& outcome) {
  if (outcome.status != tree::FileOutcome::Status::NotWritten) {
    doneFiles_.fetch_add(1);
    doneBytes_.fetch_add(outcome.bytesIn);
  }
  const QByteArray path(outcome.path.data(), static_cast<qsizetype>(outcome.path.size()));
  const tree::FileOutcome::Status status = outcome.status;
  QString failure;
  if (status == tree::FileOutcome::Status::Failed) {
    failure = QString::fromStdString(std::string(outcome.failure));
    const QString line = decoded(outcome.path) + QStringLiteral(": ") + failure;
    QMetaObject::invokeMethod(
        this, [this, line] { emit failed(line); }, Qt::QueuedConnection);
  }
  QMetaObject::invokeMethod(
      this,
      [this, file = outcome.file, path, status, failure] {
        emit fileFinished(file, path, status, failure);
      },
      Qt::QueuedConnection);
}

void RunTask::entryFailed(std::string_view path, std::string_view text) {
  const QString line =
      decoded(path) + QStringLiteral(": ") + QString::fromStdString(std::string(text));
  QMetaObject::invokeMethod(
      this, [this, line] { emit failed(line); }, Qt::QueuedConnection);
}

void RunTask::reportProgress() {
  emit progressed(doneFiles_.load(), totalFiles_.load(), doneBytes_.load(), totalBytes_.load());
}

}  // namespace mcuclean::project
