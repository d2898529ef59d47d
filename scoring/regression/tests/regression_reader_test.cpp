// The PMML regression reader: the documents it refuses with the message and the name it reports,
// and what it reads from the ones it accepts (modes, predictors, significances, replacements and the
// statistics extensions), for PMML 2.0 and 1.1.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scoring/regression/tests/regression_support.h"

namespace {

using regression_test::load;
using regression_test::replaced;

// A small valid PMML 2.0 logistic model; the cases change one piece of it.
const std::string kModel =
    "<PMML version=\"2.0\"><DataDictionary><DataField name=\"A\" x-significance=\"0.9\"/>"
    "<DataField name=\"B\"/></DataDictionary>"
    "<RegressionModel modelType=\"logisticRegression\" targetFieldName=\"T\">"
    "<MiningSchema><MiningField name=\"A\" missingValueReplacement=\"3\"/><MiningField name=\"B\"/></MiningSchema>"
    "<RegressionTable intercept=\"0.5\" targetCategory=\"y\">"
    "<NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"2\" mean=\"1.5\"/>"
    "<CategoricalPredictor name=\"B\" value=\"b\" coefficient=\"1\"/></RegressionTable>"
    "<RegressionTable intercept=\"0\" targetCategory=\"n\"/>"
    "</RegressionModel></PMML>";

// The statistics extensions of a linear model, placed after the tables.
const std::string kVisualizer =
    "<X-additionalVisualizerInformation x-standardError=\"0.25\" x-confidenceLevel=\"0.95\" "
    "x-durbinWatsonProbability=\"0.5\" x-durbinWatsonLag=\"3\"><X-anovaTable>"
    "<X-regression x-degreeOfFreedom=\"2\" x-sumOfSquares=\"10\" x-meanSquares=\"5\" x-fValue=\"4\" "
    "x-fProbability=\"0.01\"/><X-residual x-degreeOfFreedom=\"7\" x-sumOfSquares=\"8.75\" x-meanSquares=\"1.25\"/>"
    "<X-total x-degreeOfFreedom=\"9\" x-sumOfSquares=\"18.75\"/></X-anovaTable>"
    "</X-additionalVisualizerInformation>";
const std::string kFitting =
    "<X-fittingTable><X-StatTable x-numberOfColumns=\"2\"><X-TH><X-THD>Field</X-THD><X-THD>t</X-THD></X-TH>"
    "<X-TR><X-TRD>A</X-TRD><X-TRD>2.5</X-TRD></X-TR></X-StatTable></X-fittingTable>";

// The extensions are placed behind the closing tag of the model, which makes them siblings of
// RegressionModel inside the PMML element and not children of it.
std::string withExtensions(const std::string& extensions) {
  return replaced(kModel, "</RegressionModel>", "</RegressionModel>" + extensions);
}

class RegressionReader : public MessageInstanceTest {};

// Every refusal gives the same status -2, so the message number and its first argument are what
// tell the causes apart: 7500 names the element, attribute or field concerned, 7508 stands for the
// version and 7510 for an attribute whose value is not known.
TEST_F(RegressionReader, RefusedDocumentsNameWhatIsWrong) {
  struct Case {
    const char* what;
    std::string pmml;
    long message;
    const char* argument;  // null: not checked
  };
  // The version is compared exactly, so a leading blank is enough to refuse it. The case with
  // exponent 0 also has coefficient 0: a term with coefficient 0 is otherwise skipped, so this
  // shows that the exponent is checked before the skip. The case without a table removes the
  // second table first and then renames the tags of the one that is left.
  const Case cases[] = {
      {"not XML", "<PMML version=\"2.0\"", 7507, nullptr},
      {"two PMML elements", replaced(kModel, "<DataDictionary>", "<PMML version=\"2.0\"/><DataDictionary>"), 7500,
       "PMML"},
      {"no version", replaced(kModel, " version=\"2.0\"", ""), 7500, "version"},
      {"version 2.1", replaced(kModel, "\"2.0\"", "\"2.1\""), 7508, nullptr},
      {"version with a blank", replaced(kModel, "\"2.0\"", "\" 2.0\""), 7508, nullptr},
      {"no model type", replaced(kModel, "modelType=\"logisticRegression\"", ""), 7500, "modelType"},
      {"unknown model type", replaced(kModel, "logisticRegression", "logistic"), 7510, "modelType"},
      {"no target field", replaced(kModel, "targetFieldName", "target"), 7500, "targetFieldName"},
      {"normalisation in other letter case",
       replaced(kModel, "<RegressionModel ", "<RegressionModel normalizationMethod=\"Softmax\" "), 7510,
       "normalizationMethod"},
      {"no data dictionary", replaced(replaced(kModel, "<DataDictionary>", "<Data>"), "</DataDictionary>", "</Data>"),
       7500, "DataDictionary"},
      {"no table",
       replaced(replaced(replaced(kModel, "<RegressionTable intercept=\"0\" targetCategory=\"n\"/>", ""),
                         "<RegressionTable ", "<Table "),
                "</RegressionTable>", "</Table>"),
       7500, "RegressionTable"},
      {"no intercept", replaced(kModel, "intercept=\"0.5\"", ""), 7500, "intercept"},
      {"an intercept that is no number", replaced(kModel, "intercept=\"0.5\"", "intercept=\"half\""), 7500,
       "intercept"},
      {"exponent 0 with coefficient 0",
       replaced(kModel, "exponent=\"1\" coefficient=\"2\"", "exponent=\"0\" coefficient=\"0\""), 7500, "exponent"},
      {"an exponent beyond any polynomial", replaced(kModel, "exponent=\"1\"", "exponent=\"2000000000\""), 7500,
       "exponent"},
      {"a numeric predictor without coefficient", replaced(kModel, "coefficient=\"2\"", ""), 7500, "coefficient"},
      {"a categorical predictor without value", replaced(kModel, "value=\"b\"", ""), 7500, "value"},
      {"a predictor without name", replaced(kModel, "NumericPredictor name=\"A\"", "NumericPredictor"), 7500, "name"},
      {"a numeric predictor of a field the dictionary lacks",
       replaced(kModel, "NumericPredictor name=\"A\"", "NumericPredictor name=\"A2\""), 7500, "DataField A2"},
      {"a numeric predictor of a field named in letters of another case",
       replaced(kModel, "NumericPredictor name=\"A\"", "NumericPredictor name=\"a\""), 7500, "DataField a"},
      {"a numeric predictor and a dictionary without fields",
       replaced(replaced(kModel, "<DataField name=\"A\" x-significance=\"0.9\"/>", ""), "<DataField name=\"B\"/>",
                ""),
       7500, "DataField A"},
      {"two tables of one target category", replaced(kModel, "targetCategory=\"n\"", "targetCategory=\"y\""), 7500,
       "targetCategory=\"y\""},
      {"two tables without target category",
       replaced(replaced(kModel, " targetCategory=\"n\"", ""), " targetCategory=\"y\"", ""), 7500,
       "targetCategory=\"\""},
      {"a mining schema without fields",
       replaced(kModel,
                "<MiningField name=\"A\" missingValueReplacement=\"3\"/><MiningField name=\"B\"/>", ""),
       7500, "MiningField"},
      {"a visualizer without fitting table", withExtensions(kVisualizer), 7500, "X-fittingTable"},
      {"a residual row without mean squares",
       withExtensions(replaced(kVisualizer, "x-meanSquares=\"1.25\"", "") + kFitting), 7500, "x-meanSquares"},
      {"a Durbin-Watson lag beyond the integers",
       withExtensions(replaced(kVisualizer, "x-durbinWatsonLag=\"3\"", "x-durbinWatsonLag=\"99999999999\"") +
                      kFitting),
       7500, "x-durbinWatsonLag"},
      {"a quality value that is no number", withExtensions("<X-modelQuality x-rSquared=\"high\"/>"), 7500,
       "x-rSquared"},
      {"a PMML 1.1 document with two tables",
       "<PMML version=\"1.1\"><DataDictionary/><RegressionModel targetVariableName=\"T\">"
       "<RegressionTable intercept=\"1\"/><RegressionTable intercept=\"2\"/></RegressionModel></PMML>",
       7500, "RegressionTable"},
      {"a PMML 1.1 document without target",
       "<PMML version=\"1.1\"><DataDictionary/><RegressionModel targetFieldName=\"T\">"
       "<RegressionTable intercept=\"1\"/></RegressionModel></PMML>",
       7500, "targetVariableName"},
  };
  for (const Case& c : cases) {
    // The reset keeps a number raised by the previous case from satisfying the checks of this one,
    // and the new model below does the same for loaded content.
    VEKMsg::resetMessage();
    VEKRegressionModel model;
    EXPECT_EQ(load(model, c.pmml), -2) << c.what;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << c.what;
    // For text that is not XML and for a wrong version, only the number is checked.
    if (c.argument != nullptr) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.argument) << c.what;
    }
  }
  VEKRegressionModel model;
  // The null input cannot be expressed as a text in the list above, so it is called directly. The
  // last case of the list ended with 7500, so 7505 can only come from this call.
  EXPECT_EQ(model.loadPMML(nullptr, nullptr), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 7505);
}

