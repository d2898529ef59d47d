// Lookup tables read from parameter streams against a real ORX database file: discretizations
// (registration, a second one of the same name, bad field blocks) and the "discr" computed fields
// over them; value mappings over a 3 x 4 price table and the "value" computed fields that use them;
// name mappings; taxonomy paths; item constraints with their debug dump.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/discretization.h"
#include "db/records/input_description.h"
#include "db/records/taxonomy.h"
#include "db/records/tests/orx_fixture.h"
#include "db/records/value_mapping.h"

namespace {

// The data-source block of a TESTDB table; columns as "NAME kind" pairs.
std::string block(const char* table, std::vector<std::string> columns) {
  // The caller supplies the columns in the order they are to appear; numberOfColumns is taken from
  // the list, so count and columns can't disagree.
  std::string out = std::string("datatype ORX\ndbname TESTDB\nend-of-database-setting\ntable ") + table +
                    "\nnumberOfColumns " + std::to_string(columns.size()) + "\n";
  for (const std::string& c : columns) {
    // Splits at the first blank: "B cont" becomes the line "B", the line "cont single" and an
    // empty line.
    const size_t blank = c.find(' ');
    out += c.substr(0, blank) + "\n" + c.substr(blank + 1) + " single\n\n";
  }
  return out + "endofORXsettings\n";
}

// An input description of a table without computed fields or filter.
std::string description(const char* name, const char* table, std::vector<std::string> columns) {
  // Both counts at the end are 0, so a reader of this text finds the end of the input description
  // here, and callers can append the lines of their own table.
  return std::string(name) + "\n" + block(table, std::move(columns)) +
         "computed-fields 0\nrecord-filter-disjunctions 0\n";
}

// Fixture that fills small tables with rows chosen for their edge cases. Its helpers build
// parameter texts from block and description, read them back, and return plain strings or codes to
// compare.
class MappingStreamTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    // The auxiliary buffer belongs to the class VEKBuffer and not to a stream, so text left in it
    // could carry over from one test or stream to the next.
    VEKBuffer::clearAuxBuffer();
    run("CREATE TABLE BANDS (B DOUBLE, F CHAR(1), V VARCHAR(8), N DOUBLE)");
    // The boundaries are out of order on purpose, 20 before 10. The row without a boundary gives
    // the default value, and "dup" repeats boundary 10 with another flag and value.
    run("INSERT INTO BANDS VALUES (20, '=', 'mid', 2), (10, '<', 'low', 1), (NULL, '', 'high', 3), "
        "(10, '=', 'dup', 9)");
    run("CREATE TABLE PEOPLE (ID INTEGER, AGE DOUBLE, REGION VARCHAR(8), SIZE VARCHAR(4))");
    // The ages lie just below, on and just above the boundaries 10 and 20; the last person has
    // neither an age nor a region.
    run("INSERT INTO PEOPLE VALUES (1, 9.5, 'north', 'S'), (2, 10, 'south', 'XL'), "
        "(3, 20, 'east', 'M'), (4, 20.5, 'west', 'S'), (5, NULL, NULL, 'L')");
    run("CREATE TABLE PRICES (REGION VARCHAR(8), SIZE VARCHAR(4), PRICE DOUBLE)");
    std::string rows;
    const char* regions[] = {"north", "south", "east"};
    const char* sizes[] = {"S", "M", "L", "XL"};
    // The price is 10 * (r + 1) + s, which makes region and size readable from the result: south
    // is r = 1 and XL is s = 3, so their price is 23.
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 4; ++s)
        rows += std::string(rows.empty() ? "" : ", ") + "('" + regions[r] + "', '" + sizes[s] + "', " +
                std::to_string(10 * (r + 1) + s) + ")";
    run("INSERT INTO PRICES VALUES " + rows);
    // This table stays empty; the taxonomy test works with its column descriptions alone.
    run("CREATE TABLE TAX (CHILD VARCHAR(8), PARENT VARCHAR(8), DEPTH INTEGER)");
  }
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    OrxTest::TearDown();
  }

  // The text stops after the value-field keyword, and the caller appends the field: "V\n" for the
  // texts or "N\n" for the numbers of the bands.
  std::string bands(const char* name) {
    return description(name, "BANDS", {"B cont", "F cat", "V cat", "N num"}) +
           "boundary-field\nB\ninterval-flag-field\nF\nvalue-field\n";
  }

  // Reads PEOPLE with the given computed fields; the values of field per record ("-" missing).
  std::vector<std::string> people(const std::string& computed, const char* field, short* rcOut = nullptr) {
    VEKBuffer::clearAuxBuffer();
    // The computed text must bring its own "computed-fields" line with the count, since it stands
    // directly between the table block and the filter line.
    std::istringstream in("P\n" + block("PEOPLE", {"ID num", "AGE cont", "REGION cat", "SIZE cat"}) +
                          computed + "record-filter-disjunctions 0\n");
    VEKDataSourceInput* read = nullptr;
    const short rc = vekReadInputDescription(in, read, VEK_CT_1);
    // Takes over the pointer before the code is looked at, so a source is also freed on the early
    // return.
    std::unique_ptr<VEKDataSourceInput> source(read);
    if (rcOut != nullptr)
      *rcOut = rc;
    std::vector<std::string> out;
    // After a refusal there is no source to open; the caller gets an empty list and learns the
    // reason from rcOut and the last message.
    if (rc < 0)
      return out;
    EXPECT_EQ(0, source->open());
    // One lookup is enough, because each record changes the value of the same field object. The
    // name must exist in the input, as the result is used unchecked.
    VEKField* f = source->findField(field);
    while (source->getNextRecord()) {
      if (!f->isValidValue())
        out.push_back("-");
      else if (f->isNumericField())
        out.push_back(std::to_string(static_cast<long>(f->getValueReal())));
      else
        out.push_back(f->getValueText());
    }
    source->close();
    return out;
  }

  // A computed field of PEOPLE that the input description refuses: message number and first
  // argument.
  struct Refusal {
    const char* computed;
    long message;
    const char* arg1;
  };
  // Puts the line "computed-fields 1" before the given text, so a case describes exactly one
  // computed field. The local code starts at 0, so the -2 has to come from the reading.
  void expectRefused(const std::vector<Refusal>& refusals, const char* field) {
    for (const Refusal& c : refusals) {
      SCOPED_TRACE(c.computed);
      short read = 0;
      people(std::string("computed-fields 1\n") + c.computed, field, &read);
      EXPECT_EQ(-2, read);
      EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
      EXPECT_STREQ(c.arg1, VEKMsg::getLastMessageArg1().c_str());
    }
  }

  // Returns the object even when rc tells of an error. A registered discretization is found by
  // name as this very object, so the caller has to keep the pointer for as long as computed fields
  // use the name.
  std::unique_ptr<VEKDDiscretization> discretization(const std::string& text, short& rc) {
    VEKBuffer::clearAuxBuffer();
    // Clears the last message so that the number checked afterwards comes from this construction.
    VEKMsg::resetMessage();
    std::istringstream in(text);
    return std::make_unique<VEKDDiscretization>(rc, in);
  }
};

