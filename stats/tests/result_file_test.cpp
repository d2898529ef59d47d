// The statistics result files: the exact text of every record kind, the reader's handling of escapes,
// empty lines, foreign records and the end of the file, a result of every record kind written and
// read back equal (also under a locale whose decimal separator is ','), headers and kinds, and files
// cut at every byte or with counts that the lines do not hold.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/locale.h"
#include "common/message.h"
#include "scoring/regression/statistics_tables.h"
#include "stats/stat_result.h"

namespace {

// Save writes this record last and load stops at it, which is how a file cut between two records
// is told from a complete one.
constexpr char kEndRecord[] = "End of linear regression result";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces any earlier content, so one name can serve every round of a loop. The stream closes on
// return, which flushes the text before a reader opens the file.
void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string s(const VEKString& v) { return v.c_str(); }

// A temporary directory and the thread's messages, with the log in that directory.
class StatResultFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    char dir[] = "/tmp/vekstatresXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    directory = dir;
    // The log lies inside the directory, so its path can be built only after mkdtemp has
    // succeeded.
    log = directory + "/e.log";
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(0, VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, log.c_str(), nullptr, nullptr,
                              nullptr, &english));
  }
  void TearDown() override {
    // Ends every message instance still open before the directory with the log goes. A test may
    // have ended them already, and then the loop does nothing.
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    std::string command = "rm -rf " + directory;
    ASSERT_EQ(0, std::system(command.c_str()));
  }
  std::string path(const char* name) const { return directory + "/" + name; }

  std::string directory;
  std::string log;
};

// A result of kind 6 that holds one record of every kind and ends with its end record, as the
// linear-regression result does.
class AllKindsResult : public VEKStatResult {
public:
  AllKindsResult(short& status, const char* fileName) : VEKStatResult(status, fileName) {}
  ~AllKindsResult() = default;

  // Needs fill first, because the matrices are null until then. The single writes return no status
  // that is checked; after the header the outcome rests on closeWriter.
  short save() override {
    VEKStatResultWriter writer;
    short rc = openWriter(writer);
    if (rc)
      return rc;
    if ((rc = writeHeader(writer, 6)))
      return rc;
    writer.writeInt("an int", integer);
    writer.writeReal("a real", real);
    writer.writeString("a text", text);
    writer.writeIntArray("ints", ints);
    writer.writeRealArray("reals", reals);
    writer.writeStringArray("texts", texts);
    writer.writeStringArray("one empty text", oneEmpty);
    writer.writeIntArray("no ints", noInts);
    writer.writeStringArray("no texts", noTexts);
    writer.writeIntMatrix("int matrix", *intMatrix);
    writer.writeRealMatrix("real matrix", *realMatrix);
    writer.writeStringMatrix("text matrix", *textMatrix);
    writer.writeTable("table", table);
    writer.writeInt(kEndRecord, 0);
    return closeWriter(writer);
  }

  // Picks the read call by record name, so the order of the records does not matter here, and
  // after an unknown name the loop simply goes on to the next header. Any kind but 6 gives -2.
  short load() override {
    VEKStatResultReader reader;
    short rc = openReader(reader);
    if (rc)
      return rc;
    if (readResultKind(reader) != 6) {
      // A file cut inside its first line has no kind 6 and leaves here; the cut-file test expects
      // message 2038 on this way too.
      closeReader(reader);
      return -2;
    }
    VEKString name;
    while (reader.readHeader(name)) {
      std::string n = s(name);
      if (n == kEndRecord) {
        // The end record's value is read too, and closeReader then decides the result; lines after
        // it are not looked at.
        long end = 0;
        reader.readInt(&end);
        return closeReader(reader);
      }
      if (n == "an int")
        reader.readInt(&loaded.integer);
      else if (n == "a real")
        reader.readReal(&loaded.real);
      else if (n == "a text")
        reader.readString(loaded.text);
      else if (n == "ints")
        take(reader, &VEKStatResultReader::readIntArray, loaded.ints);
      else if (n == "reals")
        take(reader, &VEKStatResultReader::readRealArray, loaded.reals);
      else if (n == "texts")
        take(reader, &VEKStatResultReader::readStringArray, loaded.texts);
      else if (n == "one empty text")
        take(reader, &VEKStatResultReader::readStringArray, loaded.oneEmpty);
      else if (n == "no ints")
        take(reader, &VEKStatResultReader::readIntArray, loaded.noInts);
      else if (n == "no texts")
        take(reader, &VEKStatResultReader::readStringArray, loaded.noTexts);
      else if (n == "int matrix")
        take(reader, &VEKStatResultReader::readIntMatrix, loaded.intMatrix);
      else if (n == "real matrix")
        take(reader, &VEKStatResultReader::readRealMatrix, loaded.realMatrix);
      else if (n == "text matrix")
        take(reader, &VEKStatResultReader::readStringMatrix, loaded.textMatrix);
      else if (n == "table")
        take(reader, &VEKStatResultReader::readTable, loaded.table);
    }
    return closeReader(reader); // no end record: the reader has read past the last line
  }

