// The rule settings value: the group and item fields, the attributes of "RuleSettings" and the items
// of its "ItemConstraints" child.
#include "xmldoc/dm_rule_settings.h"

#include <cstdint>

namespace {

// Reads and edits the rule settings part of a mining settings document. Reads go through readRules
// and readConstraints, which turn a missing child into a null pointer, while changes go through
// the chain that starts at editMiningSettings. The attribute and constraint kind members hand
// lambdas to changeProperty and readProperty; the public item list members run the parse step
// themselves before they look at the list. That list is indexed from 0 but callers count from 1,
// so findItem adds one to an index, and remItem and getItem take it off again.
constexpr VEK_Component kRuleSettingsComponent = VEK_COMP_MODELING;
// Usage types of the field usage entry's table.
constexpr long kItemUsage = 2;
constexpr long kGroupUsage = 4;

// The engine takes support and confidence as percentages; anything else (a NaN included) is refused.
bool isPercentage(double value) { return value >= 0 && value <= 100; }

} // namespace

VEKXMLRuleSettings* VEKDMRuleSettings::readRules() const {
  VEKXMLMiningSettings& settings = documentSettings();
  short rc = 0;
  // The child is tested before it is fetched, so a document without rule settings gives null,
  // which callers have to handle.
  return settings.hasRuleSettings() ? &settings.getRuleSettings(rc) : nullptr;
}

VEKXMLItemConstraints* VEKDMRuleSettings::readConstraints() const {
  VEKXMLRuleSettings* rules = readRules();
  short rc = 0;
  // Null covers both cases, no rule settings at all and rule settings without constraints; the
  // first test also keeps the second from going through a null pointer.
  return rules && rules->hasItemConstraints() ? &rules->getItemConstraints(rc) : nullptr;
}

short VEKDMRuleSettings::setMinSupport(double support, long nullIndicator) {
  // The range test is evaluated before the call, even when the flag asks for removal, but the
  // lambdas run only if changeProperty invokes them. The removing one starts from readRules and
  // can therefore pass a null pointer to removeAttribute. The bounds are inclusive: 0 and 100
  // pass, 100.5 does not.
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readRules(), &VEKXMLRuleSettings::unsetMinSupport); },
      isPercentage(support), "minSupport", "0..100", "setMinSupport",
      [&] { return editMiningSettings().editRuleSettings().setMinSupport(support); });
}

short VEKDMRuleSettings::getMinSupport(double& support, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readRules(), &VEKXMLRuleSettings::hasMinSupport, &VEKXMLRuleSettings::getMinSupport, support);
  });
}

short VEKDMRuleSettings::setMinConf(double confidence, long nullIndicator) {
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readRules(), &VEKXMLRuleSettings::unsetMinConfidence); },
      isPercentage(confidence), "minConfidence", "0..100", "setMinConf",
      [&] { return editMiningSettings().editRuleSettings().setMinConfidence(confidence); });
}

short VEKDMRuleSettings::getMinConf(double& confidence, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readRules(), &VEKXMLRuleSettings::hasMinConfidence, &VEKXMLRuleSettings::getMinConfidence,
                         confidence);
  });
}

short VEKDMRuleSettings::setMaxRuleLen(long length, long nullIndicator) {
  // The upper bound keeps the cast to int lossless: 2147483647 passes, while 2147483648, which a
  // 64-bit long can hold, is refused.
  return changeProperty(
      nullIndicator, [&] { return removeAttribute(readRules(), &VEKXMLRuleSettings::unsetMaxRuleLength); },
      length >= 0 && length <= INT32_MAX, "maxRuleLength", ">=0", "setMaxRuleLen",
      [&] { return editMiningSettings().editRuleSettings().setMaxRuleLength(static_cast<int>(length)); });
}

short VEKDMRuleSettings::getMaxRuleLen(long& length, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    return readAttribute(readRules(), &VEKXMLRuleSettings::hasMaxRuleLength, &VEKXMLRuleSettings::getMaxRuleLength,
                         length);
  });
}

short VEKDMRuleSettings::setGroup(const VEKString& field, long nullIndicator) {
  // Group and item field share the same helpers; the usage type passed here is what keeps the two
  // apart, so setter and getter must pass the same one.
  return setUsageTypeField(field, nullIndicator, kGroupUsage, "setGroup");
}

short VEKDMRuleSettings::getGroup(VEKString& field, long& nullIndicator) const {
  return getUsageTypeField(field, nullIndicator, kGroupUsage);
}

