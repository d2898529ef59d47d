// The input factory. The data-source kinds are one table of creators; a computed field is read as
// name, kind and cardinality, computation and the field's own parameters, and owned by its source.
#include "db/records/input_description.h"

#include <sys/stat.h>

#include <fstream>
#include <iomanip>
#include <memory>
#include <string>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "db/records/argument_types.h"
#include "db/records/computed_field.h"
#include "db/records/flat_file_input.h"
#include "db/records/matrix_input.h"
#include "db/records/orx_cursor.h"

namespace {

constexpr long kMsgKeyword = 2002;
constexpr long kMsgParameterFile = 2087;
constexpr long kMsgNotParameterFile = 2089;

using SourceCreator = VEKDataSourceInput* (*)(short& rc, std::istream& in, char* name,
                                             VEK_CursorType cursorType);

VEKDataSourceInput* newFileInput(short& rc, std::istream& in, char* name, VEK_CursorType cursorType) {
  return new VEKDFileInput(rc, in, name, cursorType, nullptr, 0);
}

VEKDataSourceInput* newPipeInput(short& rc, std::istream& in, char* name, VEK_CursorType cursorType) {
  return new VEKDPipeInput(rc, in, name, cursorType);
}

VEKDataSourceInput* newMatrixInput(short& rc, std::istream& in, char* name, VEK_CursorType cursorType) {
  return new VEKDMatrixInput(rc, in, name, cursorType);
}

VEKDataSourceInput* newDatabaseCursor(short& rc, std::istream& in, char* name, VEK_CursorType cursorType) {
  return new VEKORXDataCursorCS(rc, in, name, cursorType);
}

// The data-source kinds in their code order; a kind without a creator is not part of this build.
struct SourceKind {
  const char* token;
  SourceCreator create;
};
constexpr SourceKind kSourceKinds[] = {
    {"QOBFILE", newFileInput},
    {"PIPE", newPipeInput},
    {"MATRIX", newMatrixInput},
    {"ORX", newDatabaseCursor},
};
constexpr long kSourceKindCount = sizeof kSourceKinds / sizeof kSourceKinds[0];

std::string joinTokens(bool onlyBuilt) {
  std::string list;
  for (const SourceKind& kind : kSourceKinds)
    if (!onlyBuilt || kind.create != nullptr)
      list += (list.empty() ? "" : ", ") + std::string(kind.token);
  return list;
}

// The data-source block from the output parameter file path: its first token is the byte offset of
// the block. The block itself must start with "datatype", so one file never leads to another.
short sourceFromParameterFile(const char* path, char* name, VEKDataSourceInput*& source,
                              VEK_CursorType cursorType) {
  // Only a regular file can be one: opening a pipe would wait for a writer, and a directory or a
  // device has no first line to read.
  struct stat status;
  if (path != nullptr && ::stat(path, &status) == 0 && !S_ISREG(status.st_mode))
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotParameterFile, path);
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open())
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgParameterFile, path);
  // A file whose first word is no byte offset is some other file: the message names it only and
  // shows nothing of its content.
  std::string first;
  int ok = 0;
  file >> std::setw(64) >> first; // the offset fills a line of 39 characters at most
  const long offset = vekStringToInteger(first.c_str(), ok);
  if (!ok || offset < 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgNotParameterFile, path);
  short rc = 0;
  VEKBuffer::clearAuxBuffer();
  file.clear();
  file.seekg(offset);
  if (!file.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgParameterFile, path);
  rc = vekNewDataSourceInput(file, name, source, cursorType);
  // Nothing read ahead in the file may be taken for a token of the calling stream.
  VEKBuffer::clearAuxBuffer();
  return rc;
}

