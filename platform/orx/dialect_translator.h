// The translator behind orx::translate: a recursive-descent walk over the tokens of one statement that
// writes SQLite text. Internal to the dialect; errors leave through TranslationError, caught in translate.
#pragma once

#include "platform/orx/catalog.h"
#include "platform/orx/dialect.h"
#include "platform/orx/dialect_lexer.h"
#include "platform/orx/view_types.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orx {

//! A translation failure with its SQLSTATE and text.
struct TranslationError {
  std::string sqlstate;  //!< five characters
  std::string message;   //!< names the offending token or object
};

//! An ORX name, possibly schema-qualified.
struct QualifiedName {
  std::string schema;  //!< the schema (the session's when none was written)
  std::string name;    //!< the object's own name
  bool qualified = false;  //!< a schema was written
};

//! The options of a routine registration as written (defaults: fenced, C, not deterministic).
struct RoutineOptions {
  std::string specific;             //!< SPECIFIC name, empty: generated
  std::string fenced = "Y";         //!< 'Y' or 'N'
  std::string threadsafe;           //!< 'Y', 'N', empty: the default of the fenced mode
  std::string language = "C";       //!< LANGUAGE
  std::string parameterStyle;       //!< PARAMETER STYLE words
  std::string implementation;       //!< EXTERNAL NAME text
  std::string deterministic = "N"; //!< 'Y' or 'N'
  std::string source;               //!< SOURCE function of a sourced function
  std::string origin = "Q";         //!< 'E' external, 'U' sourced, 'Q' SQL body
  long long resultSets = 0;         //!< DYNAMIC RESULT SETS
  long long scratchpad = -1;        //!< SCRATCHPAD bytes, -1: none
  std::string finalCall = "N";      //!< FINAL CALL: 'Y' or 'N'
  std::string dbinfo = "N";         //!< DBINFO: 'Y' or 'N'
  std::string nullCall = "N";       //!< CALLED ON NULL INPUT: 'Y'; RETURNS NULL ON NULL INPUT: 'N'
  std::string sqlAccess = "C";      //!< 'N' no SQL, 'C' contains, 'R' reads, 'M' modifies SQL data
  bool callOptionsGiven = false;    //!< one of the five above was written
  bool modeGiven = false;           //!< FENCED or THREADSAFE (or their NOT forms) was written
};

//! A routine found for a call: its schema and specific name, and its result type's name.
struct RoutineMatch {
  std::string schema;
  std::string specific;
  std::string resultType;  //!< "SCHEMA.TYPE" of the result, empty for procedures
};

struct SelectListNamer;

//! A column named in an expression of a view's text: its tokens, its name, and the model table and
//! column it reads when it reads a model by row id (else both empty).
struct ColumnReference {
  size_t begin = 0, end = 0;
  std::string column;
  std::string table, source;
  std::string handedOn;  //!< the name the view written as its query hands the column on as
  bool nullTest = false;  //!< a model only tested for null there (see nullTested)
  //! Not a column: the condition of a WHEN of a derived table's CASE, [begin, end) up to its THEN,
  //! which the derived table computes itself and hands on as handedOn (see derivedPassingExpression).
  bool condition = false;
};

//! A column whose values are stored in a normal form (see normalForm).
struct NormalizedColumn {
  std::string name;
  std::string form;       //!< the call that normalizes a value
  long long padding = 0;  //!< CHAR: the length its values are blank-padded to
  char number = 0;        //!< numeric types: numberTypeCode
  bool text = false;      //!< a character column of no fixed length: a double is written as it is shown
  std::string type;       //!< the built-in type of its values, for messages
};

//! Translates one tokenized statement.
class Translator {
 public:
  //! A translator over tokens (End last) for the session on db (may be null: empty database).
  Translator(sqlite3* db, const SessionInfo& session, std::vector<Token> tokens);
  //! Runs the translation; throws TranslationError.
  Translation run();
  //! The statement's original text (kept with routine registrations).
  void setText(std::string sql) { text_ = std::move(sql); }
  //! The result columns of the query the tokens hold (see resultColumns).
  ResultColumns resultColumns();

