// Flat files read and written: several data files as one sequence, fields of several pieces,
// partial last records, skipped leading lines, lines written on Windows, numbers by cursor type,
// the block's errors; a pipe that is never started; the output cursor's layout, truncation
// warning, continuation files and the parameter file that reads its records back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/file.h"
#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/tests/test_support.h"
#include "db/records/flat_file_input.h"
#include "db/records/flat_file_output.h"
#include "db/records/input_description.h"

namespace {

// Binary mode keeps line ends as given, and the tests count bytes.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// n fixed-length records of 20 bytes: "R<first+i>" and a value, padded, CR LF.
std::string records20(int first, int n) {
  // For record 15, "R15" is padded to 10 bytes, "15.5" brings it up to 18, and CR LF completes the
  // 20. A longer value would be cut by the resize.
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string r = "R" + std::to_string(first + i);
    r.resize(10, ' ');
    r += std::to_string(first + i) + ".5";
    r.resize(18, ' ');
    text += r + "\r\n";
  }
  return text;
}

// read() turns a block of text into source, and records() runs that source to its end. Tests open
// it in between, since read() only builds it.
class FlatFileTest : public TokenReaderTest {
protected:
  void TearDown() override {
    // The source goes first, before the base fixture is torn down.
    source.reset();
    // The size limit is static and so outlives a test. Without this reset, a test that lowered it
    // would split the files of later ones.
    VEKDFileOutput::setMaxFileBytes(VEKDFileOutput::kMaxFileBytes);
    TokenReaderTest::TearDown();
  }

  // Reads an input description whose data-source block is given.
  short read(const std::string& block, VEK_CursorType type = VEK_CT_1) {
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    // The block is framed as a complete description: the kind FLAT before it, and no computed
    // fields and no filter after it.
    std::istringstream in("FLAT\n" + block + "computed-fields 0\nrecord-filter-disjunctions 0\n");
    VEKDataSourceInput* s = nullptr;
    short rc = vekReadInputDescription(in, s, type);
    // On a refusal s stays null, so the source of an earlier call is dropped and cannot be
    // mistaken for the new one.
    source.reset(s);
    return rc;
  }

  // The block of the 20-byte records in the given files: field ID (1-10) and X (11-18).
  std::string block20(const std::vector<std::string>& files, const std::string& head = "") {
    // Positions count from 1 and include both ends: ID is bytes 1 to 10 and X 11 to 18, while the
    // CR LF in 19 and 20 belongs to no field. head adds optional lines before the file list.
    std::string b = "datatype QOBFILE\n" + head + "datafiles " + std::to_string(files.size()) + "\n";
    for (const auto& f : files)
      b += f + "\n";
    return b + "reclen 20\ndatafields 2\nID\ncat single 1 1 10\n\nX\nnum single 1 11 18\n\n";
  }

  // Every record as "ID=X" (X "?" when missing), then rewinds once and checks the same again.
  std::vector<std::string> records() {
    std::vector<std::string> all;
    // The fields are looked up once, as each read puts the new record's values into the same
    // objects.
    VEKField* id = source->findField("ID");
    VEKField* x = source->findField("X");
    // The loop leaves the source at its end; a caller that wants a second pass rewinds it.
    while (source->getNextRecord()) {
      double v = 0;
      const char* t = nullptr;
      id->getValueText(t);
      std::ostringstream s;
      s << (t ? t : "") << "=";
      // The call returns false for a missing number, which is shown as "?" and so differs from a
      // real 0.
      if (x->getValueReal(v))
        s << v;
      else
        s << "?";
      all.push_back(s.str());
    }
    return all;
  }

  // Members are destroyed in reverse order, so the directory outlives a source that may still have
  // its files open.
  TempDir dir{"vek_flat_"};
  std::unique_ptr<VEKDataSourceInput> source;
};

