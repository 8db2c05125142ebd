// The project window's models and the pieces under its views, without a
// screen: the options as the tree form's request, the file tree and the
// findings as the tree library fills them, and the preview's pairing of
// source and target lines.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QSettings>
#include <QStringDecoder>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "command_line.h"
#include "file_tree_model.h"
#include "findings_model.h"
#include "preview_lines.h"
#include "preview_text.h"
#include "project_fixture.h"
#include "project_program.h"
#include "project_settings.h"
#include "scanner.h"
#include "shown_preview.h"

using namespace mcuclean;
using namespace mcuclean::project;
using mcuclean::testing::SourceTree;

// Checks the project window's parts that need no screen by comparing their results with values
// written by hand, or with a second way to the same result. A test typically writes a few files
// into its own temporary source tree, turns ProjectOptions into a tree::Request through
// requestFor, surveys the folder, and hands the surveyed files to a model, the scanner or the
// preview loader. Slots ending in _data supply the rows for the slot of the same name. The helpers
// marked, escaped, described and describedScan flatten results into bytes, so that one comparison
// covers a whole result and a failure prints readably. The tests share no state, so they can run
// singly.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// A line with its marked ranges in brackets: "int[/**/]x;".
QByteArray marked(const std::string& text, const std::vector<ByteRange>& ranges, char open,
                  char close) {
  QByteArray out;
  size_t at = 0;
  for (const ByteRange& range : ranges) {
    out += QByteArray::fromStdString(text.substr(at, range.begin - at));
    out += open;
    out += QByteArray::fromStdString(text.substr(range.begin, range.end - range.begin));
    out += close;
    at = range.end;
  }
  // The text behind the last range. With no ranges this is the whole line, and when the last range
  // reaches the end it is empty, which substr allows at exactly the text's size.
  out += QByteArray::fromStdString(text.substr(at));
  return out;
}

// For options a test expects to be accepted: a refused option ends the whole test program through
// qFatal instead of failing one row. Tests of refused options therefore call requestOf themselves
// and look at the OptionsProblem.
tree::Request requestFor(const ProjectOptions& options) {
  std::variant<tree::Request, OptionsProblem> request = requestOf(options, 1);
  if (auto* problem = std::get_if<OptionsProblem>(&request))
    qFatal("%s", qPrintable(problem->text));
  return std::get<tree::Request>(std::move(request));
}

// Shows bytes with their control bytes escaped, so that a failing CR or NUL is visible.
QByteArray escaped(const QByteArray& bytes) {
  QByteArray out;
  for (const char c : bytes) {
    // The cast matters where char is signed: a byte such as 0xe6 of a Chinese character would be
    // negative there, compare below 0x20 and be escaped too.
    if (static_cast<unsigned char>(c) < 0x20) {
      // Two hex digits always, so the byte 0x0d gives "\x0d" and not "\xd", which would run into
      // the character behind it.
      out += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    } else {
      out += c;
    }
  }
  return out;
}

// Everything a shown stretch holds, bytes escaped, one line of text a line.
QByteArray described(const ShownPreview& shown) {
  // The head carries the stretch's place, the file's line count and the encoding flag, so two
  // stretches with equal lines but another start or total still differ. The one-line file "a; //
  // x" gives "first 0 total 1 utf8", then "1 a; [// x] | a; ".
  QByteArray out = "first " + QByteArray::number(qulonglong(shown.paired.first)) + " total " +
                   QByteArray::number(qulonglong(shown.paired.total)) +
                   (shown.utf8 ? " utf8\n" : " not utf8\n");
  for (const PreviewLine& line : shown.paired.lines) {
    out += QByteArray::number(qulonglong(line.number)) + (line.cut ? " cut " : " ") +
           escaped(marked(line.source, line.removed, '[', ']')) + " | " +
           escaped(marked(line.output, line.added, '{', '}'));
    // Findings go on the same text line as the source line they were attached to, so one paired
    // with the wrong line shows up as a difference although its own line number is not printed.
    for (const Warning& warning : line.warnings) {
      out += " ! " + QByteArray::number(qulonglong(warning.column)) + " " +
             QByteArray::fromStdString(warning.text);
    }
    out += "\n";
  }
  return out;
}

// A preview handed over `piece` bytes at a time, as the loader takes it
// from a file, the last stretch taken again when `first` lies past the end.
ShownPreview streamedInPieces(const tree::FilePreview& preview, size_t first, size_t piece) {
  // One full pass over the preview into a fresh ShownStretch: all of the source, then all of the
  // output, then the findings, and only then take(). The string views point into `preview`, which
  // outlives the stretch.
  const auto feed = [&](size_t from) {
    ShownStretch stretch(from);
    // `piece` must be above zero, or the loop would not advance. substr shortens the last piece to
    // what is left, so the size need not divide the source's.
    for (size_t at = 0; at < preview.source.size(); at += piece) {
      stretch.sourceBytes(std::string_view(preview.source).substr(at, piece));
    }
    for (size_t at = 0; at < preview.output.size(); at += piece) {
      stretch.outputBytes(std::string_view(preview.output).substr(at, piece));
    }
    for (const Warning& warning : preview.warnings) stretch.warning(warning);
    return stretch.take();
  };
  ShownPreview shown = feed(first);
  if (shown.paired.lines.empty() && shown.paired.total > kMostShownLines) {
    shown = feed(shown.paired.total - kMostShownLines);
  } else if (shown.paired.lines.empty() && shown.paired.total > 0) {
    shown = feed(0);
  }
  return shown;
}

}  // namespace

// Qt Test finds the tests through the private slots and runs a slot X once for each row that
// X_data added. The pair is matched by name alone, so a test and its _data slot have to be renamed
// together, or the test runs without its rows and QFETCH finds nothing.
class TestProjectModels : public QObject {
  Q_OBJECT

 private slots:
  void optionsBecomeTheTreeFormsRequest();
  void optionsProblems_data();
  void optionsProblems();
  void removedDefaultSuffixIsCopied();
  void settingsRememberEverythingAsBytes();
  void previewPairsLines_data();
  void previewPairsLines();
  void alignmentMarksTheFewestStretches_data();
  void alignmentMarksTheFewestStretches();
  void shownStretchIsBounded_data();
  void shownStretchIsBounded();
  void shownLongLineIsCut_data();
  void shownLongLineIsCut();
  void streamedStretchIsTheWholeFilesStretch_data();
  void streamedStretchIsTheWholeFilesStretch();
  void streamedLongLineIsPairedOnItsPrefix();
  void lineStretchKeepsAPrefixOfALongLine();
  void utf8CheckTakesCharactersSplitBetweenPieces_data();
  void utf8CheckTakesCharactersSplitBetweenPieces();
  void shownLineDecodesAndKeepsRanges_data();
  void shownLineDecodesAndKeepsRanges();
  void fileTreeModelHoldsTheSurveyAndTheScan();
  void fileTreeShowsNamesQuoted_data();
  void fileTreeShowsNamesQuoted();
  void findingsModelListsAsWarnDoes();
  void scannerReportsEveryFileAndCanBeCancelled();
  void scannedFileIsWhatItsHeldPreviewGives_data();
  void scannedFileIsWhatItsHeldPreviewGives();
  void surveyedFilesAreReadFromTheirOwnFolders();
  void surveyedFolderChangedAfterTheSurvey_data();
  void surveyedFolderChangedAfterTheSurvey();
  void englishTextsComeFromTheTranslation();
  void projectSwitch_data();
  void projectSwitch();
};

