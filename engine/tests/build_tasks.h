// The clustering and rule task documents of the procedure tests: a clustering task over
// MINING.CUSTOMERS and a rule task over MINING.BASKETS, each with its progress in U.PROGTAB.
#pragma once

#include <string>

namespace engine_test {

//! A clustering task over MINING.CUSTOMERS (categorical A and B, numeric X); its progress goes to
//! U.PROGTAB. extra is put into the MiningTask's settings.
inline std::string clusTask(const std::string& extra = "", const std::string& table = "MINING.CUSTOMERS") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"segment\" trainData=\"train\">\n"
         "    <MiningData name=\"train\" tableName=\"" + table + "\">\n"
         "      <Column name=\"A\" alias=\"a\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"B\" alias=\"b\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"X\" alias=\"x\" sqlType=\"DOUBLE\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings>\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"a\" type=\"categorical\"/>\n"
         "        <MiningField name=\"b\" type=\"categorical\"/>\n"
         "        <MiningField name=\"x\" type=\"numerical\"/>\n"
         "      </LogicalDataSpec>\n" + extra +
         "      <ClusSettings/>\n"
         "    </MiningSettings>\n"
         "    <TaskControl progressTable=\"U.PROGTAB\"/>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

//! A rule task over MINING.BASKETS (TID, ITEM) with the given usages and its progress in U.PROGTAB.
inline std::string ruleTask(const std::string& usages = "<FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
                                                 "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"rules\" trainData=\"basket\">\n"
         "    <MiningData name=\"basket\" tableName=\"MINING.BASKETS\">\n"
         "      <Column name=\"TID\" alias=\"TID\" sqlType=\"CHAR\"/>\n"
         "      <Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings>\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"TID\" type=\"categorical\"/>\n"
         "        <MiningField name=\"ITEM\" type=\"categorical\"/>\n"
         "      </LogicalDataSpec>\n" + usages +
         "      <RuleSettings minSupport=\"0.3\" minConfidence=\"0.5\" maxRuleLength=\"3\"/>\n"
         "    </MiningSettings>\n"
         "    <TaskControl progressTable=\"U.PROGTAB\"/>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

} // namespace engine_test
