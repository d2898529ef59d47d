// The task elements: golden round trips of a classification, a clustering, a rules and a test task,
// completeness with the registry's answer on trainData/validData, several tasks in one document each
// keeping its own children, table names kept exactly as given, repeated single children with their
// trace line, and malformed or truncated documents.
#include <string>
#include <vector>

#include "xmldoc/clas_test_task.h"
#include "xmldoc/data_mining.h"
#include "xmldoc/mining_task.h"
#include "xmldoc/tests/test_support.h"

namespace {

// Looks at the whole context, so entries of children count, not just those of e itself.
bool registryEmpty(const VEKXMLElement& e) {
  return e.getContext()->referables.empty() && e.getContext()->references.empty();
}

// The task of the full task document: a classification with a target field and table names.
const char kClassificationIn[] =
    "<MiningTask trainData=\"d1\" name=\"t1\"><MiningData tableName=\"S.T\" name=\"d1\"><Column name=\"AGE\" "
    "alias=\"AGE\" sqlType=\"INTEGER\"/><Column alias=\"CLS\" name=\"CLASS\"/></MiningData><MiningSettings>"
    "<LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\"/><MiningField name=\"CLS\" type=\"categorical\"/>"
    "</LogicalDataSpec><ClasSettings/><FieldUsageEntry usageType=\"target\" field=\"CLS\"/></MiningSettings>"
    "<TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"/></MiningTask>";
// The written form of the text above. The children were in order already; what changes is the
// order of attributes, such as name before trainData and field before usageType, and the empty
// elements, which get an end tag.
const char kClassificationOut[] =
    "<MiningTask name=\"t1\" trainData=\"d1\"><MiningData name=\"d1\" tableName=\"S.T\"><Column alias=\"AGE\" "
    "name=\"AGE\" sqlType=\"INTEGER\"></Column><Column alias=\"CLS\" name=\"CLASS\"></Column></MiningData>"
    "<MiningSettings><LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\"></MiningField><MiningField "
    "name=\"CLS\" type=\"categorical\"></MiningField></LogicalDataSpec><ClasSettings></ClasSettings>"
    "<FieldUsageEntry field=\"CLS\" usageType=\"target\"></FieldUsageEntry></MiningSettings><TaskControl "
    "errorTable=\"U.ERR\" progressTable=\"U.PROG\"></TaskControl></MiningTask>";
// The children stand in the reverse of the written order, so the output shows that their order is
// not taken from the input. Extra is unknown and is dropped with its attribute: its id 2 must not
// replace the m1 of the locator around it.
const char kTestTaskIn[] =
    "<ClasTestTask name=\"test\"><TaskControl progressTable=\"P\"/><ModelLocator tableName=\"S.MODELS\" "
    "modelCol=\"MODEL\" idCol=\"ID\" id=\"m1\" name=\"loc\"><Extra id=\"2\"/></ModelLocator><LogicalDataSpec>"
    "<MiningField name=\"AGE\" type=\"numerical\"/></LogicalDataSpec><MiningData name=\"test\" "
    "tableName=\"S.TEST\"><Column alias=\"AGE\" name=\"AGE\"/></MiningData></ClasTestTask>";
const char kTestTaskOut[] =
    "<ClasTestTask name=\"test\"><MiningData name=\"test\" tableName=\"S.TEST\"><Column alias=\"AGE\" "
    "name=\"AGE\"></Column></MiningData><LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\">"
    "</MiningField></LogicalDataSpec><ModelLocator name=\"loc\" id=\"m1\" idCol=\"ID\" modelCol=\"MODEL\" "
    "tableName=\"S.MODELS\"></ModelLocator><TaskControl progressTable=\"P\"></TaskControl></ClasTestTask>";

// A task or a test task, chosen by the outermost tag of the document it is to read.
struct AnyTask {
  // rfind with position 0 can match at the very start only, which makes it a prefix test. Text
  // that starts in another way, such as one without a tag, is taken for a mining task.
  explicit AnyTask(const std::string& doc) : isTest(doc.rfind("<ClasTestTask", 0) == 0) {}
  // The two classes differ, so one branch is cast to the common base to give the conditional a
  // single type. The reference points into this object and must not outlive it.
  VEKXMLElement& root() { return isTest ? static_cast<VEKXMLElement&>(test) : task; }
  short parse(const std::string& doc) { return root().parse(text(doc)); }
  // What a failed parse must leave behind: the outermost element with no attributes or children.
  std::string emptyText() const { return isTest ? "<ClasTestTask></ClasTestTask>" : "<MiningTask></MiningTask>"; }
  std::string xml() const { return isTest ? written(test) : written(task); }
  bool isTest;
  VEKXMLMiningTask task;
  VEKXMLClasTestTask test;
};

// valid and dangling are separate answers. An empty task is incomplete with nothing dangling (0,
// 0), while a complete one may name something that is not there (1, 1).
struct TaskGolden {
  const char* in;
  const char* out;
  int valid;
  int dangling;
};

// Parses in, compares with out, and asks both flags of that same element. Then out is taken
// through a second round, since text once written has to come back unchanged.
template <class E, size_t N>
void expectGolden(const TaskGolden (&cases)[N]) {
  for (const TaskGolden& c : cases) {
    // A new element for each case, so that nothing of the previous one can affect the flags.
    E e;
    ASSERT_NO_FATAL_FAILURE(expectParsedAs(e, c.in, c.out));
    EXPECT_EQ(c.valid, e.isValid()) << c.in;
    EXPECT_EQ(c.dangling, e.hasDanglingReferences()) << c.in;
    ASSERT_NO_FATAL_FAILURE(expectSecondRound<E>(c.out));
  }
}

}  // namespace

