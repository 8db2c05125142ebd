// Writes a generated source file for the file-level benchmarks:
//   bench_gen (a51|delphi|c) MIB PATH
// The file holds at least MIB MiB of whole lines; a summary goes to stderr.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "corpus.h"

namespace {

using mcuclean::bench::Kind;

bool parseKind(std::string_view name, Kind& kind) {
  if (name == "a51") kind = Kind::A51;
  else if (name == "delphi") kind = Kind::Delphi;
  else if (name == "c") kind = Kind::C;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Kind kind;
  char* end = nullptr;
  const unsigned long mib = argc == 4 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 4 || !parseKind(argv[1], kind) || mib == 0 || *end != '\0') {
    std::fputs("usage: bench_gen (a51|delphi|c) MIB PATH\n", stderr);
    return 64;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (!file) {
    std::perror(argv[3]);
    return 1;
  }
  const auto pool = mcuclean::bench::makePool(kind);
  mcuclean::bench::Picker picker(pool, 2);
  const size_t total = static_cast<size_t>(mib) << 20;
  // Chunks of about 1 MiB keep the writes large without holding the file in memory.
  std::string chunk;
  chunk.reserve((1 << 20) + 4096);
  mcuclean::bench::TextStats stats;
  size_t written = 0;
  while (written < total) {
    chunk.clear();
    while (chunk.size() < (1u << 20) && written + chunk.size() < total) chunk += picker.next();
    const auto part = mcuclean::bench::measure(kind, chunk);
    stats.lines += part.lines;
    stats.commentLines += part.commentLines;
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      std::perror(argv[3]);
      return 1;
    }
    written += chunk.size();
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  std::fprintf(stderr, "%s: %zu bytes, %llu lines, %.1f bytes a line, %.0f%% with a comment marker\n",
               argv[3], written, static_cast<unsigned long long>(stats.lines),
               static_cast<double>(written) / static_cast<double>(stats.lines),
               100.0 * static_cast<double>(stats.commentLines) / static_cast<double>(stats.lines));
  return 0;
}
