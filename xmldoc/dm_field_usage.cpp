// The field-usage members of the mining-settings value: one "FieldUsageEntry" per field, found by its
// field attribute, holding the outlier treatment, usage type, weight and clustering settings. A value
// cleared with a null indicator prunes the clustering children it empties, and an entry whose
// clustering child went with nothing else left; a setter that fails takes back what it added.
#include "xmldoc/dm_mining_settings.h"

#include <cmath>

#include "xmldoc/escape.h"

namespace {

constexpr VEK_Component kFieldUsageComponent = VEK_COMP_MODELING;

// The type codes of a mining field; -1 stands for a field without type or not in the data specification.
constexpr int kCategorical = 0;
constexpr int kNumerical = 1;

}  // namespace

// ---- lookups --------------------------------------------------------------------------------------

short VEKDMMiningSettings::checkField(const VEKString& field, const char* member) const {
  // The name is looked up in its XML-escaped form, whereas findEntry and fieldType compare the
  // plain name.
  if (document.isReferable(VEK_XML_MININGFIELD, vekXMLEscape(field)))
    return 0;
  // With a data specification the message can name the unknown field; without one no field could
  // be found at all, so 1241 names just the member.
  if (documentSettings().hasLogicalDataSpec())
    exception(-2, kFieldUsageComponent, 1234, "MiningField", field.c_str(), member);
  else
    exception(-2, kFieldUsageComponent, 1241, member);
  return -2;
}

// The position is 1-based and is written on a match alone, so callers subtract 1 before removing
// and must not read it after a null result. The pointer refers into the entry list and does not
// survive adding or removing an entry.
VEKXMLFieldUsageEntry* VEKDMMiningSettings::findEntry(const VEKString& field, long& position) const {
  short rc = 0;
  VEKXMLMiningSettings& settings = getMiningSettings(rc);
  if (!settings.hasFieldUsageEntryList())
    return nullptr;
  std::vector<VEKXMLFieldUsageEntry>& entries = settings.getFieldUsageEntryList(rc);
  for (size_t i = 0; i < entries.size(); ++i) {
    short fieldRc = 0;
    VEKString name = entries[i].getField(fieldRc);
    // An entry whose field cannot be read is skipped, so an empty name from a failed read does not
    // match an empty argument.
    if (fieldRc == 0 && name.compare(field) == 0) {
      position = static_cast<long>(i) + 1;
      return &entries[i];
    }
  }
  return nullptr;
}

// The -1 result matters to callers: they refuse one particular type, so a field of unknown type
// passes both the categorical and the numerical check.
int VEKDMMiningSettings::fieldType(const VEKString& field) const {
  short rc = 0;
  VEKXMLLogicalDataSpec& spec = documentSettings().getLogicalDataSpec(rc);
  if (!spec.hasMiningFieldList())
    return -1;
  for (VEKXMLMiningField& f : spec.getMiningFieldList(rc)) {
    short nameRc = 0;
    VEKString name = f.getName(nameRc);
    if (nameRc == 0 && name.compare(field) == 0)
      return f.hasType() ? f.getType(nameRc) : -1;
  }
  return -1;
}

// Two results are possible besides a named holder: false with position 0 means no entry has the
// usage type, and false with a position above 0 means one has it but names no field.
// setUsageTypeField uses the position to remove that nameless entry too.
bool VEKDMMiningSettings::findHolder(long usageType, VEKString& field, long& position) const {
  VEKXMLMiningSettings& settings = documentSettings();
  position = 0;
  if (!settings.hasFieldUsageEntryList())
    return false;
  short rc = 0;
  std::vector<VEKXMLFieldUsageEntry>& entries = settings.getFieldUsageEntryList(rc);
  for (size_t i = 0; i < entries.size(); ++i) {
    short typeRc = 0;
    // The presence test comes first, so an entry without a usage type cannot match through
    // whatever value its getter returns.
    if (entries[i].hasUsageType() && entries[i].getUsageType(typeRc) == usageType) {
      position = static_cast<long>(i) + 1;
      if (!entries[i].hasField())
        return false;
      field = entries[i].getField(typeRc);
      return true;
    }
  }
  return false;
}