TEST_F(XmlDocTest, MiningTaskGoldenRoundTrips) {
  // In the clustering case the element kinds are put in order, but the two data sets keep theirs,
  // t before v. Its similarityMatrix, trainData and validData all name things inside the task, so
  // nothing dangles. The MiningData inside the unknown Note of the rules case must vanish with it
  // and not become a data set of the task.
  const TaskGolden cases[] = {
      {kClassificationIn, kClassificationOut, 1, 0},
      // Clustering with a validation data set and a similarity matrix; children in any order.
      {"<MiningTask validData=\"v\" trainData=\"t\"><TaskControl/><MiningSettings minPercentData=\"50\">"
       "<ClusSettings maxNumberOfClusters=\"5\"><DemClusSettings similarityThreshold=\"0.5\"/></ClusSettings>"
       "<CategoryMatrix name=\"sim\"><CategoryTable tableName=\"S.SIM\" actualValueCol=\"A\" "
       "predictedValueCol=\"P\" weightCol=\"W\"/></CategoryMatrix><LogicalDataSpec><MiningField name=\"C\" "
       "type=\"categorical\"/></LogicalDataSpec><FieldUsageEntry field=\"C\"><FieldUsageClus "
       "similarityMatrix=\"sim\"><FieldUsageDemClus valueWeighting=\"prob\"/></FieldUsageClus></FieldUsageEntry>"
       "</MiningSettings><MiningData name=\"t\" tableName=\"S.TRAIN\"><Column alias=\"C\" name=\"COLOR\"/>"
       "</MiningData><MiningData name=\"v\" tableName=\"S.VALID\" whereClause=\"X &lt; 3\"><Column alias=\"C\" "
       "name=\"COLOR\"/></MiningData></MiningTask>",
       "<MiningTask trainData=\"t\" validData=\"v\"><MiningData name=\"t\" tableName=\"S.TRAIN\"><Column "
       "alias=\"C\" name=\"COLOR\"></Column></MiningData><MiningData name=\"v\" tableName=\"S.VALID\" "
       "whereClause=\"X &lt; 3\"><Column alias=\"C\" name=\"COLOR\"></Column></MiningData><MiningSettings "
       "minPercentData=\"50\"><LogicalDataSpec><MiningField name=\"C\" type=\"categorical\"></MiningField>"
       "</LogicalDataSpec><CategoryMatrix name=\"sim\"><CategoryTable actualValueCol=\"A\" predictedValueCol=\"P\" "
       "tableName=\"S.SIM\" weightCol=\"W\"></CategoryTable></CategoryMatrix><ClusSettings "
       "maxNumberOfClusters=\"5\"><DemClusSettings similarityThreshold=\"0.5\"></DemClusSettings></ClusSettings>"
       "<FieldUsageEntry field=\"C\"><FieldUsageClus similarityMatrix=\"sim\"><FieldUsageDemClus "
       "valueWeighting=\"prob\"></FieldUsageDemClus></FieldUsageClus></FieldUsageEntry></MiningSettings>"
       "<TaskControl></TaskControl></MiningTask>",
       1, 0},
      // Association rules over transactions with item constraints; unknown children are dropped.
      {"<MiningTask trainData=\"baskets\"><Note><MiningData name=\"x\"/></Note><MiningData name=\"baskets\" "
       "tableName=\"S.SALES\"><Column alias=\"TX\" name=\"TXID\"/><Column alias=\"ITEM\" name=\"ITEM\"/>"
       "</MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"TX\" type=\"categorical\"/><MiningField "
       "name=\"ITEM\" type=\"categorical\"/></LogicalDataSpec><RuleSettings maxRuleLength=\"3\" minSupport=\"0.05\" "
       "minConfidence=\"0.6\"><ItemConstraints type=\"excluding\"><Item name=\"bag\"/></ItemConstraints>"
       "</RuleSettings><FieldUsageEntry field=\"TX\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" "
       "usageType=\"item\"/></MiningSettings></MiningTask>",
       "<MiningTask trainData=\"baskets\"><MiningData name=\"baskets\" tableName=\"S.SALES\"><Column alias=\"TX\" "
       "name=\"TXID\"></Column><Column alias=\"ITEM\" name=\"ITEM\"></Column></MiningData><MiningSettings>"
       "<LogicalDataSpec><MiningField name=\"TX\" type=\"categorical\"></MiningField><MiningField name=\"ITEM\" "
       "type=\"categorical\"></MiningField></LogicalDataSpec><RuleSettings maxRuleLength=\"3\" "
       "minConfidence=\"0.6\" minSupport=\"0.05\"><ItemConstraints type=\"excluding\"><Item name=\"bag\"></Item>"
       "</ItemConstraints></RuleSettings><FieldUsageEntry field=\"TX\" usageType=\"group\"></FieldUsageEntry>"
       "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"></FieldUsageEntry></MiningSettings></MiningTask>",
       1, 0},
      {"<MiningTask/>", "<MiningTask></MiningTask>", 0, 0},
  };
  expectGolden<VEKXMLMiningTask>(cases);
}