 private:
  // Token cursor.
  const Token& peek(size_t ahead = 0) const;
  const Token& take();
  bool accept(const char* keyword);
  bool acceptSymbol(const char* symbol);
  void expect(const char* keyword);
  void expectSymbol(const char* symbol);
  void expectEnd();
  [[noreturn]] void unexpected(const Token& token) const;
  [[noreturn]] void fail(const std::string& sqlstate, const std::string& message) const;
  std::string takeName(const char* what);
  long long takeInteger();
  QualifiedName takeQualifiedName();
  std::string table(const QualifiedName& name) const;

  // Queries and DML (dialect.cpp).
  void translateQuery();
  void translateInsert();
  bool emitNormalizedRows(const std::vector<const NormalizedColumn*>& columns, std::string& out);
  void translateUpdate();
  std::vector<std::vector<std::string>> rowidKeyOf(const QualifiedName& name);
  static std::string rowidKeyForm(const std::string& key, const NormalizedColumn* column);
  static std::string notBinary(const NormalizedColumn& column, const std::string& value, const std::string& shown);
  void translateDelete();
  void translateSet();
  void translateValues();
  QualifiedName emitTarget(std::string& out, bool allowAlias);
  void emitRest(std::string& out, SelectListNamer* namer = nullptr);
  //! What a table of a FROM list is to the plan of a join: a small table without indexes that holds
  //! large binary values, another table without indexes, a table with indexes, anything else.
  enum class TableShape { SmallWithLargeValues, Plain, Indexed, Other };
  struct FromItem {
    size_t end;  //!< where its reference ends in the output (a derived table: its ')')
    TableShape shape;
    //! Where the ',' or inner JOIN that joins it to the item before it stands in the output (npos:
    //! none, or another join), and its length.
    size_t joinAt = std::string::npos;
    size_t joinLength = 0;
    bool callsRoutines = false;  //!< a derived table whose rows come from routine calls
    size_t start = 0;            //!< where its reference starts in the output
  };
  TableShape emitTableRef(std::string& out);
  //! Bytes from which a binary value makes a small table a model table to the plan of a join: a stored
  //! model, even a small one, runs to several hundred bytes, where codes and keys stay short.
  static constexpr long kModelValueBytes = 512;
  //! Bytes from which routine calls read a model table's values themselves: shorter values lie in the
  //! table's page, and SQLite hands them on without a copy.
  static constexpr long kStoredLobBytes = 1024;
  //! SQLite's names of the rowid, and the columns a derived table hands them on as (no ORX name holds
  //! two dots in a row).
  static constexpr const char* kRowidNames[3] = {"rowid", "_rowid_", "oid"};
  static constexpr const char* kDerivedRowids[3] = {"ORX..ROWID", "ORX.._ROWID_", "ORX..OID"};
  TableShape tableShape(const std::string& table, long largeValueBytes = kModelValueBytes) const;
  void hintFromList(std::string& out, const std::vector<FromItem>& items, bool bareStar) const;
  bool emitNameChain(std::string& out);
  //! Refuses (42703) a column reference, parts as written from token at, that SQLite would read as a
  //! row id: ROWID, OID or _ROWID_ where no table or view of the statement has a column of that name.
  //! Returns the name of the table around a subquery whose column an unqualified such name reads, to
  //! qualify it with (empty where it needs none).
  std::string refuseRowidReference(const std::vector<std::string>& parts, size_t at);
  void refuseRowidColumns(const QualifiedName& table, const std::vector<std::string>& columns) const;
  bool hasColumnNamed(const QualifiedName& table, const std::string& column) const;
  bool scalarPosition(size_t open) const;
  bool oneRowAtMost(size_t open) const;
  bool takesRowLimit(size_t open) const;
  bool countsItsOwnRows(size_t open) const;
  bool aggregatesOnlyAround(size_t open) const;
  void emitCast(std::string& out, size_t select = std::string::npos);
  std::string emitTokens(std::vector<Token> tokens, size_t endOffset);
  bool emitTrailingClause(std::string& out);
  void findSortListEnds();
  std::string syntaxError(const std::string& sql) const;
  void checkSyntax(const std::string& sql) const;
  static const char* keptApart(bool limit);
  bool mergesIntoEnclosing(size_t open, size_t close, size_t enclosing) const;

