// The old tree result conversion (see v6_tree_convert.h). The whole tree is read first; the optional
// distribution section is then read block by block while the nodes are written, as its blocks come
// in the nodes' preorder, so only the root's block is held. The nodes are written without
// recursion: the reader has capped the depth, but the writer keeps its own stack all the same.
#include "scoring/tree/v6_tree_convert.h"

#include <fstream>
#include <string>
#include <vector>

#include "common/component.h"
#include "common/message.h"
#include "common/number_text.h"
#include "common/xml_ostream.h"
#include "results/result.h"
#include "scoring/tree/v6_tree_reader.h"

namespace {

// Also raised after writing, when the final flush finds the output stream failed, so it does not
// point to the opening step alone.
constexpr long kMsgCannotOpen = 8402;
constexpr long kMsgCannotRead = 8641;
constexpr long kMsgMissingSection = 2002;
constexpr const char* kRoutine = "vekTreeClassConvertV6XML";

// Messages reach the caller only through the thread's message facility, when it has one.
void raise(long number, const char* a1 = nullptr, const char* a2 = nullptr) {
  if (VEKMsg::instanceExists())
    VEKMsg::exception(-2, VEK_COMP_KERNEL, number, a1, a2);
}

// Returns the status as well as raising the message, so a caller can end with one return
// statement. The line is the reader's running count, which each find restarts from zero.
short cannotRead(const VEKV6TextReader& text) {
  raise(kMsgCannotRead, std::to_string(text.lineNumber()).c_str());
  return -2;
}

// The section name goes out first and cannotRead then adds the position. A search gives up at the
// end of the file, so for a file of 40 lines without the section the reported line is 40.
short missingSection(const VEKV6TextReader& text, const char* section) {
  raise(kMsgMissingSection, " ", section);
  return cannotRead(text);
}

void emptyElement(VEKUXMLostream& out, const char* name, const char* attribute, const char* value) {
  out.startElem(name);
  out.writeAttr(attribute, value);
  out.closeElemEmpty(name);
}

void writeCounts(VEKUXMLostream& out, long total) {
  out.startElem("Counts");
  out.writeAttr("totalFreq", total);
  out.closeElemEmpty("Counts");
}

// Puts a blank before each count, so {3, 0, 7} becomes " 3 0 7" and an empty vector gives empty
// text. withSize adds the n attribute; the partition arrays go without it.
void writeIntArray(VEKUXMLostream& out, const std::vector<int32_t>& counts, bool withSize) {
  out.startElem("Array");
  out.writeAttr("type", "int");
  if (withSize)
    out.writeAttr("n", static_cast<long>(counts.size()));
  std::string content;
  for (int32_t c : counts)
    content += " " + std::to_string(c);
  out.writePCDATA(content.c_str());
  out.endElem("Array");
}

void writeNumericInfo(VEKUXMLostream& out, const VEKV6FieldDistribution& d) {
  out.startElem("NumericInfo");
  out.writeAttr("mean", d.mean);
  out.writeAttr("minimum", d.minimum);
  out.writeAttr("maximum", d.maximum);
  out.closeElemEmpty("NumericInfo");
}

// Keeps references to the reader and the tree, so both must outlive it. The reader's file position
// is shared state: write() leaves it just behind the root's distribution block and nodes() reads
// on from there, so nothing in between may move the reader.
class Writer {
public:
  Writer(VEKV6TextReader& text, const VEKV6Tree& tree, std::ostream& stream)
      : text(text), tree(tree), out(stream) {}

  short write();

private:
  void header();
  void dataDictionary();
  void extension();
  void miningSchema();
  void modelStats(const VEKV6DistributionBlock& root);
  void fieldStats(const char* field, long total, bool numeric, bool withInfo, const VEKV6FieldDistribution& d);
  void partition(const VEKV6DistributionBlock& block, long node, const std::string& id);
  void predicate(long node, long parent);
  short nodes(VEKV6DistributionBlock* root);

