// Reading and checking the clustering part of a task document: active and supplementary fields,
// "ClusSettings" with the similarity scales and matrices of the fields, "DemClusSettings" with the
// value weighting (messages 2608 to 2658 of the clustering classes). The checks do not refuse a run
// for settings a field cannot use: they reset them and warn.
#include "params/clustering_parameters.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "fields/field.h"
#include "common/new_handler.h"
#include "common/number_text.h"
#include "fields/numeric_field.h"
#include "db/records/value_mapping.h"

namespace {

// The position of the first field whose display name is name, or -1.
long positionOf(const VEKArray<VEKField*>& fields, const char* name) {
  // The match is by display name and exact, so callers pass a name already in normal form. Of two
  // fields with the same display name the earlier one wins.
  for (long i = 0; i < fields.getCount(); ++i)
    if (std::strcmp(fields.get(i)->getAlias(), name) == 0)
      return i;
  return -1;
}

// The "MiningSettings" element of the task, or null.
DOM_Node miningSettingsOf(VEKDOMDocument& document) {
  DOM_Node task = nullptr, settings = nullptr;
  // The task is simply the first element below "DataMining", whatever its tag. Without a task the
  // settings stay null, which the readers report as 2613.
  document.getFirstElementChild(document.getUniqueElementByTagName("DataMining"), task);
  if (task)
    document.getFirstElementChildWithName(task, "MiningSettings", settings);
  return settings;
}

// The child of that name, or null (also below a null node).
DOM_Node childNamed(VEKDOMDocument& document, DOM_Node node, const char* name) {
  DOM_Node child = nullptr;
  // Passing a null node through lets callers nest these calls: a missing outer element gives null
  // at the end of the chain without a test at each level.
  if (node)
    document.getFirstElementChildWithName(node, name, child);
  return child;
}

// Calls visit with every "FieldUsageEntry" below the settings (document order) and its field name
// in normal form; stops at the first negative status and returns it.
short forEachUsageEntry(VEKDOMDocument& document, DOM_Node settings,
                        const std::function<short(DOM_Node, const VEKString&)>& visit) {
  DOM_NodeList entries = nullptr;
  // Without settings the list stays null, the loop does not run and the walk counts as successful,
  // so a caller that needs the element has to test for it first.
  if (settings)
    document.getElementsByTagName(settings, "FieldUsageEntry", entries);
  for (XMLSize_t e = 0; entries && e < entries->getLength(); ++e) {
    VEKString field;
    document.getAttributeValue(entries->item(e), "field", field);
    // The inputs are compared by exact text, so the name has to be brought into the same normal
    // form before visit looks it up.
    VEKMiningParameters::processSQLNameXML(field);
    // A positive status from visit neither stops the walk nor reaches the caller; the result is 0
    // or the first negative status.
    if (short rc = visit(entries->item(e), field); rc < 0)
      return rc;
  }
  return 0;
}

// The "usageType" of an entry ("system" when absent).
VEKString usageOf(VEKDOMDocument& document, DOM_Node entry) {
  // The default is set before the read because an entry without the attribute leaves the text as
  // it is.
  VEKString usage("system");
  document.getAttributeValue(entry, "usageType", usage);
  return usage;
}

// The value weighting kind of a "valueWeighting" text (case matters), or -1.
long weightingOf(const VEKString& text) {
  static const std::pair<const char*, VEK_WeightingType> kinds[] = {
      {"log", VEK_WT_INFO}, {"prob", VEK_WT_PROB}, {"compLog", VEK_WT_COMP_INFO}, {"compProb", VEK_WT_COMP_PROB}};
  // compare gives 0 on equality, so "compLog" matches while "complog" falls through to -1, which
  // the caller turns into message 2656.
  for (const auto& k : kinds)
    if (text.compare(k.first) == 0)
      return k.second;
  return -1;
}

// A new array of copies of the fields' names.
VEKArray<char*>* namesOf(const std::vector<VEKField*>& fields) {
  // The caller owns the new array. It holds getName(), while the settings entries are matched by
  // getAlias(); code that later compares with these lists has to use getName() too.
  auto* names = new VEKArray<char*>(nullptr, static_cast<long>(fields.size()));
  for (const VEKField* f : fields)
    names->add(vekNewStr(f->getName()));
  return names;
}

} // namespace

