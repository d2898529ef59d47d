// The headed model's lazy members, getters, buffers and file writers. Each form of the model (stored
// bytes, UTF-16BE text, text in the call's code page, header information) is made from the others
// on first demand; a form that failed stays unmade so that the next call tries again.
#include "results/model/headed_model.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/whole_file.h"
#include "results/model/model_diagnostics.h"
#include "xmldoc/dm_logical_data_spec.h"

namespace {

std::string decimal(long v) { return std::to_string(v); }

bool inRange(int type, int low, int high) { return type >= low && type <= high; }

} // namespace

VEKHeadedModel::~VEKHeadedModel() {
  freeBuffers();
  // The line needs memory; a destructor cannot pass on the guard's out-of-memory exception.
  try {
    vekModelTrace(4, "Exiting destructor");
  } catch (...) {
  }
  info.release();
}

void VEKHeadedModel::freeBuffers() {
  if (pivPMMLEncoded)
    vekModelTrace(4, "Deleting pivPMMLEncoded");
  pivPMMLEncoded.reset();
  logicalDataSpec.reset();
  joined.clear();
  if (modelConverter != nullptr)
    deleteConverter(modelConverter);
  modelConverter = nullptr;
}

short VEKHeadedModel::ensureName() { return ensureHeaderInfo(); }

short VEKHeadedModel::ensureText() {
  if (getPMMLText() != nullptr)
    return 0;
  return uncompressPMML() < 0 ? -2 : 0;
}

short VEKHeadedModel::ensureHeaderInfo() {
  if (headerInfoComplete)
    return 0;
  if (ensureText() < 0)
    return -2;
  return parsePMMLHeader();
}

