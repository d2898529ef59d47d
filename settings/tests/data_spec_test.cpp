// The logical-data-specification methods through SQL: a specification built step by step from a null
// subject, the field, name-mapping, taxonomy and category-map methods with their checks and null
// arguments over a written fixture, the comparison of two specifications, and specifications built
// this way used by a classification build (with a name mapping) and a rule build (with a taxonomy).
#include <fstream>
#include <iostream>

#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

// Fields A (categorical, name mapping NM and taxonomy TX), B (no type), X (numerical, limits 0 and 10)
// and Y (numerical, no limits); name mappings NM and NV (NV without value column); taxonomy TX of
// one map with a name mapping, taxonomy TY of two maps (map "1" without name mapping, map "5" without
// map type), taxonomy TZ without maps.
const std::string kFixture =
    "<DataMining><LogicalDataSpec>"
    "<NameMapping name=\"NM\" tableName=\"MINING.NAMES\" valueCol=\"CODE\" displayValueCol=\"LABEL\"/>"
    "<NameMapping name=\"NV\" tableName=\"MINING.NV\" displayValueCol=\"D\"/>"
    "<Taxonomy name=\"TX\"><CategoryMap name=\"1\" tableName=\"MINING.HIER\" childCol=\"CHILD\" "
    "parentCol=\"PARENT\" mapType=\"recursive\" nameMapping=\"NM\"/></Taxonomy>"
    "<Taxonomy name=\"TY\"><CategoryMap name=\"1\" tableName=\"H1\" childCol=\"C\" parentCol=\"P\" "
    "mapType=\"non-recursive\"/><CategoryMap name=\"5x\" tableName=\"H2\" childCol=\"C\" parentCol=\"P\"/>"
    "</Taxonomy>"
    "<Taxonomy name=\"TZ\"/>"
    "<MiningField name=\"A\" type=\"categorical\"><CategoricalProperties nameMapping=\"NM\" taxonomy=\"TX\"/>"
    "</MiningField>"
    "<MiningField name=\"B\"/>"
    "<MiningField name=\"X\" type=\"numerical\"><NumericalProperties lowerBound=\"0\" upperBound=\"10\"/>"
    "</MiningField>"
    "<MiningField name=\"Y\" type=\"numerical\"/>"
    "</LogicalDataSpec></DataMining>";

const char *const kNoText = "CAST(NULL AS VARCHAR(128))";
const char *const kNoInt = "CAST(NULL AS INTEGER)";
const char *const kNoDouble = "CAST(NULL AS DOUBLE)";

class DataSpecTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 the fixture, 4 the empty document.
    run("CREATE TABLE L (ID INTEGER, LDS VEKMX.DM_LOGICALDATASPEC)");
    run("INSERT INTO L VALUES (1, NULL), (2, 'not <xml'), (4, '')");
    run(("INSERT INTO L VALUES (3, " + literal(kFixture) + ")").c_str());
  }
  void check(const std::vector<Case> &cases) { SettingsTest::check(cases, "L", "LDS"); }
};

// The documents of the chain: a field, a name mapping and a category map as they are written.
std::string field(const std::string &name, const std::string &type, const std::string &inner = "") {
  return "<MiningField name=\"" + name + "\" type=\"" + type + "\">" + inner + "</MiningField>";
}
std::string categoryMap(const std::string &name, const std::string &table, const std::string &type,
                        const std::string &mapping = "") {
  return "<CategoryMap childCol=\"C\" mapType=\"" + type + "\" name=\"" + name + "\"" +
         (mapping.empty() ? "" : " nameMapping=\"" + mapping + "\"") + " parentCol=\"P\" tableName=\"" + table +
         "\"></CategoryMap>";
}
std::string spec(const std::string &inner) {
  return "<DataMining><LogicalDataSpec>" + inner + "</LogicalDataSpec></DataMining>";
}

