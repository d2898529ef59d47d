// The reading loop every owning record source shares: record limit, record filter and the events
// its computed fields see; plus operand resolution and the text conversions of the inputs.
#include "db/records/data_source_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"

namespace {

constexpr long kMsgCannotRewind = 2049;

// The parse of `parse` over text when something was read and only blanks follow.
template <class T, class Parse>
T parseWhole(const char* text, int& ok, Parse parse) {
  ok = 0;
  if (text == nullptr)
    return 0;
  char* end = nullptr;
  errno = 0;
  T value = parse(text, &end);
  if (end == text)
    return 0;
  for (const char* p = end; *p != '\0'; ++p)
    if (*p != ' ')
      return 0;
  ok = 1;
  return value;
}

bool startsWith(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

// A new numeric constant of the real at the start of text, read in the C form as atof reads it.
VEKField* numericConstant(const char* text) {
  VEKCNumericScope cForm;
  return new VEKNumericField(std::atof(text));
}

void addConstant(VEKArray<VEKField*>** constants, VEKField* field) {
  if (*constants == nullptr)
    *constants = new VEKArray<VEKField*>(nullptr, 2);
  (*constants)->add(field);
}

}  // namespace

VEKDataSourceInput::~VEKDataSourceInput() = default;

int VEKDataSourceInput::notifyFields(long event) {
  for (long i = 0; i < ivAddedFields.getCount(); ++i)
    if (VEKField* f = ivAddedFields.get(i))
      f->refresh(event);
  return 1;
}

short VEKDataSourceInput::open() {
  ivRecordNumber = 0;
  notifyFields(VEK_EV_OPEN);
  return open2();
}

int VEKDataSourceInput::getNextRecord() {
  while (ivState == VEK_OK) {
    if (limitReached()) {
      ivState = VEK_END_OF_TABLE;
      break;
    }
    if (getNextRecord2() == 0)
      break;
    notifyFields(VEK_EV_RECORD);
    if (!ivRecordFilter || ivRecordFilter->evaluate()) {
      ++ivRecordNumber;
      return 1;
    }
    if (ivHasNonLocalCompFields)
      notifyFields(VEK_EV_REJECTED);
  }
  return 0;
}

int VEKDataSourceInput::skipRecord(long n) {
  if (ivState != VEK_OK)
    return 0;
  if (n <= 0)
    return 1;
  if (limitReached()) {
    ivState = VEK_END_OF_TABLE;
    return 0;
  }
  if (!ivRecordFilter && !ivHasNonLocalCompFields) {
    if (skipRecord2(n) == 0)
      return 0;
    ivRecordNumber += n;
    return 1;
  }
  int rc = 1;
  for (long i = 0; i < n && rc; ++i)
    rc = getNextRecord();
  return rc;
}

short VEKDataSourceInput::rewind() {
  // A source that failed told why when it failed (memory that ran out, a lost connection): a rewind
  // after it passes that failure on, so that the call ends with its cause and not with this
  // consequence. Only a failure that left no error standing is told here.
  if (ivState == VEK_FAIL && VEKMsg::instanceExists() && VEKMsg::getLastErrorType() < 0)
    return -2;
  if (ivState == VEK_FAIL || ivState == VEK_CLOSED)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgCannotRewind, getName());
  ivRecordNumber = 0;
  notifyFields(VEK_EV_REWIND);
  return rewind2();
}

void VEKDataSourceInput::close() {
  if (ivState != VEK_OK && ivState != VEK_END_OF_TABLE)
    return;
  notifyFields(VEK_EV_CLOSE);
  close2();
  ivState = VEK_CLOSED;
}

void VEKDataSourceInput::addField(VEKField* field) {
  if (field == nullptr)
    return;
  appendField(field);
  ivAddedFields.add(field);
  if (field->nonLocalCompField())
    ivHasNonLocalCompFields = 1;
}

void VEKDataSourceInput::addOwnedField(VEKField* field) {
  if (field == nullptr)
    return;
  ivOwnedAddedFields.emplace_back(field);
  addField(field);
}

VEKField* VEKDataSourceInput::findAddedField(const char* name) const {
  if (name == nullptr)
    return nullptr;
  for (long i = 0; i < ivAddedFields.getCount(); ++i) {
    VEKField* f = ivAddedFields.get(i);
    if (f != nullptr && std::strcmp(f->getName(), name) == 0)
      return f;
  }
  return nullptr;
}

int vekResolveFieldOperand(VEKDataInput* source, const char* operand,
                           VEKArray<VEKField*>** constants, VEKField** field) {
  *field = nullptr;
  // An empty operand has no name after its kind character.
  if (operand == nullptr || *operand == '\0')
    return 0;
  if (operand[0] != 'C')
    return source != nullptr ? source->getFieldByName(operand + 1, *field) : 0;
  const char* rest = operand + 1;
  for (const char* word : {"num", "cont"}) {
    if (startsWith(rest, word)) {
      *field = numericConstant(rest + std::strlen(word));
      addConstant(constants, *field);
      return 1;
    }
  }
  if (startsWith(rest, "cat")) {
    // The character right after the word separates it from the text (normally a blank).
    const char* text = rest + 3;
    *field = new VEKCategoricalField(*text != '\0' ? text + 1 : text);
    addConstant(constants, *field);
    return 1;
  }
  return 0;
}

int vekResolveNumericOperand(VEKDataInput* source, const char* operand,
                             VEKArray<VEKField*>** constants, VEKField** field) {
  *field = nullptr;
  if (operand == nullptr || *operand == '\0')
    return 0;
  if (operand[0] != 'C') {
    VEKNumericField* f = nullptr;
    int rc = source != nullptr ? source->getNumericField(operand + 1, f) : 0;
    *field = f;
    return rc;
  }
  if (!startsWith(operand + 1, "cont"))
    return 0;
  *field = numericConstant(operand + 5);
  addConstant(constants, *field);
  return 1;
}

int vekIsBlank(const char* text) {
  if (text == nullptr)
    return 1;
  for (; *text != '\0'; ++text)
    if (*text != ' ')
      return 0;
  return 1;
}

long vekParseLong(const char* text, int& ok) {
  return parseWhole<long>(text, ok,
                          [](const char* t, char** end) { return std::strtol(t, end, 10); });
}

double vekParseDouble(const char* text, int& ok) {
  return parseWhole<double>(text, ok, [](const char* t, char** end) { return std::strtod(t, end); });
}
