// Tests of the logical-data-specification value: documents parsed and written back, and scripted
// sequences of member calls, each step with its expected status, message number and arguments, then
// the final document text. A failing step must leave the document as it was.
#include "xmldoc/dm_logical_data_spec.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/message.h"
#include "xmldoc/tests/test_support.h"

namespace {

using Lds = VEKDMLogicalDataSpec;
using Call = std::function<short(Lds&)>;

// One member call with what it must answer.
struct Step {
  const char* what;               // for failure output
  Call call;
  short status;
  long message;                   // 0: no message expected (checked for changing calls)
  std::vector<std::string> args;  // the message's arguments
};

// A document text, the calls made on it and the text that buildXml gives at the end.
struct Script {
  const char* name;
  const char* text;
  std::vector<Step> steps;
  const char* final;
};

// Runs scripts of member calls on a data specification value (no error log file, no trace).
class LdsTest : public QuietXmlDocTest {
protected:
  std::unique_ptr<Lds> make(const char* text) {
    short rc = 1;
    auto lds = std::make_unique<Lds>(rc, VEK_CALLTYPE_ROUTINE, "DM_test", VEKLocale(), "UTF-8", text);
    EXPECT_EQ(rc, 0);
    return lds;
  }
  // The data specification as it stands in the tree (whether built or not).
  static std::string snapshot(Lds& lds) {
    short rc = 0;
    VEKXMLLogicalDataSpec& spec = lds.getLogicalDataSpec(rc);
    VEKString text;
    spec.toXML(text);
    return rc == 0 ? str(text) : "<absent>";
  }
  void run(const Script& script) {
    SCOPED_TRACE(script.name);
    std::unique_ptr<Lds> lds = make(script.text);
    for (const Step& step : script.steps) {
      SCOPED_TRACE(step.what);
      std::string before = snapshot(*lds);
      EXPECT_EQ(step.call(*lds), step.status);
      if (step.message != 0) {
        EXPECT_EQ(lds->getErrorMsgId(), step.message);
        EXPECT_EQ(VEKMsg::getLastMessageNumber(), step.message);
        const VEKString got[] = {VEKMsg::getLastMessageArg1(), VEKMsg::getLastMessageArg2(),
                                 VEKMsg::getLastMessageArg3()};
        for (size_t i = 0; i < 3; ++i)
          EXPECT_EQ(str(got[i]), i < step.args.size() ? step.args[i] : "") << "argument " << i + 1;
      }
      if (step.status != 0) {
        EXPECT_EQ(snapshot(*lds), before) << "a failing call changed the document";
      }
    }
    short rc = 1;
    EXPECT_EQ(str(lds->buildXml(rc)), script.final);
    EXPECT_EQ(rc, 0);
  }
};

// ---- step builders ----

Step ok(const char* what, Call call) { return {what, std::move(call), 0, 0, {}}; }
Step fails(const char* what, Call call, long message, std::vector<std::string> args = {}) {
  return {what, std::move(call), -2, message, std::move(args)};
}
// A changing call that succeeds must also leave no message behind.
Step changes(const char* what, Call call) {
  return {what, [call](Lds& l) {
            short rc = call(l);
            EXPECT_EQ(l.getErrorMsgId(), 0);
            return rc;
          },
          0, 0, {}};
}

Call add(const char* f) { return [=](Lds& l) { return l.addDataSpecFld(f); }; }
Call rem(const char* f) { return [=](Lds& l) { return l.remDataSpecFld(f); }; }
Call type(const char* f, long t, long ni = 0) { return [=](Lds& l) { return l.setFieldType(f, t, ni); }; }
Call nmp(const char* f, const char* n, long ni = 0) { return [=](Lds& l) { return l.setFldNmp(f, n, ni); }; }
Call tax(const char* f, const char* t, long ni = 0) { return [=](Lds& l) { return l.setFldTax(f, t, ni); }; }
Call limits(const char* f, double lo, double up, long nlo = 0, long nup = 0) {
  return [=](Lds& l) { return l.setFldOutlLim(f, lo, up, nlo, nup); };
}
Call addNmp(const char* n, long displayNull = 0) {
  return [=](Lds& l) { return l.addNmp(n, "NMTAB", "VAL", "DISP", 0, 0, 0, displayNull); };
}
Call remNmp(const char* n) { return [=](Lds& l) { return l.remNmp(n); }; }
// A category map of table t with columns C and P, map type m and name mapping nm (null when empty).
Call addTax(const char* x, const char* t, const char* nm = "", long m = 0, long tableNull = 0) {
  return [=](Lds& l) { return l.addTax(x, t, "C", "P", nm, m, 0, tableNull, 0, 0, *nm ? 0 : -1, 0); };
}
Call addTaxMap(const char* x, const char* t, const char* nm = "", long m = 1) {
  return [=](Lds& l) { return l.addTaxMap(x, t, "C", "P", nm, m, 0, 0, 0, 0, *nm ? 0 : -1, 0); };
}
Call remTax(const char* x) { return [=](Lds& l) { return l.remTax(x); }; }
Call remTaxMap(const char* x, long p) { return [=](Lds& l) { return l.remTaxMap(x, p); }; }
Call parse() { return [](Lds& l) { return l.parse(); }; }

// A getter of one number: when it succeeds, the number must be the expected one.
Call number(std::function<short(Lds&, long*)> get, long expected) {
  return [=](Lds& l) {
    long n = -1;
    short rc = get(l, &n);
    if (rc == 0) {
      EXPECT_EQ(n, expected);
    }
    return rc;
  };
}
// getFieldName, getNmpName or getTaxName at p: the name must be the expected one, whatever the status.
Call nameAt(short (Lds::*get)(long, VEKString&) const, long p, const char* expected) {
  return [=](Lds& l) {
    VEKString name;
    short rc = (l.*get)(p, name);
    EXPECT_EQ(str(name), expected);
    return rc;
  };
}
Call fieldCount(long expected) {
  return number([](Lds& l, long* n) { return l.getNOFields(n); }, expected);
}
Call fieldName(long p, const char* expected = "") { return nameAt(&Lds::getFieldName, p, expected); }
Call fieldType(const char* f, long expected) {
  return number([=](Lds& l, long* t) { return l.getFieldType(f, t); }, expected);
}
// getFldNmp (nameMapping true) or getFldTax with the expected value and null indicator.
Call fieldRef(bool nameMapping, const char* f, const char* expected, long expectedNull) {
  return [=](Lds& l) {
    VEKString v;
    long ni = 7;
    short rc = nameMapping ? l.getFldNmp(f, v, &ni) : l.getFldTax(f, v, &ni);
    if (rc == 0) {
      EXPECT_EQ(str(v), expected);
      EXPECT_EQ(ni, expectedNull);
    }
    return rc;
  };
}
// getFldOutlLimLo (lower true) or getFldOutlLimUp; the indicator is preset to -1 like a null.
Call limit(bool lower, const char* f, double expected, long expectedNull) {
  return [=](Lds& l) {
    double v = -99;
    long ni = -1;
    short rc = lower ? l.getFldOutlLimLo(f, &v, &ni) : l.getFldOutlLimUp(f, &v, &ni);
    if (rc == 0) {
      EXPECT_EQ(ni, expectedNull);
      if (expectedNull == 0) {
        EXPECT_EQ(v, expected);
      }
    }
    return rc;
  };
}
Call nmpName(long p, const char* expected = "") { return nameAt(&Lds::getNmpName, p, expected); }
// getNmpTabName, getNmpValCol and getNmpMapValCol together.
Call nmpColumns(const char* n, const char* table, const char* value, const char* display) {
  return [=](Lds& l) {
    VEKString t, v, d;
    short rc = l.getNmpTabName(n, t);
    EXPECT_EQ(l.getNmpValCol(n, v), rc);
    EXPECT_EQ(l.getNmpMapValCol(n, d), rc);
    EXPECT_EQ(str(t), table);
    EXPECT_EQ(str(v), value);
    EXPECT_EQ(str(d), display);
    return rc;
  };
}
Call taxName(long p, const char* expected = "") { return nameAt(&Lds::getTaxName, p, expected); }
Call mapCount(const char* x, long expected) {
  return number([=](Lds& l, long* n) { return l.getNOTaxMap(x, n); }, expected);
}
// Every getter of the category map at p: table, child, parent, name mapping (null when empty), type.
Call map(const char* x, long p, const char* table, const char* nm = "", long mapType = 0) {
  return [=](Lds& l) {
    VEKString t, c, pc, n;
    long ni[5] = {9, 9, 9, 9, 9};
    long m = -1;
    short rc = l.getTaxTabName(x, p, t, &ni[0]);
    EXPECT_EQ(l.getTaxChildCol(x, p, c, &ni[1]), rc);
    EXPECT_EQ(l.getTaxParentCol(x, p, pc, &ni[2]), rc);
    EXPECT_EQ(l.getTaxNameMap(x, p, n, &ni[3]), rc);
    EXPECT_EQ(l.getTaxMapType(x, p, &m, &ni[4]), rc);
    if (rc == 0) {
      EXPECT_EQ(str(t), table);
      EXPECT_EQ(str(c) + str(pc), "CP");
      EXPECT_EQ(str(n), nm);
      EXPECT_EQ(ni[3], *nm ? 0 : -1);
      EXPECT_EQ(m, mapType);
      EXPECT_EQ(ni[0] + ni[1] + ni[2] + ni[4], 0);
    }
    return rc;
  };
}
Call taxTable(const char* x, long p) {
  return [=](Lds& l) {
    VEKString t;
    long ni = 0;
    return l.getTaxTabName(x, p, t, &ni);
  };
}

// ---- documents ----

const char kTwoFields[] =
    "<DataMining><LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"/>"
    "<MiningField name=\"B\" type=\"numerical\"/></LogicalDataSpec></DataMining>";
const char kTwoFieldsBuilt[] =
    "<DataMining><LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
    "<MiningField name=\"B\" type=\"numerical\"></MiningField></LogicalDataSpec></DataMining>";

TEST_F(LdsTest, DocumentsParsedAndWrittenBack) {
  struct Case {
    const char* text;
    short status;
    long message;
    const char* built;
  } cases[] = {
      {"", 0, 0, "<DataMining><LogicalDataSpec></LogicalDataSpec></DataMining>"},
      {kTwoFields, 0, 0, kTwoFieldsBuilt},
      // A bare specification reads as if it stood in a DataMining element.
      {"<LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"/><MiningField name=\"B\" "
       "type=\"numerical\"/></LogicalDataSpec>",
       0, 0, kTwoFieldsBuilt},
      // A task document is reduced to the data specification of its first task's settings.
      {"<DataMining><MiningTask trainData=\"D\"><MiningSettings><LogicalDataSpec><MiningField name=\"A\" "
       "type=\"categorical\"/><MiningField name=\"B\" type=\"numerical\"/></LogicalDataSpec></MiningSettings>"
       "</MiningTask><MiningTask><MiningSettings><LogicalDataSpec><MiningField name=\"Z\" type=\"numerical\"/>"
       "</LogicalDataSpec></MiningSettings></MiningTask></DataMining>",
       0, 0, kTwoFieldsBuilt},
      {"<DataMining><MiningTask/></DataMining>", 0, 0,
       "<DataMining><LogicalDataSpec></LogicalDataSpec></DataMining>"},
      // A misspelt element is dropped with a warning; the rest is read.
      {"<LogicalDataSpec><MiningFeild name=\"X\"/><MiningField name=\"A\" type=\"categorical\"/><MiningField "
       "name=\"B\" type=\"numerical\"/></LogicalDataSpec>",
       0, 1184, kTwoFieldsBuilt},
      // Failures: the text stays as given.
      {"junk", -2, 1230, "junk"},
      {"<DataMining><LogicalDataSpec>", -2, 1182, "<DataMining><LogicalDataSpec>"},
      {"<DataMining a=\"x></DataMining>", -2, 1183, "<DataMining a=\"x></DataMining>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<Lds> lds = make("x");
    lds->setXmlString(c.text);
    short rc = 1;
    EXPECT_EQ(str(lds->buildXml(rc)), c.built);
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(lds->getErrorMsgId(), c.message);
    if (c.message == 1184) {
      EXPECT_EQ(str(lds->getErrorMsg()), "W 1184: The unknown element MiningFeild of the XML document was ignored.");
    }
    // After a failed parse the readers refuse; after a good one they answer.
    long n = -1;
    EXPECT_EQ(lds->getNOFields(&n), c.status);
  }
}

TEST_F(LdsTest, AnEmptyTextIsTheEmptyDocumentWithoutParsing) {
  std::unique_ptr<Lds> lds = make("");
  long n = -1;
  EXPECT_EQ(lds->getNOFields(&n), 0);
  EXPECT_EQ(n, 0);
  short rc = 1;
  EXPECT_EQ(str(lds->buildXml(rc)), "<DataMining></DataMining>");
  EXPECT_EQ(rc, 0);
}

TEST_F(LdsTest, Fields) {
  run({"fields",
       "",
       {
           changes("add A", add("A")),
           changes("add B", add("B")),
           fails("add A again", add("A"), 1200, {"A"}),
           ok("count", fieldCount(2)),
           ok("name 2", fieldName(2, "B")),
           fails("name 3 of 2", fieldName(3), 1202, {"3", "2"}),
           fails("name 0", fieldName(0), 1104),
           ok("A categorical", fieldType("A", 0)),
           changes("B numerical", type("B", 1)),
           fails("type 2", type("A", 2), 1222),
           fails("type of unknown", type("Z", 1), 1201, {"Z"}),
           fails("get type of unknown", fieldType("Z", 0), 1201, {"Z"}),
           changes("null type is categorical", type("A", 1, -1)),
           ok("A still categorical", fieldType("A", 0)),
           fails("remove unknown", rem("Z"), 1201, {"Z"}),
           changes("add C", add("C")),
           changes("remove A", rem("A")),
           ok("first is B", fieldName(1, "B")),
       },
       "<DataMining><LogicalDataSpec><MiningField name=\"B\" type=\"numerical\"></MiningField>"
       "<MiningField name=\"C\" type=\"categorical\"></MiningField></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, OutlierLimits) {
  run({"limits",
       kTwoFields,
       {
           fails("reading before parse", limit(true, "B", 0, -1), 1111),
           ok("parse", parse()),
           fails("equal limits", limits("B", 3, 3), 1207),
           fails("upper below lower", limits("B", 3, 2), 1207),
           fails("categorical field", limits("A", 1, 2), 1206, {"A"}),
           fails("unknown field", limits("Z", 1, 2), 1201, {"Z"}),
           ok("no lower yet", limit(true, "B", 0, -1)),
           changes("set", limits("B", -1.5, 2.5)),
           ok("lower", limit(true, "B", -1.5, 0)),
           ok("upper", limit(false, "B", 2.5, 0)),
           fails("read on categorical", limit(false, "A", 0, 0), 1206, {"A"}),
           fails("read on unknown", limit(true, "Z", 0, 0), 1201, {"Z"}),
           changes("clear one clears both", limits("B", 0, 0, 0, -1)),
           ok("upper gone", limit(false, "B", 0, -1)),
           changes("set again", limits("B", 0, 10)),
       },
       "<DataMining><LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
       "<MiningField name=\"B\" type=\"numerical\"><NumericalProperties lowerBound=\"0\" upperBound=\"10\">"
       "</NumericalProperties></MiningField></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, ReadersRefuseAnUnparsedTextAndChangersParseIt) {
  run({"unparsed",
       kTwoFields,
       {
           fails("count", fieldCount(0), 1111),
           fails("position 0 comes first", fieldName(0), 1104),
           fails("name mapping at 0 checks the position first", nmpName(0), 1104),
           fails("map getter checks the parse first", taxTable("X", 0), 1111),
           fails("taxonomy name raises both, the position last", taxName(0), 1104),
           fails("compatible", [](Lds& l) { long r = 5; return l.compatibleData(kTwoFields, &r); }, 1111),
           changes("a change parses", add("C")),
           ok("count", fieldCount(3)),
           changes("remove all", rem("A")),
           changes("remove all", rem("B")),
           changes("remove all", rem("C")),
           ok("count", fieldCount(0)),
       },
       "<DataMining><LogicalDataSpec></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, NameMappingsAndTaxonomiesOfFields) {
  run({"field references",
       kTwoFields,
       {
           changes("mapping", addNmp("N")),
           changes("taxonomy", addTax("X", "T1")),
           fails("unknown mapping", nmp("A", "Q"), 1203, {"Q"}),
           fails("unknown taxonomy", tax("A", "Q"), 1205, {"Q"}),
           fails("mapping on numerical", nmp("B", "N"), 1204, {"B"}),
           fails("taxonomy on numerical", tax("B", "X"), 1204, {"B"}),
           fails("unknown field", nmp("Z", "N"), 1201, {"Z"}),
           fails("read on numerical", fieldRef(true, "B", "", 0), 1204, {"B"}),
           ok("no mapping yet", fieldRef(true, "A", "", -1)),
           changes("set mapping", nmp("A", "N")),
           changes("set taxonomy", tax("A", "X")),
           ok("mapping", fieldRef(true, "A", "N", 0)),
           ok("taxonomy", fieldRef(false, "A", "X", 0)),
           changes("clearing the mapping keeps the taxonomy", nmp("A", "", -1)),
           ok("mapping gone", fieldRef(true, "A", "", -1)),
           ok("taxonomy kept", fieldRef(false, "A", "X", 0)),
           changes("clearing the taxonomy removes the properties", tax("A", "", -1)),
           changes("clearing again is harmless", tax("A", "", -1)),
           changes("set mapping", nmp("A", "N")),
       },
       "<DataMining><LogicalDataSpec><NameMapping displayValueCol=\"DISP\" name=\"N\" tableName=\"NMTAB\" "
       "valueCol=\"VAL\"></NameMapping><Taxonomy name=\"X\"><CategoryMap childCol=\"C\" mapType=\"non-recursive\" "
       "name=\"1\" parentCol=\"P\" tableName=\"T1\"></CategoryMap></Taxonomy><MiningField name=\"A\" "
       "type=\"categorical\"><CategoricalProperties nameMapping=\"N\"></CategoricalProperties></MiningField>"
       "<MiningField name=\"B\" type=\"numerical\"></MiningField></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, ChangingTheTypeDropsPropertiesOfTheOtherKind) {
  run({"type change",
       kTwoFields,
       {
           changes("limits", limits("B", 1, 2)),
           changes("B categorical", type("B", 0)),
           changes("mapping", addNmp("N")),
           changes("B mapping", nmp("B", "N")),
           changes("B numerical again", type("B", 1)),
           ok("still complete", [](Lds& l) { return short(l.isValid() == -2 ? -2 : 0); }),
       },
       "<DataMining><LogicalDataSpec><NameMapping displayValueCol=\"DISP\" name=\"N\" tableName=\"NMTAB\" "
       "valueCol=\"VAL\"></NameMapping><MiningField name=\"A\" type=\"categorical\"></MiningField>"
       "<MiningField name=\"B\" type=\"numerical\"></MiningField></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, NameMappings) {
  run({"name mappings",
       "",
       {
           fails("null argument", addNmp("N", -1), 1209),
           changes("add", addNmp("N")),
           fails("add twice", addNmp("N"), 1210, {"N"}),
           ok("name 1", nmpName(1, "N")),
           fails("name 2 of 1", nmpName(2), 1211, {"2", "1"}),
           ok("columns", nmpColumns("N", "NMTAB", "VAL", "DISP")),
           fails("columns of unknown", nmpColumns("Q", "", "", ""), 1212, {"Q"}),
           fails("remove unknown", remNmp("Q"), 1212, {"Q"}),
           changes("add M", addNmp("M")),
           changes("field", add("A")),
           changes("field mapping", nmp("A", "N")),
           changes("taxonomy using N", addTax("X", "T1", "N")),
           changes("second map using M", addTaxMap("X", "T2", "M")),
           // Removing N clears the field's reference (the properties go) and the category map's.
           changes("remove N", remNmp("N")),
           ok("field lost its mapping", fieldRef(true, "A", "", -1)),
           ok("map 1 lost its mapping", map("X", 1, "T1")),
           ok("map 2 kept M", map("X", 2, "T2", "M", 1)),
           ok("M moved to position 1", nmpName(1, "M")),
       },
       "<DataMining><LogicalDataSpec><NameMapping displayValueCol=\"DISP\" name=\"M\" tableName=\"NMTAB\" "
       "valueCol=\"VAL\"></NameMapping><Taxonomy name=\"X\"><CategoryMap childCol=\"C\" mapType=\"non-recursive\" "
       "name=\"1\" parentCol=\"P\" tableName=\"T1\"></CategoryMap><CategoryMap childCol=\"C\" mapType=\"recursive\" "
       "name=\"2\" nameMapping=\"M\" parentCol=\"P\" tableName=\"T2\"></CategoryMap></Taxonomy><MiningField "
       "name=\"A\" type=\"categorical\"></MiningField></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, Taxonomies) {
  run({"taxonomies",
       "",
       {
           fails("null table", addTax("X", "T1", "", 0, -1), 1213),
           fails("map type 2", addTax("X", "T1", "", 2), 1214),
           fails("unknown mapping", addTax("X", "T1", "Q"), 1215, {"Q"}),
           changes("add", addTax("X", "T1")),
           fails("add twice", addTax("X", "T9"), 1216, {"X"}),
           fails("map of unknown taxonomy", addTaxMap("Y", "T2"), 1217, {"Y"}),
           changes("map 2", addTaxMap("X", "T2")),
           changes("map 3", addTaxMap("X", "T3")),
           fails("same table and columns", addTaxMap("X", "T2"), 1218),
           fails("remove map 0", remTaxMap("X", 0), 1104),
           fails("remove map 4 of 3", remTaxMap("X", 4), 1219, {"4", "3"}),
           fails("remove map of unknown", remTaxMap("Y", 1), 1217, {"Y"}),
           changes("remove map 2", remTaxMap("X", 2)),
           changes("next map is 4", addTaxMap("X", "T4")),
           ok("count", mapCount("X", 3)),
           fails("count of unknown", mapCount("Y", 0), 1217, {"Y"}),
           ok("map 2 is T3", map("X", 2, "T3", "", 1)),
           fails("map 4 of 3", taxTable("X", 4), 1219, {"4", "3"}),
           fails("map 0", taxTable("X", 0), 1104),
           fails("map of unknown", taxTable("Y", 1), 1217, {"Y"}),
           ok("name", taxName(1, "X")),
           fails("name 2 of 1", taxName(2), 1220, {"2", "1"}),
           fails("remove unknown", remTax("Y"), 1217, {"Y"}),
       },
       "<DataMining><LogicalDataSpec><Taxonomy name=\"X\"><CategoryMap childCol=\"C\" mapType=\"non-recursive\" "
       "name=\"1\" parentCol=\"P\" tableName=\"T1\"></CategoryMap><CategoryMap childCol=\"C\" mapType=\"recursive\" "
       "name=\"3\" parentCol=\"P\" tableName=\"T3\"></CategoryMap><CategoryMap childCol=\"C\" "
       "mapType=\"recursive\" name=\"4\" parentCol=\"P\" tableName=\"T4\"></CategoryMap></Taxonomy>"
       "</LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, RemovingATaxonomyClearsTheFieldsReferences) {
  run({"taxonomy removal",
       "",
       {
           changes("fields", add("A")),
           changes("fields", add("B")),
           changes("mapping", addNmp("N")),
           changes("X", addTax("X", "T1")),
           changes("Y", addTax("Y", "T1")),
           changes("A uses X", tax("A", "X")),
           changes("B uses Y", tax("B", "Y")),
           changes("B uses N", nmp("B", "N")),
           // The only map takes its taxonomy with it; A had nothing else, so its properties go.
           changes("remove X's only map", remTaxMap("X", 1)),
           fails("X is gone", mapCount("X", 0), 1217, {"X"}),
           ok("A lost X", fieldRef(false, "A", "", -1)),
           changes("remove Y", remTax("Y")),
           ok("B lost Y", fieldRef(false, "B", "", -1)),
           ok("B kept N", fieldRef(true, "B", "N", 0)),
           [] {
             return ok("no taxonomy left", [](Lds& l) {
               long n = -1;
               short rc = l.getNOTax(&n);
               EXPECT_EQ(n, 0);
               return rc;
             });
           }(),
       },
       "<DataMining><LogicalDataSpec><NameMapping displayValueCol=\"DISP\" name=\"N\" tableName=\"NMTAB\" "
       "valueCol=\"VAL\"></NameMapping><MiningField name=\"A\" type=\"categorical\"></MiningField>"
       "<MiningField name=\"B\" type=\"categorical\"><CategoricalProperties nameMapping=\"N\">"
       "</CategoricalProperties></MiningField></LogicalDataSpec></DataMining>"});
}

TEST_F(LdsTest, CompatibleData) {
  struct Case {
    const char* other;
    short status;
    long result;
    long message;
  } cases[] = {
      // A superset with equal types.
      {"<DataMining><LogicalDataSpec><MiningField name=\"C\" type=\"numerical\"/><MiningField name=\"B\" "
       "type=\"numerical\"/><MiningField name=\"A\" type=\"categorical\"/></LogicalDataSpec></DataMining>",
       0, 1, 0},
      {"<DataMining><LogicalDataSpec><MiningField name=\"A\" type=\"numerical\"/><MiningField name=\"B\" "
       "type=\"numerical\"/></LogicalDataSpec></DataMining>",
       0, 0, 0},
      {"<DataMining><LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"/></LogicalDataSpec>"
       "</DataMining>",
       0, 0, 0},
      {"junk", -2, 0, 1223},
  };
  std::unique_ptr<Lds> lds = make(kTwoFields);
  ASSERT_EQ(lds->parse(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    long result = 7;
    EXPECT_EQ(lds->compatibleData(c.other, &result), c.status);
    EXPECT_EQ(result, c.result);
    if (c.message) {
      EXPECT_EQ(lds->getErrorMsgId(), c.message);
    }
  }
  // A specification without fields is compatible with anything.
  std::unique_ptr<Lds> empty = make("");
  long result = 0;
  EXPECT_EQ(empty->compatibleData(kTwoFields, &result), 0);
  EXPECT_EQ(result, 1);
}

TEST_F(LdsTest, Validity) {
  std::unique_ptr<Lds> lds = make("");
  EXPECT_EQ(lds->isValid(), -2); // no specification
  lds->setXmlString("");
  ASSERT_EQ(lds->parse(), 0);
  EXPECT_EQ(lds->isValid(), -2); // no mining field
  ASSERT_EQ(lds->addDataSpecFld("A"), 0);
  ASSERT_EQ(lds->addNmp("N", "T", "V", "D", 0, 0, 0, 0), 0);
  ASSERT_EQ(lds->setFldNmp("A", "N", 0), 0);
  // Complete, but a field's name refers to a column alias that a specification alone never defines.
  EXPECT_EQ(lds->isValid(), 1);
  EXPECT_EQ(lds->getErrorMsgId(), 0); // raises nothing
}

} // namespace
