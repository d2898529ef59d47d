// Input descriptions read against a real ORX database file: a table with two computed fields and a
// filter of two conjunctions, the records it delivers printed; the parameter file written by the
// output cursor read back with computed fields and a filter from the calling stream; bad
// descriptions (keyword case, unknown kinds, missing or self-referring parameter files, bad
// computed fields and filters) give their message and hand back no source.
#include "db/records/input_description.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/message.h"
#include "db/records/orx_cursor.h"
#include "db/records/output_cursor.h"
#include "db/records/tests/orx_fixture.h"

namespace {

// The data-source block of the PEOPLE table with explicit field kinds.
const char* const kPeopleBlock =
    "datatype ORX\n"
    "dbname TESTDB\n"
    "end-of-database-setting\n"
    "table PEOPLE\n"
    "numberOfColumns 4\n"
    "ID\nnum single\n\n"
    "NAME\ncat single\n\n"
    "AGE\ncont single\n\n"
    "SEX\ncat single\n\n"
    "endofORXsettings\n";

class InputDescriptionTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    VEKBuffer::clearAuxBuffer();
    run("CREATE TABLE PEOPLE (ID INTEGER NOT NULL, NAME VARCHAR(20), AGE DOUBLE, SEX CHAR(1))");
    run("INSERT INTO PEOPLE VALUES (1, 'Anna', 34, 'F'), (2, 'Bert', 61, 'M'), (3, 'Carl', 25, 'M'), "
        "(4, 'Dora', NULL, 'F'), (5, 'Emil', 47, 'M'), (6, 'Fay', 70, 'F')");
  }
  void TearDown() override {
    VEKBuffer::clearAuxBuffer();
    OrxTest::TearDown();
  }

  // Reads a description; the source (null on failure) is kept for the test.
  short read(const std::string& text) {
    VEKBuffer::clearAuxBuffer();
    VEKMsg::resetMessage();
    std::istringstream in(text);
    VEKDataSourceInput* read = nullptr;
    short rc = vekReadInputDescription(in, read, VEK_CT_1);
    source.reset(read);
    return rc;
  }

  // Every delivered record as "name=value" pairs of the named fields, "-" for a missing value.
  std::vector<std::string> records(const std::vector<const char*>& names) {
    std::vector<std::string> out;
    EXPECT_EQ(0, source->open()) << VEKMsg::getLastMessage().c_str();
    while (source->getNextRecord()) {
      std::string line;
      for (const char* name : names) {
        VEKField* f = source->findField(name);
        EXPECT_NE(nullptr, f) << name;
        if (f == nullptr)
          continue;
        char value[64];
        if (!f->isValidValue())
          std::snprintf(value, sizeof value, "-");
        else if (f->isNumericField())
          std::snprintf(value, sizeof value, "%g", f->getValueReal());
        else
          std::snprintf(value, sizeof value, "%s", f->getValueText());
        line += std::string(line.empty() ? "" : " ") + name + "=" + value;
      }
      std::cout << line << "\n";
      out.push_back(line);
    }
    source->close();
    return out;
  }

  // Writes PEOPLE through the output cursor into RESULT; the path of its parameter file.
  std::string writeResult() {
    short rc = 0;
    VEKString name("INPUT");
    VEKString schema;
    VEKString table("PEOPLE");
    VEKORXDataCursorCS input(rc, name, db.get(), schema, table, nullptr, nullptr, VEK_CT_1);
    EXPECT_EQ(0, rc);
    const std::string path = dir + "/result.par";
    std::istringstream block("dbname TESTDB\nend-of-database-setting\ntable RESULT\noutput-append-data 0\n"
                             "endofORXsettings\n");
    VEKORXOutputCursorCS out(rc, path.c_str(), block, "RESULTS");
    EXPECT_EQ(0, rc);
    std::unique_ptr<VEKArray<VEKField*>> fields(input.getAllFields());
    EXPECT_EQ(0, out.initRecord(fields.get()));
    out.setInputSource(&input);
    EXPECT_EQ(0, input.open());
    EXPECT_EQ(0, out.open(0));
    while (input.getNextRecord())
      EXPECT_EQ(0, out.putRecord2());
    input.close();
    EXPECT_EQ(0, out.close()) << VEKMsg::getLastMessage().c_str();
    VEKBuffer::clearAuxBuffer();
    return path;
  }

  std::unique_ptr<VEKDataSourceInput> source;
};

TEST_F(InputDescriptionTest, TableWithTwoComputedFieldsAndTwoConjunctions) {
  // (AGE * 12 > 500 AND SEX = 'M') OR ID = 1; the name line follows a blank line.
  ASSERT_EQ(0, read(std::string("\n   People of the study  \n") + kPeopleBlock +
                    "computed-fields 2\n"
                    "AGE_IN_MONTHS\ncont single\nfunction product 2\nFAGE\nCnum 12\n"
                    "LABEL\ncat single\nfunction concat 3\nFSEX\nCcat /\nFNAME\n"
                    "record-filter-disjunctions 2\n"
                    "conjunctions 2\n+ > 2\nFAGE_IN_MONTHS\nCnum 500\n+ = 2\nFSEX\nCcat M\n"
                    "conjunctions 1\n+ = 2\nFID\nCnum 1\n"))
      << VEKMsg::getLastMessage().c_str();
  ASSERT_NE(nullptr, source);
  EXPECT_STREQ("People of the study", source->getName());
  EXPECT_NE(nullptr, source->getRecordFilter());
  EXPECT_EQ((std::vector<std::string>{"ID=1 NAME=Anna AGE_IN_MONTHS=408 LABEL=F/Anna",
                                      "ID=2 NAME=Bert AGE_IN_MONTHS=732 LABEL=M/Bert",
                                      "ID=5 NAME=Emil AGE_IN_MONTHS=564 LABEL=M/Emil"}),
            records({"ID", "NAME", "AGE_IN_MONTHS", "LABEL"}));
  // The computed field is missing where its argument is: Dora (no AGE) has none.
  ASSERT_EQ(0, read(std::string("P\n") + kPeopleBlock +
                    "computed-fields 1\nAGE_IN_MONTHS\ncont single\nfunction product 2\nFAGE\nCnum 12\n"
                    "record-filter-disjunctions 1\nconjunctions 1\n+ = 2\nFID\nCnum 4\n"));
  EXPECT_EQ(std::vector<std::string>{"ID=4 AGE_IN_MONTHS=-"}, records({"ID", "AGE_IN_MONTHS"}));
}

