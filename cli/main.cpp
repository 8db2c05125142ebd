// mcuclean-cli: one conversion run from the command line, for scripts.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "strip/convert.h"
#include "strip/io_error.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;  // the format or path message
constexpr int kExitIoError = 2;
constexpr int kExitUsage = 64;

constexpr std::string_view kUsage =
    "usage: mcuclean-cli [--any-suffix] (--a51 | --delphi | --cpp) SOURCE TARGET\n"
    "\n"
    "Writes TARGET with one line for every line of SOURCE, the comments cut off:\n"
    "  --a51         A51 assembler, comments from \";\" (SOURCE ending in asm or txt)\n"
    "  --delphi      Delphi, comments from \"//\" (SOURCE ending in pas or txt)\n"
    "  --cpp         C/C++, \"//\" and \"/* */\" comments (SOURCE ending in cpp or txt)\n"
    "  --any-suffix  accept a SOURCE of any name\n"
    "Every line of TARGET ends in CR LF. Messages go to standard error; exit status\n"
    "0 when done, 1 when the source's kind or the target is refused, 2 on a file\n"
    "error, 64 on wrong usage.\n";

void printLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

struct Request {
  mcuclean::Remover remover;
  bool anySuffix = false;
  std::string source;
  std::string target;
};

std::optional<mcuclean::Remover> removerFlag(std::string_view arg) {
  if (arg == "--a51") return mcuclean::Remover::A51;
  if (arg == "--delphi") return mcuclean::Remover::Delphi;
  if (arg == "--cpp") return mcuclean::Remover::Cpp;
  return std::nullopt;
}

// Options come before the two paths; "--" ends them, so a path may start with "-".
std::optional<Request> parse(const std::vector<std::string_view>& args) {
  Request request;
  std::optional<mcuclean::Remover> remover;
  std::vector<std::string_view> paths;
  bool optionsEnded = false;
  for (std::string_view arg : args) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      paths.push_back(arg);
      optionsEnded = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--any-suffix") {
      request.anySuffix = true;
    } else if (auto flag = removerFlag(arg); flag && !remover) {
      remover = flag;
    } else {
      return std::nullopt;
    }
  }
  if (!remover || paths.size() != 2) return std::nullopt;
  request.remover = *remover;
  request.source.assign(paths[0]);
  request.target.assign(paths[1]);
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return kExitDone;
  }
  const std::optional<Request> request = parse(args);
  if (!request) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return kExitUsage;
  }
  // The file-kind check counts characters in the user's encoding.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away must become a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);

  mcuclean::Options options;
  options.checkFileKind = !request->anySuffix;
  mcuclean::Outcome outcome;
  try {
    outcome = mcuclean::convert(request->remover, request->source, request->target, options);
  } catch (const mcuclean::EInOutError& error) {
    printLine(mcuclean::errorBoxText(error.what()));
    return kExitIoError;
  }
  printLine(mcuclean::messageFor(outcome.result));
  return outcome.result == mcuclean::RunResult::Done ? kExitDone : kExitRefused;
}
