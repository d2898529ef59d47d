// The "DataMining" root and whole task documents: golden round trips of every kind of task with their
// completeness and references, the root's children and lists, outermost children, nested and duplicate
// elements, the document-use sequence with its messages and their texts, truncated input, and the
// vekxml tool.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/locale.h"
#include "common/message.h"
#include "xmldoc/data_mining.h"
#include "xmldoc/tests/test_support.h"

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

const char* const kTaskInput =
    "<DataMining type=\"DM_Task\"><MiningTask trainData=\"d1\" name=\"t1\"><MiningData tableName=\"S.T\" "
    "name=\"d1\"><Column name=\"AGE\" alias=\"AGE\" sqlType=\"INTEGER\"/><Column alias=\"CLS\" name=\"CLASS\"/>"
    "</MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\"/><MiningField "
    "name=\"CLS\" type=\"categorical\"/></LogicalDataSpec><ClasSettings/><FieldUsageEntry usageType=\"target\" "
    "field=\"CLS\"/></MiningSettings><TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"/></MiningTask>"
    "</DataMining>";

const char* const kTaskOutput =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"t1\" trainData=\"d1\"><MiningData name=\"d1\" "
    "tableName=\"S.T\"><Column alias=\"AGE\" name=\"AGE\" sqlType=\"INTEGER\"></Column><Column alias=\"CLS\" "
    "name=\"CLASS\"></Column></MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"AGE\" "
    "type=\"numerical\"></MiningField><MiningField name=\"CLS\" type=\"categorical\"></MiningField>"
    "</LogicalDataSpec><ClasSettings></ClasSettings><FieldUsageEntry field=\"CLS\" usageType=\"target\">"
    "</FieldUsageEntry></MiningSettings><TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"></TaskControl>"
    "</MiningTask></DataMining>";

} // namespace

// A message instance without error log, so that the messages of the document-use sequence can be read.
class DataMiningTest : public XmlDocTest {
protected:
  void SetUp() override {
    XmlDocTest::SetUp();
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
                 &english);
    VEKMsg::resetMessage();
  }
  void TearDown() override {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
  }
};

TEST_F(DataMiningTest, FullTaskDocumentRoundTrip) {
  VEKXMLDataMining doc;
  ASSERT_EQ(0, doc.parse(kTaskInput));
  EXPECT_EQ("", str(doc.getContext()->getParser()->getSkipHandler().getElementName()));
  short rc = 0;
  VEKXMLMiningTask& task = doc.getMiningTask(0, rc);
  EXPECT_EQ(1, task.isValid());
  EXPECT_EQ(0, doc.hasDanglingReferences());
  EXPECT_EQ("U.ERR", str(task.getTaskControl(rc).getErrorTable(rc)));
  EXPECT_EQ("U.PROG", str(task.getTaskControl(rc).getProgressTable(rc)));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(kTaskOutput, written(doc));
  EXPECT_EQ(1, doc.isValid());

  // The training data names no data description any more: a registry question, not completeness.
  task.setTrainData("d2");
  EXPECT_EQ(1, doc.hasDanglingReferences());
  EXPECT_EQ(1, task.isValid());
  task.setTrainData("d1");
  EXPECT_EQ(0, doc.hasDanglingReferences());

  // Settings without any algorithm settings are incomplete, and so are the task and the document.
  task.editMiningSettings().unsetClasSettings();
  EXPECT_EQ(0, task.getMiningSettings(rc).isValid());
  EXPECT_EQ(0, task.isValid());
  EXPECT_EQ(0, doc.isValid());

  VEKXMLDataMining again;
  ASSERT_EQ(0, again.parse(kTaskOutput));
  EXPECT_EQ(kTaskOutput, written(again));
}

