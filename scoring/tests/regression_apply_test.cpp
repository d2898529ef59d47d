// Logistic-regression models through SQL: a PMML RegressionModel imported from a file and from a value,
// stored in a model table and applied in a SELECT over the rows of a customer table; the classes and
// confidences are those the fixture's independent computation gives, and a row document that cannot
// be read fails its row with the regression message while the rows after it score.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scoring/model_io.h"
#include "scoring/tests/scoring_fixture.h"

namespace {

using scoring_test::replaced;

std::string regressionFixture(const char* name) {
  return scoring_test::fileText(std::string(VEK_SCORING_SQL_DIR) + "/../regression/tests/fixtures/" + name);
}

class RegressionApplyTest : public scoring_test::ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    char pattern[] = "/tmp/vekregressionXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    importDir = pattern;
    ASSERT_EQ(setenv(kVEKImportDirVariable, importDir.c_str(), 1), 0);
    std::ofstream(importDir + "/bonus.xml", std::ios::binary) << regressionFixture("bonus.xml");
  }
  void TearDown() override {
    unsetenv(kVEKImportDirVariable);
    (void)std::system(("rm -rf '" + importDir + "'").c_str());
    ScoringTest::TearDown();
  }

  std::string importDir;
};

TEST_F(RegressionApplyTest, AnImportedModelScoresTheRowsOfATableInASelect) {
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('bonus.xml'))");
  EXPECT_EQ(column("SELECT VEKMX.DM_getModelKind(MODEL) FROM MODELS WHERE ID = 1"), std::vector<std::string>{"31"})
      << last.text;
  run("CREATE TABLE CUSTOMERS (ID INTEGER, X DOUBLE, Y DOUBLE, COLOR VARCHAR(10))");
  run("INSERT INTO CUSTOMERS VALUES (1, 0.8, 1.5, 'red')");
  run("INSERT INTO CUSTOMERS VALUES (2, -1.25, -2, 'Red')");
  run("INSERT INTO CUSTOMERS VALUES (3, 0, NULL, 'RED')");
  run("INSERT INTO CUSTOMERS VALUES (4, 2.5, NULL, NULL)");
  run("INSERT INTO CUSTOMERS VALUES (5, NULL, NULL, NULL)");
  const std::string apply =
      "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', C.X), 'Y', "
      "C.Y), 'COLOR', C.COLOR))";
  const std::string from = " FROM CUSTOMERS C, MODELS M WHERE M.ID = 1 ORDER BY C.ID";
  EXPECT_EQ(column("SELECT VEKMX.DM_getPredClass(" + apply + ")" + from),
            (std::vector<std::string>{"yes", "no", "yes", "yes", "no"}))
      << last.state << " " << last.text;
  // The fifth customer has no predictor of the first table: the second table's intercept decides.
  const std::vector<std::string> confidences = column("SELECT VEKMX.DM_getConfidence(" + apply + ")" + from);
  const double expected[] = {0.9481422425946854, 0.5621765008857981, 0.7502601055951175, 0.9999990924352354,
                             0.5621765008857981};
  ASSERT_EQ(confidences.size(), std::size(expected)) << last.text;
  for (size_t i = 0; i < confidences.size(); ++i)
    EXPECT_NEAR(std::stod(confidences[i]), expected[i], 1e-12 * expected[i]) << i;
}