// ---- setters --------------------------------------------------------------------------------------

short VEKDMMiningSettings::prepareSetter(const VEKString& field, long nullIndicator, const char* member,
                                         VEKXMLFieldUsageEntry*& entry) {
  // Common start of the per-field setters. It clears the undo notes of the previous setter first;
  // a stale appendedEntry would make failSetter remove an entry that this call did not add.
  entry = nullptr;
  settingsAdded = 0;
  appendedEntry = 0;
  if (state < 1 && parse() != 0)
    return -2;
  resetErrorState();
  if (state == 2)
    state = 1;
  // The field is checked before anything is created, so an unknown field needs no undo.
  if (checkField(field, member) != 0)
    return -2;
  // This must be noted before editMiningSettings, which creates missing settings and would make
  // the test false.
  settingsAdded = !document.hasMiningSettings();
  VEKXMLMiningSettings& settings = editMiningSettings();
  long position = 0;
  entry = findEntry(field, position);
  // A clear does not add an entry just to empty it. The entry then stays null with status 0, which
  // clearValue accepts; with a value to store, the entry is not null from here on.
  if (!entry && nullIndicator >= 0) {
    VEKXMLFieldUsageEntry fresh;
    fresh.setField(field);
    settings.addFieldUsageEntry(fresh);
    short rc = 0;
    // Kept as a 1-based position so that 0 can mean nothing was appended: the first entry of a new
    // list gives 1, and failSetter removes index 0.
    appendedEntry = static_cast<long>(settings.getFieldUsageEntryList(rc).size());
    // The caller needs the stored element, since changes to the local would not reach the
    // document. The pointer is taken after the append, which may move the list.
    entry = &settings.getFieldUsageEntryList(rc).back();
  }
  return 0;
}

// Undoes what prepareSetter noted. The entry goes first, because it lies inside the settings that
// may be removed next. Zeroing both notes makes a second call harmless, and returning the status
// lets callers refuse and undo in one statement.
short VEKDMMiningSettings::failSetter(short status) {
  if (appendedEntry > 0)
    documentSettings().removeFieldUsageEntry(static_cast<int>(appendedEntry - 1));
  if (settingsAdded)
    document.unsetMiningSettings();
  appendedEntry = 0;
  settingsAdded = 0;
  return status;
}

// Called after prepareSetter, so a refusal must also undo. For example, an outlier treatment for a
// categorical field without an entry first appends one, then reports 1206 here and removes it
// again.
short VEKDMMiningSettings::refuseFieldType(const VEKString& field, int refusedType, long number) {
  if (fieldType(field) != refusedType)
    return 0;
  exception(-2, kFieldUsageComponent, number, field.c_str());
  return failSetter(-2);
}

// Callers must test the value before they create any clustering child, since the undo covers just
// a new entry and new settings, not children added to an existing entry.
short VEKDMMiningSettings::refuseValue(const char* name, const char* allowed, const char* member) {
  exception(-2, kFieldUsageComponent, 1236, name, allowed, member);
  return failSetter(-2);
}

// Clearing a field that has no entry succeeds, as there is nothing to remove. After the prune call
// the entry may be gone, so it must not be used again.
short VEKDMMiningSettings::clearValue(VEKXMLFieldUsageEntry* entry, void (*unset)(VEKXMLFieldUsageEntry&)) {
  if (entry) {
    unset(*entry);
    prune(*entry);
  }
  return 0;
}

