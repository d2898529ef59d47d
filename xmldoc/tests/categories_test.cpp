// Category lists, category tables and named category matrices: round trips of the text content,
// the completeness table of the two value forms, duplicate children with their trace line, and the
// referable name in the document registry.

#include "xmldoc/category_matrix.h"
#include "xmldoc/escape.h"
#include "xmldoc/tests/test_support.h"

namespace {

// The attributes stand in the order the writer uses and the end tag is written out, so the same
// text serves as input and, in the matrix round trip, as the expected output.
const char* const kTable =
    "<CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" tableName=\"S.COST\" weightCol=\"W\">"
    "</CategoryTable>";

}  // namespace

// The writer puts one separating blank before the content and the parse takes at most one off
// again. In the fourth case the text after the dropped child is "  B" with two blanks: the content
// becomes " B" and is written as "  B".
TEST_F(XmlDocTest, CategoryTextIsKeptWholeAndStableOverRoundTrips) {
  const struct {
    const char* in;
    const char* content;
    const char* out;
  } cases[] = {
      {"<MiningCategories> A \"B C\"  D</MiningCategories>", "A \"B C\"  D",
       "<MiningCategories> A \"B C\"  D</MiningCategories>"},
      // Documents from elsewhere need not have the separating blank.
      {"<MiningCategories x=\"1\">A B</MiningCategories>", "A B", "<MiningCategories> A B</MiningCategories>"},
      // Entities and character references split the text into chunks; all of them are kept.
      {"<MiningCategories> \"a&amp;b\" &lt;c&gt; &#100;</MiningCategories>", "\"a&b\" <c> d",
       "<MiningCategories> \"a&amp;b\" &lt;c&gt; d</MiningCategories>"},
      // A child element is dropped; the text after it replaces the text before it.
      {"<MiningCategories> A<Sub>x<Sub>y</Sub></Sub>  B</MiningCategories>", " B",
       "<MiningCategories>  B</MiningCategories>"},
      {"<MiningCategories> A<Sub/></MiningCategories>", "A", "<MiningCategories> A</MiningCategories>"},
  };
  for (const auto& c : cases) {
    VEKXMLMiningCategories mc;
    ASSERT_EQ(0, mc.parse(c.in)) << c.in;
    short rc = 0;
    EXPECT_EQ(c.content, str(mc.getContent(rc))) << c.in;
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, mc.isValid());
    std::string out = written(mc);
    EXPECT_EQ(c.out, out) << c.in;
    // Each round parses what the previous one wrote. If the parse and the writer disagreed about
    // the separating blank, the text would gain or lose a blank per round and the comparison would
    // fail.
    for (int round = 0; round < 2; ++round) {
      VEKXMLMiningCategories again;
      ASSERT_EQ(0, again.parse(out.c_str()));
      EXPECT_EQ(c.content, str(again.getContent(rc))) << "round " << round << ": " << c.in;
      out = written(again);
      EXPECT_EQ(c.out, out) << "round " << round;
    }
  }
}

TEST_F(XmlDocTest, EmptyCategoryListIsIncomplete) {
  VEKXMLMiningCategories mc;
  ASSERT_EQ(0, mc.parse("<MiningCategories/>"));
  EXPECT_EQ(0, mc.hasContent());
  EXPECT_EQ(0, mc.isValid());
  short rc = 0;
  EXPECT_EQ("", str(mc.getContent(rc)));
  // Status -2 marks an absent value; the getter still hands back an empty text, so callers have to
  // look at the status to tell the two apart.
  EXPECT_EQ(-2, rc);
  // Without content the separating blank is left out as well.
  EXPECT_EQ("<MiningCategories></MiningCategories>", written(mc));
  mc.setContent("A");
  EXPECT_EQ(1, mc.isValid());
  // The edit accessor gives access to the stored text itself, so appending changes the element:
  // "A" becomes "A B", written with the blank in front.
  mc.editContent() += " B";
  EXPECT_EQ("<MiningCategories> A B</MiningCategories>", written(mc));
  mc.clear();
  EXPECT_EQ(0, mc.isValid());
}

TEST_F(XmlDocTest, SetCategoryTextSurvivesWriteAndParse) {
  // Texts that a careless writer would alter. "&lt; stays" must have its ampersand escaped, or it
  // would come back as "<". " leading blank" must be written with two blanks, because the parse
  // takes one off.
  const char* const texts[] = {"a&b <c> \"d e\"", "&lt; stays", " leading blank", "\xC3\xA4 \"x'y\""};
  for (const char* text : texts) {
    VEKXMLMiningCategories mc;
    mc.setContent(text);
    VEKXMLMiningCategories again;
    ASSERT_EQ(0, again.parse(written(mc).c_str())) << written(mc);
    short rc = 0;
    EXPECT_EQ(text, str(again.getContent(rc)));
  }
}

