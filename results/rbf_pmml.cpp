// The RBFModel document of a prediction result: the common sections, one Region per region (its
// centre, variances and co-variances as real Arrays and its Partition) and the values of a
// categorical predicted field; read back into the result with the common-section readers. The
// quantile regions and quantiles have their own pair of operations outside the document.
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/message.h"
#include "common/xml_ostream.h"
#include "results/pmml_array.h"
#include "results/pmml_import.h"
#include "results/prediction_result.h"

namespace {

//! 0 for the region named 1, else 1 for an even and 2 for an odd number; the name is read as a
//! leading decimal integer (0 when it has none).
long regionPosition(const char* name) {
  // A null name counts as 0, and 0 is even, so a region with a null or non-numeric name gets
  // position 1.
  const long number = name ? std::strtol(name, nullptr, 10) : 0;
  if (number == 1)
    return 0;
  // Name "4" gives 1 and "7" gives 2. A negative odd number has remainder -1, which is not 0, so
  // "-3" also gives 2.
  return number % 2 == 0 ? 1 : 2;
}

// The text is null for any other kind, a quantile region included, and writeRegion then leaves the
// type attribute out. Kind 0 and VEK_RK_BRANCH share one text, so a region of kind 0 comes back
// from the document as VEK_RK_BRANCH.
const char* regionTypeText(long kind) {
  switch (kind) {
  case 0:
  case VEK_RK_BRANCH:
    return "BRANCH";
  case VEK_RK_CONSTANT:
    return "CONSTANT";
  case VEK_RK_LEAF:
    return "LEAF";
  default:
    return nullptr;
  }
}

//! The kind of a Region's type text; a missing or unknown type reads as kind 0 (a branch region),
//! the kind of a fresh region, so that no region takes over the kind of the one before it.
long regionKindOf(const std::optional<std::string>& type) {
  // The comparisons are exact: "constant" in lower case matches none of the three texts and ends
  // as kind 0.
  if (type && *type == "CONSTANT")
    return VEK_RK_CONSTANT;
  if (type && *type == "LEAF")
    return VEK_RK_LEAF;
  if (type && *type == "BRANCH")
    return VEK_RK_BRANCH;
  return 0;
}

//! A new real array from the first Array child of the element's first child named name.
short readRealArrayChild(VEKDOMDocument& doc, DOM_Node element, const char* name,
                         std::unique_ptr<VEKArray<double>>& out) {
  // Both levels are required. The message names the element that is absent: the holder itself, or
  // the Array inside it.
  DOM_Node holder = vekPMMLChild(doc, element, name);
  if (!holder)
    return vekReportMissingElement(-2, nullptr, name);
  DOM_Node array = vekPMMLChild(doc, holder, "Array");
  if (!array)
    return vekReportMissingElement(-2, nullptr, "Array");
  VEKArray<double>* values = nullptr;
  short rc = doc.getContentArray(array, values, 0.0);
  // The array is taken over before the status is looked at, so whatever a failed read left behind
  // is still freed.
  out.reset(values);
  // Positive statuses are folded into 0, so callers need to test for negative values only.
  return rc < 0 ? rc : 0;
}

//! An element must carry attributes: -2 for one without any.
bool hasAttributes(DOM_Node element) { return element && element->getAttributes() && element->getAttributes()->getLength() > 0; }

} // namespace

// ---- writing --------------------------------------------------------------------------------------

short VEKDPredictionResult::saveResultsXML(VEKUXMLostream& out) {
  return writePMMLDocument(out, {"8.1", 0, 1, 0}, [this](VEKUXMLostream& o) { return writeModel(o); });
}

short VEKDPredictionResult::saveResultsXML(const char* fileName) {
  // A null file name becomes an empty one because std::ofstream must not be given a null pointer;
  // the open then fails and -2 is returned. An existing file is emptied by the open itself, before
  // any result is written.
  std::ofstream stream(fileName ? fileName : "", std::ios::out | std::ios::trunc | std::ios::binary);
  if (!stream.is_open())
    return -2;
  stream.precision(16);
  short rc;
  {
    // The XML stream lives in its own block: it is flushed and destroyed while the file stream is
    // still open, because it writes through that stream.
    VEKUXMLostream out(stream);
    rc = saveResultsXML(out);
    out.flushPendingStuff(0);
  }
  stream.close();
  // The stream is tested after close, so an error in writing out the last buffered bytes also
  // turns into -2. A negative status of the document itself takes precedence.
  return rc < 0 ? rc : stream.fail() ? -2 : rc;
}