TEST_F(DataSpecTest, AChainOverANullSubjectBuildsTheSpecification) {
  const std::string fields = "$..DM_addDataSpecFld('A')..DM_addDataSpecFld('B')..DM_addDataSpecFld('X')"
                             "..DM_setFieldType('X', 1)";
  const std::string mapped = fields + "..DM_addNmp('NM', 'MINING.NAMES', 'CODE', 'LABEL')..DM_setFldNmp('A', 'NM')";
  const std::string taxonomy = mapped + "..DM_addTax('TX', 'H1', 'C', 'P', " + kNoText + ", 0)";
  const std::string secondMap = taxonomy + "..DM_addTaxMap('TX', 'H2', 'C', 'P', 'NM', 1)";
  const std::string thirdMap =
      secondMap + "..DM_remTaxMap('TX', 1)..DM_addTaxMap('TX', 'H3', 'C', 'P', " + kNoText + ", 0)";
  const std::string unmapped = thirdMap + "..DM_setFldTax('A', 'TX')..DM_remNmp('NM')";

  const std::string plainFields = field("B", "categorical") + field("X", "numerical");
  const std::string nameMapping =
      "<NameMapping displayValueCol=\"LABEL\" name=\"NM\" tableName=\"MINING.NAMES\" valueCol=\"CODE\">"
      "</NameMapping>";
  const std::string mappedA =
      field("A", "categorical", "<CategoricalProperties nameMapping=\"NM\"></CategoricalProperties>");
  check({
      {1, fields, spec(field("A", "categorical") + plainFields), "", ""},
      {1, mapped, spec(nameMapping + mappedA + plainFields), "", ""},
      {1, taxonomy,
       spec(nameMapping + "<Taxonomy name=\"TX\">" + categoryMap("1", "H1", "non-recursive") + "</Taxonomy>" + mappedA +
            plainFields),
       "", ""},
      {1, secondMap,
       spec(nameMapping + "<Taxonomy name=\"TX\">" + categoryMap("1", "H1", "non-recursive") +
            categoryMap("2", "H2", "recursive", "NM") + "</Taxonomy>" + mappedA + plainFields),
       "", ""},
      // Removing map 1 renumbers nothing: the next map is one above the last one's number.
      {1, thirdMap,
       spec(nameMapping + "<Taxonomy name=\"TX\">" + categoryMap("2", "H2", "recursive", "NM") +
            categoryMap("3", "H3", "non-recursive") + "</Taxonomy>" + mappedA + plainFields),
       "", ""},
      // Removing the name mapping takes the field's and the category map's references with it.
      {1, unmapped,
       spec("<Taxonomy name=\"TX\">" + categoryMap("2", "H2", "recursive") + categoryMap("3", "H3", "non-recursive") +
            "</Taxonomy>" +
            field("A", "categorical", "<CategoricalProperties taxonomy=\"TX\"></CategoricalProperties>") + plainFields),
       "", ""},
      {1, unmapped + "..DM_getNumFields()", "3", "", ""},
      {1, unmapped + "..DM_getFieldName(3)", "X", "", ""},
      {1, unmapped + "..DM_getFieldType('X')", "1", "", ""},
      {1, unmapped + "..DM_getNumNmp()", "0", "", ""},
      {1, unmapped + "..DM_getTaxName(1)", "TX", "", ""},
      {1, unmapped + "..DM_getNumTaxMap('TX')", "2", "", ""},
      {1, unmapped + "..DM_getTaxTabName('TX', 2)", "H3", "", ""},
      // A specification with one more field holds the first, not the other way round.
      {1, fields + "..DM_compatibleData(" + fields + "..DM_addDataSpecFld('Y'))", "1", "", ""},
      {1, fields + "..DM_addDataSpecFld('Y')..DM_compatibleData(" + fields + ")", "0", "", ""},
  });
}

