// The mining-settings value: life, parsing and writing, the general attributes, the settings'
// logical data specification and the category matrices. Messages are of component 12 and go to the
// status object of the base part; reading members never parse, changing members parse on demand.
#include "xmldoc/dm_mining_settings.h"

#include <climits>
#include <memory>

#include "common/trace.h"
#include "xmldoc/escape.h"

namespace {

// Passed with the messages raised in this file and with its trace lines, so both appear under the
// same component.
constexpr VEK_Component kSettingsComponent = VEK_COMP_MODELING;

// The default document of an object built from an empty text.
constexpr const char kEmptyDocument[] = "<DataMining></DataMining>";

// Writes a level-4 line of component 12 when the trace is that detailed.
void traceDetail(const VEKString& text) {
  // The local shared pointer keeps the trace object alive until the line is written, and it is
  // tested because there may be no instance. Level 4 is the lowest that passes.
  std::shared_ptr<VEKTrace> t = VEKTrace::getInstance();
  if (t && t->getTraceLevel() > 3 && t->isComponentActive(kSettingsComponent))
    t->trace(text.c_str(), kSettingsComponent, 4);
}

// The error message of a failed parse result.
long settingsParseMessage(short parseResult) {
  // Takes the nonzero result of document.parse: -2 becomes 1181, 1 becomes 1182, and everything
  // else, for example -1, becomes 1180.
  switch (parseResult) {
    case -2: return 1181;
    case 1: return 1182;
    default: return 1180;
  }
}

// The columns of a category table, in the order of the column getters, with their message labels.
enum CmxColumn { kCmxTable = 0, kCmxActual = 1, kCmxPredicted = 2, kCmxWeight = 3 };
// Indexed directly by CmxColumn in getCmxColumn, so the entries must keep the enum's order and a
// new column needs its label here.
const char* const kCmxLabels[] = {"table name", "actual value column", "predicted value column",
                                  "weight column"};

}  // namespace

// A nonempty text is only stored: state stays 0 until parse() runs, either called directly or
// through changePrologue. An empty text starts at state 1, with the untouched document tree
// standing for the empty document, so both readers and setters work at once without a parse.
VEKDMMiningSettings::VEKDMMiningSettings(short& rc, VEKCallType callType, const VEKString& callName,
                                         const VEKLocale& locale, const VEKString& codePage, const VEKString& xml)
    : VEKDMBase(rc, callType, callName, locale, codePage, VEKCallId()), xmlString(xml) {
  if (xmlString.empty()) {
    xmlString = VEKString(kEmptyDocument);
    state = 1;
  }
}

VEKDMMiningSettings::~VEKDMMiningSettings() = default;

// This class accepts no usage type code, and both conversions below give -1 for whatever they are
// passed. A derived class that has usage types overrides the three together.
bool VEKDMMiningSettings::isValidUsageType(long) const { return false; }

long VEKDMMiningSettings::usageTypeFromCode(long) const { return -1; }

long VEKDMMiningSettings::usageTypeToCode(long) const { return -1; }

// ---- life, parsing, writing -----------------------------------------------------------------------

short VEKDMMiningSettings::parse() {
  resetErrorState();
  // Dropped before anything can fail, so that after a failed parse the readers report 1111 instead
  // of reading a half-built tree.
  state = 0;
  if (xmlString.empty()) {
    xmlString = VEKString(kVEKDefaultSettingsDocument);
  } else if (vekXMLCheckAttributeValues(xmlString) != 0) {
    exception(-2, kSettingsComponent, 1183);
    return -2;
  }
  // Every nonzero result fails here, positive ones included. useDataSpec is more lenient with its
  // source text and refuses only negative results.
  short rc = document.parse(xmlString);
  traceDetail(VEKString("Parse rc=: ") + VEKString::fromInt(rc));
  if (rc != 0) {
    exception(-2, kSettingsComponent, settingsParseMessage(rc));
    return -2;
  }
  // A skipped element is only a warning: 1184 is raised with status 1 and carries the element's
  // name, while parse() goes on and still returns 0.
  VEKString skipped = document.getContext()->getParser()->getSkipHandler().getElementName();
  if (!skipped.empty())
    exception(1, kSettingsComponent, 1184, skipped.c_str());
  state = 1;
  // A task document stands for its first task's settings unless it has settings of its own.
  short taskRc = 0;
  VEKXMLMiningTask& task = document.getMiningTask(0, taskRc);
  // Settings of the document itself win over those of the task. The task is a reference into the
  // document's task list, so its settings must be taken over before that list is unset.
  if (task.hasMiningSettings() && !document.hasMiningSettings()) {
    short settingsRc = 0;
    document.setMiningSettings(task.getMiningSettings(settingsRc));
    document.unsetMiningTaskList();
  }
  return 0;
}

