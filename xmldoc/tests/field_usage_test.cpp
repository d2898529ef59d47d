// Field usage: the enumeration tables, golden round trips of "FieldUsageEntry" fragments, refused
// codes, completeness, the single-child rules inside a list of entries, and the reference entries of
// "field" and "similarityMatrix".
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "xmldoc/field_usage.h"
#include "xmldoc/mining_settings.h"
#include "xmldoc/tests/test_support.h"

// The position of a text in its vector is the code it must map to, so the order of the texts is
// itself under test. For example, "target" stands at index 3 of the usage types: the first
// function must turn it into 3, and the second must turn 3 back into "target".
TEST_F(XmlDocTest, FieldUsageEnumerationTables) {
  using FromFn = int (*)(const VEKString&);
  using ToFn = VEKString (*)(int);
  const struct {
    FromFn from;
    ToFn to;
    std::vector<const char*> texts;
  } tables[] = {
      {vekFieldUsageEntryOutlierTreatmentFromString, vekFieldUsageEntryOutlierTreatmentToString,
       {"asIs", "asMissing", "asExtreme"}},
      {vekFieldUsageEntryUsageTypeFromString, vekFieldUsageEntryUsageTypeToString,
       {"active", "supplementary", "item", "target", "group"}},
      {vekFieldUsageDemClusValueWeightingFromString, vekFieldUsageDemClusValueWeightingToString,
       {"log", "prob", "compLog", "compProb"}},
  };
  for (const auto& t : tables) {
    const int count = static_cast<int>(t.texts.size());
    for (int code = 0; code < count; ++code) {
      EXPECT_EQ(code, t.from(t.texts[code])) << t.texts[code];
      EXPECT_EQ(t.texts[code], str(t.to(code)));
      // Matching is exact. "Active" with a capital and "active " with a trailing blank both give
      // -1, so neither case folding nor trimming may creep into the lookup.
      std::string upper = t.texts[code];
      upper[0] = static_cast<char>(std::toupper(upper[0]));
      EXPECT_EQ(-1, t.from(upper.c_str())) << upper;
      EXPECT_EQ(-1, t.from((std::string(t.texts[code]) + " ").c_str()));
    }
    // The codes just outside both ends of the table, -1 and the number of texts, must give an
    // empty text rather than read past the table. An empty text has no code either.
    EXPECT_EQ(-1, t.from(""));
    EXPECT_EQ("", str(t.to(-1)));
    EXPECT_EQ("", str(t.to(count)));
  }
}

