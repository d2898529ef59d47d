// Tests of the kernel's small helpers: temporary file names that no other process can take, and the
// item bit set.
#include "kernels/assoc/kernel_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "common/tests/test_support.h"

TEST(KernelUtilsTest, TemporaryNamesAreNewFilesOfTheDirectory) {
  TempDir dir("vekassoc");
  ASSERT_FALSE(dir.path.empty());
  char* first = vekATempFileName(dir.path.c_str());
  char* second = vekATempFileName(dir.path.c_str());
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(std::string(first), std::string(second));
  EXPECT_EQ(0u, std::string(first).rfind(dir.path + "/", 0));
  struct stat s;
  ASSERT_EQ(0, stat(first, &s)); // reserved by creating it, owner-only
  EXPECT_EQ(0600u, s.st_mode & 0777u);
  EXPECT_EQ(2u, dir.files().size());
  delete[] first;
  delete[] second;
  EXPECT_EQ(nullptr, vekATempFileName((dir.path + "/missing").c_str()));
}

TEST(KernelUtilsTest, ItemBitmap) {
  VEKAItemBitmap bits(17);
  bits.set(0);
  bits.set(9);
  bits.set(16);
  bits.set(17); // outside: ignored
  bits.set(-1);
  EXPECT_EQ(0x01, bits.bytes[0]);
  EXPECT_EQ(0x02, bits.bytes[1]);
  EXPECT_EQ(0x01, bits.bytes[2]);
  EXPECT_TRUE(bits.test(9));
  EXPECT_FALSE(bits.test(8));
  EXPECT_FALSE(bits.test(17));
}
