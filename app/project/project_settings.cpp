/*
 * Stores ProjectOptions in QSettings and reads them back. Paths travel as byte arrays, the suffix
 * table as a list of "suffix=name" strings and the Pascal mode by its name. Both functions open
 * the same group and close it again, since the caller's QSettings object is used for loading and
 * later for saving. The warn option is neither saved nor loaded and keeps its default.
 */
#include "project_settings.h"

#include <QByteArray>

namespace mcuclean::project {

namespace {

constexpr const char* kGroup = "project";

QString mappingText(const SuffixRow& row) {
  const std::string_view name = row.remover ? removerInfo(*row.remover).name : "copy";
  return row.suffix + QLatin1Char('=') +
         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Reads back what mappingText wrote. A name that is neither "copy" nor a remover's gives nullopt,
// so the row is dropped and does not silently turn into a copy.
std::optional<SuffixRow> rowOf(const QString& text) {
  // The last "=" divides the text: "a=b=copy" is suffix "a=b" with name "copy".
  const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
  // -1 means there is no "=", and 0 means the suffix is empty, as in "=copy".
  if (equals <= 0) return std::nullopt;
  const QString name = text.mid(equals + 1);
  SuffixRow row{text.left(equals), std::nullopt};
  if (name == QLatin1String("copy")) return row;
  for (const RemoverInfo& info : removers()) {
    if (name == QLatin1String(info.name.data(), static_cast<qsizetype>(info.name.size()))) {
      row.remover = info.remover;
      return row;
    }
  }
  return std::nullopt;
}

std::string bytesOf(const QVariant& value) {
  const QByteArray bytes = value.toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

ProjectOptions loadProjectOptions(QSettings& settings) {
  ProjectOptions options;
  settings.beginGroup(QLatin1String(kGroup));
  // Paths are bytes and stay bytes.
  options.source = bytesOf(settings.value(QStringLiteral("source")));
  options.target = bytesOf(settings.value(QStringLiteral("target")));
  // Tells a table never saved, which keeps the default rows, from one saved empty, which stays
  // empty.
  if (settings.contains(QStringLiteral("suffixes"))) {
    options.suffixes.clear();
    for (const QString& text : settings.value(QStringLiteral("suffixes")).toStringList()) {
      if (std::optional<SuffixRow> row = rowOf(text)) options.suffixes.push_back(*row);
    }
  }
  options.literals = settings.value(QStringLiteral("literals"), false).toBool();
  options.allComments = settings.value(QStringLiteral("allComments"), false).toBool();
  options.keepColumns = settings.value(QStringLiteral("keepColumns"), false).toBool();
  const QString mode = settings.value(QStringLiteral("pascalMode")).toString();
  // An unknown name leaves the default mode in place.
  if (std::optional<PascalMode> named = pascalModeNamed(mode.toStdString())) {
    options.pascalMode = *named;
  }
  options.keepWizard = settings.value(QStringLiteral("keepWizard"), false).toBool();
  options.keepHeader = settings.value(QStringLiteral("keepHeader"), false).toBool();
  options.keepPatterns = settings.value(QStringLiteral("keepPatterns")).toStringList();
  options.includeVcs = settings.value(QStringLiteral("includeVcs"), false).toBool();
  // Without this the next beginGroup on the same object would nest, and keys would land under
  // "project/project".
  settings.endGroup();
  return options;
}

void saveProjectOptions(QSettings& settings, const ProjectOptions& options) {
  settings.beginGroup(QLatin1String(kGroup));
  settings.setValue(
      QStringLiteral("source"),
      QByteArray(options.source.data(), static_cast<qsizetype>(options.source.size())));
  settings.setValue(
      QStringLiteral("target"),
      QByteArray(options.target.data(), static_cast<qsizetype>(options.target.size())));
  QStringList rows;
  for (const SuffixRow& row : options.suffixes) rows << mappingText(row);
  settings.setValue(QStringLiteral("suffixes"), rows);
  settings.setValue(QStringLiteral("literals"), options.literals);
  settings.setValue(QStringLiteral("allComments"), options.allComments);
  settings.setValue(QStringLiteral("keepColumns"), options.keepColumns);
  // The enum value picks the name from the list; value() gives an empty string for an index
  // outside it.
  settings.setValue(QStringLiteral("pascalMode"),
                    pascalModeNames().value(static_cast<int>(options.pascalMode)));
  settings.setValue(QStringLiteral("keepWizard"), options.keepWizard);
  settings.setValue(QStringLiteral("keepHeader"), options.keepHeader);
  settings.setValue(QStringLiteral("keepPatterns"), options.keepPatterns);
  settings.setValue(QStringLiteral("includeVcs"), options.includeVcs);
  settings.endGroup();
  // Writes the values out now instead of waiting for QSettings to do so later from the event loop.
  settings.sync();
}

}  // namespace mcuclean::project
