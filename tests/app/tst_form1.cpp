// The window as it looks and as the keyboard moves through it.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "app_test_support.h"
#include "scripted_prompts.h"
#include "unit1.h"
#include "window_place.h"

using namespace mcuclean;
using namespace mcuclean::testing;
using namespace Qt::StringLiterals;

namespace {

// The role a control's text is drawn in.
QPalette::ColorRole textRole(const QWidget* control) {
  if (qobject_cast<const QLineEdit*>(control)) return QPalette::Text;
  if (qobject_cast<const QPushButton*>(control)) return QPalette::ButtonText;
  return QPalette::WindowText;
}

QString textOf(const QWidget* control) {
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  return {};
}

// The contrast ratio of two colours as the web's accessibility guidelines
// define it: 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& colour) {
    const auto linear = [](double c) {
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The role a control's background is drawn in.
QPalette::ColorRole backgroundRole(const QWidget* control) {
  if (qobject_cast<const QLineEdit*>(control)) return QPalette::Base;
  if (qobject_cast<const QPushButton*>(control)) return QPalette::Button;
  return QPalette::Window;
}

// A dark colour scheme as desktops ship them: light text on dark grey.
QPalette darkPalette() {
  QPalette palette(QColor(53, 53, 53), QColor(53, 53, 53));
  palette.setColor(QPalette::WindowText, QColor(238, 238, 238));
  palette.setColor(QPalette::ButtonText, QColor(238, 238, 238));
  palette.setColor(QPalette::Text, QColor(238, 238, 238));
  palette.setColor(QPalette::Base, QColor(35, 35, 35));
  return palette;
}

}  // namespace

class TestForm1 : public QObject {
  Q_OBJECT

 private:
  ScriptedPrompts* prompts_ = nullptr;
  TForm1* form_ = nullptr;

  QWidget* control(const QString& name) {
    auto* found = form_->findChild<QWidget*>(name);
    if (found == nullptr) qWarning("no control named %s", qPrintable(name));
    return found;
  }
  // A pixel value of the design (96 dpi) on this screen.
  int px(int pixels) const { return qRound(pixels * form_->logicalDpiY() / 96.0); }
  // Where the window should open on this run's screen.
  static QPoint expectedPlace() {
    const QList<QByteArray> place = qgetenv("MCUCLEAN_TEST_EXPECTED_PLACE").split(',');
    return place.size() == 2 ? QPoint(place[0].toInt(), place[1].toInt()) : QPoint(312, 188);
  }
  bool nothingHappened() const {
    return prompts_->prompts.empty() && prompts_->messages.empty() && prompts_->errors.empty();
  }

 private slots:
  void init() {
    releaseModuleState();
    prompts_ = new ScriptedPrompts;
    form_ = new TForm1(*prompts_, QStringLiteral("Clean"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }

  void cleanup() {
    delete form_;
    form_ = nullptr;
    QVERIFY(!prompts_->unanswered);
    delete prompts_;
    QCOMPARE(leftoverWindows(), QStringList());
  }

  // Run a second time on a denser screen, where the expected figures scale.
  void density() {
    const QByteArray expected = qgetenv("MCUCLEAN_TEST_EXPECTED_DPI");
    QCOMPARE(form_->logicalDpiY(), expected.isEmpty() ? 96 : expected.toInt());
  }

  void window() {
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->metaObject()->className(), "mcuclean::TForm1");
    QCOMPARE(form_->windowTitle(), QStringLiteral("清除单片机程序注解"));
    QCOMPARE(form_->size(), QSize(px(629), px(374)));
    QCOMPARE(form_->minimumSize(), form_->size());
    QCOMPARE(form_->maximumSize(), form_->size());
    QCOMPARE(form_->frameGeometry().topLeft(), expectedPlace());
    const QRect frame = form_->frameGeometry();
    const QRect available = form_->screen()->availableGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->palette().color(QPalette::Window), qApp->palette().color(QPalette::Button));
    QCOMPARE(form_->font().pixelSize(), px(11));
    QCOMPARE(form_->font().weight(), QFont::Normal);
  }

  void placement_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect designed(312, 188, 629, 374);
    QTest::newRow("fits") << designed << QRect(0, 0, 1024, 768) << QPoint(312, 188);
    QTest::newRow("fits exactly") << designed << QRect(0, 0, 941, 562) << QPoint(312, 188);
    QTest::newRow("too narrow") << designed << QRect(0, 0, 800, 600) << QPoint(171, 188);
    QTest::newRow("too low") << designed << QRect(0, 0, 1920, 500) << QPoint(312, 126);
    QTest::newRow("scaled by 2 on 1280x800") << designed << QRect(0, 0, 640, 400) << QPoint(11, 26);
    QTest::newRow("panel on top and left")
        << designed << QRect(400, 250, 880, 550) << QPoint(400, 250);
    QTest::newRow("larger than the area") << designed << QRect(0, 30, 600, 300) << QPoint(0, 30);
    QTest::newRow("second screen on the left")
        << QRect(-1000, 188, 629, 374) << QRect(-1280, 0, 1280, 1024) << QPoint(-1000, 188);
  }