// A numerical field that still carries categorical properties and limits: what a null value removes.
const std::string kNumerical =
    "<DataMining><LogicalDataSpec>"
    "<NameMapping displayValueCol=\"D\" name=\"NM\" tableName=\"T\" valueCol=\"V\"></NameMapping>"
    "<Taxonomy name=\"TX\"><CategoryMap childCol=\"C\" mapType=\"recursive\" name=\"1\" parentCol=\"P\" "
    "tableName=\"H\"></CategoryMap></Taxonomy>"
    "<MiningField name=\"N\" type=\"numerical\">%C%%N%</MiningField></LogicalDataSpec></DataMining>";

std::string numerical(const std::string &categorical, const std::string &limits) {
  std::string doc = kNumerical;
  doc.replace(doc.find("%C%"), 3, categorical);
  doc.replace(doc.find("%N%"), 3, limits);
  return doc;
}

TEST_F(DataSpecTest, FieldsAreAddedRemovedTypedAndDescribed) {
  const std::string name127(127, 'n'), name128(128, 'm');
  check({
      // Counting and naming: positions are 1-based; a null or empty subject has no fields.
      {3, "$..DM_getNumFields()", "4", "", ""},
      {1, "$..DM_getNumFields()", "0", "", ""},
      {4, "$..DM_getNumFields()", "0", "", ""},
      {2, "$..DM_getNumFields()", "", "38M01", reported(1230)},
      {3, "$..DM_getFieldName(1)", "A", "", ""},
      {3, "$..DM_getFieldName(4)", "Y", "", ""},
      {3, "$..DM_getFieldName(0)", "", "38M01", reported(1104)},
      {3, "$..DM_getFieldName(5)", "", "38M01", reported(1202, "5", "4")},
      {4, "$..DM_getFieldName(1)", "", "38M01", reported(1202, "1", "0")},
      {3, std::string("$..DM_getFieldName(") + kNoInt + ")", "-", "", ""},
      {0, "VEKMX.DM_LogicalDataSpec()..DM_addDataSpecFld('" + name127 + "')..DM_getFieldName(1)", name127, "", ""},
      {0, "VEKMX.DM_LogicalDataSpec()..DM_addDataSpecFld('" + name128 + "')..DM_getFieldName(1)", "", "38M01",
       reported(5003, "128", "128")},
      // Adding and removing: names are compared byte for byte.
      {1, "$..DM_addDataSpecFld('A')", spec(field("A", "categorical")), "", ""},
      {3, "$..DM_addDataSpecFld('A')", "", "38M01", reported(1200, "A")},
      {3, "$..DM_addDataSpecFld('a')..DM_getFieldName(5)", "a", "", ""},
      {3, "$..DM_remDataSpecFld('B')..DM_getFieldName(2)", "X", "", ""},
      {3, "$..DM_remDataSpecFld('B')..DM_getNumFields()", "3", "", ""},
      {3, "$..DM_remDataSpecFld('b')", "", "38M01", reported(1201, "b")},
      // A null name gives the subject back untouched; a null subject stays null.
      {3, std::string("$..DM_addDataSpecFld(") + kNoText + ")", kFixture, "", ""},
      {3, std::string("$..DM_remDataSpecFld(") + kNoText + ")", kFixture, "", ""},
      {2, std::string("$..DM_setFieldType(") + kNoText + ", 7)", "not <xml", "", ""},
      {1, std::string("$..DM_addDataSpecFld(") + kNoText + ")", "-", "", ""},
      // Types: 0 categorical, 1 numerical (a 16-bit result); no type reads as null without an error.
      {3, "$..DM_getFieldType('A')", "0", "", ""},
      {3, "$..DM_getFieldType('X')", "1", "", ""},
      {3, "$..DM_getFieldType('B')", "-", "", ""},
      {3, "$..DM_getFieldType('Q')", "", "38M01", reported(1201, "Q")},
      {3, std::string("$..DM_getFieldType(") + kNoText + ")", "-", "", ""},
      {3, "$..DM_setFieldType('B', 1)..DM_getFieldType('B')", "1", "", ""},
      {3, std::string("$..DM_setFieldType('X', ") + kNoInt + ")..DM_getFieldType('X')", "0", "", ""},
      {3, "$..DM_setFieldType('A', 2)", "", "38M01", reported(1222)},
      {3, "$..DM_setFieldType('A', -1)", "", "38M01", reported(1222)},
      {3, "$..DM_setFieldType('Q', 1)", "", "38M01", reported(1201, "Q")},
      // Name mappings and taxonomies of fields: not on a numerical field; an untyped field takes them.
      {3, "$..DM_getFldNmp('A')", "NM", "", ""},
      {3, "$..DM_getFldTax('A')", "TX", "", ""},
      {3, "$..DM_getFldNmp('B')", "-", "", ""},
      {3, "$..DM_getFldTax('X')", "", "38M01", reported(1204, "X")},
      {3, "$..DM_getFldNmp('Q')", "", "38M01", reported(1201, "Q")},
      {3, "$..DM_setFldNmp('B', 'NV')..DM_getFldNmp('B')", "NV", "", ""},
      {3, "$..DM_setFldTax('B', 'TY')..DM_getFldTax('B')", "TY", "", ""},
      {3, "$..DM_setFldNmp('X', 'NM')", "", "38M01", reported(1204, "X")},
      {3, "$..DM_setFldTax('X', 'TX')", "", "38M01", reported(1204, "X")},
      {3, "$..DM_setFldNmp('A', 'nm')", "", "38M01", reported(1203, "nm")},
      {3, "$..DM_setFldTax('A', 'QQ')", "", "38M01", reported(1205, "QQ")},
      {3, "$..DM_setFldNmp('Q', 'NM')", "", "38M01", reported(1201, "Q")},
      {3, std::string("$..DM_setFldNmp('A', ") + kNoText + ")..DM_getFldTax('A')", "TX", "", ""},
      // Outlier limits: numerical fields only; the upper limit must lie above the lower one.
      {3, "$..DM_getFldOutlLimLo('X')", "0", "", ""},
      {3, "$..DM_getFldOutlLimUp('X')", "10", "", ""},
      {3, "$..DM_getFldOutlLimLo('Y')", "-", "", ""},
      {3, "$..DM_getFldOutlLimUp('A')", "", "38M01", reported(1206, "A")},
      {3, "$..DM_getFldOutlLimLo('B')", "", "38M01", reported(1206, "B")},
      {3, "$..DM_getFldOutlLimUp('Q')", "", "38M01", reported(1201, "Q")},
      {3, "$..DM_setFldOutlLim('Y', -1.5, 2)..DM_getFldOutlLimLo('Y')", "-1.5", "", ""},
      {3, "$..DM_setFldOutlLim('X', 3, 3)", "", "38M01", reported(1207)},
      {3, "$..DM_setFldOutlLim('X', 4, 3)", "", "38M01", reported(1207)},
      {3, "$..DM_setFldOutlLim('X', -1e999, 3)", "", "38M01", reported(1236, "lowerBound", "a number", "setFldOutlLim")},
      {3, "$..DM_setFldOutlLim('X', 3, 1e999)", "", "38M01", reported(1236, "upperBound", "a number", "setFldOutlLim")},
      {3, "$..DM_setFldOutlLim('B', 0, 1)", "", "38M01", reported(1206, "B")},
      {3, "$..DM_setFldOutlLim('A', 0, 1)", "", "38M01", reported(1206, "A")},
      {3, std::string("$..DM_setFldOutlLim(") + kNoText + ", 3, 3)", kFixture, "", ""},
  });
}