TEST_F(XmlDocTest, ClasTestTaskGoldenRoundTrips) {
  // The first task has a column AGE for its field AGE, so nothing dangles. The last has test data
  // without columns, yet it is complete, because completeness does not ask for the references to
  // resolve. Its empty id counts as given.
  const TaskGolden cases[] = {
      {kTestTaskIn, kTestTaskOut, 1, 0},
      {"<ClasTestTask/>", "<ClasTestTask></ClasTestTask>", 0, 0},
      {"<ClasTestTask><ModelLocator id=\"\" idCol=\"ID\" modelCol=\"M\" tableName=\"T\"/><MiningData "
       "tableName=\"S.TEST\"/><LogicalDataSpec><MiningField name=\"X\" type=\"numerical\"/></LogicalDataSpec>"
       "</ClasTestTask>",
       "<ClasTestTask><MiningData tableName=\"S.TEST\"></MiningData><LogicalDataSpec><MiningField name=\"X\" "
       "type=\"numerical\"></MiningField></LogicalDataSpec><ModelLocator id=\"\" idCol=\"ID\" modelCol=\"M\" "
       "tableName=\"T\"></ModelLocator></ClasTestTask>",
       1, 1},  // the mining field names a column the test data does not have
  };
  expectGolden<VEKXMLClasTestTask>(cases);
}

