// The project window on a real X display, driven as a person would: every
// click and key goes through the X server by xdotool, the folder dialog is
// the real one. Measures how fast the window answers a click while a run
// goes on. With MCUCLEAN_SCREENSHOT_DIR set, saves project-window.png and
// project-preview.png there; the folders they show are typed relative to the
// working folder, so that the pictures are the same at every run.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "project_fixture.h"
#include "project_window.h"

using namespace mcuclean;
using namespace mcuclean::project;
using mcuclean::testing::SourceTree;
using mcuclean::testing::treeContents;

namespace {

void xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  QVERIFY(tool.waitForFinished(10000));
  QCOMPARE(tool.exitCode(), 0);
}

// A click at the middle of `rect` of `widget`, as the X server delivers it.
void clickAt(QWidget* widget, QRect rect = {}, bool twice = false) {
  if (rect.isNull()) rect = widget->rect();
  const QPoint at = widget->mapToGlobal(rect.center());
  QStringList arguments{u"mousemove"_qs, QString::number(at.x()), QString::number(at.y()),
                        u"click"_qs};
  if (twice) arguments << u"--repeat"_qs << u"2"_qs;
  arguments << u"1"_qs;
  xdotool(arguments);
}

void typeText(const QString& text) { xdotool({u"type"_qs, u"--delay"_qs, u"1"_qs, text}); }

void key(const QString& name) { xdotool({u"key"_qs, name}); }

void saveShot(QWidget* window, const char* name) {
  const QByteArray dir = qgetenv("MCUCLEAN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QVERIFY(window->grab().save(QString::fromLocal8Bit(dir) + u'/' + QLatin1String(name)));
}

}  // namespace

class TestProjectDesktop : public QObject {
  Q_OBJECT

 private slots:
  void personCleansAProject();
};