TEST_F(FlatFileTest, SeveralFilesAreOneSequenceCountedOnlyByCursorType0) {
  writeFile(dir.file("a"), records20(1, 10));
  writeFile(dir.file("b"), records20(11, 5));
  struct Case {
    VEK_CursorType type;
    long size;
  } cases[] = {{VEK_CT_0, 15}, {VEK_CT_1, -1}, {VEK_CT_2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(0, read(block20({dir.file("a"), dir.file("b")}), c.type));
    EXPECT_EQ(VEKDataInput::VEK_IT_FILE, source->getInputType());
    EXPECT_EQ(VEK_TT_FILE, source->getBaseTableType());
    ASSERT_EQ(0, source->open());
    // The size, 10 + 5 records, is known after open for VEK_CT_0; the other two types give -1,
    // meaning not counted.
    EXPECT_EQ(c.size, source->getInputSize());
    std::vector<std::string> first = records();
    ASSERT_EQ(15u, first.size());
    EXPECT_EQ("R1=1.5", first[0]);
    // Index 10 is the first record of the second file, so nothing is lost or repeated at the seam.
    EXPECT_EQ("R11=11.5", first[10]);
    EXPECT_EQ("R15=15.5", first[14]);
    EXPECT_EQ(VEK_END_OF_TABLE, source->getState());
    ASSERT_EQ(0, source->rewind());
    EXPECT_EQ(first, records());
    source->close();
  }
}

TEST_F(FlatFileTest, RecordLimitAndSkippingAcrossFiles) {
  writeFile(dir.file("a"), records20(1, 3));
  writeFile(dir.file("b"), records20(4, 3));
  ASSERT_EQ(0, read(block20({dir.file("a"), dir.file("b")}, "max-nb-records 4\n"), VEK_CT_0));
  ASSERT_EQ(0, source->open());
  // The size respects the limit: the files hold six records, but no more than four can be
  // delivered.
  EXPECT_EQ(4, source->getInputSize());
  ASSERT_EQ(1, source->skipRecord(2));
  // The two skipped records count toward the limit of 4, which leaves R3, the last record of the
  // first file, and R4, the first of the second.
  EXPECT_EQ((std::vector<std::string>{"R3=3.5", "R4=4.5"}), records());
}

TEST_F(FlatFileTest, FieldOfTwoPiecesJoinsThem) {
  writeFile(dir.file("a"), "abcdefghijklmnopqrst");
  ASSERT_EQ(0, read("datatype QOBFILE\ndatafiles 1\n" + dir.file("a") +
                    "\nreclen 20\ndatafields 1\nJ\ncat single 2 1 3 10 12\n\n"));
  ASSERT_EQ(0, source->open());
  ASSERT_EQ(1, source->getNextRecord());
  const char* t = nullptr;
  source->findField("J")->getValueText(t);
  EXPECT_STREQ("abcjkl", t);
  EXPECT_EQ(6, source->findField("J")->getFieldWidth());
}

TEST_F(FlatFileTest, PartialLastRecordIsWarnedAndDropped) {
  // The third record has 7 bytes of the 20 it needs, and another file follows it.
  writeFile(dir.file("a"), records20(1, 2) + "R3     ");
  writeFile(dir.file("b"), records20(4, 1));
  ASSERT_EQ(0, read(block20({dir.file("a"), dir.file("b")})));
  ASSERT_EQ(0, source->open());
  ASSERT_EQ(1, source->getNextRecord());
  ASSERT_EQ(1, source->getNextRecord());
  // The first two reads stay within whole records. Clearing the message here ties 2212 to the
  // third read, which meets the remainder.
  VEKMsg::resetMessage();
  ASSERT_EQ(1, source->getNextRecord()) << "the next file follows the partial record";
  EXPECT_EQ(2212, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("R4", source->findField("ID")->getValueText());
  VEKMsg::resetMessage();
  EXPECT_EQ(0, source->getNextRecord());
  EXPECT_NE(2212, VEKMsg::getLastMessageNumber()) << "raised once";
}

TEST_F(FlatFileTest, FileOffsetSkipsLeadingLinesOfEveryFileAtOpenAndRewind) {
  const std::string head = "header 1\nheader 2\nheader 3\n";
  writeFile(dir.file("a"), head + "A 1\nB 2\n");
  writeFile(dir.file("b"), head + "C 3\n");
  // With recllen a record is one line, and 10 is the most it may hold; shorter lines such as "A 1"
  // are complete records. With reclen a record is a fixed number of bytes.
  const std::string block = "datatype QOBFILE\nfile-offset 3\ndatafiles 2\n" + dir.file("a") + "\n" +
                            dir.file("b") + "\nrecllen 10\ndatafields 2\nID\ncat single 1 1 1\n\nX\nnum single 1 3 6\n\n";
  ASSERT_EQ(0, read(block));
  ASSERT_EQ(0, source->open());
  const std::vector<std::string> expected{"A=1", "B=2", "C=3"};
  EXPECT_EQ(expected, records());
  // The rewind returns to the first file and has to pass its three header lines again, or they
  // would come back as records.
  ASSERT_EQ(0, source->rewind());
  EXPECT_EQ(expected, records());
}

TEST_F(FlatFileTest, LinesWrittenOnWindowsReadAsOnLinux) {
  // An empty line is a record with both values missing, and "EF" is one without a number.
  writeFile(dir.file("unix"), "AB   1.5\nCD  -2\n\nEF\n");
  // In "CD  -2" the CR would stand in byte 7, inside X (3 to 8), so it has to be removed with the
  // line end before the fields are cut.
  writeFile(dir.file("win"), "AB   1.5\r\nCD  -2\r\n\r\nEF\r\n");
  std::vector<std::string> seen[2];
  const char* names[] = {"unix", "win"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, read("datatype QOBFILE\ndatafiles 1\n" + dir.file(names[i]) +
                      "\nrecllen 8\ndatafields 2\nID\ncat single 1 1 2\n\nX\nnum single 1 3 8\n\n"));
    ASSERT_EQ(0, source->open());
    seen[i] = records();
  }
  EXPECT_EQ((std::vector<std::string>{"AB=1.5", "CD=-2", "=?", "EF=?"}), seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(FlatFileTest, NumbersInTheCFormOnlyForCursorType2) {
  CommaLocaleScope comma;
  VEK_REQUIRE_COMMA_LOCALE(comma);
  // The environment now asks for a decimal comma, so the two cursor types read the same "3.5"
  // differently.
  EnvGuard env("LC_ALL", "de_DE.utf8");
  writeFile(dir.file("a"), "3.5 \n");
  const std::string block = "datatype QOBFILE\ndatafiles 1\n" + dir.file("a") +
                            "\nrecllen 4\ndatafields 1\nX\nnum single 1 1 4\n\n";
  double v = 0;
  ASSERT_EQ(0, read(block, VEK_CT_2));
  ASSERT_EQ(0, source->open());
  ASSERT_EQ(1, source->getNextRecord());
  ASSERT_TRUE(source->findField("X")->getValueReal(v));
  EXPECT_EQ(3.5, v);
  ASSERT_EQ(0, read(block, VEK_CT_1));
  ASSERT_EQ(0, source->open());
  ASSERT_EQ(1, source->getNextRecord());
  // The text is not read as 3 up to the point: it does not count as a number, and the value is
  // missing.
  EXPECT_FALSE(source->findField("X")->getValueReal(v)) << "the environment's form has a decimal comma";
}

TEST_F(FlatFileTest, BadBlocksAreRefusedWithTheirMessage) {
  writeFile(dir.file("a"), records20(1, 1));
  const std::string a = dir.file("a");
  // Each block is wrong in one place, and the rest is valid up to there. In "piece beyond the
  // record", for example, bytes 15 to 21 end one past the record's 20.
  struct Case {
    const char* what;
    std::string block;
    long message;
  } cases[] = {
      {"no datafiles", "datatype QOBFILE\nfiles 1\n", 2001},
      {"no data file", "datatype QOBFILE\ndatafiles 0\nreclen 20\ndatafields 0\n", 2004},
      {"no reclen", "datatype QOBFILE\ndatafiles 1\n" + a + "\nlength 20\n", 2001},
      {"record length 0", "datatype QOBFILE\ndatafiles 1\n" + a + "\nreclen 0\n", 2037},
      // Lengths and counts no file can hold are refused before anything is sized by them.
      {"record longer than a data file", "datatype QOBFILE\ndatafiles 1\n" + a + "\nreclen 99999999999999\n", 2037},
      {"more pieces than bytes", "datatype QOBFILE\ndatafiles 1\n" + a + "\nrecllen 20\ndatafields 1\nA\ncat single 4000000000000 1 2\n\n", 2037},
      {"piece beyond the record", "datatype QOBFILE\ndatafiles 1\n" + a + "\nreclen 20\ndatafields 1\nA\ncat single 1 15 21\n\n", 2037},
      {"piece backwards", "datatype QOBFILE\ndatafiles 1\n" + a + "\nreclen 20\ndatafields 1\nA\ncat single 1 5 4\n\n", 2037},
      {"unknown kind", "datatype QOBFILE\ndatafiles 1\n" + a + "\nreclen 20\ndatafields 1\nA\ntext single 1 1 4\n\n", 2002},
      {"no command", "datatype PIPE\nprogram ls\n", 2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(read(c.block), 0);
    // A refused block leaves no source behind, so callers have nothing to close.
    EXPECT_EQ(nullptr, source);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
  }
}

TEST_F(FlatFileTest, OpenFailsOnMissingFileAndOnTooFewLines) {
  writeFile(dir.file("short"), "one\ntwo\n");
  // Reading the description does not look for the data files, so a missing one shows up only at
  // open.
  ASSERT_EQ(0, read(block20({dir.file("short"), dir.file("missing")})));
  // The first file exists, yet open fails because of the second: the whole sequence is checked
  // before a record is delivered.
  EXPECT_LT(source->open(), 0);
  EXPECT_EQ(2000, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(VEK_FAIL, source->getState());
  EXPECT_EQ(0, source->getNextRecord());
  // Three lines are to be skipped, but the file has two. This is an error of its own, 2088, not an
  // empty source.
  ASSERT_EQ(0, read(block20({dir.file("short")}, "file-offset 3\n")));
  EXPECT_LT(source->open(), 0);
  EXPECT_EQ(2088, VEKMsg::getLastMessageNumber());
}

TEST_F(FlatFileTest, SourceWithoutBlockEndsAtOnce) {
  // An input built without a description has no files. It opens without error and ends on the
  // first read, so it behaves like an empty table.
  VEKDFileInput empty;
  EXPECT_EQ(-1, empty.getInputSize());
  EXPECT_EQ(VEK_CLOSED, empty.getState());
  ASSERT_EQ(0, empty.open());
  EXPECT_EQ(0, empty.getNextRecord());
  EXPECT_EQ(VEK_END_OF_TABLE, empty.getState());
}

TEST_F(FlatFileTest, PipeInputNeverRunsItsCommand) {
  // The command would create this file, so its absence at the end proves that the command did not
  // run.
  const std::string marker = dir.file("ran");
  ASSERT_EQ(0, read("datatype PIPE\ncommand touch " + marker +
                        "\nreclen 20\ndatafields 1\nID\ncat single 1 1 10\n\n",
                    VEK_CT_0));
  EXPECT_EQ(VEK_TT_PIPE, source->getBaseTableType());
  // The description is accepted, and the refusal comes at open. The message names the command
  // where a missing data file would be named.
  EXPECT_LT(source->open(), 0);
  EXPECT_EQ(2000, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("touch " + marker, std::string(VEKMsg::getLastMessageArg1().c_str()));
  EXPECT_EQ(VEK_FAIL, source->getState());
  EXPECT_EQ(0, source->getNextRecord());
  EXPECT_FALSE(VEKUFile::exists(marker.c_str()));
}

// ---- output ----------------------------------------------------------------------------------

class FileOutputTest : public FlatFileTest {
protected:
  FileOutputTest() : c("C", 10, VEK_FT_CATEGORICAL), n("N", 5, VEK_FT_NUMERIC) {
    // The order in this list is the order of the columns: N takes the first 5 bytes and C the next
    // 10, whatever the order of the members.
    fields.add(&n);
    fields.add(&c);
  }

  std::unique_ptr<VEKDFileOutput> newOutput(const std::string& data, const std::string& par) {
    short rc = -1;
    // The stream can be empty because the data file's name is passed in. Without that name, it is
    // read from the stream.
    std::istringstream none;
    auto out = std::make_unique<VEKDFileOutput>(rc, par.empty() ? nullptr : par.c_str(), none, "OUT",
                                                data.c_str());
    EXPECT_EQ(0, rc);
    // The record layout has to be set before open, which is refused without it.
    EXPECT_EQ(0, out->initRecord(&fields));
    return out;
  }

  // The output writes what the fields hold at the time of the call. The result is 0 for a whole
  // record, 1 for one with a value that did not fit, and negative on failure.
  short put(VEKDFileOutput& out, double x, const char* text) {
    n.setValue(x);
    c.setValueN(text, static_cast<long>(std::strlen(text)), 1);
    return out.putRecord2();
  }

  VEKCategoricalField c;
  VEKNumericField n;
  VEKArray<VEKField*> fields{nullptr, 2};
};

TEST_F(FileOutputTest, FixedWidthRecordsWithTruncationWarnedOnce) {
  auto out = newOutput(dir.file("data"), "");
  ASSERT_EQ(0, out->open(3));
  // 5 bytes for N, 10 for C and 2 for CR LF.
  EXPECT_EQ(17, out->getRecordSize());
  EXPECT_EQ(0, put(*out, 1.5, "abc"));
  VEKMsg::resetMessage();
  // The text has 12 characters for a width of 10. The column is left blank rather than filled with
  // a cut text, and the record is still written.
  EXPECT_EQ(1, put(*out, 2, "twelve chars"));
  EXPECT_EQ(2223, VEKMsg::getLastMessageNumber());
  VEKMsg::resetMessage();
  // The return value reports the loss for each record, while the message comes once per output.
  EXPECT_EQ(1, put(*out, 3, "also twelve!"));
  EXPECT_NE(2223, VEKMsg::getLastMessageNumber()) << "raised for the first value only";
  ASSERT_EQ(0, out->close());
  EXPECT_EQ("1.5  abc       \r\n"
            "2              \r\n"
            "3              \r\n",
            readFile(dir.file("data")));
}

TEST_F(FileOutputTest, ParameterFileReadsTheRecordsBack) {
  const std::string par = dir.file("out.par");
  auto out = newOutput(dir.file("data"), par);
  ASSERT_EQ(0, out->open(2));
  ASSERT_EQ(0, put(*out, 1.25, "first"));
  // Exactly 10 characters fill the column without counting as truncated.
  ASSERT_EQ(0, put(*out, -7, "second one"));
  ASSERT_EQ(0, out->close());
  const std::vector<std::string> lines = readLines(par);
  ASSERT_FALSE(lines.empty());
  const std::string text = readFile(par);
  // The first line holds the byte offset of the block that describes the data, so a reader can go
  // straight to it.
  EXPECT_EQ(std::stoul(lines[0]), text.find("datatype QOBFILE\n")) << "line 1 is the offset";
  EXPECT_NE(std::string::npos, text.find("reclen 17\n"));
  // A block may consist of this one line; the layout and the data file names then come from the
  // parameter file.
  ASSERT_EQ(0, read("output-parameter-file " + par + "\n"));
  ASSERT_EQ(0, source->open());
  std::vector<std::string> seen;
  while (source->getNextRecord()) {
    double v = 0;
    ASSERT_TRUE(source->findField("N")->getValueReal(v));
    seen.push_back(std::string(source->findField("C")->getValueText()) + "=" + std::to_string(v));
  }
  EXPECT_EQ((std::vector<std::string>{"first=1.250000", "second one=-7.000000"}), seen);
  EXPECT_EQ(VEK_FT_CATEGORICAL, source->findField("C")->getFieldType());
  EXPECT_EQ(VEK_FT_NUMERIC, source->findField("N")->getFieldType());
}

TEST_F(FileOutputTest, ContinuationFilesAtTheSizeLimitReadBackInOrder) {
  // At 17 bytes a record, three records fill a file, so seven records give files of 51, 51 and 17
  // bytes. Records are not split between files.
  VEKDFileOutput::setMaxFileBytes(17 * 3);
  const std::string data = dir.file("data");
  const std::string par = dir.file("out.par");
  auto out = newOutput(data, par);
  ASSERT_EQ(0, out->open(7));
  for (int i = 1; i <= 7; ++i)
    ASSERT_EQ(0, put(*out, i, ("v" + std::to_string(i)).c_str()));
  ASSERT_EQ(0, out->close());
  EXPECT_EQ((std::vector<std::string>{data, data + ".1", data + ".2"}), out->getDataFileNames());
  EXPECT_EQ(51u, readFile(data).size());
  EXPECT_EQ(17u, readFile(data + ".2").size());
  // The parameter file names the continuation files too, so the reader needs no knowledge of the
  // limit that was in force.
  ASSERT_EQ(0, read("output-parameter-file " + par + "\n"));
  ASSERT_EQ(0, source->open());
  long count = 0;
  while (source->getNextRecord())
    EXPECT_EQ("v" + std::to_string(++count), source->findField("C")->getValueText());
  EXPECT_EQ(7, count);
  EXPECT_EQ("data.1", VEKDFileOutput::dataFileName("data", 1));
  // The first file keeps the bare name; numbering starts with its first continuation.
  EXPECT_EQ("data", VEKDFileOutput::dataFileName("data", 0));
}

TEST_F(FileOutputTest, SymbolicLinksAndExistingContinuationsAreNotWrittenThrough) {
  const std::string target = dir.file("target");
  writeFile(target, "keep");
  ASSERT_EQ(0, symlink(target.c_str(), dir.file("link").c_str()));
  auto out = newOutput(dir.file("link"), "");
  // Open refuses the link itself, so the file it points to is neither emptied nor written.
  EXPECT_LT(out->open(1), 0);
  EXPECT_EQ(2000, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("keep", readFile(target));

  // A file now holds at most one record, so the first put already meets data.1. Open does not
  // check for it, which is why a writer has to test the result of each put.
  VEKDFileOutput::setMaxFileBytes(17);
  writeFile(dir.file("data.1"), "someone else's");
  auto second = newOutput(dir.file("data"), "");
  ASSERT_EQ(0, second->open(2));
  EXPECT_EQ(-2, put(*second, 1, "a")) << "the continuation file exists already";
  EXPECT_EQ(2000, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(VEK_FAIL, second->getState());
  EXPECT_EQ("someone else's", readFile(dir.file("data.1")));

  auto par = newOutput(dir.file("data2"), dir.file("link"));
  ASSERT_EQ(0, par->open(1));
  // The parameter file is written at close, so this failure appears there although open succeeded.
  // The result of close must be checked too.
  EXPECT_EQ(-2, par->close()) << "the parameter file is a link";
  EXPECT_EQ(2005, VEKMsg::getLastMessageNumber());
  EXPECT_EQ("keep", readFile(target));
}

TEST_F(FileOutputTest, OpenWithoutFieldsIsRefused) {
  short rc = -1;
  // With no name passed in, the first line of this stream becomes the name of the data file.
  std::istringstream names(dir.file("data") + "\n");
  VEKDFileOutput out(rc, nullptr, names, "OUT", nullptr);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(dir.file("data"), out.getDataFileName());
  VEKArray<VEKField*> none(nullptr, 2);
  // A record without fields would have no columns, so the layout is refused with a message.
  EXPECT_EQ(-2, out.initRecord(&none));
  EXPECT_EQ(2037, VEKMsg::getLastMessageNumber());
  EXPECT_LT(out.open(1), 0);
  // The refused open leaves the output closed, not failed, unlike the put that could not go on to
  // its next file.
  EXPECT_EQ(VEK_CLOSED, out.getState());
}

}  // namespace
