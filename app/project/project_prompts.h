// The project window's ways of asking the user: a folder, and a yes-or-no
// question. The window reaches them only through ProjectPrompts, so that
// tests can answer without a modal dialog.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace mcuclean::project {

class ProjectPrompts {
 public:
  virtual ~ProjectPrompts() = default;
  // The platform's folder dialog, starting at `start`; nullopt when cancelled.
  virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                              const QString& start) = 0;
  // A question with Yes and No, No the default; true for Yes.
  virtual bool ask(QWidget* parent, const QString& title, const QString& text) = 0;
};

// On QFileDialog and QMessageBox, a fresh dialog for every call.
class DialogProjectPrompts final : public ProjectPrompts {
 public:
  std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                      const QString& start) override;
  bool ask(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace mcuclean::project
