// The classification result: labels and confusion counts with their messages, the result text in
// its current form and in the form of earlier test results, the result file, and the import of a
// TreeModel document in a program that has no tree reader.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/tests/test_support.h"
#include "results/classification_result.h"

namespace {

// The tests fill a result through its setters or from a text stream, a file or a PMML block, then
// compare what its getters return. Labels come first, since counts are stored per actual label and
// indexed by the predicted one. Refusals are checked twice, by the return code and by the number
// of the last message, which stays set between calls; where several calls are tried in a loop, it
// is therefore reset before each one whose number matters.
class ClassificationResultTest : public MessageInstanceTest {
protected:
  // The array holds the given pointers, not copies, so the texts must outlive it; the callers pass
  // literals. Null and empty entries are kept, because the label tests need them.
  static VEKArray<char*> texts(std::vector<const char*> values) {
    VEKArray<char*> a(nullptr, static_cast<long>(values.size()));
    for (const char* v : values)
      a.add(const_cast<char*>(v));
    return a;
  }
  // A null array gives an empty vector, the same as an array without entries, so a test that must
  // tell the two apart compares the pointer itself.
  static std::vector<long> counts(const VEKArray<long>* a) {
    std::vector<long> out;
    for (int32_t i = 0; a && i < a->count; ++i)
      out.push_back(a->items[i]);
    return out;
  }
  // The lines of a text after the field statistics, from the class field line on.
  static std::vector<std::string> ownLines(const std::string& text, const std::string& firstOwnLine) {
    // The start is found by two lines in a row: firstOwnLine and then "2", the number of labels.
    // It therefore suits only results with exactly two labels. The second line is needed because a
    // line such as "0" alone can also occur in the field statistics.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool started = false;
    std::vector<std::string> all;
    while (std::getline(in, line))
      all.push_back(line);
    // The own part is the last lines; it starts with the class field line.
    for (size_t i = 0; i < all.size(); ++i) {
      // The test on i + 1 keeps the look-ahead inside the vector when the last line equals
      // firstOwnLine. Once started is set, every further line is taken, whatever it holds.
      if (!started && all[i] == firstOwnLine && i + 1 < all.size() && all[i + 1] == "2")
        started = true;
      if (started)
        lines.push_back(all[i]);
    }
    return lines;
  }
};

TEST_F(ClassificationResultTest, CountingRecords) {
  VEKDClassificationResult r;
  // Without labels no index is valid, not even 0.
  EXPECT_EQ(r.updatePrediction(0, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2046);
  VEKArray<char*> labels = texts({"yes", "no"});
  ASSERT_EQ(r.setLabels(&labels), 0);
  // Each pair is the actual and the predicted index. Label 0 is predicted once as 0 and twice as
  // 1, which makes its counts {1, 2}.
  for (auto [a, p] : {std::pair<long, long>{0, 1}, {0, 0}, {0, 1}})
    ASSERT_EQ(r.updatePrediction(a, p), 0);
  EXPECT_EQ(counts(r.getPredictions("yes")), (std::vector<long>{1, 2}));
  // A label for which nothing was counted has no counts at all, and an unknown label answers the
  // same null. getConfusionCount hides the difference and gives 0.
  EXPECT_EQ(r.getPredictions("no"), nullptr);
  EXPECT_EQ(r.getPredictions("maybe"), nullptr);
  EXPECT_EQ(r.getConfusionCount(0, 1), 2);
  EXPECT_EQ(r.getConfusionCount(1, 1), 0);

  VEKDClassificationResult three;
  VEKArray<char*> l3 = texts({"a", "b", "c"});
  three.setLabels(&l3);
  // With three labels the valid indexes are 0 to 2. The message carries the index that was
  // refused, and the refused call must not leave counts behind for "b".
  EXPECT_EQ(three.updatePrediction(1, 3), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2047);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "3");
  EXPECT_EQ(three.getPredictions("b"), nullptr);
  EXPECT_EQ(three.updatePrediction(3, 0), -2);
  ASSERT_EQ(three.updatePrediction(0, 2), 0);
  // The first accepted record creates counts for all three labels, with zeros for those not
  // predicted.
  EXPECT_EQ(counts(three.getPredictions("a")), (std::vector<long>{0, 0, 1}));
}

TEST_F(ClassificationResultTest, Labels) {
  VEKDClassificationResult r;
  r.updateName("model");
  // The empty, the null and the repeated entry are skipped with a warning, status 1. They take up
  // no index, so "no" gets 1 although it stands at position 4 of the list.
  VEKArray<char*> withSkips = texts({"yes", "", nullptr, "yes", "no"});
  EXPECT_EQ(r.setLabels(&withSkips), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2042);
  ASSERT_EQ(r.getNumberOfLabels(), 2);
  EXPECT_EQ(r.getLabelIndex("no"), 1);
  // Labels can be set as a list only once; the message names the result, which is why the name was
  // given first. Single labels can still be added afterwards.
  EXPECT_EQ(r.setLabels(&withSkips), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2039);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "model");

