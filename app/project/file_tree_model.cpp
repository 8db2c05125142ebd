#include "file_tree_model.h"

#include <QBrush>
#include <QColor>
#include <map>

#include "project_options.h"
#include "quoted_name.h"
#include "window_host.h"

namespace mcuclean::project {

namespace {

// Quoted as the messages quote it, so that a control character or bytes
// that form no character are seen for what they are.
QString shownName(const std::string& bytes) {
  const std::string quoted = quotedName(bytes);
  return pathTextOf(quoted);
}

QString decodedName(const std::string& bytes) { return pathTextOf(bytes); }

}  // namespace

FileTreeModel::FileTreeModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}

FileTreeModel::~FileTreeModel() = default;

void FileTreeModel::setSurvey(const tree::Survey& survey) {
  beginResetModel();
  root_ = std::make_unique<Node>();
  folders_.clear();
  byShown_.clear();
  byShownMade_ = false;
  files_ = survey.files;
  fileNodes_.assign(files_.size(), nullptr);
  scanned_.assign(files_.size(), std::nullopt);
  outcomes_.assign(files_.size(), QString());
  if (!files_.empty()) folders_.assign(files_.front().tree->entries.size(), nullptr);
  for (size_t i = 0; i < files_.size(); ++i) {
    Node* folder = folderFor(files_[i].folder());
    auto node = std::make_unique<Node>();
    node->name = shownName(files_[i].name());
    node->parent = folder;
    node->row = static_cast<int>(folder->children.size());
    node->file = i;
    fileNodes_[i] = node.get();
    folder->children.push_back(std::move(node));
  }
  endResetModel();
}

// Folders are made as their first file names them, from the shallowest one
// not made yet down; a folder without files is not shown, as there is
// nothing in it to scan or write.
FileTreeModel::Node* FileTreeModel::folderFor(size_t entry) {
  if (entry == 0) return root_.get();
  if (folders_[entry]) return folders_[entry];
  const std::vector<tree::Entry>& entries = files_.front().tree->entries;
  std::vector<size_t> missing;
  size_t at = entry;
  for (; at != 0 && !folders_[at]; at = entries[at].parent) missing.push_back(at);
  Node* parent = at == 0 ? root_.get() : folders_[at];
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    auto made = std::make_unique<Node>();
    made->name = shownName(entries[*it].name);
    made->parent = parent;
    made->row = static_cast<int>(parent->children.size());
    folders_[*it] = made.get();
    parent->children.push_back(std::move(made));
    parent = folders_[*it];
  }
  return parent;
}

void FileTreeModel::setScanned(size_t file, const ScanResult& result) {
  scanned_[file] = result;
  emit dataChanged(indexOfFile(file, Name), indexOfFile(file, Findings));
}

void FileTreeModel::setOutcome(size_t file, const QString& outcome) {
  outcomes_[file] = outcome;
  const QModelIndex at = indexOfFile(file, Outcome);
  emit dataChanged(at, at);
}

void FileTreeModel::clearOutcomes() {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (outcomes_[i].isEmpty()) continue;
    outcomes_[i].clear();
    const QModelIndex at = indexOfFile(i, Outcome);
    emit dataChanged(at, at);
  }
}

std::optional<size_t> FileTreeModel::fileAt(const QModelIndex& index) const {
  const Node* node = nodeOf(index);
  return node ? node->file : std::nullopt;
}

std::optional<size_t> FileTreeModel::fileShownAs(const std::string& shown, size_t likely) const {
  if (likely < files_.size() && files_[likely].shown() == shown) return likely;
  if (!byShownMade_) {
    for (size_t i = 0; i < files_.size(); ++i) {
      byShown_.emplace(std::hash<std::string>()(files_[i].shown()), i);
    }
    byShownMade_ = true;
  }
  const auto [first, last] = byShown_.equal_range(std::hash<std::string>()(shown));
  for (auto it = first; it != last; ++it) {
    if (files_[it->second].shown() == shown) return it->second;
  }
  return std::nullopt;
}

QModelIndex FileTreeModel::indexOfFile(size_t number, int column) const {
  const Node* node = fileNodes_[number];
  return createIndex(node->row, column, const_cast<Node*>(node));
}

FileTreeModel::Node* FileTreeModel::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* folder = parent.isValid() ? nodeOf(parent) : root_.get();
  if (row < 0 || column < 0 || column >= ColumnCount ||
      static_cast<size_t>(row) >= folder->children.size()) {
    return {};
  }
  return createIndex(row, column, folder->children[static_cast<size_t>(row)].get());
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const {
  const Node* node = nodeOf(child);
  if (!node || node->parent == root_.get()) return {};
  return createIndex(node->parent->row, 0, node->parent);
}

int FileTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  const Node* folder = parent.isValid() ? nodeOf(parent) : root_.get();
  return static_cast<int>(folder->children.size());
}

int FileTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant FileTreeModel::data(const QModelIndex& index, int role) const {
  const Node* node = nodeOf(index);
  if (!node) return {};
  if (!node->file)
    return index.column() == Name && role == Qt::DisplayRole ? node->name : QVariant();
  return fileData(*node, index.column(), role);
}

QVariant FileTreeModel::fileData(const Node& node, int column, int role) const {
  const size_t number = *node.file;
  const std::optional<ScanResult>& scan = scanned_[number];
  const bool changesCode = scan && scan->findings > 0;
  if (role == FileNumberRole) return static_cast<qulonglong>(number);
  if (role == ChangesCodeRole) return changesCode;
  if (role == Qt::ForegroundRole && changesCode && (column == Name || column == Findings)) {
    return QBrush(QColor(0xb0, 0x00, 0x00));
  }
  if (role == Qt::ToolTipRole && column == Name) {
    const QString path = decodedName(files_[number].shown());
    if (!changesCode) return path;
    return path + QLatin1Char('\n') +
           tr("默认的清除方式会改变编译器读到的程序：%n 处", nullptr,
              static_cast<int>(scan->findings));
  }
  if (role == Qt::TextAlignmentRole &&
      (column == Comments || column == Saved || column == Findings)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case Name:
      return changesCode ? QStringLiteral("⚠ ") + node.name : node.name;
    case Remover:
      return removerShownName(files_[number].remover);
    case Comments:
      if (!scan || !scan->failure.isEmpty()) return {};
      return static_cast<qulonglong>(scan->commentsRemoved);
    case Saved:
      if (!scan || !scan->failure.isEmpty()) return {};
      return static_cast<qlonglong>(scan->bytesSaved);
    case Findings:
      if (!scan) return {};
      if (!scan->failure.isEmpty()) return scan->failure;
      return static_cast<qulonglong>(scan->findings);
    case Outcome:
      return outcomes_[number];
    default:
      return {};
  }
}

QVariant FileTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Name:
      return tr("文件");
    case Remover:
      return tr("处理");
    case Comments:
      return tr("清除注解");
    case Saved:
      return tr("节省字节");
    case Findings:
      return tr("警告");
    case Outcome:
      return tr("结果");
    default:
      return {};
  }
}

}  // namespace mcuclean::project
