// The mining-data value: parsing, the column operations with their messages, the where clause and the
// generated logical data specification, on documents as users and the describe procedure write them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/mining_data.h"

namespace {

// Builds mining-data documents from literal XML and checks what the class answers: return code,
// message id, output arguments and the XML it writes back. A test gets its document from make,
// already parsed or still raw, calls operations on it and often compares the whole result through
// text. Nothing is shared between tests, but within one the calls build on each other, since a
// change stays in the document and later checks rely on it. The return codes checked are 0 for
// success and -2 for failure, except that the find operations return 1 or 0 for found or not.
class MiningDataTest : public ::testing::Test {
protected:
  // Pass false for parse when a test needs the raw state or expects parsing to fail. The checks
  // here are non-fatal, so a failed parse is reported and the test still goes on with the
  // document.
  std::unique_ptr<VEKDMMiningData> make(const std::string& xml, bool parse = true) {
    short rc = 0;
    auto d = std::make_unique<VEKDMMiningData>(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_test"),
                                               VEKString::getDefaultLocale(), VEKString(), VEKString(xml.c_str()));
    EXPECT_EQ(rc, 0);
    if (parse) {
      EXPECT_EQ(d->parse(), 0) << d->getErrorMsg().c_str();
    }
    return d;
  }
  // Usable only where writing must succeed, because it expects a zero code. For a text that failed
  // to parse, buildXml sets a negative code, so such tests call it directly.
  static std::string text(VEKDMMiningData& d) {
    short rc = 0;
    std::string out = d.buildXml(rc).c_str();
    EXPECT_EQ(rc, 0);
    return out;
  }
};

// Three columns as the describe procedure writes them: CUSTNO with an alias, AGE and NAME without.
const char kCustomers[] =
    "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"BANK.CUSTOMERS\">"
    "<Column name=\"CUSTNO\" alias=\"ID\" sqlType=\"INTEGER\"/><Column name=\"AGE\" sqlType=\"DECIMAL\"/>"
    "<Column name=\"NAME\" sqlType=\"VARCHAR\"/></MiningData></DataMining>";

TEST_F(MiningDataTest, EmptyTextsStandForEmptyDocuments) {
  auto d = make("", false);
  EXPECT_EQ(text(*d), "<DataMining></DataMining>");
  // Parsed, it is that document: no MiningData and no columns, which is not an error.
  auto p = make("", true);
  // Starts at -1 so that the 0 below proves the count was really written.
  long count = -1;
  EXPECT_EQ(p->getNOColumns(&count), 0);
  EXPECT_EQ(count, 0);
  short rc = 0;
  p->getMiningData(rc);
  // The absent element is reported through rc alone; no message is raised for it, as the id of 0
  // shows.
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(p->getErrorMsgId(), 0);
}

TEST_F(MiningDataTest, ATaskDocumentGivesItsFirstTasksFirstData) {
  auto d = make("<DataMining><MiningTask trainData=\"A\"><MiningData name=\"A\" tableName=\"T1\">"
                "<Column name=\"X\" alias=\"X\"/></MiningData><MiningData name=\"B\" tableName=\"T2\"/>"
                "</MiningTask><MiningTask trainData=\"C\"><MiningData name=\"C\" tableName=\"T3\"/></MiningTask>"
                "</DataMining>");
  // The task element, its second data element B and the whole second task are gone. The writer
  // also has its own form: alias comes before name, and the self-closed column becomes a start and
  // end tag, so expected texts can't be copied from the input.
  EXPECT_EQ(text(*d), "<DataMining><MiningData name=\"A\" tableName=\"T1\"><Column alias=\"X\" name=\"X\"></Column>"
                      "</MiningData></DataMining>");
}

TEST_F(MiningDataTest, ReadingAnUnparsedDocumentFailsWith1111) {
  auto d = make(kCustomers, false);
  VEKString name;
  EXPECT_EQ(d->getColumnName(1, name), -2);
  EXPECT_EQ(d->getErrorMsgId(), 1111);
  VEKString where("kept");
  long whereNull = 0;
  // The indicator turns to -1 on failure too, so the return code is what separates an unparsed
  // document from one without a where clause.
  EXPECT_EQ(d->getWhereClause(where, &whereNull), -2);
  EXPECT_EQ(whereNull, -1);
  // The search does not fail on an unparsed document as the getters do: it finds nothing and
  // overwrites the 7 with 0.
  long position = 7;
  EXPECT_EQ(d->findColumnByName("AGE", &position), 0);
  EXPECT_EQ(position, 0);
  // A changing operation parses on demand.
  EXPECT_EQ(d->setWhereClause("AGE > 20", 0), 0);
  // The same getter family works now because setWhereClause has parsed the text; all 3 columns are
  // there.
  EXPECT_EQ(d->getNOColumns(&position), 0);
  EXPECT_EQ(position, 3);
}

TEST_F(MiningDataTest, ParseFailuresKeepTheTextAndRaiseTheirMessage) {
  // A mismatched end tag has its own message, 1182. A document cut off before its end, plain text
  // and a document type declaration share 1180.
  struct Case {
    const char* xml;
    long message;
  } cases[] = {
      {"<DataMining><MiningData tableName=\"T\"></DataMining>", 1182},
      {"<DataMining><MiningData tableName=\"T\"/>", 1180},
      {"not a document", 1180},
      {"<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><DataMining/>", 1180},
  };
  for (const Case& c : cases) {
    auto d = make(c.xml, false);
    EXPECT_EQ(d->parse(), -2) << c.xml;
    EXPECT_EQ(d->getErrorMsgId(), c.message) << c.xml;
    short rc = 0;
    EXPECT_EQ(std::string(d->buildXml(rc).c_str()), c.xml);
    EXPECT_LT(rc, 0);
  }
  // An unknown element is skipped with warning 1184; the document is read.
  auto d = make("<DataMining><MiningData tableName=\"T\"><Remark/></MiningData></DataMining>", false);
  // A zero return with a message id set is a warning, so callers must judge success by the return
  // code and not by the id.
  EXPECT_EQ(d->parse(), 0);
  EXPECT_EQ(d->getErrorMsgId(), 1184);
  EXPECT_EQ(std::string(d->getExternalMsgId().c_str()), "01HM0");
}

TEST_F(MiningDataTest, ColumnNamesByPosition) {
  auto d = make(kCustomers);
  VEKString name;
  EXPECT_EQ(d->getColumnName(3, name), 0);
  EXPECT_STREQ(name.c_str(), "NAME");
  // Positions count from 1, so 0 is below the range and 4 is above it for three columns; each side
  // has its own message.
  EXPECT_EQ(d->getColumnName(0, name), -2);
  EXPECT_EQ(d->getErrorMsgId(), 1104);
  EXPECT_EQ(d->getColumnName(4, name), -2);
  EXPECT_EQ(d->getErrorMsgId(), 1103);
  EXPECT_NE(std::string(d->getErrorMsg().c_str()).find("4 is greater than the number of columns 3"), std::string::npos)
      << d->getErrorMsg().c_str();
  // Without a column list the count is 0.
  auto e = make("<DataMining><MiningData tableName=\"T\"/></DataMining>");
  EXPECT_EQ(e->getColumnName(1, name), -2);
  EXPECT_NE(std::string(e->getErrorMsg().c_str()).find("1 is greater than the number of columns 0"), std::string::npos);
}

TEST_F(MiningDataTest, SetColumnsDefaultsAliasesAndRefusesCollisions) {
  auto d = make(kCustomers);
  EXPECT_EQ(d->setColumns("<Column name=\"A\"/><Column name=\"B\" sqlType=\"REAL\"/>"), 0);
  VEKString alias;
  EXPECT_EQ(d->getFldAlias("A", alias), 0);
  EXPECT_STREQ(alias.c_str(), "A");
  EXPECT_EQ(d->getFldAlias("B", alias), 0);
  EXPECT_STREQ(alias.c_str(), "B");
  // Taken after the successful replacement, so the loop can show that a refused list leaves the
  // columns A and B whole, even where its first column was acceptable.
  const std::string before = text(*d);
  EXPECT_NE(before.find("tableName=\"BANK.CUSTOMERS\""), std::string::npos);
  // Names and aliases share one set of labels across columns. In the second list X would mean both
  // the first column, by alias, and the second, by name.
  const char* refused[] = {
      "<Column name=\"A\"/><Column name=\"C\" alias=\"A\"/>",  // alias equal to an earlier name
      "<Column name=\"A\" alias=\"X\"/><Column name=\"X\"/>",  // name equal to an earlier alias
      "<Column name=\"A\"/><Column name=\"A\" alias=\"Z\"/>",  // the same name twice
      "<Column alias=\"A\"/>",                                 // no name
      "<Column name=\"A\"",                                    // not a column list
      "</MiningData><MiningData tableName=\"X\">",             // markup that closes the wrapper
  };
  for (const char* columns : refused) {
    EXPECT_EQ(d->setColumns(columns), -2) << columns;
    EXPECT_EQ(d->getErrorMsgId(), 1106) << columns;
    EXPECT_EQ(text(*d), before) << columns;
  }
  // An empty list removes the columns.
  EXPECT_EQ(d->setColumns(""), 0);
  long count = -1;
  EXPECT_EQ(d->getNOColumns(&count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(MiningDataTest, AliasesAreSetResetAndKeptUnique) {
  auto d = make(kCustomers);
  VEKString alias;
  EXPECT_EQ(d->getFldAlias("AGE", alias), 0);
  EXPECT_STREQ(alias.c_str(), "AGE");  // no alias: the name
  EXPECT_EQ(d->getFldAlias("NOSUCH", alias), -2);
  EXPECT_EQ(d->getErrorMsgId(), 1105);
  // A column's own name is refused as an explicit alias; going back to the name takes the null
  // indicator used at the end of this test.
  EXPECT_EQ(d->setFldAlias("AGE", "AGE", 0), -2);  // its own name
  EXPECT_EQ(d->getErrorMsgId(), 1101);
  EXPECT_EQ(d->setFldAlias("AGE", "ID", 0), -2);  // another column's alias
  EXPECT_EQ(d->setFldAlias("AGE", "NAME", 0), -2);  // another column's name
  EXPECT_EQ(d->setFldAlias("NOSUCH", "Q", 0), -2);
  EXPECT_EQ(d->getErrorMsgId(), 1105);
  EXPECT_EQ(d->setFldAlias("AGE", "YEARS", 0), 0);
  EXPECT_EQ(d->getFldAlias("AGE", alias), 0);
  EXPECT_STREQ(alias.c_str(), "YEARS");
  long position = 0;
  // The result is 1 for found, not a status, and the position counts from 1: AGE is the second
  // column.
  EXPECT_EQ(d->findColumnByAlias("YEARS", &position), 1);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(d->findColumnByAlias("NAME", &position), 1);  // no alias: found by its name
  EXPECT_EQ(position, 3);
  // An alias hides the column's name from this search, so CUSTNO is found only as ID.
  EXPECT_EQ(d->findColumnByAlias("CUSTNO", &position), 0);  // it has the alias ID
  // A null alias resets it to the column's name, whatever text comes along.
  EXPECT_EQ(d->setFldAlias("CUSTNO", "ignored", -1), 0);
  EXPECT_EQ(d->getFldAlias("CUSTNO", alias), 0);
  EXPECT_STREQ(alias.c_str(), "CUSTNO");
}

TEST_F(MiningDataTest, WhereClauseIsSetReadAndRemoved) {
  auto d = make(kCustomers);
  // A missing clause is no error: the call returns 0, sets the indicator to -1 and leaves this
  // text as it was.
  VEKString where("untouched");
  long whereNull = 0;
  EXPECT_EQ(d->getWhereClause(where, &whereNull), 0);
  EXPECT_EQ(whereNull, -1);
  EXPECT_STREQ(where.c_str(), "untouched");
  EXPECT_EQ(d->setWhereClause("AGE > 20 AND NAME <> 'x'", 0), 0);
  EXPECT_EQ(d->getWhereClause(where, &whereNull), 0);
  EXPECT_EQ(whereNull, 0);
  EXPECT_STREQ(where.c_str(), "AGE > 20 AND NAME <> 'x'");
  // Escaping exists only in the written XML; the getter above returned the clause with its plain
  // characters.
  EXPECT_NE(text(*d).find("whereClause=\"AGE &gt; 20 AND NAME &lt;&gt; &apos;x&apos;\""), std::string::npos)
      << text(*d);
  EXPECT_EQ(d->setWhereClause("ignored", -1), 0);
  EXPECT_EQ(text(*d).find("whereClause"), std::string::npos);
  // defMiningData drops the columns and keeps name and where clause.
  auto e = make("<DataMining><MiningData name=\"N\" tableName=\"T\" whereClause=\"A=1\"><Column name=\"A\" "
                "alias=\"A\"/></MiningData></DataMining>");
  EXPECT_EQ(e->defMiningData("S.U"), 0);
  EXPECT_EQ(text(*e), "<DataMining><MiningData name=\"N\" tableName=\"S.U\" whereClause=\"A=1\"></MiningData>"
                      "</DataMining>");
}

TEST_F(MiningDataTest, LogicalDataSpecFollowsTheColumnTypes) {
  // The four columns cover each outcome: INTEGER and DECIMAL give numerical, VARCHAR and a missing
  // type give categorical. Fields take the alias where there is one, so A appears as N1 while B
  // keeps its name.
  auto d = make("<DataMining><MiningData tableName=\"T\"><Column name=\"A\" alias=\"N1\" sqlType=\"INTEGER\"/>"
                "<Column name=\"B\" sqlType=\"DECIMAL\"/><Column name=\"C\" alias=\"C1\" sqlType=\"VARCHAR\"/>"
                "<Column name=\"D\"/></MiningData></DataMining>");
  VEKString xml("stale");
  EXPECT_EQ(d->genLogDataSpec(xml), 0);
  EXPECT_STREQ(xml.c_str(),
               "<LogicalDataSpec><MiningField name=\"N1\" type=\"numerical\"></MiningField><MiningField "
               "name=\"B\" type=\"numerical\"></MiningField><MiningField name=\"C1\" type=\"categorical\">"
               "</MiningField><MiningField name=\"D\" type=\"categorical\"></MiningField></LogicalDataSpec>");
  auto e = make("<DataMining><MiningData tableName=\"T\"/></DataMining>");
  // xml still holds the specification from the first document, so the empty text below proves that
  // a failing call clears its output, unlike getWhereClause with no clause.
  EXPECT_EQ(e->genLogDataSpec(xml), -2);
  EXPECT_EQ(e->getErrorMsgId(), 1102);
  EXPECT_STREQ(xml.c_str(), "");
}

} // namespace
