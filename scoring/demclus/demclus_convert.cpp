// The conversion of an old demographic clustering result file into PMML: the model is rebuilt from
// the old file as for applying, takes over the result's passes and quality, and the result is
// written as a ClusteringModel of the current version with centre fields and centre vectors.
#include <fstream>
#include <memory>

#include "fields/categorical_field.h"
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

//! The model's discrete-numeric and categorical tables as the result's table list (copies the result
//! keeps, since the model's die with it). The writer takes a field's table from the list by the
//! field's position among the result's categorical-type fields, so each table goes there: with the
//! fields in the order a build writes them, the discrete-numeric tables come before the categorical
//! ones, and a file that lists its fields otherwise keeps every table with its own field.
void giveModelMatrices(const VEKSSegmentationModel& model, VEKDClusteringResult& result) {
  const VEKArray<VEKField*>* fields = result.getCategoricalFields();
  const long n = fields != nullptr ? fields->count : 0;
  auto matrices = std::make_unique<VEKArray<VEKSimilarityMatrix*>>(nullptr, n < 2 ? 2 : n);
  for (long k = 0; k < n; ++k) {
    const VEKField* field = fields->items[k];
    const VEKSFieldSimilarityMatrix* matrix = nullptr;
    for (long f = 0; matrix == nullptr && f < model.getDiscreteFields().count; ++f)
      if (model.getDiscreteFields().items[f] == field)
        matrix = model.modelDiscreteMatrix(f);
    for (long f = 0; matrix == nullptr && f < model.getCategoricalFields().count; ++f)
      if (model.getCategoricalFields().items[f] == field)
        matrix = model.modelCategoricalMatrix(f);
    VEKSimilarityMatrix* copy = nullptr;
    if (matrix != nullptr) {
      auto shared = std::make_shared<VEKSFieldSimilarityMatrix>(field, *matrix);
      copy = shared.get();
      result.importedMatrices.push_back(shared);
    }
    matrices->add(copy);
  }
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
