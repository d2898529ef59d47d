// Matrices and their cells: golden round trips (kind always written, numbers in the C form with 15
// digits, sizes and row arrays kept), cell values from text in several chunks or no number at all,
// the kind enumeration and the completeness of cells and matrices.
#include "common/call_id.h"
#include "common/call_type.h"
#include "common/message.h"
#include "xmldoc/matrix.h"
#include "xmldoc/tests/test_support.h"

TEST_F(XmlDocTest, MatrixGoldenRoundTrips) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<Matrix/>", "<Matrix kind=\"any\"></Matrix>"},
      {"<Matrix kind=\"Symmetric\"/>", "<Matrix kind=\"any\"></Matrix>"},
      {"<Matrix offDiagDefault=\"0.6666666666666666\" kind=\"diagonal\" diagDefault=\"1e-3\" unknown=\"u\"/>",
       "<Matrix diagDefault=\"0.001\" kind=\"diagonal\" offDiagDefault=\"0.666666666666667\"></Matrix>"},
      {"<Matrix kind=\"symmetric\" diagDefault=\"abc\"><MatCell row=\"1.7\" col=\"x\">  0.25 </MatCell>"
       "<Other><MatCell row=\"9\"/></Other><MatCell col=\"2\" row=\"-1\">-3</MatCell></Matrix>",
       "<Matrix kind=\"symmetric\"><MatCell> 0.25</MatCell>"
       "<MatCell col=\"2\" row=\"-1\"> -3</MatCell></Matrix>"},
      // Sizes and row arrays are what the engine's parameter reader also accepts: they are kept.
      {"<Matrix kind=\"symmetric\" nbRows=\"2\" nbCols=\"2\"><Array n=\"1\" type=\"real\"> 1</Array>"
       "<Array n=\"2\" type=\"real\"> 0.4 1</Array></Matrix>",
       "<Matrix kind=\"symmetric\" nbCols=\"2\" nbRows=\"2\"><Array n=\"1\" type=\"real\"> 1</Array>"
       "<Array n=\"2\" type=\"real\"> 0.4 1</Array></Matrix>"},
      {"<Matrix><Array>\"a b\" c<x/></Array></Matrix>", "<Matrix kind=\"any\"><Array> \"a b\" c</Array></Matrix>"},
  };
  for (const auto& c : cases)
    ASSERT_NO_FATAL_FAILURE(expectRoundTrip<VEKXMLMatrix>(c.in, c.out));
}

