// The checks shared by the A51 and Delphi filters' fuzz targets.
#pragma once

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "strip/line_shape.h"
#include "strip/marker_scan.h"

namespace mcuclean::fuzz {

// Every line comes out as the bytes of its extended line before the first
// marker (all of them when there is none), cut before the first NUL; the bulk
// path agrees line for line.
inline void checkMarkerFilter(Remover remover, std::string_view marker, const uint8_t* data,
                              size_t size) {
  Input input = splitInput(data, size);
  const std::vector<RawLine> lines = rawLinesOf(input.bytes);
  const auto filter = makeLineFilter(remover);
  std::vector<std::string> expected;
  for (const RawLine& line : lines) {
    const std::string extended = line.line + ' ';
    const std::string buffer = filterOneLine(*filter, line);
    require(std::string_view(extended).starts_with(buffer),
            "output is not a prefix of the extended line", line.line);
    std::string_view reference = std::string_view(extended).substr(0, extended.find(marker));
    reference = reference.substr(0, reference.find('\0'));
    require(buffer == reference, "output differs from the first-marker cut", line.line);
    expected.push_back(buffer);
  }
  std::string plain(maxBulkOutput(input.bytes.size()), '\0');
  plain.resize(bulk::plainMarkerLines(marker, input.bytes, plain.data()) - plain.data());
  requirePlainAgrees(input.bytes, plain, expected);
  requireBulkAgrees(*filter, lines, input, expected);

  // The scan in the quote-aware shape against its plain loop.
  std::string quoteAware(maxBulkOutput(input.bytes.size()), '\0');
  std::string quoteAwarePlain = quoteAware;
  quoteAware.resize((remover == Remover::A51
                         ? bulk::a51ScanLines(input.bytes, quoteAware.data(), kQuoteAwareShape)
                         : bulk::delphiScanLines(input.bytes, quoteAware.data(), kQuoteAwareShape)) -
                    quoteAware.data());
  quoteAwarePlain.resize(
      bulk::plainMarkerLines(marker, input.bytes, quoteAwarePlain.data(), kQuoteAwareShape) -
      quoteAwarePlain.data());
  require(quoteAware == quoteAwarePlain, "quote-aware scan and its plain loop disagree",
          input.bytes);
}

}  // namespace mcuclean::fuzz
