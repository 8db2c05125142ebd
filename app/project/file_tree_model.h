// The files of a source tree as a run would write them, as a tree of
// folders: each file's remover or "copy", and once scanned the comments its
// conversion removes, the bytes it saves, its findings, and a mark where the
// default cut changes what its compiler reads; after a run, its outcome.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tree_survey.h"

namespace mcuclean::project {

// What the scan found for one file.
struct ScanResult {
  size_t commentsRemoved = 0;
  int64_t bytesSaved = 0;  // the source's size less the target's; less than 0 when it grows
  size_t findings = 0;     // --warn's warnings: places where the default cut changes the code
  QString failure;         // when not empty, the file could not be read
};

class FileTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { Name, Remover, Comments, Saved, Findings, Outcome, ColumnCount };
  // True for a file whose default cut changes what its compiler reads.
  static constexpr int ChangesCodeRole = Qt::UserRole + 1;
  // The file's number in the walk's order, for files; none for folders.
  static constexpr int FileNumberRole = Qt::UserRole + 2;

  explicit FileTreeModel(QObject* parent = nullptr);
  ~FileTreeModel() override;

  // Replaces everything with the survey's files, nothing scanned yet.
  void setSurvey(const tree::Survey& survey);
  void setScanned(size_t file, const ScanResult& result);
  // "已写入", "失败：TEXT" or "未写入" after a run.
  void setOutcome(size_t file, const QString& outcome);
  void clearOutcomes();

  size_t fileCount() const { return files_.size(); }
  const tree::SurveyedFile& file(size_t number) const { return files_[number]; }
  std::optional<size_t> fileAt(const QModelIndex& index) const;
  // The file whose path the messages show as `shown`; file `likely` is
  // looked at first. Costs that path's length when `likely` is the one.
  std::optional<size_t> fileShownAs(const std::string& shown, size_t likely) const;
  QModelIndex indexOfFile(size_t number, int column = Name) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct Node {
    QString name;
    Node* parent = nullptr;
    int row = 0;  // among the parent's children
    std::vector<std::unique_ptr<Node>> children;
    std::optional<size_t> file;
  };

  Node* nodeOf(const QModelIndex& index) const;
  Node* folderFor(size_t entry);
  QVariant fileData(const Node& node, int column, int role) const;

  std::unique_ptr<Node> root_;
  std::vector<tree::SurveyedFile> files_;
  std::vector<Node*> folders_;  // by entry, once made
  std::vector<Node*> fileNodes_;
  // Files by the hash of their shown path, made when first needed: the
  // paths themselves are not kept, as a deep tree's would cost the square
  // of its depth.
  mutable std::unordered_multimap<size_t, size_t> byShown_;
  mutable bool byShownMade_ = false;
  std::vector<std::optional<ScanResult>> scanned_;
  std::vector<QString> outcomes_;
};

}  // namespace mcuclean::project
