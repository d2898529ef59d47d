// Categorical values as a model's document holds them. The document cannot hold every character of
// a value as it is: a control no XML document may hold, and a line feed, are written as '?'. A build
// reads each such value as the text written, so values that become one text are one category,
// counted once and listed once; an apply reads a row's value by the same replacement, so a row meets
// the category its value was built into.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/records/input_filter.h"

class VEKCategoricalField;

//! What a value text holds that a model document does not keep as it is.
enum class VEKUnwrittenChars {
  none,     //!< nothing: the text is written as it is
  lineFeed, //!< line feeds, and no other such character
  control,  //!< a control no XML document may hold (perhaps with line feeds)
};

//! Reads text as a model document writes it: where it holds a character vekXMLValueControl names,
//! written is the text with each such character as '?'; what it held is returned.
VEKUnwrittenChars vekValueAsWritten(const char* text, std::string& written);

//! Reads a row's value for an apply as vekValueAsWritten does, except that a value with line feeds
//! stays with them where the model knows it so (known tells; its controls still read as '?'): a
//! document of another tool may hold a line feed in a value. True when written is the value to take
//! instead of text.
bool vekRowValueAsWritten(const char* text, std::string& written, const std::function<bool(const char*)>& known);

//! Makes the current value of field the text a model document holds for it (vekValueAsWritten;
//! replaced is the buffer for the new text, kept between rows). Where keepKnown is set, a value is
//! read as vekRowValueAsWritten reads it, the field's value table telling which values the model
//! knows. True when the value was changed.
bool vekReadAsWritten(VEKCategoricalField& field, std::string& replaced, bool keepKnown);

//! The filter in front of a build's reading: every record's categorical values are read as written
//! (vekReadAsWritten, without keepKnown: the build's tables start empty), and warning 2226 names each
//! field whose values were changed, once per build, with the first value as written.
class VEKWrittenValues : public VEKInputFilter {
public:
  //! A filter over lower (not owned).
  explicit VEKWrittenValues(VEKDataInput* lower);
  //! The lower input's next record with its values read as written.
  int getNextRecord() override;

private:
  std::string replaced;
  std::vector<bool> reported; // by the position of the field in the categorical list
};
