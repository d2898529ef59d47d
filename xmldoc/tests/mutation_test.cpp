// Hostile input through the whole document-use path: a task document holding every element kind is
// mutated at random (fixed seed, bounded rounds) and read as a user's text is read. Whatever a
// mutant does, the read must end with a status, and a document that was read must be written in a
// form that reads back to exactly the same text.
#include <random>
#include <string>

#include "common/tests/test_support.h"
#include "xmldoc/data_mining.h"
#include "xmldoc/tests/test_support.h"

namespace {

const char* const kEveryElement =
    "<DataMining type=\"DM_Task\"><MiningTask trainData=\"d1\" name=\"t1\"><MiningData tableName=\"S.T\" "
    "name=\"d1\" whereClause=\"A &lt; 3\"><Column name=\"AGE\" alias=\"AGE\" sqlType=\"INTEGER\"/>"
    "<Column alias=\"CLS\" name=\"CLASS\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<NameMapping name=\"nm\" tableName=\"N\" valueCol=\"V\" displayValueCol=\"D\"/><Taxonomy name=\"tx\">"
    "<CategoryMap childCol=\"C\" mapType=\"recursive\" name=\"m\" parentCol=\"P\" tableName=\"S.TX\"/></Taxonomy>"
    "<MiningField name=\"AGE\" type=\"numerical\"><NumericalProperties lowerBound=\"0\" upperBound=\"1e3\"/>"
    "</MiningField><MiningField name=\"CLS\" type=\"categorical\"><CategoricalProperties taxonomy=\"tx\"/>"
    "</MiningField></LogicalDataSpec><CategoryMatrix name=\"cm\"><MiningCategories>\"a\" \"b&amp;c\""
    "</MiningCategories><Matrix kind=\"symmetric\" diagDefault=\"1\"><MatCell row=\"1\" col=\"2\">0.5</MatCell>"
    "</Matrix></CategoryMatrix><CategoryMatrix name=\"ct\"><CategoryTable tableName=\"T\" actualValueCol=\"A\" "
    "predictedValueCol=\"P\" weightCol=\"W\"/></CategoryMatrix><ClasSettings costMatrix=\"cm\">"
    "<TreeClasSettings maxTreeDepth=\"5\"/></ClasSettings><RuleSettings minSupport=\"0.1\">"
    "<ItemConstraints type=\"excluding\"><Item name=\"x\"/></ItemConstraints></RuleSettings>"
    "<ClusSettings maxNumberOfClusters=\"9\"><DemClusSettings similarityThreshold=\"0.5\"/></ClusSettings>"
    "<FieldUsageEntry usageType=\"target\" field=\"CLS\" weight=\"2\"><FieldUsageClus similarityMatrix=\"cm\">"
    "<FieldUsageDemClus valueWeighting=\"prob\"/></FieldUsageClus></FieldUsageEntry></MiningSettings>"
    "<TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"/></MiningTask><ClasTestTask name=\"tt\">"
    "<ModelLocator id=\"1\" idCol=\"I\" modelCol=\"M\" tableName=\"MT\"/></ClasTestTask></DataMining>";

// Pieces a mutant may gain: markup, entities and references, quotes, line ends, bytes that are no
// UTF-8, and whole elements with content.
const char* const kPieces[] = {"<", ">", "&", "\"", "'", "/", "=", " ", "\n", "\t", "\r\n", "<!--", "-->",
                               "<![CDATA[", "]]>", "&amp;", "&lt;", "&quot;", "&#10;", "&#233;", "&#0;",
                               "\xc3\xa9", "\xff", "\xc3", "<X>", "</X>", "<?pi?>", "<MatCell row=\"1\" col=\"1\">",
                               "</MatCell>", "<MiningCategories>", "</MiningCategories>", "<Item name=\"&amp;&lt;\"/>",
                               "<DataMining>", "<MiningTask>", "</MiningTask>"};

}  // namespace

TEST_F(QuietXmlDocTest, MutatedDocumentsEndWithAStatusAndWhatIsReadIsWrittenStably) {
  std::mt19937 rng(20261213);
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string doc = mutatedText(rng, kEveryElement, kPieces, sizeof kPieces / sizeof *kPieces);
    VEKXMLDataMining d;
    short rc = vekXMLReadDocument(d, text(doc), kVEKDefaultMiningTaskDocument);
    ASSERT_TRUE(rc == 0 || rc == -2) << doc;
    d.isValid();
    d.hasDanglingReferences();
    if (rc != 0)
      continue;
    ++read;
    const std::string out = written(d);
    VEKXMLDataMining again;
    ASSERT_EQ(0, vekXMLReadDocument(again, text(out), kVEKDefaultMiningTaskDocument)) << doc << "\n" << out;
    ASSERT_EQ(out, written(again)) << doc;
    VEKXMLDataMining copy(d);
    ASSERT_EQ(out, written(copy)) << doc;
  }
  // The mutants must not all have been refused, or nothing above was checked.
  EXPECT_GT(read, 100);
}
