// Routine definitions as the caller of a routine needs them: how each argument and the result travel
// (by address, as text, as a large object by value or by locator, with one or two null indicators), and
// the call options (scratchpad, final call, dbinfo, null input). Read from the SYSORX metadata.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace orx {

//! How one value travels between the host and a routine.
enum class ArgumentKind { SmallInt, Integer, BigInt, Real, Double, Text, Lob };

//! An argument, a result or a procedure parameter.
struct RoutineArgument {
  char mode = 'I';              //!< 'I' IN, 'O' OUT, 'B' INOUT (results are 'O')
  ArgumentKind kind = ArgumentKind::Integer;
  long long length = 0;         //!< declared length in bytes (texts and large objects)
  bool binary = false;          //!< BLOB or FOR BIT DATA: bytes, not text
  bool locator = false;         //!< AS LOCATOR: a 32-bit locator instead of the value
  bool structured = false;      //!< a structured type: its document, with two null indicators
  std::string name;             //!< parameter name (may be empty)
  std::string typeName;         //!< the declared type, for messages
  std::string typeRemark;       //!< a distinct type's comment (what may set its length), for messages
};

//! Parameter style of scalar functions and methods.
extern const char* const kStyleSql;
//! Parameter style of procedures: the parameters, then one array of null indicators.
extern const char* const kStyleIndicatorArray;

//! A registered external routine.
struct RoutineDefinition {
  std::string schema;            //!< routine schema
  std::string specific;          //!< specific name
  std::string name;              //!< routine name
  char routineType = 'F';        //!< 'F' function, 'M' method, 'P' procedure
  std::string externalName;      //!< library!entry
  std::string parameterStyle;    //!< as registered
  long long scratchpad = 0;      //!< scratchpad bytes, 0: none
  bool finalCall = false;        //!< FINAL CALL: call type passed, final call made
  bool dbinfo = false;           //!< DBINFO: database information passed
  bool calledOnNull = false;     //!< CALLED ON NULL INPUT: called even when an argument is null
  bool threadsafe = true;        //!< THREADSAFE; a routine that is not is never called on two threads at once
  std::vector<RoutineArgument> arguments;  //!< parameters in order (a method's subject first)
  bool hasResult = false;        //!< functions and methods
  RoutineArgument result;        //!< the result as the routine writes it (the CAST FROM type if any)
  //! The qualified name for messages.
  std::string qualifiedName() const { return schema + "." + name; }
};

//! Reads routine schema.specific of db; false with sqlstate and message when it is unknown or cannot be
//! called (no EXTERNAL NAME, a type the call convention cannot pass).
bool loadRoutineDefinition(sqlite3* db, const std::string& schema, const std::string& specific,
                           RoutineDefinition& definition, std::string& sqlstate, std::string& message);

} // namespace orx