short VEKDPredictionResult::writeModel(VEKUXMLostream& out) {
  const VEKArray<VEKDBasicPartition*>* partitions = getPartitions();
  // This is determined in a pass of its own because hasConstantRegions is an attribute of RBFModel
  // and has to be out before the first child element, long before the regions are written.
  long constant = 0;
  for (int32_t i = 0; partitions && i < partitions->count; ++i)
    if (const auto* region = dynamic_cast<const VEKDRegion*>(partitions->items[i]);
        region && region->kind == VEK_RK_CONSTANT)
      constant = 1;
  out.startElem("RBFModel");
  if (getName())
    out.writeAttr("modelName", getName());
  out.writeAttr("meanPredictedValue", meanPredictedValue);
  out.writeAttr("hasConstantRegions", constant);
  if (out.getStatus() < 0)
    return -2;
  writeMiningSchema(out);
  short rc = writeModelStats(out);
  if (rc < 0)
    return rc;
  // A positive status of the statistics is dropped here; from now on the status is that of the
  // regions and predicted values.
  rc = 0;
  // Partitions that are not regions are passed over by the cast. Quantile regions are left out
  // too, as writeQuantileRegions writes them under another tag.
  for (int32_t i = 0; partitions && i < partitions->count; ++i)
    if (auto* region = dynamic_cast<VEKDRegion*>(partitions->items[i]); region && region->kind != VEK_RK_QUANTILE)
      rc = writeRegion(out, *region);
  rc = writeCategoricalPredictedValues(out, rc);
  out.endElem("RBFModel");
  return rc;
}

// The tag and attribute names must match those in readRegion, which fails without name, weight or
// one of the three arrays. The attributes position and isConstant are derived here and not read
// back: on reading, the kind comes from type alone.
short VEKDPredictionResult::writeRegion(VEKUXMLostream& out, VEKDRegion& region) {
  out.startElem("Region");
  out.writeAttr("name", region.getName() ? region.getName() : "");
  out.writeAttr("parentName", region.parentName.c_str());
  out.writeAttr("position", regionPosition(region.getName()));
  if (const char* type = regionTypeText(region.kind))
    out.writeAttr("type", type);
  out.writeAttr("weight", region.weight);
  out.writeAttr("isConstant", long(region.kind == VEK_RK_CONSTANT ? 1 : 0));
  short rc = 0;
  // The order of the document is centres, variances, co-variances, whereas regionOfPartition takes
  // the co-variances before the variances. All are pointers to double arrays, so the compiler
  // would not notice a swap.
  const std::pair<const char*, VEKArray<double>*> arrays[] = {
      {"Centers", region.getCenters()}, {"Variances", region.getVariances()}, {"CoVariances", region.getCoVariances()}};
  for (const auto& [name, values] : arrays) {
    out.startElem(name);
    rc = vekWriteRealArrayXML(out, values, 0);
    out.endElem(name);
  }
  writePartition(out, &region);
  out.endElem("Region");
  return rc;
}

// The predicted field is the first categorical one whose indicator is VEK_USAGE_PREDICTED. Without
// such a field, or when its type is neither categorical nor binary, nothing is written and the
// status passed in is returned unchanged, so writeModel can hand its own status through.
short VEKDPredictionResult::writeCategoricalPredictedValues(VEKUXMLostream& out, short status) {
  const VEKArray<VEKField*>* categorical = getCategoricalFields();
  const VEKArray<long>* indicators = getCategoricalIndicators();
  const VEKField* predicted = nullptr;
  for (int32_t i = 0; categorical && indicators && i < categorical->count && !predicted; ++i)
    if (indicators->get(i) == VEK_USAGE_PREDICTED)
      predicted = categorical->items[i];
  if (!predicted || (predicted->getFieldType() != VEK_FT_CATEGORICAL && predicted->getFieldType() != VEK_FT_BINARY))
    return status;
  // Only values the field has are written: a count beyond its value table names nothing more.
  VEKArray<char*>* values = predicted->getValueTexts();
  // This list takes the first predictedValueCount texts of the value table: with a count of 3 and
  // 5 values it gets three, with a count of 9 it gets all five.
  VEKArray<char*> list(nullptr, 2);
  for (long k = 0; values && k < predictedValueCount && k < values->count; ++k)
    list.add(values->items[k]);
  out.startElem("categoricalPredictedValues");
  short rc = vekWriteStringArrayXML(out, &list, 0);
  out.endElem("categoricalPredictedValues");
  // The texts and their array belong to this method. They are deleted after the list has been
  // written, since the list was filled from the same pointers.
  for (int32_t i = 0; values && i < values->count; ++i)
    delete[] values->items[i];
  delete values;
  return rc;
}

