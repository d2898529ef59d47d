// Reading and checking the association part of a task document: the group and item fields, the
// ordering of the training data by transaction, the item field's taxonomy and the name mappings of
// its levels, the rule settings and item constraints (messages 2613 to 2692).
#include "params/assoc_parameters.h"

#include <cstring>

#include "common/new_handler.h"
#include "db/records/orx_cursor.h"

namespace {

// The first input field whose display name is name, or null.
VEKField* inputNamed(const VEKArray<VEKField*>& inputs, const char* name) {
  // The match is exact and case-sensitive. When two inputs share a display name, the first one
  // wins.
  for (long i = 0; i < inputs.getCount(); ++i)
    if (std::strcmp(inputs.get(i)->getAlias(), name) == 0)
      return inputs.get(i);
  return nullptr;
}

// A null list counts as empty, so the loops over element lists need no null check of their own.
XMLSize_t lengthOf(DOM_NodeList list) { return list ? list->getLength() : 0; }

// The ORDER BY clause over one column: its name as a delimited identifier, inner quotes doubled.
std::string orderByColumn(const char* column) {
  std::string clause = "ORDER BY \"";
  for (const char* p = column; *p; ++p) {
    // A quote inside the name would end the identifier early, so it is written twice: the column
    // a"b gives ORDER BY "a""b".
    if (*p == '"')
      clause += '"';
    clause += *p;
  }
  return clause + "\"";
}

} // namespace

// The array holds plain pointers, so its paths are deleted one by one before it. A unique_ptr does
// not call its deleter on null, so paths is not tested.
void VEKAssocSeqPatParameters::PathListDeleter::operator()(VEKArray<VEKDTaxonomyPath*>* paths) const {
  for (long i = 0; i < paths->getCount(); ++i)
    delete paths->get(i);
  delete paths;
}

// A failed read is reported through rc alone: the object still exists, holding what was read up to
// the failure. Only running out of memory leaves as an exception.
VEKAssocSeqPatParameters::VEKAssocSeqPatParameters(short& rc, const char* settings,
                                                   const VEKORXDatabaseDescrCS* db) {
  vekParamsTrace(2, "Entering VEKAssocSeqPatParameters ctor with XML settings");
  vekParamsTrace(4, settings ? settings : "");
  reinitStaticVars();
  ivDatabase = db;
  short status = 0;
  try {
    VEKDOMDocument document;
    status = parseSettingsXML(settings, document);
    if (status >= 0)
      status = vekParamsTraceStatus("VEKAssocSeqPatParameters::readParameterXML", readParameterXML(document));
    // This runs after a failed read too. ivResult is then null, because readParameterXML makes the
    // result as its last step.
    setTaskKind(settings, VEK_MC_ASSOCIATION_RULES, VEK_RT_ASSOCIATION_RULES, ivResult.get());
  } catch (VEKMemoryException&) {
    rc = -2;
    // The destructor of this class does not run when its constructor throws, so the ordered
    // release is done here before the exception goes on.
    reinitStaticVars();
    throw;
  }
  vekParamsTrace(2, "Leaving VEKAssocSeqPatParameters ctor with rc=" + std::to_string(status));
  rc = status;
}

// The base destructor runs after this body, so the training fields and name mappings still exist
// while the association part is released.
VEKAssocSeqPatParameters::~VEKAssocSeqPatParameters() { releaseAssociationPart(); }

// Resetting an empty pointer does nothing, so this may run on a fresh object, after a partial read
// and again in the destructor.
void VEKAssocSeqPatParameters::releaseAssociationPart() {
  ivSeqPattern = 0;
  // The result and the paths refer to training fields and name mappings of the base: they go
  // first.
  ivResult.reset();
  ivItemConstraints.reset();
  ivTaxonomyPaths.reset();
  ivNameMappingList.reset();
  ivNmpLevels.reset();
  ivTransactionField.reset();
  ivItemField.reset();
  ivMinSupport = 0.0;
  ivMinConfidence = 0.0;
  ivMaxRuleSize = 0;
}

void VEKAssocSeqPatParameters::reinitStaticVars() {
  releaseAssociationPart();
  VEKMiningParameters::reinitStaticVars();
}

// Both lists grow together, so entry i of one belongs to entry i of the other. readParameterXML
// must have made them before the first call.
void VEKAssocSeqPatParameters::addNameMapping(const VEKDNameMapping* mapping, long level) {
  ivNameMappingList->add(mapping);
  ivNmpLevels->add(level);
}

