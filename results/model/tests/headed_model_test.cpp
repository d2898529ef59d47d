// Tests of the headed model: the getters by model type, the logical data specification, the lazy
// members (type and name of a stored model answered without inflating), the buffers, the file
// writers and a table row of a real database file (same bytes back, trailing bytes kept, a failed
// write keeping the old model), and the vekmodel tool over fixture documents of every kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/whole_file.h"
#include "db/records/tests/orx_fixture.h"
#include "results/model/dom_document.h"
#include "results/model/tests/headed_model_test_support.h"
#include "xmldoc/model_locator.h"

using namespace headedtest;
using namespace modeltest;

namespace {

class HeadedModelTest : public MessageInstanceTest {
protected:
  std::unique_ptr<VEKHeadedModel> load(const std::string& pmml) {
    short rc = 0;
    auto m = fromBytes(rc, pmml);
    EXPECT_EQ(rc, 0);
    return m;
  }
};

std::string tree(const std::string& cells, int n) {
  return "<PMML version=\"2.0\"><TreeModel modelName=\"t\"><Extension><X-ConfusionMatrix>" + cells +
         "</X-ConfusionMatrix></Extension><MiningSchema><MiningField name=\"C\" usageType=\"predicted\"/>"
         "</MiningSchema></TreeModel></PMML>" + std::string(n, ' ');
}

TEST_F(HeadedModelTest, ErrorRateFromTheConfusionMatrix) {
  struct Case {
    std::string cells;
    int missing;
    double rate;
  } cases[] = {
      {"<Array n=\"2\" type=\"int\">40 10</Array><Array n=\"2\" type=\"int\">5 45</Array>", 0, 15.0},
      {"<Array n=\"3\" type=\"int\">1 2 3</Array><Array n=\"2\" type=\"int\">4 5</Array>", 1, 0}, // five cells
      {"<Array n=\"2\" type=\"int\">0 0</Array><Array n=\"2\" type=\"int\">0 0</Array>", 1, 0},  // nothing counted
  };
  for (const Case& c : cases) {
    auto m = load(tree(c.cells, 0));
    double rate = 0;
    int missing = -1;
    EXPECT_EQ(m->getErrorRate(rate, missing), 0);
    EXPECT_EQ(missing, c.missing) << c.cells;
    if (!c.missing) {
      EXPECT_DOUBLE_EQ(rate, c.rate);
    }
  }
}

TEST_F(HeadedModelTest, GettersAnswerOnlyForTheirTypes) {
  short rc = 0;
  auto clustering = fromFile(rc, fixture("clustering_2_0_demographic.xml"));
  ASSERT_EQ(rc, 0);
  long number = 0;
  int missing = 0;
  VEKString text;
  EXPECT_EQ(clustering->getNumberOfClusters(number, missing), 0);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(clustering->getClusterName(2, text, missing), 0);
  EXPECT_STREQ(text.c_str(), "Families");
  EXPECT_EQ(clustering->getClusterName(3, text, missing), 0); // a Cluster without a name
  EXPECT_EQ(missing, 1);
  for (long bad : {0L, 4L}) {
    EXPECT_EQ(clustering->getClusterName(bad, text, missing), -2);
    EXPECT_EQ(lastMessage(*clustering), 1822);
  }
  EXPECT_EQ(clustering->getNumberOfAssocRules(number, missing), 0);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(clustering->getTargetField(text, missing), 0);
  EXPECT_EQ(missing, 1);

  auto rules = fromFile(rc, fixture("association_2_0_rules.xml"));
  EXPECT_EQ(rules->getTargetField(text, missing), 0);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(rules->getNumberOfClusters(number, missing), 0);
  EXPECT_EQ(missing, 1);

  // A linear regression always names its target: the scanner refuses one without (1824), so the
  // getter's own message 1825 concerns models built from results only.
  auto regression = fromFile(rc, fixture("regression_1_1_linear.xml"));
  EXPECT_EQ(regression->getTargetField(text, missing), 0);
  EXPECT_STREQ(text.c_str(), "price");

  // Other tools' PMML 3.x and 4.x regressions name their target in the mining schema only.
  for (const char* file : {"regression_3_2_untargeted.xml", "regression_4_4_logit_bare.xml"}) {
    SCOPED_TRACE(file);
    auto other = fromFile(rc, fixture(file));
    ASSERT_EQ(rc, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getTargetField(text, missing), 0);
    EXPECT_EQ(missing, 0);
    EXPECT_STREQ(text.c_str(), std::string(file).find("logit") != std::string::npos ? "default" : "sales");
  }
}

TEST_F(HeadedModelTest, LogicalDataSpecOfTheActiveFieldsIsKept) {
  auto m = load("<PMML version=\"2.0\"><DataDictionary><DataField name=\"a\" displayName=\"Alter\" "
                "optype=\"continuous\"/><DataField name=\"b\" optype=\"categorical\"/><DataField name=\"c\" "
                "optype=\"continuous\"/><DataField name=\"d\" optype=\"continuous\"/></DataDictionary>"
                "<ClusteringModel modelName=\"m\" modelClass=\"centerBased\" numberOfClusters=\"0\"><MiningSchema><MiningField name=\"a\"/>"
                "<MiningField name=\"b\"/><MiningField name=\"c\" usageType=\"supplementary\"/>"
                "<MiningField name=\"d\" usageType=\"predicted\"/></MiningSchema></ClusteringModel></PMML>");
  VEKString first, second;
  ASSERT_EQ(m->getLogicalDataSpec(first), 0);
  EXPECT_STREQ(first.c_str(), "<DataMining><LogicalDataSpec><MiningField name=\"Alter\" type=\"numerical\">"
                              "</MiningField><MiningField name=\"b\" type=\"categorical\"></MiningField>"
                              "</LogicalDataSpec></DataMining>");
  ASSERT_EQ(m->getLogicalDataSpec(second), 0);
  EXPECT_STREQ(second.c_str(), first.c_str());
}

TEST_F(HeadedModelTest, StoredModelAnswersTypeAndNameFromItsHeader) {
  short rc = 0;
  auto source = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(rc, 0);
  const std::string stored = storedBytes(*source);
  auto m = fromBytes(rc, stored, nullptr, 0);
  ASSERT_EQ(rc, 0);
  VEK_ResultType type = VEK_RT_NONE;
  VEKString name;
  int missing = 1;
  EXPECT_EQ(m->getType(type), 0);
  EXPECT_EQ(m->getName(name, missing), 0);
  EXPECT_EQ(type, VEK_RT_TREE_CLASSIFICATION);
  EXPECT_STREQ(name.c_str(), "Credit risk tree");
  EXPECT_EQ(m->getPMMLText(), nullptr); // still compressed
  double version = 0;
  EXPECT_EQ(m->getPMMLVersion(version), 0);
  EXPECT_DOUBLE_EQ(version, 2.0);
  EXPECT_NE(m->getPMMLText(), nullptr);
}

// A stored model's text handed over for one parse goes once the document is made, and comes back
// whole when it is asked for again; a model without stored PMML keeps its only copy.
TEST_F(HeadedModelTest, TextForOneParseGoesAfterTheParseAndIsInflatedAgain) {
  short rc = 0;
  auto source = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(rc, 0);
  const std::string text = textUTF8(*source);
  const std::string stored = storedBytes(*source);
  auto m = fromBytes(rc, stored, nullptr, 0);
  ASSERT_EQ(rc, 0);
  VEKDMemData once;
  ASSERT_EQ(m->getPMMLUTF16BEForOneParse(once), 0);
  ASSERT_NE(once.release, nullptr);
  VEKLangContext context;
  context.isUTF16BE = 1;
  VEKDOMDocument document;
  ASSERT_GE(VEKDOMDocument::parseDocumentReadOnly(once, &context, document), 0);
  EXPECT_TRUE(document.getUniqueElementByTagName("TreeModel"));
  EXPECT_EQ(m->getPMMLText(), nullptr);
  EXPECT_EQ(textUTF8(*m), text);

  auto plain = load(tree("", 0));
  ASSERT_EQ(plain->getPMMLUTF16BEForOneParse(once), 0);
  EXPECT_EQ(once.release, nullptr);
  EXPECT_NE(plain->getPMMLText(), nullptr);
}

// A large text handed over for one parse gives its pages back as the parser reads them: the document
// still holds every element (those read before a page went and those after), and the text goes and
// comes back whole afterwards, also when the parse fails at the end (after pages went).
TEST_F(HeadedModelTest, LargeTextForOneParseIsReadWholeAndComesBackAfterwards) {
  std::string many;
  const int count = 40000;
  for (int i = 0; i < count; ++i)
    many += "<X v=\"" + std::to_string(i) + "\"/>";
  const std::string text = "<PMML version=\"2.0\"><TreeModel modelName=\"t\"><Extension>" + many +
                           "</Extension><MiningSchema><MiningField name=\"C\" usageType=\"predicted\"/>"
                           "</MiningSchema></TreeModel></PMML>";
  short rc = 0;
  auto source = fromBytes(rc, text);
  ASSERT_EQ(rc, 0);
  const std::string stored = storedBytes(*source);
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged at the end" : "whole");
    auto m = fromBytes(rc, stored, nullptr, 0);
    ASSERT_EQ(rc, 0);
    const std::string before = textUTF8(*m);
    VEKDMemData once;
    ASSERT_EQ(m->getPMMLUTF16BEForOneParse(once), 0);
    ASSERT_NE(once.release, nullptr);
    ASSERT_GT(once.length, 1L << 20);  // pages go in steps far below this
    if (damaged)
      once.data[once.length - 3] = 'X';  // "</PMXL>": the last end tag does not match
    VEKLangContext context;
    context.isUTF16BE = 1;
    VEKDOMDocument document;
    const short parsed = VEKDOMDocument::parseDocumentReadOnly(once, &context, document);
    if (!damaged) {
      ASSERT_GE(parsed, 0);
      DOM_NodeList xs = nullptr;
      ASSERT_EQ(document.getElementsByTagName(document.getDocumentElement(), "X", xs), 0);
      ASSERT_EQ(static_cast<int>(xs->getLength()), count);
      for (int i : {0, 1, count / 2, count - 1}) {
        long v = -1;
        ASSERT_GE(document.getAttributeValue(xs->item(static_cast<XMLSize_t>(i)), "v", v), 0);
        EXPECT_EQ(v, i);
      }
    } else {
      EXPECT_LT(parsed, 0);
    }
    EXPECT_EQ(m->getPMMLText(), nullptr);
    EXPECT_EQ(textUTF8(*m), before);
  }
}

