// The tree kernel over the tree model handle: the handle classifies, the kernel turns its row
// result into the framework's predicted-class record.
#include "scoring/tree/tree_kernel.h"

#include <memory>

#include "kernels/tree/tree_handle.h"
#include "scoring/result_string.h"

namespace {

struct TreeScoringHandle {
  VEKTreeModelHandle* tree = nullptr;
  VEKModelPredictedClass result;
  ~TreeScoringHandle() { vekTreeModelFree(tree); }
};

} // namespace

short vekTreeClasOpen(VEKDMemData pmml, const char*, VEKLangContext* context, void** handle) {
  auto h = std::make_unique<TreeScoringHandle>();
  const short rc = vekTreeModelOpen(pmml, context, h->tree);
  if (rc < 0)
    return rc;
  h->result.classIdSet = 1;
  h->result.confidenceSet = 1;
  *handle = h.release();
  return rc;
}

short vekTreeClasFetch(void* handle, const char* row, const void** record) {
  auto* h = static_cast<TreeScoringHandle*>(handle);
  *record = &h->result;
  VEKTreeRowResult* row_result = nullptr;
  const short rc = vekTreeModelClassify(h->tree, row, row_result);
  // The class text stays the tree handle's; it lives until the next row.
  h->result.classId = row_result != nullptr ? row_result->predictedClass : nullptr;
  // The confidence a result string carries is the single-precision ratio, as stored models of trees
  // have always reported it.
  h->result.confidence =
      row_result != nullptr && rc == 0 ? static_cast<double>(static_cast<float>(row_result->confidence)) : -1.0;
  // A tree with a node without score distribution never reports a confidence, nor does a tree that
  // predicts a value (its class text is that value).
  h->result.confidenceSet =
      row_result != nullptr && row_result->hasScoreDistributions && !row_result->predictsValue ? 1 : 0;
  return rc;
}

short vekTreeClasFree(void* handle) {
  delete static_cast<TreeScoringHandle*>(handle);
  return 0;
}

short vekTreeClasResetHandle(void* handle) {
  return vekTreeClasReset(static_cast<TreeScoringHandle*>(handle)->tree);
}
