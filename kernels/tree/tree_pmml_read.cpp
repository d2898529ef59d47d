// Reading a decision-tree model from a PMML TreeModel document: whether the system wrote it and in
// which PMML version, the features (from the document or from the run), category values, numeric
// ranges, class values and costs, then the node tree, where a Node of k children becomes a chain
// of binary decisions. The system's own documents come back with their tests; the trees of other
// tools keep each decision as its predicate element. Everything a document states is checked
// before it is used as an index: a document can only be refused, never make the reader write
// outside the model.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "common/message.h"
#include "common/xml_ostream.h"
#include "kernels/tree/tree_classifier.h"
#include "kernels/tree/tree_dom.h"
#include "results/pmml_import.h"

namespace {

using xercesc::XMLString;

// The element first and its later siblings of the same name, by the value of one attribute; the
// first element of a value wins, as a scan from first would find it.
std::unordered_map<DOMString, DOM_Node> firstSiblingByAttribute(DOM_Node first, const DOMString& attribute) {
  std::unordered_map<DOMString, DOM_Node> byValue;
  for (DOM_Node node = first; node; node = vekTreeNextSiblingOfOwnName(node))
    byValue.emplace(vekTreeElementAttribute(node, attribute), node);
  return byValue;
}

short pmmlRaise(long number, const char* a1 = nullptr, const char* a2 = nullptr) {
  if (!VEKMsg::instanceExists())
    return -2;
  VEKMsg::exception(-2, VEK_COMP_KERNEL, number, a1, a2);
  return -2;
}

short refuse(const char* why) { return pmmlRaise(8670, why); }

bool isPmmlElement(DOM_Node node) { return node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE; }

// Every element of that name in the document, in document order.
std::vector<DOM_Node> elementsNamed(const VEKDOMDocument& doc, const XMLCh* name) {
  std::vector<DOM_Node> out;
  xercesc::DOMDocument* tree = doc.getDOMDocument().get();
  xercesc::DOMNodeList* list = tree ? tree->getElementsByTagName(name) : nullptr;
  const XMLSize_t n = list ? list->getLength() : 0;
  out.reserve(n);
  for (XMLSize_t i = 0; i < n; ++i)
    out.push_back(list->item(i));
  return out;
}

DOM_Node firstElementNamed(const VEKDOMDocument& doc, const XMLCh* name) {
  xercesc::DOMDocument* tree = doc.getDOMDocument().get();
  xercesc::DOMNodeList* list = tree ? tree->getElementsByTagName(name) : nullptr;
  return list && list->getLength() > 0 ? list->item(0) : nullptr;
}

std::string text(const DOMString& s, const VEKDOMDocument& doc) { return vekTreeDomToString(s, doc).c_str(); }

// The attribute converted through the document.
IString attribute(DOM_Node node, const char16_t* name, const VEKDOMDocument& doc) {
  return vekTreeDomToString(vekTreeElementAttribute(node, name), doc);
}

// The attribute as a C-form real: false when it is no number.
bool realAttribute(DOM_Node node, const char16_t* name, const VEKDOMDocument& doc, double& out) {
  int ok = 0;
  const VEKString text = attribute(node, name, doc);
  out = text.asRealC(ok);
  // PMML values are XML Schema doubles, for which "INF", "-INF" and "NaN" are numbers.
  return ok != 0 || vekXMLReadSpecialReal(std::string(text.c_str(), text.length()).c_str(), out);
}

// A record count: an integer, or a real as tools that write every number as a real give it ("30.0",
// "1.2E7"), or a count that is not whole, as weighted records give it ("2.5"), taken as the document
// states it; an absent attribute counts 0. False for a count no node can hold: a negative number, a
// text that is no finite number ("1e400", "NaN", "1,5"), which every confidence would be made of.
// A decimal count too small for a double ("1e-400") is 0, as any such number reads. Counts beyond
// 1e300 are held there, so that the sums of a node's counts stay finite; no document counts that many
// records, and below it every count keeps its share.
bool countOf(const IString& s, double& count) {
  count = 0.0;
  if (s.empty())
    return true;
  double v = 0.0;
  if (!vekPMMLDecimalNumber(s.c_str(), v) || v < 0.0)
    return false;
  constexpr double largest = 1e300;
  count = v > largest ? largest : v == 0.0 ? 0.0 : v;
  return true;
}

// The number a foreign simple predicate compares with, as the document writes it: false when the
// text is no finite number in the C form.
bool predicateValue(const IString& s, double& value) {
  int ok = 0;
  value = VEKString(s.c_str()).asRealC(ok);
  return ok != 0 && std::isfinite(value);
}

// The next sibling element of that name.
DOM_Node nextSiblingNamed(DOM_Node node, const XMLCh* name) {
  for (DOM_Node n = node ? node->getNextSibling() : nullptr; n; n = n->getNextSibling())
    if (isPmmlElement(n) && XMLString::equals(n->getNodeName(), name))
      return n;
  return nullptr;
}

// Deepest nesting of elements below a predicate element (0 for one without element children).
int nestingDepth(DOM_Node element, int limit) {
  struct Item {
    DOM_Node node;
    int depth;
  };
  std::vector<Item> pending{{element, 0}};
  int deepest = 0;
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    if (item.depth > deepest)
      deepest = item.depth;
    if (deepest > limit)
      return deepest;
    for (DOM_Node c = item.node->getFirstChild(); c; c = c->getNextSibling())
      if (isPmmlElement(c))
        pending.push_back({c, item.depth + 1});
  }
  return deepest;
}

