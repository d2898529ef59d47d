// Classifying records through a tree model read from its PMML document: the inner loop of tree
// scoring. The tree has 255 leaves (a balanced tree of depth 8 with one subtree of two leaves cut
// back to one) over four numeric inputs and a categorical one; 1,000,000 records go through it per
// iteration. Also the time to read such a model from its document.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/message.h"
#include "kernels/tree/tree_classifier.h"
#include "results/result.h"

namespace {

constexpr int kRecords = 1000000;
// Stride of the flat record array: slots 0 to 3 hold x0 to x3 and slot 4 holds colour. The fill
// loop and the mining schema spell out the same five, so they must change together with this
// number.
constexpr int kFeatures = 5;

// Appends one node and, recursively, its subtree to out, parent before children. Nodes at depth 8,
// or with cut set, get no children and become leaves. cutDone is shared by reference through the
// whole recursion, so just one of the 64 nodes at depth 6 shortens its first child; passed by
// value, the cut would repeat in other branches and the leaf count would drop below 255.
void node(std::string& out, int depth, std::mt19937& rng, const std::string& predicate, bool cut, bool& cutDone) {
  out += "<Node score=\"c" + std::to_string(rng() % 4) + "\">" + predicate;
  if (depth < 8 && !cut) {
    std::string first;
    // True at depths 2 and 5, which split on colour; the other levels compare a numeric input, for
    // example x0 at depths 0 and 4.
    if (depth % 3 == 2) {
      first = "<CompoundPredicate booleanOperator=\"or\">"
              "<SimplePredicate field=\"colour\" operator=\"equal\" value=\"a\"/>"
              "<SimplePredicate field=\"colour\" operator=\"equal\" value=\"c\"/></CompoundPredicate>";
    } else {
      first = "<SimplePredicate field=\"x" + std::to_string(depth % 4) + "\" operator=\"lessThan\" value=\"" +
              std::to_string(rng() % 1000) + "\"/>";
    }
    // One subtree at depth 7 stays a leaf: 256 - 2 + 1 = 255 leaves.
    const bool cutHere = depth == 6 && !cutDone;
    cutDone = cutDone || cutHere;
    node(out, depth + 1, rng, first, cutHere, cutDone);
    // The second child accepts everything, so it has to come after the conditional one: PMML takes
    // the first child whose predicate holds.
    node(out, depth + 1, rng, "<True/>", false, cutDone);
  }
  out += "</Node>";
}

std::string treeDocument() {
  // The fixed seed gives the same scores and thresholds on each call, so runs measure the same
  // tree.
  std::mt19937 rng(7);
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"2.0\"><Header copyright=\"") +
                     VEKDResult::COPYRIGHT_NOTICE + "\"/><DataDictionary>";
  for (int f = 0; f < 4; ++f)
    text += "<DataField name=\"x" + std::to_string(f) + "\" optype=\"continuous\"/>";
  text += "<DataField name=\"colour\" optype=\"categorical\"><Value value=\"a\"/><Value value=\"b\"/>"
          "<Value value=\"c\"/><Value value=\"d\"/></DataField>"
          "<DataField name=\"class\" optype=\"categorical\"><Value value=\"c0\"/><Value value=\"c1\"/>"
          "<Value value=\"c2\"/><Value value=\"c3\"/></DataField></DataDictionary>"
          "<TreeModel modelName=\"bench\" functionName=\"classification\"><MiningSchema>";
  for (const char* f : {"x0", "x1", "x2", "x3", "colour"})
    text += std::string("<MiningField name=\"") + f + "\"/>";
  text += "<MiningField name=\"class\" usageType=\"predicted\"/></MiningSchema>";
  bool cutDone = false;
  node(text, 0, rng, "<True/>", false, cutDone);
  return text + "</TreeModel></PMML>";
}

struct Model {
  UConverter* converter = VEKString::createConverter(VEKString("UTF-8"));
  VEKLangContext context;
  VEKDOMDocument doc;
  VEKDTreeGlobal global;
  // Keeps a pointer to global, which is therefore declared earlier: it is constructed before the
  // classifier and destroyed after it.
  VEKDTreeClassifier classifier{&global};
  std::string text = treeDocument();

  Model() {
    context.converter = converter;
    VEKDMemData block;
    block.data = text.data();
    block.length = static_cast<long>(text.size());
    VEKDOMDocument::parseDocument(block, 0, &context, doc);
  }
  ~Model() {
    // Members are destroyed after this body, so the parsed document is dropped here, while the
    // converter still exists.
    doc = VEKDOMDocument();
    VEKString::deleteConverter(converter);
  }
  short read(VEKDTreeClassifier& c) {
    int has = 1;
    return c.readTreeXML(doc, has, 1);
  }
};

void BM_ClassifyRecords(benchmark::State& state) {
  Model model;
  const short rc = model.read(model.classifier);
  // The root is dereferenced only after a successful read, as || stops at a nonzero rc.
  if (rc != 0 || model.classifier.root->countLeaves() != 255) {
    state.SkipWithError("the model could not be read");
    return;
  }
  std::mt19937 rng(11);
  // Filled before the timed loop. Record r starts at r * kFeatures, so x3 of record 2 is at index
  // 13.
  std::vector<float> records(static_cast<size_t>(kRecords) * kFeatures);
  for (int r = 0; r < kRecords; ++r) {
    for (int f = 0; f < 4; ++f)
      records[r * kFeatures + f] = static_cast<float>(rng() % 1000);
    records[r * kFeatures + 4] = static_cast<float>(rng() % 4);
  }
  const VEKDTreeNodeCl& root = *model.classifier.root;
  for (auto _ : state) {
    // Adding up the labels gives each routing a used result, so the calls cannot be optimized
    // away.
    float sum = 0;
    for (int r = 0; r < kRecords; ++r)
      sum += root.route(&records[static_cast<size_t>(r) * kFeatures])->label;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["leaves"] = root.countLeaves();
}
BENCHMARK(BM_ClassifyRecords)->Unit(benchmark::kMillisecond);

void BM_ReadTreeModel(benchmark::State& state) {
  // Parsing the XML happens once here, untimed; the loop measures turning the parsed document into
  // a tree, including setup and teardown of a fresh classifier.
  Model model;
  for (auto _ : state) {
    VEKDTreeGlobal global;
    VEKDTreeClassifier c(&global);
    benchmark::DoNotOptimize(model.read(c));
  }
}
BENCHMARK(BM_ReadTreeModel)->Unit(benchmark::kMillisecond);

} // namespace