  // Calls one of the reader's methods that return an object through a pointer and gives that
  // object to a unique_ptr. The reader hands over ownership, which the later tests end with
  // delete; reset also frees what an earlier load left.
  template <class T>
  static void take(VEKStatResultReader& reader, void (VEKStatResultReader::*read)(T**), std::unique_ptr<T>& into) {
    T* value = nullptr;
    (reader.*read)(&value);
    into.reset(value);
  }

  // What save writes.
  long integer = -42;
  double real = 1.0 / 3;
  // Holds both the separator and the text that stands for it in the file. Save turns the comma
  // into ":.:", and load turns both places into commas.
  VEKString text = "a, b :.: c";
  VEKArray<long> ints{0L, 2};
  VEKArray<double> reals{0.0, 2};
  VEKArray<VEKString> texts{VEKString(), 2};
  // One empty text and no text differ in the file only by the count in the header line and the
  // empty line after it.
  VEKArray<VEKString> oneEmpty{VEKString(), 2};
  VEKArray<long> noInts{0L, 2};
  VEKArray<VEKString> noTexts{VEKString(), 2};
  std::unique_ptr<VEKMatrix0<long>> intMatrix;
  std::unique_ptr<VEKMatrix0<double>> realMatrix;
  std::unique_ptr<VEKMatrix0<VEKString>> textMatrix;
  VEKStatTable table;

  // What load read.
  struct {
    long integer = 0;
    double real = 0;
    VEKString text;
    // Null until the record is read, which expectLoadedEqual checks before it follows them.
    std::unique_ptr<VEKArray<long>> ints, noInts;
    std::unique_ptr<VEKArray<double>> reals;
    std::unique_ptr<VEKArray<VEKString>> texts, oneEmpty, noTexts;
    std::unique_ptr<VEKMatrix0<long>> intMatrix;
    std::unique_ptr<VEKMatrix0<double>> realMatrix;
    std::unique_ptr<VEKMatrix0<VEKString>> textMatrix;
    std::unique_ptr<VEKStatTable> table;
  } loaded;

  // Must run before save, and once per result, since the add calls append.
  void fill() {
    for (long v : {7L, -3L, 2147483647L})
      ints.add(v);
    // The third number needs all 15 digits kept in arrays, and 1/7 is rounded to
    // 0.142857142857143.
    for (double v : {1.5, -2.25e-7, 123456789012345.0, 1.0 / 7})
      reals.add(v);
    for (const char* v : {"x,y", "", "plain", " blanks "})
      texts.add(VEKString(v));
    oneEmpty.add(VEKString(""));
    int rc = 0;
    intMatrix = std::make_unique<VEKMatrix0<long>>(rc, 2, 3, 0L, 0);
    realMatrix = std::make_unique<VEKMatrix0<double>>(rc, 2, 2, 0.0, 0);
    textMatrix = std::make_unique<VEKMatrix0<VEKString>>(rc, 2, 1, VEKString(), 0);
    for (long r = 0; r < 2; ++r) {
      for (long c = 0; c < 3; ++c)
        intMatrix->setValue(r, c, 10 * r + c - 5);
      // Adding 1e-300 to 0.1 changes no bit, so both columns of a row hold the same double and are
      // written as 0.1,0.1 and 0.2,0.2.
      for (long c = 0; c < 2; ++c)
        realMatrix->setValue(r, c, (r + 1) * 0.1 + c * 1e-300);
    }
    textMatrix->setValue(0, 0, VEKString("")); // a row line that is one empty text
    textMatrix->setValue(1, 0, VEKString("last, row"));
    table.init(3);
    table.setColumnName(0, "NAME, FIRST");
    table.setColumnName(1, "VALUE");
    table.setColumnName(2, "");
    table.setStringColumn(0);
    table.setNumericColumn(1);
    table.setStringColumn(2);
    // The numbers are -1e-17, 0.5 and 1: the small term survives only next to 0, since it is below
    // half a unit in the last place of the others.
    for (int r = 0; r < 3; ++r) {
      table.addString(0, r == 1 ? "b,c" : "a");
      table.addNumber(1, r * 0.5 - 1e-17);
      table.addString(2, "");
    }
  }
};

