// A one-line label that never asks for more width than it is given: a text
// too long for it is drawn with its middle left out ("/home/…/io.c"), and
// shown whole in its tool tip. text() is the whole text.
#pragma once

#include <QLabel>

namespace mcuclean::project {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace mcuclean::project