TEST_F(RegressionApplyTest, ScoresOfBuiltRowDocumentsDoNotDependOnWhereTheDocumentsComeFrom) {
  // Two kinds of documents alternating in one statement, the same documents stored by one statement
  // and scored by the next, and their column elements alone handed in as text, score alike.
  run("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasFile('bonus.xml'))");
  run("CREATE TABLE CUSTOMERS (ID INTEGER, X DOUBLE, Y DOUBLE, COLOR VARCHAR(10))");
  run("INSERT INTO CUSTOMERS VALUES (1, 0.8, 1.5, 'red'), (2, -1.25, -2, 'Red'), (3, 0, NULL, 'RED'), "
      "(4, 2.5, NULL, NULL), (5, NULL, 7, 'red'), (6, 1e-300, -0.0, 'blue')");
  const std::string document =
      "CASE WHEN MOD(C.ID, 2) = 0 THEN VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', C.X), 'Y', C.Y), "
      "'COLOR', C.COLOR) ELSE VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('COLOR', C.COLOR), 'X', C.X) END";
  const std::string result = "VEKMX.DM_getPredClass(A) || ' ' || VEKMX.DM_getConfidence(A)";
  const std::vector<std::string> inline_ = column("SELECT " + result + " FROM (SELECT C.ID, VEKMX.DM_applyClasModel("
                                                  "M.MODEL, " + document + ") AS A FROM CUSTOMERS C, MODELS M "
                                                  "WHERE M.ID = 1) ORDER BY ID");
  ASSERT_EQ(inline_.size(), 6u) << last.text;
  run(("INSERT INTO ROWS SELECT C.ID, 1, " + document + " FROM CUSTOMERS C").c_str());
  EXPECT_EQ(column("SELECT " + result + " FROM (SELECT R.ID, VEKMX.DM_applyClasModel(M.MODEL, R.DATA) AS A FROM "
                   "ROWS R, MODELS M WHERE M.ID = 1) ORDER BY ID"),
            inline_)
      << last.text;
  const std::vector<std::string> texts = column("SELECT DATA FROM ROWS ORDER BY ID");
  ASSERT_EQ(texts.size(), inline_.size());
  for (size_t r = 0; r < texts.size(); ++r) {
    const std::string elements = texts[r].substr(5, texts[r].size() - 11);
    EXPECT_EQ(column("SELECT " + result + " FROM (SELECT VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_IMPAPPLDATA('" +
                     elements + "')) AS A FROM MODELS M WHERE M.ID = 1)"),
              std::vector<std::string>{inline_[r]})
        << texts[r] << ": " << last.text;
  }
}

TEST_F(RegressionApplyTest, TheResultStringsOfAModelImportedFromAValue) {
  const std::string twoTables =
      "<PMML version=\"2.0\"><DataDictionary><DataField name=\"A\"/></DataDictionary>"
      "<RegressionModel modelName=\"two\" modelType=\"logisticRegression\" targetFieldName=\"T\">"
      "<RegressionTable intercept=\"0.0\" targetCategory=\"first\"/>"
      "<RegressionTable intercept=\"2.0\" targetCategory=\"second\">"
      "<NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"1\"/></RegressionTable>"
      "</RegressionModel></PMML>";
  run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + twoTables + "'))").c_str());
  insertRows({{1, "<row><column name=\"A\">0</column></row>"},
              {1, "<row><column name=\"B\">1</column></row>"},
              {1, "no row document"},
              {1, "<row><column name=\"A\">-3</column></row>"}});
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<std::string> results = column(scoring_test::applyQuery(), &rc);
  // A is 0 in the first row: the second table's value is its intercept, 2.0. Without A the second
  // table has no value and the first wins alone. The third row cannot be read.
  ASSERT_EQ(results.size(), 2u) << last.state << " " << last.text;
  EXPECT_EQ(results[0], "<ClassId>second</ClassId><Confidence>0.8807970779778823</Confidence>");
  EXPECT_EQ(results[1], "<ClassId>first</ClassId><Confidence>0.5</Confidence>");
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_NE(last.text.find("7504"), std::string::npos) << last.text;
  run("DELETE FROM ROWS WHERE ID = 3");
  results = column(scoring_test::applyQuery("VEKMX.DM_getPredClass(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))"));
  EXPECT_EQ(results, (std::vector<std::string>{"second", "first", "first"})) << last.text;
}

