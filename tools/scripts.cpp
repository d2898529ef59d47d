// The installed scripts and their completion. A script is a text of SQL statements, each closed by a
// ";" at the end of a line, with whole-line comments ("--", "#") and "#define NAME VALUE" lines that
// give external names for one registration mode. The statements are completed from two tables: the
// external names (library!entry of the routines) and the variables (schema, sizes, mode clauses).
// Scripts are read only from the tool directory itself: a name that climbs out of it, an absolute
// name or a link that leads elsewhere is refused like a missing script.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/component.h"
#include "tools/database_tool.h"
#include "tools/tool_trace.h"

namespace {

// The real path of name inside dir, or empty when name is absolute, holds a ".." part, does not
// exist, is not a regular file or resolves (through links) to a place outside dir.
std::string installedScriptPath(const VEKString& dir, const char* name) {
  std::string relative(name);
  if (dir.empty() || relative.empty() || relative[0] == '/')
    return std::string();
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos)
      end = relative.size();
    if (relative.compare(start, end - start, "..") == 0)
      return std::string();
    start = end + 1;
  }
  char realDir[PATH_MAX];
  char realFile[PATH_MAX];
  std::string joined = std::string(dir.c_str()) + relative;
  if (realpath(dir.c_str(), realDir) == nullptr || realpath(joined.c_str(), realFile) == nullptr)
    return std::string();
  std::string inside = std::string(realDir) + (std::strcmp(realDir, "/") == 0 ? "" : "/");
  struct stat info;
  if (std::strncmp(realFile, inside.c_str(), inside.size()) != 0 || stat(realFile, &info) != 0 ||
      !S_ISREG(info.st_mode))
    return std::string();
  return realFile;
}

void traceScriptModeling(VEKTRCLVL level, const VEKString& text) {
  if (vekToolTraceActive(VEK_COMP_MODELING, level))
    vekToolTrace(VEK_COMP_MODELING, level, text);
}

void traceTable(const char* label, const VEKSubstitutionTable& table) {
  for (const auto& entry : table)
    traceScriptModeling(VEKTRC_ALL, VEKString(label) + entry.first + "=" + entry.second + ".");
}

} // namespace

short VEKDatabaseTool::readScripts(VEKScriptList list, std::vector<VEKString>& statements) {
  short status = 0;
  // The statement under construction carries over from one script of the list to the next.
  VEKString statement;
  for (VEKScriptList entry = list; status >= 0 && std::strcmp(*entry, "EOL") != 0; ++entry) {
    VEKString path = vekConcat(ivBinDir, *entry);
    traceScriptModeling(VEKTRC_BASIC, vekConcat("Loading script ", path));
    std::string realPath = installedScriptPath(ivBinDir, *entry);
    std::ifstream script;
    if (!realPath.empty())
      script.open(realPath);
    if (!script.is_open()) {
      status = -2;
      exception(-2, VEK_COMP_MODELING, 8961, path.c_str());
      break;
    }
    VEKString line;
    while (getline(script, line)) {
      line.stripLeadingBlanks();
      line.stripTrailingBlanks();
      if (line.startsWith("#define"))
        (void)takeDefine(line);
      if (line.empty() || line.startsWith("--") || line.startsWith("#"))
        continue;
      statement += " ";
      statement += line;
      if (line.c_str()[line.length() - 1] == ';') {
        statements.push_back(statement.substr(0, statement.ulength() - 1));
        statement = VEKString();
      }
    }
  }
  return status;
}

short VEKDatabaseTool::takeDefine(const VEKString& line) {
  VEKString::WordIterator words(line);
  (void)words.next();
  VEKString name = words.next();
  VEKString value = words.next();
  if (value.empty())
    return -2;
  // The entry name of a fenced registration ends in F: in 'lib!entryF' the F stands before the quote.
  // A value too short to have that character counts as not ending in F.
  int endsInF = value.length() >= 2 && value.c_str()[value.length() - 2] == 'F';
  if ((ivFenced && endsInF) || (!ivFenced && !endsInF))
    ivExtnames[name] = value;
  return 0;
}

