// CALL statements: the dialect resolves the procedure and keeps its arguments (parameter markers and
// literals); the statement handle runs it through the routine interface, passes IN and INOUT values
// and writes OUT and INOUT values back into the buffers bound to the markers.
#pragma once

#include "platform/orx/sqlcli.h"

#include <string>
#include <vector>

namespace orx {

//! One argument of a CALL as written.
struct CallArgument {
  enum Kind { Marker, Null, Number, Text, Bytes } kind = Null;
  int marker = -1;   //!< Marker: index of the '?' (0-based)
  std::string text;  //!< Number and Text: the literal; Bytes: the bytes of an x'..' literal
};

//! A translated CALL.
struct CallStatement {
  std::string schema;                   //!< the procedure's schema
  std::string specific;                 //!< its specific name
  std::vector<CallArgument> arguments;  //!< in declared order
};

struct Statement;

//! Runs the CALL of stmt (parameter row 0); the return code of SQLExecute.
SQLRETURN executeCall(Statement& stmt);

} // namespace orx