// The classes and confidences of models as other tools write them, applied to a table in a SELECT.
// Expected values by PMML's definition of a RegressionModel's normalisation over its tables' values
// y_j (intercept plus the predictors' terms): softmax e^y_j / sum e^y_k, simplemax y_j / sum y_k; the
// class is the table of the largest share. Computed with python3 from that definition alone:
//   softmax(ys): m = max(ys); e = [exp(y - m) for y in ys]; return [x / sum(e) for x in e]
//   simplemax(ys): return [y / sum(ys) for y in ys]
TEST_F(RegressionApplyTest, NormalisedConfidencesAreTheProbabilitiesOfTheModelsDefinition) {
  const std::string dictionary = "<DataDictionary numberOfFields=\"5\"><DataField name=\"X\" optype=\"continuous\"/>"
                                 "<DataField name=\"Y\" optype=\"continuous\"/><DataField name=\"C\" optype=\"categorical\">"
                                 "<Value value=\"u\"/><Value value=\"v\"/></DataField><DataField name=\"T\" "
                                 "optype=\"categorical\"/></DataDictionary>";
  auto model = [&](const std::string& name, const std::string& normalization, const std::string& tables) {
    return "<?xml version=\"1.0\"?><PMML version=\"2.0\"><Header copyright=\"another tool\"/>" + dictionary +
           "<RegressionModel modelName=\"" + name + "\" functionName=\"classification\" algorithmName=\"logisticRegression\" "
           "modelType=\"logisticRegression\" normalizationMethod=\"" + normalization + "\" targetFieldName=\"T\">"
           "<MiningSchema><MiningField name=\"X\"/><MiningField name=\"Y\"/><MiningField name=\"C\"/>"
           "<MiningField name=\"T\" usageType=\"predicted\"/></MiningSchema>" + tables + "</RegressionModel></PMML>";
  };
  // Binary: y_yes = -3.2 + 0.075 X + 0.9 [C = u], y_no = 0.
  const std::string binary = model("binary", "softmax",
      "<RegressionTable intercept=\"-3.2\" targetCategory=\"yes\"><NumericPredictor name=\"X\" exponent=\"1\" "
      "coefficient=\"0.075\"/><CategoricalPredictor name=\"C\" value=\"u\" coefficient=\"0.9\"/>"
      "<CategoricalPredictor name=\"C\" value=\"v\" coefficient=\"0\"/></RegressionTable>"
      "<RegressionTable intercept=\"0\" targetCategory=\"no\"/>");
  // Three classes: y_setosa = 18 - 4.5 X - 2 Y, y_versicolor = 9 - 1.1 X - 1.8 Y, y_virginica = 0.
  const std::string threeClasses = model("three", "softmax",
      "<RegressionTable intercept=\"18\" targetCategory=\"setosa\"><NumericPredictor name=\"X\" exponent=\"1\" "
      "coefficient=\"-4.5\"/><NumericPredictor name=\"Y\" exponent=\"1\" coefficient=\"-2\"/></RegressionTable>"
      "<RegressionTable intercept=\"9\" targetCategory=\"versicolor\"><NumericPredictor name=\"X\" exponent=\"1\" "
      "coefficient=\"-1.1\"/><NumericPredictor name=\"Y\" exponent=\"1\" coefficient=\"-1.8\"/></RegressionTable>"
      "<RegressionTable intercept=\"0\" targetCategory=\"virginica\"/>");
  // Simplemax: y_a = 1 + 0.5 X, y_b = 2 - 0.2 X + 0.3 [C = v], y_c = 0.5 + 0.1 X.
  const std::string simple = model("simple", "simplemax",
      "<RegressionTable intercept=\"1\" targetCategory=\"a\"><NumericPredictor name=\"X\" exponent=\"1\" "
      "coefficient=\"0.5\"/></RegressionTable><RegressionTable intercept=\"2\" targetCategory=\"b\">"
      "<NumericPredictor name=\"X\" exponent=\"1\" coefficient=\"-0.2\"/><CategoricalPredictor name=\"C\" "
      "value=\"v\" coefficient=\"0.3\"/></RegressionTable><RegressionTable intercept=\"0.5\" targetCategory=\"c\">"
      "<NumericPredictor name=\"X\" exponent=\"1\" coefficient=\"0.1\"/></RegressionTable>");
  run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + binary + "')), (2, VEKMX.DM_impClasModel('" +
       threeClasses + "')), (3, VEKMX.DM_impClasModel('" + simple + "'))").c_str());
  run("CREATE TABLE SAMPLES (MODELID INTEGER, ID INTEGER, X DOUBLE, Y DOUBLE, C VARCHAR(1))");
  run("INSERT INTO SAMPLES VALUES (1, 1, 20, NULL, 'u'), (1, 2, 40, NULL, 'v'), (1, 3, 60, NULL, 'u'), "
      "(1, 4, 33, NULL, 'v'), (1, 5, 1000, NULL, 'v'), (1, 6, -10000, NULL, 'u'), "
      "(2, 1, 1.4, 0.2, NULL), (2, 2, 4.5, 1.5, NULL), (2, 3, 5.8, 2.2, NULL), (2, 4, 4.9, 1.6, NULL), "
      "(2, 5, 3.0, 1.0, NULL), (3, 1, 0, NULL, 'u'), (3, 2, 1, NULL, 'v'), (3, 3, 3, NULL, 'u'), (3, 4, 4, NULL, 'v')");
  const std::string apply = "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA("
                            "'X', S.X), 'Y', S.Y), 'C', S.C))";
  // One statement per model: a statement applies the model of its first row.
  std::vector<std::string> scored;
  for (const char* id : {"1", "2", "3"})
    for (const std::string& s : column("SELECT VEKMX.DM_getPredClass(" + apply + ") || ' ' || VEKMX.DM_getConfidence(" +
                                       apply + ") FROM SAMPLES S, MODELS M WHERE M.ID = " + id +
                                       " AND S.MODELID = M.ID ORDER BY S.ID"))
      scored.push_back(s);
  const std::pair<const char*, double> expected[] = {
      {"no", 0.6899744811276125},  {"no", 0.549833997312478},    {"yes", 0.9002495108803148},
      {"no", 0.6737070994545215},  {"yes", 1.0},                 {"no", 1.0},
      {"setosa", 0.9852139584241544}, {"versicolor", 0.7932726489628927}, {"virginica", 0.7924876009588734},
      {"versicolor", 0.6746494656838602}, {"versicolor", 0.7893663664956531},
      {"b", 0.5714285714285714},   {"b", 0.5},                   {"a", 0.5319148936170213},
      {"a", 0.5555555555555555}};
  ASSERT_EQ(scored.size(), std::size(expected)) << last.state << " " << last.text;
  for (size_t i = 0; i < scored.size(); ++i) {
    const size_t blank = scored[i].find(' ');
    EXPECT_EQ(scored[i].substr(0, blank), expected[i].first) << i;
    EXPECT_NEAR(std::stod(scored[i].substr(blank + 1)), expected[i].second, 1e-12) << i << " " << scored[i];
  }
}

