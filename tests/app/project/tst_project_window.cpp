// The project window offscreen: folders chosen and typed, the scan filling
// the file tree and the findings, the preview, a run that writes exactly
// what mcuclean-cli --tree writes, a cancel and a close during a run.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <cerrno>
#include <deque>
#include <string_view>

#include "project_fixture.h"
#include "project_window.h"

using namespace mcuclean;
using namespace mcuclean::project;
using mcuclean::testing::SourceTree;
using mcuclean::testing::treeContents;

namespace {

// Stands in for the dialogs, so a click that would open one returns at once instead of blocking
// the test. The test queues the folders to choose, sets the reply to questions, and reads back
// what was asked.
class ScriptedProjectPrompts final : public ProjectPrompts {
 public:
  std::optional<QString> chooseFolder(QWidget*, const QString& title,
                                      const QString& start) override {
    // Logged before the answer is looked up, so a cancelled dialog leaves its title and start
    // folder too; the browse test reads the start folder of a cancelled one.
    folderTitles << title;
    folderStarts << start;
    // An empty answer, or none left, cancels the dialog.
    if (folders.isEmpty()) return std::nullopt;
    // Each dialog uses up one queued folder, in order. This local hides the bool member of the
    // same name, which answers ask() below.
    const QString answer = folders.takeFirst();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
  }
  bool ask(QWidget*, const QString&, const QString& text) override {
    questions << text;
    // The same reply goes to each question until the test changes it. The text is kept, so a test
    // can count how often it was asked.
    return answer;
  }

  QStringList folders;
  bool answer = true;
  QStringList folderTitles;
  QStringList folderStarts;
  QStringList questions;
};

// The pattern starts with a dot, so on Unix such names are hidden and QDir::Hidden is needed to
// match them. Without it the list would be empty there whatever a run had left behind.
// Subdirectories takes the search below the root.
QStringList temporariesBelow(const QString& root) {
  QStringList found;
  QDirIterator it(root, {QStringLiteral(".mcuclean-tmp*")}, QDir::AllEntries | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

// A few files of each kind, with what makes the modes differ.
void writeFixture(const SourceTree& tree) {
  // The first ';' is a quoted operand and the second starts a comment. The file also mixes "\r\n"
  // with "\n" endings, as k.c does, so a run that changed line ends would show in the byte
  // comparison.
  tree.file(QStringLiteral("main.asm"),
            "; Copyright 2020 Someone\nCJNE A,#';',NEXT ; cmp\r\nNOP\n");
  // Has "//" inside a brace comment and inside a string, a {$...} directive, and a (* *) comment
  // within braces, where the Pascal modes and the quote-aware modes can part ways.
  tree.file(QStringLiteral("unit1.pas"),
            "{ see http://x } a := 2; // two\nWrite('//');\n{$mode objfpc} { (* n *) }\n");
  // Holds a licence header for the keep-header option, an empty comment that is all that separates
  // "int" from "x", a comment the "keep me" pattern matches, and "//" within a string.
  tree.file(QStringLiteral("src/k.c"),
            "/* SPDX-License-Identifier: MIT */\nint/**/x; // keep me\r\nputs(\"//\");\n");
  tree.file(QStringLiteral("src/k.h"), "#define A 1 /* a */\n");
  // The length is given because the data begins with a NUL byte: taken as a C string it would be
  // empty. The six bytes are NUL, 0x1a, two slashes, a space and 0xff.
  tree.file(QStringLiteral("src/data.bin"), QByteArray("\0\x1a// \xff", 6));
  // The capital S matters: one row of the command line comparison maps the suffix "S" by hand.
  tree.file(QStringLiteral("src/boot.S"), "; vector\nLJMP 0\n");
  // Left out of scans and runs by default, written when version control folders are included; both
  // cases are checked below.
  tree.file(QStringLiteral(".git/HEAD"), "ref: refs/heads/main\n");
}

// The text under each mark of a preview's side, in order.
QStringList marksOf(QPlainTextEdit* side) {
  QStringList marks;
  for (QTextBlock block = side->document()->firstBlock(); block.isValid(); block = block.next()) {
    // Reads the formats laid over each block's layout, not the character formats stored in the
    // document. Ranges belong to one block, so a comment over two lines gives two entries.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      marks << block.text().mid(range.start, range.length);
    }
  }
  return marks;
}

}  // namespace

// Drives a real ProjectWindow through its widgets and compares what it shows and writes with
// expected texts or with the command line's output. Qt Test calls each private slot, and each data
// row, between init() and cleanup(). Tests build a window with makeWindow(), fill in the folders,
// then use scan() or run() to click and wait for the finishing signal. The scripted prompts and
// the settings file are shared by the windows of one test and renewed for the next.
class TestProjectWindow : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void browseButtonsFillThePathsAndTypedPathsAreUsed();
  void optionsComeBackAtTheNextStart();
  void keepColumnsNeedsAQuoteAwareMode();
  void keepPatternsAreCheckedAsTyped();
  void scanFillsTheTreeAndTheFindings();
  void previewShowsTheFileSideBySide();
  void findingJumpsToItsLine();
  void largeFileShowsAStretchFilledInSteps();
  void jumpPendingInOneFileIsNotMadeInTheNext();
  void tabGoesThroughTheControlsAsLaidOut();
  void longPathNeverWidensTheWindow();
  void scanSaysWhichFilesItCouldNotRead_data();
  void scanSaysWhichFilesItCouldNotRead();
  void runWritesWhatTheCommandLineWrites_data();
  void runWritesWhatTheCommandLineWrites();
  void runOverUsrIncludeWritesWhatTheCommandLineWrites();
  void refusedTargetIsNamedWithTheTreeFormsText();
  void cancelledRunLeavesWhatTheCommandLineLeaves();
  void closeDuringARunAsksAndThenCancels();