TEST_F(XmlDocTest, MiningTaskTrainDataIsResolvedByTheRegistry) {
  VEKXMLMiningTask t;
  // This document names d1 as training data and holds a data set d1, so it starts out complete and
  // resolved.
  ASSERT_EQ(0, t.parse(kClassificationIn));
  short rc = 0;
  EXPECT_EQ("U.ERR", str(t.getTaskControl(rc).getErrorTable(rc)));
  EXPECT_EQ("U.PROG", str(t.getTaskControl(rc).getProgressTable(rc)));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(1, t.isValid());

  // Naming data the task does not hold leaves it complete but dangling.
  EXPECT_EQ(0, t.setTrainData("d2"));
  EXPECT_EQ(1, t.hasDanglingReferences());
  EXPECT_EQ(1, t.isValid());
  // Setting the new name must release the old one: 0 entries for d1 and 1 for d2.
  EXPECT_EQ(0u, references(t, VEK_XML_MININGDATA, "d1"));
  EXPECT_EQ(1u, references(t, VEK_XML_MININGDATA, "d2"));
  // Renaming the data set resolves the reference without touching trainData, as the two are
  // matched by name when the question is asked.
  t.getMiningData(0, rc).setName("d2");
  EXPECT_EQ(0, t.hasDanglingReferences());
  // A second reference beside trainData, with no data set of that name; unsetting it takes its
  // entry away.
  t.setValidData("held out");
  EXPECT_EQ(1, t.hasDanglingReferences());
  EXPECT_EQ(0, t.unsetValidData());
  EXPECT_EQ(0, t.hasDanglingReferences());
  // Renaming works the other way too: the name d2 is released, and trainData is left without a
  // target until it is given back.
  t.getMiningData(0, rc).setName("renamed");
  EXPECT_EQ(1, t.hasDanglingReferences());
  t.getMiningData(0, rc).setName("d2");

  // The settings decide with the task; removing the only data entry makes it incomplete at once.
  t.editMiningSettings().unsetClasSettings();
  // Settings without any algorithm are incomplete, and the task follows them.
  EXPECT_EQ(0, t.getMiningSettings(rc).isValid());
  EXPECT_EQ(0, t.isValid());
  // Another kind of algorithm does as well: the rule settings take the place of the removed
  // classification settings, and the answer for the task changes with them.
  t.editMiningSettings().editRuleSettings();
  EXPECT_EQ(1, t.isValid());
  // The names of the data set and its columns leave the registry with it, while trainData still
  // says d2. The task is therefore incomplete and dangling at the same time.
  EXPECT_EQ(0, t.removeMiningData(0));
  EXPECT_EQ(0, t.hasMiningDataList());
  EXPECT_EQ(0, t.isValid());
  EXPECT_EQ(1, t.hasDanglingReferences());
  EXPECT_EQ(0, rc);
  t.clear();
  EXPECT_TRUE(registryEmpty(t));
}