// Models of three and five classes whose tables' values reach far beyond the range where the logistic
// function still tells them apart (L(v) is 1.0 in double for every v above about 36.7). The expected
// probabilities come from PMML's definition over the tables' values y_k, computed here in long double
// without any shift: softmax e^y_j / sum e^y_k (e^600 is far inside long double's range), simplemax
// y_j / sum y_k; the class is the table of the largest probability.
TEST_F(RegressionApplyTest, NormalisationsOfManyClassesAreTakenFromTheTablesValues) {
  // A table: intercept + x X + y Y; a table without coefficients has no predictors at all (the
  // reference class some tools write as an empty last table).
  struct Table {
    double intercept, x, y;
  };
  struct Case {
    const char* what;
    const char* normalization;
    std::vector<Table> tables;
    std::vector<std::pair<double, double>> rows;  // X, Y
  };
  const Case cases[] = {
      {"softmax, 3 classes", "softmax", {{0, 1, 0}, {0, 0, 1}, {1.5, -0.5, -0.5}},
       {{40, 38}, {38, 40}, {30, 29}, {600, 599.5}, {-600, -599}, {36.8, 37.1}, {0.3, -0.2}, {-5, 300}}},
      {"softmax, 3 classes, the last table empty", "softmax", {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
       {{45, 44}, {-600, -590}, {600, -600}, {37, 37.5}, {1, 2}, {-0.5, -0.25}}},
      {"softmax, 5 classes", "softmax",
       {{-94, 2, -1}, {61.2, -1, 1.5}, {-3.8, 0.5, 0}, {-11.3, 3, -2}, {48.2, -2, 1}},
       {{0, 0}, {100, 50}, {-150, 200}, {150, -100}, {6.5, -0.25}, {-0.1, 0.2}}},
      {"softmax, 5 classes, the last table empty", "softmax",
       {{2, 1, 0}, {-1, 0, 1}, {0, 0.5, 0.5}, {300, -1, -1}, {0, 0, 0}},
       {{300, 299}, {598, 1}, {-300, -300}, {1, 1}, {150, 150}}},
      {"simplemax, 3 classes", "simplemax", {{0, 1, 0}, {0, 0, 1}, {1, 0.1, 0}},
       {{1, 2}, {600, 599}, {0.5, 0.25}, {40, 38}, {3, 50}}},
      {"simplemax, 5 classes, the last table empty", "simplemax",
       {{0, 1, 0}, {0, 0, 1}, {2, 0.5, 0}, {10, 0, -0.01}, {0, 0, 0}},
       {{1, 2}, {600, 599}, {37, 38}, {0.25, 0.5}, {-1, 2}}},
      {"softmax, 2 classes", "softmax", {{0, 1, 0}, {0, 0, 0}},
       {{5, 0}, {-700, 0}, {36.8, 0}, {40, 0}, {-0.1, 0}}},
  };
  auto number = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return std::string(text);
  };
  run("CREATE TABLE SAMPLES (MODELID INTEGER, ID INTEGER, X DOUBLE, Y DOUBLE)");
  int model = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string tables;
    for (size_t k = 0; k < c.tables.size(); ++k) {
      const Table& t = c.tables[k];
      tables += "<RegressionTable intercept=\"" + number(t.intercept) + "\" targetCategory=\"k" + std::to_string(k) +
                "\">";
      if (t.x != 0)
        tables += "<NumericPredictor name=\"X\" exponent=\"1\" coefficient=\"" + number(t.x) + "\"/>";
      if (t.y != 0)
        tables += "<NumericPredictor name=\"Y\" exponent=\"1\" coefficient=\"" + number(t.y) + "\"/>";
      tables += "</RegressionTable>";
    }
    const std::string pmml =
        "<?xml version=\"1.0\"?><PMML version=\"2.0\"><DataDictionary numberOfFields=\"3\"><DataField name=\"X\" "
        "optype=\"continuous\"/><DataField name=\"Y\" optype=\"continuous\"/><DataField name=\"T\" "
        "optype=\"categorical\"/></DataDictionary><RegressionModel modelName=\"many\" functionName=\"classification\" "
        "modelType=\"logisticRegression\" normalizationMethod=\"" + std::string(c.normalization) +
        "\" targetFieldName=\"T\"><MiningSchema><MiningField name=\"X\"/><MiningField name=\"Y\"/><MiningField "
        "name=\"T\" usageType=\"predicted\"/></MiningSchema>" + tables + "</RegressionModel></PMML>";
    const std::string id = std::to_string(++model);
    run(("INSERT INTO MODELS VALUES (" + id + ", VEKMX.DM_impClasModel('" + pmml + "'))").c_str());
    for (size_t r = 0; r < c.rows.size(); ++r)
      run(("INSERT INTO SAMPLES VALUES (" + id + ", " + std::to_string(r) + ", " + number(c.rows[r].first) + ", " +
           number(c.rows[r].second) + ")").c_str());
    const std::string apply =
        "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('X', S.X), 'Y', S.Y))";
    const std::vector<std::string> scored =
        column("SELECT VEKMX.DM_getPredClass(" + apply + ") || ' ' || VEKMX.DM_getConfidence(" + apply +
               ") FROM SAMPLES S, MODELS M WHERE M.ID = " + id + " AND S.MODELID = M.ID ORDER BY S.ID");
    ASSERT_EQ(scored.size(), c.rows.size()) << last.state << " " << last.text;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const long double x = c.rows[r].first, y = c.rows[r].second;
      std::vector<long double> terms;
      long double sum = 0;
      for (const Table& t : c.tables) {
        const long double value = t.intercept + t.x * x + t.y * y;
        terms.push_back(std::string(c.normalization) == "softmax" ? std::exp(value) : value);
        sum += terms.back();
      }
      size_t best = 0;
      for (size_t k = 1; k < terms.size(); ++k)
        if (terms[k] > terms[best])
          best = k;
      const double want = static_cast<double>(terms[best] / sum);
      const size_t blank = scored[r].find(' ');
      EXPECT_EQ(scored[r].substr(0, blank), "k" + std::to_string(best)) << "row " << r << ": " << scored[r];
      EXPECT_NEAR(std::stod(scored[r].substr(blank + 1)), want, 1e-9) << "row " << r << ": " << scored[r];
    }
  }
}

