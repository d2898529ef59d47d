// Reading PMML NeuralNetwork documents: what versions "2.0" and "1.1" build, this system's own models
// (compatibility mode, binary and unary fields), and every reason a document is refused with its
// message and arguments. Faulty documents are small edits of one valid network.
#include <cstdio>
#include <memory>

#include "common/trace.h"
#include "scoring/neural/tests/neural_test_support.h"

namespace {

using neural_test::fixture;
using neural_test::replaced;
using neural_test::smallNetwork;

// text with every occurrence of from replaced by to.
std::string everywhere(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again within one call. An empty from must not be passed: it is found at each position
  // and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The "1.1" form of a "2.0" document: normalisations directly in their elements.
std::string version11(std::string text) {
  // The wrappers go from the inputs and the outputs alike, since both kinds of element hold their
  // normalisation in a DerivedField in the "2.0" text.
  text = everywhere(everywhere(text, "<DerivedField>", ""), "</DerivedField>", "");
  // replaced reports a failure when the "2.0" attribute is absent, so a text that already went
  // through here, or had its version edited before, shows up as a test failure instead of passing
  // unchanged.
  return replaced(text, "version=\"2.0\"", "version=\"1.1\"");
}

// Header for the cases on the data dictionary of an own model.
// ThisSystemsOwnModelsAreReadInCompatibilityMode pins which names count: "Zel" and "Zel ORX
// Delvora" switch the mode on, "zel" and "The Zel" do not.
const char* const kOwn = "<Header><Application name=\"Zel ORX Delvora\"/></Header>";
// This header is refused only together with version "1.1" (message 4488). The same header in a
// "2.0" document loads, and so does a "1.1" document whose application name is changed to "Zel ORX
// Delvora"; the compatibility test below checks both.
const char* const kCheckSection =
    "<Header><Application name=\"Zel Delvora Scoring\"/><Extension><X-VEKCheckSection><![CDATA[agent]]>"
    "</X-VEKCheckSection></Extension></Header>";

// Adds to load a helper that builds the network itself and checks the status, for tests that go on
// to inspect a valid network. Tests that expect a refusal, or accept one, call load directly.
class NeuralReaderTest : public neural_test::NeuralTest {
protected:
  // The callers below rely on the default status 0. The network is handed back even when the
  // status differs, so a test goes on after a failed load and its later checks may fail as a
  // consequence.
  std::unique_ptr<VEKNeuralNetwork> loaded(const std::string& text, short expected = 0) {
    // The network stays at one heap address while the pointer is handed to the test, so the
    // addresses of its neurons can be compared there.
    auto network = std::make_unique<VEKNeuralNetwork>();
    // This has to be an EXPECT: the ASSERT macros return without a value and cannot be used in a
    // function that returns one. The last message number and its first argument are printed only
    // when the check fails.
    EXPECT_EQ(load(*network, text), expected) << VEKMsg::getLastMessageNumber() << " "
                                              << VEKMsg::getLastMessageArg1().c_str();
    return network;
  }
};

// Each row makes one document from the valid network, loads it into a fresh network and checks
// status, message number, component and both arguments. A new reason for refusal needs only a new
// row.
TEST_F(NeuralReaderTest, EveryFaultStopsTheReadingWithItsMessage) {
  // One refused document and the message it must give.
  struct Case {
    const char* what;
    // Text put before the DataDictionary; empty for a document that names no application.
    const char* header;
    // True turns the text into its "1.1" form before the edits, so the edits of such a row must
    // match a text without DerivedField elements.
    bool oldVersion;
    // Pairs of (from, to) applied in order to the text the earlier pairs left. Each from must
    // still occur at its turn, or the row fails. Renaming an element with attributes takes two
    // pairs, one for the start tag and one for the end tag, so that the document stays
    // well-formed.
    std::vector<std::pair<std::string, std::string>> edits;
    long message;
    const char* arg1;
    // Compared for messages other than 4470 only; the rows with 4470 leave it empty because the
    // loop expects "neural network" there. For 4478 the two arguments are the neuron and its
    // source, as in "5" and "6" for neuron 5 fed by neuron 6 of its own layer.
    const char* arg2;
  } cases[] = {
      {"not XML", "", false, {{"<NeuralNetwork ", "<<"}}, 4482, "", ""},
      {"no PMML element", "", false, {{"<PMML ", "<PMMX "}, {"</PMML>", "</PMMX>"}}, 4470, "PMML", ""},
      {"no version", "", false, {{"<PMML version=\"2.0\">", "<PMML>"}}, 4470, "version", ""},
      {"version 2.00", "", false, {{"version=\"2.0\"", "version=\"2.00\""}}, 4476, "2.00", ""},
      {"version with a blank", "", false, {{"version=\"2.0\"", "version=\" 2.0\""}}, 4476, " 2.0", ""},
      {"application without name", "<Header><Application/></Header>", false, {}, 4470, "name", ""},
      {"no network", "", false, {{"<NeuralNetwork ", "<Network "}, {"</NeuralNetwork>", "</Network>"}}, 4470,
       "NeuralNetwork", ""},
      {"no default function", "", false, {{" activationFunction=\"logistic\"", ""}}, 4470, "activationFunction", ""},
      {"unknown default function", "", false, {{"\"logistic\"", "\"Logistic\""}}, 4477, "", ""},
      {"threshold default without threshold", "", false, {{"\"logistic\"", "\"threshold\""}}, 4470, "threshold", ""},
      {"unknown neuron function", "", false,
       {{"<Neuron id=\"4\" bias=\"0.1\">", "<Neuron id=\"4\" bias=\"0.1\" activationFunction=\"sigmoid\">"}}, 4477,
       "sigmoid", ""},
      {"threshold neuron without threshold", "", false,
       {{"<Neuron id=\"4\" bias=\"0.1\">", "<Neuron id=\"4\" bias=\"0.1\" activationFunction=\"threshold\">"}}, 4470,
       "threshold", ""},
      {"no inputs", "", false, {{"NeuralInputs>", "Inputs>"}}, 4470, "NeuralInputs", ""},
      {"no input", "", false, {{"<NeuralInput ", "<Input "}, {"</NeuralInput>", "</Input>"}}, 4470, "NeuralInput", ""},
      {"input without id", "", false, {{"<NeuralInput id=\"0\">", "<NeuralInput>"}}, 4470, "id", ""},
      {"input without derived field", "", false,
       {{"<NeuralInput id=\"3\"><DerivedField>", "<NeuralInput id=\"3\">"}, {"</NormContinuous></DerivedField>", "</NormContinuous>"}},
       4470, "DerivedField", ""},
      {"continuous without field", "", false, {{"<NormContinuous field=\"X\">", "<NormContinuous>"}}, 4470, "field", ""},
      {"continuous without points", "", false,
       {{"<LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"10\" norm=\"1\"/>", ""}}, 4470, "LinearNorm", ""},
      {"point without orig", "", false, {{"<LinearNorm orig=\"10\" norm=\"1\"/>", "<LinearNorm norm=\"1\"/>"}}, 4470,
       "orig", ""},
      {"orig that is no number", "", false, {{"orig=\"10\"", "orig=\"ten\""}}, 2537, "ten", "orig"},
      {"point without norm", "", false, {{"<LinearNorm orig=\"10\" norm=\"1\"/>", "<LinearNorm orig=\"10\"/>"}}, 4470,
       "norm", ""},
      {"decreasing norm values", "", false, {{"orig=\"10\" norm=\"1\"", "orig=\"10\" norm=\"-1\""}}, 4471, "", ""},
      {"discrete without field", "", false, {{"<NormDiscrete field=\"COLOR\" value=\"red\"/>", "<NormDiscrete value=\"red\"/>"}},
       4470, "field", ""},
      {"discrete without value", "", false, {{"field=\"COLOR\" value=\"red\"", "field=\"COLOR\""}}, 4470, "value", ""},
      {"neither normalisation", "", false, {{"<NormDiscrete field=\"COLOR\" value=\"red\"/>", "<Norm/>"}}, 4470,
       "NormDiscrete", ""},
      {"no mining schema", "", false, {{"MiningSchema>", "Schema>"}}, 4470, "MiningSchema", ""},
      {"no mining field", "", false, {{"<MiningField ", "<Field "}}, 4470, "MiningField", ""},
      {"mining field without name", "", false, {{"<MiningField name=\"COLOR\"/>", "<MiningField/>"}}, 4470, "name", ""},
      {"replacement that is no number", "", false,
       {{"<MiningField name=\"X\"/>", "<MiningField name=\"X\" missingValueReplacement=\"many\"/>"}}, 4492, "many", ""},
      {"no layer", "", false, {{"NeuralLayer>", "Layer>"}}, 4470, "NeuralLayer", ""},
      {"layer without neuron", "", false,
       {{"<Neuron id=\"4\" bias=\"0.1\"><Con from=\"0\" weight=\"0.5\"/><Con from=\"1\" weight=\"-1.2\"/>"
         "<Con from=\"2\" weight=\"0.8\"/><Con from=\"3\" weight=\"2\"/></Neuron>",
         ""}},
       4470, "Neuron", ""},
      {"neuron without id", "", false, {{"<Neuron id=\"5\" bias=\"0.2\">", "<Neuron bias=\"0.2\">"}}, 4470, "id", ""},
      {"neuron without connection", "", false, {{"<Con from=\"4\" weight=\"1.5\"/>", ""}}, 4470, "Con", ""},
      {"connection without source", "", false, {{"<Con from=\"4\" weight=\"1.5\"/>", "<Con weight=\"1.5\"/>"}}, 4470,
       "from", ""},
      {"connection without weight", "", false, {{"<Con from=\"4\" weight=\"1.5\"/>", "<Con from=\"4\"/>"}}, 4470,
       "weight", ""},
      {"weight that is no number", "", false, {{"weight=\"1.5\"", "weight=\"heavy\""}}, 2537, "heavy", "weight"},
      {"unknown source", "", false, {{"<Con from=\"4\" weight=\"1.5\"/>", "<Con from=\"99\" weight=\"1.5\"/>"}}, 4479,
       "5", "99"},
      {"source in the same layer (a cycle)", "", false,
       {{"<Con from=\"4\" weight=\"1.5\"/>", "<Con from=\"6\" weight=\"1.5\"/>"},
        {"<Con from=\"4\" weight=\"-1.3\"/>", "<Con from=\"5\" weight=\"-1.3\"/>"}},
       4478, "5", "6"},
      {"the neuron itself", "", false, {{"<Con from=\"4\" weight=\"-1.3\"/>", "<Con from=\"6\" weight=\"-1.3\"/>"}},
       4478, "6", "6"},
      {"source in a later layer", "", false, {{"<Con from=\"0\" weight=\"0.5\"/>", "<Con from=\"5\" weight=\"0.5\"/>"}},
       4478, "4", "5"},
      {"no outputs", "", false, {{"NeuralOutputs>", "Outputs>"}}, 4470, "NeuralOutputs", ""},
      {"no output", "", false, {{"<NeuralOutput ", "<Output "}, {"</NeuralOutput>", "</Output>"}}, 4470,
       "NeuralOutput", ""},
      {"output without neuron", "", false, {{"<NeuralOutput outputNeuron=\"5\">", "<NeuralOutput>"}}, 4470,
       "outputNeuron", ""},
      {"unknown output neuron", "", false, {{"outputNeuron=\"6\"", "outputNeuron=\"77\""}}, 4479, "", "77"},
      {"output without derived field", "", false,
       {{"<NeuralOutput outputNeuron=\"6\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"yes\"/></DerivedField>",
         "<NeuralOutput outputNeuron=\"6\"><NormDiscrete field=\"CLASS\" value=\"yes\"/>"}},
       4470, "DerivedField", ""},
      {"output without value", "", false, {{"field=\"CLASS\" value=\"yes\"", "field=\"CLASS\""}}, 4470, "value", ""},
      {"output without field", "", false, {{"field=\"CLASS\" value=\"yes\"", "value=\"yes\""}}, 4470, "field", ""},
      {"output of neither kind", "", false, {{"<NormDiscrete field=\"CLASS\" value=\"yes\"/>", "<Norm/>"}}, 4470,
       "NormDiscrete", ""},
      {"output continuous without points", "", false,
       {{"<NormDiscrete field=\"CLASS\" value=\"yes\"/>", "<NormContinuous field=\"CLASS\"/>"}}, 4470, "LinearNorm", ""},
      {"two outputs of one value", "", false, {{"field=\"CLASS\" value=\"yes\"", "field=\"CLASS\" value=\"no\""}}, 4480,
       "", ""},
      {"own model without data dictionary", kOwn, false, {{"DataDictionary>", "Dictionary>"}}, 4470, "DataDictionary",
       ""},
      {"own model without data field", kOwn, false, {{"<DataField ", "<Field "}, {"</DataField>", "</Field>"}}, 4470,
       "DataField", ""},
      {"own model, field without optype", kOwn, false, {{" optype=\"continuous\"", ""}}, 4470, "optype", ""},
      {"own model, categorical field without name", kOwn, false,
       {{"<DataField name=\"COLOR\" optype=\"categorical\">", "<DataField optype=\"categorical\">"}}, 4470, "name", ""},
      {"own model, categorical field without values", kOwn, false,
       {{"<Value value=\"red\"/><Value value=\"green\"/><Value value=\"blue\"/>", ""}}, 4470, "Value", ""},
      {"own model, value without text", kOwn, false, {{"<Value value=\"red\"/>", "<Value/>"}}, 4470, "value", ""},
      {"1.1 of the scoring application with a check section", kCheckSection, true, {}, 4488, "", ""},
      {"1.1 input without any normalisation", "", true, {{"<NormDiscrete field=\"COLOR\" value=\"red\"/>", ""}}, 4470,
       "NormDiscrete", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Many neighbouring rows expect the same number, so without the reset a load that set no
    // message could pass on the message of the row before.
    VEKMsg::resetMessage();
    std::string text = smallNetwork(c.header);
    // The change of version comes before the edits: version11 needs the attribute version="2.0"
    // untouched, and the edits are written against the final form.
    if (c.oldVersion)
      text = version11(text);
    // replaced changes the first occurrence and fails the test when there is none; everywhere then
    // changes the rest. For "<NeuralInput " the first of four start tags is changed by replaced
    // and the other three by everywhere. The second pass starts at the beginning of the text
    // again, so a to that contains its from would be replaced twice.
    for (const auto& [from, to] : c.edits)
      text = everywhere(replaced(text, from, to), from, to);
    // A new network for each row, so nothing a refused document may have left behind reaches the
    // next one.
    auto network = std::make_unique<VEKNeuralNetwork>();
    EXPECT_EQ(load(*network, text), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_KERNEL);
    // The arguments are compared as the reader passed them: version " 2.0" must come back with its
    // blank, and an unknown default function gives an empty argument while an unknown neuron
    // function gives its name.
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.arg1);
    // A missing element or attribute names the kind of model beside it.
    EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), c.message == 4470 ? "neural network" : c.arg2);
  }
}

