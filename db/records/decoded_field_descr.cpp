// Decoding of text cells into field values, shared by the flat-file and matrix inputs.
#include "db/records/decoded_field_descr.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <string>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "db/records/data_source_input.h"

namespace {

// Turns a cell's text into a field value in two steps: vekDecodeFieldText stores the decoded real
// or text in the description, then has the field read it back through computeValue.
// vekNewDescribedField builds such a field and tells the description which form to hand out.
constexpr long kMsgFieldKind = 2003;

// A real of the given numeric locale (0: the thread's own), followed by blanks only; ok 0 otherwise.
double parseReal(const char* text, locale_t numbers, int& ok) {
  // A zero locale needs no switch: uselocale would take it as a query and change nothing.
  if (numbers == static_cast<locale_t>(0))
    return vekParseDouble(text, ok);
  // Switches the calling thread only, never the process-wide locale.
  const locale_t previous = uselocale(numbers);
  const double value = vekParseDouble(text, ok);
  uselocale(previous);
  return value;
}

}  // namespace

// ivNumeric decides what value points to, so it has to agree with the kind of field that reads.
int VEKDecodedFieldDescr::computeValue(void* value, long) {
  if (ivNumeric)
    *static_cast<double*>(value) = ivReal;
  else
    *static_cast<const char**>(value) = ivText;
  return ivPresent;
}

// Null is held as an empty text. The argument must not point into the copy already held, because
// assign overwrites that buffer.
char* VEKDecodedFieldDescr::holdText(const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  ivHeld.assign(text, text + n);
  ivHeld.push_back('\0');
  return ivHeld.data();
}

void vekDecodeFieldText(VEKField* field, VEKDecodedFieldDescr* descr, char* text, locale_t numbers) {
  const char* replacement = nullptr;
  const bool hasReplacement = field->getReplacementOfMissingValues(replacement) && replacement != nullptr;
  if (field->isNumericField()) {
    int ok = 0;
    // "12  " gives 12, while "12x" or a blank cell leaves ok at 0 and falls through to the
    // replacement.
    double value = parseReal(text, numbers, ok);
    if (!ok && hasReplacement)
      value = VEKString(replacement).asRealC(ok);
    descr->setDecoded(ok ? value : 0, nullptr, ok);
  } else if (vekIsBlank(text)) {
    descr->setDecoded(0, hasReplacement ? replacement : "", hasReplacement ? 1 : 0);
  } else {
    vekRemoveTrailingBlanks(text);
    descr->setDecoded(0, text, 1);
  }
  // Must follow setDecoded, as the field takes whatever the description holds at this moment.
  field->readValue(1);
}

VEKField* vekNewDescribedField(short& rc, std::istream& in, const char* name, VEK_FieldType kind,
                               VEK_Cardinality cardinality, VEKDecodedFieldDescr* descr) {
  // Holds the description until a field takes it over, so the unknown-kind return deletes it.
  std::unique_ptr<VEKDecodedFieldDescr> owned(descr);
  VEKField* field = nullptr;
  switch (VEKGeneralField::fieldTypeToDataType(kind)) {
  case VEK_DT_CATEGORICAL:
    field = new VEKCategoricalField(rc, in, name, kind, owned.release());
    break;
  case VEK_DT_NUMERIC:
    // Set before the field is constructed, while descr is still certain to be alive and before any
    // value can be read.
    descr->setNumeric(1);
    field = new VEKNumericField(rc, in, name, kind, owned.release());
    break;
  default:
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgFieldKind, std::to_string(kind).c_str());
    return nullptr;
  }
  field->setCardinality(cardinality);
  return field;
}
