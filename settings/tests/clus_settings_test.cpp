// The clustering settings through SQL: the cluster parameters, the settings of single fields with their
// field kinds, ranges and pruning, the similarity matrices, and a clustering task built by these
// methods alone whose model compares a field's values through the similarity matrix it names.
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "results/model/headed_model.h"
#include "settings/tests/settings_documents.h"
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

std::string matrix(const std::string& name, const std::string& table, const std::string& value1) {
  return "<CategoryMatrix name=\"" + name + "\"><CategoryTable actualValueCol=\"" + value1 +
         "\" predictedValueCol=\"V2\" tableName=\"" + table + "\" weightCol=\"S\"></CategoryTable></CategoryMatrix>";
}

// Row 3 without its field usage entries: what is left when the last setting of each is removed.
const std::string kRow3Settings = matrix("M1", "T1", "V1") + matrix("M2", "T2", "W1") +
                                  "<ClusSettings maxNumberOfClusters=\"5\"><DemClusSettings similarityThreshold=\"0.4\">"
                                  "</DemClusSettings></ClusSettings>";
const std::string kEntryA = "<FieldUsageEntry field=\"A\" usageType=\"active\"><FieldUsageClus similarityMatrix=\"M1\">"
                            "</FieldUsageClus></FieldUsageEntry>";
const std::string kEntryX = "<FieldUsageEntry field=\"X\" outlierTreatment=\"asMissing\" weight=\"2\"></FieldUsageEntry>";

class ClusSettingsTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 every setting, 4 a specification only, 5 the empty value, 6 settings
    // without a specification, 7 a matrix table of 299 bytes and a column of 128, 8 a table of 300.
    run("CREATE TABLE CL (ID INTEGER, CS VEKMX.DM_CLUSSETTINGS)");
    run(("INSERT INTO CL VALUES (1, NULL), (2, 'not <xml'), (3, " + literal(settings(kRow3Settings + kEntryA + kEntryX)) +
         "), (4, " + literal(settings("")) + "), (5, ''), (6, '<DataMining><MiningSettings/></DataMining>'), (7, " +
         literal(settings(matrix("L", std::string(299, 't'), std::string(128, 'v')))) + "), (8, " +
         literal(settings(matrix("L", std::string(300, 'u'), std::string(127, 'w')))) + ")")
            .c_str());
  }
};

TEST_F(ClusSettingsTest, ClusterParametersAreSetReadAndRemoved) {
  check({
            {3, "$..DM_getMaxNumClus()", "5", "", ""},
            {3, "$..DM_getDClusPar('SimThr')", "0.4", "", ""},
            {4, "$..DM_setDClusPar('SimThr', 0.3)",
             settings("<ClusSettings><DemClusSettings similarityThreshold=\"0.3\"></DemClusSettings></ClusSettings>"),
             "", ""},
            {4, "$..DM_setDClusPar('SimThr', 0.3)..DM_getDClusPar('SimThr')", "0.3", "", ""},
            {1, "$..DM_setMaxNumClus(7)..DM_getMaxNumClus()", "7", "", ""},
            // Values the clustering run would refuse are refused at once.
            {4, "$..DM_setDClusPar('SimThr', 1.5)", "", "38M01",
             reported(1236, "similarityThreshold", "0..1", "setSimThresh")},
            {4, "$..DM_setMaxNumClus(-1)", "", "38M01", reported(1236, "maxNumberOfClusters", ">=0", "setMaxNOClus")},
            // A null value removes the parameter.
            {3, "$..DM_setDClusPar('SimThr', CAST(NULL AS DOUBLE))..DM_getDClusPar('SimThr')", "-", "", ""},
            {3, "$..DM_setMaxNumClus(CAST(NULL AS INTEGER))..DM_getMaxNumClus()", "-", "", ""},
            {4, "$..DM_getMaxNumClus()", "-", "", ""},
            {5, "$..DM_getDClusPar('SimThr')", "-", "", ""},
            // Parameter names are exact and refused before the subject is read; a null name returns the
            // subject to change and gives null to read.
            {2, "$..DM_setDClusPar('similarityThreshold', 0.3)", "", "38M01", reported(5001, "similarityThreshold")},
            {2, "$..DM_setDClusPar('SimThr ', 0.3)", "", "38M01", reported(5001, "SimThr ")},
            {2, "$..DM_getDClusPar('simthr')", "", "38M01", reported(5001, "simthr")},
            {2, "$..DM_setDClusPar(" + kNull + ", 0.3)", "not <xml", "", ""},
            {3, "$..DM_getDClusPar(" + kNull + ")", "-", "", ""},
            {2, "$..DM_getDClusPar('SimThr')", "", "38M01", reported(1180)},
        },
        "CL", "CS");
}