  // DDL (dialect_ddl.cpp).
  void translateCreate();
  void translateDrop();
  void translateAlter();
  void translateComment();
  void createTable(const QualifiedName& name);
  void createView(const QualifiedName& name);
  std::vector<std::string> viewColumnRows(const QualifiedName& view, const std::vector<std::string>& names,
                                          const std::string& query, size_t selectStart);
  void createIndex(char uniqueRule);
  void nullKeyIndex(const std::string& sqlIndex, const QualifiedName& target,
                    const std::vector<std::string>& keyColumns);
  void createTablespace();
  void createSchema();
  std::string columnDefinition(const QualifiedName& table, std::vector<std::string>& metadata);
  std::string defaultValue(const OrxType& type);
  void tablePlacement(const QualifiedName& name, const std::vector<std::string>& columns,
                      std::vector<std::string>& metadata);
  std::vector<std::string> columnList(bool allowOrder, std::string* emitted);
  void dropTable(const char* kind);
  void dropIndex();
  void dropTablespace();
  void dropSchema();
  void addPrimaryKey(const QualifiedName& table, bool primary, const std::string& constraint = "");
  std::string constraintIndexName(const QualifiedName& table, const std::string& constraint) const;
  void addKeyIndex(const QualifiedName& table, const std::string& sqlIndex, const std::string& keys, bool primary);
  void refuseDuplicateKeys(const QualifiedName& table, const std::vector<std::string>& columns, bool nullsEqual = false);
  void normalizeStoredValues(const QualifiedName& table);
  void addNormalizedColumn(const std::string& column, const OrxType& type);
  void loadNormalizedColumns(const QualifiedName& table);
  void checkStoredName(const QualifiedName& name) const;
  void requireNewObject(const QualifiedName& name) const;
  void checkWritableSchema(const QualifiedName& name) const;

  // Types and routines (dialect_routines.cpp).
  OrxType takeType();
  //! Reads a type's tokens into the type they name (nullopt where they name none).
  TypeReader typeReader();
  long long takeLength(long long fallback);
  void createDistinctType(const QualifiedName& name);
  void createStructuredType(const QualifiedName& name);
  void createRoutine(char routineType);
  void createMethodBody();
  void methodSpecification(const QualifiedName& type);
  void routineOptions(RoutineOptions& options, bool stopAtComma);
  std::vector<std::string> routineParameters(bool procedure, std::string& signature);
  std::string sourceSpecificName(const QualifiedName& source, bool withSignature, const std::string& signature);
  void addRoutine(const QualifiedName& name, char routineType, char functionType, const RoutineOptions& options,
                  const std::vector<std::string>& parameters, const std::string& signature,
                  const QualifiedName* subject, const char* implemented);
  void dropType();
  void dropRoutine(char routineType, bool specific);
  void alterType();
  std::string generatedName(const std::string& schema) const;
  std::string routineCallOptions(const std::string& schema, const std::string& specific, const RoutineOptions& o) const;

  // Calls of registered routines (dialect_calls.cpp).
  bool emitRoutineCall(const std::vector<std::string>& parts, std::string& out);
  bool builtinFunction(const std::string& name) const;
  void emitMethodCall(std::string& out, size_t subjectStart);
  void translateCall();
  std::vector<std::string> argumentHints();
  std::string columnClass(size_t first, size_t end);
  std::string castClass(size_t open, size_t end);
  enum class ColumnFound { None, Once, Unknown };
  ColumnFound columnType(size_t select, const std::string* qualifier, const std::string& column, int depth,
                         std::string& type);
  ColumnFound passedColumnType(size_t select, const std::string& column, int depth, std::string& type);
  size_t enclosingSelect() const;
  bool findRoutine(const std::string& schema, bool qualified, const std::string& name, char routineType,
                   const std::vector<std::string>& hints, RoutineMatch& match, const std::string& subjectType = "") const;
  void knownTypeAtEnd(const std::string& type, const std::string& out);
  void emitOpenParenthesis(std::string& out);
  void emitCloseParenthesis(std::string& out);
  struct OpenCall;
  struct ChainedCall;
  bool chainRoutineCall(std::string& out, size_t start, const OpenCall& call, ChainedCall& written);

