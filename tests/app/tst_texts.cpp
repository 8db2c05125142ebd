// The application title that captions both boxes, and the text the error box
// shows for an error that leaves a click handler.
#include <QtTest>
#include <stdexcept>

#include "app_test_support.h"
#include "app_title.h"
#include "scripted_prompts.h"
#include "strip/io_error.h"
#include "unit1.h"

using namespace mcuclean;
using namespace mcuclean::testing;
using namespace Qt::StringLiterals;

class TestTexts : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QCOMPARE(leftoverWindows(), QStringList()); }

  void title_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("title");
    QTest::newRow("capitals with suffix") << u"/usr/bin/CLEAN.EXE"_s << u"Clean"_s;
    QTest::newRow("cut at the first dot") << u"my.tool.exe"_s << u"my"_s;
    QTest::newRow("no dot") << u"/usr/local/bin/mcuclean"_s << u"mcuclean"_s;
    QTest::newRow("first character kept") << u"/opt/x/mCUclean"_s << u"mcuclean"_s;
    QTest::newRow("dot in the folder only") << u"/opt/v1.2/Strip"_s << u"Strip"_s;
    QTest::newRow("non-ASCII letters") << u"/opt/ÄÖÜ.bin"_s << u"Äöü"_s;
    QTest::newRow("Chinese name") << u"/opt/清除Tool"_s << u"清除tool"_s;
    QTest::newRow("leading dot") << u"/opt/.Hidden"_s << u""_s;
    QTest::newRow("single character") << u"X.exe"_s << u"X"_s;
  }

  void title() {
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(applicationTitle(executable), title);
  }

  void titleOfThisProgram() { QCOMPARE(applicationTitle(), u"tst_texts"_s); }

  // Whatever a handler throws ends in the error box, with the caption the
  // window was given and the core's "." rule applied, and nothing reaches Qt.
  // The rule itself is tested with the core.
  void errorBox() {
    ScriptedPrompts prompts;
    TForm1 form(prompts, u"Clean"_s);
    form.runGuarded([] { throw std::runtime_error("File not found"); });
    QCOMPARE(prompts.errors.size(), size_t(1));
    QCOMPARE(prompts.errors[0].caption, u"Clean"_s);
    QCOMPARE(prompts.errors[0].text, u"File not found."_s);
    QVERIFY(prompts.messages.empty());
  }

  void errorBoxForAnIoError() {
    ScriptedPrompts prompts;
    TForm1 form(prompts, u"Clean"_s);
    form.runGuarded([] { throw EInOutError(io_code::kSharingViolation); });
    QCOMPARE(prompts.errors.size(), size_t(1));
    QCOMPARE(prompts.errors[0].text, u"I/O error 32."_s);
  }
};

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