// Kept predicates are evaluated recursively: nesting beyond this is refused when the tree is read.
constexpr int maxPredicateNesting = 200;

// The predicate element of a foreign Node that decides whether a row goes to it: the first of its
// kinds in this order; null when the Node has none.
DOM_Node keptPredicateOf(DOM_Node nodeElement, int versionCode) {
  const XMLCh* setPredicate = versionCode == 1 ? u"False" : u"SimpleSetPredicate";
  for (const XMLCh* name : {static_cast<const XMLCh*>(u"CompoundPredicate"), VEKDTreePredicateNames::simple(versionCode),
                            setPredicate, static_cast<const XMLCh*>(u"True"), static_cast<const XMLCh*>(u"False")})
    if (DOM_Node predicate = vekTreeFirstChildElement(nodeElement, name))
      return predicate;
  return nullptr;
}

// A document names a class in a few bytes (a Node score, a ScoreDistribution value), while the model
// keeps two class-by-class cost matrices and, in every node, three entries per class (read nodes and
// continuation nodes, and their copies for classifying). Models whose class tables would need more
// than the tree kernel's default memory limit are refused before anything is allocated for them.
constexpr double maxClassTableBytes = 134217728.0;

short refuseOversizedClassTables(const VEKDOMDocument& doc, int32_t classes) {
  xercesc::DOMDocument* tree = doc.getDOMDocument().get();
  xercesc::DOMNodeList* nodes = tree ? tree->getElementsByTagName(u"Node") : nullptr;
  const double c = classes > 0 ? classes : 0, nodeCount = nodes ? double(nodes->getLength()) : 0.0;
  // Per class a node holds a run count, a model count (a double: a document's counts need not be
  // whole) and a presence flag.
  const double perClass = double(sizeof(int32_t) + sizeof(double) + sizeof(char));
  const double bytes = 16.0 * c * c + 4.0 * perClass * c * nodeCount;
  if (bytes <= maxClassTableBytes)
    return 0;
  const std::string why = "its " + std::to_string(classes) + " classes need " + std::to_string(int64_t(bytes)) +
                          " bytes, more than the limit of " + std::to_string(int64_t(maxClassTableBytes));
  return refuse(why.c_str());
}

// The attribute that holds a ScoreDistribution's record count: x-recordCount where a cost matrix
// made recordCount the weighted costs; a document that states costs of 1.0 only carries no
// x-recordCount, and its recordCount holds the counts then.
DOMString countAttribute(DOM_Node scoreDistribution, bool costsGiven) {
  if (costsGiven && static_cast<xercesc::DOMElement*>(scoreDistribution)->hasAttribute(u"x-recordCount"))
    return vekTreeElementAttribute(scoreDistribution, u"x-recordCount");
  return vekTreeElementAttribute(scoreDistribution, u"recordCount");
}

// Whether an element of a Node (its predicate, within CompoundPredicates, or a ScoreDistribution) is
// one the tree reads: a Node of the TreeModel's node tree holds it, not an Extension or any other
// element.
bool belongsToTheTree(DOM_Node element) {
  DOM_Node at = element->getParentNode();
  while (vekTreeIsElement(at, u"CompoundPredicate"))
    at = at->getParentNode();
  if (!vekTreeIsElement(at, u"Node"))
    return false;
  while (vekTreeIsElement(at, u"Node"))
    at = at->getParentNode();
  return vekTreeIsElement(at, u"TreeModel");
}

