// What a console program finds before it acts: the directory it was installed in, which scripts lie
// there (scoring, modeling), what the catalog of the database already holds and in which registration
// mode, and the functions that cannot be replaced because other objects depend on them.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "common/component.h"
#include "common/file.h"
#include "common/message.h"
#include "tools/database_tool.h"
#include "tools/installed_scripts.h"
#include "tools/tool_trace.h"

namespace {

void traceModeling(const VEKString& text) {
  if (vekToolTraceActive(VEK_COMP_MODELING, VEKTRC_BASIC))
    vekToolTrace(VEK_COMP_MODELING, VEKTRC_BASIC, text);
}

void traceFlag(const char* label, int32_t flag) { traceModeling(VEKString(label) + (flag ? "Y" : "N")); }

bool isExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The real path of the program started under callName: a name with a "/" as it stands, a bare name
// through the absolute directories of PATH. The current directory is never searched (a relative or
// empty PATH entry is skipped), so that no script planted there is taken for an installed one; links
// are resolved, so a program started through a link finds the scripts beside the real program.
std::string programPath(const char* callName) {
  std::string name(callName);
  if (name.empty())
    return std::string();
  std::string found;
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name))
      found = name;
  } else if (const char* path = std::getenv("PATH")) {
    std::string dirs(path);
    for (size_t start = 0; start <= dirs.size() && found.empty();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos)
        end = dirs.size();
      std::string dir = dirs.substr(start, end - start);
      if (!dir.empty() && dir[0] == '/' && isExecutableFile(dir + "/" + name))
        found = dir + "/" + name;
      start = end + 1;
    }
  }
  char real[PATH_MAX];
  if (found.empty() || realpath(found.c_str(), real) == nullptr)
    return std::string();
  return real;
}

bool isOne(int32_t count) { return count == 1; }
bool isPositive(int32_t count) { return count > 0; }

} // namespace

VEKString VEKDatabaseTool::locateBinDir(short& status) {
  status = 0;
  std::string path = programPath(getCallName().c_str());
  if (path.empty()) {
    status = -2;
    exception(-2, VEK_COMP_MODELING, 8961, getCallName().c_str());
  } else {
    ivBinDir = path.substr(0, path.rfind('/') + 1).c_str();
  }
  traceModeling(VEKString("VEKMX_BIN_DIR: ") + ivBinDir);
  return ivBinDir;
}

int32_t VEKDatabaseTool::isScoringORXInstalled() {
  ivScoringInstalled = VEKUFile::exists(vekConcat(ivBinDir, vekScoringEnableScripts[0]).c_str()) ? 1 : 0;
  traceFlag("isScoringORXInstalled: ", ivScoringInstalled);
  return ivScoringInstalled;
}

int32_t VEKDatabaseTool::isModelingInstalled() {
  ivModelingInstalled = VEKUFile::exists(vekConcat(ivBinDir, vekModelingEnableScripts[0]).c_str()) ? 1 : 0;
  traceFlag("isModelingInstalled: ", ivModelingInstalled);
  return ivModelingInstalled;
}

int32_t VEKDatabaseTool::catalogCheck(const char* label, const char* query, bool (*accept)(int32_t),
                                      int32_t& flag, short& status) {
  int32_t count = countQuery(query, status);
  if (status >= 0 && accept(count))
    flag = 1;
  traceFlag(label, flag);
  return flag;
}

int32_t VEKDatabaseTool::isScoringEnabled(short& status) {
  return catalogCheck("isScoringEnabled: ",
                      "select count(*) from syscat.datatypes where typeschema='VEKMX' and typename='DM_CLUSRESULT'",
                      isOne, ivScoringEnabled, status);
}

int32_t VEKDatabaseTool::isModelingEnabled(short& status) {
  return catalogCheck("isModelingEnabled: ",
                      "select count(*) from syscat.datatypes where typeschema='VEKMX' and typename='DM_RULEBLDTASK'",
                      isOne, ivModelingEnabled, status);
}

int32_t VEKDatabaseTool::isFenced(short& status) {
  // The one check that also clears its flag: the mode is read, not accumulated. DM_GETCLUSMDLNAME has
  // an overload (the name of one cluster); its specific name picks the model-name form alone.
  // Without the scoring part that function is missing; modeling's build procedure is registered in the
  // same mode and tells it then.
  ivFenced = 0;
  return catalogCheck("isFenced: ",
                      ivScoringEnabled
                          ? "select count(*) from syscat.functions where funcschema='VEKMX' and "
                            "funcname='DM_GETCLUSMDLNAME' AND fenced='Y' and specificname='DM_GETCLUSMDLNAME'"
                          : "select count(*) from syscat.procedures where procschema='VEKMX' and "
                            "procname='DM_BUILDRULEMODEL' AND fenced='Y'",
                      isOne, ivFenced, status);
}