VEKString VEKDMMiningSettings::buildXml(short& rc) {
  rc = parseCheck();
  if (rc != 0)
    return VEKString();
  // State 2 means xmlString already matches the tree, so repeated calls reuse it. If writing
  // fails, state stays 1 and the next call writes again; the caller must look at rc before using
  // the returned text.
  if (state != 2) {
    xmlString = VEKString();
    rc = document.toXML(xmlString);
    if (rc == 0)
      state = 2;
  }
  return xmlString;
}

short VEKDMMiningSettings::parseCheck() const {
  // Both 1 and 2 count as parsed, since the tree is usable whether or not its text has been built.
  if (state > 0)
    return 0;
  exception(-2, kSettingsComponent, 1111);
  return -2;
}

short VEKDMMiningSettings::changePrologue() {
  resetErrorState();
  if (state <= 0 && parse() != 0)
    return -2;
  // Done before the caller has checked its arguments. A change that is then refused costs only one
  // more build of the same text, whereas a state left at 2 after a real change would make buildXml
  // return the old text.
  if (state == 2)
    state = 1;
  return 0;
}

// Drops the status and raises nothing, so readers can treat absent settings as properties that are
// not set. Use getMiningSettings where absence must be reported.
VEKXMLMiningSettings& VEKDMMiningSettings::documentSettings() const {
  short rc = 0;
  return document.getMiningSettings(rc);
}

VEKXMLMiningSettings& VEKDMMiningSettings::getMiningSettings(short& rc) const {
  // Raising 1232 does not end the call: a reference is returned in either case, and the caller
  // learns of the absence from rc.
  if (!document.hasMiningSettings())
    exception(-2, kSettingsComponent, 1232);
  return document.getMiningSettings(rc);
}

VEKXMLMiningSettings& VEKDMMiningSettings::editMiningSettings() {
  // The tree may change through the returned element: the built text is no longer its text.
  if (state == 2)
    state = 1;
  return document.editMiningSettings();
}

VEKXMLLogicalDataSpec& VEKDMMiningSettings::getLogicalDataSpec(short& rc) const {
  return document.getMiningSettings(rc).getLogicalDataSpec(rc);
}

VEKXMLLogicalDataSpec& VEKDMMiningSettings::editLogicalDataSpec() {
  if (state == 2)
    state = 1;
  return document.editLogicalDataSpec();
}

short VEKDMMiningSettings::isValid() {
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = document.getMiningSettings(rc);
  // Incomplete settings give -2 without a message from this method. The reference check comes
  // last, so a result of 1 implies that the settings themselves passed.
  if (!settings.isValid())
    return -2;
  if (rc != 0)
    return rc;
  return document.hasDanglingReferences() ? 1 : 0;
}

// ---- general attributes ---------------------------------------------------------------------------

short VEKDMMiningSettings::setExecTime(long duration, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  // The null case is decided before the range check, so the duration passed with a negative
  // indicator is ignored and may be anything.
  if (nullIndicator < 0)
    return editMiningSettings().unsetDesiredExecutionTime();
  // The attribute holds 32 bits: a longer duration would be stored as another, possibly negative, one.
  if (duration <= 0 || duration > INT_MAX) {
    exception(-2, kSettingsComponent, 1236, "duration", ">0", "setExecTime");
    return -2;
  }
  return editMiningSettings().setDesiredExecutionTime(static_cast<int>(duration));
}

short VEKDMMiningSettings::getExecTime(long& duration, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = documentSettings();
  duration = settings.getDesiredExecutionTime(rc);
  // Absence is told by the indicator alone: the getter's own status is dropped and the call
  // returns 0 with or without a duration.
  nullIndicator = settings.hasDesiredExecutionTime() ? 0 : -1;
  return 0;
}

short VEKDMMiningSettings::setMinData(double percentage, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0)
    return editMiningSettings().unsetMinPercentData();
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // 0 is refused, 0.5 and 100 are accepted.
  if (!(percentage > 0 && percentage <= 100)) {
    exception(-2, kSettingsComponent, 1236, "percentage", "0..100", "setMinData");
    return -2;
  }
  return editMiningSettings().setMinPercentData(percentage);
}