// Works from the inside out, because each level counts as empty once its child is gone. With a
// value weighting as the sole setting, clearing it removes the demographic child, then the
// clustering child, then the entry.
void VEKDMMiningSettings::prune(VEKXMLFieldUsageEntry& entry) {
  // An entry that has no clustering child is left alone here, even when it holds nothing but its
  // field name.
  if (!entry.hasFieldUsageClus())
    return;
  short rc = 0;
  VEKXMLFieldUsageClus& clus = entry.getFieldUsageClus(rc);
  if (clus.hasFieldUsageDemClus() && !clus.getFieldUsageDemClus(rc).hasValueWeighting())
    clus.unsetFieldUsageDemClus();
  if (!clus.hasFieldUsageDemClus() && !clus.hasSimilarityScale() && !clus.hasSimilarityMatrix())
    entry.unsetFieldUsageClus();
  // A setting outside the clustering child keeps the entry: a field with a weight and a cleared
  // similarity scale loses the child but not the entry.
  if (entry.hasFieldUsageClus() || entry.hasOutlierTreatment() || entry.hasUsageType() || entry.hasWeight())
    return;
  short fieldRc = 0;
  long position = 0;
  // Removal needs an index, which is found again by field name. This hits the same entry that
  // prepareSetter chose, as both take the first match. The removal ends the life of the reference
  // passed in.
  if (findEntry(entry.getField(fieldRc), position))
    documentSettings().removeFieldUsageEntry(static_cast<int>(position - 1));
}

short VEKDMMiningSettings::setFldOutlTreat(const VEKString& field, long code, long nullIndicator) {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareSetter(field, nullIndicator, "setFldOutlTreat", entry) != 0)
    return -2;
  // The type check precedes the null test, so even clearing is refused for a categorical field.
  if (refuseFieldType(field, kCategorical, 1206) != 0)
    return -2;
  if (nullIndicator < 0)
    return clearValue(entry, [](VEKXMLFieldUsageEntry& e) { e.unsetOutlierTreatment(); });
  // The range test protects the cast to int. Code 0 is a stored value of its own, though
  // getFldOutlTreat also reports 0 when no treatment is present.
  if (code < 0 || code > 2)
    return refuseValue("outlierTreatment", "0, 1, 2", "setFldOutlTreat");
  return entry->setOutlierTreatment(static_cast<int>(code));
}

// Both directions go through virtual hooks, so a derived class decides which codes it accepts and
// which document type each becomes. Unlike the outlier treatment, a usage type is accepted for
// fields of any type.
short VEKDMMiningSettings::setFldUsageType(const VEKString& field, long code, long nullIndicator) {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareSetter(field, nullIndicator, "setFldUsageType", entry) != 0)
    return -2;
  if (nullIndicator < 0)
    return clearValue(entry, [](VEKXMLFieldUsageEntry& e) { e.unsetUsageType(); });
  if (!isValidUsageType(code))
    return refuseValue("usageType", "1, 2", "setFldUsageType");
  // A derived class whose hooks disagree gets -2 here rather than a usage type outside the table.
  if (entry->setUsageType(static_cast<int>(usageTypeFromCode(code))) != 0)
    return failSetter(-2);
  return 0;
}

// The weight test is written as a negation so that a NaN is refused together with zero and
// negative weights; a plain test for 0 or less would let it through.
short VEKDMMiningSettings::setFldWeight(const VEKString& field, double weight, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareSetter(field, nullIndicator, "setFldWeight", entry) != 0)
    return -2;
  if (nullIndicator < 0)
    return clearValue(entry, [](VEKXMLFieldUsageEntry& e) { e.unsetWeight(); });
  // An infinite weight would be written as "INF", which no build reads as a number.
  if (!(weight > 0) || !std::isfinite(weight))
    return refuseValue("weight", ">0", "setFldWeight");
  return entry->setWeight(weight);
}

