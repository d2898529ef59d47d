// The one object of a console program's run (enable, disable or check a database). It is the run's
// status object (its base part keeps the last error and its text, which the program prints at the end),
// and it holds the connection through the call-level interface, the options of the command line, what
// the catalog showed, and the two substitution tables from which the installed scripts are completed.
// Every step of the programs is a method; each gives 0 for success and a negative status for an error,
// with the error raised on the base part (severity -2, component MODELING).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <ostream>
#include <vector>

#include "common/dm_base.h"
#include "common/new_handler.h"
#include "common/string.h"
#include "tools/cli_port.h"

//! Orders keys by VEKString::compare, byte by byte.
struct VEKByteOrder {
  bool operator()(const VEKString& a, const VEKString& b) const { return a.compare(b) < 0; }
};

//! A substitution table: key to replacement text, in byte order of the keys.
using VEKSubstitutionTable = std::map<VEKString, VEKString, VEKByteOrder>;

struct VEKEnabledTexts;

//! A list of installed script names, ended by the entry "EOL".
using VEKScriptList = const char* const*;

class VEKDatabaseTool : public VEKDMBase {
public:
  //! Exit code of a refused command line.
  static constexpr int USAGE_EXIT_CODE = 99;
  //! Default length of each model type: 10 MB.
  static constexpr int32_t DEFAULT_MODEL_SIZE = 10485760;
  //! Length of each model type for unfenced registration: 50 MB.
  static constexpr int32_t UNFENCED_MODEL_SIZE = 52428800;

  //! Builds the run's status object (console call type, call name, default locale, console code page,
  //! null call id), installs the out-of-memory handler and starts the message facility; rc is the
  //! status of that start (negative: the program does nothing and prints the recorded error). The
  //! call-level functions are cli's (a test may pass its own).
  VEKDatabaseTool(short& rc, const VEKString& callName, const VEKCliPort& cli = vekOrxCliPort());
  //! Closes a connection still open and frees its handles (reporting nothing), clears the tables and
  //! puts back the out-of-memory handler found before.
  ~VEKDatabaseTool();
  VEKDatabaseTool(const VEKDatabaseTool&) = delete;
  VEKDatabaseTool& operator=(const VEKDatabaseTool&) = delete;

  //! Sends progress and outcome to out and usage, warnings and errors to err (default: the
  //! process's standard output and standard error).
  void setConsoleStreams(std::ostream& out, std::ostream& err);

  // ---- command lines and texts ---------------------------------------------------------------
  //! vekdbsetup's command line: the database name, then mode, tables and size options; 0 or -2.
  short parseEnableArgs(int argc, const char* const* argv);
  //! vekdbremove's command line: the database name and optionally "tables"; 0 or -2.
  short parseDisableArgs(int argc, const char* const* argv);
  //! vekdbstatus's command line: the database name only; 0 or -2.
  short parseCheckArgs(int argc, const char* const* argv);
  //! The usage text of vekdbsetup (message 8950).
  VEKString getEnableUsage() const;
  //! The usage text of vekdbremove (message 8951).
  VEKString getDisableUsage() const;
  //! The usage text of vekdbstatus (message 8952).
  VEKString getCheckUsage() const;
  //! The outcome of a successful enable, with the warning hint after warnings.
  VEKString getEnableResult() const;
  //! The outcome of a successful disable, with the warning hint after warnings.
  VEKString getDisableResult() const;
  //! The outcome of a check (never with the warning hint).
  VEKString getCheckResult() const;
  //! Raises message 8963 with the database name and returns the error text.
  VEKString getEnableFailure();
  //! Raises message 8962 with the database name and returns the error text.
  VEKString getDisableFailure();
  //! The program's exit code for a run that ended with status: the status when negative, else 1
  //! after warnings, else 0.
  int getExitCode(short status) const;
  //! "fenced", "fencedl", "unfenced" or "unfencedl" from the option flags.
  VEKString getModeName() const;

  // ---- call-level statement layer ------------------------------------------------------------
  //! Allocates the handles, then connects: status.
  short connect();
  //! Disconnects, then frees the handles; ends the line of progress dots in any case: status.
  short disconnect();
  //! Allocates the environment and connection handles: status of the connection's allocation.
  short allocHandles();
  //! Frees the connection and environment handles that are set: 0.
  short freeHandles();
  //! Connects to ivDatabaseName, switches automatic commit off and reads the server version: status.
  short connectDatabase();
  //! Disconnects when connected: status.
  short disconnectDatabase();
  //! Commits the connection's work: status.
  short commit();
  //! Rolls the connection's work back: status.
  short rollback();
  //! The integer in column 1 of the first row of query (0 when it was not read); status out.
  int32_t countQuery(const VEKString& query, short& status);
  //! Executes one statement on a statement handle of its own; some "exists already" and "does not
  //! exist" SQLSTATEs are only warnings when ignorable is set. Prints the progress dots: status.
  short executeStatement(const VEKString& statement, int ignorable);
  //! Turns a call-level return code into a status: 0 for success or an ignorable SQLSTATE (a warning
  //! on err), -2 with message 2303 (SQLSTATE, server text) and the statement text on err for others.
  short checkCliResult(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, int ignorable,
                       const VEKString* statement);
  //! Starts the process-wide count of executed statements again (a new run in the same process).
  static void resetStatementCounter();

