// Models in and out of the database through SQL: PMML files imported from below the administrator's
// import directory (and nothing outside it), PMML texts imported from a value, the PMML exported again,
// and what a stored model tells of itself. The value-result capacity rules are driven on the entries
// directly, where a result's capacity can be set.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "common/tests/test_support.h"
#include "results/tests/model_tool_support.h"
#include "scoring/model_io.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using scoring_test::fileText;
using scoring_test::replaced;

std::string fixture(const char* name) { return fileText(std::string(VEK_MODEL_FIXTURES) + "/" + name); }

class ModelIoTest : public scoring_test::ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    char pattern[] = "/tmp/vekimportXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    importDir = pattern;
    ASSERT_EQ(setenv(kVEKImportDirVariable, importDir.c_str(), 1), 0);
    write("tree.xml", fixture("tree_2_0_confusion.xml"));
  }
  void TearDown() override {
    unsetenv(kVEKImportDirVariable);
    (void)std::system(("rm -rf '" + importDir + "'").c_str());
    ScoringTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(importDir + "/" + name, std::ios::binary) << text;
  }
  //! The first column of a query's first row, or "ERROR" with last holding the diagnostic.
  std::string value(const std::string& query) {
    SQLRETURN rc = SQL_SUCCESS;
    std::vector<std::string> values = column(query, &rc);
    if (rc == SQL_ERROR || values.empty())
      return "ERROR";
    return values[0];
  }
  std::string importDir;
};

TEST_F(ModelIoTest, AnImportedPmmlFileIsAStoredModelThatTellsItsAttributes) {
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('tree.xml'))");
  run(("INSERT INTO MODELS VALUES (2, VEKMX.DM_impClasFile('" + importDir + "/tree.xml', 'UTF-8'))").c_str());
  for (const char* id : {"1", "2"}) {
    const std::string where = std::string(" FROM MODELS WHERE ID = ") + id;
    EXPECT_EQ(value("SELECT VEKMX.DM_getModelKind(MODEL)" + where), "4") << id;
    EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlName(MODEL)" + where), "Credit risk tree") << id;
    EXPECT_EQ(value("SELECT VEKMX.DM_getClasTarget(MODEL)" + where), "RISK") << id;
    EXPECT_EQ(std::stod(value("SELECT VEKMX.DM_getClasCostRate(MODEL)" + where)), 0.1875) << id;
  }
  // The exported text imports again into the same model.
  const std::string exported = value("SELECT VEKMX.DM_expClasModel(MODEL) FROM MODELS WHERE ID = 1");
  EXPECT_NE(exported.find("<TreeModel"), std::string::npos) << exported;
  write("again.xml", exported);
  run("INSERT INTO MODELS VALUES (3, VEKMX.DM_impClasFile('again.xml'))");
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlName(MODEL) FROM MODELS WHERE ID = 3"), "Credit risk tree");
  EXPECT_EQ(value("SELECT VEKMX.DM_expClasModel(MODEL) FROM MODELS WHERE ID = 3"), exported);
  // The PMML text itself, as a value.
  run(("INSERT INTO MODELS VALUES (4, VEKMX.DM_impClasModel('" + replaced(exported, "'", "''") + "'))").c_str());
  EXPECT_EQ(value("SELECT VEKMX.DM_getModelKind(MODEL) FROM MODELS WHERE ID = 4"), "4");
  // A null file name or model gives a null result and no error.
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlName(CAST(NULL AS VEKMX.DM_CLASMODEL)) FROM MODELS WHERE ID = 1"), "-");
}

