// The edition manager of the host system's ORX database: tables live in table spaces inside named
// databases, a partitioned table has a partitioned table space whose partitions are bounded by the
// limit keys of its partitioned clustering index, space comes from storage groups and the catalog
// is the host catalog. Several readers can each read one contiguous range of partitions.
#pragma once

#include <vector>

#include "db/pdb_manager.h"

//! The host's default database, used when a table space is named without one.
extern const char* const VEK_PDB_HOST_DEFAULT_DATABASE;

class VEKPDbTarn : public VEKPDbManager {
public:
  //! Sets the host capabilities and lets the server read this connection's tables in parallel.
  VEKPDbTarn(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbTarn() override;

  //! The table's partitioned clustering index (4799 on a non-partitioned table, 4800 without one).
  short getPartitioningKey(const VEKPDbTableInfo& tbl, VEKPDbIndexDef& key, int commit) override;
  int checkPartCount(const VEKPDbIndexDef& key, const VEKPDbTableSpaceInfo& ts) override;
  //! A partitioned table goes with its table space (DROP TABLESPACE).
  short dropTableView(const VEKPDbTableInfo& tbl, int commit) override;
  //! The partition range of reader partIndex of partCount as an AND (or WHERE) fragment.
  short getParallelWhereClause(const VEKPDbTableInfo& tbl, const VEKString& column, const VEKString& currentWhere,
                               int partCount, int partIndex, VEKString& clause) override;
  VEKString getColumnExpression(const VEKString& name, VEK_FieldType fieldType, short sqlType) override;
  //! Graphic literals carry the shift-out and shift-in characters around their text.
  VEKString quoteLiteral(const VEKString& text, int typeIndex) override;
  VEKString getDebugInfo() override;
  VEKString getTypeName(int typeIndex) override;
  int getTypeIndexFromCode(int code, int length) override;
  int getTypeIndex(const VEKString& name, int unused) override;
  short sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) override;
  short updatePartitionInfo(VEKPDbTableInfo& tbl) override;
  short sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column, VEKString& sql,
                       int& ncols) override;
  short sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;
  short sql4IndexPart(const VEKString& creator, const VEKString& index, VEKString& sql, int& ncols) override;
  short sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) override;
  short sql4TableSpacePart(const VEKString& database, const VEKString& ts, VEKString& sql, int& ncols) override;
  int isImplicitTableSpace(const VEKString& database, const VEKString& ts) override;
  //! Creates a missing table space from the based-on table space (or the based-on table's).
  short checkTableSpace(VEKPDbTableInfo& newTable, int partitioningOption, const VEKPDbTableSpaceInfo& basedOnTs,
                        const VEKPDbTableInfo& basedOn, VEKPDbTableSpaceInfo& tsOut) override;
  short checkPartDefault(VEKPDbTableInfo& newTable, int kind, const VEKPDbTableSpaceInfo& ts) override;
  //! Refuses to replace tables whose table space cannot be dropped or re-created safely.
  short internalDropTableView(const VEKPDbTableInfo& newTable, int kind, const VEKPDbTableInfo& existing,
                              const VEKPDbTableSpaceInfo& ts) override;
  short addCreateTableInfo(VEKString& statement, const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key,
                           int partitioningOption) override;
  short createPartitioningKey(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key, int keyIsNew) override;
  short addCreateIndexInfo(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index, VEKString& statement) override;
  short createTableSpace(const VEKPDbTableSpaceInfo& ts) override;
  VEKString getAddPrimaryKeyStatement(const VEKString& quotedTable,
                                      const std::vector<VEKPDbKeyColumn>& columns) override;
  VEKString getPrimaryKeyClause() override;

  //! Turns two limit keys into the lower and upper range conditions on the key's columns.
  short prepareWhereClause(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key, const VEKString& lowKey,
                           const VEKString& highKey, VEKString& low, VEKString& high);
  //! Takes the next value off the front of a limit-key text as an SQL literal; always 0.
  short getNextLimitKey(const VEKPDbColumnDef& column, VEKString& keyText, VEKString& value);
  //! The storage groups whose names begin with VEK_STOGROUP_PREFIX, except the prefix's own.
  short getVEKStorageGroups(std::vector<VEKString>& groups, int commit);
  //! 4809 at the first partition with a zero primary or secondary quantity.
  short validatePartitions(const std::vector<VEKPDbPartition>& partitions, const VEKString& name);

  //! The statement that lists the storage groups of prefix (the prefix's own group excluded).
  VEKString storageGroupsStatement(const VEKString& prefix);
  //! CREATE TABLESPACE of ts; a partitioned one spreads its partitions over groups forwards (4805
  //! without storage groups, 4804 without partitions).
  short buildCreateTableSpace(const VEKPDbTableSpaceInfo& ts, const std::vector<VEKString>& groups,
                              VEKString& statement);
  //! The CLUSTER clause of a partitioned index, its partitions spread over groups backwards (4805
  //! without storage groups, 4772 without partitions).
  short appendIndexPartitions(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index,
                              const std::vector<VEKString>& groups, VEKString& statement);

  //! The first and last partition (1-based, both 0 for none) of reader b among n over g partitions.
  static void partitionRange(int g, int n, int b, int& first, int& last);
  //! The delimited "DATABASE"."SPACE" (database left out when empty).
  static VEKString tableSpaceText(const VEKString& database, const VEKString& name);
};
