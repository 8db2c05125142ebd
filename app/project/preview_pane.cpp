/*
 * Fills two read-only text views and a list of findings from one preview, in steps. Showing,
 * clearing and changing the encoding all go through redraw, which empties the views, resets
 * filledLines_ and runs the first fillSome; each fillSome goes on from filledLines_ and starts the
 * timer while lines remain. Block i of either view is taken to be paired.lines[i], line first + i
 * + 1 of the file, and marks, jumps and the coupled scroll bars rely on this.
 */
#include "preview_pane.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <utility>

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
  side->document()->setUndoRedoEnabled(false);
  return side;
}

// The lines in each step of a fill, and the bytes, whichever comes first:
// a step takes a few milliseconds.
constexpr size_t kFillLines = 1000;
constexpr size_t kFillBytes = 128 * 1024;

// An empty document already holds one empty block, so the first batch goes in without a leading
// newline. Later batches need one, or their first line would join the last line of the batch
// before.
void appendLines(QPlainTextEdit* side, const QStringList& lines, bool afterOthers) {
  QTextCursor cursor(side->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText((afterOthers ? QStringLiteral("\n") : QString()) +
                    lines.join(QLatin1Char('\n')));
}

// The marks go into each line's layout, as a highlighter's do: unlike a
// view's extra selections, they cost nothing on the lines not drawn.
void markLine(const QTextBlock& block, const std::vector<CharRange>& ranges, const QColor& colour) {
  QTextCharFormat format;
  format.setBackground(colour);
  QList<QTextLayout::FormatRange> marks;
  for (const CharRange& range : ranges)
    marks.push_back({range.begin, range.end - range.begin, format});
  block.layout()->setFormats(marks);
}

void markWarned(const QTextBlock& block) {
  QTextBlockFormat format = block.blockFormat();
  format.setBackground(kWarned);
  QTextCursor(block).setBlockFormat(format);
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
  title_ = new ElidedLabel(this);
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

  fillTimer_.setInterval(0);
  connect(&fillTimer_, &QTimer::timeout, this, &PreviewPane::fillSome);
  // Connected after the items went in: adding the first item changes the current index, and redraw
  // would then run before the views were created.
  connect(encoding_, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
  followScroll(source_, output_);
  followScroll(output_, source_);
  connect(findings_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when no item is current, as after redraw has cleared the list.
    if (row < 0) return;
    jumpToLine(findings_->item(row)->data(Qt::UserRole).toULongLong());
  });
}

// The two opposite connections do not loop, since setting a bar to the value it already has emits
// nothing.
void PreviewPane::followScroll(QPlainTextEdit* from, QPlainTextEdit* to) {
  connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to->verticalScrollBar(),
          &QScrollBar::setValue);
}

void PreviewPane::showPreview(const QString& title, ShownPreview preview) {
  heading_ = title;
  preview_ = std::move(preview);
  announce_ = true;
  pendingJump_ = 0;  // one asked for in another file's preview
  redraw();
}

void PreviewPane::showFailure(const QString& title, const QString& failure) {
  // Must come first: clear ends in a redraw, which writes the title label itself.
  clear();
  title_->setText(title + QStringLiteral(": ") + failure);
}

void PreviewPane::clear() {
  heading_.clear();
  preview_ = {};
  announce_ = false;
  pendingJump_ = 0;
  redraw();
}

bool PreviewPane::showsLine(size_t line) const {
  return line > preview_.paired.first &&
         line - preview_.paired.first <= preview_.paired.lines.size();
}

QString PreviewPane::headingText() const {
  const PairedLines& paired = preview_.paired;
  if (paired.lines.size() == paired.total) return heading_;
  return heading_ + tr("（第 %1–%2 行，共 %3 行）")
                        .arg(paired.first + 1)
                        .arg(paired.first + paired.lines.size())
                        .arg(paired.total);
}

// Leaves pendingJump_ and announce_ alone, so a change of encoding during a fill loses neither the
// jump asked for nor the filled() still due, and a change after the fill does not emit filled()
// again.
void PreviewPane::redraw() {
  fillTimer_.stop();
  const auto chosen = static_cast<TextEncoding>(encoding_->currentData().toInt());
  shownEncoding_ = chosen != TextEncoding::Automatic ? chosen
                   : preview_.utf8                   ? TextEncoding::Utf8
                                                     : TextEncoding::Gbk;
  title_->setText(headingText());
  source_->clear();
  output_->clear();
  findings_->clear();
  filledLines_ = 0;
  fillSome();
}

