// Tests of the old rule result reader and of the conversion into a PMML association model: the header
// layouts, entry lines and item lists, sections that end early or hold more lines than their count,
// and the itemsets and rules a conversion keeps, drops or resolves, with its messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "scoring/rules/rule_convert.h"
#include "scoring/rules/v6_rule_reader.h"

namespace {

//! An old association rule result: header with transactions and limits, the itemset lines and the rule
//! lines (each ending in a line feed), under the counts given (the number of lines when negative).
std::string associationFile(long transactions, const std::string& itemsets, const std::string& rules,
                            long itemsetCount = -1, long ruleCount = -1, const std::string& itemsLine =
                                                                             "Number of Items : 3 (3)\n") {
  // The default count is the number of line feeds, so a last line without one is not counted; a
  // case that leaves it out has to give its count itself.
  auto lines = [](const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); };
  std::ostringstream out;
  // The reader skips exactly three lines after the type label before it looks for the
  // transactions, so the title and the two blank lines must stay. After each section marker it
  // likewise takes one count line and one column heading before the first entry.
  out << "VEK-RESULT-TYPE 1\nAssociation rules\n\n\n"
      << "Number of Transactions : " << transactions << "\n"
      << itemsLine << "Maximum : 3, Average : 2.5\n\nMinimum : 100 = 10.0 % of the transactions\n"
      << "Minimum : 25.0 % confidence\n\n---- Itemsets ----\n"
      << (itemsetCount < 0 ? lines(itemsets) : itemsetCount) << " itemsets\nNo  Support  Lift  Items\n"
      << itemsets << "\n---- Rules ----\n"
      << (ruleCount < 0 ? lines(rules) : ruleCount) << " rules\nNo  Support  Confidence  Lift  Type  Rule\n"
      << rules;
  return out.str();
}

// The fourth itemset names milk before bread on purpose: items are numbered by first appearance
// (bread 0, milk 1), so a conversion that kept the line's order would show.
const char* const kItemsets = "1 50.0 0.0 1.0 [bread]\n"
                              "2 40.0 0.0 1.0 [milk]\n"
                              "3 30.0 0.0 1.0 [jam]\n"
                              "4 20.0 0.0 1.0 [milk] [bread]\n";

