// Disk attribute lists: the temporary file in the working directory and its end, records written
// and read back field by field, truncation that overwrites, files cut inside a record, copying a list
// to disk and writing one out, and a full disk (a file-size limit in a child process).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/file.h"
#include "kernels/tree/tests/disk_list_support.h"

namespace {

TEST_F(DiskListTest, FileLivesInTheWorkingDirectoryWhileTheListLives) {
  short status = -1;
  {
    AttributeList list(status, kernel, 5, 3, true);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(list.isOnDisk());
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(kernel.memoryInUse, 4000);
    // Open in the working directory, but with no name there: nothing of it outlives the process.
    EXPECT_TRUE(dir.files().empty());
    EXPECT_EQ(dir.openFiles().size(), 1u);
    EXPECT_EQ(std::string(list.getFileName()).rfind(dir.file("SLIQ"), 0), 0u);
    for (int32_t i = 0; i < 5; ++i)
      ASSERT_EQ(list.append({float(10 - i), i, float(i % 2)}), 0);
    EXPECT_EQ(list.count, 5);
    const std::vector<ListRecord> back = readAll(list, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[4].value, 6.0f);
    EXPECT_EQ(back[4].recordId, 4);
    EXPECT_EQ(back[4].classValue, 0.0f);
    EXPECT_EQ(fileBytes(list), 60);
    // An append after a walk that stopped early goes to the end, not where the walk stopped.
    AttributeListIterator partial(list);
    partial.next(status);
    ASSERT_EQ(list.append({1.5f, 5, 1.0f}), 0);
    const std::vector<ListRecord> longer = readAll(list, status);
    ASSERT_EQ(longer.size(), 6u);
    EXPECT_EQ(longer[0].recordId, 0);
    EXPECT_EQ(longer[5].recordId, 5);
  }
  EXPECT_TRUE(dir.openFiles().empty());
  EXPECT_EQ(kernel.memoryInUse, 0);
}

TEST_F(DiskListTest, TruncatedRecordsAreOverwrittenAndNotReadAgain) {
  short status;
  AttributeList list(status, kernel, 5, 0, true);
  for (int32_t i = 0; i < 5; ++i)
    ASSERT_EQ(list.append({float(i), i, 0.0f}), 0);
  EXPECT_EQ(list.truncate(2), 2);
  EXPECT_EQ(list.count, 3);
  ASSERT_EQ(list.append({42.0f, 42, 1.0f}), 0); // written at byte 36
  std::vector<ListRecord> back = readAll(list, status);
  ASSERT_EQ(back.size(), 4u); // the fifth record of the file is stale
  EXPECT_EQ(back[3].recordId, 42);
  EXPECT_EQ(fileBytes(list), 60);
  EXPECT_EQ(list.truncate(-1), 4);
  EXPECT_EQ(list.count, 0);
  EXPECT_TRUE(readAll(list, status).empty());
  ASSERT_EQ(list.append({7.0f, 7, 0.0f}), 0);
  back = readAll(list, status);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].recordId, 7);
}

TEST_F(DiskListTest, FileCutInsideARecordIsAnError) {
  struct Case {
    long bytes;
    size_t records;
    long message;
    const char* field;
  } cases[] = {{24, 2, 0, ""}, {26, 2, 0, ""}, {28, 2, 8509, "1"}, {20, 1, 8509, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    VEKMsg::resetMessage();
    short status;
    AttributeList list(status, kernel, 3, 0, true);
    for (int32_t i = 0; i < 3; ++i)
      ASSERT_EQ(list.append({float(i), i, 0.0f}), 0);
    readAll(list, status); // flushes what was written
    ASSERT_EQ(cutFile(list, c.bytes), 0);
    const std::vector<ListRecord> back = readAll(list, status);
    EXPECT_EQ(back.size(), c.records);
    EXPECT_EQ(status, c.message ? -2 : 0);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    if (c.message) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), list.getFileName());
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), c.field);
    }
  }
}

TEST_F(DiskListTest, CopyToDiskAndWriteOut) {
  short status;
  AttributeList memory(status, kernel, 4, 9);
  for (int32_t i = 0; i < 4; ++i)
    ASSERT_EQ(memory.append({float(i) * 2.5f, 100 + i, 1.0f}), 0);
  std::unique_ptr<AttributeList> copy(memory.copyToDiskList(status));
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isOnDisk());
  EXPECT_EQ(copy->getAttributeIndex(), 9);
  EXPECT_EQ(copy->count, 4);
  std::vector<ListRecord> back = readAll(*copy, status);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[3].value, 7.5f);
  EXPECT_EQ(back[3].recordId, 103);

  // A copy of a disk list reads the source's file.
  std::unique_ptr<AttributeList> second(copy->copyToDiskList(status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readAll(*second, status).size(), 4u);
  EXPECT_EQ(dir.openFiles().size(), 2u);

  FILE* out = std::tmpfile();
  ASSERT_TRUE(out);
  EXPECT_EQ(memory.writeAllRecords(out), 0);
  EXPECT_EQ(memory.count, 0);
  EXPECT_EQ(std::ftell(out), 48);
  std::rewind(out);
  ListRecord first;
  ASSERT_EQ(std::fread(&first, 12, 1, out), 1u);
  EXPECT_EQ(first.recordId, 100);
  std::fclose(out);
}

TEST_F(DiskListTest, MissingWorkingDirectoryIsAnError) {
  kernel.spaceDirectory = dir.file("missing").c_str();
  short status;
  AttributeList list(status, kernel, 5, 2, true);
  EXPECT_EQ(status, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8511);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "1");
  // The message names the directory and the system's reason.
  EXPECT_EQ(std::string(VEKMsg::getLastMessageArg2().c_str()), dir.file("missing"));
  EXPECT_STREQ(VEKMsg::getLastMessageArg3().c_str(), "No such file or directory");
}

// With the file size limited, writes fail the way they do on a full disk. The child reports through
// its exit code: 0 when an error with 8503 stopped the list and no file was left behind.
TEST_F(DiskListTest, FullDiskIsAnErrorAndLeavesNoFile) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{6000, 6000};
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    {
      short status;
      AttributeList list(status, kernel, 1000, 0, true);
      if (status != 0)
        _exit(10);
      short failed = 0;
      for (int32_t i = 0; i < 1000 && failed == 0; ++i)
        failed = list.append({float(i), i, 0.0f});
      size_t read = 0;
      if (failed == 0) {
        read = readAll(list, failed).size();
        if (read == 1000)
          code = 11; // more than the limit was read back: nothing failed
      }
      if (failed != -2)
        code = code ? code : 12;
      if (VEKMsg::getLastMessageNumber() != 8503)
        code = code ? code : 13;
    }
    if (!dir.files().empty())
      code = code ? code : 14;
    _exit(code);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

} // namespace
