// Shared pieces of the association kernel tests: the common message-instance fixture, a trace
// captured into a private file, itemsets made from brace lists, and a brute-force subset counter.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/message.h"
#include "common/tests/test_support.h"
#include "common/trace.h"
#include "kernels/assoc/itemset.h"

//! The items of an itemset, for comparisons.
inline std::vector<long> itemsOf(const VEKAItemset& s) { return std::vector<long>(s.itemData(), s.itemData() + s.length()); }

//! A new itemset (the caller owns it) holding the items as given, support 0.
inline VEKAItemset* newItemset(std::initializer_list<long> items) {
  std::vector<long> v(items);
  return new VEKAItemset(static_cast<long>(v.size()), v.data(), 0);
}

//! A transaction holding the items as given (sorted by the caller).
inline void fill(VEKATransaction& t, const std::vector<long>& items) {
  t.clearItems();
  for (long x : items)
    t.addItem(x);
}

//! True when every item of want occurs in have (both ascending): the reference of the counting tests.
inline bool isSubset(const std::vector<long>& want, const std::vector<long>& have) {
  size_t p = 0;
  for (long x : want) {
    while (p < have.size() && have[p] < x)
      ++p;
    if (p == have.size() || have[p] != x)
      return false;
    ++p;
  }
  return true;
}

//! A message instance for the test's thread, so raised messages can be inspected.
using AssocMessageTest = MessageInstanceTest;

//! The kernel's trace lines written while alive, at a chosen level and with the kernel component on
//! or off, read back without their component prefix.
class KernelTraceCapture {
public:
  KernelTraceCapture(int level, bool kernelActive) {
    char pattern[] = "/tmp/vekassocXXXXXX";
    dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    file = dir + "/trace.log";
    setenv("VEKASSOC_TRACEFILE", file.c_str(), 1);
    VEKTrace::init("VEKASSOC_TRACEFILE", nullptr, "VEKASSOC_UNSET_LEVEL", static_cast<VEKTRCLVL>(level),
                   "VEKASSOC_UNSET_COMP", kernelActive ? VEK_COMP_ALL : VEK_COMP_NONE, nullptr, nullptr);
    VEKTrace::getInstance()->setPrintTimestamp(0);
    VEKTrace::getInstance()->setFlush(1);
  }
  ~KernelTraceCapture() {
    VEKTrace::exit();
    unsetenv("VEKASSOC_TRACEFILE");
    std::remove(file.c_str());
    rmdir(dir.c_str());
  }
  //! The text of every kernel line so far.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(file);
    const std::string prefix = "(KERNEL  ) ";
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, prefix.size(), prefix) == 0)
        out.push_back(l.substr(prefix.size()));
    return out;
  }

private:
  std::string dir, file;
};
