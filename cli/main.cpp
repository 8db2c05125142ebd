// mcuclean-cli: one conversion run, or a cleaned copy of a whole folder tree,
// from the command line, for scripts.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcuclean_version.h"
#include "strip/convert.h"
#include "strip/io_error.h"
#include "tree.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;  // the format or path message, or a refused tree
constexpr int kExitIoError = 2;
constexpr int kExitWarnings = 3;  // --warn-error and a warning was reported
constexpr int kExitUsage = 64;
constexpr unsigned kMostJobs = 1024;

constexpr std::string_view kUsage =
    "usage: mcuclean-cli [--any-suffix] [OPTION]... (--a51 | --delphi | --cpp) SOURCE TARGET\n"
    "       mcuclean-cli --tree [--jobs N] [--map EXT=REMOVER]... [--include-vcs] [OPTION]...\n"
    "                    SOURCE_DIR TARGET_DIR\n"
    "       mcuclean-cli (--help | --version)\n"
    "\n"
    "Writes TARGET with one line for every line of SOURCE, the comments cut off:\n"
    "  --a51         A51 assembler, comments from \";\" (SOURCE ending in asm or txt)\n"
    "  --delphi      Delphi, comments from \"//\" (SOURCE ending in pas or txt)\n"
    "  --cpp         C/C++, \"//\" and \"/* */\" comments (SOURCE ending in cpp or txt)\n"
    "  --any-suffix  accept a SOURCE of any name\n"
    "Every line of TARGET ends in CR LF. Messages go to standard error; exit status\n"
    "0 when done, 1 when the source's kind or the target is refused, 2 on a file\n"
    "error, 64 on wrong usage.\n"
    "\n"
    "With --tree, writes a cleaned copy of the folder SOURCE_DIR as TARGET_DIR (a\n"
    "new or empty folder): each file whose suffix maps to a remover is converted as\n"
    "with --any-suffix, every other file is copied; folders, permission bits and\n"
    "symbolic links are kept; .git, .svn and .hg folders are left out.\n"
    "  --jobs N         files converted at once, 1 to 1024 (default: the number of\n"
    "                   processors)\n"
    "  --map EXT=REMOVER  REMOVER one of a51, delphi, cpp, copy (repeatable); by\n"
    "                   default a51: asm a51; delphi: pas dpr dpk lpr pp;\n"
    "                   cpp: c h cpp cc cxx hpp hh hxx inl ino\n"
    "  --include-vcs    copy .git, .svn and .hg folders too\n"
    "A file that fails is named on standard error and the rest goes on; a last line\n"
    "sums up. Exit status 0 when done, 1 when the folders are refused (nothing is\n"
    "written), 2 when any file failed, 64 on wrong usage.\n"
    "\n"
    "OPTIONs of both forms:\n"
    "  --literals       a marker inside a string or character literal starts no comment\n"
    "  --warn           report each line where the literal-aware output differs from\n"
    "                   the default, as SOURCE:LINE:COLUMN: warning: TEXT\n"
    "  --warn-error     as --warn, and exit status 3 when any warning was reported\n"
    "  --help           show this text;  --version  show the version\n";

// Standard error as the run left it: lines written there can fail (a full
// disk, a closed pipe), which must still change the exit status.
void printLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

struct Arguments {
  int a51 = 0;
  int delphi = 0;
  int cpp = 0;
  int anySuffix = 0;
  int tree = 0;
  int includeVcs = 0;
  int literals = 0;
  int warn = 0;
  int warnError = 0;
  int help = 0;
  int version = 0;
  std::optional<unsigned> jobs;
  std::vector<std::string> maps;
  std::vector<std::string> paths;
};

// CLI11 takes "-5" for a path, not an unknown option, when it comes where
// options stand; the form has always refused it there.
bool negativeNumberAmongOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--" || arg.size() < 2 || arg[0] != '-') return false;
    if (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.') return true;
    if (arg == "--jobs" || arg == "--map") ++i;  // their value may be anything
  }
  return false;
}

// Options come before the two paths: the first path ends them, and so does
// "--", so a path may start with "-".
std::optional<Arguments> parseArguments(int argc, char** argv) {
  if (negativeNumberAmongOptions(argc, argv)) return std::nullopt;
  Arguments arguments;
  CLI::App app;
  app.set_help_flag();
  app.positionals_at_end();
  auto flag = [&app](const char* name, int& count) {
    app.add_flag(name, count)->disable_flag_override();
  };
  flag("--a51", arguments.a51);
  flag("--delphi", arguments.delphi);
  flag("--cpp", arguments.cpp);
  flag("--any-suffix", arguments.anySuffix);
  flag("--tree", arguments.tree);
  flag("--include-vcs", arguments.includeVcs);
  flag("--literals", arguments.literals);
  flag("--warn", arguments.warn);
  flag("--warn-error", arguments.warnError);
  flag("-h,--help", arguments.help);
  flag("--version", arguments.version);
  // A bound keeps a typing slip from asking for a thread per file.
  app.add_option("--jobs", arguments.jobs)->check(CLI::Range(1u, kMostJobs));
  app.add_option("--map", arguments.maps)->allow_extra_args(false);
  app.add_option("paths", arguments.paths);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError&) {
    return std::nullopt;
  }
  return arguments;
}

