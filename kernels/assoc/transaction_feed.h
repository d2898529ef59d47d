// How the counting passes read the data and report their progress. Every pass opens the feed anew
// and walks the transactions once; the kernel's feed reads the training data through the
// transaction cache. The scan below makes the progress reports (in steps of the reporter's step,
// mapped into [base, base + span]) and the cancel check that every counting pass makes.
#pragma once

#include <functional>
#include <memory>

#include "kernels/assoc/itemset.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/transaction_reader.h"

struct VEKAStatusReporter;

class VEKATransactionFeed {
public:
  virtual ~VEKATransactionFeed() = default;
  //! Starts a pass: the transactions come expanded by replacement (or as read when null), with
  //! only the items whose bit is set in filter (all when null), and with marks over markLength item
  //! numbers (none for 0). status 0, or negative when the data cannot be read.
  virtual void open(short& status, const VEKAFlatTaxonomy* replacement, long markLength,
                    const VEKAItemBitmap* filter) = 0;
  //! The next transaction of the pass (owned by the feed), or null at its end; status negative on
  //! failure.
  virtual VEKATransaction* next(short& status) = 0;
  //! Ends the pass.
  virtual void close() = 0;
};

//! The kernel's feed: every pass reads the training data anew through a transaction cache.
class VEKACacheFeed : public VEKATransactionFeed {
public:
  //! Passes over data through reader (both must outlive the feed).
  VEKACacheFeed(const VEKATrainingData& data, VEKATransactionReader& reader,
                unsigned char customerMode);
  void open(short& status, const VEKAFlatTaxonomy* replacement, long markLength,
            const VEKAItemBitmap* filter) override;
  VEKATransaction* next(short& status) override;
  void close() override { cache.reset(); }

private:
  const VEKATrainingData& data;
  VEKATransactionReader& reader;
  unsigned char customerMode;
  std::unique_ptr<VEKATransactionCache> cache;
};

//! One pass over feed that calls visit for every transaction, reporting progress i / transactions
//! (i counting the transactions) and stopping on a cancel request (message 8114, status -2).
//! Returns the items per transaction of the pass (0 when none); status negative on failure.
double vekAScanTransactions(short& status, VEKATransactionFeed& feed,
                            const VEKAFlatTaxonomy* replacement, long markLength,
                            const VEKAItemBitmap* filter, VEKAStatusReporter& reporter,
                            long transactions, const std::function<void(VEKATransaction&)>& visit);

//! When the reporter holds a cancel request: message 8114 (when the thread has a message
//! instance), status -2 and true.
bool vekACancelled(short& status, const VEKAStatusReporter& reporter);
//! Sets the reporter's message, base and span, reports progress, sets the last progress and
//! checks for a cancel request as vekACancelled does.
bool vekAReportStage(short& status, VEKAStatusReporter& reporter, long message, double base,
                     double span, double progress, double lastProgress);