TEST_F(ModelIoTest, TheDataSpecificationAndTheTaskOfAModel) {
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('tree.xml'))");
  const std::string spec = value("SELECT VEKMX.DM_getClasMdlSpec(MODEL) FROM MODELS WHERE ID = 1");
  EXPECT_NE(spec.find("LogicalDataSpec"), std::string::npos) << spec;
  EXPECT_NE(spec.find("AGE"), std::string::npos) << spec;
  const std::string task = value("SELECT VEKMX.DM_getClasTask(MODEL) FROM MODELS WHERE ID = 1");
  EXPECT_NE(task.find("ClasTarget"), std::string::npos) << task;
  // A model without a build task has none: a null result and no error.
  write("notask.xml", replaced(fixture("tree_2_0_confusion.xml"),
                               "<![CDATA[<ClasSettings name=\"risk\"><ClasTarget name=\"RISK\"/></ClasSettings>]]>", ""));
  run("INSERT INTO MODELS VALUES (2, VEKMX.DM_impClasFile('notask.xml'))");
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasTask(MODEL) FROM MODELS WHERE ID = 2"), "-") << last.text;
}

// A model of thousands of fields: its data specification names every active field once, in the order
// of the data dictionary, by its display name where it has one, numerical for a continuous field and
// for a categorical one marked numeric, categorical for the rest. Two fields of one name, or a field of
// another kind, leave no specification but the message that says why.
TEST_F(ModelIoTest, TheDataSpecificationOfAWideModelNamesEveryActiveFieldInOrder) {
  const int fields = 3000;
  std::string dictionary, schema, expected = "<DataMining><LogicalDataSpec>";
  for (int f = 0; f < fields; ++f) {
    const std::string name = "F" + std::to_string(f);
    const bool shown = f % 7 == 3, supplementary = f % 11 == 5;
    static const char* const kinds[] = {"optype=\"continuous\"/>", "optype=\"categorical\"/>",
                                        "optype=\"continuous\"><Value value=\"1\"/></DataField>",
                                        "optype=\"categorical\" x-isNumeric=\"1\"/>"};
    dictionary += "<DataField name=\"" + name + "\" " + (shown ? "displayName=\"Shown " + name + "\" " : "") +
                  kinds[f % 4];
    schema += "<MiningField name=\"" + name + "\"" + (supplementary ? " usageType=\"supplementary\"" : "") + "/>";
    if (!supplementary)
      expected += "<MiningField name=\"" + (shown ? "Shown " + name : name) + "\" type=\"" +
                  (f % 4 == 1 ? "categorical" : "numerical") + "\"></MiningField>";
  }
  expected += "</LogicalDataSpec></DataMining>";
  const auto model = [&](const std::string& extraField) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>" + dictionary +
           extraField + "<DataField name=\"RISK\" optype=\"categorical\"><Value value=\"good\"/><Value value=\"bad\"/>"
           "</DataField></DataDictionary><TreeModel modelName=\"wide\" functionName=\"classification\"><MiningSchema>" +
           schema + "<MiningField name=\"RISK\" usageType=\"predicted\"/></MiningSchema><Node score=\"good\" "
           "recordCount=\"10\"><True/></Node></TreeModel></PMML>";
  };
  write("wide.xml", model(""));
  write("twice.xml", model("<DataField name=\"again\" displayName=\"Shown F3\" optype=\"continuous\"/>"));
  write("ordinal.xml", model("<DataField name=\"rank\" optype=\"ordinal\"/>"));
  for (const char* file : {"wide.xml", "twice.xml", "ordinal.xml"})
    run(("INSERT INTO MODELS VALUES (" + std::to_string(file[0]) + ", VEKMX.DM_impClasFile('" + file + "'))").c_str());
  // Read in pieces shorter than a fetched value, each within the value (a substring past its end is
  // refused). The function's result holds the text with its terminating NUL, and LENGTH counts bytes.
  EXPECT_EQ(value("SELECT LENGTH(VEKMX.DM_getClasMdlSpec(MODEL)) FROM MODELS WHERE ID = " + std::to_string('w')),
            std::to_string(expected.size() + 1));
  std::string spec;
  for (size_t at = 1; at <= expected.size(); at += 30000) {
    const size_t length = std::min<size_t>(30000, expected.size() + 1 - at);
    const std::string piece = value("SELECT SUBSTR(VEKMX.DM_getClasMdlSpec(MODEL), " + std::to_string(at) + ", " +
                                    std::to_string(length) + ") FROM MODELS WHERE ID = " + std::to_string('w'));
    ASSERT_NE(piece, "ERROR") << last.text;
    spec += piece;
  }
  EXPECT_EQ(spec, expected);
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlSpec(MODEL) FROM MODELS WHERE ID = " + std::to_string('t')), "ERROR");
  EXPECT_NE(last.text.find("1200"), std::string::npos) << last.text;
  EXPECT_NE(last.text.find("Shown F3"), std::string::npos) << last.text;
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlSpec(MODEL) FROM MODELS WHERE ID = " + std::to_string('o')), "ERROR");
  EXPECT_NE(last.text.find("1222"), std::string::npos) << last.text;
  // The model tool lists the same specification.
  EXPECT_NE(modelInfo(importDir + "/wide.xml").find("logical data specification: " + expected + "\n"),
            std::string::npos);
}

