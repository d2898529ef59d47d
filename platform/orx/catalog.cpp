// Metadata tables and catalog views of the embedded ORX (see catalog.h for the mapping of names).
// The SYSORX.* tables hold only what SQLite cannot tell: ORX types of columns, user types, routine
// registrations, index options, table spaces, schemas and remarks. Everything else is read live.
#include "platform/orx/catalog.h"

#include "platform/orx/c_boundary.h"
#include "platform/orx/routine_function.h"
#include <cstdlib>

namespace orx {

const char* const kBuiltinSchema = "SYSZEL";
// Objects of this schema are stored under their bare name, without a schema prefix: sqliteName
// omits it and orxNameOf supplies it again for a stored name without a dot.
const char* const kDefaultSqliteSchema = "MAIN";
// The view texts below spell this name, the node group and the built-in schema as literals
// (SYSORX.TABLEINFO, SYSORX.TABLESPACEINFO, SYSORX.COLUMNINFO), so a change to one of these
// constants has to be made there too.
const char* const kDefaultTablespace = "ORXDATA";
const char* const kDefaultNodegroup = "ORXDEFAULTGROUP";

namespace {

// Persistent metadata; primary keys keep one row per object so re-creation replaces stale rows.
const char* const kMetadataTables = R"sql(
CREATE TABLE IF NOT EXISTS main."SYSORX.TABLES" (TABSCHEMA TEXT, TABNAME TEXT, TBSPACE TEXT,
  INDEX_TBSPACE TEXT, LONG_TBSPACE TEXT, DBNAME TEXT, PRIMARY KEY (TABSCHEMA, TABNAME));
CREATE TABLE IF NOT EXISTS main."SYSORX.COLUMNS" (TABSCHEMA TEXT, TABNAME TEXT, COLNAME TEXT,
  TYPESCHEMA TEXT, TYPENAME TEXT, COLTYPE TEXT, LENGTH INTEGER, SCALE INTEGER, CODEPAGE INTEGER,
  SUBTYPE TEXT, PARTKEYSEQ INTEGER, PRIMARY KEY (TABSCHEMA, TABNAME, COLNAME));
CREATE TABLE IF NOT EXISTS main."SYSORX.INDEXES" (SQLINDEX TEXT PRIMARY KEY, UNIQUERULE TEXT,
  INDEXTYPE TEXT, PCTFREE INTEGER, MINPCTUSED INTEGER, REVERSE_SCANS TEXT, INCLUDECOLS TEXT,
  INCLUDECOUNT INTEGER);
CREATE TABLE IF NOT EXISTS main."SYSORX.TABLESPACES" (TBSPACE TEXT PRIMARY KEY, NGNAME TEXT,
  DBNAME TEXT);
CREATE TABLE IF NOT EXISTS main."SYSORX.SCHEMATA" (SCHEMANAME TEXT PRIMARY KEY, OWNER TEXT);
CREATE TABLE IF NOT EXISTS main."SYSORX.DATATYPES" (TYPESCHEMA TEXT, TYPENAME TEXT, METATYPE TEXT,
  SOURCESCHEMA TEXT, SOURCENAME TEXT, SOURCETYPE TEXT, LENGTH INTEGER, SCALE INTEGER,
  CODEPAGE INTEGER, AFFINITY TEXT, PRIMARY KEY (TYPESCHEMA, TYPENAME));
CREATE TABLE IF NOT EXISTS main."SYSORX.ATTRIBUTES" (TYPESCHEMA TEXT, TYPENAME TEXT,
  ATTR_NAME TEXT, ORDINAL INTEGER, ATTR_TYPESCHEMA TEXT, ATTR_TYPENAME TEXT, LENGTH INTEGER,
  SCALE INTEGER, CODEPAGE INTEGER, PRIMARY KEY (TYPESCHEMA, TYPENAME, ATTR_NAME));
CREATE TABLE IF NOT EXISTS main."SYSORX.ROUTINES" (ROUTINESCHEMA TEXT, SPECIFICNAME TEXT,
  ROUTINENAME TEXT, ROUTINETYPE TEXT, FUNCTYPE TEXT, ORIGIN TEXT, SUBJECT_TYPESCHEMA TEXT,
  SUBJECT_TYPENAME TEXT, FENCED TEXT, THREADSAFE TEXT, LANGUAGE TEXT, PARAMETER_STYLE TEXT,
  IMPLEMENTATION TEXT, IMPLEMENTED TEXT, PARM_COUNT INTEGER, DETERMINISTIC TEXT,
  RESULT_SETS INTEGER, SOURCE TEXT, TEXT TEXT, PRIMARY KEY (ROUTINESCHEMA, SPECIFICNAME));
CREATE TABLE IF NOT EXISTS main."SYSORX.ROUTINEPARMS" (ROUTINESCHEMA TEXT, SPECIFICNAME TEXT,
  ROWTYPE TEXT, ORDINAL INTEGER, PARMNAME TEXT, PARM_MODE TEXT, TYPESCHEMA TEXT, TYPENAME TEXT,
  LENGTH INTEGER, SCALE INTEGER, CODEPAGE INTEGER, AS_LOCATOR TEXT,
  PRIMARY KEY (ROUTINESCHEMA, SPECIFICNAME, ROWTYPE, ORDINAL));
CREATE TABLE IF NOT EXISTS main."SYSORX.ROUTINECALLS" (ROUTINESCHEMA TEXT, SPECIFICNAME TEXT,
  SCRATCHPAD INTEGER, FINAL_CALL TEXT, DBINFO TEXT, NULL_CALL TEXT, SQL_DATA_ACCESS TEXT,
  PRIMARY KEY (ROUTINESCHEMA, SPECIFICNAME));
CREATE TRIGGER IF NOT EXISTS main."SYSORX.ROUTINECALLS_DROP" AFTER DELETE ON "SYSORX.ROUTINES" BEGIN
  DELETE FROM "SYSORX.ROUTINECALLS" WHERE ROUTINESCHEMA = old.ROUTINESCHEMA AND SPECIFICNAME = old.SPECIFICNAME;
END;
CREATE TABLE IF NOT EXISTS main."SYSORX.COMMENTS" (OBJTYPE TEXT, OBJSCHEMA TEXT, OBJNAME TEXT,
  SUBNAME TEXT, REMARKS TEXT, PRIMARY KEY (OBJTYPE, OBJSCHEMA, OBJNAME, SUBNAME));
CREATE TABLE IF NOT EXISTS main."SYSORX.VIEWDEP" (VIEWSCHEMA TEXT, VIEWNAME TEXT, SQLVIEW TEXT, BTYPE TEXT,
  BSCHEMA TEXT, BNAME TEXT, PRIMARY KEY (VIEWSCHEMA, VIEWNAME, BSCHEMA, BNAME));
)sql";

// A routine that a view calls cannot be dropped (a function) or lose its implementation (a method):
// the view would fail at its next use. Only rows of views that still exist count, so a view dropped
// outside the dialect frees its routines.
const char* const kRoutineInUse = R"sql(
CREATE TRIGGER IF NOT EXISTS main."SYSORX.ROUTINE_IN_USE_%NAME%" BEFORE %EVENT% ON "SYSORX.ROUTINES"%WHEN% BEGIN
  SELECT ORX_RAISE('42893: The routine "' || old.ROUTINESCHEMA || '.' || old.SPECIFICNAME ||
    '" cannot be dropped: the view "' || d.VIEWSCHEMA || '.' || d.VIEWNAME || '" depends on it')
  FROM "SYSORX.VIEWDEP" d JOIN sqlite_schema s ON s.name = d.SQLVIEW AND s.type = 'view'
  WHERE d.BSCHEMA = old.ROUTINESCHEMA AND d.BNAME = old.SPECIFICNAME LIMIT 1;
END;
)sql";

