#include "command_line.h"

#include <algorithm>
#include <array>

namespace mcuclean {

namespace {

// The options QGuiApplication, QApplication and the xcb platform read, which
// take the next argument as their value.
constexpr std::array<std::string_view, 17> kQtOptionsWithValue = {"-platform",
                                                                  "-platformpluginpath",
                                                                  "-platformtheme",
                                                                  "-plugin",
                                                                  "-qwindowgeometry",
                                                                  "-geometry",
                                                                  "-qwindowtitle",
                                                                  "-title",
                                                                  "-qwindowicon",
                                                                  "-icon",
                                                                  "-session",
                                                                  "-style",
                                                                  "-stylesheet",
                                                                  "-display",
                                                                  "-name",
                                                                  "-visual",
                                                                  "-qmljsdebugger"};
// Those that stand alone, and the ones that carry their value after "=".
constexpr std::array<std::string_view, 6> kQtFlags = {"-reverse", "-widgetcount", "-sync",
                                                      "-nograb",  "-dograb",      "-testability"};
constexpr std::array<std::string_view, 3> kQtOptionsWithEquals = {
    "-style=", "-stylesheet=", "-qmljsdebugger="};

bool isOneOf(std::string_view arg, const auto& names) {
  return std::find(names.begin(), names.end(), arg) != names.end();
}

bool startsWithOneOf(std::string_view arg, const auto& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [arg](std::string_view prefix) { return arg.starts_with(prefix); });
}

}  // namespace

const std::string_view kWindowUsage =
    "usage: mcuclean [--project | --help | --version]\n"
    "\n"
    "Opens the window that removes the comments from an A51 assembler source:\n"
    "choose the source and the target with the two 浏览 buttons, then press\n"
    "清除A51注解. Qt's options (-platform NAME, -style NAME, ...) are accepted.\n"
    "\n"
    "  --project  open the project window instead (清除项目注解): a whole\n"
    "             source tree, with a preview of every file, into a new folder\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "mcuclean-cli is the command line: it runs the A51, Delphi and C/C++\n"
    "removers on a file or a whole folder tree without a display\n"
    "(mcuclean-cli --help).\n";

WindowCommand windowCommandOf(int argc, const char* const* argv) {
  bool help = false;
  bool version = false;
  bool project = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view given = argv[i];
    if (given == "--") break;
    if (given.size() < 2 || given[0] != '-') continue;
    if (given == "--help") {
      help = true;
      continue;
    }
    if (given == "--version") {
      version = true;
      continue;
    }
    if (given == "--project") {
      project = true;
      continue;
    }
    // Qt reads "--style" as "-style".
    const std::string_view arg = given.starts_with("--") ? given.substr(1) : given;
    if (isOneOf(arg, kQtOptionsWithValue)) {
      ++i;
      continue;
    }
    if (isOneOf(arg, kQtFlags) || startsWithOneOf(arg, kQtOptionsWithEquals)) continue;
    return {WindowCommand::Kind::UnknownOption, std::string(given)};
  }
  if (help) return {WindowCommand::Kind::Help, {}};
  if (version) return {WindowCommand::Kind::Version, {}};
  if (project) return {WindowCommand::Kind::OpenProjectWindow, {}};
  return {};
}

}  // namespace mcuclean