short VEKDMMiningSettings::setFldSimScale(const VEKString& field, double scale, long nullIndicator) {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareSetter(field, nullIndicator, "setFldSimScale", entry) != 0)
    return -2;
  if (refuseFieldType(field, kCategorical, 1206) != 0)
    return -2;
  if (nullIndicator < 0)
    return clearValue(entry, [](VEKXMLFieldUsageEntry& e) {
      // The clustering child is tested first, so clearing a scale that was not set leaves the
      // entry's children as they are; clearValue prunes afterwards.
      short rc = 0;
      if (e.hasFieldUsageClus())
        e.getFieldUsageClus(rc).unsetSimilarityScale();
    });
  if (!(scale > 0) || !std::isfinite(scale))
    return refuseValue("simScale", ">0", "setFldSimScale");
  // The clustering child is requested after the checks have passed, so a refused scale leaves no
  // empty child behind in an existing entry.
  return entry->editFieldUsageClus().setSimilarityScale(scale);
}

short VEKDMMiningSettings::setFldValWeight(const VEKString& field, const VEKString& weighting,
                                           long nullIndicator) {
  // There is no field type check here: value weighting is accepted for categorical and numerical
  // fields alike.
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareSetter(field, nullIndicator, "setFldValWeight", entry) != 0)
    return -2;
  if (nullIndicator < 0)
    return clearValue(entry, [](VEKXMLFieldUsageEntry& e) {
      short rc = 0;
      if (e.hasFieldUsageClus() && e.getFieldUsageClus(rc).hasFieldUsageDemClus())
        e.getFieldUsageClus(rc).getFieldUsageDemClus(rc).unsetValueWeighting();
    });
  // The text is turned into its table code, and a negative result means an unknown word. Both
  // clustering levels are edited after that test, since failSetter would not take them back.
  int code = vekFieldUsageDemClusValueWeightingFromString(weighting);
  if (code < 0)
    return refuseValue("valWeight", "log,prob,compLog,compProb", "setFldValWeight");
  return entry->editFieldUsageClus().editFieldUsageDemClus().setValueWeighting(code);
}

short VEKDMMiningSettings::setFldSimMat(const VEKString& field, const VEKString& matrix, long nullIndicator) {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareSetter(field, nullIndicator, "setFldSimMat", entry) != 0)
    return -2;
  // The opposite restriction to the similarity scale: numerical fields are refused here,
  // categorical ones there. A field of unknown type can have both.
  if (refuseFieldType(field, kNumerical, 1204) != 0)
    return -2;
  if (nullIndicator < 0)
    return clearValue(entry, [](VEKXMLFieldUsageEntry& e) {
      short rc = 0;
      if (e.hasFieldUsageClus())
        e.getFieldUsageClus(rc).unsetSimilarityMatrix();
    });
  // The matrix must already be in the document, so callers add it before they refer to it. A
  // failed lookup also takes back an entry appended for this call.
  if (!document.isReferable(VEK_XML_CATEGORYMATRIX, vekXMLEscape(matrix))) {
    exception(-2, kFieldUsageComponent, 1234, "CategoryMatrix", matrix.c_str(), "setFldSimMat");
    return failSetter(-2);
  }
  return entry->editFieldUsageClus().setSimilarityMatrix(matrix);
}

// ---- getters --------------------------------------------------------------------------------------

short VEKDMMiningSettings::prepareGetter(const VEKString& field, const char* member, long& nullIndicator,
                                         VEKXMLFieldUsageEntry*& entry) const {
  // Common start of the per-field getters. The flag begins at null, so each early return from here
  // leaves it at -1. Unlike prepareSetter it creates nothing, and missing settings are an error.
  entry = nullptr;
  nullIndicator = -1;
  if (parseCheck() != 0)
    return -2;
  if (!document.hasMiningSettings()) {
    exception(-2, kFieldUsageComponent, 1232, member);
    return -2;
  }
  if (checkField(field, member) != 0)
    return -2;
  // Status 1 tells that there is no entry list at all, as opposed to a list without this field,
  // which gives 0 and a null entry. getFldUsageType passes the 1 on; the other getters return 0
  // for it.
  if (!documentSettings().hasFieldUsageEntryList())
    return 1;
  long position = 0;
  entry = findEntry(field, position);
  // A flag of 0 means just that the entry exists. Getters whose value may be absent from it must
  // set the flag again.
  if (entry)
    nullIndicator = 0;
  return 0;
}

