// Tests of the trace writer: the environment parsing table, the banner of a new file, the line format
// with time stamps off, warnings and notes, a file that cannot be opened or is a link, secrets kept
// out of the file, the plain lines of a failed allocation's report, and replacing the writer while
// other threads trace. Dates are never compared, only their form.
#include "common/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

// ClearedEnvironment takes this list, so a variable that a test sets on the trace writer's behalf
// belongs here. TMPDIR is among them because a trace file name without a directory is looked for
// under it.
const char* const kTraceVariables[] = {"VEK_TRACEFILE", "VEK_TRACELEVEL", "VEK_TRACECOMP", "TMPDIR"};

// A private directory and the trace variables, all restored after the test.
class TraceTest : public ::testing::Test {
protected:
  // With VEK_TRACEFILE set, the file name counts as coming from the environment, so a test that
  // wants a default name or a later change of name must unset the variable first.
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    setenv("TMPDIR", dir.c_str(), 1);
    file = dir + "/t.log";
    setenv("VEK_TRACEFILE", file.c_str(), 1);
  }
  // gtest calls this before the fixture's members are destroyed, so the process-wide writer is let
  // go while the private directory still exists and before the environment is put back.
  void TearDown() override { VEKTrace::exit(); }
  // A new process-wide writer from the VEK_TRACE* variables, level 1 and all components by default.
  static std::shared_ptr<VEKTrace> fresh(VEKTRCLVL level = VEKTRC_MINIMUM, int component = -2) {
    // The level and component passed here are mere defaults: a usable value in VEK_TRACELEVEL or
    // VEK_TRACECOMP wins over them. Component -2 stands for all components.
    EXPECT_EQ(VEKTrace::init("VEK_TRACEFILE", nullptr, "VEK_TRACELEVEL", level, "VEK_TRACECOMP", component,
                             nullptr, nullptr),
              0);
    return VEKTrace::getInstance();
  }
  // A writer that writes lines without dates.
  static std::shared_ptr<VEKTrace> quiet(VEKTRCLVL level = VEKTRC_MINIMUM) {
    // The file is opened by the first line written, not by init. Switching the time stamps off
    // before that line shows up as a banner setting; done later, it would add a note of its own to
    // the file.
    std::shared_ptr<VEKTrace> t = fresh(level);
    t->setPrintTimestamp(0);
    return t;
  }
  // Tests that hold a writer reset their shared_ptr before calling this, since a reference of
  // theirs would keep the writer alive past exit. Afterwards there is no current writer, and the
  // next use creates one.
  std::vector<std::string> lines() const {
    VEKTrace::exit(); // flushes and closes the file
    return readLines(file);
  }
  static bool contains(const std::vector<std::string>& all, const std::string& line) {
    for (const std::string& l : all)
      if (l == line)
        return true;
    return false;
  }

  // The order of the members matters. The path is copied from temp, so temp must come before dir;
  // and as members are destroyed in reverse, the directory goes first and the environment is
  // restored last.
  ClearedEnvironment saved{kTraceVariables};
  TempDir temp{"vektracetest"};
  std::string dir = temp.path;
  std::string file;
};

// Blanks around the value and the case of its letters do not matter. A single digit n gives level
// n + 1, capped at 4: "0" gives 1, "2" gives 3, "7" gives 4. Whatever is not understood, such as
// "1x", "10" or an empty value, leaves the default level 1 and does not lock it.
TEST_F(TraceTest, LevelVariable) {
  struct Case {
    const char* value;
    int level;
    bool locked;
  } cases[] = {{" basic ", 2, true}, {"7", 4, true},        {"0", 1, true},     {"1x", 1, false},
               {"NONE", 0, true},    {"most", 3, true},     {"2", 3, true},     {"ALL", 4, true},
               {"", 1, false},       {"minimum", 1, true},  {"10", 1, false}};
  for (const Case& c : cases) {
    setenv("VEK_TRACELEVEL", c.value, 1);
    std::shared_ptr<VEKTrace> t = fresh();
    EXPECT_EQ(t->getTraceLevel(), c.level) << "'" << c.value << "'";
    // The level tried differs from the present one in each case (2 when it is 3, otherwise 3), so
    // the call asks for a real change. -2 means that the environment has locked the level, 0 that
    // the change was made.
    EXPECT_EQ(t->setTraceLevel(c.level == 3 ? 2 : 3), c.locked ? -2 : 0) << "'" << c.value << "'";
  }
}