// Complete documents of every kind of task; each breaks in one place, which either makes it
// incomplete or leaves a reference pointing nowhere.
TEST_F(DataMiningTest, TaskDocumentsOfEveryKind) {
  const std::string columns =
      "<Column alias=\"AGE\" name=\"AGE\" sqlType=\"INTEGER\"></Column><Column alias=\"CLS\" name=\"CLASS\"></Column>";
  const std::string fields =
      "<LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\"></MiningField><MiningField name=\"CLS\" "
      "type=\"categorical\"></MiningField></LogicalDataSpec>";
  const struct {
    const char* kind;
    std::string doc;
    const char* breakFrom;
    const char* breakTo;
    int validAfter;
    int danglingAfter;
  } cases[] = {
      {"clustering",
       "<DataMining type=\"DM_Task\"><MiningTask name=\"clus\" trainData=\"d1\"><MiningData name=\"d1\" "
       "tableName=\"S.CUST\">" + columns + "</MiningData><MiningSettings desiredExecutionTime=\"10\">" + fields +
           "<CategoryMatrix name=\"sim\"><CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" "
           "tableName=\"S.SIM\" weightCol=\"W\"></CategoryTable></CategoryMatrix><ClusSettings "
           "maxNumberOfClusters=\"5\"><DemClusSettings similarityThreshold=\"0.5\"></DemClusSettings>"
           "</ClusSettings><FieldUsageEntry field=\"CLS\" usageType=\"active\"><FieldUsageClus "
           "similarityMatrix=\"sim\"></FieldUsageClus></FieldUsageEntry></MiningSettings></MiningTask>"
           "</DataMining>",
       "similarityMatrix=\"sim\"", "similarityMatrix=\"other\"", 1, 1},
      {"classification",
       "<DataMining type=\"DM_Task\"><MiningTask name=\"clas\" trainData=\"train\" validData=\"valid\">"
       "<MiningData name=\"train\" tableName=\"S.TRAIN\">" + columns + "</MiningData><MiningData name=\"valid\" "
       "tableName=\"S.VALID\" whereClause=\"AGE &gt; 18\">" + columns + "</MiningData><MiningSettings>" + fields +
           "<CategoryMatrix name=\"cost\"><CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" "
           "tableName=\"S.COST\" weightCol=\"W\"></CategoryTable></CategoryMatrix><ClasSettings "
           "costMatrix=\"cost\"><TreeClasSettings maxTreeDepth=\"6\"></TreeClasSettings></ClasSettings>"
           "<FieldUsageEntry field=\"CLS\" usageType=\"target\"></FieldUsageEntry></MiningSettings><TaskControl "
           "errorTable=\"U.ERR\"></TaskControl></MiningTask></DataMining>",
       "validData=\"valid\"", "validData=\"test\"", 1, 1},
      {"classification without training data",
       "<DataMining type=\"DM_Task\"><MiningTask trainData=\"train\"><MiningData name=\"train\" "
       "tableName=\"S.TRAIN\">" + columns + "</MiningData><MiningSettings>" + fields +
           "<ClasSettings></ClasSettings></MiningSettings></MiningTask></DataMining>",
       "<MiningTask trainData=\"train\">", "<MiningTask>", 0, 0},
      {"association rules",
       "<DataMining type=\"DM_Task\"><MiningTask trainData=\"tx\"><MiningData name=\"tx\" tableName=\"S.BASKET\">"
       "<Column alias=\"TID\" name=\"TID\"></Column><Column alias=\"ITEM\" name=\"ITEM\"></Column></MiningData>"
       "<MiningSettings><LogicalDataSpec><MiningField name=\"TID\" type=\"categorical\"></MiningField>"
       "<MiningField name=\"ITEM\" type=\"categorical\"></MiningField></LogicalDataSpec><RuleSettings "
       "maxRuleLength=\"3\" minConfidence=\"0.5\" minSupport=\"0.01\"><ItemConstraints type=\"excluding\">"
       "<Item name=\"bread\"></Item></ItemConstraints></RuleSettings><FieldUsageEntry field=\"TID\" "
       "usageType=\"group\"></FieldUsageEntry><FieldUsageEntry field=\"ITEM\" usageType=\"item\">"
       "</FieldUsageEntry></MiningSettings></MiningTask></DataMining>",
       "<Item name=\"bread\"></Item>", "", 0, 0},
      {"classification test",
       "<DataMining type=\"DM_TestTask\"><ClasTestTask name=\"test\"><MiningData name=\"t\" tableName=\"S.TEST\">" +
           columns + "</MiningData>" + fields +
           "<ModelLocator id=\"7\" idCol=\"ID\" modelCol=\"MODEL\" tableName=\"S.MODELS\"></ModelLocator>"
           "<TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"></TaskControl></ClasTestTask></DataMining>",
       "idCol=\"ID\" ", "", 0, 0},
      {"classification test with a field of another table",
       "<DataMining type=\"DM_TestTask\"><ClasTestTask><MiningData tableName=\"S.TEST\">" + columns +
           "</MiningData>" + fields +
           "<ModelLocator id=\"\" idCol=\"ID\" modelCol=\"MODEL\" tableName=\"S.MODELS\"></ModelLocator>"
           "</ClasTestTask></DataMining>",
       "<MiningField name=\"CLS\"", "<MiningField name=\"CLASS\"", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    VEKXMLDataMining doc;
    ASSERT_EQ(0, doc.parse(VEKString(c.doc.data(), c.doc.size())));
    EXPECT_EQ(c.doc, written(doc));
    EXPECT_EQ(1, doc.isValid());
    EXPECT_EQ(0, doc.hasDanglingReferences());

    std::string broken = replaced(c.doc, c.breakFrom, c.breakTo);
    ASSERT_NE(c.doc, broken);
    VEKXMLDataMining other;
    ASSERT_EQ(0, other.parse(VEKString(broken.data(), broken.size())));
    EXPECT_EQ(broken, written(other));
    EXPECT_EQ(c.validAfter, other.isValid());
    EXPECT_EQ(c.danglingAfter, other.hasDanglingReferences());
  }
}

TEST_F(DataMiningTest, DocumentsAndTheirCanonicalForm) {
  const struct {
    const char* in;
    short rc;
    const char* out;
  } cases[] = {
      {"<DataMining></DataMining>", 0, "<DataMining></DataMining>"},
      {"<DataMining/>", 0, "<DataMining></DataMining>"},
      {"<DataMining><MiningData/></DataMining>", 0, "<DataMining><MiningData></MiningData></DataMining>"},
      {"<DataMining version=\"1 &amp; 2\" other=\"x\" type=\"DM_Settings\"/>", 0,
       "<DataMining type=\"DM_Settings\" version=\"1 &amp; 2\"></DataMining>"},
      {"<DataMining type=\"dm_task\"/>", 0, "<DataMining></DataMining>"},
      // Children are written in a fixed order, whatever the document's order.
      {"<DataMining><ClasTestTask/><MiningTask/><MiningSettings/><LogicalDataSpec/><MiningData/></DataMining>", 0,
       "<DataMining><MiningData></MiningData><LogicalDataSpec></LogicalDataSpec><MiningSettings></MiningSettings>"
       "<MiningTask></MiningTask><ClasTestTask></ClasTestTask></DataMining>"},
      // An outermost child fills the root as if the document were wrapped in "DataMining".
      {"<MiningSettings><ClasSettings/></MiningSettings>", 0,
       "<DataMining><MiningSettings><ClasSettings></ClasSettings></MiningSettings></DataMining>"},
      {"<MiningTask trainData=\"d\"/>", 0, "<DataMining><MiningTask trainData=\"d\"></MiningTask></DataMining>"},
      {"<ClasTestTask name=\"c\"/>", 0, "<DataMining><ClasTestTask name=\"c\"></ClasTestTask></DataMining>"},
      // Unknown elements are dropped with everything inside them.
      {"<DataMining><Other><MiningData/><Other/></Other><MiningData tableName=\"T\"/></DataMining>", 0,
       "<DataMining><MiningData tableName=\"T\"></MiningData></DataMining>"},
      {"<Other><MiningData/></Other>", 0, "<DataMining></DataMining>"},
      // A nested start tag clears what came before it; its single children stay counted until its end.
      {"<DataMining type=\"DM_Task\"><MiningData/><MiningTask/><DataMining version=\"2\"><LogicalDataSpec/>"
       "</DataMining></DataMining>",
       0, "<DataMining version=\"2\"><LogicalDataSpec></LogicalDataSpec></DataMining>"},
      {"<DataMining><MiningData/><DataMining><MiningData/></DataMining></DataMining>", 1,
       "<DataMining></DataMining>"},
      {"<DataMining><MiningData/><DataMining></DataMining><MiningData tableName=\"T\"/></DataMining>", 0,
       "<DataMining><MiningData tableName=\"T\"></MiningData></DataMining>"},
      // A single child appears once; the failure comes while the second one is current.
      {"<DataMining><MiningData tableName=\"A\"/><MiningData tableName=\"B\"/></DataMining>", 1,
       "<DataMining></DataMining>"},
      {"<DataMining><MiningSettings><CategoryMatrix name=\"m\"><Matrix/><Matrix/></CategoryMatrix>"
       "</MiningSettings></DataMining>",
       1, "<DataMining></DataMining>"},
      // Root children before a task are still open single children: the task's own ones are duplicates.
      {"<DataMining><MiningSettings/><MiningTask><MiningSettings/></MiningTask></DataMining>", 1,
       "<DataMining></DataMining>"},
      {"<DataMining><MiningData/><MiningTask><MiningData/></MiningTask></DataMining>", 1,
       "<DataMining></DataMining>"},
      {"<DataMining><LogicalDataSpec/><ClasTestTask><LogicalDataSpec/></ClasTestTask></DataMining>", 1,
       "<DataMining></DataMining>"},
      {"<DataMining><MiningTask><MiningSettings/><MiningData/></MiningTask><MiningSettings/><MiningData/>"
       "</DataMining>",
       0,
       "<DataMining><MiningData></MiningData><MiningSettings></MiningSettings><MiningTask><MiningData>"
       "</MiningData><MiningSettings></MiningSettings></MiningTask></DataMining>"},
      {"<DataMining><ClasTestTask><ModelLocator/><ModelLocator/></ClasTestTask></DataMining>", 1,
       "<DataMining></DataMining>"},
      // Not well-formed: -1 at the root, 1 when the error comes inside a child.
      {"<DataMining><MiningTask></DataMining>", 1, "<DataMining></DataMining>"},
      {"<DataMining></DataMining><DataMining/>", -1, "<DataMining></DataMining>"},
      {"<DataMining", -1, "<DataMining></DataMining>"},
  };
  for (const auto& c : cases) {
    VEKXMLDataMining doc;
    EXPECT_EQ(c.rc, doc.parse(c.in)) << c.in;
    EXPECT_EQ(c.out, written(doc)) << c.in;
  }
}

TEST_F(DataMiningTest, SeveralTasksKeepTheirOwnChildren) {
  VEKXMLDataMining doc;
  ASSERT_EQ(0, doc.parse("<DataMining><MiningTask trainData=\"a\"><MiningData name=\"a\" tableName=\"A\"/>"
                         "<MiningSettings name=\"s1\"/><TaskControl errorTable=\"E1\"/></MiningTask>"
                         "<MiningTask trainData=\"b\"><MiningData name=\"b\" tableName=\"B\"/><MiningData "
                         "name=\"b2\" tableName=\"B2\"/><TaskControl errorTable=\"E2\"/></MiningTask>"
                         "<MiningTask trainData=\"c\"/>"
                         "<ClasTestTask name=\"x\"><MiningData tableName=\"X\"/><LogicalDataSpec/><ModelLocator "
                         "id=\"1\"/><TaskControl progressTable=\"P1\"/></ClasTestTask>"
                         "<ClasTestTask name=\"y\"><MiningData tableName=\"Y\"/><LogicalDataSpec/><ModelLocator "
                         "id=\"2\"/><TaskControl progressTable=\"P2\"/></ClasTestTask></DataMining>"));
  short rc = 0;
  ASSERT_EQ(3u, doc.getMiningTaskList(rc).size());
  ASSERT_EQ(2u, doc.getClasTestTaskList(rc).size());
  VEKXMLMiningTask& first = doc.getMiningTask(0, rc);
  VEKXMLMiningTask& second = doc.getMiningTask(1, rc);
  EXPECT_EQ("E1", str(first.getTaskControl(rc).getErrorTable(rc)));
  EXPECT_EQ("E2", str(second.getTaskControl(rc).getErrorTable(rc)));
  EXPECT_EQ("s1", str(first.getMiningSettings(rc).getName(rc)));
  EXPECT_EQ(1u, first.getMiningDataList(rc).size());
  EXPECT_EQ(2u, second.getMiningDataList(rc).size());
  EXPECT_EQ("B2", str(second.getMiningData(1, rc).getTableName(rc)));
  EXPECT_EQ("P2", str(doc.getClasTestTask(1, rc).getTaskControl(rc).getProgressTable(rc)));
  EXPECT_EQ("2", str(doc.getClasTestTask(1, rc).getModelLocator(rc).getId(rc)));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, second.hasMiningSettings());
  EXPECT_EQ(0, doc.getMiningTask(2, rc).hasTaskControl());
  // The third task's training data names a description of no task.
  EXPECT_EQ(1, doc.hasDanglingReferences());

  // Every entry belongs to its own holder, also after the lists grew during the parse.
  for (size_t i = 0; i < 3; ++i) {
    VEKXMLMiningTask& task = doc.getMiningTask(static_cast<int>(i), rc);
    EXPECT_EQ(&doc, task.getParent());
    EXPECT_EQ(doc.getContext(), task.getContext());
    for (VEKXMLMiningData& data : task.getMiningDataList(rc))
      EXPECT_EQ(&task, data.getParent());
    EXPECT_EQ(&task, task.getTaskControl(rc).getParent());
  }
  // A change deep inside a task reaches the document's completeness.
  EXPECT_EQ(0, doc.isValid());
  doc.removeMiningTask(2);
  doc.unsetClasTestTaskList();
  second.editMiningSettings();
  EXPECT_EQ(0, doc.hasDanglingReferences());
  EXPECT_EQ(0, doc.isValid());
}

