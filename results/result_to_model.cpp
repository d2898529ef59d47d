// Headed models made from mining results: the result writes its PMML model into memory, the text
// becomes the model's PMML, and the header information (name, type, PMML version, mining fields,
// clusters, rules) is taken from the result itself instead of a scan of the text it wrote. This is
// the one place where the results build a stored model.
#include <algorithm>
#include <exception>
#include <ostream>
#include <string>

#include "common/xml_ostream.h"
#include "results/association_result.h"
#include "results/classification_result.h"
#include "results/clustering_result.h"
#include "results/prediction_result.h"
#include "results/model/headed_model.h"
#include "results/model/model_diagnostics.h"

namespace {

//! Appends one data-field entry per field, last index first, with the field's usage indicator.
template <class F>
void appendMiningFields(std::vector<VEKPMMLFieldInfo>& out, const VEKArray<F*>* fields, const VEKArray<long>* usage,
                        const char* kind, bool numeric) {
  if (!fields || !usage) {
    vekModelTrace(4, std::string("no ") + kind + " fields found");
    return;
  }
  for (long i = fields->count - 1; i >= 0; --i) {
    VEKPMMLFieldInfo entry;
    const F* field = fields->items[i];
    entry.name = VEKString(field && field->getName() ? field->getName() : "");
    entry.fieldKind = numeric ? 1 : (field ? field->getFieldType() : 0);
    entry.usage = static_cast<int32_t>(usage->get(i));
    if (vekModelTraceActive(4))
      vekModelTrace(4, std::string("found ") + kind + " mining field, name=" + entry.name.c_str() +
                           ", usage type=" + std::to_string(entry.usage));
    out.push_back(std::move(entry));
  }
}

//! Whether the converter reads every ASCII byte as the same character.
bool readsASCIIAsItself(UConverter* converter) {
  if (converter == nullptr)
    return false;
  const UConverterType type = ucnv_getType(converter);
  return type == UCNV_UTF8 || type == UCNV_LATIN_1 || type == UCNV_US_ASCII;
}

}  // namespace

