// The record-source interface over a test-only source of rows: record limit, record filter,
// skipping, rewind and close in every state, computed-field events, field lookups and lists, and
// operand resolution.
#include "db/records/data_source_input.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/tests/test_support.h"
#include "db/records/tests/test_sources.h"

using namespace records_test;
using V = std::vector<double>;

// Each test builds its own VectorInput from numberedRows(n), whose x runs 1, 2, 3 up to n. An
// expected list such as {3, 4, 5} therefore shows both which records came out and in which order.
class DataSourceInputTest : public MessageInstanceTest {};

TEST_F(DataSourceInputTest, RecordLimitCountsDeliveredRecordsPerPass) {
  struct Case {
    long limit;
    V expected;
  };
  // A negative limit means no limit, while 0 is a real limit that delivers nothing. With five
  // rows, 5 puts the limit and the end of the data at the same record, and with 9 the data ends
  // first.
  const Case cases[] = {{-1, {1, 2, 3, 4, 5}}, {0, {}}, {2, {1, 2}}, {5, {1, 2, 3, 4, 5}}, {9, {1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    VectorInput in(numberedRows(5));
    in.setRecordLimit(c.limit);
    ASSERT_EQ(0, in.open());
    EXPECT_EQ(c.expected, readAll(in, in.x)) << "limit " << c.limit;
    EXPECT_EQ(VEK_END_OF_TABLE, in.getState());
    // The read that finds the end returns 0 and is not counted, so the number stays at the records
    // delivered: 2 for limit 2.
    EXPECT_EQ(static_cast<long>(c.expected.size()), in.getRecordNumber());
    ASSERT_EQ(0, in.rewind());
    EXPECT_EQ(0, in.getRecordNumber()) << "each pass starts at record 0";
    // If the count ran on across the rewind, limit 2 would already be used up here and the second
    // pass would be empty.
    EXPECT_EQ(c.expected, readAll(in, in.x)) << "second pass, limit " << c.limit;
  }
}

TEST_F(DataSourceInputTest, LimitZeroEndsOnTheFirstRead) {
  VectorInput in(numberedRows(3));
  in.setRecordLimit(0);
  in.open();
  EXPECT_EQ(0, in.getNextRecord());
  EXPECT_EQ(VEK_END_OF_TABLE, in.getState());
  // The member next is the row position of the test source. It is still 0, so the limit is
  // compared before a row is fetched, not after.
  EXPECT_EQ(0u, in.next) << "no physical record was read";
}

TEST_F(DataSourceInputTest, FilterRejectingEveryRecordReadsTheWholeSource) {
  VectorInput in(numberedRows(4));
  // The filter is created here and handed to the source; the test does not delete it.
  in.setRecordFilter(new FunctionFilter([] { return false; }));
  in.open();
  EXPECT_EQ(0, in.getNextRecord());
  EXPECT_EQ(VEK_END_OF_TABLE, in.getState());
  EXPECT_EQ(0, in.getRecordNumber());
  // One call walks through all four rows, because a rejected record does not return to the caller.
  // The record number stays 0, as rejected records are not counted.
  EXPECT_EQ(4u, in.next);
}

TEST_F(DataSourceInputTest, FilterAndLimitCountOnlyAcceptedRecords) {
  VectorInput in(numberedRows(10));
  // The filter reads x through the captured source, so a row must be in its fields before the
  // filter is asked. Of 1 to 10 it accepts 2, 4, 6, 8 and 10, and the limit of 3 stops after 6.
  in.setRecordFilter(new FunctionFilter([&in] { return static_cast<long>(in.x.getValueReal()) % 2 == 0; }));
  in.setRecordLimit(3);
  in.open();
  EXPECT_EQ((V{2, 4, 6}), readAll(in, in.x));
  EXPECT_EQ(3, in.getRecordNumber());
}

TEST_F(DataSourceInputTest, SkipRecord) {
  {
    VectorInput in(numberedRows(5));
    in.open();
    // A count of zero or less is a success and returns 1, so a caller can pass a computed distance
    // without testing it first.
    EXPECT_EQ(1, in.skipRecord(0));
    EXPECT_EQ(1, in.skipRecord(-5));
    EXPECT_EQ(0, in.skip2Calls) << "nothing moves for n <= 0";
    EXPECT_EQ(1, in.skipRecord(2)) << "without filter the subclass skips";
    EXPECT_EQ(1, in.skip2Calls);
    // Skipped records count as delivered ones do: the number is 2 and the next record read is 3.
    EXPECT_EQ(2, in.getRecordNumber());
    EXPECT_EQ((V{3, 4, 5}), readAll(in, in.x));
    EXPECT_EQ(0, in.skipRecord(1)) << "nothing is read at the end";
  }
  {
    VectorInput in(numberedRows(10));
    // Only 3, 6 and 9 pass this filter. Skipping has to read and test each record, so the
    // subclass's own skip cannot be used: skipping two passes over 1 to 6 and leaves 9.
    in.setRecordFilter(new FunctionFilter([&in] { return static_cast<long>(in.x.getValueReal()) % 3 == 0; }));
    in.open();
    EXPECT_EQ(1, in.skipRecord(2)) << "reads until two records were accepted";
    EXPECT_EQ(0, in.skip2Calls);
    EXPECT_EQ(2, in.getRecordNumber());
    EXPECT_EQ((V{9}), readAll(in, in.x));
    in.rewind();
    EXPECT_EQ(0, in.skipRecord(4)) << "the data ends before four accepted records";
  }
  {
    VectorInput in(numberedRows(5));
    in.setRecordLimit(2);
    in.open();
    // Row 5 is still unread after this skip, so it is the limit of 2, already exceeded by record
    // number 4, that makes the next skip return 0 and end the source.
    EXPECT_EQ(1, in.skipRecord(4)) << "the limit is not compared with the records skipped";
    EXPECT_EQ(0, in.skipRecord(1));
    EXPECT_EQ(VEK_END_OF_TABLE, in.getState());
  }
}

// A source whose read failed and said why (the database ran out of memory, a lock): a later rewind
// and read pass that failure on, so that the message the call ends with is its cause, not 2049.
TEST_F(DataSourceInputTest, RewindOfASourceThatFailedKeepsTheFailuresMessage) {
  struct Case {
    const char* what;
    long number;
    const char* sqlstate;
  } cases[] = {{"the database ran out of memory", 1003, nullptr},
               {"the statement failed", 2303, "57033"}};
  for (const Case& c : cases) {
    VEKMsg::resetMessage();
    VectorInput in(numberedRows(5), "FAILING");
    // Two rows are delivered and the next read fails. To the reading loop this looks like a normal
    // end, so a caller has to ask getState to tell the two apart.
    in.failAfter = 2;
    ASSERT_EQ(0, in.open());
    EXPECT_EQ((V{1, 2}), readAll(in, in.x)) << c.what;
    // The test raises the cause itself, so that the number to look for afterwards is known. The
    // text "locked" goes with the SQL state and is left out where there is none.
    VEKMsg::exception(-2, VEK_COMP_DACC, c.number, c.sqlstate, c.sqlstate ? "locked" : nullptr);
    ASSERT_EQ(VEK_FAIL, in.getState());
    EXPECT_EQ(-2, in.rewind()) << c.what;
    // A read between the two rewinds returns 0 and must leave the recorded message alone as well.
    EXPECT_EQ(0, in.getNextRecord());
    EXPECT_EQ(-2, in.rewind()) << "a second rewind alike";
    EXPECT_EQ(c.number, VEKMsg::getLastMessageNumber()) << c.what;
    EXPECT_EQ(VEK_FAIL, in.getState());
  }
}

TEST_F(DataSourceInputTest, RewindRefusedOnClosedOrFailedSource) {
  // A source that was never opened cannot be rewound: rewind is no substitute for open. Message
  // 2049 carries the source's name as its first argument.
  VectorInput closed(numberedRows(2), "CLOSEDSRC");
  EXPECT_EQ(-2, closed.rewind());
  EXPECT_EQ(2049, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("CLOSEDSRC", std::string(VEKMsg::getLastMessageArg1()));

  VEKMsg::resetMessage();
  VectorInput failed(numberedRows(2), "FAILEDSRC");
  // Here the open itself fails. The rewind, the read and the skip that follow are each refused,
  // and the rewind reports 2049.
  failed.failOpen = true;
  EXPECT_EQ(-2, failed.open());
  EXPECT_EQ(-2, failed.rewind());
  EXPECT_EQ(2049, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, failed.getNextRecord());
  EXPECT_EQ(0, failed.skipRecord(1));
  failed.close();
  EXPECT_EQ(VEK_FAIL, failed.getState()) << "a failed source stays failed";
  // The subclass's close is not called for a source whose open failed, so it need not cope with a
  // half-opened state.
  EXPECT_EQ(0, failed.close2Calls);

  VectorInput done(numberedRows(1));
  done.open();
  readAll(done, done.x);
  done.close();
  done.close();
  EXPECT_EQ(VEK_CLOSED, done.getState());
  EXPECT_EQ(1, done.close2Calls) << "closing a closed source calls nothing";
  // At the end of its data a source can still be rewound, but after close it is refused like one
  // never opened.
  EXPECT_EQ(-2, done.rewind());
}

TEST_F(DataSourceInputTest, ComputedFieldSeesEveryEventInOrder) {
  std::vector<long> events;
  // The second argument of EventRecorder decides whether the field hears of rejected records: 1
  // here, 0 for the local field below.
  VEKNumericField computed("EV", VEK_FT_CONTINUOUS, new EventRecorder(events, 1));
  VectorInput in(numberedRows(3));
  in.addField(&computed);
  in.setRecordFilter(new FunctionFilter([&in] { return in.x.getValueReal() != 2; }));
  in.open();
  EXPECT_EQ((V{1, 3}), readAll(in, in.x));
  EXPECT_EQ(1.0, computed.getValueReal()) << "the field holds the value of the last event";
  in.rewind();
  in.close();
  // 0 is the open, 1 a record read, 2 a rejection, 3 the rewind and 4 the close. Row 2 gives 1 and
  // then 2, so computed fields get their value before the filter decides.
  EXPECT_EQ((std::vector<long>{0, 1, 1, 2, 1, 3, 4}), events);

  // A local computed field is not told of rejected records.
  std::vector<long> local;
  VEKNumericField plain("EV", VEK_FT_CONTINUOUS, new EventRecorder(local, 0));
  VectorInput in2(numberedRows(3));
  in2.addField(&plain);
  in2.setRecordFilter(new FunctionFilter([&in2] { return in2.x.getValueReal() != 2; }));
  in2.open();
  readAll(in2, in2.x);
  // Row 2 still gives its 1, but no 2 follows it.
  EXPECT_EQ((std::vector<long>{0, 1, 1, 1}), local);
}

TEST_F(DataSourceInputTest, AddedFieldsJoinTheirKindsList) {
  VectorInput in(numberedRows(1));
  VEKNumericField n("N", 10, VEK_FT_DISCRETE_NUMERIC);
  VEKCategoricalField b("B", 10, VEK_FT_BINARY);
  // A null field is ignored: the count of four below is the source's own x and c followed by n and
  // b.
  in.addField(nullptr);
  in.addField(&n);
  in.addField(&b);
  EXPECT_EQ(&n, in.findAddedField("N"));
  EXPECT_EQ(nullptr, in.findAddedField("X")) << "X is the source's own field";
  // The list is a new array that the caller frees. The fields in it are not freed with it; n and b
  // are locals of this test.
  std::unique_ptr<VEKArray<VEKField*>> all(in.getAllFields());
  ASSERT_EQ(4, all->getCount());
  EXPECT_EQ(&n, all->get(2));
  EXPECT_EQ(&b, all->get(3));
  std::unique_ptr<VEKArray<VEKCategoricalField*>> binary(in.getAllBinaryFields());
  // The source's own C is categorical but not binary, so it is missing from this list.
  ASSERT_EQ(1, binary->getCount());
  EXPECT_EQ(&b, binary->get(0));
}

TEST_F(DataSourceInputTest, LookupsByKind) {
  VectorInput in(numberedRows(1));
  VEKNumericField d("D", 10, VEK_FT_NUMERIC);
  // This field shares its name with the source's continuous X, so a lookup has to settle by kind
  // and list order which one it returns.
  VEKCategoricalField same("X", 10, VEK_FT_CATEGORICAL);
  in.addField(&d);
  in.addField(&same);

  EXPECT_EQ(&in.x, in.findField("X")) << "the numeric list comes first";
  EXPECT_EQ(&in.x, in.findContinuousField("X"));
  EXPECT_EQ(nullptr, in.findDiscreteNumericField("X"));
  EXPECT_EQ(&same, in.findDiscreteField("X")) << "continuous X is not discrete";
  // D is declared plain numeric, yet it is found among the discrete fields: of the numeric fields,
  // only continuous ones are excluded here.
  EXPECT_EQ(&d, in.findDiscreteField("D"));
  EXPECT_EQ(nullptr, in.findField("x")) << "names match byte for byte";

  VEKNumericField *cont = nullptr, *discr = nullptr;
  VEKCategoricalField* cat = nullptr;
  EXPECT_EQ(1, in.getField("X", cont, discr, cat));
  EXPECT_EQ(&in.x, cont);
  EXPECT_EQ(nullptr, discr);
  EXPECT_EQ(nullptr, cat);
  EXPECT_EQ(1, in.getField("C", cont, discr, cat));
  // cont still pointed to x from the call before. A lookup clears the outputs that do not apply,
  // so a caller may reuse its variables.
  EXPECT_EQ(nullptr, cont);
  EXPECT_EQ(nullptr, discr);
  EXPECT_EQ(&in.c, cat);
  EXPECT_EQ(0, in.getField("NONE", cont, discr, cat));
  // A failed lookup clears them too; cat held C until now.
  EXPECT_EQ(nullptr, cat);

  VEKField* discrete = nullptr;
  // The discrete result is a plain VEKField because it may be numeric or categorical;
  // getDiscreteField below splits the two kinds into separate outputs.
  EXPECT_EQ(1, in.getContinuousOrDiscreteField("D", cont, discrete));
  EXPECT_EQ(nullptr, cont);
  EXPECT_EQ(&d, discrete);
  VEKNumericField* num = nullptr;
  EXPECT_EQ(1, in.getDiscreteField("C", num, cat));
  EXPECT_EQ(nullptr, num);
  EXPECT_EQ(&in.c, cat);

  char x[] = "X", none[] = "NONE", c[] = "C";
  VEKArray<char*> names(nullptr, 2);
  names.add(x);
  names.add(none);
  names.add(c);
  // The result follows the order of the names but closes the gaps: C is the third name and the
  // second field. Positions in the two lists must not be matched.
  std::unique_ptr<VEKArray<VEKField*>> fields(in.getFields(names));
  ASSERT_EQ(2, fields->getCount()) << "names that are not fields are skipped";
  EXPECT_EQ(&in.x, fields->get(0));
  EXPECT_EQ(&in.c, fields->get(1));
  std::unique_ptr<VEKArray<VEKField*>> allDiscrete(in.getAllDiscreteFields());
  ASSERT_EQ(3, allDiscrete->getCount()) << "categorical first, then discrete numeric";
  EXPECT_EQ(&in.c, allDiscrete->get(0));
  EXPECT_EQ(&same, allDiscrete->get(1));
  EXPECT_EQ(&d, allDiscrete->get(2));
}

TEST_F(DataSourceInputTest, AllValuesValidReachesEveryField) {
  VectorInput in(numberedRows(1));
  in.allValuesAreValid(1);
  EXPECT_EQ(1, in.x.allValuesAreValid());
  EXPECT_EQ(1, in.c.allValuesAreValid());
  // A null source gives a null name; a source built without a name, as here, is called VECTOR.
  EXPECT_EQ(nullptr, VEKDataInput::getInputName(nullptr));
  EXPECT_STREQ("VECTOR", VEKDataInput::getInputName(&in));
}

TEST_F(DataSourceInputTest, OperandResolution) {
  VectorInput in(numberedRows(1));
  // The list starts as null and is created with the first constant, so a caller must be ready to
  // find it still null.
  VEKArray<VEKField*>* constants = nullptr;
  VEKField* f = nullptr;

  EXPECT_EQ(1, vekResolveFieldOperand(&in, "FX", &constants, &f));
  EXPECT_EQ(&in.x, f);
  EXPECT_EQ(nullptr, constants) << "a field reference makes no constant";
  EXPECT_EQ(0, vekResolveFieldOperand(&in, "FNONE", &constants, &f));
  EXPECT_EQ(0, vekResolveFieldOperand(&in, nullptr, &constants, &f));
  // An empty line (the input ended where an operand was expected) names nothing.
  EXPECT_EQ(0, vekResolveFieldOperand(&in, "", &constants, &f));
  EXPECT_EQ(0, vekResolveNumericOperand(&in, "", &constants, &f));

  struct Case {
    const char* operand;
    bool numeric;
    double real;
    const char* text;
  };
  // After C comes the kind, then the value. For cat the one character after the kind is dropped
  // whatever it is, so "Ccatred" gives "ed". For numbers nothing is lost, so "Ccont-2" gives -2.
  const Case made[] = {{"Cnum 3.5", true, 3.5, nullptr},
                       {"Ccont-2", true, -2, nullptr},
                       {"Ccat red", false, 0, "red"},
                       {"Ccatred", false, 0, "ed"},
                       {"Ccat", false, 0, ""}};
  for (const Case& c : made) {
    ASSERT_EQ(1, vekResolveFieldOperand(&in, c.operand, &constants, &f)) << c.operand;
    ASSERT_NE(nullptr, constants);
    // A new constant is appended, so the one just resolved is the last in the list.
    EXPECT_EQ(f, constants->get(constants->getCount() - 1));
    EXPECT_EQ(c.numeric ? 1 : 0, f->isNumeric()) << c.operand;
    if (c.numeric)
      EXPECT_EQ(c.real, f->getValueReal()) << c.operand;
    else
      EXPECT_STREQ(c.text, f->getValueText() ? f->getValueText() : "") << c.operand;
  }
  EXPECT_EQ(0, vekResolveFieldOperand(&in, "Cxyz 1", &constants, &f));
  // A refused operand clears the result, which otherwise would still point to the constant made
  // before.
  EXPECT_EQ(nullptr, f);

  // Of the four calls below, two are refused and FX refers to a field, so only "Ccont 7" lengthens
  // the list.
  const long before = constants->getCount();
  EXPECT_EQ(0, vekResolveNumericOperand(&in, "FC", &constants, &f)) << "C is categorical";
  EXPECT_EQ(0, vekResolveNumericOperand(&in, "Cnum 1", &constants, &f)) << "only cont";
  EXPECT_EQ(1, vekResolveNumericOperand(&in, "Ccont 7", &constants, &f));
  EXPECT_EQ(7.0, f->getValueReal());
  EXPECT_EQ(1, vekResolveNumericOperand(&in, "FX", &constants, &f));
  EXPECT_EQ(before + 1, constants->getCount());

  // The list does not free its elements, so the constants go first and then the array. Fields
  // found through F are not in it and stay with the source.
  for (long i = 0; i < constants->getCount(); ++i)
    delete constants->get(i);
  delete constants;
}

TEST(TextConversionTest, BlankAndNumbers) {
  EXPECT_EQ(1, vekIsBlank(nullptr));
  EXPECT_EQ(1, vekIsBlank("   "));
  EXPECT_EQ(0, vekIsBlank(" x "));
  struct Case {
    const char* text;
    int ok;
    long integer;
  };
  // Blanks around the number are accepted, but the rest must be a whole number: "3.5" is refused,
  // not cut to 3. A refusal returns 0, so only ok tells it from a real zero.
  const Case longs[] = {{"42", 1, 42}, {" -7  ", 1, -7}, {"4x", 0, 0}, {"", 0, 0}, {nullptr, 0, 0}, {"3.5", 0, 0}};
  for (const Case& c : longs) {
    // Starting from -1 shows that ok is set on success and on failure alike.
    int ok = -1;
    EXPECT_EQ(c.integer, vekParseLong(c.text, ok)) << (c.text ? c.text : "null");
    EXPECT_EQ(c.ok, ok) << (c.text ? c.text : "null");
  }
  int ok = -1;
  EXPECT_EQ(3.5, vekParseDouble("3.5 ", ok));
  EXPECT_EQ(1, ok);
  // One foreign character after the number refuses the whole text; the 3.5 before it is not
  // returned.
  EXPECT_EQ(0.0, vekParseDouble("3.5;", ok));
  EXPECT_EQ(0, ok);
}
