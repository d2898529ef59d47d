// Rule and classification settings: golden round trips, number conversions, completeness with the
// item constraints, the single-child rules, and the cost-matrix reference with its escaping.
#include <string>

#include "xmldoc/clas_settings.h"
#include "xmldoc/clus_settings.h"
#include "xmldoc/field_usage.h"
#include "xmldoc/rule_settings.h"
#include "xmldoc/tests/test_support.h"

namespace {

// The text to parse and the text it must be written as. The two differ because writing puts
// attributes and children in a fixed order and gives an empty element a start and an end tag.
struct Golden {
  const char* in;
  const char* out;
};

// E can't be deduced, so the caller names it; N comes from the array, so a new case needs no
// count. A fatal failure inside a helper returns from that helper alone, so the macro is needed to
// stop the loop at the first bad case.
template <class E, size_t N>
void expectRoundTrips(const Golden (&cases)[N]) {
  for (const Golden& c : cases)
    ASSERT_NO_FATAL_FAILURE(expectRoundTrip<E>(c.in, c.out));
}

// Stands in for the settings element that holds the algorithm settings and the field usages.
class SettingsHolder : public VEKXMLElementT<SettingsHolder, VEK_XML_MININGSETTINGS> {
  VEKXML_STANDARD_MEMBERS(SettingsHolder)
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    // The order of these calls is the order in which children are written. The pack hands the
    // visitor the same member of each object it was given, so one listing serves visits over one
    // holder or several. All four are optional, so an empty holder is not incomplete for lack of a
    // child.
    v.child("RuleSettings", VEKXML_OPTIONAL, s.rule...);
    v.child("ClasSettings", VEKXML_OPTIONAL, s.clas...);
    v.child("ClusSettings", VEKXML_OPTIONAL, s.clus...);
    v.child("FieldUsageEntry", VEKXML_OPTIONAL, s.entries...);
  }
  // Provides accessors such as editClasSettings and unsetClasSettings. The other two children have
  // none here, as the tests reach them by parsing.
  VEKXML_SINGLE(RuleSettings, VEKXMLRuleSettings, rule)
  VEKXML_SINGLE(ClasSettings, VEKXMLClasSettings, clas)

private:
  // The base class is built before the members, so getContext() is ready here. Passing it with
  // this puts the children's registry entries in the holder's context and makes the holder their
  // parent.
  VEKXMLSingle<VEKXMLRuleSettings> rule{getContext(), this};
  VEKXMLSingle<VEKXMLClasSettings> clas{getContext(), this};
  VEKXMLSingle<VEKXMLClusSettings> clus{getContext(), this};
  VEKXMLList<VEKXMLFieldUsageEntry> entries{this};
};

// The name must be given as it is stored, with markup characters escaped. The result counts
// entries, so a copy in the same context raises it.
size_t costMatrixReferences(const VEKXMLElement& e, const char* name) {
  return e.getContext()->references.count(VEKXMLKey{VEK_XML_CATEGORYMATRIX, name});
}

}  // namespace