struct SingleRequest {
  mcuclean::Remover remover;
  bool anySuffix;
  std::string source;
  std::string target;
};

std::optional<SingleRequest> singleRequestOf(const Arguments& arguments) {
  if (arguments.a51 + arguments.delphi + arguments.cpp != 1 || arguments.paths.size() != 2 ||
      arguments.jobs || !arguments.maps.empty() || arguments.includeVcs) {
    return std::nullopt;
  }
  const mcuclean::Remover remover = arguments.a51      ? mcuclean::Remover::A51
                                    : arguments.delphi ? mcuclean::Remover::Delphi
                                                       : mcuclean::Remover::Cpp;
  return SingleRequest{remover, arguments.anySuffix > 0, arguments.paths[0], arguments.paths[1]};
}

unsigned onlineProcessors() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

std::optional<mcuclean::tree::Request> treeRequestOf(const Arguments& arguments) {
  if (arguments.a51 + arguments.delphi + arguments.cpp != 0 || arguments.anySuffix ||
      arguments.paths.size() != 2) {
    return std::nullopt;
  }
  mcuclean::tree::Request request;
  for (const std::string& mapping : arguments.maps) {
    if (!request.map.add(mapping)) return std::nullopt;
  }
  request.source = arguments.paths[0];
  request.target = arguments.paths[1];
  request.jobs = arguments.jobs.value_or(onlineProcessors());
  request.includeVcs = arguments.includeVcs > 0;
  request.literals = arguments.literals > 0;
  request.warn = arguments.warn > 0 || arguments.warnError > 0;
  return request;
}

int runSingle(const SingleRequest& request, const Arguments& arguments) {
  // The file-kind check counts characters in the user's encoding.
  std::setlocale(LC_CTYPE, "");
  mcuclean::Options options;
  options.checkFileKind = !request.anySuffix;
  options.literals = arguments.literals > 0;
  size_t warnings = 0;
  if (arguments.warn || arguments.warnError) {
    options.onWarning = [&](const mcuclean::Warning& warning) {
      ++warnings;
      printLine(request.source + ":" + std::to_string(warning.line) + ":" +
                std::to_string(warning.column) + ": warning: " + warning.text);
    };
  }
  mcuclean::Outcome outcome;
  try {
    outcome = mcuclean::convert(request.remover, request.source, request.target, options);
  } catch (const mcuclean::EInOutError& error) {
    printLine(mcuclean::errorBoxText(error.what()));
    return kExitIoError;
  }
  printLine(mcuclean::messageFor(outcome.result));
  if (outcome.result != mcuclean::RunResult::Done) return kExitRefused;
  return arguments.warnError && warnings > 0 ? kExitWarnings : kExitDone;
}

int runTree(mcuclean::tree::Request request, bool warningsFail) {
  if (const std::optional<std::string> refusal = mcuclean::tree::refusalOf(request)) {
    printLine(*refusal);
    return kExitRefused;
  }
  request.progress = ::isatty(STDERR_FILENO) == 1;
  const mcuclean::tree::Summary summary = mcuclean::tree::run(request, stderr);
  printLine(mcuclean::tree::summaryLine(summary));
  return mcuclean::tree::exitStatusOf(summary, warningsFail);
}

int printTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return kExitDone;
}

// As the GNU tools do: output that could not be written is a failure. Text
// (--help, --version) that did not get out makes the status 1; a run keeps
// its own failure status, and a run that succeeded ends with 2.
int withStandardStreamsChecked(int status, bool textOnly) {
  errno = 0;
  const bool outFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
  const int outError = errno;
  const bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr);
  if (!outFailed && !errFailed) return status;
  if (outFailed && !errFailed) {
    std::string line = "mcuclean-cli: write error on standard output";
    if (outError != 0) line += std::string(": ") + std::strerror(outError);
    printLine(line);
  }
  if (textOnly) return kExitRefused;
  return status == kExitDone ? kExitIoError : status;
}

int dispatch(int argc, char** argv, bool& textOnly) {
  const std::optional<Arguments> arguments = parseArguments(argc, argv);
  if (arguments && argc == 2 && (arguments->help || arguments->version)) {
    textOnly = true;
    return arguments->help ? printTo(stdout, kUsage)
                           : printTo(stdout, "mcuclean-cli " MCUCLEAN_VERSION "\n");
  }
  if (arguments && !arguments->help && !arguments->version) {
    if (arguments->tree) {
      if (auto request = treeRequestOf(*arguments)) {
        return runTree(std::move(*request), arguments->warnError > 0);
      }
    } else if (const std::optional<SingleRequest> request = singleRequestOf(*arguments)) {
      return runSingle(*request, *arguments);
    }
  }
  printTo(stderr, kUsage);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away must become a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  bool textOnly = false;
  const int status = dispatch(argc, argv, textOnly);
  return withStandardStreamsChecked(status, textOnly);
}
