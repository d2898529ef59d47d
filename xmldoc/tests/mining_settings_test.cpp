// The settings element: golden round trips of settings fragments, the completeness rule (a logical
// data specification and one or all three algorithm settings), the validity cache across changes, the
// references among its children, copies into other documents, and duplicate single children.
#include <string>

#include "xmldoc/mining_settings.h"
#include "xmldoc/tests/test_support.h"

namespace {

// The smallest specification that counts as complete: one field with a name and a type. Beside one
// algorithm setting it makes isValid() give 1, while a specification without a field gives 0.
const std::string kSpecIn = "<LogicalDataSpec><MiningField name=\"a\" type=\"categorical\"/></LogicalDataSpec>";
// What kSpecIn becomes when written: elements without content get a separate end tag, so input and
// expected text differ and need two constants.
const std::string kSpecOut =
    "<LogicalDataSpec><MiningField name=\"a\" type=\"categorical\"></MiningField></LogicalDataSpec>";

// A reference of that key with no referable element of the same key in the document.
bool dangles(const VEKXMLElement& e, int kind, const char* name) {
  // Both halves matter. A key that nobody refers to gives false even when it is undefined, so an
  // expected true also proves that the reference is still registered. The kind is part of the key:
  // "a" as a mining field and "a" as a column are unrelated.
  return references(e, kind, name) > 0 && e.getContext()->referables.count(VEKXMLKey{kind, name}) == 0;
}

}  // namespace

// Reading and completeness are separate here: every case must parse, and the first four do so
// although isValid() then gives 0.
TEST_F(XmlDocTest, MiningSettingsGoldenRoundTrips) {
  const struct {
    std::string in;
    std::string out;
    // The result expected from isValid() after the read, 1 or 0; it is not the status of the
    // parse.
    int valid;
  } cases[] = {
      {"<MiningSettings/>", "<MiningSettings></MiningSettings>", 0},
      // Attributes in the fixed order, numbers in their C form, texts escaped, unknown ones dropped.
      {"<MiningSettings powerOptions=\"-a &amp; -b\" minPercentData=\"12.5\" Name=\"x\" desiredExecutionTime=\"30\" "
       "name=\"s&lt;1\"/>",
       "<MiningSettings name=\"s&lt;1\" desiredExecutionTime=\"30\" minPercentData=\"12.5\" "
       "powerOptions=\"-a &amp; -b\"></MiningSettings>",
       0},
      {"<MiningSettings desiredExecutionTime=\"9.5\" minPercentData=\"1e-3\"/>",
       "<MiningSettings minPercentData=\"0.001\"></MiningSettings>", 0},
      {"<MiningSettings desiredExecutionTime=\"soon\" minPercentData=\"most\" powerOptions=\"\"/>",
       "<MiningSettings powerOptions=\"\"></MiningSettings>", 0},
      // Children in any order are written in the fixed order; both lists keep document order.
      {"<MiningSettings><FieldUsageEntry field=\"a\" usageType=\"target\"/><ClasSettings costRate=\"0.5\"/>"
       "<CategoryMatrix name=\"m1\"><CategoryTable tableName=\"T\" actualValueCol=\"A\" predictedValueCol=\"P\" "
       "weightCol=\"W\"/></CategoryMatrix>" +
           kSpecIn +
           "<FieldUsageEntry field=\"a\" weight=\"2\"/><CategoryMatrix name=\"m2\"><MiningCategories>x \"y z\""
           "</MiningCategories><Matrix kind=\"symmetric\"/></CategoryMatrix></MiningSettings>",
       "<MiningSettings>" + kSpecOut +
           "<CategoryMatrix name=\"m1\"><CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" tableName=\"T\" "
           "weightCol=\"W\"></CategoryTable></CategoryMatrix><CategoryMatrix name=\"m2\"><MiningCategories> x "
           "\"y z\"</MiningCategories><Matrix kind=\"symmetric\"></Matrix></CategoryMatrix><ClasSettings "
           "costRate=\"0.5\"></ClasSettings><FieldUsageEntry field=\"a\" usageType=\"target\"></FieldUsageEntry>"
           "<FieldUsageEntry field=\"a\" weight=\"2\"></FieldUsageEntry></MiningSettings>",
       1},
      // Unknown elements are dropped with everything inside them, also a nested known name.
      {"<MiningSettings><Extra><LogicalDataSpec/><Extra/></Extra><RuleSettings minSupport=\"0.1\"/>" + kSpecIn +
           "<TaskControl/></MiningSettings>",
       "<MiningSettings>" + kSpecOut + "<RuleSettings minSupport=\"0.1\"></RuleSettings></MiningSettings>", 1},
      {"<MiningSettings>" + kSpecIn + "<ClusSettings maxNumberOfClusters=\"10\"><DemClusSettings/></ClusSettings>"
           "<FieldUsageEntry field=\"a\"><FieldUsageClus similarityMatrix=\"m\"/></FieldUsageEntry></MiningSettings>",
       "<MiningSettings>" + kSpecOut +
           "<ClusSettings maxNumberOfClusters=\"10\"><DemClusSettings></DemClusSettings></ClusSettings>"
           "<FieldUsageEntry field=\"a\"><FieldUsageClus similarityMatrix=\"m\"></FieldUsageClus></FieldUsageEntry>"
           "</MiningSettings>",
       1},
  };
  for (const auto& c : cases) {
    VEKXMLMiningSettings s;
    // A fatal failure inside a helper ends only that helper. The macro passes it on, so that
    // validity is not checked on a tree that was read wrongly.
    ASSERT_NO_FATAL_FAILURE(expectParsedAs(s, c.in, c.out));
    EXPECT_EQ(c.valid, s.isValid()) << c.in;
    // Starts from the expected output, not from the input, because the written form has to be
    // stable in its own right.
    ASSERT_NO_FATAL_FAILURE(expectSecondRound<VEKXMLMiningSettings>(c.out));
  }
}

