// Tests of the field base through categorical fields: kinds and aliases, the maximum of discrete
// values, statistics from counts, merging, value descriptions from a name mapping and the common
// parts of the text formats.
#include "fields/field.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unicode/locid.h>

#include "fields/categorical_field.h"
#include "fields/field_statistics.h"
#include "common/hash_table.h"
#include "common/message.h"

#include "common/tests/test_support.h"

namespace {

// Tests that read the last message or feed values run on this fixture; the plain TEST cases above
// the first TEST_F check neither.
class FieldTest : public MessageInstanceTest {};

// Frees an array of texts handed out by a field.
std::vector<std::string> takeTexts(VEKArray<char*>* texts) {
  // The caller gives up the array: each text goes with delete[] and then the array with delete, so
  // a call must pass an array that nobody else still uses. A null array gives an empty vector, so
  // a caller that must tell null from empty has to test the pointer first.
  std::vector<std::string> out;
  for (long i = 0; texts != nullptr && i < texts->getCount(); ++i) {
    // A null entry gets a visible marker, because building a std::string from a null pointer is
    // undefined.
    out.emplace_back(texts->get(i) != nullptr ? texts->get(i) : "<null>");
    delete[] texts->get(i);
  }
  delete texts;
  return out;
}

// Feeds each value in turn and counts it.
void count(VEKCategoricalField& f, const std::vector<const char*>& values) {
  for (const char* v : values) {
    // The order matters: updateStatistics takes no argument and counts whatever value was set
    // last. A null pointer in the list is passed on as a missing value.
    f.setValue(v);
    f.updateStatistics();
  }
}

// A record source over rows of (value, description), as a mapping table would deliver them.
class RowsInput : public VEKDataInput {
public:
  RowsInput(const char* name, std::vector<std::pair<const char*, const char*>> rows, short openRc)
      : rows(std::move(rows)), openRc(openRc) {
    // The name is what the tests later find in the message about an unreadable source and in the
    // name-mapping line of the text formats.
    setName(name);
  }
  short open() override {
    // Rewinding here lets the same source be read from the first row again after another open.
    next = 0;
    return openRc;
  }
  int getNextRecord() override {
    // Returns 1 with the row in the two fields and 0 at the end. Each call overwrites value and
    // description, so they hold just the current row.
    if (next >= rows.size())
      return 0;
    value.setValue(rows[next].first);
    description.setValue(rows[next].second);
    ++next;
    return 1;
  }
  // Calls are counted so that a test can check that the reader closes the source after use.
  void close() override { ++closed; }