TEST_F(HeadedModelTest, FileRoundTripKeepsTypeNameAndText) {
  TempDir dir("headedfile");
  short rc = 0;
  auto m = fromFile(rc, fixture("neural_3_2_classification.xml"));
  ASSERT_EQ(rc, 0);
  const std::string path = dir.file("model.vek");
  long written = m->copyHeadedModelIntoFile(path.c_str());
  EXPECT_EQ(written, static_cast<long>(storedBytes(*m).size()));
  EXPECT_EQ(readBytes(path), storedBytes(*m));
  auto back = fromFile(rc, path);
  ASSERT_EQ(rc, 0);
  VEK_ResultType a = VEK_RT_NONE, b = VEK_RT_NONE;
  VEKString na, nb;
  int missing = 0;
  m->getType(a);
  back->getType(b);
  m->getName(na, missing);
  back->getName(nb, missing);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(na.c_str(), nb.c_str());
  EXPECT_EQ(textUTF8(*back), textUTF8(*m));

  // A write that cannot happen keeps the file that was there.
  const std::string pmmlPath = dir.file("model.pmml");
  EXPECT_GT(m->copyPMMLIntoFile(pmmlPath.c_str()), 0);
  EXPECT_EQ(m->copyPMMLIntoFile((dir.file("missing") + "/x.pmml").c_str()), -2);
  EXPECT_EQ(lastMessage(*m), 1801);
  auto pmml = fromFile(rc, pmmlPath);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(textUTF8(*pmml), textUTF8(*m));
}

