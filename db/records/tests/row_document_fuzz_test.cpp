// Random and mutated row documents (fixed seeds, so every run reads the same inputs) through the
// tokenizer, the column-end search, the decoder, the pruning and the feeder. Each input sits in a
// heap block of exactly its size, so the sanitizer build catches any read past its terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "db/records/row_document.h"
#include "db/records/single_record_feeder.h"
#include "db/records/tests/test_sources.h"

namespace {

// Pieces of real row documents, so that random inputs reach deep into the grammar.
const char* const kPieces[] = {"<row>", "</row>", "<row/>", "<row", "</row", "<column", "</column",
                               "</column>", " name=", "name", " null=", "\"true\"", "\"", "=", ">",
                               "/>", "/", "<", " ", "\t", "\n", "AGE", "SEX", "3,5", "1.5e3",
                               "&lt;", "&amp;", "&quot;", "&", "&apos", "\xff", "\xc3", "\x80"};

const char* const kSeeds[] = {
    "<row> <column name=\"SEX\">M</column> <column name=\"AGE\">3,5</column> </row>",
    "<column name=\"AGE\" null=\"true\"/><column name=\"SEX\">&lt;x&gt;</column>",
    "<row/>",
    "<row><column name=\"AGE\"/><column name=\"SEX\"   null = \"true\" /></row>",
};

std::string randomPieces(std::mt19937& rng) {
  std::string s;
  const int n = std::uniform_int_distribution<int>(0, 24)(rng);
  for (int i = 0; i < n; ++i) {
    if (rng() % 8 == 0)
      s += static_cast<char>(1 + rng() % 255); // any byte but the terminator
    else
      s += kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
  }
  return s;
}

std::string mutated(std::mt19937& rng) {
  std::string s = kSeeds[rng() % (sizeof(kSeeds) / sizeof(kSeeds[0]))];
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
    case 0:
      s.erase(at, 1 + rng() % 3);
      break;
    case 1:
      s[at] = static_cast<char>(1 + rng() % 255);
      break;
    case 2:
      s.insert(at, kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))]);
      break;
    default:
      s.resize(at); // truncated
    }
  }
  return s;
}

// The text in a heap block of exactly its size plus the terminator.
std::unique_ptr<char[]> exactCopy(const std::string& s) {
  std::unique_ptr<char[]> b(new char[s.size() + 1]);
  std::memcpy(b.get(), s.c_str(), s.size() + 1);
  return b;
}

void checkTokenizer(const char* text, size_t size) {
  const char* p = text;
  for (int guard = 0; guard <= static_cast<int>(size) + 1; ++guard) {
    const char* before = p;
    const VEKRowToken t = vekRowNextToken(p);
    ASSERT_GE(p, text);
    ASSERT_LE(p, text + size);
    if (t == VEK_RT_END) {
      ASSERT_EQ(text + size, p);
      return;
    }
    if (t == VEK_RT_ERROR)
      return;
    ASSERT_GT(p, before) << "every token but end and error takes at least one byte";
  }
  FAIL() << "the tokenizer did not reach an end";
}

void checkSearchAndDecode(const char* text, size_t size, std::mt19937& rng) {
  const size_t from = size == 0 ? 0 : rng() % (size + 1);
  const char* after = nullptr;
  if (const char* hit = vekRowFindColumnEnd(text + from, text + size, &after)) {
    ASSERT_EQ(0, std::strncmp(hit, "</column", 8));
    ASSERT_LE(after, text + size);
    ASSERT_EQ('>', after[-1]);
  }
  char* buffer = nullptr;
  int capacity = 0;
  const char* decoded = vekXMLUnescapeInto(text + from, text + size, &buffer, &capacity);
  ASSERT_NE(nullptr, decoded);
  ASSERT_LE(std::strlen(decoded), size - from);
  delete[] buffer;

  std::string copy(text, size);
  long length = 0;
  char* start = vekRecordPruneRowTags(&copy[0], &length);
  ASSERT_GE(start, copy.data());
  ASSERT_GE(length, 0);
  ASSERT_LE(start + length, copy.data() + copy.size());
}

}  // namespace

class RowDocumentFuzzTest : public MessageInstanceTest {};

TEST_F(RowDocumentFuzzTest, RandomAndMutatedDocuments) {
  VEKNumericField age("AGE", 10, VEK_FT_CONTINUOUS);
  VEKCategoricalField sex("SEX", 10, VEK_FT_CATEGORICAL);
  VEKDSingleRecordFeeder feeder;
  records_test::registerFields(feeder, {&age, &sex});

  std::mt19937 rng(20261212);
  for (int i = 0; i < 100000; ++i) {
    const std::string input = i % 2 == 0 ? randomPieces(rng) : mutated(rng);
    SCOPED_TRACE(input);
    std::unique_ptr<char[]> text = exactCopy(input);
    checkTokenizer(text.get(), input.size());
    checkSearchAndDecode(text.get(), input.size(), rng);

    if (i % 3 == 0)
      feeder.rewind(); // the first call after a rewind reports, so message texts get built too
    const short rc = feeder.setRecordValues(text.get());
    ASSERT_TRUE(rc == -2 || rc == 0 || rc == 1) << rc;
    const int record = feeder.getNextRecord();
    if (rc == -2) {
      ASSERT_EQ(0, record) << "an error leaves no record";
    }
    if (HasFatalFailure())
      return;
  }
}
