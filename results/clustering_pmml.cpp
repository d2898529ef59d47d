// The ClusteringModel document of a clustering result: the common sections, the cluster
// similarities as a Matrix extension, the comparison measure, one ClusteringField per active field
// (categorical fields first), the centre fields and one Cluster per model cluster, each with its
// final-pass twin nested in an extension.
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/message.h"
#include "common/string.h"
#include "common/xml_ostream.h"
#include "results/clustering_result.h"
#include "results/pmml_array.h"
#include "results/similarity_matrix.h"

namespace {

bool allFinite(const VEKArray<double>* values) {
  for (long i = 0; values && i < values->count; ++i)
    if (!std::isfinite(values->items[i]))
      return false;
  return true;
}

// What of a cluster holds a number that is not finite (null when none).
const char* nonFiniteIn(const VEKDCluster& c) {
  if (!std::isfinite(c.quality))
    return "cluster qualities";
  if (!allFinite(c.getDiscrFieldCondorcetValues()) || !allFinite(c.getContFieldCondorcetValues()))
    return "cluster field qualities";
  if (!allFinite(c.getCenterVector()))
    return "cluster centers";
  return nullptr;
}

// What of the model holds a number that is not finite (null when none): a model with one cannot
// be read back and scored, so it is refused before anything is written. The statistics of fields
// and partitions are written saturated at the largest doubles and need no check here.
const char* nonFiniteIn(const VEKDClusteringResult& r, double quality) {
  if (!std::isfinite(quality))
    return "quality";
  const VEKMatrix<double>& similarities = r.getClusterSimilarities();
  for (long i = 1; i <= similarities.getNbRows(); ++i)
    for (long j = 1; j <= similarities.getNbColumns(); ++j)
      if (!std::isfinite(similarities.getValue(i, j)))
        return "similarities of the clusters";
  if (!allFinite(r.getDiscrFieldWeights()) || !allFinite(r.getContFieldWeights()))
    return "field weights";
  if (!allFinite(r.getDiscrFieldDistanceUnits()) || !allFinite(r.getContFieldDistanceUnits()))
    return "similarity scales";
  if (!allFinite(r.getDiscrFieldCondorcetValues()) || !allFinite(r.getContFieldCondorcetValues()))
    return "field qualities";
  for (const VEKArray<VEKDCluster*>* list : {r.getClusters(), r.getFinalPassClusters()})
    for (long i = 0; list && i < list->count; ++i)
      if (const char* what = list->items[i] ? nonFiniteIn(*list->items[i]) : nullptr)
        return what;
  return nullptr;
}

bool isDemographicResult(VEK_ResultType t) { return t >= 10 && t <= 12; }
bool isCenterBased(VEK_ResultType t) { return t >= 13 && t <= 15; }

//! The attributes of a ClusteringField that both kinds of field share, in document order.
struct FieldAttributes {
  const VEKArray<double>* weights;
  const VEKArray<double>* scales;
  long scaleIndex;
  const char* compareFunction;
  const VEKArray<VEK_WeightingType>* weightingTypes;
  const VEKArray<double>* qualities;
};

// Weights, weighting types and qualities belong to the active fields and are looked up by the
// field's position among them, as the kernel fills them and the import reads them back (a field
// that takes no part in the clustering has no entry, so its array position would pick a neighbour's).
void writeFieldAttributes(VEKUXMLostream& out, const char* name, long active, const FieldAttributes& a) {
  out.writeAttr("field", name ? name : "");
  if (a.weights)
    out.writeAttr("fieldWeight", a.weights->get(active));
  if (a.scales)
    out.writeAttr("similarityScale", a.scales->get(a.scaleIndex));
  if (a.compareFunction)
    out.writeAttr("compareFunction", a.compareFunction);
  if (a.weightingTypes)
    if (const char* text = weightingTypeText(a.weightingTypes->get(active)))
      out.writeAttr("x-weightingType", text);
  if (a.qualities && a.qualities->get(active) > 0)
    out.writeAttr("x-quality", a.qualities->get(active));
}

}  // namespace

