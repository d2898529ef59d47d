// Clustering settings: golden round trips of "ClusSettings" fragments, number conversions, the
// single-child rules (duplicates, wrong parents) and the accessor family.
#include <string>

#include "xmldoc/clus_settings.h"
#include "xmldoc/mining_settings.h"
#include "xmldoc/tests/test_support.h"

// Numbers are written with up to 15 significant digits, so 0.6666666666666666 becomes
// 0.666666666666667. An integer attribute that holds 9.5, many or 99999999999 is dropped without
// failing the parse, while -3 and 0 are kept. Attribute names are case-sensitive, so
// MaxNumberOfClusters counts as unknown.
TEST_F(XmlDocTest, ClusSettingsGoldenRoundTrips) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<ClusSettings maxNumberOfClusters=\"10\"><DemClusSettings/></ClusSettings>",
       "<ClusSettings maxNumberOfClusters=\"10\"><DemClusSettings></DemClusSettings></ClusSettings>"},
      {"<ClusSettings/>", "<ClusSettings></ClusSettings>"},
      {"<ClusSettings><DemClusSettings similarityThreshold=\"0.6666666666666666\"/></ClusSettings>",
       "<ClusSettings><DemClusSettings similarityThreshold=\"0.666666666666667\"></DemClusSettings></ClusSettings>"},
      {"<ClusSettings><DemClusSettings similarityThreshold=\"0.5\"/></ClusSettings>",
       "<ClusSettings><DemClusSettings similarityThreshold=\"0.5\"></DemClusSettings></ClusSettings>"},
      {"<ClusSettings maxNumberOfClusters=\"9.5\"/>", "<ClusSettings></ClusSettings>"},
      {"<ClusSettings maxNumberOfClusters=\"-3\"/>", "<ClusSettings maxNumberOfClusters=\"-3\"></ClusSettings>"},
      {"<ClusSettings maxNumberOfClusters=\"0\"/>", "<ClusSettings maxNumberOfClusters=\"0\"></ClusSettings>"},
      {"<ClusSettings maxNumberOfClusters=\"many\"/>", "<ClusSettings></ClusSettings>"},
      {"<ClusSettings maxNumberOfClusters=\"99999999999\"/>", "<ClusSettings></ClusSettings>"},
      {"<ClusSettings><DemClusSettings similarityThreshold=\"0,5\"/></ClusSettings>",
       "<ClusSettings><DemClusSettings></DemClusSettings></ClusSettings>"},
      // Unknown attributes and elements, and elements that belong elsewhere, are dropped.
      {"<ClusSettings MaxNumberOfClusters=\"3\" other=\"x\"><FieldUsageDemClus valueWeighting=\"log\"/>"
       "<DemClusSettings similarityThreshold=\"1\"><ClusSettings maxNumberOfClusters=\"2\"/></DemClusSettings>"
       "</ClusSettings>",
       "<ClusSettings><DemClusSettings similarityThreshold=\"1\"></DemClusSettings></ClusSettings>"},
  };
  for (const auto& c : cases) {
    VEKXMLClusSettings cs;
    // A fatal assertion inside a helper returns only from that helper; the wrapper is what ends
    // the test here.
    ASSERT_NO_FATAL_FAILURE(expectParsedAs(cs, c.in, c.out));
    // All these settings are complete, even empty ones or those with a negative number:
    // completeness asks for no attribute or child and checks no range.
    EXPECT_EQ(1, cs.isValid()) << c.in;
    ASSERT_NO_FATAL_FAILURE(expectSecondRound<VEKXMLClusSettings>(c.out));
  }
}

// The fragments are parsed from the enclosing settings. There a "ClusSettings" or
// "DemClusSettings" nested in its own kind counts as a second one and gives 1, while the parse
// that starts at "ClusSettings" itself merely drops an inner "ClusSettings".
TEST_F(XmlDocTest, ClusSettingsSingleChildRules) {
  const struct {
    const char* in;
    short rc;
    const char* out;
  } cases[] = {
      {"<MiningSettings><ClusSettings><DemClusSettings/><DemClusSettings/></ClusSettings></MiningSettings>", 1,
       "<MiningSettings></MiningSettings>"},
      {"<MiningSettings><ClusSettings/><ClusSettings/></MiningSettings>", 1, "<MiningSettings></MiningSettings>"},
      {"<MiningSettings><ClusSettings><DemClusSettings><DemClusSettings/></DemClusSettings></ClusSettings>"
       "</MiningSettings>",
       1, "<MiningSettings></MiningSettings>"},
      {"<MiningSettings><ClusSettings><ClusSettings/></ClusSettings></MiningSettings>", 1,
       "<MiningSettings></MiningSettings>"},
      // A threshold element directly in the settings is not one of its children.
      {"<MiningSettings><DemClusSettings similarityThreshold=\"1\"/><ClusSettings maxNumberOfClusters=\"4\"/>"
       "</MiningSettings>",
       0, "<MiningSettings><ClusSettings maxNumberOfClusters=\"4\"></ClusSettings></MiningSettings>"},
  };
  for (const auto& c : cases) {
    VEKXMLMiningSettings s;
    EXPECT_EQ(c.rc, s.parse(c.in)) << c.in;
    // After a failure nothing read so far is left: the settings are written as an empty element.
    EXPECT_EQ(c.out, written(s)) << c.in;
    // The document stays usable after a failure.
    EXPECT_EQ(0, s.parse("<MiningSettings><ClusSettings><DemClusSettings/></ClusSettings></MiningSettings>"));
    // Shows that the counts of the failed parse were reset and that the new child was really
    // stored.
    EXPECT_EQ(1, s.hasClusSettings());
  }
}