  // Large objects a routine call reads straight from the row of a model table (dialect_calls.cpp).
  bool emitStoredLobArgument(std::string& out, size_t select);
  bool takesLobByValue(const OpenCall& call) const;
  struct ScopeTable;
  struct RowidPath;
  bool derivedModelColumn(const ScopeTable& derived, size_t select, const std::string& name, std::string& table,
                          std::string& source, RowidPath& path);
  //! How a column reference at the cursor reaches what reads it (see storedLobUse).
  enum class StoredLobUse { None, Argument, PassedOn, Length, NullTest };
  StoredLobUse storedLobUse();
  bool namesItsColumns(size_t select) const;
  //! A view that shows rows of one table or view as they stand (see plainView).
  struct PlainView {
    std::string source;                //!< the SQLite name of the table or view it reads
    bool sourceIsView = false;
    bool aliased = false;              //!< its text names the source by an alias of its own
    std::vector<std::string> columns;  //!< per column of the view: the column of the source it shows
    std::vector<std::string> names;    //!< the view's column names
    std::string rest;                  //!< its text after the source's name
    std::string qualifier;             //!< what its text names the source by (its alias, else its name)
    //! Per column that is an expression (its column empty): its tokens, [first, second); else {0, 0}.
    std::vector<std::pair<size_t, size_t>> expressions;
    //! Per column: an expression that calls functions (viewExpression), computed where the view's
    //! rows are read; written into a statement only where it passes models on (viewPassesModels).
    std::vector<bool> computed;
    //! Per computed column: every column its expression names is one of the source's, so that a
    //! statement may read them handed on under names of their own.
    std::vector<bool> namesSource;
    std::string sql;            //!< its text
    std::vector<Token> tokens;  //!< of its text
  };
  bool plainView(const std::string& view, PlainView& plain) const;
  enum class ViewExpression { Passing, Computed, Other };
  ViewExpression viewExpression(const std::vector<Token>& tokens, size_t begin, size_t end) const;
  bool scalarDeterministic(const std::string& name, size_t arguments) const;
  //! A column of a view that passes models on (see viewPassesModels).
  struct PassedModel {
    PlainView plain;
    size_t begin = 0, end = 0;  //!< its expression's tokens
    std::vector<ColumnReference> references;
    //! Per reference: where it names a column of its source view that passes models on itself, that
    //! column's expression, written in its place; else null.
    std::vector<std::shared_ptr<PassedModel>> nested;
    //! Of an expression of a derived table's select list in the statement: that SELECT; else npos
    //! (a view's expression, its text in plain).
    size_t select = std::string::npos;
  };
  static void handedOnReferences(const PassedModel& passed,
                                 std::vector<std::pair<const ColumnReference*, size_t>>& references);
  bool viewPassesModels(const std::string& view, const std::string& column, PassedModel& passed, int depth = 0);
  std::string passedModelText(const PassedModel& passed, const std::string& alias) const;
  static std::string handedOnName(int depth, const std::string& column);
  //! What reading a model of a derived table by row id takes: the SELECTs of derived tables that hand the
  //! row ids on, each with whether it takes them from a derived table (or a view written as one) of its
  //! own, and the view of the innermost to write as the query it stands for (npos: none); where the
  //! model comes through a view's column that passes it on (expression), that column.
  struct RowidPath {
    std::vector<std::pair<size_t, bool>> selects;
    size_t view = std::string::npos;
    bool expression = false;
    //! The model comes through an expression of the innermost derived table's select list instead
    //! (passed: its tokens in the statement, see derivedPassingExpression).
    bool statementExpression = false;
    //! The SELECT of that derived table, which takes the other columns it names from its FROM.
    size_t expressionSelect = std::string::npos;
    PassedModel passed;
  };
  bool typeKeepsBlob(size_t first, size_t last) const;
  bool rowExpression(size_t begin, size_t end, bool markers = false) const;
  bool conditionNamesModels(size_t begin, size_t end, const ScopeTable& from, size_t select, bool overInner);
  void conditionParts(size_t begin, size_t end, const ScopeTable& from, size_t select, bool overInner,
                      std::map<size_t, size_t>& parts);
  bool derivedPassingExpression(size_t begin, size_t end, const ScopeTable& from, PassedModel& passed,
                                size_t select = std::string::npos, RowidPath* inner = nullptr);
  std::string derivedExpressionText(const PassedModel& passed, const std::string& alias);
  //! The prefix of the names a derived table hands on the columns of its table as, for an expression
  //! of its select list.
  static constexpr const char* kDerivedColumn = "ORX..D.";
  //! The prefix of the names a derived table hands on the conditions of its passing expression's CASE
  //! as, computed in its own SELECT.
  static constexpr const char* kDerivedCondition = "ORX..W";
  static std::string conditionMark(size_t first, bool end);
  std::string writtenCondition(const std::string& out, size_t first) const;
  bool viewModelColumn(const std::string& view, const std::string& column, int depth, std::string& table,
                       std::string& source) const;
  std::string inlinedView(const std::string& view, int depth, std::vector<std::string>* handedOn = nullptr) const;
  bool readsModelsThrough(size_t select, const ScopeTable& view);
  bool emitModelView(std::string& out, size_t start, size_t at);
  //! A table reference of a FROM list: its alias (or its name) and, for a table named there, its
  //! SQLite name (empty for a derived table).
  struct ScopeTable {
    std::string alias;
    std::string table;
    QualifiedName name;  //!< of a table named there
    size_t select = std::string::npos;  //!< the token of a derived table's SELECT
    size_t at = std::string::npos;      //!< the token that starts a named table's name
  };
  const std::vector<ScopeTable>& scopeTables(size_t select);
  bool storedLobTable(const std::string& table);
  bool storedModelColumn(const std::string& table, const std::string& source);
  //! Rows of a table read to find whether it holds large values (a model table without a key).
  static constexpr int kLargeValueRowsRead = 64;
  bool holdsLargeValues(const std::string& table) const;