 private:
  // A second window made in the same test gets the same settings object, which is how the test of
  // remembered options imitates a restart. The caller owns the window, so it is gone before
  // cleanup() counts what is left.
  std::unique_ptr<ProjectWindow> makeWindow(unsigned jobs = 2) {
    auto window = std::make_unique<ProjectWindow>(prompts_, *settings_, jobs);
    window->show();
    return window;
  }
  void setFolders(ProjectWindow& window, const QString& source, const QString& target) {
    window.sourceEdit->setText(source);
    window.targetEdit->setText(target);
  }
  // Runs and waits; the summary line and the exit status.
  std::pair<QString, int> run(ProjectWindow& window) {
    // The spy must exist before the click. wait() counts only signals that arrive while it waits,
    // so this helper relies on runFinished coming through the event loop after the click has
    // returned, even when the target is refused.
    QSignalSpy finished(&window, &ProjectWindow::runFinished);
    QTest::mouseClick(window.runButton, Qt::LeftButton);
    // Ten minutes, long enough for the run over the real headers. On a timeout the status is -1,
    // which matches none of the expected ones, so the caller's comparison fails and names the
    // cause.
    if (!finished.wait(600000)) return {QStringLiteral("<no end>"), -1};
    return {finished.at(0).at(0).toString(), finished.at(0).at(1).toInt()};
  }
  void scan(ProjectWindow& window) {
    QSignalSpy finished(&window, &ProjectWindow::scanFinished);
    QTest::mouseClick(window.scanButton, Qt::LeftButton);
    // A failure here returns from this helper only: the test is marked as failed, but its
    // remaining lines still run.
    QVERIFY(finished.wait(60000));
  }

  ScriptedProjectPrompts prompts_;
  // Declared before the settings so that it is destroyed after them: QSettings writes pending
  // changes to its file when it is destroyed, and the folder must still be there.
  std::unique_ptr<QTemporaryDir> settingsDir_;
  std::unique_ptr<QSettings> settings_;
};

void TestProjectWindow::init() {
  // Drops queued folders, logged questions and a changed reply from the test before.
  prompts_ = ScriptedProjectPrompts();
  settingsDir_ = std::make_unique<QTemporaryDir>();
  // An ini file in a fresh temporary folder keeps each test from reading or changing the user's
  // own settings, and makes each one start from the defaults.
  settings_ = std::make_unique<QSettings>(settingsDir_->filePath(QStringLiteral("p.ini")),
                                          QSettings::IniFormat);
}

void TestProjectWindow::cleanup() {
  // No window or dialog may outlive its test, since one left open could take focus or events from
  // the next.
  QCOMPARE(QApplication::topLevelWidgets().size(), 0);
  // The settings go first, while the folder holding their file still exists.
  settings_.reset();
  settingsDir_.reset();
}

void TestProjectWindow::browseButtonsFillThePathsAndTypedPathsAreUsed() {
  SourceTree tree;
  tree.file(QStringLiteral("a.c"), "a; // x\n");
  auto window = makeWindow();
  // The first dialog gets the source folder; the second gets the empty answer, which the prompts
  // turn into a cancel.
  prompts_.folders = {tree.source(), QString()};
  QTest::mouseClick(window->sourceBrowse, Qt::LeftButton);
  QCOMPARE(window->sourceEdit->text(), tree.source());
  window->targetEdit->setText(tree.path(QStringLiteral("typed")));
  QTest::mouseClick(window->targetBrowse, Qt::LeftButton);  // cancelled: the typed path stays
  // The dialog for the target starts from what was typed, not from the last folder chosen.
  QCOMPARE(prompts_.folderStarts.last(), tree.path(QStringLiteral("typed")));
  QCOMPARE(window->targetEdit->text(), tree.path(QStringLiteral("typed")));
  const auto [line, status] = run(*window);
  QCOMPARE(status, 0);
  QVERIFY2(line.startsWith(u"1 files: 1 cleaned"), qPrintable(line));
  QCOMPARE(window->summaryLabel->text(), line);
  QVERIFY(QFile::exists(tree.path(QStringLiteral("typed/a.c"))));
}