// Another user of the output's folder moves the new file away and plants a link to a file of theirs
// under its name before the rename (played through the writer's test hook): neither writer puts the
// link in place, both say so (its own return value, message 1801), and output and target keep their bytes.
std::string plantedFolder;
void plantLinkUnderTheNewFile(const char* temporary) {
  ASSERT_EQ(std::rename(temporary, (plantedFolder + "/moved").c_str()), 0);
  ASSERT_EQ(::symlink("target.txt", temporary), 0);
}

TEST_F(HeadedModelTest, ANewFileSwappedForALinkBeforeItsRenameIsNotPutInPlace) {
  TempDir dir("headedswap");
  plantedFolder = dir.path;
  short rc = 0;
  auto m = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(rc, 0);
  for (const bool pmml : {false, true}) {
    std::ofstream(dir.file("out")) << "old";
    std::ofstream(dir.file("target.txt")) << "keep";
    vekReplaceFileBeforeRename = plantLinkUnderTheNewFile;
    const long written = pmml ? m->copyPMMLIntoFile(dir.file("out").c_str())
                              : m->copyHeadedModelIntoFile(dir.file("out").c_str());
    vekReplaceFileBeforeRename = nullptr;
    EXPECT_EQ(written, VEKHeadedModel::kNewFileTakenAway) << pmml;
    EXPECT_EQ(lastMessage(*m), 1801) << pmml;
    struct stat s;
    ASSERT_EQ(::lstat(dir.file("out").c_str(), &s), 0);
    EXPECT_TRUE(S_ISREG(s.st_mode)) << pmml;
    EXPECT_EQ(readBytes(dir.file("out")), "old") << pmml;
    EXPECT_EQ(readBytes(dir.file("target.txt")), "keep") << pmml;
    for (const std::string& name : dir.files())
      if (name != "out" && name != "target.txt")
        ::unlink(dir.file(name.c_str()).c_str());
  }
}

// The same swap after the writer's check, right before its rename: the rename puts the link in the
// output's place, and neither writer reports that as written (message 1801); the link's target keeps
// its bytes.
TEST_F(HeadedModelTest, AnOutputSwappedForALinkAtTheRenameIsNotReportedAsWritten) {
  TempDir dir("headedlate");
  plantedFolder = dir.path;
  short rc = 0;
  auto m = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(rc, 0);
  for (const bool pmml : {false, true}) {
    for (const std::string& name : dir.files())
      ::unlink(dir.file(name.c_str()).c_str());
    std::ofstream(dir.file("out")) << "old";
    std::ofstream(dir.file("target.txt")) << "keep";
    vekReplaceFileAfterCheck = plantLinkUnderTheNewFile;
    const long written = pmml ? m->copyPMMLIntoFile(dir.file("out").c_str())
                              : m->copyHeadedModelIntoFile(dir.file("out").c_str());
    vekReplaceFileAfterCheck = nullptr;
    EXPECT_EQ(written, VEKHeadedModel::kOutputNotTheFileWritten) << pmml;
    EXPECT_EQ(lastMessage(*m), 1801) << pmml;
    EXPECT_EQ(readBytes(dir.file("target.txt")), "keep") << pmml;
  }
}

