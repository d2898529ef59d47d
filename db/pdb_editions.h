// The leaf edition managers of the client-server releases: serial releases 1 and 2, unified server
// releases 5, 5.2 and 6 (and later), and the partitioned edition's releases 1.2 and 1.1 (and
// others). Each states its capabilities in its constructor and overrides only the statements and
// rules in which its release differs from the class it derives from; the factory picks one.
#pragma once

#include "db/pdb_cli_server.h"

//! Serial client-server release 1.
class VEKPDbSerialV1 : public VEKPDbSerialCliServer {
public:
  VEKPDbSerialV1(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbSerialV1() override;
  //! The short dump of this release (current user, NLI, UDTs, escape characters, table spaces).
  VEKString getDebugInfo() override;
};

//! Serial client-server release 2: table spaces, distinct types, typed LOB literals.
class VEKPDbSerialV2 : public VEKPDbSerialCliServer {
public:
  //! Its type names: the LOB types and DOUBLE, no REAL or BIGINT.
  static const VEKPDbTypeNames cvTypeNames;

  VEKPDbSerialV2(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbSerialV2() override;
  VEKString getTypedLiteral(const VEKString& value, int typeIndex) override;
  VEKString getDebugInfo() override;
  short sql4ColumnDefs(const VEKString& schema, const VEKString& table, const VEKString& column, VEKString& sql,
                       int& ncols) override;
  VEKString getPrimaryKeyClause() override;

protected:
  const VEKPDbTypeNames& typeNames() const override { return cvTypeNames; }
  //! A name in no entry is taken as a distinct type (7).
  int unknownTypeIndex() const override { return VEK_PDB_DISTINCT; }
};

//! Unified server release 5: the SYSCAT catalog, partitioned tables through node groups.
class VEKPDbServerV5 : public VEKPDbSerialV2 {
public:
  //! Its type names: those of serial release 2 and REAL.
  static const VEKPDbTypeNames cvTypeNames;

  VEKPDbServerV5(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbServerV5() override;
  VEKString getDebugInfo() override;
  //! The client-server mapping; a FLOAT of 4 bytes is REAL.
  int getTypeIndexFromCode(int code, int length) override;
  VEKString getCatalogSchema() override;
  short sql4QueryTable(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) override;
  //! Partitioned when the table has partitioning-key columns; partitions from its node group.
  short updatePartitionInfo(VEKPDbTableInfo& tbl) override;
  short sql4ColumnNames(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;
  short sql4IndexNames(const VEKString& schema, VEKString& sql, int& ncols) override;
  short sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;
  short sql4QueryTableSpace(const VEKPDbTableSpaceInfo& ts, VEKString& sql, int& ncols) override;
  short sql4NGName(const VEKPDbTableInfo& tbl, VEKString& sql, int& ncols) override;
  short sql4Nodes(const VEKString& ngName, VEKString& sql, int& ncols) override;
  short sql4PartitioningKey(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;

protected:
  const VEKPDbTypeNames& typeNames() const override { return cvTypeNames; }
};

//! Unified server release 5.2: index query with include columns, type and PCTFREE; BIGINT.
class VEKPDbServerV52 : public VEKPDbServerV5 {
public:
  //! Its type names (shared with release 6): those of release 5 and BIGINT.
  static const VEKPDbTypeNames cvTypeNames;

  VEKPDbServerV52(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbServerV52() override;
  VEKString getDebugInfo() override;
  short sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;
  //! INCLUDE columns, CLUSTER and PCTFREE of an index copied from the catalog.
  short addCreateIndexInfo(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index, VEKString& statement) override;

protected:
  const VEKPDbTypeNames& typeNames() const override { return cvTypeNames; }
};

//! Unified server release 6 and every later release: MINPCTUSED and reverse scans.
class VEKPDbServerV6 : public VEKPDbServerV52 {
public:
  VEKPDbServerV6(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbServerV6() override;
  VEKString getDebugInfo() override;
  short sql4Indexes(const VEKString& schema, const VEKString& table, VEKString& sql, int& ncols) override;
  short addCreateIndexInfo(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& index, VEKString& statement) override;
};

//! Partitioned edition, release 1.2: NOT LOGGED INITIALLY.
class VEKPDbPartitionedV12 : public VEKPDbParallelCliServer {
public:
  VEKPDbPartitionedV12(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbPartitionedV12() override;
  VEKString getDebugInfo() override;
};

//! Partitioned edition, every release other than 1.2.
class VEKPDbPartitionedV11 : public VEKPDbParallelCliServer {
public:
  VEKPDbPartitionedV11(SQLHENV henv, SQLHDBC hdbc);
  ~VEKPDbPartitionedV11() override;
  VEKString getDebugInfo() override;
};