void TestProjectModels::optionsBecomeTheTreeFormsRequest() {
  SourceTree tree;
  ProjectOptions options = tree.options(QStringLiteral("out"));
  options.literals = true;
  options.keepColumns = true;
  options.pascalMode = PascalMode::Fpc;
  options.keepWizard = true;
  // The empty pattern stands for an empty row in the list of rules. As a regular expression it
  // would match any comment, so the check below that "// drop it" is not kept shows that it was
  // left out.
  options.keepPatterns = {QStringLiteral("keep"), QString()};
  options.includeVcs = true;
  // Both rows are added behind the default ones. "S" has to match the lower-case name boot.s, and
  // the second row for "c", with no remover, has to win over the default that removes comments
  // from .c files.
  options.suffixes.push_back({QStringLiteral("S"), Remover::A51});
  options.suffixes.push_back({QStringLiteral("c"), std::nullopt});
  const tree::Request request = requestFor(options);
  QCOMPARE(request.source, options.source);
  QCOMPARE(request.target, options.target);
  QVERIFY(request.conversion.literals);
  QVERIFY(!request.conversion.allComments);
  QVERIFY(request.conversion.keepColumns);
  QVERIFY(request.conversion.pascalMode == PascalMode::Fpc);
  QVERIFY(request.conversion.keep.wizard);
  QVERIFY(!request.conversion.keep.header);
  QVERIFY(request.conversion.keep.patterns &&
          request.conversion.keep.patterns->anyMatches("// keep it"));
  QVERIFY(!request.conversion.keep.patterns->anyMatches("// drop it"));
  QVERIFY(request.includeVcs);
  QVERIFY(request.warn);
  QVERIFY(request.map.removerFor("boot.s") == Remover::A51);
  QVERIFY(request.map.removerFor("main.c") == std::nullopt);
  // The default rows still hold beside the added ones, and choosing the Fpc mode above leaves the
  // remover for .pas as it was: the mode travels in the conversion options, not in the suffix map.
  QVERIFY(request.map.removerFor("unit.pas") == Remover::Delphi);

  // Columns are kept only where a literal-aware mode removes comments.
  options.literals = false;
  // options.keepColumns is still true here, and allComments was never set, so with literals off it
  // is requestOf that drops the flag.
  QVERIFY(!requestFor(options).conversion.keepColumns);
}

void TestProjectModels::optionsProblems_data() {
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("problem");
  // Each row breaks exactly one of the two inputs: here the suffix, with an empty pattern that
  // causes no problem, and in the next row the pattern, with an ordinary suffix.
  QTest::newRow("suffix with =") << "a=b"
                                 << ""
                                 << "后缀“a=b”不能用";
  QTest::newRow("pattern that does not compile") << "c"
                                                 << "(unclosed"
                                                 << "保留规则有误";
}

void TestProjectModels::optionsProblems() {
  QFETCH(QString, suffix);
  QFETCH(QString, pattern);
  QFETCH(QString, problem);
  // The temporary SourceTree deletes its folder at the end of this statement. Only the path
  // strings remain in the options, so the outcome rests on the suffix and the pattern and not on
  // what is on disk.
  ProjectOptions options = SourceTree().options(QStringLiteral("out"));
  options.suffixes = {{suffix, Remover::Cpp}};
  options.keepPatterns = {pattern};
  std::variant<tree::Request, OptionsProblem> request = requestOf(options, 1);
  QVERIFY(std::holds_alternative<OptionsProblem>(request));
  // Only the start is compared, which leaves the details behind it free, such as what the regular
  // expression engine says about the pattern.
  QVERIFY2(std::get<OptionsProblem>(request).text.startsWith(problem),
           qPrintable(std::get<OptionsProblem>(request).text));
  // This equates "not empty" with "broken", which holds because the one non-empty pattern among
  // the rows is the broken one. A row with a valid, non-empty pattern would need a column of its
  // own for this.
  QCOMPARE(patternProblem(pattern).has_value(), !pattern.isEmpty());
}

void TestProjectModels::removedDefaultSuffixIsCopied() {
  ProjectOptions options = SourceTree().options(QStringLiteral("out"));
  // Taking the row away must mean copying main.asm unchanged, not falling back to a built-in
  // default for .asm. The .a51 row shows that the other defaults are untouched.
  options.suffixes.removeIf([](const SuffixRow& row) { return row.suffix == u"asm"; });
  const tree::Request request = requestFor(options);
  QVERIFY(request.map.removerFor("main.asm") == std::nullopt);
  QVERIFY(request.map.removerFor("main.a51") == Remover::A51);
}

void TestProjectModels::settingsRememberEverythingAsBytes() {
  QTemporaryDir dir;
  QSettings settings(dir.filePath(QStringLiteral("project.ini")), QSettings::IniFormat);
  // The file does not exist yet, so this is what a first start loads: the default suffix rows, not
  // an empty list.
  QCOMPARE(loadProjectOptions(settings).suffixes, ProjectOptions::defaultSuffixRows());
  ProjectOptions options;
  options.source = "/tmp/\xff\xfe-src";  // not UTF-8: stays these bytes
  options.target = "/tmp/清除";
  options.suffixes = {{QStringLiteral("s"), Remover::A51}, {QStringLiteral("h"), std::nullopt}};
  options.allComments = true;
  options.keepColumns = true;
  options.pascalMode = PascalMode::MacPas;
  options.keepHeader = true;
  options.keepPatterns = {QStringLiteral("(?i)todo")};
  options.includeVcs = true;
  saveProjectOptions(settings, options);
  // QSettings objects on the same file see each other's changes at once within a process, so no
  // sync() is needed before reading through the second one.
  QSettings again(dir.filePath(QStringLiteral("project.ini")), QSettings::IniFormat);
  const ProjectOptions loaded = loadProjectOptions(again);
  QCOMPARE(loaded.source, options.source);
  QCOMPARE(loaded.target, options.target);
  QCOMPARE(loaded.suffixes, options.suffixes);
  QVERIFY(loaded.allComments && loaded.keepColumns && loaded.keepHeader && loaded.includeVcs);
  // The options left alone above must come back as false, so that a key stored under another
  // option's name would be noticed.
  QVERIFY(!loaded.literals && !loaded.keepWizard);
  QVERIFY(loaded.pascalMode == PascalMode::MacPas);
  QCOMPARE(loaded.keepPatterns, options.keepPatterns);
}

// Each row: a file converted by the tree library with some options, and
// every line of the preview with the source's removed bytes in [ ] and the
// target's added bytes in { }.
void TestProjectModels::previewPairsLines_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  // The words previewPairsLines understands: "literals", "columns" and "keep=" followed by a
  // pattern. Any other word is ignored without a message, so a misspelt one leaves the row running
  // with default options.
  QTest::addColumn<QStringList>("flags");
  QTest::addColumn<QByteArrayList>("sources");
  QTest::addColumn<QByteArrayList>("outputs");
  QTest::addColumn<QList<int>>("warnedLines");
  // The line ends inside the comment survive in the output, so three source lines still face three
  // target lines, and the middle one is empty. Pairing by line number depends on this.
  QTest::newRow("block comment over lines")
      << "a.c" << QByteArray("a /* b\nc\nd */ e\n") << QStringList{}
      << QByteArrayList{"a [/* b]", "[c]", "[d */] e"} << QByteArrayList{"a ", "", " e "}
      << QList<int>{};
  QTest::newRow("cut inside quotes")
      << "a.asm" << QByteArray("CJNE A,#';',NEXT ; cmp\nNOP\n") << QStringList{}
      << QByteArrayList{"CJNE A,#'[;',NEXT ; cmp]", "NOP"} << QByteArrayList{"CJNE A,#'", "NOP "}
      << QList<int>{1};
  QTest::newRow("cut inside quotes, literals")
      << "a.asm" << QByteArray("CJNE A,#';',NEXT ; cmp\n") << QStringList{"literals"}
      << QByteArrayList{"CJNE A,#';',NEXT [; cmp]"} << QByteArrayList{"CJNE A,#';',NEXT "}
      << QList<int>{1};
  // The CR belongs to the line end and not to the line, so neither side shows one, neither behind
  // "y;" nor inside the removed comment.
  QTest::newRow("CR LF") << "a.c" << QByteArray("x; // c\r\ny;\r\n") << QStringList{}
                         << QByteArrayList{"x; [// c]", "y;"} << QByteArrayList{"x; ", "y; "}
                         << QList<int>{};
  // The lengths are given because a QByteArray made from a plain literal would stop at the first
  // NUL. The input's 10 bytes run through the LF; the expected text's 11 are the 9 bytes before
  // the LF plus two brackets. The NUL and all behind it count as removed, and no blank follows the
  // "a".
  QTest::newRow("NUL ends the output")
      << "a.c" << QByteArray("a\0b; // c\n", 10) << QStringList{}
      << QByteArrayList{QByteArray("a[\0b; // c]", 11)} << QByteArrayList{"a"} << QList<int>{1};
  QTest::newRow("kept comment") << "a.c" << QByteArray("x; // keep\ny; // drop\n")
                                << QStringList{"keep=keep"}
                                << QByteArrayList{"x; // keep", "y; [// drop]"}
                                << QByteArrayList{"x; // keep ", "y; "} << QList<int>{};
  // Dropping the comment outright would join "int" and "x" into one word, so a blank takes its
  // place. The source has no such byte at that spot, hence the braces around it. This is the case
  // where a removed comment leads to an added byte.
  QTest::newRow("block within a line becomes a blank")
      << "a.c" << QByteArray("int/**/x;\n") << QStringList{"literals"}
      << QByteArrayList{"int[/**/]x;"} << QByteArrayList{"int{ }x;"} << QList<int>{1};
  QTest::newRow("kept columns") << "a.c" << QByteArray("a/*xy*/b;\n")
                                << QStringList{"literals", "columns"}
                                << QByteArrayList{"a[/*xy*/]b;"} << QByteArrayList{"a{      }b;"}
                                << QList<int>{1};
  // Nothing from the Ctrl-Z on is paired: the second line is missing from both lists instead of
  // being shown as removed.
  QTest::newRow("Ctrl-Z ends the source")
      << "a.c" << QByteArray("a; // x\n\x1a// y\n") << QStringList{} << QByteArrayList{"a; [// x]"}
      << QByteArrayList{"a; "} << QList<int>{};
}