// A record count of a ScoreDistribution that is no number of records would make every confidence
// of its node: the document is refused before its nodes are read.
short refuseCountsThatAreNone(const VEKDOMDocument& doc, bool costsGiven) {
  for (DOM_Node sd : elementsNamed(doc, u"ScoreDistribution")) {
    if (!belongsToTheTree(sd))
      continue;
    const IString count = vekTreeDomToString(countAttribute(sd, costsGiven), doc);
    // An attribute that is there but holds no text is no count either (an absent one counts 0).
    const auto* element = static_cast<xercesc::DOMElement*>(sd);
    const bool stated = element->hasAttribute(u"recordCount") || element->hasAttribute(u"x-recordCount");
    const std::string counted(count.c_str());
    const bool blank = counted.find_first_not_of(" \t\r\n") == std::string::npos;
    double ignored = 0.0;
    if (!(blank && stated) && countOf(count, ignored))
      continue;
    const std::string why = "the ScoreDistribution of the class " + text(vekTreeElementAttribute(sd, u"value"), doc) +
                            " has the record count " + count.c_str() + ", which is not a number of records";
    return refuse(why.c_str());
  }
  // A Node's own record count is refused by the same rule: a document whose counts are no numbers
  // of records is no tree to be read, whichever element states them.
  for (DOM_Node node : elementsNamed(doc, u"Node")) {
    DOM_Node at = node;
    while (vekTreeIsElement(at, u"Node"))
      at = at->getParentNode();
    const auto* element = static_cast<xercesc::DOMElement*>(node);
    if (!vekTreeIsElement(at, u"TreeModel") || !element->hasAttribute(u"recordCount"))
      continue;
    const IString count = vekTreeDomToString(vekTreeElementAttribute(node, u"recordCount"), doc);
    const std::string counted(count.c_str());
    double ignored = 0.0;
    if (counted.find_first_not_of(" \t\r\n") != std::string::npos && countOf(count, ignored))
      continue;
    const std::string why = "the Node " + text(vekTreeElementAttribute(node, u"id"), doc) + " has the record count " +
                            counted + ", which is not a number of records";
    return refuse(why.c_str());
  }
  return 0;
}

} // namespace

// ---- predicates ---------------------------------------------------------------------------------------

relationType relMapping(const XMLCh* t) {
  static const char16_t* const texts[] = {u"equal", u"notEqual", u"lessThan", u"lessOrEqual", u"greaterThan",
                                          u"greaterOrEqual"};
  for (int i = 0; t && i < 6; ++i)
    if (XMLString::equals(t, texts[i]))
      return static_cast<relationType>(i);
  return relUnknown;
}

relationType relMapping(const DOMString& t) { return relMapping(t.c_str()); }

FeatureDOMList::FeatureDOMList(int32_t capacity, const DOMString& initialName)
    : names(std::make_unique<VEKDTreeArray<DOMString>>(initialName, capacity)) {}

int32_t FeatureDOMList::getIndex(const XMLCh* name) {
  if (!name)
    return -1;
  if (cachedIndex >= 0 && XMLString::equals(cachedName.c_str(), name))
    return cachedIndex;
  const auto found = indexOfName.find(DOMString(name));
  if (found != indexOfName.end()) {
    cachedName = found->first;
    cachedIndex = found->second;
    return cachedIndex;
  }
  return -1;
}

int32_t FeatureDOMList::getIndex(const DOMString& name) { return getIndex(name.c_str()); }

void FeatureDOMList::add(const DOMString& name) {
  if (names->append(name) < 0)
    return;
  indexOfName.emplace(name, names->size() - 1);
  cachedName = name;
  cachedIndex = names->size() - 1;
}

const XMLCh* VEKDTreePredicateNames::simple(int versionCode) {
  return versionCode == 1 ? u"Predicate" : u"SimplePredicate";
}

const XMLCh* VEKDTreePredicateNames::surrogate(int versionCode) { return versionCode == 1 ? u"cascade" : u"surrogate"; }

bool vekTreeIsElement(DOM_Node node, const XMLCh* name) {
  return isPmmlElement(node) && XMLString::equals(node->getNodeName(), name);
}

bool vekTreeIsSetPredicate(DOM_Node node, int versionCode) {
  return versionCode != 1 && vekTreeIsElement(node, u"SimpleSetPredicate");
}

short vekTreeReadSetPredicate(DOM_Node element, const VEKDOMDocument& doc, VEKDTreeValueSet& set) {
  const DOMString op = vekTreeElementAttribute(element, u"booleanOperator");
  if (op != u"isIn" && op != u"isNotIn")
    return pmmlRaise(8650, text(vekTreeElementAttribute(element, u"field"), doc).c_str(), text(op, doc).c_str());
  set.isIn = op == u"isIn";
  set.values.clear();
  VEKArray<VEKString>* read = nullptr;
  const short rc = doc.getContentArray(vekTreeFirstChildElement(element, u"Array"), read, VEKString());
  const std::unique_ptr<VEKArray<VEKString>> values(read);
  if (rc < 0 || !values)
    return refuse("a set predicate has no Array of values that can be read");
  set.values.reserve(static_cast<size_t>(values->count));
  for (int32_t i = 0; i < values->count; ++i)
    set.values.emplace_back(values->items[i].c_str(), values->items[i].length());
  return 0;
}

