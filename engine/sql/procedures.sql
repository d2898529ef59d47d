-- The engine's SQL objects in the schema VEKMX: the mining value types that the tables of the stored
-- procedures use, and the stored procedures of the engine library (vekengine). Running this script on
-- a database (orxsql NAME -f procedures.sql) makes it ready for mining calls; the enable program
-- installs the same definitions from here. Every statement ends with ";" at the end of a line and
-- every comment is a whole line, so that both readers take the script alike.
--
-- The procedures follow the engine's calling convention: their parameters, then one array of null
-- indicators, SQLSTATE, procedure name, specific name, message text and the database information.
-- They run THREADSAFE: a cancel call must run while the call it cancels is still running.

-- Model types: a model table holds an id column and a column of one of these types, into which the
-- build and test procedures write the stored model.
CREATE DISTINCT TYPE VEKMX.DM_CLASMODEL AS BLOB(10M) WITH COMPARISONS;
CREATE DISTINCT TYPE VEKMX.DM_CLUSTERINGMODEL AS BLOB(10M) WITH COMPARISONS;
CREATE DISTINCT TYPE VEKMX.DM_RULEMODEL AS BLOB(10M) WITH COMPARISONS;
CREATE DISTINCT TYPE VEKMX.DM_CLASTESTRESULT AS BLOB(10M) WITH COMPARISONS;

-- Document types: values that hold one XML document in their XMLDATA attribute. Task tables hold
-- build and test tasks; tables of mining data hold descriptions of training and test data.
CREATE TYPE VEKMX.DM_MININGDATA AS (XMLDATA CLOB(153600)) NOT FINAL MODE SQLSTYLE;
CREATE TYPE VEKMX.DM_CLUSBLDTASK AS (XMLDATA CLOB(512000)) NOT FINAL MODE SQLSTYLE;
CREATE TYPE VEKMX.DM_CLASBLDTASK AS (XMLDATA CLOB(512000)) NOT FINAL MODE SQLSTYLE;
CREATE TYPE VEKMX.DM_RULEBLDTASK AS (XMLDATA CLOB(512000)) NOT FINAL MODE SQLSTYLE;
CREATE TYPE VEKMX.DM_CLASTESTTASK AS (XMLDATA CLOB(512000)) NOT FINAL MODE SQLSTYLE;

-- Build and test procedures: a task as a large object or from a task table, with or without a call
-- id; the model goes into the row of the model table whose id column holds the id.
-- Clustering builds.
CREATE PROCEDURE VEKMX.DM_BUILDCLUSMODEL (IN TASK CLOB(512000), IN CALLID CHAR(19) FOR BIT DATA,
  IN MODELTABLE VARCHAR(300), IN MODELCOLUMN VARCHAR(128), IN IDCOLUMN VARCHAR(128), IN ID VARCHAR(128))
  SPECIFIC DM_BUILDCLUSMODEL LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spbuildClusModel';
CREATE PROCEDURE VEKMX.DM_BUILDCLUSMODELTC (IN TASKTABLE VARCHAR(300), IN TASKCOLUMN VARCHAR(128),
  IN TASKIDCOLUMN VARCHAR(128), IN TASKID VARCHAR(128), IN CALLID CHAR(19) FOR BIT DATA,
  IN MODELTABLE VARCHAR(300), IN MODELCOLUMN VARCHAR(128), IN IDCOLUMN VARCHAR(128), IN ID VARCHAR(128))
  SPECIFIC DM_BUILDCLUSMODELTC LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spbuildClusModelTC';
CREATE PROCEDURE VEKMX.DM_BUILDCLUSMODELCMD (IN TASKTABLE VARCHAR(300), IN TASKCOLUMN VARCHAR(128),
  IN TASKIDCOLUMN VARCHAR(128), IN TASKID VARCHAR(128),
  IN MODELTABLE VARCHAR(300), IN MODELCOLUMN VARCHAR(128), IN IDCOLUMN VARCHAR(128), IN ID VARCHAR(128))
  SPECIFIC DM_BUILDCLUSMODELCMD LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spbuildClusModelT';


-- Describe: the columns of a table or view as a mining-data document.
CREATE PROCEDURE VEKMX.DM_GETMININGDATA (IN TABLENAME VARCHAR(300), OUT MININGDATA CLOB(153600))
  SPECIFIC DM_GETMININGDATA LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO READS SQL DATA
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spgetMiningData';

-- Cancel: the progress table and the 19-byte call id of the running call.
CREATE PROCEDURE VEKMX.DM_CANCELTASK (IN PROGRESSTABLE VARCHAR(300), IN CALLID CHAR(19) FOR BIT DATA)
  SPECIFIC DM_CANCELTASK LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spCancelRequest';

-- Environment: set or remove one VEK_ variable of the server process, and read them all (the caller
-- passes a value, an empty text will do, that the procedure replaces by the variables).
CREATE PROCEDURE VEKMX.DM_SETENV (IN NAME VARCHAR(128), IN VALUE VARCHAR(32672))
  SPECIFIC DM_SETENV LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO NO SQL
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spSetenv';
CREATE PROCEDURE VEKMX.DM_GETENV (INOUT VARIABLES VARCHAR(32672))
  SPECIFIC DM_GETENV LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO NO SQL
  FENCED THREADSAFE EXTERNAL NAME 'vekengine!vek_spGetenv';
