// Shared pieces of the disk-list tests: a fixture whose run writes its list files into a private
// directory (with a message instance for the test's thread), and reading a whole list.
#pragma once

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/tests/test_support.h"
#include "kernels/tree/attribute_list.h"
#include "kernels/tree/tree_kernel_global.h"

//! The records of a walk over the whole list; status is the walk's last status.
inline std::vector<ListRecord> readAll(AttributeList& list, short& status) {
  std::vector<ListRecord> records;
  AttributeListIterator walk(list);
  while (const ListRecord* r = walk.next(status))
    records.push_back(*r);
  return records;
}

//! The bytes of a disk list's file (-1 when it has none).
inline long fileBytes(const AttributeList& list) {
  struct stat s;
  return list.getFile() != nullptr && ::fstat(fileno(list.getFile()), &s) == 0 ? long(s.st_size) : -1;
}

//! Cuts a disk list's file to bytes, as a file cut short by something else: 0, or -1.
inline int cutFile(const AttributeList& list, long bytes) {
  return list.getFile() != nullptr ? ::ftruncate(fileno(list.getFile()), bytes) : -1;
}

//! A run whose working directory is a fresh private directory.
class DiskListTest : public MessageInstanceTest {
protected:
  void SetUp() override {
    MessageInstanceTest::SetUp();
    ASSERT_FALSE(dir.path.empty());
    kernel.spaceDirectory = dir.path.c_str();
  }
  TempDir dir{"treedisk"};
  TreeKernelGlobal kernel;
};
