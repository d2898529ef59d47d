// The import of a ClusteringModel document into a clustering result, as scoring a stored clustering
// model needs it: the common sections, the model attributes, the comparison measure, the clustering
// fields (weights, distance units, weighting types, qualities, value comparison matrices) and the
// clusters with their statistics, qualities and, in the system's own documents, their final-pass
// twins and per-field qualities. Cluster similarities, centre fields and centres are not read, but
// the numbers of centre fields and centres are held to the rule of every number of the document: a
// text that is no decimal number or a number that is not finite refuses it (2537), whether an apply
// uses the number at once, late or never.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/message.h"
#include "fields/numeric_field.h"
#include "results/clustering_result.h"
#include "results/pmml_import.h"
#include "results/similarity_matrix.h"

using namespace xercesc;

namespace {

// The answer steers three later checks: which comparison measure is expected, which compare
// functions a field may name, and whether a missing ClusteringField refuses the model.
// setResultType must therefore have run first.
bool isDemographic(VEK_ResultType t) { return t >= 10 && t <= 12; }

// Stores value at position p of the array (created with its default on first use): values from p on
// move up one place; a position beyond the end extends the array with the default.
template <class T>
void storeAt(std::unique_ptr<VEKArray<T>>& array, long p, T value, T defaultValue, long capacity) {
  // The capacity matters only when the array is created. Storing 3.0 at position 2 of a missing
  // array with the default 1.0 gives 1.0, 1.0, 3.0.
  if (!array)
    array = std::make_unique<VEKArray<T>>(defaultValue, capacity);
  array->insertAt(p, value);
}

// Counts the fields before a list position that are not supplementary, which is also the position
// of an active field among the active ones. With active, supplementary, active, a call with before
// 2 gives 1, the place of the third field, and one with 3 gives the total 2. Null indicators give
// 0.
long activeCount(const VEKArray<long>* indicators, long before) {
  long n = 0;
  for (long i = 0; indicators && i < before && i < indicators->count; ++i)
    if (indicators->items[i] != VEK_USAGE_SUPPLEMENTARY)
      ++n;
  return n;
}

// The weighting-type code of an x-weightingType text; 0 for other texts.
VEK_WeightingType weightingTypeOf(const std::string& text) {
  for (long code = VEK_WT_INFO; code <= VEK_WT_COMP_PROB; ++code)
    if (text == weightingTypeText(code))
      return static_cast<VEK_WeightingType>(code);
  return VEK_WT_NONE;
}

using PartitionStatistics = VEKPMMLPartitionStatistics;

} // namespace

short VEKDClusteringResult::loadResults(VEKDMemData pmml, const VEKLangContext* context) {
  VEKDOMDocument document;
  short parsed = VEKDOMDocument::parseDocumentReadOnly(pmml, context, document);
  if (parsed < 0)
    return parsed;
  short rc = loadResults(document);
  // Warnings are positive, so the larger value keeps a parse warning: parsed 1 and rc 0 give 1. A
  // negative rc is returned alone, since the larger value would hide it.
  return rc < 0 ? rc : std::max(rc, parsed);
}

