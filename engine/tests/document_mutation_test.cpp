// Task, test-task and mining-data documents as damaged copies of realistic ones reach the engine from
// SQL callers: every operation a procedure or a settings function runs on them must end in a status
// and, where something was written, in a document that reads back the same, never in a crash.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <type_traits>

#include "engine/clas_test_task.h"
#include "engine/mining_data.h"
#include "engine/mining_task.h"

namespace {

const char kTask[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a rule task -->\n"
    "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"t\" trainData=\"d\" validData=\"v\">"
    "<MiningData name=\"d\" tableName=\"S.BASKETS\" whereClause=\"QTY &gt; 1 AND NAME &lt;&gt; 'x'\">"
    "<Column name=\"TID\" alias=\"tid\" sqlType=\"CHAR\"/><Column name=\"ITEM\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"QTY\" alias=\"q\" sqlType=\"DECIMAL\"/></MiningData><MiningData name=\"v\" tableName=\"S.V\">"
    "<Column name=\"A\"/></MiningData><MiningSettings desiredExecutionTime=\"10\" minPercentData=\"50\">"
    "<LogicalDataSpec><MiningField name=\"tid\" type=\"categorical\"/><MiningField name=\"ITEM\" "
    "type=\"categorical\"/><MiningField name=\"q\" type=\"numerical\"/></LogicalDataSpec>"
    "<FieldUsageEntry field=\"tid\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
    "<RuleSettings minSupport=\"5\" minConfidence=\"50\"/></MiningSettings>"
    "<TaskControl errorTable=\"S.ERR\" progressTable=\"S.PROG\"/></MiningTask></DataMining>";

const char kTestTask[] =
    "<DataMining type=\"DM_TestTask\"><ClasTestTask name=\"x\"><MiningData tableName=\"S.T\">"
    "<Column name=\"AGE\" alias=\"age\" sqlType=\"INTEGER\"/><Column name=\"C\" sqlType=\"VARCHAR\"/>"
    "<![CDATA[ ignored ]]></MiningData><ModelLocator tableName=\"S.M\" modelCol=\"MODEL\" idCol=\"ID\" "
    "id=\"m&amp;1\"/><TaskControl progressTable=\"S.PROG\"/></ClasTestTask></DataMining>";

const char kMiningData[] =
    "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"S.T\" whereClause=\"A = 'x'\">"
    "<Column name=\"A\" alias=\"a\" sqlType=\"INTEGER\"/><Column name=\"B\" sqlType=\"TIMESTAMP\"/>"
    "</MiningData></DataMining>";

// A damaged copy of text: bytes replaced, removed, doubled or markup characters inserted, a cut end.
std::string mutate(const std::string& text, std::mt19937& random) {
  static const char kMarkup[] = "<>/&\"'=;![]? \x00\xC3\xFF";
  std::string out = text;
  const int edits = 1 + static_cast<int>(random() % 2);
  for (int e = 0; e < edits && !out.empty(); ++e) {
    const size_t at = random() % out.size();
    switch (random() % 10) {
    case 0: case 1: case 2: out[at] = kMarkup[random() % (sizeof kMarkup - 1)]; break;
    case 3: case 4: out.erase(at, 1 + random() % 8); break;
    case 5: case 6: out.insert(at, out.substr(at, 1 + random() % 40)); break;
    case 7: case 8: out.insert(at, 1, kMarkup[random() % (sizeof kMarkup - 1)]); break;
    default: out.resize(at); break;
    }
  }
  return out;
}

const VEKString kCall("DM_test");

// A document of the text, as a procedure or a settings function makes it.
template <class Document> std::unique_ptr<Document> make(const std::string& text) {
  short rc = 0;
  const VEKString xml(text.c_str(), static_cast<unsigned>(text.size()));
  if constexpr (std::is_same_v<Document, VEKDMMiningData>)
    return std::make_unique<Document>(rc, VEK_CALLTYPE_ROUTINE, kCall, VEKString::getDefaultLocale(), VEKString(), xml);
  else
    return std::make_unique<Document>(rc, VEK_CALLTYPE_ROUTINE, kCall, VEKString::getDefaultLocale(), VEKString(), xml,
                                      VEKCallId());
}

// Damaged copies of source, each parsed; the ones that parse go through use, and a text that buildXml
// then writes reads back and writes the same text again.
template <class Document, class Use> void checkDamagedCopies(const char* source, unsigned seed, Use&& use) {
  std::mt19937 random(seed);
  for (int i = 0; i < 1500; ++i) {
    const std::string text = mutate(source, random);
    std::unique_ptr<Document> document = make<Document>(text);
    if (document->parse() != 0)
      continue;
    use(*document, random);
    short rc = 0;
    const std::string written = document->buildXml(rc).c_str();
    if (rc != 0)
      continue;
    std::unique_ptr<Document> again = make<Document>(written);
    ASSERT_EQ(again->parse(), 0) << "written: " << written << "\nfrom: " << text;
    EXPECT_EQ(std::string(again->buildXml(rc).c_str()), written) << "from: " << text;
  }
}

TEST(DocumentMutationTest, DamagedTaskDocumentsEndInAStatus) {
  checkDamagedCopies<VEKDMMiningTask>(kTask, 20261213, [](VEKDMMiningTask& task, std::mt19937&) {
    VEKString xml, table;
    long flag = 0, position = 0;
    task.getTrainData(xml, flag);
    task.getValiData(xml, flag);
    task.getSettings(xml, flag);
    task.getErrorTable(table, flag);
    task.getProgressTable(table, flag);
    task.findMiningData("d", position);
    for (int usage = -1; usage <= 4; ++usage)
      task.hasFieldUsage(usage);
    task.checkTask();
  });
}

TEST(DocumentMutationTest, DamagedTestTasksEndInAStatus) {
  checkDamagedCopies<VEKDMClasTestTask>(kTestTask, 7, [](VEKDMClasTestTask& task, std::mt19937&) {
    VEKString value;
    long flag = 0;
    task.getClasTestData(value, flag);
    task.getClasMdlTab(value, 0);
    task.getClasMdlID(value, 0);
    task.getErrorTable(value, flag);
    task.checkTask();
    task.setModelLocator("S.M2", "MODEL", "ID", "k");
  });
}

TEST(DocumentMutationTest, DamagedMiningDataEndsInAStatus) {
  checkDamagedCopies<VEKDMMiningData>(kMiningData, 11, [](VEKDMMiningData& data, std::mt19937& random) {
    VEKString name, xml;
    long count = 0, flag = 0;
    data.getNOColumns(&count);
    for (long c = 0; c <= count + 1; ++c)
      data.getColumnName(c, name);
    data.getWhereClause(xml, &flag);
    data.genLogDataSpec(xml);
    data.setFldAlias("A", "b", 0);
    data.setColumns(VEKString(mutate("<Column name=\"X\" sqlType=\"REAL\"/><Column name=\"Y\"/>", random).c_str()));
  });
}

} // namespace
