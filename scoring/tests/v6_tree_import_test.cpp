// Old tree results in SQL: the classification library's file import converts them into stored tree
// models, and applying a classification tree's model to rows in a SELECT gives the classes the old
// text's own tree gives. Old files that cannot be read fail with the line reached; no converted file stays behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scoring/tests/scoring_fixture.h"
#include "scoring/tree/tests/v6_tree_text.h"

namespace scoring_test {
namespace {

// The library's own tree kernel scores these models.
using OldTreeImportTest = OwnKernelImportTest;

using Row = std::map<std::string, std::string>;

std::string document(const Row& row) {
  std::string doc = "<row>";
  for (const auto& [name, value] : row)
    doc += "<column name=\"" + name + "\">" + value + "</column>";
  return doc + "</row>";
}

TEST_F(OldTreeImportTest, AnImportedOldTreeClassifiesEveryRowAsTheOldTextDoes) {
  const struct {
    const char* what;
    std::string text;
    std::vector<Row> rows;
  } cases[] = {
      {"classification, LF",
       "VEK-RESULT-TYPE 4\n" + v6tree_test::classificationTree() + v6tree_test::classificationResults(),
       {{{"AGE", "18"}, {"COLOR", "red"}},
        {{"AGE", "18"}, {"COLOR", "green"}},
        {{"AGE", "39"}, {"COLOR", "blue"}},
        {{"AGE", "40.5"}, {"COLOR", "green"}},
        {{"AGE", "55"}, {"COLOR", "red"}},
        {{"AGE", "70"}, {"COLOR", "green"}}}},
      {"classification with distributions, CR LF",
       v6tree_test::withCrLf("VEK-RESULT-TYPE 5\n" + v6tree_test::classificationTree() +
                             v6tree_test::classificationResults() +
                             v6tree_test::distributionSection(7, {0, 3, 0, 2}, 2)),
       {{{"AGE", "20"}, {"COLOR", "blue"}}, {{"AGE", "60"}, {"COLOR", "green"}}, {{"AGE", "60"}, {"COLOR", "red"}}}},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    write("tree.txt", c.text);
    const std::string insert =
        "INSERT INTO MODELS VALUES (" + std::to_string(id) + ", VEKMX.DM_impClasFile('tree.txt'))";
    ASSERT_EQ(exec(insert.c_str()), SQL_SUCCESS) << last.text;
    EXPECT_TRUE(filesIn(temporaryDir).empty());
    run("DELETE FROM ROWS");
    std::vector<std::pair<int, std::string>> rows;
    for (const Row& row : c.rows)
      rows.push_back({id, document(row)});
    insertRows(rows);
    const std::vector<std::string> classes =
        column(applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))") + " ORDER BY R.ID");
    ASSERT_EQ(classes.size(), c.rows.size()) << last.text;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(classes[r], v6tree_test::walk(c.text, c.rows[r])) << document(c.rows[r]);
    }
  }
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlName(MODEL) FROM MODELS WHERE ID = 1"), "Buyers") << last.text;
  // A regression tree with CR LF line ends; an encoding given for an old file is ignored, with a warning.
  write("tree.txt", v6tree_test::withCrLf("VEK-RESULT-TYPE 6\n" + v6tree_test::regressionTree() +
                                          v6tree_test::regressionSections()));
  int warnings = 0;
  EXPECT_EQ(value("VALUES VEKMX.DM_getClasMdlName(VEKMX.DM_impClasFile('tree.txt', 'UTF-8'))", &warnings), "Levels");
  EXPECT_GT(warnings, 0);
  EXPECT_NE(last.text.find("8917"), std::string::npos) << last.text;
  EXPECT_TRUE(filesIn(temporaryDir).empty());
}

