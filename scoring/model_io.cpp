// Model import, export and attributes (see model_io.h). File imports read only below the directory an
// administrator names (VEK_IMPORT_DIR): the name a caller passes is resolved there, with "..",
// symbolic links and anything but a regular file refused, because the database server's own files are
// no business of an SQL caller.
#include "scoring/model_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "common/code_page.h"
#include "common/message.h"
#include "common/new_handler.h"
#include "common/string.h"
#include "results/res_type_check.h"
#include "scoring/context.h"
#include "scoring/kernel_table.h"
#include "scoring/lob_locator.h"
#include "scoring/sql_error.h"

namespace {

constexpr long kMsgOldFormatByLocator = 8807;
constexpr long kMsgCannotOpen = 8906;
constexpr long kMsgNoTemporaryFile = 8907;
constexpr long kMsgVersion = 8911;
constexpr long kMsgEncodingIgnored = 8917;
constexpr long kMsgTooSmall = 8919;
constexpr long kMsgOutsideImportDir = 8921;
constexpr long kMsgNoImportDir = 8922;

// The model kinds each library's check admits, and the mining functions whose kind it tests.
struct Admitted {
  const char* library;
  VEK_MiningFunction function;
  VEK_ResultType types[3];
};
const Admitted kAdmitted[] = {
    {"vekscoreclass", VEK_MF_CLASSIFICATION,
     {VEK_RT_TREE_CLASSIFICATION, VEK_RT_NEURAL_CLASSIFICATION, VEK_RT_LOGISTIC_REGRESSION}},
    {"vekscoreseg", VEK_MF_CLUSTERING, {VEK_RT_DEMOGRAPHIC_CLUSTERING, VEK_RT_NEURAL_CLUSTERING, VEK_RT_NONE}},
    {"vekscoreassoc", VEK_MF_ASSOCIATION, {VEK_RT_ASSOCIATION_RULES, VEK_RT_NONE, VEK_RT_NONE}},
};

const Admitted* admittedOf(const VEKScoringLibrary* library) {
  for (const Admitted& a : kAdmitted)
    if (library != nullptr && std::strcmp(a.library, library->name) == 0)
      return &a;
  return nullptr;
}

// The converters of old result files, by library and kind, as the libraries register them at load.
struct OldResultConverter {
  const char* library;
  long kind;
  VEKOldResultConverter convert;
};
OldResultConverter gConverters[8] = {};

VEKOldResultConverter converterOf(const VEKScoringLibrary* library, long kind) {
  for (const OldResultConverter& c : gConverters)
    if (c.convert != nullptr && library != nullptr && c.kind == kind && std::strcmp(c.library, library->name) == 0)
      return c.convert;
  return nullptr;
}

// A converted file lives only until the import has read it.
struct TemporaryFile {
  std::string name;
  ~TemporaryFile() {
    if (!name.empty())
      ::unlink(name.c_str());
  }
};

// A new empty file of this process's own (created exclusively, readable by its owner only) in the
// temporary directory, its name prefixed "VEK": false when none can be made.
bool createTemporaryFile(std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/VEKXXXXXX";
  const int fd = ::mkstemp(&name[0]);
  if (fd < 0)
    return false;
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
  return true;
}

// The headed model of a stored model or PMML text in memory (copied).
std::unique_ptr<VEKHeadedModel> headedFrom(short& rc, const char* bytes, long length, int codePage,
                                           const char* routineName, const VEKString& encoding) {
  rc = 0;
  return std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, VEKString(routineName),
                                          VEKString::getDefaultLocale(), VEKString::fromInt(codePage),
                                          reinterpret_cast<const signed char*>(bytes), length, encoding, 1);
}

