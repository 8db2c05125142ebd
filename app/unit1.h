// The main window Form1 and the state its actions share.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "strip/file_system.h"
#include "strip/filters.h"

namespace mcuclean {

class Prompts;
class Scale;

// The paths chosen with the Browse buttons, as bytes (QFile::encodeName of
// the dialog's answer); empty until chosen. Only BitBtn2Click and
// BitBtn3Click write them; runs read them. They outlive the window, so a run
// never depends on what the path boxes show.
extern std::string SourcePath;
extern std::string TargetPath;
// The line in hand during a run; after it, the last line as the filter left it.
extern std::string CurrentLine;

// Empties the three strings and gives their memory back, in the order
// SourcePath, TargetPath, CurrentLine.
void releaseModuleState();

// A push button that Enter presses as well as Space, as a button with the
// focus does in a dialog; it is never a default button.
class BitBtn : public QPushButton {
  Q_OBJECT
 public:
  explicit BitBtn(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The program's window: two path rows with Browse buttons, the three
// removers' buttons and Exit. Every click handler runs inside an error
// barrier: an exception leaving it is shown in the error box, and the window
// carries on as the failure left it.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // `prompts` answers the file prompt and shows the message and error boxes;
  // it must outlive the window. `title` is their caption.
  TForm1(Prompts& prompts, QString title);

  BitBtn* BitBtn1;   // A51 remover
  QLineEdit* Edit1;  // hidden; the line buffer lives in lineBuffer()
  BitBtn* BitBtn2;   // Browse for the source
  BitBtn* BitBtn3;   // Browse for the target
  BitBtn* BitBtn4;   // Exit
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* Edit2;  // shows SourcePath; never read
  QLineEdit* Edit3;  // shows TargetPath; never read
  BitBtn* BitBtn5;   // Delphi remover, disabled for good
  BitBtn* BitBtn6;   // C/C++ remover, disabled for good
  QLabel* Label4;

  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();

  // Runs `action` the way a click runs its handler: an exception leaving it
  // is caught and its message shown in the error box (with the "." rule of
  // errorBoxText). Nothing escapes to Qt.
  void runGuarded(const std::function<void()>& action) noexcept;

  // The output text of the last line of the last completed run, as bytes.
  const std::string& lineBuffer() const { return lineBuffer_; }

  const QString& title() const { return title_; }

  // The file calls of later runs go through `fs`, which must outlive the
  // window; tests use it to make a run fail where real files cannot.
  void useFileSystem(FileSystem& fs) { fileSystem_ = &fs; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // At 312, 188 where the whole window fits on the available area of the
  // screen there; elsewhere moved as little as needed to fit.
  void moveToDesignedPlace();
  void setUpFrame(const Scale& px);
  void createControls(const Scale& px);
  void orderTabs();
  void runRemover(Remover remover);
  void wire(BitBtn* button, void (TForm1::*handler)());

  Prompts& prompts_;
  FileSystem* fileSystem_ = nullptr;  // the host's when null
  QString title_;
  std::string lineBuffer_;
};

}  // namespace mcuclean