void TestProjectModels::previewPairsLines() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, flags);
  QFETCH(QByteArrayList, sources);
  QFETCH(QByteArrayList, outputs);
  QFETCH(QList<int>, warnedLines);
  SourceTree tree;
  tree.file(name, bytes);
  ProjectOptions options = tree.options(QStringLiteral("out"));
  options.literals = flags.contains(u"literals"_qs);
  options.keepColumns = flags.contains(u"columns"_qs);
  for (const QString& flag : flags) {
    // mid(5) skips the five characters of "keep=" and leaves the pattern.
    if (flag.startsWith(u"keep=")) options.keepPatterns << flag.mid(5);
  }
  const tree::Request request = requestFor(options);
  const tree::Survey survey = tree::surveyTree(request);
  QCOMPARE(survey.files.size(), size_t{1});
  auto got = tree::previewFile(request, survey.files[0].relative(), survey.files[0].remover);
  QVERIFY(std::holds_alternative<tree::FilePreview>(got));
  const tree::FilePreview& preview = std::get<tree::FilePreview>(got);
  // Pairs the whole texts held in memory, with no bound on lines or on line length, unlike
  // shownPreviewOf, which the later tests use.
  const std::vector<PreviewLine> lines =
      pairLines(preview.source, preview.output, preview.warnings);
  QCOMPARE(lines.size(), static_cast<size_t>(sources.size()));
  QList<int> warned;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are counted from 1, as in the findings, while the vector's index starts at 0.
    QCOMPARE(lines[i].number, i + 1);
    QCOMPARE(escaped(marked(lines[i].source, lines[i].removed, '[', ']')),
             escaped(sources[static_cast<qsizetype>(i)]));
    QCOMPARE(escaped(marked(lines[i].output, lines[i].added, '{', '}')),
             escaped(outputs[static_cast<qsizetype>(i)]));
    if (!lines[i].warnings.empty()) warned << static_cast<int>(i + 1);
  }
  QCOMPARE(warned, warnedLines);
}

void TestProjectModels::alignmentMarksTheFewestStretches_data() {
  // `extended` is the source line with the blank that the target puts before its line end, so that
  // this blank can be paired and is not marked as added. The last two columns repeat both texts
  // with the expected marks in them.
  QTest::addColumn<QByteArray>("extended");
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<QByteArray>("removed");
  QTest::addColumn<QByteArray>("added");
  QTest::newRow("unchanged") << QByteArray("abc ") << QByteArray("abc ") << QByteArray("abc ")
                             << QByteArray("abc ");
  // Pairing each output byte with the first equal one would take the blank and the "b" inside the
  // comment and split the removal in two, around "b". The expected result removes the comment as
  // one stretch and pairs the text behind it.
  QTest::newRow("comment holding the text behind it")
      << QByteArray("a /* b */ b ") << QByteArray("a  b ") << QByteArray("a [/* b */] b ")
      << QByteArray("a  b ");
  QTest::newRow("two comments") << QByteArray("a/*x*/b/*y*/c ") << QByteArray("abc ")
                                << QByteArray("a[/*x*/]b[/*y*/]c ") << QByteArray("abc ");
  // The output's last blank could pair with the one before "//" or with the appended one. Both
  // remove equally many bytes, but only the first leaves a single stretch, "// c ", at the end.
  QTest::newRow("blank before the marker stays, the appended one goes")
      << QByteArray("two */ b; // c ") << QByteArray(" b; ") << QByteArray("[two */] b; [// c ]")
      << QByteArray(" b; ");
  QTest::newRow("everything gone")
      << QByteArray("// x ") << QByteArray("") << QByteArray("[// x ]") << QByteArray("");
  // Long enough for the greedy pairing: it still marks a subsequence.
  const QByteArray longLine = QByteArray(1500, 'a') + "/*" + QByteArray(1500, 'b') + "*/c ";
  // The first bytes differ, "x" against "y", so the lines have no common start to set aside. What
  // remains is about 3000 bytes against 1500, and both the run of "a" and the "c " at the end must
  // still be found.
  QTest::newRow("long middle") << QByteArray("x") + longLine
                               << QByteArray("y") + QByteArray(1500, 'a') + "c "
                               << QByteArray("[x]") + QByteArray(1500, 'a') + "[/*" +
                                      QByteArray(1500, 'b') + "*/]c "
                               << QByteArray("{y}") + QByteArray(1500, 'a') + "c ";
  // A byte the source lacks, twice: the second is not looked for again.
  QTest::newRow("long middle, a byte the source lacks")
      << QByteArray("x") + longLine << QByteArray("y") + QByteArray(1500, 'a') + "yc "
      << QByteArray("[x]") + QByteArray(1500, 'a') + "[/*" + QByteArray(1500, 'b') + "*/]c "
      << QByteArray("{y}") + QByteArray(1500, 'a') + "{y}c ";
}

void TestProjectModels::alignmentMarksTheFewestStretches() {
  QFETCH(QByteArray, extended);
  QFETCH(QByteArray, output);
  QFETCH(QByteArray, removed);
  QFETCH(QByteArray, added);
  std::vector<ByteRange> gone;
  std::vector<ByteRange> put;
  // `gone` holds ranges in the extended source line and `put` ranges in the output, each in its
  // own text's byte offsets, so the two must not be swapped when they are drawn.
  alignLine(extended.toStdString(), output.toStdString(), gone, put);
  QCOMPARE(marked(extended.toStdString(), gone, '[', ']'), removed);
  QCOMPARE(marked(output.toStdString(), put, '{', '}'), added);
}

void TestProjectModels::shownStretchIsBounded_data() {
  QTest::addColumn<int>("lines");
  // `first` and `shownFirst` are line indexes from 0, while PreviewLine::number counts from 1.
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("shownFirst");
  QTest::addColumn<int>("shownCount");
  const int most = int(kMostShownLines);
  QTest::newRow("small file, whole") << 10 << 0 << 0 << 10;
  QTest::newRow("large file, from the top") << most * 2 + 5 << 0 << 0 << most;
  QTest::newRow("large file, a stretch inside") << most * 2 + 5 << most << most << most;
  QTest::newRow("large file, the rest") << most * 2 + 5 << most * 2 << most * 2 << 5;
  // A start behind the end is moved back so that a full stretch is shown: of 2 * most + 5 lines
  // the last `most` begin at index most + 5.
  QTest::newRow("past the end: the last stretch") << most * 2 + 5 << most * 3 << most + 5 << most;
}