template <class T>
std::vector<T> items(const VEKArray<T>& a) {
  std::vector<T> out;
  for (long i = 0; i < a.getCount(); ++i)
    out.push_back(a.get(i));
  return out;
}

std::vector<std::string> texts(const VEKArray<VEKString>& a) {
  std::vector<std::string> out;
  for (long i = 0; i < a.getCount(); ++i)
    out.push_back(s(a.get(i)));
  return out;
}

// The caller passes the comparison, because reals match only within rounding and texts are
// compared by content. A size mismatch returns from this helper before an element is read, but the
// calling test goes on.
template <class T, class Same>
void expectSameMatrix(const VEKBaseMatrix<T>& want, const VEKBaseMatrix<T>& got, Same same) {
  ASSERT_EQ(want.getNbRows(), got.getNbRows());
  ASSERT_EQ(want.getNbColumns(), got.getNbColumns());
  for (long r = 0; r < want.getNbRows(); ++r)
    for (long c = 0; c < want.getNbColumns(); ++c)
      EXPECT_TRUE(same(want.getValue(r, c), got.getValue(r, c))) << r << "," << c;
}

// Reals in arrays, matrices and tables keep 15 significant digits.
bool close15(double a, double b) { return std::fabs(a - b) <= 1e-14 * std::fabs(a); }

// Compares what save wrote with what the same object's load stored, so both must have succeeded
// first.
void expectLoadedEqual(AllKindsResult& r) {
  auto& l = r.loaded;
  EXPECT_EQ(r.integer, l.integer);
  EXPECT_EQ(0.333333, l.real) << "a single real keeps 6 significant digits";
  EXPECT_EQ("a, b , c", s(l.text)) << "a \":.:\" of the text itself reads back as \",\"";
  ASSERT_TRUE(l.ints && l.reals && l.texts && l.oneEmpty && l.noInts && l.noTexts);
  EXPECT_EQ(items(r.ints), items(*l.ints));
  ASSERT_EQ(r.reals.getCount(), l.reals->getCount());
  for (long i = 0; i < r.reals.getCount(); ++i)
    EXPECT_TRUE(close15(r.reals.get(i), l.reals->get(i))) << r.reals.get(i) << " " << l.reals->get(i);
  EXPECT_EQ(texts(r.texts), texts(*l.texts));
  EXPECT_EQ(std::vector<std::string>{""}, texts(*l.oneEmpty)) << "an empty line that is data is not skipped";
  EXPECT_EQ(0, l.noInts->getCount());
  EXPECT_EQ(0, l.noTexts->getCount());
  ASSERT_TRUE(l.intMatrix && l.realMatrix && l.textMatrix && l.table);
  expectSameMatrix<long>(*r.intMatrix, *l.intMatrix, [](long a, long b) { return a == b; });
  expectSameMatrix<double>(*r.realMatrix, *l.realMatrix, close15);
  expectSameMatrix<VEKString>(*r.textMatrix, *l.textMatrix, [](const VEKString& a, const VEKString& b) {
    return s(a) == s(b);
  });
  long rows = 0, columns = 0, gotRows = 0, gotColumns = 0;
  r.table.getSize(rows, columns);
  l.table->getSize(gotRows, gotColumns);
  ASSERT_EQ(rows, gotRows);
  ASSERT_EQ(columns, gotColumns);
  for (long c = 0; c < columns; ++c) {
    EXPECT_EQ(s(r.table.getColumnName(c)), s(l.table->getColumnName(c)));
    // The column kind decides between getNumber and getString on both tables, so the kinds must
    // agree first.
    ASSERT_EQ(r.table.isNumericColumn(c), l.table->isNumericColumn(c));
    for (long row = 0; row < rows; ++row) {
      if (r.table.isNumericColumn(c))
        EXPECT_TRUE(close15(r.table.getNumber(row, c), l.table->getNumber(row, c)));
      else
        EXPECT_STREQ(r.table.getString(row, c), l.table->getString(row, c));
    }
  }
}