// ---- VEKClusPredParameters ----------------------------------------------------------------------

VEKClusPredParameters::VEKClusPredParameters() = default;

// Releases this level's part alone and leaves the common part to the base destructor, which runs
// afterwards.
VEKClusPredParameters::~VEKClusPredParameters() { releaseClusPredPart(); }

void VEKClusPredParameters::releaseClusPredPart() {
  ivUseMode = VEK_UM_BUILD;
  // The two name lists are raw pointers, so they have to be released by hand here; the flag array
  // is released through its smart pointer.
  reinit(ivActiveFields);
  reinit(ivSupplementaryFields);
  ivActiveSetByUser.reset();
}

void VEKClusPredParameters::reinitStaticVars() {
  releaseClusPredPart();
  VEKMiningParameters::reinitStaticVars();
}

// Searches the statistics fields from a given position on, by the fields' own names. A negative
// start is taken as 0, and a missing list gives -1 like a name that is not found. Callers use the
// result as a position among the input fields as well, so they check it against the input count
// first.
long VEKClusPredParameters::statisticsPosition(const char* name, long from) const {
  for (long i = std::max(from, 0L); ivStatisticsFields && i < ivStatisticsFields->getCount(); ++i)
    if (std::strcmp(ivStatisticsFields->get(i), name) == 0)
      return i;
  return -1;
}

// Starts with every input field active and lets the usage entries move fields to the supplementary
// list or mark them as set by the user. The member lists are replaced after the whole walk has
// succeeded, so a refused entry does not leave them half filled.
short VEKClusPredParameters::readParameterXML(VEKDOMDocument& document) {
  short rc = vekParamsTraceStatus("VEKMiningParameters::readParameterXML",
                                  VEKMiningParameters::readParameterXML(document));
  if (rc < 0)
    return rc;
  ivUseMode = VEK_UM_BUILD;
  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
  std::vector<VEKField*> active(inputs->items, inputs->items + inputs->getCount());
  // Runs parallel to active: an element removed from one must be removed from the other at the
  // same position, or later flags would belong to the wrong fields.
  std::vector<int> setByUser(active.size(), 0);
  std::vector<VEKField*> supplementary;

  DOM_Node settings = miningSettingsOf(document);
  if (!settings)
    return vekParamsRaise(-2, 2613);
  rc = forEachUsageEntry(document, settings, [&](DOM_Node entry, const VEKString& field) -> short {
    // The usage is checked before the lookup result is used, so an unknown usage is refused even
    // for a field that has already left the active list. "target" passes here, but the clustering
    // level refuses it in its own walk.
    const VEKString usage = usageOf(document, entry);
    auto found = std::find_if(active.begin(), active.end(),
                              [&](const VEKField* f) { return std::strcmp(f->getAlias(), field.c_str()) == 0; });
    const bool isSupplementary = usage.compare("supplementary") == 0;
    if (!isSupplementary && usage.compare("system") != 0 && usage.compare("active") != 0 &&
        usage.compare("target") != 0)
      return vekParamsRaise(-2, 2645, usage.c_str(), field.c_str());
    // A field already made supplementary is no longer among the active ones: a second entry for it
    // changes nothing.
    if (found == active.end())
      return 0;
    // Taken before the erase below, which invalidates the iterator. For active fields A, B, C and
    // a supplementary entry for B, position is 1; afterwards active is A, C and the flag of C has
    // moved to position 1 with it.
    const auto position = found - active.begin();
    if (isSupplementary) {
      supplementary.push_back(*found);
      active.erase(found);
      setByUser.erase(setByUser.begin() + position);
    } else if (usage.compare("system") != 0) {
      // "active" and "target" set the flag. "system" leaves it alone, so it does not undo an
      // earlier "active" entry for the same field.
      setByUser[position] = 1;
    }
    return 0;
  });
  if (rc < 0)
    return rc;

  reinit(ivActiveFields);
  reinit(ivSupplementaryFields);
  ivActiveFields = namesOf(active);
  ivSupplementaryFields = namesOf(supplementary);
  // Flag i belongs to name i of ivActiveFields, because both are filled from the parallel vectors
  // in the same order.
  ivActiveSetByUser = std::make_unique<VEKArray<int>>(0, static_cast<long>(setByUser.size()));
  for (int flag : setByUser)
    ivActiveSetByUser->add(flag);
  return 0;
}

