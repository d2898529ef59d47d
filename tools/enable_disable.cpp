// Enabling and disabling a database: the routines of VEKMX that can be dropped go first (so the scripts
// register them again with the new mode and sizes), the installed scripts run, and the whole operation
// ends with one commit, or one rollback when any step failed, so a failure leaves the database as it was.
#include <ostream>
#include <utility>

#include "common/component.h"
#include "common/message.h"
#include "tools/database_tool.h"
#include "tools/installed_scripts.h"
#include "tools/tool_trace.h"

namespace {

// A catalog name as a delimited identifier: whatever characters the name holds, the statement names
// exactly that object.
VEKString delimited(const VEKString& name) {
  std::string text = "\"";
  for (const char* c = name.c_str(); *c != '\0'; ++c) {
    text += *c;
    if (*c == '"')
      text += '"';
  }
  return VEKString((text + "\"").c_str());
}

// The routines of VEKMX that nothing of VEKMX depends on; the kind condition is inserted.
VEKString droppableRoutines(const char* select, const char* kind) {
  return VEKString(select) +
         " from syscat.functions f where f.funcschema='VEKMX' AND f.origin <> 'S' AND " + kind +
         " and f.implemented in ('H','M','Y') and specificname not in (select bname from syscat.viewdep where "
         "bschema='VEKMX')and specificname not in (select bname from syscat.trigdep where bschema='VEKMX')and "
         "specificname not in (select bname from syscat.indexdep where bschema='VEKMX')and specificname not in "
         "(select bname from syscat.funcdep where bschema='VEKMX')and specificname not in (select bname from "
         "syscat.constdep where bschema='VEKMX')";
}

} // namespace

short VEKDatabaseTool::dropRoutines() {
  short status = 0;
  // Dropping a routine can free another that depended on it: repeat until a pass drops nothing.
  for (bool dropped = true; dropped && status >= 0;) {
    dropped = false;
    status = eachRow(droppableRoutines("select specificname, subject_typename", "f.METHOD='Y'"), {300, 128},
                     [&](const std::vector<VEKString>& row) {
                       dropped = true;
                       (void)executeStatement(VEKString("DROP SPECIFIC METHOD VEKMX.") + delimited(row[0]), 0);
                       return executeStatement(VEKString("ALTER TYPE VEKMX.") + delimited(row[1]) +
                                                   " DROP SPECIFIC METHOD " + delimited(row[0]),
                                               0);
                     });
    if (status >= 0)
      status = eachRow(droppableRoutines("select specificname", "f.METHOD='N'"), {300},
                       [&](const std::vector<VEKString>& row) {
                         dropped = true;
                         return executeStatement(VEKString("DROP SPECIFIC FUNCTION VEKMX.") + delimited(row[0]),
                                                 0);
                       });
  }
  if (status >= 0)
    status = eachRow("select specificname from syscat.procedures p where p.procschema='VEKMX' ", {300},
                     [&](const std::vector<VEKString>& row) {
                       return executeStatement(VEKString("DROP SPECIFIC PROCEDURE VEKMX.") + delimited(row[0]),
                                               0);
                     });
  return status;
}

short VEKDatabaseTool::createSchema() {
  SQLHSTMT statement = nullptr;
  SQLRETURN rc = cli.allocHandle(SQL_HANDLE_STMT, ivConnHandle, &statement);
  short status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  if (status < 0)
    return status;
  const VEKString create("CREATE SCHEMA VEKMX");
  if (vekToolTraceActive(VEK_COMP_ORXCLI, VEKTRC_BASIC))
    vekToolTrace(VEK_COMP_ORXCLI, VEKTRC_BASIC, create);
  rc = cli.execDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(create.c_str())), SQL_NTS);
  // A schema that exists is what the enable needs: no warning.
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  bool exists = rc == SQL_ERROR && cli.getDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, nullptr, 0, &length) ==
                                       SQL_SUCCESS && std::string(reinterpret_cast<char*>(state)) == "42710";
  if (!exists)
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, 0, &create);
  rc = cli.freeHandle(SQL_HANDLE_STMT, statement);
  if (status < 0)
    return status;
  return checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
}

short VEKDatabaseTool::dropSchema() {
  SQLHSTMT statement = nullptr;
  SQLRETURN rc = cli.allocHandle(SQL_HANDLE_STMT, ivConnHandle, &statement);
  short status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  if (status < 0)
    return status;
  const VEKString drop("DROP SCHEMA VEKMX RESTRICT");
  if (vekToolTraceActive(VEK_COMP_ORXCLI, VEKTRC_BASIC))
    vekToolTrace(VEK_COMP_ORXCLI, VEKTRC_BASIC, drop);
  rc = cli.execDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(drop.c_str())), SQL_NTS);
  if (checkCliResult(rc, SQL_HANDLE_STMT, statement, 1, &drop) < 0) {
    // A schema that still holds objects of the user's stays; the disable has done its part.
    *err << "\n" << VEKMsg::getLastMessageArg2().c_str();
    ivWarnings = 1;
  }
  rc = cli.freeHandle(SQL_HANDLE_STMT, statement);
  return checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
}

short VEKDatabaseTool::executeStatements(const std::vector<VEKString>& statements) {
  short status = 0;
  for (const VEKString& statement : statements) {
    status = executeStatement(statement, 1);
    if (status < 0)
      break;
  }
  return status;
}