// The input has its attributes out of order, an unknown attribute and a child element. The writer
// brings the known ones into declaration order and the rest is gone.
TEST_F(XmlDocTest, CategoryTableAttributes) {
  VEKXMLCategoryTable t;
  ASSERT_EQ(0, t.parse("<CategoryTable weightCol=\"W\" tableName=\"S.COST\" actualValueCol=\"A\" other=\"x\">"
                       "<Column/></CategoryTable>"));
  EXPECT_EQ("<CategoryTable actualValueCol=\"A\" tableName=\"S.COST\" weightCol=\"W\"></CategoryTable>", written(t));
  // The predicted value column is still missing, and one missing column is enough to make the
  // table incomplete.
  EXPECT_EQ(0, t.isValid());
  short rc = 0;
  EXPECT_EQ("", str(t.getPredictedValueCol(rc)));
  EXPECT_EQ(-2, rc);
  t.setPredictedValueCol("P");
  EXPECT_EQ(1, t.isValid());
  t.setTableName("S.\"T&1\"");
  // The status still holds -2 from the missing column above. It is reset within the argument so
  // that the next check speaks for this call alone.
  EXPECT_EQ("S.\"T&1\"", str(t.getTableName(rc = 0)));
  EXPECT_EQ(0, rc);
  // Quotes are escaped in attribute values, whereas in element text they are written as they are.
  EXPECT_NE(std::string::npos, written(t).find("tableName=\"S.&quot;T&amp;1&quot;\""));
}

// The two forms are a table, or categories together with a matrix, and exactly one of them must be
// present. Categories plus a table give one form, hence 1; all three children give both forms,
// hence 0; categories alone give none, hence 0.
TEST_F(XmlDocTest, CategoryMatrixNeedsANameAndExactlyOneForm) {
  const std::string cats = "<MiningCategories>A B</MiningCategories>";
  const std::string matrix = "<Matrix><MatCell col=\"0\" row=\"1\">2</MatCell></Matrix>";
  const struct {
    std::string children;
    const char* name;
    int valid;
  } cases[] = {
      {kTable, " name=\"c\"", 1},
      {cats + matrix, " name=\"c\"", 1},
      {cats + matrix + kTable, " name=\"c\"", 0},
      {cats, " name=\"c\"", 0},
      {matrix, " name=\"c\"", 0},
      {"", " name=\"c\"", 0},
      {cats + kTable, " name=\"c\"", 1},   // a table beside one of the others still counts as a table
      {matrix + kTable, " name=\"c\"", 1},
      {kTable, "", 0},
      {cats + matrix, "", 0},
      // Invalid children make the whole matrix invalid.
      {"<CategoryTable tableName=\"T\"/>", " name=\"c\"", 0},
      {"<MiningCategories/>" + matrix, " name=\"c\"", 0},
      {cats + "<Matrix><MatCell col=\"0\"/></Matrix>", " name=\"c\"", 0},
      {cats + "<Matrix kind=\"Any\"/>", " name=\"c\"", 1},
  };
  for (const auto& c : cases) {
    std::string doc = std::string("<CategoryMatrix") + c.name + ">" + c.children + "</CategoryMatrix>";
    VEKXMLCategoryMatrix cm;
    ASSERT_EQ(0, cm.parse(VEKString(doc.data(), doc.size()))) << doc;
    EXPECT_EQ(c.valid, cm.isValid()) << doc;
    // A copy has to write the same text as its source, for incomplete matrices too.
    VEKXMLCategoryMatrix copy(cm);
    EXPECT_EQ(written(cm), written(copy));
  }
}

TEST_F(XmlDocTest, CategoryMatrixRoundTrip) {
  // This document holds both forms at once, so it would not count as complete. Parsing and writing
  // do not depend on completeness, and the text comes back unchanged because it is already in the
  // writer's order and spacing.
  const std::string doc =
      "<CategoryMatrix name=\"cost&amp;1\"><MiningCategories> yes no \"not sure\"</MiningCategories>"
      "<Matrix diagDefault=\"0\" kind=\"any\" offDiagDefault=\"1\"><MatCell col=\"1\" row=\"0\"> 5</MatCell>"
      "</Matrix>" + std::string(kTable) + "</CategoryMatrix>";
  VEKXMLCategoryMatrix cm;
  ASSERT_EQ(0, cm.parse(VEKString(doc.data(), doc.size())));
  EXPECT_EQ(doc, written(cm));
  short rc = 0;
  EXPECT_EQ("cost&1", str(cm.getName(rc)));
  // One status runs through both getters and the one before, so a final 0 shows that the name, the
  // table and its table name were all present.
  EXPECT_EQ("S.COST", str(cm.getCategoryTable(rc).getTableName(rc)));
  EXPECT_EQ(0, rc);
}