TEST_F(DataMiningTest, CompletenessNeedsAnOddNumberOfChildren) {
  const char* const md = "<MiningData tableName=\"T\"/>";
  const char* const lds = "<LogicalDataSpec><MiningField name=\"a\" type=\"numerical\"/></LogicalDataSpec>";
  const std::string settings = std::string("<MiningSettings>") + lds + "<RuleSettings/></MiningSettings>";
  const struct {
    std::string body;
    int valid;
  } cases[] = {
      {"", 0},
      {md, 1},
      {std::string(md) + lds, 0},
      // The settings come first: a root "LogicalDataSpec" before them would make theirs a duplicate.
      {std::string(md) + settings + lds, 1},
      {"<MiningData/>", 0},  // one child, but incomplete
      {std::string(md) + settings + lds + "<MiningTask/>", 0},
  };
  for (const auto& c : cases) {
    std::string text = "<DataMining>" + c.body + "</DataMining>";
    VEKXMLDataMining doc;
    ASSERT_EQ(0, doc.parse(VEKString(text.data(), text.size()))) << text;
    EXPECT_EQ(c.valid, doc.isValid()) << text;
  }
}

TEST_F(DataMiningTest, TypeAttributeAndListMembers) {
  EXPECT_EQ(3, vekDataMiningTypeFromString("DM_Task"));
  EXPECT_EQ(-1, vekDataMiningTypeFromString("dm_task"));
  EXPECT_EQ("DM_TestTask", str(vekDataMiningTypeToString(4)));
  EXPECT_EQ("", str(vekDataMiningTypeToString(5)));

  VEKXMLDataMining doc;
  EXPECT_EQ(0, doc.setType(2));
  EXPECT_EQ(-2, doc.setType(5));
  short rc = 0;
  EXPECT_EQ(2, doc.getType(rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, doc.unsetType());
  doc.getType(rc);
  EXPECT_EQ(-2, rc);

  // Removing the only task leaves the list absent with its entry reset.
  VEKXMLMiningTask task;
  task.setTrainData("d");
  EXPECT_EQ(0, doc.addMiningTask(task));
  EXPECT_EQ(1, doc.hasDanglingReferences());
  EXPECT_EQ("<DataMining><MiningTask trainData=\"d\"></MiningTask></DataMining>", written(doc));
  EXPECT_EQ(0, doc.removeMiningTask(0));
  EXPECT_EQ(-2, doc.removeMiningTask(0));
  EXPECT_EQ(0, doc.hasMiningTaskList());
  EXPECT_EQ(0, doc.hasDanglingReferences());
  rc = 0;
  EXPECT_EQ(0, doc.getMiningTask(0, rc).hasTrainData());
  EXPECT_EQ(-2, rc);
  EXPECT_EQ("<DataMining></DataMining>", written(doc));
}

TEST_F(DataMiningTest, CopiesAreIndependentDocuments) {
  VEKXMLDataMining doc;
  ASSERT_EQ(0, doc.parse(kTaskInput));
  VEKXMLDataMining copy;
  copy = doc;
  EXPECT_EQ(kTaskOutput, written(copy));
  EXPECT_NE(doc.getContext(), copy.getContext());
  short rc = 0;
  doc.getMiningTask(0, rc).setTrainData("elsewhere");
  EXPECT_EQ(1, doc.hasDanglingReferences());
  EXPECT_EQ(0, copy.hasDanglingReferences());
  doc.clear();
  EXPECT_EQ("<DataMining></DataMining>", written(doc));
  EXPECT_EQ(0, doc.hasDanglingReferences());
  EXPECT_EQ(kTaskOutput, written(copy));
  EXPECT_EQ(1, copy.isValid());
}

TEST_F(DataMiningTest, CopiesTakenOutOfADocumentOutliveIt) {
  std::unique_ptr<VEKXMLDataMining> doc(new VEKXMLDataMining);
  ASSERT_EQ(0, doc->parse("<DataMining><LogicalDataSpec name=\"l\"><MiningField name=\"AGE\" type=\"numerical\"/>"
                          "</LogicalDataSpec></DataMining>"));
  short rc = 0;
  VEKXMLLogicalDataSpec spec(doc->getLogicalDataSpec(rc));
  VEKXMLMiningField field(spec.getMiningField(0, rc));
  ASSERT_EQ(0, rc);
  VEKXMLContext* context = field.getContext();
  doc.reset();
  // The copies share the document's context, which stays alive as long as one of them uses it.
  EXPECT_EQ(context, spec.getContext());
  EXPECT_EQ(nullptr, context->getOwner());
  EXPECT_EQ(2u, references(field, VEK_XML_COLUMN, "AGE"));
  EXPECT_EQ(1, field.isReferable(VEK_XML_MININGFIELD, "AGE"));
  EXPECT_EQ(1, field.hasDanglingReferences());
  field.setName("X");
  EXPECT_EQ(1u, references(spec, VEK_XML_COLUMN, "AGE"));
  EXPECT_EQ(1u, references(spec, VEK_XML_COLUMN, "X"));
  ASSERT_EQ(0, field.parse("<MiningField name=\"Y\" type=\"categorical\"/>"));
  EXPECT_EQ("<MiningField name=\"Y\" type=\"categorical\"></MiningField>", written(field));
  EXPECT_EQ(0u, references(spec, VEK_XML_COLUMN, "X"));
  EXPECT_EQ("<LogicalDataSpec name=\"l\"><MiningField name=\"AGE\" type=\"numerical\"></MiningField>"
            "</LogicalDataSpec>",
            written(spec));
}

TEST_F(DataMiningTest, DocumentUseSequenceRaisesItsMessages) {
  const struct {
    const char* text;
    const char* defaultDocument;
    short rc;
    long message;  // 0: none
    const char* out;
  } cases[] = {
      {"", kVEKDefaultMiningTaskDocument, 0, 0, "<DataMining><MiningTask></MiningTask></DataMining>"},
      {"", kVEKDefaultClasTestTaskDocument, 0, 0, "<DataMining><ClasTestTask></ClasTestTask></DataMining>"},
      {"", kVEKDefaultSettingsDocument, 0, 0, "<DataMining><MiningSettings></MiningSettings></DataMining>"},
      {"", kVEKDefaultMiningDataDocument, 0, 0, "<DataMining><MiningData></MiningData></DataMining>"},
      {"", kVEKDefaultLogicalDataSpecDocument, 0, 0,
       "<DataMining><LogicalDataSpec></LogicalDataSpec></DataMining>"},
      // Bare ampersands and angle brackets in values are repaired before the parse.
      {"<DataMining><MiningTask name=\"a<b&c\"/></DataMining>", kVEKDefaultMiningTaskDocument, 0, 0,
       "<DataMining><MiningTask name=\"a&lt;b&amp;c\"></MiningTask></DataMining>"},
      // An unknown element is dropped with a warning: nothing of it is left once it has ended.
      {"<DataMining><Unknown/></DataMining>", kVEKDefaultMiningTaskDocument, 0, 1184, "<DataMining></DataMining>"},
      {"<DataMining version=\"1\"\"></DataMining>", kVEKDefaultMiningTaskDocument, -2, 1183,
       "<DataMining></DataMining>"},
      {"not a document", kVEKDefaultMiningTaskDocument, -2, 1180, "<DataMining></DataMining>"},
      {"<DataMining><MiningTask><TaskControl/><TaskControl/></MiningTask></DataMining>",
       kVEKDefaultMiningTaskDocument, -2, 1182, "<DataMining></DataMining>"},
  };
  for (const auto& c : cases) {
    VEKMsg::resetMessage();
    VEKXMLDataMining doc;
    EXPECT_EQ(c.rc, vekXMLReadDocument(doc, c.text, c.defaultDocument)) << c.text;
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber()) << c.text;
    if (c.message != 0) {
      EXPECT_EQ(c.rc == 0 ? 1 : -2, VEKMsg::getLastErrorType());
      EXPECT_EQ(VEK_COMP_MODELING, VEKMsg::getLastComponent());
    }
    EXPECT_EQ(c.out, written(doc)) << c.text;
  }
  short rc = 0;
  VEKXMLDataMining doc;
  ASSERT_EQ(0, vekXMLReadDocument(doc, "<DataMining><MiningTask name=\"a<b&c\"/></DataMining>", nullptr));
  EXPECT_EQ("a<b&c", str(doc.getMiningTask(0, rc).getName(rc)));

  // The parse results that the documents above cannot give, and the skipped-element warning.
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, vekXMLReportParseResult(-2, ""));
  EXPECT_EQ(1181, VEKMsg::getLastMessageNumber());
  VEKMsg::resetMessage();
  EXPECT_EQ(0, vekXMLReportParseResult(0, "Unknown"));
  EXPECT_EQ(1184, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());
  EXPECT_EQ("Unknown", str(VEKMsg::getLastMessageArg1()));
  EXPECT_EQ("W 1184: The unknown element Unknown of the XML document was ignored.",
            str(VEKMsg::getFullMessage(1184, 1, "Unknown")));
}

