// The field-usage members of the mining-settings value: the checks of field, field kind and value,
// the pruning of emptied clustering children and entries, the usage-type hooks of a derived class,
// and one field per usage type, as scripts of member calls with the document they leave.
#include <memory>

#include "xmldoc/tests/dm_settings_test_support.h"

namespace {

using S = VEKDMMiningSettings;
using Steps = std::vector<SettingsStep>;

// This text is both parsed as input and compared as expected output, so it has to be spelled as
// the settings write it, for instance with explicit closing tags on empty elements. The order of
// the three constants matters too: kDoc is concatenated from the other two during start-up, and
// objects in one source file are initialised from top to bottom.
const std::string kSpecOut =
    "<LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"></MiningField><MiningField name=\"color\" "
    "type=\"categorical\"></MiningField><MiningField name=\"city\" type=\"categorical\"></MiningField>"
    "</LogicalDataSpec>";
const std::string kCmxOut =
    "<CategoryMatrix name=\"sim\"><CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" tableName=\"T\" "
    "weightCol=\"W\"></CategoryTable></CategoryMatrix>";
// Numerical "age", categorical "color" and "city", and the category matrix "sim".
const std::string kDoc = "<DataMining><MiningSettings>" + kSpecOut + kCmxOut + "</MiningSettings></DataMining>";

// The document of kDoc with these field usage entries.
std::string withEntries(const std::string& entries) {
  // Entries come after the specification and the matrix. With an empty string the result equals
  // kDoc, which is how the steps below state that no entry is left.
  return "<DataMining><MiningSettings>" + kSpecOut + kCmxOut + entries + "</MiningSettings></DataMining>";
}

SettingsStep builds(const std::string& text) {
  // The expected message number is 0, so this fits only after a step that left no message.
  // Building does not reset a kept message, hence the separate helper below.
  return {[](S& v, std::string& o) { o = built(v); return 0; }, 0, 0, {}, text};
}

// A step whose kept message is still the one of an earlier step.
SettingsStep buildsAfter(long message, std::vector<std::string> args, const std::string& text) {
  return {[](S& v, std::string& o) { o = built(v); return 0; }, 0, message, std::move(args), text};
}

// T follows from the getter passed in, so one helper serves numbers and strings alike. The lambda
// keeps the bare field pointer, which must stay valid until the steps have run; string literals
// do.
template <class T>
SettingsStep reads(short (S::*get)(const VEKString&, T&, long&) const, const char* field, short status,
                   long message, std::vector<std::string> args, const std::string& out) {
  return {[get, field](S& v, std::string& o) {
            T value{};
            // An indicator of 7 is neither of the expected results, 0 for a value and -1 for null,
            // so a getter that fails to set it shows up in the output.
            long n = 7;
            short r = (v.*get)(field, value, n);
            // The output is recorded whatever the status, so refused calls are also checked for
            // what they leave in value and indicator: a value of 2.5 with indicator 0 reads
            // "2.5/0".
            o = read(value, n);
            return r;
          },
          status, message, std::move(args), out};
}

} // namespace

class FieldUsageTest : public SettingsValueTest {
protected:
  std::unique_ptr<TwoUsageSettings> parsed(const std::string& text) {
    // Starting at 1 makes the check below prove that the constructor really stored 0.
    short rc = 1;
    auto s = std::make_unique<TwoUsageSettings>(rc, english, VEKString(text.c_str()));
    // EXPECT is needed here because the ASSERT macros return without a value and would not compile
    // in a function that returns a pointer. A failed parse is therefore reported, but the steps
    // still run on the returned object.
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, s->parse()) << text;
    return s;
  }
};

