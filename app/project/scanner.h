// The look before writing: every file of a survey converted in memory on
// worker threads, each result handed to the GUI thread as it comes.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>
#include <vector>

#include "file_tree_model.h"
#include "tree.h"
#include "tree_survey.h"

namespace mcuclean::project {

class Scanner : public QObject {
  Q_OBJECT
 public:
  explicit Scanner(QObject* parent = nullptr) : QObject(parent) {}
  ~Scanner() override;  // cancels and waits for the workers

  // Lists request.source as a run would (surveyed() tells the list), then
  // converts every file listed in memory with the options of `request` on
  // `workers` threads (at least one). Only one scan runs at a time: a running
  // one is cancelled first.
  void start(const tree::Request& request, unsigned workers);
  // No further file is started; finished() follows once the workers are done.
  void cancel();
  bool running() const { return lister_.joinable() || !workers_.empty(); }

 signals:
  // On the GUI thread, before any file's result; a refusal ends the scan.
  void surveyed(const tree::Survey& survey);
  // On the GUI thread, in any order.
  void fileScanned(size_t file, const ScanResult& result, const std::vector<Warning>& warnings);
  // On the GUI thread, once every file was scanned or the scan was cancelled.
  void finished(bool cancelled);

 private:
  void list(unsigned workers);
  void work();
  void join();

  tree::Request request_;
  std::vector<tree::SurveyedFile> files_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<unsigned> working_{0};
  std::thread lister_;  // starts the workers once the survey is done
  std::vector<std::thread> workers_;
};

// What the scan makes of one file's preview.
ScanResult scanResultOf(const std::variant<tree::FilePreview, tree::FileFailure>& preview);

struct ScannedFile {
  ScanResult result;
  std::vector<Warning> warnings;  // what --warn reports for it
};

// The same as scanResultOf(previewFile(...)) with the preview's warnings, but
// holding only the counts and the findings, never the file or its output.
ScannedFile scanFile(const tree::Request& request, const tree::SurveyedFile& file,
                     tree::FolderCursor& cursor);

}  // namespace mcuclean::project
