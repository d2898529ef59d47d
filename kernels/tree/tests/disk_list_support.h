// Shared pieces of the disk-list tests: a fixture whose run writes its list files into a private
// directory (with a message instance for the test's thread), and reading a whole list.
#pragma once

#include <vector>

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
