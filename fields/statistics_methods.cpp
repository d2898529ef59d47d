// The passes of a statistics-gathering filter and the hand-over of its statistics to the statistics
// set and the transport between tasks. A discrete field that turns continuous while it is counted
// moves to the continuous array at once; the cached item pointers are refreshed after every change
// of an array, because a growing array moves its items.
#include "fields/statistics_methods.h"

#include "fields/field.h"
#include "fields/field_statistics.h"
#include "fields/numeric_field.h"
#include "common/statistics_exchange.h"

namespace {

// A set built through the transport, or null with rc negative (-2 when the transport gave no set
// and no status).
VEKStatisticsExchange* buildSet(VEKStatisticsTransport& transport,
                                const VEKArray<VEKNumericField*>* continuous,
                                const VEKArray<VEKField*>* discrete, short& rc) {
  rc = 0;
  VEKStatisticsExchange* set = transport.createSet(rc, continuous, discrete);
  if (set != nullptr && rc >= 0)
    return set;
  transport.deleteSet(set);
  if (rc >= 0)
    rc = -2;
  return nullptr;
}

} // namespace

// ---- transport registry -------------------------------------------------------------------------

std::atomic<VEKStatisticsTransport*> VEKStatisticsTransport::cvTransport{nullptr};

void VEKStatisticsTransport::setTransport(VEKStatisticsTransport* transport) {
  cvTransport.store(transport);
}

VEKStatisticsTransport* VEKStatisticsTransport::getTransport() { return cvTransport.load(); }

// ---- construction and fields --------------------------------------------------------------------

VEKStatisticsMethods::VEKStatisticsMethods()
    : ivEnabled(1), ivFieldsSet(0), ivContinuousFields(nullptr), ivContinuousItems(nullptr),
      ivContinuousCount(0), ivDiscreteFields(nullptr), ivDiscreteItems(nullptr),
      ivDiscreteCount(0), ivKeepStatistics(0), ivFinal(0), ivPasses(0) {}

VEKStatisticsMethods::VEKStatisticsMethods(const VEKStatisticsMethods& other)
    : ivEnabled(other.ivEnabled), ivFieldsSet(other.ivFieldsSet), ivContinuousFields(nullptr),
      ivContinuousItems(nullptr), ivContinuousCount(0), ivDiscreteFields(nullptr),
      ivDiscreteItems(nullptr), ivDiscreteCount(0), ivKeepStatistics(other.ivKeepStatistics),
      ivFinal(other.ivFinal), ivPasses(other.ivPasses) {
  copyArrays(other);
}

VEKStatisticsMethods& VEKStatisticsMethods::operator=(const VEKStatisticsMethods& other) {
  if (this == &other)
    return *this;
  deleteArrays();
  ivEnabled = other.ivEnabled;
  ivFieldsSet = other.ivFieldsSet;
  ivKeepStatistics = other.ivKeepStatistics;
  ivFinal = other.ivFinal;
  ivPasses = other.ivPasses;
  copyArrays(other);
  return *this;
}

VEKStatisticsMethods::~VEKStatisticsMethods() { deleteArrays(); }

void VEKStatisticsMethods::refreshItemCaches() {
  ivContinuousItems = ivContinuousFields != nullptr ? ivContinuousFields->items : nullptr;
  ivContinuousCount = ivContinuousFields != nullptr ? ivContinuousFields->getCount() : 0;
  ivDiscreteItems = ivDiscreteFields != nullptr ? ivDiscreteFields->items : nullptr;
  ivDiscreteCount = ivDiscreteFields != nullptr ? ivDiscreteFields->getCount() : 0;
}

void VEKStatisticsMethods::deleteArrays() {
  delete ivContinuousFields;
  delete ivDiscreteFields;
  ivContinuousFields = nullptr;
  ivDiscreteFields = nullptr;
  refreshItemCaches();
}

void VEKStatisticsMethods::copyArrays(const VEKStatisticsMethods& other) {
  ivContinuousFields = other.copyContinuousFields();
  ivDiscreteFields = other.copyDiscreteFields();
  refreshItemCaches();
}

// An array handed in again is the one already held: it stays.
void VEKStatisticsMethods::setFields(VEKArray<VEKNumericField*>* continuous,
                                     VEKArray<VEKField*>* discrete) {
  if (continuous != ivContinuousFields)
    delete ivContinuousFields;
  if (discrete != ivDiscreteFields)
    delete ivDiscreteFields;
  ivContinuousFields = continuous;
  ivDiscreteFields = discrete;
  refreshItemCaches();
  ivFieldsSet = 1;
}

