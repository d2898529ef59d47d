// Old demographic clustering result files converted to PMML: the result text of a model built by CALL,
// followed by value-similarity tables, becomes a ClusteringModel of the current version with centre
// fields and the tables; damaged files (counts beyond what the model holds, overlong lines, a cut
// file, a table of an unknown field) are refused with a message, and the import leaves no temporary
// file behind.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <dirent.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "results/clustering_result.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"
#include "scoring/demclus/demclus_kernel.h"
#include "scoring/demclus/tests/demclus_fixture.h"

namespace {

using demclus_scoring_test::DemoClusScoringTest;

class DemoClusConvertTest : public DemoClusScoringTest {
protected:
  void SetUp() override {
    DemoClusScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    char pattern[] = "/tmp/demclus_convert_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    insertCustomers(20);
    build("seg");
    oldText = resultText("seg");
    ASSERT_NE(oldText.find("VEK-CLUSTERING-RESULTS 6.2"), std::string::npos) << oldText.substr(0, 400);
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir + "'").c_str());
    DemoClusScoringTest::TearDown();
  }

  //! The result text (the old format) of the stored model id.
  std::string resultText(const std::string& id) {
    const demclus_scoring_test::StoredPmml stored(storedModel(id));
    VEKDClusteringResult result;
    EXPECT_GE(result.loadResults(stored.pmml, &stored.language), 0);
    std::ostringstream out;
    EXPECT_GE(result.writeResultsText(out), 0);
    return out.str();
  }

  //! Converts the result text followed by tail: the status, and the new file's text in converted.
  short convert(const std::string& tail, std::string& converted) {
    const std::string oldFile = dir + "/old.res", newFile = dir + "/new.xml";
    std::ofstream(oldFile, std::ios::binary) << oldText << tail;
    std::remove(newFile.c_str());
    const short rc = vekDemoClusConvertV6(oldFile.c_str(), newFile.c_str());
    converted = scoring_test::fileText(newFile);
    return rc;
  }

  std::string dir, oldText;
};

TEST_F(DemoClusConvertTest, AnOldResultWithItsTablesBecomesACurrentModel) {
  // A table for the categorical field A (three values) and one for the field B.
  std::string converted;
  const short rc = convert("2\nA\n3\n1\n0.25 1\n0 0.5 1\nB\n3\n1\n0.75 1\n0 0 1\n", converted);
  ASSERT_GE(rc, 0);
  EXPECT_NE(converted.find("<ClusteringModel"), std::string::npos) << converted.substr(0, 300);
  EXPECT_NE(converted.find("<Application name=\"Zel ORX Delvora\" version=\"8\"/>"), std::string::npos)
      << converted.substr(0, 600);
  EXPECT_NE(converted.find("CenterFields"), std::string::npos);
  // The stored cells, in the order of the fields' tables.
  const size_t a = converted.find("0.25"), b = converted.find("0.75");
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
}

TEST_F(DemoClusConvertTest, EveryTableStaysWithItsFieldAndDiscreteOnesComeFirst) {
  // The group number, a number of few values: a discrete-numeric field of the model.
  std::string task = demclus_scoring_test::clusTask();
  task.insert(task.find("    </MiningData>"), "      <Column name=\"G\" alias=\"g\" sqlType=\"INTEGER\"/>\n");
  task.insert(task.find("      </LogicalDataSpec>"), "        <MiningField name=\"g\" type=\"numerical\"/>\n");
  buildTask("withg", task);
  oldText = resultText("withg");
  // The file lists the categorical field's table first.
  std::string converted;
  ASSERT_GE(convert("2\nB\n3\n1\n0.75 1\n0 0 1\nG\n3\n1\n0.25 1\n0 0.5 1\n", converted), 0);
  const size_t g = converted.find("<ClusteringField field=\"G\"");
  const size_t b = converted.find("<ClusteringField field=\"B\"");
  ASSERT_NE(g, std::string::npos) << converted;
  ASSERT_NE(b, std::string::npos) << converted;
  EXPECT_LT(g, b);
  const std::string gField = converted.substr(g, converted.find("</ClusteringField>", g) - g);
  const std::string bField = converted.substr(b, converted.find("</ClusteringField>", b) - b);
  EXPECT_NE(gField.find("0.25"), std::string::npos) << gField;
  EXPECT_EQ(gField.find("0.75"), std::string::npos) << gField;
  EXPECT_NE(bField.find("0.75"), std::string::npos) << bField;
  EXPECT_EQ(bField.find("0.25"), std::string::npos) << bField;
}

