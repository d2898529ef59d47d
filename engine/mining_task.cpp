// The build-task base: the data and settings getters, and the definition of a new task from data and settings documents with
// its completeness and type checks. Messages are of component 12 on the task's own base part.
#include "engine/mining_task.h"

#include "common/component.h"
#include "db/database_descr_cs.h"
#include "engine/build_task.h"
#include "engine/document_text.h"
#include "engine/mining_data.h"
#include "engine/stp_trace.h"
#include "results/model/headed_model.h"
#include "xmldoc/dm_mining_settings.h"

namespace {

constexpr VEK_Component kMiningTaskComponent = VEK_COMP_MODELING;

// Field types of a MiningField: 0 categorical, 1 numerical. SQL type codes: SMALLINT (6) to DECIMAL
// (12) are numbers, REAL (9) to DECIMAL (12) are not whole numbers.
bool fieldFitsColumn(int fieldType, int sqlType) {
  // Whole-number codes 6 to 8 fit both kinds of field, so SMALLINT (6) passes as categorical and
  // as numerical. Code 10 fits only a numerical field and code 13 only a categorical one.
  if (fieldType == 0)
    return sqlType < 9 || sqlType > 12;
  // A field type other than 0 lands here, so an unexpected value is held to the numerical range,
  // both ends included.
  return sqlType >= 6 && sqlType <= 12;
}

bool sameName(const VEKString& a, const VEKString& b) { return a.compare(b) == 0; }

} // namespace

VEKDMMiningTask::VEKDMMiningTask(short& rc, VEKCallType callType, const VEKString& callName,
                                 const VEKLocale& locale, const VEKString& codePage, const VEKString& taskXml,
                                 const VEKCallId& callId, const VEKORXDatabaseDescr* descriptor)
    : VEKDMTaskDocument(rc, callType, callName, locale, codePage, taskXml, callId, descriptor) {}

// Delegates with a null descriptor, so the dynamic_cast in runBuild gives a null connection for
// such a task.
VEKDMMiningTask::VEKDMMiningTask(short& rc, VEKCallType callType, const VEKString& callName,
                                 const VEKLocale& locale, const VEKString& codePage, const VEKString& taskXml,
                                 const VEKCallId& callId)
    : VEKDMMiningTask(rc, callType, callName, locale, codePage, taskXml, callId, nullptr) {}

VEKDMMiningTask::~VEKDMMiningTask() = default;

short VEKDMMiningTask::run() { return -2; }

// ---- data and settings ---------------------------------------------------------------------------

short VEKDMMiningTask::getReferencedData(bool training, VEKString& xml, long& nullFlag) const {
  // The null result is set before the first step that can fail, so each early return below leaves
  // the flag at -1.
  nullFlag = -1;
  xml = VEKString();
  short rc = checkParsed();
  if (rc != 0)
    return rc;
  const long message = training ? 1261 : 1262;
  VEKXMLMiningTask& task = firstTask(rc);
  // The name is read only when firstTask succeeded; the single test below then catches a failure
  // of either step under one message number.
  const VEKString name = rc < 0 ? VEKString() : training ? task.getTrainData(rc) : task.getValidData(rc);
  if (rc < 0) {
    exception(-2, kMiningTaskComponent, message);
    return -2;
  }
  long position = 0;
  // A name that matches no entry is no error: the caller gets 0 with the null flag still at -1.
  if (!findMiningData(name, position))
    return 0;
  // findMiningData counts from 1 and getMiningData from 0, so position 1 reads entry 0.
  if (task.getMiningData(static_cast<int>(position - 1), rc).toXML(xml) < 0) {
    vekStpTrace(4, "error building train data...");
    exception(-2, kMiningTaskComponent, message);
    return -2;
  }
  nullFlag = 0;
  return 0;
}

short VEKDMMiningTask::getTrainData(VEKString& xml, long& nullFlag) const {
  return getReferencedData(true, xml, nullFlag);
}

short VEKDMMiningTask::getValiData(VEKString& xml, long& nullFlag) const {
  return getReferencedData(false, xml, nullFlag);
}

short VEKDMMiningTask::getSettings(VEKString& xml, long& nullFlag) const {
  nullFlag = -1;
  xml = VEKString();
  short rc = checkParsed();
  if (rc != 0)
    return rc;
  VEKXMLMiningTask& task = firstTask(rc);
  // Missing settings are not reported: the call returns 0 and only the null flag of -1 tells the
  // caller.
  if (rc == 0 && task.hasMiningSettings()) {
    task.getMiningSettings(rc).toXML(xml);
    nullFlag = rc < 0 ? -1 : 0;
  }
  return 0;
}

