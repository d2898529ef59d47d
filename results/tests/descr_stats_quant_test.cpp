// Tests of the quantile result: the result file written, read (directly and through the loader of
// statistics results) and written again unchanged, the record checks in their fixed order, duplicate
// records, the selected field, partitions created on demand, who frees the records, and refused files
// (other versions, cut texts) without any change to the process locale.
#include <clocale>
#include <cmath>
#include <fstream>
#include <string>

#include "results/descr_stats_quant_result.h"
#include "results/tests/result_test_support.h"

namespace {

// Returns a pointer so that a test can tell an absent array, null, from a present one without
// elements, which the record checks treat differently.
std::unique_ptr<VEKArray<double>> reals(std::initializer_list<double> values) {
  return std::make_unique<VEKArray<double>>(arrayOf<double>(values));
}

// The tests build records over one set of fields and check them in memory or through a file. The
// limits of AGE, 5 and 44, decide which quantile values a record may hold.
class QuantileResultTest : public MessageInstanceTest {
protected:
  GoldenFields fields; // COLOR, SIZE categorical; AGE numeric from 5 to 44
  TempDir dir{"vekquant"};

  //! Initializes the result with the golden fields.
  void initialize(VEKDDescrStatsQuantResult& result) { ASSERT_EQ(fields.initialize(result), 0); }

  //! A record added to the result; rc receives the status (the record is freed when refused).
  static VEKDQuantileRecord* record(short& rc, VEKDDescrStatsQuantResult* result, const char* name,
                                    const VEKArray<double>* levels, const VEKArray<double>* values,
                                    const VEKArray<double>* bounded1 = nullptr,
                                    const VEKArray<double>* bounded2 = nullptr) {
    // The constructor checks the arguments and, if they pass, adds the record to the result, which
    // then owns it. A refused record is in no list, so it must be deleted here; deleting one that
    // passed would take it out of the result again.
    auto* r = new VEKDQuantileRecord(rc, result, name, levels, values, bounded1, bounded2);
    if (rc < 0) {
      delete r;
      return nullptr;
    }
    return r;
  }

  //! The result text as writeResultsText gives it at 16 digits.
  static std::string text(VEKDDescrStatsQuantResult& result) {
    // Sixteen digits keep values such as 20.25 exact in the text.
    std::ostringstream out;
    out.precision(16);
    EXPECT_EQ(result.writeResultsText(out), 0) << VEKMsg::getLastMessage().c_str();
    return out.str();
  }

