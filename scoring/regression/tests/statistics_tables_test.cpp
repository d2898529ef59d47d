// The analysis-of-variance table and the table of named columns: what they write, what they read
// back (texts only), and how a reading that stops keeps what it read before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "scoring/regression/statistics_tables.h"
#include "scoring/regression/tests/regression_support.h"

namespace {

// A document parsed from text; the parent of the extension element is the root.
class Parsed {
public:
  // The constructor cannot assert, so it keeps the parse status for the test to check before it
  // uses root().
  explicit Parsed(const std::string& text) {
    VEKDMemData block;
    block.data = const_cast<char*>(text.data());
    block.length = static_cast<long>(text.size());
    status = VEKDOMDocument::parseDocument(block, 0, &language.context, document);
  }
  DOM_Node root() const { return document.getDocumentElement(); }

  // Declared before the document, so that the converter exists when parsing starts and is deleted
  // after the document is gone.
  regression_test::Language language;
  VEKDOMDocument document;
  short status = 0;
};

// The element E plays the parent that readXML is given, so the text can go straight into Parsed
// and its root().
template <class T> std::string written(const T& table) {
  std::ostringstream text;
  {
    // The inner block ends the writer before the text is taken, so anything it puts out as late as
    // its destructor is included.
    VEKUXMLostream out(text);
    out.startElem("E");
    table.writeXML(out);
    out.endElem("E");
  }
  return text.str();
}

class StatisticsTables : public MessageInstanceTest {};

TEST_F(StatisticsTables, AnAnovaTableWritesSixDigitsAndReadsItsRowsBack) {
  VEKAnovaTable table;
  table.setRegressionRow(2, 10.123456789, 5.0616, 4.25, 0.0125);
  table.setResidualRow(7, 8.75, 1.25);
  table.setTotalRow(9, 18.873456789);
  const std::string text = written(table);
  EXPECT_NE(text.find("x-sumOfSquares=\"10.1235\""), std::string::npos) << text;
  // The search starts at the residual row, because the regression row before it does carry an F
  // value. It covers the total row as well.
  EXPECT_EQ(text.find("x-fValue", text.find("<X-residual")), std::string::npos) << text;

  Parsed parsed(text);
  ASSERT_GE(parsed.status, 0);
  VEKAnovaTable back;
  ASSERT_EQ(back.readXML(parsed.document, parsed.root()), 0);
  double df = 0, ss = 0, ms = 0, f = 0, p = 0;
  back.getRegressionRow(df, ss, ms, f, p);
  EXPECT_EQ(df, 2);
  // The value set was 10.123456789: writing rounds to six significant digits, so the table read
  // back holds 10.1235 and not the original. The total changes likewise from 18.873456789 to
  // 18.8735.
  EXPECT_EQ(ss, 10.1235);
  EXPECT_EQ(ms, 5.0616);
  EXPECT_EQ(f, 4.25);
  EXPECT_EQ(p, 0.0125);
  back.getTotalRow(df, ss);
  EXPECT_EQ(df, 9);
  EXPECT_EQ(ss, 18.8735);
}

TEST_F(StatisticsTables, AnAnovaReadingThatStopsKeepsTheRowsBefore) {
  Parsed parsed(
      "<E><X-anovaTable><X-regression x-degreeOfFreedom=\"2\" x-sumOfSquares=\"10\" x-meanSquares=\"5\" "
      "x-fValue=\"4\" x-fProbability=\"0.01\"/><X-residual x-degreeOfFreedom=\"7\" x-sumOfSquares=\"8\"/>"
      "<X-total x-degreeOfFreedom=\"9\" x-sumOfSquares=\"18\"/></X-anovaTable></E>");
  VEKAnovaTable table;
  // A value set beforehand, to show that reading does not leave old rows in place: the total is 0
  // afterwards, not 1.
  table.setTotalRow(1, 1);
  // The residual row lacks x-meanSquares, so the reading stops there. The regression row is
  // already stored, and the complete total row after it is not reached.
  EXPECT_EQ(table.readXML(parsed.document, parsed.root()), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 7500);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "x-meanSquares");
  double df = 0, ss = 0, ms = 0, f = 0, p = 0;
  table.getRegressionRow(df, ss, ms, f, p);
  EXPECT_EQ(ms, 5);
  table.getResidualRow(df, ss, ms);
  // The text does give 7 for this row, but a row is stored as a whole or not at all.
  EXPECT_EQ(df, 0);
  table.getTotalRow(df, ss);
  EXPECT_EQ(df, 0);

  Parsed none("<E/>");
  EXPECT_EQ(table.readXML(none.document, none.root()), -2);
  // With the whole element missing, the message names the element instead of an attribute.
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "X-anovaTable");
}

