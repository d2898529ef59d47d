// The result-file header against golden files (the 59-character offset-base line, the 200 blanks of
// room on the offsets line), reading it back (older files without base line, missing keywords),
// trailing text, data samples that keep their offsets when the body changes length, and the
// statistics lines of result text bodies.
#include "results/tests/result_test_support.h"

#include "common/buffer.h"

namespace {

// The tests drive the read side in file order: readResultHeader, then the body taken by the test
// itself, then readTrailingText, then readDataSample. Each step starts where the stream stands
// after the one before, so a body line left unread would end up in the trailing text. The write
// side has the same order, and writeDataSample comes last because it completes the header once the
// body's length is known.
class ResultHeaderTest : public TokenReaderTest {};

TEST_F(ResultHeaderTest, FreshHeaderMatchesTheGoldenFile) {
  TestResult result(VEK_RT_DEMOGRAPHIC_CLUSTERING);
  std::ostringstream out;
  result.writeResultHeader(out);
  EXPECT_EQ(out.str(), golden("result_header.txt"));
  EXPECT_EQ(result.hasOffsetBaseLine(), 1);
}

TEST_F(ResultHeaderTest, OffsetBaseLineKeepsItsLength) {
  std::ostringstream big, small;
  VEKDResult::writeOffsetBaseLine(big, 12345);
  VEKDResult::writeOffsetBaseLine(small, 7);
  // The keyword has 27 characters and a blank follows it. With five digits that makes 33, so 26
  // blanks fill the line to 59; a one-digit base gets 30. The line feed is the 60th character. The
  // fixed length lets a different base be written over the line without moving what follows.
  EXPECT_EQ(big.str(), "VEK-DATA-SAMPLE-OFFSET-BASE 12345" + std::string(26, ' ') + "\n");
  EXPECT_EQ(big.str().size(), 60u);
  EXPECT_EQ(small.str().size(), 60u);
}

TEST_F(ResultHeaderTest, FreshHeaderAndEmptyBodyReadBack) {
  std::stringstream file;
  TestResult written(VEK_RT_ASSOCIATION_RULES);
  written.writeResultHeader(file);
  file << "rest of the file\nsecond line\n";
  TestResult read;
  ASSERT_EQ(read.readResultHeader(file), 0);
  EXPECT_EQ(read.getResultType(), VEK_RT_ASSOCIATION_RULES);
  EXPECT_EQ(read.getOffsetBase(), 0);
  EXPECT_EQ(read.getDataSampleOffsets()->count, 0);
  // The 0 ends the list of offsets and is not counted as an item, so a header without samples
  // still has it. The read line keeps its trailing blanks.
  EXPECT_EQ(std::string(read.getOffsetsLine()), "VEK-DATA-SAMPLE-OFFSETS 0" + std::string(200, ' '));
  EXPECT_EQ(std::string(read.getOffsetBaseLine()).size(), 59u);
  // Without sample offsets nothing marks an end of the trailing text, so it takes the rest of the
  // stream, and readDataSample then leaves the sample text null.
  read.readTrailingText(file);
  EXPECT_STREQ(read.getTrailingText(), "rest of the file\nsecond line\n");
  read.readDataSample(file);
  EXPECT_EQ(read.getDataSampleText(), nullptr);
}

TEST_F(ResultHeaderTest, OlderHeaderWithoutBaseLine) {
  std::stringstream file("VEK-RESULT-TYPE       4\nVEK-DATA-SAMPLE-OFFSETS 3 5 0   \nbody\n");
  TestResult read;
  ASSERT_EQ(read.readResultHeader(file), 0);
  EXPECT_EQ(read.getResultType(), 4);
  EXPECT_EQ(read.hasOffsetBaseLine(), 0);
  EXPECT_EQ(read.getOffsetBaseLine(), nullptr);
  EXPECT_STREQ(read.getTypeLine(), "VEK-RESULT-TYPE       4");
  EXPECT_STREQ(read.getOffsetsLine(), "VEK-DATA-SAMPLE-OFFSETS 3 5 0   ");
  // The list "3 5 0" gives two items, 3 and 5; the closing 0 is dropped.
  ASSERT_EQ(read.getDataSampleOffsets()->count, 2);
  EXPECT_EQ(read.getDataSampleOffsets()->items[1], 5);
  std::string body;
  // The header reader must consume the whole offsets line with its padding, or this would return
  // blanks instead of the body.
  std::getline(file, body);
  EXPECT_EQ(body, "body");
}

TEST_F(ResultHeaderTest, MissingKeywordKeepsWhatWasReadBefore) {
  std::stringstream file("VEK-RESULT-TYPE 13\nVEK-DATA-SAMPLE-OFFSET-BASE 4\nOFFSETS 0\n");
  TestResult read;
  EXPECT_EQ(read.readResultHeader(file), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2001);
  // The second message argument names the keyword that was expected, not the word found in its
  // place.
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "VEK-DATA-SAMPLE-OFFSETS");
  EXPECT_EQ(read.getResultType(), 13);
  EXPECT_EQ(read.getOffsetBase(), 4);
  // The numbers parsed before the failure stay set, but the text of the type line is not available
  // after a failed read.
  EXPECT_EQ(read.getTypeLine(), nullptr);

