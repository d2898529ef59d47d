// The classification test task: its test-task document (parse, table names, test data, the model
// locator, the generated logical data specification, definition from parts) and its run, which reads
// the model to test from its row and runs the tree test kernel with the model's PMML.
#include "engine/clas_test_task.h"

#include "common/component.h"
#include "common/mem_data.h"
#include "db/database_descr_cs.h"
#include "engine/document_text.h"
#include "engine/mining_data.h"
#include "engine/stp_trace.h"
#include "engine/tree_run.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"

namespace {

constexpr VEK_Component kComponent = VEK_COMP_MODELING;

// Filled by position, T1 to T8. The shared run traces creating, created, checking and calling;
// run() below traces entering, noParse, cleanUp and leaving itself.
constexpr VEKBuildTaskTexts kClasTestTexts{"Entering run() methode of VEKDMClasTestTask...\n",
                                   "Create a new VEKTreeClassifParameters object...\n",
                                   "classification parameter object was created successfully...",
                                   "checking classification parameters...",
                                   "Calling the classification kernel...",
                                   "VEKDMClasTestTask::run() clean up...",
                                   "Leaving VEKDMClasTestTask::run()...",
                                   "could not parse the classification task..."};

// SQL types of numerical test fields: SMALLINT (6) to DECIMAL (12) in the column type table.
bool numericColumn(const VEKXMLColumn& column) {
  short rc = 0;
  // A column that states no SQL type counts as numerical, so its generated field gets type 1.
  if (!column.hasSqlType())
    return true;
  const int type = column.getSqlType(rc);
  // Both ends belong to the range: 6 and 12 are numerical, 5 and 13 are not.
  return type >= 6 && type <= 12;
}

// Tests the trace level once for both lines, so the status text is not put together when level 3
// is off.
void traceStatus(const char* text, short rc) {
  if (vekStpTraceActive(3)) {
    vekStpTrace(3, text);
    vekStpTrace(3, VEKString("The error was rc = ") + VEKString::fromInt(rc) + "\n");
  }
}

} // namespace

// Passes everything to the base class and does no parsing in its own body; run() parses the text
// when parseState is still 0.
VEKDMClasTestTask::VEKDMClasTestTask(short& rc, VEKCallType callType, const VEKString& callName,
                                     const VEKLocale& locale, const VEKString& codePage, const VEKString& taskXml,
                                     const VEKCallId& callId, const VEKORXDatabaseDescr* descriptor)
    : VEKDMTaskDocument(rc, callType, callName, locale, codePage, taskXml, callId, descriptor) {}

VEKDMClasTestTask::VEKDMClasTestTask(short& rc, VEKCallType callType, const VEKString& callName,
                                     const VEKLocale& locale, const VEKString& codePage, const VEKString& taskXml,
                                     const VEKCallId& callId)
    : VEKDMClasTestTask(rc, callType, callName, locale, codePage, taskXml, callId, nullptr) {}

// Makes the task from mining data instead of a text: the base class gets an empty text, an empty
// task is added and filled with the test data, its logical data specification is generated and the
// XML is built last. A negative status ends the constructor at that step, so the caller has to
// look at rc before using the object.
VEKDMClasTestTask::VEKDMClasTestTask(short& rc, VEKCallType callType, const VEKString& callName,
                                     const VEKLocale& locale, const VEKString& codePage, const VEKDMMiningData& data,
                                     const VEKCallId& callId, const VEKORXDatabaseDescr* descriptor)
    : VEKDMTaskDocument(rc, callType, callName, locale, codePage, VEKString(), callId, descriptor) {
  if (rc < 0)
    return;
  rc = document.addClasTestTask(VEKXMLClasTestTask());
  vekStpTrace(3, "VEKDMClasTestTask:: after openClasTestTask");
  if (rc < 0)
    return;
  const VEKXMLMiningData& testData = data.getMiningData(rc);
  if (vekStpTraceActive(3))
    vekStpTrace(3, VEKString("VEKDMClasTestTask:: after getMiningData ") + VEKString::fromInt(rc));
  if (rc < 0)
    return;
  // The status is not looked at because the task asked for was added a few steps above.
  short ignored = 0;
  document.getClasTestTask(0, ignored).setMiningData(testData);
  // Has to follow setMiningData: the specification is generated from the column list of the test
  // data.
  rc = genLogDataSpec();
  vekStpTrace(3, "VEKDMClasTestTask:: after genLogDataSpec");
  if (rc < 0)
    return;
  // From here on the tree counts as the current document: run() does not parse the empty text
  // given to the base class, and the test run takes its task text from buildXml.
  parseState = 1;
  buildXml(rc);
  vekStpTrace(3, "VEKDMClasTestTask:: after buildXML");
}

