// The tree-growing kernel's own settings and running state (TreeKernelState): the memory limit and
// the memory in use that every kernel structure charges, the growth and pruning parameters, the
// switches of the power options, and the pool of record blocks that memory attribute lists are served
// from. TreeKernelGlobal, the global of a build or test run, joins this state to the tree settings
// the model classes share. parsePowerOptions reads the power options text; checkModeLetters turns
// its letters into modes.
#pragma once

#include <cstdint>
#include <vector>

#include "common/string.h"
#include "kernels/tree/list_record.h"
#include "kernels/tree/tree_global.h"

//! Phases of a build as the kernel state records them.
enum TreeBuildState : int32_t {
  TREE_BUILD_NONE = 0,     //!< constructed
  TREE_BUILD_GROWING = 1,  //!< build started
  TREE_BUILD_GROWN = 4,    //!< build finished
  TREE_BUILD_PRUNING = 5,  //!< pruning started
  TREE_BUILD_PRUNED = 6    //!< pruning finished
};

//! Split measures, chosen by the letter of "-i".
enum TreeSplitMeasure : int32_t {
  TREE_MEASURE_GINI = 0,          //!< 'g'
  TREE_MEASURE_TWOING = 1,        //!< 't'
  TREE_MEASURE_NONE = 2,          //!< 'm': every candidate measures 0
  TREE_MEASURE_ABSOLUTE_DIFF = 3, //!< 'n'
  TREE_MEASURE_GAIN_RATIO = 4     //!< 'r'
};

//! Searches of categorical subsets, chosen by the letter of "-sub".
enum TreeSubsetSearch : int32_t {
  TREE_SUBSET_EXHAUSTIVE = 0, //!< 'e'
  TREE_SUBSET_GREEDY = 1      //!< 'g'
};

class TreeKernelState {
public:
  //! The default memory limit: 128 MiB.
  static constexpr int32_t defaultMemoryLimit = 134217728;
  //! Bytes charged for one pooled record.
  static constexpr int32_t recordBytes = 12;

  //! Every member at its default; the pool empty.
  TreeKernelState() = default;
  //! Frees the record blocks.
  virtual ~TreeKernelState();
  TreeKernelState(const TreeKernelState&) = delete;
  TreeKernelState& operator=(const TreeKernelState&) = delete;

  // ---- record-block pool ---------------------------------------------------------------------
  //! A block of n records for a memory list: a free block of exactly n, else the first n records of
  //! the first larger free block, else a new block (charged 12 bytes a record, then checkMemory,
  //! whose answer does not stop the allocation). The records are not initialised: the list that
  //! takes a block writes each record before it counts it. Null for n <= 0. status 0, or -2 after
  //! message 1003 when the system gave no memory.
  ListRecord* allocateRecordBlock(short& status, int32_t n);
  //! Gives n records back to the free blocks, merged with every free neighbour of the same
  //! allocation; nothing for n <= 0 or a null block, or once the pool is discarded. The memory in use
  //! is unchanged.
  void releaseRecordBlock(int32_t n, ListRecord* block);
  //! Set when the run's tree and lists are deleted with the pool: a list deleted then gives nothing
  //! back (the search for its free neighbours, repeated for every list of a large tree, is work
  //! that the freeing of the whole pool makes void).
  bool poolDiscarded = false;
  //! Frees every block ever allocated, subtracting their charge from the memory in use; both the
  //! free blocks and the allocated blocks end empty. Lists still holding records must not be used.
  void freeRecordBlocks();
  //! Number of free blocks.
  int32_t freeBlockCount() const { return static_cast<int32_t>(freeBlocks.size()); }
  //! Records of free block i (0 is the head, the block released or shrunk last).
  int32_t freeBlockRecords(int32_t i) const { return freeBlocks[i].records; }
  //! The first record of free block i.
  const ListRecord* freeBlockStart(int32_t i) const { return freeBlocks[i].start; }
  //! Number of blocks allocated since the last freeRecordBlocks.
  int32_t allocatedBlockCount() const { return static_cast<int32_t>(allBlocks.size()); }

