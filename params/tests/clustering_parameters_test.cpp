// Clustering task documents of tests/fixtures read into the demographic clustering parameter object
// against a real database: the status of reading and of checking, the last message with its
// arguments, the active and supplementary fields, the per-field similarity settings and value
// weighting before and after the checks, and the same documents as the document classes write them.
#include <gtest/gtest.h>

#include <functional>

#include "fields/numeric_field.h"
#include "params/clustering_parameters.h"
#include "params/tests/params_fixture.h"
#include "xmldoc/data_mining.h"

namespace {

using params_test::cellsOf;
using params_test::lastRaised;
using params_test::Raised;
using params_test::textsOf;
using ClusteringParams = VEKDemoClusteringParameters;
using Strings = std::vector<std::string>;
using Reals = std::vector<double>;
using Longs = std::vector<long>;

// A null array and an empty one both come out as an empty vector, so where the difference matters
// the tests look at the pointer itself, as they do for the width units and the weighting flags.
template <class T>
std::vector<T> itemsOf(const VEKArray<T>* array) {
  std::vector<T> out;
  // The pointer is tested before the count is asked for, so null ends the loop on its first pass.
  for (long i = 0; array && i < array->getCount(); ++i)
    out.push_back(array->get(i));
  return out;
}

// The matrix name of every per-field entry ("-" for none).
Strings matricesOf(const ClusteringParams& p) {
  Strings out;
  // An entry's place is the field's place in the input, with supplementary fields counted in: over
  // AGE, INCOME, SEX, RISK the list "-", "-", "sexSim" puts the matrix on SEX. The list may stop
  // before the last field, since it ends with the last entry the array holds.
  for (VEKDValueMapping* m : itemsOf<VEKDValueMapping*>(p.getSimMatrixVmps()))
    out.push_back(m ? m->getName() : "-");
  return out;
}

// These flags run along the active fields and not along the input fields: with INCOME
// supplementary, 0, 1, 0 belongs to AGE, SEX, RISK.
std::vector<int> setByUserOf(const ClusteringParams& p) { return itemsOf(p.getActiveFieldsSetByUser()); }

// A column that is not found among the numeric fields gives -1, so a missing field can't pass for
// the treatment 0 that a case expects after the checks.
long outlierTreatmentOf(const ClusteringParams& p, const char* column) {
  VEKNumericField* field = p.getDataSourceInput()->findNumericField(column);
  return field ? field->getOutlierTreatment() : -1;
}

// Adds a similarity table to the common fixture. Its F to M value is 0.2, while the matrix
// expected from clus_full.xml has 0.25, so the expected cells also tell which source a matrix was
// read from.
class ClusteringParametersTest : public params_test::ParamsTest {
protected:
  void SetUp() override {
    ParamsTest::SetUp();
    // A fatal failure in the base set-up leaves that function only; without this test the
    // statements below would run on a database that may not be there.
    if (HasFatalFailure())
      return;
    run("CREATE TABLE SEXSIM (A CHAR(1), B CHAR(1), SIM DOUBLE)");
    run("INSERT INTO SEXSIM VALUES ('F', 'F', 1), ('F', 'M', 0.2), ('M', 'M', 1)");
    VEKMsg::resetMessage();
  }