// The output side fixes what a rewrite may change. Attributes come out in one order whatever the
// input order, numbers are reformatted (1e-3 becomes 0.001), and an enumeration text or number
// that cannot be read is dropped while the rest of the element stays. Child elements in a place
// where they are not expected vanish in the same way.
TEST_F(XmlDocTest, FieldUsageGoldenRoundTrips) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<FieldUsageEntry weight=\"2\" usageType=\"target\" field=\"AGE\"/>",
       "<FieldUsageEntry field=\"AGE\" usageType=\"target\" weight=\"2\"></FieldUsageEntry>"},
      {"<FieldUsageEntry field=\"AGE\" usageType=\"Target\"/>", "<FieldUsageEntry field=\"AGE\"></FieldUsageEntry>"},
      {"<FieldUsageEntry field=\"AGE\" usageType=\"TARGET\" outlierTreatment=\"asextreme\"/>",
       "<FieldUsageEntry field=\"AGE\"></FieldUsageEntry>"},
      {"<FieldUsageEntry field=\"AGE\" weight=\"1e-3\" outlierTreatment=\"asExtreme\"/>",
       "<FieldUsageEntry field=\"AGE\" outlierTreatment=\"asExtreme\" weight=\"0.001\"></FieldUsageEntry>"},
      {"<FieldUsageEntry field=\"AGE\" weight=\"heavy\"/>",
       "<FieldUsageEntry field=\"AGE\"></FieldUsageEntry>"},
      // Numbers beyond the range of a double and infinite or NaN forms are no numbers either.
      {"<FieldUsageEntry weight=\"1e400\"><FieldUsageClus similarityScale=\"-1e-400\"/></FieldUsageEntry>",
       "<FieldUsageEntry><FieldUsageClus></FieldUsageClus></FieldUsageEntry>"},
      {"<FieldUsageEntry weight=\"-inf\"><FieldUsageClus similarityScale=\"NaN\"/></FieldUsageEntry>",
       "<FieldUsageEntry><FieldUsageClus></FieldUsageClus></FieldUsageEntry>"},
      {"<FieldUsageEntry field=\"A&amp;B\" usageType=\"group\"><FieldUsageClus similarityScale=\"0.1\" "
       "similarityMatrix=\"A&lt;B\"><FieldUsageDemClus valueWeighting=\"log\"/></FieldUsageClus></FieldUsageEntry>",
       "<FieldUsageEntry field=\"A&amp;B\" usageType=\"group\"><FieldUsageClus similarityMatrix=\"A&lt;B\" "
       "similarityScale=\"0.1\"><FieldUsageDemClus valueWeighting=\"log\"></FieldUsageDemClus></FieldUsageClus>"
       "</FieldUsageEntry>"},
      {"<FieldUsageEntry field=\"X\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"compProb\">"
       "<FieldUsageClus/></FieldUsageDemClus></FieldUsageClus><FieldUsageDemClus/><Other/></FieldUsageEntry>",
       "<FieldUsageEntry field=\"X\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"compProb\">"
       "</FieldUsageDemClus></FieldUsageClus></FieldUsageEntry>"},
      {"<FieldUsageEntry/>", "<FieldUsageEntry></FieldUsageEntry>"},
  };
  // A fatal assertion inside a helper function only leaves that helper. The wrapper makes it end
  // the test here as well, instead of going on to the next case.
  for (const auto& c : cases)
    ASSERT_NO_FATAL_FAILURE(expectRoundTrip<VEKXMLFieldUsageEntry>(c.in, c.out));
}

TEST_F(XmlDocTest, FieldUsageReadsBackValuesAndCodes) {
  VEKXMLFieldUsageEntry e;
  ASSERT_EQ(0, e.parse("<FieldUsageEntry field=\"A&amp;B\" usageType=\"target\" weight=\"2\">"
                       "<FieldUsageClus similarityMatrix=\"A&lt;B\"><FieldUsageDemClus valueWeighting=\"log\"/>"
                       "</FieldUsageClus></FieldUsageEntry>"));
  // One status variable is passed to all the getters up to the check for 0, which therefore covers
  // the nested clustering elements as well as the entry itself.
  short rc = 0;
  EXPECT_EQ("A&B", str(e.getField(rc)));
  EXPECT_EQ(3, e.getUsageType(rc));
  EXPECT_EQ(2.0, e.getWeight(rc));
  VEKXMLFieldUsageClus& clus = e.getFieldUsageClus(rc);
  EXPECT_EQ("A<B", str(clus.getSimilarityMatrix(rc)));
  EXPECT_EQ(0, clus.getFieldUsageDemClus(rc).getValueWeighting(rc));
  EXPECT_EQ(0, rc);
  // An unset enumeration reads as 0, which is also the code of "asIs". Only the status -2 tells
  // the two apart, so a caller has to look at it before using the value.
  EXPECT_EQ(0, e.getOutlierTreatment(rc));
  EXPECT_EQ(-2, rc);
  // Set back to 0 so that the next -2 must come from the missing similarityScale and is not left
  // over from the call before.
  rc = 0;
  clus.getSimilarityScale(rc);
  EXPECT_EQ(-2, rc);
  // Both names are registry keys in their stored form.
  EXPECT_EQ(1u, references(e, VEK_XML_MININGFIELD, "A&amp;B"));
  EXPECT_EQ(1u, references(e, VEK_XML_CATEGORYMATRIX, "A&lt;B"));
}