// Runs through all 16 combinations of two specification states and eight subsets of the algorithm
// settings.
TEST_F(XmlDocTest, MiningSettingsNeedLogicalDataSpecAndOneOrAllThreeAlgorithmSettings) {
  const char* const algorithms[] = {"<RuleSettings/>", "<ClasSettings/>", "<ClusSettings/>"};
  for (int withSpec = 0; withSpec < 2; ++withSpec) {
    for (int mask = 0; mask < 8; ++mask) {
      std::string doc = "<MiningSettings>" + (withSpec ? kSpecIn : std::string());
      int present = 0;
      // Bit i of the mask selects algorithms[i]. Mask 5, binary 101, adds the rule and clustering
      // settings, so present becomes 2 and the document is incomplete even with a specification.
      for (int i = 0; i < 3; ++i)
        if (mask & (1 << i)) {
          doc += algorithms[i];
          ++present;
        }
      doc += "</MiningSettings>";
      VEKXMLMiningSettings s;
      // An incomplete document still parses with status 0; only isValid() reports what is lacking.
      ASSERT_EQ(0, s.parse(text(doc))) << doc;
      // The count lies between 0 and 3, so an odd count means exactly one or all three. With a
      // specification, masks 1, 2, 4 and 7 are valid; without one, no mask is.
      EXPECT_EQ(withSpec && present % 2 == 1 ? 1 : 0, s.isValid()) << doc;
    }
  }
  // Every present child and list entry counts, the attributes never do.
  const std::string incomplete[] = {
      "<LogicalDataSpec/><RuleSettings/>",
      kSpecIn + "<RuleSettings><ItemConstraints/></RuleSettings>",
      kSpecIn + "<ClasSettings/><CategoryMatrix name=\"m\"/>",
      kSpecIn + "<ClusSettings/><FieldUsageEntry usageType=\"active\"/>",
  };
  // Each entry has a specification and exactly one algorithm setting, so the counting rule is met
  // and the 0 can come only from an incomplete child.
  for (const std::string& children : incomplete) {
    VEKXMLMiningSettings s;
    ASSERT_EQ(0, s.parse(text("<MiningSettings desiredExecutionTime=\"5\">" + children + "</MiningSettings>")));
    EXPECT_EQ(0, s.isValid()) << children;
  }
}

