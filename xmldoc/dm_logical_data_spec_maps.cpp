// The name mappings and taxonomies of the logical-data-specification value. Category maps made here
// are named "1", "2", ... by counting on from the last map's number; a taxonomy never stays without
// maps, and removing a definition also clears every reference to it from fields and category maps.
#include "xmldoc/dm_logical_data_spec.h"

namespace {

VEKString decimal(long value) { return VEKString::fromInt(value); }

// Which attribute a getter of a category map or a name mapping reads.
enum Attribute { kMapTable, kChild, kParent, kNameMapping, kMapType, kValueCol, kDisplayValueCol };

} // namespace

// This has the same signature as findField and findTaxonomy, so that positionToChange can take any
// of the three as its search.
bool VEKDMLogicalDataSpec::findNameMapping(const VEKString& name, long& position) const {
  position = positionOf(nameMappingList(), name);
  return position > 0;
}

bool VEKDMLogicalDataSpec::findTaxonomy(const VEKString& name, long& position) const {
  position = positionOf(taxonomyList(), name);
  return position > 0;
}

// The pointer leads into the taxonomy list itself and must not be kept across adding or removing a
// taxonomy.
VEKXMLTaxonomy* VEKDMLogicalDataSpec::taxonomyNamed(const VEKString& taxonomy) const {
  return entryNamed(taxonomyList(), taxonomy);
}

// References are matched by name and not through the definition, so this works after the
// definition has been removed. If fields A and C refer to M1 and B to M2, clearing M1 touches A
// and C only.
void VEKDMLogicalDataSpec::clearFieldReferences(bool nameMapping, const VEKString& name) {
  VEKXMLLogicalDataSpec* s = spec();
  if (!s || !s->hasMiningFieldList())
    return;
  short rc = 0;
  for (VEKXMLMiningField& field : s->getMiningFieldList(rc)) {
    if (!field.hasCategoricalProperties())
      continue;
    VEKXMLCategoricalProperties& props = field.getCategoricalProperties(rc);
    // Only the chosen kind is compared, so a taxonomy and a name mapping that share a name do not
    // lose each other's references.
    bool refers = nameMapping ? props.hasNameMapping() && props.getNameMapping(rc).compare(name) == 0
                              : props.hasTaxonomy() && props.getTaxonomy(rc).compare(name) == 0;
    // The call may remove the field's categorical properties altogether, so props must not be used
    // after it.
    if (refers)
      clearCategoricalReference(field, nameMapping);
  }
}

// ---- name mappings ----

short VEKDMLogicalDataSpec::addNmp(const VEKString& name, const VEKString& tableName, const VEKString& valueCol,
                                   const VEKString& displayValueCol, long nameNull, long tableNull,
                                   long valueNull, long displayNull) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  // The null indicators are checked before the name is looked up, so the text of a null argument
  // is never used.
  if (nameNull < 0 || tableNull < 0 || valueNull < 0 || displayNull < 0) {
    exception(-2, VEK_COMP_MODELING, 1209);
    return -2;
  }
  long position = 0;
  if (findNameMapping(name, position)) {
    exception(-2, VEK_COMP_MODELING, 1210, name.c_str());
    return -2;
  }
  // The entry is filled completely before it is appended, so the document never holds a half-built
  // name mapping.
  VEKXMLNameMapping entry;
  entry.setName(name);
  entry.setTableName(tableName);
  entry.setValueCol(valueCol);
  entry.setDisplayValueCol(displayValueCol);
  return editLogicalDataSpec().addNameMapping(entry);
}

// Removes the definition first, then the fields' references, then those of the category maps. The
// name is still compared after the entry has gone, so a caller must pass its own string and not a
// reference to the name inside the tree.
short VEKDMLogicalDataSpec::remNmp(const VEKString& name) {
  long position = 0;
  short rc = positionToChange(&VEKDMLogicalDataSpec::findNameMapping, name, 1212, position);
  if (rc != 0)
    return rc;
  VEKXMLLogicalDataSpec& s = editLogicalDataSpec();
  s.removeNameMapping(static_cast<int>(position - 1));
  clearFieldReferences(true, name);
  // Category maps can refer to a name mapping as well. Without this pass a removed name would live
  // on in them as an undefined reference.
  if (!s.hasTaxonomyList())
    return 0;
  for (VEKXMLTaxonomy& taxonomy : s.getTaxonomyList(rc)) {
    if (!taxonomy.hasCategoryMapList())
      continue;
    // The map itself stays, only without the reference: a name mapping is optional for a category
    // map, as makeMap shows.
    for (VEKXMLCategoryMap& map : taxonomy.getCategoryMapList(rc))
      if (map.hasNameMapping() && map.getNameMapping(rc).compare(name) == 0)
        map.unsetNameMapping();
  }
  return 0;
}

