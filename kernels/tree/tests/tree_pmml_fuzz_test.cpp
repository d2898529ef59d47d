// Mutated TreeModel documents (fixed seeds, so every run reads the same inputs) through the tree
// reader with and without fields of a run, and through everything that walks a model that was
// read: the listings, the writer and the descent of records. Whatever a document holds, the
// reader gives a status; the sanitizer build catches any access outside the model.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/tree/tests/tree_model_support.h"

namespace {

// Values that documents hold in the attributes the reader looks at, good and bad.
const char* const kValues[] = {"", "yes", "no", "maybe", "red", "age", "colour", "class", "-1", "0", "2",
                               "1e309", "nan", "x", "lessThan", "equal", "or", "and", "surrogate", "cascade",
                               "predicted", "supplementary", "active", "continuous", "categorical", "1.1", "2.0",
                               "Copyright (C) Delvora. All rights reserved.", "2147483648", " 5 5 5 5 5"};

// Whole elements the reader meets, inserted anywhere between elements.
const char* const kElements[] = {"<Node score=\"yes\"/>", "<Node score=\"no\"><True/></Node>", "<True/>", "<False/>",
                                 "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"3\"/>",
                                 "<SimplePredicate field=\"colour\" operator=\"equal\" value=\"green\"/>",
                                 "<CompoundPredicate booleanOperator=\"or\"><True/></CompoundPredicate>",
                                 "<ScoreDistribution value=\"no\" recordCount=\"7\"/>",
                                 "<MiningField name=\"class\" usageType=\"predicted\"/>",
                                 "<DataField name=\"extra\" optype=\"categorical\"/>",
                                 "<Array type=\"real\" n=\"9\"> 1 2 3 4 5 6 7 8 9 10</Array>",
                                 "<Extension><Node score=\"yes\"/></Extension>"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&list)[N]) {
  return list[rng() % N];
}

std::string mutated(const std::string& seed, std::mt19937& rng) {
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 4) {
    case 0: { // an attribute value replaced
      std::vector<size_t> starts;
      for (size_t at = s.find("=\""); at != std::string::npos; at = s.find("=\"", at + 2))
        starts.push_back(at + 2);
      if (starts.empty())
        break;
      const size_t from = starts[rng() % starts.size()];
      const size_t to = s.find('"', from);
      if (to != std::string::npos)
        s.replace(from, to - from, pick(rng, kValues));
      break;
    }
    case 1: { // an element inserted before a tag
      const size_t at = s.find('<', rng() % s.size());
      if (at != std::string::npos && at > 40)
        s.insert(at, pick(rng, kElements));
      break;
    }
    case 2: { // a line removed (an element or one of its tags)
      const size_t at = s.find('\n', rng() % s.size());
      if (at != std::string::npos)
        s.erase(at, s.find('\n', at + 1) - at);
      break;
    }
    default: { // a line repeated
      const size_t at = s.find('\n', rng() % s.size());
      const size_t end = at == std::string::npos ? at : s.find('\n', at + 1);
      if (end != std::string::npos)
        s.insert(end, s.substr(at, end - at));
      break;
    }
    }
  }
  return s;
}

// Everything that walks a model once it was read.
void walk(VEKDTreeClassifier& c) {
  c.markActiveFields();
  std::ostringstream out;
  c.root->print(*c.features, out);
  c.root->printRules(*c.features, out);
  {
    VEKUXMLostream xml(out);
    c.writeMiningSchemaXML(xml);
    c.writeExtensionXML(xml);
    c.writeNodesXML(xml);
  }
  c.createTestResult();
  std::vector<float> record(static_cast<size_t>(c.features->size()), 1.0f);
  c.root->route(record.data());
  auto unknown = [](DOM_Node) { return vekPredicateUnknown; };
  auto yes = [](DOM_Node) { return vekPredicateTrue; };
  c.root->routeByPredicates(c.pmmlVersion, unknown);
  c.root->routeByPredicates(c.pmmlVersion, yes);
}

class TreeReadFuzzTest : public MessageInstanceTest {};

TEST_F(TreeReadFuzzTest, MutatedDocumentsGiveAStatus) {
  std::mt19937 rng(20261213);
  int read = 0;
  for (const char* fixture : {"own_tree.xml", "other_pmml44_multiway.xml", "other_pmml32_surrogate.xml",
                              "other_pmml11_cascade.xml"}) {
    const std::string seed = treeFixture(fixture);
    ASSERT_FALSE(seed.empty()) << fixture;
    for (int i = 0; i < 400; ++i) {
      const std::string text = mutated(seed, rng);
      ParsedDocument parsed;
      if (parsed.parse(text) < 0)
        continue;
      for (int readFields : {1, 0}) {
        VEKDTreeGlobal global;
        VEKDTreeClassifier c(&global);
        if (readFields == 0) {
          // The fields of a run: those of the small model.
          SmallTree run;
          std::swap(c.features, run.classifier.features);
          c.numberOfInputFeatures = 2;
        }
        int has = 1;
        const short rc = c.readTreeXML(parsed.doc, has, readFields);
        ASSERT_TRUE(rc == 0 || rc == -2) << text;
        if (rc == 0) {
          ++read;
          walk(c);
        }
      }
      VEKDClassificationResult result;
      if (loadResult(text, result) >= 0) {
        std::string written;
        resultXML(result, written);
      }
    }
  }
  // The mutations leave many documents readable, so the walks above ran.
  EXPECT_GT(read, 100);
}

} // namespace
