// The generic apply body, the open and the fetch. Beyond the plain per-row flow it keeps four rules:
// the final call always releases the context (its arguments arrive null); a call that finds no context
// (the first rows were null) sets one up as a first call does; each call starts with the status
// object and the thread's last message cleared, so one failed row never fails the rows after it; and a
// result is never written past its registered length.
#include "scoring/apply.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/message.h"
#include "common/new_handler.h"
#include "common/string.h"
#include "common/trace.h"
#include "scoring/lob_locator.h"
#include "scoring/result_string.h"
#include "scoring/sql_error.h"

namespace {

// The trace writer when component SCORING traces at level, else null.
std::shared_ptr<VEKTrace> scoringTrace(int level) {
  return VEKTrace::activeFor(level, VEK_COMP_SCORING);
}

void trace(int level, const std::string& text) {
  if (std::shared_ptr<VEKTrace> t = scoringTrace(level))
    t->trace(text.c_str(), VEK_COMP_SCORING, level);
}

VEKContextObject* contextOf(const sqludf_scratchpad* scratchpad) {
  VEKContextObject* context = nullptr;
  std::memcpy(&context, scratchpad->data, sizeof context);
  return context;
}

void setContext(sqludf_scratchpad* scratchpad, VEKContextObject* context) {
  std::memcpy(scratchpad->data, &context, sizeof context);
}

// What one call read through locators; freed at the end of the call. (By value, the row document is
// copied into the context, whose room is reused from row to row.)
struct CallBuffers {
  char* model = nullptr;        // the whole model or its header (locator form)
  char* lobRow = nullptr;       // the row document read through its locator, NUL-terminated
  const char* row = nullptr;    // the row document of the call, NUL-terminated
  ~CallBuffers() {
    delete[] model;
    delete[] lobRow;
  }
};

// Reads the row document of this call into buffers.row: 0, or -2 reported.
short readRow(const VEKApplyInput& input, VEKContextObject* context, CallBuffers& buffers, char* sqlstate,
              char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  if (input.byLocator) {
    long length = 0;
    short rc = VEKGetLobFromLocator(static_cast<const sqludf_locator*>(input.row), sqlstate, message, dbinfo,
                                    routineName, buffers.lobRow, length);
    buffers.row = buffers.lobRow;
    return rc;
  }
  const sqludf_lob* lob = static_cast<const sqludf_lob*>(input.row);
  context->rowText.assign(lob->data, lob->length);
  buffers.row = context->rowText.c_str();
  return 0;
}

// Scores the row with the kernel of the opened model and writes its result string into text;
// scored is false when nothing scores (a library without kernels). The status of the kernel.
short fetchText(VEKContextObject* context, VEKOpenedModel* model, const char* row, std::string& text, bool& scored) {
  scored = false;
  bool detail = context->scoringTraceLevel >= 2;
  if (detail)
    trace(4, row);
  if (vekScoringLibrary() != nullptr && vekScoringLibrary()->scoresNothing)
    return 0;
  if (model == nullptr || model->kernel.fetch == nullptr) {
    vekGenerateSqlVekException(context, 8905, -3);
    return -3;
  }
  short status;
  {
    // The record is the handle's until its next row: it is written out before another call may score.
    std::lock_guard<std::mutex> use(model->inUse);
    const void* record = nullptr;
    status = model->kernel.fetch(model->handle, row, &record);
    status = vekGenerateKernelMessage(context, status, 1);
    if (status < 0) {
      if (detail)
        trace(2, row);
      return status;
    }
    if (model->kernel.recordKind == VEK_RECORD_ASSIGNED_CLUSTER)
      vekModelAssignedClusterWrite(static_cast<const VEKModelAssignedCluster*>(record), text, context->numberTexts);
    else
      vekModelPredictedClassWrite(static_cast<const VEKModelPredictedClass*>(record), text, context->numberTexts);
  }
  scored = true;
  if (detail) {
    if (status == 1) {
      trace(3, row);
      trace(3, text);
    } else {
      trace(4, text);
    }
  }
  return status;
}

// Scores the row with the opened model and copies the result string into result: 0, or negative
// (reported) when the result is null.
short fetchInto(VEKContextObject* context, VEKOpenedModel* model, CallBuffers& buffers, char* result) {
  bool scored = false;
  std::string& text = context->resultText;
  short rc = fetchText(context, model, buffers.row, text, scored);
  if (rc < 0)
    return rc;
  if (!scored)
    return -1;  // nothing scored (a library without kernels): a null result, no error
  // A class id is written up to its first NUL, as a C string: the text holds no NUL of its own.
  const size_t length = text.size();
  if (length > static_cast<size_t>(kVEKApplyResultLength)) {
    std::string needed = std::to_string(length), capacity = std::to_string(kVEKApplyResultLength);
    vekGenerateSqlVekException(context, 8919, -2, needed.c_str(), capacity.c_str(), "");
    return -2;
  }
  std::memcpy(result, text.c_str(), length + 1);
  return 0;
}

// The first call of a statement (or the first with values): reads, opens and scores.
short firstCall(const VEKApplyInput& input, VEKContextObject* context, CallBuffers& buffers, char* result,
                char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, int codePage, const char* routineName,
                VEK_MiningFunction function) {
  const char* modelBytes = nullptr;
  long modelLength = 0;
  if (input.byLocator) {
    short rc = VEKGetLobFromLocator(static_cast<const sqludf_locator*>(input.model), sqlstate, message, dbinfo,
                                    routineName, buffers.model, modelLength);
    if (rc != 0)
      return rc;
    modelBytes = buffers.model;
  } else {
    const sqludf_lob* lob = static_cast<const sqludf_lob*>(input.model);
    modelBytes = lob->data;
    modelLength = lob->length;
  }
  short rc = readRow(input, context, buffers, sqlstate, message, dbinfo, routineName);
  if (rc != 0)
    return rc;
  rc = initializeErrorAndTrace(routineName, context, codePage, nullptr);
  if (rc < 0)
    return rc;
  vekResetCallErrors(context);
  if (vekScoringLibrary() != nullptr && vekScoringLibrary()->scoresNothing)
    return -1;
  VEKOpenedModel* opened = nullptr;
  {
    std::unique_ptr<VEKHeadedModel> headed(new VEKHeadedModel(
        rc, VEK_CALLTYPE_ROUTINE, VEKString(routineName), VEKString::getDefaultLocale(), VEKString::fromInt(codePage),
        reinterpret_cast<const signed char*>(modelBytes), modelLength, 0));
    if (rc < 0) {
      vekReportSQLError(*headed, context->sqlstateTarget, context->messageTarget);
      return rc;
    }
    rc = vekModelOpen(context, *headed, function, buffers.row, nullptr);
    if (rc < 0)
      return rc;
    opened = context->modelCache->lastFilled();
  }
  return fetchInto(context, opened, buffers, result);
}

// A normal call: finds the statement's model by this row's header and scores the row.
short normalCall(const VEKApplyInput& input, VEKContextObject* context, CallBuffers& buffers, char* result,
                 char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, int codePage, const char* routineName) {
  context->setTargets(sqlstate, message);
  short rc = initializeErrorAndTrace(routineName, context, codePage, nullptr);
  if (rc < 0)
    return rc;
  vekResetCallErrors(context);
  if (vekScoringLibrary() != nullptr && vekScoringLibrary()->scoresNothing)
    return -1;
  const unsigned char* header = nullptr;
  long available = 0;
  if (input.byLocator) {
    rc = VEKGetSubstrFromLocator(static_cast<const sqludf_locator*>(input.model), sqlstate, message, dbinfo,
                                 routineName, context->modelCache->getMaxHeaderSize(), buffers.model, available);
    if (rc != 0)
      return rc;
    header = reinterpret_cast<const unsigned char*>(buffers.model);
  } else {
    const sqludf_lob* lob = static_cast<const sqludf_lob*>(input.model);
    header = reinterpret_cast<const unsigned char*>(lob->data);
    available = lob->length;  // a value shorter than the header never matches it
  }
  VEKOpenedModel* opened = context->modelCache->getOpenedModel(header, available);
  if (opened == nullptr) {
    vekGenerateSqlVekException(context, 8916, -2);
    return -2;
  }
  rc = readRow(input, context, buffers, sqlstate, message, dbinfo, routineName);
  if (rc != 0)
    return rc;
  return fetchInto(context, opened, buffers, result);
}

} // namespace

