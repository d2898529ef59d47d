// Task documents as the system's own document classes write them (the form the settings functions
// hand to the engine): each fixture is read by the document classes, written again, and the
// written text must give the parameters the same status, fields and class field as the original.
#include <gtest/gtest.h>

#include "params/tests/params_fixture.h"
#include "xmldoc/data_mining.h"

namespace {

class WrittenDocumentsTest : public params_test::ParamsTest {
protected:
  // What a parameter object makes of a document, as one comparable text.
  std::string outcomeOf(const std::string& settings, const std::string& model) {
    short rc = 1;
    auto p = make(settings, rc, model);
    std::string out = "rc=" + std::to_string(rc);
    if (rc < 0)
      return out + " message=" + std::to_string(VEKMsg::getLastMessageNumber());
    for (const std::string& f : params_test::fieldsOf(p->getDataSourceInput()))
      out += " " + f;
    out += " class=" + std::string(p->getClassField() ? p->getClassField() : "-");
    for (const std::string& f : params_test::textsOf(p->getInputFields()))
      out += " input=" + f;
    out += " options=" + std::string(p->getOptions() ? p->getOptions() : "-");
    out += " records=" + std::to_string(recordCount(p->getDataSourceInput()));
    out += " costs=" + std::string(p->getErrorWeightVmp() ? p->getErrorWeightVmp()->getName() : "-");
    VEKField* sex = p->getDataSourceInput()->findField("SEX");
    out += " sexNames=" + std::string(sex && sex->getNameMapping() ? "yes" : "no");
    out += " depth=" + std::to_string(p->getMaxTreeDepth()) + " check=" + std::to_string(p->checkParameters());
    return out;
  }
};

TEST_F(WrittenDocumentsTest, DocumentsWrittenByTheDocumentClassesReadAlike) {
  const struct {
    const char* document;
    const char* model;
  } cases[] = {
      {"build_full.xml", ""},        {"names_normalised.xml", ""},   {"where_clause.xml", ""},
      {"table_with_quote.xml", ""},  {"validation_data.xml", ""},    {"table_name_injection.xml", ""},
      {"two_targets.xml", ""},       {"test_task.xml", "model_risk.pmml"}, {"name_mapping.xml", ""},
      {"cost_matrix.xml", ""},       {"cost_matrix_table.xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const std::string original = params_test::fixture(c.document);
    VEKXMLDataMining document;
    ASSERT_GE(document.parse(VEKString(original.data(), static_cast<unsigned>(original.size()))), 0);
    VEKString written;
    document.toXML(written);
    const std::string rewritten(written.c_str(), written.length());
    const std::string model = c.model[0] ? params_test::fixture(c.model) : std::string();
    EXPECT_EQ(outcomeOf(rewritten, model), outcomeOf(original, model)) << rewritten;
  }
}

} // namespace