// Line N of the file holds "N; // N" and a finding on every 1000th line:
// each shown line is the file's own, with its own findings.
void TestProjectModels::shownStretchIsBounded() {
  QFETCH(int, lines);
  QFETCH(int, first);
  QFETCH(int, shownFirst);
  QFETCH(int, shownCount);
  // Built by hand and not by the tree library, so the test depends on the pairing alone. The
  // output lines end in a blank, CR and LF, as converted files do.
  tree::FilePreview preview;
  for (int n = 1; n <= lines; ++n) {
    preview.source += std::to_string(n) + "; // " + std::to_string(n) + "\n";
    preview.output += std::to_string(n) + "; \r\n";
    if (n % 1000 == 0) preview.warnings.push_back({size_t(n), 1, "w"});
  }
  const ShownPreview shown = shownPreviewOf(preview, size_t(first));
  QCOMPARE(shown.paired.total, size_t(lines));
  QCOMPARE(shown.paired.first, size_t(shownFirst));
  QCOMPARE(shown.paired.lines.size(), size_t(shownCount));
  for (size_t i = 0; i < shown.paired.lines.size(); ++i) {
    const PreviewLine& line = shown.paired.lines[i];
    // From index to line number: with a shownFirst of kMostShownLines, the first shown line is
    // number kMostShownLines + 1. An error of one here would also put the findings of every 1000th
    // line on its neighbour.
    const size_t n = size_t(shownFirst) + i + 1;
    QCOMPARE(line.number, n);
    QCOMPARE(line.source, std::to_string(n) + "; // " + std::to_string(n));
    QCOMPARE(line.warnings.size(), size_t(n % 1000 == 0));
  }
}

void TestProjectModels::shownLongLineIsCut_data() {
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<bool>("cut");
  QTest::addColumn<QByteArray>("shownEnd");
  // Two bytes short of the bound, so that what a row puts behind it falls just before, across or
  // past the bound, whatever the constant's value.
  const QByteArray filler(int(kMostShownLineBytes) - 2, 'a');
  // The line is exactly as long as the bound, which still counts as whole: `cut` is false and both
  // bytes of the marker are shown and marked.
  QTest::newRow("just fits") << filler + "/*" << false << QByteArray("aa[/*]");
  // The two "b" fill the line up to the bound and the comment starts right behind it, so the shown
  // part carries no mark at all.
  QTest::newRow("comment past the bound")
      << filler + "bb//" + QByteArray(5000, 'c') << true << QByteArray("abb");
  // The removed range reaches far past the bound and has to be shortened to it. Left as it was, it
  // would point outside the shown text.
  QTest::newRow("comment over the bound")
      << filler + "//" + QByteArray(5000, 'c') << true << QByteArray("aa[//]");
  // "注" is three bytes: the cut goes before it, not into it.
  QTest::newRow("character over the bound") << filler + "b注//" << true << QByteArray("aab");
}

// A line longer than the bound is shown up to it, with the marks that lie
// before it.
void TestProjectModels::shownLongLineIsCut() {
  QFETCH(QByteArray, source);
  QFETCH(bool, cut);
  QFETCH(QByteArray, shownEnd);
  tree::FilePreview preview;
  preview.source = source.toStdString() + "\n";
  // In these rows the first "/" begins the comment, so the text before it is what the converter
  // would leave, followed by the blank and the line end.
  const int comment = source.indexOf("/");
  preview.output = source.left(comment).toStdString() + " \r\n";
  const ShownPreview shown = shownPreviewOf(preview, 0);
  QCOMPARE(shown.paired.lines.size(), size_t{1});
  const PreviewLine& line = shown.paired.lines[0];
  QCOMPARE(line.cut, cut);
  // The bound holds for each side by itself, since the output can be the longer one where blanks
  // are added.
  QVERIFY(line.source.size() <= kMostShownLineBytes);
  QVERIFY(line.output.size() <= kMostShownLineBytes);
  const QByteArray marks = marked(line.source, line.removed, '[', ']');
  QVERIFY2(marks.endsWith(shownEnd), marks.right(20).constData());
}

void TestProjectModels::streamedStretchIsTheWholeFilesStretch_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("first");
  QTest::newRow("CR LF") << QByteArray("a; // x\r\nb;\r\n\r\n") << 0;
  QTest::newRow("lone CR") << QByteArray("a;\r// x\rb\n/* y */c\r\r\n\r") << 0;
  QTest::newRow("no final LF") << QByteArray("a; // x\nb; /* y */") << 0;
  QTest::newRow("NUL") << QByteArray("a\0b; // x\nc; // y\n", 19) << 0;
  QTest::newRow("Ctrl-Z") << QByteArray("a; // x\n\x1a b; // y\n") << 0;
  QTest::newRow("Ctrl-Z inside a line") << QByteArray("a; /* x\x1a */ b;\n") << 0;
  QTest::newRow("characters of several bytes")
      << QByteArray("注释; // 注释\n\xf0\x9f\x98\x80 /* é */ x;\n") << 0;
  QTest::newRow("not UTF-8") << QByteArray("\xd7\xa2; // \xca\xcd\n\xca\xcd;\n") << 0;
  // The two bytes begin a three-byte character that never comes. Nothing is wrong until the input
  // ends, so the encoding flag can be right only if the end itself is checked.
  QTest::newRow("a character cut off at the end") << QByteArray("a; // x\n\xe6\xb3") << 0;
  QTest::newRow("a finding") << QByteArray("s = \"http://x\"; // y\nz;\n") << 0;
  QTest::newRow("long line, within what is paired")
      << QByteArray(3000, 'a') + " /* x */ b; // " + QByteArray(500, 'c') + "\nd;\n"
      << 0;
  // More lines than one stretch shows, so that a start inside the file, one near its end and one
  // past it give different results. Every seventh line has a block comment and a CR LF end, which
  // keeps neighbouring lines from looking alike.
  QByteArray many;
  for (int n = 1; n <= int(kMostShownLines) + 500; ++n) {
    many += QByteArray::number(n) + (n % 7 == 0 ? "; /* c */\r\n" : "; // c\n");
  }
  QTest::newRow("a stretch inside") << many << 300;
  // Only 500 lines are left from here. The stretch begins where it was asked to and is shorter,
  // instead of being moved back to fill up.
  QTest::newRow("the stretch at the end") << many << int(kMostShownLines);
  QTest::newRow("past the end: the last stretch") << many << int(kMostShownLines) * 3;
}

// The loader reads a file a piece at a time and keeps only what it shows:
// what it shows is the stretch of the whole file held in memory, whatever
// the pieces, also where a line end or a character is split between two.
// (Lines no longer than what is paired of a line, kMostPairedLineBytes.)
void TestProjectModels::streamedStretchIsTheWholeFilesStretch() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, first);
  SourceTree tree;
  tree.file(u"a.c"_qs, bytes);
  const tree::Request request = requestFor(tree.options(u"out"_qs));
  const tree::Survey survey = tree::surveyTree(request);
  QCOMPARE(survey.files.size(), size_t{1});
  auto whole = tree::previewFile(request, survey.files[0].relative(), survey.files[0].remover);
  QVERIFY(std::holds_alternative<tree::FilePreview>(whole));
  const tree::FilePreview& preview = std::get<tree::FilePreview>(whole);
  const QByteArray expected = described(shownPreviewOf(preview, size_t(first)));

  // The real way in: loadShownPreview reads the surveyed file from disk itself. The loop below
  // then repeats the comparison with chosen piece sizes, which the loader's own reading would not
  // reach.
  auto loaded = loadShownPreview(request, survey.files[0], size_t(first));
  QVERIFY(std::holds_alternative<ShownPreview>(loaded));
  QCOMPARE(described(std::get<ShownPreview>(loaded)), expected);
  // Pieces of one byte split every CR LF and every character of several bytes. Sizes 2, 3 and 5
  // move the splits to other places, and 4096 takes the small files in one piece.
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}}) {
    const QByteArray got = described(streamedInPieces(preview, size_t(first), piece));
    QVERIFY2(got == expected, qPrintable(u"pieces of %1 bytes:\n"_qs.arg(piece) +
                                         QString::fromUtf8(got.left(2000))));
  }
}

