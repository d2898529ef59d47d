// The PMML reader of the regression model: PMML 1.1 and 2.0 "RegressionModel" documents with their
// tables, predictors, missing-value replacements, field significances and statistics extensions.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/locale.h"
#include "scoring/regression/regression_messages.h"
#include "scoring/regression/regression_model.h"

namespace {

short missing(const char* name) { return vekRegressionRaise(-2, 7500, name); }

// A number the model computes with: present and finite. A coefficient of NaN or infinity would score
// every row to a meaningless class, so such a model is refused like one that lacks the number.
bool finiteAttribute(VEKDOMDocument& document, DOM_Node node, const char* name, double& out) {
  return document.getAttributeValue(node, name, out) >= 0 && std::isfinite(out);
}

// Every element of that tag name in the document, in document order.
std::vector<DOM_Node> elementsNamed(const VEKDOMDocument& document, const char* name) {
  std::vector<DOM_Node> out;
  xercesc::DOMDocument* tree = document.getDOMDocument().get();
  if (!tree)
    return out;
  const DOMString tag = document.VEKStringToDOMString(VEKString(name));
  xercesc::DOMNodeList* list = tree->getElementsByTagName(reinterpret_cast<const XMLCh*>(tag.c_str()));
  const XMLSize_t n = list ? list->getLength() : 0;
  out.reserve(n);
  for (XMLSize_t i = 0; i < n; ++i)
    out.push_back(list->item(i));
  return out;
}

// The one element of that name in the document, or null when there is none or more than one.
DOM_Node uniqueElement(const VEKDOMDocument& document, const char* name) {
  std::vector<DOM_Node> found = elementsNamed(document, name);
  return found.size() == 1 ? found[0] : nullptr;
}

// The child elements of parent with that name, in order.
std::vector<DOM_Node> childrenNamed(const VEKDOMDocument& document, DOM_Node parent, const char* name) {
  std::vector<DOM_Node> out;
  DOM_Node node = nullptr;
  if (document.getFirstElementChildWithName(parent, name, node) < 0)
    return out;
  while (node) {
    out.push_back(node);
    if (document.getNextElementSiblingWithName(node, name, node) < 0)
      node = nullptr;
  }
  return out;
}

bool hasAttribute(const VEKDOMDocument& document, DOM_Node node, const char* name) {
  VEKString ignored;
  return document.getAttributeValue(node, name, ignored) >= 0;
}

std::string text(const VEKString& s) { return std::string(s.c_str(), s.length()); }
std::string_view view(const VEKString& s) { return {s.c_str(), s.length()}; }

// One value an attribute may take: its code and the trace line that tells it was found.
struct Choice {
  const char* value;
  int32_t code;
  const char* line;
};

// The code of value (compared exactly) into code, with its trace line; false when it is no choice.
template <size_t N> bool choose(const VEKString& value, const Choice (&choices)[N], int32_t& code) {
  for (const Choice& c : choices)
    if (value.compare(c.value) == 0) {
      code = c.code;
      vekRegressionTrace(2, c.line);
      return true;
    }
  return false;
}


// The model's name, when it has one, and its target field from the attribute of that name.
short readNameAndTarget(VEKRegressionModel& regression, const VEKDOMDocument& document, DOM_Node model,
                        const char* targetAttribute) {
  VEKString name;
  if (document.getAttributeValue(model, "modelName", name) >= 0) {
    const short rc = regression.setModelName(name);
    if (rc < 0)
      return rc;
  }
  if (document.getAttributeValue(model, targetAttribute, regression.targetFieldName) < 0)
    return missing(targetAttribute);
  return 0;
}

// The tables of a model mostly name the same fields: a name the first table already has takes that
// table's text instead of a copy of its own (a wide model has hundreds of thousands of them).
void shareName(const std::vector<std::unique_ptr<VEKRegressionTable>>& tables, VEKString& name) {
  if (tables.empty())
    return;
  const long i = tables.front()->findPredictor(name);
  if (i >= 0)
    name = tables.front()->predictors[static_cast<size_t>(i)].getName();
}

} // namespace