int32_t VEKDatabaseTool::isFencedWithLocator(short& status) {
  return catalogCheck("isFencedWithLocator: ",
                      "select count(*) from syscat.funcparms where funcschema='VEKMX' and funcname='DM_APPLDATA' "
                      "AND typename='DM_APPLICATIONDATA' AND as_locator='Y'",
                      isPositive, ivFencedWithLocator, status);
}

int32_t VEKDatabaseTool::isUnfencedWithLocator(short& status) {
  return catalogCheck("isUnfencedWithLocator: ",
                      "select count(*) from syscat.funcparms where funcschema='VEKMX' and funcname='DM_IMPAPPLDATA' "
                      "AND typename='CLOB' AND as_locator='Y'",
                      isOne, ivUnfencedWithLocator, status);
}

short VEKDatabaseTool::inspectDatabase(int forEnable) {
  short status = 0;
  locateBinDir(status);
  if (status < 0)
    return status;
  isScoringORXInstalled();
  isModelingInstalled();
  isScoringEnabled(status);
  if (status >= 0)
    isModelingEnabled(status);
  if (status >= 0 && !forEnable && (ivScoringEnabled || ivModelingEnabled)) {
    isFenced(status);
    if (status >= 0 && ivScoringEnabled) {
      if (ivFenced)
        isFencedWithLocator(status);
      else
        isUnfencedWithLocator(status);
    }
  }
  if (status >= 0 && forEnable) {
    status = checkDependentFunctions();
    if (status >= 0)
      status = checkTypeSizes();
  }
  if (status >= 0 && !forEnable)
    status = adoptTypeSizes();
  if (status >= 0)
    status = commit();
  return status;
}

short VEKDatabaseTool::eachRow(const VEKString& query, std::initializer_list<SQLINTEGER> widths,
                               const std::function<short(const std::vector<VEKString>&)>& row) {
  SQLHSTMT statement = nullptr;
  SQLRETURN rc = cli.allocHandle(SQL_HANDLE_STMT, ivConnHandle, &statement);
  short status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  std::vector<std::string> buffers;
  std::vector<SQLINTEGER> indicators(widths.size(), 0);
  for (SQLINTEGER width : widths)
    buffers.emplace_back(static_cast<size_t>(width), '\0');
  if (status >= 0) {
    if (vekToolTraceActive(VEK_COMP_ORXCLI, VEKTRC_BASIC))
      vekToolTrace(VEK_COMP_ORXCLI, VEKTRC_BASIC, query);
    rc = cli.execDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, 0, nullptr);
  }
  for (size_t column = 0; status >= 0 && column < buffers.size(); ++column) {
    rc = cli.bindCol(statement, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, &buffers[column][0],
                     static_cast<SQLINTEGER>(buffers[column].size()), &indicators[column]);
    status = checkCliResult(rc, SQL_HANDLE_STMT, statement, 0, nullptr);
  }
  // Only a fetch with success goes on; the end of the rows or a failing fetch ends the list quietly.
  while (status >= 0 && cli.fetch(statement) == SQL_SUCCESS) {
    std::vector<VEKString> values;
    for (std::string& buffer : buffers) {
      buffer.back() = '\0';
      values.emplace_back(buffer.c_str());
    }
    status = row(values);
  }
  if (statement != nullptr) {
    rc = cli.freeHandle(SQL_HANDLE_STMT, statement);
    if (status >= 0)
      status = checkCliResult(rc, SQL_HANDLE_DBC, ivConnHandle, 0, nullptr);
  }
  return status;
}

short VEKDatabaseTool::checkDependentFunctions() {
  return eachRow(
      "select 'VEKMX.'|| funcname as fullfuncname,  specificname from syscat.functions f where "
      "f.funcschema='VEKMX' AND f.origin <> 'S' and (specificname in (select bname from syscat.viewdep where "
      "bschema='VEKMX') or specificname in (select bname from syscat.trigdep where bschema='VEKMX') or "
      "specificname in (select bname from syscat.indexdep where bschema='VEKMX') or specificname in (select "
      "bname from syscat.constdep where bschema='VEKMX'))",
      {300, 300}, [this](const std::vector<VEKString>& row) -> short {
        ivWarnings = 1;
        traceModeling(row[0] + ", " + row[1] + " has depending objects");
        VEKString warning = VEKMsg::getMessage(
            8958, "Warning: Function \"{0}\" (special name {1}) is used in other database objects and cannot be "
                  "updated.",
            row[0].c_str(), row[1].c_str());
        *err << "\n" << warning.c_str() << "\n";
        return 0;
      });
}