short VEKDMLogicalDataSpec::getNONmp(long* count) const { return countEntries(nameMappingList(), count); }

short VEKDMLogicalDataSpec::getNmpName(long position, VEKString& name) const {
  short rc = 0;
  VEKXMLNameMapping* entry = entryToRead(nameMappingList(), position, 1211, rc);
  if (!entry)
    return rc;
  name = entry->getName(rc);
  return 0;
}

// Shared by the three column and table getters. Any value of which other than kMapTable and
// kValueCol reads the display-value column, so callers must pass one of the three attributes of a
// name mapping.
short VEKDMLogicalDataSpec::getNmpValue(const VEKString& name, int which, VEKString& value) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  long position = 0;
  if (!findNameMapping(name, position)) {
    exception(-2, VEK_COMP_MODELING, 1212, name.c_str());
    return -2;
  }
  // The successful search proves that the specification and its list exist, so spec() cannot be
  // null here.
  VEKXMLNameMapping& entry = spec()->getNameMapping(static_cast<int>(position - 1), rc);
  // An attribute that is not set reads as the empty text.
  value = which == kMapTable      ? entry.getTableName(rc)
          : which == kValueCol ? entry.getValueCol(rc)
                               : entry.getDisplayValueCol(rc);
  return 0;
}

short VEKDMLogicalDataSpec::getNmpTabName(const VEKString& name, VEKString& value) const {
  return getNmpValue(name, kMapTable, value);
}

short VEKDMLogicalDataSpec::getNmpValCol(const VEKString& name, VEKString& value) const {
  return getNmpValue(name, kValueCol, value);
}

short VEKDMLogicalDataSpec::getNmpMapValCol(const VEKString& name, VEKString& value) const {
  return getNmpValue(name, kDisplayValueCol, value);
}

// ---- taxonomies ----

short VEKDMLogicalDataSpec::checkMapArguments(const VEKString& nameMapping, long mapType, long taxonomyNull,
                                              long tableNull, long childNull, long parentNull,
                                              long nameMappingNull, long mapTypeNull) {
  // The indicator of the name mapping is left out of this test because that argument is optional;
  // a null in any of the others is refused.
  if (taxonomyNull < 0 || tableNull < 0 || childNull < 0 || parentNull < 0 || mapTypeNull < 0) {
    exception(-2, VEK_COMP_MODELING, 1213);
    return -2;
  }
  // The range is settled here on the long value; makeMap later casts it to int without another
  // check.
  if (mapType != 0 && mapType != 1) {
    exception(-2, VEK_COMP_MODELING, 1214);
    return -2;
  }
  long position = 0;
  // A name mapping that is given must already be defined, or the new map would start with an
  // undefined reference. With indicator -1 the look-up is skipped and its text is ignored. The
  // search needs a parsed tree, so callers run changePrologue first.
  if (nameMappingNull >= 0 && !findNameMapping(nameMapping, position)) {
    exception(-2, VEK_COMP_MODELING, 1215, nameMapping.c_str());
    return -2;
  }
  return 0;
}

namespace {

// Expects arguments that checkMapArguments has passed. For a null name mapping the attribute is
// left unset rather than set to an empty text, so the map carries no reference at all.
VEKXMLCategoryMap makeMap(long number, const VEKString& tableName, const VEKString& childCol,
                          const VEKString& parentCol, const VEKString& nameMapping, long mapType,
                          long nameMappingNull) {
  VEKXMLCategoryMap map;
  map.setName(decimal(number));
  map.setTableName(tableName);
  map.setChildCol(childCol);
  map.setParentCol(parentCol);
  map.setMapType(static_cast<int>(mapType));
  if (nameMappingNull >= 0)
    map.setNameMapping(nameMapping);
  return map;
}

} // namespace

short VEKDMLogicalDataSpec::addTax(const VEKString& taxonomy, const VEKString& tableName, const VEKString& childCol,
                                   const VEKString& parentCol, const VEKString& nameMapping, long mapType,
                                   long taxonomyNull, long tableNull, long childNull, long parentNull,
                                   long nameMappingNull, long mapTypeNull) {
  // The arguments are checked only if the prologue succeeded, and both failures leave through the
  // same test below.
  short rc = changePrologue();
  if (rc == 0)
    rc = checkMapArguments(nameMapping, mapType, taxonomyNull, tableNull, childNull, parentNull, nameMappingNull,
                           mapTypeNull);
  if (rc != 0)
    return rc;
  // Taxonomies are found by name throughout, so a second one of the same name could not be reached
  // and is refused.
  if (taxonomyNamed(taxonomy)) {
    exception(-2, VEK_COMP_MODELING, 1216, taxonomy.c_str());
    return -2;
  }
  VEKXMLTaxonomy entry;
  entry.setName(taxonomy);
  // The first map goes into the local entry before the taxonomy joins the document. If adding it
  // fails, the document has not changed and no taxonomy without maps is left behind.
  rc = entry.addCategoryMap(makeMap(1, tableName, childCol, parentCol, nameMapping, mapType, nameMappingNull));
  if (rc != 0)
    return rc;
  return editLogicalDataSpec().addTaxonomy(entry);
}

