// Reading the training data into attribute lists: the record reader with the system's rules for
// missing, invalid and unknown values (vekTreeCheckMissingValues), the process-wide sampling
// generator, and TrainingListReader, which fills one list per input attribute in batches sized by
// the memory the kernel still has, reporting progress and seeing cancel requests as it goes.
#pragma once

#include <cstdint>

#include "common/array.h"
#include "fields/field.h"
#include "kernels/tree/attribute_list.h"
#include "kernels/tree/tree_global.h"
#include "kernels/tree/tree_kernel_global.h"
#include "kernels/tree/tree_node_cl.h"

class VEKDClassificationResult;

//! The longest value text the reader looks at; longer texts are cut.
constexpr int32_t vekTreeMaxValueText = 1998;

//! The next draw of the process-wide sampling generator, in [0, 1): X = X x 1103515245 + 12345
//! modulo 2^32 from X = 1 at load, u = (the low 31 bits of X) x 4.656613e-10. Concurrent builds
//! draw from one sequence; each draw is one atomic step.
float vekTreeSampleDraw();

//! Reads the current record of fields (count fields, feature i for field i) into values. check 0:
//! nothing is read, 0. Otherwise 0 (use the record) or 1 (skip it: no usable class value, or a
//! missing number while reading training data with VEK_MISS_VAL_X_ROW set). validFlags (may be
//! null) gets 1 for each usable value. A missing categorical value becomes the category made of two
//! double quotes; a missing number reads 0.0. Unknown categories are added while training data are
//! read and for the class always; elsewhere they are invalid (unless the unknown-category flag
//! accepts them), and an unknown class value of a test run becomes a label of the test result.
short vekTreeCheckMissingValues(float* values, int32_t count, int check, const VEKDTreeFeatureArray& features,
                                char* validFlags, const VEKArray<VEKField*>& fields, VEKDTreeGlobal& tree,
                                const TreeKernelState& kernel);

//! Adds text as a label of result unless the result already counts predictions for it.
void vekTreeAddUnknownClassLabel(const char* text, VEKDClassificationResult* result);

//! Fills the attribute lists of a build from the run's data input (tree.dataInput, fields
//! tree.fieldList, class last). The lists are handed to the caller, who owns them.
class TrainingListReader {
public:
  TrainingListReader(VEKDTreeGlobal& tree, TreeKernelState& kernel, const VEKDTreeFeatureArray& features);

  //! Makes lists (inputs + 1 entries, the last null; count in listCount) and reads the data with
  //! the sample fraction. 0; -2 after 8454 (no record) or 8452 (a class of one category); or the
  //! status of a failed step. The lists made stay with the caller in every case but a failure
  //! while making them (then lists is null).
  short createLists(float sampleFraction, AttributeList**& lists, int32_t& listCount);

  //! Rows per batch: the record count, or fewer when the memory still free holds fewer rows of
  //! fieldCount floats (4 bytes a value, 8 a row); at least 1.
  static int32_t batchRows(int32_t recordCount, int64_t memoryLimit, int64_t memoryInUse, int32_t fieldCount);

private:
  short readTrainingData(float sampleFraction, AttributeList** lists);
  bool readBatch(short& status, float sampleFraction, float* block, int32_t capacity, int32_t& rows);
  short appendRows(const float* block, int32_t rows, AttributeList** lists);

  VEKDTreeGlobal& tree;
  TreeKernelState& kernel;
  const VEKDTreeFeatureArray& features;
};