short VEKDClusteringResult::saveResultsXML(VEKUXMLostream& out) {
  int valid = 0;
  VEKString version = VEKString::fromRealC(getApplicationVersion(), valid, 15, 100);
  // Every number of the model reads back as the double it was: a row's value is looked up in a
  // field's value list by equality, and a statistic saturated at the largest double must not read
  // back as infinite.
  const bool wasExact = out.setExactReals(true);
  const short rc =
      writePMMLDocument(out, {version.c_str(), 1, 1, 0}, [this](VEKUXMLostream& o) { return writeModel(o); });
  out.setExactReals(wasExact);
  return rc;
}

short VEKDClusteringResult::saveResultsXMLToFile(const char* file) {
  std::ofstream stream(file ? file : "", std::ios::out | std::ios::trunc | std::ios::binary);
  VEKUXMLostream out(stream);
  return saveResultsXML(out);
}

short VEKDClusteringResult::writeModel(VEKUXMLostream& out) {
  if (const char* what = nonFiniteIn(*this, quality))
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2084, getName() ? getName() : "", what);
  const VEK_ResultType type = getResultType();
  out.startElem("ClusteringModel");
  out.writeAttr("modelName", getName() ? getName() : "");
  if (isDemographicResult(type) || isCenterBased(type)) {
    out.writeAttr("modelClass", isDemographicResult(type) ? "distributionBased" : "centerBased");
    out.writeAttr("functionName", "clustering");
    out.writeAttr("algorithmName", isDemographicResult(type) ? "Demographic" : "neuralNetwork");
  }
  out.writeAttr("numberOfClusters", long(clusters ? clusters->count : 0));
  if (quality > 0)
    out.writeAttr("x-quality", quality);
  if (out.getStatus() < 0)
    return -2;
  writeSimilarityExtension(out);
  short rc = writeMiningSchema(out);
  if (rc >= 0)
    rc = writeModelStats(out);
  if (rc < 0)
    return rc;
  writeComparisonMeasure(out);
  writeClusteringFields(out);
  if ((rc = writeCenterFields(out)) < 0 || (rc = writeClusters(out)) < 0)
    return rc;
  out.endElem("ClusteringModel");
  return 0;
}

void VEKDClusteringResult::writeSimilarityExtension(VEKUXMLostream& out) const {
  const long n = clusterSimilarities.getNbRows();
  if (n <= 0 || clusterSimilarities.getNbColumns() <= 0)
    return;
  VEKSValueSimilarityMatrix matrix(static_cast<int32_t>(n));
  for (long i = 0; i < n; ++i)
    for (long j = 0; j <= i; ++j)
      matrix.setValue(static_cast<int32_t>(i), static_cast<int32_t>(j), clusterSimilarities.getValue(i + 1, j + 1));
  out.startElem("Extension");
  out.writeAttr("name", "Matrix");
  matrix.writeXML(out);
  out.endElem("Extension");
}

void VEKDClusteringResult::writeComparisonMeasure(VEKUXMLostream& out) const {
  const VEK_ResultType type = getResultType();
  if (!isDemographicResult(type) && !isCenterBased(type))
    return;
  const char* measure = isDemographicResult(type) ? "cityBlock" : "squaredEuclidean";
  out.startElem("ComparisonMeasure");
  out.writeAttr("kind", isDemographicResult(type) ? "similarity" : "distance");
  out.startElem(measure);
  out.endElem(measure);
  out.endElem("ComparisonMeasure");
}

