// mcuclean-cli: one conversion run, or a cleaned copy of a whole folder tree,
// from the command line, for scripts.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host.h"
#include "mcuclean_version.h"
#include "opened_files.h"
#include "quoted_name.h"
#include "strip/convert.h"
#include "strip/io_error.h"
#include "strip/pascal_mode.h"
#include "tree.h"
#include "usage_text.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;  // the format or path message, or a refused tree
constexpr int kExitIoError = 2;
constexpr int kExitWarnings = 3;  // --warn-error and a warning was reported
constexpr int kExitUsage = 64;
constexpr unsigned kMostJobs = 1024;

// Standard error as the run left it: lines written there can fail (a full
// disk, a closed pipe), which must still change the exit status.
// Where a single-file run with --warn gathers its lines; null otherwise.
mcuclean::cli::RunLines* runLines = nullptr;

void printLine(std::string_view text) {
  if (runLines) {
    runLines->line(text);
    return;
  }
  mcuclean::cli::printLineTo(stderr, text);
}

// A wrong use of the command line. `problem` names it in one line, without
// the program's name.
struct UsageError {
  std::string problem;
};

[[noreturn]] void refuseUsage(std::string problem) { throw UsageError{std::move(problem)}; }

std::string inQuotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// What the user typed as a usage error names it: in quotes, in shell quoting
// when it holds what the terminal must not see raw.
std::string shownArgument(const std::string& text) {
  const std::string quoted = mcuclean::quotedName(text);
  return quoted == text ? inQuotes(text) : quoted;
}

// "delphi, objfpc, ... or iso": the modes --pascal-mode takes.
std::string pascalModeChoices() {
  const std::vector<std::string_view> names = mcuclean::pascalModeNames();
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

struct Arguments {
  int a51 = 0;
  int delphi = 0;
  int cpp = 0;
  int anySuffix = 0;
  int tree = 0;
  int includeVcs = 0;
  int literals = 0;
  int allComments = 0;
  int keepColumns = 0;
  int trigraphs = 0;
  std::optional<std::string> pascalMode;
  int warn = 0;
  int warnError = 0;
  int keepWizard = 0;
  int keepHeader = 0;
  int help = 0;
  int version = 0;
  std::optional<unsigned> jobs;
  std::vector<std::string> maps;
  std::vector<std::string> keepPatterns;
  std::vector<std::string> paths;
};

// CLI11 takes "-5" for a path, not an unknown option, when it comes where
// options stand; the form has always refused it there.
void refuseNegativeNumberAmongOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--" || arg.size() < 2 || arg[0] != '-') return;
    if (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.') {
      refuseUsage("unknown option " + shownArgument(std::string(arg)));
    }
    if (arg == "--jobs" || arg == "--map" || arg == "--keep" || arg == "--pascal-mode")
      ++i;  // their value may be anything
  }
}

// The option a CLI11 message starts with ("--jobs: ..."), or, for a flag
// given a value, the one it names ("a51 was given a disallowed flag override").
std::string optionNamedIn(const CLI::ParseError& error) {
  const std::string_view text = error.what();
  constexpr std::string_view kOverride = " was given a disallowed flag override";
  if (const size_t end = text.find(kOverride); end != std::string_view::npos) {
    return "--" + std::string(text.substr(0, end));
  }
  return std::string(text.substr(0, text.find(':')));
}

// CLI11's complaint in the words of the other usage errors.
[[noreturn]] void refuseParseError(const CLI::ParseError& error) {
  const std::string_view text = error.what();
  if (text.find("disallowed flag override") != std::string_view::npos) {
    refuseUsage("option " + inQuotes(optionNamedIn(error)) + " takes no value");
  }
  if (text.ends_with(" missing") && text.starts_with("--")) {
    refuseUsage("option " + inQuotes(optionNamedIn(error)) + " needs a value");
  }
  refuseUsage(std::string(text));
}

// With extras allowed, CLI11 hands back the unknown options, and a "--" that
// ended the options, instead of failing on them.
void refuseUnknownOptions(const std::vector<std::string>& remaining) {
  for (const std::string& arg : remaining) {
    if (arg != "--") refuseUsage("unknown option " + shownArgument(arg));
  }
}

