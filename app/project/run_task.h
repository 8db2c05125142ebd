// A tree run off the GUI thread: the command line's own run, watched through
// its observer interface, with its progress, outcomes and summary handed to
// the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "run_observer.h"
#include "tree.h"

namespace mcuclean::project {

class RunTask : public QObject, public tree::RunObserver {
  Q_OBJECT
 public:
  explicit RunTask(QObject* parent = nullptr);
  ~RunTask() override;  // stops a run that goes on and waits for it

  // Starts `request` on a thread of its own; its observer is this task.
  void start(tree::Request request);
  // Stops the run as Ctrl-C stops the command line's: no further file is
  // started, and finished() follows.
  void cancel() { stop_ = true; }
  bool running() const { return thread_.joinable(); }

  // The observer's side, called on the run's threads.
  void filesListed(size_t files, uint64_t bytes) override;
  void fileDone(const tree::FileOutcome& outcome) override;
  void entryFailed(std::string_view path, std::string_view text) override;
  bool stopRequested() const override { return stop_.load(); }

 signals:
  // On the GUI thread, a few times a second while files are written.
  void progressed(size_t files, size_t totalFiles, uint64_t bytes, uint64_t totalBytes);
  // File `file` of the run's walk, `path` as the messages show it, bytes.
  void fileFinished(size_t file, const QByteArray& path, tree::FileOutcome::Status status,
                    const QString& failure);
  // A line for the failures list: "PATH: TEXT".
  void failed(const QString& line);
  // The run's refusal, or the tree form's summary line; its exit status.
  void finished(const QString& line, int exitStatus, bool refused);

 private:
  void reportProgress();

  std::atomic<bool> stop_{false};
  std::atomic<size_t> totalFiles_{0};
  std::atomic<uint64_t> totalBytes_{0};
  std::atomic<size_t> doneFiles_{0};
  std::atomic<uint64_t> doneBytes_{0};
  QTimer progressTimer_;
  std::thread thread_;
  std::FILE* messages_ = nullptr;
};

}  // namespace mcuclean::project