// Helper views: every user object split into schema and name, then columns with their ORX types.
// Columns without metadata (plain SQLite tables, views) get a type from their declared SQLite type.
const char* const kHelperViews = R"sql(
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.OBJECTS" AS
SELECT s.name AS SQLNAME, s.type AS KIND, s.tbl_name AS SQLTABLE,
  ORX_SCHEMA_OF(s.name) AS SCHEMA, ORX_NAME_OF(s.name) AS NAME
FROM main.sqlite_schema s
WHERE s.type IN ('table', 'view', 'index') AND s.name NOT LIKE 'sqlite!_%' ESCAPE '!'
  AND s.name NOT LIKE 'SYSORX.%';
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.COLUMNRAW" AS
SELECT o.SCHEMA AS TABSCHEMA, o.NAME AS TABNAME, o.KIND AS KIND, p.cid AS COLNO, p.name AS COLNAME,
  p."notnull" AS ISNOTNULL, upper(p.type) AS DT, m.TYPESCHEMA AS M_TYPESCHEMA, m.TYPENAME AS M_TYPENAME,
  m.COLTYPE AS M_COLTYPE, m.LENGTH AS M_LENGTH, m.SCALE AS M_SCALE, m.CODEPAGE AS M_CODEPAGE,
  m.SUBTYPE AS M_SUBTYPE, m.PARTKEYSEQ AS M_PARTKEYSEQ
FROM "SYSORX.OBJECTS" o JOIN pragma_table_info(ORX_READABLE(o.SQLNAME, o.KIND), 'main') p
  LEFT JOIN main."SYSORX.COLUMNS" m ON m.TABSCHEMA = o.SCHEMA AND m.TABNAME = o.NAME AND m.COLNAME = p.name
WHERE o.KIND IN ('table', 'view');
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.COLUMNKIND" AS
SELECT r.*,
  CASE WHEN instr(DT, 'INT') > 0 THEN 'I' WHEN instr(DT, 'CLOB') > 0 THEN 'L'
       WHEN instr(DT, 'CHAR') > 0 OR instr(DT, 'TEXT') > 0 THEN 'C'
       WHEN instr(DT, 'BLOB') > 0 OR DT = '' THEN 'B'
       WHEN instr(DT, 'REAL') > 0 OR instr(DT, 'FLOA') > 0 OR instr(DT, 'DOUB') > 0 THEN 'R'
       ELSE 'N' END AS K,
  CASE WHEN instr(DT, '(') > 0 THEN CAST(substr(DT, instr(DT, '(') + 1) AS INTEGER) END AS N
FROM "SYSORX.COLUMNRAW" r;
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.COLUMNINFO" AS
SELECT TABSCHEMA, TABNAME, KIND, COLNO, COLNAME, CASE WHEN ISNOTNULL THEN 'N' ELSE 'Y' END AS NULLS,
  COALESCE(M_TYPESCHEMA, 'SYSZEL') AS TYPESCHEMA,
  COALESCE(M_TYPENAME, CASE K WHEN 'I' THEN 'INTEGER' WHEN 'R' THEN 'DOUBLE' WHEN 'C' THEN 'VARCHAR'
    WHEN 'L' THEN 'CLOB' WHEN 'B' THEN 'BLOB' ELSE 'DECIMAL' END) AS TYPENAME,
  COALESCE(M_COLTYPE, CASE K WHEN 'I' THEN 'INTEGER' WHEN 'R' THEN 'FLOAT' WHEN 'C' THEN 'VARCHAR'
    WHEN 'L' THEN 'CLOB' WHEN 'B' THEN 'BLOB' ELSE 'DECIMAL' END) AS COLTYPE,
  COALESCE(M_LENGTH, CASE K WHEN 'I' THEN 4 WHEN 'R' THEN 8 WHEN 'C' THEN COALESCE(N, 32672)
    WHEN 'N' THEN COALESCE(N, 31) ELSE COALESCE(N, 1048576) END) AS LENGTH,
  COALESCE(M_SCALE, 0) AS SCALE,
  COALESCE(M_CODEPAGE, CASE WHEN K IN ('C', 'L') THEN 1208 ELSE 0 END) AS CODEPAGE,
  COALESCE(M_SUBTYPE, ' ') AS SUBTYPE, COALESCE(M_PARTKEYSEQ, 0) AS PARTKEYSEQ,
  (SELECT c.REMARKS FROM main."SYSORX.COMMENTS" c WHERE c.OBJTYPE = 'COLUMN' AND c.OBJSCHEMA = TABSCHEMA
    AND c.OBJNAME = TABNAME AND c.SUBNAME = COLNAME) AS REMARKS
FROM "SYSORX.COLUMNKIND";
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.TABLESPACEINFO" AS
SELECT TBSPACE, COALESCE(MAX(NGNAME), 'ORXDEFAULTGROUP') AS NGNAME, COALESCE(MAX(DBNAME), 'ORXDB') AS DBNAME
FROM (SELECT 'ORXDATA' AS TBSPACE, NULL AS NGNAME, NULL AS DBNAME
      UNION ALL SELECT TBSPACE, NGNAME, DBNAME FROM main."SYSORX.TABLESPACES"
      UNION ALL SELECT TBSPACE, NULL, DBNAME FROM main."SYSORX.TABLES" WHERE TBSPACE IS NOT NULL)
