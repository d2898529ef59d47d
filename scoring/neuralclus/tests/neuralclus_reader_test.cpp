// The ClusteringModel reader: every fault stops it with its message, the inputs and neurons it makes
// of the centre fields in either version (merged categories, this system's own two-value fields, the
// order of version 1.1), the compare function of every neuron, and the mining schema's treatments.
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "scoring/neuralclus/tests/neuralclus_test_support.h"

namespace {

using neuralclus_test::cluster;
using neuralclus_test::KohonenTest;
using neuralclus_test::Model;
using neuralclus_test::replaced;
using neuralclus_test::row;
using neuralclus_test::zeros;

// Builds small models as text, loads them and compares the resulting inputs, neurons, compare
// codes, bounds and messages with expected values. Tests edit the parts of a Model before text()
// joins them into a document; this header together with the dictionary below makes it one of the
// system's own models, and version11 rewrites it for the older format. Good models go through
// loaded(), while the fault cases call load directly because they expect -2. Most tests are tables
// whose rows each hold one variation and its outcome, and the last one also builds a cluster by
// hand.
const char* const kZel = "<Header><Application name=\"Zel Delvora Scoring\" version=\"1\"/></Header>";
// F is the field with exactly two values, the case own models treat differently, and C has three.
// The order of the values counts: N is at position 0 and Y at position 1, and these positions
// become activations.
const char* const kFlagDictionary =
    "<DataDictionary><DataField name=\"X\" optype=\"continuous\"/>"
    "<DataField name=\"F\" optype=\"categorical\"><Value value=\"N\"/><Value value=\"Y\"/></DataField>"
    "<DataField name=\"C\" optype=\"categorical\"><Value value=\"a\"/><Value value=\"b\"/><Value value=\"c\"/>"
    "</DataField></DataDictionary>";

// The same model in version 1.1: the normalisations directly in CenterFields.
Model version11(Model m) {
  m.version = "1.1";
  // Each search starts again from the front after an erase and ends when the tag is gone. Only the
  // wrappers are removed, so the normalisations keep their order. The model came in by value, so
  // the caller's copy stays in version 2.0 form.
  for (const char* tag : {"<DerivedField>", "</DerivedField>"})
    for (size_t at; (at = m.centerFields.find(tag)) != std::string::npos;)
      m.centerFields.erase(at, std::strlen(tag));
  return m;
}

class KohonenReaderTest : public KohonenTest {
protected:
  // EXPECT is used because ASSERT can't return from a function with a result. A network whose load
  // failed is therefore still returned, and the test goes on with it after the failure is
  // recorded.
  std::unique_ptr<VEKKohonenNetwork> loaded(const Model& m) {
    auto network = std::make_unique<VEKKohonenNetwork>();
    EXPECT_EQ(load(*network, m.text()), 0)
        << VEKMsg::getLastMessageNumber() << " " << VEKMsg::getLastMessageArg1().c_str();
    return network;
  }
  // The input names with their neuron counts, "X1 C3".
  static std::string layout(const VEKKohonenNetwork& network) {
    std::string out;
    for (const VEKNeuralInput& input : network.getInputs())
      out += (out.empty() ? "" : " ") + std::string(input.getFieldName().c_str()) +
             std::to_string(input.getNeurons().size());
    return out;
  }
};

// Each row changes one part of a model that otherwise loads, so the message has to come from that
// change. The arg column is compared with the first message argument and is empty for messages
// that carry none.
TEST_F(KohonenReaderTest, EveryFaultStopsTheReadingWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(Model&)> edit;
    long message;
    const char* arg;
  } cases[] = {
      {"not XML", [](Model& m) { m.schema += "<<"; }, 4482, ""},
      {"version 2.1", [](Model& m) { m.version = "2.1"; }, 4476, "2.1"},
      {"application without name", [](Model& m) { m.header = "<Header><Application/></Header>"; }, 4470, "name"},
      {"no ClusteringModel",
       [](Model& m) { m.modelTag = "SegmentationModel"; }, 4470, "ClusteringModel"},
      {"no CenterFields", [](Model& m) { m.centerTag = "Centres"; }, 4470, "CenterFields"},
      {"NormContinuous without field",
       [](Model& m) { m.centerFields = replaced(m.centerFields, "field=\"X\"", ""); }, 4470, "field"},
      {"NormContinuous without LinearNorm",
       [](Model& m) {
         // Both points go together, so that the element keeps its field but holds no LinearNorm at
         // all.
         m.centerFields =
             replaced(m.centerFields, "<LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"10\" norm=\"1\"/>", "");
       },
       4470, "LinearNorm"},
      {"LinearNorm without orig", [](Model& m) { m.centerFields = replaced(m.centerFields, "orig=\"10\"", ""); }, 4470,
       "orig"},
      {"LinearNorm without norm", [](Model& m) { m.centerFields = replaced(m.centerFields, "norm=\"1\"", ""); }, 4470,
       "norm"},
      {"LinearNorm points out of order",
       [](Model& m) { m.centerFields = replaced(m.centerFields, "orig=\"10\" norm=\"1\"", "orig=\"10\" norm=\"-1\""); },
       4471, ""},
      {"DerivedField without normalisation", [](Model& m) { m.centerFields += "<DerivedField/>"; }, 4470,
       "NormDiscrete"},
      {"NormDiscrete without field",
       [](Model& m) { m.centerFields = replaced(m.centerFields, "field=\"C\" value=\"b\"", "value=\"b\""); }, 4470,
       "field"},
      {"NormDiscrete without value",
       [](Model& m) { m.centerFields = replaced(m.centerFields, "value=\"b\"", ""); }, 4470, "value"},
      {"no MiningSchema", [](Model& m) { m.schemaTag = "Schema"; }, 4470, "MiningSchema"},
      {"MiningSchema without MiningField", [](Model& m) { m.schema.clear(); }, 4470, "MiningField"},
      {"MiningField without name", [](Model& m) { m.schema += "<MiningField/>"; }, 4470, "name"},
      {"replacement no number",
       [](Model& m) { m.schema = "<MiningField name=\"X\" missingValueReplacement=\"many\"/>"; }, 4492, "many"},
      {"no ComparisonMeasure", [](Model& m) { m.measure.clear(); }, 4470, "ComparisonMeasure"},
      {"unknown measure", [](Model& m) { m.measure = "<ComparisonMeasure><chebychev/></ComparisonMeasure>"; }, 4473,
       ""},
      {"no ClusteringField", [](Model& m) { m.clusteringFields.clear(); }, 4470, "ClusteringField"},
      {"ClusteringField without field", [](Model& m) { m.clusteringFields += "<ClusteringField/>"; }, 4470, "field"},
      {"gaussSim",
       [](Model& m) { m.clusteringFields += "<ClusteringField field=\"X\" compareFunction=\"gaussSim\"/>"; }, 4474,
       "gaussSim"},
      {"table", [](Model& m) { m.clusteringFields += "<ClusteringField field=\"C\" compareFunction=\"table\"/>"; },
       4474, "table"},
      {"ClusteringField naming no input", [](Model& m) { m.clusteringFields += "<ClusteringField field=\"Q\"/>"; },
       4481, ""},
      {"no Cluster", [](Model& m) { m.clusters.clear(); }, 4470, "Cluster"},
      {"Cluster without name", [](Model& m) { m.clusters += "<Cluster><Array n=\"4\">0 0 0 0</Array></Cluster>"; },
       4470, "name"},
      {"Cluster without Array", [](Model& m) { m.clusters += "<Cluster name=\"c\"/>"; }, 4470, "Array"},
      {"Array of words", [](Model& m) { m.clusters += cluster("c", "0 zero 0 0"); }, 2537, "zero"},
      {"Array with a real less", [](Model& m) { m.clusters += cluster("c", "0 0 0", 3); }, 4475, ""},
      {"Array with a real more", [](Model& m) { m.clusters += cluster("c", "0 0 0 0 0", 5); }, 4475, ""},
      {"own model without DataDictionary", [](Model& m) { m.header = kZel; }, 4470, "DataDictionary"},
      {"own model, DataField without optype",
       [](Model& m) {
         // The header is needed to reach this fault: the default model has no dictionary and
         // loads, but an own model of version 2.0 must have one, as the case before shows.
         m.header = kZel;
         m.dictionary = "<DataDictionary><DataField name=\"F\"/></DataDictionary>";
       },
       4470, "optype"},
      {"own model, categorical DataField without Value",
       [](Model& m) {
         // The optype is present here, so reading gets past the check of the previous case and
         // stops at the missing values.
         m.header = kZel;
         m.dictionary = "<DataDictionary><DataField name=\"F\" optype=\"categorical\"/></DataDictionary>";
       },
       4470, "Value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    c.edit(m);
    VEKKohonenNetwork network;
    // Clears the message of the previous case, which could otherwise pass for this one's when two
    // neighbours expect the same number.
    VEKMsg::resetMessage();
    EXPECT_EQ(load(network, m.text()), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.arg);
    // For a missing element or attribute the first argument names what is missing and the second
    // the kind of model being read.
    if (c.message == 4470) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "clustering");
    }
    // However far the reading got, a failed load must not leave a record feeder behind.
    EXPECT_FALSE(network.hasRecordFeeder());
  }
}