// One known name is enough to lock the setting: " dacc , bogus" drops the unknown part and leaves
// component 1 alone active. With no known name at all, as in "foo" or ",,", the default of all
// components stays and can still be changed.
TEST_F(TraceTest, ComponentVariable) {
  struct Case {
    const char* value;
    std::vector<int> active; // empty: all
    bool locked;
  } cases[] = {{"kernel,modeling", {3, 12}, true}, {"UTIL,ALL", {}, true}, {"ALL,NONE", {}, true},
               {"foo", {}, false},                 {" dacc , bogus", {1}, true}, {",,", {}, false}};
  for (const Case& c : cases) {
    setenv("VEK_TRACECOMP", c.value, 1);
    std::shared_ptr<VEKTrace> t = fresh();
    for (int comp = 0; comp < VEK_COMPONENT_COUNT; ++comp) {
      bool expected = c.active.empty();
      for (int a : c.active)
        expected |= a == comp;
      EXPECT_EQ(t->isComponentActive(comp), expected ? 1 : 0) << c.value << " component " << comp;
    }
    // The two -2 here differ in meaning: the argument stands for all components, the result for a
    // refusal because the environment decides.
    EXPECT_EQ(t->enableComponent(-2), c.locked ? -2 : 0) << c.value;
  }
  // NONE is checked outside the table, where an empty list already means that all components are
  // active.
  setenv("VEK_TRACECOMP", "NONE", 1);
  std::shared_ptr<VEKTrace> none = fresh();
  for (int comp = 0; comp < VEK_COMPONENT_COUNT; ++comp)
    EXPECT_EQ(none->isComponentActive(comp), 0);
}

TEST_F(TraceTest, InitAppliesDefaultsNotLockedByTheEnvironment) {
  // The variable named in the init call is unset too, and no variables are named for level and
  // component, so the three defaults passed to init take effect. The bare file name ends up in
  // TMPDIR, which is the private directory.
  unsetenv("VEK_TRACEFILE");
  ASSERT_EQ(VEKTrace::init("VEK_MX_TRACEFILE_UNSET_FOR_TEST", "vekMxTrace.log", nullptr, VEKTRC_MOST, nullptr,
                           VEK_COMP_KERNEL, nullptr, nullptr),
            0);
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  EXPECT_EQ(std::string(t->getTracefileName().c_str()), dir + "/vekMxTrace.log");
  EXPECT_EQ(t->getTraceLevel(), VEKTRC_MOST);
  EXPECT_EQ(t->isComponentActive(VEK_COMP_KERNEL), 1);
  EXPECT_EQ(t->isComponentActive(VEK_COMP_DACC), 0);
  VEKTrace::exit();
  // VEK_TRACEFILE is still unset at this point. After exit the new writer therefore takes the
  // general file name and level 1, and nothing of the settings given to init above survives.
  std::shared_ptr<VEKTrace> byDefault = VEKTrace::getInstance(); // first use: engine-wide defaults
  EXPECT_EQ(std::string(byDefault->getTracefileName().c_str()), dir + "/vekTrace.log");
  EXPECT_EQ(byDefault->getTraceLevel(), VEKTRC_MINIMUM);
}

