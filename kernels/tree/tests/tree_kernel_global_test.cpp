// The tree kernel's state: power option words and options (quoted words, values that swallow the
// next option, limits of "-buf"), the mode letters with their messages, the memory check and the
// once-per-run warning, and the defaults taken from the tree parameters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tests/test_support.h"
#include "kernels/tree/tree_kernel_global.h"
#include "kernels/tree/tree_progress.h"

namespace {

std::vector<std::string> wordsOf(const char* text) {
  std::vector<std::string> words;
  int more = 1;
  for (unsigned n = 1;; ++n) {
    const VEKString w = powerOptionWord(VEKString(text), n, more);
    if (!more)
      return words;
    words.emplace_back(w.c_str(), w.length());
  }
}

TEST(PowerOptionWord, BlankSeparatedAndQuotedWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"  -buf   64 ", {"-buf", "64"}},
      {"-gains \"very good\" -S", {"-gains", "very good", "-S"}},
      {"a \"\" b", {"a", "", "b"}},                  // an empty quoted word is still a word
      {"x\"y z\"w", {"x", "y z", "w"}},              // quotes cut a word
      {"-space \"/tmp/my dir", {"-space", "/tmp/my dir"}}, // an open quote runs to the end
      {"\"a\"\"b\"", {"a", "b"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wordsOf(c.text), c.words) << c.text;
  int more = 1;
  EXPECT_STREQ(powerOptionWord(VEKString("a b"), 2, more).c_str(), "b");
  EXPECT_EQ(more, 1);
  EXPECT_STREQ(powerOptionWord(VEKString("a b"), 3, more).c_str(), "");
  EXPECT_EQ(more, 0);
}

TEST(PowerOptions, EachOptionSetsItsMember) {
  struct Case {
    const char* options;
    std::function<void(const TreeKernelGlobal&)> check;
  };
  const Case cases[] = {
      {"-buf 64", [](const TreeKernelGlobal& s) { EXPECT_EQ(s.memoryLimit, 67108864); }},
      {"-buf", [](const TreeKernelGlobal& s) { EXPECT_EQ(s.memoryLimit, 0); }},
      {"-buf 4096", [](const TreeKernelGlobal& s) { EXPECT_EQ(s.memoryLimit, INT32_MAX); }},
      {"-buf 12abc", [](const TreeKernelGlobal& s) { EXPECT_EQ(s.memoryLimit, 12 << 20); }},
      {"-growthPurity 95", [](const TreeKernelGlobal& s) { EXPECT_EQ(s.growthPurity, 0.95f); }},
      {"-acc 80 -memChkRelax 1.5 -sampleFraction 0.25",
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.accuracy, 0.8f);
         EXPECT_EQ(s.memoryCheckRelaxation, 1.5f);
         EXPECT_EQ(s.sampleFraction, 0.25f);
       }},
      {"-list 7 -onDisk",
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.listOption, 7);
         EXPECT_EQ(s.listsOnDisk, 1);
       }},
      {"-list -onDisk", // "-onDisk" is the value of "-list"
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.listOption, 0);
         EXPECT_EQ(s.listsOnDisk, 0);
       }},
      {"-confidenceOnlyforClass \"very good  \" -S",
       [](const TreeKernelGlobal& s) {
         EXPECT_STREQ(s.confidenceClassLabel.c_str(), "very good");
         EXPECT_EQ(s.confidenceClassFlag, 1);
         EXPECT_EQ(s.sampling, 1);
       }},
      {"-gains yes", [](const TreeKernelGlobal& s) { EXPECT_STREQ(s.confidenceClassLabel.c_str(), "yes"); }},
      {"-growthSize 3 -pruneSize 4 -growthDepth 6 -pruneDepth 5",
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.growthSize, 3);
         EXPECT_EQ(s.pruneSize, 4);
         EXPECT_EQ(s.growthDepth, 6);
         EXPECT_EQ(s.pruneDepth, 5);
       }},
      {"-pruning Mx -i t -sub e",
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.pruningLetter, 'M');
         EXPECT_EQ(s.measureLetter, 't');
         EXPECT_EQ(s.subsetLetter, 'e');
       }},
      {"-space \"/tmp/a b\" -pruneFactor 0.5 -pruningWeighting 2",
       [](const TreeKernelGlobal& s) {
         EXPECT_STREQ(s.spaceDirectory.c_str(), "/tmp/a b");
         EXPECT_EQ(s.pruneFactor, 0.5);
         EXPECT_EQ(s.pruningWeighting, 2.0);
       }},
      {"-multiple -unified -depthFirst -scale -numGainCharts 3 -distrSizeThreshold 9",
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.multiple + s.unified + s.depthFirst + s.scaleFlag, 4);
         EXPECT_EQ(s.gainCharts, 3);
         EXPECT_EQ(s.distributionSizeThreshold, 9);
       }},
      {"-par -S -BUF 1 junk -S", // "-par" skips its value; names are case-sensitive
       [](const TreeKernelGlobal& s) {
         EXPECT_EQ(s.sampling, 1);
         EXPECT_EQ(s.memoryLimit, TreeKernelState::defaultMemoryLimit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TreeKernelGlobal state;
    EXPECT_EQ(parsePowerOptions(VEKString(c.options), state), 0);
    c.check(state);
  }
}

class TreeKernelMessageTest : public MessageInstanceTest {};

TEST_F(TreeKernelMessageTest, ModeLettersGiveModesOrTheirMessage) {
  struct Case {
    const char* options;
    short status;
    long message;      // 0: none
    const char* text;  // the message's argument
    int32_t pruning, measure, subset;
  };
  const Case cases[] = {
      {"", 0, 0, "", 2, 0, 1},
      {"-pruning m -i r -sub e", 0, 0, "", 0, 4, 0},
      {"-pruning M -i n", 0, 0, "", 1, 3, 1},
      {"-i m", 0, 0, "", 2, 2, 1},
      {"-pruning X", -2, 8413, "X", 2, 0, 1},
      {"-i x", -2, 8414, "x", 2, 0, 1},
      {"-sub q", -2, 8415, "q", 2, 0, 1},
      {"-pruning X -i x", -2, 8413, "X", 2, 0, 1}, // the first bad letter ends the check
      {"-pruning", -2, 8413, "", 2, 0, 1},         // no letter at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    VEKMsg::resetMessage();
    TreeKernelGlobal state; // its settings are pending
    state.costBasedPruning = 0;
    parsePowerOptions(VEKString(c.options), state);
    EXPECT_EQ(checkModeLetters(state), c.status);
    if (c.message) {
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
      EXPECT_EQ(VEKMsg::getLastErrorType(), -2);
      EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_KERNEL);
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.text);
      continue;
    }
    EXPECT_EQ(state.pruningMode, c.pruning);
    EXPECT_EQ(state.splitMeasure, c.measure);
    EXPECT_EQ(state.subsetSearchMode, c.subset);
    EXPECT_EQ(state.costBasedPruning, 1); // switched on while the settings are pending
  }
  TreeKernelGlobal settled;
  settled.settingsPending = 0;
  settled.costBasedPruning = 0;
  EXPECT_EQ(checkModeLetters(settled), 0);
  EXPECT_EQ(settled.costBasedPruning, 0);
}