// Reader and conversion both take file names, so the tests put their texts on disk; every name
// goes through path(), which also books the file for removal.
class OldRuleResultTest : public MessageInstanceTest {
protected:
  void TearDown() override {
    // The result of remove is ignored because some names are booked without a file ever being
    // made, such as the missing input file.
    for (const std::string& file : made)
      std::remove(file.c_str());
    MessageInstanceTest::TearDown();
  }
  // Named after the process: the program's shards run at once and must not share files.
  std::string path(const std::string& name) {
    // The same name gives the same path within a process, so a second write or conversion in one
    // test replaces the earlier file.
    const std::string file = ::testing::TempDir() + "old_rules_" + std::to_string(::getpid()) + "_" + name;
    made.insert(file);
    return file;
  }
  std::set<std::string> made; //!< every file a test named, removed after it
  std::string write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it. Binary mode keeps the line ends exactly as the test spells
    // them.
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  //! Converts text: the status, and the PMML written into pmml.
  short convert(const std::string& text, std::string& pmml) {
    const std::string old = write("in.txt", text), converted = path("out.pmml");
    // Clears what an earlier conversion in the same test left, so that the message checked
    // afterwards belongs to this call.
    VEKMsg::resetMessage();
    const short rc = vekRuleConvertV6(old.c_str(), converted.c_str());
    // After a failed conversion this may find no file or an earlier output, so pmml says something
    // only when the status is 0.
    std::ifstream in(converted, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    pmml = read.str();
    return rc;
  }
};

TEST_F(OldRuleResultTest, TheReaderTakesTheHeaderAndTheEntriesUpToTheirCounts) {
  // Five itemset lines stand under a count of 4, so the line with "beyond" must stay unread
  // although it is well formed.
  const std::string file =
      write("header.txt", associationFile(1000, std::string(kItemsets) + "5 1.0 0.0 1.0 [beyond]\n",
                                          "1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]\n", 4, -1,
                                          "Number of Items : 120 (15)\n"));
  V6RuleResultReader reader(file.c_str());
  ASSERT_TRUE(reader.isOk());
  const V6RuleResultHeader& h = reader.getHeader();
  EXPECT_EQ(h.resultType, 1);
  EXPECT_EQ(h.numberOfTransactions, 1000);
  EXPECT_EQ(h.numberOfItems, 120);
  EXPECT_EQ(h.secondItemNumber, 15);
  EXPECT_EQ(h.maximumItems, 3);
  EXPECT_FLOAT_EQ(h.averageItems, 2.5f);
  // Computed from the count, not read from the printed percentage: 100 * 100.0 / 1000 transactions
  // = 10.
  EXPECT_FLOAT_EQ(h.minimumSupport, 10.0f);
  // Unlike the support, the confidence is taken as printed, from the text before the percent sign.
  EXPECT_FLOAT_EQ(h.minimumConfidence, 25.0f);
  EXPECT_EQ(h.numberOfItemsets, 4);
  EXPECT_EQ(h.numberOfRules, 1);

  V6ItemList* itemset = nullptr;
  // A closed section gives -2, while 1 is kept for a section whose count has been reached, so a
  // caller can tell misuse from the regular end.
  EXPECT_EQ(reader.nextItemset(itemset), -2);  // no section open
  ASSERT_EQ(reader.beginItemsets(), 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(reader.nextItemset(itemset), 0) << i;
    EXPECT_EQ(itemset->itemsetNumber, i + 1);
    // Each entry is allocated for the caller, who has to delete it.
    delete itemset;
  }
  // The line after the count is never read.
  EXPECT_EQ(reader.nextItemset(itemset), 1);
  // The pointer is cleared before the count is checked, so the entry deleted in the loop is not
  // left dangling here.
  EXPECT_EQ(itemset, nullptr);
  // Beginning the rules closes the itemsets; beginning them again starts at their first line.
  V6RuleEntry* rule = nullptr;
  ASSERT_EQ(reader.beginRules(), 0);
  // The sections share one file position, so beginning one closes the others; otherwise this call
  // would take a rule line for an itemset.
  EXPECT_EQ(reader.nextItemset(itemset), -2);
  ASSERT_EQ(reader.nextRule(rule), 0);
  EXPECT_DOUBLE_EQ(rule->confidence, 40.0);
  EXPECT_EQ(rule->ruleType, 'A');
  ASSERT_EQ(rule->body.items.size(), 1u);
  EXPECT_EQ(rule->body.items[0], "bread");
  EXPECT_EQ(rule->head.items[0], "milk");
  delete rule;
  // Beginning a section seeks back to its first line and sets its read count to 0, so number 1
  // comes again.
  ASSERT_EQ(reader.beginItemsets(), 0);
  ASSERT_EQ(reader.nextItemset(itemset), 0);
  EXPECT_EQ(itemset->itemsetNumber, 1);
  delete itemset;
}

TEST_F(OldRuleResultTest, HeadersThatCannotBeRead) {
  // A count of 0 rules still makes a valid header, so what fails below is the change made in each
  // case and not the missing rules.
  const std::string good = associationFile(1000, kItemsets, "");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"no type label", "RESULT 1\n" + good.substr(good.find('\n') + 1)},
      {"no transactions", associationFile(0, kItemsets, "")},
      {"item count without parentheses", associationFile(1000, kItemsets, "", -1, -1, "Number of Items : 3\n")},
      {"no itemset section", good.substr(0, good.find("---- Itemsets"))},
      {"no rule section", good.substr(0, good.find("---- Rules"))},
      {"ends in the header", good.substr(0, good.find("Maximum"))},
      {"empty", ""},
  };
  // The cases stop the header at different steps: zero transactions leave no divisor for the
  // support, a missing parenthesis leaves a number without its delimiter, and a missing section
  // marker makes the search run to the end of the file.
  for (const Case& c : cases) {
    V6RuleResultReader reader(write("bad.txt", c.text).c_str());
    EXPECT_FALSE(reader.isOk()) << c.what;
  }
  V6RuleResultReader missing(path("no-such-file").c_str());
  EXPECT_FALSE(missing.isOk());
  // A null name is turned away before any attempt to open it, and the reader simply stays not ok.
  V6RuleResultReader unnamed(nullptr);
  EXPECT_FALSE(unnamed.isOk());
}

