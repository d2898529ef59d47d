// What the benchmarks that build through CALL share: the tree task over B.BUYERS (AGE, COLOUR, CLASS)
// with its progress in B.PROGTAB, and the engine's installation script, read by the benchmarks' script reader.
#pragma once

#include <string>

#include "bench/installed_script.h"

inline const char kBenchTreeTask[] =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"tree\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.BUYERS\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"age\" type=\"numerical\"/><MiningField name=\"colour\" type=\"categorical\"/>"
    "<MiningField name=\"class\" type=\"categorical\"/></LogicalDataSpec>"
    "<FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings>"
    "</MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";
