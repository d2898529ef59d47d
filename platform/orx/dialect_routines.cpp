// ORX types (built-in, distinct, structured) and routine registrations: the catalog lists routines with
// their parameters, EXTERNAL NAME and calling options (SYSORX.ROUTINECALLS); calls of them are written
// by dialect_calls.cpp and run by routine_function.cpp and procedure_call.cpp.
#include "platform/orx/dialect_translator.h"

#include <atomic>
#include <cctype>
#include <set>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace orx {
namespace {

// The dot is part of the table's own name: the quotes make SYSORX.ROUTINES one SQLite identifier
// inside the schema main, so taking them away would make the name unreadable to SQLite. The same
// holds for the table of parameters.
const char* const kRoutines = "main.\"SYSORX.ROUTINES\"";
const char* const kParms = "main.\"SYSORX.ROUTINEPARMS\"";

// Numbers go into the generated SQL as text; strings go through quoteLiteral instead, so that a
// quote inside a name cannot end the literal.
std::string num(long long v) { return std::to_string(v); }

// Built-in type for a full name (must exist in the type table).
OrxType builtin(const std::string& typeName, long long length, int scale) {
  // The result is used without a test, so a caller passes a name it has spelled itself or has
  // already compared with a fixed list. A negative length stands for "none written" and takes the
  // table's default, while 0 is kept as 0 so that takeType can refuse it. The fields not set here
  // keep the defaults of OrxType.
  const BuiltinType* b = findBuiltin(typeName);
  OrxType t;
  t.typeName = b->typeName;
  t.builtinName = b->typeName;
  t.colType = b->colType;
  t.affinity = b->affinity;
  t.codepage = b->codepage;
  t.length = length >= 0 ? length : b->defaultLength;
  t.scale = scale;
  return t;
}

// The specific name is the key because several routines of a schema may share one routine name.
// The text starts with a blank, so it can be appended straight to an UPDATE or DELETE, and it fits
// both kRoutines and kParms, which share these two columns.
std::string whereRoutine(const std::string& schema, const std::string& specific) {
  return " WHERE ROUTINESCHEMA = " + quoteLiteral(schema) + " AND SPECIFICNAME = " + quoteLiteral(specific);
}

}  // namespace

// A length in parentheses, with an optional K/M/G unit; fallback when none (or "()") is written.
long long Translator::takeLength(long long fallback) {
  // After this an absent length and "()" look the same to the caller. Callers choose the fallback
  // to tell them from a written length: -1 asks builtin for the default, 0 marks a length that had
  // to be written, and FLOAT passes 53.
  if (!acceptSymbol("(")) return fallback;
  if (acceptSymbol(")")) return fallback;
  const Token& t = peek();
  if (t.kind != TokenKind::Number) unexpected(t);
  std::string text = take().text;
  long long unit = 1;
  // The unit arrives in two ways. The lexer keeps "32K" as one Number token, so the letter is the
  // last character of the text; "32 K" comes as a Number and then a Word. Both end with text "32"
  // and last 'K', which gives 32768.
  char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
  std::string unitWord = peek().kind == TokenKind::Word ? peek().text : "";
  if (last == 'K' || last == 'M' || last == 'G') {
    text.pop_back();
  } else if (unitWord == "K" || unitWord == "M" || unitWord == "G") {
    last = take().text[0];
  }
  unit = last == 'K' ? 1024LL : last == 'M' ? 1048576LL : last == 'G' ? 1073741824LL : 1;
  // A Number token may also be "1.5" or "1e3", which are no lengths, so digits alone are let
  // through. The limit of ten digits keeps std::stoll within its range; it would throw on a longer
  // run.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) unexpected(t);
  expectSymbol(")");
  // Compared before the unit multiplies it: ten digits times a gigabyte do not fit 64 bits.
  long long value = std::stoll(text);
  // Dividing the limit keeps the comparison in range. For M the quotient is 2047, so 2047M passes
  // as 2146435072 and 2048M is refused; for G it is 1, so 1G passes and 2G does not. Without a
  // unit the largest length is 2147483647 itself.
  if (value > 2147483647LL / unit) fail("42611", "Length \"" + t.raw + "\" is too large");
  return value * unit;
}

