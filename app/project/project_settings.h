// What the project window remembers between starts: the last folders, the
// suffix map and the options, in QSettings under "mcuclean/project".
#pragma once

#include <QSettings>

#include "project_options.h"

namespace mcuclean::project {

// The remembered options; the defaults where nothing was saved yet or a
// value does not read back.
ProjectOptions loadProjectOptions(QSettings& settings);
void saveProjectOptions(QSettings& settings, const ProjectOptions& options);

}  // namespace mcuclean::project