TEST_F(DataSpecTest, AChangedSpecificationMustFitItsType) {
  // A specification that one more field "Z" fills to exactly the type's 204,800 bytes.
  const size_t capacity = 204800;
  const std::string added = field("Z", "categorical");
  std::string fields;
  const size_t one = field("F00000", "categorical").size();
  for (int i = 0; spec(fields).size() + added.size() + 2 * one < capacity; ++i)
    fields += field("F" + std::to_string(10000 + i), "categorical");
  const size_t rest = capacity - spec(fields).size() - added.size() - field("", "categorical").size();
  fields += field(std::string(rest, 'p'), "categorical");
  ASSERT_EQ(spec(fields + added).size(), capacity);
  run(("INSERT INTO L VALUES (6, " + literal(spec(fields)) + ")").c_str());
  EXPECT_EQ(query("SELECT LDS..DM_addDataSpecFld('Z') FROM L WHERE ID = 6").value, spec(fields + added));
  check({{6, "$..DM_addDataSpecFld('ZZ')", "", "38M01", reported(5000, "204801", "204800")}});
}

TEST_F(DataSpecTest, NullValuesRemoveWhatTheyClear) {
  const std::string both = "<CategoricalProperties nameMapping=\"NM\" taxonomy=\"TX\"></CategoricalProperties>";
  const std::string limits = "<NumericalProperties lowerBound=\"1\" upperBound=\"2\"></NumericalProperties>";
  run(("INSERT INTO L VALUES (5, " + literal(numerical(both, limits)) + ")").c_str());
  check({
      // Even on a numerical field a null name mapping or taxonomy is removed; the element goes with the last.
      {5, std::string("$..DM_setFldNmp('N', ") + kNoText + ")",
       numerical("<CategoricalProperties taxonomy=\"TX\"></CategoricalProperties>", limits), "", ""},
      {5, std::string("$..DM_setFldTax('N', ") + kNoText + ")",
       numerical("<CategoricalProperties nameMapping=\"NM\"></CategoricalProperties>", limits), "", ""},
      {5, std::string("$..DM_setFldNmp('N', ") + kNoText + ")..DM_setFldTax('N', " + kNoText + ")",
       numerical("", limits), "", ""},
      // One null limit removes both and the element.
      {5, std::string("$..DM_setFldOutlLim('N', 1, ") + kNoDouble + ")", numerical(both, ""), "", ""},
      {5, std::string("$..DM_setFldOutlLim('N', ") + kNoDouble + ", 5)", numerical(both, ""), "", ""},
      {5, "$..DM_setFldOutlLim('N', -3, 4)",
       numerical(both, "<NumericalProperties lowerBound=\"-3\" upperBound=\"4\"></NumericalProperties>"), "", ""},
  });
}