// The getters' counterpart of refuseFieldType: same test and message, but without the undo, since
// a getter adds nothing.
short VEKDMMiningSettings::checkFieldType(const VEKString& field, int refusedType, long number) const {
  if (fieldType(field) != refusedType)
    return 0;
  exception(-2, kFieldUsageComponent, number, field.c_str());
  return -2;
}

short VEKDMMiningSettings::getFldOutlTreat(const VEKString& field, long& code, long& nullIndicator) const {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareGetter(field, "getFldOutlTreat", nullIndicator, entry) < 0 ||
      checkFieldType(field, kCategorical, 1206) != 0)
    return -2;
  short rc = 0;
  // A missing entry or treatment reads as 0 with a flag of 0, so callers cannot tell an unset
  // treatment from a stored 0.
  code = entry && entry->hasOutlierTreatment() ? entry->getOutlierTreatment(rc) : 0;
  nullIndicator = 0;
  return 0;
}

short VEKDMMiningSettings::getFldUsageType(const VEKString& field, long& code, long& nullIndicator) const {
  VEKXMLFieldUsageEntry* entry = nullptr;
  short rc = prepareGetter(field, "getFldUsageType", nullIndicator, entry);
  if (rc != 0)
    return rc;
  if (!entry)
    return 0;
  code = usageTypeToCode(entry->getUsageType(rc));
  // The flag depends on the attribute, not on the entry: a field with just a weight has an entry
  // but a null usage type.
  nullIndicator = entry->hasUsageType() ? 0 : -1;
  return 0;
}

short VEKDMMiningSettings::getFldWeight(const VEKString& field, double& weight, long& nullIndicator) const {
  // The default is set before the lookup, so a field without an entry or without a weight reads as
  // 1.0 and not as null.
  weight = 1.0;
  VEKXMLFieldUsageEntry* entry = nullptr;
  short rc = prepareGetter(field, "getFldWeight", nullIndicator, entry);
  nullIndicator = 0;
  if (rc < 0)
    return rc;
  if (entry && entry->hasWeight())
    weight = entry->getWeight(rc);
  return 0;
}

short VEKDMMiningSettings::getFldSimScale(const VEKString& field, double& scale, long& nullIndicator) const {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareGetter(field, "getFldSimScale", nullIndicator, entry) < 0 ||
      checkFieldType(field, kCategorical, 1206) != 0)
    return -2;
  // This covers both a field without an entry and a document without an entry list, because status
  // 1 passes the test above with a null entry.
  if (!entry) {
    nullIndicator = -1;
    return 0;
  }
  short rc = 0;
  VEKXMLFieldUsageClus& clus = entry->getFieldUsageClus(rc);
  scale = clus.getSimilarityScale(rc);
  // The flag comes from the attribute's presence, so the scale means something to the caller just
  // when the flag is 0.
  nullIndicator = clus.hasSimilarityScale() ? 0 : -1;
  return 0;
}

short VEKDMMiningSettings::getFldValWeight(const VEKString& field, VEKString& weighting,
                                           long& nullIndicator) const {
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareGetter(field, "getFldValWeight", nullIndicator, entry) < 0)
    return -2;
  if (!entry) {
    nullIndicator = -1;
    return 0;
  }
  short rc = 0;
  VEKXMLFieldUsageDemClus& demClus = entry->getFieldUsageClus(rc).getFieldUsageDemClus(rc);
  // Converts the stored code back to the word that setFldValWeight accepts.
  weighting = vekFieldUsageDemClusValueWeightingToString(demClus.getValueWeighting(rc));
  nullIndicator = demClus.hasValueWeighting() ? 0 : -1;
  return 0;
}

