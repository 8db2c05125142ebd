// The window's ways of asking and telling the user: the file prompt, the
// message box and the error box. The window reaches them only through
// Prompts, so that tests can answer them without a modal dialog.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace mcuclean {

// The settings of one file prompt besides its starting name.
struct FilePromptSettings {
  // Alternating descriptions and patterns separated by "|". A text without
  // "|" is a single file type whose description is the text and whose
  // pattern is empty; an empty text means all files.
  QString filter;
  // Appended to a name chosen without an extension; empty: nothing appended.
  QString defaultExtension;
  QString title;
  // The folder the dialog starts in; empty: none given.
  QString initialFolder;
  // A save dialog that asks before an existing file is replaced; otherwise an
  // open dialog. Neither requires the chosen file or its folder to exist.
  bool saveMode = false;
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  // Asks for one file name, starting with `path` (bytes as QFile::encodeName
  // gives them). Returns true and replaces `path` with the chosen full name,
  // folder included, when the user confirms; otherwise returns false and
  // leaves `path` as it was. Modal over `parent`.
  virtual bool promptForFile(QWidget* parent, std::string& path,
                             const FilePromptSettings& settings) = 0;

  // The message box: modal, `caption` as its title, no icon, `text` wrapped to
  // at most half the screen's width as a block in the middle of the box, one
  // "OK" button that is both default and escape button, centred below the
  // text; the box opens centred over `parent` as far as the screen allows.
  // Returns when the box is closed.
  virtual void showMessage(QWidget* parent, const QString& caption, const QString& text) = 0;

  // The error box: modal, `caption` as its title, the critical icon, one OK
  // button centred below the text, captioned by Qt in the language of the
  // installed translator; placed as the message box. Returns when the box is
  // closed.
  virtual void showError(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// Prompts on QFileDialog and QMessageBox; a fresh dialog for every call,
// destroyed before the call returns.
class DialogPrompts final : public Prompts {
 public:
  bool promptForFile(QWidget* parent, std::string& path,
                     const FilePromptSettings& settings) override;
  void showMessage(QWidget* parent, const QString& caption, const QString& text) override;
  void showError(QWidget* parent, const QString& caption, const QString& text) override;
};

// The name filters QFileDialog takes for a filter text of FilePromptSettings:
// "description (patterns)" for each type, where a type with an empty pattern
// gets "*", so that it lists every file.
QStringList qtNameFilters(const QString& filter);

}  // namespace mcuclean