// The bytes of a large-object argument: read through the locator (owned receives them) or in place.
short readLob(VEKLobArg in, std::unique_ptr<char[]>& owned, const char*& bytes, long& length, char* sqlstate,
              char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  if (in.byLocator) {
    char* buffer = nullptr;
    short rc = VEKGetLobFromLocator(static_cast<const sqludf_locator*>(in.lob), sqlstate, message, dbinfo,
                                    routineName, buffer, length);
    owned.reset(buffer);
    bytes = buffer;
    return rc;
  }
  const auto* lob = static_cast<const sqludf_lob*>(in.lob);
  bytes = lob->data;
  length = static_cast<long>(lob->length);
  return 0;
}

// The vekdbsetup option that sets the length of the model type (and of its export and import) of a model
// of kind type; empty for a kind without one.
std::string modelSizeOption(VEKHeadedModel& headed) {
  VEK_ResultType type = VEK_RT_NONE;
  if (headed.getType(type) < 0)
    return std::string();
  const char* option = nullptr;
  // The kinds come in runs of codes (tree classification 4 to 6, ...): the codes between are kinds too.
  switch (static_cast<int>(type)) {
  case VEK_RT_ASSOCIATION_RULES: option = "RuleModelSize"; break;
  case VEK_RT_TREE_CLASSIFICATION: case 6: case VEK_RT_NEURAL_CLASSIFICATION: case 8: case 9:
  case VEK_RT_LOGISTIC_REGRESSION:
    option = "ClasModelSize"; break;
  case VEK_RT_DEMOGRAPHIC_CLUSTERING: case 11: case 12: case VEK_RT_NEURAL_CLUSTERING: case 14: case 15:
    option = "ClusModelSize"; break;
  case VEK_RT_RBF_PREDICTION: case 17: case VEK_RT_NEURAL_PREDICTION: case 19: case VEK_RT_STATISTICS_TEXT:
  case VEK_RT_POLYNOMIAL_REGRESSION:
    option = "RegModelSize"; break;
  default: break;
  }
  return option ? std::string(option) : std::string();
}

// Writes length bytes as the result: a new locator of type (freed again when the append fails) or the
// value, whose length word holds the capacity on entry (8919 on status when they do not fit, with a
// sentence that names sizeOption, the vekdbsetup option to raise).
short writeLob(VEKLobArg result, int type, const char* bytes, long length, VEKDMBase& status, short* resultInd,
               char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName,
               const std::string& sizeOption = std::string()) {
  if (result.byLocator) {
    sqludf_locator locator = 0;
    short rc = VEKCreateLocator(type, sqlstate, message, dbinfo, routineName, locator);
    if (rc < 0)
      return rc;
    long newLength = 0;
    rc = VEKAppendLocator(&locator, bytes, length, sqlstate, message, dbinfo, routineName, newLength);
    if (rc < 0) {
      VEKFreeLocator(&locator, nullptr, nullptr, dbinfo, routineName);
      return rc;
    }
    *static_cast<sqludf_locator*>(result.lob) = locator;
    *resultInd = 0;
    return 0;
  }
  auto* lob = static_cast<sqludf_lob*>(result.lob);
  const long capacity = static_cast<long>(lob->length);
  if (capacity < length) {
    const std::string needed = std::to_string(length), has = std::to_string(capacity);
    const std::string hint =
        sizeOption.empty() ? std::string() : " Enable the database with a larger vekdbsetup option " + sizeOption + ".";
    status.exception(-2, VEK_COMP_SCORING, kMsgTooSmall, needed.c_str(), has.c_str(), hint.c_str());
    vekReportSQLError(status, sqlstate, message);
    // The SQL message is cut to 70 bytes, and the sentence with the option comes last: the option goes
    // first, and the text is cut after a whole word, so that no number shows cut short (the error log
    // keeps the message whole).
    if (!sizeOption.empty() && message != nullptr) {
      const std::string shown = sizeOption + " too small: " + message;
      size_t kept = shown.size();
      if (kept > kVEKMessageSize - 1) {
        kept = shown.rfind(' ', kVEKMessageSize - 1);
        kept = kept == std::string::npos ? kVEKMessageSize - 1 : kept;
      }
      std::memcpy(message, shown.data(), kept);
      message[kept] = 0;
    }
    return -2;
  }
  std::memcpy(lob->data, bytes, static_cast<size_t>(length));
  lob->length = static_cast<uint32_t>(length);
  *resultInd = 0;
  return 0;
}