void TestProjectWindow::optionsComeBackAtTheNextStart() {
  SourceTree tree;
  {
    // This window lives only in the inner block, so it is closed and destroyed before the next one
    // reads the settings.
    auto window = makeWindow();
    setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
    window->literalsBox->setChecked(true);
    window->keepColumnsBox->setChecked(true);
    window->pascalModeBox->setCurrentIndex(2);
    window->keepHeaderBox->setChecked(true);
    window->keepPatternsEdit->setPlainText(QStringLiteral("TODO\n(?i)fixme"));
    window->includeVcsBox->setChecked(true);
    // Removing a default row shows that the table itself is remembered: the next start must give
    // the default rows without their first, not the full defaults again.
    window->suffixTable->removeRow(0);
    window->close();
  }
  auto window = makeWindow();
  // Shown in the host's own form (backslashes on Windows).
  QCOMPARE(window->sourceEdit->text(), QDir::toNativeSeparators(tree.source()));
  QCOMPARE(window->targetEdit->text(), QDir::toNativeSeparators(tree.path(QStringLiteral("out"))));
  const ProjectOptions options = window->options();
  QVERIFY(options.literals && options.keepColumns && options.keepHeader && options.includeVcs);
  // Options that were not touched must come back off, so a mix-up between two stored values would
  // show.
  QVERIFY(!options.allComments && !options.keepWizard);
  QVERIFY(options.pascalMode == PascalMode::Fpc);
  // The box holds one pattern a line, so the text set above comes back as two patterns.
  QCOMPARE(options.keepPatterns, (QStringList{u"TODO"_qs, u"(?i)fixme"_qs}));
  QCOMPARE(options.suffixes, ProjectOptions::defaultSuffixRows().mid(1));
  window->close();
}

// Either of the two modes is enough to enable the box, and with both off it is disabled. Each mode
// is tried alone, so a check tied to just one of them would fail.
void TestProjectWindow::keepColumnsNeedsAQuoteAwareMode() {
  auto window = makeWindow();
  QVERIFY(!window->keepColumnsBox->isEnabled());
  window->allCommentsBox->setChecked(true);
  QVERIFY(window->keepColumnsBox->isEnabled());
  window->allCommentsBox->setChecked(false);
  window->literalsBox->setChecked(true);
  QVERIFY(window->keepColumnsBox->isEnabled());
  window->close();
}

void TestProjectWindow::keepPatternsAreCheckedAsTyped() {
  auto window = makeWindow();
  // Typed key by key rather than set, so the state label has to follow the editing itself.
  QTest::keyClicks(window->keepPatternsEdit, QStringLiteral("ok"));
  QCOMPARE(window->keepPatternsState->text(), u"规则可用"_qs);
  QTest::keyClick(window->keepPatternsEdit, Qt::Key_Return);
  QTest::keyClicks(window->keepPatternsEdit, QStringLiteral("a(b"));
  QVERIFY2(window->keepPatternsState->text().startsWith(u"第 2 行的规则有误："),
           qPrintable(window->keepPatternsState->text()));
  // Nothing runs with it.
  SourceTree tree;
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  QTest::mouseClick(window->runButton, Qt::LeftButton);
  // Checked right after the click with no waiting: a bad pattern stops the run before it starts,
  // so no finishing signal is awaited and no target folder appears.
  QVERIFY(!window->running());
  QVERIFY(window->summaryLabel->text().startsWith(u"保留规则有误："));
  QVERIFY(!QFile::exists(tree.path(QStringLiteral("out"))));
  window->close();
}

void TestProjectWindow::scanFillsTheTreeAndTheFindings() {
  SourceTree tree;
  writeFixture(tree);
  auto window = makeWindow();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  scan(*window);
  FileTreeModel& files = window->files();
  // The six are main.asm, unit1.pas and the four under src.
  QCOMPARE(files.fileCount(), size_t{6});  // .git left out
  size_t changing = 0;
  for (size_t i = 0; i < files.fileCount(); ++i) {
    // The findings column has text in each row, including files with nothing to report.
    QVERIFY(!files.indexOfFile(i, FileTreeModel::Findings).data().toString().isEmpty());
    if (files.indexOfFile(i).data(FileTreeModel::ChangesCodeRole).toBool()) ++changing;
  }
  // main.asm (';' in quotes), unit1.pas ('//' in { } and in a string), k.c
  // ("//" in a string, "int/**/x").
  QCOMPARE(changing, size_t{3});
  QVERIFY(window->findings().rowCount() >= 4);
  QVERIFY2(window->summaryLabel->text().contains(u"其中 3 个文件"),
           qPrintable(window->summaryLabel->text()));
  QVERIFY(!QFile::exists(tree.path(QStringLiteral("out"))));  // a scan writes nothing
  // The run tells each scanned file's outcome.
  QCOMPARE(run(*window).second, 0);
  for (size_t i = 0; i < files.fileCount(); ++i) {
    QCOMPARE(files.indexOfFile(i, FileTreeModel::Outcome).data().toString(), u"已写入"_qs);
  }
  window->close();
}

