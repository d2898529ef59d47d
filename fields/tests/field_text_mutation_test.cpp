// Hostile parameter texts of the mining fields: texts as the parameter files hold them are mutated at
// random (fixed seed, bounded rounds) and read into numeric and categorical fields. Every read must
// end with a status, and a field that was read must write a text that reads back to the same text.
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"

#include "common/tests/test_support.h"

namespace {

struct Seed {
  VEK_FieldType type;
  bool numeric;
  const char* text;
};

const Seed kSeeds[] = {
    {VEK_FT_CONTINUOUS, true,
     " precision 8 cycle-length 24 cycle-begin 6 bucket-limits  3 -1.5 0 2.25 width-unit nice-range\n"},
    {VEK_FT_NUMERIC, true, " nb-buckets 70 lowest-highest-limits -3 3 width-unit nice-stand-dev\n"},
    {VEK_FT_NUMERIC, true, " lowest-highest-limits 0.1 1234567.5\nvalue-range 3\n2.5\n-1\n1e-07\n"},
    {VEK_FT_DISCRETE_NUMERIC, true, " cycle-length 360 cycle-begin -180\nvalue-range 2\n0.333333333333333\n90\n"},
    {VEK_FT_CATEGORICAL, false, "\nvalue-range 4\n a b \n\n1.5\nvalue-range\n"},
    {VEK_FT_BINARY, false, "\nvalue-range 2\nfalse\ntrue\n"},
};

const char* const kPieces[] = {" ", "\n", "\r\n", "\t", "-", "1e308", "1e-400", "nan", "inf", "99999999999",
                               "-1", "0", "2147483648", "value-range ", "bucket-limits ", "cycle-length ",
                               "width-unit ", "nb-buckets ", "\xc3\xa9", "\xff", ",", "."};

// Reads text into a field of the seed's class and kind; returns the field's status, and its
// parameter text in written.
short readAndWrite(const Seed& s, const std::string& text, std::string& written) {
  VEKBuffer::clearAuxBuffer();
  std::istringstream in(text);
  short rc = 0;
  std::ostringstream out;
  if (s.numeric) {
    VEKNumericField f(rc, in, "F", s.type, new VEKFieldDescr(10));
    f.writeParFormat(out, 0);
  } else {
    VEKCategoricalField f(rc, in, "F", s.type, new VEKFieldDescr(8));
    f.writeParFormat(out, 0);
  }
  written = out.str();
  return rc;
}

}  // namespace

class FieldTextMutation : public TokenReaderTest {};

TEST_F(FieldTextMutation, MutatedParameterTextsEndWithAStatusAndWhatIsReadRoundTrips) {
  std::mt19937 rng(4242);
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    const Seed& s = kSeeds[round % (sizeof kSeeds / sizeof *kSeeds)];
    const std::string text = mutatedText(rng, s.text, kPieces, sizeof kPieces / sizeof *kPieces);
    std::string written;
    if (readAndWrite(s, text, written) != 0)
      continue;
    ++read;
    std::string again;
    ASSERT_EQ(0, readAndWrite(s, written, again)) << text << "\nwritten: " << written;
    ASSERT_EQ(written, again) << text;
  }
  EXPECT_GT(read, 100);
}
