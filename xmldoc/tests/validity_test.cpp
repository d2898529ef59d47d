// Completeness rules, the validity cache, and the list and single-child accessor families.
#include "xmldoc/logical_data_spec.h"
#include "xmldoc/mining_data.h"
#include "xmldoc/tests/test_support.h"

// Parsing and completeness are separate results: each document here must parse with 0, even those
// expected to be incomplete, and only isValid() tells them apart.
TEST_F(XmlDocTest, CompletenessTable) {
  // Several rows differ from a neighbour in one point, which pins the rule. A numerical field with
  // only CategoricalProperties is complete, but adding NumericalProperties gives 0; "numerical"
  // and "non-recursive" pass, while "Numerical" and "Recursive" do not.
  const struct {
    const char* doc;
    int valid;
  } cases[] = {
      {"<MiningData tableName=\"T\"/>", 1},
      {"<MiningData name=\"d\"/>", 0},
      {"<MiningData tableName=\"T\"><Column alias=\"a\"/></MiningData>", 0},
      {"<LogicalDataSpec/>", 0},
      {"<LogicalDataSpec><MiningField name=\"a\" type=\"categorical\"/></LogicalDataSpec>", 1},
      {"<LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"><CategoricalProperties/></MiningField>"
       "</LogicalDataSpec>", 1},
      {"<LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"><CategoricalProperties/>"
       "<NumericalProperties/></MiningField></LogicalDataSpec>", 0},
      {"<LogicalDataSpec><MiningField name=\"a\" type=\"Numerical\"/></LogicalDataSpec>", 0},
      {"<LogicalDataSpec><NameMapping name=\"n\" tableName=\"T\" valueCol=\"V\"/><MiningField name=\"a\" "
       "type=\"numerical\"/></LogicalDataSpec>", 0},
      {"<LogicalDataSpec><Taxonomy name=\"t\"/><MiningField name=\"a\" type=\"numerical\"/></LogicalDataSpec>", 0},
      {"<LogicalDataSpec><Taxonomy name=\"t\"><CategoryMap childCol=\"c\" mapType=\"non-recursive\" name=\"m\" "
       "parentCol=\"p\" tableName=\"T\"/></Taxonomy><MiningField name=\"a\" type=\"numerical\"/></LogicalDataSpec>", 1},
      {"<LogicalDataSpec><Taxonomy name=\"t\"><CategoryMap childCol=\"c\" mapType=\"Recursive\" name=\"m\" "
       "parentCol=\"p\" tableName=\"T\"/></Taxonomy><MiningField name=\"a\" type=\"numerical\"/></LogicalDataSpec>", 0},
  };
  for (const auto& c : cases) {
    // Both roots are built anew for each case, so no elements or cached completeness carry over
    // from the previous document.
    VEKXMLMiningData md;
    VEKXMLLogicalDataSpec lds;
    // With position 0, rfind can match only at the very start, which makes this a prefix test; the
    // other rows go to lds.
    bool isData = std::string(c.doc).rfind("<MiningData", 0) == 0;
    ASSERT_EQ(0, isData ? md.parse(c.doc) : lds.parse(c.doc)) << c.doc;
    EXPECT_EQ(c.valid, isData ? md.isValid() : lds.isValid()) << c.doc;
  }
}

// The isValid() calls between the changes matter: each one leaves a result that the next would
// repeat if the change in between had not reset the cache.
TEST_F(XmlDocTest, EveryChangeResetsTheCache) {
  VEKXMLLogicalDataSpec lds;
  EXPECT_EQ(0, lds.isValid());
  VEKXMLMiningField f(nullptr, nullptr);
  f.setName("a");
  lds.addMiningField(f);
  EXPECT_EQ(0, lds.isValid());  // the type is missing
  short rc = 0;
  lds.getMiningField(0, rc).setType(1);
  EXPECT_EQ(1, lds.isValid());  // a change deep in the tree reaches the root's cache
  // Having both kinds of properties makes the field incomplete; once the categorical ones are
  // unset, the numerical ones alone are accepted.
  lds.getMiningField(0, rc).editNumericalProperties();
  lds.getMiningField(0, rc).editCategoricalProperties();
  EXPECT_EQ(0, lds.isValid());
  lds.getMiningField(0, rc).unsetCategoricalProperties();
  EXPECT_EQ(1, lds.isValid());
  // Without its only field the specification is back in the incomplete state it started in.
  lds.removeMiningField(0);
  EXPECT_EQ(0, lds.isValid());
}

