// Tests of the transaction reader, scanner and cache and of the first-pass item statistics over
// real ORX tables: grouping by transaction id, missing and empty values, the demo limit, the item
// filter, time values of the date formats, taxonomy expansion, pair counts, reserved file names, a
// source that fails part-way, and the transactions held in memory for the passes after the first.
#include "kernels/assoc/transaction_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/tests/test_support.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "kernels/assoc/tests/assoc_test_support.h"

using assoc_test::AssocOrxTest;
using assoc_test::PathList;
using assoc_test::Row;

namespace {

// One delivered transaction: its item numbers, customer number and time.
struct Seen {
  std::vector<long> items;
  long customer, time;
  bool operator==(const Seen& o) const { return items == o.items && customer == o.customer && time == o.time; }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  out << "{";
  for (long i : s.items)
    out << i << " ";
  return out << "} #" << s.customer << " t" << s.time;
}

} // namespace

class TransactionTest : public AssocOrxTest {
protected:
  // A BASKET table (TID, ITEM) of the rows and the training data over it.
  VEKATrainingData basket(const std::vector<Row>& rows, const std::string& table = "BASKET") {
    createTable(table, "TID", "ITEM", rows);
    return transactionsOf(table);
  }

  // The training data over the columns TID and ITEM of a table that is already there.
  VEKATrainingData transactionsOf(const std::string& table) {
    sources.push_back(cursor(table, {"TID", "ITEM"}));
    VEKATrainingData data;
    data.cursor = sources.back().get();
    data.transactionIdField = "TID";
    data.itemIdField = "ITEM";
    return data;
  }

  // Every transaction of one pass.
  std::vector<Seen> pass(const VEKATrainingData& data, VEKATransactionReader& reader, short& status,
                         const VEKAItemBitmap* filter = nullptr, const VEKAFlatTaxonomy* replacement = nullptr) {
    std::vector<Seen> seen;
    VEKATransactionCache cache(status, data, reader, replacement, 0, filter, 0, 0);
    if (status < 0)
      return seen;
    for (VEKATransaction* t = cache.next(status); t != nullptr; t = cache.next(status))
      seen.push_back({itemsOf(*t), t->lastCountedId, t->time});
    lastRawTotal = cache.rawItemTotal;
    lastKeptTotal = cache.keptItemTotal;
    lastDemoCount = cache.demoCount;
    return seen;
  }

  // The record sources go before the database they were opened on.
  void TearDown() override {
    sources.clear();
    AssocOrxTest::TearDown();
  }

  std::vector<std::unique_ptr<VEKORXDataCursorCS>> sources;
  long lastRawTotal = 0, lastKeptTotal = 0, lastDemoCount = 0;
};