TEST_F(ModelIoTest, AModelNameIsCutTo255CharactersAndAClusteringModelIsNoClassificationModel) {
  write("long.xml", replaced(fixture("tree_2_0_confusion.xml"), "Credit risk tree", std::string(300, 'n')));
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('long.xml'))");
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlName(MODEL) FROM MODELS WHERE ID = 1"), std::string(255, 'n'));
  write("clusters.xml", fixture("clustering_2_0_demographic.xml"));
  EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasFile('clusters.xml'))"), "ERROR");
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("8902"), std::string::npos) << last.text;
}

// A value of a model type that holds no model (a text, bytes of nothing in particular) is refused by
// the exports as by the attribute functions: message 1830, never handed back as its PMML.
TEST_F(ModelIoTest, ExportsRefuseValuesThatAreNoModels) {
  const char* exports[][2] = {{"DM_expClasModel", "DM_CLASMODEL"},
                              {"DM_expClusModel", "DM_CLUSTERINGMODEL"},
                              {"DM_expRuleModel", "DM_RULEMODEL"},
                              {"DM_expClasTestRes", "DM_CLASTESTRESULT"}};
  for (const auto& e : exports) {
    for (const char* bytes : {"x'68656c6c6f20776f726c64'", "x'00ff13a7b2c4d5e6f70102'"}) {
      const std::string call = std::string("VALUES VEKMX.") + e[0] + "(VEKMX." + e[1] + "(CAST(" + bytes + " AS BLOB)))";
      EXPECT_EQ(value(call), "ERROR") << call;
      EXPECT_EQ(last.state, "38M01") << call;
      EXPECT_NE(last.text.find("1830"), std::string::npos) << call << ": " << last.text;
    }
  }
  EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_CLASMODEL(CAST(x'68656c6c6f20776f726c64' AS BLOB)))"), "ERROR");
  EXPECT_NE(last.text.find("1830"), std::string::npos) << last.text;
}

