// The common part of the parameter objects on its own: the normal form of names from documents, the
// split of table names, the removal of repeated names, repeated release, and the power options
// read from variants of one task document.
#include <gtest/gtest.h>

#include <cstring>

#include "params/tests/params_fixture.h"

namespace {

using params_test::Raised;

// The name is changed in place. One call resolves two levels of references: an escaped ampersand
// followed by "lt;" ends as a bare less-than sign. Blanks go at the end but stay in front, and
// letter case is kept.
TEST(NameNormalFormTest, ReferencesAreDecodedOnceMoreAndTrailingBlanksGo) {
  struct Case {
    const char* given;
    const char* normal;
    unsigned dot; // the dot position reported (99: none)
  };
  const Case cases[] = {
      {"AGE", "AGE", 99},
      {"AGE   ", "AGE", 99},
      {"  AGE", "  AGE", 99},
      {"Age", "Age", 99},
      {"a&lt;b&gt;c", "a<b>c", 99},
      {"&quot;Mixed Case&quot;", "\"Mixed Case\"", 99},
      {"it&apos;s &amp; more ", "it's & more", 99},
      {"&amp;lt;", "<", 99},
      {"BANK.CUSTOMERS", "BANK.CUSTOMERS", 4},
      {"A.B.C", "A.B.C", 1},
      {"", "", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    VEKString name(c.given);
    // The value 99 is a mark that must survive when the name has no dot. Positions count from 0
    // and the first dot wins: 4 for BANK.CUSTOMERS, 1 for A.B.C.
    unsigned dot = 99;
    VEKMiningParameters::processSQLNameXML(name, &dot);
    EXPECT_STREQ(name.c_str(), c.normal);
    EXPECT_EQ(dot, c.dot);
  }
}

// The rest after the first dot belongs to the table, further dots included: BANK.CUST.2024 gives
// BANK and CUST.2024. Both parts come out in the normal form, with references decoded and trailing
// blanks gone.
TEST(NameNormalFormTest, TableNamesSplitAtTheFirstDotOnly) {
  struct Case {
    const char* given;
    const char* schema;
    const char* table;
  };
  const Case cases[] = {
      {"CUSTOMERS", "", "CUSTOMERS"},
      {"BANK.CUSTOMERS", "BANK", "CUSTOMERS"},
      {"BANK.CUST.2024", "BANK", "CUST.2024"},
      {"BANK.CUSTOMERS  ", "BANK", "CUSTOMERS"},
      {"B&amp;Q.&quot;T&quot;", "B&Q", "\"T\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Both outputs start with a text of their own, so a name without a dot passes only if the
    // schema is really emptied and not just left as it was.
    VEKString given(c.given), schema("old"), table("old");
    EXPECT_EQ(VEKMiningParameters::processTableLocatorXML(given, schema, table), 0);
    EXPECT_STREQ(schema.c_str(), c.schema);
    EXPECT_STREQ(table.c_str(), c.table);
    // The name handed in stays as it was, unlike with processSQLNameXML, which works on its
    // argument.
    EXPECT_STREQ(given.c_str(), c.given);
  }
}

// Opens the protected helper of the common part.
class OpenParameters : public VEKMiningParameters {
public:
  using VEKMiningParameters::removeDublicateStrings;
};

// The first of equal texts keeps its place, so the order of what remains is that of first
// appearance. Letter case counts: "A" and "a" both stay.
TEST(CommonPartTest, RepeatedTextsAreRemovedKeepingTheFirstOfEach) {
  const std::vector<std::vector<std::string>> inputs = {
      {"a", "b", "a", "c", "b", "a"}, {"x"}, {}, {"same", "same"}, {"A", "a"}};
  const std::vector<std::vector<std::string>> expected = {{"a", "b", "c"}, {"x"}, {}, {"same"}, {"A", "a"}};
  for (size_t i = 0; i < inputs.size(); ++i) {
    auto* array = new VEKArray<char*>(nullptr, 2);
    for (const std::string& s : inputs[i]) {
      // Each text gets its own allocation, so equal texts have different addresses and the helper
      // has to compare contents.
      char* copy = new char[s.size() + 1];
      std::memcpy(copy, s.c_str(), s.size() + 1);
      array->add(copy);
    }
    OpenParameters::removeDublicateStrings(array);
    EXPECT_EQ(params_test::textsOf(array), expected[i]);
    // Releases the texts that are still in the array; the array itself is released separately
    // below.
    for (long j = 0; j < array->getCount(); ++j)
      delete[] array->get(j);
    delete array;
  }
  // A null array has to be accepted and left at that.
  OpenParameters::removeDublicateStrings(nullptr);
}

class PowerOptionsTest : public params_test::ParamsTest {};

// The options of build_full.xml replaced by each text; what the reading gives.
TEST_F(PowerOptionsTest, OptionsAreReadWordByWord) {
  struct Case {
    const char* options;
    short rc;
    Raised raised;
    long maxValues;
    const char* directory; // null: none
  };
  // An option takes the next word whatever it looks like: a directory option followed by
  // -VEK_MAX_DISCR_COUNT 5 makes that option's name the directory, and the count stays 100. An
  // option with no word after it is ignored, as are unknown words and lower-case names. Of two
  // counts the later wins, and the smallest accepted one in these cases is 2.
  const Case cases[] = {
      {"-VEK_MAX_DISCR_COUNT 50 -VEK_WORKING_DIRECTORY /w", 0, {}, 50, "/w"},
      {"-VEK_WORKING_DIRECTORY", 0, {}, 100, nullptr},
      {"-VEK_MAX_DISCR_COUNT", 0, {}, 100, nullptr},
      {"-VEK_MAX_DISCR_COUNT 7 -VEK_MAX_DISCR_COUNT 9", 0, {}, 9, nullptr},
      {"-VEK_MAX_DISCR_COUNT 2", 0, {}, 2, nullptr},
      {"other 5 -VEK_WORKING_DIRECTORY /tmp/a -x", 0, {}, 100, "/tmp/a"},
      {"-VEK_WORKING_DIRECTORY -VEK_MAX_DISCR_COUNT 5", 0, {}, 100, "-VEK_MAX_DISCR_COUNT"},
      {"-vek_max_discr_count 5", 0, {}, 100, nullptr},
      {"   ", 0, {}, 100, nullptr},
      {"-VEK_MAX_DISCR_COUNT 1", -2, {2635, {"-VEK_MAX_DISCR_COUNT", "1"}}, 100, nullptr},
      {"-VEK_MAX_DISCR_COUNT ten", -2, {2635, {"-VEK_MAX_DISCR_COUNT", "ten"}}, 100, nullptr},
      {"-VEK_MAX_DISCR_COUNT -VEK_WORKING_DIRECTORY /w",
       -2, {2635, {"-VEK_MAX_DISCR_COUNT", "-VEK_WORKING_DIRECTORY"}}, 100, nullptr},
  };
  const std::string base = params_test::fixture("build_full.xml");
  const std::string original = "-VEK_MAX_DISCR_COUNT 50 -VEK_WORKING_DIRECTORY /w";
  // If the fixture's options changed, the search below would find nothing and replace would throw;
  // this stops the test with a plain message first.
  ASSERT_NE(base.find(original), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string settings = base;
    settings.replace(settings.find(original), original.size(), c.options);
    VEKMsg::resetMessage();
    short rc = 1;
    auto p = make(settings, rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(params_test::lastRaised(), c.raised);
    // A refused text has no values to compare, so the count and directory in those rows are not
    // looked at.
    if (rc < 0)
      continue;
    EXPECT_STREQ(p->getOptions(), c.options);
    EXPECT_EQ(p->getMaxNbOfNumericValues(), c.maxValues);
    if (c.directory) {
      EXPECT_STREQ(p->getWorkingDirectory(), c.directory);
      // The temporary directory follows the working directory.
      EXPECT_STREQ(p->getTempDirectory(), c.directory);
    } else {
      EXPECT_EQ(p->getWorkingDirectory(), nullptr);
    }
  }
}

// The tree parameter object with its release opened.
class OpenTreeParameters : public VEKTreeClassifParameters {
public:
  using VEKTreeClassifParameters::reinitStaticVars;
  using VEKTreeClassifParameters::VEKTreeClassifParameters;
};

TEST_F(PowerOptionsTest, ReleasingTwiceLeavesTheDefaults) {
  short rc = 1;
  std::string settings = params_test::fixture("build_full.xml");
  OpenTreeParameters p(rc, settings.c_str(), db.get(), nullptr, nullptr);
  ASSERT_EQ(rc, 0);
  // The second round releases an object that is already empty, so release must leave no pointer
  // behind that it would free again, and every getter below must still answer.
  for (int round = 0; round < 2; ++round) {
    p.reinitStaticVars();
    EXPECT_EQ(p.getDataSourceInput(), nullptr);
    EXPECT_EQ(p.getStatisticsFields(), nullptr);
    EXPECT_EQ(p.getFieldWeights(), nullptr);
    EXPECT_EQ(p.getOptions(), nullptr);
    EXPECT_EQ(p.getMiningSettings(), nullptr);
    EXPECT_EQ(p.getMaxNbOfNumericValues(), 100);
    EXPECT_EQ(p.getMinPercentData(), 100.0);
    EXPECT_EQ(p.getMiningClassType(), VEK_MC_NONE);
    EXPECT_EQ(p.getInputFields(), nullptr);
    EXPECT_EQ(p.getClassField(), nullptr);
    EXPECT_EQ(p.getResult(), nullptr);
    EXPECT_EQ(p.getMaxTreeDepth(), 0);
    EXPECT_EQ(p.getPurity(), 100.0);
  }
  // A parameter object without training data is refused by the checks.
  VEKMsg::resetMessage();
  // The release took the data source away, so the checks end with an error and message 2621.
  EXPECT_EQ(p.checkParameters(), -2);
  EXPECT_EQ(params_test::lastRaised(), (Raised{2621, {}}));
}

} // namespace

namespace {

class NoMessagingTest : public params_test::ParamsTest {};

// A thread without a message facility still gets the statuses: -2 for errors, the warning's value
// changed all the same.
TEST_F(NoMessagingTest, StatusesDoNotDependOnAMessageFacility) {
  // One exit need not remove the instance, so it is repeated until none is left for this thread.
  while (VEKMsg::instanceExists())
    VEKMsg::exit();
  short rc = 1;
  auto refused = make(params_test::fixture("type_unknown.xml"), rc);
  EXPECT_EQ(rc, -2);
  auto warned = make(params_test::fixture("min_percent_without_limit.xml"), rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(warned->checkParameters(), 0);
  EXPECT_EQ(warned->getMinPercentData(), 100.0);
  // This document is read without an error; it is the checks that refuse it, so the -2 of both
  // steps is covered.
  auto failing = make(params_test::fixture("tree_limits_bad_depth.xml"), rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(failing->checkParameters(), -2);
}

} // namespace