  void add(std::string sql) { result_.statements.push_back(std::move(sql)); }
  //! Adds statements that raise SQLite's schema version, for DDL that writes catalog rows only.
  void changeSchemaVersion();
  void noOperation();
  void checkTypedOperations();
  void parenthesiseValuesRows();
  void nameDerivedColumns();
  void searchedDerivedCases();
  void selectValuesParts();
  void groupCompoundParts();
  //! The parts of a query SQLite takes otherwise, after the checks and conversions are written: VALUES
  //! after a set operator, derived tables' column names, parenthesised parts of compounds.
  void shapeQueryParts();
  void substituteDefaults();
  void refuseColumnsNamedTwice() const;
  void refuseUngroupedColumns();

  sqlite3* db_;
  CatalogReader catalog_;
  SessionInfo session_;
  std::vector<Token> tokens_;
  //! A view's tokens before its integer operations became checking calls (empty: none did).
  std::vector<Token> untypedTokens_;
  // The statement as written before its derived tables' column names became common table expressions:
  // the dialect types a view's columns from it (a derived table of VALUES rows has its rows' types).
  std::vector<Token> unnamedTokens_;
  std::string text_;
  OrxType pendingType_;  //!< the structured type being created (its methods may name it)
  //! Columns of the table being defined or written whose values are normalized on every write: the
  //! column name and its normalForm.
  std::vector<NormalizedColumn> normalizedColumns_;
  // The column columnDefinition read last is NOT NULL and has no default.
  bool notNullWithoutDefault_ = false;
  // A column added to a table: the store takes only a constant as its default, no expression.
  bool addingColumn_ = false;
  // The column columnDefinition read last cannot be null (NOT NULL or a primary key).
  bool keyable_ = false;
  // The column columnDefinition read last is declared PRIMARY KEY.
  bool columnPrimary_ = false;
  // A named primary key or unique constraint of the table being made: its columns (quoted) are keyed by a
  // unique index of the constraint's name, made with the table, where SQLite would name its own.
  struct NamedKey {
    std::string name;
    std::vector<std::string> columns;
    bool primary = false;
  };
  // Where createTable collects them; null elsewhere (a column added keeps its constraint as written).
  std::vector<NamedKey>* namedKeys_ = nullptr;
  size_t pos_ = 0;
  Translation result_;
  std::string callPrefix_;            //!< hidden arguments written right after the next '('
  size_t nameStart_ = 0, nameEnd_ = std::string::npos;        //!< output span of the last name chain
  size_t primaryStart_ = 0, primaryEnd_ = std::string::npos;  //!< output span of the last closed '(...)'
  std::vector<size_t> openStarts_;    //!< per open '(': where its primary starts in the output
  std::vector<std::string> openTypes_;  //!< per open '(': the result type of the call it opens, if known
  std::string pendingCallType_;       //!< result type of the call whose '(' comes next
  std::string typeAtEnd_;             //!< "SCHEMA.TYPE" of the output that ends at typeAtEndPos_
  size_t typeAtEndPos_ = std::string::npos;
  size_t routineCalls_ = 0;           //!< ORX_ROUTINE calls written so far
  //! A function call of a registered routine as steps of a chain: its hidden arguments, the count of
  //! its own arguments and those arguments ("'S', 'SPEC', 2, a, b"), with how many SQL arguments that is.
  struct ChainedCall {
    std::string steps;
    size_t arguments = 0;
    size_t end = std::string::npos;  //!< where its text ends in the output (npos: no such call)
  };
  //! Per open '(': whether it opens a function call of a registered routine, and what chaining needs.
  struct OpenCall {
    bool routine = false;
    std::string header;         //!< " 'SCHEMA', 'SPECIFIC'"
    size_t arity = 0;           //!< its arguments
    size_t argumentsStart = 0;  //!< where its first argument starts in the output
    ChainedCall first;          //!< its first argument when that is a routine call written as steps
    std::string schema, specific;  //!< the routine's
    size_t commas = 0;             //!< ',' read so far at its own level: the argument being read
    size_t open = std::string::npos;  //!< the token of its '('
    //! The arguments of a routine or method call (its header written before them).
    bool routineArguments = false;
  };
  std::vector<OpenCall> openCalls_;
  OpenCall pendingCall_;  //!< the routine call whose '(' comes next
  //! A query or INSERT statement: a large-object argument of a routine call that names a column of a model table
  //! is read by the call itself (ORX_STORED_LOB), not by SQLite for every row.
  bool storedLobs_ = false;
  //! The statement starts with parenthesised VALUES rows: its columns are named 1, 2, ... as VALUES alone.
  bool valuesFirst_ = false;
  //! The SQLite table an INSERT writes: its values go as written, never read by row id.
  std::string writtenTable_;
  //! The SELECTs (their token's index) of derived tables that hand on the rowid of their table's rows
  //! as columns kDerivedRowids, for calls that read a model of theirs by row id: whether they take it
  //! from those columns of a derived table of their own (else from their table), and the columns a view
  //! written as its query hands on for the expression of its column (handedOnName) that they hand on too.
  struct HandedOn {
    bool fromDerived = false;
    std::set<std::string> columns;
    //! Columns of its own table it hands on for an expression of its select list (see
    //! derivedPassingExpression): the name it hands each on as, and the column.
    std::map<std::string, std::string> sourced;
    //! Conditions of a CASE of its own select list it computes for an expression of that list: the
    //! name it hands each on as, and the condition's first token.
    std::map<std::string, size_t> conditions;
  };
  std::map<size_t, HandedOn> derivedRowids_;
  //! Conditions a derived table computes for the statement (see HandedOn::conditions): per first token,
  //! the token of its THEN, and per THEN the first token. Their text is marked in the output as it is
  //! written (conditionMark), so that the derived table's FROM finds it.
  std::map<size_t, size_t> conditionStarts_, conditionEnds_;
  //! The tokens that end an ORDER BY list with a key other than a column or a position, and the FROM of
  //! its query: a sort key of its own is written there, so that SQLite computes every key of every row
  //! (findSortListEnds).
  std::set<size_t> sortListEnds_, sortFroms_;
  //! Marked conditions being written: their markers are written with their numbers, as their copies are.
  int openConditions_ = 0;
  //! This translator writes part of the text of a marked condition: markers with their numbers, the
  //! first being markerBase_ + 1.
  bool numberMarkers_ = false;
  //! The tokens are a value alone (emitTokens): a query at their start is a scalar subquery.
  bool expressionTokens_ = false;
  int markerBase_ = 0;
  //! The table an UPDATE writes and its correlation name, for the values it writes: each is written by a
  //! translator of its own (emitTokens), where a subquery's names may read the updated row.
  struct UpdatedTable {
    QualifiedName table;
    std::string alias;
  };
  std::optional<UpdatedTable> updated_;
  //! Whether the statement reads rows, for a translator of a value written apart (emitTokens).
  std::optional<bool> readsRows_;
  bool readsRows() const;
  //! Per SELECT (its token's index): the tables of its FROM list; empty when they are not all known.
  std::map<size_t, std::vector<ScopeTable>> scopes_;
  //! Per SQLite table: whether routine calls may read its large objects themselves.
  std::map<std::string, bool> storedLobTables_;
  //! Per view of a FROM list (the token that starts its name): whether it is written as the query it
  //! stands for, with the row ids of its table, so that calls read the models it shows themselves.
  std::map<size_t, bool> modelViews_;
  //! Per CAST to a type that keeps a binary value whose expression is written in the statement itself
  //! (see emitCast): the token of its AS, and that of its ')'.
  std::map<size_t, size_t> blobCasts_;
};

