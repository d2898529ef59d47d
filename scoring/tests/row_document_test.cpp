// Row documents built in SQL with DM_APPLDATA and taken with DM_IMPAPPLDATA: what the single-record
// feeder of the scoring kernels reads from them, and the documents they refuse.
#include "scoring/tests/scoring_fixture.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "db/records/single_record_feeder.h"
#include "db/records/tests/test_sources.h"
#include "platform/appdata/built_row_index.h"

namespace scoring_test {
namespace {

using Values = std::vector<std::string>;

class RowDocumentTest : public ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE PEOPLE (ID INTEGER, AGE DOUBLE, CITY VARCHAR(40))");
    run("INSERT INTO PEOPLE VALUES (1, 0.1, 'Oslo'), (2, -1e300, 'a<b & \"c\" ''d'''), (3, NULL, NULL)");
  }
};

// What a feeder of two numeric fields and a categorical one makes of a row document: its status and
// each field's validity and value (numbers to the bit).
struct FeederReading {
  short rc;
  std::vector<std::string> state; // per field: validity and the value's bits or text
};

class ThreeFieldReader {
public:
  ThreeFieldReader() {
    records_test::registerFields(feeder_, {&n_, &m_, &c_});
    feeder_.open();
  }
  FeederReading read(const std::string& document) {
    FeederReading r{feeder_.setRecordValues(document.c_str()), {}};
    for (VEKNumericField* f : {&n_, &m_}) {
      const double v = f->getValueReal();
      uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      r.state.push_back(f->isValidValue() ? std::to_string(bits) : "invalid");
    }
    r.state.push_back(c_.isValidValue() && c_.getValueText() != nullptr ? c_.getValueText() : "invalid");
    return r;
  }

private:
  VEKNumericField n_{"N", 10, VEK_FT_CONTINUOUS};
  VEKNumericField m_{"M", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField c_{"C", 40, VEK_FT_CATEGORICAL};
  VEKDSingleRecordFeeder feeder_;
};

// The index entry of the row-building library loaded by the database, as the reader looks it up.
VEKBuiltRowIndexFunction builtRowIndexEntry() {
  void* library = dlopen(kVEKBuiltRowIndexLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr)
    return nullptr;
  auto entry = reinterpret_cast<VEKBuiltRowIndexFunction>(dlsym(library, kVEKBuiltRowIndexEntry));
  dlclose(library); // the database keeps it loaded
  return entry;
}

TEST_F(RowDocumentTest, BuiltDocumentsAreWhatTheFeederReads) {
  Values documents = column("SELECT VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('AGE', AGE), 'CITY', CITY) FROM PEOPLE");
  ASSERT_EQ(documents.size(), 3u);
  // A DOUBLE column's number is written as the shortest text that reads back as the same double, the
  // text a literal number gives too.
  EXPECT_EQ(documents[0], "<row><column name=\"AGE\">0.1</column><column name=\"CITY\">Oslo</column></row>");
  EXPECT_EQ(column("SELECT VEKMX.DM_APPLDATA('AGE', 0.1) FROM PEOPLE WHERE ID = 1"),
            (Values{"<row><column name=\"AGE\">0.1</column></row>"}));
  EXPECT_EQ(documents[2], "<row><column name=\"AGE\" null=\"true\"/><column name=\"CITY\" null=\"true\"/></row>");
  VEKNumericField age{"AGE", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField city{"CITY", 40, VEK_FT_CATEGORICAL};
  VEKDSingleRecordFeeder feeder;
  records_test::registerFields(feeder, {&age, &city});
  feeder.open();
  ASSERT_GE(feeder.setRecordValues(documents[0].c_str()), 0) << documents[0];
  EXPECT_EQ(age.getValueReal(), 0.1);
  ASSERT_GE(feeder.setRecordValues(documents[1].c_str()), 0) << documents[1];
  EXPECT_EQ(age.getValueReal(), -1e300);
  EXPECT_STREQ(city.getValueText(), "a<b & \"c\" 'd'");
  ASSERT_GE(feeder.setRecordValues(documents[2].c_str()), 0);
  EXPECT_FALSE(age.isValidValue());
  EXPECT_FALSE(city.isValidValue());
  // The documents score: the apply reads them as its rows.
  insertModel("MODELS", 1, treeModel("model"));
  EXPECT_EQ(column("SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA('C', CITY))) "
                   "FROM PEOPLE P, MODELS M WHERE P.ID = 1"),
            (Values{"Oslo"}));
}

TEST_F(RowDocumentTest, DoubleColumnsReachTheBuilderAsNumbersAndWriteTheSameText) {
  // A DOUBLE column of a table of the FROM list, or one a derived table passes on, resolves DM_APPLDATA
  // to its DOUBLE form: the builder gets the stored double and writes the text the database would have
  // passed for it, and its index holds the double. Where the type cannot be told (an expression, a
  // '*', a compound) and for a text column, the text form writes the same.
  run("CREATE TABLE NUMBERS (ID INTEGER, V DOUBLE, T VARCHAR(40))");
  const double values[] = {0.1,  -1e300, 5e-324, 1.7976931348623157e308, 123456789012345678.0, 2.2250738585072014e-308,
                           1e21, 1e-7,   3,      -2.5,                   4503599627370497.0};
  for (size_t i = 0; i < std::size(values); ++i) {
    char text[64];
    const size_t size = static_cast<size_t>(std::to_chars(text, text + sizeof text, values[i]).ptr - text);
    const std::string number(text, size);
    run(("INSERT INTO NUMBERS VALUES (" + std::to_string(i) + ", " + number + ", '" + number + "')").c_str());
  }
  // The library is loaded by the first statement that calls it.
  ASSERT_EQ(column("SELECT VEKMX.DM_APPLDATA('N', V) FROM NUMBERS WHERE ID = 0").size(), 1u) << last.text;
  const VEKBuiltRowIndexFunction entry = builtRowIndexEntry();
  ASSERT_NE(entry, nullptr);
  struct Form {
    const char* select;
    bool number;  // the builder got the double
  } forms[] = {
      {"SELECT VEKMX.DM_APPLDATA('N', V) FROM NUMBERS WHERE ID = ", true},
      {"SELECT VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('I', ID), 'N', X.V) FROM NUMBERS X WHERE X.ID = ", true},
      {"SELECT VEKMX.DM_APPLDATA('N', D.V) FROM (SELECT ID, V FROM NUMBERS) D WHERE D.ID = ", true},
      {"SELECT VEKMX.DM_APPLDATA('N', W) FROM (SELECT E.ID, E.V AS W FROM (SELECT * FROM NUMBERS) X, (SELECT ID, V "
       "FROM NUMBERS) E WHERE X.ID = E.ID) WHERE ID = ",
       true},
      {"SELECT VEKMX.DM_APPLDATA('N', D.V) FROM (SELECT ID, V + 0 AS V FROM NUMBERS) D WHERE D.ID = ", false},
      {"SELECT VEKMX.DM_APPLDATA('N', D.V) FROM (SELECT * FROM NUMBERS) D WHERE D.ID = ", false},
      {"SELECT VEKMX.DM_APPLDATA('N', D.V) FROM (SELECT ID, V FROM NUMBERS UNION ALL SELECT ID, V FROM NUMBERS "
       "WHERE ID < 0) D WHERE D.ID = ",
       false},
      {"SELECT VEKMX.DM_APPLDATA('N', T) FROM NUMBERS WHERE ID = ", false},
  };
  for (const Form& form : forms) {
    for (size_t i = 0; i < std::size(values); ++i) {
      char text[64];
      const size_t size = static_cast<size_t>(std::to_chars(text, text + sizeof text, values[i]).ptr - text);
      const Values built = column(form.select + std::to_string(i));
      ASSERT_EQ(built.size(), 1u) << form.select << i << ": " << last.text;
      const std::string& document = built[0];
      const std::string element = "<column name=\"N\">" + std::string(text, size) + "</column></row>";
      ASSERT_GE(document.size(), element.size());
      EXPECT_EQ(document.substr(document.size() - element.size()), element) << form.select;
      const VEKBuiltRowIndex* index = entry(document.data(), document.size());
      ASSERT_NE(index, nullptr) << document;
      const VEKBuiltRowElement& last = index->elements[index->count - 1];
      EXPECT_EQ((last.flags & kVEKBuiltRowNumber) != 0, form.number) << form.select << document;
      if (form.number) {
        EXPECT_EQ(std::memcmp(&last.number, &values[i], sizeof values[i]), 0) << document;
      }
    }
  }
  // A missing value is the missing form. A value that is no finite number (a text that does not read as
  // a number, an infinity) never reaches the column: the table refuses it as a cast would.
  run("INSERT INTO NUMBERS VALUES (100, NULL, NULL)");
  EXPECT_EQ(column("SELECT VEKMX.DM_APPLDATA('N', V) FROM NUMBERS WHERE ID = 100"),
            (Values{"<row><column name=\"N\" null=\"true\"/></row>"}));
  struct Refused {
    const char* value;
    const char* sqlstate;
  } refused[] = {{"'abc'", "22018"}, {"''", "22018"}, {"1e999", "22003"}};
  for (const Refused& r : refused) {
    EXPECT_EQ(exec(("INSERT INTO NUMBERS VALUES (101, " + std::string(r.value) + ", NULL)").c_str()), SQL_ERROR)
        << r.value;
    EXPECT_EQ(last.state, r.sqlstate) << r.value << ": " << last.text;
  }
  EXPECT_EQ(column("SELECT COUNT(*) FROM NUMBERS WHERE ID = 101"), (Values{"0"}));
}

TEST_F(RowDocumentTest, ImportTakesRowDocumentsOnly) {
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {
      {"<row><column name=\"A\">1</column></row>", true},
      {" <row/> ", true},
      {"<column name=\"A\" null=\"true\"/><column name=\"B\">x &amp; y</column>", true},
      {"<!DOCTYPE row [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><row><column name=\"A\">&e;</column></row>", false},
      {"<row><column name=\"A\">&e;</column></row>", false},
      {"<row><column name=\"A\"><![CDATA[x]]></column></row>", false},
      {"<row><!-- c --><column name=\"A\">1</column></row>", false},
      {"<row><column>1</column></row>", false},
      {"<row><column name=\"A\">1</column>", false},
      {"just text", false},
  };
  for (const Case& c : cases) {
    std::string literal = c.text;
    for (size_t at = literal.find('\''); at != std::string::npos; at = literal.find('\'', at + 2))
      literal.insert(at, "'");
    SQLRETURN rc = 0;
    Values v = column("SELECT VEKMX.DM_IMPAPPLDATA('" + literal + "') FROM PEOPLE WHERE ID = 1", &rc);
    EXPECT_EQ(rc, c.taken ? SQL_NO_DATA_FOUND : SQL_ERROR) << c.text;
    if (c.taken)
      EXPECT_EQ(v, Values{c.text});
    else
      EXPECT_EQ(last.state, "22018") << c.text << ": " << last.text;
  }
  // A null name is refused; a document that is not one cannot be added to.
  SQLRETURN rc = 0;
  column("SELECT VEKMX.DM_APPLDATA(CAST(NULL AS VARCHAR(10)), 'x') FROM PEOPLE WHERE ID = 1", &rc);
  EXPECT_EQ(last.state, "22004") << last.text;
  column("SELECT VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', 'x') || 'junk', 'B', 'y') FROM PEOPLE WHERE ID = 1", &rc);
  EXPECT_EQ(last.state, "22018") << last.text;
}

TEST_F(RowDocumentTest, RowDocumentsBeyondTheLongestVarcharComeFromALargeObjectWhole) {
  // A CLOB argument resolves to the CLOB form of the import, as the database's promotion order has
  // it; a short text still takes the VARCHAR form, whose limit a long text then meets.
  const std::string padding(40000, 'p');
  const std::string document =
      "<row><column name=\"C\">big</column><column name=\"PAD\">" + padding + "</column></row>";
  run("CREATE TABLE DOCS (ID INTEGER, DOC CLOB(100K))");
  run(("INSERT INTO DOCS VALUES (1, '" + document + "')").c_str());
  insertModel("MODELS", 1, treeModel("m"));
  const std::string length = std::to_string(document.size());
  for (const char* argument : {"D.DOC", "DOC", "CAST(D.DOC AS CLOB(100K))", "CAST(D.DOC AS CLOB)"}) {
    SCOPED_TRACE(argument);
    const std::string imported = std::string("VEKMX.DM_IMPAPPLDATA(") + argument + ")";
    const Values lengths = column("SELECT LENGTH(" + imported + ") FROM DOCS D");
    ASSERT_EQ(lengths.size(), 1u) << last.state << " " << last.text;
    EXPECT_EQ(lengths[0], length);
  }
  EXPECT_EQ(column("SELECT VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_IMPAPPLDATA(D.DOC))) "
                   "FROM DOCS D, MODELS M"),
            Values{"big"})
      << last.state << " " << last.text;
  // A cast to the longest VARCHAR cuts the document to its length: the import reads a document that
  // ends inside an element.
  SQLRETURN rc = 0;
  column("SELECT VEKMX.DM_IMPAPPLDATA(CAST(D.DOC AS VARCHAR(32672))) FROM DOCS D", &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "22018") << last.text;
}

TEST_F(RowDocumentTest, AddingToADocumentChecksEveryDocumentNotBuiltAsItStands) {
  // Documents built by the inner call are extended as they are; anything else, also a built document
  // changed in SQL, is checked first.
  struct Case {
    const char* document;
    const char* result;  // null: refused with 22018
  } cases[] = {
      {"VEKMX.DM_APPLDATA('A', 'x')", "<row><column name=\"A\">x</column><column name=\"B\">y</column></row>"},
      {"REPLACE(VEKMX.DM_APPLDATA('A', 'x'), 'x', '<b/>')", nullptr},
      {"REPLACE(VEKMX.DM_APPLDATA('A', 'x'), 'x', '&e;')", nullptr},
      {"REPLACE(VEKMX.DM_APPLDATA('A', 'x'), '</row>', '')", nullptr},
      {"' <row><column name=\"A\">1</column></row> '",
       "<row><column name=\"A\">1</column><column name=\"B\">y</column></row>"},
      {"'  '", "<row><column name=\"B\">y</column></row>"},
  };
  for (const Case& c : cases) {
    SQLRETURN rc = 0;
    std::string query = std::string("SELECT VEKMX.DM_APPLDATA(") + c.document + ", 'B', 'y') FROM PEOPLE WHERE ID = 1";
    Values v = column(query, &rc);
    if (c.result != nullptr) {
      EXPECT_EQ(v, Values{c.result}) << c.document << ": " << last.text;
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << c.document;
      EXPECT_EQ(last.state, "22018") << c.document << ": " << last.text;
    }
  }
}

TEST_F(RowDocumentTest, OneDocumentExtendedTwiceGivesTwoDocuments) {
  // A document this thread built is extended where it is kept: a second call that adds to the same
  // document, and the document itself read afterwards, must still see it as it was handed back.
  Values v = column("SELECT VEKMX.DM_APPLDATA(D, 'B', 'y') || '|' || VEKMX.DM_APPLDATA(D, 'C', 'z') || '|' || D "
                    "FROM (SELECT ID, VEKMX.DM_APPLDATA('A', CITY) AS D FROM PEOPLE) ORDER BY ID");
  const std::string a[] = {"<column name=\"A\">Oslo</column>",
                           "<column name=\"A\">a&lt;b &amp; &quot;c&quot; &apos;d&apos;</column>",
                           "<column name=\"A\" null=\"true\"/>"};
  ASSERT_EQ(v.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    const std::string d = "<row>" + a[r];
    EXPECT_EQ(v[r], d + "<column name=\"B\">y</column></row>|" + d + "<column name=\"C\">z</column></row>|" + d +
                        "</row>");
  }
}

TEST_F(RowDocumentTest, LocatorFormsBuildTheSameDocuments) {
  run("CREATE FUNCTION ADDLOC(VEKMX.DM_APPLICATIONDATA AS LOCATOR, VARCHAR(128), DOUBLE) RETURNS "
      "VEKMX.DM_APPLICATIONDATA AS LOCATOR EXTERNAL NAME 'vekappdata!udf_double2xml3' LANGUAGE C PARAMETER STYLE SQL "
      "NO SQL NOT FENCED CALLED ON NULL INPUT");
  run("CREATE FUNCTION NEWLOC(VARCHAR(128), VARCHAR(100)) RETURNS VEKMX.DM_APPLICATIONDATA AS LOCATOR "
      "EXTERNAL NAME 'vekappdata!udf_char2xml3NI' LANGUAGE C PARAMETER STYLE SQL NO SQL NOT FENCED CALLED ON NULL INPUT");
  run("CREATE FUNCTION IMPLOC(CLOB(1000) AS LOCATOR) RETURNS VEKMX.DM_APPLICATIONDATA AS LOCATOR "
      "EXTERNAL NAME 'vekappdata!udf_clobImport' LANGUAGE C PARAMETER STYLE SQL NO SQL NOT FENCED");
  EXPECT_EQ(column("SELECT ADDLOC(NEWLOC('CITY', CITY), 'AGE', 42) FROM PEOPLE WHERE ID = 1"),
            (Values{"<row><column name=\"CITY\">Oslo</column><column name=\"AGE\">42</column></row>"}));
  EXPECT_EQ(column("SELECT IMPLOC('<row/>') FROM PEOPLE WHERE ID = 1"), (Values{"<row/>"}));
  SQLRETURN rc = 0;
  column("SELECT IMPLOC('<row>') FROM PEOPLE WHERE ID = 1", &rc);
  EXPECT_EQ(last.state, "22018");
  orx::injectLocatorFailure(orx::LocatorFunction::Append, -973);
  column("SELECT NEWLOC('CITY', CITY) FROM PEOPLE WHERE ID = 1", &rc);
  orx::injectLocatorFailure(orx::LocatorFunction::Append, 0);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("sqludf_append"), std::string::npos) << last.text;
}

// The reader of the scoring functions takes a document this thread's row-building functions wrote,
// byte for byte, from their table of its elements, and any other from its text: both readings set
// the fields alike, to the bit, and report alike.
// Row-building calls nested through their document are taken in one by their library; the same calls
// with each inner call in parentheses are made one by one. Both give the same documents, and the same
// error (state and text) from the same call: nulls, numbers of each kind in the DOUBLE and VARCHAR
// forms, escaped names and values, documents from elsewhere, other routines between the calls, and
// failures at the start, in the middle and at the end of a run.
TEST_F(RowDocumentTest, NestedCallsTakenInOneBuildWhatTheSingleCallsBuild) {
  run("CREATE TABLE MIXED (ID INTEGER, D DOUBLE, I INTEGER, T VARCHAR(40), L VARCHAR(32672))");
  const std::string ampersands(32000, '&');  // escaped five times as long: a few make a document too long
  const std::string insert = "INSERT INTO MIXED VALUES (1, 0.1, 7, 'Oslo', 'a'), (2, -1e300, -5, 'a<b & \"c\" ''d''', '" +
                             ampersands + "'), (3, NULL, NULL, NULL, NULL), (4, 5e-324, 2147483647, '', ''), "
                             "(5, 1.7976931348623157e308, 0, '1e5', 'x')";
  run(insert.c_str());
  using Step = std::pair<std::string, std::string>;  // name and value
  struct Case {
    std::string start;  // the innermost call's document (empty: it starts one from its name and value)
    std::vector<Step> steps;
  };
  const std::string longName = "'" + std::string(129, 'n') + "'";
  const Case cases[] = {
      {"", {{"'A'", "D"}, {"'B'", "I"}, {"'C'", "T"}, {"'D'", "1.5"}, {"'E'", "3"}, {"'F'", "'lit'"}}},
      {"", {{"'A'", "T"}, {"'B'", "CAST(NULL AS DOUBLE)"}, {"'C'", "NULL"}, {"'D'", "D"}}},
      {"", {{"'a<b'", "D"}, {"'x\"y'", "T"}, {"T", "I"}}},
      {"", {{"'A'", "D * 2"}, {"'B'", "-D"}, {"'C'", "CAST(D AS VARCHAR(30))"}, {"'D'", "CAST(I AS DOUBLE)"}}},
      {"", {{"'A'", "I"}, {"'B'", "2.5"}, {"T", "'t'"}, {"'D'", "T"}, {"'E'", "NULL"}, {"'F'", "I"}}},
      // a null name: at the start, in the middle, at the end of a run
      {"", {{"CAST(NULL AS VARCHAR(10))", "D"}, {"'B'", "1"}, {"'C'", "2"}}},
      {"", {{"'A'", "D"}, {"CAST(NULL AS VARCHAR(10))", "1"}, {"'C'", "2"}}},
      {"", {{"'A'", "D"}, {"'B'", "T"}, {"T", "2"}}},
      // a name longer than its parameter: the calls before it are made, then it fails
      {"", {{"'A'", "9e999"}, {"'B'", "1"}, {longName, "2"}, {"'D'", "3"}}},
      {"", {{"'A'", "D"}, {longName, "1"}, {"'C'", "9e999"}}},
      // documents too long (row 2) after a few calls
      {"", {{"'A'", "L"}, {"'B'", "L"}, {"'C'", "L"}, {"'D'", "L"}, {"'E'", "L"}}},
      {"", {{"'A'", "L"}, {"'B'", "L"}, {"'C'", "L"}, {"CAST(NULL AS VARCHAR(10))", "L"}}},
      // documents from elsewhere, and other routines between the calls
      {"' <row/> '", {{"'A'", "D"}, {"'B'", "T"}}},
      {"'<row><column name=\"Z\">z</column></row>'", {{"'A'", "D"}, {"'B'", "I"}, {"'C'", "T"}}},
      {"'junk'", {{"'A'", "D"}, {"'B'", "1"}}},
      {"CAST(NULL AS VARCHAR(10))", {{"'A'", "D"}, {"'B'", "1"}}},
      {"T", {{"'A'", "D"}, {"'B'", "1"}}},  // a different document, or none, on each row
      // a run's first call with a name that changes from row to row, after constant ones
      {"", {{"T", "D"}, {"'B'", "1"}}},
      {"' <row/> '", {{"T", "I"}, {"'B'", "D"}, {"'C'", "T"}}},
      {"VEKMX.DM_IMPAPPLDATA(VEKMX.DM_APPLDATA('Y', T))", {{"'A'", "D"}, {"'B'", "T"}}},
      {"VEKMX.DM_IMPAPPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', D), 'Y', T))", {{"'A'", "I"}}},
  };
  for (const Case& c : cases) {
    std::string nested, single;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      const Step& step = c.steps[k];
      if (k == 0 && c.start.empty()) {
        nested = single = "VEKMX.DM_APPLDATA(" + step.first + ", " + step.second + ")";
        continue;
      }
      nested = "VEKMX.DM_APPLDATA(" + (k == 0 ? c.start : nested) + ", " + step.first + ", " + step.second + ")";
      single = "VEKMX.DM_APPLDATA((" + (k == 0 ? c.start : single) + "), " + step.first + ", " + step.second + ")";
    }
    // Each row on its own, and all rows in one statement (whose constant arguments are set once).
    for (int id = 0; id <= 5; ++id) {
      const std::string where =
          id == 0 ? std::string(" FROM MIXED ORDER BY ID") : " FROM MIXED WHERE ID = " + std::to_string(id);
      SQLRETURN nestedRc = 0, singleRc = 0;
      const Values one = column("SELECT LENGTH(" + nested + ") || ':' || " + nested + where, &nestedRc);
      const orx_test::Diag nestedDiag = last;
      const Values other = column("SELECT LENGTH(" + single + ") || ':' || " + single + where, &singleRc);
      EXPECT_EQ(one, other) << nested << " row " << id;
      EXPECT_EQ(nestedRc, singleRc) << nested << " row " << id;
      EXPECT_EQ(nestedDiag.state, last.state) << nested << " row " << id;
      EXPECT_EQ(nestedDiag.text, last.text) << nested << " row " << id;
    }
  }
  // What the calls build, and how they fail, for a few of the cases above.
  EXPECT_EQ(column("SELECT VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', D), 'B', I), 'C', T) "
                   "FROM MIXED WHERE ID = 1"),
            Values{"<row><column name=\"A\">0.1</column><column name=\"B\">7</column>"
                   "<column name=\"C\">Oslo</column></row>"});
  const struct {
    std::string query;
    const char* state;
  } failures[] = {
      {"VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', L), 'B', L), 'C', L), 'D', L) "
       "FROM MIXED WHERE ID = 2", "22001"},
      {"VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', D), " + longName + ", 1), 'C', 2) "
       "FROM MIXED WHERE ID = 1", "22001"},
      {"VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', D), 'B', 9e999), 'C', 2) FROM MIXED WHERE ID = 1",
       "22003"},
  };
  for (const auto& f : failures) {
    SQLRETURN rc = 0;
    column("SELECT " + f.query, &rc);
    EXPECT_EQ(rc, SQL_ERROR) << f.query;
    EXPECT_EQ(last.state, f.state) << f.query << ": " << last.text;
  }
}