TEST_F(XmlDocTest, ClasSettingsGoldenRoundTrips) {
  // Numbers are read and written anew: .1 becomes 0.1, 1e2 becomes 100, and a long fraction is cut
  // to 15 significant digits. A value that is no number, such as ten, drops its attribute without
  // failing the parse, while an empty costMatrix is kept as given.
  const Golden cases[] = {
      {"<ClasSettings costRate=\"0.5\"/>", "<ClasSettings costRate=\"0.5\"></ClasSettings>"},
      {"<ClasSettings/>", "<ClasSettings></ClasSettings>"},
      {"<ClasSettings costRate=\"0.33333333333333333\" costMatrix=\"cm\"><TreeClasSettings minRecords=\"5\" "
       "maxTreeDepth=\"-1\" maxPurity=\"100\"/></ClasSettings>",
       "<ClasSettings costMatrix=\"cm\" costRate=\"0.333333333333333\"><TreeClasSettings maxPurity=\"100\" "
       "maxTreeDepth=\"-1\" minRecords=\"5\"></TreeClasSettings></ClasSettings>"},
      {"<ClasSettings costMatrix=\"A&amp;B\" costRate=\".1\"/>",
       "<ClasSettings costMatrix=\"A&amp;B\" costRate=\"0.1\"></ClasSettings>"},
      {"<ClasSettings costMatrix=\"\"><TreeClasSettings maxTreeDepth=\"0\" minRecords=\"ten\" maxPurity=\"1e2\"/>"
       "</ClasSettings>",
       "<ClasSettings costMatrix=\"\"><TreeClasSettings maxPurity=\"100\" maxTreeDepth=\"0\">"
       "</TreeClasSettings></ClasSettings>"},
      // Elements that belong elsewhere and unknown attributes are dropped.
      {"<ClasSettings costrate=\"1\"><ItemConstraints><Item name=\"a\"/></ItemConstraints><RuleSettings/>"
       "<TreeClasSettings><ClasSettings costRate=\"2\"/></TreeClasSettings></ClasSettings>",
       "<ClasSettings><TreeClasSettings></TreeClasSettings></ClasSettings>"},
  };
  expectRoundTrips<VEKXMLClasSettings>(cases);
}

TEST_F(XmlDocTest, RuleSettingsGoldenRoundTrips) {
  // A number counts only if the whole text is one: 0.25x and abc are dropped, and so is 4.9 for
  // the integer maxRuleLength. Negative zero keeps its sign, so -0.0 is written as -0.
  const Golden cases[] = {
      {"<RuleSettings minSupport=\"0.25x\" maxRuleLength=\"abc\" minConfidence=\"0.8\"/>",
       "<RuleSettings minConfidence=\"0.8\"></RuleSettings>"},
      {"<RuleSettings maxRuleLength=\"4.9\" minSupport=\"-0.0\"/>",
       "<RuleSettings minSupport=\"-0\"></RuleSettings>"},
      {"<RuleSettings/>", "<RuleSettings></RuleSettings>"},
      {"<RuleSettings maxRuleLength=\"3\"><TreeClasSettings/><ItemConstraints type=\"excluding\"><Item name=\"a\"/>"
       "</ItemConstraints></RuleSettings>",
       "<RuleSettings maxRuleLength=\"3\"><ItemConstraints type=\"excluding\"><Item name=\"a\"></Item>"
       "</ItemConstraints></RuleSettings>"},
  };
  expectRoundTrips<VEKXMLRuleSettings>(cases);
}

TEST_F(XmlDocTest, RuleAndClasSettingsCompleteness) {
  // Absent item constraints are complete, but once present they need an item, and the item needs a
  // name. A cost matrix that names nothing in the document still counts as complete, since
  // dangling references are a separate question.
  const struct {
    const char* in;
    int valid;
  } cases[] = {
      {"<MiningSettings><RuleSettings/></MiningSettings>", 1},
      {"<MiningSettings><RuleSettings><ItemConstraints/></RuleSettings></MiningSettings>", 0},
      {"<MiningSettings><RuleSettings><ItemConstraints><Item/></ItemConstraints></RuleSettings></MiningSettings>", 0},
      {"<MiningSettings><RuleSettings><ItemConstraints><Item name=\"x\"/></ItemConstraints></RuleSettings>"
       "</MiningSettings>",
       1},
      {"<MiningSettings><ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings>", 1},
      {"<MiningSettings><ClasSettings costMatrix=\"nowhere\"/></MiningSettings>", 1},
  };
  for (const auto& c : cases) {
    SettingsHolder s;
    ASSERT_EQ(0, s.parse(c.in)) << c.in;
    EXPECT_EQ(c.valid, s.isValid()) << c.in;
  }
  // The cache follows changes deep in the child.
  VEKXMLRuleSettings r;
  EXPECT_EQ(1, r.isValid());
  // Creates the missing child. It is empty and so incomplete, which makes r incomplete too,
  // although r itself was not set.
  r.editItemConstraints();
  EXPECT_EQ(0, r.isValid());
  VEKXMLItem item(nullptr, nullptr);
  item.setName("x");
  // The edit call returns a reference into r, so the item reaches the child that r holds. The
  // answer cached as 0 just above has to be dropped for this to give 1.
  r.editItemConstraints().addItem(item);
  EXPECT_EQ(1, r.isValid());
  r.unsetItemConstraints();
  EXPECT_EQ(1, r.isValid());
}

