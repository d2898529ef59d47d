// Clustering settings as users and other tools write them, and as no one should: numbers at their
// limits and texts that read as no number ("nan", "inf"), repeated and unknown elements, names in
// the wrong case, comments, CDATA and odd white space, and a fixed-seed mutation loop over a full
// document. Every document ends in a status, the right message or accepted values; none crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "params/clustering_parameters.h"
#include "params/tree_classif_parameters.h"
#include "params/tests/params_fixture.h"

namespace {

using params_test::lastRaised;
using params_test::Raised;
using params_test::textsOf;
using HostileParams = VEKDemoClusteringParameters;
using Strings = std::vector<std::string>;

// A clustering task over CUSTOMERS: settings attributes, the field usage entries and the
// "ClusSettings" element are the test's.
std::string document(const std::string& settingsAttributes, const std::string& usage, const std::string& clus) {
  // The pieces are put in as they are, with nothing escaped. Attributes are glued to the element
  // name and so must begin with a blank, or be empty. Usage and cluster settings follow the field
  // list inside MiningSettings, and usage entries have to name the lower-case aliases, while the
  // tests compare the upper-case column names.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         " <MiningTask name=\"segment\" trainData=\"train\">\n"
         "  <MiningData name=\"train\" tableName=\"CUSTOMERS\">\n"
         "   <Column name=\"AGE\" alias=\"age\"/><Column name=\"INCOME\" alias=\"income\"/>\n"
         "   <Column name=\"SEX\" alias=\"sex\"/><Column name=\"RISK\" alias=\"risk\"/>\n"
         "  </MiningData>\n"
         "  <MiningSettings" +
         settingsAttributes +
         ">\n"
         "   <LogicalDataSpec>\n"
         "    <MiningField name=\"age\" type=\"numerical\"/><MiningField name=\"income\" type=\"numerical\"/>\n"
         "    <MiningField name=\"sex\" type=\"categorical\"/><MiningField name=\"risk\" type=\"categorical\"/>\n"
         "   </LogicalDataSpec>\n" +
         usage + clus +
         "\n  </MiningSettings>\n"
         " </MiningTask>\n"
         "</DataMining>\n";
}

// The cluster count is fixed at 4 here, which is where the 4 expected by the cases using this
// helper comes from.
std::string threshold(const std::string& value) {
  return "<ClusSettings maxNumberOfClusters=\"4\"><DemClusSettings similarityThreshold=\"" + value +
         "\"/></ClusSettings>";
}

// A document and what reading and checking it end with: the status and the last message (0: none).
struct StatusCase {
  // Names the case in the trace of a failure, since the documents differ in small details.
  const char* what;
  std::string settings;
  short rc;
  long message;
};

class HostileSettingsTest : public params_test::ParamsTest {
protected:
  // Reads and, when that succeeded, checks the document: the status of the last step taken.
  short readAndCheck(const std::string& settings, std::unique_ptr<HostileParams>& params) {
    // Clears the last message, so that the number read afterwards belongs to this document and 0
    // means that none was raised.
    VEKMsg::resetMessage();
    short rc = 1;
    // The caller gets the object even when reading failed; it replaces whatever the pointer held
    // before.
    params = std::make_unique<HostileParams>(rc, settings.c_str(), db.get());
    // A refused object is not checked: its reading status is the answer. Otherwise the checks'
    // status replaces the 0 of reading, and a message from reading stays the last one unless the
    // checks raise another.
    return rc < 0 ? rc : params->checkParameters();
  }
  // Each case's status and message; accepted calls for each read object.
  void expectStatuses(const std::vector<StatusCase>& cases, const std::function<void(HostileParams&)>& accepted = nullptr) {
    for (const StatusCase& c : cases) {
      SCOPED_TRACE(c.what);
      std::unique_ptr<HostileParams> params;
      EXPECT_EQ(c.rc, readAndCheck(c.settings, params));
      // Read before the callback runs, as looking at values may itself touch the last message.
      EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
      if (c.rc >= 0 && accepted)
        accepted(*params);
    }
  }
};

// A text that is no number is not an error: the status stays 0, the default stays and warning 1185
// is raised. A real number outside its range is refused with -2. So 1e999, which no double can
// hold, leaves 0.5, whereas 1.0000000000000002, the next double above 1, ends in 2658. Cluster
// counts behave alike: 99999999999 leaves 0, while -2147483648 is read and refused with 2650.
TEST_F(HostileSettingsTest, NumbersAtTheirLimitsAndTextsThatAreNoNumbers) {
  const struct {
    const char* what;
    std::string settings;
    short rc;
    long message; // the last message raised (0: none)
    // Compared for accepted documents; the zeros in the refused rows just fill the place.
    double threshold;
    long clusters;
  } cases[] = {
      // "nan" and "inf" are no numbers: like any other such text they leave the default, and the
      // warning 1185 names them.
      {"threshold nan", document("", "", threshold("nan")), 0, 1185, 0.5, 4},
      {"threshold NaN", document("", "", threshold("NaN")), 0, 1185, 0.5, 4},
      {"threshold inf", document("", "", threshold("inf")), 0, 1185, 0.5, 4},
      {"threshold -infinity", document("", "", threshold("-infinity")), 0, 1185, 0.5, 4},
      {"threshold beyond a double", document("", "", threshold("1e999")), 0, 1185, 0.5, 4},
      {"threshold with a decimal comma", document("", "", threshold("0,7")), 0, 1185, 0.5, 4},
      {"threshold in blanks", document("", "", threshold(" 0.7 ")), 0, 0, 0.7, 4},
      {"threshold 0", document("", "", threshold("0")), 0, 0, 0.0, 4},
      {"threshold -0", document("", "", threshold("-0")), 0, 0, 0.0, 4},
      {"threshold smallest above 1", document("", "", threshold("1.0000000000000002")), -2, 2658, 0, 0},
      {"percentage nan with a limit", document(" desiredExecutionTime=\"5\" minPercentData=\"nan\"", "", threshold("0.5")),
       0, 1185, 0.5, 4},
      {"percentage nan without a limit", document(" minPercentData=\"nan\"", "", threshold("0.5")), 0, 1185, 0.5, 4},
      {"time as a hexadecimal", document(" desiredExecutionTime=\"0x10\"", "", threshold("0.5")), 0, 1185, 0.5, 4},
      {"percentage -0.0001", document(" desiredExecutionTime=\"5\" minPercentData=\"-0.0001\"", "", threshold("0.5")),
       -2, 2641, 0, 0},
      {"percentage 0", document(" desiredExecutionTime=\"5\" minPercentData=\"0\"", "", threshold("0.5")), 0, 0, 0.5, 4},
      {"one cluster", document("", "", "<ClusSettings maxNumberOfClusters=\"1\"/>"), 0, 0, 0.5, 1},
      {"clusters at the int limit", document("", "", "<ClusSettings maxNumberOfClusters=\"2147483647\"/>"), 0, 0, 0.5,
       2147483647},
      {"clusters beyond the int limit", document("", "", "<ClusSettings maxNumberOfClusters=\"99999999999\"/>"), 0,
       1185, 0.5, 0},
      {"clusters at the negative limit", document("", "", "<ClusSettings maxNumberOfClusters=\"-2147483648\"/>"), -2,
       2650, 0, 0},
      {"clusters as a real", document("", "", "<ClusSettings maxNumberOfClusters=\"2.5\"/>"), 0, 1185, 0.5, 0},
      // An empty or blank number is no number either: ignored with the same warning.
      {"clusters empty", document("", "", "<ClusSettings maxNumberOfClusters=\"\"/>"), 0, 1185, 0.5, 0},
      {"clusters blank", document("", "", "<ClusSettings maxNumberOfClusters=\"  \"/>"), 0, 1185, 0.5, 0},
      {"time at the int limit", document(" desiredExecutionTime=\"2147483647\"", "", threshold("0.5")), 0, 0, 0.5, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HostileParams> params;
    EXPECT_EQ(c.rc, readAndCheck(c.settings, params));
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    if (c.rc < 0)
      continue;
    // An exact comparison: the text 0.7 between blanks has to give the same double as the literal.
    // Since -0.0 equals 0.0, the row for -0 passes with either sign.
    EXPECT_EQ(c.threshold, params->getSimilarityThreshold());
    EXPECT_EQ(c.clusters, params->getMaxNumberOfClusters());
    // The sign bit also shows on -0.0, which a comparison with 0 would let through.
    EXPECT_FALSE(std::signbit(params->getMinPercentData()));
  }
}

// Of a repeated settings element the first counts: 3 clusters and not 9, a threshold of 0.25 and
// not 0.75. Unknown attributes and elements are passed over, but a known name or value in the
// wrong case is refused. Fields are found by alias, so INCOME is unknown where income is meant.
// Making all four fields supplementary is accepted with status 0, although no active field is
// left.
TEST_F(HostileSettingsTest, ElementsRepeatedUnknownOrInTheWrongCase) {
  // Put into one document twice to show that a second entry for the same field is accepted.
  const std::string weighted = "<FieldUsageEntry field=\"sex\"><FieldUsageClus><FieldUsageDemClus "
                               "valueWeighting=\"prob\"/></FieldUsageClus></FieldUsageEntry>";
  const struct {
    const char* what;
    std::string settings;
    short rc;
    // For refused documents the arguments are compared too, as they name the value and the field
    // at fault; a usage entry without a field gives 2636 with no arguments.
    Raised raised;
    Strings supplementary;
    long clusters;
    double threshold;
  } cases[] = {
      {"first of two ClusSettings",
       document("", "", "<ClusSettings maxNumberOfClusters=\"3\"/><ClusSettings maxNumberOfClusters=\"9\"/>"), 0, {},
       {}, 3, 0.5},
      {"first of two DemClusSettings",
       document("", "",
                "<ClusSettings><DemClusSettings similarityThreshold=\"0.25\"/>"
                "<DemClusSettings similarityThreshold=\"0.75\"/></ClusSettings>"),
       0, {}, {}, 0, 0.25},
      {"unknown attributes and elements are passed over",
       document(" vendor=\"x\"", "<FieldUsageEntry field=\"income\" usageType=\"supplementary\" colour=\"red\"/>",
                "<ClusSettings maxNumberOfClusters=\"5\" speed=\"fast\"><Extension name=\"x\"/>"
                "<DemClusSettings similarityThreshold=\"0.6\" other=\"1\"/></ClusSettings>"),
       0, {}, {"INCOME"}, 5, 0.6},
      {"element name in the wrong case", document("", "", "<clusSettings maxNumberOfClusters=\"5\"/>"), -2,
       {2614, {}}, {}, 0, 0},
      {"usage type in the wrong case",
       document("", "<FieldUsageEntry field=\"income\" usageType=\"Supplementary\"/>", threshold("0.5")), -2,
       {2645, {"Supplementary", "income"}}, {}, 0, 0},
      {"field named by its column instead of its alias",
       document("", "<FieldUsageEntry field=\"INCOME\" usageType=\"supplementary\"/>", threshold("0.5")), -2,
       {2636, {"INCOME"}}, {}, 0, 0},
      {"field usage without a field", document("", "<FieldUsageEntry usageType=\"active\"/>", threshold("0.5")), -2,
       {2636, {}}, {}, 0, 0},
      {"weighting in the wrong case",
       document("", "<FieldUsageEntry field=\"sex\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"Prob\"/>"
                    "</FieldUsageClus></FieldUsageEntry>",
                threshold("0.5")),
       -2, {2656, {"Prob", "sex"}}, {}, 0, 0},
      {"the same field weighted twice keeps the last", document("", weighted + weighted, threshold("0.5")), 0, {}, {}, 4,
       0.5},
      {"a field given twice as supplementary",
       document("",
                "<FieldUsageEntry field=\"income\" usageType=\"supplementary\"/>"
                "<FieldUsageEntry field=\"income\" usageType=\"supplementary\"/>",
                threshold("0.5")),
       0, {}, {"INCOME"}, 4, 0.5},
      {"every field supplementary",
       document("",
                "<FieldUsageEntry field=\"age\" usageType=\"supplementary\"/>"
                "<FieldUsageEntry field=\"income\" usageType=\"supplementary\"/>"
                "<FieldUsageEntry field=\"sex\" usageType=\"supplementary\"/>"
                "<FieldUsageEntry field=\"risk\" usageType=\"supplementary\"/>",
                threshold("0.5")),
       0, {}, {"AGE", "INCOME", "SEX", "RISK"}, 4, 0.5},
      {"comments, CDATA-free white space and single quotes",
       document("", "<!-- usage -->\n<FieldUsageEntry\n  usageType='supplementary'\n  field='income  '/>",
                "<ClusSettings maxNumberOfClusters='6'><!-- none --></ClusSettings>"),
       0, {}, {"INCOME"}, 6, 0.5},
      {"a field name written as a character reference",
       document("", "<FieldUsageEntry field=\"&#105;ncome\" usageType=\"supplementary\"/>", threshold("0.5")), 0, {},
       {"INCOME"}, 4, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HostileParams> params;
    // The status is kept because it decides what can be compared: the message with its arguments
    // after a refusal, the values after an acceptance.
    const short rc = readAndCheck(c.settings, params);
    EXPECT_EQ(c.rc, rc);
    if (rc < 0) {
      EXPECT_EQ(c.raised, lastRaised());
      continue;
    }
    // The expected names are columns, although the documents use aliases; this also shows that
    // "income" with trailing blanks or with a character reference for its first letter finds
    // INCOME.
    EXPECT_EQ(c.supplementary, textsOf(params->getSupplementaryFields()));
    EXPECT_EQ(c.clusters, params->getMaxNumberOfClusters());
    EXPECT_EQ(c.threshold, params->getSimilarityThreshold());
  }
}

// An empty category list, categories in CDATA and a category given twice are accepted. What
// contradicts the two categories is refused with 2606: a count of 3, a row of three values, a cell
// in row 9 or 2147483647 rows. A value that is no number is refused as well, not replaced by a
// default as a threshold would be.
TEST_F(HostileSettingsTest, CategoryMatricesOfOddShapes) {
  // The usage entry ties the matrix to sex, so it is really used. The entry stands before the
  // matrix it names, so a name must be found even when its definition comes later in the document.
  auto withMatrix = [](const std::string& matrix) {
    return document("",
                    "<FieldUsageEntry field=\"sex\"><FieldUsageClus similarityMatrix=\"m\"/></FieldUsageEntry>"
                    "<CategoryMatrix name=\"m\">" +
                        matrix + "</CategoryMatrix>",
                    threshold("0.5"));
  };
  expectStatuses({
      {"no categories at all", withMatrix("<MiningCategories n=\"0\"/><Matrix/>"), 0, 0},
      {"categories in CDATA", withMatrix("<MiningCategories><![CDATA[F M]]></MiningCategories><Matrix kind=\"diagonal\">"
                                         "<Array>1 1</Array></Matrix>"),
       0, 0},
      {"a count that the categories do not have", withMatrix("<MiningCategories n=\"3\">F M</MiningCategories><Matrix/>"),
       -2, 2606},
      {"a huge count", withMatrix("<MiningCategories n=\"2147483647\">F M</MiningCategories><Matrix/>"), -2, 2606},
      {"a row longer than the matrix",
       withMatrix("<MiningCategories>F M</MiningCategories><Matrix><Array>1 0 5</Array><Array>0 1</Array></Matrix>"), -2,
       2606},
      {"a huge size", withMatrix("<MiningCategories>F M</MiningCategories><Matrix nbRows=\"2147483647\"/>"), -2, 2606},
      {"a cell outside", withMatrix("<MiningCategories>F M</MiningCategories><Matrix><MatCell row=\"9\" col=\"1\">1"
                                    "</MatCell></Matrix>"),
       -2, 2606},
      {"cells that are no numbers",
       withMatrix("<MiningCategories>F M</MiningCategories><Matrix><Array>1 x</Array><Array>0 1</Array></Matrix>"), -2,
       2606},
      {"a category given twice", withMatrix("<MiningCategories>F F</MiningCategories><Matrix/>"), 0, 0},
  });
}

// Texts beyond ASCII, a byte-order mark and a default namespace: the names still meet byte for byte.
TEST_F(HostileSettingsTest, NamesBeyondAsciiAndDocumentDecorations) {
  // Replaces every occurrence and goes on searching behind the inserted text. This matters because
  // the new text may contain the old one: the start of the DataMining tag is replaced by itself
  // plus a namespace, and a search from the same place would never end.
  auto renamed = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  const std::string usage = "<FieldUsageEntry field=\"income\" usageType=\"supplementary\"/>";
  const std::string plain = document("", usage, threshold("0.5"));
  // The quotes belong to the searched text, so the alias changes in all three places that use it,
  // the column, the mining field and the usage entry, while the column name INCOME stays. The new
  // alias holds a three-byte euro sign and two two-byte accented letters in UTF-8.
  const std::string accented = renamed(plain, "\"income\"", "\"revenu \xE2\x82\xAC \xC3\xA9t\xC3\xA9\"");
  // The prefixed root has its start and end tag changed together, so the document stays well
  // formed and 2610 is about the name of the root. In the last case just the usage entry gets
  // another final byte in the euro sign, AD for AC, and so no longer meets the alias. The callback
  // shows for the accepted texts that the usage entry reached its column.
  expectStatuses({
      {"an alias beyond ASCII", accented, 0, 0},
      {"a byte-order mark", "\xEF\xBB\xBF" + plain, 0, 0},
      {"a default namespace", renamed(plain, "<DataMining ", "<DataMining xmlns=\"urn:example:mining\" "), 0, 0},
      {"a prefixed root is no task", renamed(renamed(plain, "<DataMining ", "<x:DataMining xmlns:x=\"urn:x\" "),
                                             "</DataMining>", "</x:DataMining>"),
       -2, 2610},
      {"an alias that differs in one byte", renamed(accented, "field=\"revenu \xE2\x82\xAC", "field=\"revenu \xE2\x82\xAD"),
       -2, 2636},
  }, [](HostileParams& p) { EXPECT_EQ(Strings{"INCOME"}, textsOf(p.getSupplementaryFields())); });
}

// The tree settings at their limits: what reads as no number is refused or reset like any value
// outside its range; a cost matrix is named like any mapping, trailing blanks and references aside.
TEST_F(HostileSettingsTest, TreeSettingsAtTheirLimits) {
  // The fixture without its field weight, whose warning would hide the ones looked for here.
  std::string base = params_test::fixture("cost_matrix.xml");
  const std::string weight = "<FieldUsageEntry field=\"sex\" weight=\"2.5\"/>";
  // Erasing at a position that was not found would throw, so a changed fixture stops the test
  // here.
  ASSERT_NE(std::string::npos, base.find(weight));
  base.erase(base.find(weight), weight.size());
  // Replaces the first occurrence in a copy and leaves the base alone. When the text is missing,
  // the failure is recorded and the unchanged document returned, so the remaining rows still run.
  auto with = [&base](const std::string& from, const std::string& to) {
    std::string text = base;
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // This text and the next must match the fixture letter by letter. Replacing this one leaves the
  // tree settings alone, so those rows expect purity 95 and depth 5; replacing the tree settings
  // drops all their attributes, so what a row does not give falls back to purity 100 and depth 0.
  const std::string clas = "<ClasSettings costMatrix=\"costs\">";
  const std::string tree = "<TreeClasSettings maxTreeDepth=\"5\" maxPurity=\"95\" minRecords=\"3\"/>";
  const struct {
    const char* what;
    std::string settings;
    short rc;
    long message;
    double costRate, purity;
    long depth;
  } cases[] = {
      {"cost rate nan", with(clas, "<ClasSettings costMatrix=\"costs\" costRate=\"nan\">"), 0, 1185, 100.0, 95.0, 5},
      {"cost rate -inf", with(clas, "<ClasSettings costMatrix=\"costs\" costRate=\"-inf\">"), 0, 1185, 100.0, 95.0,
       5},
      {"cost rate 0", with(clas, "<ClasSettings costMatrix=\"costs\" costRate=\"0\">"), 0, 0, 0.0, 95.0, 5},
      {"purity nan", with(tree, "<TreeClasSettings maxPurity=\"nan\"/>"), 0, 1185, 100.0, 100.0, 0},
      {"purity 0", with(tree, "<TreeClasSettings maxPurity=\"0\"/>"), 0, 0, 100.0, 0.0, 0},
      {"depth beyond the int range", with(tree, "<TreeClasSettings maxTreeDepth=\"2147483648\"/>"), 0, 1185, 100.0,
       100.0, 0},
      {"depth at the int limit", with(tree, "<TreeClasSettings maxTreeDepth=\"2147483647\"/>"), 0, 0, 100.0, 100.0,
       2147483647},
      {"cost matrix named with trailing blanks", with(clas, "<ClasSettings costMatrix=\"costs  \">"), 0, 0, 100.0,
       95.0, 5},
      {"cost matrix named in another case", with(clas, "<ClasSettings costMatrix=\"Costs\">"), -2, 2660, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VEKMsg::resetMessage();
    short rc = 1;
    auto params = make(c.settings, rc);
    // The checks run just on what was read, and their status then takes the place of the reading
    // status.
    if (rc >= 0)
      rc = params->checkParameters();
    EXPECT_EQ(c.rc, rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    if (rc < 0)
      continue;
    EXPECT_EQ(c.costRate, params->getCostRate());
    EXPECT_EQ(c.purity, params->getPurity());
    EXPECT_EQ(c.depth, params->getMaxTreeDepth());
    // Each accepted document must have found its cost matrix, also the one whose name has trailing
    // blanks; "Costs" differs in case and is refused with 2660 instead.
    EXPECT_NE(nullptr, params->getErrorWeightVmp());
  }
}

// The growth limits of a tree given as texts that are no plain number of their kind: each keeps its
// default (no limit) and warning 1185 names the element, the attribute and the text, instead of the
// build taking what a conversion makes of it. A bound that is no number counts as not given.
TEST_F(HostileSettingsTest, TreeLimitsThatAreNoNumbersKeepTheirDefaultAndAreNamed) {
  std::string base = params_test::fixture("cost_matrix.xml");
  const std::string weight = "<FieldUsageEntry field=\"sex\" weight=\"2.5\"/>";
  ASSERT_NE(std::string::npos, base.find(weight));
  base.erase(base.find(weight), weight.size());
  const std::string tree = "<TreeClasSettings maxTreeDepth=\"5\" maxPurity=\"95\" minRecords=\"3\"/>";
  ASSERT_NE(std::string::npos, base.find(tree));
  // Here the text must be present, as replace throws on a position that was not found; both texts
  // used with it are asserted before their first use.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = base;
    return text.replace(text.find(from), from.size(), to);
  };
  // Three attributes with seven texts make 21 documents. Each gives one attribute, so the other
  // two show their defaults as well.
  for (const char* attribute : {"maxTreeDepth", "maxPurity", "minRecords"}) {
    for (const char* value : {"nan", "inf", "-INF", "0x10", "1e400", "4.9e-324", "3 levels"}) {
      // The one pair that is a number: 4.9e-324 stands for the smallest positive double and is
      // allowed as a purity. The depth and the record count are whole numbers, so for them the
      // same text is none.
      const bool number = std::string(attribute) == "maxPurity" && std::string(value) == "4.9e-324";
      SCOPED_TRACE(std::string(attribute) + "=" + value);
      VEKMsg::resetMessage();
      short rc = 1;
      auto params = make(with(tree, std::string("<TreeClasSettings ") + attribute + "=\"" + value + "\"/>"), rc);
      ASSERT_EQ(0, rc);
      ASSERT_EQ(0, params->checkParameters());
      if (number) {
        EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
        // The tiny value must arrive as it is and not be rounded to 0.
        EXPECT_EQ(4.9e-324, params->getPurity());
        continue;
      }
      // The warning comes from reading and is still the last message after the checks, which raise
      // none of their own here.
      EXPECT_EQ((Raised{1185, {"TreeClasSettings", attribute, value}}), lastRaised());
      EXPECT_EQ(0, params->getMaxTreeDepth());
      EXPECT_EQ(100.0, params->getPurity());
      EXPECT_EQ(0, params->getMinNbRecordsPerNode());
    }
  }
  // One bound that is no number leaves the other alone: no limits, warning 2630.
  const std::string bounds = "<NumericalProperties lowerBound=\"0\" upperBound=\"120\"/>";
  ASSERT_NE(std::string::npos, base.find(bounds));
  VEKMsg::resetMessage();
  short rc = 1;
  auto params = make(with(bounds, "<NumericalProperties lowerBound=\"0\" upperBound=\"1e400\"/>"), rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(2630, VEKMsg::getLastMessageNumber());
}

// Bytes of a full document dropped, doubled or changed at positions a fixed generator picks: the
// parameter object ends with a status and its checks run on whatever it read; what is accepted
// holds values inside their ranges.
std::vector<std::string> mutations(const std::string& base, uint32_t seed, int count) {
  // Mostly characters that mean something in markup or in numbers, so that single changes often
  // hit the structure or a value.
  const char replacements[] = "<>\"'&=/ 0-9.aZ\n";
  uint32_t x = seed;
  // A linear congruential generator in wrapping 32-bit arithmetic, so a seed gives the same
  // documents on each platform. The upper 16 bits are used because the low bits of such a
  // generator repeat quickly; results therefore stay below 65536, and later positions of a longer
  // text would not be picked. The bound must not be 0.
  auto next = [&x](uint32_t bound) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) % bound;
  };
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string text = base;
    // One to three edits, each made on the outcome of the one before.
    for (uint32_t edits = 1 + next(3); edits > 0; --edits) {
      // The size is taken anew, as earlier edits change it. At most 24 bytes can be erased in all,
      // so a base longer than that never becomes empty and the bound never 0.
      const size_t at = next(static_cast<uint32_t>(text.size()));
      switch (next(3)) {
      case 0:
        // Drops one to eight bytes, fewer when the text ends sooner.
        text.erase(at, 1 + next(8));
        break;
      case 1:
        // Doubles a piece of up to 40 bytes right in front of itself. substr returns a copy, so
        // the text can be inserted into itself.
        text.insert(at, text.substr(at, 1 + next(40)));
        break;
      default:
        // The size less one leaves out the terminator of the literal, so no zero byte gets into
        // the text; it would cut the document short where it is passed on as a C string.
        text[at] = replacements[next(sizeof replacements - 1)];
      }
    }
    out.push_back(text);
  }
  return out;
}

// The outcome of a single document is not foreseen, just its limits: a status from -2 to 1 and,
// when accepted, values inside their ranges. The seed is fixed, so a failure comes back on the
// next run, and the whole text is printed with it.
TEST_F(HostileSettingsTest, MutatedClusteringDocumentsEndInAStatus) {
  const std::string base = params_test::fixture("clus_full.xml");
  ASSERT_FALSE(base.empty());
  int accepted = 0;
  for (const std::string& text : mutations(base, 12345, 250)) {
    std::unique_ptr<HostileParams> params;
    const short rc = readAndCheck(text, params);
    EXPECT_GE(rc, -2) << text;
    EXPECT_LE(rc, 1) << text;
    if (rc >= 0) {
      ++accepted;
      // Written as two comparisons that must both hold, so a value that is no number fails here
      // too.
      EXPECT_TRUE(params->getSimilarityThreshold() >= 0.0 && params->getSimilarityThreshold() <= 1.0) << text;
      EXPECT_GE(params->getMaxNumberOfClusters(), 0) << text;
    }
  }
  EXPECT_GT(accepted, 0); // some edits land in comments or values and leave a usable document
}

TEST_F(HostileSettingsTest, MutatedTreeDocumentsEndInAStatus) {
  const std::string base = params_test::fixture("cost_matrix.xml");
  ASSERT_FALSE(base.empty());
  int accepted = 0;
  // Another seed gives other positions than in the clustering test. The steps of readAndCheck are
  // repeated by hand because that helper makes clustering objects.
  for (const std::string& text : mutations(base, 777, 250)) {
    VEKMsg::resetMessage();
    short rc = 1;
    auto params = make(text, rc);
    if (rc >= 0)
      rc = params->checkParameters();
    EXPECT_GE(rc, -2) << text;
    EXPECT_LE(rc, 1) << text;
    if (rc >= 0) {
      ++accepted;
      EXPECT_TRUE(params->getCostRate() >= 0.0 && params->getCostRate() <= 100.0) << text;
      EXPECT_TRUE(params->getPurity() >= 0.0 && params->getPurity() <= 100.0) << text;
      // A tree cannot be accepted without the field it is to predict, so an edit that loses the
      // class field has to end in a refusal.
      EXPECT_NE(nullptr, params->getClassField()) << text;
    }
  }
  // If each document were refused, the range checks above would not have run once and the test
  // would prove little.
  EXPECT_GT(accepted, 0);
}

} // namespace
