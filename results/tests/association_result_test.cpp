// Tests of the association result: the golden AssociationModel of 5 items (one without name), 3
// itemsets and 2 rules, read by the header scanner and stored as a headed model; the optional
// attributes and the ownership of the setters; a model text of several megabytes kept exactly.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "results/association_result.h"
#include "results/model/headed_model.h"
#include "results/model/pmml_header_scan.h"
#include "results/model/tests/deflate_faults.h"
#include "results/tests/model_tool_support.h"
#include "results/tests/result_test_support.h"

class AssociationResultTest : public MessageInstanceTest {
protected:
  VEKCategoricalField item{"ITEM", 20, VEK_FT_CATEGORICAL};
  VEKCategoricalField transaction{"BASKET", 20, VEK_FT_CATEGORICAL};

  //! Items a, b, (none), d, e with mapped names, weights for the first three, 3 itemsets, 2 rules.
  void fill(VEKDAssociationResult& result) {
    result.updateName("baskets");
    auto* names = new VEKArray<VEKString>(VEKString(), 2);
    auto* mapped = new VEKArray<VEKString>(VEKString(), 2);
    const char* texts[][2] = {{"a", "Apples"}, {"b", "b"}, {"", ""}, {"d", ""}, {"e", "Eggs & Ham"}};
    for (auto& t : texts) {
      names->add(VEKString(t[0]));
      mapped->add(VEKString(t[1]));
    }
    result.setItems(names, mapped);
    VEKArray<double> weights = arrayOf<double>({1.5, 2.0, 0.5});
    weights.defaultValue = 1.0;
    result.setItemWeights(weights);
    auto* sets = new VEKArray<VEKDAssocItemset*>(nullptr, 2);
    VEKArray<long> ids0 = arrayOf<long>({0}), ids1 = arrayOf<long>({4}), ids2 = arrayOf<long>({0, 4});
    sets->add(new VEKDAssocItemset(&ids0, 6));
    sets->add(new VEKDAssocItemset(&ids1, 4));
    sets->add(new VEKDAssocItemset(&ids2, 3));
    result.setItemsets(sets);
    auto* rules = new VEKArray<VEKDAssocRule*>(nullptr, 2);
    rules->add(new VEKDAssocRule(0, 1, 2, 3, 0.5));
    rules->add(new VEKDAssocRule(1, 0, 2, 3, 0.75));
    result.setRules(rules);
    result.numberOfTransactions = 8;
    result.numberOfItems = 5;
    result.maxNumberOfItemsPerTA = 3;
    result.avgNumberOfItemsPerTA = 1.625;
    result.minimumSupport = 0.25;
    result.minimumConfidence = 0.5;
  }

  //! Replaces the itemsets by count itemsets of two items each: a long model text.
  static void setPairItemsets(VEKDAssociationResult& result, long count) {
    auto* sets = new VEKArray<VEKDAssocItemset*>(nullptr, 2);
    for (long k = 0; k < count; ++k) {
      VEKArray<long> ids = arrayOf<long>({k % 5, (k + 2) % 5});
      sets->add(new VEKDAssocItemset(&ids, 1 + k % 7));
    }
    result.setItemsets(sets);
  }
};