TEST_F(StatResultFiles, WritesTheDocumentedTextOfEveryRecordKind) {
  short status = -1;
  AllKindsResult result(status, path("kinds.txt").c_str());
  ASSERT_EQ(0, status);
  result.fill();
  ASSERT_EQ(0, result.save());
  EXPECT_EQ("STAT Statistic result,string,STAT Linear regression result\n"
            "an int,int,-42\n"
            "a real,real,0.333333\n"
            "a text,string,a:.: b :.: c\n"
            "ints,array,int,3\n7,-3,2147483647\n"
            "reals,array,real,4\n1.5,-2.25e-07,123456789012345,0.142857142857143\n"
            "texts,array,string,4\nx:.:y,,plain, blanks \n"
            "one empty text,array,string,1\n\n"
            "no ints,array,int,0\n\n"
            "no texts,array,string,0\n"
            "int matrix,matrix,int,2,3\n-5,-4,-3\n5,6,7\n"
            "real matrix,matrix,real,2,2\n0.1,0.1\n0.2,0.2\n"
            "text matrix,matrix,string,2,1\n\nlast:.: row\n"
            "table,table,3,3\nNAME:.: FIRST,VALUE,\n0,1,0\na,-1e-17,\nb:.:c,0.5,\na,1,\n"
            "End of linear regression result,int,0\n",
            slurp(path("kinds.txt")));
}

TEST_F(StatResultFiles, EveryRecordKindReadsBackEqual) {
  short status = -1;
  AllKindsResult result(status, path("round.txt").c_str());
  result.fill();
  ASSERT_EQ(0, result.save());
  ASSERT_EQ(0, result.load());
  EXPECT_EQ(6, vekGetStatResultKind(path("round.txt").c_str()));
  expectLoadedEqual(result);
}

// A locale whose decimal separator is ',' on this thread only (C library, C++ streams made after it
// and the system's default locale): numbers stay in the C form and the file reads back equal.
TEST_F(StatResultFiles, NumbersStayInTheCFormUnderACommaLocale) {
  locale_t german = newlocale(LC_ALL_MASK, "de_DE.utf8", nullptr);
  if (!german)
    GTEST_SKIP() << "no de_DE.utf8 locale on this machine";
  locale_t previous = uselocale(german);
  std::locale previousGlobal = std::locale::global(std::locale("de_DE.utf8"));
  ASSERT_EQ(0, VEKString::setDefaultLocale("de", "DE"));
  ASSERT_EQ(',', VEKString::getDefaultLocale().getDecimalSeparator());
  short status = -1;
  AllKindsResult result(status, path("comma.txt").c_str());
  result.fill();
  // The statuses are only kept here and checked after the locales are restored, since a failed
  // ASSERT returns at once and would leave the German locale to the tests that follow.
  short saved = result.save();
  short loaded = result.load();
  std::locale::global(previousGlobal);
  // The thread must leave the German locale before freelocale, because freeing a locale in use is
  // undefined.
  uselocale(previous);
  freelocale(german);
  VEKString::setDefaultLocale("en", "US");
  ASSERT_EQ(0, saved);
  ASSERT_EQ(0, loaded);
  // With a decimal comma 1.5 would become two fields, 1 and 5, and the array would no longer match
  // its count.
  EXPECT_NE(std::string::npos, slurp(path("comma.txt")).find("\n1.5,-2.25e-07,"));
  expectLoadedEqual(result);
}

