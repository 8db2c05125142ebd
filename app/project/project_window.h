// The project window: a whole source tree cleaned into a target folder with
// every option of the tree form, looked at file by file before anything is
// written, and run off the GUI thread with a progress bar and a cancel button.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

#include "file_tree_model.h"
#include "findings_model.h"
#include "preview_loader.h"
#include "preview_pane.h"
#include "project_options.h"
#include "project_prompts.h"
#include "run_task.h"
#include "scanner.h"

class QSettings;

namespace mcuclean::project {

class ProjectWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `prompts` must outlive the window; `settings` holds what is remembered
  // (read now, written when a scan or run starts and when the window closes).
  ProjectWindow(ProjectPrompts& prompts, QSettings& settings, unsigned jobs = 0);
  ~ProjectWindow() override;

  // The controls, by the object names tests look them up with.
  QLineEdit* sourceEdit;
  QPushButton* sourceBrowse;
  QLineEdit* targetEdit;
  QPushButton* targetBrowse;
  QTableWidget* suffixTable;
  QPushButton* addSuffix;
  QPushButton* removeSuffix;
  QPushButton* defaultSuffixes;
  QCheckBox* literalsBox;
  QCheckBox* allCommentsBox;
  QCheckBox* keepColumnsBox;
  QComboBox* pascalModeBox;
  QCheckBox* keepWizardBox;
  QCheckBox* keepHeaderBox;
  QPlainTextEdit* keepPatternsEdit;
  QLabel* keepPatternsState;
  QCheckBox* includeVcsBox;
  QPushButton* scanButton;
  QPushButton* runButton;
  QPushButton* cancelButton;
  QProgressBar* progressBar;
  QLabel* summaryLabel;
  QTreeView* fileTree;
  QTabWidget* tabs;
  PreviewPane* preview;
  QTableView* findingsView;
  QListWidget* failuresList;

  FileTreeModel& files() { return files_; }
  FindingsModel& findings() { return findings_; }

  // The options as the controls hold them.
  ProjectOptions options() const;
  void setOptions(const ProjectOptions& options);

  // Every file call of the scans, previews and runs started from now on
  // goes through `fileSystem` (not owned); the host's when null.
  void setFileSystem(FileSystem* fileSystem) { fileSystem_ = fileSystem; }

  void startScan();
  void startRun();
  void cancelWork();
  bool running() const { return run_.running(); }
  bool scanning() const { return scanner_.running(); }

 signals:
  void scanFinished();
  // A file's preview is shown (or its failure).
  void previewShown();
  void runFinished(const QString& summary, int exitStatus);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* makeFolderRows();
  QWidget* makeOptions();
  QWidget* makeButtons();
  void addSuffixRow(const SuffixRow& row);
  void setSuffixRows(const QList<SuffixRow>& rows);
  QList<SuffixRow> suffixRows() const;
  void checkKeepPatterns();
  void updateControls();
  std::optional<tree::Request> requestOrSay(unsigned jobs);
  void say(const QString& text, bool problem);
  void chooseFolder(QLineEdit* edit, const QString& title);
  // Loads the file's preview; with `line`, the stretch that shows it, there.
  void showFile(const QModelIndex& index, size_t line = 0);
  void fitNameColumn();
  void setKeyboardOrder();
  void showFinding(const QModelIndex& index);
  void onSurveyed(const tree::Survey& survey);
  void onScanned(size_t file, const ScanResult& result, const std::vector<Warning>& warnings);
  void onScanFinished(bool cancelled);
  void onProgress(size_t files, size_t totalFiles, uint64_t bytes, uint64_t totalBytes);
  void onFileFinished(size_t file, const QByteArray& path, tree::FileOutcome::Status status,
                      const QString& failure);
  void onRunFinished(const QString& line, int exitStatus, bool refused);
  void remember();

  ProjectPrompts& prompts_;
  QSettings& settings_;
  const unsigned jobs_;
  FileTreeModel files_;
  FindingsModel findings_;
  Scanner scanner_;
  RunTask run_;
  PreviewLoader previewLoader_;
  QString previewTitle_;
  size_t previewJump_ = 0;     // the line to show once the preview is in, or 0
  size_t showLineOnLoad_ = 0;  // the line the next file selected opens at, or 0
  size_t scannedCount_ = 0;
  size_t unreadCount_ = 0;  // files of the scan that could not be read
  FileSystem* fileSystem_ = nullptr;
  bool closeAfterRun_ = false;
};

}  // namespace mcuclean::project
