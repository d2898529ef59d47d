// Categorical values read as a clustering model's document writes them.
#include "kernels/demclus/written_values.h"

#include "common/hash_table.h"
#include "common/xml_ostream.h"
#include "fields/categorical_field.h"

// Rewrites categorical values in place to the text a model document can hold, so later readers of
// the record see only that text. The filter fetches a record from its lower input, passes each
// categorical field through the rewrite, and reports a field at its first change. Both steps share
// one text buffer.
bool vekDemoClusReadAsWritten(VEKCategoricalField& field, std::string& replaced, bool keepKnown) {
  const char* text = nullptr;
  if (!field.getValueText(text) || text == nullptr)
    return false;
  bool lineFeed = false, control = false;
  for (const char* c = text; *c != '\0'; ++c) {
    lineFeed = lineFeed || *c == '\n';
    control = control || vekXMLForbiddenControl(*c);
  }
  if (!lineFeed && !control)
    return false;
  // The lookup uses the original text, and a forbidden control rules this exception out even if
  // the table holds the value.
  if (keepKnown && !control && field.getHashTable() != nullptr && field.getHashTable()->lookup(text) >= 0)
    return false;
  replaced.assign(text);
  vekXMLReplaceValueControls(replaced);
  field.setValue(replaced.c_str());
  return true;
}

VEKDemoClusWrittenValues::VEKDemoClusWrittenValues(VEKDataInput* lower) : VEKInputFilter(lower, 0) {}

int VEKDemoClusWrittenValues::getNextRecord() {
  const int rc = VEKInputFilter::getNextRecord();
  // On 0 the fields are left untouched.
  if (rc == 0)
    return rc;
  for (long i = 0; i < ivCategoricalFields.count; ++i) {
    VEKCategoricalField* field = ivCategoricalFields.items[i];
    if (field == nullptr || !vekDemoClusReadAsWritten(*field, replaced, false))
      continue;
    // The flags grow on demand; resizing keeps those already set.
    if (reported.size() <= static_cast<size_t>(i))
      reported.resize(static_cast<size_t>(i) + 1, false);
    if (!reported[static_cast<size_t>(i)]) {
      reported[static_cast<size_t>(i)] = true;
      // The buffer still holds this field's new text here; the next changed field overwrites it.
      vekXMLReportControls(field->getName(), replaced.c_str());
    }
  }
  return rc;
}