TEST_F(StatResultFiles, ReaderEscapesForeignRecordsBlanksAndTheEnd) {
  spit(path("r.txt"), "t,string,one:.:two,:.:\n"
                      "e,string,\n"
                      "x,real,2.5\n"
                      "i,int,12\n"
                      "   \n"
                      "a,matrix,real,1,1\n3\n"
                      "last,int,1\n");
  VEKStatResultReader reader;
  ASSERT_EQ(0, reader.open(path("r.txt").c_str()));
  EXPECT_EQ(-2, reader.open(path("r.txt").c_str())) << "open already";
  VEKString name, text;
  long integer = -1;
  double real = -1;
  ASSERT_EQ(1, reader.readHeader(name));
  reader.readString(text);
  EXPECT_EQ("one,two", s(text)) << "the value is the next field";
  ASSERT_EQ(1, reader.readHeader(name));
  reader.readString(text);
  EXPECT_EQ("", s(text));
  ASSERT_EQ(1, reader.readHeader(name));
  reader.readInt(&integer);
  // The variable held -1, so the call wrote the 0 itself rather than leaving the value alone.
  EXPECT_EQ(0, integer) << "an int asked of a real record";
  ASSERT_EQ(1, reader.readHeader(name));
  EXPECT_EQ("i", s(name)) << "the foreign record's line was consumed";
  reader.readInt(&integer);
  EXPECT_EQ(12, integer);
  ASSERT_EQ(1, reader.readHeader(name));
  EXPECT_EQ("   ", s(name)) << "a line of blanks is a record";
  ASSERT_EQ(1, reader.readHeader(name));
  // The refused read still makes an empty array, which the caller owns and must delete.
  VEKArray<double>* wrongKind = nullptr;
  reader.readRealArray(&wrongKind);
  EXPECT_EQ(0, wrongKind->getCount()) << "an array asked of a matrix record";
  delete wrongKind;
  // Follows from the refused read: the row line is next and passes as a record named 3.
  ASSERT_EQ(1, reader.readHeader(name));
  EXPECT_EQ("3", s(name)) << "the matrix rows were not read";
  ASSERT_EQ(1, reader.readHeader(name));
  reader.readReal(&real);
  EXPECT_EQ(0.0, real);
  // Neither the wrong-kind reads nor taking the last line count as failures; the readHeader after
  // the last line sets fail.
  EXPECT_FALSE(reader.fail());
  EXPECT_EQ(0, reader.readHeader(name));
  EXPECT_EQ("", s(name));
  EXPECT_TRUE(reader.fail()) << "a read past the last line";
}

TEST_F(StatResultFiles, HeaderKindsAndNames) {
  short status = -1;
  AllKindsResult kind7(status, path("k7.txt").c_str());
  VEKStatResultWriter writer;
  // Calls the writer steps directly, since save writes kind 6. Kind 7 gets a header with an empty
  // value, so its file reads back as kind 0.
  ASSERT_EQ(0, kind7.openWriter(writer));
  ASSERT_EQ(0, kind7.writeHeader(writer, 7));
  ASSERT_EQ(0, kind7.closeWriter(writer));
  EXPECT_EQ("STAT Statistic result,string,\n", slurp(path("k7.txt")));
  spit(path("other.txt"), "LINR r squared,real,0.5\n");
  spit(path("empty.txt"), "");
  spit(path("k1.txt"), "STAT Statistic result,string,STAT Correlation matrices result\n");
  struct Case {
    const char* file;
    long kind;
  } cases[] = {{"k7.txt", 0}, {"other.txt", 0}, {"empty.txt", 0}, {"k1.txt", 1}, {"missing.txt", 0}};
  // Clears the number so that the 0 expected after the loop covers these calls alone, the one for
  // the missing file included.
  VEKMsg::resetMessage();
  for (const auto& c : cases)
    EXPECT_EQ(c.kind, vekGetStatResultKind(path(c.file).c_str())) << c.file;
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber()) << "finding the kind raises nothing";

  AllKindsResult unnamed(status, "");
  EXPECT_NE(0, status);
  EXPECT_EQ(2024, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(nullptr, unnamed.getFileName());
  EXPECT_NE(0, unnamed.setFileName(nullptr));
  EXPECT_EQ(0, unnamed.setFileName("x"));
  EXPECT_NE(0, unnamed.setFileName(""));
  EXPECT_STREQ("x", unnamed.getFileName()) << "a refused name keeps the earlier one";

  // The parent directory does not exist, so both ways fail: 2023 is raised for writing, 2038 for
  // reading. The reset before each call ties the number to that call.
  AllKindsResult nowhere(status, path("no/such/dir/f.txt").c_str());
  VEKMsg::resetMessage();
  EXPECT_NE(0, nowhere.save());
  EXPECT_EQ(2023, VEKMsg::getLastMessageNumber());
  VEKMsg::resetMessage();
  EXPECT_NE(0, nowhere.load());
  EXPECT_EQ(2038, VEKMsg::getLastMessageNumber());
  // A directory opens but refuses every read.
  const std::string aDirectory = path("a_directory");
  ASSERT_EQ(0, mkdir(aDirectory.c_str(), 0700));
  AllKindsResult unreadable(status, aDirectory.c_str());
  VEKMsg::resetMessage();
  EXPECT_NE(0, unreadable.load());
  EXPECT_EQ(2038, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, vekGetStatResultKind(aDirectory.c_str()));

  // Comes last because the checks above read message numbers; TearDown then finds no instance left
  // to end.
  while (VEKMsg::instanceExists())
    VEKMsg::exit();
  AllKindsResult withoutMessages(status, nullptr);
  EXPECT_EQ(-2, status) << "a thread without messages gets -2";
}