int VEKDMMiningTask::hasFieldUsage(int usageType) const {
  // An unparsed document or a usage type outside -1 to 4 answers 0, the same as "no such entry",
  // and raises no message.
  if (parseState == 0 || usageType < -1 || usageType > 4)
    return 0;
  short rc = 0;
  VEKXMLMiningTask& task = firstTask(rc);
  if (rc < 0 || !task.hasMiningSettings())
    return 0;
  VEKXMLMiningSettings& settings = task.getMiningSettings(rc);
  if (!settings.hasFieldUsageEntryList())
    return 0;
  // Each entry is read on its own: an entry without usage type hides none of the entries after it.
  for (const VEKXMLFieldUsageEntry& entry : settings.getFieldUsageEntryList(rc)) {
    // The conditional splits two questions: -1 matches an entry that has no usage type, while a
    // value such as 2 matches only an entry that has one and whose value is 2.
    if (usageType == -1 ? !entry.hasUsageType() : entry.hasUsageType() && entry.getUsageType(rc) == usageType)
      return 1;
  }
  return 0;
}

// Entries without a name are skipped, and of several entries with the same name the first wins.
// Position is 0 when nothing matches. There is no parse check here; getReferencedData runs
// checkParsed before it calls this.
int VEKDMMiningTask::findMiningData(const VEKString& name, long& position) const {
  position = 0;
  short rc = 0;
  VEKXMLMiningTask& task = firstTask(rc);
  if (rc < 0 || !task.hasMiningDataList())
    return 0;
  std::vector<VEKXMLMiningData>& list = task.getMiningDataList(rc);
  for (size_t i = 0; i < list.size(); ++i) {
    short ignored = 0;
    if (list[i].hasName() && sameName(list[i].getName(ignored), name)) {
      position = static_cast<long>(i + 1);
      return 1;
    }
  }
  return 0;
}

// ---- defining a task -----------------------------------------------------------------------------

short VEKDMMiningTask::defMiningTask(const VEKString& trainXml, const VEKString& validXml,
                                     const VEKString& settingsXml, long trainNull, long validNull,
                                     long settingsNull, int kind) {
  // An unknown kind returns -3 without a message, before any text is parsed.
  if (kind < 0 || kind > 2)
    return -3;
  // Settings are tested before training data, so 1264 is the message when both are null. The
  // validation null flag is not tested here.
  if (settingsNull < 0) {
    exception(-2, kMiningTaskComponent, 1264);
    return -2;
  }
  if (trainNull < 0) {
    exception(-2, kMiningTaskComponent, 1261);
    return -2;
  }
  short rc = 0;
  VEKDMMiningSettings settings(rc, getCallType(), getCallName(), getLocale(), getCodepage(), settingsXml);
  // parse() runs only if construction succeeded, and any nonzero result ends the call. The caller
  // gets that rc itself, although the message is recorded with -2.
  if (rc < 0 || (rc = settings.parse()) != 0) {
    exception(-2, kMiningTaskComponent, 1267);
    return rc;
  }
  // Settings that lack the element for the requested kind get an empty one; an element already
  // there is kept. This must happen before setTaskData puts the settings into the task.
  VEKXMLMiningSettings& algorithm = settings.editMiningSettings();
  if (kind == 0 && !algorithm.hasClusSettings())
    algorithm.setClusSettings(VEKXMLClusSettings());
  if (kind == 1 && !algorithm.hasClasSettings())
    algorithm.setClasSettings(VEKXMLClasSettings());
  if (kind == 2 && !algorithm.hasRuleSettings())
    algorithm.setRuleSettings(VEKXMLRuleSettings());
  VEKDMMiningData train(rc, getCallType(), getCallName(), getLocale(), getCodepage(), trainXml);
  if (rc < 0 || (rc = train.parse()) != 0) {
    exception(-2, kMiningTaskComponent, 1265);
    return rc;
  }
  VEKDMMiningData valid(rc, getCallType(), getCallName(), getLocale(), getCodepage(), validXml);
  // The validation text is parsed for all three kinds, so one that fails to parse ends the call
  // with 1266 even for clustering, which does not use it.
  if (rc < 0 || (rc = valid.parse()) != 0) {
    exception(-2, kMiningTaskComponent, 1266);
    return rc;
  }
  return setTaskData(train, valid, settings, validNull, kind);
}

// Without add, entry 0 is overwritten, so an earlier call must have added it. The default name
// goes into the task's entry, as data is const, and the name returned is the one to store as the
// trainData or validData reference.
VEKString VEKDMMiningTask::placeData(VEKXMLMiningTask& task, const VEKXMLMiningData& data, const char* defaultName,
                                     bool add) {
  short rc = 0;
  int index = 0;
  if (add) {
    task.addMiningData(data);
    index = static_cast<int>(task.getMiningDataList(rc).size()) - 1;
  } else {
    task.setMiningData(0, data);
  }
  VEKXMLMiningData& entry = task.getMiningData(index, rc);
  if (!entry.hasName())
    entry.setName(defaultName);
  return entry.getName(rc);
}