// item and group must be null on entry, because a slot that is set marks its role as taken. On
// success both are set, and so are the two column names kept in the members.
short VEKAssocSeqPatParameters::readFieldUsagesXML(VEKDOMDocument& document, DOM_Node miningSettings,
                                                   const VEKArray<VEKField*>& inputs, VEKField*& item,
                                                   VEKField*& group) {
  DOM_NodeList entries = nullptr;
  document.getElementsByTagName(miningSettings, "FieldUsageEntry", entries);
  for (XMLSize_t e = 0; e < lengthOf(entries); ++e) {
    // "system" is the usage skipped below, so an entry that leaves this initial value in place is
    // passed over.
    VEKString usage("system"), fieldName;
    document.getAttributeValue(entries->item(e), "usageType", usage);
    document.getAttributeValue(entries->item(e), "field", fieldName);
    processSQLNameXML(fieldName);
    if (usage.compare("system") == 0)
      continue;
    const bool isItem = usage.compare("item") == 0;
    if (!isItem && usage.compare("group") != 0)
      return vekParamsRaise(-2, 2647, usage.c_str(), fieldName.c_str());
    VEKField* input = inputNamed(inputs, fieldName.c_str());
    if (!input) // the common part refuses such a name before this is reached
      return vekParamsRaise(-2, 2636, fieldName.c_str());
    // The reference picks the slot for this role, so one test and one assignment serve both. A
    // second "item" entry ends in 2683 and a second "group" entry in 2680, each naming the earlier
    // field and the new one.
    VEKField*& taken = isItem ? item : group;
    if (taken)
      return vekParamsRaise(-2, isItem ? 2683 : 2680, taken->getAlias(), fieldName.c_str());
    if (VEKGeneralField::fieldTypeToDataType(input->getFieldType()) != 0)
      return vekParamsRaise(-2, isItem ? 2684 : 2681, fieldName.c_str());
    // Entries are matched by display name, but the member keeps getName(), which is what goes into
    // the ORDER BY clause.
    taken = input;
    (isItem ? ivItemField : ivTransactionField) = input->getName();
  }
  // Entries may come in either order, so a missing role is known only after the loop. When both
  // are missing, the group is the one reported.
  if (!group)
    return vekParamsRaise(-2, 2682);
  if (!item)
    return vekParamsRaise(-2, 2685);
  return 0;
}

// Works in two steps: the item's mining field gives the name of a taxonomy, then the "Taxonomy" of
// that name gives one path per "CategoryMap". Without a named taxonomy it returns 0 and
// ivTaxonomyPaths stays null.
short VEKAssocSeqPatParameters::readTaxonomyXML(VEKDOMDocument& document, DOM_Node task, const VEKField& item) {
  DOM_NodeList specs = nullptr;
  document.getElementsByTagName(task, "LogicalDataSpec", specs);
  if (lengthOf(specs) == 0)
    return 0;
  DOM_Node spec = specs->item(0);
  DOM_NodeList miningFields = nullptr;
  document.getElementsByTagName(spec, "MiningField", miningFields);
  VEKString taxonomyName;
  for (XMLSize_t i = 0; i < lengthOf(miningFields); ++i) {
    VEKString name;
    document.getAttributeValue(miningFields->item(i), "name", name);
    processSQLNameXML(name);
    if (std::strcmp(name.c_str(), item.getAlias()) != 0)
      continue;
    DOM_Node properties = nullptr;
    if (document.getFirstElementChildWithName(miningFields->item(i), "CategoricalProperties", properties) == 0)
      document.getAttributeValue(properties, "taxonomy", taxonomyName);
    // The first mining field with the item's name decides, even if it names no taxonomy.
    break;
  }
  if (taxonomyName.empty())
    return 0;

  DOM_NodeList taxonomies = nullptr;
  document.getElementsByTagName(spec, "Taxonomy", taxonomies);
  DOM_Node taxonomy = nullptr;
  // The search ends at the first match. A taxonomy without a name ahead of the match fails the
  // read with 2676, while one after it is not looked at.
  for (XMLSize_t i = 0; i < lengthOf(taxonomies) && !taxonomy; ++i) {
    VEKString name;
    if (document.getAttributeValue(taxonomies->item(i), "name", name) != 0)
      return vekParamsRaise(-2, 2676);
    if (name.compare(taxonomyName) == 0)
      taxonomy = taxonomies->item(i);
  }
  if (!taxonomy)
    return vekParamsRaise(-2, 2686, taxonomyName.c_str(), item.getAlias());

  DOM_NodeList maps = nullptr;
  document.getElementsByTagName(taxonomy, "CategoryMap", maps);
  const long mapCount = static_cast<long>(lengthOf(maps));
  if (mapCount == 0)
    return vekParamsRaise(-2, 2676, taxonomyName.c_str());
  ivTaxonomyPaths.reset(new VEKArray<VEKDTaxonomyPath*>(nullptr, mapCount));
  // The position of a map is its level, so document order defines the hierarchy: three maps link
  // levels 0 to 1, 1 to 2 and 2 to 3.
  for (long j = 0; j < mapCount; ++j) {
    DOM_Element map = VEKDOMDocument::toElement(maps->item(static_cast<XMLSize_t>(j)));
    std::unique_ptr<VEKDTaxonomyPath> path(newTaxonomyPathXML(document, map, j));
    if (!path)
      return -2;
    const char* name = VEKDataInput::getInputName(path->getSource());
    // A source may serve one level only, so the new path's input name is compared with those of
    // the paths before it. On a duplicate the unique_ptr deletes the new path.
    for (long k = 0; k < ivTaxonomyPaths->getCount(); ++k)
      if (std::strcmp(VEKDataInput::getInputName(ivTaxonomyPaths->get(k)->getSource()), name) == 0)
        return vekParamsRaise(-2, 2678, name);
    ivTaxonomyPaths->add(path.release());
  }
  return 0;
}