TEST_F(XmlDocTest, ListFamily) {
  VEKXMLMiningData md;
  short rc = 0;
  EXPECT_EQ(0, md.hasColumnList());
  // An absent list still yields a vector with one entry, so its size says nothing about presence;
  // the -2 in rc or hasColumnList() does.
  EXPECT_EQ(1u, md.getColumnList(rc).size());
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(-2, md.removeColumn(0));
  VEKXMLColumn c(nullptr, nullptr);
  c.setAlias("a");
  EXPECT_EQ(0, md.addColumn(c));
  // rc still holds -2 from the absent list, and getters keep a worse status, so it is cleared
  // within the call.
  EXPECT_EQ(1u, md.getColumnList(rc = 0).size());
  c.setAlias("b");
  md.addColumn(c);
  // Two columns exist, so index 2 is one past the end: setColumn() replaces entries and does not
  // append.
  EXPECT_EQ(-2, md.setColumn(2, c));
  EXPECT_EQ(0, md.setColumn(0, c));
  EXPECT_EQ("b", str(md.getColumn(0, rc).getAlias(rc)));
  rc = 0;
  md.getColumn(5, rc);
  EXPECT_EQ(-2, rc);
  rc = -5;
  md.getColumn(5, rc);
  EXPECT_EQ(-5, rc);  // a worse status is kept

  // Removing the only entry resets it and makes the list absent.
  md.removeColumn(0);
  // The first removal left one "b" of the two, so this one takes the last entry.
  md.removeColumn(0);
  EXPECT_EQ(0, md.hasColumnList());
  // The entry handed out for the absent list must not show the alias "b" of the removed column.
  EXPECT_EQ(0, md.getColumn(0, rc = 0).hasAlias());
  EXPECT_EQ(0, md.getContext()->referables.size());
  VEKString out;
  md.toXML(out);
  EXPECT_EQ("<MiningData></MiningData>", str(out));

  // An empty vector gives a present, empty list; a bad index then hands out a spare entry.
  md.setColumnList(std::vector<VEKXMLColumn>());
  EXPECT_EQ(1, md.hasColumnList());
  // A present, empty list has size 0, unlike the absent list above, whose size was 1.
  EXPECT_EQ(0u, md.getColumnList(rc = 0).size());
  md.getColumn(0, rc);
  EXPECT_EQ(-2, rc);
}

// Name lookups are exact: a different case or a trailing blank gives -1, and a number without a
// name gives an empty text.
TEST_F(XmlDocTest, EnumerationsAndGetters) {
  EXPECT_EQ(7, vekColumnSqlTypeFromString("INTEGER"));
  EXPECT_EQ(-1, vekColumnSqlTypeFromString("integer"));
  EXPECT_EQ("DECIMAL", str(vekColumnSqlTypeToString(12)));
  EXPECT_EQ("", str(vekColumnSqlTypeToString(13)));
  EXPECT_EQ(1, vekCategoryMapMapTypeFromString("recursive"));
  EXPECT_EQ(-1, vekMiningFieldTypeFromString("numerical "));
  VEKXMLMiningField f;
  EXPECT_EQ(-2, f.setType(2));
  short rc = 0;
  // The refused 2 was not stored. The 0 returned here is no type by itself; rc must be read with
  // it.
  EXPECT_EQ(0, f.getType(rc));
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(0, f.setType(1));
  rc = 0;
  EXPECT_EQ(1, f.getType(rc));
  EXPECT_EQ(0, rc);
  VEKXMLColumn c;
  c.setSqlType(3);
  c.unsetSqlType();
  EXPECT_EQ(0, c.hasSqlType());
}

TEST_F(XmlDocTest, ElementNames) {
  EXPECT_EQ("XML_element", str(VEKXMLColumn().VEKXMLElement::elementName(0)));
  EXPECT_EQ("ClasTestTask", std::string(VEKXMLElement::elementName(30)));
  // A number without an element name yields a fixed text instead of failing.
  EXPECT_EQ("unknown", std::string(VEKXMLElement::elementName(33)));
  EXPECT_EQ("LogicalDataSpec", str(VEKXMLLogicalDataSpec().getElementName()));
}

TEST_F(XmlDocTest, AssignMovesAnElementIntoAnotherDocument) {
  VEKXMLLogicalDataSpec a;
  ASSERT_EQ(0, a.parse("<LogicalDataSpec><MiningField name=\"x\" type=\"numerical\"><CategoricalProperties "
                       "taxonomy=\"t\"/></MiningField></LogicalDataSpec>"));
  VEKXMLLogicalDataSpec b;
  short rc = 0;
  // Copying with b's context and b as parent must take the nested elements along: the
  // CategoricalProperties report b's context, and their taxonomy "t" is registered there as a
  // reference.
  VEKXMLMiningField f(a.getMiningField(0, rc), b.getContext(), &b);
  EXPECT_EQ(b.getContext(), f.getCategoricalProperties(rc).getContext());
  EXPECT_EQ(1u, b.getContext()->references.count(VEKXMLKey{VEK_XML_TAXONOMY, "t"}));
  // Assigning a blank field with a null context takes f out of b again: its reference to "t"
  // leaves b's registry, and f ends up owning a context itself.
  f.assign(VEKXMLMiningField(nullptr, nullptr), nullptr, nullptr);
  EXPECT_EQ(0u, b.getContext()->references.size());
  EXPECT_EQ(1, f.ownsContext());
}