// Opens a checked model with the library's kernel of its kind, as the first row of an apply does, and
// frees it again: a model that no row could be scored with (a coefficient that is no finite number, a
// clustering model without what assigns a row) is refused when it is imported, with the message its
// open gives, rather than stored to fail or score nothing in every statement that applies it. A kind
// without a kernel in this library passes. 0, or the negative status reported on the context's
// targets.
short openOnce(VEKHeadedModel& headed, VEKContextObject& context) {
  VEK_ResultType type = VEK_RT_NONE;
  VEKDMemData pmml;
  VEKScoringKernel kernel{};
  short rc = headed.getType(type);
  if (rc >= 0 && !vekFindScoringKernel(type, kernel))
    return 0;
  if (rc >= 0)
    rc = headed.getPMMLUTF16BEForOneParse(pmml);
  if (rc < 0) {
    vekReportSQLError(headed, context.sqlstateTarget, context.messageTarget);
    return rc;
  }
  VEKLangContext language;
  language.converter = VEKString::createConverter(VEKString::getConverterName(VEKString::getDefaultConverter()));
  language.isUTF16BE = 1;
  // The opened model frees the kernel's handle and then the converter, as after an apply.
  VEKOpenedModel opened(type, nullptr, 0, language, nullptr);
  opened.kernel = kernel;
  const short status = kernel.open(pmml, "<row/>", &opened.getLangContext(), &opened.handle);
  // Judged as an apply judges its open: an error the reading raised refuses the model even where the
  // open went on past it (a bucket of a field's statistics given twice, a clustering field of no
  // mining field), since every apply would refuse it with that message.
  if (status < 0 || VEKMsg::getLastErrorType() < 0)
    return vekGenerateKernelMessage(&context, status < 0 ? status : short(-2), 0);
  // A warning of the open belongs to the statements that apply the model, not to its import.
  vekResetCallErrors(&context);
  return 0;
}

// The stored model of headed (a checked model, one its kernel opens) as the result.
short storeResult(VEKHeadedModel& headed, VEKContextObject& context, VEKLobArg result, short* resultInd,
                  char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  VEKDMemData stored;
  short rc = headed.getHeadedModelInBuffer(stored);
  if (rc >= 0)
    rc = vekCheckModel(headed, VEK_MF_ANY);
  if (rc < 0) {
    vekReportSQLError(headed, sqlstate, message);
    return rc;
  }
  if ((rc = openOnce(headed, context)) < 0)
    return rc;
  return writeLob(result, SQLUDF_LOCATOR_BLOB, stored.data, stored.length, headed, resultInd, sqlstate, message,
                  dbinfo, routineName, modelSizeOption(headed));
}

// "name" without empty, "." or ".." components, the slashes collapsed; false for a ".." component.
bool normalised(const std::string& name, std::string& out) {
  out.clear();
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find('/', at);
    if (end == std::string::npos)
      end = name.size();
    const std::string part = name.substr(at, end - at);
    if (part == "..")
      return false;
    if (!part.empty() && part != ".")
      out += "/" + part;
    at = end + 1;
  }
  return true;
}

// The path of a file the caller names, below the import directory: 0, or -2 raised on the context.
short importPath(VEKContextObject* context, const std::string& fileName, std::string& path) {
  const char* dir = std::getenv(kVEKImportDirVariable);
  char resolved[PATH_MAX];
  if (dir == nullptr || *dir == 0 || ::realpath(dir, resolved) == nullptr) {
    vekGenerateSqlVekException(context, kMsgNoImportDir, -2, kVEKImportDirVariable);
    return -2;
  }
  const std::string base = resolved;
  std::string relative;
  const bool inside = fileName.compare(0, base.size() + 1, base + "/") == 0;
  const std::string rest = fileName.empty() || fileName[0] != '/' ? fileName
                           : inside                               ? fileName.substr(base.size())
                                                                  : std::string();
  struct stat info;
  // A resolved path that differs from the plain one went through a symbolic link.
  if (rest.empty() || !normalised(rest, relative) || relative.empty() ||
      ::realpath((base + relative).c_str(), resolved) == nullptr || base + relative != resolved ||
      ::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) {
    vekGenerateSqlVekException(context, kMsgOutsideImportDir, -2, fileName.c_str(), kVEKImportDirVariable);
    return -2;
  }
  path = resolved;
  return 0;
}

} // namespace

