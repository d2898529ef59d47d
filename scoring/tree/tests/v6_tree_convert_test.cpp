// Tests of the old tree result conversion: classification and regression trees with either line end
// convert to a TreeModel that the tree reader opens, and a classification tree's model classifies
// rows as the old text does;
// the document states splits, fields and the optional sections as the old file has them; files that
// cannot be read fail with the line reached and without a document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <locale.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "kernels/tree/tree_handle.h"
#include "scoring/tree/tests/opened_tree.h"
#include "scoring/tree/tests/v6_tree_text.h"
#include "scoring/tree/v6_tree_convert.h"

namespace {

using v6tree_test::classificationResults;
using v6tree_test::classificationTree;
using v6tree_test::distributionSection;
using v6tree_test::regressionSections;
using v6tree_test::regressionTree;
using v6tree_test::withCrLf;

using Row = std::map<std::string, std::string>;

class OldTreeResultTest : public MessageInstanceTest {
protected:
  // Named after the process: the program's shards run at once and must not share files.
  std::string path(const std::string& name) {
    return ::testing::TempDir() + "old_tree_" + std::to_string(::getpid()) + "_" + name;
  }
  void TearDown() override {
    std::remove(path("in.txt").c_str());
    std::remove(path("out.pmml").c_str());
    MessageInstanceTest::TearDown();
  }
  //! Converts text: the status, and the PMML written into pmml.
  short convert(const std::string& text, std::string& pmml) {
    const std::string old = path("in.txt"), converted = path("out.pmml");
    std::ofstream(old, std::ios::binary) << text;
    VEKMsg::resetMessage();
    const short rc = vekTreeClassConvertV6XML(old.c_str(), converted.c_str());
    pmml = readFile(converted);
    return rc;
  }
};

//! The row document of a row.
std::string document(const Row& row) {
  std::string doc = "<row>";
  for (const auto& [name, value] : row)
    doc += "<column name=\"" + name + "\">" + value + "</column>";
  return doc + "</row>";
}

//! Every combination of the values given per field.
std::vector<Row> grid(const std::vector<std::pair<std::string, std::vector<std::string>>>& fields) {
  std::vector<Row> rows{Row{}};
  for (const auto& [name, values] : fields) {
    std::vector<Row> next;
    for (const Row& row : rows)
      for (const std::string& value : values) {
        Row r = row;
        r[name] = value;
        next.push_back(r);
      }
    rows = next;
  }
  return rows;
}

TEST_F(OldTreeResultTest, TreesConvertToAModelThatClassifiesRowsAsTheOldTextDoes) {
  // Texts are taken over as their bytes: a file in the code page of the database (UTF-8 here).
  std::string nonAscii = classificationTree() + classificationResults();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"green", "gr\xC3\xBCn"}, {"yes", "j\xC3\xA4"}})
    for (size_t at = nonAscii.find(from); at != std::string::npos; at = nonAscii.find(from, at + to.size()))
      nonAscii.replace(at, from.size(), to);
  struct Case {
    const char* what;
    std::string text;
    std::vector<Row> rows;
    bool numericClass;
  } cases[] = {
      {"classification", classificationTree() + classificationResults(),
       grid({{"AGE", {"18", "40.4", "40.5", "41", "77"}}, {"COLOR", {"red", "green", "blue"}}, {"INCOME", {"50"}}}),
       false},
      {"classification with distributions",
       classificationTree() + classificationResults() + distributionSection(7, {0, 3, 0, 2}, 2),
       grid({{"AGE", {"30", "50"}}, {"COLOR", {"red", "green", "blue"}}}), false},
      {"classification with values beyond ASCII", nonAscii,
       grid({{"AGE", {"30", "50"}}, {"COLOR", {"red", "gr\xC3\xBCn", "blue"}}}), false},
      {"regression", regressionTree() + regressionSections(),
       grid({{"X", {"-1", "2.4", "2.5", "9"}}, {"KIND", {"a", "b"}}}), true},
  };
  for (const Case& c : cases)
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", CR LF" : ", LF"));
      std::string pmml, lfPmml;
      ASSERT_EQ(convert(c.text, lfPmml), 0) << VEKMsg::getLastMessage().c_str();
      const std::string text = crlf ? withCrLf(c.text) : c.text;
      ASSERT_EQ(convert(text, pmml), 0) << VEKMsg::getLastMessage().c_str();
      EXPECT_EQ(pmml, lfPmml);

      const tree_test::OpenedTree tree(pmml);
      ASSERT_EQ(tree.status(), 0) << VEKMsg::getLastMessage().c_str();
      for (const Row& row : c.rows) {
        const std::string expected = v6tree_test::walk(text, row);
        VEKTreeRowResult* result = nullptr;
        ASSERT_EQ(vekTreeModelClassify(tree.handle(), document(row).c_str(), result), 0) << document(row);
        ASSERT_NE(result->predictedClass, nullptr);
        // The tree kernel names predicted classes of categorical class fields only.
        if (!c.numericClass) {
          EXPECT_EQ(result->predictedClass, expected) << document(row);
        }
      }
    }
}