GROUP BY TBSPACE;
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.TABLEINFO" AS
SELECT o.SCHEMA AS TABSCHEMA, o.NAME AS TABNAME, CASE o.KIND WHEN 'view' THEN 'V' ELSE 'T' END AS TYPE,
  CASE WHEN o.KIND = 'table' THEN COALESCE(t.TBSPACE, 'ORXDATA') END AS TBSPACE,
  t.INDEX_TBSPACE AS INDEX_TBSPACE, t.LONG_TBSPACE AS LONG_TBSPACE,
  (SELECT count(*) FROM pragma_table_info(ORX_READABLE(o.SQLNAME, o.KIND), 'main')) AS COLCOUNT,
  (SELECT c.REMARKS FROM main."SYSORX.COMMENTS" c WHERE c.OBJTYPE = 'TABLE' AND c.OBJSCHEMA = o.SCHEMA
    AND c.OBJNAME = o.NAME AND c.SUBNAME = '') AS REMARKS
FROM "SYSORX.OBJECTS" o LEFT JOIN main."SYSORX.TABLES" t ON t.TABSCHEMA = o.SCHEMA AND t.TABNAME = o.NAME
WHERE o.KIND IN ('table', 'view');
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.INDEXRAW" AS
SELECT o.SCHEMA AS TABSCHEMA, o.NAME AS TABNAME, il.name AS SQLINDEX, il.origin AS ORIGIN,
  il."unique" AS ISUNIQUE,
  CASE WHEN il.origin <> 'c' THEN o.SCHEMA ELSE ORX_SCHEMA_OF(il.name) END AS INDSCHEMA,
  CASE WHEN il.origin = 'c' THEN ORX_NAME_OF(il.name) ELSE il.name END AS INDNAME,
  (SELECT group_concat(CASE x."desc" WHEN 1 THEN '-' ELSE '+' END || x.name, '')
     FROM pragma_index_xinfo(il.name, 'main') x WHERE x.key = 1) AS KEYNAMES,
  (SELECT count(*) FROM pragma_index_xinfo(il.name, 'main') x WHERE x.key = 1) AS KEYCOUNT,
  m.UNIQUERULE AS M_UNIQUERULE, m.INDEXTYPE AS M_INDEXTYPE, m.PCTFREE AS M_PCTFREE,
  m.MINPCTUSED AS M_MINPCTUSED, m.REVERSE_SCANS AS M_REVERSE_SCANS, m.INCLUDECOLS AS M_INCLUDECOLS,
  m.INCLUDECOUNT AS M_INCLUDECOUNT
FROM "SYSORX.OBJECTS" o JOIN pragma_index_list(o.SQLNAME, 'main') il
  LEFT JOIN main."SYSORX.INDEXES" m ON m.SQLINDEX = il.name
WHERE o.KIND = 'table' AND il.name NOT LIKE 'SYSORX.%';
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.INDEXINFO" AS
SELECT TABSCHEMA, TABNAME, SQLINDEX, INDSCHEMA, INDNAME,
  CASE WHEN ORIGIN = 'pk' OR M_UNIQUERULE = 'P' THEN 'P' WHEN ISUNIQUE AND M_UNIQUERULE = 'N' THEN 'N'
       WHEN ISUNIQUE THEN 'U' ELSE 'D' END AS UNIQUERULE,
  KEYNAMES || COALESCE(M_INCLUDECOLS, '') AS COLNAMES, KEYCOUNT + COALESCE(M_INCLUDECOUNT, 0) AS COLCOUNT,
  CASE WHEN ISUNIQUE THEN KEYCOUNT ELSE -1 END AS UNIQUE_COLCOUNT,
  COALESCE(M_INDEXTYPE, 'REG') AS INDEXTYPE, COALESCE(M_PCTFREE, 10) AS PCTFREE,
  COALESCE(M_MINPCTUSED, 0) AS MINPCTUSED, COALESCE(M_REVERSE_SCANS, 'N') AS REVERSE_SCANS
FROM "SYSORX.INDEXRAW";
CREATE TEMP VIEW IF NOT EXISTS "SYSORX.ROUTINEINFO" AS
SELECT r.*, (SELECT c.REMARKS FROM main."SYSORX.COMMENTS" c WHERE c.OBJTYPE = 'ROUTINE'
  AND c.OBJSCHEMA = r.ROUTINESCHEMA AND c.OBJNAME = r.SPECIFICNAME AND c.SUBNAME = '') AS REMARKS,
  COALESCE(o.SCRATCHPAD, -1) AS SCRATCHPAD, COALESCE(o.FINAL_CALL, 'N') AS FINAL_CALL,
  COALESCE(o.DBINFO, 'N') AS DBINFO, COALESCE(o.NULL_CALL, 'N') AS NULL_CALL,
  COALESCE(o.SQL_DATA_ACCESS, 'C') AS SQL_DATA_ACCESS
FROM main."SYSORX.ROUTINES" r LEFT JOIN main."SYSORX.ROUTINECALLS" o
  ON o.ROUTINESCHEMA = r.ROUTINESCHEMA AND o.SPECIFICNAME = r.SPECIFICNAME;
)sql";

// The views the system queries, with the column names and codes it reads. SYSKEYS ends with LIMIT -1
// so that SQLite never flattens it into an outer query: flattened, a join of it with two other index
// views and an ORDER BY returned no rows. A unique index whose key may repeat with a NULL in it
// (UNIQUE WHERE NOT NULL) has the unique rule 'N' in SYSZEL.SYSINDEXES; SYSCAT.INDEXES knows D, U and P
// only and calls it unique.
const char* const kCatalogViews = R"sql(
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.TABLES" AS
SELECT TABSCHEMA, TABNAME, TYPE, TBSPACE, INDEX_TBSPACE, LONG_TBSPACE, COLCOUNT, TABSCHEMA AS DEFINER,
  REMARKS FROM "SYSORX.TABLEINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSTABLES" AS
SELECT t.TABNAME AS NAME, t.TABSCHEMA AS CREATOR, t.TYPE, t.TBSPACE, s.NGNAME, t.TBSPACE AS TSNAME,
  COALESCE(s.DBNAME, 'ORXDB') AS DBNAME, t.COLCOUNT, t.REMARKS
