// The real QFileDialog and QMessageBox behind the window's prompts, answered
// by a timer as a user would answer them.
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "app_test_support.h"
#include "app_title.h"
#include "strip/convert.h"
#include "prompts.h"
#include "unit1.h"

using namespace mcuclean;
using namespace mcuclean::testing;
using namespace Qt::StringLiterals;

namespace {

// Types `name` into the dialog's name field, with no file picked from its
// list, and presses its accept button.
void typeNameAndAccept(QFileDialog* dialog, const QString& name) {
  auto* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
  auto* list = dialog->findChild<QListView*>(u"listView"_s);
  QVERIFY(field != nullptr && list != nullptr);
  list->clearSelection();
  field->setText(name);
  QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);  // protected in QFileDialog
}

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir* dir_ = nullptr;
  QTemporaryDir config_;
  DialogPrompts prompts_;
  TForm1* form_ = nullptr;

  QString at(const QString& name) const { return dir_->filePath(name); }

 private slots:
  // QFileDialog keeps its own state (history, last folder, view) in the
  // user's Qt settings; here that goes to a folder of the test's.
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  }

  void cleanupTestCase() {
    QVERIFY(QFile::exists(config_.filePath(u"QtProject.conf"_s)));
    qunsetenv("XDG_CONFIG_HOME");
  }

  void init() {
    releaseModuleState();
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    form_ = new TForm1(prompts_, applicationTitle());
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }

  void cleanup() {
    delete form_;
    form_ = nullptr;
    delete dir_;
    releaseModuleState();
    QCOMPARE(leftoverWindows(), QStringList());
  }

  void openDialog() {
    const QString chosen = at(u"新 程序.asm"_s);  // does not exist
    auto answered = whenModal<QFileDialog>([&](QFileDialog* dialog) {
      QCOMPARE(dialog->windowTitle(), u"打开文件"_s);
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
      QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
      QCOMPARE(dialog->nameFilters(), QStringList{u"*.txt"_s});
      QCOMPARE(dialog->selectedNameFilter(), u"*.txt"_s);
      QCOMPARE(dialog->defaultSuffix(), QString());
      QVERIFY(dialog->isSizeGripEnabled());
      QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
      QCOMPARE(dialog->parentWidget(), form_);
      typeNameAndAccept(dialog, chosen);
    });
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY(*answered);
    QCOMPARE(SourcePath, pathBytes(chosen));
    QCOMPARE(form_->Edit2->text(), chosen);
    QVERIFY(form_->findChildren<QFileDialog*>().isEmpty());
    QCOMPARE(form_->focusWidget(), form_->BitBtn2);

    // The next press starts with that name and, cancelled, keeps it.
    answered = whenModal<QFileDialog>([&](QFileDialog* dialog) {
      QCOMPARE(dialog->selectedFiles(), QStringList{chosen});
      dialog->reject();
    });
    form_->Edit2->setText(u"typed"_s);
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY(*answered);
    QCOMPARE(SourcePath, pathBytes(chosen));
    QCOMPARE(form_->Edit2->text(), chosen);
  }

  // Answering no to the question about an existing file returns to the
  // dialog; a name typed without an extension is kept without one.
  void saveDialog() {
    const QString existing = at(u"clean.txt"_s);
    QVERIFY(writeBytes(existing, "keep me"));
    bool asked = false;
    auto answered = whenModal<QFileDialog>([&](QFileDialog* dialog) {
      QCOMPARE(dialog->windowTitle(), u"保存文件"_s);
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
      QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
      QCOMPARE(dialog->defaultSuffix(), QString());
      whenModal<QMessageBox>([&](QMessageBox* question) {
        asked = true;
        question->button(QMessageBox::No)->click();
      });
      typeNameAndAccept(dialog, existing);
      QVERIFY(asked);
      QVERIFY(dialog->isVisible());
      typeNameAndAccept(dialog, at(u"清除后"_s));
    });
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QVERIFY(*answered);
    QCOMPARE(TargetPath, pathBytes(at(u"清除后"_s)));
    QCOMPARE(form_->Edit3->text(), at(u"清除后"_s));
    QCOMPARE(readBytes(existing), QByteArray("keep me"));
    QVERIFY(!QFile::exists(at(u"清除后"_s)));
  }

  void messageBox_data() {
    QTest::addColumn<QString>("closedBy");
    QTest::newRow("OK") << u"OK"_s;
    QTest::newRow("Enter") << u"Enter"_s;
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("close box") << u"close box"_s;
  }

  void messageBox() {
    QFETCH(QString, closedBy);
    auto answered = whenModal<QMessageBox>([&](QMessageBox* box) {
      QCOMPARE(box->windowTitle(), u"tst_dialogs"_s);
      QCOMPARE(box->text(), QString::fromUtf8(kFormatMessage.data(), kFormatMessage.size()));
      QCOMPARE(box->icon(), QMessageBox::NoIcon);
      QCOMPARE(box->windowModality(), Qt::ApplicationModal);
      QCOMPARE(box->buttons().size(), 1);
      QAbstractButton* ok = box->buttons().first();
      QCOMPARE(ok->text(), u"OK"_s);
      QCOMPARE(box->defaultButton(), ok);
      QCOMPARE(box->escapeButton(), ok);
      const QPoint offset = box->frameGeometry().center() - box->screen()->geometry().center();
      QVERIFY2(offset.manhattanLength() <= 2, "the box is not centred on the screen");
      if (closedBy == u"OK"_s) QTest::mouseClick(ok, Qt::LeftButton);
      if (closedBy == u"Enter"_s) QTest::keyClick(box, Qt::Key_Return);
      if (closedBy == u"Esc"_s) QTest::keyClick(box, Qt::Key_Escape);
      if (closedBy == u"close box"_s) box->close();
    });
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(*answered);
    QVERIFY(form_->isVisible());
  }

  // The text, not the box with its margins, is what wraps at half the screen.
  void longMessageWraps() {
    const QString text = QString(u"文件的注解已清除干净，并已保存好"_s).repeated(20);
    auto answered = whenModal<QMessageBox>([&](QMessageBox* box) {
      auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
      QVERIFY(label != nullptr);
      QVERIFY(label->wordWrap());
      QVERIFY2(label->width() <= box->screen()->geometry().width() / 2,
               qPrintable(QString::number(label->width())));
      box->close();
    });
    prompts_.showMessage(form_, u"Clean"_s, text);
    QVERIFY(*answered);
  }

  void errorBox() {
    SourcePath = pathBytes(at(u"gone.asm"_s));
    TargetPath = pathBytes(at(u"out.txt"_s));
    auto answered = whenModal<QMessageBox>([&](QMessageBox* box) {
      QCOMPARE(box->windowTitle(), u"tst_dialogs"_s);
      QCOMPARE(box->text(), u"File not found."_s);
      QCOMPARE(box->icon(), QMessageBox::Critical);
      QCOMPARE(box->windowModality(), Qt::ApplicationModal);
      QCOMPARE(box->buttons().size(), 1);
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(*answered);
    QVERIFY(form_->isVisible());
    QVERIFY(!QFile::exists(at(u"out.txt"_s)));
  }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
