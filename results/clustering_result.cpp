// The clustering result and its clusters: construction and registration of clusters in the two
// cluster lists, the setters a clustering kernel calls, and writing the result file (PMML model,
// then trailing text and data sample).
#include "results/clustering_result.h"

#include <fstream>
#include <string>

#include "common/message.h"
#include "common/string.h"
#include "common/xml_ostream.h"
#include "results/pmml_array.h"
#include "results/result_text.h"

const char* weightingTypeText(long type) {
  static const char* const texts[] = {nullptr, "info", "prob", "compInfo", "compProb"};
  // Codes 1 to 4 index the table, so 3 gives "compInfo"; the range test comes first because 0,
  // negative codes and 5 or more must give null, which makes the field writer leave the attribute
  // out.
  return type > 0 && type < 5 ? texts[type] : nullptr;
}

// ---- VEKDCluster ----------------------------------------------------------------------------------

VEKDCluster::VEKDCluster() = default;

VEKDCluster::VEKDCluster(short& rc, const char* name, VEKDClusteringResult* result,
                         const VEKArray<VEKContinuousStatistics*>* continuous,
                         const VEKArray<VEKDiscreteStatistics*>* discrete, VEK_ClusterUseMode mode)
    : VEKDBasicPartition(rc, name, result, continuous, discrete), useMode(mode) {
  // Runs in the constructor body because registration reads useMode, which the initialiser list
  // has set by then.
  registerWith(rc, result);
}

VEKDCluster::VEKDCluster(short& rc, const char* name, VEKDClusteringResult* result, VEK_ClusterUseMode mode)
    : VEKDBasicPartition(rc, name, result), useMode(mode) {
  registerWith(rc, result);
}

// Both quality arrays start empty but not null; a later setter call with a null or empty array
// turns them into null, so readers must handle both states. After a negative rc from the base
// constructor the cluster enters neither list.
void VEKDCluster::registerWith(short rc, VEKDClusteringResult* result) {
  discrFieldCondorcetValues = std::make_unique<VEKArray<double>>(0.0, 2);
  contFieldCondorcetValues = std::make_unique<VEKArray<double>>(0.0, 2);
  if (rc >= 0 && result)
    result->registerCluster(this, useMode);
}

VEKDCluster::~VEKDCluster() { validity = -3; }

void VEKDCluster::setCenterVector(const VEKArray<double>* center) {
  // The copy is made before reset frees the old centre, so passing the cluster's own centre back
  // in works.
  centerVector.reset(center && center->count > 0 ? new VEKArray<double>(*center) : nullptr);
}

short VEKDCluster::setDiscrFieldCondorcetValues(const VEKArray<double>* values) {
  return VEKDClusteringResult::store(discrFieldCondorcetValues, values);
}

short VEKDCluster::setContFieldCondorcetValues(const VEKArray<double>* values) {
  return VEKDClusteringResult::store(contFieldCondorcetValues, values);
}

short VEKDCluster::writeCenterVector(VEKUXMLostream& out) const {
  // The 1 is positive, so callers that test for a negative status carry on.
  if (!centerVector)
    return 1;
  return vekWriteRealArrayXML(out, centerVector.get(), 0);
}

// ---- VEKDClusteringResult ------------------------------------------------------------------------

void VEKDClusteringResult::initialiseMembers() {
  int valid = 0;
  setApplicationVersion(VEKString("8.1").asRealC(valid));
}

VEKDClusteringResult::VEKDClusteringResult() { initialiseMembers(); }

VEKDClusteringResult::VEKDClusteringResult(short& rc, const char* name, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, name, resultFile) {
  initialiseMembers();
}

VEKDClusteringResult::VEKDClusteringResult(short& rc, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, resultFile) {
  // The default version is set before the text is read, so it cannot overwrite anything the reader
  // stores.
  initialiseMembers();
  if (rc >= 0)
    rc = readResultFile(resultFile, [this](std::istream& in) { return readResultsText(in); });
}

