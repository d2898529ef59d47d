// Settings and data-specification documents as other tools and users write them, then mutated by a
// fixed-seed loop: every text must parse or fail with a message, never crash, and every text that
// parses must build a document that parses again to the same text (what the SQL functions hand back
// is what the next call reads).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xmldoc/dm_logical_data_spec.h"
#include "xmldoc/tests/dm_settings_test_support.h"

namespace {

const char* const kSeeds[] = {
    // Pretty-printed, with a declaration, a comment and escaped names.
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DataMining>\n  <!-- written by hand -->\n"
    "  <MiningSettings name=\"r&amp;d &lt;1&gt;\" minPercentData=\"12.5\" desiredExecutionTime=\"60\">\n"
    "    <LogicalDataSpec>\n"
    "      <NameMapping name=\"N\" tableName=\"S.NMTAB\" valueCol=\"VAL\" displayValueCol=\"DISP\"/>\n"
    "      <Taxonomy name=\"X\"><CategoryMap name=\"1\" tableName=\"T1\" childCol=\"C\" parentCol=\"P\""
    " mapType=\"non-recursive\"/></Taxonomy>\n"
    "      <MiningField name=\"caf\xc3\xa9\" type=\"categorical\"><CategoricalProperties nameMapping=\"N\""
    " taxonomy=\"X\"/></MiningField>\n"
    "      <MiningField name=\"age\" type=\"numerical\"><NumericalProperties lowerBound=\"0\""
    " upperBound=\"99\"/></MiningField>\n"
    "    </LogicalDataSpec>\n"
    "    <CategoryMatrix name=\"sim\"><CategoryTable tableName=\"T\" actualValueCol=\"A\""
    " predictedValueCol=\"P\" weightCol=\"W\"/></CategoryMatrix>\n"
    "    <FieldUsageEntry field=\"age\" weight=\"2.5\" outlierTreatment=\"asExtreme\"/>\n"
    "  </MiningSettings>\n</DataMining>\n",
    // A task document: both value classes reduce it to its first task's part.
    "<DataMining><MiningTask name=\"t1\"><MiningSettings powerOptions=\"-x &quot;y&quot;\">"
    "<LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"/><MiningField name=\"b\"/>"
    "</LogicalDataSpec></MiningSettings></MiningTask><MiningTask name=\"t2\"/></DataMining>",
    // A bare data specification with apostrophes and an unknown element with content.
    "<DataMining><LogicalDataSpec><MiningField name='x&apos;y' type='categorical'/>"
    "<Unknown a=\"1\"><Deeper/>text</Unknown></LogicalDataSpec></DataMining>",
};

// Pieces that a careless writer or a hostile caller puts into a document.
const char* const kInserts[] = {"<", ">", "\"", "'", "&", "&amp;", "&#x41;", "&#0;", "/>", "</MiningField>",
                                "<MiningField name=\"z\"/>", "<![CDATA[<x>]]>", "\xc3\xa9", "\xff",
                                " name=\"dup\"", "<MiningSettings/>", "<!DOCTYPE d [<!ENTITY e \"ee\">]>"};

struct Random {
  uint32_t state;
  uint32_t next(uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return bound == 0 ? 0 : (state >> 8) % bound;
  }
};

std::string mutate(const std::string& seed, Random& r) {
  std::string s = seed;
  const int edits = 1 + static_cast<int>(r.next(3));
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = r.next(static_cast<uint32_t>(s.size()));
    const size_t length = 1 + r.next(8);
    switch (r.next(4)) {
    case 0: s.erase(at, length); break;
    case 1: s.insert(at, s.substr(at, length)); break;
    case 2: s.insert(at, kInserts[r.next(sizeof kInserts / sizeof *kInserts)]); break;
    default: s[at] = static_cast<char>(r.next(256)); break;
    }
  }
  return s;
}

class SettingsValueFuzzTest : public SettingsValueTest {
protected:
  // Parses text as mining settings; when it parses, the built text must parse to itself and the
  // reading members must answer without a crash.
  void settings(const std::string& text) {
    short rc = 1;
    TwoUsageSettings s(rc, english, VEKString(text.c_str()));
    if (s.parse() != 0)
      return;
    const std::string first = built(s);
    TwoUsageSettings again(rc, english, VEKString(first.c_str()));
    ASSERT_EQ(0, again.parse()) << text << "\nbuilt: " << first;
    EXPECT_EQ(first, built(again)) << text;
    VEKString spec, out;
    long indicator = 0, count = 0;
    double real = 0;
    s.getDataSpec(spec, indicator);
    s.getNOCmx(count);
    s.getCmxName(1, out);
    s.getFldWeight(VEKString("age"), real, indicator);
    s.isValid();
    if (indicator >= 0)
      again.useDataSpec(spec, 0);
  }

  // The same for the data specification value, with a few changes on top.
  void dataSpec(const std::string& text) {
    short rc = 1;
    VEKDMLogicalDataSpec l(rc, VEK_CALLTYPE_ROUTINE, "fuzz", english, "UTF-8", VEKString(text.c_str()));
    if (l.parse() != 0)
      return;
    short built = 0;
    const std::string first = str(l.buildXml(built));
    ASSERT_EQ(0, built);
    VEKDMLogicalDataSpec again(rc, VEK_CALLTYPE_ROUTINE, "fuzz", english, "UTF-8", VEKString(first.c_str()));
    ASSERT_EQ(0, again.parse()) << text << "\nbuilt: " << first;
    EXPECT_EQ(first, str(again.buildXml(built))) << text;
    long count = 0;
    l.getNOFields(&count);
    VEKString name;
    for (long i = 1; i <= count + 1; ++i)
      l.getFieldName(i, name);
    l.compatibleData(VEKString(first.c_str()), &count);
    l.setFldOutlLim(VEKString("age"), 1, 2, 0, 0);
    l.addTaxMap(VEKString("X"), VEKString("T2"), VEKString("C"), VEKString("P"), VEKString(), 0, 0, 0, 0, 0, -1, 0);
    l.remTaxMap(VEKString("X"), 1);
    l.buildXml(built);
  }
};

TEST_F(SettingsValueFuzzTest, SeedsAndMutationsParseOrFailCleanlyAndRebuildStably) {
  Random r{20261213u};
  for (const char* seed : kSeeds) {
    SCOPED_TRACE(seed);
    settings(seed);
    dataSpec(seed);
    for (int i = 0; i < 300; ++i) {
      const std::string text = mutate(seed, r);
      settings(text);
      dataSpec(text);
      if (HasFatalFailure())
        return;
    }
  }
}

}  // namespace