TEST_F(RegressionApplyTest, NumbersThatAreNoFiniteNumbersAreRefusedAtImportAndOverflowingRowsScoreWithoutThem) {
  // Refused when the kernel reads the model, as at the first row of an apply (7506).
  const std::string good = regressionFixture("bonus.xml");
  for (const char* bad : {"NaN", "INF", "-inf", "1e999"}) {
    SCOPED_TRACE(bad);
    for (const char* attribute : {"coefficient=\"", "intercept=\""}) {
      std::string text = good;
      const size_t at = text.find(attribute) + std::strlen(attribute);
      text.replace(at, text.find('"', at) - at, bad);
      SQLRETURN rc = SQL_SUCCESS;
      column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel('" + text + "'))", &rc);
      EXPECT_EQ(rc, SQL_ERROR) << attribute;
      EXPECT_NE(last.text.find("7506"), std::string::npos) << last.state << " " << last.text;
    }
  }
  // Row values whose terms overflow count as missing values of their fields.
  run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + good + "'))").c_str());
  run("CREATE TABLE CUSTOMERS (ID INTEGER, X DOUBLE, Y DOUBLE, COLOR VARCHAR(10))");
  run("INSERT INTO CUSTOMERS VALUES (1, 1e308, NULL, 'red'), (2, -1e308, 1e308, NULL), (3, 1.7e308, -1.7e308, 'red'), "
      "(4, NULL, NULL, 'red'), (5, NULL, 1e308, 'red')");
  const std::string apply = "VEKMX.DM_applyClasModel(M.MODEL, VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA("
                            "'X', C.X), 'Y', C.Y), 'COLOR', C.COLOR))";
  const std::vector<std::string> confidences =
      column("SELECT VEKMX.DM_getConfidence(" + apply + ") FROM CUSTOMERS C, MODELS M ORDER BY C.ID");
  ASSERT_EQ(confidences.size(), 5u) << last.state << " " << last.text;
  for (const std::string& c : confidences)
    EXPECT_TRUE(c == "-" || (std::stod(c) >= 0.0 && std::stod(c) <= 1.0)) << c;
}

