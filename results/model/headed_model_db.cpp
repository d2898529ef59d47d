// The headed model and table rows: the constructor that reads the model value of a row named by a
// ModelLocator, and the writers of the stored model and of the PMML text into such a row. The
// large-object transfer quotes the names and binds the key; a failed write keeps the row's model.
#include <string>

#include "common/component.h"
#include "db/database_descr_cs.h"
#include "db/records/lob_handler.h"
#include "results/model/headed_model.h"
#include "results/model/model_diagnostics.h"
#include "xmldoc/model_locator.h"

namespace {

// The trace line about the row a locator names: start, then each label followed by its value.
void traceRow(int level, const char* start, const char* const (&labels)[4], VEKXMLModelLocator* locator) {
  if (!vekModelTraceActive(level) || locator == nullptr)
    return;
  short ignored = 0;
  VEKString values[4] = {locator->getTableName(ignored), locator->getModelCol(ignored), locator->getIdCol(ignored),
                         locator->getId(ignored)};
  std::string line = start;
  for (int i = 0; i < 4; ++i)
    line += std::string(labels[i]) + values[i].c_str();
  vekModelTrace(level, line);
}

const char* const kWriteLabels[4] = {"", ", modelcol=", ", idcol=", ", id="};

} // namespace

short VEKHeadedModel::readLocator(VEKXMLModelLocator* locator, VEKString (&values)[4]) {
  short rc = 0;
  if (locator != nullptr) {
    values[0] = locator->getTableName(rc);
    values[1] = locator->getModelCol(rc);
    values[2] = locator->getIdCol(rc);
    values[3] = locator->getId(rc);
  }
  if (locator == nullptr || rc < 0) {
    exception(-2, VEK_COMP_MODELING, 1804, values[0].c_str(), values[1].c_str(), values[2].c_str(),
              values[3].c_str());
    return -2;
  }
  return 0;
}

VEKHeadedModel::VEKHeadedModel(short& rc, VEKCallType callType, const VEKString& callName,
                               const VEKLocale& locale, const VEKString& codepage, VEKORXDatabaseDescr* db,
                               VEKXMLModelLocator* locator)
    : VEKDMBase(rc, callType, callName, locale, codepage, VEKCallId()), VEKModelContainer(this) {
  if (rc < 0)
    return;
  init(); // the large-object transfer's message becomes the model's
  VEKString values[4];
  traceRow(3, "Reading from DB, Name=", {"", " ModelCol=", " IdCol=", " Id="}, locator);
  if ((rc = readLocator(locator, values)) < 0)
    return;
  VEKORXDatabaseDescrCS* cs = dynamic_cast<VEKORXDatabaseDescrCS*>(db);
  if (cs == nullptr) {
    rc = vekModelRaise(this, 1804, values[0].c_str(), values[1].c_str());
    return;
  }
  VEKDMemData buffer;
  VEKDBLobHandler handler(cs);
  rc = handler.readLOBIntoBuffer(values[0], values[1], values[2], values[3], &buffer, 0);
  if (rc < 0) {
    synchronizeWithKernelError();
    return;
  }
  try {
    long length = buffer.length;
    rc = loadModel(reinterpret_cast<const signed char*>(buffer.data), length, 1); // the container copies
  } catch (...) {
    delete[] buffer.data;
    freeBuffers();
    throw;
  }
  delete[] buffer.data;
}

long VEKHeadedModel::writeRow(VEKORXDatabaseDescr* db, const VEKString (&values)[4], const uint8_t* bytes,
                              long length, VEK_ResultType type) {
  VEKORXDatabaseDescrCS* cs = dynamic_cast<VEKORXDatabaseDescrCS*>(db);
  if (cs == nullptr)
    return vekModelRaise(this, 1804, values[0].c_str(), values[1].c_str());
  VEKDMemData data;
  data.data = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  data.length = length;
  VEKDBLobHandler handler(cs);
  if (handler.writeLOBFromBuffer(values[0], values[1], values[2], values[3], 1, &data, type) < 0) {
    synchronizeWithKernelError();
    return -2;
  }
  return length;
}

long VEKHeadedModel::copyHeadedModelIntoDb(VEKORXDatabaseDescr* db, VEKXMLModelLocator* locator) {
  VEKString values[4];
  traceRow(4, "copy headed model into DB, name=", kWriteLabels, locator);
  short rc = makeStoredForm();
  if (rc < 0)
    return rc;
  init();
  VEK_ResultType type = VEK_RT_NONE;
  if (getType(type) < 0)
    return -2;
  const long total = getHeadedModelLength();
  if (readLocator(locator, values) < 0)
    return -15;
  const uint8_t* block = contiguousModel();
  vekModelTrace(4, block == getHeader() ? "optimized case" : "the hard way");
  return writeRow(db, values, block, total, type);
}

long VEKHeadedModel::copyPMMLIntoDb(VEKORXDatabaseDescr* db, VEKXMLModelLocator* locator) {
  VEKString values[4];
  traceRow(4, "copy PMML into DB, name=", kWriteLabels, locator);
  init();
  // Only a model is stored: a document that is no PMML fails here as it fails to be stored converted.
  int type = 0;
  if (getTypeCode(type) < 0)
    return -12;
  VEKDMemData text;
  if (getPMMLInBuffer(text) < 0)
    return -1;
  if (readLocator(locator, values) < 0)
    return -15;
  return writeRow(db, values, reinterpret_cast<const uint8_t*>(text.data), text.length, VEK_RT_NONE);
}
