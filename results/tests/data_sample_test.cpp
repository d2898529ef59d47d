// Data samples appended to result files: a fresh file gets the header of type 27, two samples in
// one file are both found through the header offsets (also after the file went through Windows
// line ends), their records and messages read back; files that cannot take a sample are left as
// they were.
#include "results/data_sample.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"

namespace {

// Binary mode keeps line ends as given, which the Windows copy below depends on. The stream closes
// on return, so the content can be read back at once.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// The fields array holds pointers to the members sex and age. It is declared after them, so it is
// built last and destroyed first and its pointers stay valid throughout.
class DataSampleTest : public TokenReaderTest {
protected:
  DataSampleTest() : sex("SEX", 6, VEK_FT_CATEGORICAL), age("AGE", 8, VEK_FT_NUMERIC) {
    fields.add(&sex);
    fields.add(&age);
  }

  // Writes a sample of the given rows ("SEX", AGE) into the result file.
  short writeSample(const std::string& file, const char* name, const std::vector<std::pair<const char*, double>>& rows,
                    long message = 0, std::vector<const char*> args = {}) {
    short rc = -1;
    VEKDDataSample sample(rc, name, file.c_str());
    EXPECT_EQ(0, rc);
    // The array holds bare pointers to the caller's strings, which must live until setMessage has
    // been called; the cast only meets the element type and nothing is written through it.
    VEKArray<char*> a(nullptr, 2);
    for (const char* s : args)
      a.add(const_cast<char*>(s));
    sample.setMessage(message, &a);
    EXPECT_EQ(0, sample.initialize(&fields));
    for (const auto& r : rows) {
      // A record carries no values of its own: putRecord takes what the fields given to initialize
      // hold at that moment, so both must be set before each call.
      sex.setValue(r.first);
      age.setValue(r.second);
      EXPECT_EQ(1, sample.putRecord());
    }
    // The status of the target file shows only here. For a file that cannot take a sample,
    // initialize and putRecord still succeed and close returns -2.
    return sample.close();
  }

  // The records of a loaded sample as "SEX/AGE" through its matrices.
  static std::vector<std::string> records(VEKDDataSample& sample) {
    VEKMatrix<VEKString>* texts = nullptr;
    VEKMatrix<double>* reals = nullptr;
    EXPECT_EQ(0, sample.readIntoMatrices(texts, reals));
    // The matrices are created by the call and belong to the caller. The pointers start as null,
    // so after a failure the loop below runs zero times.
    std::unique_ptr<VEKMatrix<VEKString>> t(texts);
    std::unique_ptr<VEKMatrix<double>> r(reals);
    std::vector<std::string> all;
    // Rows and columns count from 1. SEX is the first text column and AGE the first number column,
    // so a row becomes, for example, "F/34.5".
    for (long i = 1; t && r && i <= t->getNbRows(); ++i) {
      std::ostringstream s;
      s << t->getValue(i, 1).c_str() << "/" << r->getValue(i, 1);
      all.push_back(s.str());
    }
    return all;
  }

  static std::vector<std::unique_ptr<VEKDDataSample>> load(const std::string& file, short& rc) {
    VEKArray<VEKDDataSample*> loaded(nullptr, 2);
    rc = VEKDDataSample::loadDataSamples(file.c_str(), &loaded);
    std::vector<std::unique_ptr<VEKDDataSample>> all;
    // The array only carries pointers; the samples are the caller's to free, so each one moves
    // into a unique_ptr.
    for (long i = 0; i < loaded.getCount(); ++i)
      all.emplace_back(loaded.get(i));
    return all;
  }

  TempDir dir{"vek_sample_"};
  VEKCategoricalField sex;
  VEKNumericField age;
  VEKArray<VEKField*> fields{nullptr, 2};
};

TEST_F(DataSampleTest, EmptyResultFileGetsTheHeaderOfType27) {
  const std::string file = dir.file("result.txt");
  ASSERT_EQ(0, writeSample(file, "S1", {{"F", 34.5}, {"M", 61}}));
  const std::vector<std::string> lines = readLines(file);
  // Guards the fixed line indexes used below, which go up to 8.
  ASSERT_GT(lines.size(), 10u);
  std::istringstream header(readFile(file));
  long type = 0, base = -1;
  int basePresent = 0;
  VEKArray<long>* offsets = nullptr;
  // The offsets array is allocated by the call and must be freed here.
  ASSERT_EQ(0, VEKDResult::readResultHeaderValues(header, type, base, basePresent, offsets));
  std::unique_ptr<VEKArray<long>> owned(offsets);
  EXPECT_EQ(27, type);
  EXPECT_EQ(0, base);
  ASSERT_EQ(1, offsets->getCount());
  EXPECT_EQ(3, offsets->get(0)) << "the three header lines come before the sample";
  EXPECT_EQ("VEK-DATA-SAMPLE-RESULT 2.0", lines[3]);
  EXPECT_EQ("S1", lines[4]);
  EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0"}),
            std::vector<std::string>(lines.begin() + 5, lines.begin() + 9))
      << "no message arguments: counts of 0";
}