namespace {

TEST_F(AssociationResultTest, DocumentMatchesGoldenAndIsScanned) {
  VEKDAssociationResult result(&item, &transaction);
  fill(result);
  short rc = 0;
  std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  if (const char* out = std::getenv("VEK_WRITE_GOLDEN"))
    std::ofstream(std::string(out) + "/association_model.pmml", std::ios::binary) << document;
  EXPECT_EQ(document, golden("association_model.pmml"));
  VEKDOMDocument parsed;
  EXPECT_EQ(reparse(document, parsed), 0);

  auto scanner = std::make_unique<VEKPMMLHeaderScanner>(rc, nullptr, nullptr);
  EXPECT_EQ(vekScanPMMLHeader(*scanner, reinterpret_cast<const uint8_t*>(document.data()), document.size(), nullptr), 0);
  EXPECT_EQ(scanner->info.modelType, VEK_RT_ASSOCIATION_RULES);
  EXPECT_EQ(scanner->info.numberOfRules, 2);
  EXPECT_EQ(result.loadResults(VEKDMemData(), nullptr), -2);
}

TEST_F(AssociationResultTest, OptionalAttributesAndEmptyResult) {
  VEKDAssociationResult result(&item, &transaction);
  result.avgNumberOfItemsPerTA = 0.0;
  result.lengthLimit = 0;
  short rc = 0;
  std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(document.find("modelName"), std::string::npos);
  EXPECT_EQ(document.find("maxNumberOfItemsPerTA"), std::string::npos);
  EXPECT_NE(document.find("avgNumberOfItemsPerTA=\"0\""), std::string::npos);
  EXPECT_NE(document.find("lengthLimit=\"0\""), std::string::npos);
  EXPECT_NE(document.find("numberOfItemsets=\"0\" numberOfRules=\"0\""), std::string::npos);
  EXPECT_EQ(document.find("<Itemset"), std::string::npos);

  // Copies leave the caller's elements alone; setItems without mapped names drops the old ones.
  VEKArray<VEKString> names(VEKString(), 2);
  names.add(VEKString("x"));
  result.setItems(names, &names);
  result.setItems(names, nullptr);
  EXPECT_EQ(result.getMappedItemNames(), nullptr);
  VEKDAssocRule rule(0, 1, 2, 3, 0.5);
  VEKArray<VEKDAssocRule*> rules(nullptr, 2);
  rules.add(&rule);
  result.setRules(rules);
  ASSERT_EQ(result.getRules()->count, 1);
  EXPECT_NE(result.getRules()->items[0], &rule);
  EXPECT_DOUBLE_EQ(result.getRules()->items[0]->confidence, 0.5);
}

TEST_F(AssociationResultTest, HeadedModelReportsItsRules) {
  VEKDAssociationResult result(&item, &transaction);
  fill(result);
  short rc = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
  ASSERT_EQ(rc, 0);
  long rules = 0;
  int missing = 1;
  EXPECT_EQ(model.getNumberOfAssocRules(rules, missing), 0);
  EXPECT_EQ(rules, 2);
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(model.getType(type), 0);
  EXPECT_EQ(type, VEK_RT_ASSOCIATION_RULES);

  // The stored model read back from bytes and shown by the model tool.
  VEKDMemData stored;
  ASSERT_EQ(model.getHeadedModelInBuffer(stored), 0);
  VEKHeadedModel back(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", reinterpret_cast<const signed char*>(stored.data),
                      stored.length, 1);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(back.getNumberOfAssocRules(rules, missing), 0);
  EXPECT_EQ(rules, 2);
  TempDir dir("assocmodel");
  const std::string file = dir.file("baskets.model");
  ASSERT_GT(back.copyHeadedModelIntoFile(file.c_str()), 0);
  const std::string shown = modelInfo(file);
  EXPECT_NE(shown.find("baskets"), std::string::npos) << shown;
  EXPECT_NE(shown.find("rules"), std::string::npos) << shown;
}

}  // namespace