  //! A full result written to its file: two partitions, records of AGE and COLOR, AGE selected.
  std::string writeFull(const char* fileName) {
    std::string file = dir.file(fileName);
    short rc = -1;
    VEKDDescrStatsQuantResult result(rc, "quantiles", file.c_str());
    EXPECT_EQ(rc, 0);
    initialize(result);
    // Age 12 goes to partition 0 with "red", ages 25 and 31 to partition 1 with "blue". The order
    // matters: a partition is created only at the next free index, so index 0 must come first.
    for (double age : {12.0, 25.0, 31.0}) {
      fields.age->setValue(age);
      fields.color->setValue(age < 20 ? "red" : "blue");
      fields.size->setValue(2);
      EXPECT_EQ(result.updatePartition(age < 20 ? "young" : "old", age < 20 ? 0 : 1), 0);
    }
    // The partitions are completed after the last record and before the result is saved.
    result.completePartitions();
    auto levels = reals({0.1, 0.5, 0.9});
    auto values = reals({10, 20.25, 30});
    auto bounded = reals({5, 44});
    // The further values 5 and 44 are the limits of AGE themselves, which are allowed.
    EXPECT_NE(record(rc, &result, "AGE", levels.get(), values.get(), bounded.get(), nullptr), nullptr);
    auto one = reals({0.5});
    // A record may give levels without values; in the file the missing arrays become -1.
    EXPECT_NE(record(rc, &result, "COLOR", one.get(), nullptr), nullptr);
    EXPECT_EQ(result.setSelectedFieldName("AGE"), 0);
    EXPECT_EQ(result.saveResults(), 0) << VEKMsg::getLastMessage().c_str();
    return file;
  }
};

TEST_F(QuantileResultTest, FileReadsBackToTheSameText) {
  std::string file = writeFull("full.txt");
  std::string written = readFile(file);
  EXPECT_NE(written.find("\nVEK-DESCR-STATS-QUANT-RESULTS 2.0\n"), std::string::npos);
  // The selection line comes first, then the number of records. Each record is its field name and
  // four arrays: levels, values and two sets of further values. An array starts with its count,
  // and -1 stands for an absent one: AGE lacks only the last, COLOR has the levels alone.
  EXPECT_NE(written.find("\n1 AGE\n2\nAGE\n3 0 0.1 0.5 0.9\n3 0 10 20.25 30\n2 0 5 44\n-1\n"
                         "COLOR\n1 0 0.5\n-1\n-1\n-1\n"),
            std::string::npos)
      << written;

  short rc = -1;
  VEKDDescrStatsQuantResult read(rc, file.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_STREQ(read.getSelectedFieldName(), "AGE");
  EXPECT_EQ(read.getPartitionCount(), 2);
  // The partitions read back must be of the quantile result's own type and not just of the base
  // type.
  EXPECT_TRUE(dynamic_cast<const VEKDDescrStatsQuantPartition*>(read.getPartitions()->items[1]));
  ASSERT_NE(read.findQuantileRecord("AGE"), nullptr);
  EXPECT_EQ(read.findQuantileRecord("AGE")->getOwner(), &read);
  EXPECT_EQ(read.findQuantileRecord("AGE")->getBoundedValues1()->count, 2);

  std::string again = dir.file("again.txt");
  // Points the result at another file, so that saving it leaves the first one in place for the
  // comparison.
  ASSERT_EQ(read.updateResultFile(again.c_str()), 0);
  ASSERT_EQ(read.saveResults(), 0) << VEKMsg::getLastMessage().c_str();
  EXPECT_EQ(readFile(again), written);
}

TEST_F(QuantileResultTest, LoaderBuildsTheQuantileResultForBothTypes) {
  std::string file = writeFull("load.txt");
  std::string written = readFile(file);
  std::string second = dir.file("type29.txt");
  std::string text29 = written;
  // The first "20" at a line end is the result type in the header. The replacement has the same
  // length, so everything behind it keeps its position.
  text29.replace(text29.find("20\n"), 3, "29\n");
  // The temporary stream is destroyed at the end of the statement, which closes the file before it
  // is loaded.
  std::ofstream(second, std::ios::binary) << text29;

  for (const std::string& path : {file, second}) {
    SCOPED_TRACE(path);
    VEKDBasicDescrStatsResult* loaded = nullptr;
    VEK_ResultType type = VEK_RT_NONE;
    short rc = VEKDBasicDescrStatsResult::load(path.c_str(), loaded, type);
    // The loaded object belongs to the caller. Taking it over before the first check frees it even
    // when an assertion ends the test.
    std::unique_ptr<VEKDBasicDescrStatsResult> owned(loaded);
    EXPECT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
    // The loader hands back a base pointer; the cast proves that both types lead to a quantile
    // result.
    auto* quantiles = dynamic_cast<VEKDDescrStatsQuantResult*>(loaded);
    ASSERT_NE(quantiles, nullptr);
    EXPECT_EQ(quantiles->getResultType(), type);
    EXPECT_NE(quantiles->findQuantileRecord("COLOR"), nullptr);
  }
}

TEST_F(QuantileResultTest, ResultWithoutRecordsEndsWithTwoZeros) {
  short rc = -1;
  VEKDDescrStatsQuantResult result(rc, "bare", "bare.txt");
  initialize(result);
  std::string written = text(result);
  EXPECT_EQ(written.substr(written.size() - 7), "-1\n0\n0\n"); // no settings, no selection, no records
}

// One record against a result over COLOR, SIZE and AGE (5 to 44): the first failing check names it.
TEST_F(QuantileResultTest, RecordChecksRunInTheirOrder) {
  struct Case {
    const char* what;
    const char* name;
    std::unique_ptr<VEKArray<double>> levels, values, bounded1, bounded2;
    long message;
  };
  // Several cases break two rules at once to fix the order: levels -0.1, -0.2 are negative and
  // decreasing but give 2152, and values 30, 4 decrease and fall below 5 but give 2155. Equal
  // values such as 7, 7 pass while equal levels do not, and the limits 5 and 44 are within the
  // range. Categorical fields have no range, so 1000 passes for SIZE.
  Case cases[] = {
      {"passes", "COLOR", reals({0.1, 0.5, 0.9}), reals({3, 7, 7}), nullptr, nullptr, 0},
      {"levels without values", "AGE", reals({0, 0.5}), nullptr, nullptr, nullptr, 0},
      {"in range", "AGE", reals({0.5}), reals({44}), reals({5}), reals({44}), 0},
      {"no range for a categorical field", "SIZE", reals({0.5}), reals({1000}), reals({-9}), nullptr, 0},
      {"empty values without levels", "AGE", nullptr, reals({}), nullptr, nullptr, 0},
      {"no field name", nullptr, nullptr, nullptr, nullptr, nullptr, 2151},
      {"empty field name", "", nullptr, nullptr, nullptr, nullptr, 2151},
      {"negative first level", "AGE", reals({-0.1, -0.2}), nullptr, nullptr, nullptr, 2152},
      {"NaN level", "AGE", reals({std::nan("")}), nullptr, nullptr, nullptr, 2152},
      {"equal levels", "AGE", reals({0.5, 0.5}), nullptr, nullptr, nullptr, 2153},
      {"values without levels", "AGE", nullptr, reals({1}), nullptr, nullptr, 2154},
      {"fewer values than levels", "AGE", reals({0.1, 0.2}), reals({10}), nullptr, nullptr, 2154},
      {"values decrease", "COLOR", reals({0.1, 0.5}), reals({7, 3}), nullptr, nullptr, 2155},
      {"order before range", "AGE", reals({0.1, 0.5}), reals({30, 4}), nullptr, nullptr, 2155},
      {"below the minimum", "AGE", reals({0.5}), reals({4.5}), nullptr, nullptr, 2156},
      {"above the maximum", "AGE", reals({0.5}), reals({44.5}), nullptr, nullptr, 2157},
      {"further value below", "AGE", nullptr, nullptr, reals({5, 4}), nullptr, 2158},
      {"second further value above", "AGE", nullptr, nullptr, reals({6}), reals({45}), 2159},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    short rc = -1;
    // Each case needs a fresh result, because a second record for the same field would be refused
    // as a duplicate before the case's own outcome showed.
    VEKDDescrStatsQuantResult result(rc, "checks", "checks.txt");
    initialize(result);
    // The last message stays until it is replaced, so without the reset a passing case would see
    // the number of an earlier failure.
    VEKMsg::resetMessage();
    VEKDQuantileRecord* r = record(rc, &result, c.name, c.levels.get(), c.values.get(), c.bounded1.get(),
                                   c.bounded2.get());
    EXPECT_EQ(rc, c.message ? -2 : 0);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << VEKMsg::getLastMessage().c_str();
    // The list may still be null when no record was ever added, which counts as 0.
    EXPECT_EQ(result.getQuantileRecords() ? result.getQuantileRecords()->count : 0, c.message ? 0 : 1);
    // Only the case with levels and no values gets here; it checks that such a record can also be
    // written.
    if (r && !c.values) {
      std::string written = text(result);
      EXPECT_NE(written.find(std::string(c.name) + "\n"), std::string::npos);
    }
  }
  // These arguments come from the last case of the table, value 45 against the maximum 44. A case
  // added behind it would change them.
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "45");
  EXPECT_STREQ(VEKMsg::getLastMessageArg3().c_str(), "44");
}

TEST_F(QuantileResultTest, RecordsNeedAResultWithCompleteStatistics) {
  short rc = -1;
  auto levels = reals({0.5});
  EXPECT_EQ(record(rc, nullptr, "AGE", levels.get(), nullptr), nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2150);
  VEKDDescrStatsQuantResult result(rc, "open", "open.txt");
  initialize(result);
  // Clearing the flag on the field itself is enough, since the result works with the statistics of
  // the fields it was given.
  fields.age->getContStatistics()->setBasicComplete(0);
  EXPECT_EQ(record(rc, &result, "AGE", levels.get(), nullptr), nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2026);
}

TEST_F(QuantileResultTest, OneRecordPerFieldAndTheResultFreesWhatItHolds) {
  short rc = -1;
  VEKDDescrStatsQuantResult result(rc, "records", "records.txt");
  initialize(result);
  auto levels = reals({0.5});
  auto first = reals({10});
  auto second = reals({20});
  VEKDQuantileRecord* kept = record(rc, &result, "AGE", levels.get(), first.get());
  ASSERT_NE(kept, nullptr);
  // The second record for AGE is refused and freed by the helper, and the first stays with its
  // value 10.
  EXPECT_EQ(record(rc, &result, "AGE", levels.get(), second.get()), nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2160);
  EXPECT_EQ(result.findQuantileRecord("AGE"), kept);
  EXPECT_DOUBLE_EQ(kept->getQuantileValues()->items[0], 10);

  VEKDQuantileRecord* other = record(rc, &result, "COLOR", levels.get(), nullptr);
  ASSERT_NE(other, nullptr);
  // A record that is deleted takes itself out of its result, so the result will not free it a
  // second time.
  delete kept; // leaves the list
  ASSERT_EQ(result.getQuantileRecords()->count, 1);
  EXPECT_EQ(result.getQuantileRecords()->items[0], other);
  EXPECT_EQ(result.findQuantileRecord("AGE"), nullptr);
  // Removing a record does not free it: it has no owner until it is added again, and until then
  // the caller is responsible for it.
  result.removeQuantileRecord(other);
  EXPECT_EQ(other->getOwner(), nullptr);
  EXPECT_EQ(result.addQuantileRecord(other), 0); // and back: the result frees it at its end
  // Adding null counts as success and changes nothing that the caller must undo.
  EXPECT_EQ(result.addQuantileRecord(nullptr), 0);
}

TEST_F(QuantileResultTest, SelectedFieldMustBeAFieldOfTheResult) {
  short rc = -1;
  VEKDDescrStatsQuantResult result(rc, "selection", "selection.txt");
  initialize(result);
  EXPECT_EQ(result.setSelectedFieldName("SIZE"), 0);
  EXPECT_EQ(result.setSelectedFieldName("AGE"), 0);
  // The argument points to the name the result itself holds. The setter has to cope with that: if
  // it freed the old name before copying, it would read freed memory.
  EXPECT_EQ(result.setSelectedFieldName(result.getSelectedFieldName()), 0);
  EXPECT_EQ(result.setSelectedFieldName("HEIGHT"), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2161);
  // The refused name does not replace the selection made before.
  EXPECT_STREQ(result.getSelectedFieldName(), "AGE");
}

TEST_F(QuantileResultTest, PartitionsAreCreatedOnlyAtTheNextIndex) {
  short rc = -1;
  VEKDDescrStatsQuantResult result(rc, "parts", "parts.txt");
  initialize(result);
  fields.age->setValue(12);
  fields.color->setValue("red");
  EXPECT_EQ(result.updatePartition("first", 0), 0);
  // The same index again updates the existing partition, which therefore ends with a frequency of
  // 2.
  EXPECT_EQ(result.updatePartition("first", 0), 0);
  // Only partition 0 exists, so 1 is the next index allowed. The message names that 1 and the 2
  // that was asked for.
  EXPECT_EQ(result.updatePartition("third", 2), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2162);
  EXPECT_STREQ(VEKMsg::getLastMessageArg3().c_str(), "1");
  EXPECT_STREQ(VEKMsg::getLastMessageArg4().c_str(), "2");
  ASSERT_EQ(result.getPartitionCount(), 1);
  EXPECT_EQ(result.getPartitions()->items[0]->getFrequency(), 2);

  VEKDDescrStatsQuantResult unready(rc, "unready", "unready.txt");
  EXPECT_EQ(unready.updatePartition("first", 0), -2); // no fields yet: 2116, nothing kept
  EXPECT_EQ(unready.getPartitionCount(), 0);
}

TEST_F(QuantileResultTest, NoPMMLModel) {
  VEKDDescrStatsQuantResult result;
  std::ostringstream out;
  VEKUXMLostream xml(out);
  // Clears the number so that the 0 below shows that both calls fail without giving a message.
  VEKMsg::resetMessage();
  EXPECT_EQ(result.writeResultXML(xml), -2);
  EXPECT_EQ(result.loadResults(VEKDMemData(), nullptr), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
}

// Files that cannot be read: the message, and the process locale as it was before.
TEST_F(QuantileResultTest, RefusedFilesLeaveTheProcessLocaleAlone) {
  std::string good = readFile(writeFull("good.txt"));
  // Changes the first occurrence only. If the wanted text is missing, find returns npos and
  // replace throws, so a change in the file format cannot turn a case into a test of the unchanged
  // file.
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The two cuts end just before the second record and just before the record count. The unknown
  // field, bad record and duplicate give the same numbers as the setters and checks in memory. The
  // huge counts announce far more entries than the text holds, and the bucket count lies one above
  // the smallest 64-bit integer; all must end in 2038 and not in an attempt to use them.
  struct Case {
    const char* what;
    std::string text;
    long message;
  } cases[] = {
      {"other version", replaced("RESULTS 2.0", "RESULTS 2.1"), 2001},
      {"other type keyword", replaced("DESCR-STATS-QUANT", "DESCR-STATS"), 2001},
      {"records cut", good.substr(0, good.find("COLOR\n1 0 0.5")), 2038},
      {"record count missing", good.substr(0, good.find("\n2\nAGE\n") + 1), 2038},
      {"unknown selected field", replaced("1 AGE\n", "1 HEIGHT\n"), 2161},
      {"bad record", replaced("3 0 10 20.25 30", "3 0 30 20.25 10"), 2155},
      {"duplicate record", replaced("COLOR\n1 0 0.5", "AGE\n1 0 0.5"), 2160},
      {"huge partition count", replaced("quantiles\n3 3", "quantiles\n999999999999 3"), 2038},
      {"huge value count", replaced("COLOR\n0\n3\n", "COLOR\n0\n99999999999\n"), 2038},
      {"huge bucket count", replaced("-3 10 20 30", "-9223372036854775807 10 20 30"), 2038},
  };
  // Copied into a string because a later setlocale call may overwrite the text its returned
  // pointer refers to.
  std::string before = std::setlocale(LC_NUMERIC, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = dir.file("bad.txt");
    std::ofstream(file, std::ios::binary) << c.text;
    VEKMsg::resetMessage();
    short rc = 0;
    // The object exists even when reading fails, so its destructor also runs on a result that was
    // filled only in part.
    VEKDDescrStatsQuantResult read(rc, file.c_str());
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << VEKMsg::getLastMessage().c_str();
    // Checked after each refusal, since every early way out of the reader must leave the locale as
    // it was.
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  }
  short rc = 0;
  VEKDDescrStatsQuantResult missing(rc, dir.file("missing.txt").c_str());
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2038);
}

TEST_F(QuantileResultTest, NumbersStayInTheCFormUnderACommaLocale) {
  CommaLocaleScope comma;
  VEK_REQUIRE_COMMA_LOCALE(comma);
  // The file is written and read back under the comma locale, so both directions are covered.
  std::string file = writeFull("comma.txt");
  std::string written = readFile(file);
  // Checking the text itself matters: if writer and reader both used commas, the values would
  // agree and the file would still be wrong.
  EXPECT_NE(written.find("3 0 10 20.25 30\n"), std::string::npos);
  short rc = -1;
  VEKDDescrStatsQuantResult read(rc, file.c_str());
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();
  // A conversion that follows the locale would stop at the point and give 20.
  EXPECT_DOUBLE_EQ(read.findQuantileRecord("AGE")->getQuantileValues()->items[1], 20.25);
}

// Damaged copies of a full result file (bytes changed, digits added, lines cut) never crash the
// reader, which goes through the header, the statistics body, partitions and records.
TEST_F(QuantileResultTest, DamagedFilesNeverCrashTheReader) {
  const std::string good = readFile(writeFull("fuzz.txt"));
  // The title line is 34 characters long with its line end, so this is the position of the first
  // character after it.
  const size_t body = good.find("VEK-DESCR-STATS-QUANT-RESULTS 2.0\n") + 34; // keep the header readable
  // The fixed seed gives the same random sequence on each run, so a failing round can be repeated.
  std::mt19937 random(1212);
  std::string file = dir.file("damaged.txt");
  for (int round = 0; round < 400; ++round) {
    std::string text = damagedCopy(good, body, random);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    short rc = 0;
    VEKDDescrStatsQuantResult read(rc, file.c_str());
    // Damage can leave a file that still reads correctly, so 0 is as acceptable as an error; only
    // a positive status would be wrong.
    EXPECT_LE(rc, 0);
    std::ostringstream out;
    // The result is written even after a failed read, to show that whatever was filled before the
    // error can still be gone through. The status does not matter here.
    read.writeResultsText(out);
  }
}

} // namespace
