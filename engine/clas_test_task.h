// VEKDMClasTestTask: the test of a stored decision-tree classification model. Its document is a
// "DataMining" with a "ClasTestTask": the test data, their logical data specification (generated
// from the columns when absent), the locator of the model to test and the TaskControl. Its run reads
// the model from its row, opens the tree parameters with the model's PMML, runs the tree test kernel
// and keeps the test result as a new headed model. Only the first ClasTestTask is read or written.
#pragma once

#include "engine/task_document.h"

class VEKORXDatabaseDescr;
class VEKDMMiningData;

class VEKDMClasTestTask : public VEKDMTaskDocument<VEKClasTestTaskElement> {
public:
  //! The base part (rc), the text unparsed and the call's connection (not owned); an empty text
  //! stands for an empty "DataMining" document (parse state 1).
  VEKDMClasTestTask(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                    const VEKString& codePage, const VEKString& taskXml, const VEKCallId& callId,
                    const VEKORXDatabaseDescr* descriptor);
  //! The same without a connection.
  VEKDMClasTestTask(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                    const VEKString& codePage, const VEKString& taskXml, const VEKCallId& callId);
  //! A test task over the MiningData of data, with its generated logical data specification; the
  //! model to test is set with setModelLocator. rc: the first failing step's status.
  VEKDMClasTestTask(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                    const VEKString& codePage, const VEKDMMiningData& data, const VEKCallId& callId,
                    const VEKORXDatabaseDescr* descriptor);
  //! Deletes the model (when there is one), the document and the texts.
  ~VEKDMClasTestTask() override;
  VEKDMClasTestTask(const VEKDMClasTestTask&) = delete;
  VEKDMClasTestTask& operator=(const VEKDMClasTestTask&) = delete;

  //! Tests the located model on the test data: 0 with the test result stored, negative after a message.
  short run() override;
  //! The test data as a MiningData element text (null flag -1 when there are none).
  short getClasTestData(VEKString& xml, long& nullFlag) const;
  //! The table of the model to test (empty without locator).
  short getClasMdlTab(VEKString& value, long unused) const;
  //! The model column of the model to test.
  short getClasMdlCol(VEKString& value, long unused) const;
  //! The id column of the model to test.
  short getClasMdlIDCol(VEKString& value, long unused) const;
  //! The id of the model to test.
  short getClasMdlID(VEKString& value, long unused) const;
  //! Names the row of the model to test: 0, or -2 when the task does not parse.
  short setModelLocator(const VEKString& tableName, const VEKString& modelCol, const VEKString& idCol,
                        const VEKString& id);

  //! Rebuilds the logical data specification from the test data's columns (1102 without columns).
  short genLogDataSpec();
  //! 0 when the first ClasTestTask is complete, else 1268 and -2.
  short checkTask();
  //! Defines the first ClasTestTask from test data and the model's row: 0, or -2 with 1280 (a null
  //! argument), 1266 (the data do not parse), 1262 (no MiningData) or the checks' messages.
  short defClasTestTask(const VEKString& testDataXml, const VEKString& modelTable, const VEKString& modelColumn,
                        const VEKString& idColumn, const VEKString& modelId, long testDataNull, long tableNull,
                        long columnNull, long idColumnNull, long idNull);

protected:
  //! Generates the logical data specification when the parsed task has test data but no specification.
  short completeParsed(VEKXMLClasTestTask& task) override;
  //! Before a run: 0 when the task has its specification, else that of genLogDataSpec (1102 without data).
  short missingDataSpec();

private:
  short getLocatorText(int which, VEKString& value) const;
  //! The run's steps once messaging stands: input model, parameters, kernel.
  short testLocatedModel();
  // Fails the test as unable to read its model (1800, after the reason the model gave): rc.
  short modelUnreadable(short rc);
};