TEST_F(ClusSettingsTest, FieldSettingsCheckTheFieldAndItsKind) {
  check({
            // Outlier treatment: numerical fields, codes 0 to 2; 0 when not set.
            {3, "$..DM_getFldOutlTreat('X')", "1", "", ""},
            {4, "$..DM_setFldOutlTreat('X', 2)",
             settings("<FieldUsageEntry field=\"X\" outlierTreatment=\"asExtreme\"></FieldUsageEntry>"), "", ""},
            {4, "$..DM_getFldOutlTreat('X')", "0", "", ""},
            {4, "$..DM_setFldOutlTreat('X', 3)", "", "38M01",
             reported(1236, "outlierTreatment", "0, 1, 2", "setFldOutlTreat")},
            {4, "$..DM_setFldOutlTreat('A', 1)", "", "38M01", reported(1206, "A")},
            {4, "$..DM_setFldOutlTreat('A', CAST(NULL AS INTEGER))", "", "38M01", reported(1206, "A")},
            // Usage type: 1 active, 2 supplementary.
            {3, "$..DM_getFldUsageType('A')", "1", "", ""},
            {4, "$..DM_setFldUsageType('B', 2)..DM_getFldUsageType('B')", "2", "", ""},
            {4, "$..DM_setFldUsageType('B', 2)",
             settings("<FieldUsageEntry field=\"B\" usageType=\"supplementary\"></FieldUsageEntry>"), "", ""},
            {4, "$..DM_setFldUsageType('B', 0)", "", "38M01", reported(1236, "usageType", "1, 2", "setFldUsageType")},
            {4, "$..DM_setFldUsageType('B', 3)", "", "38M01", reported(1236, "usageType", "1, 2", "setFldUsageType")},
            {4, "$..DM_getFldUsageType('B')", "-", "", ""},
            // Weight: any field, above 0; 1 when not set.
            {3, "$..DM_getFldWeight('X')", "2", "", ""},
            {4, "$..DM_getFldWeight('A')", "1", "", ""},
            {4, "$..DM_setFldWeight('A', 0.5)..DM_getFldWeight('A')", "0.5", "", ""},
            {4, "$..DM_setFldWeight('A', 0)", "", "38M01", reported(1236, "weight", ">0", "setFldWeight")},
            // A number too large for a double arrives as infinity, which no document may hold.
            {4, "$..DM_setFldWeight('A', 1e999)", "", "38M01", reported(1236, "weight", ">0", "setFldWeight")},
            // Similarity scale: numerical fields, above 0; null when not set.
            {4, "$..DM_setFldSimScale('X', 0.25)..DM_getFldSimScale('X')", "0.25", "", ""},
            {4, "$..DM_getFldSimScale('X')", "-", "", ""},
            {4, "$..DM_setFldSimScale('X', -1)", "", "38M01", reported(1236, "simScale", ">0", "setFldSimScale")},
            {4, "$..DM_setFldSimScale('X', 1e999)", "", "38M01", reported(1236, "simScale", ">0", "setFldSimScale")},
            {4, "$..DM_getFldSimScale('B')", "", "38M01", reported(1206, "B")},
            // Similarity matrix: categorical fields, a matrix of the settings named exactly.
            {3, "$..DM_getFldSimMat('A')", "M1", "", ""},
            {3, "$..DM_setFldSimMat('B', 'M2')..DM_getFldSimMat('B')", "M2", "", ""},
            {3, "$..DM_setFldSimMat('B', 'm2')", "", "38M01", reported(1234, "CategoryMatrix", "m2", "setFldSimMat")},
            {3, "$..DM_setFldSimMat('X', 'M1')", "", "38M01", reported(1204, "X")},
            {4, "$..DM_getFldSimMat('A')", "-", "", ""},
            // Value weighting, by its parameter name; texts are exact.
            {4, "$..DM_setDClusFldPar('A', 'ValueWeighting', 'compProb')..DM_getDClusFldPar('A', 'ValueWeighting')",
             "compProb", "", ""},
            {4, "$..DM_setDClusFldPar('A', 'ValueWeighting', 'Prob')", "", "38M01",
             reported(1236, "valWeight", "log,prob,compLog,compProb", "setFldValWeight")},
            {2, "$..DM_setDClusFldPar('A', 'valueWeighting', 'prob')", "", "38M01", reported(5001, "valueWeighting")},
            {3, "$..DM_getDClusFldPar('A', 'Weighting')", "", "38M01", reported(5001, "Weighting")},
            {4, "$..DM_getDClusFldPar('A', 'ValueWeighting')", "-", "", ""},
            {3, "$..DM_getDClusFldPar(" + kNull + ", 'ValueWeighting')", "-", "", ""},
            {3, "$..DM_getDClusFldPar('A', " + kNull + ")", "-", "", ""},
            // The field must be in the settings' specification; a null field to read is the empty name.
            {4, "$..DM_setFldWeight('Q', 2)", "", "38M01", reported(1234, "MiningField", "Q", "setFldWeight")},
            {4, "$..DM_setFldWeight('a', 2)", "", "38M01", reported(1234, "MiningField", "a", "setFldWeight")},
            {6, "$..DM_setFldWeight('A', 2)", "", "38M01", reported(1241, "setFldWeight")},
            {1, "$..DM_getFldWeight('A')", "", "38M01", reported(1232, "getFldWeight")},
            {1, "$..DM_getFldSimMat('A')", "", "38M01", reported(1232, "getFldSimMat")},
            {4, "$..DM_getFldWeight(" + kNull + ")", "", "38M01", reported(1234, "MiningField", "", "getFldWeight")},
            // A null field to change returns the subject unread.
            {2, "$..DM_setFldWeight(" + kNull + ", 2)", "not <xml", "", ""},
            {2, "$..DM_setFldSimMat(" + kNull + ", 'M1')", "not <xml", "", ""},
            {2, "$..DM_setDClusFldPar(" + kNull + ", 'ValueWeighting', 'prob')", "not <xml", "", ""},
            {2, "$..DM_setDClusFldPar('A', " + kNull + ", 'prob')", "not <xml", "", ""},
            {2, "$..DM_getFldWeight('A')", "", "38M01", reported(1180)},
        },
        "CL", "CS");
}