TEST_F(InputDescriptionTest, NoComputedFieldsAndNoFilter) {
  ASSERT_EQ(0, read(std::string("P\n") + kPeopleBlock + "computed-fields 0\nrecord-filter-disjunctions 0\n"));
  EXPECT_EQ(nullptr, source->getRecordFilter());
  EXPECT_EQ(6u, records({"ID"}).size());
}

TEST_F(InputDescriptionTest, ParameterFileOfTheOutputCursorReadsBack) {
  const std::string path = writeResult();
  // The computed fields and the filter come from this stream, not from the file.
  ASSERT_EQ(0, read("RESULTS\noutput-parameter-file " + path +
                    "\ncomputed-fields 1\nDOUBLE_AGE\ncont single\nfunction product 2\nFAGE\nCnum 2\n"
                    "record-filter-disjunctions 1\nconjunctions 1\n+ = 2\nFSEX\nCcat M\n"))
      << VEKMsg::getLastMessage().c_str();
  EXPECT_STREQ("RESULTS", source->getName());
  EXPECT_EQ((std::vector<std::string>{"ID=2 NAME=Bert DOUBLE_AGE=122", "ID=3 NAME=Carl DOUBLE_AGE=50",
                                      "ID=5 NAME=Emil DOUBLE_AGE=94"}),
            records({"ID", "NAME", "DOUBLE_AGE"}));
}

TEST_F(InputDescriptionTest, BadDescriptionsLeaveNoSource) {
  // A parameter file whose block names itself again: the block must start with "datatype".
  const std::string self = dir + "/self.par";
  {
    std::ofstream out(self);
    out << "2\noutput-parameter-file " << self << "\n";
  }
  const std::string notANumber = dir + "/nonumber.par";
  {
    std::ofstream out(notANumber);
    out << "first\n";
  }
  const std::string fifo = dir + "/pipe.par";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string tail = "computed-fields 0\nrecord-filter-disjunctions 0\n";
  const std::string people = std::string("P\n") + kPeopleBlock;
  struct Case {
    const char* what;
    std::string text;
    long message;
    std::string arg1;
  } cases[] = {
      {"keyword case", "P\nDatatype ORX\n", 2001, "Datatype"},
      {"data type case", "P\ndatatype orx\n", 2002, "orx"},
      {"matrix without its size", "P\ndatatype MATRIX\n", 2001, ""},
      {"missing parameter file", "P\noutput-parameter-file " + dir + "/none.par\n" + tail, 2087, dir + "/none.par"},
      {"self-referring parameter file", "P\noutput-parameter-file " + self + "\n" + tail, 2001, "output-parameter-file"},
      // Another file's content never reaches the message, and only a regular file is opened: a
      // pipe would wait for a writer.
      {"offset not a number", "P\noutput-parameter-file " + notANumber + "\n" + tail, 2089, notANumber},
      {"a system file", "P\noutput-parameter-file /etc/passwd\n" + tail, 2089, "/etc/passwd"},
      {"a directory", "P\noutput-parameter-file " + dir + "\n" + tail, 2089, dir},
      {"a pipe", "P\noutput-parameter-file " + fifo + "\n" + tail, 2089, fifo},
      {"computed-fields keyword", people + "computed-field 0\n", 2001, "computed-field"},
      {"computed field kind", people + "computed-fields 1\nF\ncont one\n", 2002, "one"},
      {"unknown function", people + "computed-fields 1\nF\ncont single\nfunction twice 1\nFAGE\n", 2019, "twice"},
      {"second computed field bad", people + "computed-fields 2\nF\ncont single\nfunction abs 1\nFAGE\n"
                                             "G\ncat single\nfunction abs 1\nFAGE\n", 2019, "abs"},
      {"filter keyword", people + "computed-fields 0\nrecord-filter 0\n", 2001, "record-filter"},
      {"filter argument", people + "computed-fields 0\nrecord-filter-disjunctions 1\nconjunctions 1\n"
                                   "+ = 2\nFWEIGHT\nCnum 1\n", 2009, "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(read(c.text), 0);
    EXPECT_EQ(nullptr, source);
    EXPECT_EQ(c.message, VEKMsg::getLastMessageNumber());
    EXPECT_EQ(c.arg1, VEKMsg::getLastMessageArg1().c_str());
  }
  // Every kind has its source: a flat-file kind without its block asks for the block.
  EXPECT_LT(read("P\ndatatype QOBFILE\n"), 0);
  EXPECT_STREQ("datafiles", VEKMsg::getLastMessageArg2().c_str());
  EXPECT_LT(read(""), 0) << "no name";
  EXPECT_EQ(nullptr, source);
}

} // namespace
