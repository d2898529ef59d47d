-- The tables of the mining calls, for a database on which engine/sql/procedures.sql has run:
-- the progress and error tables that a task's TaskControl names, a task table with the rule task
-- basket_task, model tables for rule and classification models, and the table of shopping baskets
-- (one row per item of a transaction) that basket_task reads.
-- Run it with: orxsql NAME -f examples/tables.sql
CREATE TABLE MINING.PROGTAB (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL,
  KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER,
  PROGRESS REAL, QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL,
  TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER,
  PARG1 VARCHAR(100), PARG2 VARCHAR(100), PARG3 VARCHAR(100), PARG4 VARCHAR(100), PARG5 VARCHAR(100),
  PARG6 VARCHAR(100), PARG7 VARCHAR(100), PARG8 VARCHAR(100), PARG9 VARCHAR(100));
-- A running call looks for a cancel request about ten times a second: through this index the look
-- costs the same however many rows earlier calls left.
CREATE INDEX MINING.PROGTAB_CANCEL ON MINING.PROGTAB (CALLID, CANCELREQUEST);
CREATE TABLE MINING.ERRTAB (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL,
  EXCID INTEGER NOT NULL, PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL,
  TIMESTMP TIMESTAMP NOT NULL, MESSAGE VARCHAR(1000) NOT NULL);
CREATE TABLE MINING.BASKETS (TID CHAR(6), ITEM VARCHAR(12));
CREATE TABLE MINING.RULETASKS (ID VARCHAR(40) NOT NULL PRIMARY KEY, TASK VEKMX.DM_RULEBLDTASK);
CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL);
CREATE TABLE MINING.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL);
INSERT INTO MINING.RULETASKS VALUES ('basket_task', '<DataMining type="DM_Task" version="8.1"><MiningTask name="baskets" trainData="baskets">
<MiningData name="baskets" tableName="MINING.BASKETS"><Column name="TID" alias="TID" sqlType="CHAR"/>
<Column name="ITEM" alias="ITEM" sqlType="VARCHAR"/></MiningData><MiningSettings><LogicalDataSpec>
<MiningField name="TID" type="categorical"/><MiningField name="ITEM" type="categorical"/></LogicalDataSpec>
<FieldUsageEntry field="TID" usageType="group"/><FieldUsageEntry field="ITEM" usageType="item"/>
<RuleSettings minSupport="0.1" minConfidence="0.5" maxRuleLength="3"/></MiningSettings>
<TaskControl errorTable="MINING.ERRTAB" progressTable="MINING.PROGTAB"/></MiningTask></DataMining>');