// The lambdas capture e and d by reference, so the values set in the loop are still there for the
// written forms checked after it. The last member is the highest accepted code: for
// outlierTreatment 0, 1 and 2 return 0, while 3 and -1 return -2.
TEST_F(XmlDocTest, FieldUsageEnumerationSettersRefuseCodesOutsideTheirTables) {
  VEKXMLFieldUsageEntry e;
  VEKXMLFieldUsageDemClus d;
  const struct {
    const char* name;
    std::function<short(int)> set;
    std::function<int(short&)> get;
    int last;
  } cases[] = {
      {"outlierTreatment", [&](int c) { return e.setOutlierTreatment(c); },
       [&](short& rc) { return e.getOutlierTreatment(rc); }, 2},
      {"usageType", [&](int c) { return e.setUsageType(c); }, [&](short& rc) { return e.getUsageType(rc); }, 4},
      {"valueWeighting", [&](int c) { return d.setValueWeighting(c); },
       [&](short& rc) { return d.getValueWeighting(rc); }, 3},
  };
  for (const auto& c : cases) {
    // Counting upwards leaves the highest code as the current value. The getter check after the
    // refused calls and the written texts "asExtreme", "group" and "compProb" rely on that.
    for (int code = 0; code <= c.last; ++code)
      EXPECT_EQ(0, c.set(code)) << c.name << " " << code;
    EXPECT_EQ(-2, c.set(c.last + 1)) << c.name;
    EXPECT_EQ(-2, c.set(-1)) << c.name;
    short rc = 0;
    EXPECT_EQ(c.last, c.get(rc)) << c.name;  // the earlier value stays
    EXPECT_EQ(0, rc);
  }
  EXPECT_EQ("<FieldUsageEntry outlierTreatment=\"asExtreme\" usageType=\"group\"></FieldUsageEntry>", written(e));
  EXPECT_EQ("<FieldUsageDemClus valueWeighting=\"compProb\"></FieldUsageDemClus>", written(d));
  e.unsetUsageType();
  e.unsetOutlierTreatment();
  d.unsetValueWeighting();
  EXPECT_EQ(0, e.hasUsageType() + e.hasOutlierTreatment() + d.hasValueWeighting());
  // In the loop a refused code met an attribute that already had a value; here it meets an unset
  // one. Both states must come through unchanged.
  EXPECT_EQ(-2, e.setUsageType(7));
  EXPECT_EQ(0, e.hasUsageType());  // a refused code does not set the attribute
  EXPECT_EQ("<FieldUsageEntry></FieldUsageEntry>", written(e));
}

// Reading and completeness are separate: parse returns 0 even for an entry without a field, and
// isValid then reports 0. Only the field name decides the result in these cases; an unreadable
// valueWeighting deeper down does not make the entry incomplete.
TEST_F(XmlDocTest, FieldUsageCompleteness) {
  const struct {
    const char* in;
    int valid;
  } cases[] = {
      {"<FieldUsageEntry field=\"a\"/>", 1},
      {"<FieldUsageEntry usageType=\"active\"/>", 0},
      {"<FieldUsageEntry><FieldUsageClus><FieldUsageDemClus/></FieldUsageClus></FieldUsageEntry>", 0},
      {"<FieldUsageEntry field=\"a\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"x\"/></FieldUsageClus>"
       "</FieldUsageEntry>",
       1},
      {"<FieldUsageEntry field=\"\"/>", 1},  // an empty name is a set name
  };
  for (const auto& c : cases) {
    VEKXMLFieldUsageEntry e;
    ASSERT_EQ(0, e.parse(c.in)) << c.in;
    EXPECT_EQ(c.valid, e.isValid()) << c.in;
  }
  VEKXMLFieldUsageEntry e;
  EXPECT_EQ(0, e.isValid());
  e.setField("a");
  EXPECT_EQ(1, e.isValid());  // setting the name is seen at once
}

