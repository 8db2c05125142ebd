// Stands in for `mcuclean-cli --literals --cpp --any-suffix SOURCE TARGET`
// where the header check runs without the command line: converts SOURCE into
// TARGET with the literal-aware C/C++ filter. With --warn, prints each warning
// as SOURCE:LINE:COLUMN: warning: TEXT.
#include <cstdio>
#include <cstring>
#include <string>

#include "strip/convert.h"
#include "strip/io_error.h"

int main(int argc, char** argv) {
  const bool warn = argc == 4 && std::strcmp(argv[1], "--warn") == 0;
  if (argc != 3 && !warn) {
    std::fprintf(stderr, "usage: %s [--warn] SOURCE TARGET\n", argv[0]);
    return 2;
  }
  const std::string source = argv[argc - 2];
  mcuclean::Options options;
  options.checkFileKind = false;
  options.literals = !warn;
  if (warn) {
    options.onWarning = [&](const mcuclean::Warning& w) {
      std::fprintf(stderr, "%s:%zu:%zu: warning: %s\n", source.c_str(), w.line, w.column,
                   w.text.c_str());
    };
  }
  try {
    mcuclean::convert(mcuclean::Remover::Cpp, source, argv[argc - 1], options);
  } catch (const mcuclean::EInOutError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