TEST_F(StatResultFiles, AFileCutAtAnyByteFailsWithTheReadMessage) {
  short status = -1;
  AllKindsResult result(status, path("whole.txt").c_str());
  result.fill();
  ASSERT_EQ(0, result.save());
  const std::string whole = slurp(path("whole.txt"));
  // n = 0 is the empty file, and the largest n drops only the final newline; even then the end
  // record must not pass as complete.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    spit(path("cut.txt"), whole.substr(0, n));
    AllKindsResult cut(status, path("cut.txt").c_str());
    // Without the reset, the 2038 of the round before would satisfy the check.
    VEKMsg::resetMessage();
    EXPECT_NE(0, cut.load()) << "cut after " << n << " bytes";
    EXPECT_EQ(2038, VEKMsg::getLastMessageNumber()) << "cut after " << n << " bytes";
  }
  // The uncut file loads without a message, so the failures above come from the cutting alone.
  AllKindsResult complete(status, path("whole.txt").c_str());
  VEKMsg::resetMessage();
  EXPECT_EQ(0, complete.load());
  EXPECT_EQ(0, VEKMsg::getLastMessageNumber());
}

// Counts in headers that the following lines do not hold: nothing of the announced size is made and
// the reader fails.
TEST_F(StatResultFiles, CountsBeyondTheLinesFailWithoutAllocating) {
  // Two counts of 2000000000 make 4e18 elements, and at 8 bytes each the size exceeds 64 bits. The
  // 2 by 3 matrix has plausible counts but only two numbers in its second row.
  const char* files[] = {
      "a,array,int,2000000000\n1,2\n",
      "a,array,string,5\n",
      "m,matrix,real,2000000000,2000000000\n1,2\n",
      "m,matrix,int,2,3\n1,2,3\n4,5\n",
      "t,table,2000000000,3\nA,B,C\n1,1,1\n1,2,3\n",
      "t,table,1,2000000000\nA,B\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    spit(path("bad.txt"), text);
    VEKStatResultReader reader;
    ASSERT_EQ(0, reader.open(path("bad.txt").c_str()));
    VEKString name;
    ASSERT_EQ(1, reader.readHeader(name));
    if (s(name) == "a") {
      VEKArray<long>* a = nullptr;
      reader.readIntArray(&a);
      // The two numbers present may be kept, but not the announced count.
      EXPECT_LE(a->getCount(), 2);
      delete a;
    } else if (s(name) == "m") {
      VEKMatrix0<double>* m = nullptr;
      reader.readRealMatrix(&m);
      // A matrix is all or nothing: even with a complete first row, 1,2,3, no row remains.
      EXPECT_EQ(0, m->getNbRows());
      delete m;
    } else {
      VEKStatTable* t = nullptr;
      reader.readTable(&t);
      // The first table names three columns and the second two, though the second announces
      // 2000000000.
      EXPECT_LE(t->getColumnCount(), 3);
      delete t;
    }
    EXPECT_TRUE(reader.fail());
  }
}

} // namespace