// This writes the regions alone. The QuantileLabels and QuantileValues elements must come from the
// caller, because readQuantiles reads no region at all when the labels are absent.
short VEKDPredictionResult::writeQuantileRegions(VEKUXMLostream& out) {
  std::unique_ptr<VEKArray<VEKDRegion*>> regions(getQuantileRegions());
  for (int32_t i = 0; regions && i < regions->count; ++i) {
    const VEKDRegion& region = *regions->items[i];
    out.startElem("QuantileRegion");
    out.writeAttr("name", region.getName() ? region.getName() : "");
    // The four figures are all required on reading, so the names here and those in readQuantiles
    // have to change together.
    out.startElem("RBFErrors");
    out.writeAttr("rootMeanSquaredError", region.rootMeanSquaredError);
    out.writeAttr("averageError", region.averageError);
    out.writeAttr("maxError", region.maxError);
    out.writeAttr("normalizedError", region.normalizedError);
    out.endElem("RBFErrors");
    writePartition(out, &region);
    out.endElem("QuantileRegion");
  }
  return 0;
}

// ---- reading --------------------------------------------------------------------------------------

short VEKDPredictionResult::loadResultXML(VEKDMemData pmml, const VEKLangContext* context) {
  VEKDOMDocument document;
  short rc = VEKDOMDocument::parseDocumentReadOnly(pmml, context, document);
  if (rc < 0)
    return rc;
  // The fields have to be in place before the regions: regionOfPartition completes each
  // partition's statistics against the categorical and numeric fields of this result.
  if ((rc = readDataDictionaryMiningSchemaModelStats(document)) < 0)
    return rc;
  ivResultType = VEK_RT_RBF_PREDICTION;
  DOM_Node model = document.getUniqueElementByTagName("RBFModel");
  if (!model)
    return vekReportMissingElement(-2, nullptr, "RBFModel");
  // The model name is optional, and a document without one clears a name the result had before.
  std::optional<std::string> name = vekPMMLText(document, model, "modelName");
  updateName(name ? name->c_str() : nullptr);
  // The outcome of the read is ignored, so a document without this attribute still loads. The
  // reset keeps the value of an earlier load from being carried over.
  meanPredictedValue = 0.0;
  vekPMMLReal(document, model, "meanPredictedValue", meanPredictedValue);
  if ((rc = readRegions(document)) < 0)
    return rc;
  // These figures are not taken from the document; each is set to -1.0.
  for (double& figure : modelFigures)
    figure = -1.0;
  // A return of 1 means that the document has no such element, and the status of the regions is
  // kept. Any other status that is not negative replaces it.
  if (short values = readCategoricalPredictedValues(document); values < 0)
    return values;
  else if (values != 1)
    rc = values;
  // This comes after the sections have been read, because it overwrites the usage code of active
  // fields with their position.
  numberActiveFields();
  bodyValue = 0.0;
  modelCode = 2;
  auxCount1 = 0;
  auxCount2 = 0;
  setApplicationVersion(6.1);
  return rc;
}

// At least one Region is required. Reading stops at the first region that fails, and its status
// becomes that of the whole load.
short VEKDPredictionResult::readRegions(VEKDOMDocument& document) {
  std::vector<DOM_Node> elements = vekPMMLDescendants(document, document.getDocumentElement(), "Region");
  if (elements.empty())
    return vekReportMissingElement(-2, nullptr, "Region");
  short rc = 0;
  for (DOM_Node element : elements)
    if ((rc = readRegion(document, element)) < 0)
      return rc;
  return rc;
}