  for (const char* bad : {"yes", ""}) {
    VEKMsg::resetMessage();
    EXPECT_EQ(r.addLabel(bad), 1) << bad;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2042);
  }
  EXPECT_EQ(r.addLabel("maybe"), 0);
  EXPECT_EQ(r.getLabelIndex("maybe"), 2);
  EXPECT_EQ(r.getNumberOfLabels(), 3);

  VEKArray<long> given(0, 2);
  given.add(4);
  given.add(5);
  struct Case {
    const char* label;
    short rc;
    long message;
  };
  const Case cases[] = {{"", -2, 2041}, {nullptr, -2, 2041}, {"other", -2, 2040}, {"no", 0, 0}};
  // An empty or null label and an unknown one give different messages. Only the last case stores
  // the counts, and it is accepted with two counts while the result has three labels.
  for (const Case& c : cases) {
    VEKMsg::resetMessage();
    EXPECT_EQ(r.setPredictions(c.label, &given), c.rc);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
  }
  EXPECT_EQ(counts(r.getPredictions("no")), (std::vector<long>{4, 5}));
  // A null array removes the counts stored for the label.
  EXPECT_EQ(r.setPredictions("no", nullptr), 0);
  EXPECT_EQ(r.getPredictions("no"), nullptr);

  VEKDClassificationResult empty;
  // With no labels at all the message is 2046, not the 2040 of an unknown label.
  EXPECT_EQ(empty.setPredictions("x", &given), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2046);
  EXPECT_EQ(empty.setLabels(nullptr), 0);
  EXPECT_EQ(empty.getLabels(), nullptr);
}

TEST_F(ClassificationResultTest, TextWrittenAndReadBack) {
  VEKDClassificationResult r;
  VEKArray<char*> labels = texts({"yes", "no"});
  r.setLabels(&labels);
  VEKArray<long> yes(0, 2);
  yes.add(5);
  yes.add(1);
  r.setPredictions("yes", &yes);
  std::ostringstream out;
  ASSERT_EQ(r.writeResultsText(out), 0);
  // In order: 0 for no class field, 2 labels with their names, the counts of "yes" led by their
  // number, 0 for "no" without counts, then 0 value names and 0 values.
  EXPECT_EQ(ownLines(out.str(), "0"), (std::vector<std::string>{"0", "2", "yes", "no", "2 5 1 ", "0", "0", "0"}))
      << out.str();

  std::istringstream in(out.str());
  short rc = 0;
  VEKDClassificationResult back(rc, in, "mem.res");
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(back.getNumberOfLabels(), 2);
  EXPECT_STREQ(back.getLabels()->items[1], "no");
  EXPECT_EQ(counts(back.getPredictions("yes")), (std::vector<long>{5, 1}));
  // The 0 written for "no" must come back as no counts, not as an empty array.
  EXPECT_EQ(back.getPredictions("no"), nullptr);
  EXPECT_EQ(back.getClassFieldName(), nullptr);

  // Class field, names and values come back too, at full precision.
  r.setClassFieldName("buys");
  // The blank in "first name" shows that a name is read as a whole line and not word by word.
  VEKArray<char*> names = texts({"first name", "second"});
  r.setValueNames(&names);
  VEKArray<double> values(0.0, 2);
  values.add(0.1);
  values.add(-2.5e-7);
  r.setValues(&values);
  std::ostringstream full;
  ASSERT_EQ(r.writeResultsText(full), 0);
  std::istringstream fullIn(full.str());
  VEKDClassificationResult again(rc, fullIn, "mem.res");
  ASSERT_EQ(rc, 0);
  EXPECT_STREQ(again.getClassFieldName(), "buys");
  ASSERT_NE(again.getValueNames(), nullptr);
  EXPECT_STREQ(again.getValueNames()->items[0], "first name");
  ASSERT_NE(again.getValues(), nullptr);
  // Compared exactly, not within a tolerance, so the writer has to put out enough digits to give
  // back the same double.
  EXPECT_EQ(again.getValues()->items[0], 0.1);
  EXPECT_EQ(again.getValues()->items[1], -2.5e-7);
}

