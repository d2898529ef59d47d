// The build-task base: parsing a task document with its table names, the getters of data and settings,
// the table-name setters, and defining a task from data and settings documents with its checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/mining_task.h"

namespace {

// A classification task as a user writes it: training data with a numeric and a text column, settings
// with a target field, and both table names.
const char kClassification[] =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"t1\" trainData=\"d1\">"
    "<MiningData name=\"d1\" tableName=\"BANK.CUSTOMERS\"><Column name=\"AGE\" alias=\"AGE\" sqlType=\"INTEGER\"/>"
    "<Column name=\"CLASS\" alias=\"CLS\" sqlType=\"CHAR\"/></MiningData>"
    "<MiningSettings><LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\"/>"
    "<MiningField name=\"CLS\" type=\"categorical\"/></LogicalDataSpec><ClasSettings/>"
    "<FieldUsageEntry field=\"CLS\" usageType=\"target\"/></MiningSettings>"
    "<TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"/></MiningTask></DataMining>";

const char kSettings[] =
    "<DataMining><MiningSettings><LogicalDataSpec><MiningField name=\"AGE\" type=\"numerical\"/>"
    "<MiningField name=\"CLS\" type=\"categorical\"/></LogicalDataSpec>"
    "<FieldUsageEntry field=\"AGE\"/><FieldUsageEntry field=\"CLS\" usageType=\"target\"/></MiningSettings>"
    "</DataMining>";

// Mining data whose CLS column has type typeOfCls; name is the MiningData name ("" for none).
std::string data(const std::string& table, const std::string& typeOfCls, const std::string& name = "") {
  return "<DataMining><MiningData " + (name.empty() ? std::string() : "name=\"" + name + "\" ") + "tableName=\"" +
         table + "\"><Column name=\"AGE\" alias=\"AGE\" sqlType=\"INTEGER\"/><Column name=\"CLASS\" alias=\"CLS\" "
         "sqlType=\"" + typeOfCls + "\"/></MiningData></DataMining>";
}

std::unique_ptr<VEKDMMiningTask> make(const std::string& xml) {
  short rc = 0;
  auto t = std::make_unique<VEKDMMiningTask>(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_buildClasModel"),
                                             VEKString::getDefaultLocale(), VEKString(), VEKString(xml.c_str()),
                                             VEKCallId());
  EXPECT_EQ(rc, 0);
  return t;
}

std::string text(VEKDMMiningTask& t) {
  short rc = 0;
  std::string out = t.buildXml(rc).c_str();
  EXPECT_EQ(rc, 0) << t.getErrorMsg().c_str();
  return out;
}

TEST(MiningTaskTest, ParsingAndWritingADocument) {
  auto t = make(kClassification);
  EXPECT_EQ(t->getModel(), nullptr);
  EXPECT_EQ(t->run(), -2);  // the base runs no kernel
  EXPECT_EQ(t->parse(), 0) << t->getErrorMsg().c_str();
  const std::string written = text(*t);
  EXPECT_NE(written.find("<TaskControl errorTable=\"U.ERR\" progressTable=\"U.PROG\"></TaskControl>"), std::string::npos);
  // The written text reads back to itself.
  auto again = make(written);
  EXPECT_EQ(again->parse(), 0);
  EXPECT_EQ(text(*again), written);
  // A task made from an empty text is the empty document, already parsed; parsed again, it is a task
  // with one empty MiningTask and no table names.
  auto empty = make("");
  EXPECT_EQ(text(*empty), "<DataMining></DataMining>");
  auto parsed = make("");
  EXPECT_EQ(parsed->parse(), 0);
  EXPECT_EQ(text(*parsed), "<DataMining><MiningTask></MiningTask></DataMining>");
  VEKString table;
  long nullFlag = 0;
  EXPECT_EQ(parsed->getErrorTable(table, nullFlag), -2);
  EXPECT_EQ(parsed->getErrorMsgId(), 1250);
}

TEST(MiningTaskTest, DocumentsThatDoNotMakeATask) {
  // A document without task is read (its tree is current); a document that does not parse is not.
  struct Case {
    const char* xml;
    long message;
    const char* rebuilt;
  } cases[] = {
      {"<DataMining></DataMining>", 1258, "<DataMining></DataMining>"},
      {"<DataMining><MiningSettings/></DataMining>", 1258, "<DataMining><MiningSettings></MiningSettings></DataMining>"},
      {"<DataMining><MiningTask name=\"t></DataMining>", 1183, ""},
      {"<DataMining><MiningTask></DataMining>", 1182, ""},
      {"<DataMining><MiningTask/><MiningTask></DataMining>", 1182, ""},
  };
  for (const Case& c : cases) {
    auto t = make(c.xml);
    EXPECT_EQ(t->parse(), -2) << c.xml;
    EXPECT_EQ(t->getErrorMsgId(), c.message) << c.xml;
    EXPECT_EQ(std::string(t->getExternalMsgId().c_str()), "38M01") << c.xml;
    short rc = 0;
    EXPECT_EQ(std::string(t->buildXml(rc).c_str()), c.rebuilt) << c.xml;
    EXPECT_EQ(rc, *c.rebuilt ? 0 : -2) << c.xml;
  }
  // Getters demand a parsed task and change nothing before.
  auto t = make(kClassification);
  VEKString table("kept");
  long nullFlag = 5;
  EXPECT_EQ(t->getErrorTable(table, nullFlag), -2);
  EXPECT_EQ(t->getErrorMsgId(), 1111);
  EXPECT_STREQ(table.c_str(), "kept");
  EXPECT_EQ(nullFlag, 5);
}

TEST(MiningTaskTest, TableNamesOfTheTaskControl) {
  auto t = make(kClassification);
  ASSERT_EQ(t->parse(), 0);
  VEKString table;
  long nullFlag = 0;
  EXPECT_EQ(t->getProgressTable(table, nullFlag), 0);
  EXPECT_STREQ(table.c_str(), "U.PROG");
  EXPECT_EQ(nullFlag, 0);
  EXPECT_EQ(t->setErrorTable("", -1), 0);
  EXPECT_EQ(t->getErrorTable(table, nullFlag), -2);  // a missing attribute: no message
  EXPECT_EQ(nullFlag, -1);
  EXPECT_EQ(t->getErrorMsgId(), 0);
  EXPECT_EQ(t->setErrorTable("U.\"ERRORS\"", 0), 0);
  EXPECT_EQ(t->getErrorTable(table, nullFlag), 0);
  EXPECT_STREQ(table.c_str(), "U.\"ERRORS\"");
  EXPECT_NE(text(*t).find("errorTable=\"U.&quot;ERRORS&quot;\""), std::string::npos) << text(*t);

  // Without a TaskControl: the getters raise 1250 with their name; removing the error table changes
  // nothing, removing the progress table leaves an empty TaskControl.
  auto bare = make("<DataMining><MiningTask trainData=\"d\"/></DataMining>");
  ASSERT_EQ(bare->parse(), 0);
  EXPECT_EQ(bare->getErrorTable(table, nullFlag), -2);
  EXPECT_EQ(bare->getErrorMsgId(), 1250);
  EXPECT_NE(std::string(bare->getErrorMsg().c_str()).find("getErrorTable"), std::string::npos);
  EXPECT_EQ(bare->getProgressTable(table, nullFlag), -2);
  EXPECT_NE(std::string(bare->getErrorMsg().c_str()).find("getProgressTable"), std::string::npos);
  const std::string before = text(*bare);
  EXPECT_EQ(bare->setErrorTable("X", -1), 0);
  EXPECT_EQ(text(*bare), before);
  EXPECT_EQ(bare->setProgressTable("X", -1), 0);
  EXPECT_EQ(text(*bare), "<DataMining><MiningTask trainData=\"d\"><TaskControl></TaskControl></MiningTask></DataMining>");
}

TEST(MiningTaskTest, DataAndSettingsAsTexts) {
  auto t = make(kClassification);
  ASSERT_EQ(t->parse(), 0);
  VEKString xml;
  long nullFlag = 0;
  EXPECT_EQ(t->getTrainData(xml, nullFlag), 0);
  EXPECT_EQ(nullFlag, 0);
  EXPECT_EQ(std::string(xml.c_str()).rfind("<MiningData name=\"d1\" tableName=\"BANK.CUSTOMERS\">", 0), 0u) << xml.c_str();
  EXPECT_EQ(t->getValiData(xml, nullFlag), -2);  // no validData attribute
  EXPECT_EQ(t->getErrorMsgId(), 1262);
  EXPECT_EQ(nullFlag, -1);
  EXPECT_EQ(t->getSettings(xml, nullFlag), 0);
  EXPECT_EQ(nullFlag, 0);
  EXPECT_EQ(std::string(xml.c_str()).rfind("<MiningSettings><LogicalDataSpec>", 0), 0u);
  EXPECT_TRUE(t->hasFieldUsage(3));
  EXPECT_FALSE(t->hasFieldUsage(2));
  EXPECT_FALSE(t->hasFieldUsage(-1));
  EXPECT_FALSE(t->hasFieldUsage(5));
  long position = 0;
  EXPECT_TRUE(t->findMiningData("d1", position));
  EXPECT_EQ(position, 1);
  EXPECT_FALSE(t->findMiningData("d2", position));

  // An entry without usage type does not hide the entries after it.
  auto untyped = make("<DataMining><MiningTask trainData=\"d\"><MiningSettings><FieldUsageEntry field=\"A\"/>"
                      "<FieldUsageEntry field=\"B\" usageType=\"group\"/></MiningSettings></MiningTask></DataMining>");
  ASSERT_EQ(untyped->parse(), 0);
  EXPECT_TRUE(untyped->hasFieldUsage(-1));
  EXPECT_TRUE(untyped->hasFieldUsage(4));
  EXPECT_FALSE(untyped->hasFieldUsage(0));

  // A trainData that names no MiningData gives no text and no error.
  auto dangling = make("<DataMining><MiningTask trainData=\"nosuch\"><MiningData name=\"d1\" tableName=\"T\"/>"
                       "</MiningTask></DataMining>");
  ASSERT_EQ(dangling->parse(), 0);
  EXPECT_EQ(dangling->getTrainData(xml, nullFlag), 0);
  EXPECT_EQ(nullFlag, -1);
  EXPECT_STREQ(xml.c_str(), "");
}

TEST(MiningTaskTest, DefiningATaskChecksItsArgumentsFirst) {
  auto t = make("");
  EXPECT_EQ(t->defMiningTask(data("T", "CHAR").c_str(), "", kSettings, 0, -1, 0, 3), -3);
  EXPECT_EQ(t->getErrorMsgId(), 0);
  EXPECT_EQ(t->defMiningTask("", "", "", -1, -1, -1, 1), -2);
  EXPECT_EQ(t->getErrorMsgId(), 1264);  // null settings come first
  EXPECT_EQ(t->defMiningTask("", "", kSettings, -1, -1, 0, 1), -2);
  EXPECT_EQ(t->getErrorMsgId(), 1261);
  struct Case {
    std::string train, valid, settings;
    long message;
  } cases[] = {
      {data("T", "CHAR"), "", "<DataMining><MiningSettings>", 1267},
      {"<DataMining><MiningData>", "", kSettings, 1265},
      {data("T", "CHAR"), "<DataMining", kSettings, 1266},
      {data("T", "CHAR"), "", "", 1253},  // the settings of the kind alone: no LogicalDataSpec
      {data("T", "CHAR"), "", "<DataMining><MiningSettings/></DataMining>", 1253},
      {"", "", kSettings, 1261},  // no MiningData at all
      {data("T", "CHAR"), data("V", "DOUBLE"), kSettings, 1269},  // validation data pass the same checks
      {data("", "CHAR").replace(data("", "CHAR").find(" tableName=\"\""), 13, ""), "", kSettings, 1268},
  };
  for (const Case& c : cases) {
    auto task = make("");
    EXPECT_EQ(task->defMiningTask(c.train.c_str(), c.valid.c_str(), c.settings.c_str(), 0, 0, 0, 1), -2) << c.train;
    EXPECT_EQ(task->getErrorMsgId(), c.message) << c.train << " | " << c.valid << " | " << c.settings;
  }
}

TEST(MiningTaskTest, AClassificationTaskHoldsTrainingThenValidationData) {
  auto t = make("");
  ASSERT_EQ(t->defMiningTask(data("S.TRAIN", "CHAR").c_str(), data("S.VALID", "VARCHAR").c_str(), kSettings, 0, 0,
                             0, 1),
            0)
      << t->getErrorMsg().c_str();
  const std::string written = text(*t);
  const size_t train = written.find("<MiningData name=\"trainData\" tableName=\"S.TRAIN\">");
  const size_t valid = written.find("<MiningData name=\"validData\" tableName=\"S.VALID\">");
  ASSERT_NE(train, std::string::npos) << written;
  ASSERT_NE(valid, std::string::npos) << written;
  EXPECT_LT(train, valid);
  EXPECT_NE(written.find("<MiningTask trainData=\"trainData\" validData=\"validData\">"), std::string::npos) << written;
  EXPECT_NE(written.find("<ClasSettings></ClasSettings>"), std::string::npos);  // made for the kind
  VEKString xml;
  long nullFlag = 0;
  EXPECT_EQ(t->getValiData(xml, nullFlag), 0);
  EXPECT_EQ(nullFlag, 0);
  EXPECT_NE(std::string(xml.c_str()).find("S.VALID"), std::string::npos);

  // Named data keep their names; without validation data there is no validData.
  auto named = make("");
  ASSERT_EQ(named->defMiningTask(data("S.TRAIN", "CHAR", "mine").c_str(), "", kSettings, 0, -1, 0, 1), 0);
  const std::string one = text(*named);
  EXPECT_NE(one.find("<MiningTask trainData=\"mine\"><MiningData name=\"mine\""), std::string::npos) << one;
  EXPECT_EQ(one.find("validData"), std::string::npos);
  // A rule task ignores validation data and gets rule settings.
  auto rules = make("");
  ASSERT_EQ(rules->defMiningTask(data("S.TRAIN", "CHAR").c_str(), data("S.VALID", "CHAR").c_str(), kSettings, 0, 0,
                                 0, 2),
            0);
  const std::string rule = text(*rules);
  EXPECT_EQ(rule.find("S.VALID"), std::string::npos);
  EXPECT_NE(rule.find("<RuleSettings></RuleSettings>"), std::string::npos);
}

TEST(MiningTaskTest, FieldTypesMustFitTheirColumns) {
  struct Case {
    const char* fieldType;
    const char* sqlType;
    short expected;
  } cases[] = {
      {"numerical", "CHAR", -2},       {"numerical", "TIMESTAMP", -2}, {"numerical", "SMALLINT", 0},
      {"numerical", "DECIMAL", 0},     {"categorical", "INTEGER", 0},  {"categorical", "BIGINT", 0},
      {"categorical", "REAL", -2},     {"categorical", "FLOAT", -2},   {"categorical", "VARCHAR", 0},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string("<DataMining><MiningTask trainData=\"d\"><MiningData name=\"d\" tableName=\"T\">"
                                        "<Column name=\"A\" alias=\"F\" sqlType=\"") + c.sqlType +
                            "\"/></MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"F\" type=\"" +
                            c.fieldType + "\"/></LogicalDataSpec><RuleSettings/></MiningSettings></MiningTask></DataMining>";
    auto t = make(xml);
    ASSERT_EQ(t->parse(), 0) << xml;
    EXPECT_EQ(t->checkTask(), c.expected) << c.fieldType << " over " << c.sqlType;
    if (c.expected < 0) {
      EXPECT_EQ(t->getErrorMsgId(), 1269);
    }
  }
  // A dangling reference makes the task incomplete.
  auto t = make("<DataMining><MiningTask trainData=\"nosuch\"><MiningData name=\"d\" tableName=\"T\"/><MiningSettings>"
                "<LogicalDataSpec><MiningField name=\"F\" type=\"numerical\"/></LogicalDataSpec><RuleSettings/>"
                "</MiningSettings></MiningTask></DataMining>");
  ASSERT_EQ(t->parse(), 0);
  EXPECT_EQ(t->checkTask(), -2);
  EXPECT_EQ(t->getErrorMsgId(), 1268);
}

} // namespace