TEST_F(DataSampleTest, TwoSamplesInOneResultFileAreBothLoaded) {
  const std::string file = dir.file("result.txt");
  {
    // An empty sample serves only to write a result header. The lines put behind it stand for
    // another result's body, which the loader has to pass over.
    std::ostringstream header;
    VEKDDataSample empty;
    empty.writeResultHeader(header);
    writeFile(file, header.str() + "the result's own body\nsecond line\n");
  }
  // The empty category and the negative number check that a record keeps its place and sign: the
  // last row must come back as "/7".
  const std::vector<std::pair<const char*, double>> first{{"F", 34.5}, {"M", -2}, {"", 7}};
  const std::vector<std::pair<const char*, double>> second{{"X", 1e-3}};
  ASSERT_EQ(0, writeSample(file, "first", first, 2124, {"arg one", "arg two"}));
  ASSERT_EQ(0, writeSample(file, "second", second));

  const std::vector<std::string> windows[] = {{"F/34.5", "M/-2", "/7"}, {"X/0.001"}};
  std::string unixText = readFile(file);
  std::string crlf;
  for (char c : unixText) {
    // Existing carriage returns are dropped first, so that each line ends in exactly one pair of
    // carriage return and line feed.
    if (c == '\r')
      continue;
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  writeFile(dir.file("windows.txt"), crlf);
  // The Windows copy is one byte longer per line. Offsets that count lines still point to both
  // samples there, while byte positions would not.
  for (const std::string& path : {file, dir.file("windows.txt")}) {
    SCOPED_TRACE(path);
    short rc = -1;
    auto samples = load(path, rc);
    ASSERT_EQ(0, rc);
    ASSERT_EQ(2u, samples.size());
    EXPECT_STREQ("first", samples[0]->getSampleName());
    EXPECT_STREQ("second", samples[1]->getSampleName());
    EXPECT_EQ(2124, samples[0]->getMessageNumber());
    EXPECT_EQ((std::vector<std::string>{"arg one", "arg two"}), samples[0]->getMessageArgs());
    EXPECT_EQ(windows[0], records(*samples[0]));
    EXPECT_EQ(windows[1], records(*samples[1]));
    // The returned array is a new one that the caller frees.
    std::unique_ptr<VEKArray<VEKCategoricalField*>> cats(samples[0]->getSampleCategoricalFields());
    ASSERT_EQ(1, cats->getCount());
    EXPECT_STREQ("SEX", cats->get(0)->getName());
  }
  // Appending two samples left the body that was there first unchanged.
  EXPECT_NE(std::string::npos, unixText.find("the result's own body\nsecond line\n"));
}

TEST_F(DataSampleTest, FilesThatCannotTakeASampleStayAsTheyWere) {
  short rc = 0;
  VEKDDataSample unnamed(rc, "S", "");
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2024, VEKMsg::getLastMessageNumber());
  // The empty name gives the same message here, even though the array is null as well.
  EXPECT_EQ(-2, VEKDDataSample::loadDataSamples("", nullptr));
  EXPECT_EQ(2024, VEKMsg::getLastMessageNumber());

  // The sample has a file name but was never initialized, so close has nothing to finish, and it
  // has no loaded records to put into matrices.
  VEKDDataSample notStarted(rc, "S", dir.file("r").c_str());
  EXPECT_EQ(-2, notStarted.close());
  EXPECT_EQ(2180, VEKMsg::getLastMessageNumber());
  VEKMatrix<VEKString>* t = nullptr;
  VEKMatrix<double>* r = nullptr;
  EXPECT_EQ(-2, notStarted.readIntoMatrices(t, r));
  EXPECT_EQ(2123, VEKMsg::getLastMessageNumber());

  // An offsets line without room for another offset.
  const std::string full = dir.file("full.txt");
  // The offsets line holds a count of 0 and two blanks, too little for the offset of a new sample.
  const std::string fullText = "VEK-RESULT-TYPE 10\nVEK-DATA-SAMPLE-OFFSETS 0  \nbody\n";
  writeFile(full, fullText);
  EXPECT_EQ(-2, writeSample(full, "S", {{"F", 1}}));
  EXPECT_EQ(2181, VEKMsg::getLastMessageNumber());
  // The refusal comes before any change, so the file is the same byte for byte.
  EXPECT_EQ(fullText, readFile(full));

  // A link is never written through.
  const std::string target = dir.file("target");
  writeFile(target, "keep");
  ASSERT_EQ(0, symlink(target.c_str(), dir.file("link").c_str()));
  EXPECT_EQ(-2, writeSample(dir.file("link"), "S", {{"F", 1}}));
  EXPECT_EQ(2023, VEKMsg::getLastMessageNumber());
  // The link was neither followed nor replaced by way of its target: the target keeps its content.
  EXPECT_EQ("keep", readFile(target));
}

}  // namespace
