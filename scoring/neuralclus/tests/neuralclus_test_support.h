// Shared pieces of the centre-based clustering tests: a message instance for the test's thread, a
// small ClusteringModel document made of replaceable sections, PMML texts loaded into a network, and
// the row documents scored by them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/tests/test_support.h"
#include "scoring/neural/tests/neural_test_support.h"
#include "scoring/neuralclus/kohonen_network.h"

namespace neuralclus_test {

using neural_test::memoryOf;
using neural_test::replaced;

//! A fixture document of this folder.
inline std::string fixture(const std::string& name) {
  return readFile(std::string(VEK_NEURALCLUS_TEST_DIR) + "/fixtures/" + name);
}

//! Relative difference within 1e-12 (equal values, including zeros, always pass).
inline bool close(double actual, double expected) {
  return actual == expected ||
         std::fabs(actual - expected) <= 1e-12 * std::max(std::fabs(actual), std::fabs(expected));
}

//! A row document of name/value pairs.
inline std::string row(std::initializer_list<std::pair<const char*, const char*>> values) {
  std::string out = "<row>";
  for (const auto& v : values)
    out += std::string("<column name=\"") + v.first + "\">" + v.second + "</column>";
  return out + "</row>";
}

//! count centre coordinates of 0.
inline std::string zeros(long count) {
  std::string out;
  for (long k = 0; k < count; ++k)
    out += k == 0 ? "0" : " 0";
  return out;
}

//! The centre of a cluster named name.
inline std::string cluster(const std::string& name, const std::string& centre, int count = 4) {
  return "<Cluster name=\"" + name + "\"><Array n=\"" + std::to_string(count) + "\" type=\"real\">" + centre +
         "</Array></Cluster>";
}

//! A ClusteringModel of sections: by default one continuous input X (0 to 10 onto 0 to 1) and one
//! categorical input C (a, b, c), squared Euclidean distances, every field by absDiff, and the two
//! clusters (0.5, 0, 0.5, 0.5) and (1, 1, 0, 0). The row X 5, C b then has the activations
//! (0.5, 0, 1, 0).
struct Model {
  std::string version = "2.0";
  std::string header = "<Header><Application name=\"Fixtures\" version=\"1\"/></Header>";
  std::string dictionary;
  std::string centerFields =
      "<DerivedField><NormContinuous field=\"X\"><LinearNorm orig=\"0\" norm=\"0\"/>"
      "<LinearNorm orig=\"10\" norm=\"1\"/></NormContinuous></DerivedField>"
      "<DerivedField><NormDiscrete field=\"C\" value=\"a\"/></DerivedField>"
      "<DerivedField><NormDiscrete field=\"C\" value=\"b\"/></DerivedField>"
      "<DerivedField><NormDiscrete field=\"C\" value=\"c\"/></DerivedField>";
  std::string schema = "<MiningField name=\"X\"/><MiningField name=\"C\"/>";
  std::string measure = "<ComparisonMeasure kind=\"distance\"><squaredEuclidean/></ComparisonMeasure>";
  std::string clusteringFields = "<ClusteringField field=\"X\" compareFunction=\"absDiff\"/>"
                                 "<ClusteringField field=\"C\" compareFunction=\"absDiff\"/>";
  std::string clusters = cluster("first", "0.5 0 0.5 0.5") + cluster("second", "1 1 0 0");
  // The tags of the model element and of two of its sections (renamed, a section is absent).
  std::string modelTag = "ClusteringModel", centerTag = "CenterFields", schemaTag = "MiningSchema";
  // The numberOfClusters attribute; empty: the number of Cluster elements in clusters.
  std::string numberOfClusters;

  std::string text() const {
    std::string count = numberOfClusters;
    if (count.empty()) {
      size_t n = 0;
      for (size_t at = clusters.find("<Cluster"); at != std::string::npos; at = clusters.find("<Cluster", at + 1))
        ++n;
      count = std::to_string(n);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"" + version + "\">" + header + dictionary +
           "<" + modelTag + " modelName=\"centres\" modelClass=\"centerBased\" numberOfClusters=\"" + count + "\">"
           "<" + schemaTag + ">" + schema + "</" + schemaTag + ">" + measure + "<" + centerTag + ">" + centerFields +
           "</" + centerTag + ">" + clusteringFields + clusters + "</" + modelTag + "></PMML>";
  }
};

//! A test with a message instance on its thread; load reads a PMML text into a network.
class KohonenTest : public MessageInstanceTest {
protected:
  short load(VEKKohonenNetwork& network, const std::string& text) {
    VEKLangContext context;
    return network.loadPMML(memoryOf(text), &context);
  }
  //! Loads text, scores one row and returns its record (the test fails when either fails).
  VEKModelAssignedCluster scored(VEKKohonenNetwork& network, const std::string& text, const std::string& rowText) {
    VEKModelAssignedCluster result;
    EXPECT_EQ(load(network, text), 0) << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessageArg1().c_str();
    EXPECT_EQ(network.computeActivations(rowText.c_str()), 0);
    network.assignCluster(result);
    return result;
  }
};

} // namespace neuralclus_test