TEST_F(XmlDocTest, ClusSettingsAccessors) {
  VEKXMLClusSettings cs;
  short rc = 0;
  EXPECT_EQ(0, cs.getMaxNumberOfClusters(rc));
  // An absent number reads as 0 with status -2, so 0 alone does not tell an absent value from a
  // stored one.
  EXPECT_EQ(-2, rc);
  // A getter only ever lowers the status: -7 stays although the child is absent, whereas 0 turns
  // into -2 below. This lets a caller pass one status through several getters and check it once,
  // provided it starts at 0.
  rc = -7;
  cs.getDemClusSettings(rc);
  EXPECT_EQ(-7, rc);  // a worse status is kept
  rc = 0;
  cs.getDemClusSettings(rc);
  EXPECT_EQ(-2, rc);

  // The setter takes a negative number just as the parse does.
  EXPECT_EQ(0, cs.setMaxNumberOfClusters(-1));
  rc = 0;
  EXPECT_EQ(-1, cs.getMaxNumberOfClusters(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, cs.unsetMaxNumberOfClusters());
  EXPECT_EQ(0, cs.hasMaxNumberOfClusters());
  // The removed -1 must not show through; the getter is back at 0.
  EXPECT_EQ(0, cs.getMaxNumberOfClusters(rc));

  // The child is a copy: later changes to the source do not reach it.
  VEKXMLDemClusSettings source(nullptr, nullptr);
  source.setSimilarityThreshold(0.25);
  cs.setDemClusSettings(source);
  source.setSimilarityThreshold(0.75);
  rc = 0;
  EXPECT_EQ(0.25, cs.getDemClusSettings(rc).getSimilarityThreshold(rc));
  EXPECT_EQ(0, rc);
  // The source was built with neither context nor parent. The stored child takes both from its
  // holder, not from the source.
  EXPECT_EQ(cs.getContext(), cs.getDemClusSettings(rc).getContext());
  EXPECT_EQ(&cs, cs.getDemClusSettings(rc).getParent());
  EXPECT_EQ("<ClusSettings><DemClusSettings similarityThreshold=\"0.25\"></DemClusSettings></ClusSettings>",
            written(cs));

  EXPECT_EQ(0, cs.unsetDemClusSettings());
  EXPECT_EQ(0, cs.hasDemClusSettings());
  // The getter still returns an object after the removal, and its former threshold of 0.25 must be
  // gone from it.
  EXPECT_EQ(0, cs.getDemClusSettings(rc).hasSimilarityThreshold());
  // Unlike the getter, the edit accessor makes an absent child present, so the threshold set
  // through it is written.
  cs.editDemClusSettings().setSimilarityThreshold(1.0 / 3);
  EXPECT_EQ("<ClusSettings><DemClusSettings similarityThreshold=\"0.333333333333333\"></DemClusSettings>"
            "</ClusSettings>",
            written(cs));
  EXPECT_EQ(1, cs.isValid());
  // Neither the clustering settings nor their child enter names or references in the registry.
  EXPECT_TRUE(cs.getContext()->references.empty());
  EXPECT_TRUE(cs.getContext()->referables.empty());

  VEKXMLClusSettings copy;
  // Assignment takes over the values, while the target stays in its own context as a separate
  // document.
  copy = cs;
  EXPECT_EQ(written(cs), written(copy));
  EXPECT_NE(cs.getContext(), copy.getContext());
  // Clearing the source must leave the assigned copy as it was.
  cs.clear();
  EXPECT_EQ("<ClusSettings></ClusSettings>", written(cs));
  EXPECT_NE("<ClusSettings></ClusSettings>", written(copy));
}