int vekTreeCompoundOperator(DOM_Node element, int versionCode) {
  const XMLCh* op = static_cast<xercesc::DOMElement*>(element)->getAttribute(u"booleanOperator");
  if (XMLString::equals(op, u"and"))
    return 1;
  if (XMLString::equals(op, u"xor"))
    return 2;
  if (XMLString::equals(op, VEKDTreePredicateNames::surrogate(versionCode)))
    return 3;
  return 0;
}

// ---- document kind ------------------------------------------------------------------------------------

short VEKDTreeClassifier::checkPMMLOrigin(const VEKDOMDocument& doc) {
  foreignPMML = 1;
  DOM_Node header = firstElementNamed(doc, u"Header");
  if (!header)
    return 0;
  const std::string copyright = text(vekTreeElementAttribute(header, u"copyright"), doc);
  const char* prefix = VEKDResult::COPYRIGHT_NOTICE;
  if (copyright.compare(0, std::strlen(prefix), prefix) == 0)
    foreignPMML = 0;
  return 0;
}

short VEKDTreeClassifier::checkPMMLVersion(const VEKDOMDocument& doc) {
  DOM_Node pmml = firstElementNamed(doc, u"PMML");
  pmmlVersion = pmml && vekTreeElementAttribute(pmml, u"version") == u"1.1" ? 1 : 2;
  global->pmmlReaderWord = pmmlVersion;
  return 0;
}

// ---- the whole model ------------------------------------------------------------------------------------

short VEKDTreeClassifier::readTreeXML(const VEKDOMDocument& given, int& hasScoreDistributions, int readFields) {
  // Documents whose PMML elements carry a namespace prefix read like those in the default one.
  VEKDOMDocument doc = given;
  vekPMMLUseLocalNames(doc);
  checkPMMLOrigin(doc);
  checkPMMLVersion(doc);
  short rc = 0;
  if (readFields)
    rc = readFieldsXML(doc);
  else if (foreignPMML)
    rc = pmmlRaise(8668);
  else if (pmmlVersion == 1)
    rc = pmmlRaise(8669);
  if (rc == 0) {
    if (foreignPMML) {
      rc = readPredicateValuesXML(doc);
    } else if (pmmlVersion == 2) {
      rc = readCategoryValuesXML(doc);
      if (rc == 0)
        rc = readFieldRangesXML(doc);
    }
    if (rc == 0 && (foreignPMML || pmmlVersion == 1))
      rc = readClassValuesXML(doc);
  }
  if (const short sized = refuseOversizedClassTables(doc, numberOfClasses))
    return rc != 0 ? rc : sized;
  readCostMatrix();
  readCostMatrixXML(doc);
  if (rc == 0)
    rc = refuseCountsThatAreNone(doc, global->costsGiven != 0);
  if (rc != 0)
    return rc;
  if (!features || numberOfInputFeatures < 0 || numberOfInputFeatures >= features->size())
    return refuse("the model has no class field");

  DOM_Node treeModel = vekTreeFirstChildElement(doc.getDocumentElement(), u"TreeModel");
  DOM_Node rootElement = vekTreeFirstChildElement(treeModel, u"Node");
  if (!rootElement)
    return refuse(treeModel ? "the TreeModel has no Node" : "the document has no TreeModel");
  delete root;
  root = nullptr; // a failed allocation below must not leave the deleted tree to be deleted again
  root = new VEKDTreeNodeCl(numberOfClasses, numberOfInputFeatures, global);
  root->depth = 0;
  global->featureIndexOfName.clear();
  for (int32_t i = features->size() - 1; i >= 0; --i) // the first feature of a name wins
    if ((*features)[i])
      global->featureIndexOfName[(*features)[i]->name().c_str()] = i;
  rc = root->readNodeXML(rootElement, vekTreeFirstChildElement(rootElement, u"Node"), *features, 0, 0, foreignPMML, doc,
                         hasScoreDistributions);
  global->featureIndexOfName.clear();
  if (rc < 0) {
    pmmlRaise(8660);
    return rc;
  }
  return 0;
}