short VEKHeadedModel::encodePMML() {
  if (pivPMMLEncoded)
    return 0;
  if (ensureText() < 0)
    return -2;
  vekModelTrace(4, "Allocated memory for pivPMMLEncoded");
  UConverter* c = getConverter();
  if (c == nullptr)
    return vekModelRaise(this, 1803, getCodepage().c_str());
  // The UTF-16BE text stays: converting back from a code page would lose what it cannot hold.
  const UChar* units = reinterpret_cast<const UChar*>(getPMMLText());
  VEKString text(VEKUTF16BEptr(units), static_cast<unsigned>(VEKModelContainer::getPMMLLength() / 2), *c, 0);
  // The declaration must name the encoding the text is now in, else a reader would take the bytes
  // for the encoding the document was loaded from.
  std::string bytes(text.c_str(), text.length());
  size_t begin = 0, end = 0;
  if (vekFindDeclaredEncoding(bytes, begin, end)) {
    bytes.replace(begin, end - begin, VEKString::getConverterName(*c).c_str());
    text = VEKString(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  pivPMMLEncoded.reset(new VEKString(text));
  return 0;
}

// ---- getters ----

short VEKHeadedModel::typedGetter(bool applies, int& missing) {
  missing = 1;
  if (!applies)
    return 0;
  return ensureHeaderInfo();
}

short VEKHeadedModel::getName(VEKString& name, int& missing) {
  missing = 1;
  if (!info.modelName) {
    short rc = ensureHeaderInfo();
    if (rc < 0)
      return rc;
  }
  if (info.modelName) {
    name = *info.modelName;
    missing = 0;
  }
  return 0;
}

short VEKHeadedModel::getType(VEK_ResultType& type) {
  int code = 0;
  short rc = getTypeCode(code);
  if (rc >= 0)
    type = static_cast<VEK_ResultType>(code);
  return rc;
}

short VEKHeadedModel::getTypeCode(int& type) {
  if (info.modelType == 0) {
    short rc = ensureHeaderInfo();
    if (rc < 0)
      return rc;
  }
  type = info.modelType;
  return 0;
}

short VEKHeadedModel::getPMMLVersion(double& version) {
  short rc = ensureHeaderInfo();
  if (rc < 0)
    return rc;
  version = info.pmmlVersion;
  return 0;
}

short VEKHeadedModel::getErrorRate(double& rate, int& missing) {
  int type = 0;
  short rc = getTypeCode(type);
  if (rc < 0)
    return rc;
  if ((rc = typedGetter(inRange(type, 4, 6), missing)) < 0 || !inRange(type, 4, 6))
    return rc;
  if (errorRate < 0) {
    const long n = info.confusionSize;
    const std::vector<int32_t>& cells = info.confusionCells;
    double diagonal = 0, other = 0;
    if (n > 0 && static_cast<long>(cells.size()) == n * n) {
      for (long i = 0; i < n * n; ++i)
        (i / n == i % n ? diagonal : other) += cells[i];
    }
    // An all-zero matrix has no error rate (it would divide by zero).
    if (n <= 0 || static_cast<long>(cells.size()) != n * n || diagonal + other == 0) {
      vekModelTrace(2, "WARNING: Error rate was requested but is not available");
      return 0;
    }
    errorRate = other * 100 / (other + diagonal);
  }
  rate = errorRate;
  missing = 0;
  return 0;
}

short VEKHeadedModel::getCostRate(double& rate, int& missing) {
  int type = 0;
  short rc = getTypeCode(type);
  if (rc < 0 || (rc = typedGetter(inRange(type, 4, 6), missing)) < 0)
    return rc;
  if (inRange(type, 4, 6) && info.costRate >= 0) {
    rate = info.costRate;
    missing = 0;
  }
  return 0;
}

short VEKHeadedModel::getTargetField(VEKString& field, int& missing) {
  int type = 0;
  short rc = getTypeCode(type);
  bool applies = inRange(type, 4, 9) || inRange(type, 16, 19) || type == 24 || type == 30 || type == 31;
  if (rc < 0 || (rc = typedGetter(applies, missing)) < 0 || !applies)
    return rc;
  if (info.targetField) {
    field = *info.targetField;
    missing = 0;
  } else if (type == 24) {
    return vekModelRaise(this, 1825);
  }
  return 0;
}

short VEKHeadedModel::getNumberOfClusters(long& number, int& missing) {
  int type = 0;
  short rc = getTypeCode(type);
  if (rc < 0 || (rc = typedGetter(inRange(type, 10, 15), missing)) < 0 || !inRange(type, 10, 15))
    return rc;
  if (info.numberOfClusters < 0) {
    vekModelTrace(2, "WARNING: Number of clusters was requested but is not available");
    return vekModelRaise(this, 1821);
  }
  number = info.numberOfClusters;
  missing = 0;
  return 0;
}

short VEKHeadedModel::getClusterName(long clusterId, VEKString& name, int& missing) {
  int type = 0;
  short rc = getTypeCode(type);
  if (rc < 0 || (rc = typedGetter(inRange(type, 10, 15), missing)) < 0 || !inRange(type, 10, 15))
    return rc;
  if (clusterId < 1 || clusterId > info.numberOfClusters) {
    vekModelTrace(2, "WARNING: Name of cluster " + decimal(clusterId) + " was requested but is not available!");
    return vekModelRaise(this, 1822, decimal(clusterId).c_str());
  }
  if (static_cast<long>(info.clusterNames.size()) != info.numberOfClusters)
    return vekModelRaise(this, 1827);
  if (info.clusterNames[static_cast<size_t>(clusterId - 1)]) {
    name = *info.clusterNames[static_cast<size_t>(clusterId - 1)];
    missing = 0;
  }
  return 0;
}

short VEKHeadedModel::getClusteringModelType(VEKString& type, int& missing) {
  int t = 0;
  short rc = getTypeCode(t);
  if (rc < 0 || (rc = typedGetter(inRange(t, 10, 15), missing)) < 0 || !inRange(t, 10, 15))
    return rc;
  if (!info.clusteringModelClass)
    return -2;
  type = *info.clusteringModelClass;
  missing = 0;
  return 0;
}

short VEKHeadedModel::getNumberOfAssocRules(long& number, int& missing) {
  int type = 0;
  short rc = getTypeCode(type);
  if (rc < 0 || (rc = typedGetter(type == 1, missing)) < 0 || type != 1)
    return rc;
  if (info.numberOfRules < 0)
    return vekModelRaise(this, 1823);
  number = info.numberOfRules;
  missing = 0;
  return 0;
}

short VEKHeadedModel::getTask(VEKString& task, int& missing) {
  short rc = typedGetter(true, missing);
  if (rc < 0)
    return rc;
  if (info.task) {
    task = *info.task;
    missing = 0;
  }
  return 0;
}

const std::vector<VEKPMMLFieldInfo>& VEKHeadedModel::getMiningFields(short& rc) {
  rc = ensureHeaderInfo();
  return info.dataFields;
}

short VEKHeadedModel::getLogicalDataSpec(VEKString& xml) {
  short rc = ensureHeaderInfo();
  if (rc < 0)
    return rc;
  if (logicalDataSpec) {
    xml = *logicalDataSpec;
    return 0;
  }
  VEKDMLogicalDataSpec spec(rc, getCallType(), getCallName(), getLocale(), getCodepage(), VEKString());
  if (rc < 0)
    return rc;
  if (spec.parse() < 0)
    return -2;
  // All fields in one pass: added one by one, each would be looked for among those before it.
  std::vector<std::pair<VEKString, long>> fields;
  fields.reserve(info.dataFields.size());
  for (const VEKPMMLFieldInfo& f : info.dataFields) {
    if (f.usage != 0)
      continue;
    long kind = f.fieldKind == VEK_PMML_FIELD_DISCRETE_NUMERIC ? 1 : f.fieldKind;
    fields.emplace_back(f.displayNameFlag == 1 ? f.displayName : f.name, kind);
  }
  // A field the data specification cannot take (a name twice, a kind of neither type) fails the question
  // with the data specification's message, not with an empty answer.
  if ((rc = spec.addDataSpecFields(fields)) < 0) {
    synchronizeWithKernelError();
    return rc;
  }
  VEKString text = spec.buildXml(rc);
  if (rc < 0)
    return rc;
  logicalDataSpec.reset(new VEKString(text));
  xml = text;
  return 0;
}

// ---- the stored form and buffers ----

short VEKHeadedModel::makeStoredForm() {
  if (getHeader() != nullptr && getStoredPMML() == nullptr) {
    if (ensureText() < 0 || compressPMML(0.2, 0) < 0)
      return -10;
  } else if (getHeader() == nullptr && getStoredPMML() == nullptr) {
    if (getPMMLText() != nullptr && createHeadedModel() < 0)
      return -13;
    if (getStoredPMML() == nullptr && compressPMML(0.2, 0) < 0)
      return -10;
  }
  if (getHeader() == nullptr) {
    if (ensureText() < 0)
      return -11;
    if (createHeader(0) < 0)
      return -12;
  }
  return 0;
}

const uint8_t* VEKHeadedModel::contiguousModel() {
  const size_t hl = static_cast<size_t>(VEKModelContainer::getHeaderLength());
  const size_t sl = static_cast<size_t>(VEKModelContainer::getStoredLength());
  const std::vector<uint8_t>& tail = getTrailingBytes();
  if (getHeader() + hl == getStoredPMML() && (tail.empty() || bytesAsRead))
    return getHeader();
  // Header and member lie apart: one joined copy, owned by the model.
  joined.assign(getHeader(), getHeader() + hl);
  joined.insert(joined.end(), getStoredPMML(), getStoredPMML() + sl);
  joined.insert(joined.end(), tail.begin(), tail.end());
  return joined.data();
}

short VEKHeadedModel::getHeadedModelInBuffer(VEKDMemData& out) {
  if (makeStoredForm() < 0)
    return -2;
  out.data = reinterpret_cast<char*>(const_cast<uint8_t*>(contiguousModel()));
  out.length = getHeadedModelLength();
  out.flag = 0;
  return 0;
}

short VEKHeadedModel::getPMMLInBuffer(VEKDMemData& out) {
  if (encodePMML() < 0)
    return -2;
  out.data = const_cast<char*>(pivPMMLEncoded->c_str());
  out.length = static_cast<long>(pivPMMLEncoded->length());
  out.flag = 0;
  return 0;
}

short VEKHeadedModel::getPMMLUTF16BEInBuffer(VEKDMemData& out) {
  if (ensureText() < 0)
    return -2;
  out.data = reinterpret_cast<char*>(const_cast<uint8_t*>(getPMMLText()));
  out.length = static_cast<long>(VEKModelContainer::getPMMLLength());
  out.flag = 0;
  return 0;
}

short VEKHeadedModel::getPMMLUTF16BEForOneParse(VEKDMemData& out) {
  out.release = nullptr;
  out.releaseOwner = nullptr;
  const short rc = getPMMLUTF16BEInBuffer(out);
  if (rc < 0 || getStoredPMML() == nullptr || getCompressionMethod() != VEKModelLayout::kMethodGzip)
    return rc;
  // The text (twice the size of most documents) would otherwise stay beside the document and all
  // that the reader makes of it until the model goes.
  out.release = [](void* owner) {
    auto* model = static_cast<VEKHeadedModel*>(owner);
    model->pivPMMLEncoded.reset();
    model->dropPMMLText();
  };
  out.releaseOwner = this;
  return rc;
}

long VEKHeadedModel::getHeaderLength() {
  if (VEKModelContainer::getHeaderLength() < 0) {
    if (ensureText() < 0)
      return -1;
    if (getStoredPMML() == nullptr && compressPMML(0.2, 0) < 0)
      return -2;
    if (createHeader(0) < 0)
      return -3;
  }
  return static_cast<long>(VEKModelContainer::getHeaderLength());
}

long VEKHeadedModel::getStoredLength() {
  if (VEKModelContainer::getStoredLength() < 0 && createHeadedModel() < 0)
    return -13;
  return static_cast<long>(VEKModelContainer::getStoredLength());
}

long VEKHeadedModel::getPMMLLength() {
  if (encodePMML() < 0)
    return -11;
  return static_cast<long>(pivPMMLEncoded->length());
}

long VEKHeadedModel::getHeadedModelLength() {
  const int64_t hl = VEKModelContainer::getHeaderLength(), sl = VEKModelContainer::getStoredLength();
  if (hl < 0 || sl < 0)
    return -1;
  return static_cast<long>(hl + sl + static_cast<int64_t>(getTrailingBytes().size()));
}

// ---- file writers ----

long VEKHeadedModel::writeFile(const VEKString& fileName, const uint8_t* const* parts, const size_t* sizes,
                               int count) {
  // Written beside the target and renamed over it, so a failed write leaves the old file whole; an
  // output that is no regular file is not replaced.
  const std::vector<const void*> pieces(parts, parts + count);
  long total = 0;
  for (int i = 0; i < count; ++i)
    total += static_cast<long>(sizes[i]);
  if (const int rc = vekReplaceFile(fileName.c_str(), pieces.data(), sizes, count); rc != 0) {
    vekModelRaise(this, 1801, fileName.c_str());
    // -2: nothing could be written; -3: the writing failed
    return rc == -1 ? -2 : rc == -3 ? kNewFileTakenAway : rc == -4 ? kOutputNotTheFileWritten : -3;
  }
  return total;
}

long VEKHeadedModel::copyHeadedModelIntoFile(const VEKString& fileName) {
  vekModelTrace(4, std::string("copy headed model into file=") + fileName.c_str());
  short rc = makeStoredForm();
  if (rc < 0)
    return rc;
  const uint8_t* parts[] = {getHeader(), getStoredPMML(), getTrailingBytes().data()};
  const size_t sizes[] = {static_cast<size_t>(VEKModelContainer::getHeaderLength()),
                          static_cast<size_t>(VEKModelContainer::getStoredLength()), getTrailingBytes().size()};
  return writeFile(fileName, parts, sizes, getTrailingBytes().empty() ? 2 : 3);
}

long VEKHeadedModel::copyPMMLIntoFile(const VEKString& fileName) {
  vekModelTrace(4, std::string("copy PMML into file=") + fileName.c_str());
  // Only a model is written out: a document that is no PMML fails here as it fails to be stored.
  int type = 0;
  if (getTypeCode(type) < 0)
    return -12;
  if (encodePMML() < 0)
    return -11;
  const uint8_t* parts[] = {reinterpret_cast<const uint8_t*>(pivPMMLEncoded->c_str())};
  const size_t sizes[] = {pivPMMLEncoded->length()};
  return writeFile(fileName, parts, sizes, 1);
}