TEST_F(ModelIoTest, RefusedImportsNameTheirReason) {
  const std::string tree = fixture("tree_2_0_confusion.xml");
  write("v201.xml", replaced(tree, "version=\"2.0\">", "version=\"2.01\">"));
  write("v10.xml", replaced(tree, "version=\"2.0\">", "version=\"1.0\">"));
  write("old.txt", "VEK-RESULT-TYPE 10\nclusters 2\n");
  // A PMML element below another root makes no model, whatever follows it.
  write("nested.xml", "<root>" + tree.substr(tree.find("<PMML")) + "</root>");
  write("page.xml", "<html><body><PMML version=\"2.0\"/></body></html>");
  write("beside.xml", "<root>text <PMML version=\"2.0\"/><TreeModel/></root>");
  ASSERT_EQ(symlink("/etc/passwd", (importDir + "/link.xml").c_str()), 0);
  ASSERT_EQ(mkdir((importDir + "/sub").c_str(), 0700), 0);
  const struct {
    std::string file;
    const char* message;
    const char* text;
  } cases[] = {
      {"v201.xml", "8911", "2.01"},
      {"v10.xml", "8911", "1.00"},
      {"old.txt", "8902", nullptr},              // an old result of another model family
      {"nested.xml", "1830", "well-f"},
      {"page.xml", "1830", "well-f"},
      {"beside.xml", "1830", "well-f"},
      {"missing.xml", "8921", "missing.xml"},    // nothing there
      {"/etc/passwd", "8921", "/etc/passwd"},    // outside the import directory
      {"../tree.xml", "8921", "../tree.xml"},    // ".." never leads out of it
      {"sub/../tree.xml", "8921", nullptr},
      {"link.xml", "8921", "link.xml"},          // a symbolic link is not followed
      {"sub", "8921", nullptr},                  // a directory is no model file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasFile('" + c.file + "'))"), "ERROR") << c.file;
    EXPECT_EQ(last.state, "38M01") << c.file;
    EXPECT_NE(last.text.find(c.message), std::string::npos) << c.file << ": " << last.text;
    if (c.text != nullptr) {
      EXPECT_NE(last.text.find(c.text), std::string::npos) << c.file << ": " << last.text;
    }
  }
  // Without an import directory no file is read at all.
  unsetenv(kVEKImportDirVariable);
  EXPECT_EQ(value("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasFile('tree.xml'))"), "ERROR");
  EXPECT_NE(last.text.find("8922"), std::string::npos) << last.text;
}

// The value forms of the entries, called as the database calls them, with a result of a chosen capacity.
class ModelEntryTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    handle = dlopen(VEK_SCORING_LIBRARY_DIR "/vekscoreclass.so", RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle != nullptr)
      dlclose(handle);
    MessageInstanceTest::TearDown();
  }
  //! A value argument or result of capacity bytes holding text.
  static std::vector<char> lob(const std::string& text, size_t capacity) {
    std::vector<char> bytes(sizeof(uint32_t) + capacity + 1, 0);
    auto* value = reinterpret_cast<sqludf_lob*>(bytes.data());
    value->length = static_cast<uint32_t>(text.empty() ? capacity : text.size());
    std::memcpy(value->data, text.data(), text.size());
    return bytes;
  }
  void* handle = nullptr;
};

TEST_F(ModelEntryTest, AValueResultHoldsExactlyItsCapacity) {
  using Import = void (*)(sqludf_lob*, sqludf_lob*, short*, short*, char*, char*, char*, char*, sqludf_dbinfo*);
  auto import = reinterpret_cast<Import>(dlsym(handle, "udf_impClassifModelF"));
  ASSERT_NE(import, nullptr);
  const std::string pmml = fixture("tree_2_0_confusion.xml");
  const long size = static_cast<long>(scoring_test::storedModel("tree_2_0_confusion.xml", "x", "x").size());
  ASSERT_GT(size, 0);
  sqludf_dbinfo dbinfo{};
  for (long capacity : {size, size - 1}) {
    std::vector<char> in = lob(pmml, pmml.size()), out = lob("", static_cast<size_t>(capacity));
    short inInd = 0, outInd = 5;
    char sqlstate[6] = {0}, message[70] = {0};
    import(reinterpret_cast<sqludf_lob*>(in.data()), reinterpret_cast<sqludf_lob*>(out.data()), &inInd, &outInd,
           sqlstate, nullptr, nullptr, message, &dbinfo);
    if (capacity == size) {
      EXPECT_EQ(outInd, 0) << message;
      EXPECT_EQ(reinterpret_cast<sqludf_lob*>(out.data())->length, static_cast<uint32_t>(size));
    } else {
      EXPECT_EQ(outInd, -1);
      EXPECT_STREQ(sqlstate, "38M01");
      const std::string text = message;
      // The option to raise comes first: the sentence that names it at the end would be cut away.
      EXPECT_EQ(text.rfind("ClasModelSize too small: E 8919: The result needs " + std::to_string(size) + " bytes", 0), 0u)
          << text;
      EXPECT_LE(text.size(), 69u) << text;
      EXPECT_NE(text.back(), ' ') << text;
    }
  }
}