// A line longer than what is paired is marked on its prefix alone, the
// same whatever the pieces it came in: a long line costs no more than that.
void TestProjectModels::streamedLongLineIsPairedOnItsPrefix() {
  // The first line has a comment at its very start and one behind 100000 bytes, far outside the
  // prefix. The second has no line end and must still be counted.
  const QByteArray bytes =
      "/* x */ " + QByteArray(100000, 'a') + " // y\n" + QByteArray(70000, 'b');
  SourceTree tree;
  tree.file(u"a.c"_qs, bytes);
  const tree::Request request = requestFor(tree.options(u"out"_qs));
  const tree::Survey survey = tree::surveyTree(request);
  QCOMPARE(survey.files.size(), size_t{1});
  auto loaded = loadShownPreview(request, survey.files[0], 0);
  QVERIFY(std::holds_alternative<ShownPreview>(loaded));
  const ShownPreview& shown = std::get<ShownPreview>(loaded);
  QCOMPARE(shown.paired.total, size_t{2});
  QCOMPARE(shown.paired.lines.size(), size_t{2});
  for (const PreviewLine& line : shown.paired.lines) {
    QVERIFY(line.cut);
    QCOMPARE(line.source.size(), kMostShownLineBytes);
  }
  const PreviewLine& first = shown.paired.lines[0];
  QCOMPARE(first.source, bytes.left(int(kMostShownLineBytes)).toStdString());
  QCOMPARE(first.removed, (std::vector<ByteRange>{{0, 7}}));
  QCOMPARE(shown.paired.lines[1].source, std::string(kMostShownLineBytes, 'b'));
  QVERIFY(shown.paired.lines[1].removed.empty());

  auto whole = tree::previewFile(request, survey.files[0].relative(), survey.files[0].remover);
  QVERIFY(std::holds_alternative<tree::FilePreview>(whole));
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    QCOMPARE(described(streamedInPieces(std::get<tree::FilePreview>(whole), 0, piece)),
             described(shown));
  }
}

// However long a line, a stretch holds a bounded prefix of it, and it is
// still counted as one line.
void TestProjectModels::lineStretchKeepsAPrefixOfALongLine() {
  for (const auto side : {LineStretch::Side::Source, LineStretch::Side::Target}) {
    // Lines from index 1 on, at most 2 of them, with 10 bytes kept of each: "first" is passed
    // over, the long line is kept as ten "x", "short" is kept whole, and "not kept" is only
    // counted.
    LineStretch stretch(side, 1, 2, 10);
    const std::string piece(1000, 'x');
    stretch.add(side == LineStretch::Side::Source ? "first\n" : "first\r\n");
    // One line of a million bytes in a thousand pieces. The kept prefix is full after the first
    // ten, and the others must neither add to it nor begin a new line.
    for (int i = 0; i < 1000; ++i) stretch.add(piece);
    stretch.add(side == LineStretch::Side::Source ? "\r\nshort\nnot kept"
                                                  : "\r\nshort\r\nnot kept");
    // Has to come before total() and lines() are read: the fourth line has no line end that would
    // have closed it.
    stretch.finish();
    QCOMPARE(stretch.total(), size_t{4});
    QCOMPARE(stretch.lines(), (std::vector<std::string>{std::string(10, 'x'), "short"}));
  }
}

void TestProjectModels::utf8CheckTakesCharactersSplitBetweenPieces_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("valid");
  QTest::newRow("ASCII") << QByteArray("abc\n") << true;
  QTest::newRow("two, three and four bytes") << QByteArray("é注\xf0\x9f\x98\x80é") << true;
  QTest::newRow("cut off at the end") << QByteArray("a注\xe6\xb3") << false;
  // The literal is split because "b" is a hex digit: written together, the escape would take it in
  // as part of the number.
  QTest::newRow("a lone continuation byte") << QByteArray(
                                                   "a\x80"
                                                   "b")
                                            << false;
  // 0xc0 0xaf would spell "/" (0x2f) in two bytes, where UTF-8 allows only the shortest form.
  QTest::newRow("overlong") << QByteArray(
                                   "a\xc0\xaf"
                                   "b")
                            << false;
  // These three bytes would decode to U+D800, a surrogate, which UTF-8 excludes although the
  // pattern of lead and continuation bytes is right.
  QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
  // The first pair, 0xd7 0xa2, happens to be valid UTF-8. Only at the second does it fail, since
  // 0xcd cannot follow the lead byte 0xca, so a check that stopped after one character would
  // accept the text.
  QTest::newRow("GBK") << QByteArray("\xd7\xa2\xca\xcd") << false;
}

// Valid or not as the whole bytes are, however they come in pieces.
void TestProjectModels::utf8CheckTakesCharactersSplitBetweenPieces() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, valid);
  const std::string text = bytes.toStdString();
  // Qt's decoder confirms the row's own expectation first. Stateless makes a character cut off at
  // the end an error instead of something kept for a next call. decode() does its work only when
  // its result becomes a QString, so that conversion has to come before hasError().
  QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(whole.decode(bytes));
  QCOMPARE(!whole.hasError(), valid);
  QCOMPARE(encodingFor(text, TextEncoding::Automatic) == TextEncoding::Utf8, valid);
  for (size_t piece = 1; piece <= text.size(); ++piece) {
    // A new check for each piece size, since it carries an unfinished character over from one
    // add() to the next. valid() is asked after the last piece, when a character still unfinished
    // counts as an error.
    Utf8Check check;
    for (size_t at = 0; at < text.size(); at += piece) {
      check.add(std::string_view(text).substr(at, piece));
    }
    QVERIFY2(check.valid() == valid, qPrintable(u"pieces of %1 bytes"_qs.arg(piece)));
  }
}

void TestProjectModels::shownLineDecodesAndKeepsRanges_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("encoding");
  // `from` and `to` are byte offsets in the undecoded line, whereas the ranges shownLine gives
  // back count QString characters.
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("marked");
  QTest::newRow("UTF-8 comment") << QByteArray("x; // 注解") << int(TextEncoding::Utf8) << 3 << 12
                                 << QStringLiteral("x; // 注解") << QStringLiteral("// 注解");
  // The same text as in the row above, but "注解" takes four bytes in GBK and six in UTF-8, so the
  // comment ends at byte 10 instead of 12. The shown range has to come out the same.
  QTest::newRow("GBK comment") << QByteArray("x; // \xd7\xa2\xbd\xe2") << int(TextEncoding::Gbk)
                               << 3 << 10 << QStringLiteral("x; // 注解")
                               << QStringLiteral("// 注解");
  // Each control byte becomes one visible symbol, U+2400 plus its value: ESC, 0x1b, gives U+241B.
  // One character for one byte keeps the marked range right.
  QTest::newRow("NUL and ESC shown as symbols")
      << QByteArray("a\0b\x1b", 4) << int(TextEncoding::Utf8) << 1 << 4
      << QStringLiteral("a\u2400b\u241b") << QStringLiteral("\u2400b\u241b");
}

void TestProjectModels::shownLineDecodesAndKeepsRanges() {
  QFETCH(QByteArray, line);
  QFETCH(int, encoding);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, text);
  QFETCH(QString, marked);
  const std::string bytes = line.toStdString();
  const ShownLine shown =
      shownLine(bytes, {{size_t(from), size_t(to)}}, static_cast<TextEncoding>(encoding));
  QCOMPARE(shown.text, text);
  QCOMPARE(shown.marked.size(), size_t{1});
  // In the UTF-8 row the bytes 3 to 12 become the characters 3 to 8. Cutting the text by the
  // returned range proves this without writing the numbers out.
  QCOMPARE(shown.text.mid(shown.marked[0].begin, shown.marked[0].end - shown.marked[0].begin),
           marked);
  // Automatic picks the encoding the bytes are valid in.
  QCOMPARE(int(encodingFor(bytes, TextEncoding::Automatic)),
           encoding == int(TextEncoding::Gbk) ? int(TextEncoding::Gbk) : int(TextEncoding::Utf8));
}