TEST_F(ClusSettingsTest, RemovingAFieldsLastSettingRemovesItsEntry) {
  check({
            // Removing one setting keeps the others.
            {3, "$..DM_setFldUsageType('A', CAST(NULL AS INTEGER))..DM_getFldSimMat('A')", "M1", "", ""},
            {3, "$..DM_setFldOutlTreat('X', CAST(NULL AS INTEGER))..DM_getFldWeight('X')", "2", "", ""},
            {3, "$..DM_setFldSimMat('A', " + kNull + ")..DM_getFldUsageType('A')", "1", "", ""},
            // The last one removes the entry.
            {3, "$..DM_setFldOutlTreat('X', CAST(NULL AS INTEGER))..DM_setFldWeight('X', CAST(NULL AS DOUBLE))",
             settings(kRow3Settings + kEntryA), "", ""},
            {3, "$..DM_setFldSimMat('A', " + kNull + ")..DM_setFldUsageType('A', CAST(NULL AS INTEGER))",
             settings(kRow3Settings + kEntryX), "", ""},
            {4, "$..DM_setDClusFldPar('B', 'ValueWeighting', 'log')..DM_setDClusFldPar('B', 'ValueWeighting', " +
                    kNull + ")",
             settings(""), "", ""},
            {4, "$..DM_setFldWeight('A', 3)..DM_setFldWeight('A', CAST(NULL AS DOUBLE))", settings(""), "", ""},
            // Nothing to remove changes nothing.
            {4, "$..DM_setFldWeight('A', CAST(NULL AS DOUBLE))", settings(""), "", ""},
        },
        "CL", "CS");
}

