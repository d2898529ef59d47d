// Fixture of the demographic scoring tests: a database with the engine's procedures and the scoring
// functions, a table of customers in well separated groups (categorical A and B, numeric X, the group
// in G), clustering models built on it by CALL into MINING.CLUSMODELS, and the result strings of
// applying a model to the customers in a SELECT.
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tests/build_procedure_fixture.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"
#include "scoring/tests/scoring_fixture.h"

namespace demclus_scoring_test {


using engine_test::CallArg;
using engine_test::text;

//! A clustering task over MINING.CUSTOMERS (categorical a and b, numeric x); settings go into its
//! ClusSettings element.
inline std::string clusTask(const std::string& settings = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         "  <MiningTask name=\"segment\" trainData=\"train\">\n"
         "    <MiningData name=\"train\" tableName=\"MINING.CUSTOMERS\">\n"
         "      <Column name=\"A\" alias=\"a\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"B\" alias=\"b\" sqlType=\"VARCHAR\"/>\n"
         "      <Column name=\"X\" alias=\"x\" sqlType=\"DOUBLE\"/>\n"
         "    </MiningData>\n"
         "    <MiningSettings>\n"
         "      <LogicalDataSpec>\n"
         "        <MiningField name=\"a\" type=\"categorical\"/>\n"
         "        <MiningField name=\"b\" type=\"categorical\"/>\n"
         "        <MiningField name=\"x\" type=\"numerical\"/>\n"
         "      </LogicalDataSpec>\n"
         "      <ClusSettings " + settings + "/>\n"
         "    </MiningSettings>\n"
         "  </MiningTask>\n"
         "</DataMining>\n";
}

// The row document of a customer, as an apply reads it: by the aliases of the task's columns.
inline const char kRow[] =
    "VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA(VEKMX.DM_APPLDATA('a', C.A), 'b', C.B), 'x', C.X)";

//! The PMML (UTF-16BE) of a stored model value as the kernel opens it, with its language context.
struct StoredPmml {
  std::unique_ptr<VEKHeadedModel> headed;
  VEKDMemData pmml{};
  VEKLangContext language;

  explicit StoredPmml(const std::string& stored) {
    short rc = 0;
    headed = std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), VEKString::getDefaultLocale(),
                                              VEKString(), reinterpret_cast<const signed char*>(stored.data()),
                                              static_cast<long>(stored.size()), 1);
    EXPECT_GE(rc, 0);
    EXPECT_GE(headed->getPMMLUTF16BEInBuffer(pmml), 0);
    language.converter = VEKString::createConverter("UTF-8");
    language.isUTF16BE = 1;
  }
  ~StoredPmml() { ucnv_close(language.converter); }
  StoredPmml(const StoredPmml&) = delete;
  StoredPmml& operator=(const StoredPmml&) = delete;
};

//! One row of an apply: the group of the customer and the values of the result string.
struct Applied {
  int group = 0;
  std::string result;
  std::map<std::string, std::string> values;  // ClusID1, Score1, ClusID2, Score2, Conf, Q1
  bool has(const char* tag) const { return values.count(tag) > 0; }
  double real(const char* tag) const { return std::stod(values.at(tag)); }
};

//! The content of every element of a result string, by tag ("Qn" entries by "Qn<id>").
inline std::map<std::string, std::string> elements(const std::string& s) {
  std::map<std::string, std::string> out;
  for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at)) {
    const size_t close = s.find('>', at);
    std::string tag = s.substr(at + 1, close - at - 1);
    const size_t end = s.find("</", close);
    std::string value = s.substr(close + 1, end - close - 1);
    if (tag.rfind("Qn ID=\"", 0) == 0)
      tag = "Qn" + tag.substr(7, tag.size() - 8);
    out[tag] = value;
    at = s.find('>', end) + 1;
  }
  return out;
}

class DemoClusScoringTest : public scoring_test::WithScoringFunctions<engine_test::BuildProcedureTest> {
protected:
  void SetUp() override {
    WithScoringFunctions::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE MINING.CUSTOMERS (G INTEGER, A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
    run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  }

  //! count customers of each of groups groups, taking turns: a, b and x all tell the group.
  void insertCustomers(int count, int groups = 3) {
    std::string values;
    for (int i = 0; i < groups * count; ++i) {
      const int g = i % groups;
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(g) + ", 'a" + std::to_string(g) +
                "', 'b" + std::to_string(g) + "', " + std::to_string(30.0 * g + (i % 37)) + ")";
    }
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
  }

  void build(const std::string& id, const std::string& settings = "") { buildTask(id, clusTask(settings)); }

  void buildTask(const std::string& id, const std::string& task) {
    std::vector<CallArg> args{text(task), engine_test::kNull, text("MINING.CLUSMODELS"), text("MODEL"),
                              text("ID"), text(id)};
    // Warnings (a field that hardly varies, a record without values) leave a model.
    const SQLRETURN rc = call("DM_BUILDCLUSMODEL", args);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << last.state << " " << last.text;
  }

  //! Rows of a query as rows() gives them; a warning of the query (the first row's document naming
  //! columns the model does not use) is allowed.
  std::vector<std::string> query(const std::string& text) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    const SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(text.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        << text << ": " << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::string> out;
    std::vector<char> value(1 << 20);
    for (SQLRETURN r = SQLFetch(stmt); r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; r = SQLFetch(stmt)) {
      std::string row;
      for (SQLUSMALLINT i = 1; i <= columns; ++i) {
        SQLINTEGER length = 0;
        SQLGetData(stmt, i, SQL_C_CHAR, value.data(), static_cast<SQLINTEGER>(value.size()), &length);
        row += (i > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("-") : std::string(value.data()));
      }
      out.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! The stored model of row id (header and compressed PMML).
  std::string storedModel(const std::string& id) {
    const std::vector<std::string> hex = query("SELECT HEX(MODEL) FROM MINING.CLUSMODELS WHERE ID = '" + id + "'");
    std::string bytes;
    for (size_t i = 0; !hex.empty() && i + 1 < hex[0].size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(hex[0].substr(i, 2), nullptr, 16)));
    return bytes;
  }

  //! Every customer's group and result string of applying model id, in the table's order.
  std::vector<Applied> apply(const std::string& id, const std::string& where = "", const char* row = kRow) {
    std::vector<Applied> out;
    for (const std::string& row :
         query("SELECT C.G, VEKMX.DM_applyClusModel(M.MODEL, " + std::string(row) +
              ") FROM MINING.CUSTOMERS C, MINING.CLUSMODELS M WHERE M.ID = '" + id + "'" + where)) {
      Applied a;
      const size_t bar = row.find('|');
      a.group = std::stoi(row.substr(0, bar));
      a.result = row.substr(bar + 1);
      a.values = elements(a.result);
      out.push_back(a);
    }
    return out;
  }
};

} // namespace demclus_scoring_test
