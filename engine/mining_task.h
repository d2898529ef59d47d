// The base of the build tasks: on the shared task document (its parse state and TaskControl table
// names), it hands out the task's data and settings as texts and builds a new task from separate data
// and settings documents. Only the first MiningTask of a document is read or written. Null flags are
// longs: 0 present, negative null.
#pragma once

#include "engine/task_document.h"

class VEKORXDatabaseDescr;
class VEKDMMiningData;
class VEKBuildRun;
struct VEKBuildTaskTexts;
class VEKDMMiningSettings;

class VEKDMMiningTask : public VEKDMTaskDocument<VEKMiningTaskElement> {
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

private:
  short getReferencedData(bool training, VEKString& xml, long& nullFlag) const;
  //! Adds data to the task's list (or puts it in the first entry), named defaultName when it has no
  //! name; the entry's name.
  static VEKString placeData(VEKXMLMiningTask& task, const VEKXMLMiningData& data, const char* defaultName,
                             bool add);
};