short VEKRegressionModel::setModelName(const VEKString& name) {
  if (!modelName)
    modelName = std::make_unique<VEKString>();
  *modelName = name;
  return 0;
}

short VEKRegressionModel::loadPMML(const VEKDMemData* pmml, const VEKLangContext* context) {
  if (pmml == nullptr) {
    vekRegressionTrace(1, "received NULL pointer with loadPMML() command, exiting!");
    return vekRegressionRaise(-2, 7505);
  }
  VEKDOMDocument document;
  if (VEKDOMDocument::parseDocumentReadOnly(*pmml, context, document) < 0)
    return vekRegressionRaise(-2, 7507);
  significances.reset();
  DOM_Node root = uniqueElement(document, "PMML");
  if (!root) {
    vekRegressionTrace(1, "no PMML version information, exiting!");
    return missing("PMML");
  }
  if (document.getAttributeValue(root, "version", pmmlVersion) < 0) {
    vekRegressionTrace(1, "no PMML version attribute, exiting!");
    return missing("version");
  }
  short rc = 0;
  if (pmmlVersion.compare("1.1") == 0) {
    vekRegressionTrace(2, "found PMML 1.1 model");
    rc = loadPMML11(document, document.getDOMDocument());
  } else if (pmmlVersion.compare("2.0") == 0) {
    vekRegressionTrace(2, "found PMML 2.0 model");
    rc = loadPMML20(document, document.getDOMDocument());
  } else {
    vekRegressionTrace(2, "unsupported PMML version, exiting!");
    return vekRegressionRaise(-2, 7508);
  }
  // The index points into the document, which goes now.
  significances.reset();
  // Level 4 is the highest trace level.
  if (vekRegressionTracing(4))
    dump();
  return rc;
}

double VEKRegressionModel::getFieldSignificance(const VEKString& fieldName, DOM_Node dataDictionary,
                                                VEKDOMDocument& document) {
  // The DataFields of a dictionary are read once: a model names a field in every predictor of every
  // table, and a scan of the dictionary per predictor made opening a wide model quadratic in its fields.
  if (!significances || significances->dictionary != dataDictionary) {
    significances = std::make_unique<FieldSignificances>();
    significances->dictionary = dataDictionary;
    for (DOM_Node field : childrenNamed(document, dataDictionary, "DataField")) {
      const size_t position = significances->count++;
      VEKString name;
      if (document.getAttributeValue(field, "name", name) < 0) {
        if (significances->firstNameless == FieldSignificances::kNone)
          significances->firstNameless = position;
        continue;
      }
      double significance = 1.0;
      if (document.getAttributeValue(field, "x-significance", significance) < 0)
        significance = 1.0;
      significances->add(view(name), position, significance);
    }
  }
  if (significances->count == 0) {
    vekRegressionRaise(1, 7500, "DataField");
    return 1.0;
  }
  const long found = significances->find(view(fieldName));
  const size_t position = found < 0 ? FieldSignificances::kNone : significances->positions[static_cast<size_t>(found)];
  // Fields are searched in document order: a nameless one before the match (or anywhere, when none
  // matches) is reported, as the search meets it.
  if (significances->firstNameless != FieldSignificances::kNone &&
      (position == FieldSignificances::kNone || significances->firstNameless < position)) {
    vekRegressionRaise(1, 7500, "name");
    return 1.0;
  }
  return found < 0 ? 1.0 : significances->significanceOf[static_cast<size_t>(found)];
}