VEKDClusteringResult::VEKDClusteringResult(short& rc, const char* resultFile, std::ifstream& stream)
    : VEKDBasicDescrStatsResult(rc, resultFile, stream) {
  initialiseMembers();
  if (rc >= 0)
    rc = readResultsText(stream);
}

VEKDClusteringResult::VEKDClusteringResult(short& rc, std::istream& in, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, in, resultFile) {
  initialiseMembers();
  if (rc >= 0)
    rc = readResultsText(in);
}

VEKDClusteringResult::~VEKDClusteringResult() {
  // The smart pointer would free only the array, so the centre fields themselves are deleted
  // through the setter.
  setAndManageCenterFields(nullptr);
  validity = -3;
  // The partitions (the clusters themselves) go with the base; the lists only refer to them.
  clusters.reset();
  finalPassClusters.reset();
  clear();
}

// Lists are created on first use, so a null list means no cluster was registered. Order matters:
// writeClusters pairs the lists by name with one forward cursor. With model clusters A, B, C and
// final-pass clusters A, C, B finds no twin and C still matches; with C, A in the final-pass list,
// A would stay unpaired.
void VEKDClusteringResult::registerCluster(VEKDCluster* cluster, VEK_ClusterUseMode mode) {
  auto append = [cluster](std::unique_ptr<VEKArray<VEKDCluster*>>& list) {
    if (!list)
      list = std::make_unique<VEKArray<VEKDCluster*>>(nullptr, 2);
    list->add(cluster);
  };
  // Mode 0 passes both tests, 1 only the second and 2 only the first.
  if (mode != VEK_CU_FINAL_PASS)
    append(clusters);
  if (mode != VEK_CU_MODEL)
    append(finalPassClusters);
}

short VEKDClusteringResult::setNbOfPasses(long n) {
  if (n <= 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2079, std::to_string(n).c_str(), getName() ? getName() : "");
  nbOfPasses = n;
  return 0;
}

// A refused matrix leaves the stored one unchanged. Symmetry is required because the PMML writer
// reads only the lower triangle.
short VEKDClusteringResult::setClusterSimilarities(const VEKMatrix<double>& m) {
  const char* name = getName() ? getName() : "";
  if (!m.isSymmetric())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2080, name);
  // Only clusters registered so far count, so registration comes first: with three final-pass
  // clusters, two rows are refused and four accepted.
  long clusterCount = finalPassClusters ? finalPassClusters->count : 0;
  if (m.getNbRows() < clusterCount)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2081, std::to_string(m.getNbRows()).c_str(), name,
                             std::to_string(clusterCount).c_str());
  clusterSimilarities = m;
  return 0;
}

short VEKDClusteringResult::setAndManageCenterFields(VEKArray<VEKDNormalizedField*>* fields) {
  for (int32_t i = 0; centerFields && i < centerFields->count; ++i)
    delete centerFields->items[i];
  centerFields.reset(fields);
  return 0;
}

void VEKDClusteringResult::removeEmptyClusters() {
  auto* partitions = const_cast<VEKArray<VEKDBasicPartition*>*>(getPartitions());
  // Walking backwards keeps a removal from shifting entries still to be visited; a null array
  // starts at -1 and skips the loop.
  for (long i = partitions ? partitions->count - 1 : -1; i >= 0; --i)
    if (partitions->items[i]->getFrequency() <= 0)
      partitions->remove(i);
}

short VEKDClusteringResult::saveResults() {
  const char* file = getResultFile();
  if (!file || !*file)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2024);
  // Opening with trunc empties an existing file at once, so a model refused later has already cost
  // the old contents.
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!io.is_open())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  io.precision(16);
  {
    // The inner scope ends the XML writer before the trailing text goes directly to the same
    // stream.
    VEKUXMLostream xml(io);
    short rc = writeResultXML(xml);
    if (rc < 0)
      return rc;
  }
  writeTrailingText(io);
  short rc = writeDataSample(io);
  io.close();
  // Tested after close, because buffered output may fail only when flushed; such a failure takes
  // precedence over the data sample's status.
  if (io.fail())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2023, file);
  return rc;
}