short VEKDMMiningSettings::getMinData(double& percentage, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = documentSettings();
  if (settings.hasMinPercentData()) {
    percentage = settings.getMinPercentData(rc);
    nullIndicator = 0;
  } else {
    // The caller gets the effective value, all the data, while the indicator stays -1 to show that
    // nothing is set.
    percentage = 100.0;
  }
  return 0;
}

short VEKDMMiningSettings::setPowerOpt(const VEKString& options, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0)
    return editMiningSettings().unsetPowerOptions();
  return editMiningSettings().setPowerOptions(options);
}

short VEKDMMiningSettings::getPowerOpt(VEKString& options, long& nullIndicator) const {
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = documentSettings();
  options = settings.getPowerOptions(rc);
  nullIndicator = settings.hasPowerOptions() ? 0 : -1;
  return 0;
}

// ---- logical data specification of the settings ---------------------------------------------------

short VEKDMMiningSettings::useDataSpec(const VEKString& xml, long nullIndicator) {
  if (changePrologue() != 0)
    return -2;
  if (nullIndicator < 0) {
    editMiningSettings().editLogicalDataSpec().clear();
    return 0;
  }
  // The text is parsed into a separate document, so a text that cannot be read leaves the current
  // specification in place. A positive parse status does not stop the change and is handed back at
  // the end.
  VEKXMLDataMining source;
  short rc = source.parse(xml);
  if (rc < 0) {
    exception(rc, kSettingsComponent, 1230, xml.c_str());
    return rc;
  }
  // A text without specification changes nothing: the settings keep the one they have.
  if (!source.hasLogicalDataSpec())
    return -2;
  short getRc = 0;
  editMiningSettings().setLogicalDataSpec(source.getLogicalDataSpec(getRc));
  return rc;
}

short VEKDMMiningSettings::getDataSpec(VEKString& xml, long& nullIndicator) const {
  xml = VEKString();
  nullIndicator = -1;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLLogicalDataSpec& spec = getLogicalDataSpec(rc);
  // Tested before rc, so that settings or a specification that are absent read as null with status
  // 0 and not as error 1231.
  if (!spec.hasMiningFieldList())
    return 0;
  if (rc >= 0)
    rc = spec.toXML(xml);
  if (rc < 0) {
    exception(rc, kSettingsComponent, 1231, xml.c_str());
    return rc;
  }
  nullIndicator = 0;
  return 0;
}

// ---- category matrices ----------------------------------------------------------------------------

VEKXMLCategoryMatrix* VEKDMMiningSettings::findMatrix(const VEKString& name, long& position) const {
  VEKXMLMiningSettings& settings = documentSettings();
  if (!settings.hasCategoryMatrixList())
    return nullptr;
  short rc = 0;
  std::vector<VEKXMLCategoryMatrix>& matrices = settings.getCategoryMatrixList(rc);
  for (size_t i = 0; i < matrices.size(); ++i) {
    short nameRc = 0;
    VEKString entryName = matrices[i].getName(nameRc);
    // Entries whose name cannot be read are passed over, and with duplicate names the first one
    // wins.
    if (nameRc == 0 && entryName.compare(name) == 0) {
      position = static_cast<long>(i) + 1;
      return &matrices[i];
    }
  }
  return nullptr;
}

short VEKDMMiningSettings::lookupMatrix(const VEKString& name, long& position) const {
  short rc = 0;
  // Called only for its message: when the document has no settings, 1232 is raised ahead of the
  // 1244 below.
  getMiningSettings(rc);
  if (findMatrix(name, position))
    return 0;
  exception(-2, kSettingsComponent, 1244, name.c_str());
  position = 1;
  return -2;
}

