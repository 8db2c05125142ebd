#include "prompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "window_host.h"

namespace mcuclean {

namespace {

// A box without an icon still indents its text by the spacer that stands
// between an icon and the text; as much room on the right puts the text block
// in the middle of the box. Set before the box sizes itself when shown.
void centreTextBlock(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (grid == nullptr || label == nullptr) return;
  int indent = 0;
  for (int i = 0; i < grid->count(); ++i) {
    if (const QSpacerItem* spacer = grid->itemAt(i)->spacerItem()) {
      indent = spacer->sizeHint().width() + grid->horizontalSpacing();
      break;
    }
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  grid->getContentsMargins(&left, &top, &right, &bottom);
  label->setContentsMargins(0, 0, std::max(0, indent + left - right), 0);
}

// Both boxes put their button in the middle below the text. QMessageBox reads
// the centring from the style only when it is built or its style changes.
void centreButtons(QMessageBox& box) {
  if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
}

}  // namespace

QStringList qtNameFilters(const QString& filter) {
  if (filter.isEmpty()) return {QStringLiteral("All files (*)")};
  const QStringList parts = filter.split(u'|');
  QStringList types;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString pattern = i + 1 < parts.size() ? parts[i + 1] : QString();
    // QFileDialog would read a type without "(…)" as its own pattern list. An
    // empty pattern leaves the choice to the dialog, and listing every file
    // lets a user pick "main.asm" under the type "*.txt".
    const QString patterns =
        pattern.isEmpty() ? QStringLiteral("*") : QString(pattern).replace(u';', u' ');
    types.append(QStringLiteral("%1 (%2)").arg(description, patterns));
  }
  return types;
}

bool DialogPrompts::promptForFile(QWidget* parent, std::string& path,
                                  const FilePromptSettings& settings) {
  QFileDialog dialog(parent, settings.title, settings.initialFolder);
  // The platforms' native open dialogs insist on an existing file, and the
  // open mode must accept a name that does not exist yet.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(settings.saveMode ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.saveMode);
  dialog.setDefaultSuffix(settings.defaultExtension);
  // The type list shows the descriptions only, as the filter text gives them.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(qtNameFilters(settings.filter));
  dialog.setSizeGripEnabled(true);
  if (!path.empty()) dialog.selectFile(pathTextOf(path));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  path = pathBytesOf(chosen.first());
  return true;
}

void DialogPrompts::showMessage(QWidget* parent, const QString& caption, const QString& text) {
  // QMessageBox wraps a long text at the smaller of half the screen's width
  // and 500 pixels.
  // QMessageBox opens over its parent, the window, and stays on the screen.
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  centreButtons(box);
  centreTextBlock(box);
  box.exec();
}

void DialogPrompts::showError(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  centreButtons(box);
  box.exec();
}

}  // namespace mcuclean