FROM "SYSORX.TABLEINFO" t LEFT JOIN "SYSORX.TABLESPACEINFO" s ON s.TBSPACE = t.TBSPACE;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.COLUMNS" AS
SELECT TABSCHEMA, TABNAME, COLNAME, COLNO, TYPESCHEMA, TYPENAME, LENGTH, SCALE, NULLS, CODEPAGE,
  PARTKEYSEQ, 'Y' AS LOGGED, 'N' AS COMPACT, REMARKS FROM "SYSORX.COLUMNINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSCOLUMNS" AS
SELECT COLNAME AS NAME, TABNAME AS TBNAME, TABSCHEMA AS TBCREATOR, COLNO, COLTYPE, NULLS, LENGTH, SCALE,
  TYPENAME, TYPESCHEMA, CODEPAGE, SUBTYPE AS FOREIGNKEY, PARTKEYSEQ, REMARKS FROM "SYSORX.COLUMNINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.TABLESPACES" AS
SELECT TBSPACE, NGNAME, DBNAME, NULL AS REMARKS FROM "SYSORX.TABLESPACEINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSTABLESPACES" AS
SELECT TBSPACE, NGNAME FROM "SYSORX.TABLESPACEINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSTABLESPACE" AS
SELECT s.TBSPACE AS NAME, s.DBNAME, 0 AS PARTITIONS,
  (SELECT count(*) FROM "SYSORX.TABLEINFO" t WHERE t.TBSPACE = s.TBSPACE) AS NTABLES,
  'BP0' AS BPOOL, 'N' AS CLOSERULE, 'N' AS IMPLICIT FROM "SYSORX.TABLESPACEINFO" s;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.NODEGROUPDEF" AS
SELECT DISTINCT NGNAME, 0 AS NODENUM, 'Y' AS IN_USE FROM "SYSORX.TABLESPACEINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSNODEGROUPDEF" AS
SELECT NGNAME, NODENUM, 'NODE0000' AS NODENAME, IN_USE FROM "SYSCAT.NODEGROUPDEF";
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.INDEXES" AS
SELECT INDSCHEMA, INDNAME, TABSCHEMA, TABNAME, COLNAMES, CASE UNIQUERULE WHEN 'N' THEN 'U' ELSE UNIQUERULE END
  AS UNIQUERULE, COLCOUNT, UNIQUE_COLCOUNT, INDEXTYPE, PCTFREE, MINPCTUSED, REVERSE_SCANS, NULL AS REMARKS FROM "SYSORX.INDEXINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSINDEXES" AS
SELECT INDNAME AS NAME, INDSCHEMA AS CREATOR, TABNAME AS TBNAME, TABSCHEMA AS TBCREATOR, COLCOUNT,
  UNIQUERULE, COLNAMES, INDEXTYPE, PCTFREE, 'BP0' AS BPOOL, 'N' AS CLOSERULE FROM "SYSORX.INDEXINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSKEYS" AS
SELECT i.INDNAME AS IXNAME, i.INDSCHEMA AS IXCREATOR, x.name AS COLNAME, x.cid AS COLNO,
  x.seqno + 1 AS COLSEQ, CASE x."desc" WHEN 1 THEN 'D' ELSE 'A' END AS ORDERING
FROM "SYSORX.INDEXINFO" i JOIN pragma_index_xinfo(i.SQLINDEX, 'main') x WHERE x.key = 1
LIMIT -1;
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSINDEXPART" AS
SELECT INDNAME AS IXNAME, INDSCHEMA AS IXCREATOR, 0 AS PARTITION, 0 AS PQTY, 0 AS SQTY,
  NULL AS LIMITKEY FROM "SYSORX.INDEXINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSTABLEPART" AS
SELECT NULL AS DBNAME, NULL AS TSNAME, 0 AS PARTITION, 0 AS PQTY, 0 AS SQTY, NULL AS IXNAME,
  NULL AS IXCREATOR, NULL AS LIMITKEY WHERE 0;
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSSTOGROUP" AS SELECT NULL AS NAME WHERE 0;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.DATATYPES" AS
SELECT TYPESCHEMA, TYPENAME, METATYPE, SOURCESCHEMA, SOURCENAME, LENGTH, SCALE, CODEPAGE,
  (SELECT c.REMARKS FROM main."SYSORX.COMMENTS" c WHERE c.OBJTYPE = 'TYPE' AND c.OBJSCHEMA = TYPESCHEMA
    AND c.OBJNAME = TYPENAME AND c.SUBNAME = '') AS REMARKS
FROM main."SYSORX.DATATYPES"
UNION ALL SELECT 'SYSZEL', column1, 'S', NULL, NULL, column2, 0, column3, NULL FROM "SYSORX.BUILTINTYPES";
CREATE TEMP VIEW IF NOT EXISTS "SYSZEL.SYSDATATYPES" AS
SELECT TYPENAME AS NAME, TYPESCHEMA AS SCHEMA, SOURCETYPE, SOURCESCHEMA, LENGTH, SCALE, METATYPE
FROM main."SYSORX.DATATYPES";
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.ATTRIBUTES" AS
SELECT TYPESCHEMA, TYPENAME, ATTR_NAME, ATTR_TYPESCHEMA, ATTR_TYPENAME, ORDINAL, LENGTH, SCALE, CODEPAGE
FROM main."SYSORX.ATTRIBUTES";
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.SCHEMATA" AS
SELECT SCHEMANAME, MAX(OWNER) AS OWNER, MAX(OWNER) AS DEFINER, NULL AS REMARKS FROM (
  SELECT SCHEMANAME, OWNER FROM main."SYSORX.SCHEMATA"
  UNION ALL SELECT SCHEMA, SCHEMA FROM "SYSORX.OBJECTS"
  UNION ALL SELECT TYPESCHEMA, TYPESCHEMA FROM main."SYSORX.DATATYPES"
  UNION ALL SELECT ROUTINESCHEMA, ROUTINESCHEMA FROM main."SYSORX.ROUTINES"
  UNION ALL SELECT 'SYSCAT', 'SYSZEL' UNION ALL SELECT 'SYSZEL', 'SYSZEL') GROUP BY SCHEMANAME;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.ROUTINES" AS
SELECT ROUTINESCHEMA, ROUTINENAME, ROUTINETYPE, SPECIFICNAME, ORIGIN, FUNCTYPE AS FUNCTIONTYPE, LANGUAGE,
  FENCED, THREADSAFE, PARAMETER_STYLE, DETERMINISTIC, IMPLEMENTATION, IMPLEMENTED, PARM_COUNT, RESULT_SETS,
  SUBJECT_TYPESCHEMA, SUBJECT_TYPENAME, SCRATCHPAD, FINAL_CALL, DBINFO, NULL_CALL, SQL_DATA_ACCESS, TEXT, REMARKS