TEST_F(FieldUsageTest, WeightAndOutlierTreatment) {
  auto s = parsed(kDoc);
  // The steps share one object, so each expectation depends on those before it and inserting or
  // moving a step can change later ones. A weight of 0 is refused with indicator 0 but accepted
  // with -1, since a null indicator means clearing and the value is not checked. A field without a
  // weight reads as 1 with indicator 0, not as null. In the built text outlierTreatment precedes
  // weight although the weight was set first. The final count of 1 is the bare entry of "age";
  // "city" never gained one.
  const Steps steps = {
      {[](S& v, std::string&) { return v.setFldWeight("nope", 2, 0); }, -2, 1234, {"MiningField", "nope", "setFldWeight"}},
      {[](S& v, std::string&) { return v.setFldWeight("age", 2.5, 0); }, 0, 0, {}},
      reads(&S::getFldWeight, "age", 0, 0, {}, "2.5/0"),
      reads(&S::getFldWeight, "color", 0, 0, {}, "1/0"),
      {[](S& v, std::string&) { return v.setFldWeight("age", 0, 0); }, -2, 1236, {"weight", ">0", "setFldWeight"}},
      {[](S& v, std::string&) { return v.setFldOutlTreat("color", 1, 0); }, -2, 1206, {"color"}},
      {[](S& v, std::string&) { return v.setFldOutlTreat("age", 3, 0); }, -2, 1236,
       {"outlierTreatment", "0, 1, 2", "setFldOutlTreat"}},
      // A refused value on a field without entry leaves no entry behind.
      {[](S& v, std::string&) { return v.setFldWeight("city", -1, 0); }, -2, 1236, {"weight", ">0", "setFldWeight"}},
      buildsAfter(1236, {"weight", ">0", "setFldWeight"},
                  withEntries("<FieldUsageEntry field=\"age\" weight=\"2.5\"></FieldUsageEntry>")),
      {[](S& v, std::string&) { return v.setFldOutlTreat("age", 2, 0); }, 0, 0, {}},
      reads(&S::getFldOutlTreat, "age", 0, 0, {}, "2/0"),
      reads(&S::getFldOutlTreat, "color", -2, 1206, {"color"}, "0/-1"),
      buildsAfter(1206, {"color"}, withEntries("<FieldUsageEntry field=\"age\" outlierTreatment=\"asExtreme\" weight=\"2.5\">"
                         "</FieldUsageEntry>")),
      // Cleared values: an entry without clustering child stays with its field alone.
      {[](S& v, std::string&) { return v.setFldWeight("age", 0, -1); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setFldOutlTreat("age", 0, -1); }, 0, 0, {}},
      reads(&S::getFldWeight, "age", 0, 0, {}, "1/0"),
      reads(&S::getFldOutlTreat, "age", 0, 0, {}, "0/0"),
      builds(withEntries("<FieldUsageEntry field=\"age\"></FieldUsageEntry>")),
      // Clearing a field without entry changes nothing.
      {[](S& v, std::string&) { return v.setFldWeight("city", 0, -1); }, 0, 0, {}},
      {[](S& v, std::string& o) { long c = 0; short r = v.getNOFldUsage(c); o = std::to_string(c); return r; },
       0, 0, {}, "1"},
  };
  runSteps(*s, steps, "weight and outlier treatment");
}

