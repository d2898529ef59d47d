// Neural classification in SELECT: a NeuralNetwork PMML imported with the import function, stored in
// a model table and applied to the rows of a real table through the classification library's neural
// kernel. The classes and confidences agree with the independent forward pass of the neural tests;
// columns that are null in a row are scored as missing values, whatever the row before held. Also the
// messages of networks and rows that cannot be scored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "scoring/neural/tests/neural_test_support.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using scoring_test::fileText;

std::string neuralFile(const std::string& name) { return fileText(std::string(VEK_NEURAL_TEST_DIR) + "/" + name); }

// A text as an SQL string literal.
std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class NeuralScoringTest : public scoring_test::ScoringTest {
protected:
  void import(int id, const std::string& pmml) {
    run(("INSERT INTO MODELS VALUES (" + std::to_string(id) + ", VEKMX.DM_impClasModel(" + literal(pmml) + "))").c_str());
  }
};

TEST_F(NeuralScoringTest, AnImportedNetworkScoresTheRowsOfATableInASelect) {
  import(1, neuralFile("fixtures/neural_mixed_2_0.xml"));
  SQLRETURN rc = SQL_SUCCESS;
  EXPECT_EQ(column("SELECT VEKMX.DM_getModelKind(MODEL) FROM MODELS WHERE ID = 1", &rc),
            std::vector<std::string>{"7"})
      << last.text;

  // The fixture rows of the network as a table: a column a row does not name is null there.
  run("CREATE TABLE APPLICANTS (ID INTEGER, COLOR VARCHAR(20), X DOUBLE, Y DOUBLE, Z DOUBLE, W DOUBLE)");
  std::map<int, std::pair<std::string, double>> expected;
  std::istringstream rows(neuralFile("forward_rows.txt"));
  const std::regex cell("<column name=\"([A-Z]+)\">([^<]*)</column>");
  for (std::string line; std::getline(rows, line);) {
    std::istringstream in(line);
    std::string file;
    int row = 0;
    in >> file >> row;
    if (file != "neural_mixed_2_0.xml")
      continue;
    std::map<std::string, std::string> values = {{"COLOR", "NULL"}, {"X", "NULL"}, {"Y", "NULL"}, {"Z", "NULL"},
                                                 {"W", "NULL"}};
    for (std::sregex_iterator m(line.begin(), line.end(), cell), end; m != end; ++m)
      values[(*m)[1]] = (*m)[1] == "COLOR" ? literal((*m)[2]) : std::string((*m)[2]);
    run(("INSERT INTO APPLICANTS VALUES (" + std::to_string(row) + ", " + values["COLOR"] + ", " + values["X"] + ", " +
         values["Y"] + ", " + values["Z"] + ", " + values["W"] + ")")
            .c_str());
  }
  std::istringstream lines(neuralFile("forward_expected.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string file, key, value;
    int row = 0;
    in >> file >> row >> key >> value;
    if (file != "neural_mixed_2_0.xml")
      continue;
    if (key == "=class")
      expected[row].first = value;
    if (key == "=confidence")
      expected[row].second = std::stod(value);
  }
  ASSERT_EQ(expected.size(), 7u);

  const std::string document =
      "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA("
      "'COLOR', A.COLOR), 'X', A.X), 'Y', A.Y), 'Z', A.Z), 'W', A.W)";
  const std::string result = "VEKMX.DM_applyClasModel(M.MODEL, " + document + ")";
  std::vector<std::string> scored =
      column("SELECT CAST(A.ID AS VARCHAR(4)) || '|' || VEKMX.DM_getPredClass(" + result + ") || '|' || " +
                 "CAST(VEKMX.DM_getConfidence(" + result + ") AS VARCHAR(40)) " +
                 "FROM APPLICANTS A, MODELS M WHERE M.ID = 1 ORDER BY A.ID",
             &rc);
  ASSERT_EQ(scored.size(), expected.size()) << last.state << " " << last.text;
  for (const std::string& s : scored) {
    std::vector<std::string> cells;
    std::stringstream line(s);
    for (std::string c; std::getline(line, c, '|');)
      cells.push_back(c);
    ASSERT_EQ(cells.size(), 3u) << s;
    const auto& [label, confidence] = expected[std::stoi(cells[0])];
    EXPECT_EQ(cells[1], label) << s;
    EXPECT_NEAR(std::stod(cells[2]), confidence, 1e-9 * std::fabs(confidence)) << s;
  }
}

TEST_F(NeuralScoringTest, OneRowGivesTheClassAndConfidenceComputedByHand) {
  import(1, neural_test::smallNetwork());
  insertRows({{1, "<row><column name=\"COLOR\">green</column><column name=\"X\">2.5</column></row>"}});
  // hidden = logistic(0.1 - 1.2 + 2 x 0.25); no = logistic(0.2 + 1.5 hidden); yes = logistic(-0.2 - 1.3 hidden)
  const double hidden = 1.0 / (1.0 + std::exp(0.6));
  const double no = 1.0 / (1.0 + std::exp(-(0.2 + 1.5 * hidden)));
  const double yes = 1.0 / (1.0 + std::exp(-(-0.2 - 1.3 * hidden)));
  EXPECT_EQ(column(scoring_test::applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))")),
            std::vector<std::string>{"no"})
      << last.text;
  std::vector<std::string> confidence =
      column(scoring_test::applyQuery("VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  ASSERT_EQ(confidence.size(), 1u) << last.text;
  EXPECT_NEAR(std::stod(confidence[0]), no - yes * 2.0 / 3.0, 1e-12);
}

TEST_F(NeuralScoringTest, NetworksAndRowsThatCannotBeScoredNameTheirReason) {
  const std::string mixed = neuralFile("fixtures/neural_mixed_2_0.xml");
  // A connection back to a neuron of the same layer (a cycle), and a source that does not exist.
  std::string cycle = mixed;
  cycle.replace(cycle.find("<Con from=\"h1\" weight=\"1.5\"/>"), 29, "<Con from=\"g2\" weight=\"1.5\"/>");
  std::string unknown = mixed;
  unknown.replace(unknown.find("<Con from=\"h1\" weight=\"1.5\"/>"), 29, "<Con from=\"zz\" weight=\"1.5\"/>");
  // A weight or a bias that is no finite number.
  std::string nanWeight = mixed;
  nanWeight.replace(nanWeight.find("<Con from=\"h1\" weight=\"1.5\"/>"), 29, "<Con from=\"h1\" weight=\"NaN\"/>");
  std::string infiniteBias = mixed;
  infiniteBias.replace(infiniteBias.find("bias=\"0.1\""), 10, "bias=\"-INF\"");
  import(1, mixed);
  // The broken networks are refused at import with the reason their open gives; stored anyway (as
  // before imports opened models) they are refused on the first row.
  for (const auto& [id, text, message] : {std::tuple<int, const std::string&, const char*>{2, cycle, "4478"},
                                          {3, unknown, "4479"}, {4, nanWeight, "2537"}, {5, infiniteBias, "2537"}}) {
    SQLRETURN rc = SQL_SUCCESS;
    column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel(" + literal(text) + "))", &rc);
    EXPECT_EQ(rc, SQL_ERROR) << message;
    EXPECT_NE(last.text.find(message), std::string::npos) << last.state << " " << last.text;
    insertModel("MODELS", id, scoring_test::storedModelOf(text));
  }
  struct Case {
    int model;
    const char* row;
    const char* message;
  } cases[] = {{2, "<row><column name=\"X\">1</column></row>", "4478"},
               {3, "<row><column name=\"X\">1</column></row>", "4479"},
               {4, "<row><column name=\"X\">1</column></row>", "2537"},
               {5, "<row><column name=\"X\">1</column></row>", "2537"},
               {1, "no row document", "4483"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    run("DELETE FROM ROWS");
    insertRows({{c.model, c.row}});
    SQLRETURN rc = SQL_SUCCESS;
    column(scoring_test::applyQuery(), &rc);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_NE(last.text.find(c.message), std::string::npos) << last.state << " " << last.text;
  }
  // After a refused row the next rows of the statement score as before.
  run("DELETE FROM ROWS");
  insertRows({{1, "<row><column name=\"COLOR\">red</column></row>"}, {1, "<row></row>"}});
  std::vector<std::string> results =
      column(scoring_test::applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results.size(), 2u) << last.text;
}

// Every number of a network document that is no finite number is refused alike at import, whatever
// its text: an overflowing bias or weight, infinite points of a normalisation, NaN.
TEST_F(NeuralScoringTest, EveryNonFiniteNumberOfADocumentIsRefusedAlike) {
  const std::string mixed = neuralFile("fixtures/neural_mixed_2_0.xml");
  const std::string small = neural_test::smallNetwork();
  struct Case {
    const char* what;
    const std::string& base;
    const char* from;
    const char* to;
  } cases[] = {
      {"bias 1e400", mixed, "bias=\"0.1\"", "bias=\"1e400\""},
      {"bias -1e400", mixed, "bias=\"0.1\"", "bias=\"-1e400\""},
      {"weight NaN", mixed, "<Con from=\"h1\" weight=\"1.5\"/>", "<Con from=\"h1\" weight=\"NaN\"/>"},
      {"weight 1e999", mixed, "<Con from=\"h1\" weight=\"1.5\"/>", "<Con from=\"h1\" weight=\"1e999\"/>"},
      {"orig INF", small, "<LinearNorm orig=\"10\"", "<LinearNorm orig=\"INF\""},
      {"orig 1e400", small, "<LinearNorm orig=\"10\"", "<LinearNorm orig=\"1e400\""},
      {"norm -inf", small, "orig=\"10\" norm=\"1\"", "orig=\"10\" norm=\"-inf\""},
      // Texts that are no number are refused alike, not read as an absent bias (0).
      {"bias 0x10", mixed, "bias=\"0.1\"", "bias=\"0x10\""},
      {"bias 12abc", mixed, "bias=\"0.1\"", "bias=\"12abc\""},
      {"bias 1.5.2", mixed, "bias=\"0.1\"", "bias=\"1.5.2\""},
      {"bias --3", mixed, "bias=\"0.1\"", "bias=\"--3\""},
      {"bias empty", mixed, "bias=\"0.1\"", "bias=\"\""},
      {"weight 12abc", mixed, "<Con from=\"h1\" weight=\"1.5\"/>", "<Con from=\"h1\" weight=\"12abc\"/>"},
      {"orig 0x3", small, "<LinearNorm orig=\"10\"", "<LinearNorm orig=\"0x3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.base;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(c.from), c.to);
    SQLRETURN rc = SQL_SUCCESS;
    column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel(" + literal(text) + "))", &rc);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_NE(last.text.find("2537"), std::string::npos) << last.state << " " << last.text;
  }
  // A number too small for a double is a number: it reads as 0 (or a denormal), not as no number.
  std::string tiny = mixed;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"bias=\"0.1\"", "bias=\"1e-400\""},
                                 {"<Con from=\"h1\" weight=\"1.5\"/>", "<Con from=\"h1\" weight=\"1e-400\"/>"}}) {
    const size_t at = tiny.find(from);
    ASSERT_NE(at, std::string::npos);
    tiny.replace(at, from.size(), to);
  }
  // The documents as they were still import.
  for (const std::string* text : {&mixed, &small, static_cast<const std::string*>(&tiny)}) {
    SQLRETURN rc = SQL_SUCCESS;
    EXPECT_EQ(column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel(" + literal(*text) + "))", &rc),
              std::vector<std::string>{"7"})
        << last.text;
  }
}