// --jobs is read as text so that a wrong value is named as given, and in
// decimal only: "010" is ten, never eight, and "0x10" is refused.
unsigned jobsOf(const std::string& text) {
  unsigned jobs = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, jobs);
  if (error != std::errc() || last != end || jobs < 1 || jobs > kMostJobs) {
    refuseUsage("--jobs takes a decimal number from 1 to " + std::to_string(kMostJobs) + ", not " +
                shownArgument(text));
  }
  return jobs;
}

// Options come before the two paths: the first path ends them, and so does
// "--", so a path may start with "-".
Arguments parseArguments(int argc, char** argv) {
  refuseNegativeNumberAmongOptions(argc, argv);
  Arguments arguments;
  CLI::App app;
  app.set_help_flag();
  // "/x" is a path everywhere, also where CLI11 would read it as an option.
  app.allow_windows_style_options(false);
  app.positionals_at_end();
  app.allow_extras();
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
  flag("--all-comments", arguments.allComments);
  flag("--keep-columns", arguments.keepColumns);
  flag("--trigraphs", arguments.trigraphs);
  app.add_option("--pascal-mode", arguments.pascalMode);
  flag("--warn", arguments.warn);
  flag("--warn-error", arguments.warnError);
  flag("--keep-wizard", arguments.keepWizard);
  flag("--keep-header", arguments.keepHeader);
  flag("-h,--help", arguments.help);
  flag("--version", arguments.version);
  std::optional<std::string> jobs;
  app.add_option("--jobs", jobs);
  app.add_option("--map", arguments.maps)->allow_extra_args(false);
  app.add_option("--keep", arguments.keepPatterns)->allow_extra_args(false);
  app.add_option("paths", arguments.paths);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    refuseParseError(error);
  }
  refuseUnknownOptions(app.remaining());
  // A bound keeps a typing slip from asking for a thread per file.
  if (jobs) arguments.jobs = jobsOf(*jobs);
  if (arguments.pascalMode && !mcuclean::pascalModeNamed(*arguments.pascalMode)) {
    refuseUsage("--pascal-mode takes " + pascalModeChoices() + ", not " +
                shownArgument(*arguments.pascalMode));
  }
  // Columns are kept only where comments are removed by a literal-aware mode.
  if (arguments.keepColumns && !arguments.literals && !arguments.allComments) {
    refuseUsage("--keep-columns needs --literals or --all-comments");
  }
  return arguments;
}

// What every conversion the flags ask for reads, and keeps by `keep`.
mcuclean::Options conversionOptionsOf(const Arguments& arguments, mcuclean::KeepRules keep) {
  mcuclean::Options options;
  options.literals = arguments.literals > 0;
  options.allComments = arguments.allComments > 0;
  options.keepColumns = arguments.keepColumns > 0;
  options.trigraphs = arguments.trigraphs > 0;
  if (arguments.pascalMode) options.pascalMode = *mcuclean::pascalModeNamed(*arguments.pascalMode);
  options.keep = std::move(keep);
  return options;
}

std::string removerOptionOf(mcuclean::Remover remover) {
  return "--" + std::string(mcuclean::removerInfo(remover).name);
}

std::string removerName(mcuclean::Remover remover) {
  return std::string(mcuclean::removerInfo(remover).shownName);
}

// The removers named on the command line, in the order --a51, --delphi, --cpp,
// each as often as given.
std::vector<mcuclean::Remover> removersGiven(const Arguments& arguments) {
  std::vector<mcuclean::Remover> removers;
  removers.insert(removers.end(), arguments.a51, mcuclean::Remover::A51);
  removers.insert(removers.end(), arguments.delphi, mcuclean::Remover::Delphi);
  removers.insert(removers.end(), arguments.cpp, mcuclean::Remover::Cpp);
  return removers;
}

void refuseTogether(std::string_view first, std::string_view second) {
  refuseUsage(std::string(first) + " and " + std::string(second) + " cannot be used together");
}

// Two paths, named `source` and `target` in the messages, and nothing after.
void refuseWrongPathCount(const std::vector<std::string>& paths, std::string_view source,
                          std::string_view target) {
  if (paths.empty()) refuseUsage(std::string(source) + " and " + std::string(target) + " missing");
  if (paths.size() == 1) refuseUsage(std::string(target) + " missing");
  if (paths.size() > 2) refuseUsage("unexpected argument " + shownArgument(paths[2]));
}


// The compiler's complaint, "'PATTERN': WHY", with the pattern and the part
// of it that WHY repeats shown so that neither can drive the terminal.
std::string shownKeepError(const std::string& error, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    const std::string head = inQuotes(pattern) + ": ";
    if (error.starts_with(head)) {
      return shownArgument(pattern) + ": " + mcuclean::quotedName(error.substr(head.size()));
    }
  }
  return mcuclean::quotedName(error);
}

