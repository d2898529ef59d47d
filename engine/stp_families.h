// The bodies of the build and test stored procedures, one per family: the task as a large object
// (A), from a row of a task table with a call id (C) or without (D). Each body makes the manager,
// checks and traces the arguments, obtains the task text, makes the task object of its procedure and
// runs it into the target row; every outcome reaches the caller through SQLSTATE and message. The
// exports bind a body to their procedure's names and task class.
#pragma once

#include <cstdint>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/string.h"

class VEKDMTask;
class VEKORXDatabaseDescr;
class VEKStpFrame;
struct sqludf_lob;

//! Makes the task object of a procedure from the task text (rc: the constructor's status).
using VEKStpTaskFactory = VEKDMTask* (*)(short& rc, const VEKString& callName, const VEKString& codePage,
                                         const VEKString& taskText, const VEKCallId& callId,
                                         const VEKORXDatabaseDescr* descriptor);

//! The task factory of a build or test task class T with the eight-argument constructor.
template <class T>
VEKDMTask* vekStpMakeTask(short& rc, const VEKString& callName, const VEKString& codePage, const VEKString& taskText,
                          const VEKCallId& callId, const VEKORXDatabaseDescr* descriptor) {
  return new T(rc, VEK_CALLTYPE_ROUTINE, callName, VEKString::getDefaultLocale(), codePage, taskText, callId,
               descriptor);
}

//! What tells the procedures apart.
struct VEKStpProcedure {
  const char* exportName;     //!< the entry point's name
  const char* callName;       //!< the name of the manager, the task and the progress rows
  const char* openingLine;    //!< traced first (level 4)
  int leavingLevel;           //!< level of "Leaving ...", 0 for none
  VEKStpTaskFactory makeTask;
  bool reportBeforeTrace;     //!< a failed task read is reported before its trace line (with the report)
  const char* outOfMemoryName = nullptr; //!< the name in "Memory exception in ...", when not exportName
};

//! A row of a table: table, value column, key column and key.
struct VEKStpRow {
  const char* table;
  const char* column;
  const char* idColumn;
  const char* id;
};

//! Family A: (task, call id, target row), then the six trailing arguments.
int32_t vekStpTaskFromLob(const VEKStpProcedure& procedure, const sqludf_lob* task, const unsigned char* callId,
                          const VEKStpRow& target, const int16_t* indicators, char* sqlState, char* msgText,
                          const void* dbinfo);
//! Families C (withCallId: the call id follows the task row) and D (no call id).
int32_t vekStpTaskFromTable(const VEKStpProcedure& procedure, const VEKStpRow& taskRow, bool withCallId,
                            const unsigned char* callId,
                            const VEKStpRow& target, const int16_t* indicators, char* sqlState, char* msgText,
                            const void* dbinfo);

//! Family B (data: the mining-data document) and E (dataRow: the row holding it; data null): the
//! classification test of the model in inputRow over the described data, into the target row.
int32_t vekStpTestFromData(const VEKStpProcedure& procedure, const sqludf_lob* data, const VEKStpRow* dataRow,
                           const VEKStpRow& inputRow, const VEKStpRow& target, const int16_t* indicators,
                           char* sqlState, char* msgText, const void* dbinfo);

//! Declares the three exports of a task class: family A as name, C as name "TC", D as name "T".
#define VEK_STP_TASK_PROCEDURES(name, procA, procC, procD)                                                         \
  VEK_STP_EXPORT int32_t name(sqludf_lob* task, unsigned char* callId, const char* table, const char* column,      \
                              const char* idColumn, const char* id, int16_t* indicators, char* sqlState, char*,     \
                              char*, char* msgText, void* dbinfo) {                                                 \
    return vekStpTaskFromLob(procA, task, callId, {table, column, idColumn, id}, indicators, sqlState, msgText,     \
                             dbinfo);                                                                               \
  }                                                                                                                 \
  VEK_STP_EXPORT int32_t name##TC(const char* taskTable, const char* taskColumn, const char* taskIdColumn,         \
                                  const char* taskId, unsigned char* callId, const char* table, const char* column, \
                                  const char* idColumn, const char* id, int16_t* indicators, char* sqlState, char*, \
                                  char*, char* msgText, void* dbinfo) {                                             \
    return vekStpTaskFromTable(procC, {taskTable, taskColumn, taskIdColumn, taskId}, true, callId,                  \
                               {table, column, idColumn, id}, indicators, sqlState, msgText, dbinfo);               \
  }                                                                                                                 \
  VEK_STP_EXPORT int32_t name##T(const char* taskTable, const char* taskColumn, const char* taskIdColumn,          \
                                 const char* taskId, const char* table, const char* column, const char* idColumn,   \
                                 const char* id, int16_t* indicators, char* sqlState, char*, char*, char* msgText, \
                                 void* dbinfo) {                                                                    \
    return vekStpTaskFromTable(procD, {taskTable, taskColumn, taskIdColumn, taskId}, false, nullptr,                \
                               {table, column, idColumn, id}, indicators, sqlState, msgText, dbinfo);               \
  }
