// The task functions: the error and progress tables of build and test tasks, the definitions of the
// three build tasks and of the classification test task, and the readers of their data, settings and
// model locator. A definition always builds a new task: its subject is read but not used.
#include <cstdint>

#include "engine/clas_task.h"
#include "engine/clas_test_task.h"
#include "engine/clus_task.h"
#include "engine/rule_task.h"
#include "settings/entry.h"
#include "settings/steps.h"

namespace {

// The arguments every entry ends with.

// A table name of a task: set (a null name removes it) or read (null when the task has none).
template <class Task>
void setTable(bool error, sqludf_lob* subject, const char* table, sqludf_lob* result, int16_t* subjectInd,
              int16_t* subjectInd2, int16_t* tableInd, int16_t* resultInd, int16_t* resultInd2, char* sqlstate,
              char* routine, char* message, sqludf_dbinfo* dbinfo) {
  // The call object is built outside the guarded body, which captures it by reference. A document
  // result has two null indicators and both are passed here; the entries with a text result have
  // only one and pass nullptr in the second place.
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    // The name and its null flag go to the setter as separate values, so the setter need not take
    // an empty text for a null. Both come from the same table argument and must stay paired.
    VEKString name = VEKSettingsCall::text(table, tableInd);
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    long flag = VEKSettingsCall::flag(tableInd);
    // Parsing is on because this is a change to an existing task: the subject is parsed into the
    // task, the one name is changed, and the whole document is rebuilt from the task. With a
    // setter status of 1 the rebuild still runs; with -1 both buildXml and putDocument are
    // skipped, so nothing is written to the result here.
    vekSettingsChange<Task>(c, doc, true, result, [&](Task& task) {
      return error ? task.setErrorTable(name, flag) : task.setProgressTable(name, flag);
    });
  });
}

// The reading counterpart of setTable, with the same switch: error picks the error table,
// otherwise the progress table is read. The subject is parsed but never rebuilt, so a read leaves
// no changed document behind.
template <class Task>
void getTable(bool error, sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,
              int16_t* resultInd, char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo) {
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    // The task and property types must be spelled out because neither can be deduced from the
    // arguments; the two lambdas are deduced. The first runs after a successful parse, the second
    // only if the final status and the null flag are both non-negative.
    vekSettingsGet<Task, VEKString>(
        c, doc,
        [&](Task& task, VEKString& name, long& flag) {
          // The name arrives empty and the flag arrives as 0, both set up by vekSettingsGet. A
          // getter that leaves the flag alone therefore reports a value that is present, and only
          // a negative flag suppresses the write.
          return error ? task.getErrorTable(name, flag) : task.getProgressTable(name, flag);
        },
        [&](const VEKString& name) { c.putText(name, result, kVEKNameLimit); });
  });
}

// A document a task holds (training data, validation data, settings, test data): null when it has none.
template <class Task, class Get>
void getTaskDocument(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                     int16_t* resultInd, int16_t* resultInd2, char* sqlstate, char* routine, char* message,
                     sqludf_dbinfo* dbinfo, Get get) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    // The caller's getter is handed on unchanged, so it must accept the task, a text and a long
    // flag, all by reference, and return the status. For example, status 0 with flag -1 ends
    // without putDocument being called, which is how a task without the document yields null.
    vekSettingsGet<Task, VEKString>(c, doc, get, [&](const VEKString& text) { c.putDocument(text, result); });
  });
}

// A text of the test task's model locator: empty, not null, when the task has none.
template <class Get>
void getLocatorText(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* resultInd,
                    char* sqlstate, char* routine, char* message, sqludf_dbinfo* dbinfo, Get get) {
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    // The flag parameter is left unnamed because the locator getters do not report through it: the
    // macro passes them a literal 0 instead. The flag in vekSettingsGet thus stays at 0 and the
    // text is written whenever the status is not negative, even if it is empty. The result is a
    // bare character pointer, so kVEKNameLimit is all that putText is told about its room.
    vekSettingsGet<VEKDMClasTestTask, VEKString>(
        c, doc, [&](VEKDMClasTestTask& task, VEKString& text, long&) { return get(task, text); },
        [&](const VEKString& text) { c.putText(text, result, kVEKNameLimit); });
  });
}

} // namespace