// Checks that the optional attributes of RegressionModel map to the right codes and that an
// unusual x-sASMode does not stop the load.
TEST_F(RegressionReader, NormalisationAndSasMode) {
  struct Case {
    // The text goes in directly before modelType, so each non-empty entry ends with a blank that
    // separates the two attributes.
    const char* attributes;
    int normalization;
    int sas;
  };
  // The normalisation codes are 0 for none or a missing attribute, 1 for softmax and 2 for
  // simplemax. The spellings TRUE, True and true switch the SAS mode on, whereas "yes" and "1"
  // leave it at 0 without an error. The normalisation name is stricter: "Softmax" is refused with
  // 7510 in the test above.
  const Case cases[] = {
      {"", 0, 0},
      {"normalizationMethod=\"none\" ", 0, 0},
      {"normalizationMethod=\"softmax\" x-sASMode=\"TRUE\" ", 1, 1},
      {"normalizationMethod=\"simplemax\" x-sASMode=\"True\" ", 2, 1},
      {"x-sASMode=\"true\" ", 0, 1},
      {"x-sASMode=\"yes\" ", 0, 0},
      {"x-sASMode=\"1\" ", 0, 0},
  };
  for (const Case& c : cases) {
    VEKRegressionModel model;
    // ASSERT ends the test here, because the codes of a model that did not load would say nothing
    // about the mapping.
    ASSERT_EQ(load(model, replaced(kModel, "<RegressionModel ", std::string("<RegressionModel ") + c.attributes)), 0)
        << c.attributes;
    EXPECT_EQ(model.normalizationMethod, c.normalization) << c.attributes;
    EXPECT_EQ(model.sasMode, c.sas) << c.attributes;
  }
}

