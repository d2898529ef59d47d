// The network body written from the library's network: a document carrying it scores, for every
// fixture row, the outputs of the library's own forward pass, for 0 to 3 hidden layers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/xml_ostream.h"
#include "platform/neural/tuq_library.h"
#include "scoring/neural/neural_model_writer.h"
#include "scoring/neural/tests/neural_test_support.h"
#include "scoring/neural/tests/neural_v6_files.h"

namespace {

constexpr int kInputs = 3;
// Every input is normalised from [-5, 15] to [0, 1].
double normalised(double x) { return (x + 5.0) / 20.0; }

// A whole classification document around the written layers and outputs.
std::string document(const BackPropNetwork& net, short& layersStatus) {
  // The stream is shared: plain text goes in directly around the block in which the XML writer
  // appends the layers and outputs.
  std::ostringstream text;
  text.precision(16);
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><DataDictionary>";
  for (int i = 0; i < kInputs; ++i)
    text << "<DataField name=\"X" << i << "\" optype=\"continuous\"/>";
  text << "<DataField name=\"CLASS\" optype=\"categorical\"><Value value=\"no\"/><Value value=\"yes\"/>"
          "</DataField></DataDictionary><NeuralNetwork functionName=\"classification\" "
          "activationFunction=\"logistic\"><MiningSchema>";
  for (int i = 0; i < kInputs; ++i)
    text << "<MiningField name=\"X" << i << "\"/>";
  text << "<MiningField name=\"CLASS\" usageType=\"predicted\"/></MiningSchema><NeuralInputs>";
  // These two points must describe the same line as normalised(), because the test feeds raw
  // values to the document and normalised ones to the library. For 2.5 both give 7.5 / 20 = 0.375.
  // The ids run from 0 in input order.
  for (int i = 0; i < kInputs; ++i)
    text << "<NeuralInput id=\"" << i << "\"><DerivedField><NormContinuous field=\"X" << i
         << "\"><LinearNorm orig=\"-5\" norm=\"0\"/><LinearNorm orig=\"15\" norm=\"1\"/></NormContinuous>"
            "</DerivedField></NeuralInput>";
  text << "</NeuralInputs>";
  {
    VEKUXMLostream out(text);
    // The status goes back through the reference because a fatal assertion cannot be used in a
    // function that returns a string.
    layersStatus = vekWriteNeuralLayers(out, net);
    const char* labels[] = {"no", "yes"};
    // The callback fills in one output at a time, and its index picks the label, so the labels
    // must stand in the order of the network's outputs.
    vekWriteNeuralOutputs(out, net.firstOutput(), 2, [&](long i) {
      out.startElem("DerivedField");
      out.startElem("NormDiscrete");
      out.writeAttr("field", "CLASS");
      out.writeAttr("value", labels[i]);
      out.closeElemEmpty("NormDiscrete");
      out.endElem("DerivedField");
    });
    // Anything the writer still holds back has to reach the stream before the closing tags are
    // appended directly.
    out.flushPendingStuff(0);
  }
  text << "</NeuralNetwork></PMML>";
  return text.str();
}

class NeuralWriterTest : public neural_test::NeuralTest {};

TEST_F(NeuralWriterTest, WrittenLayersScoreTheLibrarysForwardPass) {
  // With no hidden layer the outputs are fed straight from the inputs, an edge case for the
  // numbering of the neurons.
  const std::vector<std::vector<long>> shapes = {{}, {4}, {4, 3}, {5, 4, 3}};
  // The values include both ends of the range, -5 and 15, which normalise to 0 and 1, and none
  // lies outside it, so no outlier handling enters the comparison.
  const double rows[][kInputs] = {{0, 0, 0}, {2.5, -5, 15}, {-1.25, 7.75, 3.1}, {14.9, 0.001, -4.5}};
  for (const auto& hidden : shapes) {
    SCOPED_TRACE(hidden.size());
    BackPropNetwork net("ClassificationNetwork");
    ASSERT_TRUE(net.setShape(kInputs, hidden, 2));
    neural_v6_test::fillNetwork(net);
    // Starting at -1 makes the check below fail if the status is never set.
    short layersStatus = -1;
    const std::string pmml = document(net, layersStatus);
    ASSERT_EQ(layersStatus, 0);
    auto network = std::make_unique<VEKNeuralNetwork>();
    ASSERT_EQ(load(*network, pmml), 0) << VEKMsg::getLastMessageNumber() << "\n" << pmml;
    ASSERT_EQ(network->getLayerCount(), static_cast<int>(hidden.size()) + 2);  // the input layer counts too
    for (const auto& row : rows) {
      std::string doc = "<row>";
      std::vector<double> inputs;
      for (int i = 0; i < kInputs; ++i) {
        std::ostringstream v;
        // Seventeen significant digits let a double survive the trip through text, so both passes
        // start from the same value.
        v.precision(17);
        v << row[i];
        doc += "<column name=\"X" + std::to_string(i) + "\">" + v.str() + "</column>";
        inputs.push_back(normalised(row[i]));
      }
      doc += "</row>";
      SCOPED_TRACE(doc);
      ASSERT_EQ(network->computeActivations(doc.c_str()), 0);
      const std::vector<double> expected = net.forward(inputs);
      const auto& outputs = network->getLayer(network->getLayerCount() - 1);
      ASSERT_EQ(outputs.size(), expected.size());
      // The tolerance is relative to the expected output: for 0.5 the two passes may differ by at
      // most 5e-13.
      for (size_t o = 0; o < expected.size(); ++o)
        EXPECT_LE(std::fabs(outputs[o].activation - expected[o]), 1e-12 * std::fabs(expected[o]))
            << outputs[o].activation << " vs " << expected[o];
    }
  }
}

TEST_F(NeuralWriterTest, OutputsWithoutNormalisationsFail) {
  std::ostringstream text;
  VEKUXMLostream out(text);
  EXPECT_EQ(vekWriteNeuralOutputs(out, 5, 0, [](long) {}), -2);
  // Flushing first makes sure that a start tag held back by the writer would show up in the text,
  // so the empty string proves nothing was begun.
  out.flushPendingStuff(0);
  EXPECT_EQ(text.str(), "");
}

}  // namespace