TEST_F(XmlDocTest, TaskCompleteness) {
  // These two pieces are complete in themselves and fit together, the field A having its column A.
  // Each incomplete task below leaves out or spoils one part, so that part is what decides.
  const std::string settings =
      "<MiningSettings><LogicalDataSpec><MiningField name=\"A\" type=\"numerical\"/></LogicalDataSpec>"
      "<ClusSettings/></MiningSettings>";
  const std::string data = "<MiningData name=\"d\" tableName=\"T\"><Column alias=\"A\" name=\"A\"/></MiningData>";
  // Holds std::string and not a pointer, because the documents are joined at run time and a
  // pointer into a joined temporary would not last.
  const struct {
    std::string doc;
    int valid;
  } tasks[] = {
      {"<MiningTask trainData=\"d\">" + data + settings + "</MiningTask>", 1},
      {"<MiningTask trainData=\"d\" name=\"n\">" + data + settings + "<TaskControl/></MiningTask>", 1},
      {"<MiningTask validData=\"d\">" + data + settings + "</MiningTask>", 0},
      {"<MiningTask trainData=\"d\">" + settings + "</MiningTask>", 0},
      {"<MiningTask trainData=\"d\">" + data + "</MiningTask>", 0},
      {"<MiningTask trainData=\"d\">" + data + "<MiningData name=\"e\"/>" + settings + "</MiningTask>", 0},
      {"<MiningTask trainData=\"d\">" + data + "<MiningSettings/></MiningTask>", 0},
  };
  for (const auto& c : tasks) {
    VEKXMLMiningTask t;
    // An incomplete task still parses with 0: parse judges the form of the text, isValid whether
    // enough was given.
    ASSERT_EQ(0, t.parse(text(c.doc))) << c.doc;
    EXPECT_EQ(c.valid, t.isValid()) << c.doc;
  }

  // A locator needs all four addressing values; an empty text counts as given, the name never counts.
  const struct {
    // The first two rows give all four values, once as empty texts. The others lack one each, and
    // the last has a name in place of the table name to show that it is no substitute.
    const char* attributes;
    int valid;
  } locators[] = {
      {"id=\"1\" idCol=\"ID\" modelCol=\"M\" tableName=\"T\"", 1},
      {"name=\"n\" id=\"\" idCol=\"\" modelCol=\"\" tableName=\"\"", 1},
      {"idCol=\"ID\" modelCol=\"M\" tableName=\"T\"", 0},
      {"id=\"1\" modelCol=\"M\" tableName=\"T\"", 0},
      {"id=\"1\" idCol=\"ID\" tableName=\"T\"", 0},
      {"id=\"1\" idCol=\"ID\" modelCol=\"M\" name=\"T\"", 0},
  };
  for (const auto& c : locators) {
    VEKXMLModelLocator l;
    ASSERT_EQ(0, l.parse(text(std::string("<ModelLocator ") + c.attributes + "/>"))) << c.attributes;
    EXPECT_EQ(c.valid, l.isValid()) << c.attributes;
    VEKXMLClasTestTask t;
    // Everything around the locator is complete here, so the answer for the task must equal the
    // one for the locator alone.
    ASSERT_EQ(0, t.parse(text(std::string("<ClasTestTask><ModelLocator ") + c.attributes + "/>" + data +
                              "<LogicalDataSpec><MiningField name=\"A\" type=\"numerical\"/></LogicalDataSpec>"
                              "</ClasTestTask>")));
    EXPECT_EQ(c.valid, t.isValid()) << c.attributes;
  }
  // The cache follows every change: setting the missing value completes the locator at once.
  VEKXMLModelLocator l;
  l.setIdCol("ID");
  l.setModelCol("M");
  l.setTableName("T");
  // Three of the four values are set and the id is missing. Asking now also makes sure that a 0 is
  // there to be replaced after setId.
  EXPECT_EQ(0, l.isValid());
  l.setId("");
  EXPECT_EQ(1, l.isValid());

  VEKXMLClasTestTask t;
  ASSERT_EQ(0, t.parse(kTestTaskIn));
  EXPECT_EQ(1, t.isValid());
  // The task control is optional: the task stays complete without it and also with an empty one.
  EXPECT_EQ(0, t.unsetTaskControl());
  EXPECT_EQ(1, t.isValid());
  t.editTaskControl();
  EXPECT_EQ(1, t.isValid());
  // A data specification without fields is not enough, although the element itself is still
  // present.
  t.editLogicalDataSpec().unsetMiningFieldList();
  EXPECT_EQ(0, t.isValid());
  t.clear();
  EXPECT_EQ(0, t.isValid());
  // The sum checks four flags at once, as clear has to remove every child.
  EXPECT_EQ(0, t.hasLogicalDataSpec() + t.hasMiningData() + t.hasModelLocator() + t.hasTaskControl());
}