OrxType Translator::takeType() {
  const Token& t = peek();
  if (!t.isName()) unexpected(t);
  // A delimited name leaves w empty and so skips each built-in branch: "INTEGER" in quotes is
  // looked up as a user type, while the bare word is the built-in one.
  const std::string w = t.kind == TokenKind::Word ? t.text : "";
  OrxType type;
  bool character = false;
  if (w == "CHARACTER" || w == "CHAR") {
    take();
    if (accept("VARYING")) {
      type = builtin("VARCHAR", takeLength(-1), 0);
      // Here a missing length becomes the default of the type table, so what is refused is a
      // length of 0. The VARCHAR and VARGRAPHIC branch below passes 0 as its fallback instead,
      // which makes the length compulsory there.
      if (type.length == 0) unexpected(peek());
    } else if (accept("LARGE")) {
      expect("OBJECT");
      type = builtin("CLOB", takeLength(-1), 0);
    } else {
      type = builtin("CHARACTER", takeLength(-1), 0);
    }
    // Marks the types that may carry a FOR ... DATA clause. CHARACTER LARGE OBJECT is excluded
    // here, and the word CLOB in its own branch, so a FOR after either is left for the caller to
    // read.
    character = type.typeName != "CLOB";
  } else if (w == "VARCHAR" || w == "VARGRAPHIC") {
    take();
    type = builtin(w, takeLength(0), 0);
    if (type.length == 0) unexpected(peek());
    character = w == "VARCHAR";
  } else if (w == "LONG") {
    take();
    if (accept("VARCHAR")) {
      type = builtin("LONG VARCHAR", -1, 0);
      character = true;
    } else {
      expect("VARGRAPHIC");
      type = builtin("LONG VARGRAPHIC", -1, 0);
    }
  } else if (w == "GRAPHIC" || w == "BLOB" || w == "CLOB" || w == "DBCLOB") {
    take();
    type = builtin(w, takeLength(-1), 0);
  } else if (w == "BINARY" && peek(1).is("LARGE")) {
    // BINARY counts as a type word just when LARGE follows. Any other BINARY falls through to the
    // last branch and is resolved as the name of a user type.
    pos_ += 2;
    expect("OBJECT");
    type = builtin("BLOB", takeLength(-1), 0);
  } else if (w == "DATE" || w == "TIME" || w == "TIMESTAMP" || w == "INTEGER" || w == "SMALLINT" || w == "BIGINT" ||
             w == "REAL") {
    take();
    // A timestamp keeps 6 fraction digits (microseconds): TIMESTAMP(6) is TIMESTAMP, and a precision
    // the store would not keep is refused rather than taken as another.
    if (w == "TIMESTAMP" && acceptSymbol("(")) {
      const Token& precision = peek();
      const long long digits = takeInteger();
      expectSymbol(")");
      if (digits != 6) {
        fail("42611", "The fraction precision \"" + precision.raw + "\" of TIMESTAMP is not supported: a timestamp "
                      "keeps 6 fraction digits (TIMESTAMP or TIMESTAMP(6))");
      }
    }
    type = builtin(w, -1, 0);
  } else if (w == "INT") {
    take();
    type = builtin("INTEGER", -1, 0);
  } else if (w == "DOUBLE") {
    take();
    accept("PRECISION");
    type = builtin("DOUBLE", -1, 0);
  } else if (w == "FLOAT") {
    take();
    // The binary precision picks the type and is then forgotten: FLOAT(24) is REAL, FLOAT(25) is
    // DOUBLE, and FLOAT alone counts as 53 and is DOUBLE too.
    type = builtin(takeLength(53) <= 24 ? "REAL" : "DOUBLE", -1, 0);
  } else if (w == "DECIMAL" || w == "DEC" || w == "NUMERIC" || w == "NUM") {
    take();
    long long precision = 5, scale = 0;
    if (acceptSymbol("(")) {
      precision = takeInteger();
      if (acceptSymbol(",")) scale = takeInteger();
      expectSymbol(")");
    }
    // A decimal carries its precision in the length field. DECIMAL alone is (5,0) and DECIMAL(9)
    // is (9,0); DECIMAL(3,5) is refused because the scale would exceed the precision.
    if (precision < 1 || precision > 31 || scale > precision) fail("42611", "Invalid precision or scale");
    type = builtin("DECIMAL", precision, static_cast<int>(scale));
  } else {
    QualifiedName name = takeQualifiedName();
    // A method declared inside CREATE TYPE may take or return the type being created, which the
    // catalog does not know yet. createStructuredType fills pendingType_ before it reads the
    // methods, so this test has to come before the catalog is asked.
    if (name.schema == pendingType_.typeSchema && name.name == pendingType_.typeName) return pendingType_;
    if (!catalog_.userType(name.schema, name.name, type)) {
      fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined data type");
    }
    return type;
  }
  // Once FOR has been taken there is no way back: BIT, SBCS or MIXED must follow, and then DATA.
  // User types have already returned above, so the clause cannot change the subtype of a distinct
  // type.
  if (character && accept("FOR")) {
    if (accept("BIT")) {
      type.subtype = 'B';
      type.codepage = 0;
      type.affinity = "BLOB";  // binary values compare as bytes, x'..' literals included
    } else if (accept("SBCS")) {
      type.subtype = 'S';
    } else {
      expect("MIXED");
      type.subtype = 'M';
    }
    expect("DATA");
  }
  return type;
}

// ---- user types ------------------------------------------------------------------------------------

void Translator::createDistinctType(const QualifiedName& name) {
  // The checks run while the statement is still being read, before the INSERT is added. Distinct
  // and structured types share one namespace, since userType finds both, so neither can take the
  // name of the other.
  checkWritableSchema(name);
  OrxType existing;
  if (catalog_.userType(name.schema, name.name, existing)) {
    fail("42710", "\"" + name.schema + "." + name.name + "\" is an existing data type");
  }
  expect("AS");
  OrxType source = takeType();
  // The source has to be built in, so distinct types do not stack: a type over another distinct
  // type or over a structured one stops here. The row below can therefore name the source's schema
  // as a constant.
  if (source.metatype != 'S') fail("42601", "A distinct type needs a built-in source type");
  if (accept("WITH")) expect("COMPARISONS");
  expectEnd();
  // The values are positional, so their order must match the columns of the table. A type over
  // DECIMAL(9,2) stores length 9 and scale 2. The subtype has no column of its own: a FOR BIT DATA
  // source is carried by codepage 0 and affinity BLOB.
  add("INSERT INTO main.\"SYSORX.DATATYPES\" VALUES (" + quoteLiteral(name.schema) + ", " + quoteLiteral(name.name) +
      ", 'T', 'SYSZEL', " + quoteLiteral(source.typeName) + ", " + quoteLiteral(source.colType) + ", " +
      num(source.length) + ", " + num(source.scale) + ", " + num(source.codepage) + ", " +
      quoteLiteral(source.affinity) + ")");
}

