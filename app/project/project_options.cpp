/*
 * Turns the window's choices into a tree::Request, or into one OptionsProblem that says why they
 * cannot be run. requestOf writes every suffix row as text in the map's syntax and lets the
 * request's own map accept or refuse it, then copies the plain options and compiles the keep
 * patterns; the first refusal ends the work. patternProblem runs the same compile on a single row,
 * so the window can warn while the user is still typing.
 */
#include "project_options.h"

#include <QCoreApplication>
#include <QSet>
#include <variant>

#include "strip/keep_rules.h"

namespace mcuclean::project {

namespace {

// The map's own syntax, so that the command line decides what a suffix may be.
std::string mappingOf(const QString& suffix, std::optional<Remover> remover) {
  // No remover becomes the word "copy", so suffix "txt" without one gives "txt=copy".
  const std::string name = remover ? std::string(removerInfo(*remover).name) : "copy";
  return suffix.toStdString() + "=" + name;
}

std::vector<std::string> patternsOf(const QStringList& rows) {
  std::vector<std::string> patterns;
  for (const QString& row : rows) {
    // A pattern is bytes: what the user typed, in UTF-8.
    if (!row.isEmpty()) patterns.push_back(row.toStdString());
  }
  return patterns;
}

}  // namespace

QList<SuffixRow> ProjectOptions::defaultSuffixRows() {
  QList<SuffixRow> rows;
  for (const RemoverInfo& info : removers()) {
    // A remover with several suffixes gives several rows. The view need not end in a null byte, so
    // its size is passed along.
    for (std::string_view suffix : info.treeSuffixes) {
      rows.push_back(
          {QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size())), info.remover});
    }
  }
  return rows;
}

std::variant<tree::Request, OptionsProblem> requestOf(const ProjectOptions& options,
                                                      unsigned jobs) {
  tree::Request request;
  request.source = options.source;
  request.target = options.target;
  request.jobs = jobs;
  // Collected in lower case, so a row "PAS" also stands for a default "pas". The defaults are
  // looked up as they are spelled, which relies on the removers listing them in lower case.
  QSet<QString> given;
  for (const SuffixRow& row : options.suffixes) given.insert(row.suffix.toLower());
  for (const SuffixRow& row : ProjectOptions::defaultSuffixRows()) {
    if (!given.contains(row.suffix)) request.map.add(mappingOf(row.suffix, std::nullopt));
  }
  for (const SuffixRow& row : options.suffixes) {
    // An empty suffix is refused before the map is asked.
    if (row.suffix.isEmpty() || !request.map.add(mappingOf(row.suffix, row.remover))) {
      return OptionsProblem{
          QCoreApplication::translate("ProjectOptions", "后缀“%1”不能用").arg(row.suffix)};
    }
  }
  request.includeVcs = options.includeVcs;
  request.conversion.literals = options.literals;
  request.conversion.allComments = options.allComments;
  // The window's box keeps its check while disabled, so keepColumns can arrive true with both
  // other options false; it then has no effect.
  request.conversion.keepColumns = options.keepColumns && (options.literals || options.allComments);
  request.conversion.pascalMode = options.pascalMode;
  request.warn = options.warn;
  request.conversion.keep.wizard = options.keepWizard;
  request.conversion.keep.header = options.keepHeader;
  const std::vector<std::string> patterns = patternsOf(options.keepPatterns);
  if (!patterns.empty()) {
    std::string error;
    request.conversion.keep.patterns = KeepPatterns::compile(patterns, error);
    if (!request.conversion.keep.patterns) {
      return OptionsProblem{QCoreApplication::translate("ProjectOptions", "保留规则有误：%1")
                                .arg(QString::fromStdString(error))};
    }
  }
  return request;
}

std::optional<QString> patternProblem(const QString& pattern) {
  // An empty row is no problem here because patternsOf drops it before a run.
  if (pattern.isEmpty()) return std::nullopt;
  std::string error;
  if (KeepPatterns::compile({pattern.toStdString()}, error)) return std::nullopt;
  return QString::fromStdString(error);
}

QString removerShownName(std::optional<Remover> remover) {
  if (!remover) return QCoreApplication::translate("ProjectOptions", "复制");
  const std::string_view name = removerInfo(*remover).shownName;
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A name's place in this list is used as the PascalMode value, by the mode box and by the
// settings, so the order must follow the enum.
QStringList pascalModeNames() {
  return {QStringLiteral("delphi"), QStringLiteral("objfpc"), QStringLiteral("fpc"),
          QStringLiteral("tp"),     QStringLiteral("macpas"), QStringLiteral("iso")};
}

}  // namespace mcuclean::project