// Resets the weight and outlier treatment of supplementary fields. Each reset raises a warning and
// puts its status in rc; if nothing is reset, the status of the common checks is returned
// unchanged.
short VEKClusPredParameters::checkParameters() {
  short rc = vekParamsTraceStatus("VEKMiningParameters::checkParameters", VEKMiningParameters::checkParameters());
  if (rc < 0)
    return rc;
  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
  long position = 0;
  for (long s = 0; ivSupplementaryFields && s < ivSupplementaryFields->getCount(); ++s) {
    const char* name = ivSupplementaryFields->get(s);
    // The fields are expected in input order; one listed out of order is looked for from the start
    // so that its weight and outlier treatment are reset all the same.
    long found = statisticsPosition(name, position);
    if (found < 0)
      found = statisticsPosition(name, 0);
    if (found < 0 || found >= inputs->getCount())
      continue;
    // The next search starts behind this field. With statistics fields A, B, C, D and
    // supplementary C, A: C is found at 2 and position becomes 3; A is not found from 3 on, so the
    // search from 0 finds it at 0 and position becomes 1.
    position = found + 1;
    VEKField* field = inputs->get(found);
    // 1.0 is the neutral weight, so a field that already has it gets no warning. Without a weight
    // array there is nothing to reset.
    if (ivFieldWeights && ivFieldWeights->get(found) != 1.0) {
      ivFieldWeights->setAt(found, 1.0);
      rc = vekParamsRaise(1, 2642, field->getAlias());
    }
    // The data type and isNumeric() are both tested before castNumeric(), since the outlier
    // treatment is reached through the numeric field class.
    if (VEKGeneralField::fieldTypeToDataType(field->getFieldType()) == VEK_DT_NUMERIC && field->isNumeric() &&
        field->castNumeric()->getOutlierTreatment() != 0) {
      field->castNumeric()->setOutlierTreatment(0);
      rc = vekParamsRaise(1, 2643, field->getAlias());
    }
  }
  return rc;
}

// ---- VEKClusteringParameters --------------------------------------------------------------------

VEKClusteringParameters::VEKClusteringParameters() = default;

VEKClusteringParameters::~VEKClusteringParameters() { releaseClusteringPart(); }

// ivSimMatrixVmps holds plain pointers to matrices that ivSimMatrices keeps alive, so the pointer
// table goes before the owners.
void VEKClusteringParameters::releaseClusteringPart() {
  ivResult.reset();
  ivMaxClusters = 0;
  ivWidthUnits.reset();
  ivDistanceUnits.reset();
  ivSimMatrixVmps.reset();
  ivSimMatrices.clear();
}

void VEKClusteringParameters::reinitStaticVars() {
  releaseClusteringPart();
  VEKClusPredParameters::reinitStaticVars();
}

// Empties the field's matrix slot and gives up ownership when no other slot refers to the matrix.
// If fields 1 and 3 share a matrix, dropping it for 1 keeps it alive for 3; dropping it for 3 as
// well removes it from ivSimMatrices.
void VEKClusteringParameters::dropSimilarityMatrix(long position) {
  VEKDValueMapping* matrix = ivSimMatrixVmps->setAt(position, nullptr);
  // The slot was emptied by the line before, so a hit here can come from another field alone.
  if (ivSimMatrixVmps->find(matrix) >= 0)
    return; // another field still uses it
  ivSimMatrices.erase(std::remove_if(ivSimMatrices.begin(), ivSimMatrices.end(),
                                     [&](const std::shared_ptr<VEKDValueMapping>& m) { return m.get() == matrix; }),
                      ivSimMatrices.end());
}