short VEKDTreeClassifier::readFieldsXML(const VEKDOMDocument& doc) {
  struct Entry {
    DOMString name;
    int type;
  };
  std::vector<Entry> dictionary;
  std::unordered_map<DOMString, size_t> dictionaryIndex; // the first field of each name
  for (DOM_Node field : elementsNamed(doc, u"DataField")) {
    const DOMString name = vekTreeElementAttribute(field, u"name");
    const DOMString optype = vekTreeElementAttribute(field, u"optype");
    int type = -1;
    if (optype == u"continuous")
      type = 0;
    else if (optype == u"ordinal" || optype == u"categorical")
      type = 1;
    if (type < 0)
      return pmmlRaise(8657, text(name, doc).c_str(), text(optype, doc).c_str());
    dictionaryIndex.emplace(name, dictionary.size());
    dictionary.push_back({name, type});
  }
  const std::vector<DOM_Node> miningFields = elementsNamed(doc, u"MiningField");
  deleteFeatures();
  features = new VEKDTreeFeatureArray(nullptr, static_cast<int32_t>(miningFields.size()));
  std::unique_ptr<VEKDTreeFeature> classFeature;
  bool predictedSeen = false;
  short rc = 0;
  for (DOM_Node mf : miningFields) {
    const DOMString name = vekTreeElementAttribute(mf, u"name");
    const DOMString usage = vekTreeElementAttribute(mf, u"usageType");
    // PMML 4.3 renamed the usage "predicted" to "target"; models of other tools use either.
    const bool predicted = usage == u"predicted" || usage == u"target";
    if (predicted && predictedSeen) {
      rc = pmmlRaise(8652);
      break;
    }
    predictedSeen = predictedSeen || predicted;
    const auto found = dictionaryIndex.find(name);
    const Entry* entry = found != dictionaryIndex.end() ? &dictionary[found->second] : nullptr;
    if (!entry) {
      rc = pmmlRaise(8664, text(name, doc).c_str());
      continue;
    }
    if (rc != 0 || usage == u"supplementary")
      continue;
    const IString featureName = vekTreeDomToString(name, doc);
    if (predicted) {
      global->classification = entry->type == 1 ? 1 : 0;
      global->regression = entry->type == 1 ? 0 : 1;
      classFeature = vekTreeNewFeature(featureName, entry->type == 1 ? 2 : 3);
    } else if ((rc = appendFeature(vekTreeNewFeature(featureName, entry->type == 1 ? 1 : 0))) < 0) {
      break;
    }
  }
  if (rc != 0)
    return rc;
  for (int32_t i = 0; i < features->size(); ++i) {
    (*features)[i]->setFeatureNumber(i);
    (*features)[i]->setSecondFeatureNumber(i);
    (*features)[i]->setFactor(1.0f);
  }
  if (!classFeature)
    return pmmlRaise(8659);
  if (appendFeature(std::move(classFeature)) < 0)
    return -2;
  numberOfInputFeatures = features->size() - 1;
  if (foreignPMML) {
    delete featureNames;
    featureNames = new FeatureDOMList(features->size(), DOMString());
    for (int32_t i = 0; i < features->size(); ++i)
      featureNames->add(vekTreeStringToDom((*features)[i]->name(), doc));
  }
  return 0;
}

short VEKDTreeClassifier::readPredicateValuesXML(const VEKDOMDocument& doc) {
  if (!featureNames)
    return refuse("the fields of the model are not known");
  // Only the predicates of the node tree are the model's: those of an Extension (or anywhere else)
  // are passed over, whatever fields they name.
  for (DOM_Node p : elementsNamed(doc, VEKDTreePredicateNames::simple(pmmlVersion))) {
    if (!belongsToTheTree(p))
      continue;
    const DOMString field = vekTreeElementAttribute(p, u"field");
    const int32_t index = featureNames->getIndex(field);
    if (index < 0)
      return pmmlRaise(8665, text(field, doc).c_str());
    auto* feature = dynamic_cast<VEKDTreeCategFtr*>((*features)[index]);
    const IString value = attribute(p, u"value", doc);
    if (feature && feature->type() == 1) {
      feature->categoryTable().convert(value.c_str(), false);
      continue;
    }
    // A numeric input compared with a text that is no finite number fails every row that holds a
    // value: such a model is refused now, with the message its scoring would give.
    double number = 0.0;
    if ((*features)[index] && (*features)[index]->type() == 0 && !predicateValue(value, number))
      return pmmlRaise(8663, text(field, doc).c_str(), value.c_str());
  }
  if (pmmlVersion == 1)
    return 0;
  // A set predicate is read once here to be checked; its values become categories, so that a row
  // holding one of them is a known value when it is scored.
  for (DOM_Node p : elementsNamed(doc, u"SimpleSetPredicate")) {
    if (!belongsToTheTree(p))
      continue;
    const DOMString field = vekTreeElementAttribute(p, u"field");
    const int32_t index = featureNames->getIndex(field);
    if (index < 0)
      return pmmlRaise(8665, text(field, doc).c_str());
    VEKDTreeValueSet set;
    if (const short rc = vekTreeReadSetPredicate(p, doc, set))
      return rc;
    auto* feature = dynamic_cast<VEKDTreeCategFtr*>((*features)[index]);
    if (feature && feature->type() == 1)
      for (const std::string& value : set.values)
        feature->categoryTable().convert(value.c_str(), false);
  }
  return 0;
}

