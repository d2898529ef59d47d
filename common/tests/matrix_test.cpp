// Matrices: construction status codes, index errors of setValue, reads outside the matrix, symmetric
// writes, numbering from 1 and from 0, copies, and the text form written and read back.
#include "common/matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace {

// A decimal comma for streams, so that tests do not depend on the machine's installed locales.
struct CommaPunct : std::numpunct<char> {
  // Takes effect only in streams imbued with a locale that carries this facet; the global locale
  // is left alone.
  char do_decimal_point() const override { return ','; }
};

TEST(MatrixConstruction, StatusCodesInTheirOrder) {
  // Where several faults meet, the first check decides: -1 x -1 gives 1030 for the rows, and 2 x
  // -4 with the symmetric flag gives 1031, not the 1034 for a symmetric matrix that is not square.
  struct Case {
    long rows;
    long columns;
    int symmetric;
    long rc;
  } cases[] = {
      {2, 3, 0, 0},
      {3, 3, 1, 0},
      {0, 3, 0, 1030},
      {-1, -1, 1, 1030}, // rows are checked first
      {2, 0, 0, 1031},
      {2, -4, 1, 1031},
      {2, 3, 1, 1034},
      {100000, 100000, 0, 1003},          // more cells than a 32-bit count: refused, nothing allocated
      {long(INT32_MAX) + 1, 1, 0, 1003},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a 0 afterwards was written by the constructor.
    long rc = -1;
    VEKMatrix<double> m(rc, c.rows, c.columns, 0.5, c.symmetric);
    EXPECT_EQ(rc, c.rc) << c.rows << " x " << c.columns;
    // A refused matrix reports 0 x 0, even if one of the two sizes was usable.
    long expectedRows = c.rc == 0 ? c.rows : 0;
    long expectedColumns = c.rc == 0 ? c.columns : 0;
    EXPECT_EQ(m.getNbRows(), expectedRows);
    EXPECT_EQ(m.getNbColumns(), expectedColumns);
    EXPECT_EQ(m.getValue(1, 1), 0.5) << "a cell, or without cells the default";
  }
}

TEST(MatrixConstruction, StatusMayBeAShortOrALong) {
  short shortRc = -1;
  VEKMatrix0<long> counts(shortRc, 0, 2, 0L, 0);
  EXPECT_EQ(shortRc, 1030);
  long longRc = -1;
  VEKMatrix0<long> ok(longRc, 2, 2, 7L, 0);
  EXPECT_EQ(longRc, 0);
  EXPECT_EQ(ok.getValue(1, 1), 7);
}

TEST(MatrixIndexes, SetValueReportsTheFirstIndexOutside) {
  long rc = 0;
  VEKMatrix<double> m(rc, 2, 3, -1.0, 0);
  ASSERT_EQ(rc, 0);
  // The row is checked before the column, so (0, 0) and (-5, 9), with both outside, give 1032. A
  // column outside gives 1033 only when the row is good.
  struct Case {
    long row;
    long column;
    long rc;
  } cases[] = {{1, 1, 0}, {2, 3, 0}, {0, 1, 1032}, {3, 1, 1032}, {0, 0, 1032}, {1, 0, 1033}, {1, 4, 1033}, {-5, 9, 1032}};
  for (const Case& c : cases)
    EXPECT_EQ(m.setValue(c.row, c.column, 8.0), c.rc) << c.row << "," << c.column;
  EXPECT_EQ(m.getValue(1, 1), 8.0);
  EXPECT_EQ(m.getValue(2, 3), 8.0);
  // No step wrote this cell, so it still holds the fill value.
  EXPECT_EQ(m.getValue(1, 2), -1.0);
  // A read has no status to return; outside the matrix it answers with the default given to the
  // constructor.
  for (auto [r, c] : {std::pair<long, long>{0, 1}, {3, 1}, {1, 4}, {1, 0}})
    EXPECT_EQ(m.getValue(r, c), -1.0) << r << "," << c;
}

TEST(MatrixIndexes, ZeroBasedMatrixStartsAtRowZero) {
  long rc = 0;
  // With numbering from 0, the valid indexes of a 2 x 2 matrix are 0 and 1, so 2 is the first one
  // refused.
  VEKMatrix0<double> m(rc, 2, 2, 0.0, 0);
  EXPECT_EQ(m.getBaseIndex(), 0);
  EXPECT_EQ(m.setValue(0, 0, 1.0), 0);
  EXPECT_EQ(m.setValue(1, 1, 4.0), 0);
  EXPECT_EQ(m.setValue(2, 0, 9.0), 1032);
  EXPECT_EQ(m.setValue(0, 2, 9.0), 1033);
  EXPECT_EQ(m.getValue(0, 0), 1.0);
  EXPECT_EQ(m.getValue(1, 1), 4.0);
  EXPECT_EQ(m.getValue(2, 2), 0.0);
}