TEST_F(MappingStreamTest, DiscretizationRegistersOnceAndComputesAtTheBoundaries) {
  short rc = -1;
  auto first = discretization(bands("AGE-BANDS") + "V\n", rc);
  ASSERT_EQ(0, rc) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(first.get(), VEKDDiscretization::get("AGE-BANDS"));
  EXPECT_EQ(nullptr, VEKDDiscretization::get("never registered"));
  // Held in a variable although no line reads it again: the computed field over AGE-NUMBERS
  // further down needs the registered object.
  auto numeric = discretization(bands("AGE-NUMBERS") + "N\n", rc);
  ASSERT_EQ(0, rc);

  // A second discretization of that name is refused; the first stays registered.
  auto second = discretization(bands("AGE-BANDS") + "N\n", rc);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2013, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("AGE-BANDS", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_EQ(first.get(), VEKDDiscretization::get("AGE-BANDS"));
  // Destroying the refused object must leave the entry alone, since it stands for the first object
  // under the same name.
  second.reset();
  EXPECT_EQ(first.get(), VEKDDiscretization::get("AGE-BANDS"));

  // 9.5 < 10 (open), 10 and 20 belong to (10, 20], 20.5 to the default; a missing AGE is missing.
  // The second row of boundary 10 ("dup") is never used.
  EXPECT_EQ((std::vector<std::string>{"low", "mid", "mid", "high", "-"}),
            people("computed-fields 1\nBAND\ncat single\ndiscr\nAGE-BANDS\nFAGE\n", "BAND"));
  // The same bands with numbers as values: N holds 1, 2 and 3 where V holds low, mid and high, so
  // a continuous field can take them.
  EXPECT_EQ((std::vector<std::string>{"1", "2", "2", "3", "-"}),
            people("computed-fields 1\nBAND\ncont single\ndiscr\nAGE-NUMBERS\nFAGE\n", "BAND"));
  // The argument is the constant 25, above the last boundary, so the default "high" comes for all
  // five people, even for the one whose AGE is missing.
  EXPECT_EQ((std::vector<std::string>{"high", "high", "high", "high", "high"}),
            people("computed-fields 1\nBAND\ncat single\ndiscr\nAGE-BANDS\nCcont 25\n", "BAND"));

  // Refused in turn: a categorical field and a categorical constant as argument, a categorical
  // result over numeric values, a multiple-valued result, and a name that isn't registered. The
  // first argument of the message is the input "P", the computed field or the unknown name.
  expectRefused({{"BAND\ncat single\ndiscr\nAGE-BANDS\nFREGION\n", 2163, "P"},
                 {"BAND\ncat single\ndiscr\nAGE-BANDS\nCcat x\n", 2163, "P"},
                 {"BAND\ncat single\ndiscr\nAGE-NUMBERS\nFAGE\n", 2035, "BAND"},
                 {"BAND\ncat multiple\ndiscr\nAGE-BANDS\nFAGE\n", 2034, "BAND"},
                 {"BAND\ncat single\ndiscr\nNO-BANDS\nFAGE\n", 2017, "NO-BANDS"}},
                "BAND");
}

TEST_F(MappingStreamTest, DiscretizationFieldErrorsAreNotRegistered) {
  // Each tail has one mistake: a categorical boundary, a numeric flag, a value field that isn't a
  // column, and a wrong keyword. The second message argument names the field at fault or, for the
  // keyword, the one that was expected.
  const struct {
    const char* tail;
    long message;
    const char* arg2;
  } cases[] = {
      {"boundary-field\nV\ninterval-flag-field\nF\nvalue-field\nV\n", 2163, "V"},
      {"boundary-field\nB\ninterval-flag-field\nN\nvalue-field\nV\n", 2032, "N"},
      {"boundary-field\nB\ninterval-flag-field\nF\nvalue-field\nW\n", 2009, "W"},
      {"boundary-field\nB\nflag-field\nF\nvalue-field\nV\n", 2001, "interval-flag-field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    short rc = 0;
    auto d = discretization(description("BROKEN", "BANDS", {"B cont", "F cat", "V cat", "N num"}) + c.tail, rc);
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ(c.arg2, VEKMsg::getLastMessageArg2().c_str());
    // Checked while the broken object still exists, so the name is absent because it was never
    // entered and not because a destructor took it out.
    EXPECT_EQ(nullptr, VEKDDiscretization::get("BROKEN"));
  }
}

TEST_F(MappingStreamTest, ValueMappingFromAStreamServesValueFields) {
  VEKBuffer::clearAuxBuffer();
  VEKMsg::resetMessage();
  short rc = -1;
  std::istringstream in(description("PRICE-LIST", "PRICES", {"REGION cat", "SIZE cat", "PRICE num"}) +
                        "argument-fields 2\nREGION\nSIZE\nvalue-field\nPRICE\n");
  VEKDValueMapping prices(rc, in);
  ASSERT_EQ(0, rc) << VEKMsg::getLastMessage().c_str();
  EXPECT_STREQ("PRICE-LIST", prices.getName());
  // A value mapping is entered under its name by this separate call, whereas a discretization
  // registers while it is constructed.
  ASSERT_EQ(0, VEKDValueMapping::registerAs("PRICE-LIST", &prices));

  // north/S 10, south/XL 23, east/M 31; west never occurs and a missing REGION matches nothing.
  EXPECT_EQ((std::vector<std::string>{"10", "23", "31", "-", "-"}),
            people("computed-fields 1\nPRICE\ncont single\nvalue\nPRICE-LIST\nFREGION\nFSIZE\n", "PRICE"));
  // The default takes the place of both kinds of miss, the region west without a price and the
  // missing REGION.
  EXPECT_EQ((std::vector<std::string>{"10", "23", "31", "-1", "-1"}),
            people("computed-fields 1\nPRICE\ncont single\nvalue\nPRICE-LIST\ndefault-value\n-1\n"
                   "FREGION\nFSIZE\n",
                   "PRICE"));
  // A constant argument: every record asks for east with its own size.
  EXPECT_EQ((std::vector<std::string>{"30", "33", "31", "30", "32"}),
            people("computed-fields 1\nPRICE\ncont single\nvalue\nPRICE-LIST\nCcat east\nFSIZE\n", "PRICE"));

  // Refused in turn: an unregistered mapping, a continuous argument where the mapping has a
  // categorical one, an unknown argument field, a multiple-valued result, and a categorical result
  // over numeric values.
  expectRefused({{"PRICE\ncont single\nvalue\nPRICE-BOOK\nFREGION\nFSIZE\n", 2016, "PRICE-BOOK"},
                 {"PRICE\ncont single\nvalue\nPRICE-LIST\nFAGE\nFSIZE\n", 2020, "P"},
                 {"PRICE\ncont single\nvalue\nPRICE-LIST\nFREGION\nFCOLOUR\n", 2009, "P"},
                 {"PRICE\ncont multiple\nvalue\nPRICE-LIST\nFREGION\nFSIZE\n", 2021, "PRICE"},
                 {"PRICE\ncat single\nvalue\nPRICE-LIST\nFREGION\nFSIZE\n", 2022, "PRICE"}},
                "PRICE");
}

TEST_F(MappingStreamTest, ValueMappingStreamErrors) {
  // Covers unknown argument and value columns, a wrong keyword, and a negative count, which is
  // answered like a wrong keyword with 2001.
  const struct {
    const char* tail;
    long message;
  } cases[] = {
      {"argument-fields 2\nREGION\nCOLOUR\nvalue-field\nPRICE\n", 2009},
      {"argument-fields 1\nREGION\nvalue-field\nCOST\n", 2009},
      {"arguments 1\nREGION\nvalue-field\nPRICE\n", 2001},
      {"argument-fields -1\nvalue-field\nPRICE\n", 2001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    short rc = 0;
    std::istringstream in(description("PL", "PRICES", {"REGION cat", "SIZE cat", "PRICE num"}) + c.tail);
    VEKDValueMapping mapping(rc, in);
    EXPECT_EQ(-2, rc);
    // The object keeps the code as its status, so a mapping that failed can still be recognized
    // once rc is gone.
    EXPECT_EQ(-2, mapping.getStatus());
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
  }
}

TEST_F(MappingStreamTest, NameMappingFromAStream) {
  // The price column is continuous in this description and is refused in both roles, with 2010 as
  // argument and 2032 as description. The message 0 of the good case is never compared.
  const struct {
    const char* tail;
    short rc;
    long message;
  } cases[] = {
      {"argument-field\nREGION\ndescription-field\nSIZE\n", 0, 0},
      {"argument-field\nPRICE\ndescription-field\nSIZE\n", -2, 2010},
      {"argument-field\nREGION\ndescription-field\nPRICE\n", -2, 2032},
      {"argument-field\nREGION\ndescription\nSIZE\n", -2, 2001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    // 5 is neither of the expected codes, so both 0 and -2 have to be written by the constructor.
    short rc = 5;
    std::istringstream in(description("NAMES", "PRICES", {"REGION cat", "SIZE cat", "PRICE cont"}) + c.tail);
    VEKDSourceNameMapping mapping(rc, in);
    EXPECT_EQ(c.rc, rc);
    if (c.rc < 0)
      EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    else
      EXPECT_STREQ("NAMES", mapping.getName());
  }
}

TEST_F(MappingStreamTest, TaxonomyPathFromAStream) {
  VEKBuffer::clearAuxBuffer();
  short rc = -1;
  // The level and its field may stand on one line, as in "3 CHILD", or on two, as in "4" and
  // "PARENT".
  std::istringstream in(description("T", "TAX", {"CHILD cat", "PARENT cat", "DEPTH num"}) +
                        "taxonomy-path-fields 2\n3 CHILD\n4\nPARENT\n");
  VEKDTaxonomyPath path(rc, in);
  ASSERT_EQ(0, rc) << VEKMsg::getLastMessage().c_str();
  ASSERT_EQ(2, path.getPathFields().getCount());
  EXPECT_STREQ("CHILD", path.getPathFields().get(0)->getName());
  EXPECT_STREQ("PARENT", path.getPathFields().get(1)->getName());
  // Levels and path fields are parallel lists: index 0 holds level 3 and CHILD, index 1 level 4
  // and PARENT.
  EXPECT_EQ(3, path.getLevels().get(0));
  EXPECT_EQ(4, path.getLevels().get(1));
  EXPECT_EQ(1, path.isRecursive());

  // A numeric path field and a column that doesn't exist share the message 2032; a wrong keyword
  // and a level that isn't a number share 2001.
  const struct {
    const char* tail;
    long message;
  } cases[] = {{"taxonomy-path-fields 2\n1 CHILD\n2 DEPTH\n", 2032},
               {"taxonomy-path-fields 1\n1 SIBLING\n", 2032},
               {"taxonomy-fields 1\n1 CHILD\n", 2001},
               {"taxonomy-path-fields 1\nlevel CHILD\n", 2001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream bad(description("T", "TAX", {"CHILD cat", "PARENT cat", "DEPTH num"}) + c.tail);
    VEKDTaxonomyPath broken(rc, bad);
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
  }
}

// Item constraints need no table: the stream holds them alone.
using ItemConstraintsTest = records_test::OrxTest;

TEST_F(ItemConstraintsTest, ReadFromStreamsWithTheirItemTextsAsWritten) {
  VEKBuffer::clearAuxBuffer();
  short rc = 0;
  // The second item has two blanks before "bread" and one after it. One blank ends the word
  // "equal"; the others belong to the item and must survive the reading.
  std::istringstream in("-\n2\nconjunctions 2\nequal milk\nequal  bread \nconjunctions 1\nequal tea\n");
  VEKDItemConstraints constraints(rc, in);
  EXPECT_EQ(0, rc);
  // The leading "-" gives type 0, and the dump shows it as "- or".
  EXPECT_EQ(0, constraints.getType());
  std::ostringstream dump;
  constraints.dump(dump);
  // The dump puts two blanks between "equal" and the item, so " bread " with its own leading blank
  // appears after three.
  EXPECT_EQ("ItemConstraints: \n- or\n    and\n      equal  milk\n      equal   bread \n"
            "    and\n      equal  tea\n",
            dump.str());

  // A number of groups that is 0 or negative means no constraints and no error, while a negative
  // number of conjunctions is refused. The last column counts the groups present afterwards: one
  // whose items fail is already in the list, and one whose "conjunctions" line fails is not.
  const struct {
    const char* text;
    short rc;
    long message;
    long conjunctions;
  } cases[] = {
      {"+\n0\n", 0, 0, 0},
      {"+\n-3\n", 0, 0, 0},
      {"*\n1\n", -2, 2002, 0},
      {"+\n1\nconjunction 1\nequal a\n", -2, 2001, 0},
      {"+\n1\nconjunctions -1\n", -2, 2001, 0},
      {"+\n1\nconjunctions 1\nlike a\n", -2, 2002, 1},
      {"+\n1\nconjunctions 2\nequal\nequal b\n", -2, 2001, 1},
      // A count far beyond the items given ends at the stream's end, not in a huge allocation.
      {"+\n1\nconjunctions 3000000000\nequal a\n", -2, 2002, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    short read = 0;
    std::istringstream stream(c.text);
    VEKDItemConstraints ic(read, stream);
    EXPECT_EQ(c.rc, read);
    if (c.rc < 0) {
      EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    }
    EXPECT_EQ(c.conjunctions, ic.getConjunctions().getCount());
  }

  VEKArray<VEKString> items(VEKString(), 2);
  // This constructor takes a plain list of items, and an empty list yields no groups at all.
  VEKDItemConstraints none(1, &items);
  EXPECT_EQ(0, none.getConjunctions().getCount());
  items.add(VEKString("a"));
  items.add(VEKString("b c"));
  // Each item becomes a group of its own under the "or", so two items give two "and" groups with
  // one line each. The type 1 is dumped as "+", and the blank inside "b c" is kept.
  VEKDItemConstraints two(1, &items);
  std::ostringstream twoDump;
  two.dump(twoDump);
  EXPECT_EQ("ItemConstraints: \n+ or\n    and\n      equal  a\n    and\n      equal  b c\n", twoDump.str());
}

}  // namespace