// Models no row could be scored with are refused by the import with the message their first apply
// would give, instead of being stored to fail in every statement.
TEST_F(RegressionApplyTest, ModelsThatCannotBeScoredAreRefusedAtImport) {
  const std::string good = regressionFixture("bonus.xml");
  struct Case {
    const char* what;
    std::string text;
    const char* detail;  // what the message names
  };
  const Case cases[] = {
      {"a numeric predictor of a field the dictionary lacks",
       replaced(good, "<NumericPredictor name=\"Y\"", "<NumericPredictor name=\"Z\""), "DataField Z"},
      {"a categorical predictor of a field the dictionary lacks",
       replaced(good, "<CategoricalPredictor name=\"COLOR\" value=\"Red\"",
                "<CategoricalPredictor name=\"SHADE\" value=\"Red\""),
       "DataField SHADE"},
      {"two tables of one target category",
       replaced(good, "targetCategory=\"no\"", "targetCategory=\"yes\""), "targetCategory=\"yes\""},
      {"two tables without target category",
       replaced(replaced(good, " targetCategory=\"no\"", ""), " targetCategory=\"yes\"",
                                 ""),
       "targetCategory=\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(importDir + "/refused.xml", std::ios::binary) << c.text;
    for (const std::string& import :
         {"VEKMX.DM_impClasModel('" + c.text + "')", std::string("VEKMX.DM_impClasFile('refused.xml')")}) {
      SQLRETURN rc = SQL_SUCCESS;
      column("VALUES VEKMX.DM_getModelKind(" + import + ")", &rc);
      EXPECT_EQ(rc, SQL_ERROR) << import;
      EXPECT_NE(last.text.find("7506"), std::string::npos) << last.state << " " << last.text;
      // The reader's own text comes first, so that its cause shows in the 70 characters.
      EXPECT_NE(last.text.find("E 7506: The regression model document lacks"), std::string::npos)
          << last.state << " " << last.text;
      // The cause shows within the 70 characters of the SQL message.
      EXPECT_LE(last.text.find(c.detail) + std::strlen(c.detail), 70u) << last.state << " " << last.text;
    }
  }
  // The intact model imports.
  run(("INSERT INTO MODELS VALUES (1, VEKMX.DM_impClasModel('" + good + "'))").c_str());
}

// A document padded with tens of megabytes of blanks inside a tag compresses far beyond what a stored
// model is believed to restore: every apply would refuse it (1826), and so does the import.
TEST_F(RegressionApplyTest, ADocumentOfMostlyBlanksIsRefusedAtImportWithTheApplysMessage) {
  std::string text = regressionFixture("bonus.xml");
  const std::string at = "<RegressionTable intercept=\"0.25\"";
  text.insert(text.find(at) + at.size(), std::string(40u << 20, ' '));
  std::ofstream(importDir + "/blanks.xml", std::ios::binary) << text;
  text.clear();
  text.shrink_to_fit();
  SQLRETURN rc = SQL_SUCCESS;
  column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasFile('blanks.xml'))", &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("1826"), std::string::npos) << last.state << " " << last.text;
}

