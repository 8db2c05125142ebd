#include "preview_text.h"

#include <QStringDecoder>

#include "window_host.h"

namespace mcuclean::project {

namespace {

QString decodedPiece(std::string_view bytes, TextEncoding encoding) {
  QString text = encoding == TextEncoding::Gbk
                     ? gbkTextOf(bytes)
                     : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  for (QChar& c : text) {
    if (c.unicode() < 0x20 && c != QLatin1Char('\t')) c = QChar(0x2400 + c.unicode());
  }
  return text;
}

}  // namespace

TextEncoding encodingFor(std::string_view bytes, TextEncoding chosen) {
  if (chosen != TextEncoding::Automatic) return chosen;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  return utf8.hasError() ? TextEncoding::Gbk : TextEncoding::Utf8;
}

ShownLine shownLine(std::string_view line, const std::vector<ByteRange>& ranges,
                    TextEncoding encoding) {
  ShownLine shown;
  size_t at = 0;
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
