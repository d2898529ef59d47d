// vekappdata: the row-building SQL functions. DM_APPLDATA adds one value to a row document (the 2xml3
// entries take the document, the name and the value; the NI entries start a new document from the name
// and the value), DM_IMPAPPLDATA takes a row document written elsewhere after checking it. The F entries
// take and return the documents by value, the others through locators.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/appdata/row_builder.h"
#include "platform/orx/sqludf.h"

#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// The outputs of one call: result indicator, SQLSTATE and message.
struct Outputs {
  short* resultInd;
  char* sqlstate;
  char* message;

  void fail(const std::string& state, const std::string& text) {
    *resultInd = -1;
    std::memcpy(sqlstate, state.c_str(), 5);
    sqlstate[5] = 0;
    size_t n = std::min<size_t>(text.size(), 69);
    std::memcpy(message, text.data(), n);
    message[n] = 0;
  }
  void locatorFailure(const char* function, int code) {
    fail("38A00", std::string(function) + " failed with return code " + std::to_string(code) + ".");
  }
};

// A document by value: its bytes.
std::string valueOf(const sqludf_lob* lob) { return std::string(lob->data, lob->length); }

// A document by locator: its bytes; false (reported) when it cannot be read.
bool readLocator(const sqludf_locator* locator, std::string& text, Outputs& out) {
  sqludf_locator l = *locator;
  int32_t length = 0;
  int rc = sqludf_length(&l, &length);
  if (rc != 0) {
    out.locatorFailure("sqludf_length", rc);
    return false;
  }
  text.assign(static_cast<size_t>(length), '\0');
  int32_t got = 0;
  rc = length > 0 ? sqludf_substr(&l, 1, length, reinterpret_cast<unsigned char*>(&text[0]), &got) : 0;
  if (rc != 0) {
    out.locatorFailure("sqludf_substr", rc);
    return false;
  }
  text.resize(static_cast<size_t>(got));
  return true;
}

// The result by value into a large object whose length word holds its capacity.
void writeValue(const std::string& text, sqludf_lob* result, Outputs& out) {
  if (text.size() > result->length) {
    out.fail("22001", "The row document of " + std::to_string(text.size()) + " bytes is longer than the " +
                          std::to_string(result->length) + " bytes it may have.");
    return;
  }
  std::memcpy(result->data, text.data(), text.size());
  result->length = static_cast<uint32_t>(text.size());
  *out.resultInd = 0;
}

// The result through a new locator.
void writeLocator(const std::string& text, sqludf_locator* result, Outputs& out) {
  int rc = sqludf_create_locator(SQLUDF_LOCATOR_CLOB, result);
  if (rc != 0)
    return out.locatorFailure("sqludf_create_locator", rc);
  int32_t length = 0;
  rc = sqludf_append(result, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int32_t>(text.size()),
                     &length);
  if (rc != 0) {
    sqludf_free_locator(result);
    return out.locatorFailure("sqludf_append", rc);
  }
  *out.resultInd = 0;
}

// The column of a call: false (reported) when the name is null or the number has no text.
bool column(const char* name, short nameInd, const std::string* value, std::string& element, Outputs& out) {
  if (nameInd < 0) {
    out.fail("22004", "The name of a column of a row document must not be null.");
    return false;
  }
  element = appdata::columnElement(name, value);
  return true;
}

bool numberColumn(const char* name, short nameInd, const double* value, short valueInd, std::string& element,
                  Outputs& out) {
  std::string text;
  if (valueInd >= 0 && !appdata::numberText(*value, text)) {
    out.fail("22003", "A value of a row document must be a finite number.");
    return false;
  }
  return column(name, nameInd, valueInd < 0 ? nullptr : &text, element, out);
}

bool textColumn(const char* name, short nameInd, const char* value, short valueInd, std::string& element,
                Outputs& out) {
  std::string text = valueInd < 0 ? "" : value;
  return column(name, nameInd, valueInd < 0 ? nullptr : &text, element, out);
}

// The document with element appended (a null document starts a new one).
bool appended(const std::string& document, const std::string& element, std::string& out, Outputs& outputs) {
  appdata::RowStatus status;
  if (appdata::appendColumn(document, element, out, status))
    return true;
  outputs.fail(status.sqlstate, status.message);
  return false;
}

bool checked(const std::string& document, Outputs& outputs) {
  appdata::RowStatus status;
  if (appdata::checkRowDocument(document, status))
    return true;
  outputs.fail(status.sqlstate, status.message);
  return false;
}

} // namespace

#define VEK_OUTPUTS Outputs out{resultInd, sqlstate, message};

// DM_APPLDATA(document, name, value): the document with one more column.
VEK_ENTRY void udf_double2xml3F(sqludf_lob* doc, char* name, double* value, sqludf_lob* result, short* docInd,
                                short* nameInd, short* valueInd, short* resultInd, char* sqlstate, char*, char*,
                                char* message) {
  VEK_OUTPUTS
  std::string element, document;
  if (numberColumn(name, *nameInd, value, *valueInd, element, out) &&
      appended(*docInd < 0 ? "" : valueOf(doc), element, document, out))
    writeValue(document, result, out);
}

