#include "usage_text.h"

#include <string_view>

#include "strip/removers.h"

namespace mcuclean {

namespace {

constexpr size_t kWidth = 79;
constexpr std::string_view kOptionIndent = "                   ";

// The default --map entries, "default a51: asm a51; delphi: pas ...; cpp: ...",
// one remover's entry never broken over two lines.
std::string defaultMappingLines() {
  std::string text;
  std::string line(kOptionIndent);
  line += "default";
  bool first = true;
  for (const RemoverInfo& info : removers()) {
    std::string entry(info.name);
    entry += ':';
    for (std::string_view suffix : info.treeSuffixes) {
      entry += ' ';
      entry += suffix;
    }
    if (!first && line.size() + 2 + entry.size() > kWidth) {
      text += line + ";\n";
      line = std::string(kOptionIndent) + entry;
    } else {
      line += first ? " " : "; ";
      line += entry;
    }
    first = false;
  }
  return text + line + '\n';
}

std::string singleFileLine(Remover remover, std::string_view head) {
  return std::string(head) + " (SOURCE ending in " +
         std::string(removerInfo(remover).ownSuffix) + " or txt)\n";
}

}  // namespace

std::string usageText() {
  return std::string(
             "usage: mcuclean-cli [--any-suffix] [OPTION]... (--a51 | --delphi | --cpp) SOURCE "
             "TARGET\n"
             "       mcuclean-cli --tree [--jobs N] [--map EXT=REMOVER]... [--include-vcs] "
             "[OPTION]...\n"
             "                    SOURCE_DIR TARGET_DIR\n"
             "       mcuclean-cli (--help | --version)\n"
             "\n"
             "Writes TARGET with one line for every line of SOURCE, the comments cut off:\n") +
         singleFileLine(Remover::A51, "  --a51         A51 assembler, comments from \";\"") +
         singleFileLine(Remover::Delphi, "  --delphi      Delphi, comments from \"//\"") +
         singleFileLine(Remover::Cpp, "  --cpp         C/C++, \"//\" and \"/* */\" comments") +
         "  --any-suffix  accept a SOURCE of any name\n"
         "Every line of TARGET ends in CR LF. Messages go to standard error; exit status\n"
         "0 when done, 1 when the source's kind or the target is refused, 2 on a file\n"
         "error, 3 with --warn-error and a warning, 64 on wrong usage.\n"
         "\n"
         "With --tree, writes a cleaned copy of the folder SOURCE_DIR as TARGET_DIR (a\n"
         "new or empty folder): each file whose suffix maps to a remover is converted as\n"
         "with --any-suffix, every other file is copied; folders, permission bits (less\n"
         "setuid, setgid, sticky and the umask) and symbolic links are kept; .git, .svn\n"
         "and .hg folders are left out.\n"
         "  --jobs N         files converted at once, 1 to 1024 (default: the number of\n"
         "                   processors)\n" +
         "  --map EXT=REMOVER  REMOVER one of a51, delphi, cpp, copy (repeatable); by\n" +
         defaultMappingLines() +
         "  --include-vcs    copy .git, .svn and .hg folders too\n"
         "A file that fails is named on standard error and the rest goes on; a last line\n"
         "sums up. Exit status 0 when done, 1 when the folders are refused (nothing is\n"
         "written), 2 when any file, folder or link failed, 3 with --warn-error and a\n"
         "warning, 64 on wrong usage, 130 or 143 when SIGINT or SIGTERM stopped it.\n"
         "\n"
         "OPTIONs of both forms:\n"
         "  --literals       a marker inside a string or character literal starts no comment;\n"
         "                   Delphi reads { } and (* *) comments and directives and keeps them\n"
         "  --all-comments   as --literals, and Delphi also removes { } and (* *) comments\n"
         "                   (never a {$directive} or an IDE marker {%...}), C/C++ the ';'\n"
         "                   comments of 8051 assembler blocks (__asm ... __endasm,\n"
         "                   #pragma asm ... #pragma endasm)\n"
         "  --trigraphs      C/C++: the literal-aware reading replaces trigraphs, as gcc\n"
         "                   -trigraphs and -std=c89 to c17 do (default: as the GNU dialects)\n"
         "  --keep-columns   with --literals or --all-comments: a removed comment that\n"
         "                   closes on its line (alone on it or not) leaves a blank per\n"
         "                   byte (a tab stays a tab), so columns stay (C/C++, Delphi)\n"
         "  --pascal-mode M  the mode a Delphi source starts in: delphi (default), objfpc,\n"
         "                   fpc, tp, macpas, iso; { } and (* *) nest in objfpc and fpc;\n"
         "                   without it, --warn reads both ways until the file names one\n"
         "  --warn           report each line where the literal-aware output differs from\n"
         "                   the default, as SOURCE:LINE:COLUMN: warning: TEXT\n"
         "  --warn-error     as --warn, and exit status 3 when any warning was reported\n"
         "  --keep-wizard    keep the Configuration Wizard annotations and their fences\n"
         "  --keep-header    keep the first comment when it holds a copyright or licence\n"
         "  --keep REGEX     keep every comment that REGEX matches (RE2, repeatable)\n"
         "                   A kept comment stays whole; with --literals or --all-comments\n"
         "                   the language's reading says where it starts and ends, and\n"
         "                   --warn never reports it\n"
         "  --help           show this text;  --version  show the version\n";
}

}  // namespace mcuclean
