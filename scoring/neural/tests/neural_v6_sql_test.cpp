// Version-6 neural files in SQL: the classification library's file import converts a neural
// classification file into a stored model whose classes and confidences in a SELECT are those of
// the saved network's own forward pass; the clustering library's import does the same for a Kohonen
// map, whose clusters and scores follow the map's own distances. Damaged files fail with the
// conversion's message and leave no converted file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scoring/neural/tests/neural_v6_files.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using neural_v6_test::ClassificationFields;

// The content of an element of a result string; "-" when it is missing.
std::string elementOf(const std::string& result, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const size_t at = result.find(open);
  if (at == std::string::npos)
    return "-";
  const size_t from = at + open.size();
  return result.substr(from, result.find("</" + tag + ">", from) - from);
}

bool near(double value, double expected) {
  return std::fabs(value - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
}

class NeuralV6SqlTest : public scoring_test::OldFileImportTest {
protected:
  void SetUp() override {
    OldFileImportTest::SetUp();
    if (HasFatalFailure())
      return;
    // The libraries' own kernels score these models, not the fixture's test kernels.
    useOwnKernels("vekscoreclass");
    useOwnKernels("vekscoreseg");
  }
};

TEST_F(NeuralV6SqlTest, AnImportedNeuralClassifierScoresRowsAsTheSavedNetwork) {
  ClassificationFields fields;
  const auto& rows = neural_v6_test::classificationRows();
  const std::vector<std::string> classes = ClassificationFields::outputClasses();
  const std::vector<std::vector<long>> shapes = {{}, {4}, {4, 3}, {5, 4, 3}};
  int id = 0;
  for (const auto& hidden : shapes) {
    SCOPED_TRACE(hidden.size());
    ++id;
    BackPropNetwork net("ClassificationNetwork");
    ASSERT_TRUE(net.setShape(neural_v6_test::kClassificationInputs, hidden, 2));
    neural_v6_test::fillNetwork(net);
    write("network.txt", neural_v6_test::v6File(fields.text(), "ClassificationAgent", net));
    const std::string insert =
        "INSERT INTO MODELS VALUES (" + std::to_string(id) + ", VEKMX.DM_impClasFile('network.txt'))";
    ASSERT_EQ(exec(insert.c_str()), SQL_SUCCESS) << last.text;
    EXPECT_TRUE(scoring_test::filesIn(temporaryDir).empty());
    run("DELETE FROM ROWS");
    std::vector<std::pair<int, std::string>> documents;
    for (const auto& row : rows)
      documents.push_back({id, row.document()});
    insertRows(documents);
    const std::vector<std::string> results = column(scoring_test::applyQuery() + " ORDER BY R.ID");
    ASSERT_EQ(results.size(), rows.size()) << last.state << " " << last.text;
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(rows[r].document());
      // The winner is the first highest output; the confidence takes off two thirds of the next
      // lower one; a model of this system names no class for a winner of 0.5 or less.
      const std::vector<double> outputs = net.forward(fields.inputs(rows[r]));
      size_t winner = 0;
      for (size_t o = 1; o < outputs.size(); ++o)
        if (outputs[o] > outputs[winner])
          winner = o;
      double second = -std::numeric_limits<double>::infinity();
      for (double v : outputs)
        if (v < outputs[winner] && v > second)
          second = v;
      const double confidence =
          std::isinf(second) ? outputs[winner] : outputs[winner] - second * 0.6666666666666666;
      EXPECT_EQ(elementOf(results[r], "ClassId"), outputs[winner] > 0.5 ? classes[winner] : "-") << results[r];
      EXPECT_TRUE(near(std::stod(elementOf(results[r], "Confidence")), confidence))
          << results[r] << " vs " << confidence;
    }
  }
  EXPECT_EQ(value("SELECT VEKMX.DM_getClasMdlName(MODEL) FROM MODELS WHERE ID = 1"), "Buyers") << last.text;
}

