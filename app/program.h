// The program around the window: start-up, the event loop and shut-down.
#pragma once

#include <memory>
#include <string>

class QApplication;
class QTranslator;

namespace mcuclean {

class Prompts;

// Whether Qt has a platform to open the window on: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set and not empty, or the command line names one with
// "-platform". Reads only the environment and `argv`; needs no QApplication.
bool displayAvailable(int argc, const char* const* argv);

// The display settings a start tried, as one names them in a shell:
// "DISPLAY=:99", "WAYLAND_DISPLAY=wayland-1, DISPLAY=:0", with
// QT_QPA_PLATFORM first when set. Reads only the environment.
std::string displaySettings();

// Creates the QApplication. Where Qt cannot open the display it is given (an
// X display nobody serves, a Wayland socket without a compositor) it would
// abort the process; instead one line naming that display goes to standard
// error and the process ends with exit code 1. Qt's messages during the
// start are held back until it has succeeded, then passed on unchanged.
std::unique_ptr<QApplication> openApplication(int& argc, char** argv);

// Loads Qt's own texts in Chinese, the window's language, whatever the user's
// locale: qtbase_zh_CN.qm from Qt's translation folder. Returns false, leaving
// `translator` empty, when that file is missing; Qt then speaks English.
bool loadQtTranslation(QTranslator& translator);

// Needs a QApplication. Creates Form1 at its designed place, shows it, and
// runs the event loop until a quit request (the Exit button or closing the
// window). Then destroys the window and releases SourcePath, TargetPath and
// CurrentLine in that order, so that nothing is remembered into a next start.
// Returns the event loop's exit code, 0 after a quit request.
int runWindowProgram(Prompts& prompts);

}  // namespace mcuclean