void PreviewPane::fillSome() {
  const std::vector<PreviewLine>& lines = preview_.paired.lines;
  const size_t begin = filledLines_;
  size_t end = begin;
  QStringList left;
  QStringList right;
  std::vector<std::vector<CharRange>> removed;
  std::vector<std::vector<CharRange>> added;
  // The limits are tested before a line is taken, so a step may pass kFillBytes by its last line,
  // and a single huge line still gets in. Lines of 500 bytes on each side count 1002 each, so a
  // step ends after 131 of them, at 131262 bytes.
  for (size_t bytes = 0; end < lines.size() && end - begin < kFillLines && bytes < kFillBytes;
       ++end) {
    const PreviewLine& line = lines[end];
    ShownLine shownSource = shownLine(line.source, line.removed, shownEncoding_);
    ShownLine shownOutput = shownLine(line.output, line.added, shownEncoding_);
    // Added after the decoding, so the marked ranges keep their places. Both sides get the
    // ellipsis, even if only one of them was cut.
    if (line.cut) {
      shownSource.text += QChar(0x2026);
      shownOutput.text += QChar(0x2026);
    }
    left << shownSource.text;
    right << shownOutput.text;
    removed.push_back(std::move(shownSource.marked));
    added.push_back(std::move(shownOutput.marked));
    bytes += line.source.size() + line.output.size() + 2;
  }
  if (end > begin) {
    appendLines(source_, left, begin > 0);
    appendLines(output_, right, begin > 0);
  }
  // The views' own cursors went along with the first lines; at the start,
  // the lines added after them leave them there.
  if (begin == 0) {
    for (QPlainTextEdit* side : {source_, output_})
      side->setTextCursor(QTextCursor(side->document()));
  }
  // Blocks count from 0, so the number of lines filled before this step is also the block number
  // of its first line.
  QTextBlock leftBlock = source_->document()->findBlockByNumber(static_cast<int>(begin));
  QTextBlock rightBlock = output_->document()->findBlockByNumber(static_cast<int>(begin));
  const int leftFrom = leftBlock.position();
  const int rightFrom = rightBlock.position();
  for (size_t i = begin; i < end && leftBlock.isValid() && rightBlock.isValid(); ++i) {
    if (!lines[i].warnings.empty()) {
      markWarned(leftBlock);
      markWarned(rightBlock);
      for (const Warning& warning : lines[i].warnings) {
        auto* item = new QListWidgetItem(tr("第 %1 行第 %2 列：%3")
                                             .arg(warning.line)
                                             .arg(warning.column)
                                             .arg(QString::fromStdString(warning.text)),
                                         findings_);
        // The item keeps the line number within the file, not the block number; jumpToLine takes
        // off the stretch's start.
        item->setData(Qt::UserRole, static_cast<qulonglong>(warning.line));
      }
    }
    markLine(leftBlock, removed[i - begin], kRemoved);
    markLine(rightBlock, added[i - begin], kAdded);
    leftBlock = leftBlock.next();
    rightBlock = rightBlock.next();
  }
  // Laid out again with their marks: the lines just added, no others.
  source_->document()->markContentsDirty(leftFrom,
                                         source_->document()->characterCount() - leftFrom);
  output_->document()->markContentsDirty(rightFrom,
                                         output_->document()->characterCount() - rightFrom);
  filledLines_ = end;
  if (pendingJump_ > 0 && pendingJump_ - preview_.paired.first <= filledLines_) {
    jumpToLine(std::exchange(pendingJump_, 0));
  }
  if (filledLines_ < lines.size()) {
    fillTimer_.start();
    return;
  }
  // The flag is cleared before the signal goes out, so a slot that shows another preview can set
  // it anew without its being overwritten here.
  if (std::exchange(announce_, false)) emit filled();
}

void PreviewPane::jumpToLine(size_t line) {
  if (!showsLine(line)) return;
  const size_t index = line - 1 - preview_.paired.first;
  if (index >= filledLines_) {
    pendingJump_ = line;
    return;
  }
  for (QPlainTextEdit* side : {source_, output_}) {
    const QTextBlock block = side->document()->findBlockByNumber(static_cast<int>(index));
    if (!block.isValid()) continue;
    QTextCursor cursor(block);
    // The cursor has to move first, because centerCursor scrolls to wherever it is.
    side->setTextCursor(cursor);
    side->centerCursor();
  }
}

}  // namespace mcuclean::project