TEST_F(XmlDocTest, RuleAndClasSettingsSingleChildRules) {
  // Besides repeated siblings, an element placed directly inside one of its own name is refused in
  // the same way, as the last two documents show.
  const char* const duplicates[] = {
      "<MiningSettings><RuleSettings/><RuleSettings/></MiningSettings>",
      "<MiningSettings><ClasSettings costMatrix=\"m\"/><ClasSettings/></MiningSettings>",
      "<MiningSettings><ClasSettings costMatrix=\"m\"><TreeClasSettings/><TreeClasSettings/></ClasSettings>"
      "</MiningSettings>",
      "<MiningSettings><RuleSettings><ItemConstraints/><ItemConstraints/></RuleSettings></MiningSettings>",
      "<MiningSettings><ClasSettings costMatrix=\"m\"><ClasSettings/></ClasSettings></MiningSettings>",
      "<MiningSettings><ClasSettings><TreeClasSettings><TreeClasSettings/></TreeClasSettings></ClasSettings>"
      "</MiningSettings>",
  };
  for (const char* doc : duplicates) {
    SettingsHolder s;
    // The failure comes after some children were read, so the parse has to undo them: the holder
    // is written empty and the reference to m is gone from the registry.
    EXPECT_EQ(1, s.parse(doc)) << doc;
    EXPECT_EQ("<MiningSettings></MiningSettings>", written(s));
    EXPECT_TRUE(s.getContext()->references.empty()) << doc;
  }
  // Tree settings directly in the settings element are not one of its children.
  SettingsHolder s;
  ASSERT_EQ(0, s.parse("<MiningSettings><TreeClasSettings/><ItemConstraints/><RuleSettings/><ClasSettings/>"
                       "</MiningSettings>"));
  EXPECT_EQ("<MiningSettings><RuleSettings></RuleSettings><ClasSettings></ClasSettings></MiningSettings>",
            written(s));
}

