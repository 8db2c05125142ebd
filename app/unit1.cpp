#include "unit1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <exception>
#include <utility>

#include "prompts.h"
#include "strip/convert.h"
#include "strip/io_error.h"
#include "window_host.h"
#include "window_place.h"

namespace mcuclean {

// Defined in reverse so that, should static destruction ever be what frees
// them, they go in the order SourcePath, TargetPath, CurrentLine as well.
std::string CurrentLine;
std::string TargetPath;
std::string SourcePath;

void releaseModuleState() {
  std::string().swap(SourcePath);
  std::string().swap(TargetPath);
  std::string().swap(CurrentLine);
}

// The design is laid out at 96 dots per inch; on a screen of another logical
// density every pixel value and font size grows or shrinks in proportion.
class Scale {
 public:
  explicit Scale(int logicalDpi) : factor_(logicalDpi > 0 ? logicalDpi / 96.0 : 1.0) {}
  int operator()(int pixels) const { return qRound(pixels * factor_); }

 private:
  double factor_;
};

namespace {

QString displayName(std::string_view path) { return pathTextOf(path); }

// MS Sans Serif, the font of the design, has no Chinese glyphs; WenQuanYi
// Micro Hei does, and the others stand in where it is missing.
QFont designFont(const Scale& px, int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback"),
                    QStringLiteral("AR PL UMing CN")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(px(pixelSize));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// The design's colours (navy and blue texts, a black caption) are meant for a
// light window: a system palette whose window is darker than its text would
// leave them unreadable.
bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() <
         palette.color(QPalette::WindowText).lightness();
}

// A light palette on the design's button face: black text, white boxes.
QPalette designPalette() {
  QPalette palette(QColor(240, 240, 240));
  palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
  palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  palette.setColor(QPalette::PlaceholderText, QColor(109, 109, 109));
  return palette;
}

const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

}  // namespace

// The window as the host of a conversion run.
BitBtn::BitBtn(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
}

void BitBtn::keyPressEvent(QKeyEvent* event) {
  // Outside a QDialog, QPushButton leaves Enter to its window.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && modifiers == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

namespace {

// Makes the window's controls at their designed places, scaled to the screen.
class ControlMaker {
 public:
  ControlMaker(QWidget* window, const Scale& px) : window_(window), px_(px) {}

  BitBtn* button(const char* name, const QString& caption, int left, int top) const {
    auto* control = new BitBtn(window_);
    place(control, name, left, top, 105, 41);
    control->setText(caption);
    return control;
  }

  QLabel* label(const char* name, const QString& text, int left, int top, int width,
                int height) const {
    auto* control = new QLabel(window_);
    place(control, name, left, top, width, height);
    control->setTextFormat(Qt::PlainText);
    control->setText(text);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setWordWrap(false);
    control->setAutoFillBackground(true);
    control->setFont(designFont(px_, 16, true));
    return control;
  }

  QLineEdit* edit(const char* name, int left, int top, int width, int height) const {
    auto* control = new QLineEdit(window_);
    place(control, name, left, top, width, height);
    return control;
  }

 private:
  void place(QWidget* control, const char* name, int left, int top, int width, int height) const {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(px_(left), px_(top), px_(width), px_(height));
  }

  QWidget* window_;
  const Scale& px_;
};

}  // namespace

TForm1::TForm1(Prompts& prompts, QString title) : prompts_(prompts), title_(std::move(title)) {
  const Scale px(logicalDpiY());
  setUpFrame(px);
  createControls(px);
  orderTabs();
  wire(BitBtn1, &TForm1::BitBtn1Click);
  wire(BitBtn2, &TForm1::BitBtn2Click);
  wire(BitBtn3, &TForm1::BitBtn3Click);
  wire(BitBtn4, &TForm1::BitBtn4Click);
  wire(BitBtn5, &TForm1::BitBtn5Click);
  wire(BitBtn6, &TForm1::BitBtn6Click);
}

void TForm1::setUpFrame(const Scale& px) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("清除单片机程序注解"));
  // A fixed frame with a close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  // The message and error boxes are windows of their own and keep following
  // the system.
  if (isDark(QApplication::palette(this))) setPalette(designPalette());
  setFixedSize(px(629), px(374));
  moveToDesignedPlace();
  setFont(designFont(px, 11, false));
  setColour(this, QPalette::Window, palette().color(QPalette::Button));
}

