// Start-up and shut-down around the window: the quit requests end the event
// loop with exit code 0, and nothing outlives the program's run.
#include <QtTest>

#include "app_test_support.h"
#include "command_line.h"
#include "program.h"
#include "scripted_prompts.h"
#include "unit1.h"

using namespace mcuclean;
using namespace mcuclean::testing;
using namespace Qt::StringLiterals;

namespace {

TForm1* shownForm() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<TForm1*>(widget);
    if (form != nullptr && form->objectName() == u"Form1"_s && form->isVisible()) return form;
  }
  return nullptr;
}

// Calls `act` with the program's window once it is shown, from inside the
// program's event loop. Should the loop not end afterwards, it is ended with
// code 99 so that the test fails instead of hanging.
void whenShown(std::function<void(TForm1*)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    TForm1* form = shownForm();
    if (form == nullptr || !form->isActiveWindow()) return;
    timer->stop();
    timer->deleteLater();
    act(form);
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
  });
  timer->start();
}

}  // namespace

class TestProgram : public QObject {
  Q_OBJECT

 private slots:
  void init() { releaseModuleState(); }
  void cleanup() { QCOMPARE(leftoverWindows(), QStringList()); }

  void quitRequests_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("Exit clicked") << u"click BitBtn4"_s;
    QTest::newRow("Exit pressed with Enter") << u"Tab to BitBtn4, Enter"_s;
    QTest::newRow("close box") << u"close"_s;
  }

  void quitRequests() {
    QFETCH(QString, request);
    ScriptedPrompts prompts;
    prompts.setNextFileName("/tmp/chosen.asm");
    QString title;
    QPoint place;
    whenShown([&](TForm1* form) {
      title = form->title();
      place = form->frameGeometry().topLeft();
      QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
      form->BitBtn1->setFocus();
      if (request == u"click BitBtn4"_s) {
        QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
      } else if (request == u"close"_s) {
        form->close();
      } else {
        for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      }
    });

    QCOMPARE(runWindowProgram(prompts), 0);

    QCOMPARE(title, u"tst_program"_s);
    QCOMPARE(place, QPoint(312, 188));
    QCOMPARE(prompts.prompts.size(), size_t(1));
    QVERIFY(SourcePath.empty() && SourcePath.capacity() <= std::string().capacity());
    QVERIFY(TargetPath.empty() && CurrentLine.empty());
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("unknown");
    using Kind = WindowCommand::Kind;
    const auto row = [](const char* name, QStringList args, Kind kind, QString unknown = {}) {
      QTest::newRow(name) << args << int(kind) << unknown;
    };
    row("nothing", {}, Kind::OpenWindow);
    row("a file name", {u"main.asm"_s}, Kind::OpenWindow);
    row("--help", {u"--help"_s}, Kind::Help);
    row("--version", {u"--version"_s}, Kind::Version);
    row("--help wins over --version", {u"--version"_s, u"--help"_s}, Kind::Help);
    row("Qt options and their values", {u"-platform"_s, u"offscreen"_s, u"--style"_s, u"fusion"_s},
        Kind::OpenWindow);
    row("Qt option with =", {u"-style=fusion"_s, u"-reverse"_s}, Kind::OpenWindow);
    row("a value that looks like an option", {u"-qwindowtitle"_s, u"-x"_s}, Kind::OpenWindow);
    row("Qt option, then --help", {u"-style"_s, u"fusion"_s, u"--help"_s}, Kind::Help);
    row("unknown long option", {u"--frobnicate"_s}, Kind::UnknownOption, u"--frobnicate"_s);
    row("unknown short option", {u"-x"_s}, Kind::UnknownOption, u"-x"_s);
    row("unknown wins over --help", {u"--help"_s, u"--frob"_s}, Kind::UnknownOption, u"--frob"_s);
    row("a Qt name with a value glued on", {u"-platformx"_s}, Kind::UnknownOption, u"-platformx"_s);
    row("after --", {u"--"_s, u"--frob"_s}, Kind::OpenWindow);
  }

  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    QFETCH(QString, unknown);
    std::vector<QByteArray> bytes{"mcuclean"};
    for (const QString& arg : args) bytes.push_back(arg.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& arg : bytes) argv.push_back(arg.constData());
    const WindowCommand command = windowCommandOf(int(argv.size()), argv.data());
    QCOMPARE(int(command.kind), kind);
    QCOMPARE(QString::fromStdString(command.unknownOption), unknown);
  }

  // A new start remembers nothing of the last one.
  void newStartShowsEmptyPaths() {
    ScriptedPrompts prompts;
    prompts.setNextFileName("/tmp/first.asm");
    whenShown([](TForm1* form) {
      QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
      form->close();
    });
    QCOMPARE(runWindowProgram(prompts), 0);
    QString shownAtSecondStart = u"unset"_s;
    whenShown([&](TForm1* form) {
      shownAtSecondStart = form->Edit2->text();
      form->close();
    });
    QCOMPARE(runWindowProgram(prompts), 0);
    QCOMPARE(shownAtSecondStart, QString());
  }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
