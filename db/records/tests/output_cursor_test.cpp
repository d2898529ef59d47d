// The database output cursor on a real ORX file: 10,000 scored records into a new result table
// based on the input table (indexes copied), appended to, read back through the parameter file;
// column names and types of the cursor's own columns; batch sizes and commits under
// VEK_DB_COMMIT_COUNT; existing tables and views; append checks; a failure after an intermediate
// commit; calls in the wrong state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/orx_cursor.h"
#include "db/records/output_cursor.h"
#include "db/records/tests/orx_fixture.h"

namespace {

std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

class OutputCursorTest : public records_test::OrxTest {
protected:
  void TearDown() override {
    unsetenv("VEK_DB_COMMIT_COUNT");
    OrxTest::TearDown();
  }

  // TRAIN: ID 1..n, AGE = ID % 90, SEX 'M' for odd IDs else 'F'; indexes on ID and SEX.
  void makeTrain(int n, bool uniqueId = false) {
    run("CREATE TABLE TRAIN (ID INTEGER NOT NULL, AGE DOUBLE, SEX CHAR(1))");
    run(std::string("CREATE ") + (uniqueId ? "UNIQUE " : "") + "INDEX IX_ID ON TRAIN (ID)");
    run("CREATE INDEX IX_SEX ON TRAIN (SEX DESC)");
    for (int first = 1; first <= n; first += 1000) {
      std::string insert = "INSERT INTO TRAIN VALUES ";
      for (int i = first; i < first + 1000 && i <= n; ++i)
        insert += (i > first ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(i % 90) +
                  (i % 2 ? ", 'M')" : ", 'F')");
      run(insert);
    }
  }

  std::unique_ptr<VEKORXDataCursorCS> input(const char* table) {
    short rc = 0;
    VEKString name("INPUT");
    VEKString schema;
    VEKString tableName(table);
    VEKArray<VEK_FieldType> kinds(VEK_FT_CATEGORICAL, 2);
    kinds.add(VEK_FT_NUMERIC);
    kinds.add(VEK_FT_CONTINUOUS);
    kinds.add(VEK_FT_CATEGORICAL);
    auto cursor = std::make_unique<VEKORXDataCursorCS>(rc, name, db.get(), schema, tableName, nullptr, &kinds, VEK_CT_1);
    EXPECT_EQ(0, rc);
    return cursor;
  }

  std::unique_ptr<VEKORXOutputCursorCS> output(const std::string& table, int append) {
    VEKBuffer::clearAuxBuffer();
    std::istringstream in("dbname TESTDB\nend-of-database-setting\ntable " + table + "\noutput-append-data " +
                          std::to_string(append) + "\nendofORXsettings\n");
    short rc = 0;
    auto cursor = std::make_unique<VEKORXOutputCursorCS>(rc, parFile().c_str(), in, "RESULTS");
    EXPECT_EQ(0, rc);
    return cursor;
  }

  // A new result table of the given fields, its cursor opened.
  std::unique_ptr<VEKORXOutputCursorCS> opened(const std::string& table, std::initializer_list<VEKField*> given) {
    VEKArray<VEKField*> fields(nullptr, 2);
    for (VEKField* f : given)
      fields.add(f);
    auto out = output(table, 0);
    EXPECT_EQ(0, out->initRecord(&fields));
    EXPECT_EQ(0, out->open(0));
    return out;
  }

  std::string parFile() const { return dir + "/result.par"; }

  // Writes every record of source through out, with the predictions PRED (= AGE / 2, under the
  // name AGE) and CLASS (SEX twice).
  short score(VEKORXDataCursorCS& source, VEKORXOutputCursorCS& out) {
    VEKArray<VEKField*>* fields = source.getAllFields();
    fields->add(&prediction);
    fields->add(&label);
    fields->add(&note);
    EXPECT_EQ(0, out.initRecord(fields));
    delete fields;
    out.setInputSource(&source);
    EXPECT_EQ(0, source.open());
    short rc = out.open(0);
    if (rc < 0)
      return rc;
    VEKField* age = source.findField("AGE");
    VEKField* sex = source.findField("SEX");
    while (source.getNextRecord()) {
      prediction.setValue(age->getValueReal() / 2);
      std::string text = std::string(sex->getValueText()) + sex->getValueText();
      label.setValue(text.c_str());
      note.setValue("n");
      rc = out.putRecord2();
      if (rc < 0)
        break;
    }
    source.close();
    short closed = out.close();
    return rc < 0 ? rc : closed;
  }

  std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  VEKNumericField prediction{"AGE", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField label{"CLASS", 254, VEK_FT_CATEGORICAL};
  VEKCategoricalField note{"NOTE", 255, VEK_FT_CATEGORICAL};
};

TEST_F(OutputCursorTest, ResultTableBasedOnTheInputAppendedAndReadBack) {
  makeTrain(10000);
  {
    auto source = input("TRAIN");
    auto out = output("RESULT", 0);
    ASSERT_EQ(0, score(*source, *out)) << VEKMsg::getLastMessage().c_str();
  }
  EXPECT_EQ(10000, count("SELECT COUNT(*) FROM RESULT"));
  EXPECT_EQ(10000, count("SELECT COUNT(*) FROM RESULT WHERE AGE_000 * 2 = AGE AND CLASS = SEX || SEX"));
  EXPECT_EQ(2, count("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'RESULT'")) << "the input's indexes";
  // The cursor's own columns: FLOAT for numbers, CHAR up to width 254, VARCHAR from 255.
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABNAME = 'RESULT' AND COLNAME = 'CLASS' "
                     "AND TYPENAME = 'CHARACTER' AND LENGTH = 254"));
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABNAME = 'RESULT' AND COLNAME = 'NOTE' "
                     "AND TYPENAME = 'VARCHAR' AND LENGTH = 255"));
  {
    auto source = input("TRAIN");
    auto out = output("RESULT", 1);
    ASSERT_EQ(0, score(*source, *out));
  }
  EXPECT_EQ(20000, count("SELECT COUNT(*) FROM RESULT"));
  EXPECT_EQ(2, count("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'RESULT'")) << "no second copy";

  const std::string text = readFile(parFile());
  std::cout << text;
  EXPECT_EQ(std::string::npos, text.find("password"));
  // The first line holds the byte offset of the input description, which reads the table back.
  const long offset = std::atol(text.c_str());
  ASSERT_GT(offset, 0);
  EXPECT_EQ(0u, text.compare(static_cast<size_t>(offset), 13, "datatype ORX\n"));
  std::ifstream in(parFile(), std::ios::binary);
  in.seekg(offset);
  VEKBuffer::clearAuxBuffer();
  ASSERT_TRUE(VEKBuffer::checkToken(in, "datatype", -2));
  ASSERT_TRUE(VEKBuffer::checkToken(in, "ORX", -2));
  short rc = 0;
  char name[] = "READBACK";
  VEKORXDataCursorCS back(rc, in, name, VEK_CT_1);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(20000, back.getInputSize());
  EXPECT_NE(nullptr, back.findField("AGE_000"));
}

