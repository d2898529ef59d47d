// The value behind the rule settings SQL type: mining settings whose "RuleSettings" child holds the
// minimum support and confidence (percentages), the maximum rule length and the item constraints,
// with one field of usage type "group" and one of usage type "item". Every member returns 0, a
// positive warning or -2 with its message on the status object; a changing member parses on demand
// and leaves the document as it was when it fails. Getters report null flag -1 when the property is
// absent and 0 otherwise. Values the engine would refuse when a build starts are refused at once.
#pragma once

#include "xmldoc/dm_mining_settings.h"

class VEKDMRuleSettings : public VEKDMMiningSettings {
public:
  using VEKDMMiningSettings::VEKDMMiningSettings;

  //! Sets (or removes) the minimum support, a percentage 0 to 100.
  short setMinSupport(double support, long nullIndicator);
  //! The minimum support.
  short getMinSupport(double& support, long& nullIndicator) const;
  //! Sets (or removes) the minimum confidence, a percentage 0 to 100.
  short setMinConf(double confidence, long nullIndicator);
  //! The minimum confidence.
  short getMinConf(double& confidence, long& nullIndicator) const;
  //! Sets (or removes) the maximum rule length, 0 or more.
  short setMaxRuleLen(long length, long nullIndicator);
  //! The maximum rule length.
  short getMaxRuleLen(long& length, long& nullIndicator) const;
  //! Makes a categorical field of the data specification the group field (a negative flag: none).
  short setGroup(const VEKString& field, long nullIndicator);
  //! The group field's name.
  short getGroup(VEKString& field, long& nullIndicator) const;
  //! Makes a categorical field of the data specification the item field (a negative flag: none).
  short setItemFld(const VEKString& field, long nullIndicator);
  //! The item field's name.
  short getItemFld(VEKString& field, long& nullIndicator) const;
  //! Sets the kind of the item constraints: 0 including, 1 excluding. A negative flag takes the kind
  //! back to including (what the engine reads when none is given) and drops constraints without items.
  short setConstrType(long code, long nullIndicator);
  //! The kind of the item constraints (null flag -1 when the settings have none).
  short getConstrType(long& code, long& nullIndicator) const;
  //! Adds an item to the constraints (an item given twice is refused).
  short addItem(const VEKString& item, long nullIndicator);
  //! Removes an item from the constraints; the constraints stay, with their kind, when it was the last.
  short remItem(const VEKString& item, long nullIndicator);
  //! The number of constrained items.
  short getNOItem(long& count) const;
  //! The item at a position counted from 1.
  short getItem(long position, VEKString& item) const;

private:
  VEKXMLRuleSettings* readRules() const;
  VEKXMLItemConstraints* readConstraints() const;
  long findItem(const VEKString& item) const;
};