// Error and progress tables.
#define VEK_TABLE_ENTRIES(setter, getter, task, error)                                                            \
  VEK_ENTRY void setter(sqludf_lob* subject, const char* table, sqludf_lob* result, int16_t* subjectInd,        \
                        int16_t* subjectInd2, int16_t* tableInd, int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) { \
    setTable<task>(error, subject, table, result, subjectInd, subjectInd2, tableInd, resultInd, resultInd2,       \
                   sqlstate, routine, message, dbinfo);                                                           \
  }                                                                                                               \
  VEK_ENTRY void getter(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,             \
                        int16_t* resultInd, VEK_TAIL) {                                                           \
    getTable<task>(error, subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo); \
  }

// Each line generates a setter and getter pair that share one task class and one error switch, so
// the two cannot drift apart. The pairs for build tasks go through VEKDMMiningTask rather than the
// class of one kind of build task; the test task has pairs of its own.
VEK_TABLE_ENTRIES(udf_setErrorTab, udf_getErrorTab, VEKDMMiningTask, true)
VEK_TABLE_ENTRIES(udf_setProgTab, udf_getProgTab, VEKDMMiningTask, false)
VEK_TABLE_ENTRIES(udf_setErrorTabTT, udf_getErrorTabTT, VEKDMClasTestTask, true)
VEK_TABLE_ENTRIES(udf_setProgTabTT, udf_getProgTabTT, VEKDMClasTestTask, false)