TEST_F(RowDocumentTest, BuiltDocumentsReadFromTheirIndexAsFromTheirText) {
  const char* const documents[] = {
      // Numbers of every form, as doubles (their shortest texts) and as texts.
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', 0.1), 'M', 3), 'C', CITY)",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', 5e-324), 'M', 1.7976931348623157e308)",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', 123456789012345678), 'M', -2.5e-7)",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', -0.0), 'M', 1e21)",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', AGE), 'M', '1,5')",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', ' 7'), 'M', '1e400')",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', '.5'), 'M', '+3')",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', '0012345678901234567890'), 'M', '4.9e-324')",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', 'abc'), 'M', '')",
      // Missing values, escapes, names twice, names the reader does not know.
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', CAST(NULL AS DOUBLE)), 'C', CITY)",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', 1), 'C', 'a<b & c')",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('N', 1), 'N', 2), 'C', 'x')",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('Z', 1), 'N&', 2), 'M', 8)",
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('C', 'only'), 'M', 9)",
  };
  ASSERT_EQ(column("SELECT VEKMX.DM_APPLDATA('N', 1) FROM PEOPLE WHERE ID = 1").size(), 1u) << last.text;
  const VEKBuiltRowIndexFunction entry = builtRowIndexEntry();
  ASSERT_NE(entry, nullptr);
  ThreeFieldReader indexed, text;
  for (const char* expression : documents) {
    for (int id = 1; id <= 3; ++id) {
      const std::string query = std::string("SELECT ") + expression + " FROM PEOPLE WHERE ID = " + std::to_string(id);
      Values built = column(query);
      ASSERT_EQ(built.size(), 1u) << query << ": " << last.text;
      const std::string& document = built[0];
      SCOPED_TRACE(document);
      // Built last by this thread: indexed. Any change, however small, is another document.
      ASSERT_NE(entry(document.data(), document.size()), nullptr);
      for (const std::string& other : {document + " ", " " + document, document.substr(0, document.size() - 1),
                                       document.substr(0, document.size() - 6) + "</row >"})
        EXPECT_EQ(entry(other.data(), other.size()), nullptr) << other;
      const FeederReading fromIndex = indexed.read(document);
      // Four new documents push it out of what the library remembers: then it is read as text.
      column("SELECT VEKMX.DM_APPLDATA('X', 'a') || VEKMX.DM_APPLDATA('X', 'b') || VEKMX.DM_APPLDATA('X', 'c') || "
             "VEKMX.DM_APPLDATA('X', 'd') FROM PEOPLE WHERE ID = 1");
      ASSERT_EQ(entry(document.data(), document.size()), nullptr);
      const FeederReading fromText = text.read(document);
      EXPECT_EQ(fromIndex.rc, fromText.rc);
      EXPECT_EQ(fromIndex.state, fromText.state);
    }
  }
}

} // namespace
} // namespace scoring_test