  // The constructor reports through rc, and the object is handed back even when reading failed.
  // The tests rely on this: they ask refused objects for their settings text and mining class.
  std::unique_ptr<ClusteringParams> makeClustering(const std::string& settings, short& rc) {
    return std::make_unique<ClusteringParams>(rc, settings.c_str(), db.get());
  }
};

// One document and what each step has to give. The steps run in the order read, afterRead,
// checkParameters, message, afterCheck; when reading fails, just the status and the message are
// compared and both callbacks are passed over.
struct ClusteringCase {
  const char* document;
  short readRc;
  short checkRc; // only when reading succeeded
  Raised raised; // the last message of reading, or of checking when reading succeeded (0: none)
  // Looks at the values as read, before the checks may reset them; a case without a callback has
  // its values left alone.
  std::function<void(ClusteringParams&)> afterRead = nullptr;
  std::function<void(ClusteringParams&)> afterCheck = nullptr;
};

// In these cases an error ends in -2 and a check that had to reset something in 1. A text that is
// no number is milder: "high" as a threshold leaves both statuses at 0 and shows up just in
// message 1185 and the kept default 0.5. A scale the checks turn down becomes 1.0, not the -1.0 of
// a field without one, while a matrix or a value weighting turned down is taken away.
TEST_F(ClusteringParametersTest, EachDocumentGivesItsStatusMessageAndValues) {
  const ClusteringCase cases[] = {
      {"clus_full.xml", 0, 1, {2642, {"income"}},
       [](ClusteringParams& p) {
         EXPECT_EQ(p.getUseMode(), VEK_UM_BUILD);
         EXPECT_EQ(p.getMiningClassType(), VEK_MC_DEMOGRAPHIC_CLUSTERING);
         EXPECT_EQ(p.getResultType(), VEK_RT_DEMOGRAPHIC_CLUSTERING);
         ASSERT_NE(p.getResult(), nullptr);
         EXPECT_EQ(p.getResult()->getResultType(), VEK_RT_DEMOGRAPHIC_CLUSTERING);
         // The result object made while reading has to carry the same settings text as the
         // parameter object.
         EXPECT_STREQ(p.getResult()->getMiningSettings(), p.getMiningSettings());
         EXPECT_EQ(p.getMaxNbOfNumericValues(), 30);
         EXPECT_EQ(textsOf(p.getStatisticsFields()), (Strings{"AGE", "INCOME", "SEX", "RISK"}));
         EXPECT_EQ(textsOf(p.getActiveFields()), (Strings{"AGE", "SEX", "RISK"}));
         EXPECT_EQ(setByUserOf(p), (std::vector<int>{0, 1, 0}));
         EXPECT_EQ(textsOf(p.getSupplementaryFields()), (Strings{"INCOME"}));
         EXPECT_EQ(p.getMaxNumberOfClusters(), 7);
         EXPECT_EQ(p.getMaxNumberOfSegments(), 7);
         // The width units are expected as an existing array with no entries, which itemsOf could
         // not tell from null.
         ASSERT_NE(p.getWidthUnits(), nullptr);
         EXPECT_EQ(p.getWidthUnits()->getCount(), 0);
         // The array ends with the last field that was given a unit; here that is AGE at index 0,
         // so one entry stands for four input fields.
         EXPECT_EQ(itemsOf(p.getDistanceUnits()), (Reals{5.0}));
         // Index 3 lies past the single entry. The array answers with -1.0, the value that also
         // stands for a field without a unit inside longer lists.
         EXPECT_EQ(p.getDistanceUnits()->get(3), -1.0);
         EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "sexSim"}));
         // The value between F and M appears in both directions, so this matrix is held with its
         // mirrored cells. Compare the matrix from the table further down, which has the pair
         // once.
         EXPECT_EQ(cellsOf(*p.getSimMatrixVmps()->get(2)), (Strings{"F|F|1", "F|M|0.25", "M|F|0.25", "M|M|1"}));
         EXPECT_EQ(itemsOf(p.getWeightingFlags()), (Longs{VEK_WT_INFO, VEK_WT_NONE, VEK_WT_COMP_PROB}));
         EXPECT_EQ(p.getWeightingFlags()->get(3), 0);
         EXPECT_EQ(p.getSimilarityFunctions(), nullptr);
         EXPECT_EQ(p.getSimilarityThreshold(), 0.75);
         // Index 1 is INCOME, which this document makes supplementary. That is why the checks
         // answer with warning 2642 and put its 2.0 back to 1.0, while the unit and the matrix of
         // the active fields stay.
         EXPECT_EQ(itemsOf(p.getFieldWeights()), (Reals{1.0, 2.0}));
       },
       [](ClusteringParams& p) {
         EXPECT_EQ(itemsOf(p.getFieldWeights()), (Reals{1.0, 1.0}));
         EXPECT_EQ(itemsOf(p.getDistanceUnits()), (Reals{5.0}));
         EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "sexSim"}));
         EXPECT_EQ(recordCount(p.getDataSourceInput()), 6);
       }},
      {"clus_no_usage.xml", 0, 0, {0, {}},
       [](ClusteringParams& p) {
         EXPECT_EQ(textsOf(p.getActiveFields()), (Strings{"AGE", "INCOME", "SEX", "RISK"}));
         EXPECT_EQ(setByUserOf(p), (std::vector<int>{0, 0, 0, 0}));
         // Without supplementary fields the list is there but empty, whereas the weighting flags
         // below are null when no field has any. Code that walks these arrays has to cope with
         // both forms.
         ASSERT_NE(p.getSupplementaryFields(), nullptr);
         EXPECT_EQ(p.getSupplementaryFields()->getCount(), 0);
         EXPECT_EQ(p.getDistanceUnits()->getCount(), 0);
         EXPECT_EQ(p.getSimMatrixVmps()->getCount(), 0);
         EXPECT_EQ(p.getWeightingFlags(), nullptr);
         EXPECT_EQ(p.getSimilarityThreshold(), 0.5);
         EXPECT_EQ(p.getMaxNumberOfClusters(), 4);
       }},
      {"clus_threshold_one.xml", 0, 0, {0, {}}, [](ClusteringParams& p) { EXPECT_EQ(p.getSimilarityThreshold(), 1.0); }},
      {"clus_threshold_above_one.xml", 0, -2, {2658, {"1.0001"}}},
      {"clus_threshold_negative.xml", 0, -2, {2658, {"-0.2"}}},
      {"clus_threshold_word.xml", 0, 0, {1185, {"DemClusSettings", "similarityThreshold", "high"}},
       [](ClusteringParams& p) { EXPECT_EQ(p.getSimilarityThreshold(), 0.5); }},
      {"clus_max_clusters_negative.xml", 0, -2, {2650, {"-1"}}},
      {"clus_no_clus_settings.xml", -2, 0, {2614, {}}},
      {"no_mining_settings.xml", -2, 0, {2613, {}}},
      {"not_a_document.xml", -2, 0, {2497, {"0", "5", "3", "expected end of tag 'MiningTask'"}}},
      {"clus_usage_target.xml", -2, 0, {2645, {"target", "risk"}}},
      {"clus_usage_item.xml", -2, 0, {2645, {"item", "risk"}}},
      {"clus_supplementary_outliers.xml", 0, 1, {2643, {"income"}},
       [](ClusteringParams& p) { EXPECT_EQ(outlierTreatmentOf(p, "INCOME"), VEKNumericField::OUTLIER_AS_MISSING); },
       [](ClusteringParams& p) { EXPECT_EQ(outlierTreatmentOf(p, "INCOME"), 0); }},
      {"clus_scale_categorical.xml", 0, 1, {2652, {"sex"}},
       [](ClusteringParams& p) { EXPECT_EQ(itemsOf(p.getDistanceUnits()), (Reals{-1.0, -1.0, 3.0})); },
       [](ClusteringParams& p) { EXPECT_EQ(itemsOf(p.getDistanceUnits()), (Reals{-1.0, -1.0, 1.0})); }},
      {"clus_scale_supplementary.xml", 0, 1, {2653, {"income"}},
       [](ClusteringParams& p) { EXPECT_EQ(itemsOf(p.getDistanceUnits()), (Reals{-1.0, 2.0})); },
       [](ClusteringParams& p) { EXPECT_EQ(itemsOf(p.getDistanceUnits()), (Reals{-1.0, 1.0})); }},
      {"clus_scale_minus_one.xml", 0, 0, {0, {}},
       [](ClusteringParams& p) { EXPECT_EQ(p.getDistanceUnits()->getCount(), 0); }},
      {"clus_matrix_numeric.xml", 0, 1, {2654, {"age"}},
       [](ClusteringParams& p) { EXPECT_EQ(matricesOf(p), (Strings{"sexSim"})); },
       [](ClusteringParams& p) { EXPECT_EQ(matricesOf(p), (Strings{"-"})); }},
      {"clus_matrix_supplementary.xml", 0, 1, {2655, {"sex"}},
       [](ClusteringParams& p) { EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "sexSim"})); },
       [](ClusteringParams& p) { EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "-"})); }},
      // The matrix leaves the supplementary field only; the other field still reads it.
      {"clus_matrix_shared.xml", 0, 1, {2655, {"risk"}},
       [](ClusteringParams& p) {
         EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "sexSim", "sexSim"}));
         // Both fields point to one and the same mapping object, not to two equal copies.
         EXPECT_EQ(p.getSimMatrixVmps()->get(2), p.getSimMatrixVmps()->get(3));
       },
       [](ClusteringParams& p) {
         EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "sexSim", "-"}));
         // Reading the cells shows that the mapping is still alive: taking it from RISK must not
         // release what SEX goes on using.
         EXPECT_EQ(cellsOf(*p.getSimMatrixVmps()->get(2)).size(), 4u);
       }},
      {"clus_matrix_unknown.xml", -2, 0, {2651, {"nosuch", "sex"}}},
      {"clus_matrix_unused.xml", 0, 0, {0, {}},
       [](ClusteringParams& p) { EXPECT_EQ(p.getSimMatrixVmps()->getCount(), 0); }},
      {"clus_matrix_unused_malformed.xml", -2, 0, {2606, {"bad"}}},
      {"clus_matrix_twice.xml", -2, 0, {2608, {"sexSim"}}},
      {"clus_matrix_table.xml", 0, 0, {0, {}},
       [](ClusteringParams& p) {
         EXPECT_EQ(matricesOf(p), (Strings{"-", "-", "sex&Sim"}));
         // The three rows of SEXSIM come back as they were inserted; no M to F cell is added for a
         // matrix that lives in a table.
         EXPECT_EQ(cellsOf(*p.getSimMatrixVmps()->get(2)), (Strings{"F|F|1", "F|M|0.2", "M|M|1"}));
       }},
      {"clus_weighting_capital.xml", -2, 0, {2656, {"LOG", "sex"}}},
      {"clus_weighting_all.xml", 0, 0, {0, {}},
       [](ClusteringParams& p) {
         EXPECT_EQ(itemsOf(p.getWeightingFlags()), (Longs{VEK_WT_PROB, VEK_WT_COMP_INFO, 0, VEK_WT_COMP_PROB}));
         // The stored flag answers to its own kind with 1 and to VEK_WT_INFO with 0, so the two
         // kinds are not taken for each other.
         EXPECT_EQ(p.weightingType(VEK_WT_COMP_INFO, p.getWeightingFlags()->get(1)), 1);
         EXPECT_EQ(p.weightingType(VEK_WT_INFO, p.getWeightingFlags()->get(1)), 0);
       }},
      {"clus_weighting_supplementary.xml", 0, 1, {2657, {"sex"}},
       [](ClusteringParams& p) { EXPECT_EQ(itemsOf(p.getWeightingFlags()), (Longs{0, 0, VEK_WT_INFO})); },
       [](ClusteringParams& p) { EXPECT_EQ(itemsOf(p.getWeightingFlags()), (Longs{0, 0, 0})); }},
      // A repeated entry for a field already made supplementary changes nothing.
      {"clus_supplementary_twice.xml", 0, 0, {0, {}},
       [](ClusteringParams& p) {
         EXPECT_EQ(textsOf(p.getSupplementaryFields()), (Strings{"INCOME"}));
         EXPECT_EQ(textsOf(p.getActiveFields()), (Strings{"AGE", "SEX", "RISK"}));
         EXPECT_EQ(setByUserOf(p), (std::vector<int>{0, 0, 1}));
       }},
      // Listed against the input order: both weights are reset all the same; the value weighting of
      // the field found second is not reached by the walk in input order.
      {"clus_supplementary_out_of_order.xml", 0, 1, {2657, {"risk"}},
       [](ClusteringParams& p) {
         EXPECT_EQ(textsOf(p.getSupplementaryFields()), (Strings{"RISK", "INCOME"}));
         // In input order the 2.0 belongs to INCOME and the 3.0 to RISK, the two supplementary
         // fields; the value weightings below sit at the same indexes 1 and 3.
         EXPECT_EQ(itemsOf(p.getFieldWeights()), (Reals{1.0, 2.0, 1.0, 3.0}));
         EXPECT_EQ(itemsOf(p.getWeightingFlags()), (Longs{0, VEK_WT_PROB, 0, VEK_WT_INFO}));
       },
       [](ClusteringParams& p) {
         EXPECT_EQ(itemsOf(p.getFieldWeights()), (Reals{1.0, 1.0, 1.0, 1.0}));
         EXPECT_EQ(itemsOf(p.getWeightingFlags()), (Longs{0, VEK_WT_PROB, 0, 0}));
       }},
  };
  for (const ClusteringCase& c : cases) {
    SCOPED_TRACE(c.document);
    const std::string settings = params_test::fixture(c.document);
    ASSERT_FALSE(settings.empty());
    // Otherwise a message left by the previous document could satisfy a case that expects the same
    // one, or spoil a case that expects none.
    VEKMsg::resetMessage();
    // No case expects 1 from reading, so a constructor that left the status unset would be
    // noticed.
    short rc = 1;
    auto params = makeClustering(settings, rc);
    EXPECT_EQ(rc, c.readRc);
    // Compared before the status is looked at, because text and mining class must be there for a
    // refused document too.
    EXPECT_STREQ(params->getMiningSettings(), settings.c_str());
    EXPECT_EQ(params->getMiningClassType(), VEK_MC_DEMOGRAPHIC_CLUSTERING);
    if (rc < 0) {
      EXPECT_EQ(lastRaised(), c.raised);
      continue;
    }
    if (c.afterRead)
      c.afterRead(*params);
    // The checks change the object, so the values as read have to be compared before this call. A
    // message from reading outlives checks that raise none, which is how the case with the word
    // "high" still finds 1185 below.
    EXPECT_EQ(params->checkParameters(), c.checkRc);
    // Taken before the values are looked at: reading a matrix's rows clears the message.
    EXPECT_EQ(lastRaised(), c.raised);
    if (c.afterCheck)
      c.afterCheck(*params);
  }
}