// Reads the statement in the order attributes, type options, methods. The attribute rows are built
// first but added after the row of the type, and pendingType_ is set in between so that the method
// declarations can refer to the new type.
void Translator::createStructuredType(const QualifiedName& name) {
  checkWritableSchema(name);
  OrxType existing;
  if (catalog_.userType(name.schema, name.name, existing)) {
    fail("42710", "\"" + name.schema + "." + name.name + "\" is an existing data type");
  }
  // The supertype's name is read and dropped, so nothing of it is looked up or inherited: the
  // attributes recorded are those written in this statement.
  if (accept("UNDER")) takeQualifiedName();
  expect("AS");
  expectSymbol("(");
  std::vector<std::string> attributes;
  do {
    std::string attr = takeName("attribute");
    OrxType t = takeType();
    // The ordinal is the size of the list before this row joins it, so attributes count from 0,
    // whereas the parameters in routineParameters count from 1.
    attributes.push_back("INSERT INTO main.\"SYSORX.ATTRIBUTES\" VALUES (" + quoteLiteral(name.schema) + ", " +
                         quoteLiteral(name.name) + ", " + quoteLiteral(attr) + ", " + num(attributes.size()) + ", " +
                         quoteLiteral(t.typeSchema) + ", " + quoteLiteral(t.typeName) + ", " + num(t.length) + ", " +
                         num(t.scale) + ", " + num(t.codepage) + ")");
  } while (acceptSymbol(","));
  expectSymbol(")");
  long long inlineLength = 0;
  // Type options (instantiable, final, mode, reference and cast clauses) only shape the server's own
  // storage: they are read and dropped; the inline length is kept as the type's length.
  while (peek().kind != TokenKind::End && !peek().isSymbol(";") && !peek().is("METHOD")) {
    if (accept("INLINE")) {
      expect("LENGTH");
      inlineLength = takeInteger();
    } else if (peek().isSymbol("(")) {
      // A bracketed length inside an option, such as the (16) of a reference type VARCHAR(16), is
      // consumed as a unit and its value ignored. The fallback does not matter for the same
      // reason.
      takeLength(0);
    } else if (peek().isName() || peek().isSymbol(",")) {
      take();
    } else {
      unexpected(peek());
    }
  }
  add("INSERT INTO main.\"SYSORX.DATATYPES\" VALUES (" + quoteLiteral(name.schema) + ", " + quoteLiteral(name.name) +
      ", 'R', NULL, NULL, NULL, " + num(inlineLength) + ", 0, 0, 'BLOB')");
  for (std::string& a : attributes) add(std::move(a));
  pendingType_.typeSchema = name.schema;
  pendingType_.typeName = name.name;
  pendingType_.colType = "STRUCT";
  pendingType_.metatype = 'R';
  pendingType_.affinity = "BLOB";
  pendingType_.length = inlineLength;
  // Each declaration repeats the word METHOD after its comma. methodSpecification leaves that
  // comma unread, since it calls routineOptions with stopAtComma, and this loop takes it.
  while (accept("METHOD")) {
    methodSpecification(name);
    if (!acceptSymbol(",")) break;
  }
  expectEnd();
}

void Translator::dropType() {
  QualifiedName name = takeQualifiedName();
  accept("RESTRICT");
  expectEnd();
  OrxType type;
  if (!catalog_.userType(name.schema, name.name, type)) {
    fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined data type");
  }
  // Existence is tested before use, so an unknown name gives 42704 and never 42893. Both tests
  // come before the first add, so a refused drop leaves no statement behind.
  if (catalog_.typeInUse(name.schema, name.name)) {
    fail("42893", "The data type \"" + name.schema + "." + name.name + "\" is in use");
  }
  std::string key = "TYPESCHEMA = " + quoteLiteral(name.schema) + " AND TYPENAME = " + quoteLiteral(name.name);
  // This is a subquery spliced into two DELETEs, not a list fetched now: it is evaluated when each
  // of them runs and sees the table of routines as it stands then.
  std::string methods = "SELECT SPECIFICNAME FROM " + std::string(kRoutines) + " WHERE ROUTINETYPE = 'M' AND "
                        "SUBJECT_TYPESCHEMA = " + quoteLiteral(name.schema) + " AND SUBJECT_TYPENAME = " +
                        quoteLiteral(name.name);
  add("DELETE FROM main.\"SYSORX.DATATYPES\" WHERE " + key);
  add("DELETE FROM main.\"SYSORX.COMMENTS\" WHERE OBJTYPE = 'TYPE' AND OBJSCHEMA = " + quoteLiteral(name.schema) +
      " AND OBJNAME = " + quoteLiteral(name.name));
  add("DELETE FROM main.\"SYSORX.ATTRIBUTES\" WHERE " + key);
  // The parameters must go before the routines. The subquery finds the methods through kRoutines,
  // so with the two DELETEs swapped it would find none and the parameter rows would stay behind.
  add("DELETE FROM " + std::string(kParms) + " WHERE ROUTINESCHEMA = " + quoteLiteral(name.schema) +
      " AND SPECIFICNAME IN (" + methods + ")");
  add("DELETE FROM " + std::string(kRoutines) + " WHERE ROUTINESCHEMA = " + quoteLiteral(name.schema) +
      " AND SPECIFICNAME IN (" + methods + ")");
}

