// The bytes of a preview as text for the screen: decoded as UTF-8 or GBK,
// control bytes drawn as their visible symbols, and byte ranges carried over
// to the characters they became. Only ever shown; nothing decoded is written.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "preview_lines.h"

namespace mcuclean::project {

enum class TextEncoding { Automatic, Utf8, Gbk };

// Automatic: UTF-8 when all of `bytes` is valid UTF-8, else GBK.
TextEncoding encodingFor(std::string_view bytes, TextEncoding chosen);

// Whether bytes that come a piece at a time are valid UTF-8 together, as
// encodingFor judges them whole; a character may be split between pieces.
class Utf8Check {
 public:
  void add(std::string_view bytes);
  // After the last piece.
  bool valid();

 private:
  void check(std::string_view bytes);

  std::string waiting_;  // a character's first bytes, at most three
  bool valid_ = true;
};

struct CharRange {
  int begin = 0;
  int end = 0;
  friend bool operator==(const CharRange&, const CharRange&) = default;
};

struct ShownLine {
  QString text;
  std::vector<CharRange> marked;  // where the given byte ranges are in `text`
};

// Decodes `line` in `encoding` (Utf8 or Gbk), piece by piece between the
// borders of `ranges`, so that every range maps onto whole characters.
// Bytes below 0x20 but the tab become U+2400 + byte (NUL is "␀").
ShownLine shownLine(std::string_view line, const std::vector<ByteRange>& ranges,
                    TextEncoding encoding);

}  // namespace mcuclean::project