TEST_F(OldRuleResultTest, EntryLinesAndItemLists) {
  V6ItemList itemset;
  // The line feed matters: it makes the last "]" second to last, which closes the item "milk".
  ASSERT_TRUE(vekParseV6ItemsetLine("3 12.5 0.0 1.0 [bread] [milk]\n", itemset));
  EXPECT_EQ(itemset.itemsetNumber, 3);
  EXPECT_DOUBLE_EQ(itemset.support, 12.5);
  EXPECT_EQ(itemset.items, (std::vector<std::string>{"bread", "milk"}));

  // A "]" closes an item when a blank or line end follows it or when it is second to last. In
  // "[a]x[b] " the first "]" is followed by x, so the item runs on to "a]x[b". An empty items list
  // means that the text must not be ok.
  struct List {
    const char* text;
    std::vector<std::string> items;
  } lists[] = {
      {"[tea [green]] ", {"tea [green]"}},
      {"[a]x[b] ", {"a]x[b"}},
      {"x [a] y [b]\r\n", {"a", "b"}},
      {"[a]b", {"a"}},          // second-to-last character closes the item
      {"[ab]", {}},             // a last character closes nothing
      {"[a", {}},
      {"[]", {}},               // shorter than 3 characters
      {"no brackets", {}},
  };
  for (const List& l : lists) {
    V6ItemList list(l.text, static_cast<long>(std::strlen(l.text)));
    EXPECT_EQ(list.ok, !l.items.empty()) << l.text;
    EXPECT_EQ(list.items, l.items) << l.text;
  }
  short status = 0;
  // The length 8 takes in the last blank; with 7 the second "]" would be the last character and
  // the item b would be lost.
  V6ItemList two("[a] [b] ", 8);
  EXPECT_EQ(*two.getItem(1, status), "b");
  // Indexes start at 0, so 2 is the first one beyond the two items; it gives null together with
  // the status -2.
  EXPECT_EQ(two.getItem(2, status), nullptr);
  EXPECT_EQ(status, -2);

  // A field needs a blank after it and holds at most 19 characters: the number of 20 digits fails
  // for its length, and the line ending in "1.0" fails because no blank follows. The line ending
  // in "==>" has an empty head, which holds no item.
  struct Line {
    const char* text;
    bool ok;
  } lines[] = {
      {"1 10.0 50.0 1.0 1.0 A [bread]  ==> [milk]\n", true},
      {"1 10.0 50.0 1.0 1.0 A [bread] ==> [milk]\n", false},  // the body's "]" is its last character
      {"1 10.0 50.0 1.0 1.0 A [bread]  --> [milk]\n", false},
      {"1 10.0 fifty 1.0 1.0 A [bread]  ==> [milk]\n", false},
      {"1 10,0 50.0 1.0 1.0 A [bread]  ==> [milk]\n", true},  // a comma ends the number: 10
      {"1 12345678901234567890 50.0 1.0 1.0 A [a]  ==> [b]\n", false},
      {"1 10.0 50.0 1.0 1.0", false},
      {"1 10.0 50.0 1.0 1.0 A [bread]  ==>", false},
  };
  for (const Line& l : lines) {
    V6RuleEntry rule;
    EXPECT_EQ(vekParseV6RuleLine(l.text, rule), l.ok) << l.text;
  }
  // Elements without a bracketed item are skipped and one without ">>" ends the list, so of a and
  // b, x, c and d just the first and third remain.
  V6SequenceEntry sequence;
  ASSERT_TRUE(vekParseV6SequenceLine("7 1.0 2.0 3.0 <<[a] [b] >> <<x>> <<[c] >> <<[d] \n", sequence));
  EXPECT_EQ(sequence.sequenceNumber, 7);
  ASSERT_EQ(sequence.elements.size(), 2u);
  EXPECT_EQ(sequence.elements[1].items, std::vector<std::string>{"c"});
  // The parser resets the entry first, so the elements of the line before cannot make this one
  // pass; its single element holds no item.
  EXPECT_FALSE(vekParseV6SequenceLine("7 1.0 2.0 3.0 <<x>>\n", sequence));
}