short VEKDMLogicalDataSpec::addTaxMap(const VEKString& taxonomy, const VEKString& tableName,
                                      const VEKString& childCol, const VEKString& parentCol,
                                      const VEKString& nameMapping, long mapType, long taxonomyNull, long tableNull,
                                      long childNull, long parentNull, long nameMappingNull, long mapTypeNull) {
  short rc = changePrologue();
  if (rc == 0)
    rc = checkMapArguments(nameMapping, mapType, taxonomyNull, tableNull, childNull, parentNull, nameMappingNull,
                           mapTypeNull);
  if (rc != 0)
    return rc;
  VEKXMLTaxonomy* entry = taxonomyNamed(taxonomy);
  if (!entry) {
    exception(-2, VEK_COMP_MODELING, 1217, taxonomy.c_str());
    return -2;
  }
  long last = 1;
  if (entry->hasCategoryMapList()) {
    std::vector<VEKXMLCategoryMap>& maps = entry->getCategoryMapList(rc);
    int ok = 0;
    // The new number comes from the last map's name and not from the number of maps. If map "2"
    // was removed from "1", "2", "3", the list holds "1" and "3" and the next map is "4"; counting
    // entries would give a second "3".
    last = maps.back().getName(rc).asInteger(ok);
    for (VEKXMLCategoryMap& map : maps) {
      short mrc = 0;
      // Table, child column and parent column together make a map a duplicate. The map type and
      // the name mapping do not count, so a map differing only in those is refused, while the same
      // table with another parent column is accepted.
      if (map.getTableName(mrc).compare(tableName) == 0 && map.getChildCol(mrc).compare(childCol) == 0 &&
          map.getParentCol(mrc).compare(parentCol) == 0) {
        exception(-2, VEK_COMP_MODELING, 1218);
        return -2;
      }
    }
  }
  editLogicalDataSpec();
  return entry->addCategoryMap(
      makeMap(last + 1, tableName, childCol, parentCol, nameMapping, mapType, nameMappingNull));
}

// Removes the definition and then the references, comparing by name afterwards, so the argument
// must not refer to the name stored in the removed entry. Name mappings used by its category maps
// stay defined.
short VEKDMLogicalDataSpec::remTax(const VEKString& taxonomy) {
  long position = 0;
  short rc = positionToChange(&VEKDMLogicalDataSpec::findTaxonomy, taxonomy, 1217, position);
  if (rc != 0)
    return rc;
  editLogicalDataSpec().removeTaxonomy(static_cast<int>(position - 1));
  clearFieldReferences(false, taxonomy);
  return 0;
}

// The position counts the maps of this taxonomy from 1 and is not the number in a map's name.
// After removing position 2 of "1", "2", "3", the map named "3" is at position 2.
short VEKDMLogicalDataSpec::remTaxMap(const VEKString& taxonomy, long position) {
  short rc = changePrologue();
  if (rc != 0)
    return rc;
  if (position < 1) {
    exception(-2, VEK_COMP_MODELING, 1104);
    return -2;
  }
  long taxonomyPosition = 0;
  if (!findTaxonomy(taxonomy, taxonomyPosition)) {
    exception(-2, VEK_COMP_MODELING, 1217, taxonomy.c_str());
    return -2;
  }
  VEKXMLTaxonomy& entry = spec()->getTaxonomy(static_cast<int>(taxonomyPosition - 1), rc);
  // The presence flag is passed beside the list so that an absent list counts as 0; position 1 is
  // then already too far and fails with 1219.
  long count = countOf(entry.getCategoryMapList(rc), entry.hasCategoryMapList());
  if (count < position) {
    exception(-2, VEK_COMP_MODELING, 1219, decimal(position).c_str(), decimal(count).c_str());
    return -2;
  }
  editLogicalDataSpec();
  // While other maps remain, only the chosen one goes; the rest keep their names, and references
  // to the taxonomy stay valid.
  if (count > 1)
    return entry.removeCategoryMap(static_cast<int>(position - 1));
  // The last map takes its taxonomy with it, and with that every field's reference to it.
  spec()->removeTaxonomy(static_cast<int>(taxonomyPosition - 1));
  clearFieldReferences(false, taxonomy);
  return 0;
}