// Reads the cluster limit and the similarity settings into tables indexed by input position. The
// category matrices are collected before the entries are walked, because entries refer to them by
// name. The result object is created last, after the entries have been accepted.
short VEKClusteringParameters::readParameterXML(VEKDOMDocument& document) {
  short rc = vekParamsTraceStatus("VEKClusPredParameters::readParameterXML",
                                  VEKClusPredParameters::readParameterXML(document));
  if (rc < 0)
    return rc;
  DOM_Node settings = miningSettingsOf(document);
  DOM_Node clusSettings = childNamed(document, settings, "ClusSettings");
  if (!clusSettings)
    return vekParamsRaise(-2, 2614);
  vekParamsReadNumber(document, clusSettings, "maxNumberOfClusters", ivMaxClusters);

  std::vector<NamedValueMapping> matrices;
  if ((rc = collectCategoryMatricesXML(document, settings, matrices)) < 0)
    return rc;

  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
  const long slots = std::max(inputs->getCount(), 2L);
  ivWidthUnits = std::make_unique<VEKArray<long>>(0, slots);
  // -1.0 stands for "no scale given" and a null matrix pointer for "no matrix"; checkParameters
  // tests for exactly these values.
  ivDistanceUnits = std::make_unique<VEKArray<double>>(-1.0, slots);
  ivSimMatrixVmps = std::make_unique<VEKArray<VEKDValueMapping*>>(nullptr, slots);
  ivSimMatrices.clear();

  rc = forEachUsageEntry(document, settings, [&](DOM_Node entry, const VEKString& field) -> short {
    const VEKString usage = usageOf(document, entry);
    // Stricter than the walk of the base level: "target", which passed there, is refused here with
    // the same message.
    if (usage.compare("system") != 0 && usage.compare("active") != 0 && usage.compare("supplementary") != 0)
      return vekParamsRaise(-2, 2645, usage.c_str(), field.c_str());
    DOM_Node clus = childNamed(document, entry, "FieldUsageClus");
    if (!clus)
      return 0;
    double scale = -1.0;
    vekParamsReadNumber(document, clus, "similarityScale", scale);
    VEKString matrixName;
    document.getAttributeValue(clus, "similarityMatrix", matrixName);
    processSQLNameXML(matrixName);
    std::shared_ptr<VEKDValueMapping> matrix;
    if (!matrixName.empty()) {
      auto named = std::find_if(matrices.begin(), matrices.end(),
                                [&](const NamedValueMapping& m) { return m.first == matrixName.c_str(); });
      // A name that matches none of the collected matrices fails the run; an empty name just means
      // the field has no matrix.
      if (named == matrices.end())
        return vekParamsRaise(-2, 2651, matrixName.c_str(), field.c_str());
      matrix = named->second;
    }
    const long position = positionOf(*inputs, field.c_str());
    if (position < 0) // the common part refuses such a name before this is reached
      return vekParamsRaise(-2, 2636, field.c_str());
    // An entry without a scale leaves the slot untouched, so it does not wipe out a scale set by
    // an earlier entry for the same field.
    if (scale != -1.0)
      ivDistanceUnits->setAt(position, scale);
    if (matrix) {
      // Two fields may name the same matrix. It is kept once as owner, while each field's slot
      // gets its own plain pointer to it.
      if (std::find(ivSimMatrices.begin(), ivSimMatrices.end(), matrix) == ivSimMatrices.end())
        ivSimMatrices.push_back(matrix);
      ivSimMatrixVmps->setAt(position, matrix.get());
    }
    return 0;
  });
  if (rc < 0)
    return rc;
  // The matrices no field uses go with the collected list: each was read, so a malformed one has
  // failed the run already.
  ivResult = std::make_unique<VEKDClusteringResult>();
  return 0;
}

