// The association kernel's driver: settings, the first pass over the training data, item names and
// item constraints, the minimum support, the passes and the rule stage, and the hand-over of the
// itemsets, item names and rules into the association result and a headed model. Every object of
// a run is held by an owner, so that each way out frees what was made.
#include "kernels/assoc/kernel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <unicode/ucnv.h>
#include <vector>

#include "common/message.h"
#include "kernels/assoc/item_constraints.h"
#include "kernels/assoc/item_names.h"
#include "kernels/assoc/item_statistics.h"
#include "kernels/assoc/kernel_settings.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/result_stage.h"
#include "kernels/assoc/taxonomy.h"
#include "kernels/assoc/transaction_feed.h"
#include "kernels/assoc/transaction_reader.h"
#include "params/assoc_parameters.h"
#include "results/model/headed_model.h"

namespace {

short raise(short severity, long number) {
  if (VEKMsg::instanceExists())
    VEKMsg::getInstance().iexception(severity, VEK_COMP_KERNEL, number);
  return -2;
}

// The array of base-class pointers the result takes, made from the kernel's own (which is deleted;
// the elements move over).
template <class Base, class Derived>
VEKArray<Base*>* toBaseArray(VEKArray<Derived*>* derived) {
  std::unique_ptr<VEKArray<Derived*>> from(derived);
  auto* to = new VEKArray<Base*>(nullptr, from != nullptr ? from->count : 2);
  for (long i = 0; from != nullptr && i < from->count; ++i)
    to->add(from->get(i));
  return to;
}

// Transactions, or customers in customer mode: what supports are counted in.
long unitCount(const VEKAKernelParameters& parameters, const VEKAItemStatistics& statistics) {
  return parameters.customerMode ? statistics.customerCount : statistics.transactionCount;
}

// The phases of the run, written once as the progress table's kernel information.
const long kPhases[] = {8100, 8101, 8102};

class KernelRun {
public:
  KernelRun(VEKAssocSeqPatParameters& parameters, VEKCallType callType)
      : assoc(parameters), callType(callType), data(vekATrainingData(parameters)), rules(1024) {}

  short run(VEKHeadedModel** model);

private:
  // Reports progress with message, then checks for a cancel request (8114, -2).
  bool stopped(short& status, double progress, long message) {
    reporter.message = message;
    reporter.report(progress);
    return vekACancelled(status, reporter);
  }
  short readItems();
  void buildConstraints();
  short fillResult();

