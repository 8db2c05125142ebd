#include "preview_pane.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace mcuclean::project {

namespace {

const QColor kRemoved(0xff, 0xc8, 0xc8);
const QColor kAdded(0xc8, 0xf0, 0xc8);
const QColor kWarned(0xff, 0xf0, 0xa0);

QPlainTextEdit* makeSide(QWidget* parent, const QString& name) {
  auto* side = new QPlainTextEdit(parent);
  side->setObjectName(name);
  side->setReadOnly(true);
  side->setLineWrapMode(QPlainTextEdit::NoWrap);
  side->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return side;
}

QTextEdit::ExtraSelection selectionOf(QPlainTextEdit* side, const QTextBlock& block, int begin,
                                      int end, const QColor& colour) {
  QTextEdit::ExtraSelection selection;
  selection.cursor = QTextCursor(side->document());
  selection.cursor.setPosition(block.position() + begin);
  selection.cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
  selection.format.setBackground(colour);
  return selection;
}

QTextEdit::ExtraSelection wholeLine(const QTextBlock& block) {
  QTextEdit::ExtraSelection selection;
  selection.cursor = QTextCursor(block);
  selection.format.setBackground(kWarned);
  selection.format.setProperty(QTextFormat::FullWidthSelection, true);
  return selection;
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("previewTitle"));
  encoding_ = new QComboBox(this);
  encoding_->setObjectName(QStringLiteral("encodingBox"));
  encoding_->addItem(tr("自动识别编码"), static_cast<int>(TextEncoding::Automatic));
  encoding_->addItem(QStringLiteral("UTF-8"), static_cast<int>(TextEncoding::Utf8));
  encoding_->addItem(QStringLiteral("GBK"), static_cast<int>(TextEncoding::Gbk));
  source_ = makeSide(this, QStringLiteral("sourceView"));
  output_ = makeSide(this, QStringLiteral("outputView"));
  findings_ = new QListWidget(this);
  findings_->setObjectName(QStringLiteral("fileFindings"));
  findings_->setMaximumHeight(90);

  auto* heading = new QHBoxLayout;
  heading->addWidget(title_, 1);
  heading->addWidget(encoding_);
  auto* sides = new QSplitter(Qt::Horizontal, this);
  sides->addWidget(source_);
  sides->addWidget(output_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(heading);
  layout->addWidget(sides, 1);
  layout->addWidget(findings_);

  connect(encoding_, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
  followScroll(source_, output_);
  followScroll(output_, source_);
  connect(findings_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0) return;
    jumpToLine(findings_->item(row)->data(Qt::UserRole).toULongLong());
  });
}

void PreviewPane::followScroll(QPlainTextEdit* from, QPlainTextEdit* to) {
  connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to->verticalScrollBar(),
          &QScrollBar::setValue);
}

void PreviewPane::showPreview(const QString& title, const tree::FilePreview& preview) {
  showPreview(title, preview, pairLines(preview.source, preview.output, preview.warnings));
}

void PreviewPane::showPreview(const QString& title, const tree::FilePreview& preview,
                              std::vector<PreviewLine> lines) {
  title_->setText(title);
  preview_ = preview;
  lines_ = std::move(lines);
  redraw();
}

void PreviewPane::showFailure(const QString& title, const QString& failure) {
  clear();
  title_->setText(title + QStringLiteral(": ") + failure);
}

void PreviewPane::clear() {
  title_->clear();
  preview_ = {};
  lines_.clear();
  redraw();
}

void PreviewPane::redraw() {
  const auto chosen = static_cast<TextEncoding>(encoding_->currentData().toInt());
  shownEncoding_ = encodingFor(preview_.source, chosen);
  QStringList left;
  QStringList right;
  std::vector<std::vector<CharRange>> removed;
  std::vector<std::vector<CharRange>> added;
  for (const PreviewLine& line : lines_) {
    ShownLine shownSource = shownLine(line.source, line.removed, shownEncoding_);
    ShownLine shownOutput = shownLine(line.output, line.added, shownEncoding_);
    left << shownSource.text;
    right << shownOutput.text;
    removed.push_back(std::move(shownSource.marked));
    added.push_back(std::move(shownOutput.marked));
  }
  source_->setPlainText(left.join(QLatin1Char('\n')));
  output_->setPlainText(right.join(QLatin1Char('\n')));
  QList<QTextEdit::ExtraSelection> leftMarks;
  QList<QTextEdit::ExtraSelection> rightMarks;
  findings_->clear();
  QTextBlock leftBlock = source_->document()->firstBlock();
  QTextBlock rightBlock = output_->document()->firstBlock();
  for (size_t i = 0; i < lines_.size() && leftBlock.isValid() && rightBlock.isValid(); ++i) {
    if (!lines_[i].warnings.empty()) {
      leftMarks << wholeLine(leftBlock);
      rightMarks << wholeLine(rightBlock);
      for (const Warning& warning : lines_[i].warnings) {
        auto* item = new QListWidgetItem(tr("第 %1 行第 %2 列：%3")
                                             .arg(warning.line)
                                             .arg(warning.column)
                                             .arg(QString::fromStdString(warning.text)),
                                         findings_);
        item->setData(Qt::UserRole, static_cast<qulonglong>(warning.line));
      }
    }
    for (const CharRange& range : removed[i]) {
      leftMarks << selectionOf(source_, leftBlock, range.begin, range.end, kRemoved);
    }
    for (const CharRange& range : added[i]) {
      rightMarks << selectionOf(output_, rightBlock, range.begin, range.end, kAdded);
    }
    leftBlock = leftBlock.next();
    rightBlock = rightBlock.next();
  }
  source_->setExtraSelections(leftMarks);
  output_->setExtraSelections(rightMarks);
}

void PreviewPane::jumpToLine(size_t line) {
  for (QPlainTextEdit* side : {source_, output_}) {
    const QTextBlock block = side->document()->findBlockByNumber(static_cast<int>(line) - 1);
    if (!block.isValid()) continue;
    QTextCursor cursor(block);
    side->setTextCursor(cursor);
    side->centerCursor();
  }
}

}  // namespace mcuclean::project