void VEKDClusteringResult::writeClusteringFields(VEKUXMLostream& out) const {
  const VEK_ResultType type = getResultType();
  const VEKArray<VEKField*>* categorical = getCategoricalFields();
  const VEKArray<long>* indicators = getCategoricalIndicators();
  long active = 0, type2 = 0;
  for (int32_t k = 0; categorical && indicators && k < categorical->count; ++k) {
    if (indicators->get(k) == -1)
      continue;
    const VEKField* field = categorical->items[k];
    const VEK_FieldType fieldType = field->getFieldType();
    const VEKSimilarityMatrix* matrix = comparisonMatrices ? comparisonMatrices->get(k) : nullptr;
    const char* compare = nullptr;
    if (isDemographicResult(type))
      compare = matrix ? "table" : (fieldType == 1 || fieldType == 2 || fieldType == 4) ? "gaussSim" : "equal";
    else if (isCenterBased(type))
      // A difference means something only between numbers; other categories compare as equal or not,
      // which is also what the import accepts for them.
      compare = (fieldType == 1 || fieldType == 2 || fieldType == 4) ? "absDiff" : "delta";
    out.startElem("ClusteringField");
    writeFieldAttributes(out, field->getName(), active,
                         {discrFieldWeights.get(), fieldType == 2 ? discrFieldDistanceUnits.get() : nullptr, type2,
                          compare, discrValueWeightingTypes.get(), discrFieldCondorcetValues.get()});
    if (matrix) {
      out.startElem("Comparisons");
      matrix->writeXML(out);
      out.endElem("Comparisons");
    }
    out.endElem("ClusteringField");
    ++active;
    if (fieldType == 2)
      ++type2;
  }
  const VEKArray<VEKNumericField*>* numeric = getNumericFields();
  indicators = getNumericIndicators();
  active = 0;
  for (int32_t k = 0; numeric && indicators && k < numeric->count; ++k) {
    if (indicators->get(k) == -1)
      continue;
    const char* compare = isDemographicResult(type) ? "gaussSim" : isCenterBased(type) ? "absDiff" : nullptr;
    out.startElem("ClusteringField");
    writeFieldAttributes(out, numeric->items[k]->getName(), active,
                         {contFieldWeights.get(), contFieldDistanceUnits.get(), active, compare,
                          contValueWeightingTypes.get(), contFieldCondorcetValues.get()});
    out.endElem("ClusteringField");
    ++active;
  }
}

short VEKDClusteringResult::writeCenterFields(VEKUXMLostream& out) const {
  if (!centerFields)
    return 0;
  out.startElem("CenterFields");
  for (int32_t i = 0; i < centerFields->count; ++i) {
    short rc = writeNormalizedField(out, centerFields->items[i], i);
    if (rc < 0)
      return rc;
  }
  out.endElem("CenterFields");
  return 0;
}

short VEKDClusteringResult::writeClusters(VEKUXMLostream& out) const {
  long j = 0;
  const long twins = finalPassClusters ? finalPassClusters->count : 0;
  for (int32_t i = 0; clusters && i < clusters->count; ++i) {
    const VEKDCluster* c = clusters->items[i];
    const VEKDCluster* twin = nullptr;
    if (j < twins) {
      const VEKDCluster* candidate = finalPassClusters->items[j];
      const char* a = c->getName() ? c->getName() : "";
      const char* b = candidate->getName() ? candidate->getName() : "";
      if (std::strcmp(a, b) == 0) {
        twin = candidate;
        ++j;
      }
    }
    short rc = writeCluster(out, *c, twin, true);
    if (rc < 0)
      return rc;
  }
  return 0;
}

// A model cluster carries its name and, nested in an extension, its final-pass twin, which is
// written without name and without twin of its own.
short VEKDClusteringResult::writeCluster(VEKUXMLostream& out, const VEKDCluster& cluster, const VEKDCluster* twin,
                                         bool named) const {
  out.startElem("Cluster");
  if (named)
    out.writeAttr("name", cluster.getName() ? cluster.getName() : "");
  if (cluster.quality > 0)
    out.writeAttr("x-quality", cluster.quality);
  const VEKArray<double>* discrete = cluster.getDiscrFieldCondorcetValues();
  const VEKArray<double>* continuous = cluster.getContFieldCondorcetValues();
  if ((discrete && discrete->count > 0) || (continuous && continuous->count > 0)) {
    VEKArray<double> qualities(0.0, 2);
    if (discrete && discrete->count > 0)
      qualities.append(discrete);
    if (continuous)
      qualities.append(continuous);
    out.startElem("Extension");
    out.writeAttr("name", "X-FieldQuality");
    out.startElem("X-FieldQuality");
    vekWriteRealArrayXML(out, &qualities, 0);
    out.endElem("X-FieldQuality");
    out.endElem("Extension");
  }
  if (twin) {
    out.startElem("Extension");
    out.writeAttr("name", "Cluster");
    short rc = writeCluster(out, *twin, nullptr, false);
    if (rc < 0)
      return rc;
    out.endElem("Extension");
  }
  if (cluster.getCenterVector()) {
    short rc = cluster.writeCenterVector(out);
    if (rc < 0)
      return rc;
  }
  writePartition(out, &cluster);
  out.endElem("Cluster");
  return out.getStatus() < 0 ? -2 : 0;
}
