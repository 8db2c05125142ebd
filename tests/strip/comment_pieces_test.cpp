/*
 * Checks that CommentPieces gives back the pieces pushed into it with every field intact, whether
 * read from the front through a Cursor or from the end through back(). Rows of chosen pieces go
 * through one parameterised test. Two further tests change, drop and clear pieces, the first
 * keeping a plain vector in step as the expected result. The comparison and printing operators
 * defined first serve all of these checks.
 */
#include "strip/comment_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mcuclean {

// The one list of fields that equality rests on. A field added to CommentPiece has to be added
// here, or the tests would not notice its loss, and to the printing below.
auto fieldsOf(const CommentPiece& p) {
  return std::make_tuple(p.begin, p.end, p.outAt, p.outSize, p.opens, p.closes, p.block, p.afterCut,
                         p.markerSize, p.slashBefore);
}
// These operators stand outside the unnamed namespace, in CommentPiece's own, where
// argument-dependent lookup finds them from std::vector's comparison and GoogleTest's printing.
bool operator==(const CommentPiece& a, const CommentPiece& b) { return fieldsOf(a) == fieldsOf(b); }
std::ostream& operator<<(std::ostream& os, const CommentPiece& p) {
  return os << "{" << p.begin << ".." << p.end << " out " << p.outAt << "+" << p.outSize
            << (p.opens ? " opens" : "") << (p.closes ? " closes" : "") << (p.block ? " block" : "")
            << (p.afterCut ? " afterCut" : "") << " marker " << p.markerSize
            << (p.slashBefore ? " slashBefore" : "") << "}";
}