TEST_F(OldRuleResultTest, TheSequenceLayout) {
  // A result type other than 1 selects this layout, which has a customer count and a second
  // maximum and average. The count lines here hold a bare number, which is then read up to the
  // line's end.
  const std::string text = "VEK-RESULT-TYPE 2\n\n\n\nNumber of Customers : 40\nNumber of Transactions : 200\n"
                           "Number of Items : 5 (5)\nMaximum : 4, Average : 1.5\nMaximum : 3, Average : 2.25\n\n"
                           "Minimum : 10 = 25 %\n---- Itemsets ----\n1\n\n1 25.0 0.0 1.0 [a]\n"
                           "---- Sequences ----\n2\n\n1 25.0 0.0 1.0 <<[a] >> <<[b] >>\n";
  V6RuleResultReader reader(write("seq.txt", text).c_str());
  ASSERT_TRUE(reader.isOk());
  EXPECT_EQ(reader.getHeader().numberOfCustomers, 40);
  EXPECT_EQ(reader.getHeader().secondMaximum, 3);
  EXPECT_FLOAT_EQ(reader.getHeader().secondAverage, 2.25f);
  // 10 * 100.0 / 40 customers = 25; divided by the 200 transactions it would be 5.
  EXPECT_FLOAT_EQ(reader.getHeader().minimumSupport, 25.0f);  // of the customers
  EXPECT_EQ(reader.getHeader().numberOfSequences, 2);
  V6SequenceEntry* sequence = nullptr;
  ASSERT_EQ(reader.beginSequences(), 0);
  ASSERT_EQ(reader.nextSequence(sequence), 0);
  EXPECT_EQ(sequence->elements.size(), 2u);
  delete sequence;
  // The second sequence line is missing: the section closes.
  EXPECT_EQ(reader.nextSequence(sequence), -2);
  // The failed read closed the section, so a further call reports the same error and does not read
  // on.
  EXPECT_EQ(reader.nextSequence(sequence), -2);
  // This header records no start for a rule section, and beginning a section without a start
  // fails.
  EXPECT_EQ(reader.beginRules(), -2);  // no rules in this layout
}