short VEKRegressionModel::readPredictors(VEKDOMDocument& document, VEKRegressionTable& table, DOM_Node parent,
                                         bool wholeDocument, DOM_Node dataDictionary) {
  const std::vector<DOM_Node> numeric = wholeDocument ? elementsNamed(document, "NumericPredictor")
                                                      : childrenNamed(document, parent, "NumericPredictor");
  const std::vector<DOM_Node> categorical = wholeDocument ? elementsNamed(document, "CategoricalPredictor")
                                                          : childrenNamed(document, parent, "CategoricalPredictor");
  // Room for a predictor an element (fewer when a name has several terms): a wide table's list
  // grown by doubling would hold up to twice what it needs for the model's life.
  table.predictors.reserve(table.predictors.size() + numeric.size() + categorical.size());
  vekRegressionTrace(2, "read numeric predictors...");
  for (DOM_Node p : numeric) {
    VEKString name;
    long exponent = 0;
    double coefficient = 0.0;
    if (document.getAttributeValue(p, "name", name) < 0)
      return missing("name");
    if (document.getAttributeValue(p, "exponent", exponent) < 0)
      return missing("exponent");
    // The exponent sizes the predictor's term lists: one beyond any sensible polynomial is refused
    // like one below 1.
    if (exponent < 1 || exponent > VEKNumericPredictor::kMaxExponent) {
      vekRegressionTrace(1, "kernel panic: exponent of numeric predictor " + text(name) + " is " +
                                std::to_string(exponent));
      return missing("exponent");
    }
    if (!finiteAttribute(document, p, "coefficient", coefficient))
      return missing("coefficient");
    if (coefficient == 0.0) {
      vekRegressionTrace(2, "coefficient 0 encountered for numeric predictor " + text(name) + " at exponent " +
                                std::to_string(exponent) + ", skipping");
      continue;
    }
    double mean = 0.0;
    if (document.getAttributeValue(p, "mean", mean) < 0)
      mean = 0.0;
    else if (!std::isfinite(mean))
      return missing("mean");
    const double significance = getFieldSignificance(name, dataDictionary, document);
    // A numeric field the dictionary does not define has no meaning a row could give it.
    if (significances->find(view(name)) < 0) {
      vekRegressionTrace(1, "numeric predictor " + text(name) + " names no field of the data dictionary, exiting!");
      return missing(("DataField " + text(name)).c_str());
    }
    shareName(regressionTables, name);
    table.addNumericPredictor(name, static_cast<int>(exponent), coefficient, mean, 1.0 - significance);
  }
  vekRegressionTrace(2, "read categorical predictors...");
  for (DOM_Node p : categorical) {
    VEKString name, value;
    double coefficient = 0.0;
    if (document.getAttributeValue(p, "name", name) < 0)
      return missing("name");
    if (document.getAttributeValue(p, "value", value) < 0)
      return missing("value");
    if (!finiteAttribute(document, p, "coefficient", coefficient))
      return missing("coefficient");
    if (coefficient == 0.0) {
      vekRegressionTrace(2, "coefficient 0 encountered for categorical predictor " + text(name) + ", value " +
                                text(value) + ", skipping");
      continue;
    }
    const double significance = getFieldSignificance(name, dataDictionary, document);
    // A categorical field the dictionary does not define has no value a row could give it, as a
    // numeric one has none.
    if (significances->find(view(name)) < 0) {
      vekRegressionTrace(1, "categorical predictor " + text(name) + " names no field of the data dictionary, exiting!");
      return missing(("DataField " + text(name)).c_str());
    }
    shareName(regressionTables, name);
    table.addCategoricalPredictor(name, value, coefficient, 1.0 - significance);
  }
  return 0;
}

