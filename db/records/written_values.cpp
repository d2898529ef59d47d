// Categorical values read as a model's document writes them.
#include "db/records/written_values.h"

#include <cstring>

#include "common/hash_table.h"
#include "common/xml_ostream.h"
#include "fields/categorical_field.h"

namespace {

// Replaces the characters of categorical values that a model document does not keep, for one text,
// one field or each record of an input. The classification here decides whether a text needs a new
// copy; a control outranks a line feed when both occur. The filter applies the replacement to each
// record after the lower input has delivered it, reusing one buffer.
VEKUnwrittenChars held(const char* text) {
  bool lineFeed = false, control = false;
  for (const char* c = text; *c != '\0'; ++c) {
    lineFeed = lineFeed || *c == '\n';
    control = control || vekXMLForbiddenControl(*c);
  }
  return control ? VEKUnwrittenChars::control : lineFeed ? VEKUnwrittenChars::lineFeed : VEKUnwrittenChars::none;
}

} // namespace

VEKUnwrittenChars vekValueAsWritten(const char* text, std::string& written) {
  if (text == nullptr)
    return VEKUnwrittenChars::none;
  const VEKUnwrittenChars kind = held(text);
  // Otherwise written keeps its old content, so callers must test the result before using it.
  if (kind != VEKUnwrittenChars::none) {
    written.assign(text);
    vekXMLReplaceValueControls(written);
  }
  return kind;
}

bool vekRowValueAsWritten(const char* text, std::string& written, const std::function<bool(const char*)>& known) {
  if (text == nullptr)
    return false;
  const VEKUnwrittenChars kind = held(text);
  if (kind == VEKUnwrittenChars::none)
    return false;
  if (std::strchr(text, '\n') != nullptr) {
    if (kind == VEKUnwrittenChars::lineFeed) {
      if (known(text))
        return false;
    } else {
      written.assign(text);
      vekXMLReplaceControls(written);
      if (known(written.c_str()))
        return true;
    }
  }
  // Starts again from text, since written may hold the rejected attempt.
  written.assign(text);
  vekXMLReplaceValueControls(written);
  return true;
}

bool vekReadAsWritten(VEKCategoricalField& field, std::string& replaced, bool keepKnown) {
  const char* text = nullptr;
  if (!field.getValueText(text) || text == nullptr)
    return false;
  // Without a value table no value counts as known, and line feeds are replaced too.
  const VEKHashTable* values = field.getHashTable();
  const bool changed =
      keepKnown ? vekRowValueAsWritten(text, replaced,
                                       [values](const char* value) { return values != nullptr && values->lookup(value) >= 0; })
                : vekValueAsWritten(text, replaced) != VEKUnwrittenChars::none;
  if (changed)
    field.setValue(replaced.c_str());
  return changed;
}

VEKWrittenValues::VEKWrittenValues(VEKDataInput* lower) : VEKInputFilter(lower, 0) {}

int VEKWrittenValues::getNextRecord() {
  const int rc = VEKInputFilter::getNextRecord();
  // Zero means no record was delivered, so the fields are not touched.
  if (rc == 0)
    return rc;
  for (long i = 0; i < ivCategoricalFields.count; ++i) {
    VEKCategoricalField* field = ivCategoricalFields.items[i];
    if (field == nullptr || !vekReadAsWritten(*field, replaced, false))
      continue;
    // Grows only as far as the highest field position changed so far.
    if (reported.size() <= static_cast<size_t>(i))
      reported.resize(static_cast<size_t>(i) + 1, false);
    if (!reported[static_cast<size_t>(i)]) {
      reported[static_cast<size_t>(i)] = true;
      vekXMLReportControls(field->getName(), replaced.c_str());
    }
  }
  return rc;
}