// ---- routines --------------------------------------------------------------------------------------

// Parameter rows without their routine key: ROWTYPE .. AS_LOCATOR. signature lists the types.
std::vector<std::string> Translator::routineParameters(bool procedure, std::string& signature) {
  static const std::set<std::string> firstOfTwo = {"DOUBLE", "LONG", "CHARACTER", "CHAR", "BINARY"};
  static const std::set<std::string> secondOfTwo = {"PRECISION", "VARCHAR", "VARGRAPHIC", "VARYING", "LARGE"};
  std::vector<std::string> rows;
  expectSymbol("(");
  if (acceptSymbol(")")) return rows;
  do {
    std::string mode = "IN";
    // A mode is read for procedures alone. In a procedure a leading OUT is taken as the mode, so a
    // parameter called OUT needs its mode written first, as in IN OUT INTEGER, or quotes around
    // its name.
    if (procedure && (peek().is("IN") || peek().is("OUT") || peek().is("INOUT"))) mode = take().text;
    std::string name;
    // A parameter's name is optional and is recognised by two names in a row: P INTEGER has one,
    // INTEGER alone has none. DOUBLE PRECISION would look like a parameter DOUBLE of type
    // PRECISION, so the pairs that form one type are ruled out first.
    bool twoWordType = firstOfTwo.count(peek().text) && secondOfTwo.count(peek(1).text);
    if (peek().isName() && peek(1).isName() && !twoWordType) name = take().text;
    OrxType t = takeType();
    bool locator = peek().is("AS") && peek(1).is("LOCATOR");
    if (locator) pos_ += 2;
    // The format must stay equal to what the catalog queries build with group_concat: schema, dot,
    // type and a comma after each, so two parameters of type A.MONEY give "A.MONEY,A.MONEY,".
    // Lengths are absent, so VARCHAR(10) and VARCHAR(20) do not make two overloads.
    signature += t.typeSchema + "." + t.typeName + ",";
    rows.push_back("'P', " + num(rows.size() + 1) + ", " + quoteLiteral(name) + ", " + quoteLiteral(mode) + ", " +
                   quoteLiteral(t.typeSchema) + ", " + quoteLiteral(t.typeName) + ", " + num(t.length) + ", " +
                   num(t.scale) + ", " + num(t.codepage) + ", " + (locator ? "'Y'" : "'N'"));
  } while (acceptSymbol(","));
  expectSymbol(")");
  return rows;
}

// Registration clauses; unknown words (NO SQL, EXTERNAL ACTION, SCRATCHPAD, ...) are accepted as written.
void Translator::routineOptions(RoutineOptions& o, bool stopAtComma) {
  while (peek().kind != TokenKind::End && !peek().isSymbol(";") && !(stopAtComma && peek().isSymbol(","))) {
    if (accept("SPECIFIC")) {
      o.specific = takeName("specific name");
    } else if (peek().is("EXTERNAL") && peek(1).is("NAME")) {
      pos_ += 2;
      // The name may be a string or an identifier. The token's text is stored, so a string loses
      // its quotes and a regular word is in upper case.
      if (peek().kind != TokenKind::String && !peek().isName()) unexpected(peek());
      o.implementation = take().text;
      o.origin = "E";
    } else if (peek().is("NOT") && (peek(1).is("FENCED") || peek(1).is("THREADSAFE") || peek(1).is("DETERMINISTIC"))) {
      take();
      std::string what = take().text;
      (what == "FENCED" ? o.fenced : what == "THREADSAFE" ? o.threadsafe : o.deterministic) = "N";
      o.modeGiven = o.modeGiven || what != "DETERMINISTIC";
    } else if (accept("FENCED")) {
      o.fenced = "Y";
      o.modeGiven = true;
    } else if (accept("THREADSAFE")) {
      o.threadsafe = "Y";
      o.modeGiven = true;
    } else if (accept("DETERMINISTIC")) {
      o.deterministic = "Y";
    } else if (accept("LANGUAGE")) {
      o.language = takeName("language");
    } else if (peek().is("PARAMETER") && peek(1).is("STYLE")) {
      pos_ += 2;
      o.parameterStyle = takeName("parameter style");
    } else if (accept("SOURCE")) {
      // Recorded by the source's specific name: the catalog's dependencies name that one function.
      QualifiedName source = takeQualifiedName();
      std::string signature;
      // With a parameter list the source is matched by its types, and without one its name must be
      // unique. The list is read as a function's, so it yields the same signature text as the
      // catalog query in sourceSpecificName.
      bool withSignature = peek().isSymbol("(");
      if (withSignature) routineParameters(false, signature);
      o.source = source.schema + "." + sourceSpecificName(source, withSignature, signature);
      o.origin = "U";
    } else if (accept("SCRATCHPAD")) {
      // SCRATCHPAD without a number means 100 bytes, and NO SCRATCHPAD is stored as -1, a value
      // outside the accepted range of 1 to 32767 and so distinct from any real size.
      o.scratchpad = peek().kind == TokenKind::Number ? takeInteger() : 100;
      if (o.scratchpad < 1 || o.scratchpad > 32767) fail("42820", "Scratchpad length out of range");
      o.callOptionsGiven = true;
    } else if (peek().is("FINAL") && peek(1).is("CALL")) {
      pos_ += 2;
      o.finalCall = "Y";
      o.callOptionsGiven = true;
    } else if (accept("DBINFO")) {
      o.dbinfo = "Y";
      o.callOptionsGiven = true;
    } else if (peek().is("NO") && (peek(1).is("SCRATCHPAD") || peek(1).is("FINAL") || peek(1).is("DBINFO") ||
                                   peek(1).is("SQL"))) {
      take();
      std::string what = take().text;
      // NO FINAL is complete only with CALL, while SCRATCHPAD, DBINFO and SQL end the clause
      // themselves. For SCRATCHPAD the number is set here, and the test in the assignment below
      // still treats it as SQL access.
      if (what == "FINAL") expect("CALL");
      if (what == "SCRATCHPAD") o.scratchpad = -1;
      (what == "FINAL" ? o.finalCall : what == "DBINFO" ? o.dbinfo : o.sqlAccess) = "N";
      o.callOptionsGiven = true;
    } else if ((peek().is("CALLED") || peek().is("RETURNS")) && peek(1).is("NULL") == peek().is("RETURNS")) {
      bool called = take().is("CALLED");
      if (!called) expect("NULL");
      expect("ON");
      expect("NULL");
      expect("INPUT");
      o.nullCall = called ? "Y" : "N";
      o.callOptionsGiven = true;
    } else if ((peek().is("READS") || peek().is("MODIFIES")) && peek(1).is("SQL") && peek(2).is("DATA")) {
      o.sqlAccess = take().is("READS") ? "R" : "M";
      pos_ += 2;
      o.callOptionsGiven = true;
    } else if (peek().is("CONTAINS") && peek(1).is("SQL")) {
      pos_ += 2;
      o.sqlAccess = "C";
      o.callOptionsGiven = true;
    } else if (peek().is("RESULT") && peek(1).is("SETS")) {
      pos_ += 2;
      // callOptionsGiven is not set here, because the number of result sets is stored in the
      // routine's own row and not among the calling options.
      o.resultSets = takeInteger();
    } else if (peek().isSymbol("(")) {
      takeLength(0);
    } else if (peek().isSymbol(")")) {
      // An unmatched ")" is an error, not an unknown word: brackets are consumed in pairs by the
      // branch above, so a lone one means the statement is malformed.
      unexpected(peek());
    } else {
      take();
    }
  }
}