short vekCheckModel(VEKHeadedModel& model, VEK_MiningFunction function) {
  double version = 5.0;
  short rc = model.getPMMLVersion(version);
  if (version < 1.1 || version > 2.0) {
    const VEKString text = VEKString::fromRealCDecimal(version, 2);
    model.exception(-2, VEK_COMP_SCORING, kMsgVersion, text.c_str());
    return -2;
  }
  if (rc < 0)
    return rc;
  VEK_ResultType type = VEK_RT_NONE;
  if ((rc = model.getType(type)) < 0)
    return rc;
  const VEKScoringLibrary* library = vekScoringLibrary();
  const Admitted* admitted = admittedOf(library);
  if (admitted == nullptr || (function != VEK_MF_ANY && function != admitted->function))
    return rc;
  for (VEK_ResultType t : admitted->types)
    if (t != VEK_RT_NONE && t == type)
      return rc;
  const long number =
      library->specialType != VEK_RT_NONE && type == library->specialType ? library->specialRefusal : library->refusal;
  model.exception(-2, VEK_COMP_SCORING, number);
  return -2;
}

short vekCheckV6AndConvertFile(VEKContextObject* context, const char* routineName, std::string& fileName,
                               std::string& encoding, int codePage, VEKLocale* locale, int& converted, int refuse,
                               VEK_MiningFunction function) {
  converted = 0;
  short rc = initializeErrorAndTrace(routineName, context, codePage, locale);
  if (rc < 0)
    return rc;
  std::string path;
  if ((rc = importPath(context, fileName, path)) < 0)
    return rc;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    vekGenerateSqlVekException(context, kMsgCannotOpen, -2, fileName.c_str());
    return -2;
  }
  fileName = path;
  const VEKDResTypeCheck check(in);
  if (check.kind < 2 || check.kind > 9)
    return 0;
  if (refuse == 1) {
    vekGenerateSqlVekException(context, kMsgOldFormatByLocator, -2);
    return -2;
  }
  if (!encoding.empty())
    vekGenerateSqlVekException(context, kMsgEncodingIgnored, 1);
  // Only a library's own converters, and only for its own mining function (or any), read old files;
  // every other old kind is refused with the library's message for a model of another family.
  const VEKScoringLibrary* library = vekScoringLibrary();
  const Admitted* admitted = admittedOf(library);
  const VEKOldResultConverter convert = converterOf(library, check.kind);
  if (convert == nullptr || (function != VEK_MF_ANY && (admitted == nullptr || function != admitted->function))) {
    vekGenerateSqlVekException(context, library != nullptr ? library->refusal : kMsgCannotOpen, -2);
    return -2;
  }
  in.close();
  std::string temporary;
  if (!createTemporaryFile(temporary)) {
    vekGenerateSqlVekException(context, kMsgNoTemporaryFile, -2, temporary.c_str());
    return -2;
  }
  // The file goes when the conversion fails or throws (a full heap); the import removes it after
  // reading it otherwise.
  TemporaryFile unfinished{temporary};
  // The converters read and write numbers in the C form themselves: no locale is changed here.
  rc = vekGenerateKernelMessage(context, convert(path.c_str(), temporary.c_str()), 0);
  if (rc < 0)
    return rc;
  unfinished.name.clear();
  fileName = temporary;
  encoding.clear();  // the converted file declares its own encoding
  converted = 1;
  return rc;
}

