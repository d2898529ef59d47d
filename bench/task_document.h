// A task document of many attributes for the document benchmarks: its mining data holds a column,
// its logical data specification a mining field and its settings a field usage entry per attribute
// (about 150 bytes per attribute).
#pragma once

#include <string>

inline std::string taskDocument(long attributes) {
  std::string text = "<DataMining type=\"DM_Task\"><MiningTask trainData=\"d1\" name=\"t1\"><MiningData "
                     "tableName=\"S.T\" name=\"d1\">";
  for (long i = 0; i < attributes; ++i)
    text += "<Column name=\"C" + std::to_string(i) + "\" alias=\"A" + std::to_string(i) + "\" sqlType=\"INTEGER\"/>";
  text += "</MiningData><MiningSettings><LogicalDataSpec>";
  for (long i = 0; i < attributes; ++i)
    text += "<MiningField name=\"A" + std::to_string(i) + "\" type=\"numerical\"/>";
  text += "</LogicalDataSpec><ClasSettings/>";
  for (long i = 0; i < attributes; ++i)
    text += "<FieldUsageEntry usageType=\"" + std::string(i == 0 ? "target" : "active") + "\" field=\"A" +
            std::to_string(i) + "\"/>";
  return text + "</MiningSettings><TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"/></MiningTask></DataMining>";
}
