// The Matrix and MatCell readers of the similarity matrices: diagonal, row and cell forms as PMML
// writers produce them, the size and symmetry checks, and documents that would address cells outside
// the matrix.
#include "results/model/tests/dom_test_support.h"

#include <random>

#include "results/model/similarity_storage.h"

namespace {

using Matrix = VEKSimilarityStorage<double>;

class MatrixReader : public DomTest {
protected:
  // Reads the first Matrix of a document into m: the status.
  template <class M>
  short readInto(const std::string& text, M& m) {
    VEKDOMDocument doc;
    EXPECT_EQ(parse(text, langContext(utf8), doc), 0);
    M* target = &m;
    return doc.getContentMatrix(nthElement(doc, "Matrix"), target);
  }
};

TEST_F(MatrixReader, SymmetricRowsOfTheFixture) {
  VEKDOMDocument doc;
  ASSERT_EQ(parse(fixtureBytes("clustering_utf8.xml"), langContext(utf8), doc), 0);
  Matrix m(0, 0);
  Matrix* target = &m;
  ASSERT_EQ(doc.getContentMatrix(nthElement(doc, "Matrix"), target), 0);
  EXPECT_EQ(m.getRows(), 3);
  EXPECT_TRUE(m.isSymmetric());
  EXPECT_EQ(m.cell(0, 1), 0.4);
  EXPECT_EQ(m.cell(1, 0), 0.4);
  EXPECT_EQ(m.cell(2, 1), 0.25);
  EXPECT_EQ(m.cell(0, 2), 0.0);
  EXPECT_EQ(m.cell(2, 2), 1.0);
  EXPECT_EQ(m.getStorageKind(), 4); // 3 x 3 symmetric: limit 2, reached by the second stored cell
}

TEST_F(MatrixReader, FullRowsAndDefaults) {
  Matrix m(0, 0);
  ASSERT_EQ(readInto("<Matrix nbRows=\"2\" nbCols=\"3\" diagDefault=\"1\" offDiagDefault=\"0.5\">"
                     "<Array n=\"3\">0.5 2 0.5</Array><Array>0.5 0.5</Array></Matrix>",
                     m),
            0);
  EXPECT_FALSE(m.isSymmetric());
  EXPECT_EQ(m.cell(0, 1), 2.0);
  EXPECT_EQ(m.cell(1, 1), 0.5); // diagonal of a non-square matrix: the off-diagonal default
  EXPECT_EQ(m.cell(1, 2), 0.5);
  EXPECT_EQ(m.getStorageKind(), 3);
}

TEST_F(MatrixReader, DiagonalKind) {
  Matrix m(0, 0);
  ASSERT_EQ(readInto("<Matrix kind=\"diagonal\" nbRows=\"4\" nbCols=\"4\" diagDefault=\"9\">"
                     "<Array n=\"2\">3 4</Array></Matrix>",
                     m),
            0);
  EXPECT_EQ(m.getStorageKind(), 1);
  EXPECT_EQ(m.cell(1, 1), 4.0);
  EXPECT_EQ(m.cell(3, 3), 0.0); // missing entries are 0, not the diagonal default
  Matrix two(0, 0);
  EXPECT_EQ(readInto("<Matrix kind=\"diagonal\" nbRows=\"2\" nbCols=\"2\"><Array>1 2</Array>"
                     "<Array>3 4</Array></Matrix>",
                     two),
            -2);
  EXPECT_EQ(two.getStorageKind(), 0);
}

TEST_F(MatrixReader, Cells) {
  Matrix m(0, 0);
  ASSERT_EQ(readInto("<Matrix nbRows=\"3\" nbCols=\"3\" diagDefault=\"1\">"
                     "<MatCell row=\"0\" col=\"0\">0.5</MatCell>"
                     "<MatCell row=\"2\" col=\"1\"> 0.75 </MatCell></Matrix>",
                     m),
            0);
  EXPECT_EQ(m.cell(0, 0), 0.5);
  EXPECT_EQ(m.cell(2, 1), 0.75);
  // A row equal to nbRows, or a value that is no number, stops the read; earlier cells stay.
  Matrix bad(0, 0);
  EXPECT_EQ(readInto("<Matrix nbRows=\"3\" nbCols=\"3\"><MatCell row=\"1\" col=\"0\">2</MatCell>"
                     "<MatCell row=\"3\" col=\"0\">1</MatCell><MatCell row=\"2\" col=\"0\">1</MatCell></Matrix>",
                     bad),
            -2);
  EXPECT_EQ(bad.cell(1, 0), 2.0);
  EXPECT_EQ(bad.cell(2, 0), 0.0);
  Matrix text(0, 0);
  EXPECT_EQ(readInto("<Matrix nbRows=\"2\" nbCols=\"2\"><MatCell row=\"1\" col=\"0\">high</MatCell></Matrix>",
                     text),
            -2);
  EXPECT_EQ(text.getStorageKind(), 0);
  Matrix none(0, 0);
  EXPECT_EQ(readInto("<Matrix nbRows=\"2\" nbCols=\"2\" offDiagDefault=\"0.1\"/>", none), 0);
  EXPECT_EQ(none.cell(0, 1), 0.1);
}

TEST_F(MatrixReader, IntegerTwin) {
  VEKIntSimilarityMatrix m(0, 0);
  ASSERT_EQ(readInto("<Matrix kind=\"symmetric\" nbRows=\"4\" nbCols=\"4\" diagDefault=\"100\">"
                     "<MatCell row=\"0\" col=\"3\">7</MatCell></Matrix>",
                     m),
            0);
  EXPECT_EQ(m.cell(3, 0), 7);
  EXPECT_EQ(m.cell(2, 2), 100);
  VEKIntSimilarityMatrix real(0, 0);
  EXPECT_EQ(readInto("<Matrix nbRows=\"2\" nbCols=\"2\"><MatCell row=\"0\" col=\"1\">0.5</MatCell></Matrix>",
                     real),
            -2);
}

// Document content never decides where in memory a cell goes: rows wider than the matrix, sizes
// that disagree with stored cells and symmetric non-square matrices are refused.
TEST_F(MatrixReader, RefusesCellsOutsideTheMatrix) {
  const char* refused[] = {
      "<Matrix nbRows=\"2\" nbCols=\"2\"><Array>1 2 3</Array><Array>1</Array></Matrix>",
      "<Matrix nbRows=\"2\" nbCols=\"2\"><Array>1 2</Array></Matrix>",
      "<Matrix nbRows=\"2\" nbCols=\"2\"><Array>1 x</Array><Array>1</Array></Matrix>",
      "<Matrix kind=\"symmetric\" nbRows=\"2\" nbCols=\"3\"/>",
      "<Matrix nbRows=\"-1\" nbCols=\"2\"/>",
      "<Matrix nbRows=\"2000000000\" nbCols=\"2000000000\"/>",
      "<Matrix nbRows=\"2\" nbCols=\"2\"><MatCell row=\"0\" col=\"-1\">1</MatCell></Matrix>",
  };
  for (const char* text : refused) {
    Matrix m(0, 0);
    EXPECT_EQ(readInto(text, m), -2) << text;
  }
  // A matrix that holds cells keeps its shape.
  Matrix filled(3, 3);
  filled.setValue(1, 2, 5.0);
  EXPECT_EQ(readInto("<Matrix kind=\"symmetric\" nbRows=\"3\" nbCols=\"3\"/>", filled), -2);
  EXPECT_EQ(readInto("<Matrix nbRows=\"4\" nbCols=\"3\"/>", filled), -2);
  EXPECT_EQ(readInto("<Matrix nbRows=\"3\" nbCols=\"3\" offDiagDefault=\"2\"><MatCell row=\"0\" col=\"1\">3"
                     "</MatCell></Matrix>",
                     filled),
            0);
  EXPECT_EQ(filled.getOffDiagDefault(), 0.0); // defaults change only while nothing is stored
  EXPECT_EQ(filled.cell(1, 2), 5.0);
  EXPECT_EQ(filled.cell(0, 1), 3.0);
  Matrix* none = nullptr;
  VEKDOMDocument doc;
  EXPECT_EQ(doc.getContentMatrix(nullptr, none), -2);
}

} // namespace

