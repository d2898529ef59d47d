// Every task document of tests/fixtures read into a tree parameter object against a real database:
// the status of reading and of checking, the last message raised with its arguments, and what the
// getters and the opened record sources give.
#include <gtest/gtest.h>

#include <functional>

#include "fields/numeric_field.h"
#include "params/tests/params_fixture.h"

namespace {

using params_test::fieldsOf;
using params_test::lastRaised;
using params_test::Raised;
using params_test::textsOf;
using TreeParams = VEKTreeClassifParameters;
using Strings = std::vector<std::string>;

// One row of the table the test runs through. When reading ends with a negative status, the loop
// skips both callbacks and the check, so the 0 given for checkRc in the rows with -2 in readRc is
// a filler that is not compared.
struct DocumentCase {
  const char* document;
  const char* model; // PMML of the model to test; null for none
  short readRc;
  short checkRc; // only when reading succeeded
  Raised raised; // the last message of the whole run (0: none)
  // Runs between reading and checking, so it sees the values as read. A callback that calls
  // recordCount or cellsOf on a source that opens also clears the last message; what the row then
  // expects in raised has to come from checkParameters.
  std::function<void(TreeParams&)> afterRead = nullptr;
  // Sees what checkParameters left behind. For no_tree_settings.xml the cost rate is 150 in
  // afterRead and 100 here.
  std::function<void(TreeParams&)> afterCheck = nullptr;
};

// Copies the weights so that they can be compared as a vector. The pointer is tested before each
// access, so a null array gives an empty vector.
std::vector<double> weightsOf(const TreeParams& p) {
  std::vector<double> out;
  for (long i = 0; p.getFieldWeights() && i < p.getFieldWeights()->getCount(); ++i)
    out.push_back(p.getFieldWeights()->get(i));
  return out;
}

// Compared as a whole vector, so the order counts too: it is the column order of the fixture's
// CREATE TABLE statements.
const Strings kColumns{"AGE", "INCOME", "SEX", "RISK"};

// SetUp runs once for the single test below, so all documents share one set of tables. A document
// that changed a table would alter the record counts of the rows after it.
class TaskDocumentsTest : public params_test::ParamsTest {};

TEST_F(TaskDocumentsTest, EachDocumentGivesItsStatusMessageAndValues) {
  // The arguments in the expected message are the non-empty ones in their order, as lastRaised
  // leaves out empty ones. An empty list therefore means that no argument had text, not that the
  // message takes none.
  const DocumentCase cases[] = {
      {"build_full.xml", nullptr, 0, 0, {2667, {}},
       [](TreeParams& p) {
         EXPECT_EQ(p.getMaxNbOfNumericValues(), 50);
         EXPECT_STREQ(p.getWorkingDirectory(), "/w");
         EXPECT_STREQ(p.getTempDirectory(), "/w");
         // The option string behind the values above: 50 is the count given there, and /w serves
         // as both working and temporary directory.
         EXPECT_STREQ(p.getOptions(), "-VEK_MAX_DISCR_COUNT 50 -VEK_WORKING_DIRECTORY /w");
         EXPECT_EQ(p.getMaxExecTime(), 10);
         EXPECT_EQ(p.getMinPercentData(), 50.0);
         // The array may be shorter than the list of input fields: three weights here for four
         // columns, and one for five fields in names_normalised.xml. After the check the getter
         // gives null for this document.
         EXPECT_EQ(weightsOf(p), (std::vector<double>{1.0, 1.0, 2.5}));
         EXPECT_STREQ(p.getVQVersion(), "8.1");
         EXPECT_EQ(p.getSettingsName(), nullptr);
         EXPECT_EQ(textsOf(p.getStatisticsFields()), kColumns);
         EXPECT_EQ(textsOf(p.getInputFields()), kColumns);
         // The class field is reported by its display name, risk, while the input fields of a
         // build are listed by column name, RISK.
         EXPECT_STREQ(p.getClassField(), "risk");
         EXPECT_EQ(p.getUseMode(), VEK_UM_BUILD);
         EXPECT_EQ(p.getMiningClassType(), VEK_MC_TREE_CLASSIFICATION);
         EXPECT_EQ(p.getResultType(), VEK_RT_TREE_CLASSIFICATION);
         // ASSERT_NE returns from this lambda only. A null result ends the callback before the
         // pointer is used, but the loop still goes on to checkParameters and the later rows.
         ASSERT_NE(p.getResult(), nullptr);
         EXPECT_EQ(p.getResult()->getResultType(), VEK_RT_TREE_CLASSIFICATION);
         EXPECT_STREQ(p.getResult()->getMiningSettings(), p.getMiningSettings());
         EXPECT_EQ(p.getMaxTreeDepth(), 5);
         EXPECT_EQ(p.getPurity(), 95.0);
         EXPECT_EQ(p.getMinNbRecordsPerNode(), 3);
         EXPECT_EQ(p.getValidationDataSourceInput(), nullptr);
         EXPECT_EQ(fieldsOf(p.getDataSourceInput()), (Strings{"AGE/age", "INCOME/income", "SEX/sex", "RISK/risk"}));
         // getAllFields hands over an array that the caller deletes, hence the unique_ptr. The
         // fields must outlive that array, since the source is opened again below.
         std::unique_ptr<VEKArray<VEKField*>> fields(p.getDataSourceInput()->getAllFields());
         for (long i = 0; i < fields->getCount(); ++i)
           EXPECT_EQ(fields->get(i)->getMaxNbOfDiscreteValues(), 50);
         // Six is the number of rows SetUp inserts into CUSTOMERS. The call also clears the
         // message, so the 2667 expected at the end is raised by the check.
         EXPECT_EQ(recordCount(p.getDataSourceInput()), 6);
       },
       [](TreeParams& p) { EXPECT_EQ(p.getFieldWeights(), nullptr); }},
      {"no_tree_settings.xml", nullptr, 0, 0, {2693, {"150"}},
       [](TreeParams& p) {
         // Reading keeps the 150 as it stands. The check then sets the rate to 100, raises 2693
         // with the old value as its argument and still returns 0.
         EXPECT_EQ(p.getCostRate(), 150.0);
         // A depth of 0 passes the check, whereas the -1 of tree_limits_bad_depth.xml makes it
         // return -2 with message 2669.
         EXPECT_EQ(p.getMaxTreeDepth(), 0);
         EXPECT_EQ(p.getPurity(), 100.0);
         EXPECT_EQ(p.getMinNbRecordsPerNode(), 0);
       },
       [](TreeParams& p) { EXPECT_EQ(p.getCostRate(), 100.0); }},
      {"min_percent_without_limit.xml", nullptr, 0, 0, {2640, {"100"}}, nullptr,
       [](TreeParams& p) { EXPECT_EQ(p.getMinPercentData(), 100.0); }},
      {"min_percent_150.xml", nullptr, 0, -2, {2641, {"150"}}},
      {"negative_time.xml", nullptr, 0, -2, {2639, {"-5"}}},
      {"discr_count_1.xml", nullptr, -2, 0, {2635, {"-VEK_MAX_DISCR_COUNT", "1"}}},
      {"option_last_word.xml", nullptr, 0, 0, {0, {}},
       [](TreeParams& p) {
         // Reading succeeds without a message here, and the getters give 20 and null where
         // build_full.xml gives 50 and /w.
         EXPECT_EQ(p.getMaxNbOfNumericValues(), 20);
         EXPECT_EQ(p.getWorkingDirectory(), nullptr);
         EXPECT_EQ(p.getTempDirectory(), nullptr);
       }},
      {"type_unknown.xml", nullptr, -2, 0, {2610, {}}},
      {"task_not_first.xml", nullptr, -2, 0, {2610, {}}},
      {"no_train_data_attribute.xml", nullptr, -2, 0, {2611, {}}},
      {"train_data_unknown.xml", nullptr, -2, 0, {2611, {"nosuch"}}},
      {"mining_data_beside_task.xml", nullptr, -2, 0, {2611, {"train"}}},
      {"mining_data_without_name.xml", nullptr, -2, 0, {2620, {}}},
      {"no_logical_data_spec.xml", nullptr, -2, 0, {2612, {}}},
      {"no_mining_settings.xml", nullptr, -2, 0, {2613, {}}},
      // 2621 carries the record source's own reason: which table or column is missing, or unreadable.
      {"table_missing.xml", nullptr, -2, 0, {2621, {".NOSUCH", "The table ROOT.NOSUCH does not exist or has no columns."}}},
      {"table_with_schema.xml", nullptr, 0, 0, {0, {}},
       [](TreeParams& p) { EXPECT_EQ(recordCount(p.getDataSourceInput()), 3); }},
      {"table_with_quote.xml", nullptr, 0, 0, {0, {}},
       [](TreeParams& p) { EXPECT_EQ(recordCount(p.getDataSourceInput()), 2); }},
      {"table_name_injection.xml", nullptr, -2, 0,
       {2621, {".CUSTOMERS\" WHERE 1=0 --", "The table ROOT.CUSTOMERS\" WHERE 1=0 -- does not exist or has no columns."}}},
      {"column_name_injection.xml", nullptr, -2, 0,
       {2621, {".CUSTOMERS", "The column AGE\", \"RISK of table ROOT.CUSTOMERS was not found in the catalog."}}},
      {"not_a_document.xml", nullptr, -2, 0, {2497, {"0", "5", "3", "expected end of tag 'MiningTask'"}}},
      {"column_wrong_type.xml", nullptr, -2, 0,
       {2621, {".DOCUMENTS", "The column SEX has the type BLOB, which cannot be read as a string value."}}},
      {"field_type_capital.xml", nullptr, -2, 0, {2627, {"Categorical", "sex"}}},
      {"field_without_column.xml", nullptr, -2, 0, {2628, {"salary"}}},
      {"column_twice.xml", nullptr, -2, 0, {2622, {"AGE"}}},
      {"alias_twice.xml", nullptr, -2, 0, {2623, {"age"}}},
      {"alias_empty.xml", nullptr, -2, 0, {2624, {"INCOME"}}},
      {"where_clause.xml", nullptr, 0, 0, {0, {}},
       [](TreeParams& p) { EXPECT_EQ(recordCount(p.getDataSourceInput()), 4); }},
      {"where_clause_two_statements.xml", nullptr, -2, 0, {2362, {"AGE > 30; DELETE FROM CUSTOMERS"}}},
      {"one_bound.xml", nullptr, 0, 0, {2630, {"age"}}},
      {"name_mapping_unknown.xml", nullptr, -2, 0, {2629, {"sexNames", "sex"}}},
      {"outliers.xml", nullptr, 0, 0, {2668, {}},
       [](TreeParams& p) {
         // Has to be looked at before the check, whose message 2668 replaces this one as the last
         // of the thread.
         EXPECT_EQ(lastRaised(), (Raised{2638, {"sex"}}));
         VEKNumericField* age = p.getDataSourceInput()->findNumericField("AGE");
         ASSERT_NE(age, nullptr);
         // Holds only until the check, after which the treatment of the same field is 0.
         EXPECT_EQ(age->getOutlierTreatment(), VEKNumericField::OUTLIER_AS_MISSING);
       },
       [](TreeParams& p) { EXPECT_EQ(p.getDataSourceInput()->findNumericField("AGE")->getOutlierTreatment(), 0); }},
      {"outlier_unknown.xml", nullptr, -2, 0, {2637, {"sideways", "age"}}},
      {"usage_unknown_field.xml", nullptr, -2, 0, {2636, {"nope"}}},
      {"usage_without_field.xml", nullptr, -2, 0, {2636, {}}},
      {"two_targets.xml", nullptr, -2, 0, {2663, {"risk", "sex"}}},
      {"numeric_target.xml", nullptr, -2, 0, {2664, {"age"}}},
      {"no_target.xml", nullptr, -2, 0, {2665, {}}},
      {"usage_supplementary.xml", nullptr, -2, 0, {2646, {"supplementary", "sex"}}},
      {"no_clas_settings.xml", nullptr, -2, 0, {2615, {}}},
      {"name_mapping.xml", nullptr, 0, 0, {2667, {}},
       [](TreeParams& p) {
         VEKField* sex = p.getDataSourceInput()->findField("SEX");
         ASSERT_NE(sex, nullptr);
         ASSERT_NE(sex->getNameMapping(), nullptr);
         VEKDataInput* source = nullptr;
         const VEKField* value = nullptr;
         const VEKField* description = nullptr;
         // Fills all three pointers: the source of the mapping, its value field and its
         // description field. The two fields belong to that source, not to the task's data source.
         sex->getNameMapping()->get(source, value, description);
         EXPECT_STREQ(VEKDataInput::getInputName(source), "sexNames");
         EXPECT_STREQ(value->getName(), "CODE");
         EXPECT_STREQ(description->getName(), "LABEL");
         EXPECT_EQ(recordCount(source), 2);
         // The mapping is attached to the one field that refers to it; the other fields keep null.
         EXPECT_EQ(p.getDataSourceInput()->findField("RISK")->getNameMapping(), nullptr);
       }},
      {"name_mapping_twice.xml", nullptr, -2, 0, {2602, {"sexNames"}}},
      {"name_mapping_missing_column.xml", nullptr, -2, 0, {2601, {"sexNames", ".SEXNAMES", "CODE", "NOPE"}}},
      {"name_mapping_incomplete.xml", nullptr, -2, 0, {2600, {"sexNames"}}},
      {"cost_matrix.xml", nullptr, 0, 0, {2667, {}},
       [](TreeParams& p) {
         ASSERT_NE(p.getErrorWeightVmp(), nullptr);
         EXPECT_STREQ(p.getErrorWeightVmp()->getName(), "costs");
         // The first argument is the actual category, the second the predicted one. The matrix
         // gives all four cells, including the zeros on the diagonal.
         EXPECT_EQ(params_test::cellsOf(*p.getErrorWeightVmp()),
                   (Strings{"high|high|0", "high|low|5", "low|high|1", "low|low|0"}));
       }},
      {"cost_matrix_table.xml", nullptr, 0, 0, {2667, {}},
       [](TreeParams& p) {
         ASSERT_NE(p.getErrorWeightVmp(), nullptr);
         // A mapping on a table delivers just the rows stored in COSTS. The row ('high', 'low', 5)
         // becomes high|low|5, and no diagonal cells are added.
         EXPECT_EQ(params_test::cellsOf(*p.getErrorWeightVmp()), (Strings{"high|low|5", "low|high|1"}));
       }},
      {"cost_matrix_unused.xml", nullptr, 0, 0, {2667, {}},
       [](TreeParams& p) { EXPECT_EQ(p.getErrorWeightVmp(), nullptr); }},
      {"cost_matrix_twice.xml", nullptr, -2, 0, {2608, {"costs"}}},
      {"cost_matrix_unused_malformed.xml", nullptr, -2, 0, {2606, {"bad"}}},
      {"cost_matrix_without_categories.xml", nullptr, -2, 0, {2605, {"costs"}}},
      {"cost_matrix_other_source.xml", nullptr, -2, 0, {2606, {"costs"}}},
      {"cost_matrix_rows_missing.xml", nullptr, -2, 0, {2606, {"costs"}}},
      {"cost_matrix_row_too_long.xml", nullptr, -2, 0, {2606, {"costs"}}},
      {"cost_matrix_size_larger.xml", nullptr, -2, 0, {2606, {"costs"}}},
      {"cost_matrix_cell_outside.xml", nullptr, -2, 0, {2606, {"costs"}}},
      {"cost_matrix_table_incomplete.xml", nullptr, -2, 0, {2605, {"costs"}}},
      {"cost_matrix_table_missing.xml", nullptr, -2, 0,
       {2607, {"costs", ".NOSUCH", "ACTUAL", "PREDICTED", "WEIGHT"}}},
      {"cost_matrix_unnamed.xml", nullptr, -2, 0, {2605, {}}},
      {"cost_matrix_unknown.xml", nullptr, -2, 0, {2660, {"costs"}}},
      {"tree_limits_bad_depth.xml", nullptr, 0, -2, {2669, {"-1"}}},
      {"tree_limits_bad_purity.xml", nullptr, 0, -2, {2670, {"150"}}},
      {"tree_limits_bad_records.xml", nullptr, 0, -2, {2671, {"-2"}}},
      {"tree_purity_word.xml", nullptr, 0, 0, {1185, {"TreeClasSettings", "maxPurity", "high"}},
       [](TreeParams& p) { EXPECT_EQ(p.getPurity(), 100.0); }},
      {"validation_data.xml", nullptr, 0, 0, {0, {}},
       [](TreeParams& p) {
         // A full count also shows that CUSTOMERS is still intact after the earlier document whose
         // filter holds a DELETE statement.
         EXPECT_EQ(recordCount(p.getDataSourceInput()), 6);
         ASSERT_NE(p.getValidationDataSourceInput(), nullptr);
         EXPECT_EQ(fieldsOf(p.getValidationDataSourceInput()), fieldsOf(p.getDataSourceInput()));
         // A count other than the 6 above shows that the validation source delivers records of its
         // own.
         EXPECT_EQ(recordCount(p.getValidationDataSourceInput()), 3);
       }},
      {"validation_data_unknown.xml", nullptr, -2, 0, {2611, {"nosuch"}}},
      {"names_normalised.xml", nullptr, 0, 0, {2667, {}},
       [](TreeParams& p) {
         // RISK is expected twice, with the same display name, and the input fields below repeat
         // it as well. INCOME has its column name as display name.
         EXPECT_EQ(fieldsOf(p.getDataSourceInput()),
                   (Strings{"AGE/a<ge", "INCOME/INCOME", "SEX/sex", "RISK/risk", "RISK/risk"}));
         EXPECT_STREQ(VEKDataInput::getInputName(p.getDataSourceInput()), "train");
         EXPECT_STREQ(p.getClassField(), "risk");
         EXPECT_EQ(textsOf(p.getInputFields()), (Strings{"AGE", "INCOME", "SEX", "RISK", "RISK"}));
         EXPECT_EQ(weightsOf(p), (std::vector<double>{3.0}));
         EXPECT_EQ(recordCount(p.getDataSourceInput()), 6);
       }},
      {"test_task.xml", "model_risk.pmml", 0, 0, {2530, {"ModelStats", "NULL"}},
       [](TreeParams& p) {
         EXPECT_EQ(p.getUseMode(), VEK_UM_TEST);
         EXPECT_EQ(p.getResultType(), VEK_RT_TREE_CLASSIFICATION_TEST);
         EXPECT_EQ(p.getResult()->getResultType(), VEK_RT_TREE_CLASSIFICATION_TEST);
         EXPECT_STREQ(p.getClassField(), "risk");
         // For a test task the list has the lower-case names and leaves out sex, unlike the column
         // names listed for a build.
         EXPECT_EQ(textsOf(p.getInputFields()), (Strings{"risk", "age", "income"}));
         EXPECT_EQ(p.getValidationDataSourceInput(), nullptr);
         EXPECT_EQ(p.getErrorWeightVmp(), nullptr);
       }},
      {"test_task.xml", nullptr, -2, 0, {2662, {}}},
      // The model's declaration of its class field counts, not the type of the column tested.
      {"test_task.xml", "model_age_class.pmml", 0, 0, {2530, {"ModelStats", "NULL"}},
       [](TreeParams& p) {
         EXPECT_STREQ(p.getClassField(), "age");
         EXPECT_EQ(textsOf(p.getInputFields()), (Strings{"risk", "age", "income"}));
       }},
      {"build_full.xml", "model_risk.pmml", -2, 0, {2661, {}}},
      {"test_task_with_settings.xml", "model_risk.pmml", 0, 0, {2530, {"ModelStats", "NULL"}},
       [](TreeParams& p) {
         // The depth is the same 0 that a build gives in no_tree_settings.xml.
         EXPECT_EQ(p.getMaxTreeDepth(), 0);
         EXPECT_EQ(p.getCostRate(), 100.0);
         EXPECT_EQ(p.getResultType(), VEK_RT_TREE_CLASSIFICATION_TEST);
       }},
      {"test_task_without_income.xml", "model_risk.pmml", -2, 0, {2666, {"income"}}},
  };
  for (const DocumentCase& c : cases) {
    // The model belongs in the trace because test_task.xml stands in several rows that differ only
    // in their model.
    SCOPED_TRACE(std::string(c.document) + (c.model ? std::string(" with ") + c.model : std::string()));
    std::string settings = params_test::fixture(c.document);
    // fixture gives an empty text for a file it cannot read. Stopping here ends the whole test, so
    // the remaining rows are not run.
    ASSERT_FALSE(settings.empty());
    // The last message stays with the thread from row to row. Without the reset, the 2630 of
    // one_bound.xml, for example, could pass for the message of a later document.
    VEKMsg::resetMessage();
    // No row expects 1, so a constructor that left the status unset would fail the comparison.
    short rc = 1;
    // An empty model text makes the fixture pass null for both the model block and its context,
    // which is how a row without a model is run.
    auto params = make(settings, rc, c.model ? params_test::fixture(c.model) : std::string());
    EXPECT_EQ(rc, c.readRc);
    // Holds after a failed reading too: the object keeps the settings text and its mining class
    // whatever the status.
    EXPECT_STREQ(params->getMiningSettings(), settings.c_str());
    EXPECT_EQ(params->getMiningClassType(), VEK_MC_TREE_CLASSIFICATION);
    if (rc >= 0) {
      if (c.afterRead)
        c.afterRead(*params);
      // Must follow afterRead, because the check changes values that afterRead compares, such as
      // the cost rate, the field weights and the outlier treatment.
      EXPECT_EQ(params->checkParameters(), c.checkRc);
      if (c.afterCheck)
        c.afterCheck(*params);
    }
    // Compared last and for failed readings as well, so it covers both steps; where both raise a
    // message, the one from the check counts.
    EXPECT_EQ(params_test::lastRaised(), c.raised);
  }
}

} // namespace