// Files of a hundred megabytes and more whose text compresses beyond what a stored model restores are
// refused before they are read whole; the holes of sparse files spare the disk (they read as zero
// bytes, which are text that compacting keeps). Large files whose text compacts away, or restores,
// import.
TEST_F(RegressionApplyTest, LargeFilesAreRefusedOrImportedByTheTextTheyGive) {
  const std::string model = regressionFixture("bonus.xml");
  const std::string at = "<RegressionTable intercept=\"0.25\"";
  const size_t inTag = model.find(at) + at.size();
  // The text as a UTF-16 file: byte-order mark, little-endian units, a declaration that says so.
  auto utf16le = [](std::string ascii) {
    ascii.replace(ascii.find("UTF-8"), 5, "UTF-16");
    std::string wide = "\xFF\xFE";
    for (char c : ascii)
      wide += std::string{c, '\0'};
    return wide;
  };
  // A head of text, then a hole up to bytes.
  auto sparse = [&](const std::string& head, off_t bytes) {
    std::ofstream(importDir + "/big.xml", std::ios::binary | std::ios::trunc) << head;
    ASSERT_EQ(truncate((importDir + "/big.xml").c_str(), bytes), 0);
  };
  // Pseudo-random digits: text that compresses about as a model's numbers do.
  std::string digits(10u << 20, '0');
  uint32_t state = 12345;
  for (char& c : digits) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('0' + (state >> 24) % 10);
  }
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* refusal;  // null: the model imports
  };
  const Case cases[] = {
      {"100 MB of zero bytes after a head", [&] { sparse(model.substr(0, inTag), 100000000); }, "1826"},
      {"the same in UTF-16 with a byte-order mark", [&] { sparse(utf16le(model.substr(0, inTag)), 100000000); },
       "1826"},
      {"40 MiB of blanks in a tag that a line break ends (compacted away)",
       [&] {
         std::ofstream(importDir + "/big.xml", std::ios::binary | std::ios::trunc)
             << model.substr(0, inTag) << std::string(40u << 20, ' ') << "\n   " << model.substr(inTag);
       },
       nullptr},
      {"20 MiB of UTF-16 with 10 MiB of digits in a comment",
       [&] {
         std::ofstream(importDir + "/big.xml", std::ios::binary | std::ios::trunc)
             << utf16le(model.substr(0, model.find(at)) + "<!--" + digits + "-->" + model.substr(model.find(at)));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    if (HasFatalFailure())
      return;
    SQLRETURN rc = SQL_SUCCESS;
    const std::vector<std::string> kind = column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasFile('big.xml'))", &rc);
    if (c.refusal != nullptr) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_NE(last.text.find(c.refusal), std::string::npos) << last.state << " " << last.text;
    } else {
      EXPECT_EQ(kind, std::vector<std::string>{"31"}) << last.state << " " << last.text;
    }
  }
}