TEST_F(XmlDocTest, RuleAndTreeSettingsNumberAccessors) {
  VEKXMLRuleSettings r;
  VEKXMLTreeClasSettings t;
  short rc = 0;
  EXPECT_EQ(0, r.getMaxRuleLength(rc));
  // An absent value is given as 0 with status -2; the status is what tells it from a stored 0.
  EXPECT_EQ(-2, rc);
  rc = -3;
  EXPECT_EQ(0.0, t.getMaxPurity(rc));
  EXPECT_EQ(-3, rc);  // a worse status is kept
  rc = 0;
  // A missing child element is reported with the same -2 as a missing number.
  r.getItemConstraints(rc);
  EXPECT_EQ(-2, rc);

  // Cleared so that the check for 0 below speaks for the getters called after the setters.
  rc = 0;
  r.setMaxRuleLength(-7);
  r.setMinConfidence(1.0 / 3);
  r.setMinSupport(0);
  t.setMaxTreeDepth(2147483647);
  // Written as a subtraction because 2147483648 alone does not fit a 32-bit int, and the minus
  // sign would be applied to it afterwards.
  t.setMinRecords(-2147483647 - 1);
  t.setMaxPurity(1e-20);
  EXPECT_EQ(-7, r.getMaxRuleLength(rc));
  // The element keeps the full double; the rounding to 15 digits happens in the written text, as
  // the next comparison shows.
  EXPECT_EQ(1.0 / 3, r.getMinConfidence(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ("<RuleSettings maxRuleLength=\"-7\" minConfidence=\"0.333333333333333\" minSupport=\"0\">"
            "</RuleSettings>",
            written(r));
  EXPECT_EQ("<TreeClasSettings maxPurity=\"1e-20\" maxTreeDepth=\"2147483647\" minRecords=\"-2147483648\">"
            "</TreeClasSettings>",
            written(t));
  r.unsetMinConfidence();
  t.unsetMaxTreeDepth();
  EXPECT_EQ(0, r.hasMinConfidence() + t.hasMaxTreeDepth());
  EXPECT_EQ(0.0, r.getMinConfidence(rc));
  EXPECT_EQ(-2, rc);
  // Plain numbers refer to nothing, so setting them must leave the registry untouched.
  EXPECT_TRUE(r.getContext()->references.empty());
  EXPECT_TRUE(t.getContext()->references.empty());
}

TEST_F(XmlDocTest, CostMatrixIsStoredEscapedAndReadBackUnescaped) {
  VEKXMLClasSettings c;
  // The setter escapes the text before storing it and the getter reverses that. The registry key
  // is the stored form, so the lookup below has to use A&amp;B.
  EXPECT_EQ(0, c.setCostMatrix("A&B"));
  short rc = 0;
  EXPECT_EQ("A&B", str(c.getCostMatrix(rc)));
  EXPECT_EQ(0, rc);
  EXPECT_EQ("<ClasSettings costMatrix=\"A&amp;B\"></ClasSettings>", written(c));
  EXPECT_EQ(1u, costMatrixReferences(c, "A&amp;B"));
  c.setCostMatrix("<x \"y\">");
  EXPECT_EQ("<x \"y\">", str(c.getCostMatrix(rc)));
  EXPECT_EQ("<ClasSettings costMatrix=\"&lt;x &quot;y&quot;&gt;\"></ClasSettings>", written(c));
  VEKXMLClasSettings again;
  // Parsing must take the written value as already escaped; escaping it once more would show in
  // the text read back.
  ASSERT_EQ(0, again.parse(written(c).c_str()));
  EXPECT_EQ("<x \"y\">", str(again.getCostMatrix(rc)));
}

TEST_F(XmlDocTest, CostMatrixReferenceEntries) {
  SettingsHolder s;
  // c refers to the child held by s, so its setters change the registry of s.
  VEKXMLClasSettings& c = s.editClasSettings();
  const VEKXMLRegistry& refs = s.getContext()->references;
  c.setCostMatrix("m1");
  c.setCostMatrix("m2");
  ASSERT_EQ(1u, refs.size());
  EXPECT_EQ(1u, costMatrixReferences(s, "m2"));
  // The entry must point to the child itself, not to its holder.
  EXPECT_EQ(&c, refs.begin()->second);
  EXPECT_EQ(0, c.unsetCostMatrix());
  EXPECT_TRUE(refs.empty());
  EXPECT_EQ(0, c.hasCostMatrix());
  short rc = 0;
  EXPECT_EQ("", str(c.getCostMatrix(rc)));
  EXPECT_EQ(-2, rc);

  c.setCostMatrix("m3");
  c.clear();
  EXPECT_TRUE(refs.empty());
  c.setCostMatrix("m4");
  // Removing the child must release m4 with it. c is not used after this point.
  s.unsetClasSettings();
  EXPECT_TRUE(refs.empty());

  // A re-parse replaces the entries of the first parse.
  ASSERT_EQ(0, s.parse("<MiningSettings><ClasSettings costMatrix=\"m5\"/></MiningSettings>"));
  ASSERT_EQ(0, s.parse("<MiningSettings><ClasSettings costMatrix=\"m6\"/></MiningSettings>"));
  ASSERT_EQ(1u, refs.size());
  EXPECT_EQ(1u, costMatrixReferences(s, "m6"));

  // Copies register in their own context; destroying one removes only its own entry.
  {
    // The copy shares the context of s, which makes two entries for m6. The assignment further
    // down goes into the context of other, so the count in s stays at 2.
    VEKXMLClasSettings copy(s.getClasSettings(rc));
    EXPECT_EQ(2u, costMatrixReferences(s, "m6"));
    VEKXMLClasSettings other;
    other = s.getClasSettings(rc);
    EXPECT_EQ(1u, costMatrixReferences(other, "m6"));
    EXPECT_EQ(2u, refs.size());
  }
  ASSERT_EQ(1u, refs.size());
  // Comparing addresses shows that the destroyed copy took its own entry and left the one of the
  // original.
  EXPECT_EQ(&s.getClasSettings(rc), refs.begin()->second);
  {
    // Built in the context of s but not held as its child; its reference counts all the same while
    // the element lives.
    VEKXMLClasSettings inDocument(s.getContext(), &s);
    inDocument.setCostMatrix("m7");
    EXPECT_EQ(2u, refs.size());
  }
  EXPECT_EQ(1u, refs.size());
}

TEST_F(XmlDocTest, CostMatrixDanglesUntilAMatrixOfThatNameExists) {
  // A referable category matrix of the same document, as the matrix element makes it.
  class Named : public VEKXMLElement {
  public:
    // Takes the context of doc, so that its names land in the registry where the cost matrix
    // reference is looked up.
    explicit Named(VEKXMLElement& doc) : VEKXMLElement(doc.getContext(), &doc, VEK_XML_CATEGORYMATRIX) {}
  };
  VEKXMLClasSettings c;
  c.setCostMatrix("A&B");
  EXPECT_EQ(1, c.hasDanglingReferences());
  Named matrix(c);
  // The returned position is kept because releasing needs that very entry, not just the name. The
  // stored reference reads A&amp;B, so this entry does not resolve it.
  VEKXMLPosition other = matrix.registerReferable("A&B");  // the unescaped text is another name
  EXPECT_EQ(1, c.hasDanglingReferences());
  VEKXMLPosition same = matrix.registerReferable("A&amp;B");
  EXPECT_EQ(0, c.hasDanglingReferences());
  EXPECT_EQ(1, c.isValid());
  // Both entries are handed back while matrix still exists, and the reference then goes as well,
  // so that nothing is left to dangle.
  matrix.releaseReferable(other);
  matrix.releaseReferable(same);
  c.unsetCostMatrix();
  EXPECT_EQ(0, c.hasDanglingReferences());
}

TEST_F(XmlDocTest, SettingsDuplicateChildrenWriteTheirTraceLine) {
  TraceFile trace;
  // Tracing has to be on before the first parse, or the lines looked for below would not be
  // written.
  ASSERT_NO_FATAL_FAILURE(trace.start("VEKSETTEST"));
  const struct {
    const char* doc;
    const char* element;
  } cases[] = {
      {"<RuleSettings/><RuleSettings/>", "RuleSettings"},
      {"<ClasSettings/><ClasSettings/>", "ClasSettings"},
      {"<ClasSettings><TreeClasSettings/><TreeClasSettings/></ClasSettings>", "TreeClasSettings"},
      {"<ClusSettings/><ClusSettings/>", "ClusSettings"},
      {"<ClusSettings><DemClusSettings/><DemClusSettings/></ClusSettings>", "DemClusSettings"},
      {"<FieldUsageEntry field=\"a\"><FieldUsageClus/><FieldUsageClus/></FieldUsageEntry>", "FieldUsageClus"},
      {"<FieldUsageEntry field=\"a\"><FieldUsageClus><FieldUsageDemClus/><FieldUsageDemClus/></FieldUsageClus>"
       "</FieldUsageEntry>",
       "FieldUsageDemClus"},
  };
  for (const auto& c : cases) {
    SettingsHolder s;
    const std::string doc = std::string("<MiningSettings>") + c.doc + "</MiningSettings>";
    EXPECT_EQ(1, s.parse(VEKString(doc.data(), doc.size()))) << doc;
  }
  // Entries of a list are never duplicates of each other.
  SettingsHolder s;
  EXPECT_EQ(0, s.parse("<MiningSettings><FieldUsageEntry field=\"a\"/><FieldUsageEntry field=\"b\"/>"
                       "</MiningSettings>"));
  // Read once, after all the parses.
  const std::string traced = trace.finish();
  // The word element before the name keeps ClusSettings from being found inside a line about
  // DemClusSettings.
  for (const auto& c : cases)
    EXPECT_NE(std::string::npos,
              traced.find(std::string("(MODELING) parse error: element ") + c.element + " appears twice\n"))
        << c.element << ": " << traced;
  EXPECT_EQ(std::string::npos, traced.find("FieldUsageEntry appears twice"));
}
