// The mining-settings value: its life (construction, parse, build), the general attributes with their
// ranges, the settings' logical data specification, and the category matrices, as scripts of member
// calls with their statuses, messages and the document they leave.
#include <memory>

#include "xmldoc/tests/dm_settings_test_support.h"

namespace {

using S = VEKDMMiningSettings;
using Steps = std::vector<SettingsStep>;

const char kSpec[] =
    "<LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"/>"
    "<MiningField name=\"color\" type=\"categorical\"/></LogicalDataSpec>";
const std::string kSettingsSpecOut =
    "<LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"></MiningField>"
    "<MiningField name=\"color\" type=\"categorical\"></MiningField></LogicalDataSpec>";
const std::string kSettingsDoc = std::string("<DataMining><MiningSettings>") + kSpec + "</MiningSettings></DataMining>";

} // namespace

class MiningSettingsValueTest : public SettingsValueTest {
protected:
  // A parsed value of the text.
  std::unique_ptr<TwoUsageSettings> parsed(const std::string& text) {
    auto s = fresh(text);
    EXPECT_EQ(0, s->parse()) << text;
    return s;
  }
  std::unique_ptr<TwoUsageSettings> fresh(const std::string& text) {
    short rc = 1;
    auto s = std::make_unique<TwoUsageSettings>(rc, english, VEKString(text.c_str()));
    EXPECT_EQ(0, rc);
    return s;
  }
};

TEST_F(MiningSettingsValueTest, ConstructionParseAndBuild) {
  // An empty text is the empty document, usable without a parse.
  auto empty = fresh("");
  EXPECT_EQ("<DataMining></DataMining>", built(*empty));
  EXPECT_EQ(0, empty->setMinData(50, 0));
  EXPECT_EQ("<DataMining><MiningSettings minPercentData=\"50\"></MiningSettings></DataMining>", built(*empty));

  // Reading before a parse: 1111 and the empty text.
  auto unparsed = fresh(kSettingsDoc);
  short rc = 0;
  EXPECT_EQ("", str(unparsed->buildXml(rc)));
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(1111, unparsed->getErrorMsgId());

  const struct {
    std::string in;
    short status;
    long message;
    std::string out;  // after a successful parse
  } cases[] = {
      {kSettingsDoc, 0, 0, "<DataMining><MiningSettings>" + kSettingsSpecOut + "</MiningSettings></DataMining>"},
      // A task document gives its first task's settings and loses its tasks ...
      {"<DataMining><MiningTask name=\"t1\"><MiningSettings name=\"s1\"/></MiningTask>"
       "<MiningTask name=\"t2\"><MiningSettings name=\"s2\"/></MiningTask></DataMining>",
       0, 0, "<DataMining><MiningSettings name=\"s1\"></MiningSettings></DataMining>"},
      // ... unless the document has settings of its own: then it keeps both.
      {"<DataMining><MiningTask name=\"t1\"><MiningSettings name=\"s1\"/></MiningTask>"
       "<MiningSettings name=\"own\"/></DataMining>",
       0, 0,
       "<DataMining><MiningSettings name=\"own\"></MiningSettings><MiningTask name=\"t1\"><MiningSettings "
       "name=\"s1\"></MiningSettings></MiningTask></DataMining>"},
      // A misspelt element is dropped with a warning naming it; the rest is read.
      {std::string("<DataMining><MiningSettings><FieldUsageEntri field=\"A\"/>") + kSpec + "</MiningSettings></DataMining>", 0,
       1184, "<DataMining><MiningSettings>" + kSettingsSpecOut + "</MiningSettings></DataMining>"},
      {"<DataMining><MiningSettings name=\"a\"\"/></DataMining>", -2, 1183, ""},
      {"not a document", -2, 1180, ""},
      {"<DataMining><MiningSettings/><MiningSettings/></DataMining>", -2, 1182, ""},
  };
  for (const auto& c : cases) {
    auto s = fresh(c.in);
    EXPECT_EQ(c.status, s->parse()) << c.in;
    EXPECT_EQ(c.message, s->getErrorMsgId()) << c.in;
    if (c.message == 1184) {
      EXPECT_NE(std::string::npos, str(s->getErrorMsg()).find("element FieldUsageEntri")) << str(s->getErrorMsg());
    }
    if (c.status == 0) {
      EXPECT_EQ(c.out, built(*s)) << c.in;
      // A built text is handed out again as it is.
      EXPECT_EQ(c.out, built(*s)) << c.in;
    } else {
      long count = 0;
      EXPECT_EQ(-2, s->getNOCmx(count)) << c.in;
      EXPECT_EQ(1111, s->getErrorMsgId()) << c.in;
      // A changing member parses again on its own and fails the same way.
      EXPECT_EQ(-2, s->setMinData(10, 0)) << c.in;
      EXPECT_EQ(c.message, s->getErrorMsgId()) << c.in;
    }
  }
}