VEKArray<VEKNumericField*>* VEKStatisticsMethods::copyContinuousFields() const {
  if (ivContinuousFields == nullptr)
    return nullptr;
  return new VEKArray<VEKNumericField*>(*ivContinuousFields);
}

VEKArray<VEKField*>* VEKStatisticsMethods::copyDiscreteFields() const {
  if (ivDiscreteFields == nullptr)
    return nullptr;
  return new VEKArray<VEKField*>(*ivDiscreteFields);
}

// ---- passes -------------------------------------------------------------------------------------

void VEKStatisticsMethods::startPass() {
  if (!ivEnabled)
    return;
  if (ivContinuousCount == 0 && ivDiscreteCount == 0) {
    ivEnabled = 0; // nothing to gather: records pass untouched from now on
    return;
  }
  ivPasses = 0;
  ivFinal = 0;
  if (!ivKeepStatistics)
    createStatistics();
}

void VEKStatisticsMethods::createStatistics() {
  for (long i = 0; i < ivContinuousCount; ++i)
    if (ivContinuousItems[i] != nullptr)
      ivContinuousItems[i]->initContStatistics();
  for (long i = 0; i < ivDiscreteCount; ++i)
    if (ivDiscreteItems[i] != nullptr)
      ivDiscreteItems[i]->initStatistics();
}

void VEKStatisticsMethods::updatePass() {
  if (!ivEnabled || ivFinal)
    return;
  if (ivPasses == 0)
    countRecord();
  else
    putThroughHistograms();
}

// The continuous fields come first: a field that turns continuous while its discrete value is
// counted has this record in its new continuous statistics already and must not count it twice.
void VEKStatisticsMethods::countRecord() {
  for (long i = 0; i < ivContinuousCount; ++i)
    if (ivContinuousItems[i] != nullptr)
      ivContinuousItems[i]->updateContStatistics();
  countDiscreteValues();
}

void VEKStatisticsMethods::countDiscreteValues() {
  long i = 0;
  while (i < ivDiscreteCount) {
    VEKField* field = ivDiscreteItems[i];
    int becameContinuous = 0;
    if (field != nullptr)
      field->updateDiscrStatistics(becameContinuous);
    if (becameContinuous && field->isNumericField()) {
      ivDiscreteFields->remove(i); // the next field moves down to position i
      appendContinuous(field->castNumeric());
      continue;
    }
    ++i;
  }
}

void VEKStatisticsMethods::putThroughHistograms() {
  for (long i = 0; i < ivContinuousCount; ++i)
    if (ivContinuousItems[i] != nullptr)
      ivContinuousItems[i]->updateStatistics();
}

void VEKStatisticsMethods::endPass() {
  if (!ivEnabled || ivFinal)
    return;
  ++ivPasses;
  if (ivPasses == 1)
    completeFirstPass();
  if (ivContinuousCount == 0)
    ivFinal = 1;
  else if (ivPasses >= 2)
    ivFinal = completeHistograms();
}

void VEKStatisticsMethods::completeFirstPass() {
  for (long i = 0; i < ivContinuousCount; ++i)
    if (ivContinuousItems[i] != nullptr)
      ivContinuousItems[i]->completeContStatistics();
  for (long i = 0; i < ivDiscreteCount; ++i)
    if (ivDiscreteItems[i] != nullptr)
      ivDiscreteItems[i]->completeDiscrStatistics();
}

// Every field completes its histogram, also after one that asks for another pass.
int VEKStatisticsMethods::completeHistograms() {
  int allComplete = 1;
  for (long i = 0; i < ivContinuousCount; ++i)
    if (ivContinuousItems[i] != nullptr && ivContinuousItems[i]->getContStatisticsState() != 1)
      allComplete = 0;
  return allComplete;
}

// ---- state --------------------------------------------------------------------------------------

// Before the first pass the statistics are usable only when they came from elsewhere (kept or
// applied): no field still undecided between discrete and continuous, and every continuous field
// with statistics whose histogram takes values.
int VEKStatisticsMethods::statisticsAvailable() const {
  if (ivPasses >= 1)
    return 1;
  for (long i = 0; i < ivDiscreteCount; ++i)
    if (ivDiscreteItems[i] != nullptr && ivDiscreteItems[i]->getFieldType() == VEK_FT_NUMERIC)
      return 0;
  if (ivContinuousFields == nullptr)
    return 1;
  for (long i = 0; i < ivContinuousCount; ++i) {
    const VEKNumericField* field = ivContinuousItems[i];
    if (field == nullptr)
      continue;
    const VEKContinuousStatistics* statistics = field->getContStatistics();
    if (statistics == nullptr || !statistics->isHistogramActive())
      return 0;
  }
  return 1;
}