// A converter of old results that runs out of memory after it has begun its file.
short convertUntilTheHeapIsFull(const char*, const char* newFile) {
  std::ofstream(newFile, std::ios::binary) << "<?xml version=\"1.0\"?>";
  throw std::bad_alloc();
}

// The import, called in this process with a library of the test's own whose converter fails that way:
// out of memory is reported, and the converted file is gone all the same.
TEST(OldResultConversion, AConverterOutOfMemoryLeavesNoConvertedFileBehind) {
  const scoring_test::PrivateImportDirs dirs;
  ASSERT_FALSE(dirs.imports.path.empty() || dirs.temporary.path.empty());
  std::ofstream(dirs.imports.file("old.txt"), std::ios::binary) << "VEK-RESULT-TYPE 4\n";
  static const VEKScoringLibrary library = {"vekoomtest", nullptr, 0, nullptr, 0, 8902, VEK_RT_NONE, 0, false};
  const VEKScoringLibrary* previous = vekScoringLibrary();
  vekSetScoringLibrary(&library);
  vekRegisterOldResultConverter("vekoomtest", 4, convertUntilTheHeapIsFull);
  std::vector<char> result(sizeof(uint32_t) + 4096, 0);
  reinterpret_cast<sqludf_lob*>(result.data())->length = 4096;
  short fileInd = 0, resultInd = 0;
  char sqlstate[6] = {0}, message[70] = {0};
  sqludf_dbinfo dbinfo{};
  vekModelGenericImport("old.txt", nullptr, VEKLobArg{false, result.data()}, &fileInd, nullptr, &resultInd, sqlstate,
                        message, &dbinfo, "DM_impClasFile");
  vekSetScoringLibrary(previous);
  EXPECT_EQ(resultInd, -1);
  EXPECT_NE(std::string(message).find("8920"), std::string::npos) << message;
  EXPECT_TRUE(scoring_test::filesIn(dirs.temporary.path).empty());
}

using CategoricalPredictor = MessageInstanceTest;

TEST_F(CategoricalPredictor, IsTheDataFieldOfThePredictedMiningField) {
  UConverter* utf8 = VEKString::createConverter(VEKString("UTF-8"));
  const std::string tree = fixture("tree_2_0_confusion.xml");
  const struct {
    std::string document;
    int expected;
  } cases[] = {
      {tree, 1},                                                           // RISK, categorical
      {replaced(tree, "optype=\"categorical\"", "optype=\"categorical\" x-isNumeric=\"1\""), 0},
      {fixture("regression_1_1_linear.xml"), 0},                           // price, continuous
      {fixture("neural_3_2_classification.xml"), 1},                       // species, categorical
      {replaced(tree, "usageType=\"predicted\"", "usageType=\"active\""), 0}, // nothing predicted
      {replaced(tree, "<DataField name=\"RISK\"", "<DataField name=\"OTHER\""), 0},
  };
  for (const auto& c : cases) {
    VEKLangContext context;
    context.converter = utf8;
    VEKDMemData block;
    block.data = const_cast<char*>(c.document.data());
    block.length = static_cast<long>(c.document.size());
    VEKDOMDocument document;
    ASSERT_EQ(VEKDOMDocument::parseDocument(block, 0, &context, document), 0);
    EXPECT_EQ(vekHasCategoricalPredictor(document, document.getDocumentElement()), c.expected)
        << c.document.substr(0, 400);
  }
  ucnv_close(utf8);
}

} // namespace