TEST_F(XmlDocTest, SeveralTasksKeepTheirOwnChildren) {
  VEKXMLDataMining doc;
  // The two kinds of task alternate in the text but go into separate lists, each in the order of
  // the document. The children of the test tasks also come in different orders, which must not mix
  // them up.
  ASSERT_EQ(0, doc.parse("<DataMining><MiningTask trainData=\"a\"><MiningData name=\"a\" tableName=\"A\"/>"
                         "<TaskControl errorTable=\"E0\"/></MiningTask><ClasTestTask><ModelLocator id=\"0\"/>"
                         "<MiningData tableName=\"X\"/><LogicalDataSpec/><TaskControl errorTable=\"F0\"/>"
                         "</ClasTestTask><MiningTask trainData=\"b\"><MiningData name=\"b\" tableName=\"B\"/>"
                         "<TaskControl errorTable=\"E1\"/></MiningTask><ClasTestTask><TaskControl "
                         "errorTable=\"F1\"/><ModelLocator id=\"1\"/><LogicalDataSpec/><MiningData tableName=\"Y\"/>"
                         "</ClasTestTask></DataMining>"));
  // More entries than the vectors had room for: every entry moves.
  short rc = 0;
  // A task with a context of its own. Adding it puts copies into doc, whose children must then
  // belong to the copies and to the context of doc.
  VEKXMLMiningTask extra;
  extra.setTrainData("c");
  VEKXMLMiningData c;
  c.setName("c");
  extra.addMiningData(c);
  extra.editTaskControl().setErrorTable("E2");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0, doc.addMiningTask(extra));
  VEKXMLClasTestTask test;
  test.editModelLocator().setId("2");
  test.editTaskControl().setErrorTable("F2");
  EXPECT_EQ(0, doc.addClasTestTask(test));
  // The training data were a, b, c, c, c; without the first, b and three times c are left, which
  // gives E1, E2, E2, E2 below.
  EXPECT_EQ(0, doc.removeMiningTask(0));

  const char* const errorTables[] = {"E1", "E2", "E2", "E2"};
  std::vector<VEKXMLMiningTask>& tasks = doc.getMiningTaskList(rc);
  ASSERT_EQ(4u, tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    VEKXMLMiningTask& t = tasks[i];
    EXPECT_EQ(&doc, t.getParent());
    EXPECT_EQ(errorTables[i], str(t.getTaskControl(rc).getErrorTable(rc)));
    // After the moves a child must point to its own task at the new address, not to the place the
    // task was moved from.
    EXPECT_EQ(&t, t.getTaskControl(rc).getParent());
    // These tasks have no settings, so the getter reports that as a status. A separate variable
    // keeps it out of rc, which is checked for 0 after the loops. Even the element returned for an
    // absent child has the task as its parent.
    short absent = 0;
    EXPECT_EQ(&t, t.getMiningSettings(absent).getParent());
    EXPECT_EQ(&t, t.getMiningData(0, rc).getParent());
    EXPECT_EQ(doc.getContext(), t.getMiningData(0, rc).getContext());
  }
  const char* const ids[] = {"0", "1", "2"};
  std::vector<VEKXMLClasTestTask>& tests = doc.getClasTestTaskList(rc);
  // Two came from the document and one was added, with the ids in that order.
  ASSERT_EQ(3u, tests.size());
  for (size_t i = 0; i < tests.size(); ++i) {
    EXPECT_EQ(ids[i], str(tests[i].getModelLocator(rc).getId(rc)));
    EXPECT_EQ(&tests[i], tests[i].getModelLocator(rc).getParent());
    EXPECT_EQ(&tests[i], tests[i].getTaskControl(rc).getParent());
  }
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, doc.hasDanglingReferences());
  // The removed task took its reference to a with it. Each of the three copies has made one for c
  // in doc, and extra keeps the single one in its own context.
  EXPECT_EQ(0u, references(doc, VEK_XML_MININGDATA, "a"));
  EXPECT_EQ(3u, references(doc, VEK_XML_MININGDATA, "c"));
  EXPECT_EQ(1u, references(extra, VEK_XML_MININGDATA, "c"));

  // A change in one task leaves the others as they were.
  tasks[1].unsetTaskControl();
  // tasks[1] and tasks[2] are copies of the same extra, so a shared child would show up here.
  EXPECT_EQ(1, tasks[2].hasTaskControl());
  tasks[2].setTrainData("gone");
  // One unresolved name in one task is enough for the whole document to answer 1.
  EXPECT_EQ(1, doc.hasDanglingReferences());
  doc.clear();
  EXPECT_TRUE(registryEmpty(doc));
}

