// The rule settings functions: minimum support and confidence, maximum rule length, group and item
// fields, item constraints and the logical data specification of rule settings. A null new value
// removes the property; a property that is absent reads as null. A null item leaves the settings as
// they are, unread.
#include <cstdint>

#include "settings/entry.h"
#include "settings/property.h"
#include "xmldoc/dm_rule_settings.h"

namespace {

template <class Change>
void setRule(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
             int16_t* resultInd2, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo,
             Change change) {
  vekSetProperty<VEKDMRuleSettings>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                                    routine, message, dbinfo, change);
}

// A number property: get(settings, number, nullFlag) of type T, returned as R.
template <class T, class R, class Get>
void getRuleNumber(sqludf_lob* subject, R* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                   char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get) {
  vekGetProperty<VEKDMRuleSettings, T>(subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine,
                                       message, dbinfo, get,
                                       [&](VEKSettingsCall& c, T value) { c.putNumber(static_cast<R>(value), result); });
}

// A field name property within the name limit.
template <class Get>
void getRuleField(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                  char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get) {
  vekGetProperty<VEKDMRuleSettings, VEKString>(
      subject, subjectInd, subjectInd2, resultInd, nullptr, sqlstate, routine, message, dbinfo, get,
      [&](VEKSettingsCall& c, const VEKString& field) { c.putText(field, result, kVEKNameLimit); });
}

// Adds or removes an item; a null item returns the subject without building a value object.
template <class Change>
void changeItem(sqludf_lob* subject, const char* item, sqludf_lob* result, int16_t* subjectInd,
                int16_t* subjectInd2, int16_t* itemInd, int16_t* resultInd, int16_t* resultInd2, char* sqlstate,
                char* routine, char* message, sqludf_dbinfo* dbinfo, Change change) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    if (*itemInd < 0) {
      c.putSubject(subject, subjectInd, subjectInd2, result);
      return;
    }
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    vekSettingsChange<VEKDMRuleSettings>(c, doc, true, result, [&](VEKDMRuleSettings& s) {
      return change(s, VEKSettingsCall::text(item), VEKSettingsCall::flag(itemInd));
    });
  });
}

} // namespace

VEK_ENTRY void udf_ruleUseDataSpec(sqludf_lob* subject, sqludf_lob* spec, sqludf_lob* result, int16_t* subjectInd,
                                   int16_t* subjectInd2, int16_t* specInd, int16_t* specInd2, int16_t* resultInd,
                                   int16_t* resultInd2, VEK_TAIL) {
  vekUseDataSpec<VEKDMRuleSettings>(subject, spec, result, subjectInd, subjectInd2, specInd, specInd2, resultInd,
                                    resultInd2, sqlstate, routine, message, dbinfo);
}

VEK_ENTRY void udf_ruleGetDataSpec(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  vekGetDataSpec<VEKDMRuleSettings>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate,
                                    routine, message, dbinfo);
}

VEK_ENTRY void udf_setMinSupport(sqludf_lob* subject, double* support, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* supportInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  setRule(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
          [&](VEKDMRuleSettings& s) { return s.setMinSupport(*support, VEKSettingsCall::flag(supportInd)); });
}

VEK_ENTRY void udf_getMinSupport(sqludf_lob* subject, double* result, int16_t* subjectInd, int16_t* subjectInd2,
                                 int16_t* resultInd, VEK_TAIL) {
  getRuleNumber<double>(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
                        [](VEKDMRuleSettings& s, double& v, long& flag) { return s.getMinSupport(v, flag); });
}

VEK_ENTRY void udf_setMinConf(sqludf_lob* subject, double* confidence, sqludf_lob* result, int16_t* subjectInd,
                              int16_t* subjectInd2, int16_t* confidenceInd, int16_t* resultInd, int16_t* resultInd2,
                              VEK_TAIL) {
  setRule(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
          [&](VEKDMRuleSettings& s) { return s.setMinConf(*confidence, VEKSettingsCall::flag(confidenceInd)); });
}

VEK_ENTRY void udf_getMinConf(sqludf_lob* subject, double* result, int16_t* subjectInd, int16_t* subjectInd2,
                              int16_t* resultInd, VEK_TAIL) {
  getRuleNumber<double>(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
                        [](VEKDMRuleSettings& s, double& v, long& flag) { return s.getMinConf(v, flag); });
}