short VEKDClusteringResult::loadResults(VEKDOMDocument document) {
  // The partitions are the clusters: emptying the result frees them, so the lists go first; the
  // clustering members start afresh as well, so that a second import does not extend the first.
  clusters.reset();
  finalPassClusters.reset();
  resetForPMML();
  quality = 0.0;
  defaultCompareFunction.reset();
  for (auto* member : {&discrFieldWeights, &contFieldWeights, &discrFieldDistanceUnits, &contFieldDistanceUnits,
                       &discrFieldCondorcetValues, &contFieldCondorcetValues})
    member->reset();
  discrValueWeightingTypes.reset();
  contValueWeightingTypes.reset();
  // comparisonMatrices holds bare pointers to matrices that importedMatrices keeps alive, so the
  // pointer list goes before their owners.
  comparisonMatrices.reset();
  importedMatrices.clear();
  clusterSimilarities = VEKMatrix<double>();
  nbOfPasses = 0;
  setAndManageCenterFields(nullptr);
  // A clustering document's numbers are read by the one rule, whichever of them an apply uses.
  ivStrictNumbers = true;

  vekPMMLUseLocalNames(document);
  VEKPMMLStatus step;
  short& status = step.status;
  DOM_Node header = document.getUniqueElementByTagName("Header");
  if (!header)
    return vekReportMissingElement(-2, nullptr, "Header");
  if (!step(readHeaderXML(document, header)))
    return status;
  if (!ivOwnApplication)
    setApplicationVersion(8.0);
  DOM_Node task = nullptr;
  document.getNextElementSiblingWithName(header, "MiningBuildTask", task);
  if (task && !step(readMiningBuildTaskXML(document, task)))
    return status;
  DOM_Node dictionary = document.getUniqueElementByTagName("DataDictionary");
  if (!dictionary)
    return vekReportMissingElement(-2, nullptr, "DataDictionary");
  if (!step(readDataDictionaryXML(document, dictionary)))
    return status;
  DOM_Node model = vekPMMLChild(document, document.getDocumentElement(), "ClusteringModel");
  if (!model)
    return vekReportMissingElement(-2, nullptr, "ClusteringModel");
  // The model class fixes the result type, on which the comparison measure and the field checks
  // below depend, so another or missing text refuses the document instead of choosing a default.
  std::optional<std::string> modelClass = vekPMMLText(document, model, "modelClass");
  if (modelClass && *modelClass == "distributionBased")
    setResultType(VEK_RT_DEMOGRAPHIC_CLUSTERING);
  else if (modelClass && *modelClass == "centerBased")
    setResultType(VEK_RT_NEURAL_CLUSTERING);
  else
    return vekPMMLRaise(-2, 2531, "modelClass", "ClusteringModel");
  long numberOfClusters = 0;
  bool present = false;
  if (short rc = vekPMMLWholeNumber(document, model, "numberOfClusters", numberOfClusters, &present); rc < 0)
    return rc;
  if (!present)
    return vekPMMLRaise(-2, 2531, "numberOfClusters", "ClusteringModel");
  // The number of Cluster elements, which the functions on a stored model answer from this one.
  if (numberOfClusters < 1)
    return vekPMMLRaise(-2, 2537, vekPMMLText(document, model, "numberOfClusters")->c_str(), "numberOfClusters");
  // With numberOfClusters 3, two Cluster elements raise 1827. A model with none passes here,
  // because readClusters later reports the missing Cluster by name.
  if (const size_t held = vekPMMLChildren(document, model, "Cluster").size();
      held > 0 && held != static_cast<size_t>(numberOfClusters))
    return vekPMMLRaise(-2, 1827);
  std::optional<std::string> modelName = vekPMMLText(document, model, "modelName");
  updateName(modelName ? modelName->c_str() : nullptr);
  if (ivPMMLVersion >= 2.0) {
    std::optional<std::string> function = vekPMMLText(document, model, "functionName");
    if (!function)
      return vekPMMLRaise(-2, 2531, "functionName", "ClusteringModel");
    if (*function != "clustering")
      return vekPMMLRaise(-2, 2537, function->c_str(), "functionName");
  }
  if (short rc = vekPMMLNumber(document, model, "x-quality", quality); rc < 0)
    return rc;
  DOM_Node schema = vekPMMLChild(document, model, "MiningSchema");
  if (!schema)
    return vekReportMissingElement(-2, nullptr, "MiningSchema");
  if (!step(readMiningSchemaXML(document, schema)))
    return status;
  DOM_Node stats = vekPMMLChild(document, model, "ModelStats");
  // Missing statistics give a warning, which lets the import go on; a negative status from reading
  // them ends it.
  if (!step(stats ? readModelStatsXML(document, stats) : vekReportMissingElement(1, nullptr, "ModelStats")))
    return status;
  // The order matters: the measure supplies the default compare function that the fields fall back
  // on, and the fields are looked up by name among those the dictionary and schema have set up.
  if (!step(readComparisonMeasure(document, model)) || !step(readClusteringFields(document, model)))
    return status;
  // The centre fields are not read, but their numbers are numbers of the model all the same.
  for (DOM_Node point : vekPMMLDescendants(document, model, "LinearNorm")) {
    double unused = 0;
    if (!step(vekPMMLNumber(document, point, "orig", unused)) || !step(vekPMMLNumber(document, point, "norm", unused)))
      return status;
  }
  step(readClusters(document, model));
  return status;
}