  // Moved as little as needed, along each axis on its own.
  void placement() {
    QFETCH(QRect, window);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(placeWithin(window, available), place);
  }

  void readableOnEverySystemPalette_data() {
    QTest::addColumn<QPalette>("system");
    QTest::newRow("light") << QApplication::palette();
    QTest::newRow("dark") << darkPalette();
  }

  // Every text of an enabled control stands out from its background by at
  // least 4.5 to 1, the ratio asked of normal text.
  void readableOnEverySystemPalette() {
    QFETCH(QPalette, system);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(system);
    ScriptedPrompts prompts;
    TForm1 form(prompts, QStringLiteral("Clean"));
    QApplication::setPalette(before);
    QStringList unreadable;
    for (auto* c : form.findChildren<QWidget*>()) {
      if (!c->isEnabled() || !c->isVisibleTo(&form)) continue;
      if (textOf(c).isEmpty() && !qobject_cast<QLineEdit*>(c)) continue;
      const QColor text = c->palette().color(textRole(c));
      const QColor background = c->palette().color(backgroundRole(c));
      const double ratio = contrastRatio(text, background);
      if (ratio < 4.5) {
        unreadable << u"%1 %2 on %3: %4"_s.arg(c->objectName(), text.name(), background.name())
                          .arg(ratio, 0, 'f', 2);
      }
    }
    QCOMPARE(unreadable, QStringList());
    QVERIFY(form.palette().color(QPalette::Window).lightness() > 128);
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");  // invalid: the system's colour, untouched

    const QColor blue(0, 0, 255), navy(0, 0, 128), black(0, 0, 0), system;
    const auto row = [](const char* name, QRect geometry, const QString& text, bool enabled,
                        bool visible, int pixelSize, bool bold, QColor colour) {
      QTest::newRow(name) << QString::fromLatin1(name) << geometry << text << enabled << visible
                          << pixelSize << bold << colour;
    };
    row("Label1", {16, 8, 121, 33}, u"源文件选择"_s, true, true, 16, true, blue);
    row("BitBtn2", {507, 40, 105, 41}, u"浏览"_s, true, true, 11, false, system);
    row("Edit2", {19, 48, 473, 24}, u""_s, true, true, 13, true, navy);
    row("Label2", {16, 96, 121, 33}, u"处理后文件"_s, true, true, 16, true, blue);
    row("BitBtn3", {507, 126, 105, 41}, u"浏览"_s, true, true, 11, false, system);
    row("Edit3", {19, 136, 473, 24}, u""_s, true, true, 13, true, navy);
    row("BitBtn1", {23, 212, 105, 41}, u"清除A51注解"_s, true, true, 11, false, black);
    row("BitBtn5", {184, 212, 105, 41}, u"清除Delphi 注解"_s, false, true, 11, false, system);
    row("BitBtn6", {345, 212, 105, 41}, u"清除C/C++注解"_s, false, true, 11, false, system);
    row("BitBtn4", {507, 212, 105, 41}, u"退出"_s, true, true, 11, false, system);
    row("Edit1", {262, 272, 107, 21}, u"Edit1"_s, true, false, 11, false, system);
    row("Label4", {112, 296, 390, 20}, u"如有问题或建议，欢迎联系 mcuclean 的开发者"_s, true, true,
        16, true, system);
    row("Label3", {166, 328, 287, 20}, u"联系方式：mcuclean 项目的问题列表"_s, true, true, 16, true,
        blue);
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);