TEST_F(KohonenReaderTest, TheMakersOwnVersion11ModelIsRefusedOnlyWithACheckSection) {
  Model m = version11(Model());
  m.header = kZel;
  auto network = loaded(m);
  EXPECT_EQ(network->getCompatibilityMode(), 1);
  // The same model has just loaded without this extension, so the refusal below can only come from
  // the check section.
  m.clusters += "<Extension><X-VEKCheckSection>abc</X-VEKCheckSection></Extension>";
  VEKKohonenNetwork refused;
  EXPECT_EQ(load(refused, m.text()), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4488);
  // As version 2.0 the same document is read.
  Model v20;
  v20.header = kZel;
  // An own model needs the dictionary in version 2.0; the version 1.1 model above loaded without
  // one.
  v20.dictionary = kFlagDictionary;
  v20.clusters += "<Extension><X-VEKCheckSection>abc</X-VEKCheckSection></Extension>";
  // The returned network is dropped, since the check is the expectation inside loaded().
  loaded(v20);
}

TEST_F(KohonenReaderTest, TheCentreFieldsMakeInputsAndNeuronsAsEachVersionReadsThem) {
  // The categories of C stand on both sides of X. This shows whether they are merged into one
  // input and whether the input order follows the document (C3 X1) or puts continuous fields first
  // (X1 C3).
  const std::string interleaved =
      "<DerivedField><NormDiscrete field=\"C\" value=\"a\"/></DerivedField>"
      "<DerivedField><NormContinuous field=\"X\"><LinearNorm orig=\"0\" norm=\"0\"/>"
      "<LinearNorm orig=\"10\" norm=\"1\"/></NormContinuous></DerivedField>"
      "<DerivedField><NormDiscrete field=\"C\" value=\"b\"/></DerivedField>"
      "<DerivedField><NormDiscrete field=\"C\" value=\"c\"/></DerivedField>";
  const std::string flag = "<DerivedField><NormDiscrete field=\"F\" value=\"N\"/></DerivedField>";
  // Read in three ways below: one input with two neurons in a foreign model, two inputs of one
  // neuron each in an own 2.0 model, and again one input with two neurons in an own 1.1 model.
  const std::string flagTwice = flag + "<DerivedField><NormDiscrete field=\"F\" value=\"Y\"/></DerivedField>";
  struct Case {
    const char* what;
    bool version20, own;
    std::string centerFields;
    const char* layout;
  } cases[] = {
      {"categories of one field merge, the input at its first element", true, false, interleaved, "C3 X1"},
      {"version 1.1 puts every continuous input first", false, false, interleaved, "X1 C3"},
      {"two categories make two neurons", true, false, flagTwice, "F2"},
      {"one category makes one neuron", true, false, flag, "F1"},
      {"an own two-value field makes one neuron", true, true, flag, "F1"},
      {"each element of an own two-value field is an input", true, true, flagTwice, "F1 F1"},
      {"an own version 1.1 model keeps two neurons", false, true, flagTwice, "F2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.centerFields = c.centerFields;
    // For the layouts built from F this names a field that is no input, and F itself has no mining
    // field. Neither may stop the load.
    m.schema = "<MiningField name=\"X\"/>";
    // The first character of the layout is the name of its first input, because the field names
    // here are one letter long. A name that matches no input would be refused with 4481.
    m.clusteringFields = "<ClusteringField field=\"" + std::string(c.layout).substr(0, 1) + "\"/>";
    if (c.own) {
      m.header = kZel;
      m.dictionary = kFlagDictionary;
    }
    if (!c.version20)
      m = version11(m);
    // Adds up the digits of the layout, so "X1 C3" gives 1 + 3 = 4 neurons. This works while names
    // hold no digits and each count stays below ten. The centre needs exactly this many
    // coordinates, or the load fails with 4475.
    long neurons = 0;
    for (const char* p = c.layout; *p; ++p)
      if (*p >= '0' && *p <= '9')
        neurons += *p - '0';
    m.clusters = cluster("only", zeros(neurons), static_cast<int>(neurons));
    auto network = loaded(m);
    EXPECT_EQ(layout(*network), c.layout);
    EXPECT_EQ(network->getNeuronCount(), neurons);
    ASSERT_EQ(network->getClusters().size(), 1u);
    EXPECT_EQ(network->getClusters()[0].center.size(), static_cast<size_t>(neurons));
  }
}

TEST_F(KohonenReaderTest, AnOwnTwoValueFieldIsOneNeuronHoldingTheValuesPosition) {
  Model m;
  m.header = kZel;
  m.dictionary = kFlagDictionary;
  // F goes in front of the default fields, so its neuron is the first of five, before the one of X
  // and the three of C.
  m.centerFields = "<DerivedField><NormDiscrete field=\"F\" value=\"Y\"/></DerivedField>" + m.centerFields;
  m.schema = "<MiningField name=\"F\"/>";
  m.clusteringFields = "<ClusteringField field=\"F\"/>";
  // The centres differ only in the first coordinate, so the value of F alone decides which cluster
  // is best.
  m.clusters = cluster("one", "1 0.5 0 1 0", 5) + cluster("two", "0 0.5 0 1 0", 5);
  auto network = loaded(m);
  // N gives (0, 0.5, 0, 1, 0), which is the centre of cluster 2, and Y gives (1, 0.5, 0, 1, 0),
  // the centre of cluster 1. Both distances are exactly 0.
  for (const auto& [value, activation, best] : {std::tuple{"N", 0.0, 2L}, std::tuple{"Y", 1.0, 1L}}) {
    ASSERT_EQ(network->computeActivations(row({{"F", value}, {"X", "5"}, {"C", "b"}}).c_str()), 0);
    EXPECT_EQ(network->getActivations(), (std::vector<double>{activation, 0.5, 0, 1, 0}));
    VEKModelAssignedCluster r;
    network->assignCluster(r);
    EXPECT_EQ(r.clusterId1, best);
    EXPECT_EQ(r.score1, 0.0);
  }
  // Two-value field 1 + continuous 1 + three categories 2.
  EXPECT_EQ(network->getNormalizer(), 2.0);
}

// The codes are listed in neuron order, X first and then the three categories of C: 0 is absDiff,
// 1 delta and 2 equal. The measure's function reaches only fields that have a ClusteringField. In
// the second case X has none and stays at 0 although the measure says equal.
TEST_F(KohonenReaderTest, EachNeuronComparesByItsFieldsFunctionOrTheDefault) {
  struct Case {
    const char* what;
    const char* measure;
    const char* fields;
    std::vector<int> codes;
  } cases[] = {
      {"delta for every neuron of its field", "", "<ClusteringField field=\"C\" compareFunction=\"delta\"/>",
       {0, 1, 1, 1}},
      {"no function: the measure's", " compareFunction=\"equal\"", "<ClusteringField field=\"C\"/>", {0, 2, 2, 2}},
      {"no function and none in the measure: absDiff", "", "<ClusteringField field=\"C\"/>", {0, 0, 0, 0}},
      {"an unsupported measure function counts as none", " compareFunction=\"gaussSim\"",
       "<ClusteringField field=\"X\"/>", {0, 0, 0, 0}},
      {"the last ClusteringField of a field wins",
       " compareFunction=\"delta\"",
       "<ClusteringField field=\"X\" compareFunction=\"equal\"/><ClusteringField field=\"X\"/>", {1, 0, 0, 0}},
  };
  // In the last case the second element for X replaces "equal" with no function, so X falls back
  // to the measure's delta, code 1. C is not named and gets 0. An unsupported function is accepted
  // in the measure, while in a ClusteringField it ends the load with 4474.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    // A non-empty attribute brings its own leading space, so an empty one leaves the tag well
    // formed.
    m.measure = std::string("<ComparisonMeasure kind=\"distance\"") + c.measure +
                "><squaredEuclidean/></ComparisonMeasure>";
    m.clusteringFields = c.fields;
    auto network = loaded(m);
    for (const VEKKohonenCluster& cl : network->getClusters())
      EXPECT_EQ(cl.compareFunctions, c.codes);
  }
}