short VEKDMLogicalDataSpec::getNOTax(long* count) const { return countEntries(taxonomyList(), count); }

short VEKDMLogicalDataSpec::getTaxName(long position, VEKString& name) const {
  short rc = readPrologue();
  // The position is judged before the prologue's result is returned, so a position below 1 raises
  // 1104 even on an unparsed object.
  if (position < 1) {
    exception(-2, VEK_COMP_MODELING, 1104);
    return -2;
  }
  if (rc != 0)
    return rc;
  VEKXMLTaxonomy* entry = entryAt(taxonomyList(), position, 1220);
  if (!entry)
    return -2;
  name = entry->getName(rc);
  return 0;
}

// A taxonomy without a map list gives 0, while an unknown taxonomy is an error with 1217.
short VEKDMLogicalDataSpec::getNOTaxMap(const VEKString& taxonomy, long* count) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  VEKXMLTaxonomy* entry = taxonomyNamed(taxonomy);
  if (!entry) {
    exception(-2, VEK_COMP_MODELING, 1217, taxonomy.c_str());
    return -2;
  }
  *count = countOf(entry->getCategoryMapList(rc), entry->hasCategoryMapList());
  return 0;
}

// Serves the five category map getters. Text attributes go to text and the map type to code; the
// wrappers pass null for the one not used, so which has to match the pointer supplied.
short VEKDMLogicalDataSpec::getMapValue(const VEKString& taxonomy, long position, int which, VEKString* text,
                                        long* code, long* nullIndicator) const {
  short rc = readPrologue();
  if (rc != 0)
    return rc;
  if (position < 1) {
    exception(-2, VEK_COMP_MODELING, 1104);
    return -2;
  }
  VEKXMLTaxonomy* entry = taxonomyNamed(taxonomy);
  if (!entry) {
    exception(-2, VEK_COMP_MODELING, 1217, taxonomy.c_str());
    return -2;
  }
  long count = countOf(entry->getCategoryMapList(rc), entry->hasCategoryMapList());
  // A taxonomy without maps has its own message, so it can be told apart from a position beyond an
  // existing list, which gives 1219 with the position and the count.
  if (count == 0) {
    exception(-2, VEK_COMP_MODELING, 1221, taxonomy.c_str());
    return -2;
  }
  if (position > count) {
    exception(-2, VEK_COMP_MODELING, 1219, decimal(position).c_str(), decimal(count).c_str());
    return -2;
  }
  VEKXMLCategoryMap& map = entry->getCategoryMap(static_cast<int>(position - 1), rc);
  // The attribute's status is kept apart from the member's own: a nonzero one sets the null
  // indicator to -1, and the call still returns 0.
  short vrc = 0;
  switch (which) {
    case kMapTable: *text = map.getTableName(vrc); break;
    case kChild: *text = map.getChildCol(vrc); break;
    case kParent: *text = map.getParentCol(vrc); break;
    case kNameMapping: *text = map.getNameMapping(vrc); break;
    // Everything that is not one of the four text attributes lands here and is written through
    // code, so only kMapType may arrive this way.
    default: *code = map.getMapType(vrc); break;
  }
  *nullIndicator = vrc == 0 ? 0 : -1;
  return 0;
}

short VEKDMLogicalDataSpec::getTaxTabName(const VEKString& taxonomy, long position, VEKString& value,
                                          long* nullIndicator) const {
  return getMapValue(taxonomy, position, kMapTable, &value, nullptr, nullIndicator);
}

short VEKDMLogicalDataSpec::getTaxChildCol(const VEKString& taxonomy, long position, VEKString& value,
                                           long* nullIndicator) const {
  return getMapValue(taxonomy, position, kChild, &value, nullptr, nullIndicator);
}

short VEKDMLogicalDataSpec::getTaxParentCol(const VEKString& taxonomy, long position, VEKString& value,
                                            long* nullIndicator) const {
  return getMapValue(taxonomy, position, kParent, &value, nullptr, nullIndicator);
}

short VEKDMLogicalDataSpec::getTaxNameMap(const VEKString& taxonomy, long position, VEKString& value,
                                          long* nullIndicator) const {
  return getMapValue(taxonomy, position, kNameMapping, &value, nullptr, nullIndicator);
}

// The one getter that hands over a number, so it passes code and leaves text null.
short VEKDMLogicalDataSpec::getTaxMapType(const VEKString& taxonomy, long position, long* mapType,
                                          long* nullIndicator) const {
  return getMapValue(taxonomy, position, kMapType, nullptr, mapType, nullIndicator);
}