// isValid() is asked between the changes on purpose: each call leaves an answer in the cache, and
// the next change must discard it or the following check sees the old one.
TEST_F(XmlDocTest, MiningSettingsValidityFollowsEveryChange) {
  VEKXMLMiningSettings s;
  ASSERT_EQ(0, s.parse(text("<MiningSettings>" + kSpecIn + "<RuleSettings/></MiningSettings>")));
  ASSERT_EQ(1, s.isValid());
  // Calling the edit method is enough to create the child, and an empty one counts. Rule and
  // classification settings make two, which is invalid; the clustering settings below make three,
  // which is valid again.
  s.editClasSettings();
  EXPECT_EQ(0, s.isValid());
  s.editClusSettings();
  EXPECT_EQ(1, s.isValid());
  s.unsetRuleSettings();
  s.unsetClusSettings();
  // Only the classification settings are left of the three, so the count is one and the settings
  // stay valid.
  EXPECT_EQ(1, s.isValid());

  // List entries and changes deep inside a child reset the cache as well.
  VEKXMLCategoryMatrix unnamed;
  EXPECT_EQ(0, s.addCategoryMatrix(unnamed));
  EXPECT_EQ(0, s.isValid());
  short rc = 0;
  // The changes go through the entry in the list, not through the local object that was added. A
  // name and an empty table are still not enough to complete the matrix.
  s.getCategoryMatrix(0, rc).setName("m");
  s.getCategoryMatrix(0, rc).editCategoryTable();
  EXPECT_EQ(0, s.isValid());
  // The four setters act on a grandchild of the settings. The answer 0 was cached just before, so
  // the 1 below shows that a change travels from the table through the matrix up to the settings.
  VEKXMLCategoryTable& table = s.getCategoryMatrix(0, rc).editCategoryTable();
  table.setTableName("T");
  table.setActualValueCol("A");
  table.setPredictedValueCol("P");
  table.setWeightCol("W");
  EXPECT_EQ(1, s.isValid());
  // This removes the only field, and a specification without fields is incomplete, which
  // invalidates the settings although every child is still present.
  EXPECT_EQ(0, s.getLogicalDataSpec(rc).removeMiningField(0));
  EXPECT_EQ(0, s.isValid());
  EXPECT_EQ(0, rc);
  s.clear();
  EXPECT_EQ(0, s.isValid());
  EXPECT_EQ("<MiningSettings></MiningSettings>", written(s));
}

TEST_F(XmlDocTest, MiningSettingsReferencesResolveAmongTheirChildren) {
  // Field usages name mining fields, the cost and similarity settings name category matrices: all of
  // them in the registry of the settings' document.
  VEKXMLMiningSettings s;
  ASSERT_EQ(0, s.parse("<MiningSettings><CategoryMatrix name=\"cost\"/><LogicalDataSpec><MiningField name=\"a\" "
                       "type=\"numerical\"/></LogicalDataSpec><ClasSettings costMatrix=\"cost\"/><FieldUsageEntry "
                       "field=\"a\"><FieldUsageClus similarityMatrix=\"cost\"/></FieldUsageEntry></MiningSettings>"));
  // The usage entry gives the one field reference. The matrix has two, from costMatrix and from
  // similarityMatrix, and both are counted under the same key.
  EXPECT_EQ(1u, references(s, VEK_XML_MININGFIELD, "a"));
  EXPECT_EQ(2u, references(s, VEK_XML_CATEGORYMATRIX, "cost"));
  EXPECT_FALSE(dangles(s, VEK_XML_MININGFIELD, "a"));
  EXPECT_FALSE(dangles(s, VEK_XML_CATEGORYMATRIX, "cost"));
  // The name of a mining field is itself a reference to a column, so this key is counted although
  // no usage entry asks for a column.
  EXPECT_TRUE(dangles(s, VEK_XML_COLUMN, "a"));  // the columns belong to the task's mining data
  short rc = 0;
  // Renaming withdraws the key "cost" from the referable elements, but the two references keep
  // their text and do not follow the new name.
  s.getCategoryMatrix(0, rc).setName("other");
  EXPECT_TRUE(dangles(s, VEK_XML_CATEGORYMATRIX, "cost"));
  EXPECT_EQ(0, s.getLogicalDataSpec(rc).removeMiningField(0));
  EXPECT_TRUE(dangles(s, VEK_XML_MININGFIELD, "a"));
  EXPECT_EQ(0, rc);
  // The registry must be emptied together with the tree, or keys of deleted children would go on
  // resolving references read later.
  s.clear();
  EXPECT_TRUE(s.getContext()->referables.empty());
  EXPECT_TRUE(s.getContext()->references.empty());
}