TEST_F(RegressionReader, TablesPredictorsSignificancesAndReplacements) {
  // Three things are added: a term of C with coefficient 0, a second term of A with exponent 3 and
  // an unreadable mean, and a replacement for B. The dictionary has no field C, and the load still
  // succeeds, so a term with coefficient 0 is dropped before its field is looked up.
  const std::string pmml = replaced(
      replaced(kModel, "<CategoricalPredictor name=\"B\"",
               "<NumericPredictor name=\"C\" exponent=\"2\" coefficient=\"0\" mean=\"x\"/>"
               "<NumericPredictor name=\"A\" exponent=\"3\" coefficient=\"0.5\" mean=\"many\"/>"
               "<CategoricalPredictor name=\"B\""),
      "<MiningField name=\"B\"/>", "<MiningField name=\"B\" missingValueReplacement=\"b\"/>");
  VEKRegressionModel model;
  ASSERT_EQ(load(model, pmml), 0);
  EXPECT_EQ(model.isLogisticRegression(), 1);
  EXPECT_STREQ(model.targetFieldName.c_str(), "T");
  ASSERT_EQ(model.regressionTables.size(), 2u);
  // The labels come from the target categories in the order of the tables, so "y" stands before
  // "n".
  std::vector<VEKString> labels;
  model.getClassLabels(labels);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_STREQ(labels[0].c_str(), "y");
  EXPECT_STREQ(labels[1].c_str(), "n");

  const VEKRegressionTable& table = *model.regressionTables[0];
  EXPECT_EQ(table.intercept, 0.5);
  // The predictor with coefficient 0 is skipped; the two terms of A make one predictor.
  ASSERT_EQ(table.predictors.size(), 2u);
  const VEKRegressionPredictor& a = table.predictors[0];
  EXPECT_EQ(a.kind, VEKRegressionPredictor::kNumeric);
  // The highest exponent among the terms of A, 1 and 3, and not the number of terms, which is 2.
  EXPECT_EQ(a.numeric.maxExponent, 3);
  EXPECT_EQ(a.numeric.coefficient(1), 2.0);
  EXPECT_EQ(a.numeric.mean(1), 1.5);
  EXPECT_EQ(a.numeric.coefficient(3), 0.5);
  EXPECT_EQ(a.numeric.mean(3), 0.0);  // a mean that is no number
  // A has no term with exponent 2. The gap is marked as "no value", which keeps it distinct from a
  // coefficient that was really given.
  EXPECT_TRUE(vekIsNoValue(a.numeric.coefficient(2)));
  // The replacement is written in the mining schema, not in the predictor, so this shows that the
  // two are joined by field name.
  EXPECT_EQ(a.numeric.replacementValue, 3.0);
  // The complement is 1 - 0.9, which in double arithmetic is not exactly 0.1, hence the tolerance.
  EXPECT_NEAR(a.significanceComplement, 0.1, 1e-15);
  // B is at index 1 although two numeric elements now stand between the first A element and it: C
  // was dropped and the second A element was merged into the first.
  const VEKRegressionPredictor& b = table.predictors[1];
  EXPECT_EQ(b.kind, VEKRegressionPredictor::kCategorical);
  EXPECT_EQ(b.significanceComplement, 0.0);  // a field without significance
  EXPECT_EQ(b.categorical->hasReplacement, 1);
  EXPECT_STREQ(b.categorical->replacementValue.c_str(), "b");
  // The result is the index in the predictor list, or -1 when no predictor has the name. The
  // lookup respects letter case, so "b" does not find B.
  EXPECT_EQ(table.findPredictor("B"), 1);
  EXPECT_EQ(table.findPredictor("b"), -1);
  // Without extensions the statistics stay absent.
  EXPECT_EQ(model.rSquared, nullptr);
  // Null marks a statistic that the document did not contain, so callers have to test the pointer
  // before they use it.
  EXPECT_EQ(model.anovaTable, nullptr);
  EXPECT_EQ(model.fittingTable, nullptr);
}