TEST_F(XmlDocTest, MatrixKindTexts) {
  const struct {
    const char* text;
    int code;
  } cases[] = {{"symmetric", 0}, {"diagonal", 1}, {"any", 2}, {"Any", -1}, {"SYMMETRIC", -1}, {"any ", -1}, {"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, vekMatrixKindFromString(c.text)) << c.text;
    if (c.code >= 0) {
      EXPECT_EQ(c.text, str(vekMatrixKindToString(c.code)));
    }
  }
  EXPECT_EQ("", str(vekMatrixKindToString(3)));
  EXPECT_EQ("", str(vekMatrixKindToString(-1)));
}

TEST_F(XmlDocTest, MatrixKindIsAlwaysPresent) {
  VEKXMLMatrix m;
  short rc = 0;
  EXPECT_EQ(2, m.getKind(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, m.hasKind());
  EXPECT_EQ(-2, m.setKind(3));
  EXPECT_EQ(-2, m.setKind(-1));
  EXPECT_EQ(0, m.setKind(0));
  EXPECT_EQ(0, m.getKind(rc));
  m.clear();
  EXPECT_EQ(2, m.getKind(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, m.isValid());  // no attribute and no cell is required
}

// A cell value is read as a number attribute is: text that is no finite number leaves the cell without
// a value (so the cell is incomplete) and is named by warning 1185.
TEST_F(XmlDocTest, CellValueFromText) {
  VEKMsg::init(VEK_CALLTYPE_CONSOLE, "cells", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
               &VEKString::getDefaultConverter(), nullptr);
  const struct {
    const char* doc;
    const char* out;  // null: no value, warning 1185
  } cases[] = {
      {"<MatCell col=\"0\" row=\"0\">1&#48;.5</MatCell>", "<MatCell col=\"0\" row=\"0\"> 10.5</MatCell>"},
      {"<MatCell col=\"0\" row=\"0\">  -2.5e-1 </MatCell>", "<MatCell col=\"0\" row=\"0\"> -0.25</MatCell>"},
      {"<MatCell col=\"0\" row=\"0\">1<b/>2</MatCell>", "<MatCell col=\"0\" row=\"0\"> 2</MatCell>"},
      {"<MatCell col=\"0\" row=\"0\">abc</MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\">0.25x</MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\">1e400</MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\">0x10</MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\">nan</MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\">INF</MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\">  </MatCell>", nullptr},
      // An empty cell holds no number either, as a blank one does not.
      {"<MatCell col=\"0\" row=\"0\"></MatCell>", nullptr},
      {"<MatCell col=\"0\" row=\"0\"/>", nullptr},
      {"<MatCell col=\"0\" row=\"0\"><b>1</b></MatCell>", nullptr},
  };
  for (const auto& c : cases) {
    VEKMsg::resetMessage();
    VEKXMLMatCell cell;
    ASSERT_EQ(0, cell.parse(c.doc)) << c.doc;
    EXPECT_EQ(c.out ? 1 : 0, cell.hasValue()) << c.doc;
    EXPECT_EQ(c.out ? 1 : 0, cell.isValid()) << c.doc;
    EXPECT_EQ(c.out ? 0 : 1185, VEKMsg::getLastMessageNumber()) << c.doc;
    if (c.out) {
      EXPECT_EQ(c.out, written(cell));
    } else {
      EXPECT_EQ("MatCell", str(VEKMsg::getLastMessageArg1()));
    }
  }
  VEKMsg::exit();
  VEKXMLMatCell third;
  third.setValue(1.0 / 3);
  EXPECT_EQ("<MatCell> 0.333333333333333</MatCell>", written(third));
}

TEST_F(XmlDocTest, CellsWithoutValueOrPositionAreIncomplete) {
  const struct {
    const char* doc;
    int valid;
  } cases[] = {
      {"<Matrix><MatCell col=\"0\" row=\"1\">1</MatCell></Matrix>", 1},
      {"<Matrix><MatCell col=\"0\" row=\"1\"/></Matrix>", 0},
      {"<Matrix><MatCell col=\"0\">1</MatCell></Matrix>", 0},
      {"<Matrix><MatCell row=\"0\">1</MatCell></Matrix>", 0},
      {"<Matrix><MatCell col=\"0\" row=\"1\">1</MatCell><MatCell/></Matrix>", 0},
      {"<Matrix><Array/></Matrix>", 1},
  };
  for (const auto& c : cases) {
    VEKXMLMatrix m;
    ASSERT_EQ(0, m.parse(c.doc)) << c.doc;
    EXPECT_EQ(c.valid, m.isValid()) << c.doc;
  }
}

TEST_F(XmlDocTest, MatrixCellAccessors) {
  VEKXMLMatrix m;
  VEKXMLMatCell cell(nullptr, nullptr);
  short rc = 0;
  EXPECT_EQ(0, cell.getRow(rc));
  EXPECT_EQ(-2, rc);
  cell.setRow(1);
  cell.setCol(2);
  EXPECT_EQ(0, cell.isValid());
  cell.editValue() = 0.5;
  EXPECT_EQ(1, cell.isValid());
  m.addMatCell(cell);
  cell.setCol(3);
  m.addMatCell(cell);
  EXPECT_EQ(1, m.isValid());
  EXPECT_EQ("<Matrix kind=\"any\"><MatCell col=\"2\" row=\"1\"> 0.5</MatCell><MatCell col=\"3\" row=\"1\"> 0.5"
            "</MatCell></Matrix>",
            written(m));
  m.getMatCell(1, rc = 0).clear();
  EXPECT_EQ(0, m.isValid());  // a change inside a cell reaches the matrix
  m.removeMatCell(1);
  EXPECT_EQ(1, m.isValid());
  m.setNbRows(3);
  m.unsetNbRows();
  EXPECT_EQ(0, m.hasNbRows());
  m.unsetMatCellList();
  EXPECT_EQ("<Matrix kind=\"any\"></Matrix>", written(m));
}