TEST_F(OldRuleResultTest, TheConversionKeepsTheHeaderItemsetsAndValidRules) {
  std::string pmml;
  // Rules 1 and 2 are the valid ones; each later line breaks one condition. For rule 5, 0.04 % of
  // 1000 transactions is 0.4, less than a single transaction.
  const std::string rules = "1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]\n"
                            "2 20.0 100.0 1.0 1.0 A [milk]  ==> [bread]\n"
                            "3 20.0 0.0 1.0 1.0 A [milk]  ==> [bread]\n"     // confidence 0
                            "4 20.0 100.5 1.0 1.0 A [milk]  ==> [bread]\n"   // above 100 %
                            "5 0.04 50.0 1.0 1.0 A [milk]  ==> [bread]\n"    // 0.4 transactions
                            "6 20.0 50.0 1.0 1.0 A [tea]  ==> [bread]\n"     // an item no itemset has
                            "7 20.0 50.0 1.0 1.0 A [jam]  ==> [bread]\n";    // no itemset of both
  ASSERT_EQ(convert(associationFile(1000, kItemsets, rules), pmml), 0) << VEKMsg::getLastMessage().c_str();
  // Leaving out five of the seven rules is a warning, so the message is set although the status is
  // 0.
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8120);
  EXPECT_NE(pmml.find("numberOfTransactions=\"1000\""), std::string::npos) << pmml;
  EXPECT_NE(pmml.find("numberOfItems=\"3\""), std::string::npos);
  // Percentages become fractions in the model: 10 % is written as 0.1.
  EXPECT_NE(pmml.find("minimumSupport=\"0.1\""), std::string::npos);
  EXPECT_NE(pmml.find("minimumConfidence=\"0.25\""), std::string::npos);
  EXPECT_NE(pmml.find("maxNumberOfItemsPerTA=\"3\" avgNumberOfItemsPerTA=\"2.5\""), std::string::npos);
  EXPECT_NE(pmml.find("modelName=\"" + path("in.txt") + "\""), std::string::npos);
  EXPECT_NE(pmml.find("<DataField name=\"UNKNOWN2\""), std::string::npos);
  EXPECT_NE(pmml.find("<DataField name=\"UNKNOWN1\""), std::string::npos);
  // Items in the order they first appear; the itemset of milk and bread lists its ids ascending.
  EXPECT_NE(pmml.find("<Item id=\"0\" value=\"bread\"/>\n  <Item id=\"1\" value=\"milk\"/>\n"
                      "  <Item id=\"2\" value=\"jam\"/>"),
            std::string::npos);
  // Itemset ids count from 0 in file order, so the line numbered 4 gets the id 3, and its 20.0 %
  // becomes 0.2.
  EXPECT_NE(pmml.find("<Itemset id=\"3\" support=\"0.2\" numberOfItems=\"2\">\n   <ItemRef itemRef=\"0\"/>\n"
                      "   <ItemRef itemRef=\"1\"/>"),
            std::string::npos);
  EXPECT_EQ(countOccurrences(pmml, "<Itemset "), 4);
  EXPECT_EQ(countOccurrences(pmml, "<AssociationRule "), 2);
  // The antecedent and consequent are itemset ids: 0 is the itemset of bread alone, 1 that of milk
  // alone.
  EXPECT_NE(pmml.find("<AssociationRule antecedent=\"0\" consequent=\"1\" support=\"0.2\" confidence=\"0.4\"/>"),
            std::string::npos);
  // A confidence of exactly 100 % is still kept and becomes 1; the rule with 100.5 is dropped.
  EXPECT_NE(pmml.find("<AssociationRule antecedent=\"1\" consequent=\"0\" support=\"0.2\" confidence=\"1\"/>"),
            std::string::npos);
}

TEST_F(OldRuleResultTest, TheNumbersAreReadInTheCFormUnderACommaLocale) {
  CommaLocaleScope scope;
  VEK_REQUIRE_COMMA_LOCALE(scope);
  std::string pmml;
  ASSERT_EQ(convert(associationFile(1000, kItemsets, "1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]\n"), pmml), 0);
  // Covers both directions: a reader following the locale would stop at the point and take 2, and
  // a writer following it would put a comma into the model.
  EXPECT_NE(pmml.find("avgNumberOfItemsPerTA=\"2.5\""), std::string::npos) << pmml;
  EXPECT_NE(pmml.find("confidence=\"0.4\""), std::string::npos);
}