int VEKStatisticsMethods::statisticsFinal() const {
  if (ivPasses > 0 || ivContinuousFields == nullptr)
    return 1;
  for (long i = 0; i < ivContinuousCount; ++i)
    if (ivContinuousItems[i] != nullptr && ivContinuousItems[i]->outsideShareTooHigh())
      return 0;
  return 1;
}

// ---- moving fields between the arrays -----------------------------------------------------------

void VEKStatisticsMethods::appendContinuous(VEKNumericField* field) {
  if (ivContinuousFields == nullptr)
    ivContinuousFields = new VEKArray<VEKNumericField*>(nullptr, 2);
  ivContinuousFields->add(field);
  refreshItemCaches();
}

void VEKStatisticsMethods::clearFinalIfPending(const VEKNumericField* field) {
  const VEKContinuousStatistics* statistics = field->getContStatistics();
  if (ivFinal && statistics != nullptr && !statistics->isHistogramComplete())
    ivFinal = 0;
}

long VEKStatisticsMethods::moveContinuousFields() {
  const long countAtStart = ivDiscreteCount;
  long i = 0;
  while (i < ivDiscreteCount) {
    VEKField* field = ivDiscreteItems[i];
    if (field != nullptr && field->getFieldType() == VEK_FT_CONTINUOUS && field->isNumericField()) {
      ivDiscreteFields->remove(i);
      appendContinuous(field->castNumeric());
      clearFinalIfPending(field->castNumeric());
      continue;
    }
    ++i;
  }
  return countAtStart;
}

// Only a numeric field can hold continuous statistics; anything else would be read as one later.
short VEKStatisticsMethods::addContinuousField(VEKField* field) {
  if (field == nullptr || !field->isNumericField())
    return -2;
  long position = ivDiscreteFields != nullptr ? ivDiscreteFields->find(field) : -1;
  if (position >= 0)
    ivDiscreteFields->remove(position);
  appendContinuous(field->castNumeric());
  clearFinalIfPending(field->castNumeric());
  return 0;
}

// ---- statistics of other tasks ------------------------------------------------------------------
// Without a registered transport the process is the only task: receiving gives no set, sending
// fails with -2, the exchange and the one-argument hook report 0 and the two-argument hook -2, as
// the single-process transport answers them.

VEKStatisticsExchange* VEKStatisticsMethods::receiveStatistics(long a, long b, long c) {
  VEKStatisticsTransport* transport = VEKStatisticsTransport::getTransport();
  if (transport == nullptr)
    return nullptr;
  short rc = 0;
  VEKStatisticsExchange* set = buildSet(*transport, ivContinuousFields, ivDiscreteFields, rc);
  if (set == nullptr)
    return nullptr;
  if (transport->mergeFromTask(*set, a, b, c) < 0) {
    transport->deleteSet(set);
    return nullptr;
  }
  return set;
}

short VEKStatisticsMethods::sendStatistics(long a) {
  VEKStatisticsTransport* transport = VEKStatisticsTransport::getTransport();
  if (transport == nullptr)
    return -2;
  short rc = 0;
  VEKStatisticsExchange* set = buildSet(*transport, ivContinuousFields, ivDiscreteFields, rc);
  if (set == nullptr)
    return rc;
  rc = transport->sendToTask(*set, a);
  transport->deleteSet(set);
  return rc;
}

short VEKStatisticsMethods::exchangeStatistics(long a, long b, long c) {
  VEKStatisticsTransport* transport = VEKStatisticsTransport::getTransport();
  if (transport == nullptr)
    return 0;
  short rc = 0;
  VEKStatisticsExchange* set = buildSet(*transport, ivContinuousFields, ivDiscreteFields, rc);
  if (set == nullptr)
    return rc;
  rc = transport->exchange(*set, a, b, c);
  transport->deleteSet(set);
  return rc;
}

short VEKStatisticsMethods::raiseTransportMessage(long a, long b) {
  VEKStatisticsTransport* transport = VEKStatisticsTransport::getTransport();
  return transport != nullptr ? transport->raiseTransportMessage(a, b) : -2;
}

short VEKStatisticsMethods::transportStatus(long a) {
  VEKStatisticsTransport* transport = VEKStatisticsTransport::getTransport();
  return transport != nullptr ? transport->transportStatus(a) : 0;
}

// Without a transport no set can be read, so nothing is copied.
short VEKStatisticsMethods::applyStatistics(VEKStatisticsExchange* set) {
  VEKStatisticsTransport* transport = VEKStatisticsTransport::getTransport();
  if (transport == nullptr || set == nullptr)
    return -2;
  short rc = transport->copyToFields(*set, ivContinuousFields, ivDiscreteFields);
  if (rc >= 0)
    moveContinuousFields();
  return rc;
}