TEST_F(RegressionApplyTest, RegressionModelsImportThroughTheirOwnFunctions) {
  const std::string text = regressionFixture("bonus.xml");
  run("CREATE TABLE REGMODELS (ID INTEGER, MODEL VEKMX.DM_REGRESSIONMODEL)");
  run(("INSERT INTO REGMODELS VALUES (1, VEKMX.DM_impRegFile('bonus.xml')), (2, VEKMX.DM_impRegFile('bonus.xml', "
       "'UTF-8')), (3, VEKMX.DM_impRegModel('" + text + "'))").c_str());
  // Stored models of the logistic-regression kind, as the classification imports make them.
  EXPECT_EQ(column("SELECT VEKMX.DM_getModelKind(VEKMX.DM_CLASMODEL(BLOB(MODEL))) FROM REGMODELS ORDER BY ID"),
            (std::vector<std::string>{"31", "31", "31"}))
      << last.state << " " << last.text;
  // And the same refusals.
  SQLRETURN rc = SQL_SUCCESS;
  column("VALUES VEKMX.DM_impRegModel('<PMML version=\"2.0\"/>')", &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("8902"), std::string::npos) << last.state << " " << last.text;
  column("VALUES VEKMX.DM_impRegFile('../bonus.xml')", &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("8921"), std::string::npos) << last.state << " " << last.text;
}

TEST_F(RegressionApplyTest, ALinearRegressionModelIsNoClassificationModel) {
  std::string linear = regressionFixture("bonus.xml");
  linear.replace(linear.find("logisticRegression"), 18, "linearRegression");
  SQLRETURN rc = SQL_SUCCESS;
  column("VALUES VEKMX.DM_getModelKind(VEKMX.DM_impClasModel('" + linear + "'))", &rc);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_NE(last.text.find("8902"), std::string::npos) << last.state << " " << last.text;
}

} // namespace