  // ---- memory accounting ---------------------------------------------------------------------
  //! Adds (or with a negative count subtracts) bytes to the memory in use.
  void chargeMemory(int64_t bytes) { memoryInUse += bytes; }
  //! 0 while the memory in use is at most the limit times the relaxation. Beyond it the build goes
  //! on: the first time in a run raises 8505 as a warning (with the limit and the memory in use as
  //! decimal texts) and every time returns 1.
  short checkMemory();
  //! Raises 8505 (error) with the limit and the memory in use as decimal texts; returns -2.
  short reportMemoryExceeded();
  //! The message of memory the system did not give.
  static constexpr long outOfMemoryMessage = 1003;
  //! Raises 1003 (error): the system gave no memory, whatever the limit; returns -2.
  static short reportOutOfMemory();
  //! Once per run: when the memory in use exceeds the limit, raises warning 8601 with the same texts
  //! and returns 1; otherwise 0.
  short warnMemoryExceeded();

  // ---- members, in the order of the kernel global ----------------------------------------------
  //! Lists go to disk when memory is short.
  int32_t automaticDisk = 1;
  //! Bytes the kernel may use ("-buf", in MiB).
  int32_t memoryLimit = defaultMemoryLimit;
  //! The class whose confidence alone is reported ("-confidenceOnlyforClass", "-gains").
  VEKString confidenceClassLabel;
  //! Index of that class, set when classifying.
  int32_t confidenceClassIndex = 0;
  //! 1 when a confidence class was given.
  int32_t confidenceClassFlag = 0;
  //! TreeBuildState of the run.
  int32_t buildState = TREE_BUILD_NONE;
  //! Title of the class column of an apply output.
  VEKString classColumnTitle = "Class Label";
  //! Attribute lists live in temporary files ("-onDisk").
  int32_t listsOnDisk = 0;
  //! Largest size of the node distributions ("-distrSizeThreshold").
  int32_t distributionSizeThreshold = 500000;
  //! "-S".
  int32_t sampling = 0;
  //! Deepest level grown ("-growthDepth"; the maximum tree depth of the parameters).
  int32_t growthDepth = INT32_MAX;
  //! Fewest records of a node that is split ("-growthSize"; the parameters' minimum per node).
  int32_t growthSize = 5;
  //! A node whose label class reaches this share is not split ("-growthPurity").
  float growthPurity = 1.0f;
  //! Below this number of categories the subset search is exhaustive.
  int32_t subsetSearchLimit = 15;
  //! Share of records a node's label class must reach in pruning by accuracy ("-acc").
  float accuracy = 1.0f;
  //! "-numGainCharts" (no effect).
  int32_t gainCharts = 0;
  //! Runs merged at once by the external sort; doubles when more runs are made.
  int32_t mergeFanIn = 1000;
  //! The limit is exceeded only beyond limit x relaxation ("-memChkRelax").
  float memoryCheckRelaxation = 1.2f;
  //! 1 once warnMemoryExceeded has warned.
  int32_t memoryWarningGiven = 0;
  //! 1 once checkMemory has warned that the relaxed limit is exceeded.
  int32_t memoryLimitWarningGiven = 0;
  //! Bytes charged by the kernel's structures.
  int64_t memoryInUse = 0;
  //! "-list" (no effect).
  int32_t listOption = 50000;
  //! Cost of a numeric test in the description length of a tree.
  float numericTestCost = 1.0f;
  //! Error costs are divided by it in cost-based pruning ("-pruneFactor"); 0 or less: no pruning.
  double pruneFactor = 1.0;
  //! Depth at which pruning by depth cuts ("-pruneDepth").
  int32_t pruneDepth = INT32_MAX;
  //! Nodes with fewer records are cut by pruning by size ("-pruneSize").
  int32_t pruneSize = 5;
  //! Mode of cost-based pruning: 0 full, 1 partial, 2 both; 3 inside mode 2.
  int32_t pruningMode = 2;
  //! 'B', 'M' or 'm' ("-pruning").
  char pruningLetter = 'B';
  //! "-pruningWeighting" (no effect).
  double pruningWeighting = 1.0;
  //! Nodes and leaves counted by the cost-based pruning.
  int32_t nodeCount = 0, leafCount = 0;
  //! "-sampleFraction".
  float sampleFraction = 0.2f;
  //! "-scale" (no effect).
  int32_t scaleFlag = 0;
  //! Categories of the attribute whose subsets were searched last.
  int32_t subsetSearchCategories = 0;
  //! The cheap status check the subset search makes every so many candidates (a search over many
  //! categories runs long at the end of an attribute): 0 to go on, below 0 to stop, its message
  //! raised. Null, for a search outside a build, checks nothing.
  short (*subsetSearchPoll)() = nullptr;
  //! Set by the tree model handle when it scores rows.
  int32_t scoring = 0;
  //! Categorical key fields are left out (VEK_TREE_SKIP_CATEG_KEY_FIELDS).
  int32_t skipCategoricalKeyFields = 0;
  //! TreeSplitMeasure from the measure letter.
  int32_t splitMeasure = TREE_MEASURE_GINI;
  //! 'g', 't', 'm', 'n' or 'r' ("-i").
  char measureLetter = 'g';
  //! Non-zero: no node is split any more.
  int32_t stopTest = 0;
  //! TreeSubsetSearch from the subset letter.
  int32_t subsetSearchMode = TREE_SUBSET_GREEDY;
  //! 'e' or 'g' ("-sub").
  char subsetLetter = 'g';
  //! Cost-based (description-length) pruning runs ("-mdl").
  int32_t costBasedPruning = 1;
  //! Set by the tree model handle: confidences are computed.
  int32_t confidence = 0;
  //! Set by the tree model handle: unknown categories are accepted.
  int32_t unknownCategory = 0;
  //! "-multiple".
  int32_t multiple = 0;
  //! "-unified".
  int32_t unified = 0;
  //! "-depthFirst".
  int32_t depthFirst = 0;

private:
  // A run of pooled records; origin is the allocation it belongs to, so that only pieces of one
  // allocation are ever merged.
  struct RecordBlock {
    int32_t records;
    ListRecord* start;
    const ListRecord* origin;
  };
  // Free blocks, head first.
  std::vector<RecordBlock> freeBlocks;
  // Every allocation, freed together by freeRecordBlocks.
  std::vector<RecordBlock> allBlocks;
};

