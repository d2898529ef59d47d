// The three abstract bases of the client-server editions: VEKPDbCliServer (catalog statements on
// the client-server catalog views, the type table, the parallel WHERE clause by node number, the
// placement clauses of CREATE TABLE, the primary-key statement), VEKPDbSerialCliServer (the serial
// editions and the servers derived from them) and VEKPDbParallelCliServer (the partitioned
// editions: node groups, nodes and partitioning keys). Only leaf editions are instantiated.
#pragma once

#include <array>

#include "db/pdb_manager.h"

//! A type-name table of an edition: one name per VEK_PDbColumnType value, "" when it has none.
using VEKPDbTypeNames = std::array<const char*, VEK_PDB_TYPE_COUNT>;

//! The table's name of typeIndex; "" outside the table or for a type the edition lacks.
VEKString vekTypeNameIn(const VEKPDbTypeNames& names, int typeIndex);
//! The first index whose name equals name exactly; fallback when none does.
int vekTypeIndexIn(const VEKPDbTypeNames& names, const VEKString& name, int fallback);

class VEKPDbCliServer : public VEKPDbManager {
public:
  //! The type names of the client-server editions (DOUBLE written as FLOAT; no LOBs, REAL, BIGINT).
  static const VEKPDbTypeNames cvTypeNames;

  short getPartitioningKey(const VEKPDbTableInfo& tbl, VEKPDbIndexDef& key, int commit) override;
  short getParallelWhereClause(const VEKPDbTableInfo& tbl, const VEKString& column, const VEKString& currentWhere,
                               int partCount, int partIndex, VEKString& clause) override;
  VEKString getTypeName(int typeIndex) override;
  int getTypeIndexFromCode(int code, int length) override;
  int getTypeIndex(const VEKString& name, int unused) override;
  short sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) override;
  short sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column, VEKString& sql,
                       int& ncols) override;
  short sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;
  short sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) override;
  short inheritPlacement(VEKPDbTableInfo& newTable, const VEKPDbTableInfo& basedOn) override;
  short addCreateTableInfo(VEKString& statement, const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key,
                           int partitioningOption) override;
  short createPartitioningKey(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key, int keyIsNew) override;
  short createTableSpace(const VEKPDbTableSpaceInfo& ts) override;
  VEKString getAddPrimaryKeyStatement(const VEKString& quotedTable,
                                      const std::vector<VEKPDbKeyColumn>& columns) override;
  VEKString getPrimaryKeyClause() override;

  //! The parallel reader's terms for the given nodes (what getParallelWhereClause appends after
  //! " WHERE " or " AND ( "); a reader without a node gets a condition that selects nothing.
  static VEKString nodeTerms(const std::vector<VEKPDbNode>& nodes, const VEKString& column, int partCount,
                             int partIndex);

protected:
  //! Sets supportsFullselectInsert.
  VEKPDbCliServer(SQLHENV henv, SQLHDBC hdbc);
  //! The edition's type-name table, which getTypeName and getTypeIndex read.
  virtual const VEKPDbTypeNames& typeNames() const { return cvTypeNames; }
  //! What getTypeIndex answers for a name in no entry (the client-server editions: 0, none).
  virtual int unknownTypeIndex() const { return VEK_PDB_NONE; }
  ~VEKPDbCliServer() override;
  //! The common text of every edition's getDebugInfo: className, " debug Info: \n", the capabilities.
  VEKString debugInfoOf(const char* className) { return className + VEKString(" debug Info: \n") + getBaseDebugInfo(); }
};

class VEKPDbSerialCliServer : public VEKPDbCliServer {
protected:
  //! Sets isCliServerEdition.
  VEKPDbSerialCliServer(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbSerialCliServer() override;
};

class VEKPDbParallelCliServer : public VEKPDbCliServer {
public:
  short updatePartitionInfo(VEKPDbTableInfo& tbl) override;
  short sql4NGName(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) override;
  short sql4Nodes(const VEKString& ngName, VEKString& sql, int& ncols) override;
  short sql4PartitioningKey(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;

protected:
  //! Turns on partitioning, node groups and default partitioning.
  VEKPDbParallelCliServer(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbParallelCliServer() override;
};
