#!/usr/bin/env bash
# The main job: sets up, builds, and runs a demonstration of what Delvora can do today.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
bin="$top/build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "Grüße aus Köln, café ½" in Windows code page 1252, as a file from an older system would hold it.
printf 'Gr\xfc\xdfe aus K\xf6ln,  caf\xe9 \xbd\n' > "$work/greeting.txt"
echo "== A code-page 1252 text read by vekconv, German locale"
"$bin/demo/vekconv" 1252 "$work/greeting.txt" de DE

echo
echo "== The embedded ORX: a database with the error and progress tables of a mining call"
export ORX_DB_DIR="$work"
"$bin/platform/orx/orxsql" create DEMO
"$bin/platform/orx/orxsql" DEMO <<'SQL'
CREATE TABLE MINING.ERRTAB (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL,
  EXCID INTEGER NOT NULL, PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL,
  TIMESTMP TIMESTAMP NOT NULL, MESSAGE VARCHAR(1000) NOT NULL);
CREATE TABLE MINING.PROGTAB (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL,
  KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER,
  PROGRESS REAL, QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL,
  TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER);
INSERT INTO MINING.ERRTAB VALUES (x'000102030405060708090A0B0C0D0E0F101112', 'E', '38M00', 3180,
  'DM_buildClusModel', 'Kernel', CURRENT TIMESTAMP, 'The clustering kernel stopped.');
SELECT NAME, COLTYPE, LENGTH FROM SYSZEL.SYSCOLUMNS WHERE TBCREATOR = 'MINING' AND TBNAME = 'PROGTAB'
  ORDER BY COLNO FOR FETCH ONLY;
SELECT SQLSTATE, EXCID, PROCNAME, MESSAGE FROM MINING.ERRTAB
  WHERE CALLID = x'000102030405060708090A0B0C0D0E0F101112';
SQL

echo
echo "== An external routine: a scalar function with a scratchpad from the sample library, called per row"
export ORX_ROUTINE_PATH="$bin/platform/orx"
"$bin/platform/orx/orxsql" DEMO <<'SQL'
CREATE FUNCTION MINING.RUNNING_SUM(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL
  NOT DETERMINISTIC SCRATCHPAD 16 FINAL CALL FENCED EXTERNAL NAME 'orxsamples!orxsample_running_sum';
CREATE TABLE MINING.STEPS (ITERATIONNO INTEGER, PROGRESS REAL);
INSERT INTO MINING.STEPS VALUES (1, 0.25), (2, 0.5), (3, 0.125), (4, 0.125);
SELECT ITERATIONNO, PROGRESS, MINING.RUNNING_SUM(PROGRESS) AS DONE FROM MINING.STEPS;
SELECT FUNCNAME, SCRATCHPAD, FINAL_CALL, IMPLEMENTATION FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'MINING';
SQL

echo
echo "== A classification task document read and written back by vekxml"
cat > "$work/task.xml" <<'XML'
<DataMining type="DM_Task"><MiningTask trainData="d1" name="t1"><MiningData tableName="S.T" name="d1"><Column name="AGE" alias="AGE" sqlType="INTEGER"/><Column alias="CLS" name="CLASS"/></MiningData><MiningSettings><LogicalDataSpec><MiningField name="AGE" type="numerical"/><MiningField name="CLS" type="categorical"/></LogicalDataSpec><ClasSettings/><FieldUsageEntry usageType="target" field="CLS"/></MiningSettings><TaskControl errorTable="MINING.ERRTAB" progressTable="MINING.PROGTAB"/></MiningTask></DataMining>
XML
"$bin/xmldoc/vekxml" "$work/task.xml"

echo
echo "== A PMML clustering model made a stored model by vekmodel, written into a table row and read back"
"$bin/platform/orx/orxsql" DEMO \
  "CREATE DISTINCT TYPE DM_CLUSTERINGMODEL AS BLOB(10M) WITH COMPARISONS" \
  "CREATE TABLE MODELS (ID VARCHAR(40) NOT NULL, MODEL DM_CLUSTERINGMODEL)"
"$bin/results/model/vekmodel" convert "$top/results/model/tests/fixtures/clustering_2_0_demographic.xml" \
  "$work/segments.vek"
"$bin/results/model/vekmodel" convert "$work/segments.vek" row:DEMO/MODELS/MODEL/ID/segments
"$bin/platform/orx/orxsql" DEMO "SELECT ID, LENGTH(MODEL) FROM MODELS"
"$bin/results/model/vekmodel" info row:DEMO/MODELS/MODEL/ID/segments