// The specific name of the function a sourced function names, of the signature when one is written.
std::string Translator::sourceSpecificName(const QualifiedName& source, bool withSignature,
                                           const std::string& signature) {
  // The inner query rebuilds each candidate's signature from its 'P' rows in order of their
  // ordinals, leaving out result rows, so it can be compared with the text that routineParameters
  // made. No match gives 42883 and several give 42725.
  auto found = catalog_.rows(
      "SELECT r.SPECIFICNAME, (SELECT group_concat(s, '') FROM (SELECT p.TYPESCHEMA || '.' || p.TYPENAME || ',' AS s "
      "FROM main.\"SYSORX.ROUTINEPARMS\" p WHERE p.ROUTINESCHEMA = r.ROUTINESCHEMA AND p.SPECIFICNAME = "
      "r.SPECIFICNAME AND p.ROWTYPE = 'P' ORDER BY p.ORDINAL)) FROM main.\"SYSORX.ROUTINES\" r WHERE "
      "r.ROUTINESCHEMA = ? AND r.ROUTINENAME = ? AND r.ROUTINETYPE = 'F'",
      {source.schema, source.name});
  std::vector<std::string> matches;
  for (const auto& row : found) {
    if (!withSignature || row[1] == signature) matches.push_back(row[0]);
  }
  if (matches.empty()) fail("42883", "No function \"" + source.schema + "." + source.name + "\" of this signature exists");
  if (matches.size() > 1) fail("42725", "\"" + source.schema + "." + source.name + "\" names several functions");
  return matches[0];
}