short VEKDPredictionResult::readRegion(VEKDOMDocument& document, PMMLNode element) {
  // This check and the one on the name raise the same message, so a Region without any attributes
  // is reported as one lacking its name.
  if (!hasAttributes(element))
    return vekPMMLRaise(-2, 2531, "name", "Region");
  std::optional<std::string> name = vekPMMLText(document, element, "name");
  if (!name)
    return vekPMMLRaise(-2, 2531, "name", "Region");
  // The parent is optional: a null pointer is passed on when the attribute is missing, which
  // differs from the empty text readQuantiles passes.
  std::optional<std::string> parent = vekPMMLText(document, element, "parentName");
  const long kind = regionKindOf(vekPMMLText(document, element, "type"));
  double weight = 0.0;
  // Unlike the mean predicted value of the model, the weight is mandatory; 0.0 is a starting value
  // and not a default.
  if (!vekPMMLReal(document, element, "weight", weight))
    return vekPMMLRaise(-2, 2531, "weight", "Region");
  // The arrays stay owned by this method and are freed when it returns, on failure as well as on
  // success. The region must not hold on to the pointers it is given.
  std::unique_ptr<VEKArray<double>> centers, variances, coVariances;
  short rc = 0;
  if ((rc = readRealArrayChild(document, element, "Centers", centers)) < 0 ||
      (rc = readRealArrayChild(document, element, "Variances", variances)) < 0 ||
      (rc = readRealArrayChild(document, element, "CoVariances", coVariances)) < 0)
    return rc;
  VEKDRegion* region = nullptr;
  return regionOfPartition(document, element, name->c_str(), centers.get(), coVariances.get(), variances.get(),
                           parent ? parent->c_str() : nullptr, weight, kind, region);
}

// Both kinds of region are built here: readRegion passes arrays, weight and kind from the
// document, readQuantiles passes null arrays and the quantile kind. The new region is returned
// through the last parameter, and callers do not delete it.
short VEKDPredictionResult::regionOfPartition(VEKDOMDocument& document, PMMLNode element, const char* name,
                                              const VEKArray<double>* centers, const VEKArray<double>* coVariances,
                                              const VEKArray<double>* variances, const char* parentName,
                                              double weight, long kind, VEKDRegion*& region) {
  // Cleared first, so that a caller sees null after any failure and no pointer from an earlier
  // call.
  region = nullptr;
  VEKPMMLPartitionStatistics statistics;
  short rc = readPartitionXML(document, vekPMMLChild(document, element, "Partition"), statistics.discrete,
                              statistics.continuous, statistics.name);
  if (rc < 0)
    return rc;
  // This works on the field arrays of the result, so the data dictionary must have been read by
  // now.
  statistics.completeFor(getCategoricalFields(), getNumericFields());
  // The constructor reports through rc, which is why the status is tested again after it.
  region = new VEKDRegion(rc, name, this, &statistics.continuous, &statistics.discrete, centers, coVariances,
                          variances, parentName, weight, kind);
  if (rc < 0) {
    delete region; // not registered: nothing refers to it
    region = nullptr;
  }
  return rc;
}

// The return value has three meanings: negative for a failure, 1 when the element is absent,
// otherwise the status of reading the array.
short VEKDPredictionResult::readCategoricalPredictedValues(VEKDOMDocument& document) {
  DOM_Node element = document.getUniqueElementByTagName("categoricalPredictedValues");
  if (!element) {
    predictedValueCount = 0;
    return 1;
  }
  DOM_Node array = vekPMMLChild(document, element, "Array");
  if (!array)
    return vekReportMissingElement(-2, nullptr, "Array");
  VEKArray<char*>* values = nullptr;
  short rc = document.getContentArray(array, values, nullptr);
  if (rc >= 0 && values) {
    // A new list replaces an earlier one. Null entries become empty texts rather than being
    // dropped, so the list has as many entries as predictedValueCount.
    categoricalPredictedValues.emplace();
    for (int32_t i = 0; i < values->count; ++i)
      categoricalPredictedValues->push_back(values->items[i] ? values->items[i] : "");
    predictedValueCount = values->count;
  }
  // The cleanup also runs after a failed read, for whatever part of the array was delivered.
  for (int32_t i = 0; values && i < values->count; ++i)
    delete[] values->items[i];
  delete values;
  return rc;
}