TEST_F(FieldUsageTest, ClusteringSettingsAndPruning) {
  auto s = parsed(kDoc);
  // The weighting names are case-sensitive, so "Log" is refused. The field kind is checked even
  // when clearing: a scale on the categorical "color" fails with indicator -1 as well. The kinds
  // differ by member: a scale needs a numerical field, a similarity matrix a categorical one,
  // while value weighting works on both. The weighting sits one level deeper, in
  // FieldUsageDemClus, and clearing it on "color" removes that element but leaves the matrix
  // attribute on its parent. An unset scale reads as null, unlike an unset weight.
  const Steps steps = {
      {[](S& v, std::string&) { return v.setFldValWeight("age", "Log", 0); }, -2, 1236,
       {"valWeight", "log,prob,compLog,compProb", "setFldValWeight"}},
      {[](S& v, std::string&) { return v.setFldSimScale("age", 0, 0); }, -2, 1236, {"simScale", ">0", "setFldSimScale"}},
      {[](S& v, std::string&) { return v.setFldSimScale("color", 1, 0); }, -2, 1206, {"color"}},
      {[](S& v, std::string&) { return v.setFldSimScale("color", 1, -1); }, -2, 1206, {"color"}},
      {[](S& v, std::string&) { return v.setFldSimMat("age", "sim", 0); }, -2, 1204, {"age"}},
      {[](S& v, std::string&) { return v.setFldSimMat("color", "nomat", 0); }, -2, 1234,
       {"CategoryMatrix", "nomat", "setFldSimMat"}},
      buildsAfter(1234, {"CategoryMatrix", "nomat", "setFldSimMat"}, withEntries("")),
      // The value weighting keeps the clustering child when the scale goes.
      {[](S& v, std::string&) { return v.setFldValWeight("age", "prob", 0); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setFldSimScale("age", 1.5, 0); }, 0, 0, {}},
      reads(&S::getFldSimScale, "age", 0, 0, {}, "1.5/0"),
      {[](S& v, std::string&) { return v.setFldSimScale("age", 0, -1); }, 0, 0, {}},
      reads(&S::getFldSimScale, "age", 0, 0, {}, "0/-1"),
      reads(&S::getFldValWeight, "age", 0, 0, {}, "prob/0"),
      // The similarity matrix keeps the clustering child when the value weighting goes.
      {[](S& v, std::string&) { return v.setFldSimMat("color", "sim", 0); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setFldValWeight("color", "compLog", 0); }, 0, 0, {}},
      builds(withEntries("<FieldUsageEntry field=\"age\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"prob\">"
                         "</FieldUsageDemClus></FieldUsageClus></FieldUsageEntry><FieldUsageEntry field=\"color\">"
                         "<FieldUsageClus similarityMatrix=\"sim\"><FieldUsageDemClus valueWeighting=\"compLog\">"
                         "</FieldUsageDemClus></FieldUsageClus></FieldUsageEntry>")),
      {[](S& v, std::string&) { return v.setFldValWeight("color", "", -1); }, 0, 0, {}},
      reads(&S::getFldSimMat, "color", 0, 0, {}, "sim/0"),
      reads(&S::getFldSimMat, "age", -2, 1204, {"age"}, "/0"),
      buildsAfter(1204, {"age"}, withEntries("<FieldUsageEntry field=\"age\"><FieldUsageClus><FieldUsageDemClus valueWeighting=\"prob\">"
                         "</FieldUsageDemClus></FieldUsageClus></FieldUsageEntry><FieldUsageEntry field=\"color\">"
                         "<FieldUsageClus similarityMatrix=\"sim\"></FieldUsageClus></FieldUsageEntry>")),
      // Emptied clustering children take their entries with them.
      {[](S& v, std::string&) { return v.setFldSimMat("color", "", -1); }, 0, 0, {}},
      {[](S& v, std::string&) { return v.setFldValWeight("age", "", -1); }, 0, 0, {}},
      reads(&S::getFldValWeight, "age", 0, 0, {}, "/-1"),
      builds(withEntries("")),
      {[](S& v, std::string&) { return v.setFldSimScale("age", 0, -1); }, 0, 0, {}},
      builds(withEntries("")),
  };
  runSteps(*s, steps, "clustering");
}