TEST_F(TraceTest, NewFileStartsWithTheBanner) {
  setenv("VEK_TRACELEVEL", " basic ", 1);
  std::shared_ptr<VEKTrace> t = quiet();
  t->trace("text", VEK_COMP_KERNEL, VEKTRC_BASIC);
  // VEKTRC_MOST is 3 and the level from the environment is 2, so this line must be missing; the
  // exact count of 29 lines at the end would reveal it.
  t->trace("not written", VEK_COMP_KERNEL, VEKTRC_MOST);
  t.reset();
  std::vector<std::string> all = lines();
  // Checked before the indexing below, which would otherwise run past the end of a short file. The
  // exact size comes last, so that a wrong line is reported by its content first.
  ASSERT_GE(all.size(), 29u);
  EXPECT_EQ(all[0], "");
  EXPECT_EQ(all[1], "/--------------------------- NEW RUN ---------------------------\\");
  EXPECT_EQ(all[1].size(), 65u);
  EXPECT_EQ(all[3].rfind("Tracing started on ", 0), 0u);
  EXPECT_EQ(all[5], "Current Settings");
  EXPECT_EQ(all[7], "Trace level:                         VEKTRC_BASIC (from environment variable VEK_TRACELEVEL)");
  EXPECT_EQ(all[8], "Status of tracing for components:    ");
  EXPECT_EQ(all[9], "                         UTIL     is ENABLED");
  // There is one status line for each of the 13 components, starting at index 9; MODELING is
  // component 12, hence 9 + 12 = 21.
  EXPECT_EQ(all[21], "                         MODELING is ENABLED");
  EXPECT_EQ(all[22], "Append to file if exists:            ENABLED");
  EXPECT_EQ(all[23], "Flush after each call to VEKTRACE(): DISABLED");
  EXPECT_EQ(all[24], "Print sourceline references:         DISABLED");
  EXPECT_EQ(all[25], "Print timestamps:                    DISABLED");
  EXPECT_EQ(all[26], "");
  EXPECT_EQ(all[27], "Tracing component initialized");
  EXPECT_EQ(all[28], "(KERNEL  ) text");
  EXPECT_EQ(all.size(), 29u);
}

TEST_F(TraceTest, ExistingFileGetsNoBannerButTheOpeningLine) {
  // The temporary stream is destroyed at the end of this statement, so "old" is on disk before the
  // writer opens the file. Append mode is on by default, which keeps that line.
  std::ofstream(file) << "old\n";
  std::shared_ptr<VEKTrace> t = quiet();
  t->trace("first", VEK_COMP_MODELING, VEKTRC_MINIMUM);
  t.reset();
  EXPECT_EQ(lines(), (std::vector<std::string>{"old", "Tracing component initialized", "(MODELING) first"}));
}

TEST_F(TraceTest, TimestampsOnPutADateIntoThePrefix) {
  std::shared_ptr<VEKTrace> t = fresh();
  t->trace("dated", VEK_COMP_UTIL, VEKTRC_MINIMUM);
  t.reset();
  std::string last = lines().back();
  EXPECT_EQ(last.rfind("(UTIL    , ", 0), 0u) << last;
  EXPECT_GT(last.size(), std::string("(UTIL    , ) dated").size());
  // The last 7 characters are the end of the prefix, ")" and a blank, plus the 5 letters of the
  // text. Together with the fixed beginning and the size check this proves that something stands
  // where the date belongs.
  EXPECT_EQ(last.substr(last.size() - 7), ") dated");
}