  VEKAssocSeqPatParameters& assoc;
  VEKCallType callType;
  VEKATrainingData data;
  VEKAKernelParameters parameters;
  VEKAKernelOptions options;
  VEKAStatusReporter reporter;
  VEKARuleList rules;
  std::unique_ptr<VEKATransactionReader> reader;
  std::unique_ptr<VEKAPassHitStatistics> passStatistics;
  std::unique_ptr<VEKAItemStatistics> itemStatistics;
  std::unique_ptr<VEKAMappedNumName> names;
  std::unique_ptr<VEKAConstraintList> constraintList;
  std::unique_ptr<VEKAItemConstraints> constraintItems;
  std::unique_ptr<VEKAHashTree> largeTree;
  std::unique_ptr<VEKAItemsetList> itemsets;
};

short KernelRun::run(VEKHeadedModel** model) {
  short status = 0;
  const VEKKernelInfo info{kPhases, 3, 0, -1};
  status = VEKMsg::instanceExists() ? VEKMsg::getInstance().iwriteKernelInfo(info) : -2;
  if (status < 0)
    return status;
  if ((status = vekAReadKernelSettings(parameters, options, assoc)) < 0)
    return status;

  reporter.phase = 8100;
  if (stopped(status, 0.1, 0) || stopped(status, 0.1, 8103))
    return status;
  if ((status = readItems()) < 0)
    return status;
  if (stopped(status, 0.8, 8105))
    return status;
  const long n = unitCount(parameters, *itemStatistics);
  if (n == 0)
    return raise(-2, 8049);

  names = std::make_unique<VEKAMappedNumName>(status, options.nameMapping, *reader->itemHash,
                                              assoc.getNameMappings(), assoc.getNmpHierarchyLevels(),
                                              data.taxonomyPaths != nullptr ? data.taxonomyPaths->count : 0,
                                              options.showItemIds);
  if (status < 0)
    return status;
  buildConstraints();
  if (stopped(status, 1.0, 8105))
    return status;
  if ((status = vekADeriveMinSupport(parameters, *itemStatistics)) < 0)
    return status;

  reporter.phase = 8101;
  if (stopped(status, 0.0, 8104))
    return status;
  itemStatistics->countFrequentItems(parameters.minSupportCount);
  itemStatistics->supportBase = n;
  if (stopped(status, 0.0, 8106))
    return status;

  VEKAHashTree* tree = nullptr;
  VEKAItemsetList* list = nullptr;
  long largeCount = 0;
  status = vekAMineRules(rules, *reader, parameters, options, *itemStatistics, *passStatistics, reporter, data,
                         names.get(), tree, list, largeCount);
  largeTree.reset(tree);
  itemsets.reset(list);
  if (status < 0)
    return status;

  reporter.message = 8108;
  vekAReportAfterPasses(reporter, 0.0);
  if (itemsets->liveCount() < 1)
    raise(0, 8112);
  if (rules.rules->count == 0)
    raise(0, 8113);
  if ((status = fillResult()) < 0)
    return status;
  vekAReportAfterPasses(reporter, 1.0);

  VEKDAssociationResult* result = assoc.getResult();
  UErrorCode error = U_ZERO_ERROR;
  const char* converter = ucnv_getName(&VEKString::getDefaultConverter(), &error);
  short made = 0;
  // Writing the rules' text takes seconds: it shows rows, and a cancel then is noted as after the
  // passes (8115, once) while the model is still made.
  static thread_local VEKAStatusReporter* writing = nullptr;
  writing = &reporter;
  VEKModelWriteWatch watch([] {
    if (VEKMsg::pollStatus(-1.0) == VEK_CANCEL_REQUESTED && writing != nullptr && writing->cancelNoted == 0) {
      writing->cancelNoted = 1;
      if (!VEKMsg::stoppedForLostRowAlone())
        raise(0, 8115);
    }
    return short(0);
  });
  *model = new VEKHeadedModel(made, callType, VEKString(result->getName() != nullptr ? result->getName() : ""),
                              VEKString::getDefaultLocale(), VEKString(U_SUCCESS(error) ? converter : ""), result);
  return made < 0 ? made : 0;
}

// Steps of phase 8100 up to the item statistics: the reader, the taxonomy report, the pass
// statistics and the first pass (twice in automatic mode over fewer than two million units).
short KernelRun::readItems() {
  short status = 0;
  const bool automatic = parameters.minSupport == -0.01;
  reader = std::make_unique<VEKATransactionReader>(status, data, options.taxonomy, options.demoLimit,
                                                   options.dateFormat, options.workDirectory.get(),
                                                   automatic ? 100 : 0, nullptr);
  if (status < 0)
    return status;
  // The transactions of the first pass stay in memory for the later ones while they take no more
  // than half of the budget (which the pass loop then has that much less of); larger data is read
  // from the table in every pass.
  reader->holdLimit = parameters.memoryBudget / 2;
  if (stopped(status, 0.3, 8104))
    return status;
  if (options.taxonomy && reader->getTaxonomy() != nullptr)
    reader->getTaxonomy()->writeReport();
  passStatistics = std::make_unique<VEKAPassHitStatistics>(
      options.taxonomy || parameters.itemFilterRatio != 0.0 ? 1 : 0);
  passStatistics->showNegative = parameters.negativeBorder;
  itemStatistics = std::make_unique<VEKAItemStatistics>(status, data, *reader, parameters.customerMode,
                                                        parameters.pairFilterSize);
  if (status < 0)
    return status;
  const long n = unitCount(parameters, *itemStatistics);
  if (automatic && n < 2000000) {
    reader->restartCache(std::max(1L, static_cast<long>(std::floor(n * 0.00005))), options.workDirectory.get());
    itemStatistics.reset();
    itemStatistics = std::make_unique<VEKAItemStatistics>(status, data, *reader, parameters.customerMode,
                                                          parameters.pairFilterSize);
  }
  return status;
}

// The item constraints of the settings and the mode they put the passes in. A recorded item file
// takes the place of the settings' constraints, and no constraints are read from it: the run is
// unconstrained.
void KernelRun::buildConstraints() {
  parameters.constraintMode = 0;
  if (options.itemsPath != nullptr || !options.constraintsPresent || options.itemConstraints == nullptr)
    return;
  constraintList.reset(vekABuildConstraintList(*options.itemConstraints, nullptr, names.get()));
  constraintItems = std::make_unique<VEKAItemConstraints>(*constraintList, names->count + 1, reader->getTaxonomy());
  if (!constraintList->allSingleItems())
    parameters.constraintMode = 3;
  else
    parameters.constraintMode = constraintList->negate ? 2 : 1;
  parameters.constraintList = constraintList.get();
  parameters.constraintItems = constraintItems->items;
}

// Moves counts, itemsets, item values and names and rules into the association result.
short KernelRun::fillResult() {
  VEKDAssociationResult& result = *assoc.getResult();
  const VEKAItemHash& hash = *reader->itemHash;
  result.numberOfTransactions = itemStatistics->transactionCount;
  result.numberOfItems = hash.dataItemCount >= 0 ? hash.dataItemCount : hash.itemCount;
  result.maxNumberOfItemsPerTA = itemStatistics->maxRawTransactionLength;
  result.avgNumberOfItemsPerTA = itemStatistics->averageRawTransactionLength;
  result.minimumSupport = parameters.minSupport;
  result.minimumConfidence = parameters.minConfidence;
  result.lengthLimit = parameters.maxItemsetLength;

  VEKArray<long>* mapping = nullptr;
  long resultItems = 0;
  VEKArray<VEKAItemset*>* sets = itemsets->renumberItems(hash.itemCount + 1, mapping, resultItems);
  std::unique_ptr<VEKArray<long>> map(mapping);
  short status = result.setItemsets(toBaseArray<VEKDAssocItemset>(sets));
  if (status < 0)
    return status;
  itemsets.reset();
  std::unique_ptr<VEKArray<VEKString>> values(hash.newValueArray(*map, resultItems));
  std::unique_ptr<VEKArray<VEKString>> itemNames(names->newNameArray(*map, resultItems));
  if ((status = result.setItems(values.release(), itemNames.release())) < 0)
    return status;
  return result.setRules(toBaseArray<VEKDAssocRule>(rules.release()));
}

} // namespace