  // ---- installed scripts and substitution ----------------------------------------------------
  //! Appends the statements of every script of list (read from ivBinDir) to statements: 0, or -2
  //! with message 8961 when a script cannot be opened or lies outside ivBinDir.
  short readScripts(VEKScriptList list, std::vector<VEKString>& statements);
  //! Enters a "#define NAME VALUE" line into ivExtnames when VALUE's form matches the mode: 0, or -2
  //! when the line has fewer than three words.
  short takeDefine(const VEKString& line);
  //! Fills ivVarnames and ivExtnames from the options, the sizes and the server version: 0.
  short buildSubstitutionTables();
  //! Replaces the keys of both tables in every statement, longest overlapping key first: 0.
  short substitute(std::vector<VEKString>& statements);

  // ---- type sizes ------------------------------------------------------------------------------
  //! The length of distinct type VEKMX.typeName in the catalog; exists out (0 and 0 when the type is
  //! missing or a query failed); status out.
  int32_t getDistinctTypeSize(const VEKString& typeName, int32_t& exists, short& status);
  //! The length of the document attribute of structured type VEKMX.typeName, as getDistinctTypeSize.
  int32_t getStructuredTypeSize(const VEKString& typeName, int32_t& exists, short& status);
  //! Before enabling: keeps the catalog size of every existing mining type, warning (8957, on err)
  //! where another size was requested: status.
  short checkTypeSizes();
  //! Before disabling or checking: takes the catalog size of every existing mining type: status.
  short adoptTypeSizes();

  //! Before enabling: warns (8958, on err) about every function of VEKMX that a view, trigger, index
  //! or constraint depends on, as it cannot be replaced: status.
  short checkDependentFunctions();

  // ---- catalog inspection ------------------------------------------------------------------------
  //! Settles the tool directory, what is installed there, what the catalog holds and the type sizes
  //! (forEnable 1 for the enable program, 0 for disable and check), then commits: status.
  short inspectDatabase(int forEnable);
  //! Sets ivBinDir to the directory of the program named by the call name; status 0 or -2 (8961).
  VEKString locateBinDir(short& status);
  //! The scoring scripts lie in ivBinDir: sets and returns ivScoringInstalled.
  int32_t isScoringORXInstalled();
  //! The modeling scripts lie in ivBinDir: sets and returns ivModelingInstalled.
  int32_t isModelingInstalled();
  //! The catalog holds the scoring objects (only ever sets ivScoringEnabled); status out.
  int32_t isScoringEnabled(short& status);
  //! The catalog holds the modeling objects (only ever sets ivModelingEnabled); status out.
  int32_t isModelingEnabled(short& status);
  //! The scoring routines are registered fenced (sets ivFenced to 1 or 0); status out.
  int32_t isFenced(short& status);
  //! The fenced application-data routine takes a locator (only ever sets the flag); status out.
  int32_t isFencedWithLocator(short& status);
  //! The unfenced application-data import takes a locator (only ever sets the flag); status out.
  int32_t isUnfencedWithLocator(short& status);

  // ---- removal, enable and disable -----------------------------------------------------------
  //! Drops every method, function and procedure of VEKMX that can be dropped, in passes until one
  //! finds nothing more: status.
  short dropRoutines();
  //! Creates the schema VEKMX unless it exists (no warning then): status.
  short createSchema();
  //! Drops the schema VEKMX; a refusal (objects left in it) is only a warning: status.
  short dropSchema();
  //! The enable operation: inspect, create the schema, drop the routines, run the enable scripts, commit
  //! (or roll back).
  short enableDatabase();
  //! The disable operation: inspect, run the disable scripts, commit (or roll back).
  short disableDatabase();
  //! Reads, completes and executes the enable scripts of what is installed: status.
  short runEnableScripts();
  //! Reads, completes and executes the disable scripts of what is enabled, then drops the schema.
  short runDisableScripts();
  //! Executes the statements in order (ignorable SQLSTATEs are warnings); the first error ends it.
  short executeStatements(const std::vector<VEKString>& statements);