void vekRegisterOldResultConverter(const char* library, long kind, VEKOldResultConverter convert) {
  for (OldResultConverter& c : gConverters)
    if (c.convert == nullptr || (c.kind == kind && std::strcmp(c.library, library) == 0)) {
      c = {library, kind, convert};
      return;
    }
}

void vekModelGenericImport(const char* fileName, const char* encoding, VEKLobArg result, const short* fileInd,
                           const short* encodingInd, short* resultInd, char* sqlstate, char* message,
                           const sqludf_dbinfo* dbinfo, const char* routineName) {
  VEKNewHandler guard;
  *resultInd = -1;
  if (*fileInd < 0)
    return;
  const int codePage = vekCCSIDFromDBINFO(dbinfo);
  try {
    VEKContextObject context(sqlstate, message);
    std::string name = fileName;
    std::string encodingName = encodingInd == nullptr || *encodingInd < 0 || encoding == nullptr ? "" : encoding;
    int converted = 0;
    if (vekCheckV6AndConvertFile(&context, routineName, name, encodingName, codePage, nullptr, converted,
                                 result.byLocator ? 1 : 0, VEK_MF_ANY) < 0)
      return;
    TemporaryFile temporary;
    if (converted == 1)
      temporary.name = name;
    short rc = 0;
    VEKHeadedModel headed(rc, VEK_CALLTYPE_ROUTINE, VEKString(routineName), VEKString::getDefaultLocale(),
                          VEKString::fromInt(codePage), VEKString(name.c_str()), VEKString(encodingName.c_str()));
    if (rc < 0) {
      vekReportSQLError(headed, sqlstate, message);
      return;
    }
    storeResult(headed, context, result, resultInd, sqlstate, message, dbinfo, routineName);
  } catch (const std::bad_alloc&) {
    *resultInd = -1;
    vekReportOutOfMemory(sqlstate, message);
  }
}

void vekModelGenericConvert(VEKLobArg input, VEKLobArg result, const short* inputInd, short* resultInd, char* sqlstate,
                            char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  VEKNewHandler guard;
  *resultInd = -1;
  if (*inputInd < 0)
    return;
  const int codePage = vekCCSIDFromDBINFO(dbinfo);
  try {
    VEKContextObject context(sqlstate, message);
    if (initializeErrorAndTrace(routineName, &context, codePage, nullptr) < 0)
      return;
    std::unique_ptr<char[]> owned;
    const char* bytes = nullptr;
    long length = 0;
    if (readLob(input, owned, bytes, length, sqlstate, message, dbinfo, routineName) != 0)
      return;
    short rc = 0;
    std::unique_ptr<VEKHeadedModel> headed =
        headedFrom(rc, bytes, length, codePage, routineName, VEKString::fromInt(codePage));
    if (rc < 0) {
      vekReportSQLError(*headed, sqlstate, message);
      return;
    }
    storeResult(*headed, context, result, resultInd, sqlstate, message, dbinfo, routineName);
  } catch (const std::bad_alloc&) {
    *resultInd = -1;
    vekReportOutOfMemory(sqlstate, message);
  }
}

namespace {

// The common frame of the export and attribute bodies: reads the stored model, builds its headed model
// and asks question(headed); a failure of either is reported with the model's message.
template <class Question>
void withStoredModel(VEKLobArg model, const short* modelInd, char* sqlstate, char* message,
                     const sqludf_dbinfo* dbinfo, const char* routineName, Question question) {
  VEKNewHandler guard;
  if (*modelInd < 0)
    return;
  const int codePage = vekCCSIDFromDBINFO(dbinfo);
  try {
    std::unique_ptr<char[]> owned;
    const char* bytes = nullptr;
    long length = 0;
    if (readLob(model, owned, bytes, length, sqlstate, message, dbinfo, routineName) != 0)
      return;
    short rc = 0;
    std::unique_ptr<VEKHeadedModel> headed = headedFrom(rc, bytes, length, codePage, routineName, VEKString());
    if (rc < 0 || question(*headed) < 0)
      vekReportSQLError(*headed, sqlstate, message);
  } catch (const std::bad_alloc&) {
    vekReportOutOfMemory(sqlstate, message);
  }
}

} // namespace

