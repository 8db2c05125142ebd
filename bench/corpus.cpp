#include "corpus.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace mcuclean::bench {

namespace {

constexpr size_t kPoolEntries = 4096;

// splitmix64: cheap, and the same text on every machine for a given seed.
uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  unsigned below(unsigned n) { return static_cast<unsigned>(nextRandom(state_) % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T>
  const T& pick(std::initializer_list<T> items) {
    return items.begin()[below(static_cast<unsigned>(items.size()))];
  }

 private:
  uint64_t state_;
};

// printf into a std::string; the formats here are all short.
template <class... Args>
std::string format(const char* fmt, Args... args) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
  return std::string(buffer, n < 0 ? 0 : static_cast<size_t>(n));
}

const char* word(Random& r) {
  return r.pick<const char*>({"init",  "load",  "count", "timer", "port",  "loop",  "wait",
                              "byte",  "flag",  "reset", "send",  "read",  "next",  "buffer",
                              "check", "set",   "clear", "store", "value", "delay", "led",
                              "key",   "table", "index", "save",  "mode",  "uart",  "adc"});
}

std::string words(Random& r, unsigned min, unsigned max) {
  std::string text = word(r);
  for (unsigned n = min + r.below(max - min + 1); n > 1; --n) {
    text += ' ';
    text += word(r);
  }
  return text;
}

std::string identifier(Random& r) {
  std::string name = word(r);
  if (r.chance(40)) name += format("%u", r.below(16));
  return name;
}

// Average line about 20 bytes with its CR LF; one line in three holds a ";".
std::string a51Line(Random& r) {
  std::string line;
  const bool comment = r.chance(33);
  if (comment && r.chance(30)) {
    line = "; " + words(r, 3, 8);
  } else if (r.chance(8)) {
    line = format("%s_%u:", word(r), r.below(100));
  } else if (!comment && r.chance(6)) {
    // a blank line
  } else {
    const unsigned reg = r.below(8), imm = r.below(256), label = r.below(10000);
    switch (r.below(16)) {
      case 0: line = format("\tMOV A,#%02XH", imm); break;
      case 1: line = format("\tMOV R%u,#%02XH", reg, imm); break;
      case 2: line = format("\tMOV %02XH,A", 0x30 + r.below(0x50)); break;
      case 3: line = format("\tADD A,R%u", reg); break;
      case 4: line = format("\tINC R%u", reg); break;
      case 5: line = format("\tDJNZ R%u,L%04u", reg, label); break;
      case 6: line = format("\tSJMP L%04u", label); break;
      case 7: line = format("\tLCALL S%03u", r.below(1000)); break;
      case 8: line = "\tRET"; break;
      case 9: line = format("\tSETB P1.%u", reg); break;
      case 10: line = format("\tJNB P3.%u,L%04u", reg, label); break;
      case 11: line = "\tMOVX @DPTR,A"; break;
      case 12: line = format("\tCJNE A,#%02XH,L%04u", imm, label); break;
      case 13: line = format("\tANL A,#%02XH", imm); break;
      case 14: line = format("\tMOV DPTR,#%04XH", r.below(65536)); break;
      default: line = "\tCLR C"; break;
    }
    if (comment) line += "\t; " + words(r, 2, 6);
  }
  return line + "\r\n";
}

std::string delphiLine(Random& r) {
  const std::string a = identifier(r), b = identifier(r);
  const unsigned n = r.below(1000);
  std::string line;
  const bool comment = r.chance(33);
  if (comment && r.chance(30)) {
    // Whole-line comments in the three forms, a few over several lines.
    if (r.chance(50)) return "  // " + words(r, 2, 6) + "\r\n";
    if (r.chance(20)) return "  (* " + words(r, 2, 6) + " *)\r\n";
    if (r.chance(15)) return "{ " + words(r, 2, 6) + "\r\n  " + words(r, 2, 6) + " }\r\n";
    return "  { " + words(r, 2, 6) + " }\r\n";
  }
  switch (r.below(12)) {
    case 0: line = format("  %s := %s + %u;", a.c_str(), b.c_str(), n); break;
    case 1: line = format("  if %s > %u then", a.c_str(), n); break;
    case 2: line = "  begin"; break;
    case 3: line = "  end;"; break;
    case 4: line = format("  Result := %s(%s);", a.c_str(), b.c_str()); break;
    case 5: line = format("procedure TForm%u.%sClick(Sender: TObject);", n % 9, a.c_str()); break;
    case 6: line = "var"; break;
    case 7: line = format("  %s: Integer;", a.c_str()); break;
    case 8: line = format("  ShowMessage('%s');", words(r, 1, 3).c_str()); break;
    case 9: line = format("  for %s := 0 to %u do", a.c_str(), n); break;
    case 10: line = format("  %s.Caption := IntToStr(%s);", a.c_str(), b.c_str()); break;
    default: line = ""; break;
  }
  if (comment) line += " // " + words(r, 1, 4);
  return line + "\r\n";
}

std::string cCodeLine(Random& r) {
  const std::string a = identifier(r), b = identifier(r);
  const unsigned n = r.below(1000);
  switch (r.below(13)) {
    case 0: return format("    %s = %s(%s, %u);", a.c_str(), b.c_str(), a.c_str(), n);
    case 1: return format("    if (%s > %u) {", a.c_str(), n);
    case 2: return "    }";
    case 3: return format("    return %s;", a.c_str());
    case 4: return format("static int %s_%s(int %s, const char *%s)", a.c_str(), b.c_str(),
                          a.c_str(), b.c_str());
    case 5: return "{";
    case 6: return "}";
    // The value follows from the name: gcc warns at every differing redefinition,
    // and millions of warnings would time its diagnostics rather than its scan.
    case 7: return format("#define %s_%s %zu", a.c_str(), b.c_str(), (a.size() * 31 + b.size() * 7 + b[0]) % 1000);
    case 8: return format("    printf(\"%s %%d\\n\", %s);", words(r, 1, 3).c_str(), a.c_str());
    case 9: return format("    const char *%s = \"%s\";", a.c_str(), words(r, 1, 4).c_str());
    case 10: return format("    %s[%u] = %s->%s;", a.c_str(), n % 64, b.c_str(), a.c_str());
    case 11: return format("    for (%s = 0; %s < %u; %s++)", a.c_str(), a.c_str(), n, a.c_str());
    default: return "";
  }
}

// One C entry: a code line with or without a comment, or a block comment of
// several lines.
std::string cEntry(Random& r) {
  const unsigned what = r.below(100);
  if (what < 55) return cCodeLine(r) + "\n";
  if (what < 75) return cCodeLine(r) + " // " + words(r, 1, 5) + "\n";
  if (what < 83) return "    /* " + words(r, 2, 6) + " */\n";
  if (what < 90) return cCodeLine(r) + " /* " + words(r, 1, 3) + " */\n";
  if (what < 93) return "    x = y; /* " + words(r, 1, 3) + " */ z = w;\n";
  std::string block = r.chance(50) ? "/*\n" : "/**\n";
  for (unsigned n = 1 + r.below(5); n > 0; --n) block += " * " + words(r, 2, 7) + "\n";
  return block + " */\n";
}

}  // namespace