// The task document as editors, serializers and other tools write it: a byte-order mark and a
// declaration naming another encoding (the bytes are read in the thread's code page all the same),
// line breaks and indentation, comments and processing instructions holding quotes and markup,
// namespace declarations, values in single quotes and character references. Each is read without a
// message into the same document as the plain form.
TEST_F(DataMiningTest, TaskDocumentsAsOtherToolsWriteThem) {
  auto everywhere = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  const std::string task = kTaskInput;
  const std::string variants[] = {
      "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n" + task + "\r\n",
      everywhere(task, "><", ">\r\n\t  <"),
      "<!-- written by \"an editor\" <b>&</b> -->" +
          replaced(replaced(task, "<MiningSettings>", "<MiningSettings><!-- \" ' < -->"), "<TaskControl ",
                   "<?tool opt=\"a<b\"?><TaskControl ") +
          "<!-- end -->",
      replaced(task, "<DataMining ",
               "<DataMining xmlns=\"http://www.example.com/dm\" xmlns:xsi=\"http://www.w3.org/2001/"
               "XMLSchema-instance\" xsi:schemaLocation=\"http://www.example.com/dm dm.xsd\" "),
      everywhere(task, "\"", "'"),
      replaced(replaced(task, "name=\"t1\"", "name=\"&#116;&#x31;\""), "U.ERR", "U&#46;ERR"),
  };
  for (const std::string& v : variants) {
    VEKMsg::resetMessage();
    VEKXMLDataMining doc;
    EXPECT_EQ(0, vekXMLReadDocument(doc, text(v), kVEKDefaultMiningTaskDocument)) << v;
    EXPECT_EQ(0, VEKMsg::getLastMessageNumber()) << v;
    EXPECT_EQ(kTaskOutput, written(doc)) << v;
  }
  // A character reference of a non-ASCII character comes back as that character in the code page.
  VEKXMLDataMining doc;
  ASSERT_EQ(0, vekXMLReadDocument(doc, "<DataMining><MiningData tableName=\"Caf&#233;\"/></DataMining>", nullptr));
  EXPECT_EQ("<DataMining><MiningData tableName=\"Caf\xc3\xa9\"></MiningData></DataMining>", written(doc));
}