// A predictor of either kind names a field of the dictionary: a categorical one on a field the
// dictionary lacks (or on a dictionary without fields) is refused like a numeric one.
TEST_F(RegressionReader, APredictorOfAFieldTheDictionaryLacksIsRefusedWhateverItsKind) {
  // Without the numeric predictor, B is the one field that the first table asks for. Otherwise a
  // dictionary without fields would be refused for A, and the categorical path would stay
  // untested.
  const std::string categoricalOnly =
      replaced(kModel, "<NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"2\" mean=\"1.5\"/>", "");
  struct Case {
    const char* what;
    std::string text;
  };
  // Three ways to have no field B: nothing in the dictionary, another field alone, and a name in
  // different letter case. The second keeps A, so the dictionary is not empty there.
  const Case cases[] = {
      {"a dictionary without fields",
       replaced(replaced(categoricalOnly, "<DataField name=\"A\" x-significance=\"0.9\"/>", ""),
                "<DataField name=\"B\"/>", "")},
      {"a dictionary without the field", replaced(categoricalOnly, "<DataField name=\"B\"/>", "")},
      {"a name that differs in case",
       replaced(categoricalOnly, "<DataField name=\"B\"/>", "<DataField name=\"b\"/>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKMsg::resetMessage();
    VEKRegressionModel model;
    EXPECT_EQ(load(model, c.text), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 7500);
    // The argument has the same form as for numeric predictors, the element name followed by the
    // field name, so both kinds are reported alike.
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "DataField B");
  }
  // With the field the model loads.
  VEKRegressionModel model;
  // The counter-check: the same text with its dictionary intact loads, so the refusals above are
  // due to the missing field and not to the removed predictor.
  EXPECT_EQ(load(model, categoricalOnly), 0);
}

// A predictor's field is looked up in the dictionary in document order: the first DataField of the
// name gives its significance, and a DataField without a name met before it ends the search with a
// warning. Every predictor of a table asks for its field.
TEST_F(RegressionReader, FieldSignificancesFollowTheDictionaryInDocumentOrder) {
  struct Case {
    const char* what;
    const char* dictionary;
    double complementA, complementB;  // 1 - significance of the predictors of A and B
    bool warnsName;
  };
  // In the second case B occurs with 0.5 and later with 0.25; the first one counts, so the
  // complement is 0.5 and not 0.75. A nameless field after both does no harm because the search
  // has already ended. Between A and B it stops the search for B, whose complement is then 0.0. A
  // significance that is not a number also gives 0.0, but without the warning about the name.
  const Case cases[] = {
      {"each field once", "<DataField name=\"A\" x-significance=\"0.75\"/><DataField name=\"B\" x-significance=\"0.5\"/>",
       0.25, 0.5, false},
      {"the first of two fields of a name",
       "<DataField name=\"B\" x-significance=\"0.5\"/><DataField name=\"A\" x-significance=\"0.75\"/>"
       "<DataField name=\"B\" x-significance=\"0.25\"/>",
       0.25, 0.5, false},
      {"a nameless field after both", "<DataField name=\"A\" x-significance=\"0.75\"/>"
       "<DataField name=\"B\" x-significance=\"0.5\"/><DataField x-significance=\"0.125\"/>",
       0.25, 0.5, false},
      {"a nameless field between them", "<DataField name=\"A\" x-significance=\"0.75\"/><DataField/>"
       "<DataField name=\"B\" x-significance=\"0.5\"/>",
       0.25, 0.0, true},
      {"a significance that is no number", "<DataField name=\"A\" x-significance=\"high\"/><DataField name=\"B\"/>",
       0.0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKMsg::resetMessage();
    VEKRegressionModel model;
    const std::string pmml =
        replaced(kModel,
                 "<DataField name=\"A\" x-significance=\"0.9\"/><DataField name=\"B\"/>", c.dictionary);
    // The second table gets the same two fields in reverse order, B before A. The results must be
    // equal in both tables, so neither the order of the predictors nor an earlier lookup may
    // influence what is found.
    ASSERT_EQ(load(model, replaced(pmml, "<RegressionTable intercept=\"0\" targetCategory=\"n\"/>",
                                   "<RegressionTable intercept=\"0\" targetCategory=\"n\">"
                                   "<CategoricalPredictor name=\"B\" value=\"c\" coefficient=\"1\"/>"
                                   "<NumericPredictor name=\"A\" exponent=\"1\" coefficient=\"1\"/>"
                                   "</RegressionTable>")),
              0);
    for (const auto& table : model.regressionTables) {
      ASSERT_EQ(table->predictors.size(), 2u);
      // The index is looked up by name because A and B stand at different positions in the two
      // tables. The size check before it makes sure that both predictors exist.
      EXPECT_DOUBLE_EQ(table->predictors[static_cast<size_t>(table->findPredictor("A"))].significanceComplement,
                       c.complementA);
      EXPECT_DOUBLE_EQ(table->predictors[static_cast<size_t>(table->findPredictor("B"))].significanceComplement,
                       c.complementB);
    }
    // The two conditions together form one bool that is compared with the expectation, so the test
    // fails for a missing warning and also for an unexpected one. The load has returned 0 in
    // either case: the warning does not refuse the document.
    EXPECT_EQ(VEKMsg::getLastMessageNumber() == 7500 && VEKMsg::getLastMessageArg1() == "name", c.warnsName);
  }
}

// Covers both sides of the rule: extensions that occur once fill the model, and repeated ones are
// passed over without an error.
TEST_F(RegressionReader, StatisticsExtensionsAreReadWhenTheyAreUnique) {
  VEKRegressionModel model;
  ASSERT_EQ(load(model, withExtensions("<X-modelQuality x-rSquared=\"0.75\"/>" + kVisualizer + kFitting)), 0);
  ASSERT_NE(model.rSquared, nullptr);
  EXPECT_EQ(*model.rSquared, 0.75);
  // The quality element is present but lacks this attribute, so a single value can be absent while
  // its neighbour is set.
  EXPECT_EQ(model.adjustedRSquared, nullptr);
  EXPECT_EQ(model.standardError, 0.25);
  EXPECT_EQ(model.confidenceLevel, 0.95);
  EXPECT_EQ(model.durbinWatsonProbability, 0.5);
  EXPECT_EQ(model.durbinWatsonLag, 3);
  ASSERT_NE(model.anovaTable, nullptr);
  double df = 0, ss = 0, ms = 0;
  // The residual values 7, 8.75 and 1.25 differ from one another and from the other two rows, so a
  // mixed-up row or column would show.
  model.anovaTable->getResidualRow(df, ss, ms);
  EXPECT_EQ(df, 7);
  EXPECT_EQ(ss, 8.75);
  EXPECT_EQ(ms, 1.25);
  ASSERT_NE(model.fittingTable, nullptr);
  EXPECT_EQ(model.fittingTable->getColumnCount(), 2);
  // Row 0 is the first X-TR, as the header cells do not count as a row. getString returns null for
  // a numeric column, so this also confirms that the column was read as text.
  EXPECT_STREQ(model.fittingTable->getString(0, 1), "2.5");

  // Two of an extension make the reader leave it out.
  VEKRegressionModel twice;
  // Even the first X-modelQuality with its 0.75 is ignored once there is a second one. The text
  // has no fitting table, yet it loads, although one visualizer without it is refused above: with
  // two of them the reader does not get as far as asking for it.
  ASSERT_EQ(load(twice, withExtensions("<X-modelQuality x-rSquared=\"0.75\"/><X-modelQuality/>" + kVisualizer +
                                       kVisualizer)),
            0);
  EXPECT_EQ(twice.rSquared, nullptr);
  EXPECT_EQ(twice.anovaTable, nullptr);
  EXPECT_EQ(twice.fittingTable, nullptr);
}

// In this version the predictors stand beside RegressionTable, directly under RegressionModel, and
// the target is named by targetVariableName. The test shows that they still end up in the one
// table of the model.
TEST_F(RegressionReader, APmml11DocumentIsOneStepwisePolynomialTable) {
  VEKRegressionModel model;
  ASSERT_EQ(load(model, "<PMML version=\"1.1\"><DataDictionary><DataField name=\"A\" x-significance=\"0.5\"/>"
                        "<DataField name=\"B\"/></DataDictionary><RegressionModel modelName=\"old\" targetVariableName=\"T\" "
                        "normalizationMethod=\"softmax\"><RegressionTable intercept=\"1\" targetCategory=\"c\"/>"
                        "<NumericPredictor name=\"A\" exponent=\"2\" coefficient=\"3\"/>"
                        "<CategoricalPredictor name=\"B\" value=\"v\" coefficient=\"4\"/></RegressionModel></PMML>"),
            0);
  EXPECT_EQ(model.modelType, VEKRegressionModel::kStepwisePolynomial);
  EXPECT_EQ(model.isLogisticRegression(), 0);
  // The document asks for softmax, which would be code 1 in a 2.0 model; here the attribute has no
  // effect.
  EXPECT_EQ(model.normalizationMethod, 0);
  ASSERT_NE(model.modelName, nullptr);
  EXPECT_STREQ(model.modelName->c_str(), "old");
  ASSERT_EQ(model.regressionTables.size(), 1u);
  const VEKRegressionTable& table = *model.regressionTables[0];
  // The category "c" in the document is not taken over, so the table has the empty category.
  EXPECT_STREQ(table.targetCategory.c_str(), "");
  ASSERT_EQ(table.predictors.size(), 2u);
  // The complement of 0.5 is exact in binary, so no tolerance is needed here.
  EXPECT_EQ(table.predictors[0].significanceComplement, 0.5);
  EXPECT_EQ(table.predictors[1].categorical->getCoefficient("v"), 4.0);
}

TEST_F(RegressionReader, MutatedModelsAreRefusedOrScoreRows) {
  // Pieces that make the reader's counts and lookups meet their limits.
  const char* const kPieces[] = {"<RegressionTable intercept=\"1\"/>", "exponent=\"1024\" ",
                                 "<NumericPredictor name=\"AGE\" exponent=\"7\" coefficient=\"1\"/>",
                                 "<CategoricalPredictor name=\"AGE\" value=\"x\" coefficient=\"1\"/>",
                                 "<PMML version=\"1.1\">", "<MiningSchema/>", "x-sASMode=\"TRUE\" ",
                                 "normalizationMethod=\"simplemax\" ", "\"", "<", "&amp;", "1e308"};
  // The unchanged model from which each round starts, so changes do not pile up from one round to
  // the next.
  const std::string model = regression_test::fixture("credit.xml");
  const std::string row = "<row><column name=\"AGE\">35</column><column name=\"REGION\">north</column></row>";
  // The fixed seed gives the same sequence of random numbers in every run, so a failing text can
  // be produced again.
  std::mt19937 rng(66);
  int opened = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string text = mutatedText(rng, model, kPieces, sizeof kPieces / sizeof *kPieces);
    VEKMsg::resetMessage();
    regression_test::OpenedKernel kernel(text);
    // A damaged document may be accepted or refused, but no other status is allowed. The text is
    // printed on failure because it is the input needed to repeat the case.
    ASSERT_TRUE(kernel.status == 0 || kernel.status == -2) << text;
    if (kernel.status != 0)
      continue;
    // Counts the texts that were accepted and therefore go on to be scored.
    ++opened;
    const VEKModelPredictedClass* record = nullptr;
    // Whatever the reader accepts must also be able to score a row: a model that loads and then
    // fails here would mean that the reader let something through that scoring cannot handle.
    ASSERT_EQ(kernel.fetch(row, record), 0) << text;
    ASSERT_NE(record, nullptr);
    // Reads as an implication: if the record says that a class is set, the pointer to it must not
    // be null. A record without a class is allowed.
    EXPECT_TRUE(record->classIdSet == 0 || record->classId != nullptr) << text;
  }
  // Without this check the test would also pass if all 400 texts were refused and no row was ever
  // scored.
  EXPECT_GT(opened, 0);
}

} // namespace
