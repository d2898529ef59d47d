// Fixture of the pass tests: baskets written into a table of a fresh ORX database, read once by the
// transaction reader into real first-pass item statistics, and then fed to the passes either
// through the kernel's cache feed (every pass reads the table again) or, for customers of several
// transactions and injected failures, straight from memory. Items are the numbers 1, 2, ... as
// value texts, entered into the item hash in that order so that item n has the number n.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/message.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/level_trees.h"
#include "kernels/assoc/pass_loop.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "common/tests/test_support.h"
#include "kernels/assoc/tests/basket_feed.h"

namespace assoc_test {

class PassFixture : public AssocOrxTest {
protected:
  //! One run of the passes over baskets with a minimum support count; with customers, the passes
  //! read the baskets from memory with those customer numbers.
  class Run {
  public:
    Run(PassFixture& fixture, const Baskets& given, long minimum, std::vector<long> customers = {})
        : baskets(given), feed(given, customers), parameters() {
      const std::string table = "BASKET" + std::to_string(++fixture.tables);
      fixture.run("CREATE TABLE " + table + " (TID VARCHAR(20), ITEM VARCHAR(20))");
      std::string insert;
      long highest = 0;
      for (size_t b = 0; b < given.size(); ++b)
        for (long x : given[b]) {
          insert += (insert.empty() ? "INSERT INTO " + table + " VALUES " : ", ") + std::string("('") +
                    std::to_string(100000 + b) + "', '" + std::to_string(x) + "')";
          highest = std::max(highest, x);
        }
      if (!insert.empty())
        fixture.run(insert);
      source = fixture.cursor(table, {"TID", "ITEM"});
      data.cursor = source.get();
      data.transactionIdField = "TID";
      data.itemIdField = "ITEM";
      short rc = 0;
      reader.reset(new VEKATransactionReader(rc, data, 0, 0, 0, nullptr, 0, nullptr));
      EXPECT_EQ(rc, 0);
      for (long x = 1; x <= highest; ++x)
        reader->itemHash->getItemNumber(("-1@" + std::to_string(x)).c_str());
      itemStatistics.reset(new VEKAItemStatistics(rc, data, *reader, 0, 0));
      EXPECT_EQ(rc, 0);
      itemStatistics->countFrequentItems(minimum);
      itemStatistics->supportBase = itemStatistics->transactionCount;
      cacheFeed.reset(new VEKACacheFeed(data, *reader, 0));
      if (customers.empty())
        feed.inner = cacheFeed.get();
      parameters.minSupportCount = minimum;
    }
    ~Run() {
      feed.close();
      cacheFeed.reset();
      itemStatistics.reset();
      reader.reset();
      source.reset();
    }

    //! The pass loop over the run; the extra itemsets it returns (the caller owns them).
    VEKAHashTree* passes() {
      VEKAPassData passData;
      passData.feed = &feed;
      passData.itemHashBytes = reader->itemHash->memorySize();
      passData.heldTransactionBytes = heldTransactionBytes;
      passData.projectedLevels = projectedLevels;
      passData.verticalLevels = verticalLevels;
      return vekARunPasses(status, passData, parameters, frequent, *itemStatistics, statistics,
                           reporter, negative);
    }

    Baskets baskets;
    std::unique_ptr<VEKORXDataCursorCS> source;
    VEKATrainingData data;
    std::unique_ptr<VEKATransactionReader> reader;
    std::unique_ptr<VEKAItemStatistics> itemStatistics;
    std::unique_ptr<VEKACacheFeed> cacheFeed;
    TestFeed feed;
    VEKAKernelParameters parameters;
    VEKALevelTrees frequent{260};
    VEKALevelTrees negative{260};
    VEKAPassHitStatistics statistics{1};
    VEKAStatusReporter reporter;
    //! Bytes of transactions the passes are told are held in memory.
    long heldTransactionBytes = 0;
    //! Whether plain levels may be counted from their transactions kept in memory.
    bool projectedLevels = true;
    //! Whether such levels may be counted from the transaction lists of the level before.
    bool verticalLevels = true;
    short status = 0;
  };

  //! A message instance for the thread again (after a test ended the one of the fixture).
  static void restartMessages() {
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
                 &english);
    VEKMsg::resetMessage();
  }

  long tables = 0;
};

//! PassFixture on a call's progress table and a clock that moves a second at every reading: a cancel
//! request written to the table is read by every look, as a call's would be.
class PassCancelFixture : public PassFixture {
protected:
  void SetUp() override {
    PassFixture::SetUp();
    ASSERT_EQ(1, db->DbConnect());
    withProgressTable();
  }
  void TearDown() override {
    // The messages end (their end row) before the database goes.
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    db->DbTerminate();
    PassFixture::TearDown();
  }
  SteppingClock<1000> clock;
};

} // namespace assoc_test