FROM "SYSORX.ROUTINEINFO";
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.FUNCTIONS" AS
SELECT ROUTINESCHEMA AS FUNCSCHEMA, ROUTINENAME AS FUNCNAME, SPECIFICNAME, ROUTINESCHEMA AS DEFINER,
  ORIGIN, FUNCTYPE AS TYPE, CASE ROUTINETYPE WHEN 'M' THEN 'Y' ELSE 'N' END AS METHOD, LANGUAGE, FENCED,
  THREADSAFE, PARAMETER_STYLE, DETERMINISTIC, IMPLEMENTATION, IMPLEMENTED, PARM_COUNT, SUBJECT_TYPESCHEMA,
  SUBJECT_TYPENAME, SOURCE, SCRATCHPAD, FINAL_CALL, DBINFO, NULL_CALL, SQL_DATA_ACCESS,
  REMARKS FROM "SYSORX.ROUTINEINFO" WHERE ROUTINETYPE IN ('F', 'M');
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.PROCEDURES" AS
SELECT ROUTINESCHEMA AS PROCSCHEMA, ROUTINENAME AS PROCNAME, SPECIFICNAME, ROUTINESCHEMA AS DEFINER,
  ORIGIN, LANGUAGE, FENCED, THREADSAFE, PARAMETER_STYLE, DETERMINISTIC, IMPLEMENTATION, PARM_COUNT,
  RESULT_SETS, DBINFO, SQL_DATA_ACCESS, REMARKS FROM "SYSORX.ROUTINEINFO" WHERE ROUTINETYPE = 'P';
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.FUNCPARMS" AS
SELECT p.ROUTINESCHEMA AS FUNCSCHEMA, r.ROUTINENAME AS FUNCNAME, p.SPECIFICNAME, p.ROWTYPE, p.ORDINAL,
  p.PARMNAME, p.TYPESCHEMA, p.TYPENAME, p.LENGTH, p.SCALE, p.CODEPAGE, p.AS_LOCATOR
FROM main."SYSORX.ROUTINEPARMS" p JOIN main."SYSORX.ROUTINES" r
  ON r.ROUTINESCHEMA = p.ROUTINESCHEMA AND r.SPECIFICNAME = p.SPECIFICNAME WHERE r.ROUTINETYPE IN ('F', 'M');
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.PROCPARMS" AS
SELECT p.ROUTINESCHEMA AS PROCSCHEMA, r.ROUTINENAME AS PROCNAME, p.SPECIFICNAME, p.ORDINAL, p.PARMNAME,
  p.TYPESCHEMA, p.TYPENAME, p.LENGTH, p.SCALE, p.CODEPAGE, p.PARM_MODE, p.AS_LOCATOR
FROM main."SYSORX.ROUTINEPARMS" p JOIN main."SYSORX.ROUTINES" r
  ON r.ROUTINESCHEMA = p.ROUTINESCHEMA AND r.SPECIFICNAME = p.SPECIFICNAME WHERE r.ROUTINETYPE = 'P';
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.VIEWDEP" AS
SELECT d.VIEWSCHEMA, d.VIEWNAME, d.BTYPE, d.BSCHEMA, d.BNAME FROM main."SYSORX.VIEWDEP" d
  JOIN main.sqlite_schema s ON s.name = d.SQLVIEW AND s.type = 'view';
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.TRIGDEP" AS SELECT NULL AS TRIGSCHEMA, NULL AS TRIGNAME,
  NULL AS BTYPE, NULL AS BSCHEMA, NULL AS BNAME WHERE 0;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.INDEXDEP" AS SELECT NULL AS INDSCHEMA, NULL AS INDNAME,
  NULL AS BTYPE, NULL AS BSCHEMA, NULL AS BNAME WHERE 0;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.CONSTDEP" AS SELECT NULL AS CONSTNAME, NULL AS TABSCHEMA,
  NULL AS TABNAME, NULL AS BTYPE, NULL AS BSCHEMA, NULL AS BNAME WHERE 0;
CREATE TEMP VIEW IF NOT EXISTS "SYSCAT.FUNCDEP" AS
SELECT r.ROUTINESCHEMA AS FUNCSCHEMA, r.SPECIFICNAME AS FUNCNAME, 'F' AS BTYPE, s.ROUTINESCHEMA AS BSCHEMA,
  s.SPECIFICNAME AS BNAME FROM main."SYSORX.ROUTINES" r JOIN main."SYSORX.ROUTINES" s
  ON r.SOURCE = s.ROUTINESCHEMA || '.' || s.SPECIFICNAME WHERE r.ORIGIN = 'U';
)sql";

// Each row gives the type name, a short code, the SQLite affinity, the default length and the code
// page. The short codes agree with the COLTYPE values that SYSORX.COLUMNINFO falls back to, for
// example FLOAT for DOUBLE. The vector is filled during static initialisation, so the static
// initialiser of another source file must not rely on it.
const std::vector<BuiltinType> kBuiltins = {
    {"CHARACTER", "CHAR", "TEXT", 1, 1208},        {"VARCHAR", "VARCHAR", "TEXT", 0, 1208},
    {"LONG VARCHAR", "LONGVAR", "TEXT", 32700, 1208}, {"GRAPHIC", "GRAPHIC", "TEXT", 1, 1200},
    {"VARGRAPHIC", "VARG", "TEXT", 0, 1200},        {"LONG VARGRAPHIC", "LONGVARG", "TEXT", 16350, 1200},
    {"DATE", "DATE", "TEXT", 4, 0},                 {"TIME", "TIME", "TEXT", 3, 0},
    {"TIMESTAMP", "TIMESTMP", "TEXT", 10, 0},       {"DECIMAL", "DECIMAL", "NUMERIC", 5, 0},
    {"INTEGER", "INTEGER", "INTEGER", 4, 0},        {"SMALLINT", "SMALLINT", "INTEGER", 2, 0},
    {"BIGINT", "BIGINT", "INTEGER", 8, 0},          {"REAL", "REAL", "REAL", 4, 0},
    {"DOUBLE", "FLOAT", "REAL", 8, 0},              {"BLOB", "BLOB", "BLOB", 1048576, 0},
    {"CLOB", "CLOB", "TEXT", 1048576, 1208},        {"DBCLOB", "DBCLOB", "TEXT", 524288, 1200},
};