// Readers of a task's documents.
#define VEK_TASK_DOCUMENT(entry, task, method)                                                                     \
  VEK_ENTRY void entry(sqludf_lob* subject, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,        \
                       int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {                                       \
    getTaskDocument<task>(subject, result, subjectInd, subjectInd2, resultInd, resultInd2, sqlstate, routine,      \
                          message, dbinfo,                                                                        \
                          [](task& t, VEKString& text, long& flag) { return t.method(text, flag); });            \
  }

VEK_TASK_DOCUMENT(udf_clusTrainData, VEKDMClusTask, getTrainData)
VEK_TASK_DOCUMENT(udf_clusGetSettings, VEKDMClusTask, getSettings)
VEK_TASK_DOCUMENT(udf_clasTrainData, VEKDMClasTask, getTrainData)
VEK_TASK_DOCUMENT(udf_clasValiData, VEKDMClasTask, getValiData)
VEK_TASK_DOCUMENT(udf_clasGetSettings, VEKDMClasTask, getSettings)
VEK_TASK_DOCUMENT(udf_ruleTrainData, VEKDMRuleTask, getTrainData)
VEK_TASK_DOCUMENT(udf_ruleGetSettings, VEKDMRuleTask, getSettings)
VEK_TASK_DOCUMENT(udf_clasTestData, VEKDMClasTestTask, getClasTestData)

// Readers of the test task's model locator.
#define VEK_LOCATOR_TEXT(entry, method)                                                                            \
  VEK_ENTRY void entry(sqludf_lob* subject, char* result, int16_t* subjectInd, int16_t* subjectInd2,              \
                       int16_t* resultInd, VEK_TAIL) {                                                            \
    getLocatorText(subject, result, subjectInd, subjectInd2, resultInd, sqlstate, routine, message, dbinfo,       \
                   [](VEKDMClasTestTask& t, VEKString& text) { return t.method(text, 0); });                      \
  }

VEK_LOCATOR_TEXT(udf_getClasMdlTab, getClasMdlTab)
VEK_LOCATOR_TEXT(udf_getClasMdlCol, getClasMdlCol)
VEK_LOCATOR_TEXT(udf_getClasMdlId, getClasMdlID)
VEK_LOCATOR_TEXT(udf_getClasMdlIdCol, getClasMdlIDCol)

// Definitions: a new task on the empty document from value arguments, each empty when null.
namespace {

// Shared by all the definitions. The caller creates the call object, since only it knows the
// routine's indicators, and define must return the status of the task's own method; a negative one
// keeps the document from being built.
template <class Task, class Define>
void defineTask(VEKSettingsCall& c, sqludf_lob* result, Define define) {
  c.guarded([&] {
    // Takes the place that c.subject has in the other entries, as no subject is fetched here. It
    // comes before the task is constructed, because the construction already uses the name, locale
    // and code page of the call.
    c.prepare();
    // Parsing is off because there is no document to parse: define runs directly after a
    // successful construction, on a task that holds nothing from an earlier definition.
    vekSettingsChange<Task>(c, VEKString(), false, result, define);
  });
}

} // namespace

// The unnamed parameters are the subject and its two indicators. They are unused but hold their
// positions: the values come first, then the indicators in the same order, two for a document and
// one for a text. Removing one would shift every argument after it.
VEK_ENTRY void udf_defClusTask(sqludf_lob*, sqludf_lob* train, sqludf_lob* settings, sqludf_lob* result, int16_t*,
                               int16_t*, int16_t* trainInd, int16_t* trainInd2, int16_t* settingsInd,
                               int16_t* settingsInd2, int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  // The arguments are converted inside the lambda, so this happens within guarded and only once
  // the task has been constructed without a negative status.
  defineTask<VEKDMClusTask>(c, result, [&](VEKDMClusTask& task) {
    return task.defClusTask(VEKSettingsCall::document(train, trainInd, trainInd2),
                            VEKSettingsCall::document(settings, settingsInd, settingsInd2),
                            VEKSettingsCall::flag(trainInd), VEKSettingsCall::flag(settingsInd));
  });
}

// Validation data may be null: the settings tests define a task with training data and settings
// only, and a model is built from it.
VEK_ENTRY void udf_defClasTask(sqludf_lob*, sqludf_lob* train, sqludf_lob* valid, sqludf_lob* settings,
                               sqludf_lob* result, int16_t*, int16_t*, int16_t* trainInd, int16_t* trainInd2,
                               int16_t* validInd, int16_t* validInd2, int16_t* settingsInd, int16_t* settingsInd2,
                               int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  defineTask<VEKDMClasTask>(c, result, [&](VEKDMClasTask& task) {
    // The three flags follow the order of the three documents. They share one type, so swapping
    // two of them would still compile and would mark the wrong document as null.
    return task.defClasTask(VEKSettingsCall::document(train, trainInd, trainInd2),
                            VEKSettingsCall::document(valid, validInd, validInd2),
                            VEKSettingsCall::document(settings, settingsInd, settingsInd2),
                            VEKSettingsCall::flag(trainInd), VEKSettingsCall::flag(validInd),
                            VEKSettingsCall::flag(settingsInd));
  });
}

VEK_ENTRY void udf_defRuleTask(sqludf_lob*, sqludf_lob* train, sqludf_lob* settings, sqludf_lob* result, int16_t*,
                               int16_t*, int16_t* trainInd, int16_t* trainInd2, int16_t* settingsInd,
                               int16_t* settingsInd2, int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  defineTask<VEKDMRuleTask>(c, result, [&](VEKDMRuleTask& task) {
    // The flag is taken from the first indicator of each document, while the document itself is
    // read with both.
    return task.defRuleTask(VEKSettingsCall::document(train, trainInd, trainInd2),
                            VEKSettingsCall::document(settings, settingsInd, settingsInd2),
                            VEKSettingsCall::flag(trainInd), VEKSettingsCall::flag(settingsInd));
  });
}

// Mixes both kinds of argument, which shows in the indicators: two each for the subject, the data
// and the result, and one for each of the four texts, ten in all.
VEK_ENTRY void udf_defClasTestTask(sqludf_lob*, sqludf_lob* data, const char* table, const char* column,
                                   const char* keyColumn, const char* key, sqludf_lob* result, int16_t*, int16_t*,
                                   int16_t* dataInd, int16_t* dataInd2, int16_t* tableInd, int16_t* columnInd,
                                   int16_t* keyColumnInd, int16_t* keyInd, int16_t* resultInd, int16_t* resultInd2,
                                   VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  defineTask<VEKDMClasTestTask>(c, result, [&](VEKDMClasTestTask& task) {
    // Five values are followed by their five flags in the same order. C++ does not fix the order
    // in which these argument expressions are evaluated, so none of them may rely on another
    // having run first.
    return task.defClasTestTask(VEKSettingsCall::document(data, dataInd, dataInd2), VEKSettingsCall::text(table),
                                VEKSettingsCall::text(column), VEKSettingsCall::text(keyColumn),
                                VEKSettingsCall::text(key), VEKSettingsCall::flag(dataInd),
                                VEKSettingsCall::flag(tableInd), VEKSettingsCall::flag(columnInd),
                                VEKSettingsCall::flag(keyColumnInd), VEKSettingsCall::flag(keyInd));
  });
}