void TestProjectWindow::previewShowsTheFileSideBySide() {
  SourceTree tree;
  // The last four bytes are 注解 in GBK. The first two would also pass as a UTF-8 pair, but 0xbd
  // cannot begin a character there, so the file as a whole is not UTF-8.
  tree.file(QStringLiteral("a.c"), "int a; /* one\r\ntwo */ int b; // \xd7\xa2\xbd\xe2\n");
  auto window = makeWindow();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  scan(*window);
  QSignalSpy shownPreviews(window.get(), &ProjectWindow::previewShown);
  window->fileTree->setCurrentIndex(window->files().indexOfFile(0));
  QTRY_COMPARE(shownPreviews.size(), 1);
  PreviewPane* pane = window->preview;
  // The newline at the end adds no empty third line. The output has two lines as well, because the
  // break inside the removed comment is kept and the sides stay level.
  QCOMPARE(pane->sourceView()->document()->blockCount(), 2);
  QCOMPARE(pane->outputView()->document()->blockCount(), 2);
  // Not UTF-8: shown as GBK; the comment's marks cover it.
  QCOMPARE(pane->shownEncoding(), TextEncoding::Gbk);
  QCOMPARE(pane->sourceView()->document()->findBlockByNumber(1).text(),
           u"two */ int b; // 注解"_qs);
  QCOMPARE(pane->outputView()->document()->findBlockByNumber(1).text(), u" int b; "_qs);
  // One comment over two lines gives two marks, one for each block.
  QCOMPARE(marksOf(pane->sourceView()), (QStringList{u"/* one"_qs, u"two */"_qs, u"// 注解"_qs}));
  pane->encodingBox()->setCurrentIndex(1);  // UTF-8 as asked: the byte pair is not
  QCOMPARE(pane->shownEncoding(), TextEncoding::Utf8);
  QVERIFY(pane->sourceView()->document()->findBlockByNumber(1).text().contains(QChar(0xfffd)));
  // Scrolled together.
  tree.file(QStringLiteral("a.c"), QByteArray("x; // y\n").repeated(500));
  // Selecting the index that is already current would signal nothing, so it is cleared first. The
  // second preview then shows the file as rewritten on disk since the scan.
  window->fileTree->setCurrentIndex({});
  window->fileTree->setCurrentIndex(window->files().indexOfFile(0));
  QTRY_COMPARE(shownPreviews.size(), 2);
  window->tabs->setCurrentWidget(pane);
  // 500 lines leave room to scroll this far; a value beyond the range would be clamped.
  pane->sourceView()->verticalScrollBar()->setValue(200);
  QCOMPARE(pane->outputView()->verticalScrollBar()->value(), 200);
  window->close();
}

void TestProjectWindow::findingJumpsToItsLine() {
  SourceTree tree;
  QByteArray source = QByteArray("x; // y\n").repeated(300);
  source += "puts(\"http://x\");\n";
  tree.file(QStringLiteral("a.c"), source);
  auto window = makeWindow();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  scan(*window);
  QCOMPARE(window->findings().rowCount(), 1);
  window->tabs->setCurrentWidget(window->findingsView);
  const QModelIndex finding = window->findings().index(0, FindingsModel::Text);
  // The click below goes to the row's place in the viewport, so the row has to be scrolled into
  // view first.
  window->findingsView->scrollTo(finding);
  QSignalSpy shownPreviews(window.get(), &ProjectWindow::previewShown);
  QTest::mouseClick(window->findingsView->viewport(), Qt::LeftButton, {},
                    window->findingsView->visualRect(finding).center());
  // The tab changes within the click itself, while the preview is filled later and has to be
  // waited for.
  QCOMPARE(window->tabs->currentWidget(), window->preview);
  QTRY_COMPARE(shownPreviews.size(), 1);
  QCOMPARE(window->preview->sourceView()->textCursor().blockNumber(), 300);
  QCOMPARE(window->preview->outputView()->textCursor().blockNumber(), 300);
  QCOMPARE(window->preview->findingsList()->count(), 1);
  // Line and column both count from 1: puts("http: takes 11 characters, so the "//" starts at
  // column 12.
  QVERIFY(window->preview->findingsList()->item(0)->text().startsWith(u"第 301 行第 12 列："));
  window->close();
}