std::vector<std::string> makePool(Kind kind, uint64_t seed) {
  Random r(seed);
  std::vector<std::string> pool;
  pool.reserve(kPoolEntries);
  for (size_t i = 0; i < kPoolEntries; ++i) {
    switch (kind) {
      case Kind::A51: pool.push_back(a51Line(r)); break;
      case Kind::Delphi: pool.push_back(delphiLine(r)); break;
      case Kind::C: pool.push_back(cEntry(r)); break;
    }
  }
  return pool;
}

const std::string& Picker::next() {
  return pool_[nextRandom(state_) % pool_.size()];
}

std::string makeText(Kind kind, size_t minBytes, uint64_t seed) {
  const std::vector<std::string> pool = makePool(kind, seed);
  Picker picker(pool, seed + 1);
  std::string text;
  text.reserve(minBytes + 1024);
  while (text.size() < minBytes) text += picker.next();
  return text;
}

TextStats measure(Kind kind, std::string_view text) {
  TextStats stats;
  stats.bytes = text.size();
  const std::string_view marker = kind == Kind::A51 ? ";" : "//";
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf == std::string_view::npos ? text.size() : lf);
    ++stats.lines;
    if (line.find(marker) != std::string_view::npos ||
        (kind == Kind::C && line.find("/*") != std::string_view::npos))
      ++stats.commentLines;
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return stats;
}

}  // namespace mcuclean::bench