TEST_F(AssociationResultTest, LargeModelKeepsTheTextOfItsDocument) {
  // A text of several megabytes goes to the model in pieces; with an item name that is not ASCII
  // the pieces are joined for the converter. Either way the model keeps what reading the written
  // document from bytes gives.
  for (const char* name : {"plain", "Straße"}) {
    SCOPED_TRACE(name);
    VEKDAssociationResult result(&item, &transaction);
    fill(result);
    VEKArray<VEKString> names(VEKString(), 2);
    for (const char* n : {"a", "b", name, "d", "e"})
      names.add(VEKString(n));
    result.setItems(names, nullptr);
    setPairItemsets(result, 40000);
    short rc = 0;
    const std::string document = writtenDocument(result, rc);
    ASSERT_EQ(rc, 0);
    ASSERT_GT(document.size(), size_t(3) << 20);
    VEKLocale english(new icu::Locale("en", "US"));
    VEKHeadedModel fromResult(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
    ASSERT_EQ(rc, 0);
    VEKHeadedModel fromBytes(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "",
                             reinterpret_cast<const signed char*>(document.data()),
                             static_cast<long>(document.size()), 1);
    ASSERT_EQ(rc, 0);
    VEKDMemData made, read;
    ASSERT_EQ(fromResult.getPMMLUTF16BEInBuffer(made), 0);
    ASSERT_EQ(fromBytes.getPMMLUTF16BEInBuffer(read), 0);
    ASSERT_EQ(made.length, read.length);
    EXPECT_EQ(std::memcmp(made.data, read.data, static_cast<size_t>(made.length)), 0);
  }
}

// A written text beyond the bound on one model's text is refused by its length, as a text read
// from bytes is: 1819 with the bytes the text would take as UTF-16 and the limit.
TEST_F(AssociationResultTest, WrittenTextBeyondTheBoundIsRefused) {
  const char* saved = std::getenv("VEK_MAX_PMML_MIB");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("VEK_MAX_PMML_MIB", "1", 1);
  VEKDAssociationResult result(&item, &transaction);
  fill(result);
  setPairItemsets(result, 10000);
  short rc = 0;
  const std::string document = writtenDocument(result, rc);
  ASSERT_EQ(rc, 0);
  VEKLocale english(new icu::Locale("en", "US"));
  VEKMsg::resetMessage();
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(model.getErrorMsgId(), 1819);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), std::to_string(2 * document.size()).c_str());
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "1048576");
  if (saved != nullptr)
    setenv("VEK_MAX_PMML_MIB", previous.c_str(), 1);
  else
    unsetenv("VEK_MAX_PMML_MIB");
}

// A model text whose compression meets a shortage on the compressor's threads: a worker short of
// memory or a thread that cannot be started leaves the work to fewer threads, and the model is made,
// its text whole; memory that runs out in the batch in the background is thrown out of the model's
// construction as every failed allocation is, and nothing written before it is kept as a model.
TEST_F(AssociationResultTest, ACompressionGoesOnWithFewerThreadsOrMakesNoModel) {
  VEKDAssociationResult result(&item, &transaction);
  fill(result);
  setPairItemsets(result, 10000);
  const deflate_faults::TuningWithFaults tuning(3, 60000, 2000);
  using deflate_faults::Failure;
  const deflate_faults::Plan cases[] = {
      {VEKDeflateStep::Work, 1, Failure::Memory},       {VEKDeflateStep::Work, 6, Failure::Memory},
      {VEKDeflateStep::Batch, 1, Failure::Memory},      {VEKDeflateStep::StartThread, 2, Failure::Memory},
      {VEKDeflateStep::StartThread, 1, Failure::NoThread}, {VEKDeflateStep::StartThread, 3, Failure::NoThread},
  };
  VEKLocale english(new icu::Locale("en", "US"));
  // The text of the model made without a failure.
  deflate_faults::plan({});
  std::string expected;
  {
    short rc = 0;
    VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
    ASSERT_EQ(rc, 0);
    VEKDMemData text;
    ASSERT_EQ(model.getPMMLUTF16BEInBuffer(text), 0);
    expected.assign(text.data, static_cast<size_t>(text.length));
  }
  for (const deflate_faults::Plan& c : cases) {
    deflate_faults::plan(c);
    const std::string what = deflate_faults::describe(c);
    short rc = 0;
    if (c.step == VEKDeflateStep::Batch) {
      EXPECT_THROW({ VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result); }, std::bad_alloc)
          << what;
      continue;
    }
    VEKMsg::resetMessage();
    VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
    EXPECT_EQ(rc, 0) << what;
    VEKDMemData text;
    ASSERT_EQ(model.getPMMLUTF16BEInBuffer(text), 0) << what;
    EXPECT_TRUE(std::string(text.data, static_cast<size_t>(text.length)) == expected) << what;
  }
  // The same result then makes its model on the same threads' tuning.
  deflate_faults::plan({});
  short rc = 0;
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
  EXPECT_EQ(rc, 0);
  EXPECT_GT(deflate_faults::steps(VEKDeflateStep::Batch), 1);
}