// Line N holds "int xN; // N"; a finding far down the file, past the first
// stretch shown.
void TestProjectWindow::largeFileShowsAStretchFilledInSteps() {
  SourceTree tree;
  const size_t total = 3 * kMostShownLines;
  // Lies in the last third of the file, outside the stretch first shown, so the jump has to load
  // another one.
  const size_t farLine = total - 100;
  QByteArray source;
  for (size_t n = 1; n <= total; ++n) {
    source += n == farLine
                  ? QByteArray("puts(\"http://x\");\n")
                  : "int x" + QByteArray::number(n) + "; // " + QByteArray::number(n) + "\n";
  }
  tree.file(QStringLiteral("big.c"), source);
  auto window = makeWindow();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  scan(*window);
  PreviewPane* pane = window->preview;
  QSignalSpy shownPreviews(window.get(), &ProjectWindow::previewShown);
  // Connected before the file is selected, so that each growth of the document during the fill is
  // counted.
  QSignalSpy grew(pane->sourceView()->document(), &QTextDocument::blockCountChanged);
  window->tabs->setCurrentWidget(pane);
  window->fileTree->setCurrentIndex(window->files().indexOfFile(0));
  QTRY_COMPARE_WITH_TIMEOUT(shownPreviews.size(), 1, 30000);
  QVERIFY2(grew.size() > 3, qPrintable(QString::number(grew.size())));  // in steps, not at once
  QCOMPARE(size_t(pane->sourceView()->document()->blockCount()), kMostShownLines);
  QCOMPARE(size_t(pane->outputView()->document()->blockCount()), kMostShownLines);
  QCOMPARE(pane->sourceView()->document()->lastBlock().text(),
           u"int x%1; // %1"_qs.arg(kMostShownLines));
  // Each line of the first stretch holds exactly one comment, so the source side has one mark a
  // line, and the output, with the comments gone, has none.
  QCOMPARE(marksOf(pane->outputView()).size(), qsizetype{0});
  QCOMPARE(marksOf(pane->sourceView()).size(), qsizetype(kMostShownLines));
  QVERIFY2(window->findChild<QLabel*>(u"previewTitle"_qs)
               ->text()
               .endsWith(u"（第 1–%1 行，共 %2 行）"_qs.arg(kMostShownLines).arg(total)),
           qPrintable(window->findChild<QLabel*>(u"previewTitle"_qs)->text()));

  // The finding opens the stretch around its line, there.
  QCOMPARE(window->findings().rowCount(), 1);
  window->tabs->setCurrentWidget(window->findingsView);
  const QModelIndex finding = window->findings().index(0, FindingsModel::Text);
  QTest::mouseClick(window->findingsView->viewport(), Qt::LeftButton, {},
                    window->findingsView->visualRect(finding).center());
  // A second previewShown proves that a new stretch was loaded, and not just the cursor moved in
  // the old one.
  QTRY_COMPARE_WITH_TIMEOUT(shownPreviews.size(), 2, 30000);
  QVERIFY(pane->showsLine(farLine));
  QCOMPARE(pane->sourceView()->textCursor().block().text(), u"puts(\"http://x\");"_qs);
  QCOMPARE(pane->outputView()->textCursor().blockNumber(),
           pane->sourceView()->textCursor().blockNumber());
  QCOMPARE(pane->findingsList()->count(), 1);
  window->close();
}

// A jump to a line not filled in yet waits for it, in that file only.
void TestProjectWindow::jumpPendingInOneFileIsNotMadeInTheNext() {
  // Built by hand and given straight to a pane without a window, so the test controls exactly when
  // one preview replaces another.
  tree::FilePreview lines;
  for (int i = 0; i < 15000; ++i) {
    lines.source += "x;\n";
    lines.output += "x;\r\n";
  }
  PreviewPane pane;
  pane.show();
  QSignalSpy filled(&pane, &PreviewPane::filled);
  pane.showPreview(u"a.c"_qs, shownPreviewOf(lines, 0));
  // 15000 lines are not filled in one go. Were they, the jump would not have to wait and the rest
  // of the test would prove nothing.
  QVERIFY(pane.filling());
  pane.jumpToLine(12000);
  QTRY_COMPARE(filled.size(), 1);
  QCOMPARE(pane.sourceView()->textCursor().blockNumber(), 11999);
  pane.showPreview(u"a.c"_qs, shownPreviewOf(lines, 0));
  pane.jumpToLine(12000);
  // Replaces a.c while its jump is still pending. Both files have the same lines, so a jump
  // carried over would find its line in b.c and leave the cursor at 11999 instead of 0.
  pane.showPreview(u"b.c"_qs, shownPreviewOf(lines, 0));
  QTRY_COMPARE(filled.size(), 2);
  QCOMPARE(pane.sourceView()->textCursor().blockNumber(), 0);
}

// From the source folder's box, by Tab alone; the keep patterns' box takes
// no tab character, and the suffix table is left by Tab, not trapped in.
void TestProjectWindow::tabGoesThroughTheControlsAsLaidOut() {
  auto window = makeWindow();
  // Without an active window no widget has the keyboard focus, and focusWidget() would return null
  // in the lines below.
  QApplication::setActiveWindow(window.get());
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  window->sourceEdit->setFocus();
  QStringList visited{QApplication::focusWidget()->objectName()};
  // Round to the start again (取消 is off while nothing runs).
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QString name = QApplication::focusWidget()->objectName();
    if (name == u"sourceEdit") break;
    visited << name;
  }
  // The box for keeping columns is missing here because it stays disabled until a quote-aware mode
  // is on, and Tab skips disabled widgets.
  QCOMPARE(visited,
           (QStringList{u"sourceEdit"_qs, u"sourceBrowse"_qs, u"targetEdit"_qs, u"targetBrowse"_qs,
                        u"suffixTable"_qs, u"addSuffix"_qs, u"removeSuffix"_qs,
                        u"defaultSuffixes"_qs, u"literalsBox"_qs, u"allCommentsBox"_qs,
                        u"pascalModeBox"_qs, u"keepWizardBox"_qs, u"keepHeaderBox"_qs,
                        u"keepPatternsEdit"_qs, u"includeVcsBox"_qs, u"qt_tabwidget_tabbar"_qs,
                        u"fileTree"_qs, u"scanButton"_qs, u"runButton"_qs}));
  QVERIFY(window->keepPatternsEdit->toPlainText().isEmpty());

  // A row's remover by the keyboard: the arrows to it, Enter, a choice.
  window->suffixTable->setFocus();
  window->suffixTable->setCurrentCell(0, 0);
  QTest::keyClick(window->suffixTable, Qt::Key_Right);
  QTest::keyClick(window->suffixTable, Qt::Key_Return);
  auto* choice = qobject_cast<QComboBox*>(window->suffixTable->cellWidget(0, 1));
  // The list opens through the event loop, so the next keys must wait until it is visible.
  QTRY_VERIFY(choice->view()->isVisible());
  QTest::keyClick(choice->view(), Qt::Key_Down);
  QTest::keyClick(choice->view(), Qt::Key_Return);
  QCOMPARE(choice->currentIndex(), 1);
  // Read through options() as well, so the choice must reach what a run would use and not just the
  // box.
  QCOMPARE(window->options().suffixes.first().remover, std::optional<Remover>(Remover::Delphi));
  window->close();
}