  VEKBuffer::clearAuxBuffer();
  std::stringstream noType("VEK-RESULT 13\n");
  EXPECT_EQ(VEKDResult::skipResultHeader(noType), -2);
}

TEST_F(ResultHeaderTest, SkipAndTypeOfAStream) {
  std::stringstream file;
  TestResult written(VEK_RT_NEURAL_CLUSTERING);
  written.writeResultHeader(file);
  file << "body";
  EXPECT_EQ(VEKDResult::skipResultHeader(file), 0);
  std::string body;
  file >> body;
  EXPECT_EQ(body, "body");

  // Reading the last word ran into the end of the stream and set its end-of-file state, so the
  // state is cleared and the stream rewound before the type is read from the first line.
  file.clear();
  file.seekg(0);
  VEKBuffer::clearAuxBuffer();
  EXPECT_EQ(VEKDResult::readResultType(file), 13);
  VEKBuffer::clearAuxBuffer();
  std::stringstream statistics("STAT Statistic result,string,STAT Linear regression result\n");
  // A statistics text has no header keyword and is recognized by how it begins. Text of neither
  // form gives type 0 and not a negative status.
  EXPECT_EQ(VEKDResult::readResultType(statistics), 24);
  std::stringstream other("<?xml version=\"1.0\"?>");
  EXPECT_EQ(VEKDResult::readResultType(other), 0);
}

// A result file read with two data samples is written again with a longer body: the header gets
// the new base, the samples follow the new body and keep their relative offsets.
TEST_F(ResultHeaderTest, DataSamplesFollowTheRewrittenBody) {
  std::string original = golden("result_with_samples.txt");
  std::stringstream in(original);
  TestResult read;
  ASSERT_EQ(read.readResultHeader(in), 0);
  ASSERT_EQ(read.getDataSampleOffsets()->count, 2);
  std::string body;
  std::getline(in, body); // a one-line body
  // The offsets end the trailing text here: it stops before the first sample, and readDataSample
  // then returns both samples as one text.
  read.readTrailingText(in);
  EXPECT_STREQ(read.getTrailingText(), "trailing\n");
  read.readDataSample(in);
  EXPECT_STREQ(read.getDataSampleText(), "sample 1\nsample 1 line 2\nsample 2\n");

  // The stream must allow going back to the header, because the base can be set only after the new
  // body has been written.
  std::stringstream out(std::ios::in | std::ios::out);
  read.writeResultHeader(out);
  out << "body line 1\nbody line 2\nbody line 3\n";
  read.writeTrailingText(out);
  ASSERT_EQ(read.writeDataSample(out), 0);
  EXPECT_EQ(out.str(), golden("result_with_samples_rewritten.txt"));

  // The rewritten file reads back to the same samples.
  std::stringstream again(out.str());
  TestResult reread;
  ASSERT_EQ(reread.readResultHeader(again), 0);
  // The body grew from one line to three. The base takes up this shift of two lines, so the stored
  // offsets need no change.
  EXPECT_EQ(reread.getOffsetBase(), 2);
  for (int i = 0; i < 3; ++i)
    std::getline(again, body);
  reread.readTrailingText(again);
  EXPECT_STREQ(reread.getTrailingText(), "trailing\n");
  reread.readDataSample(again);
  EXPECT_STREQ(reread.getDataSampleText(), "sample 1\nsample 1 line 2\nsample 2\n");
}