TEST_F(OldTreeImportTest, AnImportedRegressionTreePredictsTheValueOfTheLeafReached) {
  // X below 2.5 predicts 10.5 (0.1 in the second tree); above, KIND b predicts -3.5 and any other KIND 44.
  const std::string tree = v6tree_test::regressionTree();
  const std::string tenth = tree.substr(0, tree.find("10.5\n")) + "0.1\n" + tree.substr(tree.find("10.5\n") + 5);
  const struct {
    std::string tree;
    std::vector<Row> rows;
    std::vector<std::string> values;
  } cases[] = {{tree,
                {{{"X", "1"}, {"KIND", "b"}},
                 {{"X", "2.4999"}, {"KIND", "a"}},
                 {{"X", "5"}, {"KIND", "b"}},
                 {{"X", "7.5"}, {"KIND", "a"}},
                 {{"X", "9"}, {"KIND", "c"}}},
                {"10.5", "10.5", "-3.5", "44", "44"}},
               // The value as written, not with the digits of its widening to double.
               {tenth, {{{"X", "1"}, {"KIND", "a"}}, {{"X", "3"}, {"KIND", "b"}}}, {"0.1", "-3.5"}}};
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    write("levels.txt", "VEK-RESULT-TYPE 6\n" + c.tree + v6tree_test::regressionSections());
    const std::string insert =
        "INSERT INTO MODELS VALUES (" + std::to_string(id) + ", VEKMX.DM_impClasFile('levels.txt'))";
    ASSERT_EQ(exec(insert.c_str()), SQL_SUCCESS) << last.text;
    run("DELETE FROM ROWS");
    std::vector<std::pair<int, std::string>> rows;
    for (const Row& row : c.rows)
      rows.push_back({id, document(row)});
    insertRows(rows);
    const std::vector<std::string> results = column(applyQuery() + " ORDER BY R.ID");
    ASSERT_EQ(results.size(), c.rows.size()) << last.state << " " << last.text;
    // The value is the class text; a predicted value has no confidence.
    for (size_t r = 0; r < results.size(); ++r)
      EXPECT_EQ(results[r], "<ClassId>" + c.values[r] + "</ClassId>") << document(c.rows[r]);
    EXPECT_EQ(column(applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))") + " ORDER BY R.ID"),
              c.values);
  }
}

TEST_F(OldTreeImportTest, UnreadableOldTreesFailWithTheLineReachedAndLeaveNoFileBehind) {
  const std::string tree = "VEK-RESULT-TYPE 4\n" + v6tree_test::classificationTree();
  const struct {
    const char* what;
    std::string text;
    const char* line;
  } cases[] = {
      {"a line over the limit", tree + std::string(100000, 'x') + "\n", "Line 46 "},
      {"huge counts",
       "VEK-RESULT-TYPE 4\nVEKSLIQLABEL___  pruned.tree\n\n\n\n\nmode 0\nclasses 2000000000 features 9\n", "Line 8 "},
      {"a node chain 100,000 deep",
       "VEK-RESULT-TYPE 4\n" + v6tree_test::smallRegressionHead() + v6tree_test::nodeChain(100000), "Line 3618 "},
      {"a file ending in the middle of a node", tree.substr(0, tree.find("COLOR\n in 1") + 6), "Line 39 "},
  };
  for (const auto& c : cases) {
    write("bad.txt", c.text);
    EXPECT_EQ(value("VALUES VEKMX.DM_getClasMdlName(VEKMX.DM_impClasFile('bad.txt'))"), "ERROR") << c.what;
    EXPECT_EQ(last.state, "38M00") << c.what;
    EXPECT_NE(last.text.find("8641"), std::string::npos) << c.what << ": " << last.text;
    EXPECT_NE(last.text.find(c.line), std::string::npos) << c.what << ": " << last.text;
    EXPECT_TRUE(filesIn(temporaryDir).empty()) << c.what;
  }
}

TEST_F(OldTreeImportTest, TheLocatorImportRefusesAnOldTree) {
  void* library = dlopen(VEK_SCORING_LIBRARY_DIR "/vekscoreclass.so", RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  using Import = void (*)(char*, sqludf_locator*, short*, short*, char*, char*, char*, char*, sqludf_dbinfo*);
  auto import = reinterpret_cast<Import>(dlsym(library, "udf_impClassifFile"));
  ASSERT_NE(import, nullptr);
  write("tree.txt", "VEK-RESULT-TYPE 4\n" + v6tree_test::classificationTree());
  std::string name = "tree.txt";
  sqludf_locator result = 0;
  short fileInd = 0, resultInd = 0;
  char sqlstate[6] = {0}, message[70] = {0};
  sqludf_dbinfo dbinfo{};
  import(&name[0], &result, &fileInd, &resultInd, sqlstate, nullptr, nullptr, message, &dbinfo);
  EXPECT_EQ(resultInd, -1);
  EXPECT_NE(std::string(message).find("8807"), std::string::npos) << message;
  EXPECT_TRUE(filesIn(temporaryDir).empty());
  dlclose(library);
}

} // namespace
} // namespace scoring_test