short VEKDTreeClassifier::readCategoryValuesXML(const VEKDOMDocument& doc) {
  numberOfClasses = 1;
  DOM_Node dictionary = vekTreeFirstChildElement(firstElementNamed(doc, u"PMML"), u"DataDictionary");
  const std::unordered_map<DOMString, DOM_Node> fieldOfName =
      firstSiblingByAttribute(vekTreeFirstChildElement(dictionary, u"DataField"), u"name");
  for (int32_t i = 0; features && i < features->size(); ++i) {
    auto* feature = dynamic_cast<VEKDTreeCategFtr*>((*features)[i]);
    if (!feature || (feature->type() != 1 && feature->type() != 2))
      continue;
    const auto found = fieldOfName.find(vekTreeStringToDom(feature->name(), doc));
    DOM_Node field = found != fieldOfName.end() ? found->second : nullptr;
    if (!field)
      return pmmlRaise(8664, feature->name().c_str());
    for (DOM_Node value = vekTreeFirstChildElement(field, u"Value"); value; value = vekTreeNextSiblingOfOwnName(value))
      feature->categoryTable().convert(attribute(value, u"value", doc).c_str(), false);
    if (feature->type() == 2)
      numberOfClasses = feature->size();
  }
  global->classCount = numberOfClasses;
  return 0;
}

short VEKDTreeClassifier::readFieldRangesXML(const VEKDOMDocument& doc) {
  if (!global->distributions)
    return 0;
  global->distributions = 0;
  DOM_Node stats = vekTreeFirstChildElement(firstElementNamed(doc, u"PMML"), u"TreeModel");
  stats = vekTreeFirstChildElement(stats, u"ModelStats");
  DOM_Node first = vekTreeFirstChildElement(stats, u"UnivariateStats");
  if (!first)
    return 0;
  const std::unordered_map<DOMString, DOM_Node> statsOfField = firstSiblingByAttribute(first, u"field");
  for (int32_t i = 0; features && i < features->size(); ++i) {
    VEKDTreeFeature* feature = (*features)[i];
    if (feature->type() != 0 && feature->type() != 3)
      continue;
    const auto found = statsOfField.find(vekTreeStringToDom(feature->name(), doc));
    DOM_Node u = found != statsOfField.end() ? found->second : nullptr;
    DOM_Node info = vekTreeFirstChildElement(u, u"NumericInfo");
    double minimum = 0, maximum = 0;
    if (!info || !realAttribute(info, u"minimum", doc, minimum) || !realAttribute(info, u"maximum", doc, maximum))
      return 0;
    feature->setMin(minimum);
    feature->setMax(maximum);
  }
  global->distributions = 1;
  return 0;
}

short VEKDTreeClassifier::readClassValuesXML(const VEKDOMDocument& doc) {
  VEKDTreeHashTable* table = getCategoryTable(numberOfInputFeatures);
  if (global->classification && table) {
    table->addAttrValues(doc, u"Node", u"score");
    table->addAttrValues(doc, u"ScoreDistribution", u"value");
    numberOfClasses = table->size();
  } else {
    numberOfClasses = 1;
  }
  global->classCount = numberOfClasses;
  return 0;
}

short VEKDTreeClassifier::readCostMatrixXML(const VEKDOMDocument& doc) {
  if (foreignPMML || pmmlVersion != 2)
    return 0;
  DOM_Node node = firstElementNamed(doc, u"PMML");
  for (const char16_t* step : {u"TreeModel", u"Extension", u"X-TreeModelExtension", u"X-CostMatrix", u"Matrix"})
    node = vekTreeFirstChildElement(node, step);
  if (!node)
    return 0;
  VEKDTreeMatrix* costs = global->costMatrix;
  VEKDTreeMatrix* stated = global->statedCostMatrix;
  const int32_t n = costs ? costs->rows() : 0;
  int32_t row = 0;
  for (DOM_Node array = vekTreeFirstChildElement(node, u"Array"); array; array = vekTreeNextSiblingOfOwnName(array)) {
    DOM_Node content = array->getFirstChild();
    while (content && content->getNodeType() != xercesc::DOMNode::TEXT_NODE)
      content = content->getNextSibling();
    if (!content)
      continue;
    const std::string words = text(DOMString(content->getNodeValue()), doc);
    size_t at = 0;
    for (int32_t c = 0;; ++c) {
      at = words.find_first_not_of(" \t\r\n", at);
      if (at == std::string::npos)
        break;
      const size_t end = words.find_first_of(" \t\r\n", at);
      const std::string word = words.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end;
      int ok = 0;
      // Cells beyond the class-by-class matrices are ignored.
      const double value = VEKString(word.c_str()).asRealC(ok);
      if (row < n && c < n)
        costs->val(row, c) = stated->val(row, c) = value;
      if (end == std::string::npos)
        break;
    }
    ++row;
  }
  for (int32_t i = 0; i < n && i < numberOfClasses; ++i)
    costs->val(i, i) = stated->val(i, i) = 0.0;
  global->costsGiven = 1;
  global->nonUnitCosts = 0;
  return 0;
}