// A file of an older writer (no offset-base line, other spacing) gets the full header when it is
// written again, so the rewrite covers the fresh header exactly and no body byte is overwritten.
TEST_F(ResultHeaderTest, OlderFileIsRewrittenWithTheFullHeader) {
  std::stringstream in("VEK-RESULT-TYPE 10\nVEK-DATA-SAMPLE-OFFSETS 3 0\nbody\nsample\n");
  TestResult read;
  ASSERT_EQ(read.readResultHeader(in), 0);
  std::string body;
  std::getline(in, body);
  read.readTrailingText(in);
  // The sample follows the body directly, so there is no trailing text, and that is reported as
  // null and not as an empty string.
  EXPECT_EQ(read.getTrailingText(), nullptr);
  read.readDataSample(in);
  EXPECT_STREQ(read.getDataSampleText(), "sample\n");

  std::stringstream out(std::ios::in | std::ios::out);
  read.writeResultHeader(out);
  out << "new body\n";
  ASSERT_EQ(read.writeDataSample(out), 0);
  std::vector<std::string> lines;
  std::istringstream written(out.str());
  for (std::string line; std::getline(written, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << out.str();
  // Base plus offset is the number of lines before the sample. In the file read, offset 3 covers
  // two header lines and one body line. The rewritten header has three lines, so four lines come
  // first: base 1 plus offset 3.
  EXPECT_EQ(lines[1], "VEK-DATA-SAMPLE-OFFSET-BASE 1" + std::string(30, ' '));
  // The offsets use up the reserved blanks: "3 0" is two characters longer than "0", so 198 blanks
  // remain of the 200 and the line keeps its length.
  EXPECT_EQ(lines[2], "VEK-DATA-SAMPLE-OFFSETS 3 0" + std::string(198, ' '));
  EXPECT_EQ(lines[3], "new body");
  EXPECT_EQ(lines[4], "sample");
}

TEST_F(ResultHeaderTest, StatisticsLines) {
  short rc = 0;
  VEKArray<long> frequencies = arrayOf<long>({6, 5});
  VEKDiscreteStatistics discrete(rc, &frequencies, 1, 13, "SEX");
  ASSERT_EQ(rc, 0);
  VEKArray<VEKDiscreteStatistics*> discreteList = arrayOf<VEKDiscreteStatistics*>({&discrete, nullptr});
  std::ostringstream out;
  out.imbue(std::locale::classic());
  VEKDResult::writeDiscreteStatisticsLines(out, 4, discreteList);
  // A line holds the total, the out-of-range count and then four frequencies, with 0 for those the
  // field lacks. A null entry still gets its line, all zeros, so lines and fields stay in step.
  EXPECT_EQ(out.str(), "13 1 6 5 0 0 \n0 0 0 0 0 0 \n");

  auto age = continuousField("AGE", {10, 20, 30}, {5, 12.5}, 1);
  VEKArray<VEKContinuousStatistics*> continuousList =
      arrayOf<VEKContinuousStatistics*>({age->getContStatistics()});
  std::ostringstream lines;
  lines.precision(16);
  VEKDResult::writeContinuousStatisticsLines(lines, 2, continuousList);
  // The first line holds minimum, maximum, sum 5 + 12.5 = 17.5 and sum of squares 25 + 156.25 =
  // 181.25. The second starts with 3 records, the missing one included, followed by counts, sums
  // and squares for the four buckets that three limits make.
  EXPECT_EQ(lines.str(), "5 12.5 17.5 181.25\n3 1 1 0 0 + 5 12.5 0 0 + 25 156.25 0 0 \n");

  std::ostringstream longs;
  VEKDResult::writeLongArray(longs, arrayOf<long>({1, -2, 30000000}));
  EXPECT_EQ(longs.str(), "1 -2 30000000 ");
}

} // namespace
