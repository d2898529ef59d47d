// Tests of the file utilities: path texts, exclusive temporary files, fixed-record and line functions,
// the per-thread file error record, and the removal of registered files at exit and on an end signal
// (checked in child processes, so the test process keeps its own exit list and signal handlers).
#include "common/file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/whole_file.h"
#include "test_support.h"

namespace {

// A private directory for one test, removed with its content afterwards.
class FileTest : public ::testing::Test {
protected:
  // mkdtemp replaces the six X in place, so the pattern must be a writable array and not a pointer
  // to a literal.
  void SetUp() override {
    char pattern[] = "/tmp/vekfiletestXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // The quotes keep the path one word for the shell. It also runs after a failed SetUp, where dir
  // is empty and nothing is removed.
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Replaces what the file held. The stream is a temporary that closes at the end of the
  // statement, so the content can be read right afterwards.
  static void write(const std::string& p, const std::string& content) { std::ofstream(p) << content; }
  static bool fileExists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

  std::string dir;
};

using Owned = std::unique_ptr<char[]>;

// A null directory counts as an empty one, and neither puts a slash before the file. A slash
// already at the end is not doubled. A backslash is no separator, so C:\tmp still gets a slash.
TEST(FilePaths, ConcatPathFileName) {
  struct Case {
    const char* dir;
    const char* file;
    const char* expected;
  } cases[] = {{"/tmp", "a.dat", "/tmp/a.dat"}, {"/tmp/", "a.dat", "/tmp/a.dat"}, {"", "a.dat", "a.dat"},
               {nullptr, "a.dat", "a.dat"},     {"/tmp", nullptr, "/tmp/"},      {"C:\\tmp", "a", "C:\\tmp/a"}};
  for (const Case& c : cases) {
    Owned joined(VEKUFile::concatPathFileName(c.dir, c.file));
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined.get(), c.expected) << (c.dir ? c.dir : "null");
  }
  // The joined text has 10 characters and needs 11 bytes with its terminator. One byte less must
  // give null and leave the buffer as it was, with no cut-off path in it.
  char exact[11], tooSmall[10] = "untouched";
  EXPECT_STREQ(VEKUFile::concatPathFileName("/tmp", "a.dat", exact, sizeof exact), "/tmp/a.dat");
  EXPECT_EQ(VEKUFile::concatPathFileName("/tmp", "a.dat", tooSmall, sizeof tooSmall), nullptr);
  EXPECT_STREQ(tooSmall, "untouched");
}

// A slash at the end does not count: in C:/dir/ the last part is dir, which starts at index 3, and
// its directory is C:. A path without a slash, a\b included, lies wholly in the current directory.
TEST(FilePaths, BasenameIndexAndDirname) {
  struct Case {
    const char* path;
    int index;
    const char* dir;
  } cases[] = {{"C:/dir/file", 7, "C:/dir"}, {"C:/dir/", 3, "C:"}, {"file", 0, "."},
               {"/file", 1, "/"},            {"/", 0, "."},        {"a\\b", 0, "."}};
  for (const Case& c : cases) {
    EXPECT_EQ(VEKUFile::basenameIndex(c.path), c.index) << c.path;
    // dirname takes a writable text, so it gets a copy and not the literal.
    std::string copy = c.path;
    EXPECT_STREQ(VEKUFile::dirname(&copy[0]), c.dir) << c.path;
  }
  EXPECT_EQ(VEKUFile::basenameIndex(nullptr), 0);
  EXPECT_EQ(VEKUFile::dirname(nullptr), nullptr);
}

TEST(FilePaths, MakeTaskFileName) {
  Owned plain(VEKUFile::makeTaskFileName("model.dat", 3));
  EXPECT_STREQ(plain.get(), "model.dat.I3");
  // The suffix goes inside the closing quote, so the name stays a quoted one.
  Owned quoted(VEKUFile::makeTaskFileName("//'HLQ.DATA'", 3));
  EXPECT_STREQ(quoted.get(), "//'HLQ.DATA.I3'");
  // The smallest int, written as a difference because 2147483648 itself does not fit an int. With
  // its sign it gives the longest suffix.
  Owned widest(VEKUFile::makeTaskFileName("m", -2147483647 - 1));
  EXPECT_STREQ(widest.get(), "m.I-2147483648");
  // The result model.dat.I3 needs 13 bytes with its terminator, so 8 are too few.
  char small[8];
  EXPECT_EQ(VEKUFile::makeTaskFileName("model.dat", 3, small, sizeof small), nullptr);
  EXPECT_EQ(VEKUFile::makeTaskFileName(nullptr, 3), nullptr);
}

TEST_F(FileTest, TempDirectoryFollowsTmpdirAndEndsWithSlash) {
  {
    EnvGuard tmp("TMPDIR", dir.c_str());
    EXPECT_EQ(std::string(VEKUFile::getTempDirectory().c_str()), dir + "/");
  }
  EnvGuard unset("TMPDIR", nullptr);
  EXPECT_STREQ(VEKUFile::getTempDirectory().c_str(), "/tmp/");
  // A value of 1200 characters is treated like a missing one and not cut short. The guards end in
  // reverse order, so the variable returns to what it was before the test.
  EnvGuard tooLong("TMPDIR", std::string(1200, 'x').c_str());
  EXPECT_STREQ(VEKUFile::getTempDirectory().c_str(), "/tmp/");
}

TEST_F(FileTest, TempFilesAreUniqueExclusiveAndPrivate) {
  std::set<std::string> names;
  for (const char* prefix : {"SLIQ", "LB", "vekdr", "vek", "VEK", ""}) {
    Owned name(VEKUFile::newTempDirFileName(dir.c_str(), prefix));
    ASSERT_NE(name, nullptr) << prefix;
    std::string n = name.get();
    // rfind with position 0 matches only at the start, so this reads as "begins with".
    EXPECT_EQ(n.rfind(dir + "/" + prefix, 0), 0u) << n;
    struct stat s;
    // The file must exist when the name is returned: creating it is what reserves the name.
    ASSERT_EQ(lstat(n.c_str(), &s), 0);
    EXPECT_TRUE(S_ISREG(s.st_mode));
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    EXPECT_TRUE(names.insert(n).second);
    // The suffix has 14 characters; with its terminator it takes 15 bytes, counted from where the
    // old terminator stood.
    strcat(name.get(), ".I123456789012"); // the 15 spare bytes callers rely on
  }
  EnvGuard tmp("TMPDIR", dir.c_str());
  Owned inTemp(VEKUFile::newTempFileName("vek"));
  ASSERT_NE(inTemp, nullptr);
  EXPECT_EQ(std::string(inTemp.get()).rfind(dir + "/vek", 0), 0u);
}

// A file without a name: nothing in the directory, yet written and read back through its stream,
// private to the process, and gone with the stream; in the temporary directory without a directory;
// 2202 where the directory is missing.
TEST_F(FileTest, UnnamedTempFileHasNoNameAndEndsWithItsStream) {
  TempDir where("vekunnamed");
  ASSERT_FALSE(where.path.empty());
  std::string name;
  FILE* file = VEKUFile::newUnnamedTempFile(where.path.c_str(), "SLIQ", name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(name.rfind(where.path + "/SLIQ", 0), 0u) << name;
  EXPECT_TRUE(where.files().empty());
  EXPECT_EQ(where.openFiles().size(), 1u);
  // Without a name there is no path to ask, so the attributes come from the descriptor. A link
  // count of 0 shows that no directory entry refers to the file.
  struct stat s;
  ASSERT_EQ(fstat(fileno(file), &s), 0);
  EXPECT_TRUE(S_ISREG(s.st_mode));
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  EXPECT_EQ(s.st_nlink, 0u);
  ASSERT_EQ(std::fputs("records", file), 1);
  // A stream used for both needs a repositioning call between writing and reading.
  std::rewind(file);
  // Seven characters are read; the eighth byte stays 0 and ends the text.
  char back[8] = {0};
  ASSERT_EQ(std::fread(back, 1, 7, file), 7u);
  EXPECT_STREQ(back, "records");
  std::fclose(file);
  EXPECT_TRUE(where.openFiles().empty());

  EnvGuard tmp("TMPDIR", where.path.c_str());
  file = VEKUFile::newUnnamedTempFile(nullptr, "LB", name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(where.openFiles().size(), 1u);
  std::fclose(file);
  // Clears the thread's error record, so the 2202 below can only come from the next call.
  VEKUError::error(0, 0);
  EXPECT_EQ(VEKUFile::newUnnamedTempFile(path("missing").c_str(), "vek", name), nullptr);
  EXPECT_EQ(VEKUError::errorId(), 2202);
  EXPECT_EQ(name, path("missing")); // the directory tried, for the caller's message
  EXPECT_STREQ(VEKUError::errorArg2(), "No such file or directory");
  EXPECT_TRUE(where.files().empty());
}

TEST_F(FileTest, TempFileInMissingDirectoryFailsWithError) {
  VEKUError::error(0, 0);
  EXPECT_EQ(VEKUFile::newTempDirFileName(path("missing").c_str(), "vek"), nullptr);
  EXPECT_EQ(VEKUError::errorId(), 2202);
  // The first argument is errno as decimal text; the second is the system's message for it.
  EXPECT_STREQ(VEKUError::errorArg1(), std::to_string(ENOENT).c_str());
  EXPECT_NE(VEKUError::errorArg2(), nullptr);
}

// These queries must leave the directory as they found it: the size is still 5 after the
// writability test, and a name that did not exist still does not exist. A missing path has size
// -2, which keeps it apart from an empty file.
TEST_F(FileTest, AttributesAndWritability) {
  std::string file = path("f.txt");
  write(file, "12345");
  EXPECT_EQ(VEKUFile::exists(file.c_str()), 1);
  EXPECT_EQ(VEKUFile::exists(path("none").c_str()), 0);
  EXPECT_EQ(VEKUFile::isDirectory(dir.c_str()), 1);
  EXPECT_EQ(VEKUFile::isDirectory(file.c_str()), 0);
  EXPECT_EQ(VEKUFile::isDirectory(path("none").c_str()), 0);
  EXPECT_EQ(VEKUFile::getFileSize(file.c_str()), 5);
  EXPECT_EQ(VEKUFile::getFileSize(path("none").c_str()), -2);

  EXPECT_EQ(VEKUFile::isWritableFile(file.c_str()), 1);
  EXPECT_EQ(VEKUFile::getFileSize(file.c_str()), 5) << "the test must not change the file";
  EXPECT_EQ(VEKUFile::isWritableFile(path("new").c_str()), 1);
  EXPECT_FALSE(fileExists(path("new"))) << "the test must leave no file behind";
  EXPECT_EQ(VEKUFile::isWritableFile(path("missing/x").c_str()), 0);

  EXPECT_EQ(VEKUFile::isWritableDir(dir.c_str()), 1);
  EXPECT_EQ(VEKUFile::isWritableDir(file.c_str()), 0);
  EXPECT_EQ(VEKUFile::isWritableDir(path("missing").c_str()), 0);
  if (geteuid() != 0) { // root may write anywhere
    std::string locked = path("locked");
    // Mode 0500 allows listing and entering but no new entries.
    mkdir(locked.c_str(), 0500);
    EXPECT_EQ(VEKUFile::isWritableDir(locked.c_str()), 0);
  }
}

// The flag created tells a new log (1) from an existing one (0), and both calls append. A link is
// refused whether or not its target exists: following the dangling one would create a file at a
// place the caller never named.
TEST_F(FileTest, OpenAppendLogRefusesLinksAndCreatesPrivateFiles) {
  int created = 0;
  std::string log = path("t.log");
  FILE* f = VEKUFile::openAppendLog(log.c_str(), created);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(created, 1);
  fputs("one\n", f);
  fclose(f);
  struct stat s;
  ASSERT_EQ(stat(log.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);

  f = VEKUFile::openAppendLog(log.c_str(), created);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(created, 0);
  fputs("two\n", f);
  fclose(f);
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "one\ntwo\n") << "an existing file is appended to, never truncated";

  std::string target = path("target"), link = path("link");
  write(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(VEKUFile::openAppendLog(link.c_str(), created), nullptr);
  ASSERT_EQ(symlink(path("dangling").c_str(), path("link2").c_str()), 0);
  EXPECT_EQ(VEKUFile::openAppendLog(path("link2").c_str(), created), nullptr);
  EXPECT_FALSE(fileExists(path("dangling")));
  EXPECT_EQ(VEKUFile::openAppendLog(dir.c_str(), created), nullptr) << "a directory is no log";
  EXPECT_EQ(VEKUFile::openAppendLog("", created), nullptr);
}

// What another user of the output's folder does to the new file's name between the write and the
// rename, played through the test hook: the folder, and the swap.
std::string swapFolder;
// The test stores here what is to be put under the new file's name; swapFolder must be set as well
// before a hook runs.
void (*swapMade)(const std::string& temporary) = nullptr;
// Runs inside vekReplaceFile, as one of its hooks. The file is moved within its folder, which
// keeps it the same file and lets the test read afterwards what was written.
void swapTheNewFile(const char* temporary) {
  // The new file is moved away, as a user who may write the folder can, and the swap put in its place.
  ASSERT_EQ(std::rename(temporary, (swapFolder + "/moved").c_str()), 0);
  swapMade(temporary);
}

// A new file whose name no longer refers to it when it is to be renamed over the output (a link, a
// file of another, or nothing under that name) is not put in place: -3, the output and the link's
// target keep their bytes, and what is under the name is left as it was put there. With nothing
// swapped the output is replaced.
TEST_F(FileTest, ReplaceFileRefusesANewFileSwappedBeforeItsRename) {
  // The hard link is the case a test for links alone would miss: the name then holds a regular
  // file, only not the one that was written.
  const struct {
    const char* swap;
    void (*make)(const std::string& temporary);
    const char* left; // what the new file's name holds afterwards: a link's target or a file's bytes
  } cases[] = {
      {"a link to a file", [](const std::string& t) { ASSERT_EQ(::symlink("target", t.c_str()), 0); }, "link target"},
      {"another file", [](const std::string& t) { std::ofstream(t) << "theirs"; }, "file theirs"},
      {"a hard link to another file",
       [](const std::string& t) { ASSERT_EQ(::link((swapFolder + "/target").c_str(), t.c_str()), 0); },
       "file keep"},
      {"nothing", [](const std::string&) {}, ""},
  };
  for (const auto& c : cases) {
    // Both files are written again in each round, so a round does not depend on what the one
    // before left.
    write(path("out"), "old");
    write(path("target"), "keep");
    swapFolder = dir;
    swapMade = c.make;
    // The lambda captures nothing, so the new file's name leaves it through a static variable.
    static std::string temporary;
    vekReplaceFileBeforeRename = [](const char* t) {
      temporary = t;
      swapTheNewFile(t);
    };
    const char* piece = "new";
    const void* pieces[] = {piece};
    // Sizes are counted without the terminator; 3 bytes are written for "new".
    const size_t sizes[] = {3};
    EXPECT_EQ(vekReplaceFile(path("out").c_str(), pieces, sizes, 1), -3) << c.swap;
    // Cleared at once, so that later replacements run without a swap.
    vekReplaceFileBeforeRename = nullptr;
    std::ifstream out(path("out")), target(path("target")), moved(path("moved"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "old") << c.swap;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "keep") << c.swap;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "new") << c.swap;
    struct stat s;
    std::string left;
    // lstat sees the link itself. stat would follow it and report the target, and the link case
    // would look like a plain file.
    if (::lstat(temporary.c_str(), &s) == 0 && S_ISLNK(s.st_mode)) {
      char link[256];
      const ssize_t n = ::readlink(temporary.c_str(), link, sizeof link);
      // readlink adds no terminator, so the text is built from the length it returned.
      left = "link " + std::string(link, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (::lstat(temporary.c_str(), &s) == 0) {
      std::ifstream in(temporary);
      left = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(left, c.left) << c.swap;
    ::unlink(temporary.c_str());
    ::unlink(path("moved").c_str());
  }
  write(path("out"), "old");
  // The hook is set again but changes nothing, which shows that its mere presence does not cause
  // the refusal.
  vekReplaceFileBeforeRename = [](const char*) {};
  const char* piece = "new";
  const void* pieces[] = {piece};
  const size_t sizes[] = {3};
  EXPECT_EQ(vekReplaceFile(path("out").c_str(), pieces, sizes, 1), 0);
  vekReplaceFileBeforeRename = nullptr;
  std::ifstream out(path("out"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "new");
}

// The same swap made after the check, right before the rename: the rename puts the link in the
// output's place, and that is not reported as a file written (-4). The link's target keeps its bytes,
// the file written is where it was moved, and what the output's name holds now is left alone.
TEST_F(FileTest, ReplaceFileTellsAnOutputThatIsNotTheFileWrittenAfterTheRename) {
  write(path("out"), "old");
  write(path("target"), "keep");
  swapFolder = dir;
  swapMade = [](const std::string& t) { ASSERT_EQ(::symlink("target", t.c_str()), 0); };
  // This hook runs after the check of the name, so the check has passed when the link takes the
  // file's place.
  vekReplaceFileAfterCheck = swapTheNewFile;
  const char* piece = "new";
  const void* pieces[] = {piece};
  const size_t sizes[] = {3};
  // By now the old output is gone, which is why this outcome has a code of its own and is not the
  // -3 that leaves the output untouched.
  EXPECT_EQ(vekReplaceFile(path("out").c_str(), pieces, sizes, 1), -4);
  vekReplaceFileAfterCheck = nullptr;
  struct stat s;
  ASSERT_EQ(::lstat(path("out").c_str(), &s), 0);
  EXPECT_TRUE(S_ISLNK(s.st_mode));
  std::ifstream target(path("target")), moved(path("moved"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "keep");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "new");
}

// A writer killed while its new file is written leaves nothing in the output's folder: the file has no
// name until it is complete. The child stops (through the test hook) with the file written and not yet
// named, the test sees the file open in it, kills it with SIGKILL and finds the output as it was and
// nothing beside it.
int stopPipe[2] = {-1, -1};
TEST_F(FileTest, ReplaceFileKilledWhileWritingLeavesNoFile) {
  // Tries first whether the file system can make a file without a name; where it cannot, the test
  // has nothing to show and is skipped.
  const int probe = VEKUFile::openUnnamed(dir + "/", O_WRONLY, 0600);
  if (probe < 0)
    GTEST_SKIP() << "the file system of " << dir << " makes no file without a name: " << std::strerror(errno);
  ::close(probe);
  write(path("out"), "old");
  // Made before the fork, so parent and child hold ends of the same pipe.
  ASSERT_EQ(::pipe(stopPipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child only; the hook of the test process is not touched.
    vekReplaceFileBeforeName = [] {
      const char ready = 'r';
      // The byte tells the parent that the file is complete. _exit leaves without exit handlers or
      // the fixture's TearDown, which would remove the directory the parent still uses.
      if (::write(stopPipe[1], &ready, 1) != 1)
        ::_exit(3);
      // pause returns after a handled signal, so it is repeated until the child is killed.
      for (;;)
        ::pause();
    };
    const std::string bytes(1 << 20, 'n');
    const void* pieces[] = {bytes.data()};
    const size_t sizes[] = {bytes.size()};
    vekReplaceFile((dir + "/out").c_str(), pieces, sizes, 1);
    ::_exit(4);
  }
  ::close(stopPipe[1]);
  char ready = 0;
  // Gives 1 once the child has stopped in the hook. If the child ends early it gives 0 instead of
  // blocking, because the parent has closed its own writing end.
  const ssize_t got = ::read(stopPipe[0], &ready, 1);
  ::close(stopPipe[0]);
  // The child's open files: the new one, written in full, lies in the output's folder without a name.
  bool open = false;
  const std::string fds = "/proc/" + std::to_string(child) + "/fd/";
  // Looks through descriptors 0 to 63 of the child, and not at all if the child never reported.
  for (int fd = 0; fd < 64 && got == 1; ++fd) {
    char target[4096];
    const ssize_t n = ::readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1);
    struct stat s;
    // The link text still begins with the folder, though the file has no name there. stat through
    // the descriptor's entry reaches the open file itself: it must have all 1048576 bytes and a
    // link count of 0.
    if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(dir + "/", 0) == 0 &&
        ::stat((fds + std::to_string(fd)).c_str(), &s) == 0 && s.st_size == (1 << 20) && s.st_nlink == 0)
      open = true;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  // The child is collected before the fatal check that follows, so a failure there leaves no
  // process behind.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, 1) << "the child stopped before its file was written";
  EXPECT_TRUE(open) << "the written file is not open in the child without a name";
  EXPECT_TRUE(WIFSIGNALED(status));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"out"});
  std::ifstream out(path("out"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "old");
}

TEST_F(FileTest, FixedRecordsRoundTrip) {
  std::string p = path("rec.bin");
  FILE* f = VEKUFile::fopenFixRec(p.c_str(), "w+b", 8, 0);
  ASSERT_NE(f, nullptr);
  double values[3] = {1.5, 2.5, 3.5};
  EXPECT_EQ(VEKUFile::fwriteFixRecN(values, sizeof(double), 3, f), 3u);
  EXPECT_EQ(VEKUFile::fflushFixRec(f), 0);
  EXPECT_EQ(VEKUFile::countRecordsFixRec(f, sizeof(double)), 3);
  EXPECT_EQ(VEKUFile::ftellFixRec(f), 0) << "counting leaves the file rewound";
  // Record 2 of 8 bytes starts at byte 16 and holds the third value, 3.5.
  EXPECT_EQ(VEKUFile::fseekFixRec(f, sizeof(double), 2, SEEK_SET), 0);
  double read[3] = {0, 0, 0};
  EXPECT_EQ(VEKUFile::freadFixRecN(read, sizeof(double), 1, f), 1u);
  EXPECT_EQ(read[0], 3.5);

  VEKUError::error(0, 0);
  // The read before ended at byte 24, the end of the file, so none of the two records can be read.
  EXPECT_EQ(VEKUFile::freadFixRecN(read, sizeof(double), 2, f), 0u);
  EXPECT_EQ(VEKUError::errorId(), 2200) << "a short read at the end sets no errno";
  EXPECT_STREQ(VEKUError::errorArg1(), "       0");
  // Two records of 8 bytes are 16 bytes, and 16 / 1024 = 0.015625. The error number before it is
  // padded to eight places.
  EXPECT_STREQ(VEKUError::errorArg2(), "0.015625");
  EXPECT_EQ(VEKUError::errorArg3(), nullptr);

  EXPECT_EQ(VEKUFile::rewindFixRec(f), 0);
  EXPECT_EQ(VEKUFile::freadFixRecN(read, sizeof(double), 3, f), 3u);
  EXPECT_EQ(read[1], 2.5);
  EXPECT_EQ(VEKUFile::tfseekfixrec(f, 8, SEEK_SET, 8), 0);
  EXPECT_EQ(VEKUFile::ftellFixRec(f), 8);
  // A record size of 0 cannot divide the file size and must be answered with -1.
  EXPECT_EQ(VEKUFile::countRecordsFixRec(f, 0), -1);
  EXPECT_EQ(VEKUFile::fcloseFixRec(f), 0);
}

TEST_F(FileTest, FixedRecordOpenFailureNamesThePath) {
  std::string missing = path("missing/rec.bin");
  EXPECT_EQ(VEKUFile::fopenFixRec(missing.c_str(), "rb", 8, 0), nullptr);
  EXPECT_EQ(VEKUError::errorId(), 2191);
  EXPECT_EQ(std::string(VEKUError::errorArg1()), missing);
  EXPECT_STREQ(VEKUError::errorArg2(), std::to_string(ENOENT).c_str());
  EXPECT_NE(VEKUError::errorArg3(), nullptr);
}

TEST_F(FileTest, FscanLine) {
  std::string p = path("lines.txt");
  write(p, "abcdefg\nxy\n\nlast");
  FILE* f = fopen(p.c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Five characters and the terminator: the limit passed to fscanLine does not count the
  // terminator.
  char buffer[6];
  // A line over the limit gives -1 with its first five characters, and the next call goes on in
  // the same line instead of skipping its rest.
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 5), -1);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 5), 2) << "the rest of the long line";
  EXPECT_STREQ(buffer, "fg");
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 5), 2);
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 5), 0);
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 5), 4);
  EXPECT_STREQ(buffer, "last");
  // The end of the file gives 0, just as the empty line did, so a caller cannot tell the two by
  // the result.
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 5), 0);
  EXPECT_EQ(VEKUFile::fscanLine(f, buffer, 0), -1);
  fclose(f);
}