TEST_F(ClusSettingsTest, SimilarityMatricesAreAddedCountedDescribedAndRemoved) {
  const std::string add = "$..DM_addSimMatrix('M1', 'T1', 'V1', 'V2', 'S')";
  check({
            {3, "$..DM_getNumSimMatrices()", "2", "", ""},
            {1, "$..DM_getNumSimMatrices()", "0", "", ""},
            {5, "$..DM_getNumSimMatrices()", "0", "", ""},
            {4, add, settings(matrix("M1", "T1", "V1")), "", ""},
            {4, add + "..DM_getSimMatVal1('M1')", "V1", "", ""},
            {4, add + "..DM_getSimMatVal2('M1')", "V2", "", ""},
            {4, add + "..DM_getSimMatSim('M1')", "S", "", ""},
            {4, add + "..DM_getSimMatTable('M1')", "T1", "", ""},
            {4, add + "..DM_getSimMatName(1)", "M1", "", ""},
            {3, add, "", "38M01", reported(1240)},
            {4, "$..DM_addSimMatrix('M1', 'T1', 'V1', 'V2', " + kNull + ")", "", "38M01", reported(1239)},
            // Positions count from 1 in document order; a removal moves the later ones up.
            {3, "$..DM_getSimMatName(2)", "M2", "", ""},
            {3, "$..DM_remSimMatrix('M1')..DM_getSimMatName(1)", "M2", "", ""},
            {3, "$..DM_remSimMatrix('M1')..DM_getNumSimMatrices()", "1", "", ""},
            {3, "$..DM_getSimMatName(0)", "", "38M01", reported(1245, "0")},
            {3, "$..DM_getSimMatName(3)", "", "38M01", reported(1245, "3")},
            {3, "$..DM_getSimMatName(CAST(NULL AS INTEGER))", "-", "", ""},
            // Names are exact; a null name to read gives null, to remove returns the subject.
            {3, "$..DM_getSimMatTable('m1')", "", "38M01", reported(1244, "m1")},
            {3, "$..DM_remSimMatrix('M9')", "", "38M01", reported(1244, "M9")},
            {3, "$..DM_getSimMatVal1(" + kNull + ")", "-", "", ""},
            {2, "$..DM_remSimMatrix(" + kNull + ")", "not <xml", "", ""},
            // Text limits: 300 bytes for the table, 128 for a column.
            {7, "$..DM_getSimMatTable('L')", std::string(299, 't'), "", ""},
            {8, "$..DM_getSimMatTable('L')", "", "38M01", reported(5003, "300", "300")},
            {8, "$..DM_getSimMatVal1('L')", std::string(127, 'w'), "", ""},
            {7, "$..DM_getSimMatVal1('L')", "", "38M01", reported(5003, "128", "128")},
        },
        "CL", "CS");
}