// The keep rules the flags ask for; a pattern that does not compile is a
// usage error.
mcuclean::KeepRules keepRulesOf(const Arguments& arguments) {
  mcuclean::KeepRules rules;
  rules.wizard = arguments.keepWizard > 0;
  rules.header = arguments.keepHeader > 0;
  if (!arguments.keepPatterns.empty()) {
    std::string error;
    rules.patterns = mcuclean::KeepPatterns::compile(arguments.keepPatterns, error);
    if (!rules.patterns) refuseUsage("--keep " + shownKeepError(error, arguments.keepPatterns));
  }
  return rules;
}

struct SingleRequest {
  mcuclean::Remover remover;
  bool anySuffix;
  std::string source;
  std::string target;
  mcuclean::KeepRules keep;
};

std::optional<SingleRequest> singleRequestOf(const Arguments& arguments) {
  const std::vector<mcuclean::Remover> removers = removersGiven(arguments);
  if (removers.empty()) refuseUsage("one of --a51, --delphi, --cpp or --tree is needed");
  if (removers.size() > 1) {
    if (removers[0] == removers[1]) {
      refuseUsage(removerOptionOf(removers[0]) + " given twice");
    }
    refuseTogether(removerOptionOf(removers[0]), removerOptionOf(removers[1]));
  }
  if (arguments.jobs) refuseUsage("--jobs needs --tree");
  if (!arguments.maps.empty()) refuseUsage("--map needs --tree");
  if (arguments.includeVcs) refuseUsage("--include-vcs needs --tree");
  refuseWrongPathCount(arguments.paths, "SOURCE", "TARGET");
  return SingleRequest{removers[0], arguments.anySuffix > 0, arguments.paths[0], arguments.paths[1],
                       keepRulesOf(arguments)};
}