// What a clustering parameter object makes of a document, as one comparable text.
std::string outcomeOf(ClusteringParams& p, short rc) {
  std::string out = "rc=" + std::to_string(rc);
  if (rc < 0)
    return out + " message=" + std::to_string(VEKMsg::getLastMessageNumber());
  for (const std::string& f : textsOf(p.getActiveFields()))
    out += " active=" + f;
  for (const std::string& f : textsOf(p.getSupplementaryFields()))
    out += " supplementary=" + f;
  for (double u : itemsOf(p.getDistanceUnits()))
    out += " unit=" + std::to_string(u);
  for (const std::string& m : matricesOf(p))
    out += " matrix=" + m;
  for (long w : itemsOf(p.getWeightingFlags()))
    out += " weighting=" + std::to_string(w);
  out += " clusters=" + std::to_string(p.getMaxNumberOfClusters());
  out += " threshold=" + std::to_string(p.getSimilarityThreshold());
  out += " check=" + std::to_string(p.checkParameters());
  return out;
}

TEST_F(ClusteringParametersTest, DocumentsWrittenByTheDocumentClassesReadAlike) {
  // The last name is a document that reading refuses, so the comparison covers the failure text as
  // well as the values.
  for (const char* name : {"clus_full.xml", "clus_matrix_table.xml", "clus_weighting_all.xml",
                           "clus_supplementary_out_of_order.xml", "clus_usage_target.xml"}) {
    SCOPED_TRACE(name);
    const std::string original = params_test::fixture(name);
    VEKXMLDataMining document;
    ASSERT_GE(document.parse(VEKString(original.data(), static_cast<unsigned>(original.size()))), 0);
    VEKString written;
    document.toXML(written);
    // The length is passed along, so the copy does not depend on where a terminator stands.
    const std::string rewritten(written.c_str(), written.length());
    short rcOriginal = 1, rcRewritten = 1;
    auto fromOriginal = makeClustering(original, rcOriginal);
    // Taken before the second object is made: the last message is kept by VEKMsg and not by the
    // parameter object, so a second reading would overwrite the number this text needs.
    const std::string expected = outcomeOf(*fromOriginal, rcOriginal);
    auto fromRewritten = makeClustering(rewritten, rcRewritten);
    EXPECT_EQ(outcomeOf(*fromRewritten, rcRewritten), expected) << rewritten;
  }
}

} // namespace