  std::vector<std::pair<const char*, const char*>> rows;
  short openRc;
  size_t next = 0;
  int closed = 0;
  // These are members because RowsMapping::get hands out their addresses; they must live as long
  // as the mapping is in use.
  VEKCategoricalField value{"VALUE", 20, VEK_FT_CATEGORICAL};
  VEKCategoricalField description{"DESCR", 40, VEK_FT_CATEGORICAL};
};

class RowsMapping : public VEKDNameMapping {
public:
  // Keeps a reference, so the input must outlive the mapping. The tests declare input, mapping and
  // field in that order, which destroys them in reverse.
  explicit RowsMapping(RowsInput& input) : input(input) {}
  void get(VEKDataInput*& source, const VEKField*& argument,
           const VEKField*& description) const override {
    // The three results point into the input object, which still owns them; a receiver must not
    // delete them.
    source = &input;
    argument = &input.value;
    description = &input.description;
  }
  RowsInput& input;
};

TEST(GeneralFieldTest, KindsAndTheirClasses) {
  struct Row {
    VEK_FieldType type;
    VEK_FieldDataType dataType;
    int numeric, categorical, binary, discrete, continuous;
  };
  // Both numeric kinds other than the continuous one count as discrete, and binary is a
  // categorical kind with an extra mark. The undefined kind belongs to no class at all.
  const Row rows[] = {
      {VEK_FT_CATEGORICAL, VEK_DT_CATEGORICAL, 0, 1, 0, 1, 0},
      {VEK_FT_CONTINUOUS, VEK_DT_NUMERIC, 1, 0, 0, 0, 1},
      {VEK_FT_DISCRETE_NUMERIC, VEK_DT_NUMERIC, 1, 0, 0, 1, 0},
      {VEK_FT_UNDEFINED, VEK_DT_OTHER, 0, 0, 0, 0, 0},
      {VEK_FT_NUMERIC, VEK_DT_NUMERIC, 1, 0, 0, 1, 0},
      {VEK_FT_BINARY, VEK_DT_CATEGORICAL, 0, 1, 1, 1, 0},
  };
  for (const Row& r : rows) {
    // Names the kind in a failure report, since every row runs through the same checks.
    SCOPED_TRACE(static_cast<int>(r.type));
    VEKGeneralField f("F", r.type);
    EXPECT_EQ(r.dataType, VEKGeneralField::fieldTypeToDataType(r.type));
    EXPECT_EQ(r.dataType, f.getDataType());
    EXPECT_EQ(r.numeric, f.isNumeric());
    EXPECT_EQ(r.categorical, f.isCategorical());
    EXPECT_EQ(r.binary, f.isBinary());
    EXPECT_EQ(r.discrete, f.isDiscrete());
    EXPECT_EQ(r.continuous, f.isContinuous());
  }
  EXPECT_EQ(VEK_FT_UNDEFINED, VEKGeneralField().getFieldType());
}

TEST(GeneralFieldTest, AliasEqualToTheNameIsNoAlias) {
  VEKGeneralField f("AGE", VEK_FT_NUMERIC);
  f.setAlias("Age in years");
  EXPECT_STREQ("Age in years", f.getAlias());
  // An alias that matches the name and a null alias both make getAlias answer the name, so callers
  // get a usable text without testing for null.
  f.setAlias("AGE");
  EXPECT_STREQ("AGE", f.getAlias());
  f.setAlias(nullptr);
  EXPECT_STREQ("AGE", f.getAlias());
  EXPECT_STREQ("", VEKGeneralField().getName());
}

TEST(FieldDescrTest, DefaultsOfTheBaseForm) {
  // A width of -3 is not kept: the descriptor answers 10 instead.
  VEKFieldDescr d(-3);
  EXPECT_EQ(10, d.getWidth());
  EXPECT_EQ(0, d.isNonLocal());
  EXPECT_EQ(4, d.getDescrKind());
  EXPECT_EQ(nullptr, d.getColumnName());
  EXPECT_EQ(nullptr, d.getColumnTypeName());
  EXPECT_EQ(0, d.getCType() + d.getSqlType() + d.getColumnLength() + d.getColumnScale());
  // The default is the character '0', not the number 0.
  EXPECT_EQ('0', d.getNullable());
  EXPECT_EQ(nullptr, d.getDistinctTypeSchema());
  EXPECT_EQ(nullptr, d.getDistinctTypeName());
  // The descriptor is created with new and not deleted here. Its width 7 and its non-local mark 1
  // must come back through the field's own getters.
  VEKCategoricalField f("F", VEK_FT_CATEGORICAL, new VEKFieldDescr(7, 1), nullptr);
  EXPECT_EQ(7, f.getFieldWidth());
  EXPECT_EQ(1, f.nonLocalCompField());
}

TEST_F(FieldTest, CategoricalOverflowWarnsOnceAndCountsTheRestAsOutOfRange) {
  VEKCategoricalField f("COLOR", 10, VEK_FT_CATEGORICAL);
  // With a maximum of 3, red, green and blue fill the table and black is the first value too many.
  f.setMaxNbOfDiscreteValues(3);
  f.initStatistics();
  count(f, {"red", "green", "blue"});
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
  count(f, {"black"});
  EXPECT_EQ(2700, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("COLOR", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("3", VEKMsg::getLastMessageArg2().c_str());
  // Without this reset the 2700 from black would still be the last message, and the check for a
  // single warning would prove nothing.
  VEKMsg::resetMessage();
  count(f, {"white", "black", "red"});
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber()) << "the warning comes once per field";

  EXPECT_EQ(0, f.hasCompleteStatistics());
  EXPECT_EQ(3, f.getNbValues());
  const VEKDiscreteStatistics* s = f.getDiscrStatistics();
  EXPECT_EQ(2, s->getFrequency(0));
  EXPECT_EQ(1, s->getFrequency(1));
  // Out of range are black, white and black again, which makes 3. The second red is still counted
  // by value, so red has 2, and 2 + 1 + 1 + 3 gives the total of 7.
  EXPECT_EQ(3, s->getOutOfRangeFrequency());
  EXPECT_EQ(7, s->getTotalFrequency());
  EXPECT_EQ((std::vector<std::string>{"red", "green", "blue"}), takeTexts(f.getValueTexts()));
}

TEST_F(FieldTest, MissingValuesCountOnlyInTheTotal) {
  VEKCategoricalField f("F", 10, VEK_FT_CATEGORICAL);
  f.initStatistics();
  // Blanks and null both count as missing. The total of 4 therefore exceeds the 2 counted by
  // value, with nothing out of range.
  count(f, {"a", "  ", nullptr, "a"});
  const VEKDiscreteStatistics* s = f.getDiscrStatistics();
  EXPECT_EQ(2, s->getFrequency(0));
  EXPECT_EQ(0, s->getOutOfRangeFrequency());
  EXPECT_EQ(4, s->getTotalFrequency());
  EXPECT_EQ(1, f.getNbValues());
}

TEST_F(FieldTest, CompletedStatisticsCloseTheValueRange) {
  VEKCategoricalField f("F", 10, VEK_FT_CATEGORICAL);
  f.initStatistics();
  count(f, {"x", "y"});
  f.completeStatistics();
  EXPECT_EQ(1, f.valueRangeIsClosed());
  EXPECT_EQ(1, f.getDiscrStatistics()->isComplete());
  // On an open table, asking for the index of a new value would enter it; on a closed one the
  // answer is -1 and the table stays as it is.
  f.setValue("z");
  EXPECT_EQ(-1, f.getValueIndex());
  EXPECT_EQ(2, f.getNbValues()) << "a closed table takes no new value";
  f.openValueRange();
  EXPECT_EQ(0, f.valueRangeIsClosed());
}

TEST_F(FieldTest, StatisticsFromCounts) {
  VEKCategoricalField f("F", 10, VEK_FT_CATEGORICAL);
  // This enters a and b in the table, which gives the two counts below their values. No
  // initStatistics is needed before setStatistics.
  count(f, {"a", "b"});
  VEKArray<long> counts(0, 2);
  counts.add(5);
  counts.add(3);
  // 5 + 3 counted by value and 1 out of range make 9 of 10 records; the totals need not add up,
  // since missing values appear only in the record total.
  ASSERT_EQ(0, f.setStatistics(&counts, VEKRecordTotal(10), VEKOutOfRangeCount(1)));
  const VEKDiscreteStatistics* s = f.getDiscrStatistics();
  EXPECT_EQ(5, s->getFrequency(0));
  EXPECT_EQ(10, s->getTotalFrequency());
  EXPECT_EQ(1, s->getOutOfRangeFrequency());

  // The totals may come in either order: their types say which is which.
  ASSERT_EQ(0, f.setStatistics(&counts, VEKOutOfRangeCount(2), VEKRecordTotal(12)));
  EXPECT_EQ(12, f.getDiscrStatistics()->getTotalFrequency());
  EXPECT_EQ(2, f.getDiscrStatistics()->getOutOfRangeFrequency());

  VEKDiscreteStatistics copy(*f.getDiscrStatistics());
  EXPECT_EQ(0, f.setStatistics(copy));
  // Source and target are the same object here, so replacing the old statistics before reading the
  // new ones would destroy the input.
  EXPECT_EQ(0, f.setStatistics(*f.getDiscrStatistics())) << "its own statistics: nothing";
  EXPECT_EQ(12, f.getDiscrStatistics()->getTotalFrequency());

  // Now there are three counts for two values. The call must refuse them with -2, name both
  // numbers in the message and leave the total at 12.
  counts.add(1);
  EXPECT_EQ(-2, f.setStatistics(&counts, VEKRecordTotal(10), VEKOutOfRangeCount(0)));
  EXPECT_EQ(2050, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("2", VEKMsg::getLastMessageArg2().c_str());
  EXPECT_STREQ("3", VEKMsg::getLastMessageArg3().c_str());
  EXPECT_EQ(12, f.getDiscrStatistics()->getTotalFrequency()) << "old statistics are kept";
}

TEST_F(FieldTest, CountsBeyondTheMaximumOfAnOverflowedFieldBecomeOutOfRange) {
  VEKCategoricalField f("F", 10, VEK_FT_CATEGORICAL);
  f.setMaxNbOfDiscreteValues(2);
  f.initStatistics();
  count(f, {"a", "b", "c"}); // c is held in the table at index 2 but not counted by value
  VEKArray<long> counts(0, 3);
  counts.add(4);
  counts.add(3);
  counts.add(2);
  // Three counts are accepted because the table holds three values. Only the first two stay by
  // value; the third, 2, joins the given 1 to make 3 out of range, and 4 + 3 + 3 is the total of
  // 10.
  ASSERT_EQ(0, f.setStatistics(&counts, VEKRecordTotal(10), VEKOutOfRangeCount(1)));
  EXPECT_EQ(2, f.getDiscrStatistics()->getFrequencies()->getCount());
  EXPECT_EQ(3, f.getDiscrStatistics()->getOutOfRangeFrequency());
}

TEST_F(FieldTest, MergeAddsValuesAndCounts) {
  VEKCategoricalField a("F", 10, VEK_FT_CATEGORICAL);
  VEKCategoricalField b("F", 10, VEK_FT_CATEGORICAL);
  a.initStatistics();
  b.initStatistics();
  count(a, {"x", "y", "x"});
  // The limit of 1 leaves y as the only value b counts by itself, so z goes out of range and null
  // only into the total.
  b.setMaxNbOfDiscreteValues(1);
  count(b, {"y", "z", nullptr}); // z overflows b: out of range
  ASSERT_EQ(0, a.mergeWith(b));
  EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), takeTexts(a.getValueTexts()));
  const VEKDiscreteStatistics* s = a.getDiscrStatistics();
  EXPECT_EQ(2, s->getFrequency(0));
  EXPECT_EQ(2, s->getFrequency(1));
  EXPECT_EQ(0, s->getFrequency(2)) << "b counted z out of range, not by value";
  EXPECT_EQ(1, s->getOutOfRangeFrequency());
  // Each field saw three records. By value there are 2 for x and 1 + 1 for y, then 1 out of range
  // from b; the sixth record is the missing one.
  EXPECT_EQ(6, s->getTotalFrequency());
}

TEST_F(FieldTest, MergeOfDifferentNamesFails) {
  VEKCategoricalField a("A", 10, VEK_FT_CATEGORICAL);
  VEKCategoricalField b("B", 10, VEK_FT_CATEGORICAL);
  // The names are compared even though neither field has a value or statistics yet.
  EXPECT_EQ(-2, a.mergeWith(b));
  EXPECT_EQ(2060, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("A", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("B", VEKMsg::getLastMessageArg2().c_str());
}

TEST_F(FieldTest, MergeIntoAFullFieldWarnsOnce) {
  VEKCategoricalField a("F", 10, VEK_FT_CATEGORICAL);
  VEKCategoricalField b("F", 10, VEK_FT_CATEGORICAL);
  a.setMaxNbOfDiscreteValues(1);
  a.initStatistics();
  b.initStatistics();
  count(a, {"x"});
  count(b, {"y", "z", "z"});
  // The only place in a is taken by x, so the 1 for y and the 2 for z all end up out of range,
  // which makes 3. The message is the same one as for an overflow while counting.
  ASSERT_EQ(0, a.mergeWith(b));
  EXPECT_EQ(2700, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, a.hasCompleteStatistics());
  EXPECT_EQ(3, a.getDiscrStatistics()->getOutOfRangeFrequency());
  EXPECT_EQ(1, a.getNbValues());
}

TEST_F(FieldTest, DescriptionsFromANameMappingDefineTheValues) {
  RowsInput input("MAPTAB", {{"M", "male"}, {"F", "female"}, {"X", ""}}, 0);
  RowsMapping mapping(input);
  VEKCategoricalField f("SEX", VEK_FT_CATEGORICAL, new VEKFieldDescr(1), &mapping);
  // The field has been given no value, so the mapping rows supply them in row order: M is 0, F is
  // 1 and X is 2. By the time this answer arrives the source has been read and closed.
  EXPECT_STREQ("female", f.getDescriptionOfIndex(1));
  EXPECT_EQ(1, input.closed);
  EXPECT_STREQ("X", f.getDescriptionOfIndex(2)) << "no description: the value text";
  EXPECT_EQ(nullptr, f.getDescriptionOfIndex(5));
  EXPECT_STREQ("male", f.getDescriptionText("M"));
  // A value that the mapping does not know is answered with its own text, while an index out of
  // range gives null.
  EXPECT_STREQ("Q", f.getDescriptionText("Q"));
  EXPECT_EQ((std::vector<std::string>{"male", "female", "X"}),
            takeTexts(f.getAllDescriptionsOnly()));
  // F was not counted before; its index comes from the mapping rows alone.
  f.setValue("F");
  EXPECT_EQ(1, f.getValueIndex());
}

TEST_F(FieldTest, DescriptionsOnlyForValuesAlreadyHeld) {
  RowsInput input("MAPTAB", {{"1", "one"}, {"3", "three"}, {"2", "two"}}, 0);
  RowsMapping mapping(input);
  VEKCategoricalField f("N", VEK_FT_CATEGORICAL, new VEKFieldDescr(3), &mapping);
  // The values are entered before any description is asked for, so the mapping only describes
  // them. The result follows the field's order, 2 then 1, not the order of the rows, and 3 is left
  // out.
  count(f, {"2", "1"});
  EXPECT_EQ((std::vector<std::string>{"two", "one"}), takeTexts(f.getAllDescriptions()));
  EXPECT_EQ(2, f.getNbValues()) << "unknown mapped values are not added";
  char* d = f.getDescriptionOfValue(1);
  EXPECT_STREQ("one", d);
  // This text belongs to the caller and was allocated as an array.
  delete[] d;
}

TEST_F(FieldTest, UnreadableMappingSourceWarnsAndLeavesNoDescriptions) {
  // The row is there, but open returns -2, so it must not be used.
  RowsInput input("MAPTAB", {{"a", "A"}}, -2);
  RowsMapping mapping(input);
  VEKCategoricalField f("F", VEK_FT_CATEGORICAL, new VEKFieldDescr(3), &mapping);
  count(f, {"a", "b"});
  EXPECT_EQ(nullptr, f.getAllDescriptionsOnly());
  EXPECT_EQ(2028, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("MAPTAB", VEKMsg::getLastMessageArg1().c_str());
  // getAllDescriptions falls back to the value texts, whereas getAllDescriptionsOnly answers null
  // when there are no descriptions.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), takeTexts(f.getAllDescriptions()));
}

TEST_F(FieldTest, SetDescriptionsCopiesAtMostTheCountedValues) {
  VEKCategoricalField f("F", 10, VEK_FT_CATEGORICAL);
  f.setMaxNbOfDiscreteValues(1);
  f.initStatistics();
  count(f, {"a", "b"});
  VEKArray<char*> texts(nullptr, 2);
  // The array takes plain char pointers, so the texts are writable local arrays. They stay with
  // the test, and the field has to make its own copies.
  char first[] = "first";
  char second[] = "second";
  texts.add(first);
  texts.add(second);
  f.setDescriptions(&texts);
  EXPECT_STREQ("first", f.getDescription(0));
  EXPECT_EQ(nullptr, f.getDescription(1)) << "beyond the counted values";
  // Passing null removes the descriptions set before.
  f.setDescriptions(nullptr);
  EXPECT_EQ(nullptr, f.getAllDescriptionsOnly());
}

// The alias, the replacement of missing values, the descriptions, the name mapping and the local
// table are rare: setting one must leave the others unset, and clearing them all gives a field that
// answers as one that never had them.
TEST_F(FieldTest, EachRarePropertySetAloneLeavesTheOthersUnset) {
  RowsInput input("MAP", {{"a", "Alpha"}}, 0);
  RowsMapping mapping(input);
  char alpha[] = "Alpha";
  VEKArray<char*> descriptions(nullptr, 1);
  descriptions.add(alpha);
  using Set = std::function<void(VEKCategoricalField&)>;
  struct Row {
    const char* what;
    Set set;
    const char* alias;
    const char* replacement;
    bool mapped;
    std::vector<std::string> described; // {"<none>"}: no descriptions
  };
  // The marker keeps a null result apart from an empty array, which takeTexts alone would turn
  // into the same empty vector.
  const std::vector<std::string> none = {"<none>"};
  const Row rows[] = {
      {"nothing", [](VEKCategoricalField&) {}, "F", nullptr, false, none},
      {"alias", [](VEKCategoricalField& f) { f.setAlias("Other"); }, "Other", nullptr, false, none},
      {"replacement", [](VEKCategoricalField& f) { f.setReplacementOfMissingValues("?"); }, "F",
       "?", false, none},
      {"descriptions",
       [&](VEKCategoricalField& f) {
         // Setting the value and asking for its index enters it in the table; without a value
         // there would be nothing for the description to belong to.
         f.setValue("a");
         f.getValueIndex();
         f.setDescriptions(&descriptions);
       },
       "F", nullptr, false, {"Alpha"}},
      {"name mapping", [&](VEKCategoricalField& f) { f.setNameMapping(&mapping); }, "F", nullptr,
       true, {"Alpha"}},
      {"local index",
       [](VEKCategoricalField& f) {
         // Only the call matters here, as it makes the field use its local table; the index itself
         // is not checked.
         f.setValue("a");
         f.getLocalIndex();
       },
       "F", nullptr, false, none},
      {"all set, then cleared",
       [&](VEKCategoricalField& f) {
         f.setAlias("Other");
         f.setReplacementOfMissingValues("?");
         f.setNameMapping(&mapping);
         f.setDescriptions(&descriptions);
         // Clearing uses null for each property, and the row then expects the same answers as the
         // one that sets nothing.
         f.setAlias(nullptr);
         f.setReplacementOfMissingValues(nullptr);
         f.setNameMapping(nullptr);
         f.setDescriptions(nullptr);
       },
       "F", nullptr, false, none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    VEKCategoricalField f("F", 8, VEK_FT_CATEGORICAL);
    r.set(f);
    EXPECT_STREQ(r.alias, f.getAlias());
    // The start value differs from every expected one, so the check shows that the getter also
    // writes null when no replacement is set. EXPECT_STREQ treats two null pointers as equal.
    const char* replacement = "x";
    EXPECT_EQ(r.replacement != nullptr ? 1 : 0, f.getReplacementOfMissingValues(replacement));
    EXPECT_STREQ(r.replacement, replacement);
    EXPECT_EQ(r.mapped, f.getNameMapping() != nullptr);
    VEKArray<char*>* texts = f.getAllDescriptionsOnly();
    EXPECT_EQ(r.described, texts != nullptr ? takeTexts(texts) : none);
    std::ostringstream tail;
    f.writeCommonParFormat(tail, 0);
    // The value range is open in each row, so no value lines appear and the tail holds the mapping
    // line or nothing.
    EXPECT_EQ(r.mapped ? "name-mapping MAP\n" : "", tail.str());
  }
}

TEST_F(FieldTest, CommonParameterTailAndResultLine) {
  RowsInput input("S.NAMES", {}, 0);
  RowsMapping mapping(input);
  VEKCategoricalField f("F", VEK_FT_CATEGORICAL, new VEKFieldDescr(3), &mapping);
  count(f, {"x", "y"});
  std::ostringstream open;
  // Nothing is written: the open range has no value lines, and the 1 leaves out the name mapping.
  f.writeCommonParFormat(open, 1);
  EXPECT_EQ("", open.str());
  // Closing the range is what brings the value count and the values into the tail.
  f.closeValueRange();
  std::ostringstream closed;
  f.writeCommonParFormat(closed, 0);
  EXPECT_EQ("value-range 2\nx\ny\nname-mapping S.NAMES\n", closed.str());
  std::ostringstream omitted;
  f.writeCommonParFormat(omitted, 1);
  EXPECT_EQ("value-range 2\nx\ny\n", omitted.str());

  f.setCardinality(1);
  std::ostringstream line;
  f.writeFieldMnbFormat(line);
  // The cardinality ends the first line. The 2 announces the two value lines, and the 1 before the
  // name says that a mapping follows; without one the last line is just 0.
  EXPECT_EQ("0 0 0 0 0 0 0 0 0 1\n0\n2\nx\ny\n1 S.NAMES\n", line.str());
}

// A locale that groups thousands, to show that counts never take the stream's formatting.
struct Grouping : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // The character with code 3 means groups of three digits, so this locale would print 1234 as
  // 1,234.
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(FieldTest, CountsAreWrittenInTheCFormWhateverTheStreamLocale) {
  VEKCategoricalField f("F", 10, VEK_FT_BINARY);
  f.setCardinality(1234);
  std::ostringstream out;
  // The locale takes over the facet and deletes it with its last copy, so the test must not delete
  // it.
  out.imbue(std::locale(std::locale::classic(), new Grouping));
  f.writeFieldMnbFormat(out);
  EXPECT_EQ("5 0 0 0 0 0 0 0 0 1234\n0\n0\n0\n", out.str());
}

} // namespace