  VEKV6TextReader& text;
  const VEKV6Tree& tree;
  VEKUXMLostream out;
};

void Writer::header() {
  out.startElem("Header");
  out.writeAttr("copyright", VEKDResult::COPYRIGHT_NOTICE);
  out.startElem("Application");
  out.writeAttr("name", VEKDResult::APPLICATION_NAME);
  out.writeAttr("version", "8.1");
  out.closeElemEmpty("Application");
  out.endElem("Header");
}

// Relies on featureNames and values running in parallel, one entry per feature, which readFeature
// ensures. It adds an empty value list for a numeric feature, so such a field gets no Value
// elements.
void Writer::dataDictionary() {
  out.startElem("DataDictionary");
  out.writeAttr("numberOfFields", static_cast<long>(tree.featureNames.size()));
  for (size_t f = 0; f < tree.featureNames.size(); ++f) {
    out.startElem("DataField");
    out.writeAttr("name", tree.featureNames[f].c_str());
    out.writeAttr("optype", tree.categorical(static_cast<long>(f)) ? "categorical" : "continuous");
    for (const std::string& value : tree.values[f])
      emptyElement(out, "Value", "value", value.c_str());
    out.endElem("DataField");
  }
  out.endElem("DataDictionary");
}

// The matrix has no rows when the old file has no results section, since the reader accepts that.
// For the other trees the two errors are attributes of the element just started, so they must be
// written before anything is put inside it.
void Writer::extension() {
  out.startElem("Extension");
  out.startElem("X-TreeModelExtension");
  if (tree.classification()) {
    out.startElem("X-ConfusionMatrix");
    out.startElem("Matrix");
    for (const std::vector<int32_t>& row : tree.confusion)
      writeIntArray(out, row, true);
    out.endElem("Matrix");
    out.endElem("X-ConfusionMatrix");
  } else {
    // The figures were kept in single precision.
    out.writeAttr("x-meanError", static_cast<double>(static_cast<float>(tree.meanError)));
    out.writeAttr("x-rmsError", static_cast<double>(static_cast<float>(tree.rmsError)));
  }
  out.endElem("X-TreeModelExtension");
  out.endElem("Extension");
}

void Writer::miningSchema() {
  // The last feature is the predicted one. The reader refuses a feature count below 1, so this
  // subtraction cannot wrap; with a single feature both passes are empty and just the predicted
  // field is written.
  const size_t predictors = tree.featureNames.size() - 1;
  out.startElem("MiningSchema");
  for (int pass = 0; pass < 2; ++pass)
    for (size_t f = 0; f < predictors; ++f) {
      const bool active = tree.used[f] != 0;
      // Pass 0 keeps the fields some split uses and pass 1 the rest, each in feature order. With
      // used = {0, 1, 1, 0} for four predictors, the order written is 1, 2, 0, 3.
      if (active != (pass == 0))
        continue;
      out.startElem("MiningField");
      out.writeAttr("name", tree.featureNames[f].c_str());
      out.writeAttr("usageType", active ? "active" : "supplementary");
      out.closeElemEmpty("MiningField");
    }
  out.startElem("MiningField");
  out.writeAttr("name", tree.featureNames[predictors].c_str());
  out.writeAttr("usageType", "predicted");
  out.closeElemEmpty("MiningField");
  out.endElem("MiningSchema");
}

// d must be the distribution of this very field, and total the record count of the class or node
// it belongs to. The numeric figures need both flags: class partitions ask for them, node
// partitions do not.
void Writer::fieldStats(const char* field, long total, bool numeric, bool withInfo, const VEKV6FieldDistribution& d) {
  out.startElem("PartitionFieldStats");
  out.writeAttr("field", field);
  writeCounts(out, total);
  if (numeric && withInfo)
    writeNumericInfo(out, d);
  writeIntArray(out, d.counts, false);
  out.endElem("PartitionFieldStats");
}

// For a classification tree, root must have been read with its class distributions, because
// classFields is indexed here without a check.
void Writer::modelStats(const VEKV6DistributionBlock& root) {
  const VEKV6TreeNode& top = tree.nodes[0];
  const size_t features = tree.featureNames.size();
  out.startElem("ModelStats");
  if (tree.classification()) {
    out.startElem("Extension");
    for (size_t c = 0; c < tree.classNames.size(); ++c) {
      // The root's count for a class is the number of all records of that class, so it serves both
      // as the partition's size and as the total of each field in it.
      const long size = top.classCounts[c];
      out.startElem("Partition");
      out.writeAttr("name", tree.classNames[c].c_str());
      out.writeAttr("size", size);
      // classFields is stored class by class with the features inside. With 3 features, feature 2
      // of class 1 is at 1 * 3 + 2 = 5.
      for (size_t f = 0; f < features; ++f)
        fieldStats(tree.featureNames[f].c_str(), size, !tree.categorical(static_cast<long>(f)), true,
                   root.classFields[c * features + f]);
      out.endElem("Partition");
    }
    out.endElem("Extension");
  }
  for (size_t f = 0; f < features; ++f) {
    const VEKV6FieldDistribution& d = root.fields[f];
    out.startElem("UnivariateStats");
    out.writeAttr("field", tree.featureNames[f].c_str());
    writeCounts(out, top.recordCount);
    if (tree.categorical(static_cast<long>(f))) {
      out.startElem("DiscrStats");
      writeIntArray(out, d.counts, true);
      out.endElem("DiscrStats");
    } else {
      writeNumericInfo(out, d);
      out.startElem("ContStats");
      const double lower = tree.lower[f];
      // A tenth of the range, to match the ten counts the reader takes for a numeric field. Bounds
      // 0 and 50 give a step of 5, and interval 3 then runs from 15 to 20.
      const double step = (static_cast<double>(tree.upper[f]) - lower) * 0.1;
      // Each margin from the lower bound, so that no rounding piles up over the intervals.
      for (int i = 0; i < 10; ++i) {
        out.startElem("Interval");
        out.writeAttr("closure", "openClosed");
        out.writeAttr("leftMargin", lower + i * step);
        out.writeAttr("rightMargin", lower + (i + 1) * step);
        out.closeElemEmpty("Interval");
      }
      writeIntArray(out, d.counts, true);
      out.endElem("ContStats");
    }
    out.endElem("UnivariateStats");
  }
  out.endElem("ModelStats");
}

// block must be the one read for this node; nothing here can detect a mix-up, as a block carries
// no node number.
void Writer::partition(const VEKV6DistributionBlock& block, long node, const std::string& id) {
  const long size = tree.nodes[static_cast<size_t>(node)].recordCount;
  out.startElem("Extension");
  out.startElem("Partition");
  out.writeAttr("name", id.c_str());
  out.writeAttr("size", size);
  for (size_t f = 0; f < tree.featureNames.size(); ++f)
    fieldStats(tree.featureNames[f].c_str(), size, !tree.categorical(static_cast<long>(f)), false,
               block.fields[f]);
  out.endElem("Partition");
  out.endElem("Extension");
}

// The root and every second child hold True; a first child holds its parent's split.
void Writer::predicate(long node, long parent) {
  const VEKV6TreeNode* split = parent >= 0 ? &tree.nodes[static_cast<size_t>(parent)] : nullptr;
  // Children are told apart by index: only the one stored as first gets the condition. True on the
  // second child takes the records the first did not match, which works because the first child is
  // written before it.
  if (split == nullptr || split->first != node) {
    out.startElem("True");
    out.closeElemEmpty("True");
    return;
  }
  if (split->splitKind == 2) {
    out.startElem("SimplePredicate");
    out.writeAttr("field", split->splitField.c_str());
    out.writeAttr("operator", "lessThan");
    out.writeAttr("value", split->threshold);
    out.closeElemEmpty("SimplePredicate");
    return;
  }
  // The reader refuses a value set with fewer than one entry, so at least one predicate follows.
  // One value stands alone as an equal test; {"a", "b"} becomes two equal tests joined by or.
  const bool compound = split->values.size() > 1;
  if (compound) {
    out.startElem("CompoundPredicate");
    out.writeAttr("booleanOperator", "or");
  }
  for (const std::string& value : split->values) {
    out.startElem("SimplePredicate");
    out.writeAttr("field", split->splitField.c_str());
    out.writeAttr("operator", "equal");
    out.writeAttr("value", value.c_str());
    out.closeElemEmpty("SimplePredicate");
  }
  if (compound)
    out.endElem("CompoundPredicate");
}

// Walks the tree in preorder, visiting a node's frame once per stage. A root with two leaves
// yields the ids 1, 1.1 and 1.2. A null root means there are no distributions: the partitions are
// left out and the reader is not touched. A block that cannot be read ends the walk with elements
// still open, so the output counts only when the status is 0.
short Writer::nodes(VEKV6DistributionBlock* root) {
  struct Frame {
    long node;
    long parent;
    std::string id;
    int stage;  // 0: start the node, 1: its first child, 2: its second child, 3: end it
  };
  std::vector<Frame> stack{{0, -1, "1", 0}};
  // One block is enough for all nodes below the root: it is written out before the next is read,
  // and the reader clears it first.
  VEKV6DistributionBlock block;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const VEKV6TreeNode& node = tree.nodes[static_cast<size_t>(frame.node)];
    if (frame.stage == 0) {
      out.startElem("Node");
      out.writeAttr("score", node.label.c_str());
      out.writeAttr("recordCount", static_cast<long>(node.recordCount));
      if (root != nullptr) {
        // The blocks come in preorder, as the nodes are written; the root's was read already.
        if (frame.node != 0 && !vekV6ReadDistributionBlock(text, tree, false, false, block))
          return cannotRead(text);
        partition(frame.node == 0 ? *root : block, frame.node, frame.id);
      }
      // PMML fixes the order inside a Node: extensions, then the predicate, then the score
      // distributions, and child nodes after them.
      predicate(frame.node, frame.parent);
      if (tree.classification())
        for (size_t c = 0; c < tree.classNames.size(); ++c) {
          out.startElem("ScoreDistribution");
          out.writeAttr("value", tree.classNames[c].c_str());
          out.writeAttr("recordCount", static_cast<long>(node.classCounts[c]));
          out.closeElemEmpty("ScoreDistribution");
        }
      // A leaf has no first child and goes straight to its end tag. An inner node has both
      // children, since the reader fails on a tree that stops short.
      frame.stage = node.first >= 0 ? 1 : 3;
    } else if (frame.stage == 1 || frame.stage == 2) {
      const long child = frame.stage == 1 ? node.first : node.second;
      // Builds the child's frame completely before the push, because it copies from frame: the
      // first child of "1.2" gets "1.2.1".
      Frame next{child, frame.node, frame.id + (frame.stage == 1 ? ".1" : ".2"), 0};
      // Must come before the push, which may move the stack's storage and leave frame dangling.
      // When the child is popped, the parent resumes at its next stage.
      ++frame.stage;
      stack.push_back(std::move(next));  // frame is not used after this
    } else {
      out.endElem("Node");
      stack.pop_back();
    }
  }
  return 0;
}