// A file whose path is far wider than the screen: the preview's heading is
// cut to fit, and the window keeps its width.
void TestProjectWindow::longPathNeverWidensTheWindow() {
  SourceTree tree;
  // The folder and the file name take about 200 characters each, within the 255 that common file
  // systems allow for one name, and together make a very wide path.
  const QString longName = QString(200, u'n') + u".c"_qs;
  tree.file(QString(200, u'd') + u'/' + longName, "x; // y\n");
  auto window = makeWindow();
  window->resize(900, 600);
  const int width = window->width();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  scan(*window);
  QSignalSpy shownPreviews(window.get(), &ProjectWindow::previewShown);
  window->tabs->setCurrentWidget(window->preview);
  window->fileTree->setCurrentIndex(window->files().indexOfFile(0));
  QTRY_COMPARE(shownPreviews.size(), 1);
  // Gives pending layout requests time to be handled; a window that was going to widen would have
  // done so by the comparison.
  QTest::qWait(50);
  QCOMPARE(window->width(), width);
  // A label asking for more room would show up here even if the window had not grown yet.
  QVERIFY(window->minimumSizeHint().width() <= width);
  const auto* title = window->findChild<QLabel*>(u"previewTitle"_qs);
  // The label still holds the whole path; it is cut only where it is drawn, and the tooltip gives
  // it in full.
  QVERIFY(title->text().contains(longName));
  QCOMPARE(title->toolTip(), title->text());
  // The name column leaves room for the others.
  window->tabs->setCurrentWidget(window->fileTree);
  QVERIFY(window->fileTree->columnWidth(FileTreeModel::Name) <=
          window->fileTree->viewport()->width() / 2);
  // Nor does a long pattern's error, or a long path in the summary.
  // Not empty: refused, with its path.
  window->targetEdit->setText(tree.source() + u'/' + QString(200, u'd'));
  QTest::mouseClick(window->runButton, Qt::LeftButton);
  QTRY_VERIFY(window->summaryLabel->text().contains(QString(200, u'd')));
  window->keepPatternsEdit->setPlainText(u"("_qs + QString(300, u'x'));
  QVERIFY(window->keepPatternsState->text().contains(QString(300, u'x')));
  QTest::qWait(50);
  QCOMPARE(window->width(), width);
  QVERIFY(window->minimumSizeHint().width() <= width);
  QCOMPARE(window->summaryLabel->toolTip(), window->summaryLabel->text());
  window->close();
}

void TestProjectWindow::scanSaysWhichFilesItCouldNotRead_data() {
  QTest::addColumn<int>("error");
  QTest::newRow("gone after the listing") << ENOENT;
  QTest::newRow("refused") << EACCES;
}

// A file the listing found but the scan could not open is counted in the
// summary, which turns red, and named in the failures with its reason; the
// others are scanned.
void TestProjectWindow::scanSaysWhichFilesItCouldNotRead() {
  QFETCH(int, error);
  // Passes each call on to the real file system except opening a file named b.c, which fails with
  // the row's error. Folder opens are let through, so the listing still finds the file and the
  // failure comes only when it is read.
  class RefusesOneFile : public FileSystem {
   public:
    int error = 0;
    int openat(int folder, const char* name, int flags, mode_t mode) override {
      if (std::string_view(name) == "b.c" && !(flags & O_DIRECTORY)) {
        // Set as a failing system call would set it, since the reason shown is derived from this
        // value.
        errno = error;
        return -1;
      }
      return FileSystem::openat(folder, name, flags, mode);
    }
  } refusing;
  refusing.error = error;
  SourceTree tree;
  tree.file(QStringLiteral("a.c"), "x; // y\n");
  tree.file(QStringLiteral("sub/b.c"), "x; // y\n");
  auto window = makeWindow();
  // The file system is a local declared before the window, so it is destroyed after it.
  window->setFileSystem(&refusing);
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  scan(*window);
  const QString summary = window->summaryLabel->text();
  QVERIFY2(summary.contains(u"；1 个文件无法读取"), qPrintable(summary));
  QVERIFY(!window->summaryLabel->styleSheet().isEmpty());
  QCOMPARE(window->failuresList->count(), 1);
  // Taken from the tree code's own wording for this error, so the test does not repeat the texts.
  const QString text = QString::fromStdString(tree::failureAt(error).text);
  QCOMPARE(window->failuresList->item(0)->text(),
           QDir::toNativeSeparators(tree.source()) + u"/sub/b.c: "_qs + text);
  QCOMPARE(window->files().indexOfFile(1, FileTreeModel::Findings).data().toString(), text);
  QCOMPARE(window->files().indexOfFile(0, FileTreeModel::Comments).data().toInt(), 1);
  window->close();
}