// Runs a script of one or more statements and returns SQLite's result code. sqlite3_exec stops at
// the first statement that fails, and no transaction is opened here, so what ran before it stays
// unless the caller has a transaction open. error is written on failure only; after success it
// still holds whatever the caller had in it.
int exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // SQLite may fail without supplying a message, for instance when memory is short; the general
    // text of the result code then stands in for it.
    error = message ? message : sqlite3_errstr(rc);
  }
  // The message was allocated by SQLite and must go back through sqlite3_free, after its text has
  // been copied into error. On success the pointer is null, which sqlite3_free ignores.
  sqlite3_free(message);
  return rc;
}

// The built-in types as a TEMP view of VALUES rows (name, length, code page).
std::string builtinTypesView() {
  // Generating the view from kBuiltins keeps SYSCAT.DATATYPES in step with the table: a type added
  // there appears in the catalog without any change to the SQL.
  std::string sql = "CREATE TEMP VIEW IF NOT EXISTS \"SYSORX.BUILTINTYPES\" AS VALUES ";
  for (size_t i = 0; i < kBuiltins.size(); ++i) {
    const BuiltinType& b = kBuiltins[i];
    // SQLite names the columns of a bare VALUES list column1, column2 and column3, and
    // SYSCAT.DATATYPES reads them by those names as type name, length and code page. The order of
    // the three values here therefore must not change.
    sql += (i ? ", (" : "(") + quoteLiteral(b.typeName) + ", " + std::to_string(b.defaultLength) + ", " +
           std::to_string(b.codepage) + ")";
  }
  return sql + ";";
}

// Text between two quote characters, each quote inside it doubled.
std::string enclosedIn(const std::string& text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    // The character has already been appended once, so this second copy makes the pair that SQL
    // reads as one quote inside quoted text.
    if (c == quote) out += quote;
  }
  return out + quote;
}

}  // namespace

const std::vector<BuiltinType>& builtinTypes() { return kBuiltins; }

// Compares the full type name exactly, including case, so the short codes of the table are not
// found unless they equal a type name. The result points into kBuiltins: it stays valid while the
// program runs and the caller must not delete it. Null means the name is not a built-in type, as
// with a user type.
const BuiltinType* findBuiltin(const std::string& typeName) {
  for (const BuiltinType& b : kBuiltins) {
    if (typeName == b.typeName) return &b;
  }
  return nullptr;
}

// Makes an SQL string literal; it's becomes 'it''s'. Used where a value has to stand in the SQL
// text itself, as in the view of built-in types, because a view cannot hold bound parameters.
std::string quoteLiteral(const std::string& text) { return enclosedIn(text, '\''); }

// Makes an SQL identifier. The quotes matter for every stored name with a schema: "APP.T" in
// quotes is one object name, while APP.T without them would mean table T in an attached database
// APP.
std::string quoteIdentifier(const std::string& name) { return enclosedIn(name, '"'); }

// The stored form of one part of an ORX name: '%' and '.' written as "%25" and "%2E", so that the one
// '.' of a stored name separates schema and name, whatever characters a delimited identifier holds.
static std::string escapedPart(const std::string& part) {
  std::string out;
  for (char c : part) {
    // The percent sign has to be escaped along with the dot, or a name that really contains the
    // characters %2E would come back with a dot in their place. For example, 50%.A is stored as
    // 50%25%2EA.
    if (c == '%') {
      out += "%25";
    } else if (c == '.') {
      out += "%2E";
    } else {
      out += c;
    }
  }
  return out;
}

// The reverse of escapedPart; a '%' that starts no escape (names made outside the dialect) stays.
static std::string unescapedPart(const std::string& stored) {
  std::string out;
  for (size_t i = 0; i < stored.size(); ++i) {
    // When the percent sign is the last character, i + 1 equals the size; compare accepts that
    // position and sees an empty text, which does not match. So a trailing percent sign falls
    // through to the last branch and is kept.
    if (stored[i] == '%' && stored.compare(i + 1, 2, "25") == 0) {
      out += '%';
      // Together with the loop's own step this passes over the whole escape, so a decoded percent
      // sign is never examined again. The stored text %252E therefore gives %2E, as it should, and
      // not a dot.
      i += 2;
    } else if (stored[i] == '%' && stored.compare(i + 1, 2, "2E") == 0) {
      out += '.';
      i += 2;
    } else {
      out += stored[i];
    }
  }
  return out;
}

// Gives the name under which SQLite stores an ORX object. Schema APP with name A.B gives
// APP.A%2EB, and schema MAIN with the same name gives A%2EB. The result is not quoted: SQL text
// that uses it still needs quoteIdentifier, while a bound parameter takes it unchanged.
std::string sqliteName(const std::string& schema, const std::string& name) {
  // The comparison is exact, so a schema written main in lower case is an ordinary schema here and
  // gets its prefix.
  if (schema == kDefaultSqliteSchema) return escapedPart(name);
  return escapedPart(schema) + "." + escapedPart(name);
}

namespace {
// The leading SYSORX. keeps these indexes out of the catalog, because SYSORX.OBJECTS and
// SYSORX.INDEXRAW leave out names that begin with it. It has to remain an array:
// indexOfNullKeyIndex takes its length with sizeof, which for a pointer would give the size of the
// pointer.
const char kNullKeyPrefix[] = "SYSORX.NULLKEYS:";
}

// Puts the prefix in front of a stored index name as it stands, without escaping it again, so that
// indexOfNullKeyIndex can recover the same name by cutting the prefix off.
std::string nullKeyIndexName(const std::string& sqlIndex) { return kNullKeyPrefix + sqlIndex; }

std::string indexOfNullKeyIndex(const std::string& sqlIndexName) {
  // sizeof counts the terminating zero of the array as well, which is no part of the prefix.
  const size_t prefix = sizeof kNullKeyPrefix - 1;
  // A name no longer than the prefix is turned away, even the prefix alone, so an empty result
  // tells the caller that the name was not made from an index name.
  if (sqlIndexName.size() <= prefix || sqlIndexName.compare(0, prefix, kNullKeyPrefix) != 0) return "";
  return sqlIndexName.substr(prefix);
}

// Reverses sqliteName: APP.A%2EB gives schema APP and name A.B, and T gives schema MAIN and name
// T. The split is at the first dot, so a name made outside the dialect with several dots keeps the
// later ones in its name part: a.b.c gives a and b.c.
void orxNameOf(const std::string& sqliteObject, std::string& schema, std::string& name) {
  size_t dot = sqliteObject.find('.');
  // The parts are unescaped after the cut, since unescaping first could bring in dots that do not
  // separate anything. schema is overwritten before sqliteObject is read for the name, so the
  // caller must not pass the same string for both.
  schema = dot == std::string::npos ? kDefaultSqliteSchema : unescapedPart(sqliteObject.substr(0, dot));
  name = unescapedPart(dot == std::string::npos ? sqliteObject : sqliteObject.substr(dot + 1));
}

