// Categorical values as a clustering model's document holds them. The document cannot hold every
// character of a value as it is: a control no XML document may hold, and a line feed, are written
// as '?'. The build reads its records through a filter that makes each such value the text written,
// so values that become one text are one category, counted once and listed once; an apply reads a
// row's value by the same replacement, so a row meets the category its value was built into.
#pragma once

#include <string>
#include <vector>

#include "db/records/input_filter.h"

class VEKCategoricalField;

//! Makes the current value of field the text a model document holds for it, each character
//! vekXMLValueControl names written as '?' (replaced is the buffer for the new text, kept between
//! rows). A value holding only line feeds stays as it is where keepKnown is set and the field's
//! value table holds it so: a document of another tool may hold line feeds in its values. True when
//! the value was changed.
bool vekDemoClusReadAsWritten(VEKCategoricalField& field, std::string& replaced, bool keepKnown);

//! The filter in front of a clustering build's statistics: every record's categorical values are
//! read as written (vekDemoClusReadAsWritten, without keepKnown: the build's tables start empty),
//! and warning 2226 names each field whose values were changed, once per build, with the first
//! value as written.
class VEKDemoClusWrittenValues : public VEKInputFilter {
public:
  //! A filter over lower (not owned).
  explicit VEKDemoClusWrittenValues(VEKDataInput* lower);
  //! The lower input's next record with its values read as written.
  int getNextRecord() override;

private:
  std::string replaced;
  std::vector<bool> reported; // by the position of the field in the categorical list
};