TEST_F(OldTreeResultTest, TheDocumentStatesSplitsFieldsAndSectionsAsTheOldFileHasThem) {
  std::string pmml;
  ASSERT_EQ(convert(classificationTree(1) + classificationResults(), pmml), 0);
  // A threshold: lessThan on the first child, True on the second; one value alone, several in an "or".
  const size_t threshold = pmml.find("<SimplePredicate field=\"AGE\" operator=\"lessThan\" value=\"40.5\"/>");
  ASSERT_NE(threshold, std::string::npos) << pmml;
  EXPECT_EQ(countOccurrences(pmml, "<True/>"), 4);  // the root and the three second children
  EXPECT_NE(pmml.find("<CompoundPredicate booleanOperator=\"or\">\n"), std::string::npos);
  EXPECT_EQ(countOccurrences(pmml, "<CompoundPredicate"), 1);
  EXPECT_NE(pmml.find("<SimplePredicate field=\"COLOR\" operator=\"equal\" value=\"green\"/>"), std::string::npos);
  EXPECT_EQ(countOccurrences(pmml, "<Node "), 7);
  EXPECT_EQ(countOccurrences(pmml, "<ScoreDistribution "), 14);
  EXPECT_NE(pmml.find("<Node score=\"no\" recordCount=\"2\">"), std::string::npos);  // "children 1": a leaf
  // Tested predictors first, the one never tested after them, the class last.
  const size_t age = pmml.find("<MiningField name=\"AGE\" usageType=\"active\"/>");
  const size_t color = pmml.find("<MiningField name=\"COLOR\" usageType=\"active\"/>");
  const size_t income = pmml.find("<MiningField name=\"INCOME\" usageType=\"supplementary\"/>");
  const size_t target = pmml.find("<MiningField name=\"CLASS\" usageType=\"predicted\"/>");
  ASSERT_NE(target, std::string::npos) << pmml;
  EXPECT_TRUE(age < color && color < income && income < target) << pmml;
  EXPECT_NE(pmml.find("<TreeModel modelName=\"Buyers\" functionName=\"classification\" "
                      "splitCharacteristic=\"binarySplit\" x-type=\"validation\">"),
            std::string::npos);
  EXPECT_NE(pmml.find("<Array type=\"int\" n=\"2\"> 5 1</Array>"), std::string::npos) << pmml;
  EXPECT_NE(pmml.find("<Array type=\"int\" n=\"2\"> 1 0</Array>"), std::string::npos);  // a missing count is 0
  EXPECT_NE(pmml.find("<DataField name=\"INCOME\" optype=\"continuous\"/>"), std::string::npos);
  EXPECT_EQ(countOccurrences(pmml, "<Value "), 5);
  EXPECT_EQ(pmml.find("ModelStats"), std::string::npos);

  // Without the results section the model is called "none"; a regression tree carries its errors.
  ASSERT_EQ(convert(classificationTree(), pmml), 0);
  EXPECT_NE(pmml.find("modelName=\"none\""), std::string::npos);
  EXPECT_EQ(pmml.find("x-type"), std::string::npos);
  ASSERT_EQ(convert(regressionTree() + regressionSections(), pmml), 0);
  EXPECT_NE(pmml.find("<X-TreeModelExtension x-meanError=\"0.4375\" x-rmsError=\"0.6122999787330627\"/>"),
            std::string::npos)
      << pmml;
  EXPECT_NE(pmml.find("<DataField name=\"Y\" optype=\"continuous\"/>"), std::string::npos);
  EXPECT_EQ(pmml.find("ScoreDistribution"), std::string::npos);
}

TEST_F(OldTreeResultTest, TheDistributionSectionBecomesModelAndNodeStatistics) {
  std::string pmml;
  ASSERT_EQ(convert(classificationTree() + classificationResults() + distributionSection(7, {0, 3, 0, 2}, 2), pmml),
            0)
      << VEKMsg::getLastMessage().c_str();
  // One partition per class with the root's class count, one per node named by the node's id.
  EXPECT_NE(pmml.find("<Partition name=\"no\" size=\"6\">"), std::string::npos) << pmml;
  EXPECT_NE(pmml.find("<Partition name=\"yes\" size=\"4\">"), std::string::npos);
  for (const char* id : {"1", "1.1", "1.1.1", "1.1.2", "1.2", "1.2.1", "1.2.2"})
    EXPECT_EQ(countOccurrences(pmml, std::string("<Partition name=\"") + id + "\" size="), 1) << id;
  EXPECT_EQ(countOccurrences(pmml, "<PartitionFieldStats "), (2 + 7) * 4);
  EXPECT_EQ(countOccurrences(pmml, "<UnivariateStats "), 4);
  // The class partitions of numeric fields carry their figures, the node partitions do not.
  EXPECT_EQ(countOccurrences(pmml, "<NumericInfo "), 2 * 2 + 2);
  EXPECT_NE(pmml.find("<NumericInfo mean=\"33.125\" minimum=\"1.25\" maximum=\"90.5\"/>"), std::string::npos);
  // AGE spans 20 to 80: ten intervals of 6.
  EXPECT_NE(pmml.find("<Interval closure=\"openClosed\" leftMargin=\"20\" rightMargin=\"26\"/>"), std::string::npos)
      << pmml;
  EXPECT_NE(pmml.find("rightMargin=\"80"), std::string::npos);
  EXPECT_NE(pmml.find("<DiscrStats>\n"), std::string::npos);
  EXPECT_NE(pmml.find("<Array type=\"int\" n=\"3\"> 1 2 3</Array>"), std::string::npos);  // the root's COLOR
  // The node 1.2.2, the seventh block, holds counts from 7.
  EXPECT_NE(pmml.find("<Array type=\"int\"> 7 8 9</Array>"), std::string::npos);
  const size_t stats = pmml.find("<ModelStats>"), nodes = pmml.find("<Node ");
  EXPECT_TRUE(stats != std::string::npos && stats < nodes);
}