TEST(MatrixSymmetric, EveryWriteAlsoWritesTheMirroredCell) {
  long rc = 0;
  VEKMatrix<double> m(rc, 3, 3, 0.0, 1);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(m.isSymmetric(), 1);
  EXPECT_EQ(m.setValue(1, 3, 2.5), 0);
  EXPECT_EQ(m.getValue(3, 1), 2.5);
  EXPECT_EQ(m.setValue(2, 2, 7.0), 0);
  EXPECT_EQ(m.getValue(0, 1), 0.0);
  EXPECT_EQ(m.setValue(4, 1, 1.0), 1032);
  // Still the fill value: neither the mirrored write nor the refused one touched this cell.
  EXPECT_EQ(m.getValue(1, 2), 0.0);
}

TEST(MatrixCopy, ZeroBasedCopyHasItsOwnCells) {
  long rc = 0;
  VEKMatrix0<double> source(rc, 2, 3, 0.25, 0);
  source.setValue(1, 2, 9.0);
  VEKMatrix0<double> copy(source);
  EXPECT_EQ(copy.getNbRows(), 2);
  EXPECT_EQ(copy.getNbColumns(), 3);
  EXPECT_EQ(copy.getValue(1, 2), 9.0);
  // The default for reads outside is copied along with the cells.
  EXPECT_EQ(copy.getValue(5, 5), 0.25);
  copy.setValue(0, 0, -1.0);
  EXPECT_EQ(source.getValue(0, 0), 0.25);

  VEKMatrix<double> symmetric(rc, 2, 2, 1.0, 1);
  VEKMatrix<double> assigned;
  assigned = symmetric;
  EXPECT_EQ(assigned.isSymmetric(), 1);
  EXPECT_EQ(assigned.getNbRows(), 2);
  // The symmetric flag came over and works: this write also reaches (2, 1) of the assigned matrix,
  // while the source keeps its 1.0.
  assigned.setValue(1, 2, 3.0);
  EXPECT_EQ(assigned.getValue(2, 1), 3.0);
  EXPECT_EQ(symmetric.getValue(2, 1), 1.0);
  // Assigning an empty matrix drops the cells and also replaces the default, so the read outside
  // goes from 1.0 to 0.0.
  assigned = VEKMatrix<double>();
  EXPECT_EQ(assigned.getNbRows(), 0);
  EXPECT_EQ(assigned.getValue(1, 1), 0.0);
}

TEST(MatrixTextForm, RealsRoundTripWithThePointWhateverTheStreamLocale) {
  long rc = 0;
  VEKMatrix<double> m(rc, 2, 2, 0.0, 1);
  m.setValue(1, 1, 1.5);
  m.setValue(1, 2, -2e-05);
  m.setValue(2, 2, 123456.0);
  std::ostringstream out;
  // The locale takes ownership of the facet and deletes it, so the new needs no matching delete.
  out.imbue(std::locale(std::locale::classic(), new CommaPunct));
  m.write(out);
  // The first line holds rows, columns and the symmetric flag; the cells follow row by row, and
  // the mirrored -2e-05 is written twice.
  EXPECT_EQ(out.str(), "2 2 1\n1.5 -2e-05 -2e-05 123456\n");
  EXPECT_EQ(std::use_facet<std::numpunct<char>>(out.getloc()).decimal_point(), ',') << "locale given back";

  // The text after the matrix shows where the reading stopped: a line end too many or too few
  // would change what getline finds.
  std::istringstream in(out.str() + "next");
  in.imbue(std::locale(std::locale::classic(), new CommaPunct));
  // The text form does not record the numbering, so a matrix written from 1 can be read into one
  // that counts from 0; cell (1, 2) is then found at (0, 1).
  VEKMatrix0<double> back;
  EXPECT_EQ(back.read(in), 0);
  EXPECT_EQ(back.getBaseIndex(), 0);
  EXPECT_EQ(back.getNbRows(), 2);
  EXPECT_EQ(back.getNbColumns(), 2);
  EXPECT_EQ(back.isSymmetric(), 1);
  EXPECT_EQ(back.getValue(0, 1), -2e-05);
  EXPECT_EQ(back.getValue(1, 1), 123456.0);
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "next") << "exactly one line end after the cells is consumed";
}

TEST(MatrixTextForm, ReadRefusesSizesThatCannotBeHeld) {
  // 70000 * 70000 is 4900000000, which cut to 32 bits becomes 605032704, a count that looks valid.
  // Likewise 4294967297 is 2^32 + 1 and would be cut to 1, so sizes have to be checked before they
  // are narrowed.
  struct Case {
    const char* text;
    long rc;
    long rows;
    long columns;
  } cases[] = {
      {"1 2 0\n3 4\n", 0, 1, 2},
      {"0 0 0\n\n", 0, 0, 0},
      {"2 1 1\n5\n6\n", 0, 2, 1},             // a symmetric flag on a matrix that is not square
      {"70000 70000 0\n1 2\n", 1003, 0, 0},   // the product overflows 32 bits
      {"4294967297 1 0\n1\n", 1003, 0, 0},
      {"-2 3 0\n", 1003, 0, 0},
      {"rows columns\n", 1003, 0, 0},
      {"", 1003, 0, 0},
  };
  for (const Case& c : cases) {
    long rc = 0;
    // Starts with one cell, so the 0 x 0 expected after a refused read shows that the old contents
    // are given up.
    VEKMatrix<double> m(rc, 1, 1, 0.0, 0);
    std::istringstream in(c.text);
    EXPECT_EQ(m.read(in), c.rc) << c.text;
    EXPECT_EQ(m.getNbRows(), c.rows) << c.text;
    EXPECT_EQ(m.getNbColumns(), c.columns) << c.text;
  }
}

