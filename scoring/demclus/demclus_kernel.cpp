// The demographic kernel: the segmentation model in apply mode over the stored result, a single-row
// feeder that writes each row's values into the model's fields, and the result record every fetch
// hands out.
#include "scoring/demclus/demclus_kernel.h"

#include <map>
#include <memory>
#include <string>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/single_record_feeder.h"
#include "kernels/demclus/segmentation_model.h"
#include "db/records/written_values.h"
#include "results/clustering_result.h"
#include "scoring/result_string.h"

namespace {

// The mode in which a stored model is rebuilt to be applied (or converted).
constexpr int kApplyMode = 2;
// The stored model cannot be read, or cannot assign any row.
constexpr long kMsgResultUnreadable = 3112;

// Whether some row can join some segment: the model has an active field and a segment whose
// statistics agree with a typical member (a reference score above 0). A model whose clusters lost
// their partitions or their counts has neither, and would leave every row without a cluster.
bool canAssignARow(const VEKSSegmentationModel& model) {
  const long fields =
      model.getCategoricalFields().count + model.getDiscreteFields().count + model.getContinuousFields().count;
  const VEKArray<double>& reference = model.getReferenceScores();
  for (long i = 0; fields > 0 && i < static_cast<long>(model.getSegments().size()); ++i)
    if (reference.get(i) > 0.0)
      return true;
  return false;
}

struct DemoClusApplyHandle {
  // Declared so that they go in the order record, model, feeder, result: the model's tables refer to
  // the result's fields.
  std::unique_ptr<VEKDClusteringResult> result;
  std::unique_ptr<VEKDSingleRecordFeeder> feeder;
  std::unique_ptr<VEKSSegmentationModel> model;
  std::unique_ptr<VEKModelAssignedCluster> record;
  // The text of a row's value with its controls replaced; kept to be used again by the next row.
  std::string replaced;
};

// A model document holds a value with characters it cannot hold as they are (controls, line feeds)
// as the writer wrote it, each replaced; a row's value is read the same way, so that it meets the
// value the model knows. A line feed of a value the model holds as it is (a document of another
// tool) stays. A value of white space other than spaces only is a value, as the build read it.
void readAsWritten(const VEKSSegmentationModel& model, std::string& replaced) {
  const VEKArray<VEKCategoricalField*>& fields = model.getCategoricalFields();
  for (long i = 0; i < fields.count; ++i)
    if (VEKCategoricalField* field = fields.items[i]) {
      field->takeWhiteSpaceAsValue();
      vekReadAsWritten(*field, replaced, true);
    }
}

using DemoClusQualities = std::map<long, double>;

//! The qualities of a record, cleared keeping up to two of its entries to be used again, so that
//! a row's qualities take no allocation once a row had two.
class DemoClusQualityWriter {
public:
  explicit DemoClusQualityWriter(DemoClusQualities& qualities) : qualities(qualities) {
    while (kept < 2 && !qualities.empty())
      spare[kept++] = qualities.extract(qualities.begin());
    qualities.clear();
  }
  void put(long id, double quality) {
    if (kept == 0) {
      qualities[id] = quality;
      return;
    }
    DemoClusQualities::node_type& node = spare[--kept];
    node.key() = id;
    node.mapped() = quality;
    const auto inserted = qualities.insert(std::move(node));
    if (!inserted.inserted)
      inserted.position->second = quality;
  }

private:
  DemoClusQualities& qualities;
  DemoClusQualities::node_type spare[2];
  int kept = 0;
};

void clearRecord(VEKModelAssignedCluster& r) {
  r.clusterId1 = r.clusterId2 = -1;
  r.clusterId1Set = r.clusterId2Set = 0;
  r.score1 = r.score2 = r.confidence = kVEKNoClusterValue;
  r.score1Set = r.score2Set = r.confidenceSet = 0;
  r.quality1 = -1.0;
  r.quality1Set = 0;
}

//! One cluster of the record: set when the segment exists and 2B - A is positive.
void fillCluster(long segment, double A, double B, long& id, int& idSet, double& score, int& scoreSet) {
  const double t = 2.0 * B - A;
  if (segment >= 0 && t > 0.0) {
    id = segment + 1;
    idSet = 1;
    score = B / t;
    scoreSet = 1;
  } else {
    id = -1;
    idSet = 0;
    score = kVEKNoClusterValue;
    scoreSet = 0;
  }
}

} // namespace