VEKDMClasTestTask::~VEKDMClasTestTask() = default;

// ---- the document --------------------------------------------------------------------------------

short VEKDMClasTestTask::completeParsed(VEKXMLClasTestTask& task) {
  // A task without test data (the empty default task) has nothing to generate its logical data
  // specification from: its parts read as empty, and the run refuses it (missingDataSpec).
  return task.hasLogicalDataSpec() || !task.hasMiningData() ? 0 : genLogDataSpec();
}

// Returns 0 when the first task already has its specification. Without a first task it goes to
// genLogDataSpec as well, which then fails with -2, so the caller needs to test only one status.
short VEKDMClasTestTask::missingDataSpec() {
  short rc = 0;
  VEKXMLClasTestTask& task = firstTask(rc);
  return rc >= 0 && task.hasLogicalDataSpec() ? 0 : genLogDataSpec();
}

// ---- test data and model locator -----------------------------------------------------------------

short VEKDMClasTestTask::getClasTestData(VEKString& xml, long& nullFlag) const {
  // Both outputs are set before the first return, so a failed check or a task without test data
  // leaves an empty text and the null flag -1.
  xml = VEKString();
  nullFlag = -1;
  short rc = checkParsed();
  if (rc != 0)
    return rc;
  VEKXMLClasTestTask& task = firstTask(rc);
  if (rc < 0 || !task.hasMiningData())
    return 0;
  nullFlag = 0;
  return task.getMiningData(rc).toXML(xml);
}

// Serves the four getters below: 0 is the table, 1 the model column, 2 the ID column and any other
// number the model ID. A task without a locator is no error and gives the empty text with status
// 0.
short VEKDMClasTestTask::getLocatorText(int which, VEKString& value) const {
  value = VEKString();
  short rc = checkParsed();
  if (rc != 0)
    return rc;
  VEKXMLClasTestTask& task = firstTask(rc);
  if (rc < 0 || !task.hasModelLocator())
    return 0;
  VEKXMLModelLocator& locator = task.getModelLocator(rc);
  short unset = 0;  // an attribute that is not set reads as the empty text
  value = which == 0 ? locator.getTableName(unset)
          : which == 1 ? locator.getModelCol(unset)
          : which == 2 ? locator.getIdCol(unset)
                       : locator.getId(unset);
  return 0;
}

// The four getters leave their second argument unused, so a missing locator shows only as an empty
// text, not as a null flag.
short VEKDMClasTestTask::getClasMdlTab(VEKString& value, long) const { return getLocatorText(0, value); }
short VEKDMClasTestTask::getClasMdlCol(VEKString& value, long) const { return getLocatorText(1, value); }
short VEKDMClasTestTask::getClasMdlIDCol(VEKString& value, long) const { return getLocatorText(2, value); }
short VEKDMClasTestTask::getClasMdlID(VEKString& value, long) const { return getLocatorText(3, value); }

