/*
 * Decodes preview lines for display and judges whether bytes are UTF-8. shownLine finds a range's
 * place by the text's length before and after decoding it; Utf8Check carries an unfinished last
 * character from one add to the next, so valid is to be asked after the last piece.
 */
#include "preview_text.h"

#include <QStringDecoder>

#include "window_host.h"

namespace mcuclean::project {

namespace {

QString decodedPiece(std::string_view bytes, TextEncoding encoding) {
  QString text = encoding == TextEncoding::Gbk
                     ? gbkTextOf(bytes)
                     : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // One character replaces one, so lengths stay as they were; a CR becomes U+240D.
  for (QChar& c : text) {
    if (c.unicode() < 0x20 && c != QLatin1Char('\t')) c = QChar(0x2400 + c.unicode());
  }
  return text;
}

}  // namespace

TextEncoding encodingFor(std::string_view bytes, TextEncoding chosen) {
  if (chosen != TextEncoding::Automatic) return chosen;
  Utf8Check check;
  check.add(bytes);
  return check.valid() ? TextEncoding::Utf8 : TextEncoding::Gbk;
}

// A piece is checked up to its last character's lead byte when that
// character runs on past it; those bytes wait for the next piece.
void Utf8Check::add(std::string_view bytes) {
  if (!valid_ || bytes.empty()) return;
  if (!waiting_.empty()) {
    const std::string joined = waiting_ + std::string(bytes);
    // Emptied before the nested call, which would otherwise join the same bytes again without end.
    waiting_.clear();
    add(joined);
    return;
  }
  // For a piece ending in E4 BD, the lead byte E4 is 2 back but announces 3 bytes, so both wait
  // for the next piece.
  size_t lead = bytes.size();
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xc0) == 0x80) continue;
    const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    if (length > back) lead = bytes.size() - back;
    break;
  }
  check(bytes.substr(0, lead));
  waiting_ = bytes.substr(lead);
}

bool Utf8Check::valid() {
  check(waiting_);
  waiting_.clear();
  return valid_;
}

void Utf8Check::check(std::string_view bytes) {
  if (!valid_ || bytes.empty()) return;
  // Stateless makes a character cut off at the end an error. The decoding happens in the
  // conversion to QString, so hasError has to be asked after it.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  valid_ = !utf8.hasError();
}

ShownLine shownLine(std::string_view line, const std::vector<ByteRange>& ranges,
                    TextEncoding encoding) {
  ShownLine shown;
  size_t at = 0;
  // The ranges must be in ascending order without overlap, or range.begin - at would wrap. For
  // "a中b" in UTF-8, bytes 1 to 4 become characters 1 to 2.
  for (const ByteRange& range : ranges) {
    shown.text += decodedPiece(line.substr(at, range.begin - at), encoding);
    const int begin = static_cast<int>(shown.text.size());
    shown.text += decodedPiece(line.substr(range.begin, range.end - range.begin), encoding);
    shown.marked.push_back({begin, static_cast<int>(shown.text.size())});
    at = range.end;
  }
  shown.text += decodedPiece(line.substr(at), encoding);
  return shown;
}

}  // namespace mcuclean::project