// Column names are cut to the edition's limit (18 or 30 bytes); a name in UTF-8 loses whole
// characters, never half of one: both limits fall inside a two-byte character of these names.
// Values cut to their column lose whole characters too.
TEST_F(OutputCursorTest, LongNonAsciiFieldNamesAreCutBetweenCharacters) {
  ASSERT_EQ(0, VEKString::setDefaultConverter(VEKString("UTF-8")));
  const std::string umlaut = "\xc3\x84";
  const std::string a = "a" + repeat(umlaut, 20);
  VEKNumericField first{a.c_str(), 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField second{(a + "x").c_str(), 5, VEK_FT_CATEGORICAL};
  VEKCategoricalField value{"V", 5, VEK_FT_CATEGORICAL};
  auto out = opened("WIDE", {&first, &second, &value});
  first.setValue(1.5);
  second.setValue("v");
  // A value longer than its CHAR(5) column loses the character that its fifth byte would split.
  const std::string longer = "abcd" + umlaut + "x";
  value.setValueN(longer.c_str(), static_cast<long>(longer.size()), 1);
  ASSERT_EQ(0, out->putRecord2());
  ASSERT_EQ(0, out->close());
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM WIDE WHERE V = 'abcd '")); // CHAR values are blank-padded
  // The second name, cut alike, collides and takes a suffix after a base 5 bytes shorter.
  const std::string names[][2] = {{"a" + repeat(umlaut, 8), "a" + repeat(umlaut, 14)},
                                  {"a" + repeat(umlaut, 6) + "_000", "a" + repeat(umlaut, 12) + "_000"}};
  for (const auto& forms : names) {
    const std::string query = "SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABNAME = 'WIDE' AND COLNAME IN ('" +
                              forms[0] + "', '" + forms[1] + "')";
    EXPECT_EQ(1, count(query.c_str())) << forms[0];
  }
}

TEST_F(OutputCursorTest, CommitCountBoundsBatchesAndCommits) {
    struct Case {
    const char* value;
    unsigned long batch;
    long commits;
  } cases[] = {{"500", 500, 12}, {"5000", 2000, 1}, {" 500 ", 500, 12}, {nullptr, 2000, 0}, {"-5", 2000, 0},
               {"abc", 2000, 0}, {"500x", 2000, 0}, {"0x10", 2000, 0}, {"99999999999", 2000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    if (c.value != nullptr)
      setenv("VEK_DB_COMMIT_COUNT", c.value, 1);
    else
      unsetenv("VEK_DB_COMMIT_COUNT");
    VEKNumericField x{"X", 10, VEK_FT_CONTINUOUS};
    VEKCategoricalField cat{"C", 18, VEK_FT_CATEGORICAL}; // FLOAT 4 + 23, CHAR(18) 4 + 19: 50 bytes
    auto out = opened("SINK", {&x, &cat});
    EXPECT_EQ(50, out->getRowLength());
    EXPECT_EQ(c.batch, out->getRowsPerBatch());
    for (int i = 0; i < 6001; ++i) {
      x.setValue(i);
      cat.setValue(i % 3 ? "a value longer than the column" : "v");
      ASSERT_EQ(0, out->putRecord2()) << i;
    }
    EXPECT_EQ(c.commits, out->getCommitsDone());
    EXPECT_EQ(0, out->close());
    EXPECT_EQ(6001, count("SELECT COUNT(*) FROM SINK"));
    EXPECT_EQ(4000, count("SELECT COUNT(*) FROM SINK WHERE LENGTH(RTRIM(C)) = 18")) << "long values are cut";
  }
}

TEST_F(OutputCursorTest, ExistingTablesAndViews) {
  makeTrain(20);
  // Replacing (append 0) a view: the view goes, the table comes.
  run("CREATE VIEW RESULT AS SELECT ID FROM TRAIN");
  {
    auto source = input("TRAIN");
    auto out = output("RESULT", 0);
    ASSERT_EQ(0, score(*source, *out));
  }
  EXPECT_EQ(20, count("SELECT COUNT(*) FROM RESULT"));
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'RESULT' AND TYPE = 'T'"));
  // Appending to a view: the view is dropped and a table created.
  run("DROP TABLE RESULT");
  run("CREATE VIEW RESULT AS SELECT ID FROM TRAIN");
  {
    auto source = input("TRAIN");
    auto out = output("RESULT", 1);
    ASSERT_EQ(0, score(*source, *out));
  }
  EXPECT_EQ(20, count("SELECT COUNT(*) FROM RESULT"));
  // Appending to a table: an extra nullable column is fine; one that needs a value is not; a
  // table with fewer columns, or without one of the columns, is refused.
  run("ALTER TABLE RESULT ADD COLUMN EXTRA INTEGER");
  {
    auto source = input("TRAIN");
    auto out = output("RESULT", 1);
    ASSERT_EQ(0, score(*source, *out));
  }
  EXPECT_EQ(40, count("SELECT COUNT(*) FROM RESULT"));
  struct Case {
    const char* definition;
    long message;
  } cases[] = {
      {"(ID INTEGER, AGE DOUBLE, SEX CHAR(1), AGE_000 DOUBLE, CLASS CHAR(254), NOTE VARCHAR(255), "
       "MUST INTEGER NOT NULL)", 2326},
      {"(ID INTEGER, AGE DOUBLE)", 2323},
      {"(ID INTEGER, AGE DOUBLE, SEX CHAR(1), AGE_000 DOUBLE, CLASS CHAR(254), OTHER VARCHAR(255))", 2325},
  };
  for (const Case& c : cases) {
    run("DROP TABLE RESULT");
    run(std::string("CREATE TABLE RESULT ") + c.definition);
    VEKMsg::resetMessage();
    auto source = input("TRAIN");
    auto out = output("RESULT", 1);
    EXPECT_EQ(-2, score(*source, *out));
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
  }
}

TEST_F(OutputCursorTest, ReplacedTableGetsItsIndexesAgain) {
  // Without a database input the indexes of the table the result replaces are made again; one
  // whose column the new table lacks is a warning (2321) and the other is still made.
  run("CREATE TABLE RESULT (X DOUBLE, C CHAR(5), OLD INTEGER)");
  run("CREATE INDEX RX ON RESULT (X)");
  run("CREATE INDEX RO ON RESULT (OLD)");
  VEKNumericField x{"X", 10, VEK_FT_CONTINUOUS};
  VEKCategoricalField c{"C", 5, VEK_FT_CATEGORICAL};
  auto out = opened("RESULT", {&x, &c});
  x.setValue(1.5);
  c.setValue("abc");
  ASSERT_EQ(0, out->putRecord2());
  EXPECT_EQ(1, out->close()) << "a warning";
  EXPECT_EQ(2321, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE TABNAME = 'RESULT' AND INDNAME = 'RX'"));
  EXPECT_EQ(1, count("SELECT COUNT(*) FROM RESULT WHERE X = 1.5 AND C = 'abc'"));
  EXPECT_EQ(0, count("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABNAME = 'RESULT' AND COLNAME = 'OLD'"));
}

TEST_F(OutputCursorTest, OutputTableBlockWithTableSpace) {
  VEKBuffer::clearAuxBuffer();
  std::istringstream in("dbname TESTDB\nend-of-database-setting\nschema S\ntable R 1\ntablespace  ORXDATA \n"
                        "Tarn-database DB1\noutput-append-data 1\nendofORXsettings\n");
  short rc = 0;
  VEKORXOutputCursorCS out(rc, parFile().c_str(), in, "BLOCK");
  ASSERT_EQ(0, rc);
  EXPECT_STREQ("S", out.getTableDescr()->getSchema());
  EXPECT_STREQ("R 1", out.getTableDescr()->getTable());
  EXPECT_EQ("ORXDATA", std::string(out.getTableDescr()->getOutTableSpace().c_str()));
  EXPECT_EQ("DB1", std::string(out.getTableDescr()->getOutDatabase().c_str()));
  EXPECT_EQ(1, out.getTableDescr()->getAppend());
  VEKBuffer::clearAuxBuffer();
  std::istringstream missing("dbname TESTDB\nend-of-database-setting\ntable R\nendofORXsettings\n");
  VEKORXOutputCursorCS bad(rc, parFile().c_str(), missing, "BAD");
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(2001, VEKMsg::getLastMessageNumber());
}

TEST_F(OutputCursorTest, FailureAfterAnIntermediateCommitLeavesNoPartialResult) {
  makeTrain(30, true);
  setenv("VEK_DB_COMMIT_COUNT", "5", 1);
  auto source = input("TRAIN");
  auto out = output("RESULT", 1); // appending to a missing table creates it with the input's indexes
  VEKArray<VEKField*>* fields = source->getAllFields();
  ASSERT_EQ(0, out->initRecord(fields));
  delete fields;
  out->setInputSource(source.get());
  ASSERT_EQ(0, source->open());
  ASSERT_EQ(0, out->open(0));
  // Two passes: the second writes every ID again, which the copied unique index refuses.
  short rc = 0;
  for (int pass = 0; pass < 2 && rc >= 0; ++pass) {
    ASSERT_EQ(0, source->rewind());
    while (rc >= 0 && source->getNextRecord())
      rc = out->putRecord2();
  }
  EXPECT_EQ(-2, rc);
  EXPECT_EQ(6, out->getCommitsDone());
  source->close();
  EXPECT_EQ(-2, out->close());
  EXPECT_EQ(0, count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME = 'RESULT'"));
}

TEST_F(OutputCursorTest, CallsInTheWrongState) {
  auto out = output("SINK", 0);
  VEKArray<VEKField*> none(nullptr, 2);
  EXPECT_EQ(-2, out->initRecord(&none));
  EXPECT_EQ(2306, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(-2, out->putRecord2()) << "put before open";
  VEKMsg::resetMessage();
  EXPECT_EQ(1, out->close());
  EXPECT_EQ(2106, VEKMsg::getLastMessageNumber());
  VEKNumericField x{"X", 10, VEK_FT_CONTINUOUS};
  VEKArray<VEKField*> fields(nullptr, 2);
  fields.add(&x);
  ASSERT_EQ(0, out->initRecord(&fields));
  ASSERT_EQ(0, out->open(0));
  VEKMsg::resetMessage();
  EXPECT_EQ(1, out->open(0));
  EXPECT_EQ(2105, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, out->close());
  // A parameter file that cannot be written fails the close.
  short rc = 0;
  VEKBuffer::clearAuxBuffer();
  std::istringstream in("dbname TESTDB\nend-of-database-setting\ntable SINK\noutput-append-data 1\nendofORXsettings\n");
  VEKORXOutputCursorCS bad(rc, (dir + "/missing/dir/x.par").c_str(), in, "BAD");
  ASSERT_EQ(0, bad.initRecord(&fields));
  ASSERT_EQ(0, bad.open(0));
  EXPECT_EQ(-2, bad.close());
  EXPECT_EQ(2005, VEKMsg::getLastMessageNumber());
}

// A symbolic or hard link at the parameter file's name is refused: the file it points to keeps its bytes.
TEST_F(OutputCursorTest, TheParameterFileIsNeverWrittenThroughALink) {
  const std::string target = dir + "/precious.txt";
  std::ofstream(target) << "keep me\n";
  ASSERT_EQ(0, ::symlink(target.c_str(), parFile().c_str()));
  VEKNumericField x{"X", 10, VEK_FT_CONTINUOUS};
  auto out = opened("SINK", {&x});
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, out->close());
  EXPECT_EQ(2005, VEKMsg::getLastMessageNumber());
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("keep me\n", content);
  // Nor through a hard link (the truncation would empty the other name's file), nor into a pipe.
  ::unlink(parFile().c_str());
  ASSERT_EQ(0, ::link(target.c_str(), parFile().c_str()));
  auto hardLinked = opened("SINK", {&x});
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, hardLinked->close());
  EXPECT_EQ(2005, VEKMsg::getLastMessageNumber());
  std::ifstream kept(target);
  EXPECT_EQ("keep me\n", std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()));
  ::unlink(parFile().c_str());
  ASSERT_EQ(0, ::mkfifo(parFile().c_str(), 0600));
  auto piped = opened("SINK", {&x});
  VEKMsg::resetMessage();
  EXPECT_EQ(-2, piped->close()) << "no reader: refused at once, never waited for";
  EXPECT_EQ(2005, VEKMsg::getLastMessageNumber());
  // Without the link the same file is written, and written again over its last version.
  ::unlink(parFile().c_str());
  for (int i = 0; i < 2; ++i) {
    auto again = opened("SINK" + std::to_string(i), {&x});
    EXPECT_EQ(0, again->close());
    std::ifstream written(parFile());
    std::string first;
    std::getline(written, first);
    EXPECT_GT(std::atol(first.c_str()), 0) << "the offset of the input description";
  }
}

} // namespace