short VEKDMMiningSettings::getFldSimMat(const VEKString& field, VEKString& matrix, long& nullIndicator) const {
  // Emptied before any check, so a failed or null read does not leave the caller with an earlier
  // matrix name.
  matrix = VEKString();
  VEKXMLFieldUsageEntry* entry = nullptr;
  if (prepareGetter(field, "getFldSimMat", nullIndicator, entry) < 0 ||
      checkFieldType(field, kNumerical, 1204) != 0)
    return -2;
  if (!entry) {
    nullIndicator = -1;
    return 0;
  }
  short rc = 0;
  VEKXMLFieldUsageClus& clus = entry->getFieldUsageClus(rc);
  matrix = clus.getSimilarityMatrix(rc);
  nullIndicator = clus.hasSimilarityMatrix() ? 0 : -1;
  return 0;
}

// Counts entries, not distinct fields. The count is zeroed first, so it is 0 both on failure and
// when there is no list.
short VEKDMMiningSettings::getNOFldUsage(long& count) const {
  count = 0;
  short rc = parseCheck();
  if (rc != 0)
    return -2;
  VEKXMLMiningSettings& settings = getMiningSettings(rc);
  if (settings.hasFieldUsageEntryList())
    count = static_cast<long>(settings.getFieldUsageEntryList(rc).size());
  return 0;
}

// ---- one field per usage type ---------------------------------------------------------------------

short VEKDMMiningSettings::setUsageTypeField(const VEKString& field, long nullIndicator, long usageType,
                                             const char* memberName) {
  // Keeps a usage type unique to one field, as setTarget needs for type 3. All refusals come
  // before the first change to the entries, because removing the old holder is not undone.
  settingsAdded = 0;
  appendedEntry = 0;
  // A usage type outside the element's table could not be stored after the holder was removed.
  if (usageType < 0 || usageType >= kFieldUsageEntryUsageTypes.count)
    return -2;
  if (state <= 0 && parse() != 0)
    return -2;
  resetErrorState();
  if (state == 2)
    state = 1;
  // Clearing ignores the field argument entirely, so even an unknown name clears the usage type.
  if (nullIndicator >= 0) {
    if (checkField(field, memberName) != 0)
      return -2;
    // Just a numerical type is refused; a field without a type passes as if it were categorical.
    if (fieldType(field) == kNumerical) {
      exception(-2, kFieldUsageComponent, 1243, field.c_str());
      return -2;
    }
  }
  VEKXMLMiningSettings& settings = editMiningSettings();
  VEKString holder;
  long position = 0;
  bool named = findHolder(usageType, holder, position);
  // The field that already holds the usage type keeps its entry with everything else it holds.
  if (named && nullIndicator >= 0 && holder.compare(field) == 0)
    return 0;
  // The test is on the position, not on the name, so a holder without a field is removed as well.
  // The whole entry goes: moving the target from A to B also drops A's weight and outlier
  // treatment.
  if (position > 0)
    settings.removeFieldUsageEntry(static_cast<int>(position - 1));
  if (nullIndicator < 0)
    return 0;
  // The search must follow the removal, which shifts the list and would invalidate an earlier
  // pointer. If the field has an entry, it gains the usage type and keeps its other settings.
  VEKXMLFieldUsageEntry* entry = findEntry(field, position);
  if (!entry) {
    VEKXMLFieldUsageEntry fresh;
    fresh.setField(field);
    settings.addFieldUsageEntry(fresh);
    short rc = 0;
    entry = &settings.getFieldUsageEntryList(rc).back();
  }
  return entry->setUsageType(static_cast<int>(usageType)) == 0 ? 0 : -2;
}

// When no named field has the usage type, the result is status 0 with a null flag, and the
// caller's field string is left untouched.
short VEKDMMiningSettings::getUsageTypeField(VEKString& field, long& nullIndicator, long usageType) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  long position = 0;
  VEKString holder;
  if (findHolder(usageType, holder, position)) {
    field = holder;
    nullIndicator = 0;
  }
  return 0;
}