// Follows the small network from the document to the objects: four NeuralInput elements become two
// inputs, whose neurons form layer 0, and connections and outputs become pointers into the layers.
TEST_F(NeuralReaderTest, ANetworkOfVersion20BuildsItsInputsLayersAndOutput) {
  auto network = loaded(smallNetwork());
  EXPECT_EQ(network->getCompatibilityMode(), 0);
  // Layer 0 has 3 neurons for COLOR and 1 for X, then come the hidden neuron and the two output
  // neurons.
  EXPECT_EQ(network->getLayerSizes(), (std::vector<int>{4, 1, 2}));
  // Inputs are counted by field, not by NeuralInput element: the three COLOR elements make one
  // input with three neurons.
  ASSERT_EQ(network->getInputCount(), 2);
  VEKNeuralInput& colour = network->getInputs()[0];
  EXPECT_STREQ(colour.getFieldName().c_str(), "COLOR");
  EXPECT_EQ(colour.getNeuronCount(), 3);
  // An input holds the addresses of the activations in layer 0, not copies, so the layer's neurons
  // must not move after the inputs are tied to them. Blue is the third COLOR element and therefore
  // index 2.
  EXPECT_EQ(colour.getNeurons()[2], &network->getLayer(0)[2].activation);
  VEKNeuralInput& x = network->getInputs()[1];
  // The neuron of X follows the three of COLOR, so its first and only neuron is index 3 of the
  // layer.
  EXPECT_EQ(x.getNeurons()[0], &network->getLayer(0)[3].activation);
  EXPECT_EQ(x.getOutlierTreatment(), VEK_NEURAL_AS_IS);  // a mining field without "outliers"
  EXPECT_STREQ(network->getLayer(0)[3].getId().c_str(), "3");
  const VEKNeuron& hidden = network->getLayer(1)[0];
  EXPECT_EQ(hidden.getBias(), 0.1);
  // Weights keep the order of the Con elements.
  EXPECT_EQ(hidden.getWeights(), (std::vector<double>{0.5, -1.2, 0.8, 2}));
  // Sources run parallel to the weights: entry 3 is the connection from neuron "3" with weight 2.
  EXPECT_EQ(hidden.getSources()[3], &network->getLayer(0)[3]);
  const std::vector<VEKString> labels = network->getClassLabels();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_STREQ(labels[0].c_str(), "no");
  // The second output element names neuron "6", which is index 1 of the last layer.
  EXPECT_EQ(network->getOutput().getNeurons()[1], &network->getLayer(2)[1]);
}