void TestProjectModels::fileTreeModelHoldsTheSurveyAndTheScan() {
  SourceTree tree;
  tree.file(QStringLiteral("main.asm"), "MOV A,#';' ; x\n");
  tree.file(QStringLiteral("lib/io.c"), "int a; /* c */\n// d\n");
  tree.file(QStringLiteral("lib/deep/data.bin"), "\x01");
  tree.file(QStringLiteral("lib/deep/u.pas"), "x := 1; // y\n");
  const tree::Request request = requestFor(tree.options(QStringLiteral("out")));
  FileTreeModel model;
  // Listens to the model's signals and checks indexes, parents and row counts at each change. It
  // is attached before setSurvey, so that filling the model is checked as well.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.setSurvey(tree::surveyTree(request));
  QCOMPARE(model.fileCount(), size_t{4});
  QCOMPARE(model.rowCount(), 2);  // main.asm and lib
  for (size_t i = 0; i < model.fileCount(); ++i) {
    const tree::SurveyedFile& file = model.file(i);
    const QModelIndex at = model.indexOfFile(i);
    QCOMPARE(model.fileAt(at), std::optional<size_t>(i));
    QCOMPARE(at.data().toString(), QFileInfo(QString::fromStdString(file.relative())).fileName());
    QCOMPARE(model.indexOfFile(i, FileTreeModel::Remover).data().toString(),
             removerShownName(file.remover));
    // The folders above it are the path's.
    QStringList names;
    // Climbs from the file's row to the top and puts each name in front, which rebuilds the
    // relative path. A file hung under the wrong folder would give another path.
    for (QModelIndex up = at; up.isValid(); up = up.parent()) names.prepend(up.data().toString());
    QCOMPARE(names.join(u'/'), QString::fromStdString(file.relative()));
    // Done last for each file: once a scan finds that code changes, the shown name gets a "⚠" in
    // front and would no longer equal the bare file name compared above.
    model.setScanned(i, scanResultOf(tree::previewFile(request, file.relative(), file.remover)));
  }
  const auto row = [&](const char* name) {
    for (size_t i = 0; i < model.fileCount(); ++i) {
      if (model.file(i).relative() == name) return i;
    }
    // qFatal does not return, so the lambda needs no value behind the loop, and a misspelt name in
    // the test stops it at once.
    qFatal("no %s", name);
  };
  const size_t asm51 = row("main.asm");
  QVERIFY(model.indexOfFile(asm51).data(FileTreeModel::ChangesCodeRole).toBool());
  QVERIFY(model.indexOfFile(asm51).data().toString().startsWith(u"⚠"));
  QCOMPARE(model.indexOfFile(asm51, FileTreeModel::Findings).data().toInt(), 1);
  // Two semicolons but one comment: the removal starts at the quoted ';' and takes the rest of the
  // line, the second ';' included.
  QCOMPARE(model.indexOfFile(asm51, FileTreeModel::Comments).data().toInt(), 1);
  const size_t c = row("lib/io.c");
  QVERIFY(!model.indexOfFile(c).data(FileTreeModel::ChangesCodeRole).toBool());
  QCOMPARE(model.indexOfFile(c, FileTreeModel::Comments).data().toInt(), 2);
  // "int a; /* c */\n// d\n" (20 bytes) becomes "int a;  \r\n\r\n" (12).
  QCOMPARE(model.indexOfFile(c, FileTreeModel::Saved).data().toInt(), 8);
  const size_t copied = row("lib/deep/data.bin");
  // A file without a remover shows "复制", copy, in the Remover column and saves nothing.
  QCOMPARE(model.indexOfFile(copied, FileTreeModel::Remover).data().toString(), u"复制"_qs);
  QCOMPARE(model.indexOfFile(copied, FileTreeModel::Saved).data().toInt(), 0);
  model.setOutcome(c, QStringLiteral("已写入"));
  QCOMPARE(model.indexOfFile(c, FileTreeModel::Outcome).data().toString(), u"已写入"_qs);
  model.clearOutcomes();
  QVERIFY(model.indexOfFile(c, FileTreeModel::Outcome).data().toString().isEmpty());
}

void TestProjectModels::fileTreeShowsNamesQuoted_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QString>("shown");
  QTest::newRow("plain UTF-8") << QByteArray("注解.c") << u"注解.c"_qs;
  // Quoted as a shell would take it: plain stretches in '...', other bytes in $'...' by their
  // octal value, so the line feed, 10, is \012. ESC becomes \033 and 0xff becomes \377 in the rows
  // below.
  QTest::newRow("line feed") << QByteArray("a\nb.c") << u"'a'$'\\012''b.c'"_qs;
  QTest::newRow("terminal escape") << QByteArray("\x1b[31mred.c") << u"$'\\033''[31mred.c'"_qs;
  QTest::newRow("invalid UTF-8") << QByteArray("x\xffy.c") << u"'x'$'\\377''y.c'"_qs;
}

// A name's bytes are shown as the messages show them, in the folder's row
// and the file's; the file is still read by its own bytes.
void TestProjectModels::fileTreeShowsNamesQuoted() {
  QFETCH(QByteArray, name);
  QFETCH(QString, shown);
  if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
    QSKIP("names made from bytes: Windows' names are UTF-16 and hold no control character");
  }
  SourceTree tree;
  // Built from std::filesystem paths because SourceTree::file takes a QString, which could not
  // carry the byte 0xff through to the file's name. The folder and the file get the same name, so
  // one run checks both kinds of row.
  const std::filesystem::path folder =
      std::filesystem::path(QFile::encodeName(tree.source()).toStdString()) / name.toStdString();
  std::filesystem::create_directory(folder);
  std::ofstream(folder / name.toStdString(), std::ios::binary) << "x; // y\n";
  const tree::Request request = requestFor(tree.options(QStringLiteral("out")));
  FileTreeModel model;
  model.setSurvey(tree::surveyTree(request));
  QCOMPARE(model.fileCount(), size_t{1});
  const QModelIndex file = model.indexOfFile(0);
  QCOMPARE(file.data().toString(), shown);
  QCOMPARE(file.parent().data().toString(), shown);
  tree::FolderCursor cursor;
  // Reads through the surveyed entry, which still has the name's bytes. The quoted text is for
  // showing only and would not find the file.
  auto got = tree::previewFile(request, model.file(0), cursor);
  QVERIFY(std::holds_alternative<tree::FilePreview>(got));
  QCOMPARE(std::get<tree::FilePreview>(got).output, std::string("x; \r\n"));
}

void TestProjectModels::findingsModelListsAsWarnDoes() {
  SourceTree tree;
  tree.file(QStringLiteral("a.c"), "puts(\"http://x\");\nint/**/y;\n");
  tree.file(QStringLiteral("b.asm"), "MOV A,#';'\n");
  ProjectOptions options = tree.options(QStringLiteral("out"));
  const tree::Request request = requestFor(options);
  FindingsModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  const tree::Survey survey = tree::surveyTree(request);
  for (size_t i = 0; i < survey.files.size(); ++i) {
    auto got = tree::previewFile(request, survey.files[i].relative(), survey.files[i].remover);
    // Files are added in the survey's order, which the report keeps, so it can be compared line by
    // line with the command line's output below.
    model.addFindings(i, survey.files[i], std::get<tree::FilePreview>(got).warnings);
  }
  // What mcuclean-cli --tree --warn prints for the same tree, in its order.
  QByteArray err;
  QCOMPARE(
      testing::cliTree({QStringLiteral("--warn"), QStringLiteral("--jobs"), QStringLiteral("1")},
                       tree.source(), tree.path(QStringLiteral("out")), &err),
      0);
  QStringList printed;
  for (const QByteArray& line : err.split('\n')) {
    // Standard error may hold other messages beside the findings, so only the warnings are
    // compared.
    if (line.contains(": warning: ")) printed << QString::fromUtf8(line);
  }
  QCOMPARE(model.reportLines(), printed);
  QCOMPARE(model.rowCount(), 3);
  QCOMPARE(model.index(0, FindingsModel::Line).data().toInt(), 1);
  QCOMPARE(model.index(0, FindingsModel::ColumnAt).data().toInt(), 12);
  model.clear();
  QCOMPARE(model.rowCount(), 0);
}

