// The shared task-document state machine: parsing the text into the tree, writing the tree back,
// and the TaskControl's table names of the first task element. Built for the two task kinds only.
// Messages are of component 12 on the task's own base part.
#include "engine/task_document.h"

#include "common/component.h"
#include "engine/document_text.h"
#include "engine/stp_trace.h"
#include "results/model/headed_model.h"

namespace {
// Keeps a task's text and its element tree in step, with parseState telling which of them is
// current. Setters pass through changePrologue, which parses on demand and marks the text stale
// before the tree is edited; buildXml later writes the tree back into the text. Getters are const
// and do not parse, so they fail through checkParsed while the state is 0. A parse that finds a
// TaskControl also hands its table names to the base part.
constexpr VEK_Component kDocumentComponent = VEK_COMP_MODELING;
} // namespace

template <class Kind>
VEKDMTaskDocument<Kind>::VEKDMTaskDocument(short& rc, VEKCallType callType, const VEKString& callName,
                                           const VEKLocale& locale, const VEKString& codePage,
                                           const VEKString& taskXml, const VEKCallId& callId,
                                           const VEKORXDatabaseDescr* descriptor)
    : VEKDMTask(rc, callType, callName, locale, codePage, callId), taskText(taskXml), descriptor(descriptor) {
  // An empty text stands for the empty document, which the fresh tree is: the tree is current and
  // writes "<DataMining></DataMining>"; a parse asked for later reads the kind's default document.
  if (taskText.empty())
    parseState = 1;
}

template <class Kind>
VEKDMTaskDocument<Kind>::~VEKDMTaskDocument() {
  delete model;
}

template <class Kind>
short VEKDMTaskDocument<Kind>::parse() {
  resetErrorState();
  // Back to 0 before reading, so a failed read leaves the document unparsed and a later setter or
  // buildXml parses again.
  parseState = 0;
  if (vekStpReadDocument(*this, document, taskText, Kind::kDefaultDocument, true) != 0)
    return -2;
  // The tree counts as current even when the task element turns out to be missing: this call
  // fails, but a later setter can still add the element through editFirstTask.
  parseState = 1;
  if (!Kind::has(document)) {
    vekStpTrace(4, Kind::kMissingTrace);
    exception(-2, kDocumentComponent, Kind::kMissingMessage);
    return -2;
  }
  short rc = 0;
  Element& task = Kind::get(document, rc);
  if (task.hasTaskControl()) {
    vekStpTrace(4, "we have found a task control...");
    VEKXMLTaskControl& control = task.getTaskControl(rc);
    short unset = 0;  // an attribute that is not set reads as the empty text
    const VEKString errorTable = control.getErrorTable(unset), progressTable = control.getProgressTable(unset);
    vekStpTrace(4, VEKString("error table   : ") + errorTable);
    vekStpTrace(4, VEKString("progress table: ") + progressTable);
    setTables(errorTable, progressTable, descriptor);
  } else if (Kind::kNoControlTrace != nullptr) {
    vekStpTrace(3, Kind::kNoControlTrace);
  }
  return completeParsed(task);
}

template <class Kind>
VEKString VEKDMTaskDocument<Kind>::buildXml(short& rc) {
  rc = 0;
  resetErrorState();
  if (parseState == 2)
    return taskText;
  if (parseState == 0 && (rc = parse()) != 0)
    return VEKString();
  taskText = VEKString();
  rc = document.toXML(taskText);
  // A positive rc still counts as written. On a negative one the state stays 1, so the next call
  // rebuilds the text from the tree.
  if (rc >= 0)
    parseState = 2;
  return taskText;
}

template <class Kind>
short VEKDMTaskDocument<Kind>::checkParsed() const {
  if (parseState != 0)
    return 0;
  exception(-2, kDocumentComponent, 1111);
  return -2;
}

template <class Kind>
short VEKDMTaskDocument<Kind>::changePrologue() {
  resetErrorState();
  if (parseState == 0 && parse() != 0)
    return -2;
  // Lowered before the caller edits, so buildXml rewrites the text even if the edit itself then
  // fails.
  if (parseState == 2)
    parseState = 1;
  return 0;
}

template <class Kind>
typename Kind::Element& VEKDMTaskDocument<Kind>::firstTask(short& rc) const {
  // rc is set here only when the element is missing, and a reference is returned even then;
  // callers must test rc before using it.
  if (!Kind::has(document))
    rc = -2;
  return Kind::get(document, rc);
}

template <class Kind>
typename Kind::Element& VEKDMTaskDocument<Kind>::editFirstTask() {
  if (!Kind::has(document))
    Kind::add(document);
  short rc = 0;
  return Kind::get(document, rc);
}

// ---- table names ---------------------------------------------------------------------------------

template <class Kind>
short VEKDMTaskDocument<Kind>::setErrorTable(const VEKString& table, long nullFlag) {
  if (changePrologue() != 0)
    return -2;
  Element& task = editFirstTask();
  if (nullFlag >= 0)
    return task.editTaskControl().setErrorTable(table);
  // By now editFirstTask may already have added a task element; only the TaskControl is left
  // absent here.
  if (Kind::kUnsetKeepsAbsentControl && !task.hasTaskControl())
    return 0;
  return task.editTaskControl().unsetErrorTable();
}

template <class Kind>
short VEKDMTaskDocument<Kind>::setProgressTable(const VEKString& table, long nullFlag) {
  if (changePrologue() != 0)
    return -2;
  VEKXMLTaskControl& control = editFirstTask().editTaskControl();
  return nullFlag >= 0 ? control.setProgressTable(table) : control.unsetProgressTable();
}

template <class Kind>
short VEKDMTaskDocument<Kind>::getTableName(bool error, VEKString& table, long& nullFlag) const {
  // Set ahead of the checks, so for this kind every failing return below also reports null.
  if (!Kind::kGetterReturnsStatus)
    nullFlag = -1;
  short rc = checkParsed();
  if (rc != 0)
    return rc;
  Element& task = firstTask(rc);
  if (rc < 0 || !task.hasTaskControl()) {
    exception(-2, kDocumentComponent, 1250, error ? "getErrorTable" : "getProgressTable");
    return -2;
  }
  VEKXMLTaskControl& control = task.getTaskControl(rc);
  short status = 0;
  table = error ? control.getErrorTable(status) : control.getProgressTable(status);
  // With status -1, nullFlag becomes -1 for both kinds, but the build tasks return -1 while the
  // classification test task returns 0.
  nullFlag = status != 0 ? -1 : 0;
  return Kind::kGetterReturnsStatus ? status : 0;
}

template <class Kind>
short VEKDMTaskDocument<Kind>::getErrorTable(VEKString& table, long& nullFlag) const {
  return getTableName(true, table, nullFlag);
}

template <class Kind>
short VEKDMTaskDocument<Kind>::getProgressTable(VEKString& table, long& nullFlag) const {
  return getTableName(false, table, nullFlag);
}

// The member bodies are visible only in this file, so another kind needs its own instantiation
// here.
template class VEKDMTaskDocument<VEKMiningTaskElement>;
template class VEKDMTaskDocument<VEKClasTestTaskElement>;
