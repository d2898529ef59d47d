// The statements of an installed SQL script as the enable program reads them: whole-line comments
// ("--") and empty lines left out, lines joined by one blank, a statement closed by ";" at the end of a
// line. The benchmarks that install the system's scripts run them through this reader.
#pragma once

#include <fstream>
#include <string>

//! Calls run with every statement of the script at path, in order.
template <class Run> void forEachScriptStatement(const char* path, Run run) {
  std::ifstream script(path);
  std::string statement, line;
  while (std::getline(script, line)) {
    if (line.empty() || line.compare(0, 2, "--") == 0)
      continue;
    statement += " " + line;
    if (line.back() == ';') {
      statement.pop_back();
      run(statement);
      statement.clear();
    }
  }
}