namespace {

// The itemsets and rules of a result as the XML writer writes them a tag at a time, at the depth of
// the model's content: from the line end after the element before them to the end tag after them.
std::string writtenTagByTag(const VEKDAssociationResult& result, int depth, std::streamsize precision,
                            std::ios_base::fmtflags flags) {
  std::ostringstream text;
  text.precision(precision);
  text.flags(flags);
  {
    VEKUXMLostream out(text);
    for (int d = 0; d < depth; ++d)
      out.startElem("level");
    out.startElem("before");
    out.endElem("before");
    const long n = result.numberOfTransactions;
    const auto support = [n](long count) { return n > 0 ? static_cast<double>(count) / static_cast<double>(n) : 0.0; };
    for (int32_t k = 0; result.getItemsets() != nullptr && k < result.getItemsets()->count; ++k) {
      const VEKDAssocItemset* set = result.getItemsets()->items[k];
      out.startElem("Itemset");
      out.writeAttr("id", long(k));
      out.writeAttr("support", support(set->supportCount));
      out.writeAttr("numberOfItems", long(set->items != nullptr ? set->items->count : 0));
      for (int32_t j = 0; set->items != nullptr && j < set->items->count; ++j) {
        out.startElem("ItemRef");
        out.writeAttr("itemRef", set->items->items[j]);
        out.endElem("ItemRef");
      }
      out.endElem("Itemset");
    }
    for (int32_t r = 0; result.getRules() != nullptr && r < result.getRules()->count; ++r) {
      const VEKDAssocRule* rule = result.getRules()->items[r];
      out.startElem("AssociationRule");
      out.writeAttr("antecedent", rule->antecedent);
      out.writeAttr("consequent", rule->consequent);
      out.writeAttr("support", support(rule->supportCount));
      out.writeAttr("confidence", rule->confidence);
      out.endElem("AssociationRule");
    }
    for (int d = 0; d < depth; ++d)
      out.endElem("level");
  }
  return text.str();
}

// The PMML text a stored model keeps of a written document: compacted, as UTF-16BE.
std::string keptText(const std::string& document) {
  short rc = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", reinterpret_cast<const signed char*>(document.data()),
                       static_cast<long>(document.size()), 1);
  VEKDMemData text;
  if (rc < 0 || model.getPMMLUTF16BEInBuffer(text) < 0)
    return "(not read)";
  return std::string(text.data, static_cast<size_t>(text.length));
}

// From the line end before the first tag named first to the end tag one level up, which closes them.
std::string sectionFrom(const std::string& document, const std::string& first, int depth) {
  const size_t at = document.find(first);
  const size_t end = document.find("\n" + std::string(static_cast<size_t>(std::max(depth - 1, 0)), ' ') + "</", at);
  if (at == std::string::npos || end == std::string::npos)
    return "";
  const size_t start = document.rfind('\n', at);
  return document.substr(start, end + static_cast<size_t>(depth) - start);
}

} // namespace

