// The project window's start: its language, its remembered settings, and the
// event loop around it.
#pragma once

class QTranslator;

namespace mcuclean::project {

// Texts are Chinese; where the system language is not Chinese, the window's
// English translation and no Qt translation are loaded, else Qt's Chinese
// texts. Returns false where a translation was wanted and could not be
// loaded, leaving both translators empty.
bool loadProjectTranslations(QTranslator& ownTexts, QTranslator& qtTexts);

// Needs a QApplication. Shows the project window with the settings of
// "mcuclean/project" and runs the event loop until it is closed.
int runProjectProgram();

}  // namespace mcuclean::project
