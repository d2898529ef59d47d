// The call's base part. The status object is the only thing that can fail to come into being; every
// member that reaches it first checks that it is there, so that the caller can still hand back empty
// SQLSTATE and message texts after an out-of-memory construction.
#include "common/dm_base.h"

#include <new>

#include "common/new_handler.h"
#include "common/trace.h"

namespace {

void traceModeling(const char* text, int level) {
  if (std::shared_ptr<VEKTrace> t = VEKTrace::activeFor(level, VEK_COMP_MODELING))
    t->trace(text, VEK_COMP_MODELING, level);
}

} // namespace

VEKDMBase::VEKDMBase(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                     const VEKString& codePage, const VEKCallId& callId)
    : callType(callType), callName(callName), locale(locale), codePage(codePage), callId(callId) {
  // Built from the object's own copies, so the status object sees exactly the identity kept here.
  try {
    status = new VEKDMError(rc, this->callType, this->callName, this->locale, this->codePage, this->callId);
  } catch (const VEKMemoryException&) {
    status = nullptr;
    rc = -2;
  }
}

VEKDMBase::~VEKDMBase() { deleteErrorObject(); }

void failWithoutStatus(short rc, const VEKDMBase& object) {
  if (rc < 0 && object.getExternalMsgId().empty())
    throw std::bad_alloc();
}

long VEKDMBase::getErrorMsgId() const { return status ? status->getErrorMsgId() : 0; }

VEKString VEKDMBase::getExternalMsgId() const {
  VEKString code;
  if (status)
    code = status->getExternalMsgId();
  return code;
}

VEKString VEKDMBase::getErrorMsg() const {
  VEKString text;
  if (status)
    text = status->getErrorMsg();
  return text;
}

UConverter* VEKDMBase::getConverter() const {
  if (!status) {
    traceModeling("VEKDMBase was not initialized successfully\nno VEKDMError instance found", VEKTRC_ALL);
    return nullptr;
  }
  return status->getConverter();
}

UConverter* VEKDMBase::createConverter(const VEKString& codePage, int setDefault) {
  return status ? status->createConverter(codePage, setDefault) : nullptr;
}

short VEKDMBase::deleteConverter(UConverter* converter) {
  return status ? status->deleteConverter(converter) : -2;
}

short VEKDMBase::init() const { return status ? status->init() : -2; }

short VEKDMBase::initStatus(int flag) { return status ? status->initStatus(flag) : -2; }

short VEKDMBase::setTables(const VEKString& errorTable, const VEKString& progressTable,
                           const VEKORXDatabaseDescr* descriptor) {
  if (!status)
    return -2;
  // The status object writes the call's rows through the connection; this object never changes it.
  status->setDatabaseInfo(errorTable, progressTable, const_cast<VEKORXDatabaseDescr*>(descriptor));
  return 0;
}

short VEKDMBase::setExceptionTable(const VEKString& errorTable) {
  if (!status)
    return -2;
  status->setExceptionTable(errorTable);
  return 0;
}

short VEKDMBase::setProgressTable(const VEKString& progressTable) {
  if (!status)
    return -2;
  status->setProgressTable(progressTable);
  return 0;
}

void VEKDMBase::exception(short severity, VEK_Component component, long messageNumber, const char* text1,
                          const char* text2, const char* text3, const char* text4, const char* text5,
                          const char* text6) const {
  if (!status) {
    traceModeling("ERROR: could not initialize the error object...", VEKTRC_MOST);
    return;
  }
  status->exception(severity, component, messageNumber, text1, text2, text3, text4, text5, text6);
}

void VEKDMBase::synchronizeWithKernelError() {
  if (status)
    status->synchronizeWithKernelError();
}

void VEKDMBase::deleteErrorObject() {
  delete status;
  status = nullptr;
}

void VEKDMBase::resetErrorState() {
  if (status)
    status->resetErrorState();
}