TEST_F(ClassificationResultTest, TextFaults) {
  VEKDClassificationResult r;
  VEKArray<char*> labels = texts({"yes", "no"});
  r.setLabels(&labels);
  std::ostringstream out;
  ASSERT_EQ(r.writeResultsText(out), 0);
  const std::string text = out.str();

  std::string otherKeyword = text;
  // 26 is the length of the keyword being replaced; the rest of the text stays valid, so only the
  // keyword can cause the refusal.
  otherKeyword.replace(otherKeyword.find("VEK-CLASSIFICATION-RESULTS"), 26, "VEK-CLUSTERING-RESULTS");
  // A text that ends before its last lines lost them: a failure, not a success.
  const std::string cut = text.substr(0, text.rfind("yes"));
  // The cut text stops right before the first label, after the label count 2 has promised two of
  // them.
  for (const std::string& bad : {otherKeyword, cut}) {
    std::istringstream in(bad);
    short rc = 0;
    VEKDClassificationResult back(rc, in, "mem.res");
    EXPECT_EQ(rc, -2);
  }
  std::istringstream failed("");
  // A stream that has already failed is refused before any text is looked at, with a message of
  // its own.
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(r.readResultsText(failed), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2038);

  // This result was made without a file name, so there is nowhere to save to.
  EXPECT_EQ(r.saveResultsText(true), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2024);
}

TEST_F(ClassificationResultTest, EarlierTestResultText) {
  const std::string text = "VEK-CLASSIFCATION-TEST-RESULTS 1.0\n"
                           "old test\n"
                           "-2\n"
                           "risk class\n"
                           "2\n"
                           "low\n"
                           "high\n"
                           "2 7 3\n"
                           "1 4\n"
                           "1\n"
                           "note\n"
                           "1\n"
                           "0.25\n"
                           "0\n";
  // The same constructor reads both forms and tells them apart by the first line. Each line of
  // counts starts with their number: "2 7 3" gives {7, 3} and "1 4" gives {4}, which is fewer
  // counts than there are labels.
  std::istringstream in(text);
  short rc = 0;
  VEKDClassificationResult r(rc, in, "old.res");
  ASSERT_EQ(rc, 0);
  EXPECT_STREQ(r.getName(), "old test");
  EXPECT_STREQ(r.getClassFieldName(), "risk class");
  ASSERT_EQ(r.getNumberOfLabels(), 2);
  EXPECT_EQ(counts(r.getPredictions("low")), (std::vector<long>{7, 3}));
  EXPECT_EQ(counts(r.getPredictions("high")), (std::vector<long>{4}));
  EXPECT_STREQ(r.getValueNames()->items[0], "note");
  EXPECT_EQ(r.getValues()->items[0], 0.25);

  // The version belongs to the check of the first line: the same keyword with 2.0 is refused.
  std::istringstream wrongVersion("VEK-CLASSIFCATION-TEST-RESULTS 2.0\nx\n");
  VEKDClassificationResult bad(rc, wrongVersion, "old.res");
  EXPECT_EQ(rc, -2);
}