TEST_F(XmlDocTest, SecondChildOfAKindEndsTheParseWithATraceLine) {
  TraceFile trace;
  // The trace has to be running before the first parse, since the lines looked for at the end are
  // written during the failing parses.
  ASSERT_NO_FATAL_FAILURE(trace.start("VEKCATTEST"));
  const struct {
    const char* doc;
    const char* line;
  } cases[] = {
      {"<CategoryMatrix name=\"m\"><Matrix/><Matrix/></CategoryMatrix>",
       "(MODELING) parse error: element CMatrix appears twice"},
      {"<CategoryMatrix name=\"m\"><MiningCategories>a</MiningCategories><MiningCategories/></CategoryMatrix>",
       "(MODELING) parse error: element MiningCategories appears twice"},
      {"<CategoryMatrix name=\"m\"><CategoryTable/><Matrix/><CategoryTable/></CategoryMatrix>",
       "(MODELING) parse error: element CategoryTable appears twice"},
  };
  for (const auto& c : cases) {
    VEKXMLCategoryMatrix cm;
    EXPECT_EQ(1, cm.parse(c.doc)) << c.doc;
    // The name was read before the duplicate turned up, so a failed parse must also take its entry
    // out of the registry.
    EXPECT_EQ(0, cm.isReferable(VEK_XML_CATEGORYMATRIX, "m"));
    // Each matrix may hold its own children; many cells pass.
    EXPECT_EQ(0, cm.parse("<CategoryMatrix name=\"m\"><Matrix><MatCell/><MatCell/></Matrix>"
                          "<MiningCategories>a</MiningCategories></CategoryMatrix>"));
  }
  const std::string traced = trace.finish();
  for (const auto& c : cases)
    EXPECT_NE(std::string::npos, traced.find(c.line)) << traced;
}

TEST_F(XmlDocTest, CategoryMatrixNameIsReferable) {
  VEKXMLCategoryMatrix root;  // owns the document context
  {
    // The matrix joins the context of the root, so its name is entered in the registry that the
    // root searches.
    VEKXMLCategoryMatrix cm(root.getContext(), &root);
    cm.setName("a<b");
    // The registry holds names in escaped form: the name set as a<b is found only as a&lt;b.
    EXPECT_EQ(1, root.isReferable(VEK_XML_CATEGORYMATRIX, "a&lt;b"));
    cm.setName("c");  // a new name replaces the entry
    EXPECT_EQ(0, root.isReferable(VEK_XML_CATEGORYMATRIX, "a&lt;b"));
    EXPECT_EQ(1u, root.getContext()->referables.size());
    {
      // The copy shares the context and adds an entry of its own under the same key, so the key
      // counts twice. When the copy goes out of scope, just one of the two equal entries may go,
      // or the surviving matrix would no longer be referable.
      VEKXMLCategoryMatrix copy(cm);
      EXPECT_EQ(2u, root.getContext()->referables.count(VEKXMLKey{VEK_XML_CATEGORYMATRIX, "c"}));
    }
    EXPECT_EQ(1u, root.getContext()->referables.size());
    // Clearing takes the entry out but leaves the matrix usable; the next name is entered as
    // usual.
    cm.clear();
    EXPECT_EQ(0u, root.getContext()->referables.size());
    cm.setName("d");
    EXPECT_EQ(1, root.isReferable(VEK_XML_CATEGORYMATRIX, "d"));
  }
  // The end of the inner matrix has removed its entry "d", so nothing in the registry outlives its
  // element.
  EXPECT_EQ(0u, root.getContext()->referables.size());
  ASSERT_EQ(0, root.parse("<CategoryMatrix name=\"m1\"/>"));
  EXPECT_EQ(1, root.isReferable(VEK_XML_CATEGORYMATRIX, "m1"));
  // A second parse replaces the first document, so the entry m1 goes before m2 stands alone.
  ASSERT_EQ(0, root.parse("<CategoryMatrix name=\"m2\"/>"));
  EXPECT_EQ(0, root.isReferable(VEK_XML_CATEGORYMATRIX, "m1"));
  EXPECT_EQ(1u, root.getContext()->referables.size());
}

TEST_F(XmlDocTest, QuotesInCategoryTextDoNotUpsetTheAttributeRepair) {
  // The bare ampersand in the name needs the repair. The lone quote in the category text must not
  // be taken for the start of a value, or the quotes of the table's attributes after it would be
  // paired wrongly.
  VEKString doc("<CategoryMatrix name=\"m&n\"><MiningCategories>x \"y</MiningCategories>"
                "<CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" tableName=\"T\" weightCol=\"W\"/>"
                "</CategoryMatrix>");
  // The repair changes the text in place and must come before the parse, because a bare ampersand
  // is not well-formed XML.
  ASSERT_EQ(0, vekXMLCheckAttributeValues(doc));
  VEKXMLCategoryMatrix cm;
  ASSERT_EQ(0, cm.parse(doc));
  short rc = 0;
  EXPECT_EQ("x \"y", str(cm.getMiningCategories(rc).getContent(rc)));
  EXPECT_EQ("m&n", str(cm.getName(rc)));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, cm.isValid());
}
