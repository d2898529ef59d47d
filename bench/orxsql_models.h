// What the benchmarks that run statements through orxsql share: a large PMML tree generated as other
// tools write one (one element per line), the row document it scores, and an orxsql process run on its
// own, its figures as the kernel counts them.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orxsql_bench {

inline std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// One element a numeric field X0, X1, ...: the DataFields of a dictionary, or the MiningFields of a
// schema.
inline std::string numericFields(const char* element, int count) {
  std::string text;
  for (int f = 0; f < count; ++f)
    text += std::string("<") + element + " name=\"X" + std::to_string(f) +
            (element[0] == 'D' ? "\" optype=\"continuous\"/>\n" : "\"/>\n");
  return text;
}

// The row document of the first count fields X0, X1, ...
inline std::string numericRow(int count) {
  std::string row = "<row>";
  for (int f = 0; f < count; ++f)
    row += "<column name=\"X" + std::to_string(f) + "\">0." + std::to_string(1 + f % 9) + "</column>";
  return row + "</row>";
}

// A balanced binary tree over 20 numeric fields: each inner node splits one field at a threshold,
// every node carries a score distribution of two classes. The row document of its fields into row.
inline std::string treeModel(size_t bytes, std::string& row) {
  const int fields = 20;
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\">\n<DataDictionary>\n";
  head += numericFields("DataField", fields);
  head += "<DataField name=\"CLASS\" optype=\"categorical\"><Value value=\"yes\"/><Value value=\"no\"/></DataField>\n"
          "</DataDictionary>\n<TreeModel modelName=\"large tree\" functionName=\"classification\">\n<MiningSchema>\n";
  head += numericFields("MiningField", fields);
  head += "<MiningField name=\"CLASS\" usageType=\"predicted\"/>\n</MiningSchema>\n";
  // About 330 bytes a node: the depth that reaches the size.
  int depth = 1;
  while ((size_t(2) << depth) * 330 < bytes)
    ++depth;
  std::string body;
  body.reserve(bytes + bytes / 4);
  std::function<void(int, long, const std::string&)> node = [&](int level, long id, const std::string& predicate) {
    const long yes = 10 + (id * 7919) % 90, no = 10 + (id * 104729) % 90;
    body += "<Node score=\"" + std::string(yes >= no ? "yes" : "no") + "\" recordCount=\"" +
            std::to_string(yes + no) + "\">\n" + predicate + "<ScoreDistribution value=\"yes\" recordCount=\"" +
            std::to_string(yes) + "\"/>\n<ScoreDistribution value=\"no\" recordCount=\"" + std::to_string(no) +
            "\"/>\n";
    if (level < depth) {
      const std::string field = "X" + std::to_string(level % fields);
      const std::string at = number(0.5 + 0.001 * static_cast<double>(id % 997));
      node(level + 1, 2 * id, "<SimplePredicate field=\"" + field + "\" operator=\"lessThan\" value=\"" + at + "\"/>\n");
      node(level + 1, 2 * id + 1,
           "<SimplePredicate field=\"" + field + "\" operator=\"greaterOrEqual\" value=\"" + at + "\"/>\n");
    }
    body += "</Node>\n";
  };
  node(0, 1, "<True/>\n");
  row = numericRow(fields);
  return head + body + "</TreeModel>\n</PMML>\n";
}

// What an orxsql process did: its exit status (-1: no status, or no process), its processor and wall
// time and its peak resident size.
struct Run {
  int exitStatus = -1;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double peakMiB = 0;
};

// The program at path (orxsql) run with the arguments in a process of its own, its output thrown away.
inline Run orxsql(const char* path, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  Run run;
  const auto began = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0)
    return run;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(path, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child)
    return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

} // namespace orxsql_bench
