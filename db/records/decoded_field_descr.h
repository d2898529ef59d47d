// The field description of the inputs that read their values as texts (flat files, pipes, text
// matrices): the input decodes a cell's text into a real or a text and hands it to its field
// through computeValue, with one rule for missing values and replacements.
#pragma once

#include <locale.h>

#include <vector>

#include "fields/field.h"

class VEKDecodedFieldDescr : public VEKFieldDescr {
public:
  explicit VEKDecodedFieldDescr(long width) : VEKFieldDescr(width) {}

  //! The value the next readValue of the field takes: a real, or a text that must outlive it.
  void setDecoded(double real, const char* text, int present) {
    ivReal = real;
    ivText = text;
    ivPresent = present;
  }
  //! Hands out the decoded value: the real for a numeric field, the text for a categorical one.
  int computeValue(void* value, long event) override;
  //! A copy of text held by the description (the field points at its current text), valid until the
  //! next call; the caller may trim it in place.
  char* holdText(const char* text);
  //! Set by the owning input: 1 when the field reads reals.
  void setNumeric(int numeric) { ivNumeric = numeric; }

private:
  double ivReal = 0;
  const char* ivText = "";
  int ivPresent = 0;
  int ivNumeric = 0;
  std::vector<char> ivHeld;
};

//! Makes text the current value of field (whose description is descr) and reads it:
//! numeric field: text read as a real in numbers (0: the calling thread's locale), blanks around it
//! allowed; anything else is missing, or the field's replacement for missing values read in the C
//! form. Categorical field: trailing blanks removed in place; a blank text gives the replacement
//! (valid) when there is one, else the empty text, missing; otherwise the text, valid.
void vekDecodeFieldText(VEKField* field, VEKDecodedFieldDescr* descr, char* text, locale_t numbers);

//! The categorical (kinds 0, 5) or numeric (kinds 1, 2, 4; kind 1 given as 1) field read from
//! its text description with the description descr (owned by the field from then on); null with
//! message 2003 (the kind) for another kind. rc is the field constructor's status.
VEKField* vekNewDescribedField(short& rc, std::istream& in, const char* name, VEK_FieldType kind,
                               VEK_Cardinality cardinality, VEKDecodedFieldDescr* descr);