short VEKRegressionModel::loadRegressionTable(VEKDOMDocument& document, DOM_Node tableElement,
                                              DOM_Node dataDictionary, DOM_Node regressionModel) {
  vekRegressionTrace(2, "read regression table header...");
  auto table = std::make_unique<VEKRegressionTable>();
  if (!finiteAttribute(document, tableElement, "intercept", table->intercept))
    return missing("intercept");
  VEKString category;
  if (document.getAttributeValue(tableElement, "targetCategory", category) >= 0) {
    table->targetCategory = category;
    vekRegressionTrace(2, "target category: " + text(category));
  }
  short rc = readPredictors(document, *table, tableElement, false, dataDictionary);
  if (rc < 0)
    return rc;
  vekRegressionTrace(2, "read missing value replacement...");
  DOM_Node schema = nullptr;
  if (document.getFirstElementChildWithName(regressionModel, "MiningSchema", schema) >= 0) {
    std::vector<DOM_Node> fields = childrenNamed(document, schema, "MiningField");
    if (fields.empty())
      return missing("MiningField");
    for (DOM_Node field : fields) {
      VEKString name, replacement;
      if (document.getAttributeValue(field, "name", name) < 0)
        return missing("name");
      if (document.getAttributeValue(field, "missingValueReplacement", replacement) >= 0)
        table->setMissingValueReplacement(name, replacement);
    }
  }
  regressionTables.push_back(std::move(table));
  return 0;
}

short VEKRegressionModel::readExtensions(VEKDOMDocument& document, const char* qualityLine,
                                         const char* visualizerLine) {
  if (DOM_Node quality = uniqueElement(document, "X-modelQuality")) {
    vekRegressionTrace(2, qualityLine);
    for (const char* name : {"x-rSquared", "x-adjustedRSquared"}) {
      if (!hasAttribute(document, quality, name))
        continue;
      auto value = std::make_unique<double>(0.0);
      if (document.getAttributeValue(quality, name, *value) < 0)
        return missing(name);
      (name[2] == 'r' ? rSquared : adjustedRSquared) = std::move(value);
    }
  }
  DOM_Node visualizer = uniqueElement(document, "X-additionalVisualizerInformation");
  if (!visualizer)
    return 0;
  vekRegressionTrace(2, visualizerLine);
  if (document.getAttributeValue(visualizer, "x-standardError", standardError) < 0)
    return missing("x-standardError");
  if (document.getAttributeValue(visualizer, "x-confidenceLevel", confidenceLevel) < 0)
    return missing("x-confidenceLevel");
  if (document.getAttributeValue(visualizer, "x-durbinWatsonProbability", durbinWatsonProbability) < 0)
    return missing("x-durbinWatsonProbability");
  long lag = 0;
  if (document.getAttributeValue(visualizer, "x-durbinWatsonLag", lag) < 0 || lag < INT32_MIN || lag > INT32_MAX)
    return missing("x-durbinWatsonLag");
  durbinWatsonLag = static_cast<int32_t>(lag);
  vekRegressionTrace(2, "read ANOVA table...");
  anovaTable = std::make_unique<VEKAnovaTable>();
  short rc = anovaTable->readXML(document, visualizer);
  if (rc < 0)
    return rc;
  vekRegressionTrace(2, "read fitting table...");
  fittingTable = std::make_unique<VEKStatTable>();
  DOM_Node fitting = uniqueElement(document, "X-fittingTable");
  if (!fitting) {
    fittingTable.reset();
    return missing("X-fittingTable");
  }
  rc = fittingTable->readXML(document, fitting);
  return rc < 0 ? rc : 0;
}