// A misspelt element in a user's task is named in a warning; the rest of the document is read.
TEST_F(DataMiningTest, UnknownElementInATaskIsNamedInAWarning) {
  const std::string misspelt = replaced(kTaskInput, "<TaskControl ", "<MiningFeild name=\"AGE\"><MiningField/>"
                                                                     "</MiningFeild><Typo/><TaskControl ");
  VEKXMLDataMining doc;
  EXPECT_EQ(0, vekXMLReadDocument(doc, text(misspelt), kVEKDefaultMiningTaskDocument));
  EXPECT_EQ(1184, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());
  EXPECT_EQ("MiningFeild", str(VEKMsg::getLastMessageArg1()));
  EXPECT_EQ(kTaskOutput, written(doc));

  // A later document without unknown elements reads without a word.
  VEKMsg::resetMessage();
  EXPECT_EQ(0, vekXMLReadDocument(doc, kTaskInput, kVEKDefaultMiningTaskDocument));
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
}

// Every way a document can fault inside a nested element gives 1182, and its text covers each of them.
TEST_F(DataMiningTest, FaultInsideANestedElementIsDescribedTruly) {
  const char* const faults[] = {
      "<DataMining><MiningTask name=\"t\"><TaskControl errorTable=\"E\"/>",       // ends inside an element
      "<DataMining><MiningTask><TaskControl></TaskCtrl></MiningTask></DataMining>",  // wrong end tag
      "<DataMining><MiningTask><TaskControl/><TaskControl/></MiningTask></DataMining>",  // given twice
      "<DataMining><MiningTask><MiningData name=\"a\" name=\"b\"/></MiningTask></DataMining>",  // faulty inside
  };
  for (const char* fault : faults) {
    VEKMsg::resetMessage();
    VEKXMLDataMining doc;
    EXPECT_EQ(-2, vekXMLReadDocument(doc, fault, nullptr)) << fault;
    EXPECT_EQ(1182, VEKMsg::getLastMessageNumber()) << fault;
  }
  EXPECT_EQ("E 1182: The XML document ends early or is faulty inside a nested element: for example, an element "
            "is not closed, an end tag does not match, or an element appears more often than allowed.",
            str(VEKMsg::getFullMessage(1182, -2)));
}