//! True for the words the dialect writes out as SQLite keywords (every other word becomes a name).
//! The text of a double as a constant the store computes to that very double (its own reading of
//! digits is not always the nearest): its shortest digits, other digits for it, or (where an expression
//! may stand, product) an exact product; digits only, the shortest when no other digits give it.
std::string storeRealLiteral(double real, bool product = true);

bool isSqlKeyword(const std::string& word);
//! True for the words that end a table reference without being its alias.
bool endsTableReference(const Token& t);
//! Whether t[i] begins VALUES rows: VALUES, or the query the translation writes around them.
bool beginsValues(const std::vector<Token>& t, size_t i);
//! True for fixed-length character types (not bit data): their values are blank-padded to their length.
bool isBlankPadded(const OrxType& type);
//! GRAPHIC(n): values padded with blanks to n characters, as CHAR(n) values are to n bytes.
bool isGraphicPadded(const OrxType& type);
//! True for the types a CAST to which keeps a binary value as it is (CAST ... AS BLOB, see emitCast).
bool castKeepsBlob(const OrxType& type);
//! The letter ORX_NUMBER knows a numeric type by ('S', 'I', 'B', 'R', 'D'); 0 for other types.
char numberTypeCode(const OrxType& type);
//! The SQL call that brings a value of type to its stored form, % standing for the value
//! ("ORX_PAD(%, 10)", "ORX_DECIMAL(%, 9, 2)", "ORX_NUMBER(%, 'I')"); empty for types stored as written.
std::string normalForm(const OrxType& type);
//! form (of normalForm) applied to the SQL expression value.
std::string inNormalForm(const std::string& form, const std::string& value);
//! The text of a number constant written without an exponent (sign, when given, the - or + before it)
//! in the form a DECIMAL value has, its scale as written (-.5 is -0.5, 007 is 7, 12.50 is 12.50): what
//! a character column is given for it. Nothing for a token that is no such constant.
std::optional<std::string> decimalConstantText(const Token* sign, const Token& number);

}  // namespace orx
