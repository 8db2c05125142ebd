#include "strip/wizard_tags.h"

#include <cstddef>

#include "strip/byte_classes.h"

namespace mcuclean::wizard {

namespace {

// A cursor over the text of one tag, between its '<' and '>'. Each read skips
// the blanks before what it reads (the format ignores whitespace inside tags)
// and moves only when it takes something.
class TagReader {
 public:
  explicit TagReader(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipBlanks();
    return i_ == text_.size();
  }
  bool take(char c) {
    const size_t j = afterBlanks();
    if (j == text_.size() || text_[j] != c) return false;
    i_ = j + 1;
    return true;
  }
  bool takeText(std::string_view word) {
    const size_t j = afterBlanks();
    if (text_.substr(j, word.size()) != word) return false;
    i_ = j + word.size();
    return true;
  }
  // Decimal digits, or 0x and hex digits.
  bool takeNumber() {
    size_t j = afterBlanks();
    if (text_.substr(j, 2) == "0x" || text_.substr(j, 2) == "0X") {
      j += 2;
      const size_t digits = j;
      while (j < text_.size() && isHexDigit(text_[j])) ++j;
      if (j == digits) return false;
    } else {
      const size_t digits = j;
      while (j < text_.size() && isDigit(text_[j])) ++j;
      if (j == digits) return false;
    }
    i_ = j;
    return true;
  }
  bool takeDigits() {
    const size_t start = afterBlanks();
    size_t j = start;
    while (j < text_.size() && isDigit(text_[j])) ++j;
    if (j == start) return false;
    i_ = j;
    return true;
  }
  // An identifier standing apart from what comes before it: "<o MODE>".
  bool takeSeparateIdentifier() {
    if (i_ == text_.size() || !isBlank(text_[i_])) return false;
    return takeIdentifier();
  }
  bool takeIdentifier() {
    size_t j = afterBlanks();
    if (j == text_.size() || !isNameStart(text_[j])) return false;
    while (j < text_.size() && isNameByte(text_[j])) ++j;
    i_ = j;
    return true;
  }
  size_t position() const { return i_; }
  void rewind(size_t position) { i_ = position; }

 private:
  void skipBlanks() { i_ = afterBlanks(); }
  // Reads move past blanks only when they take something.
  size_t afterBlanks() const {
    size_t j = i_;
    while (j < text_.size() && isBlank(text_[j])) ++j;
    return j;
  }
  std::string_view text_;
  size_t i_ = 0;
};

// Behind an item letter: a skip count, a bit, bit range or size, an identifier.
bool itemRest(TagReader& r) {
  r.takeDigits();
  if (r.take('.')) {
    if (!r.takeDigits()) return false;
    if (r.takeText("..") && !r.takeDigits()) return false;
  }
  r.takeSeparateIdentifier();
  return r.atEnd();
}

// A range: <0-31>, <0-100:10>, <0x40-0x1000:0x10>, <-32..31>, <-50..100:10>.
bool isRange(TagReader& r) {
  r.take('-');
  if (!r.takeNumber()) return false;
  if (!r.take('-') && !r.takeText("..")) return false;
  r.take('-');
  if (!r.takeNumber()) return false;
  if (r.take(':') && !r.takeNumber()) return false;
  return r.atEnd();
}

// A value of a drop-down list: <0=>, <-1=>, <0x10=>, <modeOne=>.
bool isValue(TagReader& r) {
  r.take('-');
  if (!r.takeNumber() && !r.takeIdentifier()) return false;
  return r.take('=') && r.atEnd();
}

// <#+1> <#-1> <#*8> <#/3>
bool isArithmetic(TagReader& r) {
  if (!r.take('#')) return false;
  if (!r.take('+') && !r.take('-') && !r.take('*') && !r.take('/')) return false;
  return r.takeNumber() && r.atEnd();
}

// <f.d> <f.h> <f.o> <f.b>
bool isFormat(TagReader& r) {
  return r.take('f') && r.take('.') && (r.take('d') || r.take('h') || r.take('o') || r.take('b')) &&
         r.atEnd();
}

Lead leadOfTag(std::string_view inside) {
  TagReader r(inside);
  if (r.take('/')) {
    if (r.take('c')) return r.atEnd() ? Lead::CodeEnd : Lead::None;
    return (r.take('h') || r.take('e')) && r.atEnd() ? Lead::Tag : Lead::None;
  }
  if (r.take('!')) return r.take('c') && itemRest(r) ? Lead::CodeStart : Lead::None;
  const size_t start = r.position();
  for (const char letter : {'h', 'i', 'n', 'd'}) {
    if (r.take(letter)) {
      if (r.atEnd()) return Lead::Tag;
      r.rewind(start);
    }
  }
  if (r.take('c')) {
    if (itemRest(r)) return Lead::CodeStart;
    r.rewind(start);
  }
  for (const char letter : {'e', 'q', 'o', 's', 'y', 'a'}) {
    if (r.take(letter)) {
      if (itemRest(r)) return Lead::Tag;
      r.rewind(start);
    }
  }
  for (bool (*modifier)(TagReader&) : {isRange, isValue, isArithmetic, isFormat}) {
    if (modifier(r)) return Lead::Tag;
    r.rewind(start);
  }
  return Lead::None;
}

}  // namespace

Lead leadOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (isBlank(text[i]) || text[i] == '/' || text[i] == ';')) ++i;
  if (i == text.size() || text[i] != '<') return Lead::None;
  const size_t close = text.find('>', i + 1);
  if (close == std::string_view::npos) return Lead::None;
  return leadOfTag(text.substr(i + 1, close - i - 1));
}

}  // namespace mcuclean::wizard