namespace {

// ORX_SCHEMA_OF(stored name) and ORX_NAME_OF(stored name): orxNameOf for the catalog views.
template <bool schemaPart>
void fnOrxNameOf(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* text = sqlite3_value_text(argv[0]);
  // A null name gives a null part, not an empty text.
  if (!text) return sqlite3_result_null(ctx);
  std::string schema, name;
  // The text was fetched above before its byte count is asked for; that order makes the count
  // refer to the UTF-8 form. Passing the count also spares a search for the terminating zero.
  orxNameOf(std::string(reinterpret_cast<const char*>(text), sqlite3_value_bytes(argv[0])), schema, name);
  const std::string& part = schemaPart ? schema : name;
  // part refers to a local string that is gone when the function returns, so SQLite is told to
  // make its own copy.
  sqlite3_result_text(ctx, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
}

// ORX_READABLE(stored name, kind): the name, or null for a view that no longer compiles (a table it
// reads was dropped): such a view has no columns to list, and the catalog's other rows stay readable.
void fnOrxReadable(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* name = sqlite3_value_text(argv[0]);
  const unsigned char* kind = sqlite3_value_text(argv[1]);
  if (!name) return sqlite3_result_null(ctx);
  if (kind && std::string(reinterpret_cast<const char*>(kind)) == "view") {
    // The name comes from sqlite_schema and may hold dots, quotes or percent signs, so it has to
    // be quoted. SELECT * makes SQLite resolve the view and the tables beneath it, which is where
    // a dropped table shows up.
    std::string probe = "SELECT * FROM main." + quoteIdentifier(reinterpret_cast<const char*>(name));
    sqlite3_stmt* stmt = nullptr;
    // Compiled, never run: a view that calls a routine compiles on the reader too.
    RoutineStandInsAllowed compiledOnly;
    int rc = sqlite3_prepare_v2(sqlite3_context_db_handle(ctx), probe.c_str(), -1, &stmt, nullptr);
    // Finalised before the result code is looked at, so both outcomes release the statement. After
    // a failed prepare the pointer is null, which sqlite3_finalize accepts.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return sqlite3_result_null(ctx);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// ORX_RAISE(text): fails the statement with text ("xxxxx: message" carries its SQLSTATE).
void fnOrxRaise(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* text = sqlite3_value_text(argv[0]);
  // The error ends the statement that called the function. In the routine triggers this runs only
  // if the SELECT finds a dependent view; with no such row the function is not called and the
  // delete or update goes ahead.
  sqlite3_result_error(ctx, text ? reinterpret_cast<const char*>(text) : "58004: failed", -1);
}

// The checks that keep a routine a view calls: its drop, and a method's drop that leaves its
// declaration without implementation.
std::string routineInUseTriggers() {
  // Fills the trigger template. The name is part of the trigger's own name, so it must differ for
  // each trigger: with IF NOT EXISTS a second one of the same name would be skipped silently.
  auto trigger = [](const char* name, const char* event, const char* when) {
    std::string sql = kRoutineInUse;
    // Replaces the first occurrence of the key, which is enough because each placeholder stands
    // once in kRoutineInUse. A key missing from the template would make replace throw
    // std::out_of_range.
    auto fill = [&sql](const std::string& key, const char* value) { sql.replace(sql.find(key), key.size(), value); };
    fill("%NAME%", name);
    fill("%EVENT%", event);
    fill("%WHEN%", when);
    return sql;
  };
  // The condition text starts with a space because the template puts its placeholder directly
  // after the table name. The update trigger fires only when IMPLEMENTED changes to N from another
  // value, so rewriting a row that is already N is not stopped, and neither is a change to other
  // columns.
  return trigger("DELETE", "DELETE", "") +
         trigger("UNIMPLEMENT", "UPDATE OF IMPLEMENTED", " WHEN new.IMPLEMENTED = 'N' AND old.IMPLEMENTED <> 'N'");
}

}  // namespace

// Can be called again on the same database, since each CREATE uses IF NOT EXISTS. For the same
// reason a changed table or trigger text does not reach a database that already holds the old one,
// whereas the TEMP views are made afresh on each new connection. Returns SQLITE_OK or the code of
// the first failure, with its text in error.
int createCatalog(sqlite3* db, std::string& error) {
  // Name splitting depends on the argument alone, so SQLite may reuse a result. ORX_READABLE is
  // registered without the deterministic flag because its answer changes when a table is dropped.
  // The innocuous flag lets triggers and views call the functions even when the connection's
  // trusted_schema setting is off.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // Functions belong to the connection, but the triggers that call ORX_RAISE are saved in the
  // database. Every connection that deletes a routine row therefore needs this registration, or
  // the delete fails for lack of the function.
  if (sqlite3_create_function_v2(db, "ORX_SCHEMA_OF", 1, flags, nullptr, guardedFunction<fnOrxNameOf<true>>, nullptr, nullptr,
                                 nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, "ORX_NAME_OF", 1, flags, nullptr, guardedFunction<fnOrxNameOf<false>>, nullptr, nullptr,
                                 nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, "ORX_RAISE", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, guardedFunction<fnOrxRaise>, nullptr,
                                 nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, "ORX_READABLE", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, guardedFunction<fnOrxReadable>,
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return sqlite3_errcode(db);
  }
  // The tables go first because CREATE TRIGGER fails if its table does not exist yet. Views are
  // resolved only when they are queried, so their order among themselves is free.
  std::string sql = std::string(kMetadataTables) + routineInUseTriggers() + builtinTypesView() + kHelperViews +
                    kCatalogViews;
  return exec(db, sql, error);
}

// Finds the ORX type of a result column by tracing it back to the table column it comes from and
// looking that up in SYSORX.COLUMNINFO. Returns false, with type and nullable untouched, when
// there is no such column or no catalog row for it.
bool describeResultColumn(sqlite3* db, sqlite3_stmt* stmt, int column, OrxType& type, bool& nullable) {
  const char* table = sqlite3_column_table_name(stmt, column);
  const char* origin = sqlite3_column_origin_name(stmt, column);
  const char* database = sqlite3_column_database_name(stmt, column);
  // SQLite gives null names for an expression such as A + 1, which has no column behind it.
  // Columns of other databases are refused because the catalog describes main only, and a table of
  // the same name there could have other types.
  if (!table || !origin || !database || std::string(database) != "main") return false;
  std::string schema, name;
  orxNameOf(table, schema, name);
  // The view supplies a type even for a column without metadata, derived from its declared SQLite
  // type, so plain SQLite tables are described as well.
  auto r = CatalogReader(db).rows(
      "SELECT TYPESCHEMA, TYPENAME, COLTYPE, LENGTH, SCALE, CODEPAGE, SUBTYPE, NULLS FROM \"SYSORX.COLUMNINFO\" "
      "WHERE TABSCHEMA = ? AND TABNAME = ? AND COLNAME = ?",
      {schema, name, origin});
  if (r.empty()) return false;
  const std::vector<std::string>& row = r[0];
  // Clears what the caller's object held before, so that fields not set below have their defaults.
  type = OrxType();
  type.typeSchema = row[0];
  type.typeName = row[1];
  type.colType = row[2];
  type.length = std::atoll(row[3].c_str());
  type.scale = std::atoi(row[4].c_str());
  type.codepage = std::atoi(row[5].c_str());
  type.subtype = row[6].empty() ? ' ' : row[6][0];
  // Only the two codes of user types are singled out: DISTINCT gives T and STRUCT gives R, the
  // same pairing userType uses; any other code counts as a built-in type, S.
  type.metatype = type.colType == "DISTINCT" ? 'T' : type.colType == "STRUCT" ? 'R' : 'S';
  const BuiltinType* b = findBuiltin(type.typeName);
  // Subtype B takes precedence over the type name, so a CHARACTER column with that subtype gets
  // BLOB although the table of built-in types says TEXT. A name that is not in that table gets
  // BLOB too.
  type.affinity = type.subtype == 'B' ? "BLOB" : b ? b->affinity : "BLOB";
  nullable = row[7] != "N";
  return true;
}

// Runs one query with its parameters bound as text, in order, and returns every row as strings. A
// missing connection or a query that does not compile gives no rows, and an error while stepping
// ends the list early, so an empty result does not prove that nothing matches. SQL NULL arrives as
// an empty string, which is why callers test for empty fields.
std::vector<std::vector<std::string>> CatalogReader::rows(const char* sql,
                                                          const std::vector<std::string>& params) const {
  std::vector<std::vector<std::string>> out;
  if (!db_) return out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return out;
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite counts parameters from 1, the vector from 0.
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                      SQLITE_TRANSIENT);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      // Fetching the text first converts numbers as well, so that LENGTH or SCALE arrive as
      // digits; the byte count taken afterwards belongs to this converted text.
      const unsigned char* text = sqlite3_column_text(stmt, c);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                       static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return out;
}

// Gives SQLite's own word for the object, such as table, view or index, or an empty string if main
// has none of that name. It expects the stored name, as sqliteName makes it, unquoted and in the
// stored case.
std::string CatalogReader::objectKind(const std::string& sqliteObjectName) const {
  auto r = rows("SELECT type FROM main.sqlite_schema WHERE name = ?", {sqliteObjectName});
  return r.empty() ? std::string() : r[0][0];
}

// Loads a user type from its metadata row; built-in types are not in that table and give false,
// which leaves type untouched.
bool CatalogReader::userType(const std::string& schema, const std::string& name, OrxType& type) const {
  auto r = rows("SELECT METATYPE, SOURCENAME, SOURCETYPE, LENGTH, SCALE, CODEPAGE, AFFINITY FROM main."
                "\"SYSORX.DATATYPES\" WHERE TYPESCHEMA = ? AND TYPENAME = ?",
                {schema, name});
  if (r.empty()) return false;
  const std::vector<std::string>& row = r[0];
  type = OrxType();
  type.typeSchema = schema;
  type.typeName = name;
  // A row without a metatype is treated as a distinct type.
  type.metatype = row[0].empty() ? 'T' : row[0][0];
  type.colType = type.metatype == 'T' ? "DISTINCT" : "STRUCT";
  type.length = std::atoll(row[3].c_str());
  type.scale = std::atoi(row[4].c_str());
  type.codepage = std::atoi(row[5].c_str());
  type.affinity = row[6].empty() ? "BLOB" : row[6];
  // Only a distinct type is based on a single built-in type; for a structured one builtinName
  // keeps its default.
  if (type.metatype == 'T') type.builtinName = row[1];
  return true;
}

// Tells whether a table column or an attribute of a structured type is declared with this type.
// Each question mark is bound separately, so schema and name are passed twice, once for each half
// of the UNION; LIMIT 1 applies to the whole of it, as one hit is enough.
bool CatalogReader::typeInUse(const std::string& schema, const std::string& name) const {
  return !rows("SELECT 1 FROM main.\"SYSORX.COLUMNS\" WHERE TYPESCHEMA = ? AND TYPENAME = ? UNION ALL "
               "SELECT 1 FROM main.\"SYSORX.ATTRIBUTES\" WHERE ATTR_TYPESCHEMA = ? AND ATTR_TYPENAME = ? LIMIT 1",
               {schema, name, schema, name})
              .empty();
}

// Looks at registered table spaces only. ORXDATA, which SYSORX.TABLESPACEINFO lists on its own, is
// found here only if it has a row in the table.
bool CatalogReader::tablespaceExists(const std::string& name) const {
  return !rows("SELECT 1 FROM main.\"SYSORX.TABLESPACES\" WHERE TBSPACE = ?", {name}).empty();
}

// A schema exists either by its own row or merely because something is stored under it. The keyed
// lookup comes first, so the wider search over objects is skipped when it succeeds.
bool CatalogReader::schemaExists(const std::string& name) const {
  return !rows("SELECT 1 FROM main.\"SYSORX.SCHEMATA\" WHERE SCHEMANAME = ?", {name}).empty() ||
         schemaHasObjects(name);
}

// Ignores the schema's own row and asks only for contents: tables, views and indexes by their
// stored names, then user types, then routines. An explicitly created but empty schema thus gives
// false here and true in schemaExists. The name is passed three times, once for each part of the
// UNION.
bool CatalogReader::schemaHasObjects(const std::string& name) const {
  return !rows("SELECT 1 FROM \"SYSORX.OBJECTS\" WHERE SCHEMA = ? UNION ALL "
               "SELECT 1 FROM main.\"SYSORX.DATATYPES\" WHERE TYPESCHEMA = ? UNION ALL "
               "SELECT 1 FROM main.\"SYSORX.ROUTINES\" WHERE ROUTINESCHEMA = ? LIMIT 1",
               {name, name, name})
              .empty();
}

}  // namespace orx