TEST_F(ClassificationResultTest, ResultFileAndLoad) {
  TempDir dir("vekclasres");
  const std::string file = dir.file("tree.res");
  short rc = 0;
  // The constructor accepts the path of a file that does not exist yet; saveResultsText creates
  // it.
  VEKDClassificationResult r(rc, "tree", file.c_str());
  ASSERT_EQ(rc, 0);
  VEKArray<char*> labels = texts({"a", "b"});
  r.setLabels(&labels);
  r.updatePrediction(1, 0);
  ASSERT_EQ(r.saveResultsText(true), 0);

  VEKDBasicDescrStatsResult* loaded = nullptr;
  VEK_ResultType type = VEK_RT_NONE;
  // load chooses the class from the file's content, reports it in type and hands over a new object
  // through the base pointer. The caller must delete it.
  EXPECT_EQ(VEKDBasicDescrStatsResult::load(file.c_str(), loaded, type), 0);
  EXPECT_EQ(type, VEK_RT_TREE_CLASSIFICATION);
  auto* back = dynamic_cast<VEKDClassificationResult*>(loaded);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getConfusionCount(1, 0), 1);
  delete loaded;
}

TEST_F(ClassificationResultTest, TreeImportWithoutTreeReader) {
  // The last check of this test depends on this: with a tree reader registered, the complete
  // document would not end in message 8671.
  ASSERT_EQ(VEKDClassificationResult::getTreeReader(), nullptr);
  const std::string dictionary = "<DataDictionary numberOfFields=\"2\"><DataField name=\"a\" optype=\"continuous\"/>"
                                 "<DataField name=\"c\" optype=\"categorical\"><Value value=\"x\"/></DataField>"
                                 "</DataDictionary>";
  const std::string schema = "<MiningSchema><MiningField name=\"a\"/><MiningField name=\"c\" "
                             "usageType=\"predicted\"/></MiningSchema>";
  struct Case {
    const char* name;
    std::string model;
    std::string missing;
  };
  // Each document adds what the one before lacked, so the table also fixes the order of the
  // checks. The second one lacks both MiningSchema and ModelStats, and MiningSchema is the one
  // reported.
  const Case cases[] = {
      {"no model element", "", "TreeModel"},
      {"no schema", "<TreeModel modelName=\"m\"><Node score=\"x\"/></TreeModel>", "MiningSchema"},
      {"no statistics", "<TreeModel>" + schema + "<Node score=\"x\"/></TreeModel>", "ModelStats"},
      {"no nodes", "<TreeModel>" + schema + "<ModelStats/></TreeModel>", "Node"},
  };
  UConverter* utf8 = VEKString::createConverter(VEKString("UTF-8"));
  VEKLangContext context;
  context.converter = utf8;
  for (const Case& c : cases) {
    const std::string text = "<PMML version=\"2.0\">" + dictionary + c.model + "</PMML>";
    VEKDMemData block;
    // The block points into text without copying it, so text has to live until loadResults
    // returns.
    block.data = const_cast<char*>(text.data());
    block.length = static_cast<long>(text.size());
    VEKMsg::resetMessage();
    VEKDClassificationResult r;
    EXPECT_EQ(r.loadResults(block, &context), -2) << c.name;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2530) << c.name;
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.missing.c_str()) << c.name;
  }
  const std::string complete = "<PMML version=\"2.0\">" + dictionary + "<TreeModel modelName=\"m\">" + schema +
                               "<ModelStats/><Node score=\"x\"/></TreeModel></PMML>";
  VEKDMemData block;
  block.data = const_cast<char*>(complete.data());
  block.length = static_cast<long>(complete.size());
  VEKDClassificationResult r;
  // Every required section is present, so the import gets as far as the nodes and fails only
  // there. What was read before stays in the result, as the name and the field show.
  EXPECT_EQ(r.loadResults(block, &context), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8671);
  // The sections before the nodes were read.
  EXPECT_STREQ(r.getName(), "m");
  EXPECT_NE(r.findFieldByName("a"), nullptr);
  // The context holds only the pointer, so the converter is released after the last load that uses
  // it.
  VEKString::deleteConverter(utf8);
}

} // namespace
