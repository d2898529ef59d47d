// The rule settings functions: minimum support and confidence, maximum rule length, group and item
// fields, item constraints and the logical data specification of rule settings. A null new value
// removes the property; a property that is absent reads as null. A null item leaves the settings as
// they are, unread.
#include <cstdint>

#include "settings/entry.h"
#include "settings/property.h"
#include "xmldoc/dm_rule_settings.h"

namespace {

// A number property: get(settings, number, nullFlag) of type T, returned as R.
template <class T, class R, class Get>
void getRuleNumber(sqludf_lob* subject, R* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                   char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get) {
  // T is the type the settings method reads into and has to be named by the caller, because no
  // plain argument shows it; R follows from the result pointer. With T as long and R as int32_t
  // the value is converted just before it is written. The nullptr stands for the second indicator,
  // which a number result does not have.
  vekGetProperty<VEKDMRuleSettings, T>(subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine,
                                       message, dbinfo, get,
                                       [&](VEKSettingsCall& c, T value) { c.putNumber(static_cast<R>(value), result); });
}

// A field name property within the name limit.
template <class Get>
void getRuleField(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                  char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get) {
  // The caller's get must accept a null flag even if the method behind it has none;
  // udf_getConstrItem sets the flag itself for that reason.
  vekGetProperty<VEKDMRuleSettings, VEKString>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo, get,
      [&](VEKSettingsCall& c, const VEKString& field) { c.putText(field, result, kVEKNameLimit); });
}

// Adds or removes an item; a null item returns the subject without building a value object.
template <class Change>
void changeItem(sqludf_lob* subject, const char* item, sqludf_lob* result, int16_t* subjectInd,
                int16_t* subjectInd2, int16_t* itemInd, int16_t* resultInd, int16_t* resultInd2, char* sqlstate,
                char* routine, char* message, sqludf_dbinfo* dbinfo, Change change) {
  // The first argument picks the path: with itemInd at -1 vekSetUnlessStopped puts the subject
  // back, with 0 it goes on to the change. There is no parameter name to look up here, so known is
  // true, name is nullptr and message 5001 cannot arise.
  vekSetUnlessStopped<VEKDMRuleSettings>(*itemInd < 0, true, nullptr, subject, result, subjectInd, subjectInd2,
                                         resultInd, resultInd2, sqlstate, routine, message, dbinfo,
                                         [&](VEKDMRuleSettings& s) {
                                           // This runs only when the item is not null, so text
                                           // needs no indicator. The flag is still passed because
                                           // addItem and remItem take one.
                                           return change(s, VEKSettingsCall::text(item),
                                                         VEKSettingsCall::flag(itemInd));
                                         });
}

} // namespace

// The new specification replaces the old one through useDataSpec. If its document is empty,
// vekUseDataSpec puts the empty default document in its place, but the null flag still comes from
// specInd, so the method can tell a null argument from an empty value.
VEK_ENTRY void udf_ruleUseDataSpec(sqludf_lob* subject, sqludf_lob* spec, sqludf_lob* result, int16_t* subjectInd,
                                   int16_t* subjectInd2, int16_t* specInd, int16_t* specInd2, int16_t* resultInd,
                                   int16_t* resultInd2, VEK_TAIL) {
  vekUseDataSpec<VEKDMRuleSettings>(subject, spec, result, subjectInd, subjectInd2, specInd, specInd2, resultInd,
                                    resultInd2, sqlstate, routine, message, dbinfo);
}

// The result is a document and so has two null indicators, unlike the number and text getters
// below.
VEK_ENTRY void udf_ruleGetDataSpec(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  vekGetDataSpec<VEKDMRuleSettings>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                                    routine, message, dbinfo);
}

// Each of these macros defines a setter and a getter. For a number, the first type is the SQL type
// and the second is what the settings method reads into: the rule length is read as long and
// returned as int32_t. A support of -0.0 is stored as 0.0, since vekPlainZero adds 0 to it. For
// the field roles a null name arrives as an empty text with its null flag.
VEK_NUMBER_PROPERTY_ENTRIES(VEKDMRuleSettings, udf_setMinSupport, udf_getMinSupport, double, double, setMinSupport,
                            getMinSupport)
VEK_NUMBER_PROPERTY_ENTRIES(VEKDMRuleSettings, udf_setMinConf, udf_getMinConf, double, double, setMinConf, getMinConf)
VEK_NUMBER_PROPERTY_ENTRIES(VEKDMRuleSettings, udf_setMaxRuleLen, udf_getMaxRuleLen, int32_t, long, setMaxRuleLen,
                            getMaxRuleLen)
VEK_NUMBER_PROPERTY_ENTRIES(VEKDMRuleSettings, udf_setConstrType, udf_getConstrType, int32_t, long, setConstrType,
                            getConstrType)
VEK_FIELD_ROLE_ENTRIES(VEKDMRuleSettings, udf_ruleSetGroup, udf_ruleGetGroup, setGroup, getGroup)
VEK_FIELD_ROLE_ENTRIES(VEKDMRuleSettings, udf_setItemFld, udf_getItemFld, setItemFld, getItemFld)

VEK_ENTRY void udf_addConstrItem(sqludf_lob* subject, const char* item, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* itemInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  // The lambda captures nothing, as changeItem hands it the settings, the item text and the flag.
  // Whether the item is accepted is decided by the status of addItem; no look-up is done here
  // first.
  changeItem(subject, item, result, subjectInd, subjectInd2, itemInd, resultInd, resultInd2, sqlstate, routine,
             message, dbinfo,
             [](VEKDMRuleSettings& s, const VEKString& text, long flag) { return s.addItem(text, flag); });
}

VEK_ENTRY void udf_remConstrItem(sqludf_lob* subject, const char* item, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* itemInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  // The item to remove is given by its text, not by the position that udf_getConstrItem uses.
  changeItem(subject, item, result, subjectInd, subjectInd2, itemInd, resultInd, resultInd2, sqlstate, routine,
             message, dbinfo,
             [](VEKDMRuleSettings& s, const VEKString& text, long flag) { return s.remItem(text, flag); });
}

VEK_ENTRY void udf_getNOConstrItem(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, VEK_TAIL) {
  getRuleNumber<long>(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
                      [](VEKDMRuleSettings& s, long& count, long& flag) {
                        // getNOItem reports no null flag, so it is set to 0 here to mark the count
                        // as present. A count of 0 is thus returned as the number 0 and not as
                        // null.
                        flag = 0;
                        return s.getNOItem(count);
                      });
}

VEK_ENTRY void udf_getConstrItem(sqludf_lob* subject, int32_t* position, char* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t*, int16_t* resultInd, VEK_TAIL) {
  // The lambda holds position by reference, which is sound because getRuleField calls it before
  // this function returns. The range of the position is left to the status of getItem.
  getRuleField(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
               [&](VEKDMRuleSettings& s, VEKString& item, long& flag) {
                 // getItem has no null flag either, so a missing item can show only through its
                 // status, not as an absent property.
                 flag = 0;
                 return s.getItem(*position, item);
               });
}