// The PMML of the model stored in row id of table (column MODEL), "" when it cannot be read.
std::string modelPMML(SQLHDBC dbc, const std::string& table, const std::string& id) {
  SQLHSTMT stmt = nullptr;
  if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS)
    return "";
  const std::string select = "SELECT MODEL FROM " + table + " WHERE ID = '" + id + "'";
  std::vector<char> bytes(1 << 22);
  SQLINTEGER length = 0;
  if (SQLExecDirect(stmt, orx_test::sql(select.c_str()), SQL_NTS) != SQL_SUCCESS || SQLFetch(stmt) != SQL_SUCCESS ||
      SQLGetData(stmt, 1, SQL_C_BINARY, bytes.data(), static_cast<SQLINTEGER>(bytes.size()), &length) != SQL_SUCCESS ||
      length <= 0) {
    SQLFreeStmt(stmt, SQL_DROP);
    return "";
  }
  SQLFreeStmt(stmt, SQL_DROP);
  short rc = 0;
  VEKHeadedModel model(rc, VEK_CALLTYPE_CONSOLE, "test", VEKString::getDefaultLocale(), "",
                       reinterpret_cast<const signed char*>(bytes.data()), length, 1);
  const std::string file = ::testing::TempDir() + "clus_model_" + std::to_string(getpid()) + ".pmml";
  if (rc < 0 || model.copyPMMLIntoFile(file.c_str()) < 0)
    return "";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(file.c_str());
  return text.str();
}

TEST_F(SettingsTest, AClusteringTaskWithFieldSettingsAndASimilarityMatrixBuildsAModelThatUsesIt) {
  createCustomers();
  run("CREATE TABLE MINING.SIMILARITIES (V1 VARCHAR(10), V2 VARCHAR(10), S DOUBLE)");
  run("INSERT INTO MINING.SIMILARITIES VALUES ('a0', 'a1', 0.8), ('a1', 'a0', 0.8), ('a1', 'a2', 0.1), "
      "('a2', 'a1', 0.1), ('a0', 'a2', 0.05), ('a2', 'a0', 0.05)");

  const std::string data = "VEKMX.DM_MiningData()..DM_defMiningData('MINING.CUSTOMERS')..DM_setColumns('<Column "
                           "name=\"A\" sqlType=\"VARCHAR\"/><Column name=\"B\" sqlType=\"VARCHAR\"/><Column name=\"X\" "
                           "sqlType=\"DOUBLE\"/>')";
  const std::string task =
      "VEKMX.DM_ClusBldTask()..DM_defClusTask(" + data + ", VEKMX.DM_ClusSettings()..DM_useDataSpec(" + data +
      "..DM_genDataSpec())..DM_setMaxNumClus(4)..DM_setDClusPar('SimThr', 0.4)..DM_addSimMatrix('SIMA', "
      "'MINING.SIMILARITIES', 'V1', 'V2', 'S')..DM_setFldSimMat('A', 'SIMA')..DM_setFldWeight('X', 2)"
      "..DM_setFldUsageType('B', 2)..DM_setDClusFldPar('A', 'ValueWeighting', 'prob'))";
  Outcome built = eval(task);
  ASSERT_EQ(built.state, "") << built.text;
  EXPECT_NE(built.value.find("<FieldUsageClus similarityMatrix=\"SIMA\">"), std::string::npos) << built.value;
  // Read by the clustering run without a warning, and built.
  ASSERT_EQ(callWithTask("CALL VEKMX.DM_BUILDCLUSMODEL(?, NULL, 'MINING.CLUSMODELS', 'MODEL', 'ID', 'seg')",
                         built.value), "");
  const std::string pmml = modelPMML(dbc, "MINING.CLUSMODELS", "seg");
  ASSERT_FALSE(pmml.empty());
  // Field A compares its values through the matrix's table; the supplementary field B is no
  // clustering field.
  const size_t a = pmml.find("<ClusteringField field=\"A\"");
  ASSERT_NE(a, std::string::npos) << pmml;
  EXPECT_NE(pmml.substr(a, pmml.find("</ClusteringField>", a) - a).find("compareFunction=\"table\""),
            std::string::npos)
      << pmml.substr(a, 400);
  EXPECT_EQ(pmml.find("<ClusteringField field=\"B\""), std::string::npos);
}

} // namespace
} // namespace settings_test
