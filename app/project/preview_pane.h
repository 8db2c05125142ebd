// One file side by side: the source on the left, what the run writes on the
// right, line for line and scrolled together; removed bytes marked on the
// left, the blanks put in their place on the right, the lines with findings
// marked on both sides and listed below with their texts.
// The views are filled a part at a time from the event loop, so that the
// window answers while a large stretch goes in.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include "elided_label.h"
#include "preview_text.h"
#include "shown_preview.h"

namespace mcuclean::project {

class PreviewPane : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewPane(QWidget* parent = nullptr);

  // Shows `preview` under the heading `title`; filled() follows once all of
  // it is in the views.
  void showPreview(const QString& title, ShownPreview preview);
  void showFailure(const QString& title, const QString& failure);
  void clear();
  // True when the stretch shown holds `line` (from 1).
  bool showsLine(size_t line) const;
  // Scrolls both sides to `line` (from 1) and puts the cursor there; a line
  // not in the views yet, once it is.
  void jumpToLine(size_t line);
  bool filling() const { return fillTimer_.isActive(); }

  QPlainTextEdit* sourceView() const { return source_; }
  QPlainTextEdit* outputView() const { return output_; }
  QListWidget* findingsList() const { return findings_; }
  QComboBox* encodingBox() const { return encoding_; }
  TextEncoding shownEncoding() const { return shownEncoding_; }

 signals:
  void filled();

 private:
  void redraw();
  void fillSome();
  void followScroll(QPlainTextEdit* from, QPlainTextEdit* to);
  QString headingText() const;

  ElidedLabel* title_;
  QComboBox* encoding_;
  QPlainTextEdit* source_;
  QPlainTextEdit* output_;
  QListWidget* findings_;
  QString heading_;
  ShownPreview preview_;
  TextEncoding shownEncoding_ = TextEncoding::Utf8;
  QTimer fillTimer_;
  size_t filledLines_ = 0;
  size_t pendingJump_ = 0;  // a line to show once filled, or 0
  bool announce_ = false;   // filled() is still to come for the preview shown
};

}  // namespace mcuclean::project