TEST_F(FileTest, LinePositionsInFilesAndStreams) {
  std::string p = path("lines.txt");
  // The lines start at bytes 0, 3 and 9, and the text ends at byte 12.
  const std::string text = "l0\nline1\nl2\n";
  write(p, text);
  FILE* f = fopen(p.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(VEKUFile::fseekLine(f, 2), 0);
  EXPECT_EQ(VEKUFile::ftellLine(f), 2);
  EXPECT_EQ(getc(f), 'l');
  // A negative line gives 1 and a line beyond the end gives -2, so callers can tell the two apart.
  EXPECT_EQ(VEKUFile::fseekLine(f, -1), 1);
  EXPECT_EQ(VEKUFile::fseekLine(f, 5), -2);
  fclose(f);

  std::stringstream s(text);
  EXPECT_EQ(VEKUFile::seekgLine(s, 1), 0);
  EXPECT_EQ(s.get(), 'l');
  EXPECT_EQ(VEKUFile::tellgLine(s), 1);
  EXPECT_EQ(s.get(), 'i') << "the read position is kept";
  EXPECT_EQ(VEKUFile::seekgLine(s, 9), -2);
  EXPECT_EQ(VEKUFile::seekgLine(s, 0), 0) << "the failed state is cleared first";

  std::stringstream rw(text);
  rw.seekp(0, std::ios::end);
  EXPECT_EQ(VEKUFile::tellpLine(rw), 3);
  EXPECT_EQ(VEKUFile::seekpLine(rw, 2), 0);
  EXPECT_EQ(rw.tellp(), std::streampos(9));
}

TEST(FileLines, GetnewLinesAndUntilEOF) {
  // Longer than the first 100 bytes, so the result has to grow while the line is read.
  std::string longLine(250, 'x');
  std::istringstream s("a\nb\n" + longLine + "\nrest");
  Owned two(VEKUFile::getnewLines(s, 2));
  EXPECT_STREQ(two.get(), "a\nb\n");
  Owned grown(VEKUFile::getnewLines(s, 1)); // beyond the first 100 bytes
  EXPECT_EQ(std::string(grown.get()), longLine + "\n");
  Owned rest(VEKUFile::getnewUntilEOF(s));
  EXPECT_STREQ(rest.get(), "rest");
  // At the end of the stream the result is an empty text, not null, and still has to be freed by
  // the caller.
  Owned none(VEKUFile::getnewUntilEOF(s));
  EXPECT_STREQ(none.get(), "");
}

TEST(FileError, StoresCopiesPerThread) {
  std::string text = "first";
  EXPECT_EQ(VEKUError::error(-2, 2195, text.c_str(), "b"), -2);
  // Changing the source text afterwards shows that the record holds its own copy.
  text = "changed";
  EXPECT_EQ(VEKUError::errorId(), 2195);
  EXPECT_STREQ(VEKUError::errorArg1(), "first");
  EXPECT_STREQ(VEKUError::errorArg2(), "b");
  EXPECT_EQ(VEKUError::errorArg3(), nullptr);
  std::thread other([] { VEKUError::error(-2, 2203); });
  other.join();
  EXPECT_EQ(VEKUError::errorId(), 2195) << "another thread's error does not replace this one's";
  // An error without arguments must clear those of the error before, or a message would mix the
  // two.
  VEKUError::error(-2, 2203);
  EXPECT_EQ(VEKUError::errorArg1(), nullptr);
}

// The registry and the signal stacks change the process: they run in re-executed children only. A
// child runs the test again from its start, so it finds the parent's directory in the environment.
class FileCleanupTest : public FileTest {
protected:
  // In a child the variable is already set, so the child works on the parent's directory and the
  // parent can see which files it removed. In the parent it is set here for the children to
  // inherit.
  void SetUp() override {
    if (const char* inherited = getenv(kDirVariable))
      dir = inherited;
    else {
      FileTest::SetUp();
      setenv(kDirVariable, dir.c_str(), 1);
    }
    // The threadsafe style starts the program again for each child instead of only forking, so
    // SetUp runs there too and writes both files again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    onSignal = path("signal.tmp");
    atExit = path("exit.tmp");
    write(onSignal, "s");
    write(atExit, "e");
  }
  void TearDown() override {
    // Cleared first, or the next test would take over a directory that no longer exists. Children
    // end inside EXPECT_EXIT and do not come here.
    unsetenv(kDirVariable);
    FileTest::TearDown();
  }
  // With 1 as second argument the file is removed on an end signal as well, with 0 only at a
  // normal exit.
  void registerBoth() const {
    VEKUFile::onTriggerRemove(onSignal.c_str(), 1);
    VEKUFile::onTriggerRemove(atExit.c_str(), 0);
  }
  std::string onSignal, atExit;
  static constexpr const char* kDirVariable = "VEK_FILE_TEST_DIR";
};

TEST_F(FileCleanupTest, NormalExitRemovesEveryRegisteredFile) {
  // std::exit runs the exit handlers, which do the removal; the parent checks the files after the
  // child has ended.
  EXPECT_EXIT(
      {
        unsetenv("VEK_DEBUG");
        registerBoth();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fileExists(onSignal));
  EXPECT_FALSE(fileExists(atExit));
}

TEST_F(FileCleanupTest, EndSignalRemovesOnlyFilesRegisteredForIt) {
  // The exit after raise is reached only if the signal does not end the process, and then the
  // expected KilledBySignal fails.
  EXPECT_EXIT(
      {
        unsetenv("VEK_DEBUG");
        registerBoth();
        raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fileExists(onSignal));
  EXPECT_TRUE(fileExists(atExit));
}

TEST_F(FileCleanupTest, DebugVariableKeepsFiles) {
  EXPECT_EXIT(
      {
        setenv("VEK_DEBUG", "1", 1);
        registerBoth();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "VEK_DEBUG is set, no tmp-file removed");
  EXPECT_TRUE(fileExists(onSignal));
  EXPECT_TRUE(fileExists(atExit));
  // An empty value counts as set. The signal path has to print the same notice as the exit path.
  EXPECT_EXIT(
      {
        setenv("VEK_DEBUG", "", 1);
        registerBoth();
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "VEK_DEBUG is set, no tmp-file removed");
  EXPECT_TRUE(fileExists(onSignal));
}

TEST_F(FileCleanupTest, RegistryGrowsBeyondItsFirstTable) {
  std::vector<std::string> names;
  for (int i = 0; i < 250; ++i) {
    names.push_back(path(("g" + std::to_string(i)).c_str()));
    write(names.back(), "x");
  }
  // The exit codes separate the failures: 1 when a name is refused, 2 when a null name does not
  // give 1. Code 0 still leaves the removal of all 250 files to the exit handlers.
  EXPECT_EXIT(
      {
        unsetenv("VEK_DEBUG");
        for (const std::string& n : names)
          if (VEKUFile::atTheEndRemove(n.c_str()) != 0)
            std::exit(1);
        std::exit(VEKUFile::atexitRemove(nullptr) == 1 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  for (const std::string& n : names)
    EXPECT_FALSE(fileExists(n)) << n;
}

// write may be called in a signal handler, while stdio may not. The negation only uses up the
// result, so that the compiler does not warn.
void writeA(int) { (void)!write(STDERR_FILENO, "A", 1); }
// Takes no signal number: atSignal accepts handlers of both forms, and this one covers the second.
void writeB() { (void)!write(STDERR_FILENO, "B", 1); }

TEST_F(FileCleanupTest, SignalHandlersRunLastPushedFirstThenTheSignalEndsTheProcess) {
  // B was pushed last and must be printed first. The anchors also rule out a handler that runs
  // twice.
  EXPECT_EXIT(
      {
        VEKUProcess::atSignal(SIGUSR1, writeA);
        VEKUProcess::atSignal(SIGUSR1, writeB);
        raise(SIGUSR1);
      },
      ::testing::KilledBySignal(SIGUSR1), "^BA$");
}

TEST_F(FileCleanupTest, EleventhHandlerIsRefused) {
  // Fills the stack to stackMax first. The variable bad is 1 only if all three calls give -2: one
  // handler too many, and the signal numbers 0 and 65 outside the accepted range.
  EXPECT_EXIT(
      {
        for (int i = 0; i < VEKUProcess::stackMax; ++i)
          if (VEKUProcess::atSignal(SIGUSR2, writeA) != 0)
            std::exit(1);
        int bad = VEKUProcess::atSignal(SIGUSR2, writeB) == -2 && VEKUProcess::atSignal(0, writeA) == -2 &&
                  VEKUProcess::atSignal(65, writeA) == -2;
        std::exit(bad ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