TEST_F(KohonenReaderTest, TheMiningSchemaSetsTreatmentsBoundsAndReplacements) {
  Model m;
  // Q names no input of this model and is passed over without a message.
  m.schema = "<MiningField name=\"Q\" outliers=\"asMissingValues\"/>"
             "<MiningField name=\"X\" outliers=\"asExtremeValues\" highValue=\"8\"/>"
             "<MiningField name=\"C\" missingValueReplacement=\"c\"/>";
  auto network = loaded(m);
  const VEKNeuralInput& x = network->getInputs()[0];
  EXPECT_EQ(x.getOutlierTreatment(), VEK_NEURAL_AS_EXTREME_VALUES);
  // Bounds are kept on the normalised scale: the points map 0 to 0 and 10 to 1, so a highValue of
  // 8 becomes 0.8.
  EXPECT_EQ(x.getHighValue(), 0.8);
  // The schema gives no lowValue, and the bound stays unset instead of becoming 0, which would be
  // a real limit.
  EXPECT_TRUE(vekNeuralIsUnset(x.getLowValue()));
  const VEKNeuralInput& c = network->getInputs()[1];
  EXPECT_EQ(c.getOutlierTreatment(), VEK_NEURAL_AS_IS);
  ASSERT_NE(c.getCategoricalReplacement(), nullptr);
  EXPECT_STREQ(c.getCategoricalReplacement()->c_str(), "c");
  // An outlier above takes the upper bound; a missing category its replacement.
  ASSERT_EQ(network->computeActivations(row({{"X", "50"}}).c_str()), 0);
  EXPECT_EQ(network->getActivations(), (std::vector<double>{0.8, 0, 0, 1}));
  // Version 1.1 does not read replacements.
  auto v11 = loaded(version11(m));
  // Index 1 is C in this version too, because X, the continuous input, comes first in both.
  EXPECT_EQ(v11->getInputs()[1].getCategoricalReplacement(), nullptr);
}

