// The text-matrix input read through the input factory: numbers and texts from cells (blanks,
// decimal commas, lines written on Windows), the width of a field from its column, skipping
// within and beyond the rows, and columns outside the matrix.
#include "db/records/matrix_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/buffer.h"
#include "common/message.h"
#include "common/tests/test_support.h"
#include "db/records/input_description.h"

namespace {

// Fixture that reads a matrix block through the general input description and keeps the resulting
// source for the test.
class MatrixInputTest : public TokenReaderTest {
protected:
  void TearDown() override {
    // As a member the source would live on past TearDown; it is released first so that the base
    // class cleans up with no input left.
    source.reset();
    TokenReaderTest::TearDown();
  }

  // The block must hold the matrix and its datafields; the lines around it make the input
  // description complete. Returns the reader's code, and source is null after a refusal.
  short read(const std::string& block) {
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream in("M\ndatatype MATRIX\n" + block + "computed-fields 0\nrecord-filter-disjunctions 0\n");
    VEKDataSourceInput* s = nullptr;
    const short rc = vekReadInputDescription(in, s, VEK_CT_1);
    // Also frees the source of an earlier call, so one test can read several blocks in turn.
    source.reset(s);
    return rc;
  }

  std::unique_ptr<VEKDataSourceInput> source;
};

// Four rows of two columns: a name and a number text; the cells of the third row were written on
// Windows.
const char* const kCells = "4 2 0\n"
                           "Anna  \n 12.5 \n"
                           "Bert\n12,5\n"
                           "Carla\r\n7\r\n"
                           "   \n\n"
                           "datafields 2\n"
                           "X\nnum single 2\n\n"
                           "NAME\ncat single 1\n\n";

TEST_F(MatrixInputTest, CellsBecomeFieldValues) {
  ASSERT_EQ(0, read(kCells));
  EXPECT_EQ(VEKDataInput::VEK_IT_MATRIX, source->getInputType());
  EXPECT_EQ(VEK_TT_MATRIX, source->getBaseTableType());
  // The 4 comes from the first line of the block, "4 2 0": four rows of two columns, with the
  // cells following row by row.
  EXPECT_EQ(4, source->getInputSize());
  VEKField* x = source->findField("X");
  VEKField* name = source->findField("NAME");
  ASSERT_NE(nullptr, x);
  ASSERT_NE(nullptr, name);
  // Blanks at the end count for the width: "Anna  " has 6 characters as written, while the longest
  // trimmed name, "Carla", has only 5.
  EXPECT_EQ(6, name->getFieldWidth()) << "the longest text of its column";
  ASSERT_EQ(0, source->open());
  // The decimal comma of "12,5" makes X missing without costing the record, which still arrives
  // with the name Bert. The last row is blank in both cells and is delivered as well, with both
  // fields missing.
  struct Row {
    const char* name;
    bool nameValid;
    bool xValid;
    double x;
  } rows[] = {{"Anna", true, true, 12.5}, {"Bert", true, false, 0}, {"Carla", true, true, 7}, {"", false, false, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(1, source->getNextRecord());
    const char* text = nullptr;
    EXPECT_EQ(r.nameValid, name->getValueText(text) != 0);
    EXPECT_STREQ(r.name, text ? text : "");
    double v = 0;
    EXPECT_EQ(r.xValid, x->getValueReal(v) != 0);
    // The number is compared only where one is expected; the 0 of the other rows is just a filler.
    if (r.xValid) {
      EXPECT_EQ(r.x, v);
    }
  }
  EXPECT_EQ(0, source->getNextRecord());
  EXPECT_EQ(VEK_END_OF_TABLE, source->getState());
}

TEST_F(MatrixInputTest, SkippingNeverPassesTheLastRow) {
  ASSERT_EQ(0, read(kCells));
  ASSERT_EQ(0, source->open());
  // A skip that can't be done in full moves nothing: the read after it still returns the first
  // row.
  EXPECT_EQ(0, source->skipRecord(5)) << "4 rows left";
  ASSERT_EQ(1, source->getNextRecord());
  EXPECT_STREQ("Anna", source->findField("NAME")->getValueText());
  // Row 1 has been read, so skipping two passes Bert and Carla and the next read gives row 4.
  EXPECT_EQ(1, source->skipRecord(2));
  ASSERT_EQ(1, source->getNextRecord());
  const char* text = nullptr;
  EXPECT_EQ(0, source->findField("NAME")->getValueText(text)) << "the blank name of the last row";
  EXPECT_EQ(0, source->getNextRecord());
  ASSERT_EQ(0, source->rewind());
  ASSERT_EQ(1, source->getNextRecord());
  EXPECT_STREQ("Anna", source->findField("NAME")->getValueText());
}

TEST_F(MatrixInputTest, BadBlocksAreRefused) {
  // Columns are numbered from 1, so in a matrix of two columns both 0 and 3 are outside. A wrong
  // keyword gets the same number 2001, an unknown field kind 2002.
  struct Case {
    const char* what;
    std::string block;
    long message;
  } cases[] = {
      {"no datafields", "1 1 0\na\nfields 1\n", 2001},
      {"column beyond the matrix", "1 2 0\na\nb\ndatafields 1\nA\ncat single 3\n\n", 2001},
      {"column 0", "1 2 0\na\nb\ndatafields 1\nA\ncat single 0\n\n", 2001},
      {"unknown kind", "1 1 0\na\ndatafields 1\nA\ntext single 1\n\n", 2002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(read(c.block), 0);
    EXPECT_EQ(nullptr, source);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
  }
}

}  // namespace
