// Which comments a conversion keeps instead of removing them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mcuclean {

// Regular expressions a kept comment may match, compiled once and shared by
// every conversion of a run (matching is safe from many threads at once). The
// engine runs in time linear in the text, whatever the pattern. Patterns and
// texts are bytes: a pattern byte matches the same byte, "." any one byte.
class KeepPatterns {
 public:
  ~KeepPatterns();
  KeepPatterns(const KeepPatterns&) = delete;
  KeepPatterns& operator=(const KeepPatterns&) = delete;

  // The compiled patterns; null with `error` naming the first pattern that
  // does not compile and why.
  static std::shared_ptr<const KeepPatterns> compile(const std::vector<std::string>& patterns,
                                                     std::string& error);

  // True when any pattern matches somewhere in `text`.
  bool anyMatches(std::string_view text) const;

 private:
  struct Compiled;
  explicit KeepPatterns(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

// A kept comment is written whole, in every line it spans, as if it were code:
// the line it ends on gets the appended space.
struct KeepRules {
  // Inside a Configuration Wizard section, the comments that start with an
  // annotation tag, the two fence comments, and every comment between a code
  // tag (<c…> or <!c…>) and its </c>, whose lines the dialog comments out.
  bool wizard = false;
  // The file's first comment (for line comments on lines of their own: the
  // run of such lines) when it holds "Copyright", "SPDX-License-Identifier",
  // "License" or "Licence", in any case.
  bool header = false;
  // Every comment, from its marker to its end with its lines joined by LF,
  // that one of the patterns matches; none when null.
  std::shared_ptr<const KeepPatterns> patterns;

  bool any() const { return wizard || header || patterns != nullptr; }
};

}  // namespace mcuclean