short VEKDMClasTestTask::setModelLocator(const VEKString& tableName, const VEKString& modelCol,
                                         const VEKString& idCol, const VEKString& id) {
  // Comes before any change, so a refusal leaves the locator as it was; whatever the status was,
  // the caller gets -2.
  if (changePrologue() != 0)
    return -2;
  short rc = 0;
  VEKXMLClasTestTask& task = firstTask(rc);
  if (rc < 0)
    return -2;
  VEKXMLModelLocator& locator = task.editModelLocator();
  locator.setTableName(tableName);
  locator.setModelCol(modelCol);
  locator.setIdCol(idCol);
  locator.setId(id);
  return 0;
}

// Gives the first task one mining field for each column of its test data. For example, a column
// AGE with the alias A and SQL type 6 becomes the field A of type 1, and one with SQL type 5 gets
// type 0.
short VEKDMClasTestTask::genLogDataSpec() {
  if (changePrologue() != 0)
    return -2;
  short rc = 0;
  VEKXMLClasTestTask& task = firstTask(rc);
  // Stays null when there is no first task, no test data or no column list, so one test below
  // reports all three cases as 1102. A list that is present but empty passes and gives a
  // specification without fields.
  std::vector<VEKXMLColumn>* columns = nullptr;
  if (rc >= 0 && task.hasMiningData() && task.getMiningData(rc).hasColumnList())
    columns = &task.getMiningData(rc).getColumnList(rc);
  if (columns == nullptr) {
    exception(-2, kComponent, 1102);
    return -2;
  }
  VEKXMLLogicalDataSpec spec;
  for (const VEKXMLColumn& column : *columns) {
    VEKXMLMiningField field;
    short unset = 0;
    // The alias goes before the column name when there is one.
    field.setName(column.hasAlias() ? column.getAlias(unset) : column.getName(unset));
    field.setType(numericColumn(column) ? 1 : 0);
    spec.addMiningField(field);
  }
  // The specification is complete before it is stored, so the task does not hold a partly filled
  // one while the loop runs.
  task.setLogicalDataSpec(spec);
  return 0;
}

// A document without a first task and a first task that is not valid give the same message, 1268.
short VEKDMClasTestTask::checkTask() {
  short rc = 0;
  VEKXMLClasTestTask& task = firstTask(rc);
  if (rc >= 0 && task.isValid())
    return 0;
  exception(-2, kComponent, 1268);
  return -2;
}

short VEKDMClasTestTask::defClasTestTask(const VEKString& testDataXml, const VEKString& modelTable,
                                         const VEKString& modelColumn, const VEKString& idColumn,
                                         const VEKString& modelId, long testDataNull, long tableNull,
                                         long columnNull, long idColumnNull, long idNull) {
  // One negative null flag among the five is enough to refuse the call, before the document is
  // touched.
  if (testDataNull < 0 || tableNull < 0 || columnNull < 0 || idColumnNull < 0 || idNull < 0) {
    exception(-2, kComponent, 1280);
    return -2;
  }
  short rc = 0;
  VEKDMMiningData data(rc, getCallType(), getCallName(), getLocale(), getCodepage(), testDataXml);
  // The constructor fails only with a negative status, but parse must return exactly 0: a positive
  // status also raises 1266 and is returned as it is.
  if (rc < 0 || (rc = data.parse()) != 0) {
    exception(-2, kComponent, 1266);
    return rc;
  }
  // This refers to the local data object, which has to live until setMiningData has been called
  // below.
  const VEKXMLMiningData& testData = data.getMiningData(rc);
  if (rc < 0) {
    exception(-2, kComponent, 1262);
    return -2;
  }
  if (changePrologue() != 0)
    return -2;
  editFirstTask();
  // Starting from an empty task keeps parts of the former one, such as its logical data
  // specification, from staying beside the new test data.
  VEKXMLClasTestTask fresh;
  fresh.setMiningData(testData);
  VEKXMLModelLocator& locator = fresh.editModelLocator();
  locator.setId(modelId);
  locator.setIdCol(idColumn);
  locator.setModelCol(modelColumn);
  locator.setTableName(modelTable);
  document.setClasTestTask(0, fresh);
  // Has to follow setClasTestTask, because it reads the columns from the document's first task and
  // not from fresh.
  rc = genLogDataSpec();
  return rc < 0 ? rc : checkTask();
}