// The caller owns the returned path. Until then a unique_ptr holds it, so the error return after a
// failed mapping lookup deletes it.
VEKDTaxonomyPath* VEKAssocSeqPatParameters::newTaxonomyPathXML(VEKDOMDocument& document, DOM_Element& categoryMap,
                                                               long level) {
  vekParamsTrace(3, "Entering VEKAssocSeqPatParameters::newTaxonomyPathXML");
  VEKString mapType, name, childCol, parentCol;
  const bool typed = document.getAttributeValue(categoryMap, "mapType", mapType) == 0;
  std::unique_ptr<VEKDataSourceInput> cursor = openColumnPairXML(document, categoryMap, "childCol", "parentCol", typed,
                                                                 2675, 2677, name, childCol, parentCol);
  if (!cursor)
    return nullptr;
  // Only the exact text "non-recursive" gives 0; any other value counts as recursive.
  const long recursive = mapType.compare("non-recursive") == 0 ? 0 : 1;
  // The fields must be fetched before the path is made, because that call gives the cursor away.
  std::unique_ptr<VEKArray<VEKCategoricalField*>> fields(cursor->getAllCategoricalFields());
  VEKArray<long> levels(0, 2);
  levels.add(level);
  levels.add(level + 1);
  auto path = std::make_unique<VEKDTaxonomyPath>(cursor.release(), fields.get(), &levels, recursive);

  VEKString mappingName;
  if (document.getAttributeValue(categoryMap, "nameMapping", mappingName) != 0)
    return path.release();
  processSQLNameXML(mappingName);
  const VEKDNameMapping* mapping = findNameMapping(mappingName.c_str());
  if (!mapping) {
    vekParamsRaise(-2, 2679, mappingName.c_str(), name.c_str());
    return nullptr;
  }
  // A mapping that is listed already, such as the item field's own at level 0, keeps its first
  // level and is not entered again.
  if (ivNameMappingList->find(mapping) >= 0)
    return path.release();
  // Field 1 is the parent column, matching the second entry of levels. For the first map the
  // mapping is therefore listed at level 1.
  path->getPathFields().get(1)->setNameMapping(mapping);
  addNameMapping(mapping, level + 1);
  return path.release();
}

short VEKAssocSeqPatParameters::readRuleSettingsXML(VEKDOMDocument& document, DOM_Node miningSettings) {
  DOM_Node rules = nullptr;
  if (document.getFirstElementChildWithName(miningSettings, "RuleSettings", rules) != 0)
    return vekParamsRaise(-2, 2616);
  // The outcome of these reads is not tested here: a number that is not given keeps the 0 set by
  // releaseAssociationPart, and checkParameters checks the ranges later.
  vekParamsReadNumber(document, rules, "maxRuleLength", ivMaxRuleSize);
  vekParamsReadNumber(document, rules, "minConfidence", ivMinConfidence);
  vekParamsReadNumber(document, rules, "minSupport", ivMinSupport);

  DOM_Node constraints = nullptr;
  if (document.getFirstElementChildWithName(rules, "ItemConstraints", constraints) != 0)
    return 0;
  // 1 stands for including, which also applies when no type is given, and 0 for excluding.
  long kind = 1;
  VEKString type;
  if (document.getAttributeValue(constraints, "type", type) == 0) {
    if (type.compare("excluding") == 0)
      kind = 0;
    else if (type.compare("including") != 0)
      return vekParamsRaise(-2, 2687);
  }
  DOM_NodeList items = nullptr;
  document.getElementsByTagName(constraints, "Item", items);
  if (lengthOf(items) == 0)
    return vekParamsRaise(-2, 2687);
  VEKArray<VEKString> names(VEKString(), static_cast<long>(lengthOf(items)));
  for (XMLSize_t i = 0; i < lengthOf(items); ++i) {
    VEKString name;
    if (document.getAttributeValue(items->item(i), "name", name) != 0)
      return vekParamsRaise(-2, 2687);
    // Repeated names are kept once, in order of first appearance: A, B, A gives A, B.
    if (names.find(name) < 0)
      names.add(name);
  }
  ivItemConstraints = std::make_unique<VEKDItemConstraints>(kind, &names);
  return 0;
}

