#include "findings_model.h"

#include "window_host.h"

namespace mcuclean::project {

QString Finding::path() const {
  const std::string shown = source.shown();
  return pathTextOf(shown);
}

void FindingsModel::clear() {
  beginResetModel();
  findings_.clear();
  endResetModel();
}

void FindingsModel::addFindings(size_t file, const tree::SurveyedFile& source,
                                const std::vector<Warning>& warnings) {
  if (warnings.empty()) return;
  const int first = static_cast<int>(findings_.size());
  beginInsertRows({}, first, first + static_cast<int>(warnings.size()) - 1);
  for (const Warning& warning : warnings) findings_.push_back({file, source, warning});
  endInsertRows();
}

QStringList FindingsModel::reportLines() const {
  QStringList lines;
  for (const Finding& finding : findings_) {
    lines << QStringLiteral("%1:%2:%3: warning: %4")
                 .arg(finding.path())
                 .arg(finding.warning.line)
                 .arg(finding.warning.column)
                 .arg(QString::fromStdString(finding.warning.text));
  }
  return lines;
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(findings_.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= findings_.size()) return {};
  const Finding& finding = findings_[static_cast<size_t>(index.row())];
  if (role == Qt::ToolTipRole) return QString::fromStdString(finding.warning.text);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case File:
      return finding.path();
    case Line:
      return static_cast<qulonglong>(finding.warning.line);
    case ColumnAt:
      return static_cast<qulonglong>(finding.warning.column);
    case Text:
      return QString::fromStdString(finding.warning.text);
    default:
      return {};
  }
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case File:
      return tr("文件");
    case Line:
      return tr("行");
    case ColumnAt:
      return tr("列");
    case Text:
      return tr("警告");
    default:
      return {};
  }
}

}  // namespace mcuclean::project