// A negative cluster limit is refused, 0 passes. After that, scales are kept for active numeric
// fields and matrices for active categorical ones; other settings are reset with a warning.
short VEKClusteringParameters::checkParameters() {
  short rc = vekParamsTraceStatus("VEKClusPredParameters::checkParameters", VEKClusPredParameters::checkParameters());
  if (rc < 0)
    return rc;
  if (ivMaxClusters < 0)
    return vekParamsRaise(-2, 2650, VEKString::fromInt(ivMaxClusters).c_str());
  // The tables exist once the settings have been read up to that point; without them there is
  // nothing to reset.
  if (!ivDistanceUnits || !ivSimMatrixVmps)
    return rc;
  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
  const VEKArray<char*>* supplementary = getSupplementaryFields();
  long next = 0; // the supplementary field expected next, in input order
  for (long i = 0; i < inputs->getCount(); ++i) {
    VEKField* field = inputs->get(i);
    // One pass over the inputs is enough because next moves on at each match. The supplementary
    // list holds own names, hence getName() and not the display name.
    const bool isSupplementary = supplementary && next < supplementary->getCount() &&
                                 std::strcmp(field->getName(), supplementary->get(next)) == 0;
    if (isSupplementary)
      ++next;
    const VEK_FieldDataType dataType = VEKGeneralField::fieldTypeToDataType(field->getFieldType());
    // An active categorical field with scale 0.5 ends up with 1.0 and warning 2652; a
    // supplementary field gets 2653 whatever its type.
    if (ivDistanceUnits->get(i) != -1.0 && (isSupplementary || dataType != VEK_DT_NUMERIC)) {
      ivDistanceUnits->setAt(i, 1.0);
      rc = vekParamsRaise(1, isSupplementary ? 2653 : 2652, field->getAlias());
    }
    if (ivSimMatrixVmps->get(i) && (isSupplementary || dataType != VEK_DT_CATEGORICAL)) {
      // Has to go through dropSimilarityMatrix: clearing the slot directly would leave the matrix
      // owned though no field uses it.
      dropSimilarityMatrix(i);
      rc = vekParamsRaise(1, isSupplementary ? 2655 : 2654, field->getAlias());
    }
  }
  return rc;
}

// ---- VEKDemoClusteringParameters ----------------------------------------------------------------

VEKDemoClusteringParameters::VEKDemoClusteringParameters(short& rc, const char* settings,
                                                         const VEKORXDatabaseDescrCS* db) {
  vekParamsTrace(2, "Entering VEKDemoClusteringParameters ctor with XML settings");
  vekParamsTrace(4, settings ? settings : "");
  // The database pointer is stored after this reset, so the reset cannot undo it.
  reinitStaticVars();
  ivDatabase = db;
  short status = 0;
  try {
    VEKDOMDocument document;
    status = parseSettingsXML(settings, document);
    if (status >= 0)
      status = vekParamsTraceStatus("VEKDemoClusteringParameters::readParameterXML", readParameterXML(document));
    // Also reached after a failed parse or read, in which case getResult() can be null because the
    // result object is created at the end of a successful clustering read.
    recordSettings(settings, getResult(), VEK_MC_DEMOGRAPHIC_CLUSTERING, VEK_RT_DEMOGRAPHIC_CLUSTERING);
  } catch (VEKMemoryException&) {
    // When a constructor throws, the destructor of this class does not run, so this level's raw
    // pointer would leak without the reset. rc is set before the exception goes on, so the caller
    // sees the failure there too.
    rc = -2;
    reinitStaticVars();
    throw;
  }
  vekParamsTrace(2, "Leaving VEKDemoClusteringParameters ctor with rc=" + std::to_string(status));
  rc = status;
}

VEKDemoClusteringParameters::~VEKDemoClusteringParameters() { releaseDemoPart(); }