// The limit of one clustering child counts per parent, not per document, so two entries may hold
// one each.
TEST_F(XmlDocTest, FieldUsageEntriesEachHoldTheirOwnClusteringChild) {
  VEKXMLMiningSettings s;
  ASSERT_EQ(0, s.parse("<MiningSettings><FieldUsageEntry field=\"a\"><FieldUsageClus similarityScale=\"1\"/>"
                       "</FieldUsageEntry><FieldUsageEntry field=\"a\"><FieldUsageClus similarityScale=\"2\"/>"
                       "</FieldUsageEntry></MiningSettings>"));
  short rc = 0;
  ASSERT_EQ(2u, s.getFieldUsageEntryList(rc).size());
  // Index 1 is the second entry. A scale of 2 rather than 1 shows that its child was not mixed up
  // with that of the first.
  EXPECT_EQ(2.0, s.getFieldUsageEntry(1, rc).getFieldUsageClus(rc).getSimilarityScale(rc));
  EXPECT_EQ(0, rc);
  // Two entries naming the same field keep one reference entry each.
  EXPECT_EQ(2u, references(s, VEK_XML_MININGFIELD, "a"));

  // The first two documents repeat a child under one parent. The third puts a FieldUsageClus
  // directly inside another, which is refused too, whereas one inside a FieldUsageDemClus is
  // merely dropped in the round trips above.
  const char* const duplicates[] = {
      "<MiningSettings><FieldUsageEntry field=\"a\"><FieldUsageClus/><FieldUsageClus/></FieldUsageEntry>"
      "</MiningSettings>",
      "<MiningSettings><FieldUsageEntry field=\"a\"><FieldUsageClus><FieldUsageDemClus/><FieldUsageDemClus/>"
      "</FieldUsageClus></FieldUsageEntry></MiningSettings>",
      "<MiningSettings><FieldUsageEntry field=\"a\"><FieldUsageClus><FieldUsageClus/></FieldUsageClus>"
      "</FieldUsageEntry></MiningSettings>",
  };
  // A refused document must leave nothing behind: no entry in the written form and no reference to
  // "a", although that name stands before the duplicate in the text.
  for (const char* doc : duplicates) {
    VEKXMLMiningSettings d;
    EXPECT_EQ(1, d.parse(doc)) << doc;
    EXPECT_EQ("<MiningSettings></MiningSettings>", written(d));
    EXPECT_TRUE(d.getContext()->references.empty()) << doc;
  }
}