void vekModelGenericExport(VEKLobArg model, VEKLobArg result, const short* modelInd, short* resultInd, char* sqlstate,
                           char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  *resultInd = -1;
  withStoredModel(model, modelInd, sqlstate, message, dbinfo, routineName, [&](VEKHeadedModel& headed) -> short {
    // A value that is no model (text or bytes of something else) is refused as the attribute
    // functions refuse it, not handed back as if it were the model's PMML.
    VEK_ResultType type = VEK_RT_NONE;
    short rc = headed.getType(type);
    if (rc < 0)
      return rc;
    VEKDMemData text;
    rc = headed.getPMMLInBuffer(text);
    if (rc < 0)
      return rc;
    // A failed write has reported itself already.
    writeLob(result, SQLUDF_LOCATOR_CLOB, text.data, text.length, headed, resultInd, sqlstate, message, dbinfo,
             routineName, modelSizeOption(headed));
    return 0;
  });
}

short vekGetIntAttributeFrom(VEKHeadedModel& model, int attribute, long& value, int& isNull) {
  isNull = 1;
  value = 0;
  int missing = 1;
  short rc = 0;
  switch (attribute) {
  case VEK_ATTR_NUMBER_OF_CLUSTERS:
    rc = model.getNumberOfClusters(value, missing);
    break;
  case VEK_ATTR_NUMBER_OF_RULES:
    rc = model.getNumberOfAssocRules(value, missing);
    break;
  case VEK_ATTR_RESULT_TYPE: {
    VEK_ResultType type = VEK_RT_NONE;
    rc = model.getType(type);
    value = type;
    missing = 0;
    break;
  }
  default:
    return 0;
  }
  if (rc >= 0)
    isNull = missing;
  return rc;
}

short vekGetStringAttributeFrom(VEKHeadedModel& model, int attribute, long clusterId, VEKString& text, int& isNull,
                                long& maxLength) {
  isNull = 1;
  maxLength = attribute == VEK_ATTR_MODEL_NAME ? 256 : 128;
  int missing = 1;
  short rc = 0;
  switch (attribute) {
  case VEK_ATTR_MODEL_NAME:
    rc = model.getName(text, missing);
    break;
  case VEK_ATTR_CLUSTERING_MODEL_TYPE:
    rc = model.getClusteringModelType(text, missing);
    break;
  case VEK_ATTR_CLUSTER_NAME:
    rc = model.getClusterName(clusterId, text, missing);
    break;
  case VEK_ATTR_TARGET_FIELD:
  case VEK_ATTR_TARGET_FIELD_2:
    rc = model.getTargetField(text, missing);
    break;
  default:
    return 0;
  }
  if (rc >= 0)
    isNull = missing;
  return rc;
}

void vekModelGetString(VEKLobArg model, char* result, const short* modelInd, short* resultInd, int attribute,
                       char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName,
                       long clusterId) {
  *resultInd = -1;
  result[0] = 0;
  withStoredModel(model, modelInd, sqlstate, message, dbinfo, routineName, [&](VEKHeadedModel& headed) -> short {
    VEKString text;
    int isNull = 1;
    long maxLength = 0;
    const short rc = vekGetStringAttributeFrom(headed, attribute, clusterId, text, isNull, maxLength);
    const char* value = text.c_str();
    if (rc < 0 || isNull || value == nullptr || *value == 0)
      return rc;
    const size_t size = std::strlen(value);
    const size_t n = vekCutEnd(value, size, static_cast<size_t>(maxLength - 1), true);
    std::memcpy(result, value, n);
    result[n] = 0;
    *resultInd = 0;
    return rc;
  });
}

