// The tree model handle on small trees of other tools, one decision each: every simple-predicate
// operator on a numeric and on a categorical field, compound predicates, True and False, set
// predicates (isIn and isNotIn over strings and numbers), numbers written as reals, elements the reader does not know, and rows with missing
// values. A row the decision sends to the first child is "yes" (3 of 4), to the second "no" (5 of
// 6); a row whose decision is unknown stays at the root ("no", 6 of 10).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/message.h"
#include "kernels/tree/tests/tree_model_support.h"
#include "kernels/tree/tree_handle.h"

namespace {

// A PMML 4.4 tree whose root decides by `predicate` (the first child's predicate element).
std::string treeWith(const std::string& predicate, const std::string& firstChildExtra = "") {
  // The counts are chosen so that the three outcomes differ: the first child holds 3 yes and 1 no,
  // the second 1 yes and 5 no, and the root their sums, 4 and 6. The second child's predicate is
  // True, so it takes each row for which the first child's predicate is false. The text in
  // firstChildExtra goes inside the first child, just before its predicate.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<PMML xmlns="http://www.dmg.org/PMML-4_4" version="4.4">
 <Header copyright="Another tool"/>
 <DataDictionary numberOfFields="3">
  <DataField name="x" optype="continuous" dataType="double"/>
  <DataField name="c" optype="categorical" dataType="string">
   <Value value="a"/><Value value="b"/><Value value="c d"/>
  </DataField>
  <DataField name="y" optype="categorical" dataType="string"><Value value="yes"/><Value value="no"/></DataField>
 </DataDictionary>
 <TreeModel functionName="classification" missingValueStrategy="lastPrediction" noTrueChildStrategy="returnLastPrediction">
  <MiningSchema><MiningField name="x"/><MiningField name="c"/><MiningField name="y" usageType="target"/></MiningSchema>
  <Node score="no" recordCount="10"><True/>
   <ScoreDistribution value="yes" recordCount="4"/><ScoreDistribution value="no" recordCount="6"/>
   <Node score="yes" recordCount="4">)" +
         firstChildExtra + predicate + R"(
    <ScoreDistribution value="yes" recordCount="3"/><ScoreDistribution value="no" recordCount="1"/>
   </Node>
   <Node score="no" recordCount="6"><True/>
    <ScoreDistribution value="yes" recordCount="1"/><ScoreDistribution value="no" recordCount="5"/>
   </Node>
  </Node>
 </TreeModel>
</PMML>
)";
}

// Where a row comes to rest: in one of the two children, or at the root when the decision is
// unknown.
enum Route { First, Second, Root };

struct RowCase {
  // Only the column elements; expectRoute adds the enclosing row element. An empty string
  // therefore stands for a row in which each field is missing.
  const char* row; // the columns of the row document
  Route route;
};

struct PredicateCase {
  const char* predicate;
  std::vector<RowCase> rows;
};

class TreeHandlePredicates : public MessageInstanceTest {
protected:
  // Frees the handle when the scope ends, also when an ASSERT leaves the test early. After a
  // refused open the handle is still null and is passed on as it is, so vekTreeModelFree has to
  // accept null.
  struct Opened {
    VEKTreeModelHandle* handle = nullptr;
    ~Opened() { vekTreeModelFree(handle); }
  };

  short open(const std::string& text, Opened& opened) {
    // Message numbers read after an open must come from that open, not from an earlier case.
    VEKMsg::resetMessage();
    return vekTreeModelOpen(ParsedDocument::block(text), &parsed.context, opened.handle);
  }

  // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so
  // the caller goes on with its next row.
  static void expectRoute(VEKTreeModelHandle* handle, const std::string& columns, Route route) {
    const std::string row = "<row>" + columns + "</row>";
    SCOPED_TRACE(row);
    VEKTreeRowResult* result = nullptr;
    // Any status from 0 up passes, so a positive one does not fail the row.
    ASSERT_GE(vekTreeModelClassify(handle, row.c_str(), result), 0);
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->predictedClass, nullptr);
    EXPECT_STREQ(result->predictedClass, route == First ? "yes" : "no");
    // The class alone cannot tell the second child from the root, as both predict "no". The
    // confidence does: 0.75 for the first child, 5/6 or about 0.833 for the second, 0.6 for the
    // root.
    EXPECT_NEAR(result->confidence, route == First ? 0.75 : route == Second ? 5.0 / 6 : 0.6, 1e-9);
  }

  // As a member of the fixture it outlives the Opened objects in the test bodies, so the context
  // still exists when their handles are freed.
  ParsedDocument parsed; // only its converter and context
};