TEST_F(TraceTest, WarningsAndNotes) {
  setenv("VEK_TRACELEVEL", "MOST", 1);
  std::shared_ptr<VEKTrace> t = quiet();
  // Both calls are refused with -2 but for different reasons, told apart by their warnings: 9 is
  // no level at all, while 3 is valid and fails because VEK_TRACELEVEL has locked the level.
  EXPECT_EQ(t->setTraceLevel(9), -2);
  EXPECT_EQ(t->setTraceLevel(3), -2);
  EXPECT_EQ(t->enableComponent(13), -2);
  EXPECT_EQ(t->disableComponent(-3), -2);
  EXPECT_EQ(t->isComponentActive(13), 0);
  // -1 stands for no component, so the calls work in reverse: enabling none switches all off, and
  // disabling none switches all on. VEK_TRACECOMP is not set here, so neither call is refused.
  EXPECT_EQ(t->enableComponent(-1), 0);
  for (int c = 0; c < VEK_COMPONENT_COUNT; ++c)
    EXPECT_EQ(t->isComponentActive(c), 0);
  EXPECT_EQ(t->disableComponent(-1), 0);
  for (int c = 0; c < VEK_COMPONENT_COUNT; ++c)
    EXPECT_EQ(t->isComponentActive(c), 1);
  EXPECT_EQ(t->disableComponent(VEK_COMP_KERNEL), 0);
  EXPECT_EQ(t->setFlush(1), 0);
  EXPECT_EQ(t->setAppendMode(7), 0);
  t.reset();
  std::vector<std::string> all = lines();
  for (const char* expected :
       {"WARNING: Attempted to set invalid tracelevel 9, ignored.",
        "WARNING: Attempted to change tracelevel, environment variable overrides",
        "WARNING: Attempted to enable invalid component 13", "WARNING: Attempted to disable invalid component -3",
        "WARNING: Attempted to get status of invalid component 13", "NOTE: All Components are now DISABLED",
        "NOTE: All Components are now ENABLED", "NOTE: Component KERNEL   is now DISABLED",
        "NOTE: Status of flushing changed to ENABLED", "NOTE: Append mode was set to DISABLED"})
    EXPECT_TRUE(contains(all, expected)) << expected;
}

TEST_F(TraceTest, LevelControlsWhatIsWritten) {
  std::shared_ptr<VEKTrace> t = quiet(VEKTRC_BASIC);
  for (int level : {0, 1, 2, 3, 4, 5, -1})
    t->trace(("level " + std::to_string(level)).c_str(), VEK_COMP_STAT, level);
  // 13 is one past the last component and -2 means all, which is no component a line can belong
  // to. The texts are searched as parts of lines below, as no prefix is defined for them.
  t->trace("bad component", 13, 1);
  t->trace("negative component", -2, 1);
  t.reset();
  std::vector<std::string> all = lines();
  EXPECT_TRUE(contains(all, "(STAT    ) level 1"));
  EXPECT_TRUE(contains(all, "(STAT    ) level 2"));
  for (const char* absent : {"(STAT    ) level 0", "(STAT    ) level 3", "(STAT    ) level 4"})
    EXPECT_FALSE(contains(all, absent)) << absent;
  for (const std::string& l : all) {
    EXPECT_EQ(l.find("bad component"), std::string::npos) << l;
    EXPECT_EQ(l.find("negative component"), std::string::npos) << l;
  }
}