// ---- nodes --------------------------------------------------------------------------------------------

short VEKDTreeNodeCl::readNodeXML(DOM_Node element, DOM_Node firstChildNode, VEKDTreeFeatureArray& features,
                                  int readTest, int continuation, int foreign, const VEKDOMDocument& doc,
                                  int& hasScoreDistributions) {
  if (depth > maxDepth)
    return refuse("the nodes are nested too deeply");
  const IString score = attribute(element, u"score", doc);
  if (score.empty())
    return pmmlRaise(8654);
  auto* classFeature = dynamic_cast<VEKDTreeCategFtr*>(features[classFieldIndex]);
  const bool categorical = global->classification && classFeature;
  if (categorical) {
    const int32_t index = classFeature->categoryTable().convert(score.c_str(), false);
    // A score that is no class value of the model has no count slot.
    if (index < 0 || index >= numberOfClasses)
      return refuse("a node's score is not a class value of the model");
    label = static_cast<float>(index);
  } else {
    // A regression score is a finite number the node's float holds; "abc", NaN or infinity is none.
    int ok = 0;
    const double value = VEKString(score.c_str()).asRealC(ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > FLT_MAX)
      return refuse("a node's score is not a finite number");
    label = static_cast<float>(value);
  }
  recordCount = 0;
  if (!categorical) {
    sumOfValues = 0.0;
    sumOfSquares = 0.0;
  } else if (continuation) {
    setDistributionFromParent(foreign != 0);
  } else if (DOM_Node sd = vekTreeFirstChildElement(element, u"ScoreDistribution")) {
    if (const short counted = readScoreDistributionXML(sd, classFeature->categoryTable(), doc))
      return counted;
  } else {
    hasScoreDistributions = 0;
    setDistributionFromScore(static_cast<int32_t>(label));
  }
  short rc = 0;
  if (readTest && parent)
    rc = foreign ? parent->findPredicateXML(element, features) : parent->readPredicateXML(element, features, doc);
  if (rc != 0)
    return rc;
  if (!firstChildNode) {
    _numChildren = 0;
    return 0;
  }
  DOM_Node second = nextSiblingNamed(firstChildNode, u"Node");
  // A row goes to the first child of a foreign Node whose predicate holds; when none holds, or one
  // before it is unknown, it stays at the Node. So every child's predicate is tested, the last one's
  // too: the continuation node of the last child sends a row that fails it nowhere (no second
  // child), and the row ends there, with the Node's own score and counts. Only a last child whose
  // predicate is True takes whatever is left without a test, as the children of own trees do.
  const bool lastOfChain = !second && foreign && continuation;
  if (!second && !lastOfChain)
    return pmmlRaise(8656);
  makeChildren();
  for (int slot = 0; slot < (lastOfChain ? 1 : 2); ++slot) {
    auto* child = new VEKDTreeNodeCl(numberOfClasses, classFieldIndex, global);
    child->depth = depth + 1;
    child->parent = this;
    _children[slot] = child;
  }
  rc = _children[0]->readNodeXML(firstChildNode, vekTreeFirstChildElement(firstChildNode, u"Node"), features, 1, 0,
                                 foreign, doc, hasScoreDistributions);
  if (rc < 0 || lastOfChain)
    return rc;
  const bool testedLast = foreign && !vekTreeIsElement(keptPredicateOf(second, global->pmmlReaderWord), u"True");
  if (!nextSiblingNamed(second, u"Node") && !testedLast)
    return _children[1]->readNodeXML(second, vekTreeFirstChildElement(second, u"Node"), features, 0, 0, foreign, doc,
                                     hasScoreDistributions);
  return _children[1]->readNodeXML(element, second, features, 0, 1, foreign, doc, hasScoreDistributions);
}

short VEKDTreeNodeCl::readScoreDistributionXML(DOM_Node first, const VEKDTreeHashTable& classTable,
                                               const VEKDOMDocument& doc) {
  const bool costs = global->costsGiven != 0;
  for (int32_t i = 0; i < numberOfClasses; ++i) {
    classCounts[i] = 0;
    secondClassCounts[i] = 0.0;
    classPresent[i] = 1;
  }
  for (DOM_Node sd = first; sd; sd = nextSiblingNamed(sd, u"ScoreDistribution")) {
    const int32_t index = classTable.lookup(attribute(sd, u"value", doc).c_str());
    // A value that is no class of the model has no count slot: the element is skipped.
    if (index < 0 || index >= numberOfClasses)
      continue;
    // The model's reading refused the counts that are none.
    countOf(vekTreeDomToString(countAttribute(sd, costs), doc), secondClassCounts[index]);
  }
  return 0;
}

