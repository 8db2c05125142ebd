/*
 * Asks the user through modal Qt dialogs built on the stack, so each call blocks until it is
 * answered and leaves nothing behind.
 */
#include "project_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace mcuclean::project {

std::optional<QString> DialogProjectPrompts::chooseFolder(QWidget* parent, const QString& title,
                                                          const QString& start) {
  // Not the static helper: a folder to be made must be choosable as well.
  QFileDialog dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setObjectName(QStringLiteral("folderDialog"));
  // The empty check also guards constFirst below, which needs at least one entry.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

bool DialogProjectPrompts::ask(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Enter pressed without reading gives No, and every result other than Yes counts as No.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace mcuclean::project