VEK_ENTRY void udf_setMaxRuleLen(sqludf_lob* subject, int32_t* length, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* lengthInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  setRule(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
          [&](VEKDMRuleSettings& s) { return s.setMaxRuleLen(*length, VEKSettingsCall::flag(lengthInd)); });
}

VEK_ENTRY void udf_getMaxRuleLen(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                                 int16_t* resultInd, VEK_TAIL) {
  getRuleNumber<long>(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
                      [](VEKDMRuleSettings& s, long& v, long& flag) { return s.getMaxRuleLen(v, flag); });
}

VEK_ENTRY void udf_ruleSetGroup(sqludf_lob* subject, const char* field, sqludf_lob* result, int16_t* subjectInd,
                                int16_t* subjectInd2, int16_t* fieldInd, int16_t* resultInd, int16_t* resultInd2,
                                VEK_TAIL) {
  setRule(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
          [&](VEKDMRuleSettings& s) {
            return s.setGroup(VEKSettingsCall::text(field, fieldInd), VEKSettingsCall::flag(fieldInd));
          });
}

VEK_ENTRY void udf_ruleGetGroup(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,
                                int16_t* resultInd, VEK_TAIL) {
  getRuleField(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
               [](VEKDMRuleSettings& s, VEKString& field, long& flag) { return s.getGroup(field, flag); });
}

VEK_ENTRY void udf_setItemFld(sqludf_lob* subject, const char* field, sqludf_lob* result, int16_t* subjectInd,
                              int16_t* subjectInd2, int16_t* fieldInd, int16_t* resultInd, int16_t* resultInd2,
                              VEK_TAIL) {
  setRule(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
          [&](VEKDMRuleSettings& s) {
            return s.setItemFld(VEKSettingsCall::text(field, fieldInd), VEKSettingsCall::flag(fieldInd));
          });
}

VEK_ENTRY void udf_getItemFld(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,
                              int16_t* resultInd, VEK_TAIL) {
  getRuleField(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
               [](VEKDMRuleSettings& s, VEKString& field, long& flag) { return s.getItemFld(field, flag); });
}

VEK_ENTRY void udf_setConstrType(sqludf_lob* subject, int32_t* code, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* codeInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  setRule(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine, message, dbinfo,
          [&](VEKDMRuleSettings& s) { return s.setConstrType(*code, VEKSettingsCall::flag(codeInd)); });
}

VEK_ENTRY void udf_getConstrType(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                                 int16_t* resultInd, VEK_TAIL) {
  getRuleNumber<long>(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
                      [](VEKDMRuleSettings& s, long& v, long& flag) { return s.getConstrType(v, flag); });
}

VEK_ENTRY void udf_addConstrItem(sqludf_lob* subject, const char* item, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* itemInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  changeItem(subject, item, result, subjectInd, subjectInd2, itemInd, resultInd, resultInd2, sqlstate, routine,
             message, dbinfo,
             [](VEKDMRuleSettings& s, const VEKString& text, long flag) { return s.addItem(text, flag); });
}

VEK_ENTRY void udf_remConstrItem(sqludf_lob* subject, const char* item, sqludf_lob* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t* itemInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  changeItem(subject, item, result, subjectInd, subjectInd2, itemInd, resultInd, resultInd2, sqlstate, routine,
             message, dbinfo,
             [](VEKDMRuleSettings& s, const VEKString& text, long flag) { return s.remItem(text, flag); });
}

VEK_ENTRY void udf_getNOConstrItem(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,
                                   int16_t* resultInd, VEK_TAIL) {
  getRuleNumber<long>(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
                      [](VEKDMRuleSettings& s, long& count, long& flag) {
                        flag = 0;
                        return s.getNOItem(count);
                      });
}

VEK_ENTRY void udf_getConstrItem(sqludf_lob* subject, int32_t* position, char* result, int16_t* subjectInd,
                                 int16_t* subjectInd2, int16_t*, int16_t* resultInd, VEK_TAIL) {
  getRuleField(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,
               [&](VEKDMRuleSettings& s, VEKString& item, long& flag) {
                 flag = 0;
                 return s.getItem(*position, item);
               });
}