void Translator::addRoutine(const QualifiedName& name, char routineType, char functionType, const RoutineOptions& o,
                            const std::vector<std::string>& parameters, const std::string& signature,
                            const QualifiedName* subject, const char* implemented) {
  // The specific name is settled first because the routine, its parameters and its calling options
  // are all stored under it. It has to be unique in the schema across functions, procedures and
  // methods, hence a query without a routine type.
  std::string specific = o.specific.empty() ? generatedName(name.schema) : o.specific;
  if (!catalog_.rows("SELECT 1 FROM main.\"SYSORX.ROUTINES\" WHERE ROUTINESCHEMA = ? AND SPECIFICNAME = ?",
                     {name.schema, specific}).empty()) {
    fail("42710", "\"" + name.schema + "." + specific + "\" is an existing specific name");
  }
  // Overloads are allowed as long as the parameter types differ. The comparison stays within one
  // kind of routine and one subject type, so two types of a schema may each have a method of the
  // same name and signature; COALESCE lets functions and procedures match the empty subject.
  auto same = catalog_.rows(
      "SELECT r.SPECIFICNAME, (SELECT group_concat(s, '') FROM (SELECT p.TYPESCHEMA || '.' || p.TYPENAME || ',' AS s "
      "FROM main.\"SYSORX.ROUTINEPARMS\" p WHERE p.ROUTINESCHEMA = r.ROUTINESCHEMA AND p.SPECIFICNAME = "
      "r.SPECIFICNAME AND p.ROWTYPE = 'P' ORDER BY p.ORDINAL)) FROM main.\"SYSORX.ROUTINES\" r WHERE "
      "r.ROUTINESCHEMA = ? AND r.ROUTINENAME = ? AND r.ROUTINETYPE = ? AND COALESCE(r.SUBJECT_TYPENAME, '') = ?",
      {name.schema, name.name, std::string(1, routineType), subject ? subject->name : ""});
  for (const auto& row : same) {
    if (row[1] == signature) fail("42723", "A routine \"" + name.schema + "." + name.name + "\" of this signature exists");
  }
  // When THREADSAFE is not written it follows from the mode: a fenced routine gets 'N' and one
  // that is not fenced gets 'Y'. createMethodBody applies the same rule.
  std::string threadsafe = o.threadsafe.empty() ? (o.fenced == "Y" ? "N" : "Y") : o.threadsafe;
  auto opt = [](const std::string& s) { return s.empty() ? std::string("NULL") : quoteLiteral(s); };
  // The count after the implemented flag is the size of parameters, result rows included: a scalar
  // function with two arguments and one result stores 3. Options that were never written become
  // NULL through opt, and the last value is the text of the whole statement.
  add("INSERT INTO " + std::string(kRoutines) + " VALUES (" + quoteLiteral(name.schema) + ", " + quoteLiteral(specific) +
      ", " + quoteLiteral(name.name) + ", '" + routineType + "', '" + functionType + "', " + quoteLiteral(o.origin) +
      ", " + (subject ? quoteLiteral(subject->schema) : "NULL") + ", " + (subject ? quoteLiteral(subject->name) : "NULL") +
      ", " + quoteLiteral(o.fenced) + ", " + quoteLiteral(threadsafe) + ", " + quoteLiteral(o.language) + ", " +
      opt(o.parameterStyle) + ", " + opt(o.implementation) + ", '" + implemented + "', " + num(parameters.size()) +
      ", " + quoteLiteral(o.deterministic) + ", " + num(o.resultSets) + ", " + opt(o.source) + ", " +
      quoteLiteral(text_) + ")");
  for (const std::string& p : parameters) {
    add("INSERT INTO " + std::string(kParms) + " VALUES (" + quoteLiteral(name.schema) + ", " + quoteLiteral(specific) +
        ", " + p + ")");
  }
  add(routineCallOptions(name.schema, specific, o));
}

// The calling options of a routine, replacing any recorded before.
std::string Translator::routineCallOptions(const std::string& schema, const std::string& specific,
                                           const RoutineOptions& o) const {
  // The row is replaced whole, so an option that was not written is stored with the value that
  // RoutineOptions starts with and not with one from an earlier row.
  return "INSERT OR REPLACE INTO main.\"SYSORX.ROUTINECALLS\" VALUES (" + quoteLiteral(schema) + ", " +
         quoteLiteral(specific) + ", " + num(o.scratchpad) + ", " + quoteLiteral(o.finalCall) + ", " +
         quoteLiteral(o.dbinfo) + ", " + quoteLiteral(o.nullCall) + ", " + quoteLiteral(o.sqlAccess) + ")";
}

void Translator::createRoutine(char routineType) {
  QualifiedName name = takeQualifiedName();
  checkWritableSchema(name);
  std::string signature;
  std::vector<std::string> parameters = routineParameters(routineType == 'P', signature);
  // The list all gains the result rows, while signature was finished with the parameters. Two
  // functions that differ just in their return type therefore have the same signature, and
  // addRoutine refuses the second.
  std::vector<std::string> all = parameters;
  char functionType = routineType == 'P' ? ' ' : 'S';
  // Appends one result row: 'R' for a declared result or a column of a table function, 'C' for the
  // type after CAST FROM. RETURNS INTEGER CAST FROM DOUBLE gives an 'R' row for INTEGER and a 'C'
  // row for DOUBLE, both with ordinal 0.
  auto result = [&](const char* rowType, int ordinal, const std::string& colName) {
    OrxType t = takeType();
    bool locator = peek().is("AS") && peek(1).is("LOCATOR");
    if (locator) pos_ += 2;
    all.push_back(std::string("'") + rowType + "', " + num(ordinal) + ", " + quoteLiteral(colName) + ", 'OUT', " +
                  quoteLiteral(t.typeSchema) + ", " + quoteLiteral(t.typeName) + ", " + num(t.length) + ", " +
                  num(t.scale) + ", " + num(t.codepage) + ", " + (locator ? "'Y'" : "'N'"));
  };
  if (routineType == 'F') {
    expect("RETURNS");
    if (accept("TABLE")) {
      functionType = 'T';
      expectSymbol("(");
      int ordinal = 0;
      do {
        std::string column = takeName("column");
        result("R", ordinal++, column);
      } while (acceptSymbol(","));
      expectSymbol(")");
    } else {
      result("R", 0, "");
      if (accept("CAST")) {
        expect("FROM");
        result("C", 0, "");
      }
    }
  }
  RoutineOptions options;
  routineOptions(options, false);
  expectEnd();
  addRoutine(name, routineType, functionType, options, all, signature, nullptr, "Y");
}

// METHOD name (parameters) RETURNS type options, as declared with its structured type.
void Translator::methodSpecification(const QualifiedName& type) {
  // A method has no schema of its own: it takes that of its type. dropType relies on this when it
  // deletes the methods by the type's schema.
  QualifiedName name{type.schema, takeName("method"), true};
  std::string signature;
  std::vector<std::string> parameters = routineParameters(false, signature);
  expect("RETURNS");
  OrxType t = takeType();
  bool locator = peek().is("AS") && peek(1).is("LOCATOR");
  if (locator) pos_ += 2;
  parameters.push_back("'R', 0, '', 'OUT', " + quoteLiteral(t.typeSchema) + ", " + quoteLiteral(t.typeName) + ", " +
                       num(t.length) + ", " + num(t.scale) + ", " + num(t.codepage) + ", " + (locator ? "'Y'" : "'N'"));
  RoutineOptions options;
  options.origin = "E";
  // Stopping at a comma lets CREATE TYPE declare several methods in a row. ALTER TYPE shares this
  // method but expects the end of the statement next, so there a comma is refused.
  routineOptions(options, true);
  // The 'N' records a declaration without a body; createMethodBody later turns it into 'Y' and
  // fills in the implementation.
  addRoutine(name, 'M', 'S', options, parameters, signature, &type, "N");
}

