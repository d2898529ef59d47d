// What the benchmarks that build through CALL share: the tree task over B.BUYERS (AGE, COLOUR, CLASS)
// with its progress in B.PROGTAB, and the engine's installation script run statement by statement.
#pragma once

#include <fstream>
#include <string>

inline const char kBenchTreeTask[] =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"tree\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.BUYERS\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"age\" type=\"numerical\"/><MiningField name=\"colour\" type=\"categorical\"/>"
    "<MiningField name=\"class\" type=\"categorical\"/></LogicalDataSpec>"
    "<FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings>"
    "</MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

//! Runs every statement of the script at path (statements end with ';', "--" lines are comments).
template <class Run> void benchRunScript(const std::string& path, Run&& run) {
  std::ifstream script(path);
  std::string statement, line;
  while (std::getline(script, line)) {
    if (line.empty() || line.compare(0, 2, "--") == 0)
      continue;
    statement += " " + line;
    if (line.back() == ';') {
      statement.pop_back();
      run(statement);
      statement.clear();
    }
  }
}