// The result messages of the routines, with their arguments in place.
TEST_F(DataMiningTest, ResultMessagesCarryTheirArguments) {
  EXPECT_EQ("E 5001: The parameter name minSupportX is not known.",
            str(VEKMsg::getFullMessage(5001, -2, "minSupportX")));
  EXPECT_EQ("E 5003: The text is 128 bytes long; it must be shorter than 128 bytes.",
            str(VEKMsg::getFullMessage(5003, -2, "128", "128")));
}

// Every cut of a complete task document is refused with a status and a message, and leaves an empty
// document behind.
TEST_F(DataMiningTest, TruncatedTaskDocumentsAreRefused) {
  const std::string full = kTaskOutput;
  for (size_t n = 1; n < full.size(); ++n) {
    VEKMsg::resetMessage();
    VEKXMLDataMining doc;
    VEKString cut(full.data(), static_cast<unsigned>(n));
    ASSERT_EQ(-2, vekXMLReadDocument(doc, cut, kVEKDefaultMiningTaskDocument)) << full.substr(0, n);
    long message = VEKMsg::getLastMessageNumber();
    EXPECT_TRUE(message == 1180 || message == 1182 || message == 1183) << message << " " << full.substr(0, n);
    EXPECT_EQ("<DataMining></DataMining>", written(doc));
    EXPECT_EQ(0, doc.hasDanglingReferences());
  }
}