// CREATE [SPECIFIC] METHOD ... FOR type: gives a declared method its body.
void Translator::createMethodBody() {
  bool specific = accept("SPECIFIC");
  expect("METHOD");
  std::string name = takeName("method");
  // The last part of a qualified name is kept. The schema used for the lookup is that of the type
  // after FOR.
  if (peek().isSymbol(".")) {
    take();
    name = takeName("method");
  }
  if (peek().isSymbol("(")) {
    std::string ignored;
    // Parameters and result are checked as syntax and then dropped, so they do not choose between
    // overloads: two methods of one name end in 42725 below, and the SPECIFIC form is the way to
    // pick one.
    routineParameters(false, ignored);
  }
  if (accept("RETURNS")) {
    takeType();
    if (peek().is("AS") && peek(1).is("LOCATOR")) pos_ += 2;
  }
  expect("FOR");
  QualifiedName type = takeQualifiedName();
  RoutineOptions o;
  routineOptions(o, false);
  expectEnd();
  // The placeholders are the same in both queries; what changes is whether the name is compared
  // with the specific name or with the routine name.
  auto found = catalog_.rows(specific ? "SELECT SPECIFICNAME FROM main.\"SYSORX.ROUTINES\" WHERE ROUTINETYPE = 'M' AND "
                                        "SUBJECT_TYPESCHEMA = ? AND SUBJECT_TYPENAME = ? AND SPECIFICNAME = ?"
                                      : "SELECT SPECIFICNAME FROM main.\"SYSORX.ROUTINES\" WHERE ROUTINETYPE = 'M' AND "
                                        "SUBJECT_TYPESCHEMA = ? AND SUBJECT_TYPENAME = ? AND ROUTINENAME = ?",
                             {type.schema, type.name, name});
  if (found.empty()) fail("42704", "Method \"" + name + "\" is not declared for \"" + type.name + "\"");
  if (found.size() > 1) fail("42725", "Method \"" + name + "\" of \"" + type.name + "\" is ambiguous");
  // The body names only its implementation as a rule: the mode, language and parameter style that the
  // declaration (ALTER TYPE ... ADD METHOD) gave stay unless the body writes them again.
  std::string mode;
  if (o.modeGiven) {
    std::string threadsafe = o.threadsafe.empty() ? (o.fenced == "Y" ? "N" : "Y") : o.threadsafe;
    mode = ", FENCED = " + quoteLiteral(o.fenced) + ", THREADSAFE = " + quoteLiteral(threadsafe);
  }
  if (!o.parameterStyle.empty()) mode += ", PARAMETER_STYLE = " + quoteLiteral(o.parameterStyle);
  add("UPDATE " + std::string(kRoutines) + " SET IMPLEMENTED = 'Y', ORIGIN = " + quoteLiteral(o.origin) +
      ", IMPLEMENTATION = " + quoteLiteral(o.implementation) + mode + ", TEXT = " + quoteLiteral(text_) +
      whereRoutine(type.schema, found[0][0]));
  // With no calling option in the body, the row written at the declaration is left untouched.
  if (o.callOptionsGiven) add(routineCallOptions(type.schema, found[0][0], o));
}