// A network of one input X and two output neurons for the classes first and second with the net
// inputs 40 + 0.1 X and 30 + 0.3 X, all of the activation given.
std::string twoOutputNetwork(const std::string& activation) {
  const std::string threshold = activation == "threshold" ? " threshold=\"0\"" : "";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>"
         "<DataField name=\"X\" optype=\"continuous\"/><DataField name=\"CLASS\" optype=\"categorical\">"
         "<Value value=\"first\"/><Value value=\"second\"/></DataField></DataDictionary>"
         "<NeuralNetwork functionName=\"classification\" activationFunction=\"" + activation + "\"" + threshold + ">"
         "<MiningSchema><MiningField name=\"X\"/><MiningField name=\"CLASS\" usageType=\"predicted\"/></MiningSchema>"
         "<NeuralInputs><NeuralInput id=\"0\"><DerivedField><NormContinuous field=\"X\"><LinearNorm orig=\"-1000\" "
         "norm=\"-1000\"/><LinearNorm orig=\"1000\" norm=\"1000\"/></NormContinuous></DerivedField></NeuralInput></NeuralInputs>"
         "<NeuralLayer><Neuron id=\"1\" bias=\"40\"><Con from=\"0\" weight=\"0.1\"/></Neuron>"
         "<Neuron id=\"2\" bias=\"30\"><Con from=\"0\" weight=\"0.3\"/></Neuron></NeuralLayer>"
         "<NeuralOutputs><NeuralOutput outputNeuron=\"1\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"first\"/>"
         "</DerivedField></NeuralOutput><NeuralOutput outputNeuron=\"2\"><DerivedField><NormDiscrete field=\"CLASS\" "
         "value=\"second\"/></DerivedField></NeuralOutput></NeuralOutputs></NeuralNetwork></PMML>";
}