// ---- the test run --------------------------------------------------------------------------------

short VEKDMClasTestTask::run() {
  vekStpTrace(3, kClasTestTexts.entering);
  resetErrorState();
  short rc = 0;
  // The order matters: the text is parsed only while parseState is 0, and a failed parse skips the
  // search for the data specification. Either failure raises 1259 with -2, while rc keeps the
  // status of the failing step for the return.
  if ((parseState == 0 && (rc = parse()) < 0) || (rc = missingDataSpec()) < 0) {
    vekStpTrace(3, kClasTestTexts.noParse);
    exception(-2, kComponent, 1259);
  } else if ((rc = vekStartTaskMessaging(*this)) >= 0) {
    rc = testLocatedModel();
  }
  vekStpTrace(4, kClasTestTexts.cleanUp);
  vekStpTrace(4, kClasTestTexts.leaving);
  return rc;
}

// Raises 1800 with the four parts of the locator, so that the message tells which model was meant.
// The statuses of the getters can be ignored, since a part that cannot be read stays empty. The
// message carries -2, but the caller's own status is returned.
short VEKDMClasTestTask::modelUnreadable(short rc) {
  VEKString table, column, idColumn, id;
  getClasMdlTab(table, 0);
  getClasMdlCol(column, 0);
  getClasMdlIDCol(idColumn, 0);
  getClasMdlID(id, 0);
  exception(-2, kComponent, 1800, table, column, idColumn, id);
  return rc;
}

// Finds the model through the locator, restores its PMML and hands both to the shared parameter
// and kernel run. Each step needs the one before it, and a failure returns before the tree run is
// made.
short VEKDMClasTestTask::testLocatedModel() {
  short rc = 0;
  VEKXMLClasTestTask& task = firstTask(rc);
  if (rc < 0 || !task.hasModelLocator()) {
    rc = -2;
    traceStatus("could not found an input model...", rc);
    exception(-2, kComponent, 1263);
    return rc;
  }
  VEKXMLModelLocator locator(task.getModelLocator(rc));
  VEKHeadedModel input(rc, getCallType(), getCallName(), getLocale(), getCodepage(),
                       const_cast<VEKORXDatabaseDescr*>(descriptor), &locator);
  failWithoutStatus(rc, input);
  if (rc < 0) {
    traceStatus("could not create an Headedmodel from given input model...", rc);
    return modelUnreadable(rc);
  }
  vekStpTrace(4, "input model was found...\n");
  VEKLangContext context;
  context.converter = getConverter();
  // Matches the buffer filled below, which getPMMLUTF16BEInBuffer writes as big-endian UTF-16; the
  // two have to change together.
  context.isUTF16BE = 1;
  VEKDMemData pmml;
  // A model whose text cannot be restored (no memory for it, say: 1802) fails the test here, with its
  // reason before it in the log; a test run without its text would only find a document missing.
  rc = input.getPMMLUTF16BEInBuffer(pmml);
  failWithoutStatus(rc, input);
  if (rc < 0) {
    traceStatus("could not restore the PMML of the input model...", rc);
    return modelUnreadable(rc);
  }
  // The run is given the addresses of three locals, so they are declared before it and outlive it.
  VEKTreeRun test(&input, &pmml, &context);
  // A task made from mining data and a locator has its current document in the tree only.
  short built = 0;
  const VEKString text = parseState == 1 ? buildXml(built) : taskText;
  // The cast gives null when the descriptor is null or of another class, and the parameter object
  // is then created without a connection. The kernel stores its new model through the last
  // argument into this task.
  return vekRunParametersAndKernel(*this, kClasTestTexts, test, text,
                                   dynamic_cast<const VEKORXDatabaseDescrCS*>(descriptor), modelName, &model);
}