TEST_F(OldRuleResultTest, DuplicateItemsetsWarnAndTheLargerSupportWins) {
  std::string pmml;
  // Milk now stands alone in ids 1 (40.0 %) and 4 (30.0 %), so the rule's head fits two itemsets
  // and the larger support picks id 1.
  const std::string itemsets = std::string(kItemsets) + "5 30.0 0.0 1.0 [milk]\n";
  ASSERT_EQ(convert(associationFile(1000, itemsets, "1 20.0 50.0 1.0 1.0 A [bread]  ==> [milk]\n"), pmml), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8119);
  EXPECT_NE(pmml.find("<AssociationRule antecedent=\"0\" consequent=\"1\""), std::string::npos) << pmml;

  // With 45.0 % the later line beats the 40.0 % of id 1, so the choice goes by support and not by
  // position; the warning comes either way.
  const std::string larger = std::string(kItemsets) + "5 45.0 0.0 1.0 [milk]\n";
  ASSERT_EQ(convert(associationFile(1000, larger, "1 20.0 50.0 1.0 1.0 A [bread]  ==> [milk]\n"), pmml), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8119);
  EXPECT_NE(pmml.find("<AssociationRule antecedent=\"0\" consequent=\"4\""), std::string::npos) << pmml;
}

TEST_F(OldRuleResultTest, ZeroRulesGiveItemsetsOnlyWithoutWarning) {
  std::string pmml;
  ASSERT_EQ(convert(associationFile(1000, kItemsets, ""), pmml), 0);
  // Error type 0 means that not even a warning was raised: a file without rules counts as
  // complete.
  EXPECT_EQ(VEKMsg::getLastErrorType(), 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(countOccurrences(pmml, "<Itemset "), 4);
  EXPECT_EQ(countOccurrences(pmml, "<AssociationRule "), 0);
}

TEST_F(OldRuleResultTest, HostileFilesFailWithTheirMessage) {
  // This rule is valid with the standard itemsets, so a case that uses it fails for its own
  // reason.
  const std::string rule = "1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]\n";
  struct Case {
    const char* what;
    std::string text;
    long message;
  } cases[] = {
      {"rule lines end before their count", associationFile(1000, kItemsets, rule, -1, 3), 8117},
      {"itemset lines end before their count", associationFile(1000, "1 50.0 0.0 1.0 [bread]\n", "", 99999999), 8117},
      {"a rule line that does not parse", associationFile(1000, kItemsets, rule + "2 20.0 garbage\n" + rule), 8117},
      {"a last rule line without end", associationFile(1000, kItemsets, "1 20.0 40.0 1.0 1.0 A [bread]  ==> [milk]", -1, 1),
       8117},
      {"a line longer than the buffer", associationFile(1000, kItemsets, "1 20.0 40.0 1.0 1.0 A [" +
                                                                             std::string(5000, 'x') + "]  ==> [milk]\n"),
       8117},
      {"deeply nested brackets", associationFile(1000, std::string(2000, '[') + "\n", ""), 8117},
      {"no header", "VEK-RESULT-TYPE 1\n", 8116},
      {"zero transactions", associationFile(0, kItemsets, rule), 8116},
  };
  // 8116 stands for a header that cannot be read and 8117 for an entry that is missing or does not
  // parse. The unfinished last rule line fails because its "]" is the last character, which closes
  // no item.
  for (const Case& c : cases) {
    std::string pmml;
    EXPECT_EQ(convert(c.text, pmml), -2) << c.what;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << c.what;
    EXPECT_EQ(VEKMsg::getLastErrorType(), -2) << c.what;
  }
  // This call does not go through convert(), so the message of the last case has to be cleared
  // here.
  VEKMsg::resetMessage();
  // The input is valid and only the output directory is missing, which separates the write error
  // 8118 from the two read errors.
  EXPECT_EQ(vekRuleConvertV6(write("ok.txt", associationFile(1000, kItemsets, rule)).c_str(),
                             (path("no-dir") + "/out.pmml").c_str()),
            -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8118);
}

} // namespace
