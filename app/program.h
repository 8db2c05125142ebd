// The program around the window: start-up, the event loop and shut-down.
#pragma once

namespace mcuclean {

class Prompts;

// Needs a QApplication. Creates Form1 at its designed place, shows it, and
// runs the event loop until a quit request (the Exit button or closing the
// window). Then destroys the window and releases SourcePath, TargetPath and
// CurrentLine in that order, so that nothing is remembered into a next start.
// Returns the event loop's exit code, 0 after a quit request.
int runWindowProgram(Prompts& prompts);

}  // namespace mcuclean
