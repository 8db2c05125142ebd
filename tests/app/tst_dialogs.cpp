// The real QFileDialog and QMessageBox behind the window's prompts, answered
// by a timer as a user would answer them.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app_test_support.h"
#include "app_title.h"
#include "program.h"
#include "prompts.h"
#include "strip/convert.h"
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

// The names the dialog's list shows for its current folder.
QStringList listedNames(QFileDialog* dialog) {
  auto* list = dialog->findChild<QListView*>(u"listView"_s);
  if (list == nullptr) return {u"<no list>"_s};
  QStringList names;
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
    names << list->model()->index(row, 0, list->rootIndex()).data().toString();
  }
  names.sort();
  return names;
}

// How far the middle of the box's only button lies from the middle of the box.
int buttonOffCentre(QMessageBox* box) {
  const QAbstractButton* button = box->buttons().first();
  return button->mapTo(box, button->rect().center()).x() - box->rect().center().x();
}

// How far the middle of the box's frame lies from the middle of the window's.
int offCentreOver(QMessageBox* box, QWidget* window) {
  return (box->frameGeometry().center() - window->frameGeometry().center()).manhattanLength();
}

// The room left and right of the text block, the longest of its lines, as drawn.
QPair<int, int> textMargins(QMessageBox* box) {
  auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
  if (label == nullptr) return {-1, -1};
  const QRect contents = label->contentsRect();
  int widest = 0;
  if (label->wordWrap()) {
    widest = contents.width();  // the lines of a wrapped text fill it, bar the last word
  } else {
    widest = label->fontMetrics().horizontalAdvance(label->text());
  }
  const int left = label->mapTo(box, contents.topLeft()).x();
  return {left, box->width() - left - widest};
}

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir* dir_ = nullptr;
  QTemporaryDir config_;
  QTranslator qtTexts_;
  DialogPrompts prompts_;
  TForm1* form_ = nullptr;

  QString at(const QString& name) const { return dir_->filePath(name); }

 private slots:
  // QFileDialog keeps its own state (history, last folder, view) in the
  // user's Qt settings; here that goes to a folder of the test's.
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // As the program does: Qt's own texts in the window's language.
    QVERIFY(loadQtTranslation(qtTexts_));
    QCoreApplication::installTranslator(&qtTexts_);
  }

  void cleanupTestCase() {
    QCoreApplication::removeTranslator(&qtTexts_);
    // Windows keeps the dialog's state in the registry, elsewhere it is a file.
    const bool inRegistry =
        QSettings(QSettings::UserScope, u"QtProject"_s).fileName().startsWith(u'\\');
    if (!inRegistry) QVERIFY(QFile::exists(config_.filePath(u"QtProject.conf"_s)));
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
      QCOMPARE(dialog->nameFilters(), QStringList{u"*.txt (*)"_s});
      QCOMPARE(dialog->selectedNameFilter(), u"*.txt"_s);
      QCOMPARE(dialog->findChild<QComboBox*>(u"fileTypeCombo"_s)->currentText(), u"*.txt"_s);
      QCOMPARE(dialog->findChild<QLabel*>(u"lookInLabel"_s)->text(), u"查找范围："_s);
      QCOMPARE(dialog->defaultSuffix(), QString());
      QVERIFY(dialog->isSizeGripEnabled());
      QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
      QCOMPARE(dialog->parentWidget(), form_);
      typeNameAndAccept(dialog, chosen);
    });
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY(*answered);
    QCOMPARE(SourcePath, pathBytes(chosen));
    QCOMPARE(form_->Edit2->text(), QDir::toNativeSeparators(chosen));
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
    QCOMPARE(form_->Edit2->text(), QDir::toNativeSeparators(chosen));
  }

  // Under the type "*.txt" the list shows every file, so that a source with
  // its own suffix can be picked with the mouse.
  void fileListShowsEveryFile() {
    QVERIFY(writeBytes(at(u"main.asm"_s), ";"));
    QVERIFY(writeBytes(at(u"notes.txt"_s), ";"));
    SourcePath = pathBytes(at(u"notes.txt"_s));  // the dialog starts in that folder
    QStringList listed;
    auto answered = whenModal<QFileDialog>([&](QFileDialog* dialog) {
      // The list fills in the background; the comparison below shows what came.
      static_cast<void>(QTest::qWaitFor([&] { return listedNames(dialog).size() >= 2; }));
      listed = listedNames(dialog);
      dialog->reject();
    });
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY(*answered);
    QCOMPARE(listed, (QStringList{u"main.asm"_s, u"notes.txt"_s}));
  }

  // Answering no to the question about an existing file returns to the
  // dialog; a name typed without an extension is kept without one.
  void saveDialog() {
    const QString existing = at(u"clean.txt"_s);
    QVERIFY(writeBytes(existing, "keep me"));
    QString question;
    QString noButton;
    auto answered = whenModal<QFileDialog>([&](QFileDialog* dialog) {
      QCOMPARE(dialog->windowTitle(), u"保存文件"_s);
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
      QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
      QCOMPARE(dialog->defaultSuffix(), QString());
      whenModal<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        noButton = box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
      });
      typeNameAndAccept(dialog, existing);
      QVERIFY(!question.isEmpty());
      QVERIFY(dialog->isVisible());
      typeNameAndAccept(dialog, at(u"清除后"_s));
    });
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QVERIFY(*answered);
    QCOMPARE(TargetPath, pathBytes(at(u"清除后"_s)));
    QCOMPARE(form_->Edit3->text(), QDir::toNativeSeparators(at(u"清除后"_s)));
    // Qt's question, in the window's language.
    QCOMPARE(question, u"clean.txt 已存在。\n您想要替换它吗？"_s);
    QCOMPARE(noButton, u"否(&N)"_s);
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
      QVERIFY2(offCentreOver(box, form_) <= 2, "the box is not centred over the window");
      QVERIFY2(qAbs(buttonOffCentre(box)) <= 1, qPrintable(QString::number(buttonOffCentre(box))));
      const auto [left, right] = textMargins(box);
      QVERIFY2(
          left > 0 && qAbs(left - right) <= 1,
          qPrintable(u"text %1 px from the left, %2 px from the right"_s.arg(left).arg(right)));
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
      const auto [left, right] = textMargins(box);
      QVERIFY2(
          left > 0 && qAbs(left - right) <= 1,
          qPrintable(u"text %1 px from the left, %2 px from the right"_s.arg(left).arg(right)));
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
      QCOMPARE(box->buttons().first()->text(), u"确定"_s);
      QVERIFY2(qAbs(buttonOffCentre(box)) <= 1, qPrintable(QString::number(buttonOffCentre(box))));
      QVERIFY2(offCentreOver(box, form_) <= 2, "the box is not centred over the window");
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