namespace {

// The rows of the small basket: 5 transactions over A, B, C.
const std::vector<Row> kReaderBasket = {{"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}, {"2", "B"}, {"3", "A"},
                                  {"3", "C"}, {"4", "B"}, {"4", "C"}, {"5", "A"}, {"5", "B"}, {"5", "C"}};

} // namespace

TEST_F(TransactionTest, RunsOfEqualIdsAreTransactions) {
  VEKATrainingData data = basket({{"A", "x"}, {"A", "y"}, {"B", "z"}, {"A", "x"}, {"A", "w"}});
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  // The same id in two runs gives two transactions; items are numbered as first seen.
  EXPECT_EQ((std::vector<Seen>{{{1, 2}, 1, 1}, {{3}, 2, 2}, {{1, 4}, 3, 3}}), pass(data, reader, status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(4, reader.itemHash->itemCount);
  EXPECT_EQ(1, reader.itemHash->findItemNumber("-1@x"));
  // A second pass reads the data again from the start, with the same numbers.
  EXPECT_EQ(3u, pass(data, reader, status).size());
  EXPECT_EQ(4, reader.itemHash->itemCount);
}

TEST_F(TransactionTest, ItemsOfATransactionComeAscendingWithoutRepeats) {
  // The first transaction numbers 40 items in the order of their names; later ones list them
  // backwards and with repeats: a short one, one just short of the general sort and a long one.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i)
    names.push_back("item" + std::to_string(100 + i));
  std::vector<Row> rows;
  for (const std::string& name : names)
    rows.push_back({"1", name.c_str()});
  auto backwards = [&](const char* id, int count) {
    for (int i = count - 1; i >= 0; --i) {
      rows.push_back({id, names[static_cast<size_t>(i)].c_str()});
      if (i % 3 == 0)
        rows.push_back({id, names[static_cast<size_t>(i)].c_str()});
    }
  };
  backwards("2", 5);
  backwards("3", 24);
  backwards("4", 40);
  rows.push_back({"5", names[7].c_str()});
  rows.push_back({"5", names[7].c_str()});
  VEKATrainingData data = basket(rows);
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  auto ascending = [](long count) {
    std::vector<long> items;
    for (long i = 1; i <= count; ++i)
      items.push_back(i);
    return items;
  };
  EXPECT_EQ((std::vector<Seen>{{ascending(40), 1, 1},
                               {ascending(5), 2, 2},
                               {ascending(24), 3, 3},
                               {ascending(40), 4, 4},
                               {{8}, 5, 5}}),
            pass(data, reader, status));
  EXPECT_EQ(0, status);
}

TEST_F(TransactionTest, LongAndNonAsciiItemsAreNumberedAndFoundByTheirKeys) {
  // Values around and far beyond the room the scanner keeps for a key, and bytes above 127 (which
  // enter the hash as negative numbers): each is numbered once and found again by its whole key.
  run("CREATE TABLE LONGITEMS (TID VARCHAR(20), ITEM VARCHAR(400))");
  const std::vector<std::string> values = {"a", std::string(62, 'b'), std::string(63, 'c'), std::string(64, 'd'),
                                           std::string(65, 'e'), std::string(300, 'f') + "\xc3\xa4",
                                           "\xc3\xa4\xc3\xb6\xc3\xbc", std::string(400, 'g')};
  for (int t = 1; t <= 2; ++t)
    for (size_t v = 0; v < values.size(); ++v)
      run("INSERT INTO LONGITEMS VALUES ('" + std::to_string(t) + "', '" + values[t == 1 ? v : values.size() - 1 - v] +
          "')");
  const VEKATrainingData data = transactionsOf("LONGITEMS");
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  const std::vector<long> all = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ((std::vector<Seen>{{all, 1, 1}, {all, 2, 2}}), pass(data, reader, status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(8, reader.itemHash->itemCount);
  for (size_t v = 0; v < values.size(); ++v)
    EXPECT_EQ(static_cast<int32_t>(v + 1), reader.itemHash->findItemNumber(("-1@" + values[v]).c_str())) << v;
}

TEST_F(TransactionTest, MissingAndEmptyValues) {
  VEKATrainingData data = basket({{"1", nullptr}, // no item: starts nothing
                                  {"1", "a"},
                                  {"1", nullptr},
                                  {"1", ""},
                                  {"1", "b"},
                                  {nullptr, "c"}, // no id: ends the transaction and is skipped
                                  {"1", "d"},     // the same id again: a new transaction
                                  {"2", nullptr},
                                  {"2", "e"}});
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  EXPECT_EQ((std::vector<Seen>{{{1, 2}, 1, 1}, {{3}, 2, 2}, {{4}, 3, 3}}), pass(data, reader, status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(-1, reader.itemHash->findItemNumber("-1@c"));
  EXPECT_EQ(-1, reader.itemHash->findItemNumber("-1@"));
}

TEST_F(TransactionTest, DataWithoutItems) {
  // Rows, but none with an item: no transaction, and the first pass finds no item.
  VEKATrainingData data = basket({{"1", nullptr}, {"2", ""}, {nullptr, "x"}});
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  EXPECT_TRUE(pass(data, reader, status).empty());
  EXPECT_EQ(0, status);
  VEKMsg::resetMessage();
  VEKAItemStatistics statistics(status, data, reader, 0, 0);
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8110, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, statistics.itemTableSize);

  // A table without rows: the record source refuses to open it (with its own message).
  VEKATrainingData empty = basket({}, "EMPTY");
  VEKATransactionReader second(status, empty, 0, 0, 0, nullptr, 0, nullptr);
  EXPECT_TRUE(pass(empty, second, status).empty());
  EXPECT_EQ(-2, status);
}

TEST_F(TransactionTest, DemoLimitHoldsForEveryPass) {
  std::vector<Row> rows;
  static const char* const ids[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
  for (const char* id : ids)
    rows.push_back({id, "x"});
  VEKATrainingData data = basket(rows);
  for (long limit : {0L, 1L << 20}) {
    SCOPED_TRACE(limit);
    short status = 1;
    VEKATransactionReader reader(status, data, 0, 5, 0, nullptr, 0, nullptr);
    reader.holdLimit = limit;
    const std::vector<Seen> first = pass(data, reader, status);
    EXPECT_EQ(5u, first.size());
    // The five are held, and the pass that the limit ended gave the source back; or the source
    // left open by the limit reopens.
    EXPECT_EQ(limit != 0 ? 5 : 0, reader.held ? reader.held->count() : 0);
    if (limit != 0) {
      EXPECT_EQ(VEK_CLOSED, data.cursor->getState());
    }
    EXPECT_EQ(first, pass(data, reader, status));
    EXPECT_EQ(5, lastDemoCount);
    EXPECT_EQ(0, status);
  }
}

TEST_F(TransactionTest, FilteredTransactionsAreSkipped) {
  VEKATrainingData data = basket({{"1", "a"}, {"1", "b"}, {"2", "b"}, {"3", "c"}, {"3", "a"}});
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(3u, pass(data, reader, status).size()); // numbers a 1, b 2, c 3
  VEKAItemBitmap keep(3); // items 1 and 3 pass; 3 lies beyond the bitmap
  keep.set(1);
  EXPECT_EQ((std::vector<Seen>{{{1}, 1, 1}, {{1}, 3, 3}}), pass(data, reader, status, &keep));
  EXPECT_EQ(5, lastRawTotal);
  EXPECT_EQ(2, lastKeptTotal);
}

TEST_F(TransactionTest, TimeValuesOfTheDateFormats) {
  struct Case {
    long format;
    const char* id;
    long time;
  } cases[] = {
      {VEKA_DATE_SIMPLE_INTEGER, "1234abc", 1234},
      {VEKA_DATE_SIMPLE_INTEGER, "x", 0},
      {VEKA_DATE_SIMPLE_INTEGER, "99999999999", INT32_MAX},
      {VEKA_DATE_YYDDD, "98-001", 35795}, // 1461 x 24 + 365 x 2 + 1
      {VEKA_DATE_YYDDD, "98.001", 35795},
      {VEKA_DATE_YYDDD, "98001", 0},  // too short
      {VEKA_DATE_YYMMDD, "9602", 0},  // too short
      {VEKA_DATE_YYMMDD, "961301", 0}, // no month 13
      {VEKA_DATE_YYMMDD, "960001", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.time, VEKATransactionScanner::timeOf(c.id, c.format));
  }
  auto day = [](const char* id) { return VEKATransactionScanner::timeOf(id, VEKA_DATE_YYMMDD); };
  EXPECT_EQ(1, day("960301") - day("960229")); // leap year
  EXPECT_EQ(2, day("960301") - day("960228"));
  EXPECT_EQ(1, day("960201") - day("960131"));
  EXPECT_EQ(1, day("970301") - day("970228"));
  EXPECT_EQ(1, day("970101") - day("961231"));
}

TEST_F(TransactionTest, TimesFromTheIdsOfATable) {
  const std::vector<Row> rows = {{"960228", "a"}, {"960301", "b"}, {"960301", "c"}, {"960305", "a"}};
  VEKATrainingData data = basket(rows);
  short status = 1;
  VEKATransactionReader dated(status, data, 0, 0, VEKA_DATE_YYMMDD, nullptr, 0, nullptr);
  const long first = VEKATransactionScanner::timeOf("960228", VEKA_DATE_YYMMDD);
  EXPECT_EQ((std::vector<Seen>{{{1}, 1, first}, {{2, 3}, 2, first + 2}, {{1}, 3, first + 6}}),
            pass(data, dated, status));
  VEKATransactionReader running(status, data, 0, 0, VEKA_DATE_NONE, nullptr, 0, nullptr);
  EXPECT_EQ((std::vector<Seen>{{{1}, 1, 1}, {{2, 3}, 2, 2}, {{1}, 3, 3}}), pass(data, running, status));
}

TEST_F(TransactionTest, ItemStatisticsOfTheBasket) {
  VEKATrainingData data = basket(kReaderBasket);
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  VEKAItemStatistics s(status, data, reader, 0, 0);
  ASSERT_EQ(0, status);
  EXPECT_EQ(5, s.transactionCount);
  EXPECT_EQ(5, s.finalTransactionCount);
  EXPECT_EQ(5, s.customerCount);
  EXPECT_EQ(3, reader.itemHash->dataItemCount);
  EXPECT_EQ(3, s.maxTransactionLength);
  EXPECT_EQ(3, s.maxRawTransactionLength);
  EXPECT_DOUBLE_EQ(2.4, s.averageTransactionLength);
  EXPECT_DOUBLE_EQ(2.4, s.averageRawTransactionLength);
  EXPECT_EQ(1, s.maxTransactionsPerCustomer);
  EXPECT_DOUBLE_EQ(1.0, s.averageTransactionsPerCustomer);
  EXPECT_EQ(4, s.itemTableSize); // trimmed to the last counted item
  EXPECT_EQ((std::vector<long>{0, 4, 4, 4}), s.itemCounts);
  EXPECT_EQ(3, s.occurringItemCount);
  EXPECT_EQ(112 + 4 * 4, s.memorySize);
  EXPECT_EQ(-1, s.frequentItemCount);
  s.countFrequentItems(4);
  EXPECT_EQ(3, s.frequentItemCount);
  s.countFrequentItems(5);
  EXPECT_EQ(0, s.frequentItemCount);

  // Every transaction is its own customer: customer mode counts the same.
  VEKAItemStatistics c(status, data, reader, 1, 0);
  EXPECT_EQ(s.itemCounts, c.itemCounts);
  EXPECT_EQ(s.itemCounts, c.itemTransactionCounts);
  EXPECT_EQ(112 + 3 * 4 * 4, c.memorySize);
}

TEST_F(TransactionTest, PairCountTable) {
  VEKATrainingData data = basket(kReaderBasket);
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  for (long requested : {1000L, 1024L}) {
    VEKAItemStatistics s(status, data, reader, 0, requested);
    EXPECT_EQ(1024, s.pairSlotCount);
    EXPECT_EQ(112 + 4 * 4 + 4 * 1024, s.memorySize);
  }
  VEKAItemStatistics s(status, data, reader, 0, 1000);
  EXPECT_EQ(((1 << 10) ^ 2) & 1023, s.pairSlot(1, 2));
  EXPECT_EQ(3, s.pairCount(1, 2)); // A B in transactions 1, 2 and 5
  // (1, 3) and (2, 3) share slot 3 of 1024: a slot bounds the pairs it holds from above.
  EXPECT_EQ(3, s.pairSlot(2, 3));
  EXPECT_EQ(6, s.pairCount(1, 3));
  EXPECT_EQ(0, s.pairCount(3, 1));
  VEKAItemStatistics none(status, data, reader, 0, 0);
  EXPECT_EQ(0, none.pairSlotCount);
  EXPECT_EQ(0, none.pairCount(1, 2));
}

TEST_F(TransactionTest, ItemTablesGrowByTheLargestItem) {
  VEKATrainingData data = basket({});
  std::string rows;
  for (int i = 0; i < 1500; ++i)
    rows += "('1','i" + std::to_string(i) + "'),";
  run("INSERT INTO BASKET VALUES " + rows + "('2','i1499')");
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  VEKAItemStatistics s(status, data, reader, 0, 0);
  ASSERT_EQ(0, status);
  EXPECT_EQ(1501, s.itemTableSize);
  EXPECT_EQ(2, s.itemCounts[1500]);
  EXPECT_EQ(1500, s.occurringItemCount);
  EXPECT_EQ(1500, s.maxTransactionLength);
}

TEST_F(TransactionTest, TaxonomyExpandsTransactions) {
  VEKATrainingData data = basket({{"1", "apple"}, {"1", "bread"}, {"2", "pear"}, {"3", "milk"}});
  PathList paths({pathOf("PRODUCTS", 0, 0, {{"apple", "fruit"}, {"pear", "fruit"}, {"bread", "bakery"}}),
                  pathOf("CATEGORIES", 1, 0, {{"fruit", "food"}, {"bakery", "food"}})});
  data.taxonomyPaths = &paths.paths;
  data.taxonomyPresent = 1;
  short status = 1;
  VEKATransactionReader reader(status, data, 1, 0, 0, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  ASSERT_NE(nullptr, reader.getTaxonomy());
  EXPECT_EQ(0, reader.itemLevel);
  EXPECT_EQ(1, reader.taxonomyBuilt);
  // The data items first (apple 1, bread 2, pear 3, milk 4), then the categories.
  EXPECT_EQ(4, reader.itemHash->dataItemCount);
  EXPECT_EQ(1, reader.itemHash->findItemNumber("0@apple"));
  EXPECT_EQ(5, reader.itemHash->findItemNumber("1@fruit"));
  EXPECT_EQ(6, reader.itemHash->findItemNumber("1@bakery"));
  EXPECT_EQ(7, reader.itemHash->findItemNumber("2@food"));
  EXPECT_EQ((std::vector<Seen>{{{1, 2, 5, 6, 7}, 1, 1}, {{3, 5, 7}, 2, 2}, {{4}, 3, 3}}),
            pass(data, reader, status));

  // With a replacement table each item stands for its flat list; an item with an empty list goes.
  VEKAItemBitmap included(8);
  for (long i : {1, 2, 5, 7})
    included.set(i);
  VEKAFlatTaxonomy flat;
  flat.build(*reader.getTaxonomy(), &included);
  EXPECT_EQ((std::vector<Seen>{{{1, 2, 5, 7}, 1, 1}, {{5, 7}, 2, 2}}), pass(data, reader, status, nullptr, &flat));

  VEKAItemStatistics s(status, data, reader, 0, 0);
  ASSERT_EQ(0, status);
  EXPECT_EQ(5, s.maxTransactionLength);
  EXPECT_EQ(2, s.maxRawTransactionLength);
  EXPECT_DOUBLE_EQ(3.0, s.averageTransactionLength);
  EXPECT_DOUBLE_EQ(4.0 / 3.0, s.averageRawTransactionLength);
  EXPECT_EQ(2, s.itemCounts[7]);
}

TEST_F(TransactionTest, TaxonomyThatAddsNothingOrDataWithoutItems) {
  VEKATrainingData data = basket({{"1", "apple"}});
  PathList paths({pathOf("PRODUCTS", 0, 0, {{"kiwi", "fruit"}})});
  data.taxonomyPaths = &paths.paths;
  data.taxonomyPresent = 1;
  short status = 1;
  VEKMsg::resetMessage();
  VEKATransactionReader reader(status, data, 1, 0, 0, nullptr, 0, nullptr);
  EXPECT_EQ(0, status);
  EXPECT_EQ(8111, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(1, VEKMsg::getLastErrorType());
  EXPECT_EQ(1u, pass(data, reader, status).size());

  VEKATrainingData empty = basket({{"1", nullptr}}, "NOITEMS");
  empty.taxonomyPaths = &paths.paths;
  empty.taxonomyPresent = 1;
  VEKATransactionReader none(status, empty, 1, 0, 0, nullptr, 0, nullptr);
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8110, VEKMsg::getLastMessageNumber());
}

TEST_F(TransactionTest, TaxonomyCycleEndsConstruction) {
  VEKATrainingData data = basket({{"1", "apple"}});
  PathList paths({pathOf("DEPTS", 0, 1, {{"apple", "A"}, {"A", "B"}, {"B", "A"}})});
  data.taxonomyPaths = &paths.paths;
  data.taxonomyPresent = 1;
  short status = 0;
  VEKATransactionReader reader(status, data, 1, 0, 0, nullptr, 0, nullptr);
  EXPECT_EQ(-2, status);
  EXPECT_EQ(8109, VEKMsg::getLastMessageNumber());
}

TEST_F(TransactionTest, ReservedFileNamesAreRemoved) {
  TempDir dir("vekassocreader");
  ASSERT_FALSE(dir.path.empty());
  VEKATrainingData data = basket(kReaderBasket);
  short status = 1;
  {
    VEKATransactionReader reader(status, data, 0, 0, 0, dir.path.c_str(), 100, nullptr);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0u, reader.cacheFileName.rfind(dir.path + "/", 0));
    EXPECT_EQ(0u, reader.workFileName.rfind(dir.path + "/", 0));
    EXPECT_EQ(2u, dir.files().size());
    EXPECT_EQ(5u, pass(data, reader, status).size());
    EXPECT_EQ(1, reader.cacheComplete);
    const std::string first = reader.cacheFileName;
    reader.restartCache(1, dir.path.c_str());
    EXPECT_EQ(0, reader.cacheComplete);
    EXPECT_NE(first, reader.cacheFileName);
    EXPECT_EQ(2u, dir.files().size());
  }
  EXPECT_EQ(0u, dir.files().size());

  VEKATransactionReader plain(status, data, 0, 0, 0, nullptr, 0, nullptr);
  EXPECT_TRUE(plain.cacheFileName.empty());
  EXPECT_TRUE(plain.workFileName.empty());
}

TEST_F(TransactionTest, SourceFailingPartWayEndsThePass) {
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += std::string(i > 0 ? "," : "") + "('" + std::to_string(i) + "','x')";
  VEKATrainingData data = basket({});
  run("INSERT INTO BASKET VALUES " + many + ",('bad','y')");
  ASSERT_EQ(0, sources.back()->setWhereClause("CAST(CASE WHEN TID = 'bad' THEN 'x' ELSE '1' END AS INTEGER) = 1"));
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  const std::vector<Seen> seen = pass(data, reader, status);
  EXPECT_EQ(-2, status);
  EXPECT_GT(seen.size(), 0u);
  VEKAItemStatistics s(status, data, reader, 0, 0);
  EXPECT_EQ(-2, status);
  EXPECT_TRUE(s.itemCounts.empty());
}

TEST_F(TransactionTest, MissingFieldsOrSource) {
  VEKATrainingData data = basket(kReaderBasket);
  data.itemIdField = "NOSUCH";
  short status = 0;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  VEKATransactionCache cache(status, data, reader, nullptr, 0, nullptr, 0, 0);
  EXPECT_EQ(-2, status);
  VEKATrainingData none;
  VEKATransactionCache nothing(status, none, reader, nullptr, 0, nullptr, 0, 0);
  EXPECT_EQ(-2, status);
}

TEST_F(TransactionTest, FixedWidthIdsAndItems) {
  // Values of CHAR columns group and name items by their text without the padding blanks.
  run("CREATE TABLE FIXED (TID CHAR(4), ITEM CHAR(3))");
  run("INSERT INTO FIXED VALUES ('1', 'A'), ('1', 'B'), ('22', 'A'), ('22', 'AB')");
  const VEKATrainingData data = transactionsOf("FIXED");
  short status = 1;
  VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
  EXPECT_EQ((std::vector<Seen>{{{1, 2}, 1, 1}, {{1, 3}, 2, 2}}), pass(data, reader, status));
  EXPECT_EQ(3, reader.itemHash->itemCount);
  char** keys = reader.itemHash->newNameTable();
  VEKAStringArrayOwner owner;
  owner.set(keys, 4);
  EXPECT_EQ((std::vector<std::string>{"-1@A", "-1@B", "-1@AB"}),
            (std::vector<std::string>{keys[1], keys[2], keys[3]}));
}

// ---- transactions held in memory ---------------------------------------------------------------

TEST_F(TransactionTest, HeldTransactionsServeEveryLaterPassAlike) {
  // Dated ids, a missing item, a repeated item and a taxonomy: every kind of pass over the held
  // transactions must deliver what the same pass over the table delivers.
  VEKATrainingData data = basket({{"960228", "apple"},
                                  {"960228", "bread"},
                                  {"960228", "apple"},
                                  {"960301", nullptr},
                                  {"960301", "pear"},
                                  {"960305", "milk"},
                                  {"960305", "bread"}});
  PathList paths({pathOf("PRODUCTS", 0, 0, {{"apple", "fruit"}, {"pear", "fruit"}, {"bread", "bakery"}}),
                  pathOf("CATEGORIES", 1, 0, {{"fruit", "food"}, {"bakery", "food"}})});
  data.taxonomyPaths = &paths.paths;
  data.taxonomyPresent = 1;
  short status = 1;
  VEKATransactionReader table(status, data, 1, 0, VEKA_DATE_YYMMDD, nullptr, 0, nullptr);
  VEKATransactionReader memory(status, data, 1, 0, VEKA_DATE_YYMMDD, nullptr, 0, nullptr);
  ASSERT_EQ(0, status);
  memory.holdLimit = 1 << 20;

  VEKAItemBitmap included(8);
  for (long i : {1, 2, 5, 7})
    included.set(i);
  VEKAFlatTaxonomy flat;
  flat.build(*table.getTaxonomy(), &included);
  VEKAItemBitmap keep(8);
  for (long i : {2, 3, 6})
    keep.set(i);
  struct Kind {
    const char* name;
    const VEKAItemBitmap* filter;
    const VEKAFlatTaxonomy* replacement;
  } kinds[] = {{"expanded", nullptr, nullptr}, {"filtered", &keep, nullptr}, {"replaced", nullptr, &flat}};
  std::vector<std::vector<Seen>> want;
  std::vector<long> raw, kept;
  for (const Kind& k : kinds) {
    want.push_back(pass(data, table, status, k.filter, k.replacement));
    raw.push_back(lastRawTotal);
    kept.push_back(lastKeptTotal);
  }
  ASSERT_EQ(0, status);
  VEKAItemStatistics fromTable(status, data, table, 0, 16);

  // The first complete pass fills the store: 5 items (as read, before expansion), 3 transactions.
  EXPECT_EQ(nullptr, memory.held);
  EXPECT_EQ(want[0], pass(data, memory, status));
  ASSERT_NE(nullptr, memory.held);
  EXPECT_EQ(3, memory.held->count());
  EXPECT_EQ(5 * 4 + 3 * 12, memory.heldBytes());
  // From here on the table is not read: emptying it changes nothing.
  run("DELETE FROM BASKET");
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    EXPECT_EQ(want[i], pass(data, memory, status, kinds[i].filter, kinds[i].replacement));
    EXPECT_EQ(0, status);
    EXPECT_EQ(raw[i], lastRawTotal);
    EXPECT_EQ(kept[i], lastKeptTotal);
  }
  VEKAItemStatistics fromMemory(status, data, memory, 0, 16);
  ASSERT_EQ(0, status);
  EXPECT_EQ(fromTable.itemCounts, fromMemory.itemCounts);
  EXPECT_EQ(fromTable.pairCounts, fromMemory.pairCounts);
  EXPECT_EQ(fromTable.maxRawTransactionLength, fromMemory.maxRawTransactionLength);
  EXPECT_DOUBLE_EQ(fromTable.averageRawTransactionLength, fromMemory.averageRawTransactionLength);
  // The table itself is empty now.
  pass(data, table, status);
  EXPECT_EQ(-2, status);

  // Marks work on a held transaction as on one read.
  VEKATransactionCache marked(status, data, memory, nullptr, 8, nullptr, 0, 0);
  VEKATransaction* first = marked.next(status);
  ASSERT_NE(nullptr, first);
  VEKAItemset appleFood(0, 0);
  appleFood.addItem(1);
  appleFood.addItem(7);
  EXPECT_TRUE(first->contains(appleFood));
  VEKAItemset pear(0, 0);
  pear.addItem(3);
  EXPECT_FALSE(first->contains(pear));
  EXPECT_TRUE(marked.next(status)->contains(pear));
}

TEST_F(TransactionTest, PassesReadTheTableWhenNothingIsHeld) {
  // Without room, with too little room, or after a pass that stopped part-way, the next pass reads
  // the table again and sees a row added in between.
  struct Case {
    const char* name;
    long limit;
    bool stopEarly;
    bool heldAfterAddition;
  } cases[] = {{"no room", 0, false, false},
               {"too little room", 20, false, false},
               {"stopped part-way", 1 << 20, true, true}};
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "BASKET" + std::to_string(++table);
    VEKATrainingData data = basket(kReaderBasket, name);
    short status = 1;
    VEKATransactionReader reader(status, data, 0, 0, 0, nullptr, 0, nullptr);
    reader.holdLimit = c.limit;
    if (c.stopEarly) {
      VEKATransactionCache cache(status, data, reader, nullptr, 0, nullptr, 0, 0);
      ASSERT_NE(nullptr, cache.next(status));
    } else {
      EXPECT_EQ(5u, pass(data, reader, status).size());
    }
    EXPECT_EQ(nullptr, reader.held);
    EXPECT_EQ(0, reader.heldBytes());
    run("INSERT INTO " + name + " VALUES ('6', 'A')");
    EXPECT_EQ(6u, pass(data, reader, status).size());
    EXPECT_EQ(c.heldAfterAddition, reader.held != nullptr);
  }
}

TEST(HeldTransactionsTest, ManyTransactionsComeBackAsAddedAfterGrowingAndTrimming) {
  // Enough items and transactions for the tables to grow several times; an empty transaction
  // and one longer than the first room among them.
  VEKAHeldTransactions held;
  VEKATransaction in(8);
  long items = 0;
  for (long t = 0; t < 3000; ++t) {
    in.clearItems();
    const long n = t == 7 ? 5000 : t % 13;
    for (long k = 0; k < n; ++k)
      in.addItem(t + 3 * k);
    in.lastCountedId = t / 2;
    in.time = -t;
    ASSERT_TRUE(held.add(in));
    items += n;
  }
  held.trim();
  EXPECT_EQ(3000, held.count());
  EXPECT_EQ(items * 4 + 3000 * 12, held.bytes());
  VEKATransaction out(1);
  for (long t = 0; t < 3000; ++t) {
    held.load(t, out);
    const long n = t == 7 ? 5000 : t % 13;
    ASSERT_EQ(n, out.length()) << t;
    for (long k = 0; k < n; ++k)
      ASSERT_EQ(t + 3 * k, out.itemData()[k]) << t << "," << k;
    EXPECT_EQ(t / 2, out.lastCountedId);
    EXPECT_EQ(-t, out.time);
  }
}

TEST(HeldTransactionsTest, ItemsAndNumbersComeBackAsAddedWhicheverFormKeepsThem) {
  // The held tables start in their small form (16-bit items, running numbers unwritten) and leave
  // it at the first transaction that does not fit; what comes back must not show where that was.
  struct Case {
    const char* name;
    long wideAt;     // the transaction whose last item passes 16 bits (-1: none)
    long negativeAt; // the transaction whose first item is negative (-1: none)
    long offAt;      // the transaction whose number is not the running one (-1: none)
    long timeOffAt;  // the transaction whose time alone is not the running number (-1: none)
    bool narrowAfter;
    bool runningAfter;
    bool reversed = false; // the odd transaction's items come in descending order
  };
  const Case cases[] = {
      {"small throughout", -1, -1, -1, -1, true, true},
      {"wide item first", 0, -1, -1, -1, false, true},
      {"wide item midway", 1500, -1, -1, -1, false, true},
      {"wide item last", 2999, -1, -1, -1, false, true},
      {"negative item midway", -1, 700, -1, -1, false, true},
      {"number off first", -1, -1, 0, -1, true, false},
      {"number off midway", -1, -1, 1200, -1, true, false},
      {"time off last", -1, -1, -1, 2999, true, false},
      {"both leave midway", 900, -1, 901, -1, false, false},
      {"wide item first of descending ones", 1500, -1, -1, -1, false, true, true},
      {"negative item last of descending ones", -1, 700, -1, -1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto itemsOf = [&](long t) {
      std::vector<long> items;
      const long n = t % 7;
      for (long k = 0; k < n; ++k)
        items.push_back(t % 600 + 100 * k);
      if (t == c.negativeAt)
        items.insert(items.begin(), -5);
      if (t == c.wideAt)
        items.push_back(65536 + t);
      if (c.reversed && (t == c.wideAt || t == c.negativeAt))
        std::reverse(items.begin(), items.end());
      return items;
    };
    // After the number leaves the running ones, later transactions keep running from there.
    auto numberOf = [&](long t) { return c.offAt >= 0 && t >= c.offAt ? t + 10 : t + 1; };
    auto timeOf = [&](long t) { return t == c.timeOffAt ? -3 : numberOf(t); };
    VEKAHeldTransactions held;
    VEKATransaction in(8);
    long items = 0;
    for (long t = 0; t < 3000; ++t) {
      in.clearItems();
      for (long x : itemsOf(t))
        in.addItem(x);
      in.lastCountedId = numberOf(t);
      in.time = timeOf(t);
      ASSERT_TRUE(held.add(in));
      items += in.length();
    }
    held.trim();
    EXPECT_EQ(c.narrowAfter, held.narrowItems());
    EXPECT_EQ(c.runningAfter, held.runningNumbers());
    EXPECT_EQ(items * 4 + 3000 * 12, held.bytes());
    VEKATransaction out(1);
    for (long t = 0; t < 3000; ++t) {
      held.load(t, out);
      const std::vector<long> expected = itemsOf(t);
      ASSERT_EQ(expected, std::vector<long>(out.itemData(), out.itemData() + out.length())) << t;
      ASSERT_EQ(numberOf(t), out.lastCountedId) << t;
      ASSERT_EQ(timeOf(t), out.time) << t;
    }
  }
}