#ifdef VEKXML_PATH

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs vekxml with args on a file holding document, capturing both output streams.
ToolRun runTool(const std::string& args, const std::string& document, bool withFile = true) {
  const std::string base = "/tmp/vekxml_test_" + std::to_string(getpid());
  {
    std::ofstream f(base + ".xml", std::ios::binary);
    f << document;
  }
  std::string command = std::string(VEKXML_PATH) + " " + args + (withFile ? " " + base + ".xml" : "") + " >" +
                        base + ".out 2>" + base + ".err";
  ToolRun run;
  int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = fileText(base + ".out");
  run.err = fileText(base + ".err");
  for (const char* suffix : {".xml", ".out", ".err"})
    std::remove((base + suffix).c_str());
  return run;
}

}  // namespace

TEST_F(XmlDocTest, VekxmlPrintsStatusCompletenessReferencesAndTheDocument) {
  ToolRun run = runTool("", kTaskInput);
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(std::string("status: 0\nvalid: 1\ndangling references: 0\nskipped element: none\n") + kTaskOutput +
                "\n",
            run.out);
  EXPECT_EQ("", run.err);

  run = runTool("", replaced(kTaskInput, "<TaskControl ", "<MiningFeild/><TaskControl "));
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(std::string("status: 0\nvalid: 1\ndangling references: 0\nskipped element: MiningFeild\n") +
                kTaskOutput + "\n",
            run.out);
  EXPECT_EQ("W 1184: The unknown element MiningFeild of the XML document was ignored.\n", run.err);

  run = runTool("", replaced(kTaskInput, "trainData=\"d1\"", "trainData=\"d2\""));
  EXPECT_EQ(0, run.exitCode);
  EXPECT_NE(std::string::npos, run.out.find("valid: 1\ndangling references: 1\n")) << run.out;

  // A number attribute that is no number of its kind is left out and named, not read as a guess.
  run = runTool("", replaced(kTaskInput, "<ClasSettings/>",
                            "<ClasSettings><TreeClasSettings maxTreeDepth=\"1e400\"/></ClasSettings>"));
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("<TreeClasSettings></TreeClasSettings>")) << run.out;
  EXPECT_EQ("W 1185: The attribute maxTreeDepth of the element TreeClasSettings holds 1e400, which is not a finite "
            "number of the kind the attribute takes; the attribute is ignored.\n",
            run.err);

  // The bytes are read in the code page given, whatever the declaration says.
  run = runTool("--codepage ISO-8859-1",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MiningSettings name=\"\xE4\"/>");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("<DataMining><MiningSettings name=\"\xE4\"></MiningSettings></DataMining>"))
      << run.out;
}