// Restores 0.5 as the threshold, the value in force when the settings give none.
void VEKDemoClusteringParameters::releaseDemoPart() {
  ivWeightingFlags.reset();
  reinit(ivSimilarityFunctions);
  ivSimilarityThreshold = 0.5;
}

void VEKDemoClusteringParameters::reinitStaticVars() {
  releaseDemoPart();
  VEKClusteringParameters::reinitStaticVars();
}

// Adds the demographic settings after the clustering level has read its part. That order matters:
// the earlier walk has already checked the usages and field names this one relies on.
short VEKDemoClusteringParameters::readParameterXML(VEKDOMDocument& document) {
  short rc = vekParamsTraceStatus("VEKClusteringParameters::readParameterXML",
                                  VEKClusteringParameters::readParameterXML(document));
  if (rc < 0)
    return rc;
  DOM_Node settings = miningSettingsOf(document);
  // "DemClusSettings" is optional, unlike "ClusSettings", whose absence has already ended the read
  // with 2614.
  DOM_Node demClus = childNamed(document, childNamed(document, settings, "ClusSettings"), "DemClusSettings");
  if (demClus)
    vekParamsReadNumber(document, demClus, "similarityThreshold", ivSimilarityThreshold);

  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
  return forEachUsageEntry(document, settings, [&](DOM_Node entry, const VEKString& field) -> short {
    DOM_Node demUsage = childNamed(document, childNamed(document, entry, "FieldUsageClus"), "FieldUsageDemClus");
    VEKString text;
    // A missing element, a missing attribute and an empty text are treated alike: the field keeps
    // the default weighting.
    if (!demUsage || document.getAttributeValue(demUsage, "valueWeighting", text) != 0 || text.empty())
      return 0;
    const long kind = weightingOf(text);
    if (kind < 0)
      return vekParamsRaise(-2, 2656, text.c_str(), field.c_str());
    // Created at the first weighting found, so a null array tells checkParameters that no field
    // has one.
    if (!ivWeightingFlags)
      ivWeightingFlags = std::make_unique<VEKArray<long>>(0, std::max(inputs->getCount(), 2L));
    // The position cannot be -1 here: this entry has a "FieldUsageClus" child, and the clustering
    // level refused such entries with 2636 when their field is unknown.
    ivWeightingFlags->setAt(positionOf(*inputs, field.c_str()), kind);
    return 0;
  });
}

// Clears the value weighting of supplementary fields with a warning, then refuses a threshold
// outside 0 to 1. The bounds themselves are allowed, and a refusal replaces a warning status
// collected before it.
short VEKDemoClusteringParameters::checkParameters() {
  short rc = vekParamsTraceStatus("VEKClusteringParameters::checkParameters",
                                  VEKClusteringParameters::checkParameters());
  if (rc < 0)
    return rc;
  const VEKArray<char*>* supplementary = getSupplementaryFields();
  if (ivWeightingFlags && supplementary) {
    std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
    // The supplementary fields are expected in input order: one listed out of order is not found
    // after the previous one and keeps its flag.
    long position = 0;
    for (long s = 0; s < supplementary->getCount(); ++s) {
      const long found = statisticsPosition(supplementary->get(s), position);
      // A skipped name leaves position where it was, so the fields after it can still be found.
      if (found < 0 || found >= inputs->getCount())
        continue;
      position = found + 1;
      if (ivWeightingFlags->get(found) != 0) {
        ivWeightingFlags->setAt(found, 0);
        rc = vekParamsRaise(1, 2657, inputs->get(found)->getAlias());
      }
    }
  }
  // Written so that a threshold that is no number ("nan" reads as one) is refused as well.
  if (!(ivSimilarityThreshold >= 0.0 && ivSimilarityThreshold <= 1.0))
    return vekParamsRaise(-2, 2658, vekParamsRealText(ivSimilarityThreshold).c_str());
  vekParamsTrace(2, "Leaving VEKDemoClusteringParameters::checkParameters with rc=0");
  return rc;
}