TEST_F(XmlDocTest, MiningSettingsCopiesLiveInTheirOwnDocument) {
  const std::string doc = "<MiningSettings name=\"s\"><CategoryMatrix name=\"m\"><CategoryTable tableName=\"T\" "
                          "actualValueCol=\"A\" predictedValueCol=\"P\" weightCol=\"W\"/></CategoryMatrix>" +
                          kSpecIn +
                          "<ClasSettings costMatrix=\"m\"/><FieldUsageEntry field=\"a\"/></MiningSettings>";
  // Declared outside the block so that it outlives the source, and also so that its context
  // outlives the copy placed in it.
  VEKXMLMiningSettings other;
  std::string expected;
  {
    VEKXMLMiningSettings s;
    ASSERT_EQ(0, s.parse(text(doc)));
    expected = written(s);
    // A plain copy joins the document of its source and registers everything again. The registry
    // keeps duplicates, so one reference and one matrix each count as two.
    VEKXMLMiningSettings sameDocument(s);
    EXPECT_EQ(2u, references(s, VEK_XML_CATEGORYMATRIX, "m"));
    EXPECT_EQ(2u, s.getContext()->referables.count(VEKXMLKey{VEK_XML_CATEGORYMATRIX, "m"}));
    // This form of copy registers in the given context instead, so the count for the other
    // document is 1 and the source's document gains nothing.
    VEKXMLMiningSettings placed(s, other.getContext(), &other);
    EXPECT_EQ(expected, written(placed));
    EXPECT_EQ(1u, references(other, VEK_XML_CATEGORYMATRIX, "m"));
    other = s;
  }
  // The source is gone: the copy's children are its own, in its own document.
  EXPECT_EQ(expected, written(other));
  // Still exactly one: the placed copy took its registration with it when the block ended, and the
  // assignment made one of its own.
  EXPECT_EQ(1u, references(other, VEK_XML_CATEGORYMATRIX, "m"));
  EXPECT_EQ(1u, references(other, VEK_XML_MININGFIELD, "a"));
  EXPECT_EQ(1, other.isValid());
  short rc = 0;
  VEKXMLLogicalDataSpec& spec = other.getLogicalDataSpec(rc);
  // The parent must be the new owner. Through a pointer to the old one, the removal below would
  // not reset the validity cached in this copy.
  EXPECT_EQ(&other, spec.getParent());
  EXPECT_EQ(other.getContext(), spec.getContext());
  EXPECT_EQ(&other, other.getCategoryMatrix(0, rc).getParent());
  EXPECT_EQ(0, spec.removeMiningField(0));
  EXPECT_EQ(0, other.isValid());
  EXPECT_EQ(0, rc);
}

TEST_F(XmlDocTest, MiningSettingsRepeatedSingleChildFailsTheParse) {
  // The last entry has the second RuleSettings inside the first, not beside it, and fails in the
  // same way.
  const std::string duplicates[] = {
      "<LogicalDataSpec/><LogicalDataSpec/>",
      "<RuleSettings/>" + kSpecIn + "<RuleSettings/>",
      "<ClasSettings/><ClasSettings/>",
      "<ClusSettings/><ClusSettings><DemClusSettings/></ClusSettings>",
      kSpecIn + "<RuleSettings><RuleSettings/></RuleSettings>",
  };
  for (const std::string& children : duplicates) {
    VEKXMLMiningSettings s;
    EXPECT_EQ(1, s.parse(text("<MiningSettings name=\"n\">" + children + "</MiningSettings>"))) << children;
    // The name attribute and the children read before the repeat are dropped too; a failed parse
    // keeps no partial tree.
    EXPECT_EQ("<MiningSettings></MiningSettings>", written(s));
    EXPECT_TRUE(s.getContext()->referables.empty()) << children;
    EXPECT_TRUE(s.getContext()->references.empty()) << children;
  }
  // List entries repeat freely, and the next parse reads single children afresh.
  VEKXMLMiningSettings s;
  EXPECT_EQ(0, s.parse("<MiningSettings><CategoryMatrix name=\"a\"/><FieldUsageEntry field=\"x\"/>"
                       "<CategoryMatrix name=\"b\"/><FieldUsageEntry field=\"y\"/></MiningSettings>"));
  short rc = 0;
  EXPECT_EQ(2u, s.getCategoryMatrixList(rc).size());
  EXPECT_EQ(2u, s.getFieldUsageEntryList(rc).size());
  EXPECT_EQ(0, rc);
  // The same object is read again. Had the two matrices without content survived, they would make
  // the settings invalid, so the 1 below also shows that the lists were replaced.
  EXPECT_EQ(0, s.parse(text("<MiningSettings>" + kSpecIn + "<ClasSettings/></MiningSettings>")));
  EXPECT_EQ(1, s.isValid());
}