// The constructors that call this run no destructor when it throws (memory that ran out while the text
// was written): what the model holds is freed before the exception goes on.
short VEKHeadedModel::savePMMLFromResult(VEKDResult* result) try {
  if (useEncoding(VEKString(""), true) < 0)
    return -2;
  // The name comes first: the header it gives is made in front of the compressed text, which then
  // becomes the stored model where it was written.
  if (!info.modelName) {
    vekModelTrace(4, "Allocated memory for model name");
    info.modelName = std::make_unique<VEKString>(result->getName() ? result->getName() : "");
  }
  UConverter* converter = getConverter();
  if (converter != nullptr)
    setName(*info.modelName, *converter);
  // The text is converted, compacted and compressed as it is written, through buffers of a fixed
  // size: a model text of hundreds of megabytes is never held whole, in any encoding.
  VEKPMMLDeflater deflater(static_cast<size_t>(headerLengthForName()));
  // A model this system builds is held to no bound but the largest text of a stored model (and the
  // bound an administrator sets): its text is never held whole while it is written.
  const int64_t limit = vekMaxPMMLBytes() / 2;
  // The kernel's status check between pieces; a stop breaks the sink, so that nothing more is
  // converted or compressed, and gives the text up, so that the writers, which look at its status
  // between parts, stop (walking the rest of a large tree's nodes took a second on a busy machine).
  const VEKModelWriteWatch::Check check = VEKModelWriteWatch::check();
  short stopped = 0;
  struct WriteStopped {};
  VEKUXMLostream* writer = nullptr; // while the result writes its text
  const auto giveUp = [&writer] {
    if (writer != nullptr)
      writer->stop();
  };
  // The compressor's threads may be a second and more behind the text on a busy machine: the check
  // is also made while the text waits for them.
  if (check != nullptr)
    deflater.watch([&stopped, check] { return (stopped = check()) < 0; });
  VEKPMMLTextSink sink(modelConverter, static_cast<size_t>(limit), [&](const uint8_t* bytes, size_t n) {
    try {
      deflater.feed(bytes, n);
    } catch (const VEKDeflateStopped&) {
      giveUp();
      throw;
    }
    if (check != nullptr && (stopped = check()) < 0) {
      giveUp();
      throw WriteStopped();
    }
  });
  // The sink takes out every line break and blank before a tag: the association result's itemsets
  // and rules, most of the text, need not write them in the first place where the code page reads
  // those characters (and "<") as ASCII does.
  auto* association = dynamic_cast<VEKDAssociationResult*>(result);
  if (association != nullptr && !readsASCIIAsItself(modelConverter))
    association = nullptr;
  if (association != nullptr)
    association->setTagsRunTogether(true);
  struct Restore {
    VEKDAssociationResult* association;
    ~Restore() {
      if (association != nullptr)
        association->setTagsRunTogether(false);
    }
  } restore{association};
  // A text that could not be passed on whole is no model: the stream only marks itself bad, so the
  // sink's failure is asked for, and memory that ran out on the way (here or on a compressor thread)
  // is thrown as every failed allocation is, before the model holds anything of the text. Threads of
  // the compressor that could not be started end its stream; that is raised when it is framed.
  const auto throwWriteFailure = [&sink] {
    if (const std::exception_ptr failure = sink.writeFailure())
      std::rethrow_exception(failure);
  };
  {
    std::ostream text(&sink);
    text.precision(16);
    VEKUXMLostream out(text);
    vekModelTrace(4, "save VEKResult to stream");
    const long numberBefore = VEKMsg::getLastMessageNumber();
    const short severityBefore = VEKMsg::getLastErrorType();
    writer = &out;
    const short written = result->writeResultXML(out);
    writer = nullptr;
    if (stopped < 0)
      return stopped;
    throwWriteFailure();
    // A writer that refused the result with an error of its own (a number that is not finite,
    // say) has said why: that message is the call's. Only a failure without a word gets 1818.
    const bool toldWhy = VEKMsg::getLastErrorType() < 0 &&
                         (VEKMsg::getLastMessageNumber() != numberBefore || severityBefore >= 0);
    if (written < 0)
      return toldWhy ? written : vekModelRaise(this, 1818);
    out.flushPendingStuff(0);
  }
  sink.finish();
  if (stopped < 0)
    return stopped;
  throwWriteFailure();
  // The bound on the text holds for the text with its line breaks and indentation.
  const size_t leftOut = association != nullptr ? association->bytesLeftOut() : 0;
  if (short rc = checkWrittenText(sink.writtenBytes() + leftOut, sink.conversionError()))
    return rc;

  vekModelTrace(4, "get trival information");
  info.pmmlVersion = 2.0;
  info.modelType = result->getResultType();
  setModelType(static_cast<int16_t>(info.modelType));
  vekModelTrace(4, "get numeric mining fields");
  appendMiningFields(info.dataFields, result->getNumericFields(), result->getNumericIndicators(), "numeric", true);
  vekModelTrace(4, "get categorcial mining fields");
  appendMiningFields(info.dataFields, result->getCategoricalFields(), result->getCategoricalIndicators(), "categorical",
                     false);
  vekModelTrace(4, "finished reading from VEKResult");
  // The header takes the name from the header information, which must be complete by now: the
  // text is not there to be scanned.
  headerInfoComplete = 1;
  try {
    deflater.finish();
  } catch (const VEKDeflateStopped&) {
    return stopped;
  }
  if (createHeadedModel(deflater) < 0)
    return -13;
  pivPMMLEncoded.reset();
  joined.clear();
  bytesAsRead = false;
  return 0;
} catch (...) {
  freeBuffers();
  throw;
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                               const VEKString& codepage, VEKDClusteringResult* result)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc < 0)
    return;
  vekModelTrace(3, "Reading from Clustering Result");
  const VEKArray<VEKDCluster*>* clusters = result->getFinalPassClusters();
  info.numberOfClusters = clusters ? clusters->count : 0;
  for (int32_t i = 0; clusters && i < clusters->count; ++i) {
    const VEKDCluster* c = clusters->items[i];
    info.clusterNames.push_back(c && c->getName() ? std::make_unique<VEKString>(c->getName()) : nullptr);
  }
  rc = savePMMLFromResult(result);
  if (info.modelType >= 10 && info.modelType <= 15)
    info.clusteringModelClass =
        std::make_unique<VEKString>(info.modelType <= 12 ? "distributionBased" : "centerBased");
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                               const VEKString& codepage, VEKDAssociationResult* result)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc < 0)
    return;
  vekModelTrace(3, "Reading from Association Result");
  info.numberOfRules = result->getRules() ? result->getRules()->count : 0;
  rc = savePMMLFromResult(result);
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                               const VEKString& codepage, VEKDPredictionResult* result)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc < 0)
    return;
  vekModelTrace(3, "Reading from Prediction Result");
  rc = savePMMLFromResult(result);
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                               const VEKString& codepage, VEKDClassificationResult* result)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc < 0)
    return;
  const char* target = result->getClassFieldName();
  vekModelTrace(3, std::string("Reading from Classification Result, target field=") + (target ? target : ""));
  info.targetField = std::make_unique<VEKString>(target ? target : "");
  errorRate = result->getErrorRate();
  info.costRate = result->getCostRate();
  rc = savePMMLFromResult(result);
}
