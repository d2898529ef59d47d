// The two plain records every step of the association kernel reads its settings from (the parameter
// block and the option block), the status reporter through which the kernel writes its progress
// rows, and the readers that fill the blocks: first from the association settings, then from the
// power-options text, whose words override the settings from left to right.
#pragma once

#include <memory>

#include "common/message.h"

class VEKAConstraintList;
class VEKAssocSeqPatParameters;
class VEKAItemBitmap;
class VEKDItemConstraints;

//! Thresholds and limits of one kernel run; the defaults are those of a run without options.
struct VEKAKernelParameters {
  //! 1: keep the negative itemsets (counted candidates below the support whose expected count
  //! exceeds their support by at least the minimum count).
  unsigned char negativeBorder = 0;
  //! Minimum support as a number of transactions (customers in customer mode); -2 while the
  //! fraction decides; completed by the driver.
  long minSupportCount = 0;
  //! Minimum support as a fraction; -2.0 while the count decides; -0.01 asks for automatic support.
  double minSupport = 0.0;
  //! Minimum confidence of a rule as a fraction (-1.0 and -2.0 are accepted from the options).
  double minConfidence = 0.0;
  //! 1: count each itemset once per customer number.
  unsigned char customerMode = 0;
  //! 1: exact mode of the result stage.
  unsigned char exactCount = 0;
  //! 0 no item constraints, 1 single items including, 2 single items excluding, 3 general.
  long constraintMode = 0;
  //! The parsed item constraints (not owned).
  VEKAConstraintList* constraintList = nullptr;
  //! The items the item constraints allow (not owned).
  VEKAItemBitmap* constraintItems = nullptr;
  //! -1: drop pairs whose items share a taxonomy ancestor.
  long noCommonAncestor = 0;
  //! Bytes the pass loop may use.
  long memoryBudget = 134217728;
  //! Free bytes at or below which a level stops taking candidates.
  long memoryFloor = 102400;
  //! 1: the pass loop runs no second pass of its own.
  long skipSecondPass = 0;
  //! Threshold of the item filter of the counting passes.
  double itemFilterRatio = 0.75;
  //! Highest number of passes.
  long maxPasses = 250;
  //! Longest itemset; -1 for no limit.
  long maxItemsetLength = -1;
  //! Limit on the expected failing candidates for merging lengths into one pass.
  long mergeThreshold = 1000;
  //! Requested size of the pair-count filter of the first pass; 0 for none.
  long pairFilterSize = 0;
};

//! How a transaction id becomes a time value.
enum VEKADateFormat : long {
  VEKA_DATE_NONE = 0,           //!< running number
  VEKA_DATE_SIMPLE_INTEGER = 1, //!< "simpleInteger": the number at the start of the id
  VEKA_DATE_YYMMDD = 2,         //!< "yymmdd": day number
  VEKA_DATE_YYDDD = 3           //!< "yyddd": day number, the third character a separator
};

//! Switches and texts of one kernel run. Owns its paths and interest levels; the item constraints
//! belong to the parameters.
struct VEKAKernelOptions {
  //! 1: item names come through name mappings.
  unsigned char nameMapping = 0;
  //! 1: a taxonomy is used.
  unsigned char taxonomy = 0;
  //! 1: the parameters carry item constraints.
  unsigned char constraintsPresent = 0;
  //! The parameters' item constraints (not owned), or null.
  VEKDItemConstraints* itemConstraints = nullptr;
  //! Path of an item file, or null.
  std::unique_ptr<char[]> itemsPath;
  //! Directory of the run's temporary files, or null for the current directory.
  std::unique_ptr<char[]> workDirectory;
  //! 1: item names show the item key too.
  unsigned char showItemIds = 0;
  //! p-value threshold of pruning; 0.0 is off.
  double pValue = 0.0;
  //! Lift threshold of pruning; 0.0 is off.
  double lift = 0.0;
  //! Confidence level of the support interval as a fraction; 0.0 for none.
  double confidenceLevel = 0.0;
  //! Interest threshold of pruning (the result stage sets it to each interest level in turn).
  double interest = 1.0;
  //! Interest levels (interestLevelCount entries), one rule generation per level; null for none.
  std::unique_ptr<double[]> interestLevels;
  //! Number of interest levels.
  long interestLevelCount = 0;
  //! Highest number of transactions a pass delivers; 0 for no limit.
  long demoLimit = 0;
  //! A VEKADateFormat.
  long dateFormat = VEKA_DATE_NONE;
};

