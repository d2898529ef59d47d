// The row documents that the scoring functions read, built from values in SQL: "<row>", one
// "<column name=\"..\">value</column>" per value (or "<column name=\"..\" null=\"true\"/>" for a missing
// one), "</row>". Names and values are escaped with the five predefined entities; numbers are written in
// the C form with as many digits as bring the value back. A document handed in from outside is taken
// only when it is such a row document: no declarations, no other markup, no other entity references.
#pragma once

#include <string>

namespace appdata {

//! Outcome of building or checking a document: an SQLSTATE and a message when it failed.
struct RowStatus {
  std::string sqlstate;  //!< empty: success
  std::string message;
};

//! The column element of name with value (null: the missing form).
std::string columnElement(const std::string& name, const std::string* value);
//! The text of a number for a column; false when it has none (not finite).
bool numberText(double value, std::string& text);
//! document with column appended; an empty document starts a new one. False (status set) when the
//! document is not a row document.
bool appendColumn(const std::string& document, const std::string& column, std::string& out, RowStatus& status);
//! True when text is a row document as the scoring functions read it; status names the fault otherwise.
bool checkRowDocument(const std::string& text, RowStatus& status);

} // namespace appdata