// The per-row question "would a line be written" follows every change of the writer at once, also
// the changes that make it answer without the mutex.
TEST_F(TraceTest, ActiveForFollowsEveryChangeOfLevelComponentsAndWriter) {
  // activeFor returns the writer when a line of that level and component would be written, and
  // null otherwise. Starting from level 0 checks that a null answer is not kept once the level
  // rises.
  std::shared_ptr<VEKTrace> t = fresh(VEKTRC_NONE);
  EXPECT_EQ(VEKTrace::activeFor(1, VEK_COMP_STAT), nullptr);
  EXPECT_EQ(t->setTraceLevel(VEKTRC_MOST), 0);
  EXPECT_EQ(VEKTrace::activeFor(3, VEK_COMP_STAT), t);
  EXPECT_EQ(VEKTrace::activeFor(4, VEK_COMP_STAT), nullptr);
  EXPECT_EQ(t->disableComponent(VEK_COMP_ALL), 0);
  EXPECT_EQ(VEKTrace::activeFor(1, VEK_COMP_STAT), nullptr);
  EXPECT_EQ(t->enableComponent(VEK_COMP_KERNEL), 0);
  EXPECT_EQ(VEKTrace::activeFor(2, VEK_COMP_KERNEL), t);
  EXPECT_EQ(VEKTrace::activeFor(2, VEK_COMP_STAT), nullptr);
  EXPECT_EQ(t->disableComponent(VEK_COMP_KERNEL), 0);
  EXPECT_EQ(VEKTrace::activeFor(1, VEK_COMP_KERNEL), nullptr);
  // A writer replaced by init, and the one created on first use after exit, from the environment.
  std::shared_ptr<VEKTrace> other = fresh(VEKTRC_ALL, VEK_COMP_STAT);
  EXPECT_EQ(VEKTrace::activeFor(4, VEK_COMP_STAT), other);
  // The test still holds the replaced writer, so it is alive and can be changed. Its level 0 must
  // not leak into the answer, which belongs to the writer that init installed last.
  t->setTraceLevel(VEKTRC_NONE); // the replaced writer no longer decides
  EXPECT_EQ(VEKTrace::activeFor(4, VEK_COMP_STAT), other);
  t.reset();
  other.reset();
  VEKTrace::exit();
  setenv("VEK_TRACELEVEL", "most", 1);
  // Here activeFor itself has to create the writer, since exit left none. It must read the level
  // from the environment before it can answer, and getInstance must then return the same object
  // rather than a second one.
  std::shared_ptr<VEKTrace> first = VEKTrace::activeFor(3, VEK_COMP_STAT);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, VEKTrace::getInstance());
}

TEST_F(TraceTest, LongTextIsCutTo1024Bytes) {
  std::shared_ptr<VEKTrace> t = quiet();
  t->trace(std::string(2000, 'x').c_str(), VEK_COMP_UTIL, 1);
  t.reset();
  // The limit applies to the text alone: the prefix of 11 characters comes on top, giving a line
  // of 1035.
  EXPECT_EQ(lines().back(), "(UTIL    ) " + std::string(1024, 'x'));
}

// The lines written while a failed allocation is reported (as they stand, in a fixed buffer) look like
// the others: the same prefix, the same cut, the same level rule, the time in the log's form.
TEST_F(TraceTest, PlainLinesLookLikeTheOthers) {
  std::shared_ptr<VEKTrace> t = quiet();
  t->trace("started", VEK_COMP_UTIL, 1); // plain lines go only into a trace already started
  {
    // While this object lives, trace() itself takes the plain way, as a failed allocation's report
    // needs. The scope ends it, and tracePlain() below is then called directly without it.
    VEKPlainTrace plain;
    EXPECT_TRUE(VEKPlainTrace::active());
    t->trace("through trace", VEK_COMP_DACC, 1);
    t->trace(std::string(2000, 'x').c_str(), VEK_COMP_UTIL, 1);
  }
  EXPECT_FALSE(VEKPlainTrace::active());
  t->tracePlain("plain", VEK_COMP_UTIL, 1);
  t->tracePlain("above the level", VEK_COMP_UTIL, 2);
  t->setPrintTimestamp(1);
  t->tracePlain("dated", VEK_COMP_UTIL, 1);
  t.reset();
  std::vector<std::string> all = lines();
  ASSERT_GE(all.size(), 6u);
  // The six are "started", the two lines from the scope, "plain", the note and "dated". If the
  // line above the level had been written, it would push "started" out of this range and the
  // comparisons would fail.
  const std::vector<std::string> last(all.end() - 6, all.end()); // the fifth: the note of the time stamps
  EXPECT_EQ(last[0], "(UTIL    ) started");
  EXPECT_EQ(last[1], "(DACC    ) through trace");
  EXPECT_EQ(last[2], "(UTIL    ) " + std::string(1024, 'x'));
  EXPECT_EQ(last[3], "(UTIL    ) plain");
  EXPECT_TRUE(std::regex_match(
      last[5], std::regex(R"(\(UTIL    , [A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M\) dated)")))
      << last[5];
}

