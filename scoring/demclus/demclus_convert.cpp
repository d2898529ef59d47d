// The conversion of an old demographic clustering result file into PMML: the model is rebuilt from
// the old file as for applying, takes over the result's passes and quality, and the result is
// written as a ClusteringModel of the current version with centre fields and centre vectors.
#include <fstream>
#include <memory>

#include "common/categorical_field.h"
#include "common/component.h"
#include "common/message.h"
#include "kernels/demclus/segmentation_model.h"
#include "results/clustering_result.h"
#include "results/similarity_matrix.h"
#include "scoring/demclus/demclus_kernel.h"
#include "common/xml_ostream.h"

namespace {

constexpr long kMsgCannotCreate = 2023;
// The version a converted result declares.
constexpr double kConvertedVersion = 8.0;

//! The model's discrete-numeric tables, then its categorical ones, as the result's table list (copies
//! the result keeps, since the model's die with it).
void giveModelMatrices(const VEKSSegmentationModel& model, VEKDClusteringResult& result) {
  const long disc = model.getDiscreteFields().count;
  const long cat = model.getCategoricalFields().count;
  auto matrices = std::make_unique<VEKArray<VEKSimilarityMatrix*>>(nullptr, disc + cat < 2 ? 2 : disc + cat);
  auto give = [&](const VEKSFieldSimilarityMatrix* matrix, const VEKField* field) {
    VEKSimilarityMatrix* copy = nullptr;
    if (matrix != nullptr) {
      auto shared = std::make_shared<VEKSFieldSimilarityMatrix>(field, *matrix);
      copy = shared.get();
      result.importedMatrices.push_back(shared);
    }
    matrices->add(copy);
  };
  for (long f = 0; f < disc; ++f)
    give(model.modelDiscreteMatrix(f), model.getDiscreteFields().items[f]);
  for (long f = 0; f < cat; ++f)
    give(model.modelCategoricalMatrix(f), model.getCategoricalFields().items[f]);
  result.comparisonMatrices = std::move(matrices);
}

} // namespace

short vekDemoClusConvertV6(const char* oldFile, const char* newFile) {
  short status = 0;
  std::unique_ptr<VEKDClusteringResult> result;
  {
    auto model = std::make_unique<VEKSSegmentationModel>(status, 2);
    if (status < 0)
      return status;
    VEKDClusteringResult* read = nullptr;
    const short loaded = model->loadFromOldFile(oldFile, read);
    result.reset(read);
    status = vekMergeStatus(status, loaded);
    if (status < 0)
      return status;
    if (model->readOldMatrices())
      giveModelMatrices(*model, *result);
    result->setApplicationVersion(kConvertedVersion);
    status = vekMergeStatus(status, model->giveResultCentres(result.get()));
    if (status < 0)
      return status;
    // The centre fields and tables written refer to the result's fields; the model goes first.
  }
  std::ofstream out(newFile == nullptr ? "" : newFile, std::ios::binary | std::ios::trunc);
  if (!out)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgCannotCreate, newFile == nullptr ? "" : newFile);
  VEKUXMLostream writer(out);
  const short written = result->saveResultsXML(writer);
  writer.flushPendingStuff(0);
  out.flush();
  if (written < 0 || !out)
    return written < 0 ? written : VEKMsg::exception(-2, VEK_COMP_DACC, kMsgCannotCreate, newFile);
  return status;
}