short vekDemoClusScoreRecord(VEKSSegmentationModel& model, VEKModelAssignedCluster* record) {
  if (record == nullptr)
    return -2;
  VEKModelAssignedCluster& r = *record;
  int32_t notAssigned = 0;
  clearRecord(r);
  DemoClusQualityWriter qualities(r.qualities);
  if (model.processOneRecord(0, 1, &notAssigned) != 0)
    return 0;
  const VEKSSegmentationModel::Segments& segments = model.getSegments();
  const long c1 = model.getBestSegment();
  const long c2 = model.getSecondSegment();
  const double A1 = model.getBestScore();
  const double A2 = model.getSecondScore();
  const double B1 = c1 >= 0 ? segments[c1]->getSimilarity() : 0.0;
  const double B2 = c2 >= 0 ? segments[c2]->getSimilarity() : 0.0;
  fillCluster(c1, A1, B1, r.clusterId1, r.clusterId1Set, r.score1, r.score1Set);
  fillCluster(c2, A2, B2, r.clusterId2, r.clusterId2Set, r.score2, r.score2Set);
  if (r.clusterId1Set && r.clusterId2Set) {
    r.confidence = (A1 / (2.0 * B1 - A1) - A2 / (2.0 * B2 - A2) + 1.0) * 0.5;
    r.confidenceSet = 1;
  }
  const VEKArray<double>& reference = model.getReferenceScores();
  if (r.clusterId1Set && reference.get(c1) != 0.0) {
    r.quality1 = r.score1 / reference.get(c1);
    r.quality1Set = 1;
    qualities.put(r.clusterId1, r.quality1);
  }
  if (r.clusterId2Set && reference.get(c2) != 0.0)
    qualities.put(r.clusterId2, r.score2 / reference.get(c2));
  return 0;
}

short vekDemoClusFeedFields(const VEKSSegmentationModel& model, VEKDSingleRecordFeeder& feeder) {
  VEKArray<VEKField*> fields(nullptr, 2);
  for (long i = 0; i < model.getCategoricalFields().count; ++i)
    fields.add(model.getCategoricalFields().items[i]);
  for (long i = 0; i < model.getDiscreteFields().count; ++i)
    fields.add(model.getDiscreteFields().items[i]);
  for (long i = 0; i < model.getContinuousFields().count; ++i)
    fields.add(model.getContinuousFields().items[i]);
  return feeder.setFields(&fields);
}

short vekDemoClusOpen(VEKDMemData pmml, const char*, VEKLangContext* context, void** handle) {
  *handle = nullptr;
  auto h = std::make_unique<DemoClusApplyHandle>();
  short status = 0;
  h->model = std::make_unique<VEKSSegmentationModel>(status, kApplyMode);
  if (status < 0)
    return status;
  VEKDClusteringResult* result = nullptr;
  const short loaded = h->model->loadForApply(pmml, context, result);
  h->result.reset(result);
  status = vekMergeStatus(status, loaded);
  h->feeder = std::make_unique<VEKDSingleRecordFeeder>();
  if (status < 0) {
    // The model goes before the result whose fields it holds.
    h->model.reset();
    return status;
  }
  status = vekMergeStatus(status, vekDemoClusFeedFields(*h->model, *h->feeder));
  h->feeder->allValuesAreValid(0);
  if (status < 0)
    return status;
  if (!canAssignARow(*h->model))
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, kMsgResultUnreadable);
  h->record = std::make_unique<VEKModelAssignedCluster>();
  *handle = h.release();
  return status;
}

short vekDemoClusFetch(void* handle, const char* row, const void** record) {
  auto* h = static_cast<DemoClusApplyHandle*>(handle);
  if (h == nullptr)
    return -2;
  const short rc = h->feeder->setRecordValues(row);
  if (rc < 0)
    return rc;
  readAsWritten(*h->model, h->replaced);
  const short scored = vekDemoClusScoreRecord(*h->model, h->record.get());
  *record = h->record.get();
  return vekMergeStatus(rc, scored);
}

short vekDemoClusFree(void* handle) {
  if (handle == nullptr)
    return -2;
  delete static_cast<DemoClusApplyHandle*>(handle);
  return 0;
}

short vekDemoClusReset(void* handle) {
  auto* h = static_cast<DemoClusApplyHandle*>(handle);
  return h == nullptr ? -2 : h->feeder->rewind();
}