// Creating the writer succeeds although the directory is missing, because the file is opened by
// the first trace call. That failure sets the level to 0 and locks it: VEK_TRACELEVEL is unset, so
// the -2 below can't come from the environment. The last check shows that the directory is not
// created either.
TEST_F(TraceTest, UnopenableFileSwitchesTracingOffSilently) {
  setenv("VEK_TRACEFILE", (dir + "/missing/t.log").c_str(), 1);
  std::shared_ptr<VEKTrace> t = fresh();
  t->trace("lost", VEK_COMP_UTIL, 1);
  EXPECT_EQ(t->getTraceLevel(), VEKTRC_NONE);
  EXPECT_EQ(t->setTraceLevel(2), -2);
  struct stat s;
  EXPECT_NE(stat((dir + "/missing").c_str(), &s), 0);
}

TEST_F(TraceTest, SymbolicLinkAtTheTracePathIsNotFollowed) {
  std::string target = dir + "/target";
  std::ofstream(target) << "precious\n";
  // The link must be in place before the first trace call, which is when the file is opened.
  ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
  std::shared_ptr<VEKTrace> t = fresh();
  t->trace("must not land in the target", VEK_COMP_UTIL, 1);
  EXPECT_EQ(t->getTraceLevel(), VEKTRC_NONE);
  t.reset();
  // The writer is released before the target is read, so that text still held in a buffer would
  // have reached the file and been seen.
  VEKTrace::exit();
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "precious\n");
}