// Outputs of a strictly increasing activation that only rounding makes equal go to the larger net
// input; equal net inputs, and outputs a threshold makes equal, keep the first. The confidence is the
// outputs' own: with two equal outputs the larger one itself.
TEST_F(NeuralScoringTest, OutputsEqualOnlyByRoundingAreOrderedByTheirNetInputs) {
  struct Case {
    const char* activation;
    double x;
    const char* expectedClass;
  };
  const Case cases[] = {
      {"logistic", 60, "second"},   // 46 and 48: both 1.0
      {"logistic", 80, "second"},   // 48 and 54
      {"logistic", 20, "first"},    // 42 and 36: both 1.0, the first larger
      {"logistic", 50, "first"},    // 45 and 45: equal net inputs
      {"logistic", -150, "first"},  // 25 and -15: distinct outputs
      {"tanh", 60, "second"},       // tanh of 46 and 48: both 1.0
      {"tanh", 20, "first"},
      {"threshold", 60, "first"},   // 1 and 1 by the threshold itself
      {"threshold", -150, "first"}, // 25 above, -15 below the threshold: 1 and 0
  };
  int id = 0;
  std::vector<std::pair<int, std::string>> rows;
  for (const char* activation : {"logistic", "tanh", "threshold"})
    import(++id, twoOutputNetwork(activation));
  for (const Case& c : cases) {
    const int model = std::string(c.activation) == "logistic" ? 1 : std::string(c.activation) == "tanh" ? 2 : 3;
    std::ostringstream row;
    row << "<row><column name=\"X\">" << c.x << "</column></row>";
    rows.push_back({model, row.str()});
  }
  insertRows(rows);
  // One model per statement, the rows in case order.
  const std::string result = "VEKMX.DM_applyClasModel(M.MODEL, R.DATA)";
  std::vector<std::string> scored;
  for (int model = 1; model <= id; ++model) {
    const std::vector<std::string> part = column(
        "SELECT VEKMX.DM_getPredClass(" + result + ") || '|' || CAST(VEKMX.DM_getConfidence(" + result +
        ") AS VARCHAR(40)) FROM ROWS R JOIN MODELS M ON M.ID = R.MODELID WHERE R.MODELID = " + std::to_string(model) +
        " ORDER BY R.ID");
    scored.insert(scored.end(), part.begin(), part.end());
  }
  ASSERT_EQ(scored.size(), std::size(cases)) << last.state << " " << last.text;
  for (size_t i = 0; i < scored.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.activation) + " at " + std::to_string(c.x));
    const std::string& s = scored[i];
    EXPECT_EQ(s.substr(0, s.find('|')), c.expectedClass) << s;
    // The outputs by the activation's definition, in double.
    const double z1 = 40 + 0.1 * c.x, z2 = 30 + 0.3 * c.x;
    auto f = [&](double z) {
      const std::string a = c.activation;
      if (a == "tanh")
        return std::tanh(z);
      if (a == "threshold")
        return z > 0 ? 1.0 : 0.0;
      return z > 23 ? 1.0 : z <= -23 ? 0.0 : 1.0 / (1.0 + std::exp(-z)); // the logistic cut at 23

    };
    const double best = std::max(f(z1), f(z2)), low = std::min(f(z1), f(z2));
    const double confidence = best == low ? best : best - low * 2.0 / 3.0;
    EXPECT_NEAR(std::stod(s.substr(s.find('|') + 1)), confidence, 1e-9) << s;
  }
}