TEST_F(FieldUsageTest, UsageTypes) {
  // The base class accepts no usage type.
  {
    short rc = 1;
    VEKDMMiningSettings base(rc, VEK_CALLTYPE_ROUTINE, "test", english, "UTF-8", VEKString(kDoc.c_str()));
    ASSERT_EQ(0, base.parse());
    // With no entry in the document the getter returns 1 rather than 0 or an error. The refusal
    // lists "1, 2" although 1 was passed, so the message text does not show what a class accepts.
    const Steps steps = {
        reads(&S::getFldUsageType, "color", 1, 0, {}, "0/-1"),
        {[](S& v, std::string&) { return v.setFldUsageType("color", 1, 0); }, -2, 1236,
         {"usageType", "1, 2", "setFldUsageType"}},
        buildsAfter(1236, {"usageType", "1, 2", "setFldUsageType"}, withEntries("")),
    };
    runSteps(base, steps, "base class");
  }
  auto s = parsed(kDoc);
  // Type 3 lies outside the values setFldUsageType takes, as the refused step below shows. It is
  // set through setUsageTypeField only, and is written as usageType "target".
  const long kTarget = 3;
  auto target = [kTarget](const char* field, long n) {
    // Everything is captured by value because the returned step runs after this call has ended.
    // The last argument is the member name that appears in the message, as in the step for "nope".
    return [field, n, kTarget](S& v, std::string&) { return v.setUsageTypeField(field, n, kTarget, "setTarget"); };
  };
  auto targetField = [kTarget](S& v, std::string& o) {
    VEKString f;
    long n = 7;
    // This getter works the other way round: it is given the usage type and returns the field that
    // holds it, or an empty name with indicator -1 and still status 0 when none does.
    short r = v.getUsageTypeField(f, n, kTarget);
    o = read(f, n);
    return r;
  };
  // "color" starts with type 1, and reading "city" then gives status 0 with a null indicator;
  // status 1 returns at the end, once no entry is left. The first targetField step still expects
  // 1236 because this getter does not clear the message of the refused call before it. When
  // "color" takes the target from "city", the weight of 3 disappears with the entry of "city", and
  // the earlier type 1 of "color" is replaced.
  const Steps steps = {
      {[](S& v, std::string&) { return v.setFldUsageType("color", 1, 0); }, 0, 0, {}},
      reads(&S::getFldUsageType, "color", 0, 0, {}, "1/0"),
      reads(&S::getFldUsageType, "city", 0, 0, {}, "0/-1"),
      {[](S& v, std::string&) { return v.setFldUsageType("color", 3, 0); }, -2, 1236,
       {"usageType", "1, 2", "setFldUsageType"}},
      {targetField, 0, 1236, {"usageType", "1, 2", "setFldUsageType"}, "/-1"},
      {target("age", 0), -2, 1243, {"age"}},
      {target("nope", 0), -2, 1234, {"MiningField", "nope", "setTarget"}},
      {target("city", 0), 0, 0, {}},
      {[](S& v, std::string&) { return v.setFldWeight("city", 3, 0); }, 0, 0, {}},
      {targetField, 0, 0, {}, "city/0"},
      // Another field takes the usage type: the old holder goes with all it held.
      {target("color", 0), 0, 0, {}},
      {targetField, 0, 0, {}, "color/0"},
      builds(withEntries("<FieldUsageEntry field=\"color\" usageType=\"target\"></FieldUsageEntry>")),
      // The holder taking it again keeps what else it holds.
      {[](S& v, std::string&) { return v.setFldWeight("color", 2, 0); }, 0, 0, {}},
      {target("color", 0), 0, 0, {}},
      builds(withEntries("<FieldUsageEntry field=\"color\" usageType=\"target\" weight=\"2\"></FieldUsageEntry>")),
      // A null indicator takes the usage type away from everybody.
      {target("", -1), 0, 0, {}},
      {targetField, 0, 0, {}, "/-1"},
      reads(&S::getFldUsageType, "color", 1, 0, {}, "0/-1"),
      builds(withEntries("")),
  };
  runSteps(*s, steps, "usage types");
}

// The field check without a specification, getters without settings, and a refused setter on a
// document without settings that must not leave settings behind.
TEST_F(FieldUsageTest, MissingSpecificationOrSettings) {
  auto noSpec = parsed("<DataMining><MiningSettings/></DataMining>");
  // A weight of 1 is valid, so the refusal can only come from the missing specification. The
  // message carries just the member name, for setter and getter alike.
  runSteps(*noSpec,
           {{[](S& v, std::string&) { return v.setFldWeight("a", 1, 0); }, -2, 1241, {"setFldWeight"}},
            reads(&S::getFldSimMat, "a", -2, 1241, {"getFldSimMat"}, "/-1")},
           "no specification");

  // The specification stands directly under DataMining here, outside any settings, and its fields
  // are still found.
  const std::string own =
      "<DataMining><LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"></MiningField></LogicalDataSpec>"
      "</DataMining>";
  auto noSettings = parsed(own);
  // Without settings the getter fails with 1232, yet still delivers the default weight, "1/0". The
  // scale of -3 is refused with the document unchanged, while 3 creates settings, entry and
  // clustering child in one call, placed after the specification.
  runSteps(*noSettings,
           {reads(&S::getFldWeight, "a", -2, 1232, {"getFldWeight"}, "1/0"),
            {[](S& v, std::string&) { return v.setFldSimScale("a", -3, 0); }, -2, 1236,
             {"simScale", ">0", "setFldSimScale"}},
            buildsAfter(1236, {"simScale", ">0", "setFldSimScale"}, own),
            {[](S& v, std::string&) { return v.setFldSimScale("a", 3, 0); }, 0, 0, {}},
            builds("<DataMining><LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"></MiningField>"
                   "</LogicalDataSpec><MiningSettings><FieldUsageEntry field=\"a\"><FieldUsageClus "
                   "similarityScale=\"3\"></FieldUsageClus></FieldUsageEntry></MiningSettings></DataMining>")},
           "no settings");
}