    QWidget* c = control(name);
    QVERIFY(c != nullptr);
    QCOMPARE(c->parentWidget(), form_);
    QCOMPARE(c->geometry(), QRect(px(geometry.x()), px(geometry.y()), px(geometry.width()),
                                  px(geometry.height())));
    QCOMPARE(textOf(c), text);
    QCOMPARE(c->isEnabled(), enabled);
    QCOMPARE(c->isVisible(), visible);
    QCOMPARE(c->font().pixelSize(), px(pixelSize));
    QCOMPARE(c->font().weight(), bold ? QFont::Bold : QFont::Normal);
    const QPalette::ColorRole role = textRole(c);
    const QColor expected = colour.isValid() ? colour : QApplication::palette(c).color(role);
    QCOMPARE(c->palette().color(QPalette::Active, role), expected);
    QCOMPARE(c->palette().color(QPalette::Inactive, role), expected);
  }

  void labelsAreOpaqueAndUnwrapped() {
    for (auto* label : form_->findChildren<QLabel*>()) {
      QVERIFY2(label->autoFillBackground(), qPrintable(label->objectName()));
      QVERIFY(!label->wordWrap());
      QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
      QCOMPARE(label->palette().color(QPalette::Window), form_->palette().color(QPalette::Window));
    }
  }

  void editBackgrounds() {
    QCOMPARE(form_->Edit2->palette().color(QPalette::Base),
             QApplication::palette(form_->Edit2).color(QPalette::Base));
    QCOMPARE(form_->Edit3->palette().color(QPalette::Base), QColor(255, 255, 255));
  }

  // The captions are Chinese: the font that draws them must have the glyphs,
  // and every caption must fit its control on one line.
  void captionsRenderAndFit() {
    for (auto* c : form_->findChildren<QWidget*>()) {
      const QString text = textOf(c);
      if (text.isEmpty() || !c->isVisible()) continue;
      const QString family = QFontInfo(c->font()).family();
      QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
               qPrintable(c->objectName() + QStringLiteral(" is drawn in ") + family));
      const int room = qobject_cast<QPushButton*>(c) ? c->width() - 8 : c->width();
      QVERIFY2(QFontMetrics(c->font()).horizontalAdvance(text) <= room,
               qPrintable(c->objectName()));
    }
  }

  void noDefaultButton() {
    for (auto* button : form_->findChildren<QPushButton*>()) {
      QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }
  }

  void startFocus() { QCOMPARE(QApplication::focusWidget(), form_->BitBtn1); }

  // The focus frame on BitBtn1 shows before any key has been pressed: without
  // it the button looks the same as when it has no focus.
  void focusFrameShownAtStart() {
    const QImage framed = form_->BitBtn1->grab().toImage();
    form_->setAttribute(Qt::WA_KeyboardFocusChange, false);
    QVERIFY(form_->BitBtn1->hasFocus());
    QVERIFY(form_->BitBtn1->grab().toImage() != framed);
  }

  void tabOrder_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("visited");
    QTest::newRow("Tab") << int(Qt::Key_Tab)
                         << QStringList{"BitBtn2", "BitBtn3", "BitBtn4", "Edit2",
                                        "Edit3",   "BitBtn1", "BitBtn2"};
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab)
                               << QStringList{"Edit3",   "Edit2",   "BitBtn4", "BitBtn3",
                                              "BitBtn2", "BitBtn1", "Edit3"};
  }

  void tabOrder() {
    QFETCH(int, key);
    QFETCH(QStringList, visited);
    QStringList seen;
    for (qsizetype i = 0; i < visited.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
      seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, visited);
    QVERIFY(nothingHappened());
  }

  void keyPressesFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("messages");
    QTest::newRow("Space on BitBtn1") << u"BitBtn1"_s << int(Qt::Key_Space) << 0 << 0 << 1;
    QTest::newRow("Enter on BitBtn1") << u"BitBtn1"_s << int(Qt::Key_Return) << 0 << 0 << 1;
    QTest::newRow("keypad Enter on BitBtn1")
        << u"BitBtn1"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 1;
    QTest::newRow("Space on BitBtn2") << u"BitBtn2"_s << int(Qt::Key_Space) << 0 << 1 << 0;
    QTest::newRow("Enter on BitBtn3") << u"BitBtn3"_s << int(Qt::Key_Return) << 0 << 1 << 0;
  }

  void keyPressesFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, prompts);
    QFETCH(int, messages);
    QWidget* target = control(button);
    target->setFocus();
    if (prompts > 0) prompts_->setNextCancel();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(prompts_->prompts.size()), prompts);
    QCOMPARE(int(prompts_->messages.size()), messages);
    QCOMPARE(QApplication::focusWidget(), target);
  }

  void keysThatDoNothing_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter in Edit2") << u"Edit2"_s << int(Qt::Key_Return);
    QTest::newRow("Enter in Edit3") << u"Edit3"_s << int(Qt::Key_Return);
    QTest::newRow("Esc on BitBtn1") << u"BitBtn1"_s << int(Qt::Key_Escape);
    QTest::newRow("Esc on BitBtn4") << u"BitBtn4"_s << int(Qt::Key_Escape);
    QTest::newRow("Esc in Edit2") << u"Edit2"_s << int(Qt::Key_Escape);
  }

  void keysThatDoNothing() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QWidget* target = control(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(nothingHappened());
    QVERIFY(form_->isVisible());
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(form_->Edit2->text(), QString());
  }

  void disabledButtonsCannotBeClicked() {
    QTest::mouseClick(form_->BitBtn5, Qt::LeftButton);
    QTest::mouseClick(form_->BitBtn6, Qt::LeftButton);
    QVERIFY(nothingHappened());
  }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
