#include "strip/marker_filter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "strip/block_state.h"
#include "strip/bulk_paths.h"
#include "strip/line_shape.h"
#include "strip/marker_scan.h"

namespace mcuclean {

namespace {

// What a line keeps (extended, where the shape appends the space): the bytes
// before its first `marker`, or all of them, and of those, in the default
// shape, the ones before the first NUL (the line buffer keeps a text only up
// to its first NUL byte).
std::string_view keptBeforeMarker(std::string_view extended, std::string_view marker,
                                  LineShape shape = kDefaultShape) {
  const std::string_view kept = extended.substr(0, extended.find(marker));
  return shape.nulEndsLine ? kept.substr(0, kept.find('\0')) : kept;
}

struct Semicolon : A51Marker {
  static char* lines(std::string_view raw, char* out) { return bulk::a51ScanLines(raw, out); }
};

struct DoubleSlash : DelphiMarker {
  static char* lines(std::string_view raw, char* out) { return bulk::delphiScanLines(raw, out); }
};

template <class Marker>
class MarkerFilter final : public LineFilter, public CommentReader, public BlockState {
 public:
  // Nothing is carried from line to line: no block is ever open.
  bool inBlock() const override { return false; }
  void setInBlock(bool) override {}

  void filterLine(std::string_view extended, std::string& output) override {
    output.assign(keptBeforeMarker(extended, Marker::kText));
  }

  // The comment runs from the marker to the line's end.
  void readLine(std::string_view extended, std::string& output, CommentPieces& pieces) override {
    pieces.clear();
    filterLine(extended, output);
    const size_t marker = extended.find(Marker::kText);
    if (marker == std::string_view::npos) return;
    CommentPiece piece;
    piece.begin = marker;
    piece.end = extended.size();
    piece.outAt = output.size();
    piece.opens = piece.closes = true;
    piece.afterCut = std::memchr(extended.data(), '\0', marker) != nullptr;
    piece.markerSize = Marker::kText.size();
    pieces.push_back(piece);
  }

  char* filterLines(std::string_view raw, char* out) override { return Marker::lines(raw, out); }
};

// The filter of a one-marker remover, as either of the faces it shows.
template <typename Face>
std::unique_ptr<Face> makeMarkerFilterAs(Remover remover) {
  if (remover == Remover::A51) return std::make_unique<MarkerFilter<Semicolon>>();
  return std::make_unique<MarkerFilter<DoubleSlash>>();
}

}  // namespace

std::unique_ptr<LineFilter> makeMarkerFilter(Remover remover) {
  return makeMarkerFilterAs<LineFilter>(remover);
}

std::unique_ptr<CommentReader> makeMarkerCommentReader(Remover remover) {
  return makeMarkerFilterAs<CommentReader>(remover);
}

namespace bulk {

char* plainMarkerLines(std::string_view marker, std::string_view raw, char* out, LineShape shape) {
  forEachLine(raw, [&](std::string_view line) {
    const std::string extended = std::string(line) + (shape.blankAppended ? " " : "");
    const std::string_view kept = keptBeforeMarker(extended, marker, shape);
    out = std::copy(kept.begin(), kept.end(), out);
    *out++ = '\r';
    *out++ = '\n';
  });
  return out;
}

}  // namespace bulk

}  // namespace mcuclean