// DROP [SPECIFIC] FUNCTION|PROCEDURE|METHOD. Dropping a method removes its body; the declaration stays
// with the type until ALTER TYPE ... DROP METHOD.
void Translator::dropRoutine(char routineType, bool specific) {
  QualifiedName name = takeQualifiedName();
  std::string signature;
  // A specific name already identifies one routine, so no parameter list is read after it. An
  // empty "()" still counts as a signature, the empty one, which differs from writing no list at
  // all.
  bool withSignature = !specific && peek().isSymbol("(");
  if (withSignature) {
    expectSymbol("(");
    if (!acceptSymbol(")")) {
      do {
        // Types alone are read here, without parameter names or modes, and joined in the same
        // format as in routineParameters so that the two can be compared.
        OrxType t = takeType();
        signature += t.typeSchema + "." + t.typeName + ",";
      } while (acceptSymbol(","));
      expectSymbol(")");
    }
  }
  QualifiedName subject;
  if (routineType == 'M' && !specific) {
    expect("FOR");
    subject = takeQualifiedName();
    // The schema of the type replaces the one read with the method's name, since methods are
    // stored under their type's schema.
    name.schema = subject.schema;
  }
  accept("RESTRICT");
  expectEnd();
  // One query serves all forms: the CASE picks the column that the name is compared with, and an
  // empty subject name switches off the last condition, which is why that value is bound twice.
  auto found = catalog_.rows(
      "SELECT r.SPECIFICNAME, (SELECT group_concat(s, '') FROM (SELECT p.TYPESCHEMA || '.' || p.TYPENAME || ',' AS s "
      "FROM main.\"SYSORX.ROUTINEPARMS\" p WHERE p.ROUTINESCHEMA = r.ROUTINESCHEMA AND p.SPECIFICNAME = "
      "r.SPECIFICNAME AND p.ROWTYPE = 'P' ORDER BY p.ORDINAL)) FROM main.\"SYSORX.ROUTINES\" r WHERE "
      "r.ROUTINESCHEMA = ? AND r.ROUTINETYPE = ? AND (CASE WHEN ? = 'Y' THEN r.SPECIFICNAME ELSE r.ROUTINENAME END) = ? "
      "AND (? = '' OR r.SUBJECT_TYPENAME = ?)",
      {name.schema, std::string(1, routineType), specific ? "Y" : "N", name.name, subject.name, subject.name});
  std::vector<std::string> matches;
  for (const auto& row : found) {
    if (!withSignature || row[1] == signature) matches.push_back(row[0]);
  }
  // Separates two failures: the name exists but not with these types (42883), or the name is not
  // there at all (42704).
  if (matches.empty() && withSignature && !found.empty()) {
    fail("42883", "No routine \"" + name.schema + "." + name.name + "\" of this signature exists");
  }
  if (matches.empty()) fail("42704", "\"" + name.schema + "." + name.name + "\" is an undefined routine");
  if (matches.size() > 1) fail("42725", "\"" + name.schema + "." + name.name + "\" names several routines");
  if (routineType == 'M') {
    add("UPDATE " + std::string(kRoutines) + " SET IMPLEMENTED = 'N', IMPLEMENTATION = NULL" +
        whereRoutine(name.schema, matches[0]));
    return;
  }
  // Both conditions are plain literals, so unlike in dropType the order of these two DELETEs does
  // not matter.
  add("DELETE FROM " + std::string(kRoutines) + whereRoutine(name.schema, matches[0]));
  add("DELETE FROM " + std::string(kParms) + whereRoutine(name.schema, matches[0]));
}

void Translator::alterType() {
  QualifiedName type = takeQualifiedName();
  OrxType existing;
  if (!catalog_.userType(type.schema, type.name, existing)) {
    fail("42704", "\"" + type.schema + "." + type.name + "\" is an undefined data type");
  }
  // One method is added or dropped in a statement. ADD stores the declaration without a body, just
  // as a METHOD clause of CREATE TYPE does.
  if (accept("ADD")) {
    expect("METHOD");
    methodSpecification(type);
    expectEnd();
    return;
  }
  expect("DROP");
  bool specific = accept("SPECIFIC");
  expect("METHOD");
  std::string name = takeName("method");
  if (acceptSymbol(".")) name = takeName("method");
  if (peek().isSymbol("(")) {
    std::string ignored;
    routineParameters(false, ignored);
  }
  accept("RESTRICT");
  expectEnd();
  auto found = catalog_.rows(
      "SELECT SPECIFICNAME FROM main.\"SYSORX.ROUTINES\" WHERE ROUTINETYPE = 'M' AND SUBJECT_TYPESCHEMA = ? AND "
      "SUBJECT_TYPENAME = ? AND (CASE WHEN ? = 'Y' THEN SPECIFICNAME ELSE ROUTINENAME END) = ?",
      {type.schema, type.name, specific ? "Y" : "N", name});
  if (found.empty()) fail("42704", "Method \"" + name + "\" is not declared for \"" + type.name + "\"");
  if (found.size() > 1) fail("42725", "Method \"" + name + "\" of \"" + type.name + "\" is ambiguous");
  // Here the declaration itself goes, together with its parameters; DROP METHOD in dropRoutine
  // just clears the implementation and keeps both.
  add("DELETE FROM " + std::string(kRoutines) + whereRoutine(type.schema, found[0][0]));
  add("DELETE FROM " + std::string(kParms) + whereRoutine(type.schema, found[0][0]));
}

// Generated names follow the server's pattern "SQL" + yymmddhhmmss + a sequence within the process.
// "SQL" + the local time (yymmddhhmmss) + the process id and a per-process sequence (base 36): no two
// live processes share an id, so names made by concurrent processes in the same second differ; a name
// already taken in the schema (a clock set back, a recycled process id) is skipped.
std::string Translator::generatedName(const std::string& schema) const {
  // Atomic because threads may ask for names at the same moment; each call to the increment gets
  // its own number.
  static std::atomic<unsigned long> sequence{0};
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Fills a fixed width from the right, padding with zeros: 37 in four places is "0011". Digits
  // beyond the width are dropped, so the sequence repeats after 36^4 = 1679616 names, while five
  // places hold process ids up to 60466175.
  auto base36 = [](unsigned long value, size_t width) {
    std::string text(width, '0');
    for (size_t i = width; i-- > 0; value /= 36) text[i] = digits[value % 36];
    return text;
  };
  while (true) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "SQL%02d%02d%02d%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The parts have fixed widths, 3 + 12 + 5 + 4, so a name has 24 characters. Each turn of the
    // loop reads the clock again and takes the next sequence number, so a name found taken is not
    // tried again at once.
    std::string name = stamp + base36(static_cast<unsigned long>(getpid()), 5) + base36(sequence++, 4);
    // A name must be free both as an object of the store and as a specific name, because routines
    // are rows of the catalog and the first test alone would not find them.
    if (catalog_.objectKind(sqliteName(schema, name)).empty() &&
        catalog_.rows("SELECT 1 FROM main.\"SYSORX.ROUTINES\" WHERE ROUTINESCHEMA = ? AND SPECIFICNAME = ?",
                      {schema, name}).empty()) {
      return name;
    }
  }
}

}  // namespace orx