namespace {

// Random Matrix elements (sizes, kinds, defaults, rows and cells inside, on and outside the bounds,
// numbers and words): every read ends with a status, and every cell of the matrix stays readable.
TEST_F(MatrixReader, RandomDocumentsNeverAddressOutsideTheMatrix) {
  std::mt19937 random(121);
  auto pick = [&](std::initializer_list<const char*> options) {
    return std::string(options.begin()[random() % options.size()]);
  };
  for (int round = 0; round < 300; ++round) {
    std::string text = "<Matrix kind=\"" + pick({"symmetric", "diagonal", "any", "Symmetric"}) + "\" nbRows=\"" +
                       pick({"0", "1", "3", "4", "-2", "x"}) + "\" nbCols=\"" + pick({"0", "1", "3", "4", "7"}) +
                       "\" diagDefault=\"" + pick({"1", "0", "", "1e400"}) + "\">";
    int children = int(random() % 6);
    bool rows = random() % 2 == 0;
    for (int i = 0; i < children; ++i) {
      if (rows) {
        text += "<Array>";
        int n = int(random() % 9);
        for (int j = 0; j < n; ++j)
          text += pick({"0.5", "1", "0", "-3", "nan", "z"}) + " ";
        text += "</Array>";
      } else {
        text += "<MatCell row=\"" + pick({"0", "1", "2", "3", "4", "-1", "99"}) + "\" col=\"" +
                pick({"0", "1", "2", "3", "6", "-1"}) + "\">" + pick({"0.25", "1", "", "q"}) + "</MatCell>";
      }
    }
    text += "</Matrix>";
    Matrix m(0, 0);
    short status = readInto(text, m);
    EXPECT_TRUE(status == 0 || status == -2) << text;
    // Every cell is read back (the sanitizer build checks that each read stays in the storage).
    for (int r = 0; r < m.getRows(); ++r) {
      for (int c = 0; c < m.getCols(); ++c) {
        volatile double value = m.cell(r, c);
        (void)value;
      }
    }
  }
}

} // namespace
