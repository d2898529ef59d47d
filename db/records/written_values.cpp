// Categorical values read as a model's document writes them.
#include "db/records/written_values.h"

#include "common/hash_table.h"
#include "common/xml_ostream.h"
#include "fields/categorical_field.h"

VEKUnwrittenChars vekValueAsWritten(const char* text, std::string& written) {
  if (text == nullptr)
    return VEKUnwrittenChars::none;
  bool lineFeed = false, control = false;
  for (const char* c = text; *c != '\0'; ++c) {
    lineFeed = lineFeed || *c == '\n';
    control = control || vekXMLForbiddenControl(*c);
  }
  if (!lineFeed && !control)
    return VEKUnwrittenChars::none;
  written.assign(text);
  vekXMLReplaceValueControls(written);
  return control ? VEKUnwrittenChars::control : VEKUnwrittenChars::lineFeed;
}

bool vekReadAsWritten(VEKCategoricalField& field, std::string& replaced, bool keepKnown) {
  const char* text = nullptr;
  if (!field.getValueText(text) || text == nullptr)
    return false;
  const VEKUnwrittenChars held = vekValueAsWritten(text, replaced);
  if (held == VEKUnwrittenChars::none)
    return false;
  if (keepKnown && held == VEKUnwrittenChars::lineFeed && field.getHashTable() != nullptr &&
      field.getHashTable()->lookup(text) >= 0)
    return false;
  field.setValue(replaced.c_str());
  return true;
}

VEKWrittenValues::VEKWrittenValues(VEKDataInput* lower) : VEKInputFilter(lower, 0) {}

int VEKWrittenValues::getNextRecord() {
  const int rc = VEKInputFilter::getNextRecord();
  if (rc == 0)
    return rc;
  for (long i = 0; i < ivCategoricalFields.count; ++i) {
    VEKCategoricalField* field = ivCategoricalFields.items[i];
    if (field == nullptr || !vekReadAsWritten(*field, replaced, false))
      continue;
    if (reported.size() <= static_cast<size_t>(i))
      reported.resize(static_cast<size_t>(i) + 1, false);
    if (!reported[static_cast<size_t>(i)]) {
      reported[static_cast<size_t>(i)] = true;
      vekXMLReportControls(field->getName(), replaced.c_str());
    }
  }
  return rc;
}