unsigned onlineProcessors() {
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

std::optional<mcuclean::tree::Request> treeRequestOf(const Arguments& arguments) {
  const std::vector<mcuclean::Remover> removers = removersGiven(arguments);
  if (!removers.empty()) refuseTogether("--tree", removerOptionOf(removers[0]));
  if (arguments.anySuffix) refuseTogether("--tree", "--any-suffix");
  refuseWrongPathCount(arguments.paths, "SOURCE_DIR", "TARGET_DIR");
  mcuclean::tree::Request request;
  for (const std::string& mapping : arguments.maps) {
    if (!request.map.add(mapping)) {
      refuseUsage("--map takes EXT=REMOVER with REMOVER one of a51, delphi, cpp, copy, not " +
                  shownArgument(mapping));
    }
  }
  request.source = arguments.paths[0];
  request.target = arguments.paths[1];
  request.jobs = arguments.jobs.value_or(onlineProcessors());
  request.includeVcs = arguments.includeVcs > 0;
  request.conversion = conversionOptionsOf(arguments, keepRulesOf(arguments));
  request.warn = arguments.warn > 0 || arguments.warnError > 0;
  return request;
}

constexpr int kStandardOutput = 1;

// True when `path` is, by device and inode, the file open as standard output.
bool namesStandardOutput(const std::string& path) {
  mcuclean::FileSystem& fs = mcuclean::hostFileSystem();
  mcuclean::FileStatus out{};
  mcuclean::FileStatus named{};
  return fs.fstat(kStandardOutput, &out) == 0 && fs.stat(path.c_str(), &named) == 0 &&
         mcuclean::identityOf(out) == mcuclean::identityOf(named);
}

// "SOURCE:LINE:COLUMN: warning: TEXT", put together in `room`, which holds
// "SOURCE:" at its start once made for the first warning, and is only grown
// after: no string is made for each warning.
std::string_view warningLine(std::string& room, std::string_view source,
                             const mcuclean::Warning& warning) {
  constexpr std::string_view kWarning = ": warning: ";
  constexpr size_t kDigits = 20;  // of the largest size_t
  const size_t most = source.size() + 2 + 2 * kDigits + kWarning.size() + warning.text.size();
  if (room.size() < most) {
    room.resize(most);
    std::memcpy(room.data(), source.data(), source.size());
    room[source.size()] = ':';
  }
  char* const start = room.data();
  char* at = start + source.size() + 1;
  at = std::to_chars(at, at + kDigits, warning.line).ptr;
  *at++ = ':';
  at = std::to_chars(at, at + kDigits, warning.column).ptr;
  at = std::copy(kWarning.begin(), kWarning.end(), at);
  at = std::copy(warning.text.begin(), warning.text.end(), at);
  return std::string_view(start, at - start);
}

int runSingle(const SingleRequest& request, const Arguments& arguments) {
  mcuclean::cli::readPathsInTheirEncoding();
  mcuclean::Options options = conversionOptionsOf(arguments, request.keep);
  options.checkFileKind = !request.anySuffix;
  size_t warnings = 0;
  std::unique_ptr<mcuclean::cli::RunLines> gathered;
  const std::string shownSource = mcuclean::quotedName(request.source);
  if (arguments.warn || arguments.warnError) {
    // One file at a time: its two readings may take a processor each.
    options.warnOnTwoThreads = true;
    // One line's room, the source's name and ':' at its start, used again:
    // a file may warn a million times.
    options.onWarning = [&, line = std::string()](const mcuclean::Warning& warning) mutable {
      ++warnings;
      printLine(warningLine(line, shownSource, warning));
    };
    // Before the run starts a thread: see gatherRunLines.
    gathered = mcuclean::cli::gatherRunLines(stderr);
    runLines = gathered.get();
  }
  struct Unset {
    ~Unset() { runLines = nullptr; }
  } unset;
  // A target that is the standard output is written through descriptor 1 at
  // its offset, as a filter writes: "> log 2>&1" then holds the output with
  // the message after it, and ">> log" appends.
  mcuclean::OpenedFiles standardOutput(mcuclean::hostFileSystem());
  if (namesStandardOutput(request.target)) {
    standardOutput.add(request.target, kStandardOutput, {.keepContents = true});
    options.fileSystem = &standardOutput;
  }
  mcuclean::Outcome outcome;
  try {
    outcome = mcuclean::convert(request.remover, request.source, request.target, options);
  } catch (const mcuclean::EInOutError& error) {
    printLine(mcuclean::errorBoxText(error.what()));
    return kExitIoError;
  }
  printLine(mcuclean::messageFor(outcome.result));
  // The first line stays the window's message, which callers may read; the
  // second says what was wrong with the name.
  if (outcome.result == mcuclean::RunResult::KindRefused) {
    printLine("mcuclean-cli: " + shownSource + ": the " + removerName(request.remover) +
              " remover takes files ending in " +
              std::string(mcuclean::removerInfo(request.remover).ownSuffix) +
              " or txt; --any-suffix takes any");
  }
  if (outcome.result != mcuclean::RunResult::Done) return kExitRefused;
  return arguments.warnError && warnings > 0 ? kExitWarnings : kExitDone;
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

int dispatchArguments(int argc, char** argv, bool& textOnly) {
  const Arguments arguments = parseArguments(argc, argv);
  if (arguments.help || arguments.version) {
    const std::string_view option = arguments.help ? "--help" : "--version";
    if (argc != 2) refuseUsage(std::string(option) + " takes no other arguments");
    textOnly = true;
    return arguments.help ? printTo(stdout, mcuclean::usageText())
                          : printTo(stdout, "mcuclean-cli " MCUCLEAN_VERSION "\n");
  }
  if (arguments.tree) {
    if (auto request = treeRequestOf(arguments)) {
      return mcuclean::cli::runTreeForm(std::move(*request), arguments.warnError > 0);
    }
  } else if (const std::optional<SingleRequest> request = singleRequestOf(arguments)) {
    return runSingle(*request, arguments);
  }
  refuseUsage("wrong usage");
}

// A usage error is named in one line, as the GNU tools do, followed by where
// to read the whole usage.
int dispatch(int argc, char** argv, bool& textOnly) {
  try {
    return dispatchArguments(argc, argv, textOnly);
  } catch (const UsageError& error) {
    printLine("mcuclean-cli: " + error.problem);
    printLine("Try 'mcuclean-cli --help' for more information.");
    return kExitUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  mcuclean::cli::prepareStandardStreams();
  mcuclean::cli::endOnStopRequests();
  std::vector<std::string> arguments = mcuclean::cli::argumentsOf(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  bool textOnly = false;
  const int status = dispatch(static_cast<int>(arguments.size()), pointers.data(), textOnly);
  return withStandardStreamsChecked(status, textOnly);
}