TEST_F(HeadedModelTest, TrailingBytesSurviveTheNextWrite) {
  auto m = load(tree("", 0));
  std::string stored = storedBytes(*m) + "TAIL";
  short rc = 0;
  auto back = fromBytes(rc, stored);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(back->getHeadedModelLength(), static_cast<long>(stored.size()));
  EXPECT_EQ(storedBytes(*back), stored);
}

// ---- table rows ----

class HeadedModelRowTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    run("CREATE DISTINCT TYPE DM_CLASMODEL AS BLOB(10M) WITH COMPARISONS");
    run("CREATE TABLE MODELS (ID VARCHAR(40) NOT NULL, MODEL DM_CLASMODEL, OWNER VARCHAR(8))");
    locator.setTableName("MODELS");
    locator.setModelCol("MODEL");
    locator.setIdCol("ID");
    locator.setId("tree1");
  }
  std::unique_ptr<VEKHeadedModel> fromRow() {
    short rc = 0;
    VEKLocale english(new icu::Locale("en", "US"));
    auto m = std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", db.get(), &locator);
    lastRc = rc;
    return m;
  }
  VEKXMLModelLocator locator;
  short lastRc = 0;
};

TEST_F(HeadedModelRowTest, ARowGivesBackTheBytesWritten) {
  short rc = 0;
  auto m = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(rc, 0);
  const std::string stored = storedBytes(*m);
  EXPECT_EQ(m->copyHeadedModelIntoDb(db.get(), &locator), static_cast<long>(stored.size()));
  auto back = fromRow();
  ASSERT_EQ(lastRc, 0);
  EXPECT_EQ(storedBytes(*back), stored);
  double rate = 0;
  int missing = 1;
  EXPECT_EQ(back->getErrorRate(rate, missing), 0);
  EXPECT_DOUBLE_EQ(rate, 16.40625);

  // A model read from a row, trailing bytes and all, is written again as it was read (32 KB and more).
  std::string big = stored + std::string(40000, 'x');
  auto withTail = fromBytes(rc, big);
  locator.setId("tree2");
  EXPECT_EQ(withTail->copyHeadedModelIntoDb(db.get(), &locator), static_cast<long>(big.size()));
  EXPECT_EQ(storedBytes(*fromRow()), big);
}

TEST_F(HeadedModelRowTest, PMMLTextInARowIsReadAsPlainPMML) {
  run("CREATE TABLE DOCS (ID VARCHAR(40) NOT NULL, DOC BLOB(1M))");
  locator.setTableName("DOCS");
  locator.setModelCol("DOC");
  short rc = 0;
  auto m = fromFile(rc, fixture("association_2_1_baskets.xml"));
  VEKDMemData text;
  ASSERT_EQ(m->getPMMLInBuffer(text), 0);
  EXPECT_EQ(m->copyPMMLIntoDb(db.get(), &locator), text.length);
  auto back = fromRow();
  ASSERT_EQ(lastRc, 0);
  // The same document; its declaration now names the code page the text was written in.
  const std::string read = textUTF8(*back), written = textUTF8(*m);
  EXPECT_EQ(read.substr(read.find("?>")), written.substr(written.find("?>")));
  EXPECT_NE(read.find("encoding=\"UTF-8\""), std::string::npos);
  VEKString name;
  int missing = 1;
  EXPECT_EQ(back->getName(name, missing), 0);
  EXPECT_STREQ(name.c_str(), "Körbe");
}

TEST_F(HeadedModelRowTest, AFailedWriteKeepsTheOldModel) {
  short rc = 0;
  auto first = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_GT(first->copyHeadedModelIntoDb(db.get(), &locator), 0);
  // No two rows may hold the same model, and another row holds the second model already: its write
  // into the first row fails, and that row keeps its old model.
  run("CREATE TABLE STRICT (ID VARCHAR(40) NOT NULL, MODEL DM_CLASMODEL, OWNER VARCHAR(8) NOT NULL)");
  run("CREATE UNIQUE INDEX STRICTMODEL ON STRICT (MODEL)");
  run("INSERT INTO STRICT SELECT ID, MODEL, 'me' FROM MODELS");
  run("INSERT INTO STRICT (ID, OWNER) VALUES ('taken', 'you')");
  locator.setTableName("STRICT");
  const std::string old = storedBytes(*fromRow());
  auto second = fromFile(rc, fixture("tree_4_0_weka.xml"));
  VEKXMLModelLocator taken = locator;
  taken.setId("taken");
  ASSERT_GT(second->copyHeadedModelIntoDb(db.get(), &taken), 0);
  EXPECT_EQ(second->copyHeadedModelIntoDb(db.get(), &locator), -2);
  EXPECT_NE(second->getErrorMsgId(), 0);
  EXPECT_EQ(storedBytes(*fromRow()), old);
}