void VEKDTreeNodeCl::setDistributionFromScore(int32_t scoreIndex) {
  for (int32_t i = 0; i < numberOfClasses; ++i) {
    classCounts[i] = 0;
    secondClassCounts[i] = 0;
    classPresent[i] = 1;
  }
  if (scoreIndex >= 0 && scoreIndex < numberOfClasses)
    secondClassCounts[scoreIndex] = 1;
}

void VEKDTreeNodeCl::setDistributionFromParent(bool asParent) {
  // A continuation node of a foreign tree stands for its Node: a row that ends there ends at the
  // Node, with the Node's counts.
  const VEKDTreeNodeCl* first = parent && parent->_children && !asParent ? parent->_children[0] : nullptr;
  for (int32_t i = 0; i < numberOfClasses; ++i) {
    classCounts[i] = 0;
    secondClassCounts[i] = parent ? parent->secondClassCounts[i] - (first ? first->secondClassCounts[i] : 0.0) : 0.0;
    classPresent[i] = 1;
  }
}

short VEKDTreeNodeCl::readPredicateXML(DOM_Node childElement, VEKDTreeFeatureArray& features,
                                       const VEKDOMDocument& doc) {
  const int versionCode = global->pmmlReaderWord;
  const XMLCh* predicateName = VEKDTreePredicateNames::simple(versionCode);
  DOM_Node first = nullptr;
  if (DOM_Node compound = vekTreeFirstChildElement(childElement, u"CompoundPredicate")) {
    const DOMString op = vekTreeElementAttribute(compound, u"booleanOperator");
    if (op != u"or")
      return pmmlRaise(8644, text(op, doc).c_str(), "CompoundPredicate");
    first = vekTreeFirstChildElement(compound, predicateName);
  } else {
    first = vekTreeFirstChildElement(childElement, predicateName);
  }
  if (!first)
    return pmmlRaise(8645);
  const DOMString field = vekTreeElementAttribute(first, u"field");
  const IString fieldText = vekTreeDomToString(field, doc);
  const auto hint = global->featureIndexOfName.find(fieldText.c_str());
  const bool hinted = hint != global->featureIndexOfName.end() && hint->second < features.size() &&
                      features[hint->second] &&
                      std::strcmp(features[hint->second]->name().c_str(), fieldText.c_str()) == 0;
  const int index = hinted ? hint->second : vekFindFeatureIndex(features, fieldText);
  if (index < 0)
    return pmmlRaise(8405, fieldText.c_str(), "2");
  VEKDTreeFeature* feature = features[index];
  const std::string nameText = text(DOMString(predicateName), doc);
  delete test;
  test = nullptr;
  if (feature->type() == 0) {
    if (nextSiblingNamed(first, predicateName))
      return pmmlRaise(8646, fieldText.c_str(), nameText.c_str());
    const DOMString op = vekTreeElementAttribute(first, u"operator");
    if (op != u"lessThan")
      return pmmlRaise(8647, fieldText.c_str(), text(op, doc).c_str());
    double threshold = 0;
    if (!realAttribute(first, u"value", doc, threshold))
      return pmmlRaise(8648, fieldText.c_str(), attribute(first, u"value", doc).c_str());
    test = new VEKDTreeTestCondition(*feature, static_cast<float>(threshold));
    return 0;
  }
  auto* categorical = dynamic_cast<VEKDTreeCategFtr*>(feature);
  if (feature->type() != 1 || !categorical)
    return 0;
  VEKDTreeSet set(20);
  for (DOM_Node p = first; p; p = nextSiblingNamed(p, predicateName)) {
    const DOMString other = vekTreeElementAttribute(p, u"field");
    if (other != field)
      return pmmlRaise(8649, fieldText.c_str(), text(other, doc).c_str());
    const DOMString op = vekTreeElementAttribute(p, u"operator");
    if (op != u"equal")
      return pmmlRaise(8650, fieldText.c_str(), text(op, doc).c_str());
    set.append(categorical->categoryTable().convert(attribute(p, u"value", doc).c_str(), false));
  }
  test = new VEKDTreeTestCondition(*feature, set);
  return 0;
}

short VEKDTreeNodeCl::findPredicateXML(DOM_Node childElement, VEKDTreeFeatureArray&) {
  predicate = keptPredicateOf(childElement, global->pmmlReaderWord);
  if (!predicate)
    return pmmlRaise(8645);
  if (nestingDepth(predicate, maxPredicateNesting) > maxPredicateNesting) {
    predicate = nullptr;
    return refuse("a predicate is nested too deeply");
  }
  return 0;
}