// The order matters: the common part comes first because it provides the data source and name
// mappings used here, then the field usages, which the ordering, the taxonomy and the result need.
short VEKAssocSeqPatParameters::readParameterXML(VEKDOMDocument& document) {
  short rc = vekParamsTraceStatus("VEKMiningParameters::readParameterXML", VEKMiningParameters::readParameterXML(document));
  if (rc < 0)
    return rc;
  // Only the array is deleted on return, not the fields it points to; item and group come from it
  // and go on into ivResult.
  std::unique_ptr<VEKArray<VEKField*>> inputs(getDataSourceInput()->getAllFields());
  DOM_Node task = nullptr, miningSettings = nullptr;
  document.getFirstElementChild(document.getUniqueElementByTagName("DataMining"), task);
  if (document.getFirstElementChildWithName(task, "MiningSettings", miningSettings) != 0)
    return vekParamsRaise(-2, 2613);

  VEKField* item = nullptr;
  VEKField* group = nullptr;
  if ((rc = readFieldUsagesXML(document, miningSettings, *inputs, item, group)) < 0)
    return rc;

  // The kernel reads the records of one transaction together.
  auto* cursor = dynamic_cast<VEKORXDataCursorCS*>(getDataSourceInput());
  // Only a database cursor takes the clause; for another kind of source the cast gives null and no
  // order is set. ivTransactionField is set by now, since readFieldUsagesXML fails without a
  // group.
  if (cursor && (rc = cursor->setOrderByClause(orderByColumn(ivTransactionField->c_str()).c_str())) < 0)
    return rc;

  // Both lists must exist before readTaxonomyXML, which searches and extends them. They stay
  // empty, not null, when no mapping applies.
  ivNameMappingList = std::make_unique<VEKArray<const VEKDNameMapping*>>(nullptr, 2);
  ivNmpLevels = std::make_unique<VEKArray<long>>(0, 2);
  if (item->getNameMapping())
    addNameMapping(item->getNameMapping(), 0);

  if ((rc = readTaxonomyXML(document, task, *item)) < 0)
    return rc;
  if ((rc = readRuleSettingsXML(document, miningSettings)) < 0)
    return rc;
  // Made last, so a result exists only when every part before it was read.
  ivResult = std::make_unique<VEKDAssociationResult>(item, group);
  return 0;
}

// An error ends the checks at once, while a warning is carried in rc to the end.
short VEKAssocSeqPatParameters::checkParameters() {
  short rc = vekParamsTraceStatus("VEKMiningParameters::checkParameters", VEKMiningParameters::checkParameters());
  if (rc < 0)
    return rc;
  int ok = 0;
  if (!(ivMinSupport >= 0.0 && ivMinSupport <= 100.0)) // NaN fails as well
    return vekParamsRaise(-2, 2688, VEKString::fromRealC(ivMinSupport, ok, 15, 100).c_str());
  if (!(ivMinConfidence >= 0.0 && ivMinConfidence <= 100.0))
    return vekParamsRaise(-2, 2689, VEKString::fromRealC(ivMinConfidence, ok, 15, 100).c_str());
  // 0 passes, as it is the value when no length was given.
  if (ivMaxRuleSize < 0)
    return vekParamsRaise(-2, 2690, VEKString::fromInt(ivMaxRuleSize).c_str());
  // Only a nonzero answer replaces rc, so a later 0 does not wipe out an earlier warning: 1 here
  // and 0 from the outlier step still returns 1.
  if (short warned = dropFieldWeights(2691); warned != 0)
    rc = warned;
  if (short warned = resetOutlierTreatments(2692); warned != 0)
    rc = warned;
  vekParamsTrace(2, "Leaving VEKAssocSeqPatParameters::checkParameters with rc=0");
  return rc;
}
