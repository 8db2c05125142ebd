// The findings of a scan or a run, one row each: the file, the line and
// column, and the warning's text, as --warn reports them.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "strip/options.h"
#include "tree_survey.h"

namespace mcuclean::project {

// A finding names its file, not its path: each path costs its depth, and a
// deep tree's paths would cost the square of it. Paths are made to be shown.
struct Finding {
  size_t file = 0;  // the file's number in the walk's order
  tree::SurveyedFile source;
  Warning warning;

  QString path() const;  // as the messages show it
};

class FindingsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { File, Line, ColumnAt, Text, ColumnCount };

  explicit FindingsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void clear();
  // Appends a file's findings, in line order, after those already held.
  void addFindings(size_t file, const tree::SurveyedFile& source,
                   const std::vector<Warning>& warnings);
  const Finding& finding(int row) const { return findings_[static_cast<size_t>(row)]; }
  // The lines --warn prints for every finding, "PATH:LINE:COLUMN: warning: TEXT".
  QStringList reportLines() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<Finding> findings_;
};

}  // namespace mcuclean::project