// Replaces the active usage code by a zero-based input position, numeric fields first, then
// categorical ones with the same counter. Fields with any other usage keep their code. With two
// active numeric fields and an active categorical field of three values, the numeric ones get 0
// and 1, the categorical one gets 2, and the next active field gets 5.
void VEKDPredictionResult::numberActiveFields() {
  long position = 0;
  const VEKArray<VEKNumericField*>* numeric = getNumericFields();
  for (int32_t i = 0; numeric && ivNumericIndicators && i < numeric->count; ++i)
    if (ivNumericIndicators->get(i) == VEK_USAGE_ACTIVE)
      ivNumericIndicators->setAt(i, position++);
  const VEKArray<VEKField*>* categorical = getCategoricalFields();
  for (int32_t i = 0; categorical && ivCategoricalIndicators && i < categorical->count; ++i) {
    if (ivCategoricalIndicators->get(i) != VEK_USAGE_ACTIVE)
      continue;
    ivCategoricalIndicators->setAt(i, position);
    const VEKField* field = categorical->items[i];
    const VEK_FieldType type = field ? field->getFieldType() : VEK_FT_CATEGORICAL;
    // The -1 makes a null field take one position. A field whose value table is empty has 0 values
    // and takes none, so the field after it gets the same position.
    const long values = field ? field->getNbValues() : -1;
    // A field of categories takes one position per category; without a value table it takes one.
    position += (type == VEK_FT_CATEGORICAL || type == VEK_FT_BINARY) && values >= 0 ? values : 1;
  }
}

// Quantiles are optional as a whole: without QuantileLabels the method returns 0 and changes
// nothing. Once the labels are there, the values and at least one QuantileRegion are required.
short VEKDPredictionResult::readQuantiles(VEKDOMDocument& document) {
  DOM_Node labels = document.getUniqueElementByTagName("QuantileLabels");
  if (!labels)
    return 0;
  short rc = 0;
  DOM_Node values = document.getUniqueElementByTagName("QuantileValues");
  auto readArray = [&](DOM_Node holder, const char* name, std::unique_ptr<DoubleArray>& out) -> short {
    // A null holder and a holder without an Array child both end here; the message names the
    // holder in the first case and Array in the second.
    DOM_Node array = holder ? vekPMMLChild(document, holder, "Array") : nullptr;
    if (!array)
      return vekReportMissingElement(-2, nullptr, holder ? "Array" : name);
    DoubleArray* read = nullptr;
    short status = document.getContentArray(array, read, 0.0);
    out.reset(read);
    return status;
  };
  if ((rc = readArray(labels, "QuantileLabels", quantileLabels)) < 0 ||
      (rc = readArray(values, "QuantileValues", quantileValues)) < 0)
    return rc;
  std::vector<DOM_Node> elements = vekPMMLDescendants(document, document.getDocumentElement(), "QuantileRegion");
  if (elements.empty())
    return vekReportMissingElement(-2, nullptr, "QuantileRegion");
  for (DOM_Node element : elements) {
    if (!hasAttributes(element))
      return vekPMMLRaise(-2, 2531, "name", "QuantileRegion");
    std::optional<std::string> name = vekPMMLText(document, element, "name");
    DOM_Node errors = vekPMMLChild(document, element, "RBFErrors");
    if (!errors)
      return vekReportMissingElement(-2, nullptr, "RBFErrors");
    // The figures are read before the region is built, so a missing one fails the load without
    // leaving a region that lacks its errors.
    double figures[4] = {0.0, 0.0, 0.0, 0.0};
    const char* const figureNames[] = {"rootMeanSquaredError", "averageError", "maxError", "normalizedError"};
    for (int k = 0; k < 4; ++k)
      if (!vekPMMLReal(document, errors, figureNames[k], figures[k]))
        return vekPMMLRaise(-2, 2531, figureNames[k], "RBFErrors");
    VEKDRegion* region = nullptr;
    // The quantile kind is what keeps this region out of the Region elements when writeModel runs
    // later. The name may be null here, whereas readRegion insists on one.
    rc = regionOfPartition(document, element, name ? name->c_str() : nullptr, nullptr, nullptr, nullptr, "", 0.0,
                           VEK_RK_QUANTILE, region);
    if (rc < 0)
      return rc;
    // The region is not null at this point, as a failed construction has returned above. The
    // indexes follow the order of figureNames.
    region->rootMeanSquaredError = figures[0];
    region->averageError = figures[1];
    region->maxError = figures[2];
    region->normalizedError = figures[3];
  }
  return rc;
}
