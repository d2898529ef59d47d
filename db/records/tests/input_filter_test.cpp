// The input filter base: the lower input's fields seen through the filter and every operation
// forwarded to the lower input, read side by side with the lower input itself.
#include "db/records/input_filter.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/tests/test_support.h"
#include "db/records/tests/test_sources.h"

using namespace records_test;
using V = std::vector<double>;

class InputFilterTest : public MessageInstanceTest {};

TEST_F(InputFilterTest, KindAndLowerLevel) {
  VectorInput lower(numberedRows(3));
  VEKInputFilter filter(&lower, 0);
  EXPECT_EQ(VEKDataInput::VEK_IT_FILTER, filter.getInputType());
  EXPECT_EQ(VEKDataInput::VEK_IT_OTHER, lower.getInputType());
  EXPECT_EQ(&lower, filter.getLowerLevelInput());
  EXPECT_EQ(nullptr, lower.getLowerLevelInput());
  EXPECT_EQ(lower.getBaseTableType(), filter.getBaseTableType());
  EXPECT_EQ(0, filter.willHandleQueryPar(nullptr));

  // Opening through the filter has to open the lower input as well, which its state afterwards
  // shows.
  VEKDataInput* opened = nullptr;
  EXPECT_EQ(0, filter.openO(&opened));
  EXPECT_EQ(&filter, opened) << "openO hands back the filter, not the lower input";
  EXPECT_EQ(VEK_OK, lower.getState());
}

// The lower input brings its own fields x and c, so three added ones make five. Numeric and
// continuous fields come first in the order they were added, then the categorical ones, although
// c2 was added before n2 and n3.
TEST_F(InputFilterTest, FieldsAreTheLowerInputsNumericFirst) {
  VectorInput lower(numberedRows(1));
  VEKNumericField n2("N2", 10, VEK_FT_NUMERIC), n3("N3", 10, VEK_FT_CONTINUOUS);
  VEKCategoricalField c2("C2", 10, VEK_FT_BINARY);
  lower.addField(&c2);
  lower.addField(&n2);
  lower.addField(&n3);
  VEKInputFilter filter(&lower, 0);
  std::unique_ptr<VEKArray<VEKField*>> all(filter.getAllFields());
  ASSERT_EQ(5, all->getCount());
  const VEKField* expected[] = {&lower.x, &n2, &n3, &lower.c, &c2};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(expected[i], all->get(i)) << i;
  EXPECT_EQ(&n2, filter.findField("N2")) << "the same objects, not copies";
}

TEST_F(InputFilterTest, EveryOperationIsForwarded) {
  VectorInput lower(numberedRows(6));
  // The predicate reads x of the row just fetched, so of the rows 1 to 6 only 3 is rejected.
  lower.setRecordFilter(new FunctionFilter([&lower] { return lower.x.getValueReal() != 3; }));
  VEKInputFilter filter(&lower, 7);

  // The size counts all six rows, including the one the record filter rejects.
  EXPECT_EQ(6, filter.getInputSize());
  EXPECT_EQ(VEK_CLOSED, filter.getState());
  EXPECT_EQ(-2, filter.rewind()) << "rewinding a closed lower input is refused";
  EXPECT_EQ(2049, VEKMsg::getLastMessageNumber());

  EXPECT_EQ(0, filter.open());
  EXPECT_EQ(1, filter.getNextRecord());
  EXPECT_EQ(1.0, lower.x.getValueReal());
  EXPECT_EQ(1, filter.skipRecord(2)) << "skips 2 and 4; 3 is rejected below";
  // Rejected rows are not counted: 1 was read, 2 and 4 were skipped, which makes 3 although the
  // input stands on its fourth row.
  EXPECT_EQ(3, filter.getRecordNumber());
  // Reading goes on from the current position, and the values can be taken from lower.x because
  // both levels share the field objects.
  EXPECT_EQ((V{5, 6}), readAll(filter, lower.x));
  EXPECT_EQ(VEK_END_OF_TABLE, filter.getState());
  EXPECT_EQ(0, filter.rewind());
  EXPECT_EQ(0, filter.getRecordNumber());
  EXPECT_EQ((V{1, 2, 4, 5, 6}), readAll(filter, lower.x));
  filter.close();
  EXPECT_EQ(VEK_CLOSED, lower.getState());
  EXPECT_EQ(1, lower.close2Calls);
}

TEST_F(InputFilterTest, OwnershipOfTheLowerInput) {
  // Allocated on the heap because the owning filter at the end deletes it; the test must not
  // delete it too.
  auto* lower = new VectorInput(numberedRows(2));
  {
    VEKInputFilter borrowing(lower, 0);
    // The filter goes out of scope without a close, and the input opened through it must still
    // deliver both rows.
    borrowing.open();
  }
  EXPECT_EQ((V{1, 2}), readAll(*lower, lower->x)) << "a borrowing filter leaves its input usable";
  VEKInputFilter owning(lower, 0);
  owning.setOwnsLowerInput(1); // deleted with the filter (the sanitizer build checks it)
}

// Without a lower input, open fails with -2, reading reports no record, the field list is an empty
// array rather than null, and close must still be callable.
TEST_F(InputFilterTest, FilterOverNothingIsAnEmptyClosedSource) {
  VEKInputFilter filter(nullptr, 0);
  EXPECT_EQ(-2, filter.open());
  EXPECT_EQ(0, filter.getNextRecord());
  EXPECT_EQ(VEK_CLOSED, filter.getState());
  std::unique_ptr<VEKArray<VEKField*>> all(filter.getAllFields());
  EXPECT_EQ(0, all->getCount());
  filter.close();
}
