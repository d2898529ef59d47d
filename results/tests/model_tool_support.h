// What the model tool prints about a stored-model file, for the tests of models made from results.
#pragma once

#include <cstdio>
#include <string>

//! The output of `vekmodel info FILE`.
inline std::string modelInfo(const std::string& file) {
  std::string out;
  if (FILE* p = popen((std::string(VEKMODEL_PATH) + " info '" + file + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
      out.append(buffer, n);
    pclose(p);
  }
  return out;
}
