// Where a Pascal reading stands between two lines, so that a report can hold
// two readings of the same lines against each other section by section and
// hand one the other's place. The other reports ask the same through
// LiteralFilter::readsAsDefaultWhereQuiet and BlockState, where the reading
// held against the literal-aware one is the default remover's, whose whole
// state is one bit; the Delphi report reads the default output the
// compiler's way too, so both sides are Pascal readings and stand alike only
// when all of PascalStanding does. Internal to the core.
#pragma once

#include <cstddef>
#include <string_view>

namespace mcuclean {

// The comment in hand, if any, with what it is and how deep it nests, and
// whether comments nest in the mode in hand. Two readings that stand alike
// read the next line alike.
struct PascalStanding {
  enum class Comment : unsigned char { None, Brace, Paren };
  Comment comment = Comment::None;
  unsigned depth = 0;      // nesting levels of the comment in hand
  bool kept = false;       // the comment in hand is a directive or an IDE marker
  bool directive = false;  // the comment in hand is a directive
  bool macro = false;      // the comment in hand is a macro definition
  bool nested = false;     // comments nest in the mode in hand

  bool operator==(const PascalStanding&) const = default;
};

class PascalPlace {
 public:
  virtual ~PascalPlace() = default;
  virtual PascalStanding standing() const = 0;
  virtual void standAt(const PascalStanding& standing) = 0;
  // While causes are noted: whether the reading met a "//" that it does not
  // take for a comment marker since the last call: inside a string, a
  // comment, a directive or an IDE marker, closed on its line or not. Where
  // it met none, the default remover cut each line where this reading starts
  // a "//" comment, or not at all.
  virtual bool takeHiddenMarkers() = 0;
  // Whether, since the last call, one of those noted no cause: a "//" in a
  // removed comment that stays open past its line, whose cut may drop
  // brackets that the nesting counts. There the two readings may part with
  // no cause to say so.
  virtual bool takeUnnotedMarkers() = 0;
  // The lines of a bulk piece as filterLines reads them while noting causes,
  // without their output: the standing moves on, and the causes and hidden
  // markers are noted as filterLines notes them. Only lines that may hold
  // one, or change the standing, are read one by one. `scratch` has room for
  // filterLines' output of `raw`; what it holds afterwards means nothing.
  // Returns the lines read.
  virtual size_t surveyLines(std::string_view raw, char* scratch) = 0;
};

}  // namespace mcuclean