TEST(MatrixTextForm, MirroredWriteStaysInsideAMatrixThatIsNotSquare) {
  // The constructor refuses a symmetric matrix that is not square, but read accepts one, so
  // setValue cannot assume that the mirrored cell exists.
  VEKMatrix<double> m;
  std::istringstream in("1 3 1\n5 6 7\n");
  ASSERT_EQ(m.read(in), 0);
  EXPECT_EQ(m.setValue(1, 3, 9.0), 0); // its mirror (3, 1) lies outside the block
  EXPECT_EQ(m.getValue(1, 3), 9.0);
  EXPECT_EQ(m.getValue(1, 1), 5.0);
  EXPECT_EQ(m.getValue(3, 1), 0.0);
}

TEST(MatrixTextForm, SymmetricFlagIsTheRestOfTheFirstLine) {
  // A missing flag counts as 0, and blanks or a carriage return around it do no harm. For "1 1"
  // the flag must not be fetched from the next line, or the cell value 42 would be used up.
  struct Case {
    const char* firstLine;
    int symmetric;
  } cases[] = {{"1 1 1", 1}, {"1 1 0", 0}, {"1 1", 0}, {"1 1  1  ", 1}, {"1 1 1\r", 1}};
  for (const Case& c : cases) {
    VEKMatrix<long> m;
    std::istringstream in(std::string(c.firstLine) + "\n42\n");
    ASSERT_EQ(m.read(in), 0) << c.firstLine;
    EXPECT_EQ(m.isSymmetric(), c.symmetric) << c.firstLine;
    EXPECT_EQ(m.getValue(1, 1), 42) << c.firstLine;
  }
}

TEST(MatrixTextForm, TextCellsAreOneLineEach) {
  VEKMatrix<char*> texts;
  // An empty line is an empty text and is not skipped, and blanks at either end of a line belong
  // to the cell.
  std::istringstream in("2 2 0\nfirst cell\n\nthird\n  fourth  \nafter\n");
  ASSERT_EQ(texts.read(in), 0);
  EXPECT_STREQ(texts.getValue(1, 1), "first cell");
  EXPECT_STREQ(texts.getValue(1, 2), "");
  EXPECT_STREQ(texts.getValue(2, 1), "third");
  EXPECT_STREQ(texts.getValue(2, 2), "  fourth  ");
  // Null is the default for reads outside, which keeps them distinct from a cell with an empty
  // text.
  EXPECT_EQ(texts.getValue(0, 1), nullptr);
  EXPECT_EQ(texts.getValue(3, 1), nullptr);
  std::ostringstream out;
  texts.write(out);
  EXPECT_EQ(out.str(), "2 2 0\nfirst cell\n\nthird\n  fourth  \n");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "after");
  for (long r = 1; r <= 2; ++r)
    for (long c = 1; c <= 2; ++c)
      delete[] texts.getValue(r, c); // the texts belong to the reader of the matrix
}

TEST(MatrixTextForm, StringCellsRoundTrip) {
  long rc = 0;
  VEKMatrix0<VEKString> m(rc, 1, 2, VEKString("-"), 0);
  // The blank inside the text is why such cells are written one to a line: separated by blanks, "b
  // c" would read back as two cells.
  m.setValue(0, 1, VEKString("b c"));
  std::ostringstream out;
  m.write(out);
  EXPECT_EQ(out.str(), "1 2 0\n-\nb c\n");
  std::istringstream in(out.str());
  VEKMatrix0<VEKString> back;
  ASSERT_EQ(back.read(in), 0);
  EXPECT_STREQ(back.getValue(0, 0).c_str(), "-");
  EXPECT_STREQ(back.getValue(0, 1).c_str(), "b c");
  // The matrix has the single row 0, so row 1 is outside and gives the empty default.
  EXPECT_STREQ(back.getValue(1, 0).c_str(), "");
}

TEST(MatrixPrint, RowsOfFourDecimalCells) {
  long rc = 0;
  VEKMatrix<double> m(rc, 2, 2, 0.0, 0);
  m.setValue(1, 2, 2.5);
  testing::internal::CaptureStdout();
  m.print();
  // A tab follows each cell, the last of a row too, so every row ends with a tab and a line end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nA matrix of order 2 x 2 :\n\n0.0000\t2.5000\t\n0.0000\t0.0000\t\n");
}

} // namespace
