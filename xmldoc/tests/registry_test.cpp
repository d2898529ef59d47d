// The registry of referable names and references: dangling references across a document, entries
// made and released by setters, copies, assignment and destruction.
#include <sstream>

#include "xmldoc/logical_data_spec.h"
#include "xmldoc/mining_data.h"
#include "xmldoc/tests/test_support.h"

namespace {

// A document holding both sides: columns (referable aliases) and mining fields (references to them).
class Document {
public:
  // data and spec are attached to root's context with root as parent, so a name made in one
  // resolves a reference held in the other. Members are built in declaration order and destroyed
  // in reverse, so root has to stay first for its context to outlive both.
  Document() : data(root.getContext(), &root), spec(root.getContext(), &root) {}
  VEKXMLMiningData root;  // owns the context
  VEKXMLMiningData data;
  VEKXMLLogicalDataSpec spec;
};

// Built with null context and parent, so it belongs to no document until addColumn takes it.
// References look for the alias; the column name makes no referable entry.
VEKXMLColumn column(const char* alias) {
  VEKXMLColumn c(nullptr, nullptr);
  c.setAlias(alias);
  c.setName(alias);
  return c;
}

VEKXMLMiningField field(const char* name) {
  VEKXMLMiningField f(nullptr, nullptr);
  f.setName(name);
  f.setType(0);
  return f;
}

}  // namespace

TEST_F(XmlDocTest, DanglingReferencesFollowTheDocument) {
  Document d;
  EXPECT_EQ(0, d.root.hasDanglingReferences());
  // A mining field's name refers to a column alias, and there is no column AGE yet.
  d.spec.addMiningField(field("AGE"));
  EXPECT_EQ(1, d.root.hasDanglingReferences());
  d.data.addColumn(column("AGE"));
  EXPECT_EQ(0, d.root.hasDanglingReferences());
  d.spec.addMiningField(field("X"));
  EXPECT_EQ(1, d.root.hasDanglingReferences());
  // AGE was added first, so index 1 is X; with it goes the one unresolved reference.
  EXPECT_EQ(0, d.spec.removeMiningField(1));
  EXPECT_EQ(0, d.root.hasDanglingReferences());
  // The field AGE is still in spec, so taking away its column makes it dangle again.
  d.data.removeColumn(0);
  EXPECT_EQ(1, d.root.hasDanglingReferences());
}

TEST_F(XmlDocTest, SameNameTwiceStaysReferableWhileOneRemains) {
  VEKXMLLogicalDataSpec lds;
  VEKXMLNameMapping nm(nullptr, nullptr);
  nm.setName("n");
  lds.addNameMapping(nm);
  lds.addNameMapping(nm);
  // The registry holds an entry per element, not per name, so two equal mappings count 2 and
  // removing one leaves the name referable.
  EXPECT_EQ(2u, lds.getContext()->referables.count(VEKXMLKey{VEK_XML_NAMEMAPPING, "n"}));
  lds.removeNameMapping(0);
  EXPECT_EQ(1, lds.isReferable(VEK_XML_NAMEMAPPING, "n"));
  lds.removeNameMapping(0);
  EXPECT_EQ(0, lds.isReferable(VEK_XML_NAMEMAPPING, "n"));
}

TEST_F(XmlDocTest, SettersKeepOneEntryEach) {
  VEKXMLTaxonomy tx;
  VEKXMLCategoryMap map(nullptr, nullptr);
  tx.addCategoryMap(map);
  short rc = 0;
  // The setters have to work on the entry held by tx, not on the free-standing map, to reach the
  // registry of tx.
  VEKXMLCategoryMap& m = tx.getCategoryMap(0, rc);
  m.setNameMapping("a");
  // Replaces the entry for a; if that one were left behind, the size below would be 2.
  m.setNameMapping("b");
  const VEKXMLRegistry& refs = tx.getContext()->references;
  ASSERT_EQ(1u, refs.size());
  EXPECT_EQ("b", str(refs.begin()->first.name));
  m.unsetNameMapping();
  EXPECT_EQ(0u, refs.size());
  tx.setName("t1");
  tx.setName("t2");
  EXPECT_EQ(0, tx.isReferable(VEK_XML_TAXONOMY, "t1"));
  EXPECT_EQ(1, tx.isReferable(VEK_XML_TAXONOMY, "t2"));
  EXPECT_EQ(1u, tx.getContext()->referables.size());
}