void TestProjectWindow::runWritesWhatTheCommandLineWrites_data() {
  // The flags go to the command line unchanged, and the test sets the matching controls in the
  // window. A new row with another flag needs its own line there, or the two sides would run with
  // different options.
  QTest::addColumn<QStringList>("flags");
  QTest::newRow("default") << QStringList{};
  QTest::newRow("literals, header kept") << QStringList{u"--literals"_qs, u"--keep-header"_qs};
  QTest::newRow("all comments, columns, fpc, pattern")
      << QStringList{u"--all-comments"_qs, u"--keep-columns"_qs, u"--pascal-mode"_qs, u"fpc"_qs,
                     u"--keep"_qs,         u"keep me"_qs};
  QTest::newRow("map and version control")
      << QStringList{u"--map"_qs, u"S=a51"_qs, u"--map"_qs, u"h=copy"_qs, u"--include-vcs"_qs};
}

void TestProjectWindow::runWritesWhatTheCommandLineWrites() {
  QFETCH(QStringList, flags);
  SourceTree tree;
  writeFixture(tree);
  auto window = makeWindow();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("window")));
  window->literalsBox->setChecked(flags.contains(u"--literals"_qs));
  window->allCommentsBox->setChecked(flags.contains(u"--all-comments"_qs));
  window->keepColumnsBox->setChecked(flags.contains(u"--keep-columns"_qs));
  window->keepHeaderBox->setChecked(flags.contains(u"--keep-header"_qs));
  window->includeVcsBox->setChecked(flags.contains(u"--include-vcs"_qs));
  if (flags.contains(u"fpc"_qs)) window->pascalModeBox->setCurrentText(u"fpc"_qs);
  if (flags.contains(u"keep me"_qs)) window->keepPatternsEdit->setPlainText(u"keep me"_qs);
  if (flags.contains(u"S=a51"_qs)) {
    QTest::mouseClick(window->addSuffix, Qt::LeftButton);
    // The added suffix is taken to be the last row.
    const int row = window->suffixTable->rowCount() - 1;
    window->suffixTable->item(row, 0)->setText(u"S"_qs);
    // The remover is chosen by its position in the box: the first entry goes with "a51", and the
    // fourth, used below for "h", with "copy".
    qobject_cast<QComboBox*>(window->suffixTable->cellWidget(row, 1))->setCurrentIndex(0);
    for (int i = 0; i < window->suffixTable->rowCount(); ++i) {
      if (window->suffixTable->item(i, 0)->text() == u"h") {
        qobject_cast<QComboBox*>(window->suffixTable->cellWidget(i, 1))->setCurrentIndex(3);
      }
    }
  }
  const auto [line, status] = run(*window);
  QByteArray err;
  const int cliStatus =
      testing::cliTree(flags, tree.source(), tree.path(QStringLiteral("cli")), &err);
  QCOMPARE(status, cliStatus);
  // The command line may print other lines before its summary, so only the end of its output has
  // to match.
  QVERIFY2(err.trimmed().endsWith(line.toUtf8()), err.constData());
  const auto written = treeContents(tree.path(QStringLiteral("window")));
  // Compares names and contents of both output trees, so a missing, extra or differing file fails.
  QCOMPARE(written, treeContents(tree.path(QStringLiteral("cli"))));
  // Checked apart from the command line, since two trees that both went wrong in the same way
  // would still be equal.
  QCOMPARE(written.contains(u".git/HEAD"_qs), flags.contains(u"--include-vcs"_qs));
  window->close();
}

void TestProjectWindow::runOverUsrIncludeWritesWhatTheCommandLineWrites() {
  const QString headers = QStringLiteral(MCUCLEAN_REAL_HEADERS);
  if (!QFileInfo(headers).isDir()) QSKIP("no real headers");
  SourceTree tree;
  // Four jobs, as given to the command line below.
  auto window = makeWindow(4);
  setFolders(*window, headers, tree.path(QStringLiteral("window")));
  window->literalsBox->setChecked(true);
  const auto [line, status] = run(*window);
  QByteArray err;
  const int cliStatus = testing::cliTree({u"--literals"_qs, u"--jobs"_qs, u"4"_qs}, headers,
                                         tree.path(QStringLiteral("cli")), &err);
  QCOMPARE(status, cliStatus);
  QVERIFY2(err.trimmed().endsWith(line.toUtf8()), qPrintable(line));
  const auto written = treeContents(tree.path(QStringLiteral("window")));
  // Two nearly empty trees would also be equal, so the comparison must cover a good number of
  // entries to count.
  QVERIFY(written.size() > 1000);
  QVERIFY(written == treeContents(tree.path(QStringLiteral("cli"))));
  window->close();
}

