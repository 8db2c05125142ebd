// The click handlers, driven through prompts that the test answers: choosing
// files, the removers' runs, their messages and file errors.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <new>

#include "app_test_support.h"
#include "scripted_prompts.h"
#include "strip/convert.h"
#include "unit1.h"

using namespace mcuclean;
using namespace mcuclean::testing;
using namespace Qt::StringLiterals;

namespace {

QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every read fails the way an allocation on the way would.
class MemoryExhaustedFileSystem final : public FileSystem {
 public:
  ssize_t read(int, void*, size_t) override { throw std::bad_alloc(); }
};

}  // namespace

class TestHandlers : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir* dir_ = nullptr;
  ScriptedPrompts* prompts_ = nullptr;
  TForm1* form_ = nullptr;

  QString at(const QString& name) const { return dir_->filePath(name); }
  QAbstractButton* button(const QString& name) { return form_->findChild<QAbstractButton*>(name); }
  // Presses a button the way its click does, also a disabled one: through
  // its clicked signal and the window's wiring.
  void press(const QString& name) { emit button(name)->clicked(); }
  QStringList filesInDir() const {
    return QDir(dir_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  }

 private slots:
  void init() {
    releaseModuleState();
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    prompts_ = new ScriptedPrompts;
    form_ = new TForm1(*prompts_, u"Clean"_s);
    form_->show();
  }

  void cleanup() {
    delete form_;
    form_ = nullptr;
    QVERIFY(!prompts_->unanswered);
    delete prompts_;
    delete dir_;
    releaseModuleState();
    QCOMPARE(leftoverWindows(), QStringList());
  }

  void startsEmpty() {
    QVERIFY(SourcePath.empty());
    QVERIFY(TargetPath.empty());
    QVERIFY(CurrentLine.empty());
    QCOMPARE(form_->Edit2->text(), QString());
    QCOMPARE(form_->Edit3->text(), QString());
  }

  void browse_data() {
    QTest::addColumn<QString>("browse");
    QTest::addColumn<QString>("before");  // file name in the test's folder; empty: no path
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("source confirmed at start") << u"BitBtn2"_s << u""_s << true << u"main.asm"_s;
    QTest::newRow("source cancelled at start") << u"BitBtn2"_s << u""_s << false << u""_s;
    QTest::newRow("source confirmed over earlier choice")
        << u"BitBtn2"_s << u"old.asm"_s << true << u"新 文件/main.asm"_s;
    QTest::newRow("source cancelled after earlier choice")
        << u"BitBtn2"_s << u"old.asm"_s << false << u""_s;
    QTest::newRow("target confirmed at start") << u"BitBtn3"_s << u""_s << true << u"clean.txt"_s;
    QTest::newRow("target cancelled at start") << u"BitBtn3"_s << u""_s << false << u""_s;
    QTest::newRow("target confirmed over earlier choice")
        << u"BitBtn3"_s << u"old.txt"_s << true << u"清除后"_s;
    QTest::newRow("target cancelled after earlier choice")
        << u"BitBtn3"_s << u"old.txt"_s << false << u""_s;
  }

  // Whatever the dialog's outcome, the box of its row shows the stored path
  // afterwards; the other row stays as it was, typed text included.
  void browse() {
    QFETCH(QString, browse);
    QFETCH(QString, before);
    QFETCH(bool, confirm);
    QFETCH(QString, chosen);
    const bool source = browse == u"BitBtn2"_s;
    std::string& path = source ? SourcePath : TargetPath;
    std::string& other = source ? TargetPath : SourcePath;
    QLineEdit* box = source ? form_->Edit2 : form_->Edit3;
    QLineEdit* otherBox = source ? form_->Edit3 : form_->Edit2;

    path = before.isEmpty() ? std::string() : pathBytes(at(before));
    const std::string otherPath = pathBytes(at(u"other.txt"_s));
    other = otherPath;
    QTest::keyClicks(form_->Edit2, u"typed by the user"_s);
    QTest::keyClicks(form_->Edit3, u"typed by the user"_s);
    if (confirm) {
      prompts_->setNextFileName(pathBytes(at(chosen)));
    } else {
      prompts_->setNextCancel();
    }

    QTest::mouseClick(button(browse), Qt::LeftButton);

    QCOMPARE(prompts_->prompts.size(), size_t(1));
    const FilePromptCall& call = prompts_->prompts.front();
    QCOMPARE(call.startPath, before.isEmpty() ? std::string() : pathBytes(at(before)));
    QCOMPARE(call.settings.title, source ? u"打开文件"_s : u"保存文件"_s);
    QCOMPARE(call.settings.filter, u"*.txt"_s);
    QCOMPARE(call.settings.defaultExtension, QString());
    QCOMPARE(call.settings.initialFolder, QString());
    QCOMPARE(call.settings.saveMode, !source);

    const std::string expected = confirm
                                     ? pathBytes(at(chosen))
                                     : (before.isEmpty() ? std::string() : pathBytes(at(before)));
    QCOMPARE(path, expected);
    QCOMPARE(box->text(), shown(expected));
    QCOMPARE(other, otherPath);
    QCOMPARE(otherBox->text(), u"typed by the user"_s);
    QVERIFY(prompts_->messages.empty());
    QVERIFY(filesInDir().isEmpty());
  }

  // From choosing both files to the completion message, the target byte for
  // byte: GBK bytes pass untouched, every line ends in CR LF.
  void fullA51Run() {
    QVERIFY(QDir(dir_->path()).mkdir(u"程序 源"_s));
    const QString source = at(u"程序 源/main.asm"_s);
    const QString target = at(u"clean.txt"_s);
    const QByteArray sourceBytes =
        "\tMOV A,#01H ; load\r\n"
        "\xB5\xA5\xC6\xAC:\tNOP;\xD7\xA2\xCA\xCD\n"
        "; whole line\n"
        "\n"
        "END";
    QVERIFY(writeBytes(source, sourceBytes));
    prompts_->setNextFileName(pathBytes(source));
    prompts_->setNextFileName(pathBytes(target));
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    form_->Edit2->setText(u"typed over the source"_s);
    form_->Edit3->clear();

    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);

    QVERIFY(prompts_->errors.empty());
    QCOMPARE(prompts_->messages.size(), size_t(1));
    QCOMPARE(prompts_->messages[0].caption, u"Clean"_s);
    QCOMPARE(prompts_->messages[0].text, utf8(kCompletionMessage));
    QCOMPARE(readBytes(target), QByteArray("\tMOV A,#01H \r\n"
                                           "\xB5\xA5\xC6\xAC:\tNOP\r\n"
                                           "\r\n"
                                           " \r\n"
                                           "END \r\n"));
    QCOMPARE(readBytes(source), sourceBytes);
    QCOMPARE(form_->Edit2->text(), QDir::toNativeSeparators(source));
    QCOMPARE(form_->Edit3->text(), QDir::toNativeSeparators(target));
    QCOMPARE(SourcePath, pathBytes(source));
    QCOMPARE(TargetPath, pathBytes(target));
    QCOMPARE(CurrentLine, std::string("END "));
    QCOMPARE(form_->lineBuffer(), std::string("END "));
    QCOMPARE(form_->Edit1->text(), u"Edit1"_s);
    QVERIFY(!form_->Edit1->isVisible());
  }

  // A path typed into the box is not a choice: the run still sees none.
  void typedSourceIsIgnored() {
    const QString source = at(u"main.asm"_s);
    QVERIFY(writeBytes(source, "NOP\n"));
    TargetPath = pathBytes(at(u"clean.txt"_s));
    QTest::keyClicks(form_->Edit2, source);

    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);

    QCOMPARE(prompts_->messages.size(), size_t(1));
    QCOMPARE(prompts_->messages[0].text, utf8(kFormatMessage));
    QCOMPARE(filesInDir(), QStringList{u"main.asm"_s});
    QCOMPARE(form_->Edit2->text(), source);
  }

  void removers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QByteArray>("sourceBytes");
    QTest::addColumn<QByteArray>("targetBytes");
    QTest::newRow("BitBtn1, A51 remover")
        << u"BitBtn1"_s << u"blink.ASM"_s << QByteArray("x: ;c // d\r\n// e\r\n")
        << QByteArray("x: \r\n// e \r\n");
    QTest::newRow("BitBtn5, Delphi remover")
        << u"BitBtn5"_s << u"unit1.pas"_s << QByteArray("x := 1; // set\r\n;a\r\n")
        << QByteArray("x := 1; \r\n;a \r\n");
    QTest::newRow("BitBtn5, Delphi remover, txt source")
        << u"BitBtn5"_s << u"notes.txt"_s << QByteArray("a//b\n") << QByteArray("a\r\n");
    QTest::newRow("BitBtn6, C/C++ remover")
        << u"BitBtn6"_s << u"main.cpp"_s << QByteArray("int a; // set\n;b\n")
        << QByteArray("int a; \r\n;b \r\n");
  }

  // Each remover's button runs that remover, the disabled ones included.
  void removers() {
    QFETCH(QString, button);
    QFETCH(QString, sourceName);
    QFETCH(QByteArray, sourceBytes);
    QFETCH(QByteArray, targetBytes);
    QVERIFY(writeBytes(at(sourceName), sourceBytes));
    SourcePath = pathBytes(at(sourceName));
    TargetPath = pathBytes(at(u"out"_s));

    press(button);

    QVERIFY(prompts_->errors.empty());
    QCOMPARE(prompts_->messages.size(), size_t(1));
    QCOMPARE(prompts_->messages[0].text, utf8(kCompletionMessage));
    QCOMPARE(readBytes(at(u"out"_s)), targetBytes);
  }

  void refusals_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("sourceName");  // empty: no source chosen
    QTest::addColumn<bool>("targetChosen");
    QTest::addColumn<QString>("message");
    const QString format = utf8(kFormatMessage), path = utf8(kPathMessage);
    QTest::newRow("nothing chosen") << u"BitBtn1"_s << u""_s << false << format;
    QTest::newRow("only the target chosen") << u"BitBtn1"_s << u""_s << true << format;
    QTest::newRow("A51 remover, C source") << u"BitBtn1"_s << u"main.c"_s << true << format;
    QTest::newRow("A51 remover, no target") << u"BitBtn1"_s << u"main.asm"_s << false << path;
    QTest::newRow("Delphi remover, A51 source") << u"BitBtn5"_s << u"main.asm"_s << true << format;
    QTest::newRow("C/C++ remover, Delphi source")
        << u"BitBtn6"_s << u"main.pas"_s << true << format;
    QTest::newRow("C/C++ remover, no target") << u"BitBtn6"_s << u"main.cpp"_s << false << path;
  }

  // A refused run shows its message and touches no file and no box.
  void refusals() {
    QFETCH(QString, button);
    QFETCH(QString, sourceName);
    QFETCH(bool, targetChosen);
    QFETCH(QString, message);
    if (!sourceName.isEmpty()) {
      QVERIFY(writeBytes(at(sourceName), "a ; b\n"));
      SourcePath = pathBytes(at(sourceName));
    }
    if (targetChosen) TargetPath = pathBytes(at(u"out.txt"_s));

    press(button);

    QVERIFY(prompts_->errors.empty());
    QCOMPARE(prompts_->messages.size(), size_t(1));
    QCOMPARE(prompts_->messages[0].caption, u"Clean"_s);
    QCOMPARE(prompts_->messages[0].text, message);
    QCOMPARE(filesInDir(), sourceName.isEmpty() ? QStringList() : QStringList{sourceName});
    QCOMPARE(form_->Edit2->text(), QString());
    QCOMPARE(form_->Edit3->text(), QString());
  }

  void fileErrors_data() {
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("missing source") << u"out.txt"_s << false << u"File not found."_s;
    QTest::newRow("target folder missing")
        << u"no such folder/out.txt"_s << true << u"Invalid filename."_s;
    QTest::newRow("source as its own target") << u"main.asm"_s << true << u"I/O error 32."_s;
  }

  // A failed file operation ends in the error box; the window carries on as
  // the failure left it, and a later run works.
  void fileErrors() {
    QFETCH(QString, targetName);
    QFETCH(bool, sourceExists);
    QFETCH(QString, errorText);
    const QByteArray sourceBytes = "MOV A,#1 ; one\r\n";
    if (sourceExists) QVERIFY(writeBytes(at(u"main.asm"_s), sourceBytes));
    SourcePath = pathBytes(at(u"main.asm"_s));
    TargetPath = pathBytes(at(targetName));
    const QStringList filesBefore = filesInDir();

    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);

    QVERIFY(prompts_->messages.empty());
    QCOMPARE(prompts_->errors.size(), size_t(1));
    QCOMPARE(prompts_->errors[0].caption, u"Clean"_s);
    QCOMPARE(prompts_->errors[0].text, errorText);
    QCOMPARE(filesInDir(), filesBefore);
    if (sourceExists) QCOMPARE(readBytes(at(u"main.asm"_s)), sourceBytes);
    QCOMPARE(form_->Edit2->text(), QString());
    QCOMPARE(form_->Edit3->text(), QString());
    QVERIFY(form_->isVisible());

    QVERIFY(writeBytes(at(u"main.asm"_s), sourceBytes));
    TargetPath = pathBytes(at(u"again.txt"_s));
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(prompts_->messages.size(), size_t(1));
    QCOMPARE(prompts_->messages[0].text, utf8(kCompletionMessage));
    QCOMPARE(readBytes(at(u"again.txt"_s)), QByteArray("MOV A,#1 \r\n"));
  }

  // Running out of memory ends the run like a failed file operation.
  void outOfMemoryShowsTheErrorBoxAndTheWindowCarriesOn() {
    QVERIFY(writeBytes(at(u"main.asm"_s), "MOV A,#1 ; one\r\n"));
    SourcePath = pathBytes(at(u"main.asm"_s));
    TargetPath = pathBytes(at(u"out.txt"_s));
    MemoryExhaustedFileSystem fs;
    form_->useFileSystem(fs);
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(prompts_->messages.empty());
    QCOMPARE(prompts_->errors.size(), size_t(1));
    QCOMPARE(prompts_->errors[0].text, u"Out of memory."_s);
    QCOMPARE(form_->Edit3->text(), QString());
    QVERIFY(form_->isVisible());

    form_->useFileSystem(hostFileSystem());
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(prompts_->messages.size(), size_t(1));
    QCOMPARE(readBytes(at(u"out.txt"_s)), QByteArray("MOV A,#1 \r\n"));
  }

  void repeatedRunsGiveTheSameTarget() {
    QVERIFY(writeBytes(at(u"a.asm"_s), "a ; 1\nb\n"));
    QVERIFY(writeBytes(at(u"t.txt"_s), "a much longer earlier content\r\n\r\n\r\n"));
    SourcePath = pathBytes(at(u"a.asm"_s));
    TargetPath = pathBytes(at(u"t.txt"_s));
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(readBytes(at(u"t.txt"_s)), QByteArray("a \r\nb \r\n"));
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(readBytes(at(u"t.txt"_s)), QByteArray("a \r\nb \r\n"));
    QCOMPARE(prompts_->messages.size(), size_t(2));
  }
};

QTEST_MAIN(TestHandlers)
#include "tst_handlers.moc"