TEST_F(MiningSettingsValueTest, IsValid) {
  const std::string kData =
      "<MiningData tableName=\"T\"><Column alias=\"age\" name=\"AGE\"/><Column alias=\"color\" name=\"C\"/>"
      "</MiningData>";
  const struct {
    std::string in;
    short valid;
  } cases[] = {
      {"<DataMining><MiningSettings/></DataMining>", -2},
      {"<DataMining><MiningSettings>" + std::string(kSpec) + "</MiningSettings></DataMining>", -2},
      // Complete, but the fields name columns that the document does not hold.
      {"<DataMining><MiningSettings>" + std::string(kSpec) + "<ClusSettings/></MiningSettings></DataMining>", 1},
      {"<DataMining>" + kData + "<MiningSettings>" + std::string(kSpec) + "<ClusSettings/></MiningSettings>"
       "</DataMining>", 0},
      {"<DataMining>" + kData + "<MiningSettings>" + std::string(kSpec) +
           "<ClusSettings/><FieldUsageEntry field=\"gone\"/></MiningSettings></DataMining>",
       1},
      {"<DataMining><LogicalDataSpec/></DataMining>", -2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.valid, parsed(c.in)->isValid()) << c.in;
  EXPECT_EQ(-2, fresh(kSettingsDoc)->isValid());
}

// The general attributes: range checks, null indicators, and what a document without them reads as.
TEST_F(MiningSettingsValueTest, GeneralAttributes) {
  auto s = parsed("<DataMining></DataMining>");
  const Steps steps = {
      {[](S& v, std::string& o) { long d = 7, n = 7; short r = v.getExecTime(d, n); o = read(d, n); return r; },
       0, 0, {}, "0/-1"},
      {[](S& v, std::string& o) { double p = 0; long n = 7; short r = v.getMinData(p, n); o = read(p, n); return r; },
       0, 0, {}, "100/-1"},
      {[](S& v, std::string& o) { VEKString t; long n = 7; short r = v.getPowerOpt(t, n); o = read(t, n); return r; },
       0, 0, {}, "/-1"},
      {[](S& v, std::string&) { return v.setExecTime(0, 0); }, -2, 1236, {"duration", ">0", "setExecTime"}},
      {[](S& v, std::string&) { return v.setExecTime(-5, 0); }, -2, 1236, {"duration", ">0", "setExecTime"}},
      {[](S& v, std::string&) { return v.setExecTime(1L << 40, 0); }, -2, 1236, {"duration", ">0", "setExecTime"}},
      {[](S& v, std::string&) { return v.setMinData(0, 0); }, -2, 1236, {"percentage", "0..100", "setMinData"}},
      {[](S& v, std::string&) { return v.setMinData(100.5, 0); }, -2, 1236, {"percentage", "0..100", "setMinData"}},
      // Nothing was changed by the refused calls.
      {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 1236, {"percentage", "0..100", "setMinData"},
       "<DataMining></DataMining>"},
      {[](S& v, std::string&) { return v.setExecTime(30, 0); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setMinData(100, 0); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setMinData(12.5, 0); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setPowerOpt("-a & <b>", 0); }, 0, 0, {}},
      {[](S& v, std::string& o) { long d = 0, n = 7; short r = v.getExecTime(d, n); o = read(d, n); return r; },
       0, 0, {}, "30/0"},
      {[](S& v, std::string& o) { double p = 0; long n = 7; short r = v.getMinData(p, n); o = read(p, n); return r; },
       0, 0, {}, "12.5/0"},
      {[](S& v, std::string& o) { VEKString t; long n = 7; short r = v.getPowerOpt(t, n); o = read(t, n); return r; },
       0, 0, {}, "-a & <b>/0"},
      {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings desiredExecutionTime=\"30\" minPercentData=\"12.5\" "
       "powerOptions=\"-a &amp; &lt;b&gt;\"></MiningSettings></DataMining>"},
      // Null indicators remove the attributes again; a built text is rebuilt after a change.
      {[](S& v, std::string&) { return v.setExecTime(0, -1); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setMinData(0, -1); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setPowerOpt("", -1); }, 0, 0, {}},
      {[](S& v, std::string& o) { double p = 0; long n = 7; short r = v.getMinData(p, n); o = read(p, n); return r; },
       0, 0, {}, "100/-1"},
      {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings></MiningSettings></DataMining>"},
  };
  runSteps(*s, steps, "general attributes");
}

TEST_F(MiningSettingsValueTest, DataSpecTransfer) {
  // getDataSpec of one value, useDataSpec of that text on another: the data specification moves over.
  auto a = parsed(kSettingsDoc);
  VEKString spec;
  long n = 7;
  ASSERT_EQ(0, a->getDataSpec(spec, n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(kSettingsSpecOut, str(spec));

  auto b = parsed("<DataMining><MiningSettings name=\"b\"/></DataMining>");
  const Steps steps = {
      {[](S& v, std::string& o) { VEKString t; long ni = 7; short r = v.getDataSpec(t, ni); o = read(t, ni); return r; },
       0, 0, {}, "/-1"},
      {[&](S& v, std::string&) { return v.useDataSpec(spec, 0); }, 0, 0, {}},
      {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings name=\"b\">" + kSettingsSpecOut + "</MiningSettings></DataMining>"},
      // A whole document text serves as well; its other children do not matter.
      {[](S& v, std::string&) {
         return v.useDataSpec("<DataMining><MiningData/><LogicalDataSpec><MiningField name=\"x\" "
                              "type=\"numerical\"/></LogicalDataSpec></DataMining>", 0);
       },
       0, 0, {}},
      {[](S& v, std::string& o) { VEKString t; long ni = 7; short r = v.getDataSpec(t, ni); o = read(t, ni); return r; },
       0, 0, {}, "<LogicalDataSpec><MiningField name=\"x\" type=\"numerical\"></MiningField></LogicalDataSpec>/0"},
      // Fields of the replaced specification are no longer fields of the document.
      {[](S& v, std::string&) { return v.setFldWeight("age", 2, 0); }, -2, 1234, {"MiningField", "age", "setFldWeight"}},
      // A text that does not parse: 1230 with the text, severity of the parse status; nothing changes.
      {[](S& v, std::string&) { return v.useDataSpec("no <document>", 0); }, -1, 1230, {"no <document>"}},
      // A text without specification changes nothing (an unfinished one has none left).
      {[](S& v, std::string&) { return v.useDataSpec("<DataMining><MiningData/></DataMining>", 0); }, -2, 0, {}},
      {[](S& v, std::string&) { return v.useDataSpec("<LogicalDataSpec><MiningField name=\"y\">", 0); },
       -2, 0, {}},
      {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings name=\"b\"><LogicalDataSpec><MiningField name=\"x\" type=\"numerical\">"
       "</MiningField></LogicalDataSpec></MiningSettings></DataMining>"},
      // A null indicator leaves an empty but present specification, read as null.
      {[](S& v, std::string&) { return v.useDataSpec("", -1); }, 0, 0, {}},
      {[](S& v, std::string& o) { VEKString t; long ni = 7; short r = v.getDataSpec(t, ni); o = read(t, ni); return r; },
       0, 0, {}, "/-1"},
      {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings name=\"b\"><LogicalDataSpec></LogicalDataSpec></MiningSettings></DataMining>"},
  };
  runSteps(*b, steps, "data spec");
}

// Category matrices: adding, refusing nulls and duplicates, reading by name and position, removing.
TEST_F(MiningSettingsValueTest, CategoryMatrices) {
  auto s = parsed(kSettingsDoc);
  auto add = [](const char* name) {
    return [name](S& v, std::string&) { return v.addCmx(name, "T", "ACT", "PRED", "W", 0, 0, 0, 0, 0); };
  };
  auto column = [](short (S::*get)(const VEKString&, VEKString&) const, const char* name) {
    return [get, name](S& v, std::string& o) {
      VEKString t("stale");
      short r = (v.*get)(name, t);
      o = str(t);
      return r;
    };
  };
  auto count = [](S& v, std::string& o) { long c = -1; short r = v.getNOCmx(c); o = std::to_string(c); return r; };
  auto nameAt = [](long p) {
    return [p](S& v, std::string& o) { VEKString t; short r = v.getCmxName(p, t); o = str(t); return r; };
  };
  const std::string cmx1 =
      "<CategoryMatrix name=\"m1\"><CategoryTable actualValueCol=\"ACT\" predictedValueCol=\"PRED\" "
      "tableName=\"T\" weightCol=\"W\"></CategoryTable></CategoryMatrix>";
  const Steps steps = {
      {count, 0, 0, {}, "0"},
      {add("m1"), 0, 0, {}},
      {add("m1"), -2, 1240, {}},
      {[](S& v, std::string&) { return v.addCmx("m2", "T", "A", "P", "W", 0, 0, 0, -1, 0); }, -2, 1239, {}},
      {add("m2"), 0, 0, {}},
      {count, 0, 0, {}, "2"},
      {nameAt(2), 0, 0, {}, "m2"},
      {nameAt(0), -2, 1245, {"0"}, ""},
      {nameAt(3), -2, 1245, {"3"}, ""},
      {[](S& v, std::string& o) { long p = 0; short r = v.getCmxIndex("m2", p); o = std::to_string(p); return r; },
       0, 1245, {"3"}, "2"},
      {[](S& v, std::string& o) { long p = 0; short r = v.getCmxIndex("mx", p); o = std::to_string(p); return r; },
       -2, 1244, {"mx"}, "1"},
      {column(&S::getCmxTable, "m1"), 0, 1244, {"mx"}, "T"},
      {column(&S::getCmxActCol, "m1"), 0, 1244, {"mx"}, "ACT"},
      {column(&S::getCmxPredCol, "m1"), 0, 1244, {"mx"}, "PRED"},
      {column(&S::getCmxWeightCol, "m1"), 0, 1244, {"mx"}, "W"},
      {column(&S::getCmxWeightCol, "mx"), -2, 1244, {"mx"}, ""},
      {[](S& v, std::string&) { return v.remCmx("mx"); }, -2, 1244, {"mx"}},
      {[](S& v, std::string&) { return v.remCmx("m2"); }, 0, 0, {}},
      {[&](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings>" + kSettingsSpecOut + cmx1 + "</MiningSettings></DataMining>"},
      // Removing the last matrix leaves the list absent; a new one takes its place.
      {[](S& v, std::string&) { return v.remCmx("m1"); }, 0, 0, {}},
      {count, 0, 0, {}, "0"},
      {add("m1"), 0, 0, {}},
      {[&](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {},
       "<DataMining><MiningSettings>" + kSettingsSpecOut + cmx1 + "</MiningSettings></DataMining>"},
  };
  runSteps(*s, steps, "category matrices");
}

// Matrices read from a document may lack their name or columns; the readers say which value is missing.
TEST_F(MiningSettingsValueTest, IncompleteMatricesAndMissingSettings) {
  auto s = parsed("<DataMining><MiningSettings><CategoryMatrix/><CategoryMatrix name=\"m\"><CategoryTable "
                  "tableName=\"T\"/></CategoryMatrix></MiningSettings></DataMining>");
  VEKString t;
  EXPECT_EQ(-2, s->getCmxName(1, t));
  EXPECT_EQ(1238, s->getErrorMsgId());
  EXPECT_EQ("table name", str(VEKMsg::getLastMessageArg1()));
  EXPECT_EQ("CategoryTable", str(VEKMsg::getLastMessageArg2()));
  EXPECT_EQ(0, s->getCmxTable("m", t));
  EXPECT_EQ("T", str(t));
  EXPECT_EQ(-2, s->getCmxPredCol("m", t));
  EXPECT_EQ("predicted value column", str(VEKMsg::getLastMessageArg1()));

  // Without settings the counters read 0 and leave 1232 behind.
  auto none = parsed("<DataMining><LogicalDataSpec/></DataMining>");
  long count = -1;
  EXPECT_EQ(0, none->getNOCmx(count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(1232, none->getErrorMsgId());
}

// What a caller reads of a failure is one whole sentence: no argument placeholder left unfilled,
// whether the message came with its arguments or, as 1232 from getMiningSettings, with none.
TEST_F(MiningSettingsValueTest, FailureTextsHaveNoUnfilledPlaceholders) {
  const std::string noSettings = "<DataMining><LogicalDataSpec/></DataMining>";
  const struct {
    std::string text;
    std::function<short(S&)> call;
    long message;
  } cases[] = {
      {noSettings, [](S& s) { short rc = 0; s.getMiningSettings(rc); return rc; }, 1232},
      {noSettings, [](S& s) { double w; long i; return s.getFldWeight("age", w, i); }, 1232},
      {kSettingsDoc, [](S& s) { return s.setMinData(0, 0); }, 1236},
      {kSettingsDoc, [](S& s) { return s.setFldWeight("nobody", 2, 0); }, 1234},
      {"<DataMining><MiningSettings/></DataMining>", [](S& s) { return s.setFldWeight("age", 2, 0); }, 1241},
      {kSettingsDoc, [](S& s) { return s.addCmx("m", "t", "a", "p", "w", 0, 0, -1, 0, 0); }, 1239},
      {kSettingsDoc, [](S& s) { VEKString n; return s.getCmxName(3, n); }, 1245},
      {kSettingsDoc, [](S& s) { return s.remCmx("none"); }, 1244},
  };
  for (const auto& c : cases) {
    auto s = parsed(c.text);
    EXPECT_EQ(-2, c.call(*s));
    EXPECT_EQ(c.message, s->getErrorMsgId());
    const std::string text = str(s->getErrorMsg());
    EXPECT_EQ(std::string::npos, text.find('?')) << text;
    EXPECT_EQ(std::string::npos, text.find('{')) << text;
  }
}