short VEKDMRuleSettings::setItemFld(const VEKString& field, long nullIndicator) {
  return setUsageTypeField(field, nullIndicator, kItemUsage, "setItemFld");
}

short VEKDMRuleSettings::getItemFld(VEKString& field, long& nullIndicator) const {
  return getUsageTypeField(field, nullIndicator, kItemUsage);
}

short VEKDMRuleSettings::setConstrType(long code, long nullIndicator) {
  return changeProperty(
      nullIndicator,
      [&] {
        VEKXMLItemConstraints* constraints = readConstraints();
        // Nothing to take back, so removal succeeds without touching the edit chain.
        if (!constraints)
          return short{0};
        // Without an item list the kind is all the constraints hold, so the whole child goes;
        // otherwise only the kind is reset below and the items stay.
        if (!constraints->hasItemList())
          return editMiningSettings().editRuleSettings().unsetItemConstraints();
        return constraints->setType(0);
      },
      code == 0 || code == 1, "constraint type", "0, 1", "setConstrType",
      [&] { return editMiningSettings().editRuleSettings().editItemConstraints().setType(static_cast<int>(code)); });
}

short VEKDMRuleSettings::getConstrType(long& code, long& nullIndicator) const {
  return readProperty(nullIndicator, [&] {
    VEKXMLItemConstraints* constraints = readConstraints();
    short rc = 0;
    // Without constraints code keeps the value the caller passed in; the false result below is
    // what reports the absence.
    if (constraints)
      code = constraints->getType(rc);
    return constraints != nullptr;
  });
}

// Returns the position counted from 1, so that 0 is free to mean not found. A match at index 2
// gives 3.
long VEKDMRuleSettings::findItem(const VEKString& item) const {
  VEKXMLItemConstraints* constraints = readConstraints();
  if (!constraints || !constraints->hasItemList())
    return 0;
  short rc = 0;
  std::vector<VEKXMLItem>& items = constraints->getItemList(rc);
  for (size_t i = 0; i < items.size(); ++i) {
    short nameRc = 0;
    // An entry without a name can't match but still takes up a position: if the first entry has no
    // name and the second matches, the result is 2.
    if (items[i].hasName() && items[i].getName(nameRc).compare(item) == 0)
      return static_cast<long>(i) + 1;
  }
  return 0;
}

short VEKDMRuleSettings::addItem(const VEKString& item, long nullIndicator) {
  // The prologue comes before the null flag, so its failure is reported even for a null item.
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0)
    return 0;
  // The search has to precede the edit chain, so that a refused duplicate leaves the constraints
  // unedited.
  if (findItem(item) > 0) {
    exception(-2, kRuleSettingsComponent, 1246, item.c_str());
    return -2;
  }
  VEKXMLItem entry;
  entry.setName(item);
  return editMiningSettings().editRuleSettings().editItemConstraints().addItem(entry);
}

short VEKDMRuleSettings::remItem(const VEKString& item, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0)
    return 0;
  // The position is looked up after the prologue and used at once; it is valid only while the list
  // stays unchanged.
  const long position = findItem(item);
  if (position == 0) {
    exception(-2, kRuleSettingsComponent, 1247, item.c_str());
    return -2;
  }
  // Back from the position to the list index: position 1 removes index 0.
  return editMiningSettings().editRuleSettings().editItemConstraints().removeItem(static_cast<int>(position - 1));
}

short VEKDMRuleSettings::getNOItem(long& count) const {
  // Set first, so the caller sees 0 when the parse check fails or there is no item list.
  count = 0;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLItemConstraints* constraints = readConstraints();
  if (constraints && constraints->hasItemList())
    count = static_cast<long>(constraints->getItemList(rc).size());
  return 0;
}

short VEKDMRuleSettings::getItem(long position, VEKString& item) const {
  item = VEKString();
  long count = 0;
  short rc = getNOItem(count);
  if (rc != 0)
    return rc;
  // With three items, positions 1 to 3 pass and 0 or 4 is refused; an empty list refuses every
  // position.
  if (position < 1 || position > count) {
    exception(-2, kRuleSettingsComponent, 1248, VEKString::fromInt(position).c_str(),
              VEKString::fromInt(count).c_str());
    return -2;
  }
  // The constraints pointer needs no null test here: a position that passed the check means count
  // is at least 1, which getNOItem reports only when constraints with an item list exist.
  item = readConstraints()->getItem(static_cast<int>(position - 1), rc).getName(rc);
  return 0;
}