TEST_F(DemoClusConvertTest, DamagedTablesAreRefusedWithoutReadingTooFar) {
  struct Case {
    const char* what;
    std::string tail;
    bool converts;
  };
  const std::string longLine(100000, '7');
  const Case cases[] = {
      {"no tables", "", true},
      {"a count of tables beyond the model's fields is no count", "99999999999999\n", true},
      {"a count of values beyond the field's", "1\nA\n4000000000\n", false},
      {"a count of values other than the field's", "1\nA\n2\n1\n0 1\n", false},
      {"a table of a field the model does not know", "1\nNOSUCH\n3\n", false},
      {"a field name longer than any", "1\n" + longLine + "\n3\n", false},
      {"a row longer than its numbers can be", "1\nA\n3\n1\n" + longLine + "\n", false},
      {"a row with too few numbers", "1\nA\n3\n1\n0.5\n0 0 1\n", false},
      {"a file cut in a table", "1\nA\n3\n1\n0.5 1\n", false},
  };
  for (const Case& c : cases) {
    std::string converted;
    const short rc = convert(c.tail, converted);
    if (c.converts) {
      EXPECT_GE(rc, 0) << c.what;
      EXPECT_NE(converted.find("<ClusteringModel"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(rc, -2) << c.what;
      EXPECT_EQ(converted, "") << c.what;
    }
  }
}

TEST_F(DemoClusConvertTest, TheFileImportConvertsAndLeavesNoTemporaryFile) {
  const std::string temporary = dir + "/tmp";
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  std::ofstream(dir + "/good.res", std::ios::binary) << oldText << "0\n";
  std::ofstream(dir + "/bad.res", std::ios::binary) << oldText << "1\nA\n3\n1\n";
  setenv("VEK_IMPORT_DIR", dir.c_str(), 1);
  setenv("TMPDIR", temporary.c_str(), 1);
  run("INSERT INTO MINING.CLUSMODELS VALUES ('old', VEKMX.DM_impClusFile('good.res'))");
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, orx_test::sql("INSERT INTO MINING.CLUSMODELS VALUES ('bad', "
                                               "VEKMX.DM_impClusFile('bad.res'))"),
                          SQL_NTS),
            SQL_ERROR);
  const orx_test::Diag diag = orx_test::firstDiag(nullptr, nullptr, stmt);
  EXPECT_EQ(diag.state, "38M00") << diag.text;
  SQLFreeStmt(stmt, SQL_DROP);
  unsetenv("VEK_IMPORT_DIR");
  unsetenv("TMPDIR");
  // The converted model scores the customers as the model it came from (an old result names its fields
  // by the columns, not by their aliases).
  const char* byColumns = "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('A', C.A), 'B', C.B), 'X', C.X)";
  const auto original = apply("seg"), converted = apply("old", "", byColumns);
  ASSERT_EQ(original.size(), converted.size());
  for (size_t i = 0; i < original.size(); ++i)
    EXPECT_EQ(original[i].values.count("ClusID1") ? original[i].values.at("ClusID1") : "",
              converted[i].values.count("ClusID1") ? converted[i].values.at("ClusID1") : "")
        << original[i].result << " / " << converted[i].result;
  std::vector<std::string> left;
  if (DIR* d = opendir(temporary.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "VEK", 3) == 0)
        left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

} // namespace
