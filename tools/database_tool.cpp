// The tool object's life: the run's status object, the out-of-memory handler, the closing of a
// connection the program left open, and the small texts (mode name, console code page, joins).
#include "tools/database_tool.h"

#include <langinfo.h>

#include <cstring>
#include <iostream>

#include "common/call_id.h"

VEKDatabaseTool::VEKDatabaseTool(short& rc, const VEKString& callName, const VEKCliPort& cliPort)
    : VEKDMBase(rc, VEK_CALLTYPE_CONSOLE, callName, VEKString::getDefaultLocale(), vekConsoleCodepage(),
                VEKCallId()),
      cli(cliPort), out(&std::cout), err(&std::cerr) {
  if (rc >= 0)
    rc = init();
}

VEKDatabaseTool::~VEKDatabaseTool() {
  (void)disconnectDatabase();
  (void)freeHandles();
  ivVarnames.clear();
  ivExtnames.clear();
}

void VEKDatabaseTool::setConsoleStreams(std::ostream& outStream, std::ostream& errStream) {
  out = &outStream;
  err = &errStream;
}

VEKString VEKDatabaseTool::getModeName() const {
  if (ivFenced)
    return ivFencedWithLocator ? "fencedl" : "fenced";
  return ivUnfencedWithLocator ? "unfencedl" : "unfenced";
}

int VEKDatabaseTool::getExitCode(short status) const {
  if (status < 0)
    return status;
  return ivWarnings ? 1 : 0;
}

VEKString vekConsoleCodepage(const char* codeset) {
  // The character sets a Linux console reports, with the code-page numbers ICU knows as "cpNNN".
  static const struct {
    const char* codeset;
    const char* codePage;
  } known[] = {{"UTF-8", "cp1208"},       {"ANSI_X3.4-1968", "cp367"}, {"US-ASCII", "cp367"},
               {"ISO-8859-1", "cp819"},   {"ISO-8859-2", "cp912"},     {"ISO-8859-15", "cp923"},
               {"CP1252", "cp1252"},      {"CP850", "cp850"},          {"CP437", "cp437"},
               {"IBM437", "cp437"},       {"IBM850", "cp850"}};
  if (codeset != nullptr)
    for (const auto& entry : known)
      if (strcasecmp(entry.codeset, codeset) == 0)
        return entry.codePage;
  return "cp1208";
}

VEKString vekConsoleCodepage() { return vekConsoleCodepage(nl_langinfo(CODESET)); }

VEKString vekConcat(const char* a, const VEKString& b) { return VEKString(a) + b; }

VEKString vekConcat(const VEKString& a, const char* b) { return a + VEKString(b); }

VEKString vekConcat(const VEKString& a, const VEKString& b) { return a + b; }