// Decisions have three values, and the compound cases pin them down for a row without x. With
// "and", c = a leaves the result unknown (Root), while c = b makes it false whatever x is
// (Second). With "or" it is the reverse: c = b decides for First, and c = a stays at the Root. An
// "xor" with one unknown side is unknown, and with two true sides it is false.
TEST_F(TreeHandlePredicates, EachDecisionSendsRowsWhereItsPredicateSays) {
  const char* const x5 = R"(<column name="x">5</column><column name="c">a</column>)";
  // Numeric cases mostly pair the threshold itself with a value just beside it, so a strict
  // comparison mistaken for a non-strict one shows up. In the surrogate case the first predicate
  // with a known result decides: x = 0 gives Second although c = a would be true, a row without x
  // falls back on c, and an empty row reaches the closing True and goes First.
  const std::vector<PredicateCase> cases = {
      {R"(<SimplePredicate field="x" operator="lessThan" value="5"/>)",
       {{R"(<column name="x">4.99</column>)", First}, {R"(<column name="x">5</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="lessOrEqual" value="5.0E0"/>)",
       {{R"(<column name="x">5</column>)", First}, {R"(<column name="x">5.01</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="greaterThan" value="-1.5e1"/>)",
       {{R"(<column name="x">-14</column>)", First}, {R"(<column name="x">-15</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="greaterOrEqual" value="  7 "/>)",
       {{R"(<column name="x">7</column>)", First}, {R"(<column name="x">6.5</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="equal" value="2.50"/>)",
       {{R"(<column name="x">2.5</column>)", First}, {R"(<column name="x">2.6</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="notEqual" value="2.5"/>)",
       {{R"(<column name="x">3</column>)", First}, {R"(<column name="x">2.5</column>)", Second}}},
      // A decimal number written alike on both sides of the comparison is the same value.
      {R"(<SimplePredicate field="x" operator="lessOrEqual" value="0.3"/>)",
       {{R"(<column name="x">0.3</column>)", First}, {R"(<column name="x">0.30001</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="greaterThan" value="0.3"/>)",
       {{R"(<column name="x">0.3</column>)", Second}, {R"(<column name="x">0.30001</column>)", First}}},
      {R"(<SimplePredicate field="x" operator="equal" value="0.1"/>)",
       {{R"(<column name="x">0.1</column>)", First}, {R"(<column name="x">0.2</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="greaterOrEqual" value="-2.45"/>)",
       {{R"(<column name="x">-2.45</column>)", First}, {R"(<column name="x">-2.46</column>)", Second}}},
      {R"(<SimplePredicate field="x" operator="lessThan" value="1e39"/>)",
       {{R"(<column name="x">3e38</column>)", First}}},
      // A missing value leaves the decision unknown: the row stays where it is.
      {R"(<SimplePredicate field="x" operator="lessThan" value="5"/>)",
       {{R"(<column name="c">a</column>)", Root}, {R"(<column name="x" null="true"/>)", Root}}},
      {R"(<SimplePredicate field="c" operator="equal" value="c d"/>)",
       {{R"(<column name="c">c d</column>)", First}, {R"(<column name="c">a</column>)", Second}}},
      {R"(<SimplePredicate field="c" operator="notEqual" value="b"/>)",
       {{R"(<column name="c">a</column>)", First}, {R"(<column name="c">b</column>)", Second}}},
      // A value the model has never seen equals none of its values.
      {R"(<SimplePredicate field="c" operator="equal" value="b"/>)",
       {{R"(<column name="c">zzz</column>)", Second}, {R"(<column name="c">b</column>)", First}}},
      {"<True/>", {{x5, First}}},
      {"<False/>", {{x5, Second}}},
      {R"(<CompoundPredicate booleanOperator="and">
           <SimplePredicate field="x" operator="greaterThan" value="1"/>
           <SimplePredicate field="c" operator="equal" value="a"/></CompoundPredicate>)",
       {{x5, First},
        {R"(<column name="x">0</column><column name="c">a</column>)", Second},
        {R"(<column name="c">a</column>)", Root},
        {R"(<column name="c">b</column>)", Second}}},
      {R"(<CompoundPredicate booleanOperator="or">
           <SimplePredicate field="x" operator="greaterThan" value="1"/>
           <SimplePredicate field="c" operator="equal" value="b"/></CompoundPredicate>)",
       {{R"(<column name="x">0</column><column name="c">b</column>)", First},
        {R"(<column name="x">0</column><column name="c">a</column>)", Second},
        {R"(<column name="c">a</column>)", Root},
        {R"(<column name="c">b</column>)", First}}},
      {R"(<CompoundPredicate booleanOperator="xor">
           <SimplePredicate field="x" operator="greaterThan" value="1"/>
           <SimplePredicate field="c" operator="equal" value="a"/></CompoundPredicate>)",
       {{x5, Second}, {R"(<column name="x">5</column><column name="c">b</column>)", First},
        {R"(<column name="c">a</column>)", Root}}},
      {R"(<CompoundPredicate booleanOperator="surrogate">
           <SimplePredicate field="x" operator="greaterThan" value="1"/>
           <SimplePredicate field="c" operator="equal" value="a"/><True/></CompoundPredicate>)",
       {{R"(<column name="x">0</column><column name="c">a</column>)", Second},
        {R"(<column name="c">a</column>)", First},
        {R"(<column name="c">b</column>)", Second},
        {"", First}}},
      // Nested compounds.
      {R"(<CompoundPredicate booleanOperator="and"><True/>
           <CompoundPredicate booleanOperator="or"><False/>
            <SimplePredicate field="x" operator="lessThan" value="3"/></CompoundPredicate></CompoundPredicate>)",
       {{R"(<column name="x">2</column>)", First}, {R"(<column name="x">3</column>)", Second}}},
      // Set predicates: quoted and unquoted strings, numbers of either type, a value the data
      // dictionary does not list; a missing value leaves the decision unknown.
      {R"(<SimpleSetPredicate field="c" booleanOperator="isIn"><Array n="2" type="string">"a" "c d"</Array></SimpleSetPredicate>)",
       {{R"(<column name="c">a</column>)", First},
        {R"(<column name="c">c d</column>)", First},
        {R"(<column name="c">b</column>)", Second},
        {R"(<column name="c" null="true"/>)", Root},
        {R"(<column name="x">1</column>)", Root}}},
      {R"(<SimpleSetPredicate field="c" booleanOperator="isNotIn"><Array n="2" type="string">"a" "c d"</Array></SimpleSetPredicate>)",
       {{R"(<column name="c">a</column>)", Second}, {R"(<column name="c">b</column>)", First}, {"", Root}}},
      {R"(<SimpleSetPredicate field="c" booleanOperator="isIn"><Array n="2" type="string">a   b</Array></SimpleSetPredicate>)",
       {{R"(<column name="c">b</column>)", First}, {R"(<column name="c">c d</column>)", Second}}},
      {R"(<SimpleSetPredicate field="c" booleanOperator="isIn"><Array n="1" type="string">"z"</Array></SimpleSetPredicate>)",
       {{R"(<column name="c">z</column>)", First}, {R"(<column name="c">a</column>)", Second}}},
      {R"(<SimpleSetPredicate field="x" booleanOperator="isIn"><Array n="3" type="real">1 2.5 0.3</Array></SimpleSetPredicate>)",
       {{R"(<column name="x">2.5</column>)", First},
        {R"(<column name="x">0.3</column>)", First},
        {R"(<column name="x">2</column>)", Second},
        {R"(<column name="c">a</column>)", Root}}},
      {R"(<SimpleSetPredicate field="x" booleanOperator="isNotIn"><Array n="2" type="int">1 2</Array></SimpleSetPredicate>)",
       {{R"(<column name="x">3</column>)", First}, {R"(<column name="x">1</column>)", Second}}},
      // Inside a compound a set predicate decides as on its own.
      {R"(<CompoundPredicate booleanOperator="or">
           <SimpleSetPredicate field="c" booleanOperator="isIn"><Array n="2" type="string">"a" "c d"</Array></SimpleSetPredicate>
           <SimplePredicate field="x" operator="lessThan" value="3"/></CompoundPredicate>)",
       {{R"(<column name="x">9</column><column name="c">a</column>)", First},
        {R"(<column name="x">1</column><column name="c">b</column>)", First},
        {R"(<column name="x">9</column><column name="c">b</column>)", Second}}},
  };
  for (const PredicateCase& c : cases) {
    SCOPED_TRACE(c.predicate);
    Opened opened;
    // ASSERT here ends the whole test at the first tree that does not open, since there would be
    // no handle to classify with.
    ASSERT_EQ(open(treeWith(c.predicate), opened), 0)
        << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str();
    // The rows of a case share one handle, so this also checks that a row's outcome does not
    // depend on the row before it.
    for (const RowCase& row : c.rows)
      expectRoute(opened.handle, row.row, row.route);
  }
}

TEST_F(TreeHandlePredicates, UnknownElementsAndExtensionsAroundTheDecision) {
  // Extensions and elements of later PMML versions before the predicate of a Node are passed by.
  Opened opened;
  // The Extension holds a Node and a predicate without operator or value. A reader that went into
  // it would take up a wrong child or an incomplete decision, so it has to skip the element with
  // its whole content.
  ASSERT_EQ(open(treeWith(R"(<SimplePredicate field="x" operator="lessThan" value="5"/>)",
                          R"(<Extension name="e"><Node score="bogus"/><SimplePredicate field="x"/></Extension>
                             <Partition name="p" size="4"/>)"),
                 opened),
            0)
      << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str();
  // 1 is less than 5 and 9 is not, so the two rows show that the predicate after the skipped
  // elements is the one that decides.
  expectRoute(opened.handle, R"(<column name="x">1</column>)", First);
  expectRoute(opened.handle, R"(<column name="x">9</column>)", Second);
}


// Documents no tool should write: each opens to a model that classifies rows without leaving it,
// or is refused with a message.
struct HostileCase {
  const char* what;
  std::string document;
  short status;     // of the open
  // 0 means that no number is compared. Accepted documents have it, and so does the refusal of
  // nodes nested too deep, where only the status and the null handle are checked.
  long message;     // the last message of a refused open
};

TEST_F(TreeHandlePredicates, HostileDocumentsOpenCleanlyOrAreRefused) {
  const std::string own = treeFixture("own_tree.xml");
  // Changes the first occurrence only. If the text is not found, the failure is recorded and the
  // document returned unchanged, because replace at npos would throw and end the test before the
  // other cases ran.
  const auto ownWith = [&own](const std::string& from, const std::string& to) {
    std::string text = own;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string threshold = R"(value="30")";
  std::string nested = R"(<SimplePredicate field="x" operator="lessThan" value="5"/>)";
  // Each round wraps the predicate in an "and" with True, which does not alter its meaning. After
  // 400 rounds the document still asks whether x is less than 5, so the nesting is the only reason
  // to refuse it.
  for (int i = 0; i < 400; ++i)
    nested = R"(<CompoundPredicate booleanOperator="and">)" + nested + "<True/></CompoundPredicate>";
  // The root replaced by other nodes.
  const auto withRoot = [](const std::string& root) {
    std::string text = treeWith("<True/>");
    // The root is the only Node with a recordCount of 10. The cut runs from its start tag up to
    // the TreeModel end tag, so the data dictionary and mining schema stay while the whole node
    // tree is exchanged.
    const size_t from = text.find("<Node score=\"no\" recordCount=\"10\">");
    return text.replace(from, text.find("</TreeModel>") - from, root);
  };
  std::string deepNodes;
  // Each round leaves one Node open and puts a closed leaf in it, so the depth grows by one a
  // round and each open node but the last has two children. The next loop writes the matching end
  // tags, so it must run just as often for the document to stay well-formed.
  for (int i = 0; i < VEKDTreeNodeCl::maxDepth + 10; ++i)
    deepNodes += R"(<Node score="yes"><True/><Node score="no"><True/></Node>)";
  for (int i = 0; i < VEKDTreeNodeCl::maxDepth + 10; ++i)
    deepNodes += "</Node>";
  std::string wideChildren = R"(<Node score="no"><True/>)";
  // All 50000 children hang directly below the root, so this document tests width with a depth of
  // only two levels.
  for (int i = 0; i < 50000; ++i)
    wideChildren += R"(<Node score="yes"><False/></Node>)";
  wideChildren += "</Node>";
  // A class for each of many ScoreDistribution values, or for each of many Node scores.
  std::string manyValues = R"(<Node score="c0"><True/>)";
  // The values c0 to c2999 are all different, so each would need a class of its own. Together with
  // the 1000 values of someValues, which must open, this brackets the limit on classes.
  for (int i = 0; i < 3000; ++i)
    manyValues += R"(<ScoreDistribution value="c)" + std::to_string(i) + R"(" recordCount="1"/>)";
  manyValues += "</Node>";
  std::string manyScores = R"(<Node score="c0"><True/>)";
  // Here the classes come from the scores of 5000 child nodes instead of from counts. The expected
  // message is 8670, as for too many values, and not the 8660 of the document with too many
  // children.
  for (int i = 0; i < 5000; ++i)
    manyScores += R"(<Node score="c)" + std::to_string(i) + R"("><False/></Node>)";
  manyScores += "</Node>";
  std::string someValues = R"(<Node score="c0"><True/>)";
  for (int i = 0; i < 1000; ++i)
    someValues += R"(<ScoreDistribution value="c)" + std::to_string(i) + R"(" recordCount="1"/>)";
  someValues += "</Node>";
  // A regression tree whose every node scores score.
  const auto regressionTree = [&](const char* score) {
    std::string text = treeWith(R"(<SimplePredicate field="x" operator="lessThan" value="5"/>)");
    // 40 is the length of the text searched for, up to the closing quote of optype. Only the
    // optype changes; the dataType and the listed values of y stay.
    text.replace(text.find(R"(<DataField name="y" optype="categorical")"), 40, R"(<DataField name="y" optype="continuous" )");
    // Replaces each score until none is left. The loop ends only because the new text does not
    // contain the old one, so score must not be "yes" or "no".
    for (const char* old : {R"(score="no")", R"(score="yes")"})
      for (size_t at; (at = text.find(old)) != std::string::npos;)
        text.replace(at, std::strlen(old), std::string("score=\"") + score + "\"");
    return text;
  };
  // Each entry changes one thing, and similar input can end differently. A NaN threshold in
  // own_tree.xml opens, while in the foreign tree it is refused with 8663. A threshold of 1e39
  // opens too, but a regression score of 1e39, which exceeds the largest float of about 3.4e38, is
  // refused with 8660. An Array that announces 3 values and holds 2 is refused with 8670.
  const std::vector<HostileCase> cases = {
      {"NaN threshold", ownWith(threshold, R"(value="NaN")"), 0, 0},
      {"infinite threshold", ownWith(threshold, R"(value="INF")"), 0, 0},
      {"threshold beyond single precision", ownWith(threshold, R"(value="1e39")"), 0, 0},
      {"threshold that is no number", ownWith(threshold, R"(value="thirty")"), -2, 8660},
      {"huge counts", ownWith(R"(x-recordCount="63")", R"(x-recordCount="99999999999999")"), 0, 0},
      {"negative counts", ownWith(R"(x-recordCount="30")", R"(x-recordCount="-2147483648")"), -2, 8670},
      {"counts that are no finite numbers", ownWith(R"(x-recordCount="30")", R"(x-recordCount="1e400")"), -2, 8670},
      {"a test on the class field", ownWith(R"(field="age" operator="lessThan" value="30")", R"(field="class" operator="equal" value="yes")"), 0, 0},
      {"ranges that are no numbers", ownWith(R"(minimum="18" maximum="70")", R"(minimum="NaN" maximum="-INF")"), 0, 0},
      {"an inverted range", ownWith(R"(minimum="18" maximum="70")", R"(minimum="70" maximum="18")"), 0, 0},
      {"an empty range", ownWith(R"(minimum="18" maximum="70")", R"(minimum="3e38" maximum="3e38")"), 0, 0},
      {"costs that are no numbers", ownWith(R"(<Array type="real" n="2"> 0 2</Array>)", R"(<Array type="real" n="2"> NaN -INF</Array>)"), 0, 0},
      {"a regression tree", regressionTree("1.5e3"), 0, 0},
      // A regression score is read as every number is: one that is none refuses the model.
      {"a regression score that is NaN", regressionTree("NaN"), -2, 8660},
      {"an infinite regression score", regressionTree("INF"), -2, 8660},
      {"a regression score beyond single precision", regressionTree("1e39"), -2, 8660},
      {"a regression score that is no number", regressionTree("12abc"), -2, 8660},
      // A number no row can be compared with: refused with the message each row would give.
      {"NaN foreign threshold", treeWith(R"(<SimplePredicate field="x" operator="lessThan" value="nan"/>)"), -2, 8663},
      {"predicates nested beyond the limit", treeWith(nested), -2, 8660},
      {"nodes nested beyond the limit", withRoot(deepNodes), -2, 0},
      {"a node of very many children", withRoot(wideChildren), -2, 8660},
      {"counts at the ends of their range in a chain of decisions",
       withRoot(R"(<Node score="yes"><True/><ScoreDistribution value="yes" recordCount="2147483647"/>
                  <Node score="yes"><False/><ScoreDistribution value="yes" recordCount="0"/></Node>
                  <Node score="no"><False/></Node><Node score="no"><True/></Node></Node>)"),
       0, 0},
      {"a class for each of many values", withRoot(manyValues), -2, 8670},
      {"a class for each of many scores", withRoot(manyScores), -2, 8670},
      {"a thousand classes", withRoot(someValues), 0, 0},
      // Set predicates that ask nothing the reader can answer.
      {"a set predicate of another operator",
       treeWith(R"(<SimpleSetPredicate field="c" booleanOperator="contains"><Array n="1" type="string">"a"</Array></SimpleSetPredicate>)"),
       -2, 8650},
      {"a set predicate without values", treeWith(R"(<SimpleSetPredicate field="c" booleanOperator="isIn"/>)"), -2, 8670},
      {"a set predicate whose Array counts wrong",
       treeWith(R"(<SimpleSetPredicate field="c" booleanOperator="isIn"><Array n="3" type="string">a b</Array></SimpleSetPredicate>)"),
       -2, 8670},
      {"a set predicate on an unknown field",
       treeWith(R"(<SimpleSetPredicate field="w" booleanOperator="isIn"><Array n="1" type="string">a</Array></SimpleSetPredicate>)"),
       -2, 8665},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    Opened opened;
    const short rc = open(c.document, opened);
    EXPECT_EQ(rc, c.status) << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessage().c_str();
    if (rc < 0) {
      // A refused open must not hand out a partly built model; the caller would have no reason to
      // free it.
      EXPECT_EQ(opened.handle, nullptr);
      if (c.message) {
        EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
      }
      continue;
    }
    // Each accepted document gets all four rows, whichever fields it has. They bring columns its
    // dictionary may not list, NaN and infinity, a number far beyond single precision, and a row
    // with no columns.
    for (const char* row : {R"(<row><column name="age">25</column><column name="colour">red</column></row>)",
                            R"(<row><column name="age">NaN</column><column name="x">inf</column></row>)",
                            R"(<row><column name="x">-1e300</column><column name="c">b</column></row>)", "<row/>"}) {
      VEKTreeRowResult* result = nullptr;
      // Only the status is checked, as these documents have no class that could be called right.
      // EXPECT lets the remaining rows run after a failure.
      EXPECT_GE(vekTreeModelClassify(opened.handle, row, result), 0) << row;
    }
  }
}

} // namespace

namespace {

// Counts as tools that write every number as a real give them: in exponent form beyond ten million.
TEST_F(TreeHandlePredicates, CountsWrittenAsRealsKeepTheirValue) {
  // With False on the first child each row goes to the second one, whose counts are replaced
  // below.
  std::string text = treeWith("<False/>");
  // A failed ASSERT leaves only the lambda, and the test then goes on with the text unchanged.
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // The second child: 1.2E7 yes against 5000000.0 no.
  replace(R"(<ScoreDistribution value="yes" recordCount="1"/><ScoreDistribution value="no" recordCount="5"/>)",
          R"(<ScoreDistribution value="yes" recordCount="1.2E7"/><ScoreDistribution value="no" recordCount="5000000.0"/>)");
  Opened opened;
  ASSERT_EQ(open(text, opened), 0) << VEKMsg::getLastMessageNumber();
  VEKTreeRowResult* result = nullptr;
  ASSERT_EQ(vekTreeModelClassify(opened.handle, R"(<row><column name="x">1</column></row>)", result), 0);
  ASSERT_NE(result->predictedClass, nullptr);
  // The node's score is the prediction, its share of the counts the confidence.
  EXPECT_STREQ(result->predictedClass, "no");
  // 5000000 of 12000000 + 5000000 is 5/17, about 0.294. Were the exponent dropped, 1.2E7 would
  // count as 1.2 and the share would be almost 1. The node's recordCount still says 6, so the
  // share must be taken from the sum of the distribution and not from that attribute.
  EXPECT_NEAR(result->confidence, 5.0 / 17, 1e-9);
}

} // namespace
