// Defining clustering and rule tasks from data and settings documents: the field-usage checks of each
// kind, the warning of a minimum data percentage without a desired execution time, and the document
// that stands when a check only warns; a clustering task that does not parse stops its run at once.
#include <gtest/gtest.h>

#include <string>

#include "engine/clus_task.h"
#include "engine/rule_task.h"

namespace {

const char kData[] =
    "<DataMining><MiningData tableName=\"S.CUSTOMERS\"><Column name=\"AGE\" alias=\"AGE\" sqlType=\"INTEGER\"/>"
    "<Column name=\"REGION\" alias=\"REGION\" sqlType=\"CHAR\"/></MiningData></DataMining>";

// Settings with both fields and the given usage entries; attributes go on MiningSettings.
std::string settings(const std::string& entries, const std::string& attributes = "") {
  return "<DataMining><MiningSettings" + attributes + "><LogicalDataSpec>"
         "<MiningField name=\"AGE\" type=\"numerical\"/><MiningField name=\"REGION\" type=\"categorical\"/>"
         "</LogicalDataSpec>" + entries + "</MiningSettings></DataMining>";
}

template <class T> T make(const char* callName) {
  short rc = 0;
  return T(rc, VEK_CALLTYPE_ROUTINE, VEKString(callName), VEKString::getDefaultLocale(), VEKString(), VEKString(),
           VEKCallId());
}

TEST(BuildTaskTest, ClusteringTasksNeedAnActiveField) {
  struct Case {
    std::string entries;
    std::string attributes;
    short result;
    long message;
  };
  const std::string supplementary = "<FieldUsageEntry field=\"AGE\" usageType=\"supplementary\"/>";
  const Case cases[] = {
      {"", "", 0, 0},
      // Every field covered and none active.
      {supplementary + "<FieldUsageEntry field=\"REGION\" usageType=\"supplementary\"/>", "", -2, 1254},
      // A field without an entry stays active.
      {supplementary, "", 0, 0},
      // An entry without usage type counts as active.
      {supplementary + "<FieldUsageEntry field=\"REGION\"/>", "", 0, 0},
      {supplementary + "<FieldUsageEntry field=\"REGION\" usageType=\"active\"/>", "", 0, 0},
      // A minimum percentage of data asks for a desired execution time.
      {"", " minPercentData=\"20\"", 1, 1251},
      {"", " desiredExecutionTime=\"5\" minPercentData=\"20\"", 0, 0},
  };
  for (const Case& c : cases) {
    VEKDMClusTask task = make<VEKDMClusTask>("DM_defClusTask");
    EXPECT_EQ(task.defClusTask(kData, settings(c.entries, c.attributes).c_str(), 0, 0), c.result) << c.entries;
    EXPECT_EQ(task.getErrorMsgId(), c.message) << c.entries << c.attributes;
    short rc = 0;
    // The task stands also after the warning, with its clustering settings.
    if (c.result >= 0) {
      EXPECT_NE(std::string(task.buildXml(rc).c_str()).find("<ClusSettings"), std::string::npos);
    }
  }
}

TEST(BuildTaskTest, RuleTasksNeedItemAndGroupFields) {
  const std::string item = "<FieldUsageEntry field=\"REGION\" usageType=\"item\"/>";
  const std::string group = "<FieldUsageEntry field=\"AGE\" usageType=\"group\"/>";
  const struct {
    std::string entries;
    short result;
    long message;
  } cases[] = {{"", -2, 1255}, {group, -2, 1255}, {item, -2, 1256}, {item + group, 0, 0}};
  for (const auto& c : cases) {
    VEKDMRuleTask task = make<VEKDMRuleTask>("DM_defRuleTask");
    EXPECT_EQ(task.defRuleTask(kData, settings(c.entries).c_str(), 0, 0), c.result) << c.entries;
    EXPECT_EQ(task.getErrorMsgId(), c.message) << c.entries;
  }
  // A null settings argument is refused before the usages are looked at.
  VEKDMRuleTask task = make<VEKDMRuleTask>("DM_defRuleTask");
  EXPECT_EQ(task.defRuleTask(kData, "", 0, -1), -2);
  EXPECT_EQ(task.getErrorMsgId(), 1264);
}

TEST(BuildTaskTest, AClusteringTaskThatDoesNotParseStopsItsRun) {
  short rc = 0;
  VEKDMClusTask task(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_buildClusModel"), VEKString::getDefaultLocale(),
                     VEKString(), VEKString("<DataMining><MiningTask"), VEKCallId());
  task.set("m1");
  EXPECT_EQ(task.run(), -2);
  EXPECT_EQ(task.getErrorMsgId(), 1259);
  EXPECT_EQ(task.getModel(), nullptr);
}

} // namespace