short vekADeriveMinSupport(VEKAKernelParameters& parameters, const VEKAItemStatistics& statistics) {
  const long n = unitCount(parameters, statistics);
  if (parameters.minSupportCount > 0) {
    parameters.minSupport = static_cast<double>(parameters.minSupportCount) / static_cast<double>(n);
  } else if (parameters.minSupport > 0.0) {
    // The fraction comes from a percentage; a product such as 0.07 x 100 lands a hair above the
    // whole count it stands for and must not round up to the next one.
    const double product = parameters.minSupport * static_cast<double>(n);
    // Any positive fraction asks for at least one transaction, however far below one it lies.
    const double count = std::max(1.0, std::ceil(product - 1e-9 * std::max(1.0, product)));
    // A fraction far above 1 (the options accept any) asks for more than any count can reach.
    parameters.minSupportCount =
        count >= static_cast<double>(LONG_MAX) ? LONG_MAX : static_cast<long>(count);
  } else {
    std::vector<long> counts;
    for (long i = 0; i < statistics.itemTableSize && i < static_cast<long>(statistics.itemCounts.size()); ++i)
      if (statistics.itemCounts[i] != 0)
        counts.push_back(statistics.itemCounts[i]);
    std::sort(counts.begin(), counts.end(), [](long a, long b) { return a > b; });
    const long c = static_cast<long>(counts.size());
    // Past the end of the non-zero counts the smallest one is taken.
    long position = statistics.itemTableSize > 2000 ? 500 : c / 4;
    if (position > c - 1)
      position = c - 1;
    long count = position >= 0 ? counts[position] : 0;
    if (count < 10)
      count = n <= 10 ? n : 10;
    parameters.minSupportCount = count;
    parameters.minSupport = static_cast<double>(count) / static_cast<double>(n);
  }
  if (parameters.minSupportCount < 1)
    return raise(-2, 8036);
  return 0;
}

short vekAssocSeqPatKernel(VEKAssocSeqPatParameters* parameters, VEKHeadedModel** model, VEKCallType callType) {
  short status = 0;
  {
    KernelRun run(*parameters, callType);
    status = run.run(model);
  }
  // A read ended for a cancel request fails without a word of its own: the cancel is the run's.
  if (status < 0)
    VEKMsg::stopForCancelledRead(VEK_COMP_KERNEL, 8114);
  return status;
}