TEST_F(TraceTest, NewFileIsPrivate) {
  quiet()->trace("x", 0, 1);
  VEKTrace::exit();
  struct stat s;
  ASSERT_EQ(stat(file.c_str(), &s), 0);
  // The mask drops the file type, which st_mode holds as well. Owner read and write are left, with
  // no rights for group or others.
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

// The key is matched as a whole word in any case, so PWDX and MYPWD are left alone. A value in
// braces is masked up to its closing brace, including a ';' inside. The mask has 8 stars whatever
// the length: "secret" with 6 letters and "hunter2" with 7 look the same.
TEST_F(TraceTest, PasswordsAreMasked) {
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {{"DSN=db;UID=u;PWD=secret;X=1", "DSN=db;UID=u;PWD=********;X=1"},
               {"pwd = {a;b c};", "pwd = ********;"},
               {"Password=hunter2", "Password=********"},
               {"PWDX=1 MYPWD=2", "PWDX=1 MYPWD=2"},
               {"no secret", "no secret"}};
  for (const Case& c : cases)
    EXPECT_EQ(VEKTrace::maskSecrets(c.text), c.masked) << c.text;
  std::shared_ptr<VEKTrace> t = quiet();
  // The text goes in unmasked: trace() has to do the masking itself before the line is written.
  t->trace("connect DSN=db;PWD=secret;", VEK_COMP_ORXCLI, 1);
  t.reset();
  EXPECT_EQ(lines().back(), "(ORXCLI  ) connect DSN=db;PWD=********;");
}

TEST_F(TraceTest, ChangingTheFileName) {
  std::shared_ptr<VEKTrace> t = quiet();
  t->trace("in first", VEK_COMP_UTIL, 1);
  std::string second = dir + "/second.log";
  EXPECT_EQ(t->setTracefileName(second.c_str()), -2) << "the name came from the environment";
  EXPECT_EQ(t->setTracefileName(file.c_str()), 0) << "the same name changes nothing";

  // Without the variable the next writer's file name is no longer locked. It is pointed at the
  // first file before it writes anything, so its messages are appended to those of the writer
  // before.
  unsetenv("VEK_TRACEFILE");
  std::shared_ptr<VEKTrace> u = fresh();
  u->setPrintTimestamp(0);
  ASSERT_EQ(u->setTracefileName(file.c_str()), 0);
  u->trace("again in first", VEK_COMP_UTIL, 1);
  // 1 reports that the new file could not be opened, unlike -2 for a locked name. The old file
  // stays in use and keeps its name, as the next line checks.
  EXPECT_EQ(u->setTracefileName((dir + "/missing/x.log").c_str()), 1);
  EXPECT_EQ(std::string(u->getTracefileName().c_str()), file);
  ASSERT_EQ(u->setTracefileName(second.c_str()), 0);
  u->trace("in second", VEK_COMP_UTIL, 1);
  t.reset();
  u.reset();
  // Closes the second file as well, which is read further below. The last writer noted its change
  // of name in the first file before leaving it.
  std::vector<std::string> first = lines();
  EXPECT_TRUE(contains(first, "WARNING: Attempted to change name of tracefile to " + second +
                                  ", environment variable overrides"));
  EXPECT_TRUE(contains(first, "WARNING: Failed to open new tracefile, continue trace here"));
  EXPECT_TRUE(contains(first, "NOTE: Attempting to change name of tracefile to " + second));
  std::ifstream in(second);
  std::vector<std::string> all;
  for (std::string l; std::getline(in, l);)
    all.push_back(l);
  // A file reached by a change of name starts with a note of where the trace came from instead of
  // a banner. No blank stands between "was" and the path.
  EXPECT_EQ(all, (std::vector<std::string>{"NOTE: Previous tracefile was" + file, "(UTIL    ) in second"}));
}

TEST_F(TraceTest, SameSettingsKeepTheOpenFile) {
  for (int call = 0; call < 3; ++call) {
    // The returned pointer is dropped at once; the process-wide reference keeps the writer. An
    // init with unchanged settings must leave it alone, or each call would add another opening
    // line.
    fresh()->trace(("call " + std::to_string(call)).c_str(), VEK_COMP_UTIL, 1);
  }
  std::vector<std::string> all = lines();
  int openings = 0;
  for (const std::string& l : all)
    openings += l == "Tracing component initialized";
  EXPECT_EQ(openings, 1);
  EXPECT_EQ(all.back().substr(all.back().size() - 8), ") call 2");

  setenv("VEK_TRACELEVEL", "ALL", 1); // other settings: a new writer and a new opening
  fresh()->trace("changed", VEK_COMP_UTIL, 1);
  // The whole file is read again, so the count restarts at 0 and includes the first opening: 1 + 1
  // = 2.
  openings = 0;
  for (const std::string& l : lines())
    openings += l == "Tracing component initialized";
  EXPECT_EQ(openings, 2);
}

TEST_F(TraceTest, WriterReplacedWhileOtherThreadsTrace) {
  fresh(); // the writers find an instance: only this thread reads the environment
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&stop, &running, w] {
      ++running;
      while (!stop) {
        // The local reference keeps this writer alive to the end of the loop body, even if the
        // main thread installs another one meanwhile. The line then goes through the old writer.
        std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
        if (t && t->getTraceLevel() >= 1 && t->isComponentActive(w))
          t->trace("from a writer thread", w, 1);
      }
    });
  // Waits until all four threads are in their loops, so that the replacements below really happen
  // while others trace.
  while (running < 4)
    std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    setenv("VEK_TRACELEVEL", i % 2 ? "ALL" : "BASIC", 1); // different settings: always a new writer
    fresh();
  }
  stop = true;
  // The threads are joined before the last line is traced; otherwise one of theirs could follow it
  // and the check of the last line would fail by chance. Joining also ends their use of stop and
  // running, which they hold by reference.
  for (std::thread& t : writers)
    t.join();
  VEKTrace::getInstance()->trace("after the writers", VEK_COMP_UTIL, 1);
  std::vector<std::string> all = lines();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().substr(all.back().size() - 19), ") after the writers");
}

} // namespace