short VEKDMMiningSettings::addCmx(const VEKString& name, const VEKString& table, const VEKString& actualCol,
                                  const VEKString& predictedCol, const VEKString& weightCol, long nameNull,
                                  long tableNull, long actualNull, long predictedNull, long weightNull) {
  if (changePrologue() != 0)
    return -2;
  if (nameNull < 0 || tableNull < 0 || actualNull < 0 || predictedNull < 0 || weightNull < 0) {
    exception(-2, kSettingsComponent, 1239);
    return -2;
  }
  long position = 0;
  // Names must stay unique because every other member finds a matrix by name and stops at the
  // first match. Here finding one is the error, and position is not used.
  if (findMatrix(name, position)) {
    exception(-2, kSettingsComponent, 1240);
    return -2;
  }
  VEKXMLCategoryTable columns;
  columns.setTableName(table);
  columns.setActualValueCol(actualCol);
  columns.setWeightCol(weightCol);
  columns.setPredictedValueCol(predictedCol);
  // The matrix is completed before the settings are touched, so a refused call adds nothing to the
  // document.
  VEKXMLCategoryMatrix matrix;
  matrix.setName(name);
  matrix.setCategoryTable(columns);
  return editMiningSettings().addCategoryMatrix(matrix);
}

short VEKDMMiningSettings::remCmx(const VEKString& name) {
  if (changePrologue() != 0)
    return -2;
  long position = 0;
  if (lookupMatrix(name, position) != 0) {
    exception(-2, kSettingsComponent, 1244, name.c_str());
    return -2;
  }
  // Positions count from 1 and the element's list from 0: the matrix at position 2 is removed at
  // index 1.
  return editMiningSettings().removeCategoryMatrix(static_cast<int>(position - 1));
}

short VEKDMMiningSettings::getNOCmx(long& count) const {
  count = 0;
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  VEKXMLMiningSettings& settings = getMiningSettings(rc);
  if (rc == 0 && settings.hasCategoryMatrixList())
    count = static_cast<long>(settings.getCategoryMatrixList(rc).size());
  return 0;
}

short VEKDMMiningSettings::getCmxName(long position, VEKString& name) const {
  name = VEKString();
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  long count = 0;
  getNOCmx(count);
  // With three matrices, positions 1 to 3 pass and become indexes 0 to 2, while 0 and 4 raise
  // 1245. With none, the count is 0 and every position is refused. The check also protects the
  // cast to int.
  if (position < 1 || position > count) {
    exception(-2, kSettingsComponent, 1245, VEKString::fromInt(position).c_str());
    return -2;
  }
  name = documentSettings().getCategoryMatrix(static_cast<int>(position - 1), rc).getName(rc);
  if (rc < 0)
    exception(-2, kSettingsComponent, 1238, kCmxLabels[kCmxTable], "CategoryTable");
  return rc;
}

short VEKDMMiningSettings::getCmxIndex(const VEKString& name, long& position) const {
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  return lookupMatrix(name, position);
}

// Shared body of the four column getters. which must be a CmxColumn value, because it also indexes
// kCmxLabels when the read fails.
short VEKDMMiningSettings::getCmxColumn(const VEKString& name, int which, VEKString& value) const {
  value = VEKString();
  short rc = parseCheck();
  if (rc != 0)
    return rc;
  long position = 0;
  rc = lookupMatrix(name, position);
  if (rc != 0)
    return rc;
  VEKXMLCategoryMatrix& matrix = documentSettings().getCategoryMatrix(static_cast<int>(position - 1), rc);
  VEKXMLCategoryTable& columns = matrix.getCategoryTable(rc);
  switch (which) {
    case kCmxTable: value = columns.getTableName(rc); break;
    case kCmxActual: value = columns.getActualValueCol(rc); break;
    case kCmxPredicted: value = columns.getPredictedValueCol(rc); break;
    default: value = columns.getWeightCol(rc); break;
  }
  // Clears whatever the getter may have delivered, so a failing call hands back an empty value. A
  // status above 0 counts as success and is returned as 0.
  if (rc < 0) {
    value = VEKString();
    exception(-2, kSettingsComponent, 1238, kCmxLabels[which], "CategoryTable");
    return -2;
  }
  return 0;
}

short VEKDMMiningSettings::getCmxTable(const VEKString& name, VEKString& value) const {
  return getCmxColumn(name, kCmxTable, value);
}

short VEKDMMiningSettings::getCmxActCol(const VEKString& name, VEKString& value) const {
  return getCmxColumn(name, kCmxActual, value);
}

short VEKDMMiningSettings::getCmxPredCol(const VEKString& name, VEKString& value) const {
  return getCmxColumn(name, kCmxPredicted, value);
}

// kCmxWeight has no case of its own in getCmxColumn and is served by the default branch, so a new
// column needs an explicit case there or it would return the weight column.
short VEKDMMiningSettings::getCmxWeightCol(const VEKString& name, VEKString& value) const {
  return getCmxColumn(name, kCmxWeight, value);
}
