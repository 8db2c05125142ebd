// The identifiers and preprocessing numbers the C/C++ reading looks at before
// a quote: an encoding or raw prefix opens a literal of its kind, a number
// makes a following "'" a digit separator. Internal to the core.
#pragma once

#include <cstring>

#include "strip/byte_classes.h"

namespace mcuclean {

// The identifier or preprocessing number that runs right up to a quote (start
// is null when the byte before the quote ends neither).
struct TokenBefore {
  const char* start = nullptr;
  bool number = false;
};

// The plain rule, over the code from `from` (a line start, or a literal's or
// comment's end) up to the quote at `q`: lexes back to a byte that ends every
// identifier and number, then forward over identifiers, numbers and other
// bytes up to `q`. Costs the length of the token, or of the code when nothing
// ends it.
inline TokenBefore tokenBefore(const char* from, const char* q) {
  const char* s = q;
  while (s > from) {
    const char c = s[-1];
    if (isIdentifierByte(c) || c == '.') {
      --s;
    } else if ((c == '+' || c == '-') && s - 1 > from && std::strchr("eEpP", s[-2]) && s[-2]) {
      --s;
    } else if (c == '\'' && s < q && isIdentifierByte(*s)) {
      --s;
    } else {
      break;
    }
  }
  TokenBefore token;
  const char* t = s;
  while (t < q) {
    const char c = *t;
    if (isDigit(c) || (c == '.' && t + 1 < q && isDigit(t[1]))) {
      token = {t, true};
      ++t;
      while (t < q) {
        const char d = *t;
        if (std::strchr("eEpP", d) && d && t + 1 < q && (t[1] == '+' || t[1] == '-')) {
          t += 2;
        } else if (isIdentifierByte(d) || d == '.') {
          ++t;
        } else if (d == '\'' && t + 1 < q && isIdentifierByte(t[1])) {
          t += 2;
        } else {
          break;
        }
      }
    } else if (isIdentifierByte(c)) {
      token = {t, false};
      while (t < q && isIdentifierByte(*t)) ++t;
    } else {
      token = {};
      ++t;
    }
  }
  return t == q ? token : TokenBefore{};
}

// The same answers for the quotes of one run of code, asked in order, at a
// cost linear in the code: a run of digit separators (1'1'1'...) is read
// once, not once for every quote. Lexes back from each quote no further than
// the last one, and goes on from where that one left the lexer.
class TokenReader {
 public:
  explicit TokenReader(const char* from = nullptr) : at_(from) {}

  // The token before the quote at `q`; `q` lies behind the last quote asked
  // about, in the same code.
  TokenBefore before(const char* q) {
    const char* s = q;
    while (s > at_) {
      const char c = s[-1];
      if (isIdentifierByte(c) || c == '.') {
        --s;
      } else if ((c == '+' || c == '-') && s - 1 > at_ && std::strchr("eEpP", s[-2]) && s[-2]) {
        --s;
      } else if (c == '\'' && s < q && isIdentifierByte(*s)) {
        --s;
      } else {
        break;
      }
    }
    if (s != at_) {
      // A byte that ends every token lies behind the last quote: start afresh.
      token_ = {};
      kind_ = Kind::None;
    }
    lexForward(s, q);
    at_ = q;
    return token_;
  }

 private:
  enum class Kind { None, Identifier, Number };

  void lexForward(const char* t, const char* q) {
    while (t < q) {
      const char c = *t;
      if (kind_ == Kind::Number) {
        if (std::strchr("eEpP", c) && c && t + 1 < q && (t[1] == '+' || t[1] == '-')) {
          t += 2;
          continue;
        }
        if (isIdentifierByte(c) || c == '.') {
          ++t;
          continue;
        }
        if (c == '\'' && t + 1 < q && isIdentifierByte(t[1])) {
          t += 2;
          continue;
        }
      } else if (kind_ == Kind::Identifier && isIdentifierByte(c)) {
        ++t;
        continue;
      }
      if (isDigit(c) || (c == '.' && t + 1 < q && isDigit(t[1]))) {
        token_ = {t, true};
        kind_ = Kind::Number;
      } else if (isIdentifierByte(c)) {
        token_ = {t, false};
        kind_ = Kind::Identifier;
      } else {
        token_ = {};
        kind_ = Kind::None;
      }
      ++t;
    }
  }

  const char* at_;  // the last quote asked about, or the start of the code
  TokenBefore token_;
  Kind kind_ = Kind::None;
};

}  // namespace mcuclean
