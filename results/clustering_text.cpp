// The clustering result text: the result-file header, a type line with the version, the statistics
// body, then weights, weighting types, the cluster similarities, distance units, qualities, the
// number of passes and one block per cluster. The reader also takes versions 6.1 and 2.0 and the
// older headerless form (1.0, 1.1). Numbers are read and written in the C form whatever locale the
// stream has (only the stream's locale is switched: the process locale belongs to every thread).
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "common/buffer.h"
#include "common/message.h"
#include "results/array_line.h"
#include "results/clustering_result.h"
#include "results/result_text.h"

namespace {

// Written at the head of the text and tested by readResultsText, where its presence or absence
// picks the current or the older reading path.
const char kTypeKeyword[] = "VEK-CLUSTERING-RESULTS";
const char kVersion[] = "6.2";

using WeightingArray = VEKDClusteringResult::WeightingArray;

// The codes are copied into an array of longs so that the shared array-line writer can be used;
// the reader converts them back with long as the stored type. A null array still takes a line, as
// the reader goes by position.
void writeWeightingLine(std::ostream& out, const WeightingArray* a) {
  if (!a) {
    out << "-1\n";
    return;
  }
  VEKArray<long> codes(static_cast<long>(a->defaultValue), a->count);
  for (int32_t i = 0; i < a->count; ++i)
    codes.add(a->items[i]);
  vekWriteArrayLine(out, &codes);
}

}  // namespace

// After the common start, the order here has to match readClusterTail step by step: the values
// carry no labels, so a line added, dropped or moved on one side shifts what the other side reads.
// A negative rc from the start returns before the body is written.
short VEKDClusteringResult::writeResultsText(std::ostream& out) {
  vek_matrix::ClassicLocaleScope classic(out);
  short rc = writeTextStart(out, kTypeKeyword, kVersion, quality);
  if (rc < 0)
    return rc;
  out << "weighting-flags\n";
  vekWriteArrayLine(out, contFieldWeights.get());
  vekWriteArrayLine(out, discrFieldWeights.get());
  writeWeightingLine(out, contValueWeightingTypes.get());
  writeWeightingLine(out, discrValueWeightingTypes.get());
  clusterSimilarities.write(out);
  vekWriteArrayLine(out, contFieldDistanceUnits.get());
  vekWriteArrayLine(out, discrFieldDistanceUnits.get());
  vekWriteArrayLine(out, contFieldCondorcetValues.get());
  vekWriteArrayLine(out, discrFieldCondorcetValues.get());
  out << auxiliaryValue << '\n' << nbOfPasses << '\n';
  const VEKArray<VEKDBasicPartition*>* partitions = getPartitions();
  for (int32_t i = 0; partitions && i < partitions->count; ++i) {
    // The reader takes the number of cluster blocks from the names, so a partition that is not a
    // VEKDCluster still gets a full block, with quality 0.0, mode VEK_CU_BOTH and two null arrays.
    const auto* cluster = dynamic_cast<const VEKDCluster*>(partitions->items[i]);
    out << ' ' << (cluster ? cluster->quality : 0.0) << ' ' << (cluster ? cluster->useMode : VEK_CU_BOTH) << '\n';
    vekWriteArrayLine(out, cluster ? cluster->contFieldCondorcetValues.get() : nullptr);
    vekWriteArrayLine(out, cluster ? cluster->discrFieldCondorcetValues.get() : nullptr);
  }
  return rc;
}

short VEKDClusteringResult::readResultsText(std::istream& in) {
  if (!in.good())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, getResultFile() ? getResultFile() : "");
  vek_matrix::ClassicLocaleScope classic(in);
  // The buffer is static and may still hold a token from an earlier read, which would otherwise be
  // taken as the start of this text.
  VEKBuffer::clearAuxBuffer();
  if (VEKBuffer::checkOptionalToken(in, kTypeKeyword))
    return readOlderForm(in);
  return readCurrentForm(in);
}