// Looks for the distributions and reads the root's block before writing anything, because
// ModelStats comes ahead of the nodes and needs that block. The section is optional, so not
// finding it is an error only when the search stopped at an overlong line.
short Writer::write() {
  VEKV6DistributionBlock rootBlock;
  bool distributions = text.find(kV6DistributionSection);
  if (!distributions && text.tooLong())
    return cannotRead(text);
  if (distributions && !vekV6ReadDistributionBlock(text, tree, true, tree.classification(), rootBlock))
    return cannotRead(text);

  out.writeXMLdecl();
  out.startElem("PMML");
  out.writeAttr("version", "2.0");
  header();
  dataDictionary();
  out.startElem("TreeModel");
  out.writeAttr("modelName", tree.modelName.c_str());
  out.writeAttr("functionName", "classification");
  out.writeAttr("splitCharacteristic", "binarySplit");
  if (tree.mode != 0)
    out.writeAttr("x-type", "validation");
  extension();
  miningSchema();
  if (distributions)
    modelStats(rootBlock);
  // Continues reading at the second block, so it must follow the root's read with no other search
  // between them.
  if (const short rc = nodes(distributions ? &rootBlock : nullptr); rc < 0)
    return rc;
  out.endElem("TreeModel");
  out.endElem("PMML");
  out.flushPendingStuff(0);
  return out.getStatus() < 0 ? -2 : 0;
}

} // namespace

