// One file side by side: the source on the left, what the run writes on the
// right, line for line and scrolled together; removed bytes marked on the
// left, the blanks put in their place on the right, the lines with findings
// marked on both sides and listed below with their texts.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>
#include <vector>

#include "preview_lines.h"
#include "preview_text.h"
#include "tree_survey.h"

namespace mcuclean::project {

class PreviewPane : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewPane(QWidget* parent = nullptr);

  // Shows `preview` under the heading `title`; a failure shows its text.
  void showPreview(const QString& title, const tree::FilePreview& preview);
  // The same with its lines already paired (see pairLines).
  void showPreview(const QString& title, const tree::FilePreview& preview,
                   std::vector<PreviewLine> lines);
  void showFailure(const QString& title, const QString& failure);
  void clear();
  // Scrolls both sides to `line` (from 1) and puts the cursor there.
  void jumpToLine(size_t line);

  QPlainTextEdit* sourceView() const { return source_; }
  QPlainTextEdit* outputView() const { return output_; }
  QListWidget* findingsList() const { return findings_; }
  QComboBox* encodingBox() const { return encoding_; }
  TextEncoding shownEncoding() const { return shownEncoding_; }

 private:
  void redraw();
  void followScroll(QPlainTextEdit* from, QPlainTextEdit* to);

  QLabel* title_;
  QComboBox* encoding_;
  QPlainTextEdit* source_;
  QPlainTextEdit* output_;
  QListWidget* findings_;
  tree::FilePreview preview_;
  std::vector<PreviewLine> lines_;
  TextEncoding shownEncoding_ = TextEncoding::Utf8;
};

}  // namespace mcuclean::project