short VEKRegressionModel::loadPMML20(VEKDOMDocument& document, const DOM_Document&) {
  vekRegressionTrace(2, "read model type...");
  DOM_Node model = uniqueElement(document, "RegressionModel");
  if (!model)
    return missing("RegressionModel");
  VEKString type;
  if (document.getAttributeValue(model, "modelType", type) < 0)
    return missing("modelType");
  static const Choice kModelTypes[] = {
      {"linearRegression", kLinear, "found a linear regression model"},
      {"stepwisePolynomialRegression", kStepwisePolynomial, "found a stepwise polynomial regression model"},
      {"logisticRegression", kLogistic, "found a logistic regression model"}};
  if (!choose(type, kModelTypes, modelType)) {
    vekRegressionTrace(1, "found an unknown regression model: " + text(type) + ", exiting!");
    return vekRegressionRaise(-2, 7510, "modelType", type.c_str());
  }
  vekRegressionTrace(2, "analyze regression model tag...");
  short rc = readNameAndTarget(*this, document, model, "targetFieldName");
  if (rc < 0)
    return rc;
  vekRegressionTrace(2, "target variable: " + text(targetFieldName));
  VEKString method;
  static const Choice kMethods[] = {{"none", kNormNone, "no normalization method specified"},
                                    {"softmax", kSoftmax, "normalization method is softmax"},
                                    {"simplemax", kSimplemax, "normalization method is simplemax"}};
  if (document.getAttributeValue(model, "normalizationMethod", method) >= 0 &&
      !choose(method, kMethods, normalizationMethod)) {
    vekRegressionTrace(1, "unsupported normalization method " + text(method) + ", exiting!");
    return vekRegressionRaise(-2, 7510, "normalizationMethod", method.c_str());
  }
  VEKString sas;
  if (document.getAttributeValue(model, "x-sASMode", sas) >= 0) {
    VEKString expected("true");
    sas.toUpper(VEKString::getDefaultLocale());
    expected.toUpper(VEKString::getDefaultLocale());
    if (sas.compare(expected) == 0) {
      sasMode = 1;
      vekRegressionTrace(2, "activating SAS compatibility mode");
    }
  }
  vekRegressionTrace(2, "read regression table(s)...");
  DOM_Node dictionary = uniqueElement(document, "DataDictionary");
  if (!dictionary)
    return missing("DataDictionary");
  std::vector<DOM_Node> tables = elementsNamed(document, "RegressionTable");
  if (tables.empty())
    return missing("RegressionTable");
  std::unordered_set<std::string> categories;
  for (DOM_Node table : tables) {
    rc = loadRegressionTable(document, table, dictionary, model);
    if (rc < 0)
      return rc;
    // A class is one table: of two tables of one category, either could decide the rows of the class.
    const std::string category = text(regressionTables.back()->targetCategory);
    if (!categories.insert(category).second) {
      vekRegressionTrace(1, "two regression tables of target category " + category + ", exiting!");
      return missing(("targetCategory=\"" + category + "\"").c_str());
    }
  }
  rc = readExtensions(document, "read model quality parameters...", "read visualizer info...");
  if (rc < 0)
    return rc;
  vekRegressionTrace(2, "model parsing finished");
  return 0;
}

short VEKRegressionModel::loadPMML11(VEKDOMDocument& document, const DOM_Document&) {
  vekRegressionTrace(2, "analyze regression model tag...");
  DOM_Node model = uniqueElement(document, "RegressionModel");
  if (!model)
    return missing("RegressionModel");
  short rc = readNameAndTarget(*this, document, model, "targetVariableName");
  if (rc < 0)
    return rc;
  vekRegressionTrace(2, "read regression table...");
  DOM_Node tableElement = uniqueElement(document, "RegressionTable");
  if (!tableElement)
    return missing("RegressionTable");
  auto table = std::make_unique<VEKRegressionTable>();
  if (!finiteAttribute(document, tableElement, "intercept", table->intercept))
    return missing("intercept");
  DOM_Node dictionary = uniqueElement(document, "DataDictionary");
  if (!dictionary)
    return missing("DataDictionary");
  rc = readPredictors(document, *table, tableElement, true, dictionary);
  if (rc < 0)
    return rc;
  rc = readExtensions(document, "read model quality...", "read additional visualizer informations...");
  if (rc < 0)
    return rc;
  regressionTables.push_back(std::move(table));
  modelType = kStepwisePolynomial;
  vekRegressionTrace(2, "model parsing finished");
  return 0;
}