namespace {

// Builds a map whose weights are the given units laid end to end, so {1, 2} and {0, 0} become 1,
// 2, 0, 0. Every unit must have exactly length values, as nothing here checks it.
std::unique_ptr<KohonenMapNetwork> mapOf(long length, const std::vector<std::vector<double>>& units) {
  auto map = std::make_unique<KohonenMapNetwork>("KMapNetwork");
  map->setShape(length, static_cast<long>(units.size()));
  map->weights().clear();
  for (const auto& u : units)
    map->weights().insert(map->weights().end(), u.begin(), u.end());
  return map;
}

TEST(NeuralClusterCentresTest, UnitsMatchTheClustersByNonZeroUnitsOrByPosition) {
  using Centres = std::vector<std::vector<double>>;
  struct Case {
    const char* what;
    Centres units;
    long clusters;
    short status;
    Centres centres;
  };
  // Four units with one zero unit leave three centres in unit order. When the counts are equal,
  // the units are taken by position and zero ones stay. Three non-zero units for two clusters, or
  // one unit for two, match neither way and fail.
  const Case cases[] = {
      {"three non-zero units and a zero unit for three clusters", {{1, 2}, {0, 0}, {0, -3}, {4, 0}}, 3, 0,
       {{1, 2}, {0, -3}, {4, 0}}},
      {"as many units as clusters, some zero", {{0, 0}, {5, 6}, {0, 0}}, 3, 0, {{0, 0}, {5, 6}, {0, 0}}},
      {"more non-zero units than clusters", {{1, 1}, {2, 2}, {3, 3}}, 2, -2, {}},
      {"fewer units than clusters", {{1, 1}}, 2, -2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The leftover value shows that old content is replaced on success and emptied on failure.
    Centres centres = {{9.0}};
    // The temporary map is gone after this statement; the centres hold their own numbers and can
    // still be compared.
    EXPECT_EQ(vekNeuralClusterCentres(*mapOf(2, c.units), c.clusters, centres), c.status);
    EXPECT_EQ(centres, c.centres);
  }
}

// The CDATA sections of a text, joined: what a parser hands back as the section's content.
std::string cdataContent(const std::string& xml) {
  std::string joined;
  for (size_t at = xml.find("<![CDATA["); at != std::string::npos; at = xml.find("<![CDATA[", at)) {
    // Skips the nine characters of the opening marker. A text a]]>b split into sections holding
    // a]] and >b is joined back to a]]>b.
    at += 9;
    const size_t end = xml.find("]]>", at);
    joined += xml.substr(at, end - at);
    at = end + 3;
  }
  return joined;
}

class TwoObjectAgent : public TuqAgent {
public:
  TwoObjectAgent() : TuqAgent("ClassificationAgent", 1122) {}
};

TEST(NeuralCheckSectionTest, SavedAgentSurvivesACdataEndInsideIt) {
  TwoObjectAgent agent;
  TuqObject plain("Import", kTuqObjectType);
  TuqStringParameter path("SourceFileName", "", 1, 1210, 3);
  // The first end marker stands alone and the second follows an extra bracket, so splitting must
  // cope with both without losing or doubling a character.
  path.value = "a]]>b]]]>c";
  plain.addParameter(&path);
  KohonenMapNetwork map("KMapNetwork");
  map.setShape(2, 2);
  // Two units of two coordinates take four weights; 1/3 and -2.5e-7 bring in a long fraction and a
  // small negative number.
  map.weights() = {0.1, 1.0 / 3, -2.5e-7, 4};
  agent.addTuqObject(&plain);
  agent.addTuqObject(&map);
  std::ostringstream saved;
  ASSERT_EQ(agent.save(saved), 1);
  std::ostringstream xml;
  {
    VEKUXMLostream out(xml);
    out.startElem("PMML");
    ASSERT_EQ(vekWriteNeuralCheckSection(out, agent), 0);
    out.endElem("PMML");
    // The text is read after this block, so everything pending must be written out here.
    out.flushPendingStuff(0);
  }
  const std::string text = xml.str();
  EXPECT_NE(text.find("<Extension>"), std::string::npos) << text;
  EXPECT_NE(text.find("<X-VEKCheckSection>"), std::string::npos) << text;
  // Joining the sections must give back the saved agent byte for byte, whatever number of sections
  // the writer used.
  EXPECT_EQ(cdataContent(text), saved.str()) << text;
}

}  // namespace
