// Argument types of predicates and computed functions: the packed codes and their text forms, the
// argument check (counts, positions past the end of the type list, cardinality), and the field
// kind reader.
#include "db/records/argument_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"

namespace {

using Types = std::unique_ptr<VEKExtendedFieldTypes, void (*)(VEKExtendedFieldTypes*)>;

// Each pair is cardinality, then data type, so {0, 1} stands for a single real. The deleter given
// to the pointer is the one for the whole list, so the entries need no separate cleanup in the
// tests.
Types typesOf(std::initializer_list<std::pair<long, long>> cardinalityAndType) {
  Types types(new VEKExtendedFieldTypes(nullptr, 2), vekDeleteExtendedFieldTypes);
  for (auto [c, d] : cardinalityAndType)
    types->add(new VEKExtendedFieldType(c, d));
  return types;
}

TEST(ExtendedFieldType, CodesAndTexts) {
  // The expected codes add up from bits: 1 for text, 2 for real and 4 for multiple. A multiple
  // real is therefore 4 + 2 = 6. Leaving the data type out, or giving 2, sets both type bits,
  // hence 3 for single and 7 for multiple.
  struct Case {
    VEKExtendedFieldType type;
    int32_t code;
    const char* cardinality;
    const char* dataTypes;
  } cases[] = {
      {VEKExtendedFieldType(0), 3, "single", "VEKCHAR*, VEKREAL"},
      {VEKExtendedFieldType(1), 7, "multiple", "VEKCHAR*, VEKREAL"},
      {VEKExtendedFieldType(0, 0), 1, "single", "VEKCHAR*"},
      {VEKExtendedFieldType(0, 1), 2, "single", "VEKREAL"},
      {VEKExtendedFieldType(1, 1), 6, "multiple", "VEKREAL"},
      {VEKExtendedFieldType(0, 2), 3, "single", "VEKCHAR*, VEKREAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.code, c.type.getCode());
    EXPECT_STREQ(c.cardinality, c.type.getCardinalityName());
    // The names come back as an array the caller must release, hence the unique_ptr.
    std::unique_ptr<char[]> names(c.type.getDataTypeNames());
    EXPECT_STREQ(c.dataTypes, names.get());
    EXPECT_EQ(0, c.type.acceptsDataType(2)) << "data type 2 is never accepted";
  }
  // Cardinality must match exactly: a multiple type does not also count as single.
  EXPECT_EQ(1, VEKExtendedFieldType(1, 0).hasCardinality(1));
  EXPECT_EQ(0, VEKExtendedFieldType(1, 0).hasCardinality(0));
}

class ArgumentCheckTest : public MessageInstanceTest {
protected:
  // One field for each way an argument can match or differ: real, text, and a numeric one that the
  // test turns into a multiple field.
  VEKNumericField real{"R", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField text{"T", 10, VEK_FT_CATEGORICAL};
  VEKNumericField multiple{"M", 10, VEK_FT_NUMERIC};
};

TEST_F(ArgumentCheckTest, CountsPositionsAndTypes) {
  multiple.setCardinality(1);
  // Two types serve calls with three arguments, so positions past the end of the list are checked
  // against its last entry, here text.
  Types realThenText = typesOf({{0, 1}, {0, 0}});
  Types anyReal = typesOf({{0, 1}});
  struct Case {
    const char* what;
    std::vector<VEKField*> args;
    const VEKExtendedFieldTypes* types;
    // An expected count of 0 lets any number of arguments through, none included, but the type of
    // each is still checked.
    long expected;
    long message; // 0: accepted
    // For 2101 these are the position counted from 1, the cardinality and the data type wanted;
    // for 2102 they are the expected and the given count.
    const char* arg2;
    const char* arg3;
    const char* arg4;
  } cases[] = {
      {"last type covers the third argument", {&real, &text, &text}, realThenText.get(), 3, 0, "", "", ""},
      {"real third argument", {&real, &text, &real}, realThenText.get(), 3, 2101, "3", "single", "VEKCHAR*"},
      {"text first argument", {&text, &text, &text}, realThenText.get(), 3, 2101, "1", "single", "VEKREAL"},
      {"wrong count", {&real, &text}, realThenText.get(), 3, 2102, "3", "2", ""},
      {"any count", {&real, &real, &real, &real}, anyReal.get(), 0, 0, "", "", ""},
      {"no arguments", {}, anyReal.get(), 0, 0, "", "", ""},
      {"any count, each checked", {&real, &text}, anyReal.get(), 0, 2101, "2", "single", "VEKREAL"},
      {"cardinality differs", {&multiple}, anyReal.get(), 1, 2101, "1", "single", "VEKREAL"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the message of the case before, so the number compared below can only come from this
    // call.
    VEKMsg::resetMessage();
    short rc = vekCheckArgumentTypes("f", c.args.data(), static_cast<long>(c.args.size()), c.types, c.expected);
    if (c.message == 0) {
      EXPECT_EQ(0, rc);
      continue;
    }
    EXPECT_EQ(-2, rc);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_STREQ("f", VEKMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ(c.arg2, VEKMsg::getLastMessageArg2().c_str());
    EXPECT_STREQ(c.arg3, VEKMsg::getLastMessageArg3().c_str());
    EXPECT_STREQ(c.arg4, VEKMsg::getLastMessageArg4().c_str());
  }
}

TEST_F(ArgumentCheckTest, FieldKindTokens) {
  // The tokens are case-sensitive, so "Cat" fails where "cat" is accepted. The second word gives
  // the cardinality: single is 0, multiple is 1.
  struct Case {
    const char* text;
    short rc;
    VEK_FieldType kind;
    long cardinality;
  } cases[] = {
      {"cont single", 0, VEK_FT_CONTINUOUS, 0}, {"num multiple", 0, VEK_FT_NUMERIC, 1},
      {"cat single", 0, VEK_FT_CATEGORICAL, 0}, {"discr-num single", 0, VEK_FT_DISCRETE_NUMERIC, 0},
      {"bin single", 0, VEK_FT_BINARY, 0},      {"Cat single", -2, VEK_FT_CATEGORICAL, 0},
      {"cat double", -2, VEK_FT_CATEGORICAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Empties the buffer so that nothing left by an earlier stream is taken for the start of this
    // one.
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream in(c.text);
    VEK_FieldType kind = VEK_FT_UNDEFINED;
    // No valid case expects -1, so a reader that forgot to set the cardinality would be noticed.
    VEK_Cardinality cardinality = -1;
    ASSERT_EQ(c.rc, vekReadFieldKind(in, kind, cardinality));
    if (c.rc == 0) {
      EXPECT_EQ(c.kind, kind);
      EXPECT_EQ(c.cardinality, cardinality);
    } else {
      EXPECT_EQ(2002, VEKMsg::getLastMessageNumber());
    }
  }
  VEKBuffer::clearAuxBuffer();
  std::istringstream in("kind single");
  VEK_FieldType kind;
  VEK_Cardinality cardinality;
  vekReadFieldKind(in, kind, cardinality);
  // An unknown kind is answered with the list of accepted words, so a new kind changes this text
  // too.
  EXPECT_STREQ("cont, num, cat, discr-num, bin", VEKMsg::getLastMessageArg2().c_str());
  VEKBuffer::clearAuxBuffer();
}

} // namespace