TEST_F(DataSpecTest, ASpecificationIsCompatibleWithOneThatHoldsEachOfItsFieldsWithTheSameType) {
  const std::string empty = "VEKMX.DM_LogicalDataSpec()";
  const std::string ax = empty + "..DM_addDataSpecFld('A')..DM_addDataSpecFld('X')..DM_setFieldType('X', 1)";
  check({
      {0, ax + "..DM_compatibleData(" + ax + "..DM_addDataSpecFld('Y'))", "1", "", ""},
      {0, ax + "..DM_addDataSpecFld('Y')..DM_compatibleData(" + ax + ")", "0", "", ""},
      {0, ax + "..DM_compatibleData(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))", "1", "", ""},
      // Fields in another order still match.
      {0,
       ax + "..DM_compatibleData(" + empty +
           "..DM_addDataSpecFld('X')..DM_setFieldType('X', 1)"
           "..DM_addDataSpecFld('A'))",
       "1", "", ""},
      // Against the fixture: A categorical in both; B categorical here and untyped there; X of another type.
      {3, empty + "..DM_addDataSpecFld('A')..DM_compatibleData($)", "1", "", ""},
      {3, empty + "..DM_addDataSpecFld('B')..DM_compatibleData($)", "0", "", ""},
      {3, empty + "..DM_addDataSpecFld('X')..DM_compatibleData($)", "0", "", ""},
      {3, empty + "..DM_addDataSpecFld('Q')..DM_compatibleData($)", "0", "", ""},
      // No fields here: compatible with anything readable, and a null second one is never read.
      {4, "$..DM_compatibleData(" + ax + ")", "1", "", ""},
      {1, "$..DM_compatibleData(" + ax + ")", "1", "", ""},
      {2, "$..DM_compatibleData(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))", "1", "", ""},
  });
  // An unreadable second specification.
  Outcome bad = query("SELECT A.LDS..DM_compatibleData(B.LDS) FROM L A, L B WHERE A.ID = 3 AND B.ID = 2");
  EXPECT_EQ(bad.state, "38M01");
  EXPECT_EQ(bad.text, "[ORX] " + reported(1223));
}