// The itemsets and rules come out as the writer writes them tag by tag: with and without items
// (no array, an empty one), item numbers and counts beyond those whose pieces are kept, supports
// of a result without transactions, reals that are no numbers, other precisions and notations, and
// enough of them for several blocks.
TEST_F(AssociationResultTest, ItemsetsAndRulesAreWrittenAsTheWriterWritesEachTag) {
  struct Case {
    const char* what;
    long transactions;
    int precision;
    std::ios_base::fmtflags flags;
    long repeats;
    bool withRules;
  };
  const Case cases[] = {
      {"every kind of itemset and rule", 8, 16, std::ios_base::fmtflags(), 1, true},
      {"no transactions", 0, 16, std::ios_base::fmtflags(), 1, true},
      {"precision 6", 7, 6, std::ios_base::fmtflags(), 1, true},
      {"scientific notation", 7, 4, std::ios_base::scientific, 1, true},
      {"itemsets only, several blocks", 3000, 16, std::ios_base::fmtflags(), 3000, false},
      {"rules only", 9, 16, std::ios_base::fmtflags(), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VEKDAssociationResult result(&item, &transaction);
    fill(result);
    result.numberOfTransactions = c.transactions;
    auto* sets = new VEKArray<VEKDAssocItemset*>(nullptr, 2);
    for (long k = 0; k < c.repeats; ++k) {
      VEKArray<long> none = arrayOf<long>({});
      VEKArray<long> one = arrayOf<long>({k % 5});
      VEKArray<long> several = arrayOf<long>({0, 3, 70000 + k, 123456789012L});
      sets->add(new VEKDAssocItemset(static_cast<VEKArray<long>*>(nullptr), 2));
      sets->add(new VEKDAssocItemset(&none, 1));
      sets->add(new VEKDAssocItemset(&one, 1 + k % 2999));
      sets->add(new VEKDAssocItemset(&several, 65536 + k));
    }
    result.setItemsets(sets);
    auto* rules = new VEKArray<VEKDAssocRule*>(nullptr, 2);
    if (c.withRules)
      for (double confidence : {0.5, 1.0 / 3.0, std::nan(""), HUGE_VAL})
        for (long count : {3L, 70000L})
          rules->add(new VEKDAssocRule(0, 1, 2, count, confidence));
    result.setRules(rules);

    std::ostringstream text;
    text.precision(c.precision);
    text.flags(c.flags);
    {
      VEKUXMLostream out(text);
      ASSERT_EQ(result.writeResultXML(out), 0);
    }
    const std::string document = text.str();
    const std::string first = c.repeats > 0 ? "<Itemset " : "<AssociationRule ";
    const size_t at = document.find(first);
    ASSERT_NE(at, std::string::npos);
    const int depth = static_cast<int>(at - document.rfind('\n', at) - 1);
    const std::string expected = sectionFrom(writtenTagByTag(result, depth, c.precision, c.flags), first, depth);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(sectionFrom(document, first, depth) == expected) << "the section of the model:\n"
                                                                 << sectionFrom(document, first, depth).substr(0, 2000);
    if (c.repeats > 1) {
      EXPECT_GT(expected.size(), size_t(4) << 16);
    }

    // Run together, as for a stored model: the text kept of it is the same, and the bytes left out
    // are those of the line breaks and indentation (the bound on a model's text counts them).
    std::ostringstream together;
    together.precision(c.precision);
    together.flags(c.flags);
    result.setTagsRunTogether(true);
    {
      VEKUXMLostream out(together);
      ASSERT_EQ(result.writeResultXML(out), 0);
    }
    result.setTagsRunTogether(false);
    const std::string joined = together.str();
    EXPECT_LT(joined.size(), document.size());
    EXPECT_EQ(joined.size() + result.bytesLeftOut(), document.size());
    EXPECT_TRUE(keptText(joined) == keptText(document));
  }
}

// A result without a name gives a stored model without one: the header is written from what the
// result tells, with no text to scan for a name.
TEST_F(AssociationResultTest, ResultWithoutNameIsStoredWithoutOne) {
  VEKDAssociationResult result(&item, &transaction);
  fill(result);
  result.updateName(nullptr);
  short rc = 0;
  VEKLocale english(new icu::Locale("en", "US"));
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", &result);
  ASSERT_EQ(rc, 0);
  VEKDMemData stored;
  ASSERT_EQ(model.getHeadedModelInBuffer(stored), 0);
  VEKHeadedModel back(rc, VEK_CALLTYPE_ROUTINE, "proc", english, "", reinterpret_cast<const signed char*>(stored.data),
                      stored.length, 1);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(back.hasName(), 0);
  long rules = 0;
  int missing = 1;
  EXPECT_EQ(back.getNumberOfAssocRules(rules, missing), 0);
  EXPECT_EQ(rules, 2);
}

