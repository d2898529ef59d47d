// The base of the build tasks: a task document kept as text and as an element tree with a parse
// state (0 text not parsed, 1 tree current and text possibly stale, 2 text and tree agree). It reads
// the error and progress table names of the first task's TaskControl into the call's status object,
// hands out the task's data and settings as texts, changes the table names, and builds a new task
// from separate data and settings documents. Only the first MiningTask of a document is read or
// written. Null flags are longs: 0 present, negative null.
#pragma once

#include "engine/dm_task.h"
#include "xmldoc/data_mining.h"

class VEKORXDatabaseDescr;
class VEKDMMiningData;
class VEKBuildRun;
struct VEKBuildTaskTexts;
class VEKDMMiningSettings;

class VEKDMMiningTask : public VEKDMTask {
public:
  //! The base part (rc), the text unparsed and the call's connection (not owned); an empty text
  //! stands for an empty "DataMining" document (parse state 1).
  VEKDMMiningTask(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                  const VEKString& codePage, const VEKString& taskXml, const VEKCallId& callId,
                  const VEKORXDatabaseDescr* descriptor);
  //! The same without a connection.
  VEKDMMiningTask(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                  const VEKString& codePage, const VEKString& taskXml, const VEKCallId& callId);
  //! Deletes the model (when there is one), the document and the texts.
  ~VEKDMMiningTask() override;
  VEKDMMiningTask(const VEKDMMiningTask&) = delete;
  VEKDMMiningTask& operator=(const VEKDMMiningTask&) = delete;

  //! -2 at this level: the build tasks run a kernel.
  short run() override;
  //! The model of the last run, or null (the task keeps it).
  VEKHeadedModel* getModel() override { return model; }
  //! The name the next run gives the model.
  void set(const VEKString& modelName) override { this->modelName = modelName; }

  //! The task text, rebuilt from the tree when stale (parsing first when not parsed).
  VEKString buildXml(short& rc);
  //! Parses the text; hands the TaskControl's table names to the status object. 0, or -2 with 1183,
  //! 1180 to 1182 or 1258 (no MiningTask).
  short parse();
  //! 0 when parsed, else 1111 and -2.
  short checkParsed() const;

  //! Sets (nullFlag below 0: removes) the TaskControl's error table.
  short setErrorTable(const VEKString& table, long nullFlag);
  //! Sets (nullFlag below 0: removes) the TaskControl's progress table.
  short setProgressTable(const VEKString& table, long nullFlag);
  //! The error table (nullFlag -1 and -2 when the attribute is not set; 1250 without a TaskControl).
  short getErrorTable(VEKString& table, long& nullFlag) const;
  //! The progress table, as getErrorTable.
  short getProgressTable(VEKString& table, long& nullFlag) const;

  //! The MiningData that trainData names, as an element text (null flag -1 when it names none).
  short getTrainData(VEKString& xml, long& nullFlag) const;
  //! The MiningData that validData names, as an element text.
  short getValiData(VEKString& xml, long& nullFlag) const;
  //! The task's MiningSettings as an element text.
  short getSettings(VEKString& xml, long& nullFlag) const;
  //! True when the settings hold an entry of that usage type (-1: an entry without usage type).
  int hasFieldUsage(int usageType) const;
  //! True with the 1-based position of the first MiningData of that name.
  int findMiningData(const VEKString& name, long& position) const;

  //! Builds the first task from data and settings texts; kind 0 clustering, 1 classification, 2 rules.
  short defMiningTask(const VEKString& trainXml, const VEKString& validXml, const VEKString& settingsXml,
                      long trainNull, long validNull, long settingsNull, int kind);
  //! Fills the first task from parsed data and settings documents.
  short setTaskData(const VEKDMMiningData& train, const VEKDMMiningData& valid, const VEKDMMiningSettings& settings,
                    long validNull, int kind);
  //! 0 when the first task is complete, its references resolve and its field types fit their columns;
  //! 1268 or 1269 and -2 otherwise.
  short checkTask();

protected:
  //! The run of a build task: parses when needed (1259 on failure), starts messaging and progress,
  //! and runs the parameter object and kernel of run into the model; texts are the task's trace lines.
  short runBuild(const VEKBuildTaskTexts& texts, VEKBuildRun& run);
  //! The first MiningTask; rc -2 when the document has none.
  VEKXMLMiningTask& firstTask(short& rc) const;
  //! The text of the task document.
  const VEKString& getTaskText() const { return taskText; }
  //! The name given through set.
  const VEKString& getModelName() const { return modelName; }
  //! The call's connection (null when made without one).
  const VEKORXDatabaseDescr* getDescriptor() const { return descriptor; }
  //! The parse state: 0, 1 or 2.
  int getParseState() const { return parseState; }

  VEKHeadedModel* model = nullptr;  //!< owned; stored by a build task's run

private:
  short changePrologue();
  short getTableName(bool error, VEKString& table, long& nullFlag) const;
  short getReferencedData(bool training, VEKString& xml, long& nullFlag) const;
  //! Adds data to the task's list (or puts it in the first entry), named defaultName when it has no
  //! name; the entry's name.
  static VEKString placeData(VEKXMLMiningTask& task, const VEKXMLMiningData& data, const char* defaultName,
                             bool add);

  VEKString taskText;
  VEKString modelName;
  const VEKORXDatabaseDescr* descriptor = nullptr;
  mutable VEKXMLDataMining document;
  int parseState = 0;
};