TEST_F(DataSpecTest, NameMappingsAreAddedRemovedAndDescribed) {
  check({
      {3, "$..DM_getNumNmp()", "2", "", ""},
      {1, "$..DM_getNumNmp()", "0", "", ""},
      {3, "$..DM_getNmpName(2)", "NV", "", ""},
      {3, "$..DM_getNmpName(3)", "", "38M01", reported(1211, "3", "2")},
      {3, "$..DM_getNmpName(0)", "", "38M01", reported(1104)},
      {3, std::string("$..DM_getNmpName(") + kNoInt + ")", "-", "", ""},
      {3, "$..DM_getNmpTabName('NM')", "MINING.NAMES", "", ""},
      {3, "$..DM_getNmpValCol('NM')", "CODE", "", ""},
      {3, "$..DM_getNmpMapValCol('NM')", "LABEL", "", ""},
      // A name mapping without its value column reads as the empty text, not as null.
      {3, "$..DM_getNmpValCol('NV')", "", "", ""},
      {3, "$..DM_getNmpTabName('nm')", "", "38M01", reported(1212, "nm")},
      {3, std::string("$..DM_getNmpMapValCol(") + kNoText + ")", "-", "", ""},
      // Adding: no argument may be null, no name twice.
      {1, "$..DM_addNmp('N', 'T', 'V', 'D')",
       spec("<NameMapping displayValueCol=\"D\" name=\"N\" tableName=\"T\" valueCol=\"V\"></NameMapping>"), "", ""},
      {3, "$..DM_addNmp('N2', 'T', 'V', 'D')..DM_getNmpName(3)", "N2", "", ""},
      {3, "$..DM_addNmp('NM', 'T', 'V', 'D')", "", "38M01", reported(1210, "NM")},
      {3, std::string("$..DM_addNmp('N2', 'T', 'V', ") + kNoText + ")", "", "38M01", reported(1209)},
      {3, std::string("$..DM_addNmp(") + kNoText + ", 'T', 'V', 'D')", "", "38M01", reported(1209)},
      {3, std::string("$..DM_addNmp('N2', ") + kNoText + ", 'V', 'D')", "", "38M01", reported(1209)},
      {3, std::string("$..DM_addNmp('N2', 'T', ") + kNoText + ", 'D')", "", "38M01", reported(1209)},
      // Removing takes every reference: the field's (which keeps its taxonomy) and the category map's.
      {3, "$..DM_remNmp('NM')..DM_getFldNmp('A')", "-", "", ""},
      {3, "$..DM_remNmp('NM')..DM_getFldTax('A')", "TX", "", ""},
      {3, "$..DM_remNmp('NM')..DM_getTaxParentNmp('TX', 1)", "-", "", ""},
      {3, "$..DM_remNmp('NM')..DM_getNmpName(1)", "NV", "", ""},
      {3, "$..DM_remNmp('QQ')", "", "38M01", reported(1212, "QQ")},
      {3, std::string("$..DM_remNmp(") + kNoText + ")", kFixture, "", ""},
      {2, "$..DM_addNmp('N', 'T', 'V', 'D')", "", "38M01", reported(1230)},
  });
}