void vekModelGetInt(VEKLobArg model, int32_t* result, const short* modelInd, short* resultInd, int attribute,
                    char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  *resultInd = -1;
  withStoredModel(model, modelInd, sqlstate, message, dbinfo, routineName, [&](VEKHeadedModel& headed) -> short {
    long value = 0;
    int isNull = 1;
    const short rc = vekGetIntAttributeFrom(headed, attribute, value, isNull);
    if (rc >= 0 && !isNull) {
      *result = static_cast<int32_t>(value);
      *resultInd = 0;
    }
    return rc;
  });
}

void vekModelGetRate(VEKLobArg model, double* result, const short* modelInd, short* resultInd, bool costRate,
                     char* sqlstate, char* message, const sqludf_dbinfo* dbinfo, const char* routineName) {
  *resultInd = -1;
  withStoredModel(model, modelInd, sqlstate, message, dbinfo, routineName, [&](VEKHeadedModel& headed) -> short {
    double rate = 0;
    int missing = 1;
    const short rc = costRate ? headed.getCostRate(rate, missing) : headed.getErrorRate(rate, missing);
    if (rc >= 0 && !missing) {
      *result = rate;
      *resultInd = 0;
    }
    return rc;
  });
}

void vekModelGetDocument(VEKLobArg model, sqludf_lob* result, const short* modelInd, short* resultInd,
                         short* resultInd2, bool task, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                         const char* routineName) {
  *resultInd = -1;
  *resultInd2 = -1;
  withStoredModel(model, modelInd, sqlstate, message, dbinfo, routineName, [&](VEKHeadedModel& headed) -> short {
    VEKString document;
    int missing = 0;
    const short rc = task ? headed.getTask(document, missing) : headed.getLogicalDataSpec(document);
    // No document, or an empty one, is a null result and no error.
    if (rc < 0 || missing || document.c_str() == nullptr || *document.c_str() == 0)
      return rc;
    // The document goes out with its NUL.
    const long length = static_cast<long>(std::strlen(document.c_str())) + 1;
    short ind = -1;
    writeLob(VEKLobArg{false, result}, 0, document.c_str(), length, headed, &ind, sqlstate, message, dbinfo,
             routineName);
    *resultInd = *resultInd2 = ind;
    return 0;
  });
}

int vekHasCategoricalPredictor(const VEKDOMDocument& document, DOM_Node root) {
  DOM_NodeList fields = nullptr;
  if (root == nullptr || document.getElementsByTagName(root, VEKString("MiningField"), fields) < 0 || !fields)
    return 0;
  VEKString predicted;
  bool found = false;
  for (XMLSize_t i = 0; i < fields->getLength() && !found; ++i) {
    VEKString usage;
    if (document.getAttributeValue(fields->item(i), VEKString("usageType"), usage) >= 0 &&
        std::strcmp(usage.c_str(), "predicted") == 0)
      found = document.getAttributeValue(fields->item(i), VEKString("name"), predicted) >= 0;
  }
  if (!found)
    return 0;
  DOM_Element dictionary = document.getUniqueElementByTagName(VEKString("DataDictionary"));
  DOM_NodeList dataFields = nullptr;
  if (dictionary == nullptr || !document.elementHasTagName(dictionary, VEKString("DataDictionary")) ||
      document.getElementsByTagName(dictionary, VEKString("DataField"), dataFields) < 0 || !dataFields)
    return 0;
  for (XMLSize_t i = 0; i < dataFields->getLength(); ++i) {
    VEKString name;
    if (document.getAttributeValue(dataFields->item(i), VEKString("name"), name) < 0 ||
        std::strcmp(name.c_str(), predicted.c_str()) != 0)
      continue;
    VEKString optype;
    if (document.getAttributeValue(dataFields->item(i), VEKString("optype"), optype) < 0)
      return 0;
    long numeric = 0;
    document.getAttributeValue(dataFields->item(i), VEKString("x-isNumeric"), numeric);
    return std::strcmp(optype.c_str(), "categorical") == 0 && numeric == 0 ? 1 : 0;
  }
  return 0;
}