//! The global of one build or test run: the tree settings the model classes share, and the
//! kernel's own state. The kernel's structures charge their memory to it.
class TreeKernelGlobal : public VEKDTreeGlobal, public TreeKernelState {
public:
  TreeKernelGlobal() = default;
  //! Frees the record blocks, then the shared part deletes the field list, the cost matrices and
  //! the test result.
  ~TreeKernelGlobal() override = default;
};

//! The n-th word (from 1) of a power options text: blank-separated words, except that the text from
//! a double quote to the next one (or the end) is one word without its quotes. Beyond the last
//! word: the empty text and more = 0 (more is left alone otherwise).
VEKString powerOptionWord(const VEKString& text, unsigned n, int& more);

//! Reads the power options text into the state: options are matched exactly, an option's value is
//! the next word (empty when missing), unknown words are skipped. Returns 0.
short parsePowerOptions(const VEKString& options, TreeKernelGlobal& global);

//! Turns the pruning, measure and subset letters into modes, in that order; the first bad letter
//! raises 8413, 8414 or 8415 with the letter and gives -2. A good subset letter while the
//! classifier's settings are pending also switches the cost-based pruning on. 0 or -2.
short checkModeLetters(TreeKernelGlobal& global);

//! Takes the space directory (empty), the memory limit (128 MiB), and, where the tree parameters
//! give them (non-zero), the growth depth, purity (percent) and size. Returns 0. Parameters is any
//! object with the tree parameters' getters.
template <class Parameters>
short applyParameterDefaults(const Parameters& parameters, TreeKernelGlobal& state) {
  state.spaceDirectory = VEKString();
  state.memoryLimit = TreeKernelState::defaultMemoryLimit;
  if (parameters.getMaxTreeDepth() != 0)
    state.growthDepth = static_cast<int32_t>(parameters.getMaxTreeDepth());
  if (parameters.getPurity() != 0)
    state.growthPurity = static_cast<float>(parameters.getPurity() * 0.01);
  if (parameters.getMinNbRecordsPerNode() != 0)
    state.growthSize = static_cast<int32_t>(parameters.getMinNbRecordsPerNode());
  return 0;
}