// The input is opened before the output is truncated, so a wrong input name leaves an existing
// output file as it was. Once the output is open its old content is gone, even if reading fails
// later.
short vekTreeClassConvertV6XML(const char* inputFile, const char* outputFile) {
  VEKV6TextReader text;
  if (!text.open(inputFile)) {
    raise(kMsgCannotOpen, inputFile != nullptr ? inputFile : "", kRoutine);
    return -2;
  }
  std::ofstream out(outputFile != nullptr ? outputFile : "", std::ios::binary | std::ios::trunc);
  if (!out) {
    raise(kMsgCannotOpen, outputFile != nullptr ? outputFile : "", kRoutine);
    return -2;
  }
  // The stream's default of six significant digits would cut 0.123456789 to 0.123457.
  out.precision(16);

  // The tree must be read first: it decides whether this is a classification tree, and the two
  // later readers depend on that. Each searches from the start of the file, so the order of the
  // sections in it does not matter.
  VEKV6Tree tree;
  bool missing = false;
  if (!vekV6ReadTree(text, tree, missing))
    return missing ? missingSection(text, kV6PrunedTreeSection) : cannotRead(text);
  if (!vekV6ReadResults(text, tree))
    return cannotRead(text);
  // Only a tree that predicts a number needs this section; it supplies the two errors that
  // extension() writes.
  if (!tree.classification() && !vekV6ReadTreeStats(text, tree, missing))
    return missing ? missingSection(text, kV6TreeStatsSection) : cannotRead(text);

  short rc = Writer(text, tree, out).write();
  out.flush();
  // A write error such as a full disk may show only at the flush. It is raised just when the
  // conversion itself succeeded, so an earlier failure keeps its own message.
  if (!out && rc == 0) {
    raise(kMsgCannotOpen, outputFile, kRoutine);
    rc = -2;
  }
  return rc;
}