// Created in the order the window declares them.
void TForm1::createControls(const Scale& px) {
  const ControlMaker make(this, px);
  BitBtn1 = make.button("BitBtn1", QStringLiteral("清除A51注解"), 23, 212);
  BitBtn1->setFont(designFont(px, 11, false));
  setColour(BitBtn1, QPalette::ButtonText, kBlack);
  Edit1 = make.edit("Edit1", 262, 272, 107, 21);
  Edit1->setText(QStringLiteral("Edit1"));
  Edit1->setVisible(false);
  BitBtn2 = make.button("BitBtn2", QStringLiteral("浏览"), 507, 40);
  BitBtn3 = make.button("BitBtn3", QStringLiteral("浏览"), 507, 126);
  BitBtn4 = make.button("BitBtn4", QStringLiteral("退出"), 507, 212);
  Label1 = make.label("Label1", QStringLiteral("源文件选择"), 16, 8, 121, 33);
  setColour(Label1, QPalette::WindowText, kBlue);
  Label2 = make.label("Label2", QStringLiteral("处理后文件"), 16, 96, 121, 33);
  setColour(Label2, QPalette::WindowText, kBlue);
  Label3 =
      make.label("Label3", QStringLiteral("联系方式：mcuclean 项目的问题列表"), 166, 328, 287, 20);
  setColour(Label3, QPalette::WindowText, kBlue);
  Edit2 = make.edit("Edit2", 19, 48, 473, 24);
  Edit2->setFont(designFont(px, 13, true));
  setColour(Edit2, QPalette::Text, kNavy);
  Edit3 = make.edit("Edit3", 19, 136, 473, 24);
  Edit3->setFont(designFont(px, 13, true));
  setColour(Edit3, QPalette::Text, kNavy);
  setColour(Edit3, QPalette::Base, kWhite);
  BitBtn5 = make.button("BitBtn5", QStringLiteral("清除Delphi 注解"), 184, 212);
  BitBtn5->setEnabled(false);
  BitBtn6 = make.button("BitBtn6", QStringLiteral("清除C/C++注解"), 345, 212);
  BitBtn6->setEnabled(false);
  Label4 = make.label("Label4", QStringLiteral("如有问题或建议，欢迎联系 mcuclean 的开发者"), 112,
                      296, 390, 20);
}

void TForm1::orderTabs() {
  QWidget* const tabOrder[] = {BitBtn1, BitBtn2, BitBtn3, BitBtn4, Edit1,
                               Edit2,   Edit3,   BitBtn5, BitBtn6};
  for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  BitBtn1->setFocus();
}

void TForm1::moveToDesignedPlace() {
  const QPoint designed(312, 188);
  QScreen* screen = QGuiApplication::screenAt(designed);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    move(designed);
    return;
  }
  move(placeWithin(QRect(designed, frameGeometry().size()), screen->availableGeometry()));
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Now that the platform window exists, its frame is known to the platforms
  // that draw one themselves, and the window must fit with it.
  if (!event->spontaneous()) moveToDesignedPlace();
  // Qt draws focus frames only once the keyboard has moved the focus, and
  // showing a window resets that; the frame on BitBtn1 shows from the start
  // that Enter presses it.
  setAttribute(Qt::WA_KeyboardFocusChange);
}

void TForm1::wire(BitBtn* button, void (TForm1::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::runGuarded(const std::function<void()>& action) noexcept {
  // Qt cannot carry an exception through its event dispatch; this is the one
  // place where one ends.
  try {
    action();
  } catch (const std::exception& error) {
    prompts_.showError(this, title_, QString::fromUtf8(errorBoxText(error.what())));
  }
}

void TForm1::runRemover(Remover remover) {
  Options options;
  options.fileSystem = fileSystem_;
  const Outcome outcome = convert(remover, SourcePath, TargetPath, options);
  if (outcome.result == RunResult::Done) {
    CurrentLine = outcome.lastLine;
    // A QLineEdit cannot hold arbitrary bytes, so the line buffer stays a byte
    // string and Edit1 keeps its text.
    lineBuffer_ = outcome.lastOutput;
    Edit3->setText(displayName(TargetPath));
    Edit2->setText(displayName(SourcePath));
  }
  const std::string_view message = messageFor(outcome.result);
  prompts_.showMessage(this, title_,
                       QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

void TForm1::BitBtn1Click() { runRemover(Remover::A51); }

void TForm1::BitBtn2Click() {
  // Whether the user confirmed does not matter: the box shows the path either way.
  prompts_.promptForFile(this, SourcePath,
                         {.filter = QStringLiteral("*.txt"),
                          .defaultExtension = {},
                          .title = QStringLiteral("打开文件"),
                          .initialFolder = {},
                          .saveMode = false});
  Edit2->setText(displayName(SourcePath));
}

void TForm1::BitBtn3Click() {
  prompts_.promptForFile(this, TargetPath,
                         {.filter = QStringLiteral("*.txt"),
                          .defaultExtension = {},
                          .title = QStringLiteral("保存文件"),
                          .initialFolder = {},
                          .saveMode = true});
  Edit3->setText(displayName(TargetPath));
}

void TForm1::BitBtn4Click() { QCoreApplication::quit(); }

void TForm1::BitBtn5Click() { runRemover(Remover::Delphi); }

void TForm1::BitBtn6Click() { runRemover(Remover::Cpp); }

}  // namespace mcuclean