TEST_F(XmlDocTest, MiningFieldNameIsReferableAndAReference) {
  VEKXMLLogicalDataSpec lds;
  lds.addMiningField(field("F"));
  EXPECT_EQ(1, lds.isReferable(VEK_XML_MININGFIELD, "F"));
  // Keys pair the element type with the name, so F can stand as a referable mining field and as a
  // reference to a column without a clash.
  EXPECT_EQ(1u, lds.getContext()->references.count(VEKXMLKey{VEK_XML_COLUMN, "F"}));
}

TEST_F(XmlDocTest, CopiesMakeAndDropTheirOwnEntries) {
  VEKXMLLogicalDataSpec lds;
  lds.addMiningField(field("F"));
  short rc = 0;
  const VEKXMLRegistry& refs = lds.getContext()->references;
  {
    // A copy keeps its source's context, so it adds a second reference there until the block ends.
    VEKXMLMiningField copy(lds.getMiningField(0, rc));
    EXPECT_EQ(lds.getContext(), copy.getContext());
    EXPECT_EQ(2u, refs.size());
  }
  EXPECT_EQ(1u, refs.size());
  // The entry left must be that of the field in the list, not of the destroyed copy.
  EXPECT_EQ(&lds, refs.begin()->second->getParent());

  VEKXMLLogicalDataSpec other;
  other = lds;  // into the other document's own context
  EXPECT_EQ(1u, other.getContext()->references.size());
  EXPECT_EQ(1u, refs.size());
  EXPECT_EQ(1, other.isReferable(VEK_XML_MININGFIELD, "F"));
  other.clear();
  EXPECT_EQ(0u, other.getContext()->references.size());
  EXPECT_EQ(0u, other.getContext()->referables.size());
}

TEST_F(XmlDocTest, ManyEntriesKeepTheirParentAndRegistryThroughGrowth) {
  VEKXMLLogicalDataSpec lds;
  // Enough appends to make the list grow, after which parent pointers and registry entries must
  // still lead to the right elements.
  for (int i = 0; i < 100; ++i)
    lds.addMiningField(field(std::to_string(i).c_str()));
  short rc = 0;
  for (VEKXMLMiningField& f : lds.getMiningFieldList(rc)) {
    EXPECT_EQ(&lds, f.getParent());
    EXPECT_EQ(lds.getContext(), f.getContext());
  }
  EXPECT_EQ(100u, lds.getContext()->referables.size());
  for (const auto& entry : lds.getContext()->referables)
    EXPECT_EQ(&lds, entry.second->getParent());
  lds.unsetMiningFieldList();
  EXPECT_EQ(1u, lds.getContext()->referables.size());  // the kept first entry
  // clear also drops the entry that unset keeps: 100 entries, then 1, then 0.
  lds.clear();
  EXPECT_EQ(0u, lds.getContext()->referables.size());
}

TEST_F(XmlDocTest, ReparseLeavesNoStaleEntries) {
  VEKXMLMiningData md;
  ASSERT_EQ(0, md.parse("<MiningData tableName=\"T\"><Column alias=\"a\" name=\"n\"/></MiningData>"));
  // Both columns have the name n, so the alias alone tells the two parses apart.
  ASSERT_EQ(0, md.parse("<MiningData tableName=\"T\"><Column alias=\"b\" name=\"n\"/></MiningData>"));
  EXPECT_EQ(0, md.isReferable(VEK_XML_COLUMN, "a"));
  EXPECT_EQ(1, md.isReferable(VEK_XML_COLUMN, "b"));
  EXPECT_EQ(1u, md.getContext()->referables.size());
}

TEST_F(XmlDocTest, DumpReferencesShowsBothRegistries) {
  VEKXMLCategoricalProperties p;
  p.setTaxonomy("t");
  std::ostringstream out;
  p.dumpReferences(out);
  // How a pointer prints depends on the library, so the expected address goes through a stream as
  // well.
  std::ostringstream address;
  address << static_cast<const void*>(&p);
  EXPECT_EQ("---------- referable elements: ---------\n"
            "---------- referring elements ----------\n"
            "(ID=5=Taxonomy, name=t) generated by (ID=CategoricalProperties, address=" +
                address.str() + ")\n---------- dangling references: yes ----------\n",
            out.str());
}