short VEKDClusteringResult::readComparisonMeasure(VEKDOMDocument document, PMMLNode model) {
  if (!vekPMMLHasTag(document, model, "ClusteringModel"))
    return -2;
  DOM_Node comparison = vekPMMLChild(document, model, "ComparisonMeasure");
  if (!comparison)
    return vekReportMissingElement(-2, nullptr, "ComparisonMeasure");
  std::optional<std::string> kind = vekPMMLText(document, comparison, "kind");
  if (!kind)
    return vekPMMLRaise(-2, 2531, "kind", "ComparisonMeasure");
  if (std::optional<std::string> function = vekPMMLText(document, comparison, "compareFunction"))
    defaultCompareFunction = function;
  // Extension elements may stand before the measure, so the first child of another name is taken.
  // When there is none, the message names cityBlock for either model class.
  DOM_Node measure = nullptr;
  document.getFirstElementChildNotNamed(comparison, "Extension", measure);
  if (!measure)
    return vekReportMissingElement(-2, nullptr, "cityBlock");
  const bool demographic = isDemographic(getResultType());
  const char* expectedKind = demographic ? "similarity" : "distance";
  const char* expectedMeasure = demographic ? "cityBlock" : "squaredEuclidean";
  // A mismatch is a warning, and the import goes on with the type taken from modelClass. Both
  // tests run: a centerBased model with similarity and cityBlock raises 2505 and 2506, and the
  // status of the second is returned.
  short rc = 0;
  if (*kind != expectedKind)
    rc = vekPMMLRaise(1, 2505, kind->c_str(), demographic ? "distributionBased" : "centerBased", expectedKind);
  const std::string tag = vekPMMLTagName(document, measure);
  if (tag != expectedMeasure)
    rc = vekPMMLRaise(1, 2506, tag.c_str(), expectedMeasure);
  return rc;
}

