// Lists that grow while a document is read, and elements that move: registry entries name the
// elements at their new places, children keep their parents, and a text shared between a reference
// and the name it refers to stays independent when one side changes.
#include <set>
#include <string>
#include <utility>

#include "xmldoc/data_mining.h"
#include "xmldoc/tests/test_support.h"

namespace {

// A task of n attributes; every third mining field has numerical properties and every fifth usage
// entry clustering settings, so moved entries carry children of their own.
std::string task(int n) {
  std::string t = "<DataMining type=\"DM_Task\"><MiningTask name=\"t\" trainData=\"d\"><MiningData name=\"d\" "
                  "tableName=\"S.T\">";
  for (int i = 0; i < n; ++i)
    t += "<Column alias=\"A" + std::to_string(i) + "\" name=\"C" + std::to_string(i) + "\" sqlType=\"INTEGER\"></Column>";
  t += "</MiningData><MiningSettings><LogicalDataSpec>";
  for (int i = 0; i < n; ++i)
    t += "<MiningField name=\"A" + std::to_string(i) + "\" type=\"numerical\">" +
         (i % 3 ? "" : "<NumericalProperties lowerBound=\"0\" upperBound=\"" + std::to_string(i) + "\"></NumericalProperties>") +
         "</MiningField>";
  t += "</LogicalDataSpec><ClasSettings></ClasSettings>";
  for (int i = 0; i < n; ++i)
    t += "<FieldUsageEntry field=\"A" + std::to_string(i) + "\" usageType=\"active\">" +
         (i % 5 ? "" : "<FieldUsageClus similarityScale=\"2\"></FieldUsageClus>") + "</FieldUsageEntry>";
  return t + "</MiningSettings></MiningTask></DataMining>";
}

// The addresses of the elements a registry's entries of one kind name.
std::set<const VEKXMLElement*> named(const VEKXMLRegistry& r, int kind) {
  std::set<const VEKXMLElement*> out;
  for (const auto& entry : r)
    if (entry.first.kind == kind)
      out.insert(entry.second);
  return out;
}

template <class T>
std::set<const VEKXMLElement*> addresses(std::vector<T>& v) {
  std::set<const VEKXMLElement*> out;
  for (T& e : v)
    out.insert(&e);
  return out;
}

}  // namespace

TEST_F(XmlDocTest, GrownListsKeepTheirRegistryEntriesAndParents) {
  const int n = 700;  // enough for many reallocations of each list
  const std::string text = task(n);
  VEKXMLDataMining doc;
  ASSERT_EQ(0, doc.parse(VEKString(text.data(), static_cast<unsigned>(text.size()))));
  short rc = 0;
  VEKXMLMiningTask& t = doc.getMiningTask(0, rc);
  VEKXMLMiningData& data = t.getMiningData(0, rc);
  VEKXMLMiningSettings& settings = t.getMiningSettings(rc);
  VEKXMLLogicalDataSpec& spec = settings.getLogicalDataSpec(rc);
  ASSERT_EQ(0, rc);
  std::vector<VEKXMLColumn>& columns = data.getColumnList(rc);
  std::vector<VEKXMLMiningField>& fields = spec.getMiningFieldList(rc);
  std::vector<VEKXMLFieldUsageEntry>& usages = settings.getFieldUsageEntryList(rc);
  ASSERT_EQ(static_cast<size_t>(n), columns.size());

  // One entry per name and reference, each naming the element where it now lives.
  const VEKXMLContext* c = doc.getContext();
  EXPECT_EQ(static_cast<size_t>(2 * n + 1), c->referables.size());
  EXPECT_EQ(static_cast<size_t>(2 * n + 1), c->references.size());
  EXPECT_EQ(addresses(columns), named(c->referables, VEK_XML_COLUMN));
  EXPECT_EQ(addresses(fields), named(c->referables, VEK_XML_MININGFIELD));
  EXPECT_EQ(addresses(fields), named(c->references, VEK_XML_COLUMN));
  EXPECT_EQ(addresses(usages), named(c->references, VEK_XML_MININGFIELD));
  EXPECT_EQ(0, doc.hasDanglingReferences());

  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(&data, columns[i].getParent());
    ASSERT_EQ(&spec, fields[i].getParent());
    ASSERT_EQ(&settings, usages[i].getParent());
    if (i % 3 == 0) {
      ASSERT_EQ(&fields[i], fields[i].getNumericalProperties(rc).getParent());
    }
    if (i % 5 == 0) {
      ASSERT_EQ(&usages[i], usages[i].getFieldUsageClus(rc).getParent());
    }
  }
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, doc.isValid());

  VEKString out;
  doc.toXML(out);
  EXPECT_EQ(text, str(out));

  // The positions the entries hold are still good: removing the columns empties their kind.
  while (data.getColumnList(rc).size() > 1)
    ASSERT_EQ(0, data.removeColumn(0));
  ASSERT_EQ(0, data.removeColumn(0));
  EXPECT_TRUE(named(c->referables, VEK_XML_COLUMN).empty());
  EXPECT_EQ(1, doc.hasDanglingReferences());
}

