// Predicates and record filters: the built-in registry (names, lookup, a second registration, two
// threads making the first lookup together), predicate semantics with missing values, constants
// of the three kinds, disjunctions of conjunctions, and bad filter blocks with their messages.
#include "db/records/predicate.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/buffer.h"
#include "common/tests/test_support.h"
#include "db/records/record_filter.h"
#include "db/records/tests/table_input.h"

namespace {

using records_test::Cells;
using records_test::TableInput;

TEST(PredicateRegistry, BuiltInsInOrderAndNoSecondRegistration) {
  std::unique_ptr<VEKArray<char*>> names(VEKPredicate::getPredicateNames());
  const std::vector<std::string> expected = {"equal", "lessp", "=", "<>", "<", "<=", ">", ">="};
  ASSERT_GE(names->getCount(), 8);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_STREQ(expected[i].c_str(), names->get(static_cast<long>(i)));
  EXPECT_EQ(nullptr, VEKPredicate::get("like"));
  EXPECT_EQ(nullptr, VEKPredicate::get(nullptr));

  VEKPredicate* builtIn = VEKPredicate::get("lessp");
  ASSERT_NE(nullptr, builtIn);
  short rc = 0;
  VEKPredicate again(rc, "lessp", [](VEKField**, long) { return 1; }, vekNewExtendedFieldTypeArray(0L), 2);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(builtIn, VEKPredicate::get("lessp"));
  VEKPredicate unnamed(rc, "", [](VEKField**, long) { return 1; }, vekNewExtendedFieldTypeArray(0L), 2);
  EXPECT_EQ(-2, rc);
}

TEST(PredicateRegistry, UserPredicateIsFoundAndLeavesWhenDestroyed) {
  short rc = 0;
  {
    VEKPredicate mine(rc, "always", [](VEKField**, long) { return 1; }, vekNewExtendedFieldTypeArray(0L), 1);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(&mine, VEKPredicate::get("always"));
  }
  EXPECT_EQ(nullptr, VEKPredicate::get("always")) << "no dangling entry";
}

TEST(PredicateRegistry, ConcurrentFirstLookups) {
  // Run under the sanitizer build as well; both threads must see the eight built-ins.
  std::vector<std::thread> threads;
  std::vector<int> found(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &found] {
      for (const char* name : {"equal", "lessp", "=", "<>", "<", "<=", ">", ">="})
        found[static_cast<size_t>(t)] += VEKPredicate::get(name) != nullptr;
    });
  for (std::thread& t : threads)
    t.join();
  for (int n : found)
    EXPECT_EQ(8, n);
}

class FilterTest : public MessageInstanceTest {
protected:
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    MessageInstanceTest::TearDown();
  }

  // Reads a filter of d blocks from text over source; null (and rc) on failure.
  std::unique_ptr<VEKRecordFilter> read(TableInput& source, long d, const std::string& text, short& rc) {
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream in(text);
    auto filter = std::make_unique<VEKRecordFilter>(rc, d, in, &source);
    return rc < 0 ? nullptr : std::move(filter);
  }

  // The indexes (from 0) of the rows the filter lets through.
  std::vector<int> passing(TableInput& source, const std::string& text, long d = 1) {
    short rc = 0;
    std::unique_ptr<VEKRecordFilter> filter = read(source, d, text, rc);
    EXPECT_EQ(0, rc) << VEKMsg::getLastMessage().c_str();
    std::vector<int> rows;
    if (!filter)
      return rows;
    source.open();
    for (int i = 0; source.getNextRecord(); ++i)
      if (filter->evaluate())
        rows.push_back(i);
    source.close();
    return rows;
  }

  // AGE numeric, SEX categorical; row 2 has no AGE, row 3 no SEX.
  TableInput people{{{"AGE", VEK_FT_CONTINUOUS, 10}, {"SEX", VEK_FT_CATEGORICAL, 10}},
                    {{"30", "M"}, {"45", "F"}, {std::nullopt, "M"}, {"9", std::nullopt}, {"100", "MM"}}};
};