TEST_F(XmlDocTest, TableNamesAreKeptExactlyAsGiven) {
  // The names are quoted where they are used; the documents must give back exactly what was set.
  const char* const names[] = {"S.T", "\"My Schema\".\"Model's\"", "a&b<c>d", "A&amp;B", "", "\xC3\x9C" "BER"};
  // The list has quotes, markup characters and a name that already looks escaped: A&amp;B must
  // come back as it is and not as A&B. The last literal is split because B and E are hex digits
  // and would otherwise be read as part of the escape before them.
  for (const char* name : names) {
    VEKXMLClasTestTask t;
    VEKXMLModelLocator& l = t.editModelLocator();
    l.setTableName(name);
    l.setModelCol(name);
    l.setIdCol(name);
    l.setId(name);
    t.editTaskControl().setErrorTable(name);
    t.editTaskControl().setProgressTable(name);
    VEKXMLClasTestTask again;
    ASSERT_EQ(0, again.parse(text(written(t)))) << written(t);
    // Equal text shows that writing is stable. The getters below are needed as well, since a value
    // changed in the same way both times would pass this comparison.
    EXPECT_EQ(written(t), written(again));
    short rc = 0;
    VEKXMLModelLocator& read = again.getModelLocator(rc);
    EXPECT_EQ(name, str(read.getTableName(rc)));
    EXPECT_EQ(name, str(read.getModelCol(rc)));
    EXPECT_EQ(name, str(read.getIdCol(rc)));
    EXPECT_EQ(name, str(read.getId(rc)));
    EXPECT_EQ(name, str(again.getTaskControl(rc).getErrorTable(rc)));
    EXPECT_EQ(name, str(again.getTaskControl(rc).getProgressTable(rc)));
    // One status serves all the getters above; 0 means that none of them found its value missing.
    EXPECT_EQ(0, rc);
  }
  VEKXMLTaskControl c;
  // Escaping is seen in the written text, while the getters above return the name without it.
  c.setErrorTable("E<1");
  EXPECT_EQ("<TaskControl errorTable=\"E&lt;1\"></TaskControl>", written(c));
}