// Outputs that are all equal leave no output below the best, and the confidence is the best output
// itself: 0 where every logistic output is 0, not a tiny negative number. Outputs of tanh reach below
// 0, and the confidence follows its formula there (it may pass 1 or be negative).
TEST_F(NeuralScoringTest, EqualOutputsGiveTheBestAsConfidence) {
  struct Case {
    const char* activation;
    double x;
    const char* expectedClass;
    double confidence;
  };
  const Case cases[] = {
      {"logistic", -1000, "first", 0.0},  // net inputs -60 and -270: both outputs 0
      {"logistic", 60, "second", 1.0},    // both 1
      {"tanh", -1000, "first", -1.0},     // both -1
      {"tanh", -150, "first", 1.0 - std::tanh(-15.0) * 2.0 / 3.0},  // 1 and tanh(-15)
  };
  import(1, twoOutputNetwork("logistic"));
  import(2, twoOutputNetwork("tanh"));
  std::vector<std::pair<int, std::string>> rows;
  for (const Case& c : cases) {
    std::ostringstream row;
    row << "<row><column name=\"X\">" << c.x << "</column></row>";
    rows.push_back({std::string(c.activation) == "logistic" ? 1 : 2, row.str()});
  }
  insertRows(rows);
  const std::string result = "VEKMX.DM_applyClasModel(M.MODEL, R.DATA)";
  std::vector<std::string> scored;
  for (int model = 1; model <= 2; ++model) {
    const std::vector<std::string> part = column(
        "SELECT VEKMX.DM_getPredClass(" + result + ") || '|' || CAST(VEKMX.DM_getConfidence(" + result +
        ") AS VARCHAR(40)) FROM ROWS R JOIN MODELS M ON M.ID = R.MODELID WHERE R.MODELID = " + std::to_string(model) +
        " ORDER BY R.ID");
    scored.insert(scored.end(), part.begin(), part.end());
  }
  ASSERT_EQ(scored.size(), std::size(cases)) << last.state << " " << last.text;
  for (size_t i = 0; i < scored.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].activation) + " at " + std::to_string(cases[i].x));
    const std::string& s = scored[i];
    EXPECT_EQ(s.substr(0, s.find('|')), cases[i].expectedClass) << s;
    const double confidence = std::stod(s.substr(s.find('|') + 1));
    EXPECT_NEAR(confidence, cases[i].confidence, 1e-12) << s;
    if (cases[i].confidence == 0.0) {
      EXPECT_GE(confidence, 0.0) << s;
    }
  }
}

} // namespace