TEST_F(DataSpecTest, TaxonomiesAndTheirCategoryMapsAreAddedRemovedAndDescribed) {
  const std::string none = kNoText;
  check({
      {3, "$..DM_getNumTax()", "3", "", ""},
      {4, "$..DM_getNumTax()", "0", "", ""},
      {3, "$..DM_getTaxName(3)", "TZ", "", ""},
      {3, "$..DM_getTaxName(4)", "", "38M01", reported(1220, "4", "3")},
      {4, "$..DM_getTaxName(1)", "", "38M01", reported(1220, "1", "0")},
      {3, "$..DM_getTaxName(0)", "", "38M01", reported(1104)},
      {3, "$..DM_getNumTaxMap('TY')", "2", "", ""},
      {3, "$..DM_getNumTaxMap('TZ')", "0", "", ""},
      {3, "$..DM_getNumTaxMap('tx')", "", "38M01", reported(1217, "tx")},
      {3, "$..DM_getNumTaxMap(" + none + ")", "-", "", ""},
      // The attributes of a category map; a missing name mapping or map type reads as null.
      {3, "$..DM_getTaxTabName('TX', 1)", "MINING.HIER", "", ""},
      {3, "$..DM_getTaxChildCol('TX', 1)", "CHILD", "", ""},
      {3, "$..DM_getTaxParentCol('TX', 1)", "PARENT", "", ""},
      {3, "$..DM_getTaxParentNmp('TX', 1)", "NM", "", ""},
      {3, "$..DM_getTaxMapType('TX', 1)", "1", "", ""},
      {3, "$..DM_getTaxMapType('TY', 1)", "0", "", ""},
      {3, "$..DM_getTaxParentNmp('TY', 1)", "-", "", ""},
      {3, "$..DM_getTaxMapType('TY', 2)", "-", "", ""},
      {3, "$..DM_getTaxTabName('TY', 3)", "", "38M01", reported(1219, "3", "2")},
      {3, "$..DM_getTaxChildCol('TY', 0)", "", "38M01", reported(1104)},
      {3, "$..DM_getTaxParentCol('QQ', 1)", "", "38M01", reported(1217, "QQ")},
      {3, "$..DM_getTaxTabName('TZ', 1)", "", "38M01", reported(1221, "TZ")},
      {3, "$..DM_getTaxMapType(" + none + ", 1)", "-", "", ""},
      {3, "$..DM_getTaxTabName('TY', " + std::string(kNoInt) + ")", "-", "", ""},
      // addTax checks, in order: a null argument, the map type, the name mapping, the taxonomy's name.
      {3, "$..DM_addTax(" + none + ", 'H', 'C', 'P', 'QQ', 2)", "", "38M01", reported(1213)},
      {3, "$..DM_addTax('TX', 'H', 'C', 'P', 'QQ', " + std::string(kNoInt) + ")", "", "38M01", reported(1213)},
      {3, "$..DM_addTax('TX', 'H', 'C', 'P', 'QQ', 2)", "", "38M01", reported(1214)},
      {3, "$..DM_addTax('TX', 'H', 'C', 'P', 'QQ', 1)", "", "38M01", reported(1215, "QQ")},
      {3, "$..DM_addTax('TX', 'H', 'C', 'P', 'NM', 1)", "", "38M01", reported(1216, "TX")},
      {3, "$..DM_addTax('TN', 'H', 'C', 'P', " + none + ", 1)..DM_getTaxName(4)", "TN", "", ""},
      {3, "$..DM_addTax('TN', 'H', 'C', 'P', " + none + ", 1)..DM_getTaxParentNmp('TN', 1)", "-", "", ""},
      // addTaxMap: the same checks, then the taxonomy must exist and hold no map of the same three names.
      {3, "$..DM_addTaxMap('QQ', 'H', 'C', " + none + ", 'QQ', 2)", "", "38M01", reported(1213)},
      {3, "$..DM_addTaxMap('QQ', 'H', 'C', 'P', 'QQ', 2)", "", "38M01", reported(1214)},
      {3, "$..DM_addTaxMap('QQ', 'H', 'C', 'P', 'QQ', 0)", "", "38M01", reported(1215, "QQ")},
      {3, "$..DM_addTaxMap('QQ', 'H', 'C', 'P', 'NM', 0)", "", "38M01", reported(1217, "QQ")},
      {3, "$..DM_addTaxMap('TX', 'MINING.HIER', 'CHILD', 'PARENT', " + none + ", 0)", "", "38M01", reported(1218)},
      {3, "$..DM_addTaxMap('TX', 'MINING.HIER', 'CHILD', 'OTHER', " + none + ", 0)..DM_getNumTaxMap('TX')", "2", "",
       ""},
      {3, "$..DM_addTaxMap('TZ', 'H', 'C', 'P', " + none + ", 0)..DM_getTaxTabName('TZ', 1)", "H", "", ""},
      // Removing a taxonomy takes the fields' references to it; the name mapping stays.
      {3, "$..DM_remTax('TX')..DM_getNumTax()", "2", "", ""},
      {3, "$..DM_remTax('TX')..DM_getFldTax('A')", "-", "", ""},
      {3, "$..DM_remTax('TX')..DM_getFldNmp('A')", "NM", "", ""},
      {3, "$..DM_remTax('QQ')", "", "38M01", reported(1217, "QQ")},
      {3, "$..DM_remTax(" + none + ")", kFixture, "", ""},
      // Removing a map: the following move up; the last map takes its taxonomy and the references to it.
      {3, "$..DM_remTaxMap('TY', 1)..DM_getTaxTabName('TY', 1)", "H2", "", ""},
      {3, "$..DM_remTaxMap('TX', 1)..DM_getNumTax()", "2", "", ""},
      {3, "$..DM_remTaxMap('TX', 1)..DM_getFldTax('A')", "-", "", ""},
      {3, "$..DM_remTaxMap('TX', 1)..DM_getFldNmp('A')", "NM", "", ""},
      {3, "$..DM_remTaxMap('TY', 3)", "", "38M01", reported(1219, "3", "2")},
      {3, "$..DM_remTaxMap('TY', 0)", "", "38M01", reported(1104)},
      {3, "$..DM_remTaxMap('QQ', 1)", "", "38M01", reported(1217, "QQ")},
      {3, "$..DM_remTaxMap(" + none + ", 1)", kFixture, "", ""},
      {3, "$..DM_remTaxMap('TY', " + std::string(kNoInt) + ")", kFixture, "", ""},
  });
}