TEST_F(XmlDocTest, FieldUsageReferenceEntries) {
  VEKXMLMiningSettings s;
  VEKXMLFieldUsageEntry source(nullptr, nullptr);
  source.setField("F1");
  source.editFieldUsageClus().setSimilarityMatrix("M1");
  EXPECT_EQ(nullptr, source.getContext());
  s.addFieldUsageEntry(source);  // the copy in the document registers what it names
  short rc = 0;
  // These are references to the elements inside the document, not copies, so later setters act on
  // its registry. The test stops using clus once the child is unset and e once the entry is
  // removed.
  VEKXMLFieldUsageEntry& e = s.getFieldUsageEntry(0, rc);
  VEKXMLFieldUsageClus& clus = e.getFieldUsageClus(rc);
  EXPECT_EQ(1u, references(s, VEK_XML_MININGFIELD, "F1"));
  EXPECT_EQ(1u, references(s, VEK_XML_CATEGORYMATRIX, "M1"));

  // Re-setting replaces the entry; unsetting the matrix removes it.
  e.setField("F2");
  clus.setSimilarityMatrix("M2");
  EXPECT_EQ(0u, references(s, VEK_XML_MININGFIELD, "F1"));
  EXPECT_EQ(0u, references(s, VEK_XML_CATEGORYMATRIX, "M1"));
  // The total of 2 shows that F2 and M2 took the places of F1 and M1 instead of being added to
  // them.
  EXPECT_EQ(2u, s.getContext()->references.size());
  clus.unsetSimilarityMatrix();
  EXPECT_EQ(0u, references(s, VEK_XML_CATEGORYMATRIX, "M2"));
  EXPECT_EQ(0, clus.hasSimilarityMatrix());
  EXPECT_EQ("", str(clus.getSimilarityMatrix(rc)));

  // A copy makes its own entries, in its own context, and destroying it removes only those.
  clus.setSimilarityMatrix("M2");
  {
    VEKXMLFieldUsageEntry copy(e);
    EXPECT_EQ(2u, references(s, VEK_XML_MININGFIELD, "F2"));
    EXPECT_EQ(2u, references(s, VEK_XML_CATEGORYMATRIX, "M2"));
    // Assignment leaves the target in its own context, so the names are counted once there. The
    // copy constructor above joined the context of its source, which raised the counts in s from 1
    // to 2.
    VEKXMLFieldUsageEntry other;
    other = e;
    EXPECT_EQ(1u, references(other, VEK_XML_MININGFIELD, "F2"));
    EXPECT_EQ(1u, references(other, VEK_XML_CATEGORYMATRIX, "M2"));
  }
  EXPECT_EQ(2u, s.getContext()->references.size());
  // The count alone would also be right if the wrong entries had been removed. Comparing addresses
  // proves that the survivors point to the living elements and not to the destroyed copy.
  for (const auto& entry : s.getContext()->references)
    EXPECT_TRUE(entry.second == &e || entry.second == &clus);

  // Unsetting the child, clearing the entry and destroying it each release what it held.
  e.unsetFieldUsageClus();
  EXPECT_EQ(0u, references(s, VEK_XML_CATEGORYMATRIX, "M2"));
  e.editFieldUsageClus().setSimilarityMatrix("M3");
  e.clear();
  EXPECT_TRUE(s.getContext()->references.empty());
  e.setField("F4");
  e.editFieldUsageClus().setSimilarityMatrix("M4");
  EXPECT_EQ(2u, s.getContext()->references.size());
  s.removeFieldUsageEntry(0);
  EXPECT_TRUE(s.getContext()->references.empty());
  {
    // This entry is built straight into the document's context without joining its list. Its
    // setters register at once, and leaving the block must release both names.
    VEKXMLFieldUsageEntry inDocument(s.getContext(), &s);
    inDocument.setField("F5");
    inDocument.editFieldUsageClus().setSimilarityMatrix("M5");
    EXPECT_EQ(2u, s.getContext()->references.size());
  }
  EXPECT_TRUE(s.getContext()->references.empty());
}

// A reference dangles while no referable of its kind and name is registered in the context. The
// test adds each name first and its target second, so the answer switches between 1 and 0 at each
// step.
TEST_F(XmlDocTest, FieldUsageDanglingReferences) {
  // A referable mining field and category matrix of the same document, as the other elements make them.
  class Named : public VEKXMLElement {
  public:
    Named(VEKXMLElement& doc, VEK_XMLElementKind k) : VEKXMLElement(doc.getContext(), &doc, k) {}
  };
  VEKXMLFieldUsageEntry e;
  EXPECT_EQ(0, e.hasDanglingReferences());
  e.setField("AGE");
  EXPECT_EQ(1, e.hasDanglingReferences());
  Named field(e, VEK_XML_MININGFIELD);
  VEKXMLPosition f = field.registerReferable("AGE");
  EXPECT_EQ(0, e.hasDanglingReferences());
  // The question is put to the entry, but the name sits in its child, so the check has to descend
  // into nested elements.
  e.editFieldUsageClus().setSimilarityMatrix("sim");
  EXPECT_EQ(1, e.hasDanglingReferences());
  Named matrix(e, VEK_XML_CATEGORYMATRIX);
  VEKXMLPosition m = matrix.registerReferable("sim");
  EXPECT_EQ(0, e.hasDanglingReferences());
  // Each position goes back to the element that registered it, while e, which supplied the
  // context, still exists.
  matrix.releaseReferable(m);
  field.releaseReferable(f);
}