TEST_F(FilterTest, PredicatesOnPresentAndMissingValues) {
  struct Case {
    const char* literal;
    std::vector<int> rows;
  } cases[] = {
      {"+ = 2\nFSEX\nCcat M", {0, 2}},
      {"- = 2\nFSEX\nCcat M", {1, 3, 4}},     // a missing value: "=" does not hold, so "-" passes
      {"+ <> 2\nFSEX\nCcat M", {1, 3, 4}},    // the negation holds on a missing value
      {"+ < 2\nFSEX\nCcat MM", {0, 1, 2}},    // bytes: "F" < "M" < "MM"
      {"+ >= 2\nFSEX\nCcat MM", {3, 4}},
      {"+ > 2\nFAGE\nCnum 30", {1, 2, 4}},    // numbers compare as reals: 100 > 30 although "100" < "30"
      {"+ <= 2\nFAGE\nCcont30", {0, 3}},
      {"+ equal 2\nFAGE\nCnum 45", {1}},
      {"+ lessp 2\nFAGE\nCnum 45", {0, 3}},
      {"- lessp 2\nFAGE\nCnum 45", {1, 2, 4}},
      {"+ < 2\nFAGE\nCcat 5", {0, 1, 4}},     // a text constant: the number's text is compared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(c.rows, passing(people, std::string("conjunctions 1\n") + c.literal + "\n"));
  }
}

TEST_F(FilterTest, DisjunctionsOfConjunctions) {
  // (AGE > 20 AND SEX = M) OR (AGE equal 9); ">" holds on the missing AGE of row 2.
  EXPECT_EQ((std::vector<int>{0, 2, 3}),
            passing(people,
                    "conjunctions 2\n+ > 2\nFAGE\nCnum 20\n+ = 2\nFSEX\nCcat M\n"
                    "conjunctions 1\n+ equal 2\nFAGE\nCnum 9\n",
                    2));
  // The first conjunction false, the second without literals: every record passes.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}),
            passing(people, "conjunctions 1\n+ = 2\nFSEX\nCcat none\nconjunctions 0\n", 2));
}

TEST_F(FilterTest, CategoricalConstants) {
  TableInput words{{{"W", VEK_FT_CATEGORICAL, 10}}, {{"word"}, {"ord"}}};
  // The text starts at the second character after "cat": without the blank the first letter goes.
  EXPECT_EQ(std::vector<int>{0}, passing(words, "conjunctions 1\n+ = 2\nFW\nCcat word\n"));
  EXPECT_EQ(std::vector<int>{1}, passing(words, "conjunctions 1\n+ = 2\nFW\nCcatword\n"));
}

TEST_F(FilterTest, BadBlocksGiveTheirMessages) {
  struct Case {
    const char* what;
    long d;
    const char* text;
    long message;
    const char* arg1;
    const char* arg2;
  } cases[] = {
      {"keyword case", 1, "Conjunctions 1\n", 2001, "Conjunctions", "conjunctions"},
      {"sign", 1, "conjunctions 1\n* = 2\nFSEX\nCcat M\n", 2002, "*", "-, +"},
      {"unknown predicate", 1, "conjunctions 1\n+ like 2\nFSEX\nCcat M\n", 2066, "like", ""},
      {"unknown field", 1, "conjunctions 1\n+ = 2\nFHEIGHT\nCnum 1\n", 2009, "TABLE", "HEIGHT"},
      {"constant kind", 1, "conjunctions 1\n+ = 2\nFSEX\nCint 1\n", 2009, "TABLE", "int 1"},
      {"real predicate on a text", 1, "conjunctions 1\n+ equal 2\nFSEX\nCnum 1\n", 2101, "equal", "1"},
      {"argument count", 1, "conjunctions 1\n+ = 1\nFSEX\n", 2102, "=", "2"},
      {"negative literal count", 1, "conjunctions -1\n", 2001, "-1", "<number of literals>"},
      {"second conjunction bad", 2, "conjunctions 0\nconjunctions 1\n+ = 2\nFSEX\n", 2009, "TABLE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    short rc = 0;
    EXPECT_EQ(nullptr, read(people, c.d, c.text, rc));
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ(c.arg1, VEKMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ(c.arg2, VEKMsg::getLastMessageArg2().c_str());
  }
  short rc = 0;
  EXPECT_EQ(nullptr, read(people, 0, "", rc)) << "no disjunction blocks";
  EXPECT_EQ(-2, rc);
}

} // namespace