short VEKDatabaseTool::buildSubstitutionTables() {
  const char* fencedThreadsafe = ivORXVersion >= 8.0 ? "FENCED THREADSAFE" : "FENCED";
  const VEKString empty;
  const struct {
    const char* key;
    VEKString value;
  } variables[] = {
      {"VEK_SQL_SCHEMA", "VEKMX"},
      {"VEK_SQL_GROUP", "ORX_PROGRAM"},
      {"VEK_SQL_FIELD_NAME", VEKString::fromInt(128)},
      {"VEK_SQL_MODEL_NAME", VEKString::fromInt(256)},
      {"VEK_SQL_CLUSTER_NAME", VEKString::fromInt(128)},
      {"VEK_SQL_TABLE_NAME", VEKString::fromInt(300)},
      {"VEK_SQL_FILE_NAME", VEKString::fromInt(256)},
      {"VEK_SQL_ENCODING", VEKString::fromInt(20)},
      {"VEK_SQL_STRING_VALUES", VEKString::fromInt(128)},
      {"VEK_SQL_POWER_OPTIONS", VEKString::fromInt(32672)},
      {"VEK_SQL_MINDATA_CLOB", VEKString::fromInt(ivMiningDataSize)},
      {"VEK_SQL_LOGDATA_CLOB", VEKString::fromInt(ivLogicalDataSpecSize)},
      {"VEK_SQL_SETTINGS_CLOB", VEKString::fromInt(ivClusSettingsSize)},
      {"VEK_SQL_TASK_CLOB", VEKString::fromInt(ivClusBldTaskSize)},
      {"VEK_SQL_MAX_VARCHAR", VEKString::fromInt(32672)},
      {"VEK_SQL_CLUS_MODEL_BLOB", VEKString::fromInt(ivClusModelSize)},
      {"VEK_SQL_CLUS_MODEL_CLOB", VEKString::fromInt(ivClusModelSize)},
      {"VEK_SQL_CLAS_MODEL_BLOB", VEKString::fromInt(ivClasModelSize)},
      {"VEK_SQL_CLAS_MODEL_CLOB", VEKString::fromInt(ivClasModelSize)},
      {"VEK_SQL_REG_MODEL_BLOB", VEKString::fromInt(ivRegModelSize)},
      {"VEK_SQL_REG_MODEL_CLOB", VEKString::fromInt(ivRegModelSize)},
      {"VEK_SQL_RULE_MODEL_BLOB", VEKString::fromInt(ivRuleModelSize)},
      {"VEK_SQL_RULE_MODEL_CLOB", VEKString::fromInt(ivRuleModelSize)},
      {"VEK_SQL_DATA_CLOB", VEKString::fromInt(ivApplDataSize)},
      {"VEK_SQL_FENCEDOPT", ivFenced ? fencedThreadsafe : "NOT FENCED"},
      {"VEK_SQL_ASLOC", ivFenced ? empty : VEKString("AS LOCATOR")},
      {"VEK_SQL_FENCED_THREADSAFE", fencedThreadsafe},
      {"VEK_SQL_UNFENCED_ASLOC", ivUnfencedWithLocator ? VEKString("AS LOCATOR") : empty},
      {"VEK_SQL_FENCED_ASLOC", ivFencedWithLocator || ivUnfencedWithLocator ? VEKString("AS LOCATOR") : empty},
  };
  for (const auto& variable : variables)
    ivVarnames[variable.key] = variable.value;

  // The entry names without the trailing F are the ones that take large-object locators.
  const int applyLocators = ivUnfencedWithLocator;
  const int dataLocators = ivFencedWithLocator || ivUnfencedWithLocator;
  const struct {
    const char* key;
    const char* libraryEntry;
    int locators;
  } externalNames[] = {
      {"APPLYCLASFUNC", "vekscoreclass!udf_applyClassifMdl", applyLocators},
      {"APPLYCLUSFUNC", "vekscoreseg!udf_applyClusterMdl", applyLocators},
      {"APPLYREGFUNC", "vekscorepredict!udf_applyRegressMdl", applyLocators},
      {"CLOBIMP", "vekappdata!udf_clobImport", applyLocators},
      {"CHARIMP", "vekappdata!udf_charImport", applyLocators},
      {"DOUBLEFUNC", "vekappdata!udf_double2xml3", dataLocators},
      {"CHARFUNC", "vekappdata!udf_char2xml3", dataLocators},
      {"DOUBLEFUNCNI", "vekappdata!udf_double2xml3NI", dataLocators},
      {"CHARFUNCNI", "vekappdata!udf_char2xml3NI", dataLocators},
  };
  for (const auto& external : externalNames)
    ivExtnames[external.key] = VEKString("'") + external.libraryEntry + (external.locators ? "'" : "F'");
  return 0;
}

short VEKDatabaseTool::substitute(std::vector<VEKString>& statements) {
  traceTable("Varname:", ivVarnames);
  traceTable("Extname:", ivExtnames);
  traceScriptModeling(VEKTRC_MOST, "Substitution start");
  for (VEKString& statement : statements) {
    // Descending key order: of two keys where one begins with the other, the longer goes first.
    for (auto entry = ivExtnames.rbegin(); entry != ivExtnames.rend(); ++entry) {
      unsigned keyLength = entry->first.ulength();
      unsigned valueLength = entry->second.ulength();
      for (unsigned at = statement.find(entry->first); at != VEKString::npos;
           at = statement.find(entry->first, at + valueLength))
        statement.replace(at, keyLength, entry->second);
    }
    for (auto entry = ivVarnames.rbegin(); entry != ivVarnames.rend(); ++entry)
      statement.change(entry->first, entry->second);
  }
  traceScriptModeling(VEKTRC_MOST, "Substitution end");
  return 0;
}