// The matched version token gives the variant, 0 for "1.0" and 1 for "1.1", which
// readOldFieldStatistics needs. Neither weights nor use modes are read here, so clusters are built
// with VEK_CU_BOTH and their quality is read afterwards.
short VEKDClusteringResult::readOlderForm(std::istream& in) {
  char* versions[] = {const_cast<char*>("1.0"), const_cast<char*>("1.1")};
  long variants[] = {0, 1};
  long variant = 0;
  if (!VEKBuffer::checkTokens(in, 2, versions, variants, variant, -2))
    return -2;
  double value = 0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  short rc = readOldFieldStatistics(in, variant, value, names, continuous, discrete, fieldCount);
  if (rc >= 0) {
    quality = value;
    for (int32_t p = 0; names && p < names->count; ++p) {
      short crc = 0;
      auto* cluster = new VEKDCluster(crc, names->items[p], this, continuous->items[p], discrete->items[p], VEK_CU_BOTH);
      if (crc < 0) {
        delete cluster;
        rc = crc;
        break;
      }
      in >> cluster->quality;
    }
  }
  // Reached after a failed read and after the break too, so the arrays are released on those paths
  // as well.
  freeReadArrays(fieldCount, names, continuous, discrete);
  return rc;
}

short VEKDClusteringResult::readCurrentForm(std::istream& in) {
  std::string version;
  short rc = vekReadResultTypeLine(*this, in, kTypeKeyword, version);
  if (rc < 0)
    return rc;
  setApplicationVersion(version == "2.0" ? 2.0 : version == "6.1" ? 6.1 : 6.2);

  double value = 0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  rc = readFieldStatistics(in, 2, value, names, continuous, discrete, fieldCount);
  if (rc >= 0) {
    quality = value;
    // A text comparison: "6.1" and "6.2" sort after "2.0" and give 1, so the weighting part is
    // read; "2.0" gives 0 and it is skipped.
    rc = readClusterTail(in, std::strcmp(version.c_str(), "2.0") > 0, names, continuous, discrete);
  }
  freeReadArrays(fieldCount, names, continuous, discrete);
  return rc;
}

short VEKDClusteringResult::readClusterTail(std::istream& in, int withWeights, const VEKArray<char*>* names,
                                            ContinuousArrays* continuous, DiscreteArrays* discrete) {
  if (withWeights) {
    std::string keyword;
    in >> keyword; // "weighting-flags", not compared
    vekReadArrayLine(in, contFieldWeights);
    vekReadArrayLine(in, discrFieldWeights);
    vekReadArrayLine<VEK_WeightingType, long>(in, contValueWeightingTypes);
    vekReadArrayLine<VEK_WeightingType, long>(in, discrValueWeightingTypes);
  }
  clusterSimilarities.read(in);
  vekReadArrayLine(in, contFieldDistanceUnits);
  vekReadArrayLine(in, discrFieldDistanceUnits);
  vekReadArrayLine(in, contFieldCondorcetValues);
  vekReadArrayLine(in, discrFieldCondorcetValues);
  in >> auxiliaryValue >> nbOfPasses;

  long n = names ? names->count : 0;
  clusters = std::make_unique<VEKArray<VEKDCluster*>>(nullptr, n);
  finalPassClusters = std::make_unique<VEKArray<VEKDCluster*>>(nullptr, n);
  for (long p = 0; p < n; ++p) {
    double clusterQuality = 0;
    in >> clusterQuality;
    long mode = VEK_CU_BOTH;
    int next = in.get();
    // The mode is optional on the quality line. After " 0.5 1" the next character is a blank and 1
    // is read; after " 0.5" it is the line end and the mode stays VEK_CU_BOTH.
    if (next != '\n' && next != '\r' && next != std::char_traits<char>::eof())
      in >> mode;
    short rc = 0;
    auto* cluster = new VEKDCluster(rc, names->items[p], this, continuous->items[p], discrete->items[p],
                                    static_cast<VEK_ClusterUseMode>(mode));
    // The caller still frees the read arrays after this return, so just the cluster is deleted
    // here.
    if (rc < 0) {
      delete cluster;
      return rc;
    }
    cluster->quality = clusterQuality;
    vekReadArrayLine(in, cluster->contFieldCondorcetValues);
    vekReadArrayLine(in, cluster->discrFieldCondorcetValues);
  }
  return 0;
}