namespace {

// A comment that both opens and closes within the piece, the common case; afterCut and slashBefore
// keep the type's defaults until flagged() sets them.
CommentPiece piece(size_t begin, size_t end, size_t outAt, size_t outSize, bool block = true,
                   size_t markerSize = 2) {
  CommentPiece p;
  p.begin = begin;
  p.end = end;
  p.outAt = outAt;
  p.outSize = outSize;
  p.opens = p.closes = true;
  p.block = block;
  p.markerSize = markerSize;
  return p;
}

std::vector<CommentPiece> readBack(const CommentPieces& pieces) {
  std::vector<CommentPiece> back;
  // The loop has no step of its own, as next() both returns a piece and moves on.
  for (CommentPieces::Cursor cursor(pieces); !cursor.done();) back.push_back(cursor.next());
  return back;
}

struct PiecesRow {
  const char* name;
  std::vector<CommentPiece> pieces;
};
std::ostream& operator<<(std::ostream& os, const PiecesRow& row) { return os << row.name; }

class PackedPieces : public ::testing::TestWithParam<PiecesRow> {};

TEST_P(PackedPieces, ReadBackAsTheyWentIn) {
  CommentPieces pieces;
  for (const CommentPiece& p : GetParam().pieces) pieces.push_back(p);
  EXPECT_EQ(pieces.size(), GetParam().pieces.size());
  EXPECT_EQ(readBack(pieces), GetParam().pieces);
  // Asked after all the pushes: later pieces must not disturb the first.
  EXPECT_EQ(pieces.front(), GetParam().pieces.front());
}

CommentPiece flagged(CommentPiece p, bool afterCut, bool slashBefore, bool opens, bool closes) {
  p.afterCut = afterCut;
  p.slashBefore = slashBefore;
  p.opens = opens;
  p.closes = closes;
  return p;
}

// The low 32 bits are all zero, so a position cut to 32 bits would come back as 0 and be noticed.
// The shift needs a size_t of more than 32 bits to compile.
constexpr size_t kFar = size_t{5} << 32;  // beyond any 32-bit position
// The largest size_t, used as the end of a piece with no end of its own.
constexpr size_t kRunsOn = ~size_t{0};

// In the first row output follows the line: the comment 7..20 becomes 1 byte at 7, the 7 bytes of
// code up to 27 follow, and the next piece is at 7 + 1 + 7 = 15. The other rows break that pattern
// with output positions that jump either way, an empty piece, a marker of 300, more than a byte
// holds, and a piece at 1 behind one that runs on.
INSTANTIATE_TEST_SUITE_P(
    Lines, PackedPieces,
    ::testing::Values(
        PiecesRow{"ShortBlockCommentsBetweenCode",
                  {piece(7, 20, 7, 1), piece(27, 40, 15, 1), piece(47, 60, 23, 1),
                   piece(67, 80, 31, 1), piece(81, 82, 32, 0, false)}},
        PiecesRow{"PositionsBeyondFourGiB",
                  {piece(kFar, kFar + 9, kFar - 3, 1), piece(kFar + 300, 2 * kFar, 5, 0),
                   piece(2 * kFar + 1, 2 * kFar + 2, 6, 1), piece(3 * kFar, 3 * kFar + 1, 7, 0)}},
        // Output that runs behind or ahead of the line, blanks for a comment,
        // and markers of every size.
        PiecesRow{"OutputApartFromTheLine",
                  {piece(10, 30, 2, 20, true, 7), piece(30, 31, 40, 0, false, 1),
                   piece(35, 35, 0, 0, true, 0), piece(36, 90, 1000, 54, true, 3),
                   piece(100, 150, 1100, 2, false, 300)}},
        PiecesRow{"CutHeldSlashGoingOnAndRunningOn",
                  {flagged(piece(0, 5, 0, 0), false, false, false, true),
                   flagged(piece(6, 9, 1, 1), true, false, true, true),
                   flagged(piece(9, 12, 2, 1), false, true, true, true),
                   flagged(piece(20, kRunsOn, 9, 0), true, true, true, false), piece(1, 2, 3, 4)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader changes the last piece it added, or takes it back into the one
// before and changes that one.
TEST(PackedPieces, LastPiecesChangeAndComeBack) {
  CommentPieces pieces;
  std::vector<CommentPiece> expected;
  for (size_t i = 0; i < 6; ++i) {
    pieces.push_back(piece(10 * i, 10 * i + 4, 3 * i, 1));
    expected.push_back(piece(10 * i, 10 * i + 4, 3 * i, 1));
  }
  // Piece 50..54 becomes 50..58 and is then dropped; the change must not pass to the piece before
  // it.
  pieces.back().end = 58;
  expected.back().end = 58;
  pieces.pop_back();
  expected.pop_back();
  pieces.back().end = kRunsOn;
  expected.back().end = kRunsOn;
  pieces.pop_back();
  pieces.pop_back();  // twice in a row: the packed piece before comes back
  expected.pop_back();
  expected.pop_back();
  EXPECT_EQ(pieces.back(), expected.back());
  // Three pieces are left, and the last, 20..24, is one that came back. The push after this change
  // must not lose it.
  pieces.back().closes = false;
  expected.back().closes = false;
  pieces.push_back(piece(500, 501, 400, 0));
  expected.push_back(piece(500, 501, 400, 0));
  EXPECT_EQ(readBack(pieces), expected);
  // Takes the pieces off one by one down to none, then pushes again to show that an emptied
  // container still works.
  while (!pieces.empty()) {
    EXPECT_EQ(pieces.back(), expected.back());
    pieces.pop_back();
    expected.pop_back();
  }
  pieces.push_back(piece(1, 2, 1, 1));
  EXPECT_EQ(readBack(pieces), std::vector<CommentPiece>{piece(1, 2, 1, 1)});
}

TEST(PackedPieces, ClearedPiecesStartAgainFromTheLineStart) {
  CommentPieces pieces;
  // These lie far behind the positions used after clear(), so any position remembered from them
  // would shift the new pieces.
  for (size_t i = 0; i < 5; ++i) pieces.push_back(piece(100 + i, 101 + i, 50, 0));
  pieces.clear();
  EXPECT_TRUE(pieces.empty());
  const std::vector<CommentPiece> line = {piece(3, 8, 3, 1), piece(9, 12, 4, 1),
                                          piece(13, 20, 5, 1)};
  for (const CommentPiece& p : line) pieces.push_back(p);
  EXPECT_EQ(readBack(pieces), line);
}

}  // namespace
}  // namespace mcuclean