TEST_F(XmlDocTest, TaskRepeatedSingleChildrenWriteTheirTraceLine) {
  TraceFile trace;
  // Has to come before the parses below, whose messages are looked for in the trace.
  ASSERT_NO_FATAL_FAILURE(trace.start("VEKTASKTEST"));
  // element is the name that the message must give, which is the repeated element and not the one
  // around it. The repeats may be apart from each other, nested, or further down, as with the two
  // LogicalDataSpec inside the settings.
  const struct {
    const char* doc;
    const char* element;
  } cases[] = {
      {"<MiningTask><TaskControl/><MiningData/><TaskControl errorTable=\"E\"/></MiningTask>", "TaskControl"},
      {"<MiningTask><MiningSettings/><MiningSettings/></MiningTask>", "MiningSettings"},
      {"<MiningTask><MiningSettings><MiningSettings/></MiningSettings></MiningTask>", "MiningSettings"},
      {"<MiningTask><MiningSettings><LogicalDataSpec/><LogicalDataSpec/></MiningSettings></MiningTask>",
       "LogicalDataSpec"},
      {"<ClasTestTask><ModelLocator/><ModelLocator id=\"1\"/></ClasTestTask>", "ModelLocator"},
      {"<ClasTestTask><MiningData name=\"d\"/><MiningData/></ClasTestTask>", "MiningData"},
      {"<ClasTestTask><LogicalDataSpec/><TaskControl/><LogicalDataSpec/></ClasTestTask>", "LogicalDataSpec"},
      {"<ClasTestTask><TaskControl/><TaskControl/></ClasTestTask>", "TaskControl"},
  };
  for (const auto& c : cases) {
    AnyTask t(c.doc);
    EXPECT_EQ(1, t.parse(c.doc)) << c.doc;
    // Children read before the repeat was met must be gone again, along with any names they had
    // registered.
    EXPECT_EQ(t.emptyText(), t.xml());
    EXPECT_TRUE(registryEmpty(t.root())) << c.doc;
  }
  // finish returns the collected text, so it is called once the last parse is done.
  const std::string traced = trace.finish();
  for (const auto& c : cases)
    EXPECT_NE(std::string::npos,
              traced.find(std::string("(MODELING) parse error: element ") + c.element + " appears twice\n"))
        << c.element << ": " << traced;
}

TEST_F(XmlDocTest, MalformedOrTruncatedTaskDocumentsFailCleanly) {
  // Every cut of a valid document fails, and the element is left empty with no registry entry.
  for (const char* full : {kClassificationIn, kTestTaskIn}) {
    // Cuts run from one character up to all but the last, so neither an empty text nor the
    // complete document is tried.
    const std::string doc = full;
    for (size_t n = 1; n < doc.size(); ++n) {
      // The kind is chosen from the whole document, because a short cut such as <Clas does not yet
      // show which task it is.
      AnyTask t(doc);
      const short rc = t.parse(doc.substr(0, n));
      // Which of the two codes comes back depends on where the cut falls, so both are accepted
      // here; the table below checks exact codes.
      EXPECT_TRUE(rc == -1 || rc == 1) << rc << " for " << doc.substr(0, n);
      // However much was read before the cut, the result must look like an element that was never
      // filled.
      EXPECT_EQ(t.emptyText(), t.xml());
      EXPECT_TRUE(registryEmpty(t.root())) << doc.substr(0, n);
    }
  }
  // In the first group the outermost level fails: no markup at all, a quote that is not closed, or
  // two outermost elements. In the next, a child lacks its end tag, so the error is met while
  // reading that child and gives 1. The last declares an external entity and must be refused as a
  // whole with -1.
  const struct {
    const char* doc;
    short rc;  // -1: the document itself is broken; 1: it broke inside a child element
  } broken[] = {
      {"not a document", -1},
      {"<MiningTask trainData=\"a></MiningTask>", -1},
      {"<MiningTask name=\"a\"/><MiningTask name=\"b\"/>", -1},
      {"<MiningTask><MiningData></MiningTask>", 1},
      {"<MiningTask><MiningSettings><ClasSettings></MiningSettings></MiningTask>", 1},
      {"<ClasTestTask><ModelLocator id=\"1\"></ClasTestTask>", 1},
      {"<!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><MiningTask name=\"&e;\"/>", -1},
  };
  for (const auto& c : broken) {
    AnyTask t(c.doc);
    // The exact code matters here, as it tells a broken document from one that failed inside a
    // child.
    EXPECT_EQ(c.rc, t.parse(c.doc)) << c.doc;
    EXPECT_EQ(t.emptyText(), t.xml());
    EXPECT_TRUE(registryEmpty(t.root())) << c.doc;
  }
}