// Beyond the relaxed limit the build goes on: the first check that finds it exceeded warns, the later
// ones of the same run say nothing more.
TEST_F(TreeKernelMessageTest, MemoryCheckAllowsTheRelaxedLimitAndWarnsOncePerRun) {
  TreeKernelState state;
  state.memoryInUse = 161061280; // 134,217,728 x 1.2f
  EXPECT_EQ(state.checkMemory(), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
  state.chargeMemory(1);
  EXPECT_EQ(state.checkMemory(), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8505);
  EXPECT_EQ(VEKMsg::getLastErrorType(), 1);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "134217728");
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "161061281");
  state.chargeMemory(-1);
  EXPECT_EQ(state.checkMemory(), 0);
  VEKMsg::resetMessage();
  state.chargeMemory(1000);
  EXPECT_EQ(state.checkMemory(), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
  // A memory list that finds no memory at all is another matter: an error every time.
  EXPECT_EQ(state.reportMemoryExceeded(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8505);
  EXPECT_EQ(VEKMsg::getLastErrorType(), -2);
}

// A step that failed because memory ran out leaves that as the run's message; a step that failed for
// another reason (or said nothing) is told as the step that could not go on.
TEST_F(TreeKernelMessageTest, AStepThatRanOutOfMemoryKeepsTheOutOfMemoryMessage) {
  struct Case {
    const char* what;
    long before; // 0: nothing raised before the step failed
    long expected;
  } cases[] = {{"the system gave no memory", 1003, 1003},
               {"a statement failed", 2303, 8421},
               {"nothing said", 0, 8421}};
  for (const Case& c : cases) {
    VEKMsg::resetMessage();
    if (c.before == 1003)
      EXPECT_EQ(TreeKernelState::reportOutOfMemory(), -2);
    else if (c.before != 0)
      VEKMsg::exception(-2, VEK_COMP_DACC, c.before, "42704", "no such table");
    EXPECT_EQ(vekTreeStepFailed(8421), -2) << c.what;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.expected) << c.what;
    EXPECT_EQ(VEKMsg::getLastErrorType(), -2) << c.what;
  }
}

TEST_F(TreeKernelMessageTest, MemoryWarningOncePerRun) {
  TreeKernelState state;
  state.memoryInUse = state.memoryLimit;
  EXPECT_EQ(state.warnMemoryExceeded(), 0);
  state.chargeMemory(1);
  EXPECT_EQ(state.warnMemoryExceeded(), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 8601);
  EXPECT_EQ(VEKMsg::getLastErrorType(), 1);
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "134217729");
  VEKMsg::resetMessage();
  EXPECT_EQ(state.warnMemoryExceeded(), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
}

struct TreeLimits {
  long depth;
  double purity;
  long minRecords;
  long getMaxTreeDepth() const { return depth; }
  double getPurity() const { return purity; }
  long getMinNbRecordsPerNode() const { return minRecords; }
};

TEST(TreeKernelGlobal, ParameterDefaultsTakeOnlyGivenLimits) {
  TreeKernelGlobal state;
  state.spaceDirectory = "/somewhere";
  state.memoryLimit = 5;
  EXPECT_EQ(applyParameterDefaults(TreeLimits{0, 0.0, 0}, state), 0);
  EXPECT_STREQ(state.spaceDirectory.c_str(), "");
  EXPECT_EQ(state.memoryLimit, TreeKernelState::defaultMemoryLimit);
  EXPECT_EQ(state.growthDepth, INT32_MAX);
  EXPECT_EQ(state.growthPurity, 1.0f);
  EXPECT_EQ(state.growthSize, 5);
  applyParameterDefaults(TreeLimits{7, 95.0, 12}, state);
  EXPECT_EQ(state.growthDepth, 7);
  EXPECT_EQ(state.growthPurity, 0.95f);
  EXPECT_EQ(state.growthSize, 12);
}

} // namespace