short VEKDatabaseTool::runScriptLists(std::initializer_list<std::pair<bool, VEKScriptList>> lists) {
  std::vector<VEKString> statements;
  short status = 0;
  for (const auto& list : lists)
    if (status >= 0 && list.first)
      status = readScripts(list.second, statements);
  if (status >= 0)
    status = buildSubstitutionTables();
  if (status >= 0)
    status = substitute(statements);
  if (status >= 0)
    status = executeStatements(statements);
  return status;
}

short VEKDatabaseTool::runEnableScripts() {
  // What is installed decides what is created.
  bool any = ivScoringInstalled || ivModelingInstalled;
  return runScriptLists({{any, vekSharedEnableScripts},
                         {ivScoringInstalled, vekScoringEnableScripts},
                         {ivModelingInstalled, vekModelingEnableScripts},
                         {ivTables && any, vekSharedTableScripts},
                         {ivTables && ivScoringInstalled, vekScoringTableScripts},
                         {ivTables && ivModelingInstalled, vekModelingTableScripts}});
}

short VEKDatabaseTool::refuseTypesInUse() {
  // The mining types cannot be dropped while a table keeps values of them, and the user's data is not
  // the disable's to drop: name the tables and leave everything as it was.
  VEKString tables;
  short status = eachRow("select distinct tabschema, tabname from syscat.columns where typeschema='VEKMX' "
                         "order by tabschema, tabname",
                         {129, 129}, [&](const std::vector<VEKString>& row) {
                           tables = tables + (tables.empty() ? "" : ", ") + row[0] + "." + row[1];
                           return static_cast<short>(0);
                         });
  if (status < 0)
    return status;
  if (!tables.empty()) {
    const VEKString text = VEKString("The tables ") + tables +
                           " hold values of the mining types of VEKMX; drop them (or their columns of those types) "
                           "before disabling the database.";
    exception(-2, VEK_COMP_MODELING, 2303, "42893", text.c_str());
    return -2;
  }
  // Routines of the user's that take or give the mining types, or are sourced on a mining function,
  // would be left behind with a type or a source that no longer exists.
  VEKString routines;
  status = eachRow("select distinct funcschema, funcname from syscat.funcparms where typeschema='VEKMX' and "
                   "funcschema <> 'VEKMX' union select distinct procschema, procname from syscat.procparms where "
                   "typeschema='VEKMX' and procschema <> 'VEKMX' union select distinct f.funcschema, f.funcname "
                   "from syscat.funcdep d, syscat.functions f where d.bschema='VEKMX' and d.funcschema <> 'VEKMX' "
                   "and f.funcschema = d.funcschema and f.specificname = d.funcname order by 1, 2",
                   {129, 129}, [&](const std::vector<VEKString>& row) {
                     routines = routines + (routines.empty() ? "" : ", ") + row[0] + "." + row[1];
                     return static_cast<short>(0);
                   });
  if (status < 0 || routines.empty())
    return status;
  const VEKString text = VEKString("The routines ") + routines +
                         " use the mining types or functions of VEKMX; drop them before disabling the database.";
  exception(-2, VEK_COMP_MODELING, 2303, "42893", text.c_str());
  return -2;
}

short VEKDatabaseTool::runDisableScripts() {
  // What the catalog shows enabled decides what is removed, the reverse of the creation.
  bool any = ivScoringEnabled || ivModelingEnabled;
  short status = runScriptLists({{ivTables && any, vekSharedTableDropScripts},
                                 {ivTables && ivScoringEnabled, vekScoringTableDropScripts},
                                 {ivTables && ivModelingEnabled, vekModelingTableDropScripts}});
  if (status >= 0 && any)
    status = refuseTypesInUse();
  if (status >= 0)
    status = runScriptLists({{ivModelingEnabled, vekModelingDisableScripts},
                             {ivScoringEnabled, vekScoringDisableScripts},
                             {any, vekSharedDisableScripts}});
  if (status >= 0 && any)
    status = dropSchema();
  return status;
}

short VEKDatabaseTool::enableDatabase() {
  short status = inspectDatabase(1);
  // Without any installed script the enable would only drop routines: refuse before touching anything.
  if (status >= 0 && !ivScoringInstalled && !ivModelingInstalled) {
    status = -2;
    exception(-2, VEK_COMP_MODELING, 8961, vekConcat(ivBinDir, vekScoringEnableScripts[0]).c_str());
  }
  // The schema first: its creation takes the database for writing until the commit, so the routines
  // read next and everything the scripts find existing are as they are, not as they were before another
  // enable that ran at the same time committed.
  if (status >= 0)
    status = createSchema();
  if (status >= 0)
    status = dropRoutines();
  if (status >= 0)
    status = runEnableScripts();
  if (status < 0) {
    (void)rollback();
    return status;
  }
  if (ivModelingInstalled)
    ivModelingEnabled = 1;
  if (ivScoringInstalled)
    ivScoringEnabled = 1;
  // Only the scoring functions take their values as locators: without them the database holds no
  // routine of a locator mode, and the outcome names the mode it has, the one vekdbstatus reads back.
  if (!ivScoringInstalled)
    ivFencedWithLocator = ivUnfencedWithLocator = 0;
  return commit();
}

short VEKDatabaseTool::disableDatabase() {
  short status = inspectDatabase(0);
  // The registration scripts hold creations only; the routines go by the catalog, the way an enable
  // clears them, so a routine added to a script is removed without a list of drops kept beside it.
  if (status >= 0 && (ivScoringEnabled || ivModelingEnabled))
    status = dropRoutines();
  if (status >= 0)
    status = runDisableScripts();
  if (status < 0) {
    (void)rollback();
    return status;
  }
  return commit();
}