TEST_F(NeuralV6SqlTest, DamagedNeuralClassificationFilesFailWithTheConversionsMessage) {
  ClassificationFields fields;
  BackPropNetwork net("ClassificationNetwork");
  ASSERT_TRUE(net.setShape(neural_v6_test::kClassificationInputs, {4}, 2));
  neural_v6_test::fillNetwork(net);
  const std::string text = fields.text();
  const std::string whole = neural_v6_test::v6File(text, "ClassificationAgent", net);
  BackPropNetwork wide("ClassificationNetwork");
  ASSERT_TRUE(wide.setShape(neural_v6_test::kClassificationInputs + 2, {4}, 2));
  const struct {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"a result text cut short", text.substr(0, text.size() / 2), "4405"},
      {"an agent cut short", whole.substr(0, text.size() + (whole.size() - text.size()) / 2), "4002"},
      {"a network wider than the fields", neural_v6_test::v6File(text, "ClassificationAgent", wide), "4414"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("bad.txt", c.file);
    EXPECT_EQ(value("VALUES VEKMX.DM_getClasMdlName(VEKMX.DM_impClasFile('bad.txt'))"), "ERROR");
    EXPECT_EQ(last.state, "38M00");
    EXPECT_NE(last.text.find(c.message), std::string::npos) << last.text;
    EXPECT_TRUE(scoring_test::filesIn(temporaryDir).empty());
  }
}

TEST_F(NeuralV6SqlTest, AnImportedKohonenMapAssignsRowsToItsNearestUnit) {
  // The inputs are COLOR as indicators of blue, green and red, then SIZE normalised over 1.5, 2.375
  // and 3.25; the zero unit stands for no cluster, so the clusters 1 to 3 are the units 0, 2 and 3.
  KohonenMapNetwork map("KMapNetwork");
  const std::vector<std::vector<double>> units = {{1, 0, 0, 0.25}, {0, 0, 0, 0}, {0, 1, 0, 1.0 / 3}, {0, 0, 1, 0.8}};
  write("map.txt", neural_v6_test::kohonenFile(units, map));
  ASSERT_EQ(exec("INSERT INTO CMODELS VALUES (1, VEKMX.DM_impClusFile('map.txt'))"), SQL_SUCCESS) << last.text;
  EXPECT_TRUE(scoring_test::filesIn(temporaryDir).empty());
  const struct {
    const char* color;
    double size;
  } rows[] = {{"green", 2}, {"red", 3.25}, {"pink", 1.7}, {"blue", 1.5}, {"red", 2.2}};
  std::vector<std::pair<int, std::string>> documents;
  for (const auto& row : rows) {
    std::ostringstream doc;
    doc.precision(17);
    doc << "<row><column name=\"COLOR\">" << row.color << "</column><column name=\"SIZE\">" << row.size
        << "</column></row>";
    documents.push_back({1, doc.str()});
  }
  insertRows(documents);
  const std::vector<std::string> results = column(
      "SELECT VEKMX.DM_applyClusModel(M.MODEL, R.DATA) FROM ROWS R LEFT JOIN CMODELS M ON M.ID = R.MODELID "
      "ORDER BY R.ID");
  ASSERT_EQ(results.size(), std::size(rows)) << last.state << " " << last.text;
  const int unitOfCluster[] = {0, 2, 3};
  for (size_t r = 0; r < results.size(); ++r) {
    SCOPED_TRACE(documents[r].second);
    const std::string colour = rows[r].color;
    const double size = rows[r].size;
    const double sizeNorm = size <= 2.375 ? (size - 1.5) / 0.875 * 0.5 : 0.5 + (size - 2.375) / 0.875 * 0.5;
    const std::vector<double> distances = map.distances(
        {colour == "blue" ? 1.0 : 0.0, colour == "green" ? 1.0 : 0.0, colour == "red" ? 1.0 : 0.0, sizeNorm});
    int best = 0;
    for (int c = 1; c < 3; ++c)
      if (distances[unitOfCluster[c]] < distances[unitOfCluster[best]])
        best = c;
    // The model compares by squared Euclidean distance.
    const double d = distances[unitOfCluster[best]];
    EXPECT_EQ(elementOf(results[r], "ClusID1"), std::to_string(best + 1)) << results[r];
    EXPECT_TRUE(near(std::stod(elementOf(results[r], "Score1")), d * d)) << results[r] << " vs " << d * d;
  }
}

}  // namespace