// Old files hold their numbers in the C form; a thread whose locale writes a decimal comma reads and
// writes them the same, and its locale is its own again afterwards.
TEST_F(OldTreeResultTest, AThreadWithADecimalCommaConvertsTheSame) {
  const std::string text = regressionTree() + regressionSections() + distributionSection(5, {0, 2, 0}, 0);
  std::string plain, withComma;
  ASSERT_EQ(convert(text, plain), 0);
  locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (comma == static_cast<locale_t>(0))
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  const locale_t previous = uselocale(comma);
  const short rc = convert(text, withComma);
  const std::string point = localeconv()->decimal_point;
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(withComma, plain);
  EXPECT_EQ(point, ",");
  EXPECT_NE(plain.find("value=\"2.5\""), std::string::npos);
}

TEST_F(OldTreeResultTest, FilesThatCannotBeReadFailWithTheLineReached) {
  const std::string tree = classificationTree() + classificationResults();
  const size_t cut = tree.find("yes\npoints 1");
  std::string hugeValues = classificationTree();
  hugeValues.replace(hugeValues.find("1 3\nred"), 3, "1 2147483647");
  std::string classInTheMiddle = classificationTree();
  classInTheMiddle.replace(classInTheMiddle.find("1 3\nred"), 3, "2 3");
  struct Case {
    const char* what;
    std::string text;
    long line;
  } cases[] = {
      {"a line over 4,999 characters", tree.substr(0, cut) + std::string(5000, 'y') + "\n" + tree.substr(cut), 41},
      {"a line of 4,999 characters with CR LF passes, one of 5,000 does not",
       "VEK-RESULT-TYPE 4\n" + std::string(4999, 'x') + "\r\n" + std::string(5000, 'x') + "\n", 3},
      {"counts beyond an int", "VEKSLIQLABEL___  pruned.tree\n\n\n\n\nmode 0\nclasses 99999999999 features 3\n", 7},
      {"huge counts", "VEKSLIQLABEL___  pruned.tree\n\n\n\n\nmode 0\nclasses 2000000000 features 2000000000\n", 7},
      {"a huge number of values", hugeValues, 44},
      {"a node chain 100,000 deep", v6tree_test::smallRegressionHead() + v6tree_test::nodeChain(100000), 13 + 4 * 901},
      {"a file ending in the middle of a node", tree.substr(0, tree.find("COLOR\n in 1")), 37},
      {"a class field among the predictors", classInTheMiddle, 11},
      {"a threshold that is no number",
       v6tree_test::smallRegressionHead() + "1\npoints 1 error 0 sum 0 sqSum 0 children 2\nX\n < x\n", 16},
      {"a cut confusion matrix",
       classificationTree() + "VEK-CLASSIFICATION-RESULTS\nBuyers\n" + std::string(7, '\n') + "3\n\n\n\nno 1\n", 58},
      {"a cut distribution section", tree + distributionSection(3, {0, 3, 0, 2}, 2), 97},
      {"no tree section", "VEK-RESULT-TYPE 4\nnothing\n", 2},
      {"a regression tree without its statistics", regressionTree(), 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pmml;
    EXPECT_EQ(convert(c.text, pmml), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8641);
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), std::to_string(c.line).c_str());
  }
}

TEST_F(OldTreeResultTest, FilesThatCannotBeOpenedAreNamed) {
  const std::string missing = path("missing.txt");
  EXPECT_EQ(vekTreeClassConvertV6XML(missing.c_str(), path("out.pmml").c_str()), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8402);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), missing.c_str());
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "vekTreeClassConvertV6XML");
  std::ofstream(path("in.txt")) << classificationTree();
  const std::string noDir = path("no/such/dir.pmml");
  EXPECT_EQ(vekTreeClassConvertV6XML(path("in.txt").c_str(), noDir.c_str()), -2);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), noDir.c_str());
}

} // namespace