void vekModelGenericApply(const VEKApplyInput& input, char* result, const short* modelIndicator,
                          const short* rowIndicator, short* resultIndicator, char* sqlstate, char* message,
                          sqludf_scratchpad* scratchpad, const sqludf_call_type* callType,
                          const sqludf_dbinfo* dbinfo, const char* routineName, VEK_MiningFunction function) {
  VEKNewHandler guard;
  int codePage = vekCCSIDFromDBINFO(dbinfo);
  *resultIndicator = 0;
  result[0] = 0;
  CallBuffers buffers;
  VEKContextObject* context = contextOf(scratchpad);
  bool outOfMemory = false;
  try {
    if (*callType == SQLUDF_FINAL_CALL) {
      // The final call passes null arguments: it releases the context whatever they are.
      if (context != nullptr) {
        context->setTargets(sqlstate, message);
        delete context;
        setContext(scratchpad, nullptr);
      }
      *resultIndicator = -1;
      return;
    }
    if (*modelIndicator < 0 || *rowIndicator < 0) {
      *resultIndicator = -1;
      return;
    }
    short rc;
    if (context == nullptr) {
      context = new VEKContextObject(sqlstate, message);
      setContext(scratchpad, context);
      rc = firstCall(input, context, buffers, result, sqlstate, message, dbinfo, codePage, routineName, function);
    } else {
      rc = normalCall(input, context, buffers, result, sqlstate, message, dbinfo, codePage, routineName);
    }
    if (rc < 0) {
      *resultIndicator = -1;
      result[0] = 0;
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // Memory ran out during the call: whatever the code that met it made of it (another message, a
  // warning, a row scored without what could not be allocated), the row fails as out of memory.
  if (outOfMemory || guard.allocationFailed()) {
    *resultIndicator = -1;
    result[0] = 0;
    vekReportOutOfMemory(sqlstate, message);
  }
}

short vekModelOpen(VEKContextObject* context, VEKHeadedModel& model, VEK_MiningFunction function, const char* row,
                   void* modelLocator) {
  if (scoringTrace(2) != nullptr) {
    VEKDMemData text;
    if (model.getPMMLInBuffer(text) >= 0 && text.data != nullptr)
      trace(3, std::string(text.data, static_cast<size_t>(text.length)));
  }
  long headerLength = model.getHeaderLength();
  if (headerLength < 1) {
    vekGenerateSqlVekException(context, 8914, -2);
    return -2;
  }
  trace(4, "Model Header Length: " + std::to_string(headerLength));
  VEKDMemData headed;
  VEK_ResultType type = VEK_RT_NONE;
  short rc = model.getHeadedModelInBuffer(headed);
  if (rc >= 0)
    rc = model.getType(type);
  trace(4, "Model Type Code: " + std::to_string(type));
  const VEKScoringLibrary* library = vekScoringLibrary();
  VEKScoringKernel kernel{};
  const bool opens = rc >= 0 && vekServesMiningFunction(function) && vekFindScoringKernel(type, kernel);
  const auto* stored = reinterpret_cast<const unsigned char*>(headed.data);
  VEKOpenedModel::StoredKey key;
  // Another call site of this thread holds the same model open (a query that groups by the scoring
  // expression calls it once per row and again per group): its kernel scores this call site's rows too.
  if (opens && stored != nullptr && headed.length >= headerLength) {
    key = VEKOpenedModel::storedKey(stored, headed.length,
                                    VEKString::getConverterName(VEKString::getDefaultConverter()).c_str());
    if (VEKOpenedModel* open = VEKOpenedModel::takeShared(stored, key)) {
      trace(4, "The model is open already");
      context->modelCache->addOpenedModel(open);
      ++context->openedModelCount;
      return 0;
    }
  }
  VEKDMemData pmml;
  // The kernel parses the text once; it goes as soon as the kernel has its document.
  if (rc >= 0)
    rc = model.getPMMLUTF16BEForOneParse(pmml);
  if (rc < 0) {
    vekReportSQLError(model, context->sqlstateTarget, context->messageTarget);
    return rc;
  }
  if (headed.data == nullptr || headed.length < headerLength) {
    vekGenerateSqlVekException(context, 8914, -2);
    return -2;
  }
  VEKLangContext language;
  language.converter = VEKString::createConverter(VEKString::getConverterName(VEKString::getDefaultConverter()));
  language.isUTF16BE = 1;
  std::unique_ptr<VEKOpenedModel> opened(new VEKOpenedModel(
      type, reinterpret_cast<const unsigned char*>(headed.data), static_cast<int>(headerLength), language, modelLocator));
  trace(4, "Now calling kernel open function");
  short status;
  if (opens) {
    opened->kernel = kernel;
    status = kernel.open(pmml, row, &opened->getLangContext(), &opened->handle);
    status = vekGenerateKernelMessage(context, status, 0);
  } else {
    // Every refusal names its reason: a model of another kind, or an apply this library does not serve.
    long number = library == nullptr ? 0
                  : library->specialType != VEK_RT_NONE && type == library->specialType ? library->specialRefusal
                                                                                        : library->refusal;
    if (number != 0)
      vekGenerateSqlVekException(context, number, -2);
    status = -2;
  }
  trace(4, "Kernel open finished (result=" + std::to_string(status) + ")");
  if (status >= 0) {
    // A warning of the open is the statement's own: a model that gave one is not offered.
    if (status == 0)
      opened->offer(key);
    context->modelCache->addOpenedModel(opened.release());
    ++context->openedModelCount;
  }
  return status;
}

short vekModelFetch(VEKContextObject* context, VEKOpenedModel* model, const char* row, char*& resultString) {
  resultString = nullptr;
  std::string text;
  bool scored = false;
  short status = fetchText(context, model, row, text, scored);
  if (status >= 0 && scored) {
    resultString = new char[text.size() + 1];
    std::memcpy(resultString, text.c_str(), text.size() + 1);
  }
  return status;
}