//! The kernel's progress record: what its next status row says, and the answer of the last one.
struct VEKAStatusReporter {
  //! ITERATIONNO of the status row.
  long iteration = 0;
  //! KERNELPHASEID of the status row.
  long phase = 0;
  //! MESSAGEID of the status row.
  long message = 0;
  //! First message text of the status row (not owned), or null.
  const char* text = nullptr;
  //! QUALITYVALUE of the status row.
  double qualityValue = 0.0;
  //! Last progress written by a counting pass.
  double lastProgress = 0.0;
  //! Width of the progress range of a counting pass.
  double span = 1.0;
  //! Start of the progress range of a counting pass.
  double base = 0.0;
  //! Progress granularity of a counting pass: rows are written in steps of one percent.
  double step = 0.01;
  //! Cancel state: 1 once a report or check found a cancel request; it stays so, since the request
  //! is reset in the table once read and the kernel stops only at its next stopping point.
  long cancelState = 0;
  //! 1 once the late cancel note has been raised.
  long cancelNoted = 0;

  //! Counts the items of the transactions between two rows for the cheap status check.
  VEKStatusPoll statusPoll{256};
  //! Phase and iteration of the last row written by report (-1 before the first).
  long rowPhase = -1;
  long rowIteration = -1;
  //! Time since the last row written by report.
  VEKTimer sinceRow;

  //! Writes a status row with the progress through the thread's message instance and returns the
  //! cancel state it answers (also kept in cancelState); 1 when the thread has no instance. A row is
  //! written when the phase or the iteration changed, when the progress reaches 1 and otherwise at
  //! most every VEKMsg::kProgressRowSeconds: a counting pass over a small buffer is short, and a row
  //! for each step of each of its passes would fill the table. Between rows the report is the cheap
  //! status check (poll).
  long report(double progress);
  //! The cheap status check between two rows (VEKMsg::pollStatus with the progress): the cancel
  //! state it answers, kept in cancelState as by report.
  long poll(double progress);
  //! The check of a long stretch of work that makes no report of its own, to be called at every
  //! unit of it: every stride-th call (counted by check) is the cheap status check with the
  //! progress (negative: kept), so that a pending row is written and a cancel request found on the
  //! way. True once a cancel request was found: the stretch may stop there, where that is clean,
  //! or leave the stop to the next report.
  bool checkAmid(VEKStatusPoll& check, double progress = -1.0) {
    return check.due() ? poll(progress) == 1 : cancelState == 1;
  }

private:
  void keepCancel(long state);
};

//! The values of the association settings that the kernel blocks take over.
struct VEKAKernelSettings {
  //! Minimum support in percent.
  double minSupport = 0.0;
  //! Minimum confidence in percent.
  double minConfidence = 0.0;
  //! Maximum rule length; below 1 when not set.
  long maxRuleSize = 0;
  //! Non-zero when a taxonomy is given.
  int taxonomyPresent = 0;
  //! Non-zero when name mappings are given.
  int nameMappingsPresent = 0;
  //! The item constraints (not owned), or null.
  VEKDItemConstraints* itemConstraints = nullptr;
  //! The power-options text, or null.
  const char* options = nullptr;
};

//! Fills both blocks (which hold their defaults) from the settings and then from the power
//! options: 0, or -2 after a message of the kernel component.
short vekAReadKernelSettings(VEKAKernelParameters& parameters, VEKAKernelOptions& options,
                             const VEKAKernelSettings& settings);

//! vekAReadKernelSettings over association parameters: their minimum support and confidence,
//! maximum rule size, taxonomy and name-mapping presence, item constraints and power options.
short vekAReadKernelSettings(VEKAKernelParameters& parameters, VEKAKernelOptions& options,
                             const VEKAssocSeqPatParameters& assocParameters);

//! Splits text in place at blanks, tabs and newlines: argv becomes a new array (delete[]; the
//! words stay inside text) whose entry 0 is null, entries 1.. the words, then a null. Returns the
//! number of words + 1.
long vekATokenizeOptions(char* text, char**& argv);

//! Applies the option words argv[1..argc-1] from left to right: 0, or -2 after a message of the
//! kernel component at the first word or value it rejects.
short vekAParseKernelOptions(VEKAKernelParameters& parameters, VEKAKernelOptions& options, long argc,
                             char** argv);