  // ---- the state of the run, set and read by the steps above and by the later steps -------------
  VEKString ivDatabaseName;  //!< database alias from the command line
  VEKString ivUserId;        //!< user given to SQLConnect; stays empty
  VEKString ivPassword;      //!< password given to SQLConnect; stays empty
  SQLHENV ivEnvHandle = nullptr;
  SQLHDBC ivConnHandle = nullptr;
  int32_t ivConnected = 0;   //!< 1 from a successful SQLConnect until SQLDisconnect
  int32_t ivClusModelSize = DEFAULT_MODEL_SIZE; //!< requested length of the clustering model types
  int32_t ivClasModelSize = DEFAULT_MODEL_SIZE; //!< requested length of the classification model types
  int32_t ivRegModelSize = DEFAULT_MODEL_SIZE;  //!< requested length of the regression model types
  int32_t ivRuleModelSize = DEFAULT_MODEL_SIZE; //!< requested length of the rule model types
  int32_t ivApplDataSize = 512000;          //!< requested length of the application data type
  int32_t ivMiningDataSize = 153600;        //!< requested length of the mining data type
  int32_t ivLogicalDataSpecSize = 204800;   //!< requested length of the logical data specification type
  int32_t ivClusSettingsSize = 307200;      //!< requested length of the settings types
  int32_t ivClusBldTaskSize = 512000;       //!< requested length of the task types
  int32_t ivFenced = 1;                     //!< routines are registered fenced
  int32_t ivTables = 0;                     //!< the table scripts run too
  int32_t ivUnfencedWithLocator = 0;        //!< unfenced registration with large-object locators
  int32_t ivFencedWithLocator = 0;          //!< fenced registration with large-object locators
  VEKString ivBinDir;                       //!< the installed scripts' directory, ending in '/'
  int32_t ivScoringInstalled = 0;           //!< the scoring scripts are installed
  int32_t ivModelingInstalled = 0;          //!< the modeling scripts are installed
  int32_t ivScoringEnabled = 0;             //!< the database is enabled for scoring
  int32_t ivModelingEnabled = 0;            //!< the database is enabled for modeling
  int32_t ivOldClusModelSize = DEFAULT_MODEL_SIZE; //!< lengths the existing types have in the catalog
  int32_t ivOldClasModelSize = DEFAULT_MODEL_SIZE;
  int32_t ivOldRegModelSize = DEFAULT_MODEL_SIZE;
  int32_t ivOldRuleModelSize = DEFAULT_MODEL_SIZE;
  int32_t ivOldApplDataSize = 512000;
  int32_t ivOldMiningDataSize = 153600;
  int32_t ivOldLogicalDataSpecSize = 204800;
  int32_t ivOldClusSettingsSize = 307200;
  int32_t ivOldClusBldTaskSize = 512000;
  double ivORXVersion = 0;                  //!< server release as major.minor, set at connection
  int32_t ivWarnings = 0;                   //!< a warning was reported; makes the exit code 1
  VEKSubstitutionTable ivExtnames;          //!< external names (trace label "Extname:")
  VEKSubstitutionTable ivVarnames;          //!< variables (trace label "Varname:")

private:
  // The outcome message of a program's texts (see command_line.cpp) for the enabled flags.
  VEKString enabledText(const VEKEnabledTexts& texts) const;
  // The outcome, followed by a newline and the warning hint after warnings.
  VEKString withWarningHint(const VEKString& outcome) const;
  // A message of the catalog with its default text and up to two arguments.
  VEKString message(long number, const char* defaultText, const char* a1 = nullptr,
                    const char* a2 = nullptr) const;
  // Raises number with the database name on the status object and returns the error text.
  VEKString failure(long number);
  // The size of a type by the query prefix lengthQuery, once a count query found it.
  int32_t typeSize(const char* lengthQuery, const VEKString& typeName, int32_t& exists, short& status);
  // The walk over the mining types of checkTypeSizes (warn set) and adoptTypeSizes.
  short settleTypeSizes(int warn);
  // Traces the four option flags after a command line was parsed.
  void traceOptions() const;
  // Runs a catalog query and calls row with the text of its columns (bound with the given widths)
  // for every row fetched with success, while the status stays non-negative: status.
  short eachRow(const VEKString& query, std::initializer_list<SQLINTEGER> widths,
                const std::function<short(const std::vector<VEKString>&)>& row);
  // Before the mining types are dropped: -2 (message 2303 with 42893 and the tables' names) when
  // tables hold columns of them, else the status of the catalog query.
  short refuseTypesInUse();
  // Reads the lists whose flag is set, in order, completes their statements from the substitution
  // tables and executes them: status.
  short runScriptLists(std::initializer_list<std::pair<bool, VEKScriptList>> lists);
  // A count query whose flag member becomes 1 when accept(count) holds; status out.
  int32_t catalogCheck(const char* label, const char* query, bool (*accept)(int32_t), int32_t& flag,
                       short& status);

  VEKNewHandler newHandler;  // the out-of-memory handler of the run; the one found before comes back with it
  const VEKCliPort& cli;
  std::ostream* out;
  std::ostream* err;
};

//! The console's output code page as the status object's code-page text ("cp" and the number) for
//! the character set codeset names (nl_langinfo); UTF-8 (cp1208) for a set without a number.
VEKString vekConsoleCodepage(const char* codeset);
//! The console code page of the calling thread's locale.
VEKString vekConsoleCodepage();

//! A C text followed by a string.
VEKString vekConcat(const char* a, const VEKString& b);
//! A string followed by a C text.
VEKString vekConcat(const VEKString& a, const char* b);
//! Two strings joined.
VEKString vekConcat(const VEKString& a, const VEKString& b);