// Each row replaces the MiningField of X in the small network and checks what the X input holds
// afterwards.
TEST_F(NeuralReaderTest, MiningFieldsSetTreatmentBoundsAndReplacementsOfTheInputTheyName) {
  struct Case {
    const char* schema;
    int treatment;
    // Whether each bound is set after loading. In the two rows that give highValue without
    // lowValue, neither bound is set.
    bool high, low;
    // Used as a flag only: null means that no replacement is expected. The non-null value in the
    // last row is a mere marker and must not be dereferenced.
    const double* replacement;
  } cases[] = {
      {"<MiningField name=\"X\" outliers=\"asExtremeValues\" highValue=\"8\" lowValue=\"2\"/>",
       VEK_NEURAL_AS_EXTREME_VALUES, true, true, nullptr},
      {"<MiningField name=\"X\" outliers=\"asMissingValues\" highValue=\"8\"/>", VEK_NEURAL_AS_MISSING_VALUES, false,
       false, nullptr},
      {"<MiningField name=\"X\" outliers=\"AsExtremeValues\" highValue=\"8\"/>", VEK_NEURAL_AS_EXTREME_VALUES, false,
       false, nullptr},
      {"<MiningField name=\"Y\" outliers=\"asMissingValues\"/>", VEK_NEURAL_AS_EXTREME_VALUES, false, false, nullptr},
      {"<MiningField name=\"X\" missingValueReplacement=\"4\"/>", VEK_NEURAL_AS_IS, false, false,
       reinterpret_cast<const double*>(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto network = loaded(smallNetwork("", c.schema));
    // X is input 1 because COLOR comes first in the document. In the row whose MiningField names
    // Y, nothing names X, and it keeps the default of an input, as extreme values; a MiningField
    // of X without "outliers" gives as is instead.
    VEKNeuralInput& x = network->getInputs()[1];
    EXPECT_EQ(x.getOutlierTreatment(), c.treatment);
    EXPECT_EQ(!vekNeuralIsUnset(x.getHighValue()), c.high);
    EXPECT_EQ(!vekNeuralIsUnset(x.getLowValue()), c.low);
    // Only the presence of a replacement is compared, not its number.
    EXPECT_EQ(x.getNumericReplacement() != nullptr, c.replacement != nullptr);
  }
  // A categorical replacement is kept as text; "1.1" reads no replacement at all.
  auto colour = loaded(replaced(smallNetwork(), "<MiningField name=\"COLOR\"/>",
                                "<MiningField name=\"COLOR\" missingValueReplacement=\"many\"/>"));
  // The same text "many" on the continuous field X is refused with message 4492 in the table of
  // faults.
  EXPECT_STREQ(colour->getInputs()[0].getCategoricalReplacement()->c_str(), "many");
  // The replacement is deliberately one that "2.0" refuses for X, so a successful load shows that
  // "1.1" does not even try to convert it.
  auto old = loaded(version11(smallNetwork("", "<MiningField name=\"X\" missingValueReplacement=\"many\"/>")));
  EXPECT_EQ(old->getInputs()[1].getNumericReplacement(), nullptr);
}

TEST_F(NeuralReaderTest, InputsFollowTheirNormalisationElements) {
  // Both normalisations in one input: it is continuous.
  auto both = loaded(replaced(smallNetwork(), "<NormContinuous field=\"X\">",
                              "<NormDiscrete field=\"X\" value=\"a\"/><NormContinuous field=\"X\">"));
  EXPECT_EQ(both->getInputs()[1].getNormalization()->isContinuous(), 1);
  // Two continuous inputs of one field are two inputs.
  auto twice = loaded(replaced(smallNetwork(), "<NormDiscrete field=\"COLOR\" value=\"blue\"/>",
                               "<NormContinuous field=\"X\"><LinearNorm orig=\"0\" norm=\"0\"/></NormContinuous>"));
  // The element for blue now reads X, which leaves red and green as one COLOR input, followed by
  // two X inputs. The new one has a single LinearNorm point, and one point is enough to load.
  ASSERT_EQ(twice->getInputCount(), 3);
  EXPECT_STREQ(twice->getInputs()[1].getFieldName().c_str(), "X");
  EXPECT_STREQ(twice->getInputs()[2].getFieldName().c_str(), "X");
  // Counts the document declares are not trusted: only the elements given count.
  auto declared = loaded(replaced(replaced(smallNetwork(), "<NeuralLayer>", "<NeuralLayer numberOfNeurons=\"1000000\">"),
                                  "<NeuralInputs>", "<NeuralInputs numberOfInputs=\"1000000\">"));
  // The edit reaches the first NeuralLayer only, the hidden one. The sizes must equal those of the
  // unedited network.
  EXPECT_EQ(declared->getLayerSizes(), (std::vector<int>{4, 1, 2}));
}

TEST_F(NeuralReaderTest, ACategoryJoinsTheLastInputOfItsFieldAndAMiningFieldSetsTheFirst) {
  // COLOR red, X, COLOR blue, X: blue joins the COLOR input before the first X, the second X is an
  // input of its own, and the MiningField of X sets the first X input only.
  auto network = loaded(replaced(smallNetwork("", "<MiningField name=\"X\" outliers=\"asMissingValues\"/>"),
                                 "<NormDiscrete field=\"COLOR\" value=\"green\"/>",
                                 "<NormContinuous field=\"X\"><LinearNorm orig=\"0\" norm=\"0\"/></NormContinuous>"));
  ASSERT_EQ(network->getInputCount(), 3);
  std::vector<VEKNeuralInput>& inputs = network->getInputs();
  EXPECT_STREQ(inputs[0].getFieldName().c_str(), "COLOR");
  // Red and blue; the element for green was turned into the first X input. The neurons of one
  // input therefore need not be neighbours in the document.
  EXPECT_EQ(inputs[0].getNeuronCount(), 2);
  EXPECT_STREQ(inputs[1].getFieldName().c_str(), "X");
  EXPECT_STREQ(inputs[2].getFieldName().c_str(), "X");
  EXPECT_EQ(inputs[1].getOutlierTreatment(), VEK_NEURAL_AS_MISSING_VALUES);
  EXPECT_EQ(inputs[2].getOutlierTreatment(), VEK_NEURAL_AS_EXTREME_VALUES) << "the default of an input";
}

// Checks which application names switch the mode on, what the mode changes for binary and unary
// fields, and where the check section matters.
TEST_F(NeuralReaderTest, ThisSystemsOwnModelsAreReadInCompatibilityMode) {
  struct Case {
    const char* name;
    int mode;
  } cases[] = {{"Zel", 1}, {"Zel ORX Delvora", 1}, {"zel", 0}, {"The Zel", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(loaded(smallNetwork(std::string("<Header><Application name=\"") + c.name + "\"/></Header>"))
                  ->getCompatibilityMode(),
              c.mode)
        << c.name;
  EXPECT_EQ(loaded(smallNetwork())->getCompatibilityMode(), 0);

  // Binary and unary fields of the dictionary give one input each with one neuron; a field of three
  // values takes the ordinary path.
  auto own = loaded(fixture("neural_compat_2_0.xml"));
  EXPECT_EQ(own->getCompatibilityMode(), 1);
  ASSERT_EQ(own->getInputCount(), 4);
  // The count of an input and the length of its neuron list differ for a binary field in this
  // mode: the first input counts 2 categories but has 1 neuron. Code that walks the neurons must
  // take the size of the list, not getNeuronCount.
  const int categories[] = {2, 1, 3, 1};
  const size_t neurons[] = {1, 1, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(own->getInputs()[i].getNeuronCount(), categories[i]) << i;
    EXPECT_EQ(own->getInputs()[i].getNeurons().size(), neurons[i]) << i;
  }
  // Without the application name the same input reads its own value only.
  std::string foreign = replaced(fixture("neural_compat_2_0.xml"), "Zel ORX Delvora", "Other tool");
  // Outside compatibility mode a NormDiscrete without a value is refused with message 4470, so the
  // two elements that leave it out need one before the renamed document can load.
  foreign = replaced(foreign, "<NormDiscrete field=\"GENDER\"/>", "<NormDiscrete field=\"GENDER\" value=\"M\"/>");
  foreign = replaced(foreign, "<NormDiscrete field=\"MEMBER\"/>", "<NormDiscrete field=\"MEMBER\" value=\"yes\"/>");
  auto other = loaded(foreign);
  // The count was 2 for this input under the own name; now it is the single value its element
  // gives.
  EXPECT_EQ(other->getInputs()[0].getNeuronCount(), 1);
  EXPECT_EQ(other->getInputs()[0].getCompatibilityMode(), 0);

  // "1.1" of the scoring application without a check section is read, in compatibility mode; other
  // application names never refuse the check section.
  EXPECT_EQ(loaded(version11(smallNetwork("<Header><Application name=\"Zel Delvora Scoring\"/></Header>")))
                ->getCompatibilityMode(),
            1);
  // The returned network is not needed here: loaded itself checks that the status is 0.
  loaded(smallNetwork(kCheckSection));
  // The name is changed while the text is still "2.0"; with the old name this "1.1" document would
  // be refused with 4488.
  loaded(version11(replaced(smallNetwork(kCheckSection), "Zel Delvora Scoring", "Zel ORX Delvora")));
}

// Uses a "1.1" fixture whose network has a default threshold function, to show how a neuron's own
// settings and the defaults combine.
TEST_F(NeuralReaderTest, FunctionsAndThresholdsOfTheNeurons) {
  auto network = loaded(fixture("neural_threshold_1_1.xml"));
  const std::vector<VEKNeuron>& hidden = network->getLayer(1);
  // Without a function of its own a neuron takes the default threshold function and threshold.
  EXPECT_EQ(hidden[0].getActivationFunction(), VEK_NEURAL_THRESHOLD);
  EXPECT_EQ(hidden[0].getThreshold(), 0.5);
  // A threshold attribute makes any neuron a threshold neuron.
  EXPECT_EQ(hidden[1].getActivationFunction(), VEK_NEURAL_THRESHOLD);
  EXPECT_EQ(hidden[1].getThreshold(), 0.25);
  // A function of the neuron's own wins over the default threshold function.
  EXPECT_EQ(hidden[2].getActivationFunction(), VEK_NEURAL_TANH);
  // A connection two layers back is found by the search over all layers.
  const VEKNeuron& k3 = network->getLayer(2)[2];
  // The fourth connection of this layer 2 neuron leads to layer 0, so a search of the layer just
  // before alone would not find it.
  EXPECT_EQ(k3.getSources()[3], &network->getLayer(0)[2]);
}

// Ids need not be unique in a document that loads, so the order of the search decides which neuron
// is meant.
TEST_F(NeuralReaderTest, RepeatedIdsAreResolvedInTheLayerBeforeFirstThenFromTheInputLayerUp) {
  // The hidden neuron takes the id of the first input; both output neurons the id "5".
  std::string text = everywhere(smallNetwork(), "<Neuron id=\"4\"", "<Neuron id=\"0\"");
  // The hidden neuron now has the id "0" and also a connection from "0". That is no cycle, since
  // its source is looked for in the input layer first.
  text = everywhere(everywhere(text, "from=\"4\"", "from=\"0\""), "<Neuron id=\"6\"", "<Neuron id=\"5\"");
  text = replaced(text, "outputNeuron=\"6\"", "outputNeuron=\"5\"");
  auto network = loaded(text);
  // A source is looked for in the layer just before first, an output neuron in the last layer first.
  EXPECT_EQ(network->getLayer(2)[0].getSources()[0], &network->getLayer(1)[0]);
  // The first neuron with the id wins within a layer: both outputs name "5", and the second neuron
  // of that id is not reached.
  EXPECT_EQ(network->getOutput().getNeurons()[1], &network->getLayer(2)[0]);
  // Starting at -1, which is no valid position, shows that findNeuron wrote the values checked
  // below.
  int layer = -1, index = -1;
  // Both the first input neuron and the hidden neuron are called "0"; this search starts at the
  // input layer and finds the input neuron.
  ASSERT_EQ(network->findNeuron("0", layer, index), 0);
  EXPECT_EQ(layer, 0);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(network->findNeuron("5", layer, index), 0);
  EXPECT_EQ(layer, 2);
  EXPECT_EQ(index, 0);
  // Layer 1 holds only the neuron "0". The search within one layer does not go on to layer 2,
  // where "5" exists.
  EXPECT_EQ(network->findNeuronInLayer("5", 1, index), -2);
  EXPECT_EQ(network->findNeuron("none", layer, index), -2);
}

TEST_F(NeuralReaderTest, ExternalEntitiesAreNeverLoaded) {
  // The inner edit declares an entity that points to a local file, the outer one uses it as the
  // class value of the second output.
  const std::string text = replaced(
      replaced(smallNetwork(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE PMML [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"),
      "value=\"yes\"/></DerivedField>", "value=\"&secret;\"/></DerivedField>");
  auto network = std::make_unique<VEKNeuralNetwork>();
  // Either outcome passes. XML forbids a reference to an external entity in an attribute value, so
  // a parser may refuse the document; if it is read, the label must be empty and not hold the
  // file's content. That is why load is called here and not loaded, which would demand status 0.
  if (load(*network, text) == 0) {
    const std::vector<VEKString> labels = network->getClassLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_STREQ(labels[1].c_str(), "");
  }
}

// The trace is one shared object, so the test saves its file name, level and component switch
// first and puts them back after the row is computed.
TEST_F(NeuralReaderTest, TraceLevelFourDumpsTheInputsOfEveryRow) {
  std::shared_ptr<VEKTrace> trace = VEKTrace::getInstance();
  const VEKString oldFile = trace->getTracefileName();
  const int oldLevel = trace->getTraceLevel();
  const int oldActive = trace->isComponentActive(VEK_COMP_KERNEL);
  // A writable array, because mkstemp replaces the six X characters in place with the name it
  // chose.
  char path[] = "/tmp/neural_traceXXXXXX";
  const int fd = mkstemp(path);
  // Stops before the trace settings are touched, so leaving the test here needs no restoring.
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the trace gets the file by its path.
  close(fd);
  // The trace is set up before the network is loaded because the lines on the found version and
  // the finished parsing are expected from the loading itself.
  trace->setTracefileName(path);
  trace->setTraceLevel(4);
  trace->enableComponent(VEK_COMP_KERNEL);
  auto network = loaded(smallNetwork());
  // The row gives no X, which is what must produce the "missing value" line for that input.
  EXPECT_EQ(network->computeActivations("<row><column name=\"COLOR\">green</column></row>"), 0);
  // The checks since the settings were changed are EXPECTs, which do not leave the test, so this
  // restoring is reached even when one of them failed.
  trace->setTracefileName(oldFile.c_str());
  trace->setTraceLevel(oldLevel);
  if (!oldActive)
    trace->disableComponent(VEK_COMP_KERNEL);
  const std::string text = readFile(path);
  std::remove(path);
  // Each text must occur somewhere in the trace; their order and the lines between them are not
  // checked.
  for (const char* line : {"found PMML 2.0 model", "model parsing finished", "dump of input activations",
                           "input field: COLOR", "value: green", "activations:", "input field: X",
                           "value: missing value"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

} // namespace
