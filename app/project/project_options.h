// The project window's choices, and the tree run they ask for: the command
// line's own Request, suffix map and keep patterns, built here only from what
// the controls hold.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <variant>

#include "strip/pascal_mode.h"
#include "strip/removers.h"
#include "tree.h"

namespace mcuclean::project {

// One row of the suffix table: a suffix (without ".") and what its files get.
struct SuffixRow {
  QString suffix;
  std::optional<Remover> remover;  // nullopt: copied
  friend bool operator==(const SuffixRow&, const SuffixRow&) = default;
};

struct ProjectOptions {
  std::string source;  // bytes, as QFile::encodeName gives them
  std::string target;
  QList<SuffixRow> suffixes = defaultSuffixRows();
  bool literals = false;
  bool allComments = false;
  bool keepColumns = false;  // taken only with literals or allComments, as the command line does
  PascalMode pascalMode = PascalMode::Delphi;
  bool keepWizard = false;
  bool keepHeader = false;
  QStringList keepPatterns;  // RE2 patterns, one a row; empty rows are left out
  bool includeVcs = false;
  bool warn = true;  // report the conversions' warnings; the window lists them

  // The tree form's default map, one row a suffix, in the removers' order.
  static QList<SuffixRow> defaultSuffixRows();
};

// Why options cannot be run, in the window's words.
struct OptionsProblem {
  QString text;
};

// The request for `options` with `jobs` files at once, or what is wrong:
// a suffix the command line's --map would refuse, or a keep pattern RE2
// does not compile. A default suffix missing from the table is copied.
std::variant<tree::Request, OptionsProblem> requestOf(const ProjectOptions& options, unsigned jobs);

// Whether `pattern` compiles, and if not, RE2's reason.
std::optional<QString> patternProblem(const QString& pattern);

// The names the window shows: "A51", "Delphi", "C/C++", and "复制" for a copy.
QString removerShownName(std::optional<Remover> remover);

// "delphi", "objfpc", ... in the command line's order, for the mode control.
QStringList pascalModeNames();

}  // namespace mcuclean::project
