// The scan of one counting pass with its progress reports and cancel checks.
#include "kernels/assoc/transaction_feed.h"

#include <cmath>

#include "common/component.h"
#include "common/message.h"
#include "kernels/assoc/kernel_settings.h"

namespace {
// The granularity of the progress rows when the reporter leaves it unset.
constexpr double defaultProgressStep = 0.01;
} // namespace

VEKACacheFeed::VEKACacheFeed(const VEKATrainingData& data, VEKATransactionReader& reader,
                           unsigned char customerMode)
    : data(data), reader(reader), customerMode(customerMode) {}

void VEKACacheFeed::open(short& status, const VEKAFlatTaxonomy* replacement, long markLength,
                         const VEKAItemBitmap* filter) {
  status = 0;
  cache.reset(new VEKATransactionCache(status, data, reader, replacement, markLength, filter, 0,
                                       customerMode));
  if (status < 0)
    cache.reset();
}

VEKATransaction* VEKACacheFeed::next(short& status) {
  if (!cache) {
    status = -2;
    return nullptr;
  }
  return cache->next(status);
}

bool vekACancelled(short& status, const VEKAStatusReporter& reporter) {
  if (reporter.cancelState != 1)
    return false;
  // A stop for a row the call lost is no cancel: that row's message fails the call.
  VEKMsg::raiseStop(VEK_COMP_KERNEL, 8114);
  status = -2;
  return true;
}

bool vekAReportStage(short& status, VEKAStatusReporter& reporter, long message, double base,
                     double span, double progress, double lastProgress) {
  reporter.message = message;
  reporter.base = base;
  reporter.span = span;
  reporter.report(progress);
  reporter.lastProgress = lastProgress;
  return vekACancelled(status, reporter);
}

double vekAScanTransactions(short& status, VEKATransactionFeed& feed,
                            const VEKAFlatTaxonomy* replacement, long markLength,
                            const VEKAItemBitmap* filter, VEKAStatusReporter& reporter,
                            long transactions, const std::function<void(VEKATransaction&)>& visit) {
  status = 0;
  feed.open(status, replacement, markLength, filter);
  if (status < 0) {
    feed.close();
    return 0.0;
  }
  reporter.message = 8107;
  const double step = reporter.step > 0.0 ? reporter.step : defaultProgressStep;
  const double perTransaction = transactions > 0 ? 1.0 / static_cast<double>(transactions) : 0.0;
  long count = 0;
  long items = 0;
  while (VEKATransaction* t = feed.next(status)) {
    ++count;
    const double x =
        std::floor(perTransaction * static_cast<double>(count) * reporter.span / step) * step +
        reporter.base;
    // A row per step of progress; between two, the cheap check (a pass over few long transactions
    // with many candidates takes long per step), counted by items: a transaction of thirty items
    // meets thousands of candidates where one of four meets a few.
    const uint32_t length = static_cast<uint32_t>(t->length() > 0 ? t->length() : 1);
    if (x > reporter.lastProgress || reporter.statusPoll.due(length)) {
      if (x > reporter.lastProgress)
        reporter.report(x);
      else
        reporter.poll(x);
      if (vekACancelled(status, reporter)) {
        feed.close();
        return 0.0;
      }
    }
    reporter.lastProgress = x > reporter.lastProgress ? x : reporter.lastProgress;
    items += t->length();
    visit(*t);
  }
  feed.close();
  return count > 0 ? static_cast<double>(items) / static_cast<double>(count) : 0.0;
}