void TestProjectModels::scannerReportsEveryFileAndCanBeCancelled() {
  SourceTree tree;
  for (int i = 0; i < 40; ++i) tree.file(QStringLiteral("f%1.c").arg(i), "x; // y\n");
  const tree::Request request = requestFor(tree.options(QStringLiteral("out")));
  Scanner scanner;
  size_t surveyed = 0;
  std::vector<size_t> scanned;
  std::optional<bool> cancelled;
  // With `this` as the context object the handlers run on the test's own thread, whichever thread
  // emits the signal, so the local variables they fill need no lock.
  connect(&scanner, &Scanner::surveyed, this,
          [&](const tree::Survey& survey) { surveyed = survey.files.size(); });
  connect(&scanner, &Scanner::fileScanned, this,
          [&](size_t file, const ScanResult& result, const std::vector<Warning>&) {
            QCOMPARE(result.commentsRemoved, size_t{1});
            scanned.push_back(file);
          });
  connect(&scanner, &Scanner::finished, this, [&](bool wasCancelled) { cancelled = wasCancelled; });
  scanner.start(request, 4);
  // Runs the event loop while it waits. A plain wait would block the thread on which the scanner's
  // signals are delivered.
  QTRY_VERIFY(cancelled.has_value());
  QCOMPARE(*cancelled, false);
  QCOMPARE(surveyed, size_t{40});
  // Files may be reported in any order when several are scanned at once. After sorting, comparing
  // each entry with its index proves that every file came exactly once.
  std::sort(scanned.begin(), scanned.end());
  QCOMPARE(scanned.size(), size_t{40});
  for (size_t i = 0; i < scanned.size(); ++i) QCOMPARE(scanned[i], i);
  QVERIFY(!scanner.running());

  // Files that take a while to read, so that the cancel comes before the end.
  class SlowReads : public FileSystem {
    // Waits 5 ms before each read and otherwise reads as usual. With 40 files that is at least 200
    // ms for the whole scan, while the cancel follows the first file.
    ssize_t read(int fd, void* buf, size_t count) override {
      QThread::msleep(5);
      return FileSystem::read(fd, buf, count);
    }
  } slow;
  tree::Request slowly = request;
  // The request only points to `slow`, so the scan has to be over before `slow` goes out of scope.
  // Waiting for `finished` below sees to that.
  slowly.fileSystem = &slow;
  // Without the reset, the first run's answer would satisfy the wait below at once.
  cancelled.reset();
  scanned.clear();
  // Added to the earlier connections, which still collect the files: the first file reported asks
  // for the cancel.
  connect(&scanner, &Scanner::fileScanned, &scanner, &Scanner::cancel);
  scanner.start(slowly, 1);
  QTRY_VERIFY(cancelled.has_value());
  QCOMPARE(*cancelled, true);
  // How many files come through depends on timing, so the test asks only that some were left out.
  QVERIFY(scanned.size() < 40);
}

// A scan's result and findings, one line of text each, so that a row shows what differs.
QByteArray describedScan(const ScanResult& result, const std::vector<Warning>& warnings) {
  // The saved bytes are written as a signed number, since a converted file can be larger than its
  // source.
  QByteArray out = "comments " + QByteArray::number(qulonglong(result.commentsRemoved)) +
                   " saved " + QByteArray::number(qlonglong(result.bytesSaved)) + " findings " +
                   QByteArray::number(qulonglong(result.findings)) + " failure '" +
                   result.failure.toUtf8() + "'\n";
  for (const Warning& warning : warnings) {
    out += QByteArray::number(qulonglong(warning.line)) + ":" +
           QByteArray::number(qulonglong(warning.column)) + " " +
           QByteArray::fromStdString(warning.text) + "\n";
  }
  return out;
}

void TestProjectModels::scannedFileIsWhatItsHeldPreviewGives_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("mode");  // "", "literals" or "all"
  QTest::addColumn<QStringList>("keep");
  QTest::addColumn<bool>("goneAfterSurvey");
  const QByteArray c = "int a; /* c */ s = \"x//y\"; // keep me\r\n// drop\n";
  // A line has 25 bytes, so 9000 of them make 225000, which is four pieces of 64 KiB with the last
  // one partly filled. 25 does not divide 65536, so pieces end in the middle of lines, where a
  // comment or a finding could be missed or counted twice.
  QByteArray many;  // several of the 64 KiB pieces, with a finding on every line
  for (int i = 0; i < 9000; ++i) many += "p = \"a//b\"; /* c */ // d\n";
  QTest::newRow("c") << "a.c" << c << "" << QStringList{} << false;
  QTest::newRow("c, some kept") << "a.c" << c << "" << QStringList{"keep"} << false;
  QTest::newRow("c, literals") << "a.c" << c << "literals" << QStringList{"keep"} << false;
  QTest::newRow("c, all comments") << "a.c" << c << "all" << QStringList{} << false;
  QTest::newRow("a51") << "m.asm" << QByteArray("MOV A,#';' ; x\nDB ';;'\n") << ""
                       << QStringList{} << false;
  QTest::newRow("pascal") << "u.pas" << QByteArray("x := '//'; // y\n{ z }\n") << ""
                          << QStringList{} << false;
  QTest::newRow("copied") << "d.bin" << QByteArray("\x01\0// not read\n", 16) << ""
                          << QStringList{} << false;
  QTest::newRow("empty") << "e.c" << QByteArray() << "" << QStringList{} << false;
  QTest::newRow("ctrl-z ends it") << "z.c" << QByteArray("a; // b\n\x1a c; // d\n") << ""
                                  << QStringList{} << false;
  // Nothing is removed, and each LF becomes a blank, CR and LF, so the file gets longer and the
  // saved bytes come out negative.
  QTest::newRow("grows") << "g.c" << QByteArray("a\nb\nc") << "" << QStringList{} << false;
  QTest::newRow("many pieces") << "big.c" << many << "" << QStringList{} << false;
  // The file is listed and then deleted before it is read, so both ways must report the same
  // failure text, with no comments and no findings.
  QTest::newRow("gone after the survey") << "a.c" << c << "" << QStringList{} << true;
}

// The scan keeps only counts and findings; they must be the ones the
// preview held in memory gives, file by file.
void TestProjectModels::scannedFileIsWhatItsHeldPreviewGives() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, mode);
  QFETCH(QStringList, keep);
  QFETCH(bool, goneAfterSurvey);
  SourceTree tree;
  tree.file(name, bytes);
  ProjectOptions options = tree.options(QStringLiteral("out"));
  options.literals = mode == u"literals";
  options.allComments = mode == u"all";
  options.keepPatterns = keep;
  const tree::Request request = requestFor(options);
  const tree::Survey survey = tree::surveyTree(request);
  QCOMPARE(survey.files.size(), size_t{1});
  // After the survey on purpose: deleted earlier, the file would not be listed at all and there
  // would be nothing to fail on.
  if (goneAfterSurvey) QVERIFY(QFile::remove(tree.source() + u'/' + name));
  tree::FolderCursor heldCursor;
  std::variant<tree::FilePreview, tree::FileFailure> held =
      tree::previewFile(request, survey.files[0], heldCursor);
  std::vector<Warning> heldWarnings;
  if (auto* preview = std::get_if<tree::FilePreview>(&held)) heldWarnings = preview->warnings;
  const QByteArray expected = describedScan(scanResultOf(held), heldWarnings);
  // Ties the row to its purpose: if both ways failed alike for some other reason, their
  // descriptions would match, and only this line would tell.
  QCOMPARE(std::holds_alternative<tree::FileFailure>(held), goneAfterSurvey);
  // A cursor of its own, so that the scan opens its folders itself instead of relying on those the
  // held preview had already reached.
  tree::FolderCursor cursor;
  const ScannedFile scanned = scanFile(request, survey.files[0], cursor);
  QCOMPARE(describedScan(scanned.result, scanned.warnings), expected);
}