TEST_F(KohonenReaderTest, ClearingAndRewindingFollowTheNetworksState) {
  VEKKohonenNetwork network;
  // Clearing must also work on a network that was never loaded, and it leaves the starting values
  // checked here.
  network.clear();
  EXPECT_EQ(network.getNormalizer(), -1.0);
  EXPECT_EQ(network.getSquaredDistance(), 1);
  EXPECT_EQ(network.rewindRecordFeeder(), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 4471);
  EXPECT_EQ(network.computeActivations("<row/>"), -2);

  Model m;
  m.header = kZel;
  m.dictionary = kFlagDictionary;
  // Plain distances set the flag to 0, unlike the starting value 1, so the check after clear can
  // tell a kept flag from a reset one.
  m.measure = "<ComparisonMeasure><euclidean/></ComparisonMeasure>";
  ASSERT_EQ(load(network, m.text()), 0);
  ASSERT_EQ(network.computeActivations(row({{"X", "1"}}).c_str()), 0);
  VEKModelAssignedCluster r;
  network.assignCluster(r);
  // Once a row has been assigned, the normaliser is no longer the -1 that stands for not computed;
  // clear brings the -1 back.
  EXPECT_GT(network.getNormalizer(), 0.0);
  EXPECT_EQ(network.rewindRecordFeeder(), 0);
  network.clear();
  EXPECT_TRUE(network.getInputs().empty() && network.getActivations().empty() && network.getClusters().empty());
  EXPECT_EQ(network.getInputCount() + network.getNeuronCount() + network.getClusterCount(), 0);
  EXPECT_FALSE(network.hasRecordFeeder());
  EXPECT_EQ(network.getNormalizer(), -1.0);
  EXPECT_EQ(network.getCompatibilityMode(), 0);
  EXPECT_EQ(network.getSquaredDistance(), 0);  // kept until the next load sets it

  VEKKohonenCluster c;
  // Has to be set before coordinates are added: an unsupported code is replaced by the default as
  // it is stored, so the first coordinate below is recorded as equal. The second has a function of
  // its own and keeps it.
  c.defaultCompareFunction = VEK_KOHONEN_EQUAL;
  const double a = 0.0;
  c.addCoordinate(&a, 1.0, VEK_KOHONEN_UNSUPPORTED);
  c.addCoordinate(&a, 1.0, VEK_KOHONEN_DELTA);
  EXPECT_EQ(c.compareFunctions, (std::vector<int>{VEK_KOHONEN_EQUAL, VEK_KOHONEN_DELTA}));
  // Names are matched with their case: models write absDiff, and this spelling is not recognised.
  EXPECT_EQ(VEKKohonenNetwork::getCompareFunction(VEKString("AbsDiff")), VEK_KOHONEN_UNSUPPORTED);

  // Clusters share their sources and codes; a change through one copy leaves the others as they were.
  VEKKohonenCluster d = c;
  const double b = 1.0;
  // Writing through the index must first give d a list of its own, or c would read from b as well.
  // The next call then lengthens both lists of d, and c has to keep its two entries.
  d.sources[1] = &b;
  d.addCoordinate(&b, 2.0, VEK_KOHONEN_ABS_DIFF);
  // Addresses are compared, not values, because a cluster holds pointers to the activations it
  // reads.
  EXPECT_EQ(c.sources, (std::vector<const double*>{&a, &a}));
  EXPECT_EQ(c.compareFunctions, (std::vector<int>{VEK_KOHONEN_EQUAL, VEK_KOHONEN_DELTA}));
  EXPECT_EQ(d.sources, (std::vector<const double*>{&a, &b, &b}));
  EXPECT_EQ(d.compareFunctions, (std::vector<int>{VEK_KOHONEN_EQUAL, VEK_KOHONEN_DELTA, VEK_KOHONEN_ABS_DIFF}));
}

} // namespace