short VEKDClusteringResult::readClusteringFields(VEKDOMDocument document, PMMLNode model) {
  if (!vekPMMLHasTag(document, model, "ClusteringModel"))
    return -2;
  const VEKArray<VEKField*>* categorical = getCategoricalFields();
  const VEKArray<VEKNumericField*>* numeric = getNumericFields();
  const VEKArray<long>* categoricalIndicators = getCategoricalIndicators();
  const VEKArray<long>* numericIndicators = getNumericIndicators();
  const long J = activeCount(categoricalIndicators, categorical ? categorical->count : 0);
  const long I = activeCount(numericIndicators, numeric ? numeric->count : 0);
  const bool demographic = isDemographic(getResultType());
  auto storeWeight = [&](bool discrete, long p, double weight) {
    // Both arrays are made as soon as one weight is stored, so they exist together or not at all;
    // places without a stored weight stand for the default 1.0.
    if (!discrFieldWeights || !contFieldWeights) {
      discrFieldWeights = std::make_unique<DoubleArray>(1.0, J);
      contFieldWeights = std::make_unique<DoubleArray>(1.0, I);
    }
    storeAt(discrete ? discrFieldWeights : contFieldWeights, p, weight, 1.0, 2);
  };
  long matched = 0;
  long t = 0;
  for (DOM_Node clusteringField : vekPMMLDescendants(document, model, "ClusteringField")) {
    const long position = t++;
    std::optional<std::string> name = vekPMMLText(document, clusteringField, "field");
    if (!name)
      return vekPMMLRaise(-2, 2531, "field", "ClusteringField", std::to_string(position).c_str());
    VEKField* field = const_cast<VEKField*>(findFieldByName(name->c_str()));
    // An unknown field is reported and passed over without raising matched. A demographic model
    // can then fail the count at the end, while a centre-based one goes on.
    if (!field) {
      vekPMMLRaise(-2, 2534, name->c_str());
      continue;
    }
    // The value -1.0 marks an absent attribute, so a similarityScale or x-quality written as -1
    // counts as absent too. For the weight the text itself is asked for, which tells a written -1
    // from none and refuses it.
    double weight = -1.0, scale = -1.0, fieldQuality = -1.0;
    for (auto [attribute, value] : {std::pair<const char*, double*>{"fieldWeight", &weight},
                                     {"similarityScale", &scale},
                                     {"x-quality", &fieldQuality}})
      if (short rc = vekPMMLNumber(document, clusteringField, attribute, *value); rc < 0)
        return rc;
    // A weight of 0 or below leaves no row a cluster to join: it is refused as the settings refuse it.
    if (std::optional<std::string> text = vekPMMLText(document, clusteringField, "fieldWeight"); text && !(weight > 0))
      return vekPMMLRaise(-2, 2537, text->c_str(), "fieldWeight");
    std::optional<std::string> function = vekPMMLText(document, clusteringField, "compareFunction");
    if (!function)
      function = defaultCompareFunction;
    std::optional<std::string> weighting = vekPMMLText(document, clusteringField, "x-weightingType");
    // A field may be both discrete and numeric; such a field lives in the categorical list but is
    // held to the numeric compare functions and can have a distance unit.
    const bool numericType = vekPMMLIsNumericKind(field->getFieldType());
    const bool discrete = vekPMMLIsDiscreteKind(field->getFieldType());
    long a = 0;
    if (discrete) {
      // Three positions are in play: d in the full categorical list for the matrix, a among the
      // active fields for weights, weighting types and qualities, and n among the active numeric
      // ones for distance units. With text active, numeric supplementary, numeric active and then
      // this numeric field, d is 3, a is 2 and n is 1.
      const long d = indexOfField(categorical, field->getName());
      a = activeCount(categoricalIndicators, d);
      long n = 0;
      // Field k is active when the count rises between k and k + 1.
      for (long k = 0; k < d; ++k)
        if (activeCount(categoricalIndicators, k + 1) > activeCount(categoricalIndicators, k) &&
            vekPMMLIsNumericKind(categorical->items[k]->getFieldType()))
          ++n;
      if (numericType && scale != -1.0)
        storeAt(discrFieldDistanceUnits, n, scale, -1.0, 2);
      if (function) {
        // Another function is a warning, not a refusal; table is accepted for discrete fields
        // alone, as the branch for continuous fields has no such choice.
        const char* allowed[2] = {demographic ? (numericType ? "gaussSim" : "equal") : (numericType ? "absDiff" : "delta"),
                                  "table"};
        if (*function != allowed[0] && *function != allowed[1])
          vekPMMLRaise(1, 2507, function->c_str(), field->getName(), allowed[0]);
      }
      if (function && *function == "table") {
        DOM_Node comparisons = vekPMMLChild(document, clusteringField, "Comparisons");
        DOM_Node matrixNode = comparisons ? vekPMMLChild(document, comparisons, "Matrix") : nullptr;
        if (!comparisons)
          vekReportMissingElement(1, nullptr, "Comparisons");
        else if (!matrixNode)
          vekReportMissingElement(1, nullptr, "Matrix");
        // A field without values has no matrix to fill: one of -1 rows would address nothing.
        const long v = field->getHashTable() ? field->getNbValues() : -1;
        // An empty pointer stands for a value count outside 1 to VEK_MATRIX_MAX_SIZE, which is
        // tested before the size is narrowed to 32 bits.
        auto matrix = v > 0 && v <= VEK_MATRIX_MAX_SIZE
                          ? std::make_shared<VEKSValueSimilarityMatrix>(static_cast<int32_t>(v))
                          : nullptr;
        VEKSimilarityMatrix* cells = matrix.get();
        if (!matrix || !matrixNode || document.getContentMatrix(matrixNode, cells) < 0) {
          // A missing matrix element was reported above, so 2543 is raised when the element is
          // there but unreadable, or when the field's value count allows no matrix.
          if (matrixNode || !matrix)
            vekPMMLRaise(1, 2543, field->getName());
        } else {
          if (!comparisonMatrices)
            comparisonMatrices =
                std::make_unique<VEKArray<VEKSimilarityMatrix*>>(nullptr, categorical ? categorical->count : 2);
          comparisonMatrices->insertAt(d, matrix.get());
          importedMatrices.push_back(matrix);
        }
      }
    } else {
      a = activeCount(numericIndicators, indexOfField(numeric, field->getName()));
      if (scale != -1.0)
        storeAt(contFieldDistanceUnits, a, scale, -1.0, 2);
      const char* allowed = demographic ? "gaussSim" : "absDiff";
      if (function && *function != allowed)
        vekPMMLRaise(1, 2507, function->c_str(), field->getName(), allowed);
    }
    // A weight equal to the default needs no place, so a model whose weights are all 1 leaves both
    // arrays null.
    if (weight != -1.0 && weight != 1.0)
      storeWeight(discrete, a, weight);
    if (weighting) {
      if (!discrValueWeightingTypes || !contValueWeightingTypes) {
        discrValueWeightingTypes = std::make_unique<WeightingArray>(VEK_WT_NONE, J);
        contValueWeightingTypes = std::make_unique<WeightingArray>(VEK_WT_NONE, I);
      }
      // An unknown text yields the code 0 and stores nothing, which leaves the field at the
      // default VEK_WT_NONE.
      if (VEK_WeightingType code = weightingTypeOf(*weighting))
        (discrete ? discrValueWeightingTypes : contValueWeightingTypes)->insertAt(a, code);
    }
    if (fieldQuality != -1.0)
      storeAt(discrete ? discrFieldCondorcetValues : contFieldCondorcetValues, a, fieldQuality, 0.0, 2);
    ++matched;
  }
  // With 5 active fields and 4 matched elements a demographic model is refused; a centre-based one
  // may leave fields out.
  if (demographic && matched < I + J)
    return -2;
  return 0;
}