TEST_F(XmlDocTest, AMovedElementTakesItsContextEntriesAndChildren) {
  VEKXMLLogicalDataSpec source;
  VEKXMLMiningField f(nullptr, nullptr);
  f.setName("AGE");
  f.setType(1);
  f.editNumericalProperties().setLowerBound(1);
  source.addMiningField(f);
  VEKString written;
  source.toXML(written);
  VEKXMLContext* context = source.getContext();

  VEKXMLLogicalDataSpec moved(std::move(source));
  EXPECT_EQ(context, moved.getContext());
  EXPECT_EQ(&moved, context->getOwner());
  EXPECT_EQ(1, moved.ownsContext());
  EXPECT_EQ(0, source.ownsContext());
  EXPECT_EQ(&moved, moved.getParent());
  short rc = 0;
  VEKXMLMiningField& entry = moved.getMiningField(0, rc);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(&moved, entry.getParent());
  EXPECT_EQ(&entry, entry.getNumericalProperties(rc).getParent());
  EXPECT_EQ(1u, context->referables.count(VEKXMLKey{VEK_XML_MININGFIELD, "AGE"}));
  EXPECT_EQ(&entry, context->referables.find(VEKXMLKey{VEK_XML_MININGFIELD, "AGE"})->second);
  VEKString again;
  moved.toXML(again);
  EXPECT_EQ(str(written), str(again));

  // The source is left as an empty element with an absent list that can still be used.
  VEKString empty;
  source.toXML(empty);
  EXPECT_EQ("<LogicalDataSpec></LogicalDataSpec>", str(empty));
  rc = 0;
  source.getMiningField(0, rc);
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(0, source.hasMiningFieldList());
}

TEST_F(XmlDocTest, AReferenceSharingTheTextOfItsTargetChangesAlone) {
  const std::string text = task(2);
  VEKXMLDataMining doc;
  ASSERT_EQ(0, doc.parse(VEKString(text.data(), static_cast<unsigned>(text.size()))));
  short rc = 0;
  VEKXMLMiningTask& t = doc.getMiningTask(0, rc);
  VEKXMLMiningField& field = t.editMiningSettings().editLogicalDataSpec().getMiningField(0, rc);
  ASSERT_EQ(0, rc);
  ASSERT_EQ(0, field.setName("B0"));
  EXPECT_EQ("A0", str(t.getMiningData(0, rc).getColumn(0, rc).getAlias(rc)));
  EXPECT_EQ("A0", str(t.editMiningSettings().getFieldUsageEntry(0, rc).getField(rc)));
  EXPECT_EQ("B0", str(field.getName(rc)));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, doc.isReferable(VEK_XML_COLUMN, "A0"));
  EXPECT_EQ(1, doc.isReferable(VEK_XML_MININGFIELD, "B0"));
  EXPECT_EQ(0, doc.isReferable(VEK_XML_MININGFIELD, "A0"));
  EXPECT_EQ(1, doc.hasDanglingReferences());
}