void TestProjectWindow::refusedTargetIsNamedWithTheTreeFormsText() {
  SourceTree tree;
  tree.file(QStringLiteral("a.c"), "a;\n");
  QDir().mkpath(tree.path(QStringLiteral("full")));
  testing::writeFile(tree.path(QStringLiteral("full/x")), "x");
  auto window = makeWindow();
  setFolders(*window, tree.source(), tree.path(QStringLiteral("full")));
  const auto [line, status] = run(*window);
  QByteArray err;
  // The target named as the window hands it to the run (backslashes on Windows).
  QCOMPARE(testing::cliTree({}, tree.source(),
                            QDir::toNativeSeparators(tree.path(QStringLiteral("full"))), &err),
           1);
  QCOMPARE(status, 1);
  // Here the message is all the command line prints, so the whole text is compared and not just
  // its end.
  QCOMPARE(line.toUtf8(), err.trimmed());
  QVERIFY(line.endsWith(u": the target folder is not empty"));
  // A source that is no folder: the scan says so as the run would.
  setFolders(*window, tree.path(QStringLiteral("full/x")), tree.path(QStringLiteral("out")));
  scan(*window);
  QVERIFY2(window->summaryLabel->text().endsWith(u": the source is not a folder"),
           qPrintable(window->summaryLabel->text()));
  window->close();
}

void TestProjectWindow::cancelledRunLeavesWhatTheCommandLineLeaves() {
  SourceTree tree;
  // 2000 lines of 18 bytes make 36,000 bytes a file, about 108 MB in all, so the run is still
  // going when the cancel arrives.
  const QByteArray body = QByteArray("int x; // comment\n").repeated(2000);
  for (int i = 0; i < 3000; ++i) tree.file(QStringLiteral("d%1/f%2.c").arg(i % 10).arg(i), body);
  auto window = makeWindow(2);
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  QSignalSpy finished(window.get(), &ProjectWindow::runFinished);
  QTest::mouseClick(window->runButton, Qt::LeftButton);
  QVERIFY(window->running());
  QVERIFY(window->cancelButton->isEnabled());
  // Clicked with no event loop between, straight after the run has started.
  QTest::mouseClick(window->cancelButton, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
  const QString line = finished.at(0).at(0).toString();
  // 130 is 128 plus 2, the number of SIGINT: the status a shell reports for a program ended by
  // Ctrl-C.
  QCOMPARE(finished.at(0).at(1).toInt(), 130);
  const QRegularExpression ending(
      QStringLiteral("; interrupted by SIGINT, (\\d+) files not written$"));
  const QRegularExpressionMatch match = ending.match(line);
  QVERIFY2(match.hasMatch(), qPrintable(line));
  const int notWritten = match.captured(1).toInt();
  QVERIFY(notWritten > 0);
  // All 3000 is allowed, as the cancel may come before the first file is written.
  QVERIFY(notWritten <= 3000);
  // As after Ctrl-C: whole files only, no temporaries, and the folders are
  // the source's with their bits.
  QVERIFY(temporariesBelow(tree.path(QStringLiteral("out"))).isEmpty());
  QDir().mkpath(tree.path(QStringLiteral("single")));
  int written = 0;
  // The source files all have the same body, so any one file cleaned by the command line shows
  // what each written file must hold. The folder d0 has no subfolders, so the first entry is a
  // file.
  const QByteArray expected = [&] {
    testing::cliTree({}, tree.source() + u"/d0"_qs, tree.path(QStringLiteral("single/d0")));
    return treeContents(tree.path(QStringLiteral("single/d0"))).first();
  }();
  for (const auto& [name, bytes] :
       treeContents(tree.path(QStringLiteral("out"))).asKeyValueRange()) {
    // Folders are listed with this marker in place of contents and do not count as written files.
    if (bytes == "<folder>") continue;
    QCOMPARE(bytes, expected);
    ++written;
  }
  // Each file is either whole in the target or counted as not written, so nothing is lost between
  // the two numbers.
  QCOMPARE(written + notWritten, 3000);
  QVERIFY(window->summaryLabel->text() == line);
  QVERIFY(window->runButton->isEnabled());
  window->close();
}

void TestProjectWindow::closeDuringARunAsksAndThenCancels() {
  SourceTree tree;
  const QByteArray body = QByteArray("int x; // comment\n").repeated(2000);
  for (int i = 0; i < 3000; ++i) tree.file(QStringLiteral("f%1.c").arg(i), body);
  // A single job makes the run last longer, so that it outlives both attempts to close.
  auto window = makeWindow(1);
  setFolders(*window, tree.source(), tree.path(QStringLiteral("out")));
  QSignalSpy finished(window.get(), &ProjectWindow::runFinished);
  QTest::mouseClick(window->runButton, Qt::LeftButton);
  // The first attempt is declined: the window stays open and the run goes on.
  prompts_.answer = false;
  window->close();
  QCOMPARE(prompts_.questions.size(), 1);
  QVERIFY(window->isVisible());
  QVERIFY(window->running());
  prompts_.answer = true;
  // The second attempt is accepted, which cancels the run. The window may stay up until the run
  // has ended, so both are waited for.
  window->close();
  QCOMPARE(prompts_.questions.size(), 2);
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
  QTRY_VERIFY(!window->isVisible());
  QVERIFY(finished.at(0).at(0).toString().contains(u"; interrupted by SIGINT, "));
  QVERIFY(temporariesBelow(tree.path(QStringLiteral("out"))).isEmpty());
}

// Makes the QApplication the widgets need and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProjectWindow)
#include "tst_project_window.moc"