VEK_ENTRY void udf_double2xml3(sqludf_locator* doc, char* name, double* value, sqludf_locator* result, short* docInd,
                               short* nameInd, short* valueInd, short* resultInd, char* sqlstate, char*, char*,
                               char* message) {
  VEK_OUTPUTS
  std::string element, input, document;
  if (numberColumn(name, *nameInd, value, *valueInd, element, out) && (*docInd < 0 || readLocator(doc, input, out)) &&
      appended(input, element, document, out))
    writeLocator(document, result, out);
}

VEK_ENTRY void udf_char2xml3F(sqludf_lob* doc, char* name, char* value, sqludf_lob* result, short* docInd,
                              short* nameInd, short* valueInd, short* resultInd, char* sqlstate, char*, char*,
                              char* message) {
  VEK_OUTPUTS
  std::string element, document;
  if (textColumn(name, *nameInd, value, *valueInd, element, out) &&
      appended(*docInd < 0 ? "" : valueOf(doc), element, document, out))
    writeValue(document, result, out);
}

VEK_ENTRY void udf_char2xml3(sqludf_locator* doc, char* name, char* value, sqludf_locator* result, short* docInd,
                             short* nameInd, short* valueInd, short* resultInd, char* sqlstate, char*, char*,
                             char* message) {
  VEK_OUTPUTS
  std::string element, input, document;
  if (textColumn(name, *nameInd, value, *valueInd, element, out) && (*docInd < 0 || readLocator(doc, input, out)) &&
      appended(input, element, document, out))
    writeLocator(document, result, out);
}

// DM_APPLDATA(name, value): a new document of one column.
VEK_ENTRY void udf_double2xml3NIF(char* name, double* value, sqludf_lob* result, short* nameInd, short* valueInd,
                                  short* resultInd, char* sqlstate, char*, char*, char* message) {
  VEK_OUTPUTS
  std::string element, document;
  if (numberColumn(name, *nameInd, value, *valueInd, element, out) && appended("", element, document, out))
    writeValue(document, result, out);
}

VEK_ENTRY void udf_double2xml3NI(char* name, double* value, sqludf_locator* result, short* nameInd, short* valueInd,
                                 short* resultInd, char* sqlstate, char*, char*, char* message) {
  VEK_OUTPUTS
  std::string element, document;
  if (numberColumn(name, *nameInd, value, *valueInd, element, out) && appended("", element, document, out))
    writeLocator(document, result, out);
}

VEK_ENTRY void udf_char2xml3NIF(char* name, char* value, sqludf_lob* result, short* nameInd, short* valueInd,
                                short* resultInd, char* sqlstate, char*, char*, char* message) {
  VEK_OUTPUTS
  std::string element, document;
  if (textColumn(name, *nameInd, value, *valueInd, element, out) && appended("", element, document, out))
    writeValue(document, result, out);
}

VEK_ENTRY void udf_char2xml3NI(char* name, char* value, sqludf_locator* result, short* nameInd, short* valueInd,
                               short* resultInd, char* sqlstate, char*, char*, char* message) {
  VEK_OUTPUTS
  std::string element, document;
  if (textColumn(name, *nameInd, value, *valueInd, element, out) && appended("", element, document, out))
    writeLocator(document, result, out);
}

// DM_IMPAPPLDATA(text): a row document written elsewhere, taken when it is one.
VEK_ENTRY void udf_clobImportF(sqludf_lob* text, sqludf_lob* result, short* textInd, short* resultInd, char* sqlstate,
                               char*, char*, char* message) {
  VEK_OUTPUTS
  *resultInd = -1;
  if (*textInd < 0)
    return;
  std::string document = valueOf(text);
  if (checked(document, out))
    writeValue(document, result, out);
}

VEK_ENTRY void udf_clobImport(sqludf_locator* text, sqludf_locator* result, short* textInd, short* resultInd,
                              char* sqlstate, char*, char*, char* message) {
  VEK_OUTPUTS
  *resultInd = -1;
  std::string document;
  if (*textInd >= 0 && readLocator(text, document, out) && checked(document, out))
    writeLocator(document, result, out);
}

VEK_ENTRY void udf_charImportF(char* text, sqludf_lob* result, short* textInd, short* resultInd, char* sqlstate,
                               char*, char*, char* message) {
  VEK_OUTPUTS
  *resultInd = -1;
  std::string document = *textInd < 0 ? "" : text;
  if (*textInd >= 0 && checked(document, out))
    writeValue(document, result, out);
}

VEK_ENTRY void udf_charImport(char* text, sqludf_locator* result, short* textInd, short* resultInd, char* sqlstate,
                              char*, char*, char* message) {
  VEK_OUTPUTS
  *resultInd = -1;
  std::string document = *textInd < 0 ? "" : text;
  if (*textInd >= 0 && checked(document, out))
    writeLocator(document, result, out);
}