TEST_F(HeadedModelRowTest, MissingRowsAndIncompleteLocatorsGiveTheirMessages) {
  auto none = fromRow();
  EXPECT_LT(lastRc, 0);
  EXPECT_NE(none->getErrorMsgId(), 0);
  VEKXMLModelLocator incomplete;
  incomplete.setTableName("MODELS");
  short rc = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel m(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", db.get(), &incomplete);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(m.getErrorMsgId(), 1804);
  auto plain = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  EXPECT_EQ(plain->copyHeadedModelIntoDb(db.get(), &incomplete), -15);
  EXPECT_EQ(plain->copyPMMLIntoDb(db.get(), &incomplete), -15);
}

// ---- the tool ----

std::string run(const std::string& arguments) {
  std::string command = std::string(VEKMODEL_PATH) + " " + arguments + " 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
    out.append(buffer, n);
  pclose(p);
  return out;
}

TEST(VekModelTool, ConvertThenInfoAnswersAsThePMML) {
  TempDir dir("vekmodeltool");
  // Each model's kind: the stored code with the kind's name beside it.
  const struct {
    const char* kind;
    const char* type;
  } models[] = {{"association_2_0_rules", "1 (association rules)"},
                {"association_2_1_baskets", "1 (association rules)"},
                {"clustering_2_0_demographic", "10 (demographic clustering)"},
                {"clustering_4_1_center", "13 (neural, centre-based clustering)"},
                {"neural_3_2_classification", "7 (neural classification)"},
                {"neural_4_4_regression", "18 (neural prediction)"},
                {"rbf_2_0_prediction", "16 (radial-basis-function prediction)"},
                {"regression_1_1_linear", "24 (linear regression)"},
                {"regression_3_0_logistic", "31 (logistic regression)"},
                {"tree_2_0_confusion", "4 (tree classification)"},
                {"tree_4_0_weka", "4 (tree classification)"}};
  for (const auto& model : models) {
    const char* kind = model.kind;
    const std::string pmml = fixture(std::string(kind) + ".xml");
    const std::string stored = dir.file((std::string(kind) + ".vek").c_str());
    const std::string back = dir.file((std::string(kind) + ".pmml").c_str());
    const std::string expected = run("info '" + pmml + "'");
    EXPECT_EQ(expected.rfind(std::string("type: ") + model.type + "\n", 0), 0u) << kind << "\n" << expected;
    EXPECT_EQ(expected.find("(error)"), std::string::npos) << expected;
    run("convert '" + pmml + "' '" + stored + "'");
    EXPECT_EQ(run("info '" + stored + "'"), expected) << kind;
    run("pmml '" + stored + "' '" + back + "'");
    EXPECT_EQ(run("info '" + back + "'"), expected) << kind;
  }
  const std::string clustering = run("info '" + fixture("clustering_2_0_demographic.xml") + "'");
  EXPECT_NE(clustering.find("cluster 2: Families\n"), std::string::npos) << clustering;
  EXPECT_NE(run("info /nonexistent/file").find("E 1801"), std::string::npos);
  EXPECT_NE(run("info").find("usage"), std::string::npos);
}

// Help is asked for with success; a well-formed document that is no model fails the info with its
// message on standard error, and nothing is listed.
TEST(VekModelTool, HelpSucceedsAndADocumentThatIsNoModelFails) {
  TempDir dir("vekmodelhelp");
  const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  auto status = [&](const std::string& arguments) {
    const std::string command = std::string(VEKMODEL_PATH) + " " + arguments + " > " + out + " 2> " + err;
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  for (const char* word : {"--help", "-h"}) {
    EXPECT_EQ(status(word), 0) << word;
    EXPECT_EQ(readBytes(out).rfind("usage: vekmodel", 0), 0u) << word;
    EXPECT_EQ(readBytes(err), "") << word;
  }
  const std::string notPmml = dir.file("task.xml");
  std::ofstream(notPmml) << "<DataMining type=\"DM_Task\"><MiningTask name=\"t\"/></DataMining>";
  EXPECT_EQ(status("info '" + notPmml + "'"), 2);
  EXPECT_EQ(readBytes(out), "");
  EXPECT_NE(readBytes(err).find("E 1830"), std::string::npos) << readBytes(err);
  // The message says why: the document is XML, but of another kind.
  EXPECT_NE(readBytes(err).find("well-formed XML but not PMML"), std::string::npos) << readBytes(err);
  // A word written as an option is refused wherever it stands, with the usage on standard error.
  for (const std::string& arguments :
       {std::string("--bogus"), std::string("info --help"), std::string("info -x"), "-h info '" + notPmml + "'",
        // A row address that leaves a part out names no row, and no file either.
        std::string("info row:/MINING.MODELS/MODEL/ID/m1"), std::string("info row:DB//MODEL/ID/m1"),
        std::string("info row:DB/T/MODEL/ID/"), std::string("info row:DB/T/MODEL"),
        "convert '" + notPmml + "' row:/T/MODEL/ID/m1", "pmml row:DB/T//ID/m1 '" + dir.file("o.pmml") + "'"}) {
    EXPECT_EQ(status(arguments), 2) << arguments;
    EXPECT_EQ(readBytes(out), "") << arguments;
    EXPECT_EQ(readBytes(err).rfind("usage: vekmodel", 0), 0u) << arguments << ": " << readBytes(err);
  }
}

// A plain PMML file is bound only by the size of text a model may take: listing it or writing it out
// as PMML makes no stored model, so it is not held to what a stored model's compressed bytes restore
// (E 1826, "... that its header claims"). A model padded with 40 MiB of blanks inside a tag (80 MiB of
// text, compressing over 1000 to 1) is listed and written out; a stored model of it would be refused
// by every reader, so convert refuses it still. 40 MB of text that is no XML fails as any such text.
TEST(VekModelTool, APlainFileThatCompressesWellIsReadByItsSizeAlone) {
  TempDir dir("vekmodelblanks");
  const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  auto status = [&](const std::string& arguments) {
    const std::string command = std::string(VEKMODEL_PATH) + " " + arguments + " > " + out + " 2> " + err;
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  std::string text = readBytes(fixture("regression_1_1_linear.xml"));
  const std::string at = "<RegressionTable intercept=\"25000\"";
  ASSERT_NE(text.find(at), std::string::npos);
  text.insert(text.find(at) + at.size(), std::string(40u << 20, ' '));
  const std::string blanks = dir.file("blanks.xml");
  std::ofstream(blanks, std::ios::binary) << text;
  text.clear();
  text.shrink_to_fit();
  EXPECT_EQ(status("info '" + blanks + "'"), 0) << readBytes(err);
  EXPECT_EQ(readBytes(out).rfind("type: 24 (linear regression)\n", 0), 0u) << readBytes(out);
  EXPECT_EQ(status("info '" + blanks + "' UTF-8"), 0) << readBytes(err);
  EXPECT_EQ(status("pmml '" + blanks + "' '" + dir.file("back.pmml") + "'"), 0) << readBytes(err);
  EXPECT_NE(readBytes(out).find("bytes written"), std::string::npos) << readBytes(out);
  EXPECT_EQ(status("convert '" + blanks + "' '" + dir.file("stored.vek") + "'"), 2);
  EXPECT_NE(readBytes(err).find("E 1826"), std::string::npos) << readBytes(err);
  EXPECT_NE(access(dir.file("stored.vek").c_str(), F_OK), 0) << "no stored model is written";

  const std::string letters = dir.file("letters.txt");
  std::ofstream(letters, std::ios::binary) << std::string(40000000, 'a');
  EXPECT_EQ(status("info '" + letters + "'"), 2);
  EXPECT_NE(readBytes(err).find("E 1830"), std::string::npos) << readBytes(err);
  EXPECT_EQ(readBytes(err).find("E 1826"), std::string::npos) << readBytes(err);
}

// A stored model whose header reads but whose PMML does not parse fails the tool, and the message
// carries the parser's reason.
TEST(VekModelTool, AStoredModelWhosePMMLDoesNotParseFailsTheInfo) {
  TempDir dir("vekmodelbroken");
  VEKModelContainer c(nullptr);
  std::vector<uint8_t> text = utf16be("<PMML version=\"3.0\"><TreeModel modelName=\"t\"></PMML>");
  ASSERT_EQ(c.setPMMLText(text.data(), text.size()), 0);
  c.setName("t", VEKString::getDefaultConverter());
  c.setModelType(4);
  ASSERT_EQ(c.createHeadedModel(), 0);
  const std::vector<uint8_t> bytes = storedModel(c);
  const std::string stored = dir.file("broken.vek");
  std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  const std::string command = std::string(VEKMODEL_PATH) + " info '" + stored + "' > " + dir.file("out.txt") + " 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::string out = readBytes(dir.file("out.txt"));
  EXPECT_NE(out.find("1830"), std::string::npos) << out;
  EXPECT_NE(out.find("TreeModel"), std::string::npos) << "the parser's reason\n" << out;
}

// ---- where the tool writes ----

// The tool run with arguments: its exit code and what it wrote on standard error.
struct ToolRun {
  int exit = -1;
  std::string err;
};

ToolRun runTool(const TempDir& dir, const std::string& arguments) {
  const std::string err = dir.path + "/.err";
  const std::string command = std::string(VEKMODEL_PATH) + " " + arguments + " > /dev/null 2> '" + err + "'";
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.exit = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = readBytes(err);
  ::unlink(err.c_str());
  return run;
}

// What a folder holds: each name with the kind of the entry, the target of a link or the bytes of a file.
std::map<std::string, std::string> folderState(const TempDir& dir) {
  std::map<std::string, std::string> state;
  for (const std::string& name : dir.files()) {
    const std::string path = dir.file(name.c_str());
    struct stat s;
    if (::lstat(path.c_str(), &s) != 0)
      continue;
    if (S_ISLNK(s.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      state[name] = "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISREG(s.st_mode)) {
      state[name] = "file " + readBytes(path);
    } else {
      state[name] = "kind " + std::to_string(s.st_mode & S_IFMT) + " device " + std::to_string(s.st_rdev);
    }
  }
  return state;
}

// Both writing commands of the tool: the stored model from PMML, and the PMML from the stored model.
struct Writer {
  const char* command;
  const char* input;
};
const Writer kWriters[] = {{"convert", "model.pmml"}, {"pmml", "model.vek"}};

// A folder with a model in both forms (and the stored model's PMML as the tool writes it).
void writeModels(const TempDir& dir) {
  std::ofstream(dir.file("model.pmml"), std::ios::binary) << readBytes(fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(runTool(dir, "convert '" + dir.file("model.pmml") + "' '" + dir.file("model.vek") + "'").exit, 0);
}

// A link planted under the names the tool's new file could start with (the output's name and
// ".vektmp", or ".vektmp" alone) leads
// nowhere: the output is written as a new file beside it, the link and its target stay as they were,
// and no other file is left.
TEST(VekModelTool, APlantedLinkBesideTheOutputIsNotWrittenThrough) {
  for (const Writer& writer : kWriters) {
    TempDir dir("vekmodellink");
    writeModels(dir);
    std::ofstream(dir.file("target.txt")) << "keep";
    ASSERT_EQ(::symlink("target.txt", dir.file("out.vektmp").c_str()), 0);
    ASSERT_EQ(::symlink("target.txt", dir.file(".vektmp").c_str()), 0);
    std::map<std::string, std::string> expected = folderState(dir);
    const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                         dir.file("out") + "'");
    EXPECT_EQ(run.exit, 0) << writer.command << ": " << run.err;
    std::map<std::string, std::string> state = folderState(dir);
    ASSERT_EQ(state.count("out"), 1u) << writer.command;
    EXPECT_EQ(state["out"].rfind("file ", 0), 0u) << writer.command;
    state.erase("out");
    EXPECT_EQ(state, expected) << writer.command;
  }
}

// An output that exists and is not a regular file is refused with a message and exit code 2, and
// left as it was: a pipe, a link (to a file or to nothing), a directory.
TEST(VekModelTool, AnOutputThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  const struct {
    const char* kind;
    int (*make)(const std::string& path);
  } outputs[] = {{"pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600); }},
                 {"link to a file", [](const std::string& path) { return ::symlink("model.pmml", path.c_str()); }},
                 {"dangling link", [](const std::string& path) { return ::symlink("missing", path.c_str()); }},
                 {"directory", [](const std::string& path) { return ::mkdir(path.c_str(), 0700); }}};
  for (const auto& output : outputs) {
    for (const Writer& writer : kWriters) {
      TempDir dir("vekmodelnotfile");
      writeModels(dir);
      ASSERT_EQ(output.make(dir.file("out")), 0) << output.kind;
      const std::map<std::string, std::string> before = folderState(dir);
      const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                           dir.file("out") + "'");
      EXPECT_EQ(run.exit, 2) << output.kind << ", " << writer.command;
      EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << output.kind << ": " << run.err;
      EXPECT_EQ(folderState(dir), before) << output.kind << ", " << writer.command;
    }
  }
}

// A device node is refused alike. Only root can make one; the test makes its own in its folder and
// never touches a device of the system.
TEST(VekModelTool, ADeviceAsOutputIsRefusedAndLeftAsItWas) {
  TempDir dir("vekmodeldevice");
  writeModels(dir);
  // The null device's numbers (1, 3): a node that, written to, would change nothing either.
  if (::mknod(dir.file("out").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
    GTEST_SKIP() << "a device node cannot be made here (not root, or the file system forbids it)";
  const std::map<std::string, std::string> before = folderState(dir);
  for (const Writer& writer : kWriters) {
    const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                         dir.file("out") + "'");
    EXPECT_EQ(run.exit, 2) << writer.command;
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(folderState(dir), before) << writer.command;
  }
}

// A well-formed document that is no PMML is no model to write out or list: pmml and info refuse it
// as convert does (E 1830, exit code 2), and the output named keeps what it held. A document is PMML
// only when its root element is: a PMML element further in (in a page, beside text, followed by a
// model element) makes none.
TEST(VekModelTool, APlainDocumentIsNoModelToWriteOut) {
  const char* const documents[] = {
      "<?xml version=\"1.0\"?><root><a/></root>",
      "<root><PMML version=\"2.0\"/></root>",
      "<html><body><PMML version=\"2.0\"/></body></html>",
      "<root>text <PMML version=\"2.0\"/><TreeModel/></root>",
      "<root xmlns=\"http://www.dmg.org/PMML-4_4\"><PMML version=\"4.4\"><TreeModel/></PMML></root>",
  };
  for (const char* document : documents) {
    TempDir dir("vekmodelplain");
    std::ofstream(dir.file("plain.xml")) << document;
    std::ofstream(dir.file("out")) << "old";
    const std::map<std::string, std::string> before = folderState(dir);
    for (const char* command : {"convert", "pmml", "info"}) {
      const std::string output = std::string(command) == "info" ? "" : " '" + dir.file("out") + "'";
      const ToolRun run = runTool(dir, std::string(command) + " '" + dir.file("plain.xml") + "'" + output);
      EXPECT_EQ(run.exit, 2) << command << " of " << document;
      EXPECT_NE(run.err.find("E 1830"), std::string::npos) << command << " of " << document << ": " << run.err;
      EXPECT_EQ(folderState(dir), before) << command << " of " << document;
    }
  }
}

// A document that holds no model (no model element, or none of a kind the system knows) is of no use
// as a stored model or as its PMML: convert and pmml refuse it as the model imports do (E 8902, exit
// code 2), read from a PMML file or from a stored model made of it, and the output named keeps what
// it held, or is not made.
TEST(VekModelTool, ADocumentThatHoldsNoModelIsNotWrittenOut) {
  const char* const documents[] = {
      "<PMML version=\"2.0\"/>",
      "<?xml version=\"1.0\"?><PMML version=\"2.0\"><Header/><DataDictionary numberOfFields=\"1\">"
      "<DataField name=\"a\" optype=\"continuous\"/></DataDictionary></PMML>",
      "<PMML version=\"4.4\"><NaiveBayesModel functionName=\"classification\"/></PMML>",
  };
  const Writer writers[] = {{"convert", "in.pmml"}, {"convert", "in.vek"}, {"pmml", "in.pmml"}, {"pmml", "in.vek"}};
  for (const char* document : documents) {
    TempDir dir("vekmodelnomodel");
    std::ofstream(dir.file("in.pmml")) << document;
    VEKModelContainer c(nullptr);
    const std::vector<uint8_t> text = utf16be(document);
    ASSERT_EQ(c.setPMMLText(text.data(), text.size()), 0);
    ASSERT_EQ(c.createHeadedModel(), 0);
    const std::vector<uint8_t> bytes = storedModel(c);
    std::ofstream(dir.file("in.vek"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(dir.file("out")) << "old";
    const std::map<std::string, std::string> before = folderState(dir);
    for (const Writer& writer : writers) {
      for (const char* output : {"out", "new"}) {
        const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                             dir.file(output) + "'");
        const std::string what = std::string(writer.command) + " " + writer.input + " to " + output + " of " + document;
        EXPECT_EQ(run.exit, 2) << what;
        EXPECT_NE(run.err.find("E 8902"), std::string::npos) << what << ": " << run.err;
        EXPECT_EQ(folderState(dir), before) << what;
      }
    }
  }
}

// Into a table row alike: the row's model stays as it was, and no row is made.
TEST_F(HeadedModelRowTest, TheToolWritesNoDocumentThatHoldsNoModelIntoARow) {
  short rc = 0;
  auto model = fromFile(rc, fixture("tree_2_0_confusion.xml"));
  ASSERT_EQ(rc, 0);
  ASSERT_GT(model->copyHeadedModelIntoDb(db.get(), &locator), 0);
  const std::string old = storedBytes(*fromRow());
  TempDir dir("vekmodelnomodelrow");
  std::ofstream(dir.file("in.pmml")) << "<PMML version=\"2.0\"/>";
  for (const char* command : {"convert", "pmml"}) {
    for (const char* id : {"tree1", "new"}) {
      const ToolRun run = runTool(dir, std::string(command) + " '" + dir.file("in.pmml") +
                                           "' row:TESTDB/MODELS/MODEL/ID/" + id);
      EXPECT_EQ(run.exit, 2) << command << " into " << id;
      EXPECT_NE(run.err.find("E 8902"), std::string::npos) << command << " into " << id << ": " << run.err;
    }
  }
  EXPECT_EQ(storedBytes(*fromRow()), old);
  locator.setId("new");
  fromRow();
  EXPECT_LT(lastRc, 0) << "a row was made";
}

// An output that is replaced keeps its permission bits, a private file stays private; a new output
// has mode 0666 less the umask, as any new file. Nothing else is left in the folder.
TEST(VekModelTool, AReplacedOutputKeepsItsModeAndANewOneTakesTheUmask) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const Writer& writer : kWriters) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
      TempDir dir("vekmodelmode");
      writeModels(dir);
      std::ofstream(dir.file("out")) << "s";
      ASSERT_EQ(::chmod(dir.file("out").c_str(), mode), 0);
      const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                           dir.file("out") + "'");
      EXPECT_EQ(run.exit, 0) << writer.command << ": " << run.err;
      struct stat s;
      ASSERT_EQ(::stat(dir.file("out").c_str(), &s), 0);
      EXPECT_EQ(s.st_mode & 07777, mode) << writer.command;
      EXPECT_NE(readBytes(dir.file("out")), "s") << writer.command;
      EXPECT_EQ(dir.files().size(), 3u) << writer.command;  // model.pmml, model.vek, out
    }
    TempDir dir("vekmodelnewmode");
    writeModels(dir);
    const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                         dir.file("out") + "'");
    EXPECT_EQ(run.exit, 0) << writer.command << ": " << run.err;
    struct stat s;
    ASSERT_EQ(::stat(dir.file("out").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0666 & ~mask) << writer.command;
  }
}

// An output whose name is as long as a name may be (255 bytes) is written, and replaced: the new
// file's name does not grow from it.
TEST(VekModelTool, AnOutputNamedAsLongAsANameMayBeIsWritten) {
  for (const Writer& writer : kWriters) {
    TempDir dir("vekmodellongname");
    writeModels(dir);
    const std::string name(255, 'o');
    for (const char* round : {"new", "replaced"}) {
      const ToolRun run = runTool(dir, std::string(writer.command) + " '" + dir.file(writer.input) + "' '" +
                                           dir.file(name.c_str()) + "'");
      EXPECT_EQ(run.exit, 0) << writer.command << ", " << round << ": " << run.err;
      std::map<std::string, std::string> state = folderState(dir);
      EXPECT_EQ(state.count(name), 1u) << writer.command << ", " << round;
      EXPECT_EQ(state.size(), 3u) << writer.command << ", " << round;
    }
  }
}

} // namespace