// One computed-field definition, added to (and owned by) source.
short readComputedField(std::istream& in, VEKDataSourceInput* source) {
  char* nameText = nullptr;
  short rc = VEKBuffer::getLine(in, nameText, 1, 1);
  std::unique_ptr<char[]> name(nameText);
  if (rc < 0)
    return rc;
  VEK_FieldType kind = VEK_FT_CATEGORICAL;
  VEK_Cardinality cardinality = 0;
  if ((rc = vekReadFieldKind(in, kind, cardinality)) < 0)
    return rc;
  const bool categorical = VEKGeneralField::fieldTypeToDataType(kind) == VEK_DT_CATEGORICAL;
  VEKFieldDescr* description = nullptr;
  rc = categorical ? vekReadCategoricalComputation(in, name.get(), kind, cardinality, source, description)
                   : vekReadNumericComputation(in, name.get(), kind, cardinality, source, description);
  if (rc < 0)
    return rc;
  short fieldRc = 0;
  std::unique_ptr<VEKField> field;
  if (categorical)
    field = std::make_unique<VEKCategoricalField>(fieldRc, in, name.get(), kind, description);
  else
    field = std::make_unique<VEKNumericField>(fieldRc, in, name.get(), kind, description);
  if (fieldRc < 0)
    return fieldRc;
  field->setCardinality(cardinality);
  field->setComputedFunction();
  source->addOwnedField(field.release());
  return rc > fieldRc ? rc : fieldRc;
}

short readDescription(std::istream& in, VEKDataSourceInput*& source, VEK_CursorType cursorType) {
  char* nameText = nullptr;
  short rc = VEKBuffer::getLine(in, nameText, 1, 1);
  std::unique_ptr<char[]> name(nameText);
  if (rc != 0)
    return -2; // the stream ended before the name
  if (VEKBuffer::checkOptionalToken(in, "output-parameter-file")) {
    char* pathText = nullptr;
    rc = VEKBuffer::getLine(in, pathText, 1, 1);
    std::unique_ptr<char[]> path(pathText);
    if (rc < 0)
      return rc;
    rc = sourceFromParameterFile(path.get(), name.get(), source, cursorType);
  } else {
    rc = vekNewDataSourceInput(in, name.get(), source, cursorType);
  }
  if (rc < 0)
    return rc;
  short last = rc;
  long n = 0;
  if (!VEKBuffer::checkToken(in, "computed-fields", -2))
    return -2;
  if ((rc = vekReadNumber(in, "<number of computed fields>", n)) < 0)
    return rc;
  for (long i = 0; i < n; ++i) {
    if ((rc = readComputedField(in, source)) < 0)
      return rc;
    last = rc > last ? rc : last;
  }
  if (!VEKBuffer::checkToken(in, "record-filter-disjunctions", -2))
    return -2;
  long d = 0;
  if ((rc = vekReadNumber(in, "<number of disjunctions>", d)) < 0)
    return rc;
  VEKRecordFilter* filter = nullptr;
  if (d >= 1) {
    filter = new VEKRecordFilter(rc, d, in, source);
    if (rc < 0) {
      delete filter;
      return rc;
    }
  }
  source->setRecordFilter(filter);
  return last;
}

}  // namespace

short vekNewDataSourceInput(std::istream& in, char* name, VEKDataSourceInput*& source,
                            VEK_CursorType cursorType) {
  // The token list in the form the token reader takes; built once, read-only after.
  struct KindTokens {
    const char* tokens[kSourceKindCount];
    long codes[kSourceKindCount];
    KindTokens() {
      for (long i = 0; i < kSourceKindCount; ++i) {
        tokens[i] = kSourceKinds[i].token;
        codes[i] = i;
      }
    }
  };
  static KindTokens kinds;
  if (!VEKBuffer::checkToken(in, "datatype", -2))
    return -2;
  long code = 0;
  if (!VEKBuffer::checkTokens(in, kSourceKindCount, const_cast<char**>(kinds.tokens), kinds.codes, code, -2))
    return -2;
  const SourceKind& kind = kSourceKinds[code];
  if (kind.create == nullptr)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgKeyword, kind.token, joinTokens(true).c_str());
  short rc = 0;
  source = kind.create(rc, in, name, cursorType);
  return rc;
}

short vekReadInputDescription(std::istream& in, VEKDataSourceInput*& source, VEK_CursorType cursorType) {
  source = nullptr;
  const short rc = readDescription(in, source, cursorType);
  if (rc < 0) {
    delete source;
    source = nullptr;
  }
  return rc;
}