TEST_F(StatisticsTables, ATableOfNumbersAndTextsReadsBackAsTexts) {
  VEKStatTable table;
  table.init(2);
  table.setColumnName(0, "Field");
  table.setColumnName(1, "Estimate");
  table.setStringColumn(0);
  table.setNumericColumn(1);
  table.addString(0, "A&B<C");
  // A null text still takes up a row. It is null in this table, is written as an empty cell and
  // comes back as an empty text.
  table.addString(0, nullptr);
  table.addNumber(1, 0.125);
  table.addNumber(1, -2.5);
  table.addNumber(0, 99);      // not a numeric column: ignored
  table.addString(1, "text");  // not a text column: ignored
  long rows = 0, columns = 0;
  table.getSize(rows, columns);
  // Two entries per column: the two ignored additions must not have lengthened either one.
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  // The arguments are row, then column. Asking a numeric column for a text gives null, and a row
  // out of range gives the number 0.0.
  EXPECT_EQ(table.getString(0, 1), nullptr);
  EXPECT_EQ(table.getNumber(1, 1), -2.5);
  EXPECT_EQ(table.getNumber(5, 1), 0.0);

  const VEKStatTable copy(table);
  // The original is cleared before the copy is written, so a copy that shared its cells would come
  // out empty.
  table.clear();
  const std::string text = written(copy);
  EXPECT_NE(text.find("x-numberOfRows=\"2\""), std::string::npos) << text;
  EXPECT_NE(text.find("A&amp;B&lt;C"), std::string::npos) << text;

  Parsed parsed(text);
  ASSERT_GE(parsed.status, 0);
  VEKStatTable back;
  ASSERT_EQ(back.readXML(parsed.document, parsed.root()), 0);
  EXPECT_EQ(back.getColumnCount(), 2);
  EXPECT_EQ(back.getRowCount(), 2);
  EXPECT_STREQ(back.getColumnName(1).c_str(), "Estimate");
  // Reading makes text columns of all that it finds. The estimate is therefore available as
  // "0.125" through getString, while getNumber gives 0.0 for the same cell.
  EXPECT_EQ(back.isTextColumn(1), 1);
  EXPECT_STREQ(back.getString(0, 0), "A&B<C");
  EXPECT_STREQ(back.getString(1, 0), "");
  EXPECT_STREQ(back.getString(0, 1), "0.125");
  EXPECT_STREQ(back.getString(1, 1), "-2.5");
  EXPECT_EQ(back.getNumber(0, 1), 0.0);
}

TEST_F(StatisticsTables, ReadingTablesOfOtherShapes) {
  struct Case {
    const char* what;
    const char* text;
    short status;
    long columns;
    long rows;
    const char* names;  // names joined by "|"
    const char* cells;  // cells of the rows read, "|" between cells, "/" between rows
  };
  // In the second case the 3 has no column and is dropped, and the second row fills only column a.
  // The row count is then 1, yet the 4 stays readable, which gives "1|2/4|". The two refused texts
  // still leave the header's column in the table.
  const Case cases[] = {
      {"columns counted from the header", "<X-TH><X-THD>a</X-THD><X-THD> b </X-THD><X-THD/></X-TH>"
                                          "<X-TR><X-TRD> 1 </X-TRD><X-TRD>2</X-TRD><X-TRD>3</X-TRD></X-TR>",
       0, 3, 1, "a|b|", "1|2|3"},
      {"cells beyond the columns are dropped, a short row shortens a column",
       "<X-TH><X-THD>a</X-THD><X-THD>b</X-THD></X-TH><X-TR><X-TRD>1</X-TRD><X-TRD>2</X-TRD><X-TRD>3</X-TRD></X-TR>"
       "<X-TR><X-TRD>4</X-TRD></X-TR>",
       0, 2, 1, "a|b", "1|2/4|"},
      {"no rows", "<X-TH><X-THD>a</X-THD></X-TH>", -2, 1, 0, "a", ""},
      {"a row without cells", "<X-TH><X-THD>a</X-THD></X-TH><X-TR/>", -2, 1, 0, "a", ""},
  };
  for (const Case& c : cases) {
    Parsed parsed(std::string("<E><X-StatTable>") + c.text + "</X-StatTable></E>");
    ASSERT_GE(parsed.status, 0) << c.what;
    VEKStatTable table;
    EXPECT_EQ(table.readXML(parsed.document, parsed.root()), c.status) << c.what;
    EXPECT_EQ(table.getColumnCount(), c.columns) << c.what;
    EXPECT_EQ(table.getRowCount(), c.rows) << c.what;
    std::string names, cells;
    for (long i = 0; i < table.getColumnCount(); ++i)
      names += (i ? "|" : "") + std::string(table.getColumnName(i).c_str());
    // The row count can be smaller than the longest column, so the cells themselves are probed, up
    // to eight rows. This relies on getString giving an empty text, not null, beyond the end of a
    // text column.
    long longest = 0;
    for (long i = 0; i < table.getColumnCount(); ++i)
      for (long r = 0; r < 8; ++r)
        if (*table.getString(r, i) != '\0' && r + 1 > longest)
          longest = r + 1;
    for (long r = 0; r < longest; ++r)
      for (long i = 0; i < table.getColumnCount(); ++i)
        cells += (i ? "|" : (r ? "/" : "")) + std::string(table.getString(r, i));
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(cells, c.cells) << c.what;
  }
}

TEST_F(StatisticsTables, ColumnCountsThatAreNoTableAreRefused) {
  // A column count given as an attribute is checked itself, though the header has one good column.
  // A negative count and a huge one are both refused, with the attribute named in the message.
  for (const char* count : {"-1", "2000000000"}) {
    Parsed parsed(std::string("<E><X-StatTable x-numberOfColumns=\"") + count +
                  "\"><X-TH><X-THD>a</X-THD></X-TH><X-TR><X-TRD>1</X-TRD></X-TR></X-StatTable></E>");
    VEKStatTable table;
    EXPECT_EQ(table.readXML(parsed.document, parsed.root()), -2) << count;
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "x-numberOfColumns") << count;
  }
}

TEST_F(StatisticsTables, ANewTableIsEmptyAndWritesAnEmptyHeader) {
  VEKStatTable table;
  EXPECT_EQ(table.getRowCount(), 0);
  EXPECT_EQ(table.getColumnCount(), 0);
  // A column that does not exist is reported as numeric.
  EXPECT_EQ(table.isNumericColumn(3), 1);
  const std::string text = written(table);
  EXPECT_NE(text.find("<X-StatTable x-numberOfRows=\"0\" x-numberOfColumns=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<X-TH/>"), std::string::npos) << text;
  EXPECT_EQ(text.find("X-TR"), std::string::npos) << text;
}

} // namespace