TEST_F(DataSpecTest, TraceLinesAtLevel4ShowTheTypedFieldCalls) {
  const std::string trace = traceOf("SELECT LDS..DM_getNumFields() FROM L WHERE ID = 4", [&] {
    query(std::string("SELECT LDS..DM_addDataSpecFld(") + kNoText + ") FROM L WHERE ID = 3");
    query("SELECT LDS..DM_addDataSpecFld('A') FROM L WHERE ID = 1");
    query(std::string("SELECT LDS..DM_setFieldType(") + kNoText + ", 1) FROM L WHERE ID = 2");
    query("SELECT LDS..DM_setFieldType('Q', 1) FROM L WHERE ID = 2");
    query("SELECT LDS..DM_setFieldType('B', 1)..DM_getFieldType('B') FROM L WHERE ID = 3");
    query("SELECT LDS..DM_remDataSpecFld('B') FROM L WHERE ID = 3");
  });
  for (const std::string &line :
       {"udf_addDataSpecFld: NULL input, xmlOut=" + kFixture, std::string("udf_addDataSpecFld: xmlIn=\n"),
        std::string("udf_addDataSpecFld: rc after parse = 0"),
        "udf_addDataSpecFld: xmlOut=" + spec(field("A", "categorical")),
        std::string("udf_setFieldType: fieldName NULL, xmlOut=not <xml"),
        std::string("udf_setFieldType: xmlIn =not <xml"), std::string("udf_setFieldType: rc after parse = -2"),
        "udf_setFieldType: xmlIn =" + kFixture, std::string("udf_setFieldType: rc after parse = 0"),
        std::string("udf_setFieldType: xmlOut=<DataMining>"), std::string("udf_getFieldType: xmlIn=<DataMining>"),
        std::string("udf_getFieldType: rc after parse = 0"), std::string("udf_getFieldType: *pOut=1")})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  // The other members trace nothing.
  EXPECT_EQ(trace.find("udf_remDataSpecFld"), std::string::npos) << trace;
}

} // namespace
} // namespace settings_test