// Each file holds its own path, so that a file read from the wrong folder
// shows; a single cursor goes down, up and across, deeper than the folders
// it holds open.
void TestProjectModels::surveyedFilesAreReadFromTheirOwnFolders() {
  SourceTree tree;
  QString chain;
  // Each level adds one file in the chain of folders and one in a side folder "e", so the cursor
  // has to leave a branch and return to the chain: 40 levels give 80 files. A file's content is
  // its own relative path.
  for (int level = 0; level < 40; ++level) {
    chain += QStringLiteral("d/");
    tree.file(chain + QStringLiteral("f.c"), chain.toUtf8() + "f.c\n");
    tree.file(chain + QStringLiteral("e/f.c"), chain.toUtf8() + "e/f.c\n");
  }
  const tree::Request request = requestFor(tree.options(QStringLiteral("out")));
  const tree::Survey survey = tree::surveyTree(request);
  QCOMPARE(survey.files.size(), size_t{80});
  std::vector<size_t> order(survey.files.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<size_t> backwards(order.rbegin(), order.rend());
  std::vector<size_t> leaping;
  // Takes the files alternately from the front and the back: 0, 79, 1, 78 and so on. The number of
  // files is even, so the two halves cover them all, and the cursor has to jump between distant
  // folders.
  for (size_t i = 0; i < order.size() / 2; ++i) {
    leaping.push_back(i);
    leaping.push_back(order.size() - 1 - i);
  }
  for (const std::vector<size_t>& taken : {order, backwards, leaping}) {
    // One cursor for a whole order, as its handling of open folders is what is tested, but a new
    // one for each order, so that every order starts from nothing.
    tree::FolderCursor cursor;
    for (const size_t n : taken) {
      const tree::SurveyedFile& file = survey.files[n];
      auto got = tree::previewFile(request, file, cursor);
      QVERIFY2(std::holds_alternative<tree::FilePreview>(got), file.relative().c_str());
      QCOMPARE(std::get<tree::FilePreview>(got).source, file.relative() + "\n");
    }
  }
}

void TestProjectModels::surveyedFolderChangedAfterTheSurvey_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("failure");
  const QString replaced = QStringLiteral("changed while the run went on; left out");
  QTest::newRow("folder became a link") << u"link"_qs << replaced;
  QTest::newRow("folder became another folder") << u"other"_qs << replaced;
  // The expected text is taken from the library for ENOENT instead of being written out, because
  // the system's wording can differ.
  QTest::newRow("folder gone") << u"gone"_qs
                               << QString::fromStdString(tree::failureAt(ENOENT).text);
  QTest::newRow("file became a link") << u"file link"_qs << replaced;
}

// Someone who can write into the source changes it between the survey and
// the scan: nothing is read through a link, or from a folder the survey did
// not list; the other files are scanned.
void TestProjectModels::surveyedFolderChangedAfterTheSurvey() {
  QFETCH(QString, change);
  QFETCH(QString, failure);
  SourceTree tree;
  tree.file(QStringLiteral("a/b/f.c"), "mine; // x\n");
  tree.file(QStringLiteral("a/b/g.c"), "mine; // x\n");
  tree.file(QStringLiteral("z.c"), "mine; // x\n");
  // The same names and layout below "elsewhere" as below "a", so a read that went by path alone
  // would succeed and bring back "theirs" instead of failing.
  tree.file(QStringLiteral("elsewhere/b/f.c"), "theirs; // x\n");
  tree.file(QStringLiteral("elsewhere/b/g.c"), "theirs; // x\n");
  const tree::Request request = requestFor(tree.options(QStringLiteral("out")));
  const tree::Survey survey = tree::surveyTree(request);
  const QString a = tree.source() + QStringLiteral("/a");
  if (change == u"link") {
    // The old folder moves out of the source, beside it, and stays whole. Only the name "a" now
    // leads somewhere else.
    QVERIFY(QDir().rename(a, tree.path(QStringLiteral("a.old"))));
    QVERIFY(QFile::link(tree.source() + QStringLiteral("/elsewhere"), a));
  } else if (change == u"other") {
    QVERIFY(QDir().rename(a, tree.path(QStringLiteral("a.old"))));
    // Harder to notice than the link: "a" is again a real folder with the expected files, and only
    // its identity differs from that of the one surveyed.
    QVERIFY(QDir().rename(tree.source() + QStringLiteral("/elsewhere"), a));
  } else if (change == u"gone") {
    QVERIFY(QDir(a).removeRecursively());
  } else {
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
      QSKIP("QFile::link makes a shell shortcut on Windows, which is a plain file");
    }
    QVERIFY(QFile::remove(a + QStringLiteral("/b/f.c")));
    QVERIFY(QFile::link(tree.source() + QStringLiteral("/elsewhere/b/f.c"), a + "/b/f.c"));
  }
  // One cursor for all files, so the test also shows that a refused folder does not spoil the
  // files that come after it, such as z.c.
  tree::FolderCursor cursor;
  for (const tree::SurveyedFile& file : survey.files) {
    const std::string relative = file.relative();
    // These files are only the bait. In the "other" case they no longer exist under the surveyed
    // path, so nothing general can be expected of them.
    if (relative.starts_with("elsewhere/")) continue;
    auto got = tree::previewFile(request, file, cursor);
    // With the changed file only f.c may fail, and g.c beside it must still be read. In the other
    // cases all below "a/" is affected, and z.c in none.
    const bool changed =
        change == u"file link" ? relative == "a/b/f.c" : relative.starts_with("a/");
    if (!changed) {
      QVERIFY2(std::holds_alternative<tree::FilePreview>(got), relative.c_str());
      continue;
    }
    QVERIFY2(std::holds_alternative<tree::FileFailure>(got), relative.c_str());
    QCOMPARE(QString::fromStdString(std::get<tree::FileFailure>(got).text), failure);
  }
}

void TestProjectModels::englishTextsComeFromTheTranslation() {
  // The tests run in the C locale, which is not Chinese.
  QTranslator own;
  QTranslator qt;
  // Expected to succeed although there is no Qt catalogue to load for the C locale, which is why
  // `qt` stays empty: Qt's own texts are English already.
  QVERIFY(loadProjectTranslations(own, qt));
  QVERIFY(qt.isEmpty());
  // The contexts differ: the window's texts are looked up under its full class name, the options'
  // under plain "ProjectOptions". The Chinese source text is the key, so changing it in the code
  // loses the translation.
  QCOMPARE(own.translate("mcuclean::project::ProjectWindow", "清除项目注解"),
           u"Clean project comments"_qs);
  QCOMPARE(own.translate("ProjectOptions", "复制"), u"copy"_qs);
}

void TestProjectModels::projectSwitch_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("kind");
  using Kind = WindowCommand::Kind;
  QTest::newRow("alone") << QStringList{u"--project"_qs} << int(Kind::OpenProjectWindow);
  // "fusion" is the value of -style and must be passed over with it, not taken for an argument of
  // the window's own.
  QTest::newRow("with a Qt option")
      << QStringList{u"-style"_qs, u"fusion"_qs, u"--project"_qs} << int(Kind::OpenProjectWindow);
  QTest::newRow("none: the designed window") << QStringList{} << int(Kind::OpenWindow);
  // Here --project comes first and still gives way, so the choice does not depend on the order of
  // the arguments. The next row shows the same for an unknown option.
  QTest::newRow("--help wins") << QStringList{u"--project"_qs, u"--help"_qs} << int(Kind::Help);
  QTest::newRow("unknown wins") << QStringList{u"--project"_qs, u"--frob"_qs}
                                << int(Kind::UnknownOption);
}

void TestProjectModels::projectSwitch() {
  QFETCH(QStringList, arguments);
  QFETCH(int, kind);
  // argv points into these byte arrays, so they must stay alive and unchanged until
  // windowCommandOf has returned. The first entry is the program's name, as in a real argv.
  std::vector<QByteArray> bytes{"mcuclean"};
  for (const QString& argument : arguments) bytes.push_back(argument.toUtf8());
  std::vector<const char*> argv;
  for (const QByteArray& argument : bytes) argv.push_back(argument.constData());
  QCOMPARE(int(windowCommandOf(static_cast<int>(argv.size()), argv.data()).kind), kind);
}

// The .moc is included behind this line because the class with Q_OBJECT is defined in a .cpp, so
// its generated code has to be compiled here.
QTEST_MAIN(TestProjectModels)
#include "tst_project_models.moc"