// UTF-8 text as UTF-16LE bytes (ASCII and the byte-order mark only).
static std::string utf16le(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\xEF\xBB\xBF") == 0) {
      out += "\xFF\xFE";
      i += 2;
    } else {
      out += text[i];
      out += '\0';
    }
  }
  return out;
}

TEST_F(XmlDocTest, VekxmlReportsBadDocumentsWithANonZeroExitCode) {
  const char* const kWide = "vekxml: documents cannot be read in the code page UTF-16";
  const struct {
    std::string args;
    std::string document;
    const char* message;
  } cases[] = {
      {"", std::string(kTaskOutput).substr(0, 200), "E 1182: "},
      {"", "<DataMining><MiningData/><MiningData/></DataMining>", "E 1182: "},
      {"", "no document", "E 1180: "},
      {"", "<!DOCTYPE DataMining SYSTEM \"/etc/passwd\"><DataMining/>", "E 1180: "},
      {"", "<DataMining>" + repeated("<Deep>", 1100) + repeated("</Deep>", 1100) + "</DataMining>", "E 1180: "},
      {"", "<DataMining version=\"1\"\"/>", "E 1183: "},
      {"--codepage no-such-code-page", "<DataMining/>", "unknown code page"},
      {"--bad-option", "<DataMining/>", "usage: "},
      // A document of which nothing is read is no document: an empty file, another root, bytes that
      // are no text in the code page named (with or without a byte-order mark).
      {"", "", "E 1180: The XML document is not valid.\n"},
      {"", "<Foo><Bar/></Foo>", "E 1180: The XML document is not valid.\n"},
      {"--codepage UTF-16", "<DataMining><MiningData/></DataMining>", kWide},
      {"--codepage UTF-16LE", "<DataMining><MiningData/></DataMining>", kWide},
      {"--codepage UTF-16BE", utf16le("<DataMining><MiningData/></DataMining>"), kWide},
      {"--codepage UTF-16", utf16le("\xEF\xBB\xBF<DataMining><MiningData/></DataMining>"), kWide},
      {"--codepage UTF-16LE", utf16le("\xEF\xBB\xBF<DataMining><MiningData/></DataMining>"), kWide},
      {"--codepage UTF-16BE", utf16le("\xEF\xBB\xBF<DataMining><MiningData/></DataMining>"), kWide},
  };
  for (const auto& c : cases) {
    ToolRun run = runTool(c.args, c.document);
    EXPECT_NE(0, run.exitCode) << c.document;
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("<DataMining")) << run.out;
  }
  // A missing file, a directory and a pipe nobody writes into: refused, never waited on.
  const std::string fifo = "/tmp/vekxml_fifo_" + std::to_string(getpid());
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::string& path : {std::string("/no/such/file"), std::string("/tmp"), fifo}) {
    for (const std::string& options : {std::string(), std::string("--codepage ISO-8859-1 ")}) {
      ToolRun missing = runTool(options + path, "", false);
      EXPECT_EQ(2, missing.exitCode) << path;
      EXPECT_EQ("vekxml: cannot read " + path + "\n", missing.err) << path;
    }
  }
  std::remove(fifo.c_str());
}

// Help asked for in either spelling is an answer, not a usage error: the usage on standard output.
TEST_F(XmlDocTest, VekxmlHelpPrintsTheUsage) {
  for (const char* word : {"--help", "-h"}) {
    ToolRun run = runTool(word, "", false);
    EXPECT_EQ(0, run.exitCode) << word;
    EXPECT_EQ(0u, run.out.rfind("usage: vekxml", 0)) << word << ": " << run.out;
    EXPECT_EQ("", run.err) << word;
  }
}

#endif