short VEKDClusteringResult::readClusters(VEKDOMDocument document, PMMLNode model) {
  if (!model)
    return -2;
  std::vector<DOM_Node> elements = vekPMMLChildren(document, model, "Cluster");
  if (elements.empty())
    return vekReportMissingElement(-2, nullptr, "Cluster");
  for (size_t i = 0; i < elements.size(); ++i) {
    short rc = readCluster(document, elements[i], static_cast<long>(i), VEK_CU_MODEL, nullptr);
    if (rc < 0)
      return rc;
  }
  return 0;
}

short VEKDClusteringResult::readCluster(VEKDOMDocument document, PMMLNode element, long index,
                                        VEK_ClusterUseMode mode, const char* parentName) {
  if (!vekPMMLHasTag(document, element, "Cluster"))
    return -2;
  std::optional<std::string> name = vekPMMLText(document, element, "name");
  DOM_Node partition = vekPMMLChild(document, element, "Partition");
  short rc = 0;
  VEKDCluster* cluster = nullptr;
  // Without a Partition the cluster is made with its name alone and a warning; the fallback names
  // further down do not apply, so the name passed may be null.
  if (!partition) {
    vekReportMissingElement(1, nullptr, "Partition");
    cluster = new VEKDCluster(rc, name ? name->c_str() : nullptr, this, mode);
  } else {
    PartitionStatistics statistics;
    rc = readPartitionXML(document, partition, statistics.discrete, statistics.continuous, statistics.name);
    if (rc < 0)
      return rc;
    // The name is taken from the Cluster element, then the partition, then the parent, then the
    // index: the third cluster with none becomes 2, while a final-pass twin takes its parent's
    // name.
    std::string clusterName = name ? *name
                              : statistics.name ? std::string(statistics.name)
                              : parentName ? std::string(parentName)
                                           : std::to_string(index);
    statistics.completeFor(getCategoricalFields(), getNumericFields());
    cluster = new VEKDCluster(rc, clusterName.c_str(), this, &statistics.continuous, &statistics.discrete, mode);
  }
  // On success the result holds the cluster, so the failing returns further down leave it alone;
  // deleting it there would leave a dangling entry in the result.
  if (rc < 0) {
    delete cluster; // not registered: nothing refers to it
    return rc;
  }
  if (ivOwnApplication) {
    const std::string ownName = cluster->getName() ? cluster->getName() : "";
    for (DOM_Node extension : vekPMMLChildren(document, element, "Extension")) {
      if (DOM_Node twin = vekPMMLChild(document, extension, "Cluster"))
        if (short twinRc = readCluster(document, twin, index, VEK_CU_FINAL_PASS, ownName.c_str()); twinRc < 0)
          return twinRc;
      DOM_Node qualities = vekPMMLChild(document, extension, "X-FieldQuality");
      DOM_Node array = qualities ? vekPMMLChild(document, qualities, "Array") : nullptr;
      VEKArray<double>* values = nullptr;
      // A missing array counts as 1, which is no failure and leaves values null, so the block
      // below is skipped.
      if (short arrayRc = array ? vekPMMLNumberArray(document, array, values) : 1; arrayRc < 0)
        return arrayRc;
      if (values) {
        // One array carries the categorical qualities first and the numeric ones after them, split
        // at the number of categorical fields, supplementary ones included: with D 2, the values
        // 0.1 0.2 0.3 go 0.1 and 0.2 to the discrete side, 0.3 to the continuous.
        const long D = getCategoricalFields() ? getCategoricalFields()->count : 0;
        VEKArray<double> discrete(0.0, D), continuous(0.0, 2);
        for (int32_t i = 0; i < values->count; ++i)
          (i < D ? discrete : continuous).add(values->items[i]);
        cluster->setDiscrFieldCondorcetValues(&discrete);
        cluster->setContFieldCondorcetValues(&continuous);
      }
      delete values;
    }
  }
  // The centre is not read here, but its numbers are numbers of the model all the same.
  for (DOM_Node array : vekPMMLChildren(document, element, "Array")) {
    VEKArray<double>* centre = nullptr;
    const short arrayRc = vekPMMLNumberArray(document, array, centre);
    // Freed before the status is tested, so that a refused array is released as well.
    delete centre;
    if (arrayRc < 0)
      return arrayRc;
  }
  return vekPMMLNumber(document, element, "x-quality", cluster->quality);
}