// Works directly on the first task and undoes nothing when a later step fails, so the task is
// ready for use only after a return of 0.
short VEKDMMiningTask::setTaskData(const VEKDMMiningData& train, const VEKDMMiningData& valid,
                                   const VEKDMMiningSettings& settings, long, int kind) {
  VEKXMLMiningTask& task = editFirstTask();
  short rc = 0;
  if (kind < 0 || kind > 2)
    return -3;
  VEKXMLMiningSettings& given = settings.getMiningSettings(rc);
  if (rc < 0) {
    exception(-2, kMiningTaskComponent, 1264);
    return -2;
  }
  task.setMiningSettings(given);
  const VEKXMLMiningData& trainData = train.getMiningData(rc);
  if (rc < 0) {
    exception(-2, kMiningTaskComponent, 1261);
    return -2;
  }
  // checkTask accepts settings without a logical data specification, having no fields to compare,
  // so their absence has to be refused here.
  if (!task.getMiningSettings(rc).hasLogicalDataSpec()) {
    exception(-2, kMiningTaskComponent, 1253);
    return -2;
  }
  // The task now exists in memory without having been read from text. State 1 marks it as parsed
  // for checkTask below, and keeps runBuild from calling parse().
  parseState = 1;
  // Emptying the list makes the added training data entry 0, the one that the later calls without
  // add replace.
  task.unsetMiningDataList();
  task.setTrainData(placeData(task, trainData, "trainData", true));
  if ((rc = checkTask()) != 0)
    return rc;
  // A separate return code, because missing validation data is no failure: the task is then built
  // without it. Kinds 0 and 2 ignore validation data even when it is present.
  short validRc = 0;
  const VEKXMLMiningData& validData = valid.getMiningData(validRc);
  const bool withValidation = kind == 1 && validRc == 0;
  if (withValidation) {
    // The validation data passes the same checks as training data, in the training data's place.
    task.setTrainData(placeData(task, validData, "validData", false));
    if ((rc = checkTask()) != 0)
      return rc;
  }
  // Puts the training data back into entry 0 after the validation check. With validation, the
  // finished list holds training data at position 1 and validation data at position 2.
  task.setTrainData(placeData(task, trainData, "trainData", false));
  if (withValidation)
    task.setValidData(placeData(task, validData, "validData", true));
  return 0;
}

short VEKDMMiningTask::checkTask() {
  short rc = checkParsed();
  if (rc != 0)
    return rc;
  VEKXMLMiningTask& task = firstTask(rc);
  if (rc < 0 || !task.isValid() || document.hasDanglingReferences()) {
    exception(-2, kMiningTaskComponent, 1268);
    return -2;
  }
  // Without data or settings there is nothing to compare, so the structural checks above decide
  // alone.
  if (!task.hasMiningDataList() || !task.hasMiningSettings())
    return 0;
  VEKXMLMiningSettings& settings = task.getMiningSettings(rc);
  if (!settings.hasLogicalDataSpec() || !settings.getLogicalDataSpec(rc).hasMiningFieldList())
    return 0;
  // Each field is compared with every MiningData in the list by column alias, not column name. A
  // field that no alias matches passes.
  for (const VEKXMLMiningField& field : settings.getLogicalDataSpec(rc).getMiningFieldList(rc)) {
    short ignored = 0;
    const int fieldType = field.getType(ignored);
    const VEKString fieldName = field.getName(ignored);
    for (VEKXMLMiningData& data : task.getMiningDataList(rc)) {
      if (!data.hasColumnList())
        continue;
      for (const VEKXMLColumn& column : data.getColumnList(rc)) {
        // Columns lacking an alias or an SQL type cannot be compared and are passed over.
        if (!column.hasAlias() || !column.hasSqlType() || !sameName(column.getAlias(ignored), fieldName))
          continue;
        // A numerical field "AGE" over a column with alias "AGE" and type code 5 fails here; with
        // code 6 it passes.
        if (!fieldFitsColumn(fieldType, column.getSqlType(ignored))) {
          exception(-2, kMiningTaskComponent, 1269);
          return -2;
        }
        // Only the first comparable column with a matching alias counts within one MiningData; the
        // search goes on with the next MiningData.
        break;
      }
    }
  }
  return 0;
}

// ---- the build run -------------------------------------------------------------------------------

short VEKDMMiningTask::runBuild(const VEKBuildTaskTexts& texts, VEKBuildRun& run) {
  vekStpTrace(3, texts.entering);
  resetErrorState();
  short rc = 0;
  // Only a negative parse result stops the run. Otherwise rc is overwritten by the messaging
  // start, whose own negative result skips the kernel.
  if (parseState == 0 && (rc = parse()) < 0) {
    vekStpTrace(3, texts.noParse);
    exception(-2, kMiningTaskComponent, 1259);
  } else if ((rc = vekStartTaskMessaging(*this)) >= 0) {
    // The cast yields null when there is no descriptor or it is of another class, so the callee
    // must expect a null connection.
    rc = vekRunParametersAndKernel(*this, texts, run, taskText,
                                   dynamic_cast<const VEKORXDatabaseDescrCS*>(descriptor), modelName, &model);
  }
  // There is no early return above, so the closing trace lines are written after a failed parse
  // too.
  vekStpTrace(4, texts.cleanUp);
  vekStpTrace(4, texts.leaving);
  return rc;
}