void TestProjectDesktop::personCleansAProject() {
  SourceTree tree(QStringLiteral("blinky"));
  tree.file(QStringLiteral("firmware/main.asm"),
            "; Blink\r\nSTART: MOV P1,#0FFH ; all off\r\n       CJNE A,#';',START\r\n");
  tree.file(QStringLiteral("firmware/io.c"),
            "/* SPDX-License-Identifier: MIT */\n#include \"io.h\"\nint led; /* state */\n"
            "void on(void) { puts(\"http://x\"); } // on\n");
  tree.file(QStringLiteral("firmware/io.h"), "extern int led; // the LED\n");
  tree.file(QStringLiteral("tools/unit1.pas"), "{ see http://x } a := 2; // two\nWrite('//');\n");
  tree.file(QStringLiteral("README"), "not a source; // stays\n");
  QTemporaryDir settingsDir;
  QSettings settings(settingsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
  DialogProjectPrompts prompts;
  ProjectWindow window(prompts, settings, 2);
  window.resize(1100, 720);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QTest::qWait(200);

  // The source through the real folder dialog, its path typed in it. The
  // dialog runs its own event loop inside the click, so it is answered from
  // a timer that runs there.
  QString dialogTitle;
  QTimer answer;
  answer.setInterval(50);
  connect(&answer, &QTimer::timeout, this, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    answer.stop();
    dialogTitle = dialog->windowTitle();
    QTest::qWait(300);
    key(u"ctrl+a"_qs);
    typeText(tree.source());
    key(u"Return"_qs);
  });
  answer.start();
  clickAt(window.sourceBrowse);
  QTRY_VERIFY_WITH_TIMEOUT(!dialogTitle.isEmpty(), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 20000);
  QCOMPARE(dialogTitle, u"选择源文件夹"_qs);
  QCOMPARE(window.sourceEdit->text(), tree.source());

  // Typed over, relative to the working folder as on the command line; the
  // target typed into its box.
  const QString started = QDir::currentPath();
  QVERIFY(QDir::setCurrent(tree.base()));
  clickAt(window.sourceEdit);
  key(u"ctrl+a"_qs);
  typeText(u"blinky/src"_qs);
  QTRY_COMPARE(window.sourceEdit->text(), u"blinky/src"_qs);
  clickAt(window.targetEdit);
  typeText(u"blinky/clean"_qs);
  QTRY_COMPARE(window.targetEdit->text(), u"blinky/clean"_qs);

  QSignalSpy scanned(&window, &ProjectWindow::scanFinished);
  clickAt(window.scanButton);
  QTRY_COMPARE_WITH_TIMEOUT(scanned.size(), 1, 30000);
  QCOMPARE(window.files().fileCount(), size_t{5});
  window.fileTree->expandAll();
  QTest::qWait(100);
  saveShot(&window, "project-window.png");

  // A double click on io.c opens its preview.
  std::optional<size_t> io;
  for (size_t i = 0; i < window.files().fileCount(); ++i) {
    if (window.files().file(i).relative() == "firmware/io.c") io = i;
  }
  QVERIFY(io);
  const QModelIndex ioRow = window.files().indexOfFile(*io);
  window.fileTree->scrollTo(ioRow);
  clickAt(window.fileTree->viewport(), window.fileTree->visualRect(ioRow), true);
  QTRY_COMPARE(window.tabs->currentWidget(), window.preview);
  QTRY_COMPARE(window.preview->sourceView()->document()->blockCount(), 4);
  QTest::qWait(100);
  saveShot(&window, "project-preview.png");

  // The run writes what the command line writes.
  QSignalSpy finished(&window, &ProjectWindow::runFinished);
  clickAt(window.runButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
  QCOMPARE(finished.at(0).at(1).toInt(), 0);
  QCOMPARE(testing::cliTree({}, tree.source(), tree.path(QStringLiteral("cli"))), 0);
  QCOMPARE(treeContents(tree.path(QStringLiteral("clean"))),
           treeContents(tree.path(QStringLiteral("cli"))));

  // A second run, on a large tree, is cancelled; while it goes on, the
  // window answers clicks on its tabs at once.
  SourceTree large;
  const QByteArray body = QByteArray("MOV A,#';' ; x\r\nint x; /* y */ // z\n").repeated(400);
  for (int i = 0; i < 20000; ++i) {
    large.file(QStringLiteral("d%1/f%2.%3").arg(i % 50).arg(i).arg(i % 2 ? u"c" : u"asm"), body);
  }
  window.sourceEdit->clear();
  clickAt(window.sourceEdit);
  typeText(large.source());
  window.targetEdit->clear();
  clickAt(window.targetEdit);
  typeText(large.path(QStringLiteral("clean")));
  QTRY_COMPARE(window.targetEdit->text(), large.path(QStringLiteral("clean")));
  clickAt(window.literalsBox, QRect(0, 0, 18, window.literalsBox->height()));
  QTRY_VERIFY(window.literalsBox->isChecked());
  clickAt(window.runButton);
  QTRY_VERIFY(window.running());
  qint64 slowest = 0;
  int answered = 0;
  QTabBar* bar = window.tabs->tabBar();
  for (int round = 0; round < 3 && window.running(); ++round) {
    const int next = window.tabs->currentIndex() == 2 ? 3 : 2;
    QElapsedTimer clock;
    clock.start();
    clickAt(bar, bar->tabRect(next));
    QTRY_COMPARE_WITH_TIMEOUT(window.tabs->currentIndex(), next, 5000);
    slowest = std::max(slowest, clock.elapsed());
    ++answered;
  }
  qInfo("a click during the run was answered within %lld ms (slowest of %d)", slowest, answered);
  QVERIFY2(answered >= 2, "the run ended before the clicks could be measured");
  QVERIFY2(slowest < 200, qPrintable(QString::number(slowest)));
  QVERIFY(window.running());
  clickAt(window.cancelButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
  QCOMPARE(finished.at(1).at(1).toInt(), 130);
  QVERIFY2(finished.at(1).at(0).toString().contains(u"; interrupted by SIGINT, "),
           qPrintable(finished.at(1).at(0).toString()));
  QDirIterator left(large.path(QStringLiteral("clean")), {u".mcuclean-tmp*"_qs},
                    QDir::AllEntries | QDir::Hidden, QDirIterator::Subdirectories);
  QVERIFY(!left.hasNext());

  // A large file's preview: while its views fill, the window answers
  // clicks on its tabs at once.
  SourceTree big;
  QByteArray line = "int x; // " + QByteArray(1000, 'c') + "\n";
  big.file(QStringLiteral("big.c"), line.repeated(int(kMostShownLines) + 5000));
  window.sourceEdit->clear();
  clickAt(window.sourceEdit);
  typeText(big.source());
  QTRY_COMPARE(window.sourceEdit->text(), big.source());
  clickAt(window.scanButton);
  QTRY_COMPARE_WITH_TIMEOUT(scanned.size(), 2, 60000);
  QSignalSpy shown(&window, &ProjectWindow::previewShown);
  clickAt(bar, bar->tabRect(0));
  QTRY_COMPARE(window.tabs->currentWidget(), window.fileTree);
  const QModelIndex bigRow = window.files().indexOfFile(0);
  clickAt(window.fileTree->viewport(), window.fileTree->visualRect(bigRow), true);
  QTRY_VERIFY_WITH_TIMEOUT(window.preview->filling() || !shown.isEmpty(), 30000);
  slowest = 0;
  answered = 0;
  while (window.preview->filling() && answered < 5) {
    const int next = window.tabs->currentIndex() == 2 ? 0 : 2;
    QElapsedTimer clock;
    clock.start();
    clickAt(bar, bar->tabRect(next));
    QTRY_COMPARE_WITH_TIMEOUT(window.tabs->currentIndex(), next, 5000);
    slowest = std::max(slowest, clock.elapsed());
    ++answered;
  }
  qInfo("a click during the preview's fill was answered within %lld ms (slowest of %d)", slowest,
        answered);
  QVERIFY2(answered >= 2, "the preview was filled before the clicks could be measured");
  QVERIFY2(slowest < 200, qPrintable(QString::number(slowest)));
  QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
  QCOMPARE(size_t(window.preview->sourceView()->document()->blockCount()), kMostShownLines);
  window.close();
  QVERIFY(QDir::setCurrent(started));
}

QTEST_MAIN(TestProjectDesktop)
#include "tst_project_desktop.moc"
