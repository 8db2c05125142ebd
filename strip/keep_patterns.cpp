#include <re2/re2.h>
#include <re2/set.h>

#include "strip/keep_rules.h"

namespace mcuclean {

struct KeepPatterns::Compiled {
  explicit Compiled(const RE2::Options& options) : set(options, RE2::UNANCHORED) {}
  RE2::Set set;
};

namespace {

// Files are bytes in any encoding: Latin-1 makes every byte one character, so
// a pattern's bytes match the same bytes whatever the text's encoding.
RE2::Options byteOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

}  // namespace

KeepPatterns::KeepPatterns(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
KeepPatterns::~KeepPatterns() = default;

std::shared_ptr<const KeepPatterns> KeepPatterns::compile(const std::vector<std::string>& patterns,
                                                          std::string& error) {
  auto compiled = std::make_unique<Compiled>(byteOptions());
  for (const std::string& pattern : patterns) {
    std::string why;
    if (compiled->set.Add(pattern, &why) < 0) {
      error = "'" + pattern + "': " + why;
      return nullptr;
    }
  }
  if (!compiled->set.Compile()) {
    error = "the patterns need more memory than allowed";
    return nullptr;
  }
  return std::shared_ptr<const KeepPatterns>(new KeepPatterns(std::move(compiled)));
}

bool KeepPatterns::anyMatches(std::string_view text) const {
  return compiled_->set.Match(re2::StringPiece(text.data(), text.size()), nullptr);
}

}  // namespace mcuclean
